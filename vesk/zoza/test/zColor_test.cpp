#include "zColor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(zColor, DefaultIsOpaqueBlack) {
    const zColor c;
    EXPECT_EQ(c.RGBA(), 0x000000FFu);
    EXPECT_EQ(c.ARGB(), 0xFF000000u);
}

TEST(zColor, PackedForms) {
    const zColor c(0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ(c.RGBA(), 0x11223344u);
    EXPECT_EQ(c.ARGB(), 0x44112233u);
    EXPECT_EQ(c.ABGR(), 0x44332211u);
    EXPECT_EQ(c.BGRA(), 0x33221144u);
    EXPECT_EQ(c.PlatformUInt32(), 0x44332211u);
    EXPECT_EQ(zColor(0x11223344u), c);
}

TEST(zColor, SettersReadTheirOwnOrderAndReturnTheValue) {
    struct Case {
        unsigned (zColor::*set)(unsigned);
        unsigned (zColor::*get)() const;
        unsigned value;
    } cases[] = {
        {&zColor::SetRGBA, &zColor::RGBA, 0x01020304u},
        {&zColor::SetARGB, &zColor::ARGB, 0x01020304u},
        {&zColor::SetABGR, &zColor::ABGR, 0x01020304u},
        {&zColor::SetBGRA, &zColor::BGRA, 0x01020304u},
    };
    for (const Case& k : cases) {
        zColor c;
        EXPECT_EQ((c.*k.set)(k.value), k.value);
        EXPECT_EQ((c.*k.get)(), k.value);
    }
    zColor c;
    c.SetARGB(0x80FF1020u);
    EXPECT_EQ(c, zColor(0xFF, 0x10, 0x20, 0x80));
    c.SetBGRA(0x30201080u);
    EXPECT_EQ(c, zColor(0x10, 0x20, 0x30, 0x80));
    c.SetABGR(0x80302010u);
    EXPECT_EQ(c, zColor(0x10, 0x20, 0x30, 0x80));
}

TEST(zColor, Brightness) {
    EXPECT_FLOAT_EQ(zColor(255, 255, 255, 255).Brightness(), 1.0f);
    EXPECT_FLOAT_EQ(zColor(0, 0, 0, 255).Brightness(), 0.0f);
    EXPECT_FLOAT_EQ(zColor(255, 0, 0, 255).Brightness(), 1.0f / 3.0f);
    // Transparency darkens.
    EXPECT_NEAR(zColor(255, 255, 255, 51).Brightness(), 0.2f, 1e-6);
}

TEST(zColor, GetHSV) {
    struct Case {
        zColor c;
        float h, s, v;
    } cases[] = {
        {zColor(255, 0, 0), 360.0f, 1.0f, 1.0f}, // red reads as 360, not 0
        {zColor(0, 255, 0), 120.0f, 1.0f, 1.0f},
        {zColor(0, 0, 255), 240.0f, 1.0f, 1.0f},
        {zColor(255, 255, 0), 60.0f, 1.0f, 1.0f},
        {zColor(255, 0, 255), 300.0f, 1.0f, 1.0f},
        {zColor(0, 128, 128), 180.0f, 1.0f, 128 / 255.0f},
        {zColor(255, 127, 127), 360.0f, 128 / 255.0f, 1.0f},
        // Greys snap their value to 0 or 1.
        {zColor(128, 128, 128), 0.0f, 0.0f, 1.0f},
        {zColor(100, 100, 100), 0.0f, 0.0f, 0.0f},
    };
    for (const Case& k : cases) {
        float h = -1, s = -1, v = -1;
        k.c.GetHSV(h, s, v);
        EXPECT_NEAR(h, k.h, 1e-3) << int(k.c.red) << "," << int(k.c.green) << "," << int(k.c.blue);
        EXPECT_NEAR(s, k.s, 1e-5);
        EXPECT_NEAR(v, k.v, 1e-5);
    }
}

TEST(zColor, SetHSVKeepsAlpha) {
    struct Case {
        float h, s, v;
        zColor expected;
    } cases[] = {
        {120, 1, 1, zColor(0, 255, 0, 7)},        {360, 1, 1, zColor(255, 0, 0, 7)},
        {0, 1, 1, zColor(255, 0, 0, 7)},          {240, 1, 1, zColor(0, 0, 255, 7)},
        {60, 1, 1, zColor(255, 255, 0, 7)},       {300, 1, 1, zColor(255, 0, 255, 7)},
        {180, 0.5f, 1, zColor(127, 255, 255, 7)}, {30, 1, 0.5f, zColor(127, 63, 0, 7)},
        {0, 0, 1, zColor(255, 255, 255, 7)},      {-10, 1, 1, zColor(0, 0, 0, 7)}, // negative hue: black
    };
    for (const Case& k : cases) {
        zColor c(1, 2, 3, 7);
        c.SetHSV(k.h, k.s, k.v);
        EXPECT_EQ(c, k.expected) << k.h << " " << k.s << " " << k.v << " -> " << int(c.red) << ","
                                 << int(c.green) << "," << int(c.blue);
    }
}

TEST(zColor, SetHSVWithWildInputsStaysInRange) {
    zColor c(9, 9, 9, 9);
    c.SetHSV(NAN, 1, 1);
    EXPECT_EQ(c, zColor(0, 0, 0, 9));
    c.SetHSV(1e30f, 1, 1);
    EXPECT_EQ(c, zColor(0, 0, 0, 9));
    c.SetHSV(0, 1, 4.0f); // value above 1 clamps instead of wrapping
    EXPECT_EQ(c, zColor(255, 0, 0, 9));
    c.SetHSV(0, 1, -1.0f);
    EXPECT_EQ(c, zColor(0, 0, 0, 9));
}

TEST(zColor, HSVRoundTripOfSaturatedColours) {
    for (unsigned rgb : {0xFF8000u, 0x00FF80u, 0x8000FFu, 0xFF0040u}) {
        zColor c((rgb << 8) | 0xFF);
        float h, s, v;
        c.GetHSV(h, s, v);
        zColor back;
        back.SetHSV(h, s, v);
        EXPECT_NEAR(back.red, c.red, 1) << std::hex << rgb;
        EXPECT_NEAR(back.green, c.green, 1) << std::hex << rgb;
        EXPECT_NEAR(back.blue, c.blue, 1) << std::hex << rgb;
    }
}

} // namespace
