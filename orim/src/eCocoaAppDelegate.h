#pragma once

#include "appkit/akApplication.h"

class eApp;
class eWindowManager_cocoa;

// The shared application's delegate: launching, documents handed over by
// the desktop, and the termination question, turned into framework calls.
class eCocoaAppDelegate : public akApplicationDelegate {
public:
    eCocoaAppDelegate(eWindowManager_cocoa* manager, eApp* app);
    ~eCocoaAppDelegate() override;

    eWindowManager_cocoa* windowManager() const { return _pWinMgr; }
    void setWindowManager(eWindowManager_cocoa* manager) { _pWinMgr = manager; }
    eApp* application() const { return _pApp; }

    void ApplicationDidFinishLaunching() override;
    // The application opens it; true when OpenDocument answered 0.
    bool ApplicationOpenFile(const char* path) override;
    // Starts the framework's quit protocol and answers cancel: the program
    // ends when that protocol stops the event loop.
    int ApplicationShouldTerminate() override;

private:
    eWindowManager_cocoa* _pWinMgr;
    eApp* _pApp;
};
