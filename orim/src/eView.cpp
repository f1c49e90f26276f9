#include "eView.h"

#include "eOSData.h"
#include "ePhoenix.h"
#include "eRiroz_OSConduit.h"
#include "zString.h"
#include "zStringID.h"

#include <cmath>
#include <cstring>

namespace {

constexpr long long kMaxInt = eView::kUnlimited;
constexpr long long kMinInt = -kMaxInt - 1;

int Sat(long long v) {
    return eView::SatInt(v);
}

long long Trunc(double v) {
    return eView::TruncDouble(v);
}

// Clamps one extent to [min, max]; the minimum wins when the two cross.
long long ClampExtent(long long extent, int min, int max) {
    if (extent > max) extent = max;
    if (extent < min) extent = min;
    return extent;
}

void ClampWidth(zRect& r, const zRect& minMax) {
    const long long w = ClampExtent((long long)r.right + 1 - r.left, minMax.left, minMax.right);
    r.right = Sat(r.left + w - 1);
}

void ClampHeight(zRect& r, const zRect& minMax) {
    const long long h = ClampExtent((long long)r.bottom + 1 - r.top, minMax.top, minMax.bottom);
    r.bottom = Sat(r.top + h - 1);
}

unsigned ParsePin(const char* text) {
    unsigned flags = 0;
    for (const char* p = text ? text : ""; *p; ++p) {
        switch (*p) {
        case 'l':
            flags |= eView::kPinLeft;
            break;
        case 't':
            flags |= eView::kPinTop;
            break;
        case 'r':
            flags |= eView::kPinRight;
            break;
        case 'b':
            flags |= eView::kPinBottom;
            break;
        case 'h':
            flags |= eView::kPinCenterH;
            break;
        case 'v':
            flags |= eView::kPinCenterV;
            break;
        default:
            break;
        }
    }
    if (!(flags & (eView::kPinLeft | eView::kPinRight | eView::kPinCenterH)))
        flags |= eView::kPinLeft | eView::kPinRight;
    if (!(flags & (eView::kPinTop | eView::kPinBottom | eView::kPinCenterV)))
        flags |= eView::kPinTop | eView::kPinBottom;
    return flags;
}

// One axis of the pin rule: lo/hi are the rect's edges on that axis, cLo/cHi
// the content's, min/max the child's limits.
void PinAxis(int& lo, int& hi, int cLo, int cHi, bool pinLo, bool pinHi, bool center, int min, int max) {
    const long long extent = (long long)hi + 1 - lo;
    if (pinLo) {
        lo = cLo;
        hi = pinHi ? cHi : Sat(lo + extent - 1);
    } else if (pinHi) {
        hi = cHi;
        lo = Sat(hi - extent + 1);
    }
    hi = Sat(lo + ClampExtent((long long)hi + 1 - lo, min, max) - 1);
    if (center) {
        const long long span = (long long)hi - lo;
        lo = Sat(cLo + ((long long)cHi - cLo - span) / 2);
        hi = Sat(lo + span);
    }
}

bool GroupMatches(const eView& view, const char* group) {
    const char* own = view.AsCString(eView::kTabGroup, nullptr);
    return !own || (group && std::strcmp(own, group) == 0);
}

} // namespace

int eView::SatInt(long long v) {
    return v > kMaxInt ? int(kMaxInt) : v < kMinInt ? int(kMinInt) : int(v);
}

long long eView::TruncDouble(double v) {
    if (std::isnan(v)) return 0;
    if (v >= double(kMaxInt)) return kMaxInt;
    if (v <= double(kMinInt)) return kMinInt;
    return static_cast<long long>(v);
}

eView* eView::Factory(ePurse* purse, const char*, const zRecord& element) {
    return new eView(purse, element);
}

eView::eView(ePurse* purse) : fPurse(purse) {
    read_settings();
}

eView::eView(ePurse* purse, const zRecord& element) : fPurse(purse) {
    Copy(element, false, false);
    read_settings();
}

eView::~eView() {
    delete fConduit;
}

void eView::read_settings() {
    fMinMax = zRect(0, 0, kUnlimited, kUnlimited);
    fPinFlags = ParsePin(AsCString(kPin, "ltrb"));
    fFrame = AsRect(kFrame, zRect(0, 0, 0, 0));
    if (ExistsID(kOSWindowBorder)) {
        fBorder = zRect(20, 12, 20, 20);
    } else if (VariableTypeByID(kBorder) == zVariable::kRect) {
        fBorder = AsRect(kBorder, zRect(0, 0, 0, 0));
    } else {
        const int b = AsInt32(kBorder, 0);
        fBorder = zRect(b, b, b, b);
    }
}

// ---- scripting

eRiroz_OSConduit* eView::Riroz_OSConduit() {
    if (!fConduit) fConduit = new eRiroz_OSConduit(static_cast<eView*>(this));
    return fConduit;
}

int eView::Riroz_Get(zString* out, const char* name) {
    if (!name) return -1;
    GUI_LockWrite();
    // Looking up must not register every name a script tries.
    const unsigned id = unsigned(zStringID::Default()->IDForString(name, true));
    char buffer[64];
    const char* text = id ? AsCString(id, "", &buffer) : "";
    if (out) *out = text;
    GUI_UnlockWrite();
    return 0;
}

int eView::Riroz_Set(zString* old, const char* name, const char* value) {
    if (!name || !value) return -1;
    GUI_LockWrite();
    const unsigned id = unsigned(zStringID::ID(name));
    char buffer[64];
    if (old) *old = AsCString(id, "", &buffer);
    SetAuto(id, value, 1);
    GUI_UnlockWrite();
    return 0;
}

eRiroz_OrimView* eView::Riroz_Parent() {
    GUI_LockWrite();
    eView* parent = Parent();
    GUI_UnlockWrite();
    return parent;
}

eRiroz_OrimView* eView::Riroz_ChildByName(const char* name) {
    GUI_LockWrite();
    eView* child = ChildByName(name, true);
    GUI_UnlockWrite();
    return child;
}

eRiroz_OrimView* eView::Riroz_ChildByIndex(int index) {
    GUI_LockWrite();
    eView* child = Child(index);
    GUI_UnlockWrite();
    return child;
}

// ---- defaults

int eView::QueryInterface(const char*, void** out) {
    if (out) *out = nullptr;
    return -1;
}

int eView::ObjectInfoByPoint(const zPoint&, int&) {
    return -1;
}

int eView::Drag_InsertInfoByPoint(const zPoint&, int&, eShotDragEdgePositionEnum*) {
    return -1;
}

int eView::DoPopupNow(const zRecord&, int) {
    return -1;
}

int eView::DataToWidget() {
    return -1;
}

int eView::WidgetToData() {
    return -1;
}

int eView::TakeFocus(int) {
    return 0;
}

// ---- tree

eView* eView::Parent() const {
    return dynamic_cast<eView*>(zRecord::Parent());
}

eView* eView::Root() {
    eView* view = this;
    while (eView* parent = view->Parent())
        view = parent;
    return view;
}

const eView* eView::Root() const {
    return const_cast<eView*>(this)->Root();
}

eView* eView::Child(int index) const {
    if (index < 0) return nullptr;
    return dynamic_cast<eView*>(zRecord::Child(unsigned(index)));
}

void eView::AddChildView(eView* view) {
    if (!view) return;
    AddChild(view);
    // Refused (the view holds this one): nothing more to do.
    if (view->zRecord::Parent() != this) return;
    eView* root = Root();
    eOSData data;
    if (root->GetOSData_Root(data) == 0 && data.window) {
        view->AttachToWindow();
        view->SetVisibility(true);
        root->Layout(root->Frame());
    }
}

eView* eView::ChildByName(const char* name, bool deep) const {
    if (!name) return nullptr;
    for (zRecord* record : ChildList()) {
        eView* child = dynamic_cast<eView*>(record);
        if (!child) continue;
        if (std::strcmp(child->Name(), name) == 0) return child;
        if (deep)
            if (eView* found = child->ChildByName(name, true)) return found;
    }
    return nullptr;
}

eView* eView::ChildByPoint(const zPoint& point, bool deep) const {
    for (zRecord* record : ChildList()) {
        eView* child = dynamic_cast<eView*>(record);
        if (!child || !child->fFrame.Contains(point) || !child->IsVisible(false)) continue;
        if (deep)
            if (eView* below = child->ChildByPoint(point, true)) return below;
        return child;
    }
    return nullptr;
}

const char* eView::Name() const {
    return AsCString(kName, "");
}

void eView::SetName(const char* name) {
    SetCString(kName, name ? name : "");
}

// ---- geometry

zRect eView::ContentRect(const zRect& frame) const {
    return zRect(Sat((long long)frame.left + fBorder.left), Sat((long long)frame.top + fBorder.top),
                 Sat((long long)frame.right - fBorder.right), Sat((long long)frame.bottom - fBorder.bottom));
}

void eView::SetFrame(const zRect& rect) {
    zRect r = rect;
    ClampWidth(r, fMinMax);
    ClampHeight(r, fMinMax);
    fFrame = r;
    // Mode 0 reports it only when the value changed.
    SetRect(kFrame, r);
    Layout(r);
}

void eView::Layout(const zRect& rect) {
    const zRect content = ContentRect(rect);
    for (zRecord* record : ChildList()) {
        eView* child = dynamic_cast<eView*>(record);
        if (!child) continue;
        zRect r;
        PinView(*child, r, content);
        child->SetFrame(r);
    }
}

void eView::MoveTo(int x, int y) {
    SetFrame(zRect(x, y, Sat((long long)x + Width() - 1), Sat((long long)y + Height() - 1)));
}

void eView::ResizeTo(int width, int height) {
    SetFrame(zRect(fFrame.left, fFrame.top, Sat((long long)fFrame.left + width - 1),
                   Sat((long long)fFrame.top + height - 1)));
}

void eView::SetMinimumBorder(const zRect& border) {
    if (fBorder.left < border.left) fBorder.left = border.left;
    if (fBorder.top < border.top) fBorder.top = border.top;
    if (fBorder.right < border.right) fBorder.right = border.right;
    if (fBorder.bottom < border.bottom) fBorder.bottom = border.bottom;
}

void eView::SetPinFlags(unsigned flags) {
    fPinFlags = flags;
    char letters[7];
    int n = 0;
    if (flags & kPinLeft) letters[n++] = 'l';
    if (flags & kPinTop) letters[n++] = 't';
    if (flags & kPinRight) letters[n++] = 'r';
    if (flags & kPinBottom) letters[n++] = 'b';
    if (flags & kPinCenterH) letters[n++] = 'h';
    if (flags & kPinCenterV) letters[n++] = 'v';
    letters[n] = 0;
    SetCString(kPin, letters);
}

void eView::PinView(const eView& child, zRect& out, const zRect& content) {
    zRect r = child.fFrame;
    const double q = child.AsDouble(kProportional, 0);
    if (q != 0 && std::isfinite(q)) {
        const long long H = (long long)content.bottom + 1 - content.top;
        const long long W = (long long)content.right + 1 - content.left;
        const long long add = child.AsInt32(kProportionalAddHeightName, 0);
        long long w = Trunc(double(H - add) * q);
        long long h = H;
        if (w >= W - 1) {
            w = W;
            h = Trunc(double(W) / q) + add;
        }
        r.right = Sat(r.left + w - 1);
        r.bottom = Sat(r.top + h - 1);
    }
    ClampWidth(r, child.fMinMax);
    ClampHeight(r, child.fMinMax);
    const unsigned f = child.fPinFlags;
    PinAxis(r.left, r.right, content.left, content.right, f & kPinLeft, f & kPinRight, f & kPinCenterH,
            child.fMinMax.left, child.fMinMax.right);
    PinAxis(r.top, r.bottom, content.top, content.bottom, f & kPinTop, f & kPinBottom, f & kPinCenterV,
            child.fMinMax.top, child.fMinMax.bottom);
    out = r;
}

void eView::compute_min_max() {
    zRect children(0, 0, kUnlimited, kUnlimited);
    compute_children_min_max(children);
    fMinMax = zRect(Sat((long long)children.left + fBorder.left + fBorder.right),
                    Sat((long long)children.top + fBorder.top + fBorder.bottom), kUnlimited, kUnlimited);
    if (ExistsID(kWidth)) {
        const int w = AsInt32(kWidth, 0);
        SetInt32(kMinWidth, w);
        SetInt32(kMaxWidth, w);
    }
    if (ExistsID(kHeight)) {
        const int h = AsInt32(kHeight, 0);
        SetInt32(kMinHeight, h);
        SetInt32(kMaxHeight, h);
    }
    zRect limits(AsInt32(kMinWidth, 0), AsInt32(kMinHeight, 0), AsInt32(kMaxWidth, kUnlimited),
                 AsInt32(kMaxHeight, kUnlimited));
    zRect os(0, 0, kUnlimited, kUnlimited);
    calculate_os_widget_min_max(os);
    if (os.left > limits.left) limits.left = os.left;
    if (os.top > limits.top) limits.top = os.top;
    if (os.right < limits.right) limits.right = os.right;
    if (os.bottom < limits.bottom) limits.bottom = os.bottom;
    if (limits.left > fMinMax.left) fMinMax.left = limits.left;
    if (limits.top > fMinMax.top) fMinMax.top = limits.top;
    if (limits.right < fMinMax.right) fMinMax.right = limits.right;
    if (limits.bottom < fMinMax.bottom) fMinMax.bottom = limits.bottom;
}

unsigned eView::DirectionAsEnum() const {
    if (!ExistsID(kDirection)) return 0;
    const char* direction = AsCString(kDirection, "");
    return direction[0] == 'h' || direction[0] == 'H' ? kDirectionHorizontal : kDirectionVertical;
}

void eView::compute_children_min_max(zRect& minMax) {
    if (const unsigned direction = eView::DirectionAsEnum()) {
        compute_children_min_max_by_direction(minMax, direction == kDirectionHorizontal);
        return;
    }
    for (zRecord* record : ChildList()) {
        const eView* child = dynamic_cast<const eView*>(record);
        if (!child) continue;
        const zRect& c = child->fMinMax;
        if (c.left > minMax.left) minMax.left = c.left;
        if (c.top > minMax.top) minMax.top = c.top;
        if (c.right < minMax.right) minMax.right = c.right;
        if (c.bottom < minMax.bottom) minMax.bottom = c.bottom;
    }
}

void eView::compute_children_min_max_by_direction(zRect& minMax, bool horizontal) const {
    const long long gap = AsInt32(kGap, 0);
    long long sumMin = 0, crossMin = 0, sumMax = 0;
    bool unlimited = false;
    int counted = 0;
    for (zRecord* record : ChildList()) {
        const eView* child = dynamic_cast<const eView*>(record);
        if (!child || !child->IsVisible(false)) continue;
        const zRect& c = child->fMinMax;
        const int axisMin = horizontal ? c.left : c.top;
        const int axisMax = horizontal ? c.right : c.bottom;
        const int otherMin = horizontal ? c.top : c.left;
        if (counted++ > 0) sumMin += gap;
        sumMin += axisMin;
        if (otherMin > crossMin) crossMin = otherMin;
        if (axisMax >= kUnlimited)
            unlimited = true;
        else
            sumMax += axisMax;
    }
    const int axisMin = Sat(sumMin);
    const int axisMax = unlimited ? kUnlimited : Sat(sumMax);
    if (horizontal)
        minMax = zRect(axisMin, Sat(crossMin), axisMax, kUnlimited);
    else
        minMax = zRect(Sat(crossMin), axisMin, kUnlimited, axisMax);
}

void eView::RecomputeMinMax() {
    for (eView* view = Parent(); view; view = view->Parent())
        view->compute_min_max();
}

void eView::ForceReLayout(int dx, int dy) {
    if (dx != 0 || dy != 0) Root()->RequestResizeHierarchyBy(dx, dy);
    for (eView* view = this; view; view = view->Parent())
        view->compute_min_max();
    if (dx == 0 && dy == 0) {
        eView* root = Root();
        root->Layout(root->Frame());
    }
    NeedsRedraw();
}

// ---- state

void eView::SetVisibility(bool visible) {
    const bool was = AsBool(kVisible, true);
    SetBool(kVisible, visible);
    if (was != visible) VisibilityChanged();
}

bool eView::IsVisible(bool inherit) const {
    if (!AsBool(kVisible, true)) return false;
    if (!inherit) return true;
    const eView* parent = Parent();
    // The root is kept hidden by its sash, yet counts as visible.
    if (!parent || parent->IsRootView()) return true;
    return parent->IsVisible(true);
}

void eView::SetGhosted(bool ghosted) {
    SetBool(kGhosted, ghosted, 2);
    GhostedChanged();
}

bool eView::IsGhosted(bool inherit) const {
    if (AsBool(kGhosted, false)) return true;
    if (!inherit) return false;
    const eView* parent = Parent();
    return parent && parent->IsGhosted(true);
}

void eView::VisibilityChanged() {
    for (zRecord* record : ChildList())
        if (eView* child = dynamic_cast<eView*>(record)) child->VisibilityChanged();
}

void eView::GhostedChanged() {
    for (zRecord* record : ChildList())
        if (eView* child = dynamic_cast<eView*>(record)) child->GhostedChanged();
}

void eView::NeedsRedraw() {
    for (zRecord* record : ChildList())
        if (eView* child = dynamic_cast<eView*>(record)) child->NeedsRedraw();
}

void eView::SwitchLanguage(const char* language) {
    for (zRecord* record : ChildList())
        if (eView* child = dynamic_cast<eView*>(record)) child->SwitchLanguage(language);
}

void eView::AttachToWindow() {
    for (zRecord* record : ChildList())
        if (eView* child = dynamic_cast<eView*>(record)) child->AttachToWindow();
    compute_min_max();
}

void eView::DetachFromWindow() {
    for (zRecord* record : ChildList())
        if (eView* child = dynamic_cast<eView*>(record)) child->DetachFromWindow();
}

int eView::GetWidgetSize() const {
    for (const eView* view = this; view; view = view->Parent()) {
        if (!view->ExistsName(kSizeName)) continue;
        char buffer[64];
        const char* size = view->AsCString(kSizeName, "", &buffer);
        if (std::strcmp(size, "small") == 0 || std::strcmp(size, "2") == 0) return kSizeSmall;
        if (std::strcmp(size, "tiny") == 0 || std::strcmp(size, "1") == 0) return kSizeTiny;
        return kSizeRegular;
    }
    return kSizeRegular;
}

const char* eView::FindFontID() const {
    if (const char* font = AsCString(kFontIDName, nullptr)) return font;
    const eView* parent = Parent();
    return parent ? parent->FindFontID() : "";
}

const char* eView::GetImageForOS(const char* def) const {
    zString osName("image_");
    osName += kePhoenix_MyOS;
    if (const char* image = AsCString(osName.Str(), nullptr)) return image;
    return AsCString(kImage, def);
}

// ---- focus

eView* eView::find_matching_focus(int order, const char* group) {
    if (ExistsID(kTabOrder) && AsInt32(kTabOrder, -1) == order && GroupMatches(*this, group)) return this;
    for (zRecord* record : ChildList())
        if (eView* child = dynamic_cast<eView*>(record))
            if (eView* found = child->find_matching_focus(order, group)) return found;
    return nullptr;
}

eView* eView::find_maximum_focus(const char* group, int& best) {
    eView* result = nullptr;
    const int order = AsInt32(kTabOrder, -1);
    if (order > 0 && order > best && GroupMatches(*this, group)) {
        best = order;
        result = this;
    }
    for (zRecord* record : ChildList())
        if (eView* child = dynamic_cast<eView*>(record))
            if (eView* found = child->find_maximum_focus(group, best)) result = found;
    return result;
}

eView* eView::AdvanceFocus(bool forward) {
    const char* group = AsCString(kTabGroup, nullptr);
    const int next = AsInt32(kTabOrder, 0) + (forward ? 1 : -1);
    eView* root = Root();
    eView* target;
    if (next > 0) {
        target = root->find_matching_focus(next, group);
        if (!target) target = root->find_matching_focus(1, group);
    } else {
        int best = 0;
        target = root->find_maximum_focus(group, best);
    }
    if (!target || target == this) return nullptr;
    target->TakeFocus(1);
    return target;
}

// ---- forwarded to the root

int eView::GetOSData_Root(eOSData& out) {
    eView* parent = Parent();
    return parent ? parent->GetOSData_Root(out) : -1;
}

int eView::GetOSData_Parent(eOSData& out) {
    eView* parent = Parent();
    return parent ? parent->GetOSData_Parent(out) : -1;
}

void eView::ClipToVisible(zRect& rect) {
    if (eView* parent = Parent()) parent->ClipToVisible(rect);
}

void eView::GUI_LockWrite() {
    if (eView* parent = Parent()) parent->GUI_LockWrite();
}

void eView::GUI_UnlockWrite() {
    if (eView* parent = Parent()) parent->GUI_UnlockWrite();
}

void eView::GUI_LockRead() {
    if (eView* parent = Parent()) parent->GUI_LockRead();
}

void eView::GUI_UnlockRead() {
    if (eView* parent = Parent()) parent->GUI_UnlockRead();
}

int eView::Snapshot(const zRect& rect, const char* fileName, bool isWindow) {
    eView* parent = Parent();
    return parent ? parent->Snapshot(rect, fileName, isWindow) : -1;
}
