#include "zRect.h"

#include "zRecord.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Truncation toward zero that stays defined for NaN and values outside int.
int64_t truncate_coord(double v) {
    if (std::isnan(v)) return 0;
    if (v <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (v >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int64_t>(v);
}

// Edges are computed wide and wrapped back, so extreme rectangles never overflow.
int wrap(int64_t v) {
    return static_cast<int>(static_cast<uint32_t>(v));
}

} // namespace

zRect::zRect(int left_, int top_, int right_, int bottom_)
    : left(left_), top(top_), right(right_), bottom(bottom_) {}

zRect::zRect(int width, int height)
    : left(0), top(0), right(wrap(int64_t(width) - 1)), bottom(wrap(int64_t(height) - 1)) {}

zRect::zRect(const zRecord* record, int defLeft, int defTop, int defRight, int defBottom)
    : left(defLeft), top(defTop), right(defRight), bottom(defBottom) {
    if (!record) return;
    left = record->AsInt32("left", defLeft);
    top = record->AsInt32("top", defTop);
    right = record->AsInt32("right", defRight);
    bottom = record->AsInt32("bottom", defBottom);
    if (record->ExistsName("width")) right = wrap(int64_t(left) + record->AsInt32("width", 0) - 1);
    if (record->ExistsName("height")) bottom = wrap(int64_t(top) + record->AsInt32("height", 0) - 1);
}

void zRect::Set(int left_, int top_, int right_, int bottom_) {
    left = left_;
    top = top_;
    right = right_;
    bottom = bottom_;
}

void zRect::SetFromFloat(double x, double y, double width, double height) {
    const int64_t l = truncate_coord(x);
    const int64_t t = truncate_coord(y);
    left = int(l);
    top = int(t);
    right = wrap(l + truncate_coord(width) - 1);
    bottom = wrap(t + truncate_coord(height) - 1);
}

bool zRect::Intersects(const zRect& o) const {
    return o.left <= right && o.right >= left && o.top <= bottom && o.bottom >= top;
}

bool zRect::Contains(const zPoint& p) const {
    return left <= p.x && p.x <= right && top <= p.y && p.y <= bottom;
}

void zRect::Union(const zRect& o) {
    if (o.left < left) left = o.left;
    if (o.top < top) top = o.top;
    if (o.right > right) right = o.right;
    if (o.bottom > bottom) bottom = o.bottom;
}

void zRect::Intersection(const zRect& o) {
    if (o.left > left) left = o.left;
    if (o.top > top) top = o.top;
    if (o.right < right) right = o.right;
    if (o.bottom < bottom) bottom = o.bottom;
}

void zRect::CenterInParent(const zRect& parent) {
    const int64_t w = int64_t(right) - left + 1;
    const int64_t h = int64_t(bottom) - top + 1;
    const int64_t pw = int64_t(parent.right) - parent.left + 1;
    const int64_t ph = int64_t(parent.bottom) - parent.top + 1;
    // Integer division truncates toward zero, as the layout code expects.
    const int64_t l = parent.left + pw / 2 - w / 2;
    const int64_t t = parent.top + ph / 2 - h / 2;
    left = wrap(l);
    top = wrap(t);
    right = wrap(l + w - 1);
    bottom = wrap(t + h - 1);
}

bool zRect::Valid() const {
    return right >= left && bottom >= top;
}

// Kept for callers that dump values while debugging; prints nothing.
void zRect::Print() const {}
