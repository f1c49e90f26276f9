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

// The mean position of the opaque pixels of one colour (within 8), or -1.
void ColorCentre(const Picture& p, int r, int g, int b, double& x, double& y) {
    double sx = 0, sy = 0;
    int n = 0;
    for (int row = 0; row < p.height; ++row)
        for (int col = 0; col < p.width; ++col) {
            const Bgra c = p.At(col, row);
            if (c.a == 255 && std::abs(c.r - r) <= 8 && std::abs(c.g - g) <= 8 && std::abs(c.b - b) <= 8)
                sx += col, sy += row, ++n;
        }
    x = n > 0 ? sx / n : -1;
    y = n > 0 ? sy / n : -1;
}

// Changes of ink along a column (vertical) or a row through the picture.
int InkChanges(const Picture& p, int at, bool alongColumn) {
    int changes = 0;
    bool inked = false;
    const int count = alongColumn ? p.height : p.width;
    for (int i = 0; i < count; ++i) {
        const bool now = (alongColumn ? p.At(at, i) : p.At(i, at)).a > 128;
        if (now != inked) ++changes;
        inked = now;
    }
    return changes;
}

TEST(SubtitleGraphics, VerticalLinesRunDownAndProgressAcross) {
    // Foreground rectangle x 100..400, y 50..350. A red and a green word in one
    // region; the height forces a break between them.
    struct Case {
        int progression;
        double height;
        bool redRightOfGreen; // the first line is where the progression starts
    };
    const Case cases[] = {{1, 300, true}, {2, 300, false}, {1, 90, true}, {2, 90, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "progression " << c.progression << " height " << c.height);
        RObject<TestCanvas> canvas = new TestCanvas(500, 400);
        RObject<TestRegion> region = new TestRegion({0, 0, 0, 0}, {100, 50, 300, c.height});
        region->progression = c.progression;
        RObject<TestString> red = new TestString("HHH\n", 30.0);
        red->foreground = {255, 0, 0, 255};
        RObject<TestString> green = new TestString("HHH", 30.0);
        green->foreground = {0, 255, 0, 255};
        region->AddString(red);
        region->AddString(green);
        canvas->Add(region);
        Drawn drawn = DrawScene(canvas);
        ASSERT_EQ(0, drawn.result);
        const Picture& p = drawn.picture;
        int left, top, right, bottom;
        ASSERT_TRUE(p.InkBounds(left, top, right, bottom));
        // Each line is a column: turned capitals stack downwards from the top.
        EXPECT_GT(bottom - top, right - left);
        EXPECT_GE(top, 50);
        EXPECT_LT(top, 60);
        EXPECT_LE(bottom, 50 + c.height);
        // The block is as wide as its lines and sits at the top-left of the rectangle.
        EXPECT_GE(left, 100);
        EXPECT_LT(left, 100 + 15);
        EXPECT_LT(right - left, 100);
        double rx, ry, gx, gy;
        ColorCentre(p, 255, 0, 0, rx, ry);
        ColorCentre(p, 0, 255, 0, gx, gy);
        ASSERT_GE(rx, 0);
        ASSERT_GE(gx, 0);
        EXPECT_EQ(c.redRightOfGreen, rx > gx) << "red " << rx << " green " << gx;
        EXPECT_NEAR(ry, gy, 3); // both columns start at the top
    }
    // Without the line feed a short rectangle wraps the line into a second column.
    RObject<TestCanvas> canvas = new TestCanvas(500, 400);
    RObject<TestRegion> region = new TestRegion({0, 0, 0, 0}, {100, 50, 300, 90});
    region->progression = 1;
    RObject<TestString> words = new TestString("HHH HHH", 30.0);
    words->lineBreak = 1;
    region->AddString(words);
    canvas->Add(region);
    Drawn drawn = DrawScene(canvas);
    int left, top, right, bottom;
    ASSERT_TRUE(drawn.picture.InkBounds(left, top, right, bottom));
    EXPECT_LE(bottom, 50 + 90);
    EXPECT_GT(right - left, 50); // two columns of about 30 pixels
}

TEST(SubtitleGraphics, VerticalLinesKeepUprightScriptsUpright) {
    // U+4DC0 is six stacked horizontal bars. Upright in a vertical line a
    // column through it crosses the bars; turned, a row would.
    auto draw = [](int progression, const char* text) {
        RObject<TestCanvas> canvas = new TestCanvas(300, 300);
        RObject<TestRegion> region = new TestRegion({0, 0, 0, 0}, {0, 0, 300, 300});
        region->progression = progression;
        region->AddString(new TestString(text, 80.0));
        canvas->Add(region);
        return DrawScene(canvas).picture;
    };
    for (int progression : {0, 1, 2}) {
        SCOPED_TRACE(progression);
        const Picture p = draw(progression, "\xe4\xb7\x80");
        int left, top, right, bottom;
        ASSERT_TRUE(p.InkBounds(left, top, right, bottom));
        EXPECT_GE(InkChanges(p, (left + right) / 2, true), 10);
        EXPECT_LE(InkChanges(p, (top + bottom) / 2, false), 2);
    }
    // Three of them stack downwards in a vertical line and run across in a horizontal one.
    int left, top, right, bottom;
    ASSERT_TRUE(draw(1, "\xe4\xb7\x80\xe4\xb7\x80\xe4\xb7\x80").InkBounds(left, top, right, bottom));
    EXPECT_GT(bottom - top, 2 * (right - left));
    ASSERT_TRUE(draw(0, "\xe4\xb7\x80\xe4\xb7\x80\xe4\xb7\x80").InkBounds(left, top, right, bottom));
    EXPECT_GT(right - left, 2 * (bottom - top));
}

TEST(SubtitleGraphics, WritingDirectionOrdersTheRuns) {
    // A red and a green run: which one is shown on the left.
    struct Case {
        const char* red;
        const char* green;
        int direction;
        bool redLeft;
    };
    const char* alefBet = "\xd7\x90\xd7\x91";
    const char* gimelDalet = "\xd7\x92\xd7\x93";
    const Case cases[] = {
        {"AB", "CD", 0, true},
        {"AB", "CD", 1, true},
        {"AB", "CD", 2, true}, // Latin letters stay left to right inside a right-to-left embedding
        {"AB", "CD", 3, true},
        {"AB", "CD", 4, false},          // a right-to-left override reverses them
        {alefBet, gimelDalet, 0, false}, // Hebrew runs right to left by itself
        {alefBet, gimelDalet, 2, false},
        {alefBet, gimelDalet, 3, true}, // a left-to-right override keeps the written order
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.red << " " << c.green << " direction " << c.direction);
        RObject<TestCanvas> canvas = new TestCanvas(400, 100);
        RObject<TestRegion> region = new TestRegion({0, 0, 0, 0}, {0, 0, 400, 100});
        RObject<TestString> red = new TestString(c.red, 40.0);
        red->foreground = {255, 0, 0, 255};
        red->direction = c.direction;
        RObject<TestString> green = new TestString(c.green, 40.0);
        green->foreground = {0, 255, 0, 255};
        green->direction = c.direction;
        region->AddString(red);
        region->AddString(green);
        canvas->Add(region);
        Drawn drawn = DrawScene(canvas);
        double rx, ry, gx, gy;
        ColorCentre(drawn.picture, 255, 0, 0, rx, ry);
        ColorCentre(drawn.picture, 0, 255, 0, gx, gy);
        ASSERT_GE(rx, 0);
        ASSERT_GE(gx, 0);
        EXPECT_EQ(c.redLeft, rx < gx) << "red " << rx << " green " << gx;
        // Left alignment holds either way: the line starts at the left edge.
        int left, top, right, bottom;
        ASSERT_TRUE(drawn.picture.InkBounds(left, top, right, bottom));
        EXPECT_LT(left, 10);
    }
    // Inside one run an override reverses the letters: "IH" drawn as "HI"
    // puts the wide letter on the left.
    auto inkStart = [](int direction) {
        RObject<TestCanvas> canvas = new TestCanvas(400, 100);
        RObject<TestRegion> region = new TestRegion({0, 0, 0, 0}, {0, 0, 400, 100});
        RObject<TestString> text = new TestString("I.", 40.0);
        text->direction = direction;
        region->AddString(text);
        canvas->Add(region);
        Drawn drawn = DrawScene(canvas);
        // Ink in the first column of glyphs: the height of the leftmost ink.
        int left, top, right, bottom;
        drawn.picture.InkBounds(left, top, right, bottom);
        int topOfFirst = 100;
        for (int row = 0; row < 100; ++row)
            if (drawn.picture.At(left + 1, row).a > 64) topOfFirst = std::min(topOfFirst, row);
        return bottom - topOfFirst;
    };
    EXPECT_GT(inkStart(0), inkStart(4) + 10); // "I." starts with the tall I; reversed, with the dot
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
