#pragma once

#include "appkit/akApplication.h"

class eApp;

// The shared application of a program built on the framework: presentation
// options, closing popup windows before a menu command, and the report of
// an exception that reached the event loop.
class eCocoaApp : public akApplication {
public:
    // The presentation bits that auto-hide the dock and the menu bar (2 | 8).
    static constexpr unsigned kHideDockAndMenu = 10;

    eCocoaApp() = default;

    void hideDockAndMenu();
    // Flips the same bits: undoes a preceding hideDockAndMenu.
    void showDockAndMenu();

    // A menu command (the target is a menu item action proxy) first asks
    // every open popup window to close.
    bool SendAction(akMenuItem* item, akMenuTarget* target) override;

    // Writes the exception to the trace log (and the frames to the system
    // log); with an application object, offers to send a support report.
    void ReportException(const std::string& name, const std::string& reason,
                         const std::vector<StackFrame>& stack) override;

    eApp* appInstance() const { return _appInstance; }
    void setAppInstance(eApp* app) { _appInstance = app; }

    // The shared application when it is one of these, else null.
    static eCocoaApp* Shared();

private:
    eApp* _appInstance = nullptr;
};
