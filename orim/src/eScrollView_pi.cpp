#include "eScrollView_pi.h"

#include <cstring>

namespace {

long long WidthOf(const zRect& r) {
    return (long long)r.right + 1 - r.left;
}

long long HeightOf(const zRect& r) {
    return (long long)r.bottom + 1 - r.top;
}

// The same size with its top-left corner at (x, y).
zRect MovedTo(const zRect& r, long long x, long long y) {
    return zRect(eView::SatInt(x), eView::SatInt(y), eView::SatInt(x + WidthOf(r) - 1),
                 eView::SatInt(y + HeightOf(r) - 1));
}

} // namespace

eScrollView_pi::eScrollView_pi(ePurse* purse, const zRecord& element) : eView(purse, element) {}

bool eScrollView_pi::HasVScroll() const {
    return std::strchr(AsCString(kScroll, ""), 'v') != nullptr;
}

bool eScrollView_pi::HasHScroll() const {
    return std::strchr(AsCString(kScroll, ""), 'h') != nullptr;
}

void eScrollView_pi::ScrollBy(int dx, int dy) {
    fScrollX = SatInt((long long)fScrollX + dx);
    fScrollY = SatInt((long long)fScrollY + dy);
    scroll_container(dx, dy);
    scroll_children(dx, dy);
}

void eScrollView_pi::ScrollTo(int x, int y) {
    ScrollBy(SatInt((long long)x - fScrollX), SatInt((long long)y - fScrollY));
}

void eScrollView_pi::scroll_children(int dx, int dy) {
    if (dx == 0 && dy == 0) return;
    for (zRecord* record : ChildList()) {
        eView* child = dynamic_cast<eView*>(record);
        if (!child) continue;
        const zRect& f = child->Frame();
        child->SetFrame(MovedTo(f, (long long)f.left + dx, (long long)f.top + dy));
    }
}

void eScrollView_pi::compute_children_min_max(zRect& minMax) {
    minMax = zRect(0, 0, kUnlimited, kUnlimited);
}

void eScrollView_pi::clamp_offsets(const zRect& child, const zRect& visible) {
    if (HeightOf(visible) > HeightOf(child))
        fScrollY = 0;
    else if (child.bottom < visible.bottom)
        fScrollY = SatInt(HeightOf(visible) - HeightOf(child));
    else if (fScrollY > 0)
        fScrollY = 0;
    if (WidthOf(visible) > WidthOf(child))
        fScrollX = 0;
    else if (child.right < visible.right)
        fScrollX = SatInt(WidthOf(visible) - WidthOf(child));
    else if (fScrollX > 0)
        fScrollX = 0;
}

void eScrollView_pi::Layout(const zRect& rect) {
    eView* child = Child(0);
    if (!child) return;
    const zRect content = ContentRect(rect);
    zRect visible;
    visible_rect(rect, visible);

    zRect r = MovedTo(child->Frame(), (long long)content.left + fScrollX, (long long)content.top + fScrollY);
    clamp_offsets(r, visible);
    r = MovedTo(r, (long long)content.left + fScrollX, (long long)content.top + fScrollY);
    const char* expand = AsCString(kExpandChild, "");
    if (std::strchr(expand, 'h')) r.right = SatInt((long long)r.left + WidthOf(visible) - 1);
    if (std::strchr(expand, 'v')) r.bottom = SatInt((long long)r.top + HeightOf(visible) - 1);
    child->SetFrame(r);

    // The child may have kept another size than asked for.
    const int x = fScrollX, y = fScrollY;
    clamp_offsets(child->Frame(), visible);
    if (x != fScrollX || y != fScrollY)
        child->SetFrame(
            MovedTo(child->Frame(), (long long)content.left + fScrollX, (long long)content.top + fScrollY));
}
