#include "orimWindowMgrController.h"

#include "appkit/akNotificationCenter.h"
#include "appkit/akView.h"
#include "eWindow.h"
#include "eWindowManager_desktop.h"
#include "eWindowMgrData.h"
#include "eWindow_desktop.h"
#include "foundation/fdRunLoop.h"
#include "orimObjectWrapper.h"

namespace {

eWindow* framework_window(akWindow* window) {
    eWindowMgrData* data = eWindowMgrData::Checked(eWindow_cocoa::WindowMgrData(window));
    return data ? data->window : nullptr;
}

} // namespace

orimWindowMgrController::orimWindowMgrController(eWindowManager_cocoa* manager)
    : fManager(std::make_shared<eWindowManager_cocoa*>(manager)) {
    akNotificationCenter::Default().AddObserver(
        this, "OrimCustomEvent", nullptr, [this](const akNotification& n) { orimEventNotification(n); });
}

orimWindowMgrController::~orimWindowMgrController() {
    *fManager = nullptr;
    akNotificationCenter::Default().RemoveObserver(this);
}

void orimWindowMgrController::orimEventNotification(const akNotification& notification) {
    auto it = notification.userInfo.find("UserData");
    if (it == notification.userInfo.end()) return;
    auto* wrapper = dynamic_cast<orimObjectWrapper*>(it->second.get());
    if (!wrapper) return;
    kickToMain(wrapper->Kind);
}

void orimWindowMgrController::kickToMain(int kind) {
    std::shared_ptr<eWindowManager_cocoa*> manager = fManager;
    fdRunLoop::Main()->Post([manager, kind] {
        if (*manager) (*manager)->app_custom_event_handler(kind);
    });
}

void orimWindowMgrController::WindowDidResize(akWindow* window) {
    eWindowMgrData* data = eWindowMgrData::Checked(eWindow_cocoa::WindowMgrData(window));
    if (!data || !data->manager) return;
    akView* content = window->ContentView();
    akRect frame = content ? content->Frame() : akRect{};
    data->manager->content_event_handler(data, frame);
}

void orimWindowMgrController::WindowDidMiniaturize(akWindow* window) {
    eWindowMgrData* data = eWindowMgrData::Checked(eWindow_cocoa::WindowMgrData(window));
    if (data && data->manager) data->manager->check_no_visible_windows();
}

bool orimWindowMgrController::WindowShouldClose(akWindow* window) {
    eWindowMgrData* data = eWindowMgrData::Checked(eWindow_cocoa::WindowMgrData(window));
    if (data && data->manager && data->window)
        data->manager->WinClose_StartSession(data->window->WindowID(), false);
    return false;
}

void orimWindowMgrController::WindowDidBecomeKey(akWindow* window) {
    if (eWindow* w = framework_window(window)) w->Activate(true);
}

void orimWindowMgrController::WindowDidResignKey(akWindow* window) {
    if (eWindow* w = framework_window(window)) w->Activate(false);
}
