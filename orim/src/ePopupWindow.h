#pragma once

class eWindowManager;

// The popup window service. Only its process-wide set-up exists so far: the
// window manager its popups will be opened through.
class ePopupWindow {
public:
    // Both forget the window manager.
    static void Startup();
    static void Shutdown();
    static void SetWindowManagerForPopupWindow(eWindowManager* manager);
    static eWindowManager* WindowManager();
};
