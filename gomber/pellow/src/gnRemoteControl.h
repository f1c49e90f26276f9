#pragma once

#include "gnRemoteControlInterface.h"

#include "zRecord.h"

#include <functional>

class gnController;

// The source menu receivers show for this computer, and a chosen item
// applied. Called on the HTTP server's thread; the work runs on the main
// thread, which owns the focus and the display list, while the caller waits.
class gnRemoteControl : public gnRemoteControlInterface {
public:
    static constexpr const char* kScreenDeviceID = "net.orvelle.glimmerpost.screendevice";

    explicit gnRemoteControl(gnController* controller) : fController(controller) {}

    void GetMenus(zRecord& menu) override;
    void SetSourceFromMenuItem(zRecord& item) override;

    // Main thread.
    void GetMenusMainThread(zRecord& menu);
    void SetSourceFromMenuItemMainThread(const zRecord& item);

private:
    // Runs the work on the main thread and waits for it; false when the main
    // thread did not run it in time (the program is ending). The work keeps
    // this object alive until it has run.
    bool on_main_thread(const std::function<void()>& work);

    gnController* fController;
};
