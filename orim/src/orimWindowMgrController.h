#pragma once

#include <memory>

#include "appkit/akWindow.h"

class eWindowManager_cocoa;
struct akNotification;

// The delegate of every framework window, and the listener for the
// framework's custom event ("OrimCustomEvent"), which it turns into a block
// on the main queue.
class orimWindowMgrController : public akWindowDelegate {
public:
    // Registers for "OrimCustomEvent" with the default notification centre.
    explicit orimWindowMgrController(eWindowManager_cocoa* manager);
    // Forgets the manager (blocks still queued then do nothing) and unregisters.
    ~orimWindowMgrController() override;
    orimWindowMgrController(const orimWindowMgrController&) = delete;
    orimWindowMgrController& operator=(const orimWindowMgrController&) = delete;

    eWindowManager_cocoa* Manager() const { return *fManager; }

    // The "UserData" object's kind goes to kickToMain.
    void orimEventNotification(const akNotification& notification);
    // From any thread: a block on the main queue runs the manager's
    // app_custom_event_handler with the kind.
    void kickToMain(int kind);

    void WindowDidResize(akWindow* window) override;
    void WindowDidMiniaturize(akWindow* window) override;
    // Starts a close session and always answers no: the window closes when the session ends.
    bool WindowShouldClose(akWindow* window) override;
    void WindowDidBecomeKey(akWindow* window) override;
    void WindowDidResignKey(akWindow* window) override;

private:
    // Shared with queued blocks, which see null once the controller is gone.
    std::shared_ptr<eWindowManager_cocoa*> fManager;
};
