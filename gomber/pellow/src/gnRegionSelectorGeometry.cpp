#include "gnRegionSelectorGeometry.h"

namespace gnRegionSelectorGeometry {

Rect RectForCorner(int k, const Rect& s) {
    float px = 0, py = 0;
    switch (k) {
    case 1: px = s.x, py = s.y + s.height / 2; break;
    case 2: px = s.x + s.width, py = s.y + s.height / 2; break;
    case 3: px = s.x + s.width / 2, py = s.y + s.height; break;
    case 4: px = s.x + s.width / 2, py = s.y; break;
    case 5: px = s.x, py = s.y + s.height; break;
    case 6: px = s.x + s.width, py = s.y + s.height; break;
    case 7: px = s.x, py = s.y; break;
    case 8: px = s.x + s.width, py = s.y; break;
    default: break;
    }
    return Rect{px - kKnobSize / 2, py - kKnobSize / 2, kKnobSize, kKnobSize};
}

bool Contains(const Rect& r, float px, float py) {
    return px >= r.x && px < r.x + r.width && py >= r.y && py < r.y + r.height;
}

int EdgeForPoint(float px, float py, const Rect& selection) {
    for (int k = 1; k <= 8; ++k)
        if (Contains(RectForCorner(k, selection), px, py)) return k;
    return 0;
}

Rect Drag(const Rect& start, int k, float dx, float dy, const Rect& view) {
    Rect r = start;
    const bool left = k == 1 || k == 5 || k == 7;
    const bool right = k == 2 || k == 6 || k == 8;
    const bool top = k == 3 || k == 5 || k == 6;
    const bool bottom = k == 4 || k == 7 || k == 8;
    if (k == 0) {
        r.x += dx;
        r.y += dy;
    } else if (k >= 1 && k <= 8) {
        if (left) r.x += dx, r.width -= dx;
        if (right) r.width += dx;
        if (top) r.height += dy;
        if (bottom) r.y += dy, r.height -= dy;
    }
    if (r.width < kMinimumSize) r.width = kMinimumSize;
    if (r.height < kMinimumSize) r.height = kMinimumSize;
    if (r.x < view.x) r.x = view.x;
    if (r.y < view.y) r.y = view.y;
    if (r.x + r.width > view.x + view.width) r.x = view.x + view.width - r.width;
    if (r.y + r.height > view.y + view.height) r.y = view.y + view.height - r.height;
    return r;
}

void InfoBoxOrigin(const Rect& s, float boxWidth, float* x, float* y) {
    if (x) *x = s.x + s.width / 2 - boxWidth / 2;
    if (y) *y = s.y + s.height + 20;
}

} // namespace gnRegionSelectorGeometry
