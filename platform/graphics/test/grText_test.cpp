// Fonts and text layout: picking installed faces, sizes, metrics, line breaking, frames and drawing.
#include "graphics/grContext.h"
#include "graphics/grFont.h"
#include "graphics/grText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

const char kSans[] = "DejaVu Sans";

struct Canvas {
    Canvas(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0) {
        context = grContextCreateBitmap(pixels.data(), w, h, w * 4);
    }
    ~Canvas() { grContextRelease(context); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    int alpha(int x, int y) const { return static_cast<int>(at(x, y) >> 24); }
    // The smallest rectangle holding every pixel with some alpha; false when none.
    bool ink(int* left, int* top, int* right, int* bottom) const {
        *left = width;
        *top = height;
        *right = -1;
        *bottom = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (alpha(x, y) > 0) {
                    *left = std::min(*left, x);
                    *right = std::max(*right, x);
                    *top = std::min(*top, y);
                    *bottom = std::max(*bottom, y);
                }
        return *right >= 0;
    }
    int count_alpha_at_least(int level) const {
        int n = 0;
        for (uint32_t p : pixels)
            if (static_cast<int>(p >> 24) >= level) ++n;
        return n;
    }

    int width, height;
    std::vector<uint32_t> pixels;
    grContext* context;
};

// A font and a framesetter over it, released together.
struct Laid {
    Laid(const char* text, float size, grTextAttributes attributes = grTextAttributes()) {
        font = grFontCreateWithFamily(kSans, size);
        attributes.font = font;
        framesetter = grFramesetterCreate(text, attributes);
    }
    ~Laid() {
        grFramesetterRelease(framesetter);
        grFontRelease(font);
    }
    Laid(const Laid&) = delete;
    Laid& operator=(const Laid&) = delete;

    void size(float maxWidth, float maxHeight, float* w, float* h) const {
        grFramesetterSuggestFrameSize(framesetter, maxWidth, maxHeight, w, h);
    }

    grFontRef font;
    grFramesetter* framesetter;
};

} // namespace

TEST(grFont, PicksOnlyInstalledFacesByFamilyAndFace) {
    struct Case {
        const char* family;
        const char* face;
        bool found;
        unsigned traits;
    };
    const Case cases[] = {
        {kSans, "Bold", true, grFontTraitBold},
        {kSans, "BoldItalic", true, grFontTraitBold | grFontTraitItalic},
        {"dejavu sans", "bold oblique", true, grFontTraitBold | grFontTraitItalic},
        {kSans, "Italic", true, grFontTraitItalic},
        {kSans, "Underline", false, 0},
        {kSans, "BoldUnderline", false, 0},
        {"No Such Family", "Bold", false, 0},
        {"", "Bold", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " / " + c.face);
        grFontRef font = grFontCreateWithFamilyAndFace(c.family, c.face, 20);
        ASSERT_EQ(font != nullptr, c.found);
        if (!font) continue;
        EXPECT_EQ(grFontGetTraits(font), c.traits);
        EXPECT_EQ(grFontCopyFamilyName(font), kSans);
        grFontRelease(font);
    }
    EXPECT_EQ(grFontCreateWithFamilyAndFace(nullptr, "Bold", 20), nullptr);
}

TEST(grFont, PicksByFullNameOrFamily) {
    struct Case {
        const char* name;
        bool found;
        unsigned traits;
    };
    const Case cases[] = {
        {"DejaVu Sans", true, 0},
        {"DejaVu Sans Bold", true, grFontTraitBold},
        {"DejaVu Serif Bold Italic", true, grFontTraitBold | grFontTraitItalic},
        {"DejaVu Sans Heavy Nonsense", false, 0},
        {"Nothing Like It", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grFontRef font = grFontCreateWithName(c.name, 14);
        ASSERT_EQ(font != nullptr, c.found);
        if (!font) continue;
        EXPECT_EQ(grFontGetTraits(font), c.traits);
        grFontRelease(font);
    }
    EXPECT_EQ(grFontCreateWithFamily("Nothing Like It", 12), nullptr);
    EXPECT_FALSE(grFontFamilyIsInstalled("Nothing Like It"));
    EXPECT_TRUE(grFontFamilyIsInstalled("dejavu SANS"));
}

TEST(grFont, SizesAreCleanedAndMetricsFollowThem) {
    grFontRef none = grFontCreateWithFamily(kSans, 0);
    grFontRef silly = grFontCreateWithFamily(kSans, NAN);
    grFontRef huge = grFontCreateWithFamily(kSans, 1e9f);
    EXPECT_EQ(grFontGetSize(none), kgrFontDefaultSize);
    EXPECT_EQ(grFontGetSize(silly), kgrFontDefaultSize);
    EXPECT_EQ(grFontGetSize(huge), kgrFontMaxSize);
    grFontRelease(none);
    grFontRelease(silly);
    grFontRelease(huge);

    grFontRef small = grFontCreateWithFamily(kSans, 20);
    grFontRef large = grFontCreateWithFamily(kSans, 40);
    EXPECT_GT(grFontGetAscender(small), 0);
    EXPECT_LT(grFontGetDescender(small), 0);
    EXPECT_GT(grFontGetXHeight(small), 0);
    EXPECT_LT(grFontGetXHeight(small), grFontGetAscender(small));
    // Sizes are user units: twice the size, twice the ascender.
    EXPECT_NEAR(grFontGetAscender(large), 2 * grFontGetAscender(small), 1.0);
    grFontRelease(small);
    grFontRelease(large);
}

TEST(grFont, CopiesWithTraitsAndTheSystemFont) {
    grFontRef regular = grFontCreateWithFamily(kSans, 16);
    grFontRef bold = grFontCreateCopyWithTraits(regular, grFontTraitBold, grFontTraitBold);
    grFontRef both = grFontCreateCopyWithTraits(bold, grFontTraitItalic, grFontTraitItalic);
    grFontRef plain = grFontCreateCopyWithTraits(both, 0, grFontTraitBold | grFontTraitItalic);
    EXPECT_EQ(grFontGetTraits(regular), 0u);
    EXPECT_EQ(grFontGetTraits(bold), static_cast<unsigned>(grFontTraitBold));
    EXPECT_EQ(grFontGetTraits(both), static_cast<unsigned>(grFontTraitBold | grFontTraitItalic));
    EXPECT_EQ(grFontGetTraits(plain), 0u);
    EXPECT_EQ(grFontGetSize(both), 16);
    grFontRelease(regular);
    grFontRelease(bold);
    grFontRelease(both);
    grFontRelease(plain);

    grFontRef system = grFontCreateSystem(0);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(grFontCopyFamilyName(system), grFontSystemFamily());
    EXPECT_EQ(grFontGetSize(system), grFontSystemSize());
    EXPECT_FALSE(grFontSystemFamily().empty());
    grFontRelease(system);
}

TEST(grText, MeasuresLinesBreaksAndWrapping) {
    float w1 = 0, h1 = 0;
    Laid one("Hello", 20);
    one.size(0, 0, &w1, &h1);
    EXPECT_GT(w1, 30);
    EXPECT_GT(h1, 20);
    EXPECT_LT(h1, 30);

    // Every kind of line break starts a line.
    for (const char* text : {"Hello\nHello", "Hello\r\nHello", "Hello\rHello"}) {
        SCOPED_TRACE(text);
        Laid two(text, 20);
        float w = 0, h = 0;
        two.size(0, 0, &w, &h);
        EXPECT_NEAR(w, w1, 0.01);
        EXPECT_NEAR(h, 2 * h1, 0.01);
    }

    // Words wrap to the width; a word wider than the width is broken inside.
    Laid words("Hello Hello Hello", 20);
    float w = 0, h = 0;
    words.size(w1 + 2, 0, &w, &h);
    EXPECT_NEAR(h, 3 * h1, 0.01);
    EXPECT_LE(w, w1 + 2);
    Laid word("Hellohellohello", 20);
    word.size(w1 + 2, 0, &w, &h);
    EXPECT_GE(h, 3 * h1 - 0.01);
    EXPECT_LE(w, w1 + 2);

    // Only whole lines count within a height.
    words.size(w1 + 2, 2.5f * h1, &w, &h);
    EXPECT_NEAR(h, 2 * h1, 0.01);
    words.size(w1 + 2, h1 / 2, &w, &h);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(w, 0);

    Laid empty("", 20);
    empty.size(0, 0, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST(grText, DrawsFromTheFrameTopLeftInTheColour) {
    Canvas canvas(200, 80);
    grTextAttributes attributes;
    attributes.colour = 0xFFFF0000u;
    Laid text("HHHH", 20, attributes);
    float w = 0, h = 0;
    text.size(0, 0, &w, &h);
    grFramesetterDraw(text.framesetter, canvas.context, grRect{30, 20, 0, 0});

    int left, top, right, bottom;
    ASSERT_TRUE(canvas.ink(&left, &top, &right, &bottom));
    // Capital H: ink from the left bearing to the baseline, inside the measured box.
    EXPECT_GE(left, 30);
    EXPECT_LE(left, 34);
    EXPECT_GE(top, 20);
    EXPECT_LE(top, 20 + h / 2);
    EXPECT_LE(right, 30 + w);
    EXPECT_LE(bottom, 20 + h);
    // Red glyphs, premultiplied.
    int solid = 0;
    for (uint32_t p : canvas.pixels)
        if ((p >> 24) == 0xFF) {
            EXPECT_EQ(p, 0xFFFF0000u);
            ++solid;
        }
    EXPECT_GT(solid, 50);
}

TEST(grText, FrameHeightLeavesOutLinesThatDoNotFit) {
    Laid text("One\nTwo", 20);
    float w = 0, h = 0;
    text.size(0, 0, &w, &h);
    Canvas whole(120, 80), half(120, 80), none(120, 80);
    grFramesetterDraw(text.framesetter, whole.context, grRect{0, 0, 0, 0});
    grFramesetterDraw(text.framesetter, half.context, grRect{0, 0, 0, h / 2 + 1});
    grFramesetterDraw(text.framesetter, none.context, grRect{0, 0, 0, h / 4});
    int l, t, r, b;
    ASSERT_TRUE(whole.ink(&l, &t, &r, &b));
    EXPECT_GT(b, h / 2);
    ASSERT_TRUE(half.ink(&l, &t, &r, &b));
    EXPECT_LT(b, h / 2 + 1);
    EXPECT_FALSE(none.ink(&l, &t, &r, &b));
}

TEST(grText, StylesSmoothingAndShadow) {
    // Outlined glyphs are hollow: far fewer solid pixels than filled ones.
    grTextAttributes outlined;
    outlined.strokeWidth = 3;
    Laid filled("IIII", 60), hollow("IIII", 60, outlined);
    Canvas a(200, 90), b(200, 90);
    grFramesetterDraw(filled.framesetter, a.context, grRect{5, 5, 0, 0});
    grFramesetterDraw(hollow.framesetter, b.context, grRect{5, 5, 0, 0});
    EXPECT_GT(a.count_alpha_at_least(250), 2 * b.count_alpha_at_least(250));
    EXPECT_GT(b.count_alpha_at_least(1), 0);

    // An underline runs under the whole text, between the glyphs too.
    grTextAttributes underlined;
    underlined.underline = true;
    Laid plain("i i i i", 30), lined("i i i i", 30, underlined);
    Canvas c(200, 60), d(200, 60);
    grFramesetterDraw(plain.framesetter, c.context, grRect{5, 5, 0, 0});
    grFramesetterDraw(lined.framesetter, d.context, grRect{5, 5, 0, 0});
    EXPECT_GT(d.count_alpha_at_least(128), c.count_alpha_at_least(128) + 40);

    // Without smoothing every pixel is either covered or not.
    Canvas rough(200, 60);
    grContextSetShouldSmoothFonts(rough.context, false);
    grFramesetterDraw(plain.framesetter, rough.context, grRect{5, 5, 0, 0});
    int partial = 0, solid = 0;
    for (uint32_t p : rough.pixels) {
        int alpha = static_cast<int>(p >> 24);
        if (alpha == 255) ++solid;
        if (alpha > 0 && alpha < 255) ++partial;
    }
    EXPECT_GT(solid, 0);
    EXPECT_EQ(partial, 0);

    // The context's shadow falls beneath the text, moved by its offset.
    Canvas shadowed(200, 90);
    grContextSetShadow(shadowed.context, 10, 10, 0, 0xFF0000FFu);
    grFramesetterDraw(filled.framesetter, shadowed.context, grRect{5, 5, 0, 0});
    int l, t, r, bt, l0, t0, r0, b0;
    ASSERT_TRUE(a.ink(&l0, &t0, &r0, &b0));
    ASSERT_TRUE(shadowed.ink(&l, &t, &r, &bt));
    EXPECT_EQ(r, r0 + 10);
    EXPECT_EQ(bt, b0 + 10);
    EXPECT_EQ(shadowed.at(r, bt) & 0x00FFFFFFu, shadowed.at(r, bt) & 0x000000FFu); // blue only
}

TEST(grText, BadInputDrawsWithoutHarm) {
    // Broken UTF-8 shows replacement characters rather than stopping.
    Laid broken("ab\xC3\x28\xFF\xFE", 20);
    float w = 0, h = 0;
    broken.size(0, 0, &w, &h);
    EXPECT_GT(w, 0);
    Canvas canvas(100, 40);
    grFramesetterDraw(broken.framesetter, canvas.context, grRect{0, 0, 0, 0});
    grFramesetterDraw(broken.framesetter, nullptr, grRect{0, 0, 0, 0});
    grFramesetterDraw(nullptr, canvas.context, grRect{0, 0, 0, 0});
    int l, t, r, b;
    EXPECT_TRUE(canvas.ink(&l, &t, &r, &b));

    // No font: the system font at the default size.
    grFramesetter* fallback = grFramesetterCreate("Hello", grTextAttributes());
    ASSERT_NE(fallback, nullptr);
    grFramesetterSuggestFrameSize(fallback, 0, 0, &w, &h);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    grFramesetterRelease(fallback);
    grFramesetter* null = grFramesetterCreate(nullptr, grTextAttributes());
    grFramesetterSuggestFrameSize(null, 0, 0, &w, &h);
    EXPECT_EQ(w, 0);
    grFramesetterRelease(null);
}
