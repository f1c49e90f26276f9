#include "bSplashScreen.h"

#include "system/SysScreenSaver.h"
#include "zTrace.h"

#include <mutex>

void bSplashScreen::Show(const char*, unsigned, unsigned, int) {}

void bSplashScreen::Status(const char*, const char*) {}

void bSplashScreen::Hide() {}

namespace {
std::mutex g_disablerLock;
bScreenSaverDisabler* g_disabler = nullptr;
} // namespace

bScreenSaverDisabler* bScreenSaverDisabler::Default() {
    std::lock_guard<std::mutex> hold(g_disablerLock);
    if (!g_disabler) g_disabler = new bScreenSaverDisabler;
    return g_disabler;
}

void bScreenSaverDisabler::DeleteDefault() {
    bScreenSaverDisabler* disabler = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_disablerLock);
        disabler = g_disabler;
        g_disabler = nullptr;
    }
    delete disabler;
}

bScreenSaverDisabler::bScreenSaverDisabler() : fInhibit(new hsys::ScreenSaverInhibit) {}

bScreenSaverDisabler::~bScreenSaverDisabler() {
    delete fInhibit;
}

int bScreenSaverDisabler::Disable() {
    std::lock_guard<std::mutex> hold(g_disablerLock);
    if (!fInhibit->Hold("Halvane", "Output in progress"))
        zTrace::Default()->TraceNote("bScreenSaverDisabler::Disable() - no screen-saver service\n");
    return 0;
}

int bScreenSaverDisabler::Restore() {
    std::lock_guard<std::mutex> hold(g_disablerLock);
    fInhibit->Release();
    return 0;
}

bool bScreenSaverDisabler::IsDisabled() const {
    std::lock_guard<std::mutex> hold(g_disablerLock);
    return fInhibit->Held();
}
