#include "ePopupWindow.h"

#include <atomic>

namespace {
std::atomic<eWindowManager*> gManager{nullptr};
}

void ePopupWindow::Startup() {
    gManager = nullptr;
}

void ePopupWindow::Shutdown() {
    gManager = nullptr;
}

void ePopupWindow::SetWindowManagerForPopupWindow(eWindowManager* manager) {
    gManager = manager;
}

eWindowManager* ePopupWindow::WindowManager() {
    return gManager;
}
