#include "eFilePanel.h"

#include <atomic>

namespace {
std::atomic<eWindowManager*> gManager{nullptr};
}

void eFilePanel::Startup() {
    gManager = nullptr;
}

void eFilePanel::Shutdown() {
    gManager = nullptr;
}

void eFilePanel::SetWindowManager(eWindowManager* manager) {
    gManager = manager;
}

eWindowManager* eFilePanel::WindowManager() {
    return gManager;
}
