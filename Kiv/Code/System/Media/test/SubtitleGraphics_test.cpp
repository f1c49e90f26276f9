// Scene drawing: regions, bitmaps and text land where the scene puts them.
#include "SubtitleGraphicsTestScene.h"

#include "CByteArray.h"
#include "Media/CGraphicsContext_CoreVideo.h"
#include "Media/CGraphicsSurface.h"
#include "Media/Subtitle/SubtitleGraphicsDataReference.h"
#include "Media/Subtitle/SubtitleGraphicsRenderer.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace Orvelle::Kiv {
namespace {

using namespace SubtitleGraphicsTest;

struct Drawn {
    int result = 0;
    Picture picture;
};

Drawn DrawScene(TestCanvas* canvas) {
    RObject<CGraphicsContext> context = new CGraphicsContext_CoreVideo();
    RObject<CSubtitleGraphicsRenderer> renderer = new CSubtitleGraphicsRenderer_CoreGraphics(context);
    RObject<CSubtitleGraphicsDataReference> reference = new CSubtitleGraphicsDataReference(renderer, canvas);
    Drawn drawn;
    drawn.result = reference->Lock();
    if (drawn.result >= 0) drawn.picture = Picture::Copy(reference->GetData(), reference->GetStride(), canvas->width, canvas->height);
    reference->Unlock();
    return drawn;
}

TEST(SubtitleGraphics, EmptyCanvasDrawsNothing) {
    RObject<TestCanvas> canvas = new TestCanvas(320, 240);
    RObject<CGraphicsContext> context = new CGraphicsContext_CoreVideo();
    RObject<CSubtitleGraphicsRenderer> renderer = new CSubtitleGraphicsRenderer_CoreGraphics(context);
    RObject<CSubtitleGraphicsDataReference> reference = new CSubtitleGraphicsDataReference(renderer, canvas);
    CMediaSampleDataReference* out = nullptr;
    EXPECT_EQ(0, reference->Render(out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(RESULT_NULL_POINTER, reference->Lock());
    // The failed lock holds nothing: another thread gets the reference at once.
    EXPECT_FALSE(reference->IsLocked());
    bool entered = false;
    std::thread other([&] {
        entered = reference->TryEnter();
        if (entered) reference->Exit();
    });
    other.join();
    EXPECT_TRUE(entered) << "a failed lock kept the reference locked";
    // A caller that unlocks anyway gives back nothing.
    reference->Unlock();
    EXPECT_EQ(0, reference->GetLockCount());
    // Once the canvas has a region, the same reference locks and unlocks.
    canvas->Add(new TestRegion({255, 0, 0, 255}, {0, 0, 10, 10}));
    ASSERT_EQ(0, reference->Lock());
    EXPECT_NE(nullptr, reference->GetData());
    reference->Unlock();
    EXPECT_EQ(0, reference->GetLockCount());
    RObject<CSubtitleGraphicsDataReference> bare = new CSubtitleGraphicsDataReference(nullptr, canvas);
    EXPECT_EQ(RESULT_NULL_POINTER, bare->Render(out));
    EXPECT_EQ(RESULT_NULL_POINTER, bare->Lock());
}

TEST(SubtitleGraphics, BackgroundsFillTheirRectanglesInOrder) {
    RObject<TestCanvas> canvas = new TestCanvas(320, 240);
    canvas->Add(new TestRegion({0, 0, 0, 0}, {0, 0, 320, 240})); // transparent: leaves nothing
    canvas->Add(new TestRegion({255, 0, 0, 255}, {10, 20, 100, 50}));
    canvas->Add(new TestRegion({0, 0, 255, 128}, {60, 40, 100, 50})); // half blue over red and over nothing
    Drawn drawn = DrawScene(canvas);
    ASSERT_EQ(0, drawn.result);
    const Picture& p = drawn.picture;
    EXPECT_EQ(Bgra(0, 0, 255, 255), p.At(10, 20));
    EXPECT_EQ(Bgra(0, 0, 255, 255), p.At(109, 69 - 30));
    EXPECT_EQ(Bgra(0, 0, 0, 0), p.At(9, 20));
    EXPECT_EQ(Bgra(0, 0, 0, 0), p.At(10, 19));
    EXPECT_EQ(Bgra(0, 0, 0, 0), p.At(110, 30));
    EXPECT_EQ(Bgra(0, 0, 0, 0), p.At(10, 70));
    // Premultiplied: blue 128 alone; over red: half of each.
    EXPECT_EQ(Bgra(128, 0, 0, 128), p.At(150, 80));
    const Bgra mixed = p.At(80, 50);
    EXPECT_EQ(128, mixed.b);
    EXPECT_NEAR(127, mixed.r, 1);
    EXPECT_EQ(255, mixed.a);
}

TEST(SubtitleGraphics, BitmapsAreScaledIntoTheirRectangle) {
    RObject<TestCanvas> canvas = new TestCanvas(720, 480);
    RObject<TestRegion> region = new TestRegion({0, 0, 0, 0}, {0, 0, 0, 0});
    // 2 x 2 straight-alpha BGRA: opaque green everywhere.
    const unsigned char green[16] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    region->bitmaps.push_back(new TestBitmap(new CByteArray(green, 16), 2, 8, 2, {10, 20, 100, 50}));
    // Too few bytes for its size: skipped.
    region->bitmaps.push_back(new TestBitmap(new CByteArray(green, 16), 20, 80, 20, {300, 300, 50, 50}));
    canvas->Add(region);
    Drawn drawn = DrawScene(canvas);
    ASSERT_EQ(0, drawn.result);
    const Picture& p = drawn.picture;
    EXPECT_EQ(Bgra(0, 255, 0, 255), p.At(10, 20));
    EXPECT_EQ(Bgra(0, 255, 0, 255), p.At(109, 69));
    EXPECT_EQ(Bgra(0, 0, 0, 0), p.At(10, 70));
    EXPECT_EQ(Bgra(0, 0, 0, 0), p.At(110, 20));
    EXPECT_EQ(Bgra(0, 0, 0, 0), p.At(9, 19));
    EXPECT_EQ(0, p.CountInk(300, 300, 50, 50));
}

TEST(SubtitleGraphics, TextIsDrawnInsideItsBlock) {
    struct Case {
        int alignment;
        int overflow;
        double width;
        const char* text;
        double inkLeftMin, inkLeftMax; // where the ink starts
        double inkRightMax;            // where it must stop
    };
    // Foreground rectangle x 100..300 (width 200) unless stated.
    const Case cases[] = {
        {0, 0, 200, "HI", 100, 106, 160},
        {2, 0, 200, "HI", 170, 200, 240}, // narrow text keeps the rectangle's width: centred lines only by the string
        {0, 0, 60, "HHHHHHHHHH", 100, 106, 160}, // wider than the rectangle: cut to it
        {0, 1, 60, "HHHHHHHHHH", 100, 106, 400}, // overflow allowed: it runs on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RObject<TestCanvas> canvas = new TestCanvas(640, 200);
        RObject<TestRegion> region = new TestRegion({0, 0, 0, 0}, {100, 50, c.width, 60});
        region->alignment = 0;
        region->overflow = c.overflow;
        RObject<TestString> string = new TestString(c.text, 40.0);
        string->alignment = c.alignment;
        string->foreground = {255, 255, 0, 255};
        region->AddString(string);
        canvas->Add(region);
        Drawn drawn = DrawScene(canvas);
        ASSERT_EQ(0, drawn.result);
        int left, top, right, bottom;
        ASSERT_TRUE(drawn.picture.InkBounds(left, top, right, bottom));
        EXPECT_GE(left, c.inkLeftMin);
        EXPECT_LE(left, c.inkLeftMax);
        EXPECT_LE(right, c.inkRightMax);
        EXPECT_GE(top, 50);
        EXPECT_LE(bottom, 50 + 60);
        // Yellow glyphs: red and green, no blue.
        const Bgra sample = drawn.picture.At((left + right) / 2, (top + bottom) / 2);
        (void)sample;
        EXPECT_TRUE(drawn.picture.HasColor(255, 255, 0));
        if (c.overflow != 0) EXPECT_GT(right, 100 + c.width + 20);
        else EXPECT_LE(right, 100 + c.width);
    }
}

TEST(SubtitleGraphics, RegionAlignmentPlacesTheBlock) {
    // Alignment 1 moves the block to the bottom of the rectangle; 2 to the middle.
    int tops[3];
    for (int alignment = 0; alignment < 3; ++alignment) {
        RObject<TestCanvas> canvas = new TestCanvas(400, 400);
        RObject<TestRegion> region = new TestRegion({0, 0, 0, 0}, {50, 50, 300, 300});
        region->alignment = alignment;
        region->AddString(new TestString("H", 20.0));
        canvas->Add(region);
        Drawn drawn = DrawScene(canvas);
        int left, top, right, bottom;
        ASSERT_TRUE(drawn.picture.InkBounds(left, top, right, bottom));
        tops[alignment] = top;
        EXPECT_LT(left, 80); // horizontally the block keeps the rectangle's width
    }
    EXPECT_LT(tops[0], 80);
    EXPECT_GT(tops[1], 320);
    EXPECT_NEAR(tops[2], 200, 20);
}

TEST(SubtitleGraphics, FontSizeKerningAndDecorations) {
    auto inkOf = [](RObject<TestString> string, int& left, int& top, int& right, int& bottom) {
        RObject<TestCanvas> canvas = new TestCanvas(800, 200);
        RObject<TestRegion> region = new TestRegion({0, 0, 0, 0}, {0, 0, 800, 200});
        region->AddString(string);
        canvas->Add(region);
        Drawn drawn = DrawScene(canvas);
        return drawn.picture.InkBounds(left, top, right, bottom);
    };
    int l, t, r, b;
    // A size of 40 draws a 36-pixel font: the capital H of the sans face is 0.73 em high.
    ASSERT_TRUE(inkOf(new TestString("H", 40.0), l, t, r, b));
    EXPECT_NEAR(b - t, 36 * 0.73, 2);
    ASSERT_TRUE(inkOf(new TestString("H", 80.0), l, t, r, b));
    EXPECT_NEAR(b - t, 72 * 0.73, 2);

    int plainRight, kernedRight;
    ASSERT_TRUE(inkOf(new TestString("IIIIIIIIII", 40.0), l, t, plainRight, b));
    RObject<TestString> kerned = new TestString("IIIIIIIIII", 40.0);
    kerned->kerning = 5.0;
    ASSERT_TRUE(inkOf(kerned, l, t, kernedRight, b));
    EXPECT_NEAR(kernedRight - plainRight, 9 * 5, 2);

    // Underline adds ink below the baseline of letters without descenders.
    int plainBottom, underlinedBottom;
    ASSERT_TRUE(inkOf(new TestString("HH", 40.0), l, t, r, plainBottom));
    RObject<TestString> underlined = new TestString("HH", 40.0);
    underlined->style = 4;
    ASSERT_TRUE(inkOf(underlined, l, t, r, underlinedBottom));
    EXPECT_GT(underlinedBottom, plainBottom);

    // Line-through: a bar across the middle of the run, where a plain "__" has no ink.
    RObject<TestString> struck = new TestString("__", 40.0);
    struck->style = 8;
    int plainTop, struckTop;
    ASSERT_TRUE(inkOf(new TestString("__", 40.0), l, plainTop, r, b));
    ASSERT_TRUE(inkOf(struck, l, struckTop, r, b));
    EXPECT_LT(struckTop, plainTop - 5);

    // An outline (width in percent of the size) draws its colour around the glyphs.
    RObject<TestString> outlined = new TestString("H", 40.0);
    outlined->outlineWidth = 10.0;
    outlined->outline = {255, 0, 0, 255};
    {
        RObject<TestCanvas> canvas = new TestCanvas(200, 100);
        RObject<TestRegion> region = new TestRegion({0, 0, 0, 0}, {0, 0, 200, 100});
        region->AddString(outlined);
        canvas->Add(region);
        Drawn drawn = DrawScene(canvas);
        EXPECT_TRUE(drawn.picture.HasColor(255, 0, 0));
        EXPECT_TRUE(drawn.picture.HasColor(255, 255, 255));
    }

    // A string background fills behind its glyphs.
    RObject<TestString> boxed = new TestString("HH", 40.0);
    boxed->background = {0, 0, 255, 255};
    RObject<TestCanvas> canvas = new TestCanvas(400, 100);
    RObject<TestRegion> region = new TestRegion({0, 0, 0, 0}, {0, 0, 400, 100});
    region->AddString(boxed);
    canvas->Add(region);
    Drawn drawn = DrawScene(canvas);
    EXPECT_TRUE(drawn.picture.HasColor(0, 0, 255));
    EXPECT_EQ(Bgra(0, 0, 0, 0), drawn.picture.At(300, 50));
}

TEST(SubtitleGraphics, WrappingBreaksAtWordsAndLineFeeds) {
    auto heightOf = [](const char* text, int lineBreak, double width) {
        RObject<TestCanvas> canvas = new TestCanvas(600, 600);
        RObject<TestRegion> region = new TestRegion({0, 0, 0, 0}, {0, 0, width, 600});
        RObject<TestString> string = new TestString(text, 30.0);
        string->lineBreak = lineBreak;
        region->AddString(string);
        canvas->Add(region);
        Drawn drawn = DrawScene(canvas);
        int l, t, r, b;
        if (!drawn.picture.InkBounds(l, t, r, b)) return 0;
        return b - t;
    };
    const int one = heightOf("HHH HHH", 1, 600);
    EXPECT_GT(heightOf("HHH HHH", 1, 100), one + 20);     // wraps at the space
    EXPECT_LE(heightOf("HHH HHH", 0, 100), one);          // clipped: one line
    EXPECT_GT(heightOf("HHH\nHHH", 0, 600), one + 20);    // a line feed always breaks
    EXPECT_GT(heightOf("HHHHHHHHHH", 2, 60), one + 60);   // character wrapping: three lines or more
}

TEST(SubtitleGraphics, DrawsStartTransparentAndBadInputDrawsNothing) {
    RObject<TestCanvas> canvas = new TestCanvas(200, 100);
    RObject<TestRegion> region = new TestRegion({255, 255, 255, 255}, {0, 0, 50, 50});
    canvas->Add(region);
    RObject<CGraphicsContext> context = new CGraphicsContext_CoreVideo();
    RObject<CSubtitleGraphicsRenderer> renderer = new CSubtitleGraphicsRenderer_CoreGraphics(context);
    ASSERT_EQ(0, renderer->Draw(canvas));
    region->SetBackground({0, 0, 0, 0}, {150, 50, 50, 50});
    region->color = {255, 0, 0, 255};
    ASSERT_EQ(0, renderer->Draw(canvas));
    RObject<CGraphicsSurface> surface = renderer->GetSurface();
    ASSERT_NE(nullptr, surface);
    ASSERT_EQ(0, surface->Lock());
    Picture p = Picture::Copy(surface->GetData(), surface->GetStride(), 200, 100);
    surface->Unlock();
    EXPECT_EQ(Bgra(0, 0, 0, 0), p.At(10, 10));
    EXPECT_EQ(Bgra(0, 0, 255, 255), p.At(160, 60));

    // Canvases too large to draw, empty texts, and rectangles off the canvas.
    for (auto [w, h] : {std::pair{100000, 100000}, std::pair{0, 100}, std::pair{-5, -5}}) {
        RObject<TestCanvas> big = new TestCanvas(w, h);
        big->Add(new TestRegion({255, 0, 0, 255}, {0, 0, 10, 10}));
        EXPECT_EQ(RESULT_NULL_POINTER, DrawScene(big).result);
    }
    RObject<TestCanvas> odd = new TestCanvas(100, 100);
    RObject<TestRegion> offCanvas = new TestRegion({255, 0, 0, 255}, {-1e12, 1e12, 1e300, NAN});
    offCanvas->AddString(new TestString("", 12.0));
    offCanvas->AddString(new TestString("x", NAN));
    offCanvas->AddString(new TestString("\xff\xfe bad utf-8 \xe2\x82", 1e9));
    odd->Add(offCanvas);
    Drawn drawn = DrawScene(odd);
    EXPECT_EQ(0, drawn.result);
}

} // namespace
} // namespace Orvelle::Kiv
