#pragma once

#include "eOSData.h"
#include "eWindow.h"
#include "zRect.h"

class akWindow;
class fdTimer;
class orimNSWindow;
struct akRect;
struct eWindowMgrData;

// What a platform window points to, so platform callbacks (keys, clicks)
// find the framework's objects.
struct eWindowProperties_cocoa {
    int observerID = 0;                // the sash's observer id, 0 without a sash
    eWindow* window = nullptr;         // the framework window
    eWindowMgrData* mgrData = nullptr; // the window manager's record of the window
};

// The desktop implementation of the window base: one platform window with a
// flipped content view, the framework's top-left rectangles converted to the
// platform's bottom-left screen coordinates, the content kept within its
// minimum and maximum, the window's ticker and one-shot timer as timers of
// the main run loop. Main thread only.
class eWindowBar_cocoa;

class eWindow_cocoa : public eWindow {
public:
    typedef void (*TimerCallback)(eWindow* window);

    // Style bits this class reads.
    enum : int {
        kStyleTitled = 0x1,
        kStyleFloating = 0x4,
        kStyleTextured = 0x10,
        kStyleAnimate = 0x20,
        kStyleSheet = 0x200,
        kStylePopupWindow = 0x1000,
    };

    eWindow_cocoa(eWindowManager* manager, const zRecord& menuRecord, zRect& rect, const zString& title,
                  int style, eWindow* parent);
    ~eWindow_cocoa() override;

    eOSData* OSData() override { return &fOSData; }
    // The toolbar the element describes, shown across the top: 0.
    int AttachWindowBar(zRecord& bar) override;
    eWindowBar_cocoa* WindowBar() const { return fWindowBar; }
    int Show(bool visible) override;
    zRect ContentRect() override { return fContentRect; }
    zRect WindowRect() override { return fContentRect; }
    int MakeWindowForemost() override;
    bool IsWindowForemost() override;
    void SetLiveResize(bool) override { eWindow::SetLiveResize(true); }
    void DisableResizing(bool disable) override;
    void ResizeWindow(const zRect& rect) override;
    void SetWindowTitle(const zString& title) override;
    void SetWindowMinMax(const zRect& minMax) override;
    void RequestResizeBy(const zRect& delta) override;
    void SetWindowDocumentInfo(const char* path) override;
    bool GetWindowCurrentDocumentLocation(zString& path) override;
    int ConvertToScreen(zRect* out, const zRect& in) override;
    void MoveWindowTo(int x, int y) override;
    void PositionWindow(unsigned how, eWindow* relativeTo) override;
    void Activate(bool active) override;
    // The base rebuild, then the preferences item is asked whether it is dimmed.
    void Menu_Rebuild(int menuID) override;
    // Whether the last rebuild left the preferences item enabled.
    bool PreferencesItemEnabled() const { return fPreferencesEnabled; }
    void InstallSash(eSash* sash) override;
    bool HandleCommand(const char* command) override;
    void SetAsDirty(bool dirty) override;
    int Close() override;
    const char* platform_id() override { return "mac"; }

    void GetWindowInformation(zRecord& out) override;
    void SetWindowInformation(const zRecord& info) override;

    void setFullScreen(bool fullScreen);
    bool IsFullScreenWindow() const;
    // Keeps the rectangle's top and bottom on the usable part of the window's
    // screen; changed tells whether it moved (nothing in full screen).
    void pin_to_screen(akRect& rect, bool& changed);
    const zRect& RestoredFrame() const { return fRestoredFrame; }
    bool IsSheet() const { return fSheet; }
    // Keeps the rectangle as the content rectangle (the window manager's resize step).
    void StoreContentRect(const zRect& rect) { fContentRect = rect; }
    const zRect& CreationRect() const { return fCreationRect; }

    void Mac_StartTicker(TimerCallback callback, int intervalMs);
    void Mac_StopTicker();
    void Mac_StartOneShot(TimerCallback callback, int delayMs);
    void Mac_StopOneShot();
    bool HasTicker() const;
    bool HasOneShot() const;

    // The vertical origin becomes the window screen's height less (origin + height).
    void FlipCoordinate(akRect* rect);
    // The toolbar's interface goes to the sash, where the glasses reach it.
    void hand_window_bar_to_sash();
    // Between framework rectangles and screen rectangles, with the first screen's height.
    static void ConvertForScreen(zRect* out, const akRect& in);
    static void ConvertForScreen(akRect* out, const zRect& in);

    akWindow* NativeWindow() const { return fNSWindow; }
    eWindowProperties_cocoa* Properties() { return &fProperties; }

    // The fields of a platform window's properties (0 or null when missing).
    static int ObserverID(akWindow* window);
    static eWindowMgrData* WindowMgrData(akWindow* window);
    static void SetWindowMgrData(akWindow* window, eWindowMgrData* data);

private:
    void dispose_window();
    // The frame's width less the content's: borders a window manager draws.
    double side_borders() const;

    bool fSheet = false;
    zRect fCreationRect;
    eWindowProperties_cocoa fProperties;
    eOSData fOSData;
    int fTitleDepth = 0;
    zRect fRestoredFrame;
    bool fUpdatingPreferences = false;
    // Whether the font panel was shown when the window last went inactive.
    bool fFontPanelShown = false;
    bool fPreferencesEnabled = true;
    akWindow* fNSWindow = nullptr;
    fdTimer* fTicker = nullptr;
    fdTimer* fOneShot = nullptr;
    eWindowBar_cocoa* fWindowBar = nullptr;
};
