#pragma once

// Small pieces every part of the screen capture plug-in uses: display ids and
// indexes, the log throttle through which each message reaches the host, and
// the copy of a picture into a surface the host can find by its id.

#include <cstdint>

#include "HVPSourceSDK.h"

struct pxSurface;
struct scRect;

namespace MC {

// The id of the display at that position of the display list (0 = main); 0 outside the list.
uint32_t displayIDFromIndex(int index);
// The first position of the display with that id; -1 when none.
int indexFromDisplayID(uint32_t id);
// The display's rectangle in global coordinates; false when no display has that id.
bool screenFromDisplayID(uint32_t id, scRect* frame);

// A picture of 32-bit B, G, R, A words copied into `surface`, which is
// replaced by a new one when its size differs (the old one is then released).
// Answers the surface holding the picture, or null when none could be made.
pxSurface* copyPixelsToSurface(const uint32_t* pixels, int width, int height, pxSurface* surface);

// Nearest-neighbour scaling of a picture (rows of `fromWidth` words) into another size.
void scalePicture(const uint32_t* from, int fromWidth, int fromHeight, uint32_t* to, int toWidth, int toHeight,
                  int toRowWords);

// Draws the cursor (premultiplied B, G, R, A, top row first) over a picture
// at (x, y), scaled by `scale`; the parts outside are clipped.
void drawCursor(uint32_t* picture, int width, int height, int rowWords, const uint32_t* cursor, int cursorWidth,
                int cursorHeight, double x, double y, double scale);

// ---- log throttle ----

// The count of one call site: messages more than 5 seconds apart start it over.
struct LogCount {
    int count = 0;
    double lastTime = 0;
    double created = 0; // seconds on the monotonic clock
    // The count before this call, then one more; `now` in seconds on the same clock as `created`.
    int logCount(double now);
};

void initializeGrabbetLogging();
void shutdownGrabbetLogging();
// Installs the host's callback; a null callback or context switches logging off.
void setLog(HVP_LogCallback callback, void* context, int maximum, int minimum);
void _aux_log(int level, int line, const char* file, const char* format, ...) __attribute__((format(printf, 4, 5)));

} // namespace MC

#define GRABBET_LOG(level, ...) MC::_aux_log(level, __LINE__, __FILE__, __VA_ARGS__)
