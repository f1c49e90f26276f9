#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The screen of this computer as the screen sender sees it, on the X server
// named by $DISPLAY (or the one given to scScreenOpen): displays, pictures of
// screen rectangles, the cursor, top-level windows and notice of changed
// areas. Coordinates are global: origin at the top left of the main display's
// screen, y downwards. Every call may come from any thread.

struct scRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Connects to the X server (null: $DISPLAY); 0, or -1 when it cannot be
// reached. Later calls with the same name do nothing; another name replaces
// the connection.
int scScreenOpen(const char* displayName);
void scScreenClose();
bool scScreenIsOpen();

// The monitors (RandR), the primary one first; without RandR monitors the
// whole root window is one display.
int scDisplayCount();
// 0, or -1 for no such display.
int scDisplayBounds(int index, scRect* bounds);
int scDisplayName(int index, std::string* name);
// A number that names the display for as long as the server runs (the RandR
// monitor's name atom; 1 for the root window without RandR monitors); 0 for
// no such display.
uint32_t scDisplayID(int index);

// Copies the rectangle's pixels into `pixels` as 32-bit little-endian words
// (bytes B, G, R, A; A = 255) of `rowBytes` each, the screen's bottom row
// first when `bottomUp`. Parts outside the screen are black. 0, or -1 when
// the server gives no picture.
int scGrab(const scRect& area, void* pixels, int rowBytes, bool bottomUp);

struct scCursorImage {
    int x = 0; // pointer position
    int y = 0;
    int hotX = 0;
    int hotY = 0;
    int width = 0;
    int height = 0;
    unsigned long serial = 0;
    std::vector<uint32_t> pixels; // width * height, top row first, premultiplied BGRA bytes
};
// 0, or -1 when the cursor cannot be read (no XFixes, or an empty cursor).
int scCursor(scCursorImage* cursor);

struct scWindowInfo {
    unsigned long id = 0;
    int pid = 0; // 0 when the window does not say
    std::string title;
    std::string program; // the process's short name, "" when unknown
};
// Viewable top-level windows, the window manager's client list when there is
// one; 0, or -1 without a connection.
int scWindows(std::vector<scWindowInfo>* windows);
// The window that has the input focus (the window manager's active window,
// else the focus window); -1 when none is known.
int scActiveWindow(unsigned long* window);
// Raises the window and gives it the input focus; -1 when it is gone.
int scRaiseWindow(unsigned long window);
// The window's outer rectangle in global coordinates; -1 when it is gone.
int scWindowBounds(unsigned long window, scRect* bounds);

// A picture of the window alone at its own size, its border left out, as the
// server renders it: from the window's off-screen copy when the server can
// keep one (Composite), so windows over it do not show; otherwise what the
// screen shows there. `pixels` gets width * height words as scGrab writes
// them, top row first. 0, or -1 when the window is gone or not viewable.
int scGrabWindow(unsigned long window, std::vector<uint32_t>* pixels, int* width, int* height);

// Changed areas of the screen, reported from a thread of the layer.
typedef void (*scChangeProc)(void* client, const scRect* areas, int count);
// 0, or -1 when the server cannot report changes (no DAMAGE extension).
int scWatchChanges(scChangeProc proc, void* client);
void scUnwatchChanges(scChangeProc proc, void* client);
