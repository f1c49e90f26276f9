// The region chooser's knobs, hit testing and drags within its view.
#include "gnRegionSelectorGeometry.h"

#include <gtest/gtest.h>

namespace {

using namespace gnRegionSelectorGeometry;

const Rect kView{0, 0, 1280, 720};
const Rect kSel{100, 100, 400, 200};

TEST(PellowRegionSelector, KnobsAndHits) {
    EXPECT_EQ(RectForCorner(1, kSel), (Rect{93, 193, 14, 14}));
    EXPECT_EQ(RectForCorner(3, kSel), (Rect{293, 293, 14, 14}));
    EXPECT_EQ(RectForCorner(8, kSel), (Rect{493, 93, 14, 14}));
    EXPECT_EQ(RectForCorner(9, kSel), (Rect{-7, -7, 14, 14}));
    const struct {
        float x, y;
        int k;
    } hits[] = {{100, 200, 1}, {500, 200, 2}, {300, 300, 3}, {300, 100, 4}, {100, 300, 5},
                {500, 300, 6}, {100, 100, 7}, {500, 100, 8}, {300, 200, 0}, {10, 10, 0}};
    for (const auto& h : hits) EXPECT_EQ(EdgeForPoint(h.x, h.y, kSel), h.k) << h.x << "," << h.y;
    // Knobs overlap on a small selection: the first in order wins.
    EXPECT_EQ(EdgeForPoint(0, 6, Rect{0, 0, 4, 4}), 1);
}

TEST(PellowRegionSelector, Drags) {
    const struct {
        int k;
        float dx, dy;
        Rect out;
    } cases[] = {
        {0, 50, -20, {150, 80, 400, 200}},
        {0, -500, 0, {0, 100, 400, 200}},        // kept inside on the left
        {0, 2000, 2000, {880, 520, 400, 200}},   // and on the right and the top
        {1, 30, 0, {130, 100, 370, 200}},
        {1, 600, 0, {700, 100, 24, 200}},        // past the right edge: 24 wide, x follows
        {2, -50, 0, {100, 100, 350, 200}},
        {3, 0, 40, {100, 100, 400, 240}},
        {4, 0, 40, {100, 140, 400, 160}},
        {5, -10, 10, {90, 100, 410, 210}},
        {6, 10, 10, {100, 100, 410, 210}},
        {7, 10, 10, {110, 110, 390, 190}},
        {8, 10, 10, {100, 110, 410, 190}},
    };
    for (const auto& c : cases) {
        const Rect r = Drag(kSel, c.k, c.dx, c.dy, kView);
        EXPECT_EQ(r, c.out) << "knob " << c.k << " by " << c.dx << "," << c.dy << " -> " << r.x << "," << r.y
                            << " " << r.width << "x" << r.height;
    }
    // Grown past the view: its far edges stay on the view's.
    const Rect big = Drag(kSel, 6, 5000, 5000, kView);
    EXPECT_FLOAT_EQ(big.x + big.width, 1280);
    EXPECT_FLOAT_EQ(big.y + big.height, 720);
    float x = 0, y = 0;
    InfoBoxOrigin(kSel, 330, &x, &y);
    EXPECT_FLOAT_EQ(x, 135);
    EXPECT_FLOAT_EQ(y, 320);
}

} // namespace
