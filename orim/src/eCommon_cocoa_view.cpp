#include "eCommon_cocoa_view.h"

#include <algorithm>
#include <cmath>

#include "appkit/akView.h"
#include "appkit/akWindow.h"
#include "clFontManager.h"
#include "clMacFont.h"
#include "eMacUtils.h"
#include "eOSData.h"
#include "ePatois.h"
#include "ePurse.h"
#include "graphics/grText.h"
#include "orimCocoaView.h"
#include "zPoint.h"
#include "zStringID.h"

namespace {

const char kTitleName[] = "title";
const char kTipName[] = "tip";

// The room a text field keeps beside its text.
constexpr int kTextFieldPadding = 4;

const char* localised(const char* key) {
    const char* text = key && *key ? ePatois::Lookup(key) : nullptr;
    return text ? text : (key ? key : "");
}

} // namespace

eCommon_cocoa_view::eCommon_cocoa_view(ePurse* purse) : eView(purse) {}

eCommon_cocoa_view::eCommon_cocoa_view(ePurse* purse, const zRecord& element) : eView(purse, element) {}

eCommon_cocoa_view::~eCommon_cocoa_view() {
    // A window that never closed properly: the native view must not call into this view.
    if (auto* native = dynamic_cast<orimCocoaView*>(fCocoaView)) native->ForgetView();
}

void eCommon_cocoa_view::AttachToWindow() {
    MakeWindow();
    eView::AttachToWindow();
}

void eCommon_cocoa_view::MakeWindow() {
    eOSData data;
    eView* parent = Parent();
    if (parent) parent->GetOSData_Parent(data);
    CreateControl(data.window, data.view, zRect(0, 0, 0, 0), localised(AsCString(kTitleName, "")));
    apply_tip();
}

void eCommon_cocoa_view::apply_tip() {
    if (!fCocoaView || !ExistsName(kTipName)) return;
    fCocoaView->SetToolTip(localised(AsCString(kTipName, "")));
}

void eCommon_cocoa_view::DetachFromWindow() {
    if (auto* native = dynamic_cast<orimCocoaView*>(fCocoaView)) native->ForgetView();
    fMacControl.Destroy();
    destroyCocoaView();
    fCocoaView = nullptr;
    eView::DetachFromWindow();
}

void eCommon_cocoa_view::SetFrame(const zRect& rect) {
    eView::SetFrame(rect);
    zRect native = Frame();
    Mac_InsetRect(Frame(), native);
    fMacControl.SetFrame(native);
}

void eCommon_cocoa_view::variable_changing(unsigned id, bool before, bool changed) {
    eView::variable_changing(id, before, changed);
    if (before || !changed) return;
    if (id == unsigned(zStringID::ID(kTipName))) apply_tip();
}

void eCommon_cocoa_view::VisibilityChanged() {
    if (fCocoaView) fMacControl.SetVisible(IsVisible(true));
    eView::VisibilityChanged();
}

void eCommon_cocoa_view::GhostedChanged() {
    if (fCocoaView) fMacControl.SetGhosted(IsGhosted(true));
    eView::GhostedChanged();
}

void eCommon_cocoa_view::NeedsRedraw() {
    if (fCocoaView) fCocoaView->SetNeedsDisplay();
    eView::NeedsRedraw();
}

int eCommon_cocoa_view::TakeFocus(int) {
    return fCocoaView && fCocoaView->MakeFirstResponder() ? 1 : 0;
}

void eCommon_cocoa_view::SetNextTabView(eView* view) {
    auto* next = dynamic_cast<eCommon_cocoa_view*>(view);
    if (fCocoaView && next && next->fCocoaView) fCocoaView->SetNextKeyView(next->fCocoaView);
}

bool eCommon_cocoa_view::isEnabled() {
    if (IsGhosted(true)) return false;
    akWindow* window = fCocoaView ? fCocoaView->Window() : nullptr;
    if (!window || !window->CanBecomeKeyWindow()) return true;
    return window->IsKeyWindow();
}

int eCommon_cocoa_view::GetOSData_Parent(eOSData& out) {
    int result = eView::GetOSData_Parent(out);
    if (fCocoaView) out.view = fCocoaView;
    return result;
}

int eCommon_cocoa_view::DoPopupNow(const zRecord& menu, int itemIndex) {
    GUI_LockWrite();
    int chosen = eMacUtils::DoPopup1_cocoa(zPoint(32767, 32767), menu, itemIndex);
    GUI_UnlockWrite();
    // The popup answers (parent index << 16) | item index: the item's index in its menu is wanted.
    return chosen == -1 ? -1 : (chosen & 0xFFFF);
}

int eCommon_cocoa_view::GetControlFontStyleRec(const eView* view, clMacFont*& font) {
    font = nullptr;
    ePurse* purse = view ? view->Purse() : nullptr;
    if (!purse || !purse->fontManager) return -1;
    font = purse->fontManager->MacFont_ByID(view->FindFontID());
    return font && font->Font() ? 0 : -1;
}

void eCommon_cocoa_view::GetStringSize(const eView* view, const char* text, int& width, int& height,
                                       int maxWidth) {
    clMacFont* font = nullptr;
    if (GetControlFontStyleRec(view, font) != 0) {
        width = 0;
        height = 20;
        return;
    }
    grTextAttributes attributes;
    attributes.font = font->Font();
    grFramesetter* setter = grFramesetterCreate(text ? text : "", attributes);
    float lineWidth = 0, lineHeight = 0, w = 0, h = 0;
    grFramesetterSuggestFrameSize(setter, 0, 0, &lineWidth, &lineHeight);
    grFramesetterSuggestFrameSize(setter, float(maxWidth), 0, &w, &h);
    grFramesetterRelease(setter);
    width = int(std::ceil(lineWidth)) + kTextFieldPadding;
    if (maxWidth > 0) width = std::min(width, maxWidth);
    height = int(std::ceil(h));
}

const char* eCommon_cocoa_view::TitleText(const eView* view) {
    if (!view) return "";
    constexpr unsigned kTitle = z4CC("titl");
    return localised(view->ExistsID(kTitle) ? view->AsCString(kTitle, "") : view->AsCString(kTitleName, ""));
}

int eCommon_cocoa_view::FitHeightToTitle(eView* view) {
    clMacFont* font = nullptr;
    if (!view || GetControlFontStyleRec(view, font) != 0) return -1;
    const char* text = TitleText(view);
    // Never laid out (a frame one pixel wide): one line until it is fitted at its width.
    const int maxWidth = view->Width() > 1 ? view->Width() : 0;
    int width = 0, height = 0;
    if (*text) GetStringSize(view, text, width, height, maxWidth);
    view->SetInt32(kHeight, height);
    view->ForceReLayout(0, 0);
    return 0;
}
