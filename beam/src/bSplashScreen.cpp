#include "bSplashScreen.h"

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

bScreenSaverDisabler::~bScreenSaverDisabler() = default;

int bScreenSaverDisabler::Disable() {
    return 0;
}

int bScreenSaverDisabler::Restore() {
    return 0;
}
