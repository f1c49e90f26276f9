// The control window's region arithmetic: custom sizes corrected against the
// display, the region offered to the chooser and its answer taken back.
#include "gnRegionMath.h"

#include <gtest/gtest.h>

namespace {

using namespace gnRegionMath;

const zRect kDisplay(0, 0, 1279, 719);

TEST(PellowRegionMath, CustomSizes) {
    const struct {
        zRect in, out;
    } cases[] = {
        {zRect(0, 0, -1, 479), zRect(0, 0, 1279, 479)},        // width 0: the display's width
        {zRect(0, 0, 0, 479), zRect(0, 0, 1279, 479)},         // width 1 too
        {zRect(0, 0, 1, 1), zRect(0, 0, 1, 1)},                // 2 x 2 stays
        {zRect(0, 0, 1999, 479), zRect(0, 0, 1279, 479)},      // wider than the display
        {zRect(0, 0, 639, 5000), zRect(0, 0, 639, 719)},       // higher than the display
        {zRect(100, 50, 739, 529), zRect(100, 50, 739, 529)},  // fits
        {zRect(900, 600, 899, 599), zRect(900, 600, 2179, 1319)}, // the position is not clamped
    };
    for (const auto& c : cases) EXPECT_EQ(CorrectedFocusRect(c.in, kDisplay), c.out) << c.in.right << "," << c.in.bottom;
}

TEST(PellowRegionMath, RegionOfferedToTheChooser) {
    EXPECT_EQ(ScreenRegionRect(false, kDisplay, zRect(10, 10, 200, 200)), zRect(0, 0, 1024, 1024));
    EXPECT_EQ(ScreenRegionRect(true, kDisplay, zRect(10, 10, 200, 200)), zRect(10, 10, 200, 200));
    const zRect centred(240, 60, 1039, 659);
    EXPECT_EQ(ScreenRegionRect(true, kDisplay, kDisplay), centred);               // the whole display
    EXPECT_EQ(ScreenRegionRect(true, kDisplay, zRect(10, 10, 19, 200)), centred); // 10 wide
    EXPECT_EQ(ScreenRegionRect(true, kDisplay, zRect(10, 10, 20, 20)), zRect(10, 10, 20, 20)); // 11 x 11
    EXPECT_EQ(ScreenRegionRect(true, kDisplay, zRect(2000, 10, 2100, 200)), centred);          // off the display
}

TEST(PellowRegionMath, ChooserRoundTrip) {
    // y upwards on the chooser's side.
    const ChooserRect c = ToChooser(zRect(100, 50, 399, 249), 720);
    EXPECT_FLOAT_EQ(c.x, 100);
    EXPECT_FLOAT_EQ(c.width, 300);
    EXPECT_FLOAT_EQ(c.height, 200);
    EXPECT_FLOAT_EQ(c.y, 720 - 200 - 50);
    zRect back;
    ASSERT_TRUE(FromChooser(c, kDisplay, &back));
    EXPECT_EQ(back, zRect(100, 50, 399, 249));

    // An odd width gets one more pixel; fractions are cut.
    ASSERT_TRUE(FromChooser(ChooserRect{10.7f, 20.2f, 301.9f, 100.5f}, kDisplay, &back));
    EXPECT_EQ(back.right - back.left + 1, 302);
    EXPECT_EQ(back, zRect(10, 720 - 100 - 20, 311, 720 - 20 - 1));

    // Cancelled: an empty rectangle changes nothing.
    back = zRect(1, 2, 3, 4);
    EXPECT_FALSE(FromChooser(ChooserRect{5, 5, 0, 10}, kDisplay, &back));
    EXPECT_FALSE(FromChooser(ChooserRect{5, 5, 10, 0.5f}, kDisplay, &back));
    EXPECT_EQ(back, zRect(1, 2, 3, 4));
}

TEST(PellowRegionMath, OneOfPictureAndSoundStaysOn) {
    EXPECT_EQ(SwitchAnswer(true, false), 1);
    EXPECT_EQ(SwitchAnswer(true, true), 1);
    EXPECT_EQ(SwitchAnswer(false, true), 0);
    EXPECT_EQ(SwitchAnswer(false, false), -1);
}

} // namespace
