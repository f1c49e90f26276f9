#include "orimNSView.h"

#include "appkit/akWindow.h"
#include "eSash.h"
#include "eWindowManager_desktop.h"
#include "eWindowMgrData.h"
#include "eWindow_desktop.h"
#include "zPoint.h"
#include "zRect.h"
#include "zString.h"

orimNSView::orimNSView(const akRect& frame) : akView(frame, true) {}

void orimNSView::KeyDown(const akEvent& event) {
    // A key the framework does not take goes on to the platform.
    if (keyDownHandler(event, true) != 0) akView::KeyDown(event);
}

void orimNSView::FlagsChanged(const akEvent& event) {
    akView::FlagsChanged(event);
    keyDownHandler(event, false);
}

int orimNSView::keyDownHandler(const akEvent& event, bool text) {
    akWindow* window = Window();
    if (!window || !window->WindowProperties()) return 0;
    eWindowMgrData* data = eWindowMgrData::Checked(eWindow_cocoa::WindowMgrData(window));
    if (!data || !data->manager) return 0;
    if (text)
        return eWindowManager_cocoa::doWindowTextInput(event, data->manager,
                                                       dynamic_cast<eWindow_cocoa*>(data->window));
    data->manager->doRawKeyModifiersChanged(event.modifierFlags);
    return 0;
}

bool orimNSView::AcceptsFirstResponder() const {
    akWindow* window = Window();
    auto* properties = window ? static_cast<eWindowProperties_cocoa*>(window->WindowProperties()) : nullptr;
    eSash* sash = properties && properties->window ? properties->window->Sash() : nullptr;
    if (!sash) return true;
    sash->LockRead();
    const bool button = sash->ViewFindVisibleDefaultButton(nullptr) != nullptr;
    sash->UnlockRead();
    return !button;
}

std::string orimNSView::ToolTipForPoint(const akPoint& point) {
    akWindow* window = Window();
    auto* properties = window ? static_cast<eWindowProperties_cocoa*>(window->WindowProperties()) : nullptr;
    if (!properties || !properties->window) return std::string();
    zPoint where(int(point.x), int(point.y));
    zString text;
    zRect rect;
    if (!properties->window->TooltipForPoint(where, text, rect)) return std::string();
    return text.Str();
}
