#include "eDialog.h"

#include <mutex>

#include "appkit/akAlert.h"
#include "appkit/akApplication.h"
#include "zTrace.h"

namespace {

std::mutex gMutex;
eApp* gApp = nullptr;
eWindowManager* gManager = nullptr;
eDialog::Presenter* gPresenter = nullptr;

} // namespace

void eDialog::Startup() {
    std::lock_guard<std::mutex> hold(gMutex);
    gApp = nullptr;
    gManager = nullptr;
}

void eDialog::Shutdown() {
    std::lock_guard<std::mutex> hold(gMutex);
    gApp = nullptr;
    gManager = nullptr;
}

void eDialog::SetWindowManagerForDialogs(eApp* app, eWindowManager* manager) {
    std::lock_guard<std::mutex> hold(gMutex);
    gApp = app;
    gManager = manager;
}

eApp* eDialog::App() {
    std::lock_guard<std::mutex> hold(gMutex);
    return gApp;
}

eWindowManager* eDialog::WindowManager() {
    std::lock_guard<std::mutex> hold(gMutex);
    return gManager;
}

void eDialog::SetAlertPresenter(Presenter presenter) {
    std::lock_guard<std::mutex> hold(gMutex);
    delete gPresenter;
    gPresenter = presenter ? new Presenter(std::move(presenter)) : nullptr;
}

int eDialog::AppModalAlert(const char* message, const char* informative) {
    Presenter show;
    {
        std::lock_guard<std::mutex> hold(gMutex);
        if (gPresenter) show = *gPresenter;
    }
    if (show) return show(message ? message : "", informative ? informative : "");
    zTrace::Default()->TraceNote("ALERT: %s %s", message ? message : "", informative ? informative : "");
    // Without an application there is nothing to show the alert on.
    if (!akApplication::Shared()) return kButton1;
    akAlert alert;
    alert.SetStyle(akAlert::kCritical);
    alert.SetMessageText(message);
    alert.SetInformativeText(informative);
    alert.AddButton("OK");
    alert.RunModal();
    return kButton1;
}
