#pragma once

class eWindowManager;

// The file panel service. Only its process-wide set-up exists so far: the
// window manager it will open its panels through.
class eFilePanel {
public:
    // Both forget the window manager.
    static void Startup();
    static void Shutdown();
    static void SetWindowManager(eWindowManager* manager);
    static eWindowManager* WindowManager();
};
