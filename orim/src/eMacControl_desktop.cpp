#include "eMacControl_desktop.h"

#include <cmath>

#include "appkit/akView.h"
#include "appkit/akWindow.h"

namespace {

zRect to_zrect(const akRect& r) {
    int left = int(std::lround(r.x));
    int top = int(std::lround(r.y));
    return zRect(left, top, left + int(std::lround(r.width)) - 1, top + int(std::lround(r.height)) - 1);
}

akRect to_akrect(const zRect& r) {
    return akRect{double(r.left), double(r.top), double(r.right) + 1 - r.left, double(r.bottom) + 1 - r.top};
}

} // namespace

void eMacControl_cocoa::SetMacControl(akView* view, akView* parent, akWindow* window) {
    fView = view;
    if (!view) return;
    if (!parent && window) parent = window->ContentView();
    if (parent) parent->AddSubview(view);
    view->SetEnabled(fEnabled);
}

akView* eMacControl_cocoa::GetNSView() const {
    return fView && !fView->Subviews().empty() ? fView->Subviews().front() : nullptr;
}

bool eMacControl_cocoa::IsVisible() const {
    return fView && !fView->IsHidden();
}

void eMacControl_cocoa::SetVisible(bool visible) {
    if (!fView) return;
    fView->SetHidden(!visible);
    fView->SetNeedsDisplay();
}

void eMacControl_cocoa::SetGhosted(bool ghosted) {
    fEnabled = !ghosted;
    if (fView) fView->SetEnabled(fEnabled);
}

void eMacControl_cocoa::SetFrame(const zRect& windowRect) {
    if (!fView) return;
    akRect frame = to_akrect(windowRect);
    if (akView* super = fView->Superview()) frame = super->ConvertRectFromWindow(frame);
    frame.x += fFloatOffset.x;
    frame.y += fFloatOffset.y;
    if (frame != fView->Frame()) fView->SetFrame(frame);
}

zRect eMacControl_cocoa::GetLastFrame() const {
    if (!fView) return zRect();
    akView* super = fView->Superview();
    return to_zrect(super ? super->ConvertRectToWindow(fView->Frame()) : fView->Frame());
}

zRect eMacControl_cocoa::NSView_GetBounds() const {
    return fView ? to_zrect(fView->Frame()) : zRect();
}

void eMacControl_cocoa::NSView_SetNeedsDisplay() {
    if (fView) fView->SetNeedsDisplay();
}

void eMacControl_cocoa::Destroy() {
    akView* view = fView;
    fView = nullptr;
    if (view) view->RemoveFromSuperviewLater(kRemovalDelay);
}
