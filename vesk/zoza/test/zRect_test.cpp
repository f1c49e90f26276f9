#include "zFloatPoint.h"
#include "zPoint.h"
#include "zRect.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <ostream>

void PrintTo(const zRect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

struct TestCGRect {
    struct {
        double x, y;
    } origin;
    struct {
        double width, height;
    } size;
};

zRect R(int l, int t, int r, int b) {
    return zRect(l, t, r, b);
}

TEST(zRect, DefaultIsOnePixelAtOriginAndValid) {
    zRect r;
    EXPECT_EQ(r, R(0, 0, 0, 0));
    EXPECT_TRUE(r.Valid());
    EXPECT_TRUE(r.Contains(zPoint(0, 0)));
    EXPECT_FALSE(r.Contains(zPoint(1, 0)));
}

TEST(zRect, FromWidthAndHeightHasInclusiveEdges) {
    EXPECT_EQ(zRect(640, 480), R(0, 0, 639, 479));
    // A zero size gives an invalid rectangle, not a one-pixel one.
    EXPECT_FALSE(zRect(0, 0).Valid());
}

TEST(zRect, FromFloatRectTruncatesEachValueOnItsOwn) {
    EXPECT_EQ(zRect(TestCGRect{{10.7, 20.2}, {100.9, 50.5}}), R(10, 20, 109, 69));
    // Toward zero, not down.
    EXPECT_EQ(zRect(TestCGRect{{-10.7, -0.5}, {5.9, 1.2}}), R(-10, 0, -6, 0));
}

TEST(zRect, FromFloatRectSurvivesValuesOutsideInt) {
    const zRect huge(TestCGRect{{1e30, -1e30}, {NAN, 1e30}});
    EXPECT_EQ(huge.left, INT_MAX);
    EXPECT_EQ(huge.top, INT_MIN);
}

TEST(zRect, IntersectsNeedsASharedPixel) {
    struct Case {
        zRect a, b;
        bool expected;
    } cases[] = {
        {R(0, 0, 9, 9), R(10, 0, 19, 9), false}, // touching edges share no pixel
        {R(0, 0, 9, 9), R(9, 9, 19, 19), true},  // corner pixel shared
        {R(0, 0, 9, 9), R(0, 10, 9, 19), false}, {R(0, 0, 9, 9), R(2, 2, 3, 3), true}, // inside
        {R(5, 5, 6, 6), R(0, 0, 20, 20), true},  {R(-5, -5, -1, -1), R(0, 0, 3, 3), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.Intersects(c.b), c.expected)
            << testing::PrintToString(c.a) << " " << testing::PrintToString(c.b);
        EXPECT_EQ(c.b.Intersects(c.a), c.expected);
    }
}

TEST(zRect, ContainsIncludesRightAndBottomEdges) {
    const zRect r = R(0, 0, 9, 9);
    EXPECT_TRUE(r.Contains(zPoint(9, 9)));
    EXPECT_TRUE(r.Contains(zPoint(0, 0)));
    EXPECT_FALSE(r.Contains(zPoint(10, 9)));
    EXPECT_FALSE(r.Contains(zPoint(9, 10)));
    EXPECT_FALSE(r.Contains(zPoint(-1, 0)));
}

TEST(zRect, UnionAndIntersection) {
    zRect u = R(0, 0, 9, 9);
    u.Union(R(5, -3, 20, 4));
    EXPECT_EQ(u, R(0, -3, 20, 9));

    zRect i = R(0, 0, 9, 9);
    i.Intersection(R(5, -3, 20, 4));
    EXPECT_EQ(i, R(5, 0, 9, 4));
    EXPECT_TRUE(i.Valid());

    zRect none = R(0, 0, 9, 9);
    none.Intersection(R(10, 0, 19, 9));
    EXPECT_FALSE(none.Valid());
}

TEST(zRect, CenterInParentKeepsSize) {
    struct Case {
        zRect r, parent, expected;
    } cases[] = {
        {R(0, 0, 9, 9), R(0, 0, 100, 100), R(45, 45, 54, 54)}, // parent is 101 wide
        {R(0, 0, 9, 9), R(0, 0, 99, 99), R(45, 45, 54, 54)},
        {R(7, 7, 8, 9), R(10, 20, 19, 29), R(14, 24, 15, 26)},
        // Larger than the parent: it hangs over both sides.
        {R(0, 0, 19, 19), R(0, 0, 9, 9), R(-5, -5, 14, 14)},
    };
    for (const Case& c : cases) {
        zRect r = c.r;
        r.CenterInParent(c.parent);
        EXPECT_EQ(r, c.expected);
    }
}

TEST(zRect, ValidMeansOrderedEdges) {
    EXPECT_TRUE(R(3, 3, 3, 3).Valid());
    EXPECT_FALSE(R(3, 3, 2, 3).Valid());
    EXPECT_FALSE(R(3, 3, 3, 2).Valid());
}

TEST(zPoint, SetAndDefaults) {
    zPoint p;
    EXPECT_EQ(p, zPoint(0, 0));
    p.Set(-3, 7);
    EXPECT_EQ(p.x, -3);
    EXPECT_EQ(p.y, 7);

    zFloatPoint f;
    EXPECT_EQ(f, zFloatPoint(0, 0));
    f.Set(1.5f, -2.25f);
    EXPECT_EQ(f, zFloatPoint(1.5f, -2.25f));
}

} // namespace
