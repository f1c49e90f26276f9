#pragma once

// The region chooser's geometry in its view's coordinates (points, y
// upwards): the eight knobs on the selection's corners and edge midpoints,
// hit testing, and a drag of the selection or of one knob within the view.
namespace gnRegionSelectorGeometry {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect& o) const = default;
};

constexpr float kKnobSize = 14;
constexpr float kMinimumSize = 24;

// Knob k (1 left, 2 right, 3 top, 4 bottom, 5 top-left, 6 top-right,
// 7 bottom-left, 8 bottom-right): a 14 x 14 square centred on its point;
// any other k is centred on (0, 0).
Rect RectForCorner(int k, const Rect& selection);
// The first knob containing the point, 0 for none.
int EdgeForPoint(float px, float py, const Rect& selection);
bool Contains(const Rect& r, float px, float py);
// The selection after dragging knob k (0: the whole selection) by (dx, dy)
// from where the drag started, kept at least 24 x 24 and inside the view.
Rect Drag(const Rect& start, int k, float dx, float dy, const Rect& view);
// The origin of the instruction box: centred over the selection, 20 points
// above its top.
void InfoBoxOrigin(const Rect& selection, float boxWidth, float* x, float* y);

} // namespace gnRegionSelectorGeometry
