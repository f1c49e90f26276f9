#include "orimNSWindow.h"

#include "appkit/akScreen.h"
#include "eMacUtils.h"
#include "eWindowManager.h"
#include "eWindow_desktop.h"
#include "graphics/grImage.h"
#include "zPoint.h"

#include <vector>

orimNSWindow::orimNSWindow(const akRect& contentRect, unsigned styleMask)
    : akWindow(contentRect, styleMask) {}

orimNSWindow::~orimNSWindow() {
    // Callbacks that still reach the window find no framework objects.
    SetWindowProperties(nullptr);
}

grImage* orimNSWindow::windowImage(bool) const {
    return CreateImage();
}

void orimNSWindow::SendEvent(const akEvent& event) {
    auto* properties = static_cast<eWindowProperties_cocoa*>(WindowProperties());
    if (!properties || !properties->window) return;
    if (event.type != akEvent::kLeftMouseDown && event.type != akEvent::kRightMouseDown) return;
    eWindow* self = properties->window;
    if (self->GetWindowStyle() & eWindow_cocoa::kStylePopupWindow) return;
    eWindowManager* manager = self->WindowManager();
    if (!manager) return;
    zPoint where;
    eMacUtils::ConvertPoint(&where, event.locationOnScreen, float(akScreen::FirstScreenHeight()));
    // Collected first: closing may change the window list.
    std::vector<int> popups;
    for (int i = 0; i < manager->WindowCount(); ++i) {
        eWindow* w = manager->WindowByIdx(i);
        if (!w || w == self || !(w->GetWindowStyle() & eWindow_cocoa::kStylePopupWindow)) continue;
        const zRect* safe = w->SafeClickRegion();
        if (safe && safe->Contains(where)) continue;
        popups.push_back(w->WindowID());
    }
    for (int id : popups)
        manager->TriggerCloseWindow(id);
}
