// Text measured and drawn in a font description: bounds, wrapping, frames, styles, fallbacks.
#include "clCoreText.h"
#include "clFont.h"
#include "clMacText.h"

#include "graphics/grContext.h"
#include "graphics/grFont.h"

#include "zRect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Canvas {
    Canvas(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0) {
        context = grContextCreateBitmap(pixels.data(), w, h, w * 4);
    }
    ~Canvas() { grContextRelease(context); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool ink(zRect* box) const {
        *box = zRect(width, height, -1, -1);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (pixels[static_cast<size_t>(y) * width + x] >> 24) {
                    box->left = std::min(box->left, x);
                    box->top = std::min(box->top, y);
                    box->right = std::max(box->right, x);
                    box->bottom = std::max(box->bottom, y);
                }
        return box->right >= 0;
    }
    int solid() const {
        int n = 0;
        for (uint32_t p : pixels)
            if ((p >> 24) == 0xFF) ++n;
        return n;
    }

    int width, height;
    std::vector<uint32_t> pixels;
    grContext* context;
};

clFont Font(const char* family, const char* style, int size, zColor colour = zColor()) {
    clFont font;
    font.SetRequiredUTF8(family, style, size);
    font.SetGlyphColor(colour);
    return font;
}

zRect Measure(clCoreText& text, const clFont& font, const char* string, int wrapWidth = 0,
              int wrapHeight = 0) {
    zRect bounds(7, 9, 0, 0);
    EXPECT_EQ(text.StringBounds(font, string, bounds, wrapWidth, wrapHeight), 0);
    return bounds;
}

int Width(const zRect& r) {
    return r.right - r.left + 1;
}
int Height(const zRect& r) {
    return r.bottom - r.top + 1;
}

} // namespace

TEST(clCoreText, BoundsKeepTheCornerAndTakeTheSize) {
    clCoreText text;
    const clFont sans = Font("DejaVu Sans", "", 20);
    zRect one = Measure(text, sans, "Title");
    EXPECT_EQ(one.left, 7);
    EXPECT_EQ(one.top, 9);
    EXPECT_GT(Width(one), 40);
    EXPECT_GT(Height(one), 20);
    EXPECT_LT(Height(one), 30);

    // The layout kept is never another text's or another font's.
    zRect longer = Measure(text, sans, "Title Title");
    EXPECT_GT(Width(longer), 2 * Width(one));
    zRect bigger = Measure(text, Font("DejaVu Sans", "", 40), "Title Title");
    EXPECT_GT(Width(bigger), Width(longer) * 3 / 2);
    EXPECT_STREQ(text.Text(), "Title Title");

    // Wrapping to a width stacks the words; a height keeps only whole lines.
    zRect wrapped = Measure(text, sans, "Title Title Title", Width(one) + 2);
    EXPECT_LE(Width(wrapped), Width(one) + 2);
    EXPECT_NEAR(Height(wrapped), 3 * Height(one), 3);
    zRect cut = Measure(text, sans, "Title Title Title", Width(one) + 2, Height(one) * 2);
    EXPECT_NEAR(Height(cut), 2 * Height(one), 3);

    // Bold is wider; a family that is not installed still measures, in the system family.
    EXPECT_GT(Width(Measure(text, Font("DejaVu Sans", "b", 20), "Title")), Width(one));
    zRect missing = Measure(text, Font("No Such Family", "", 20), "Title");
    EXPECT_GT(Width(missing), 20);
    EXPECT_EQ(Height(Measure(text, Font("DejaVu Sans", "", 20), "")), 1);
}

TEST(clCoreText, SetTextReplacesOnlyADifferentString) {
    clCoreText text;
    text.SetText("first", 5);
    EXPECT_STREQ(text.Text(), "first");
    // The length only decides whether anything happens: the whole string is taken.
    text.SetText("second string", 3);
    EXPECT_STREQ(text.Text(), "second string");
    text.SetText("third", 0);
    EXPECT_STREQ(text.Text(), "second string");
    text.SetText(nullptr, -1);
    EXPECT_STREQ(text.Text(), "");
}

TEST(clCoreText, DrawsAtTheCornerInTheFrame) {
    clMacText text;
    const clFont red = Font("DejaVu Sans", "", 24, zColor(255, 0, 0, 255));
    Canvas canvas(300, 120);
    EXPECT_EQ(text.DrawString(canvas.context, red, 40, 30, "EEE", -1, 0, 0), 0);
    zRect measured(40, 30, 0, 0);
    text.StringBounds(red, "EEE", measured, 0, 0);
    zRect ink;
    ASSERT_TRUE(canvas.ink(&ink));
    EXPECT_GE(ink.left, 40);
    EXPECT_LE(ink.left, 44);
    EXPECT_GE(ink.top, 30);
    EXPECT_LE(ink.right, measured.right);
    EXPECT_LE(ink.bottom, measured.bottom);
    for (uint32_t p : canvas.pixels) {
        if ((p >> 24) == 0xFF) {
            EXPECT_EQ(p, 0xFFFF0000u);
        }
    }

    // A frame one line tall leaves the second line out.
    Canvas framed(300, 120), full(300, 120);
    const clFont sans = Font("DejaVu Sans", "", 24);
    text.DrawString(full.context, sans, 0, 0, "EEE\nEEE", -1, 0, 0);
    text.DrawString(framed.context, sans, 0, 0, "EEE\nEEE", -1, Height(measured), 0);
    zRect fullInk, framedInk;
    ASSERT_TRUE(full.ink(&fullInk));
    ASSERT_TRUE(framed.ink(&framedInk));
    EXPECT_GT(fullInk.bottom, Height(measured));
    EXPECT_LT(framedInk.bottom, Height(measured));

    // Wrapping to a width breaks the words onto lines.
    Canvas wrapped(300, 200);
    text.DrawString(wrapped.context, sans, 0, 0, "EEE EEE EEE", -1, 0, Width(measured) + 2);
    zRect wrappedInk;
    ASSERT_TRUE(wrapped.ink(&wrappedInk));
    EXPECT_LE(wrappedInk.right, Width(measured) + 2);
    EXPECT_GT(wrappedInk.bottom, 2 * Height(measured));

    EXPECT_EQ(text.DrawString(nullptr, sans, 0, 0, "EEE", -1, 0, 0), -1);
}

TEST(clCoreText, StyleLettersChangeTheDrawing) {
    clCoreText text;
    auto solid = [&](const char* style) {
        Canvas canvas(400, 100);
        text.DrawString(canvas.context, Font("DejaVu Sans", style, 48), 5, 5, "IIIII", -1, 0, 0);
        return canvas.solid();
    };
    const int regular = solid("");
    EXPECT_GT(solid("b"), regular + regular / 4);
    EXPECT_LT(solid("o"), regular / 2);
    EXPECT_GT(solid("u"), regular);

    // Italic slants: the top of an upright bar moves right.
    auto topLeft = [&](const char* style) {
        Canvas canvas(200, 100);
        text.DrawString(canvas.context, Font("DejaVu Sans", style, 60), 10, 5, "I", -1, 0, 0);
        zRect ink;
        canvas.ink(&ink);
        for (int x = 0; x < canvas.width; ++x)
            if (canvas.pixels[static_cast<size_t>(ink.top + 1) * canvas.width + x] >> 24) return x;
        return -1;
    };
    EXPECT_GT(topLeft("i"), topLeft("") + 3);
}

TEST(clCoreText, StyleStringOfTraits) {
    const struct {
        unsigned traits;
        bool underline;
        const char* letters;
    } cases[] = {
        {0, false, ""},
        {grFontTraitBold, false, "b"},
        {grFontTraitItalic, false, "i"},
        {grFontTraitBold | grFontTraitItalic, true, "biu"},
        {0, true, "u"},
    };
    for (const auto& c : cases) {
        char buffer[8] = "zzzzzzz";
        grTextAttributes attributes;
        attributes.underline = c.underline;
        clCoreText::StringForFontStyle(buffer, c.traits, &attributes);
        EXPECT_STREQ(buffer, c.letters);
    }
    char buffer[8] = "zz";
    clCoreText::StringForFontStyle(buffer, grFontTraitBold, nullptr);
    EXPECT_STREQ(buffer, "b");
}
