#include "eTabView_pi.h"

#include <cstring>

eTabView_pi::eTabView_pi(ePurse* purse, const zRecord& element) : eView(purse, element) {}

int eTabView_pi::CurrentTab() const {
    return AsInt32(kCurrentTab, 0);
}

int eTabView_pi::SetCurrentTab(int index) {
    const int previous = CurrentTab();
    const int count = ChildCount();
    if (index >= count) index = count - 1;
    if (index < 0) index = 0;
    SetInt32(kCurrentTab, index);
    return previous;
}

bool eTabView_pi::UserCanSeeTab(int index) const {
    const eView* child = Child(index);
    return child && !child->AsBool(kTabHidden, false);
}

void eTabView_pi::SetUserCanSeeTab(int index, bool visible) {
    eView* child = Child(index);
    if (!child) return;
    child->SetBool(kTabHidden, !visible);
    if (!visible && index == CurrentTab()) {
        for (int i = 0; i < ChildCount(); ++i)
            if (UserCanSeeTab(i)) {
                SetCurrentTab(i);
                break;
            }
    }
    tabs_changed();
}

int eTabView_pi::GetTabDirection() const {
    const char* direction = AsCString(kDirection, "north");
    if (std::strcmp(direction, "south") == 0) return kTabsSouth;
    if (std::strcmp(direction, "east") == 0) return kTabsEast;
    if (std::strcmp(direction, "west") == 0) return kTabsWest;
    return kTabsNorth;
}

void eTabView_pi::set_current_tab_by_os_idx(int n) {
    if (n < 0) return;
    int offered = 0;
    for (int i = 0; i < ChildCount(); ++i) {
        if (!UserCanSeeTab(i)) continue;
        if (offered++ == n) {
            SetCurrentTab(i);
            return;
        }
    }
}

int eTabView_pi::get_current_os_idx() const {
    const int current = CurrentTab();
    if (current >= ChildCount()) return -1;
    int offered = 0;
    for (int i = 0; i < current; ++i)
        if (UserCanSeeTab(i)) ++offered;
    return offered;
}

void eTabView_pi::compute_children_min_max(zRect& minMax) {
    // What the tab control takes around an empty content area.
    const zRect empty(0, 0, -1, -1);
    zRect inner = empty;
    tab_content_rect(empty, inner);
    const long long insetWidth = (long long)inner.left - empty.left + empty.right - inner.right;
    const long long insetHeight = (long long)inner.top - empty.top + empty.bottom - inner.bottom;
    for (zRecord* record : ChildList()) {
        const eView* child = dynamic_cast<const eView*>(record);
        if (!child) continue;
        const zRect& c = child->MinMax();
        const int minWidth = SatInt(c.left + insetWidth);
        const int minHeight = SatInt(c.top + insetHeight);
        if (minWidth > minMax.left) minMax.left = minWidth;
        if (minHeight > minMax.top) minMax.top = minHeight;
        if (c.right < minMax.right) minMax.right = c.right;
        if (c.bottom < minMax.bottom) minMax.bottom = c.bottom;
    }
}

void eTabView_pi::Layout(const zRect& rect) {
    zRect inner = rect;
    tab_content_rect(rect, inner);
    const zRect content = ContentRect(inner);
    for (zRecord* record : ChildList()) {
        eView* child = dynamic_cast<eView*>(record);
        if (!child) continue;
        zRect r;
        PinView(*child, r, content);
        child->SetFrame(r);
    }
}

void eTabView_pi::VisibilityChanged() {
    const int current = CurrentTab();
    for (int i = 0; i < ChildCount(); ++i)
        if (eView* child = Child(i)) child->SetVisibility(i == current);
    eView::VisibilityChanged();
}

void eTabView_pi::variable_changing(unsigned id, bool before, bool changed) {
    if (id == kCurrentTab) {
        if (eView* child = Child(CurrentTab())) child->SetVisibility(!before);
    }
    eView::variable_changing(id, before, changed);
}
