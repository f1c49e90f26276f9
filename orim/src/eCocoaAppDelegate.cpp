#include "eCocoaAppDelegate.h"

#include "eApp.h"
#include "eWindowManager_desktop.h"

eCocoaAppDelegate::eCocoaAppDelegate(eWindowManager_cocoa* manager, eApp* app)
    : _pWinMgr(manager), _pApp(app) {}

eCocoaAppDelegate::~eCocoaAppDelegate() {
    _pWinMgr = nullptr;
    _pApp = nullptr;
}

void eCocoaAppDelegate::ApplicationDidFinishLaunching() {
    if (_pWinMgr) _pWinMgr->call_os_done_loading_documents();
}

bool eCocoaAppDelegate::ApplicationOpenFile(const char* path) {
    if (!_pApp || !path) return false;
    return _pApp->OpenDocument(path, false) == 0;
}

int eCocoaAppDelegate::ApplicationShouldTerminate() {
    if (_pWinMgr) _pWinMgr->quit_handler();
    return kTerminateCancel;
}
