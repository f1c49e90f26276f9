// Drawing contexts: blending, clipping, state, shadows, image parts, the current context.
#include "graphics/grApplication.h"
#include "graphics/grContext.h"
#include "graphics/grImage.h"
#include "graphics/grImagePrivate.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// A canvas of its own with a context over it.
struct Canvas {
    Canvas(int w, int h, uint32_t fill = 0) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {
        context = grContextCreateBitmap(pixels.data(), w, h, w * 4);
    }
    ~Canvas() { grContextRelease(context); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    int alpha(int x, int y) const { return static_cast<int>(at(x, y) >> 24); }

    int width, height;
    std::vector<uint32_t> pixels;
    grContext* context;
};

int channel(uint32_t p, int shift) {
    return static_cast<int>((p >> shift) & 0xFF);
}

} // namespace

TEST(grContext, BadGeometryMakesNoContext) {
    std::vector<uint32_t> memory(64);
    struct Case {
        void* pixels;
        int w, h, rowBytes;
    } cases[] = {{nullptr, 4, 4, 16},       {memory.data(), 0, 4, 16}, {memory.data(), 4, -1, 16},
                 {memory.data(), 4, 4, 12}, {memory.data(), 4, 4, 18}, {memory.data(), 70000, 1, 280000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " / " << c.rowBytes);
        EXPECT_EQ(grContextCreateBitmap(c.pixels, c.w, c.h, c.rowBytes), nullptr);
    }
    EXPECT_EQ(grContextCreateForImage(nullptr), nullptr);
    // Calls on no context do nothing.
    grContextFillRect(nullptr, grRect{0, 0, 1, 1}, 0xFFFFFFFFu);
    grContextRelease(nullptr);
}

TEST(grContext, FillsBlendPremultipliedOverWhatIsThere) {
    Canvas canvas(6, 4, 0xFF0000FFu); // opaque blue
    ASSERT_NE(canvas.context, nullptr);
    grContextFillRect(canvas.context, grRect{1, 1, 2, 2}, 0x80FF0000u); // half red
    EXPECT_EQ(canvas.at(0, 0), 0xFF0000FFu);
    EXPECT_EQ(canvas.at(3, 3), 0xFF0000FFu);
    uint32_t mixed = canvas.at(1, 1);
    EXPECT_EQ(mixed >> 24, 0xFFu);
    EXPECT_NEAR(channel(mixed, 16), 128, 1);
    EXPECT_NEAR(channel(mixed, 0), 127, 1);
    EXPECT_EQ(canvas.at(2, 2), mixed);
    EXPECT_EQ(canvas.at(3, 1), 0xFF0000FFu); // exactly two pixels wide

    // On a clear canvas the stored colour is premultiplied.
    Canvas clear(2, 2);
    grContextFillRect(clear.context, grRect{0, 0, 2, 2}, 0x80FF0000u);
    EXPECT_EQ(clear.at(1, 1) >> 24, 0x80u);
    EXPECT_NEAR(channel(clear.at(1, 1), 16), 128, 1);
}

TEST(grContext, ClipTransformAndShadowAreStateThatRestores) {
    Canvas canvas(10, 10);
    grContextSaveGState(canvas.context);
    grContextClipToRect(canvas.context, grRect{0, 0, 5, 10});
    grContextTranslateCTM(canvas.context, 2, 0);
    grContextSetShadow(canvas.context, 0, 3, 0, 0xFF00FF00u);
    grContextSetShouldSmoothFonts(canvas.context, false);
    EXPECT_FALSE(grContextShouldSmoothFonts(canvas.context));
    grContextFillRect(canvas.context, grRect{0, 0, 6, 2}, 0xFFFF0000u);
    grContextRestoreGState(canvas.context);
    EXPECT_TRUE(grContextShouldSmoothFonts(canvas.context));

    // Moved right by two, cut at x = 5, shadow three rows down, also cut.
    EXPECT_EQ(canvas.at(1, 0), 0u);
    EXPECT_EQ(canvas.at(2, 0), 0xFFFF0000u);
    EXPECT_EQ(canvas.at(4, 1), 0xFFFF0000u);
    EXPECT_EQ(canvas.at(5, 0), 0u);
    EXPECT_EQ(canvas.at(3, 3), 0xFF00FF00u);
    EXPECT_EQ(canvas.at(5, 3), 0u);
    EXPECT_EQ(canvas.at(3, 2), 0u);

    // Restored: no clip, no move, no shadow.
    grContextFillRect(canvas.context, grRect{7, 7, 1, 1}, 0xFFFFFFFFu);
    EXPECT_EQ(canvas.at(7, 7), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.at(7, 8), 0u);
    EXPECT_EQ(canvas.at(7, 6), 0u);
}

TEST(grContext, BlurredShadowsSpreadEvenlyAndKeepTheirWeight) {
    // A 10 x 10 black square casting a red shadow 20 pixels right, blurred by 6.
    Canvas canvas(60, 40);
    grContextSetShadow(canvas.context, 20, 0, 6, 0xFFFF0000u);
    grContextFillRect(canvas.context, grRect{10, 15, 10, 10}, 0xFF000000u);
    // The square itself stays crisp.
    EXPECT_EQ(canvas.at(10, 15), 0xFF000000u);
    EXPECT_EQ(canvas.at(9, 15), 0u);
    // The shadow covers x 30..39 before blurring and spreads the same to both sides.
    long long weight = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 22; x < 60; ++x)
            weight += canvas.alpha(x, y);
    EXPECT_NEAR(static_cast<double>(weight), 100.0 * 255, 100.0 * 255 * 0.03);
    EXPECT_GT(canvas.alpha(34, 19), 200);
    EXPECT_GT(canvas.alpha(27, 19), 10); // spread beyond the square's edge
    EXPECT_LT(canvas.alpha(27, 19), canvas.alpha(30, 19));
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(canvas.alpha(29 - k, 19), canvas.alpha(40 + k, 19), 3);
    }
    // Red, premultiplied.
    uint32_t p = canvas.at(32, 20);
    EXPECT_EQ(channel(p, 16), channel(p, 24));
    EXPECT_EQ(channel(p, 8), 0);
}

TEST(grContext, ShadowsOfDrawingOutsideTheCanvasStillLand) {
    Canvas canvas(20, 20);
    grContextSetShadow(canvas.context, 0, 10, 0, 0xFF0000FFu);
    grContextFillRect(canvas.context, grRect{5, -8, 4, 4}, 0xFFFFFFFFu); // above the top edge
    EXPECT_EQ(canvas.at(6, 3), 0xFF0000FFu);
    EXPECT_EQ(canvas.at(6, 0), 0u);
}

TEST(grContext, ImagePartsStretchWithoutBleeding) {
    // 3 x 1: red, green, blue; the green middle column stretched over 8 pixels.
    grImageRef image = grImageCreate(3, 1);
    ASSERT_NE(image, nullptr);
    int rowBytes = 0;
    uint32_t* p = reinterpret_cast<uint32_t*>(grImageGetPixels(image, &rowBytes));
    p[0] = 0xFFFF0000u;
    p[1] = 0xFF00FF00u;
    p[2] = 0xFF0000FFu;
    Canvas canvas(10, 3);
    grRect middle{1, 0, 1, 1};
    grContextDrawImage(canvas.context, grRect{1, 0, 8, 3}, image, &middle);
    for (int x = 1; x < 9; ++x)
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(canvas.at(x, y), 0xFF00FF00u) << x << "," << y;
    EXPECT_EQ(canvas.at(0, 0), 0u);
    EXPECT_EQ(canvas.at(9, 0), 0u);

    // Opacity fades the whole image.
    Canvas faded(3, 1);
    grContextDrawImage(faded.context, grRect{0, 0, 3, 1}, image, nullptr, 0.5f);
    EXPECT_NEAR(faded.alpha(0, 0), 128, 1);
    EXPECT_NEAR(channel(faded.at(0, 0), 16), 128, 1);
    grImageRelease(image);
}

TEST(grContext, ContextsOverImagesDrawInPoints) {
    // 8 x 6 pixels shown as 4 x 3 points.
    grImageRef image = grImageCreate(8, 6);
    grImageSetSize(image, 4, 3);
    grContext* context = grContextCreateForImage(image);
    ASSERT_NE(context, nullptr);
    grImageRelease(image); // the context keeps its own reference
    grContextFillRect(context, grRect{1, 1, 1, 1}, 0xFFFFFFFFu);
    int rowBytes = 0;
    unsigned char* pixels = grImageGetPixels(image, &rowBytes);
    auto at = [&](int x, int y) {
        uint32_t w;
        memcpy(&w, pixels + static_cast<size_t>(y) * rowBytes + x * 4, 4);
        return w;
    };
    EXPECT_EQ(at(2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(at(3, 3), 0xFFFFFFFFu);
    EXPECT_EQ(at(1, 1), 0u);
    EXPECT_EQ(at(4, 4), 0u);
    EXPECT_EQ(grContextGetWidth(context), 8);
    grContextRelease(context);
}

TEST(grContext, PainterDrawingTakesTheShadowToo) {
    ASSERT_TRUE(grEnsureGuiApplication());
    Canvas canvas(40, 20);
    grContextSetShadow(canvas.context, 4, 4, 0, 0xFF0000FFu);
    grRect bounds{2, 2, 10, 10};
    bool ran = false;
    grContextDraw(canvas.context, &bounds, [&](QPainter& p) {
        ran = true;
        p.fillRect(QRectF(2, 2, 4, 4), QColor(255, 255, 0));
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(canvas.at(3, 3), 0xFFFFFF00u);
    EXPECT_EQ(canvas.at(8, 8), 0xFF0000FFu);
    EXPECT_EQ(canvas.at(7, 2), 0u);
}

TEST(grContext, TheCurrentContextIsPerThread) {
    Canvas a(1, 1), b(1, 1);
    EXPECT_EQ(grContextGetCurrent(), nullptr);
    grContextPushCurrent(a.context);
    grContextPushCurrent(b.context);
    EXPECT_EQ(grContextGetCurrent(), b.context);
    grContext* seen = a.context;
    std::thread([&] { seen = grContextGetCurrent(); }).join();
    EXPECT_EQ(seen, nullptr);
    grContextPopCurrent();
    EXPECT_EQ(grContextGetCurrent(), a.context);
    grContextPopCurrent();
    grContextPopCurrent(); // one too many does no harm
    EXPECT_EQ(grContextGetCurrent(), nullptr);
}

namespace {

// What the context drew before it left smoothing off for pixel-for-pixel
// copies: the toolkit's painter with smoothing on, over the same background.
std::vector<uint32_t> SmoothReference(const std::vector<uint32_t>& background, int w, int h, const QImage& image,
                                      const QRectF& area, float opacity, QPointF shift) {
    std::vector<uint32_t> out = background;
    QImage target(reinterpret_cast<uchar*>(out.data()), w, h, w * 4, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    painter.translate(shift);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    painter.setOpacity(opacity);
    painter.drawImage(area, image);
    painter.end();
    return out;
}

} // namespace

// Images drawn at their own size on whole pixels come out exactly as the
// smoothed drawing made them, large ones included; resampled ones are still
// smoothed.
TEST(grContext, ImagesCopiedPixelForPixelMatchTheSmoothedDrawing) {
    ASSERT_TRUE(grEnsureGuiApplication());
    struct Case {
        int size;
        grRect area;
        float opacity;
        float shiftX, shiftY;
    } cases[] = {
        {256, {96, 40, 256, 256}, 1.0f, 0, 0},  {256, {10, 12, 256, 256}, 0.5f, 0, 0},
        {32, {3, 5, 32, 32}, 1.0f, 7, 2},        {32, {3, 5, 32, 32}, 0.8f, 0.5f, 0},
        {32, {3.25f, 5, 32, 32}, 1.0f, 0, 0},    {32, {3, 5, 64, 48}, 1.0f, 0, 0},
        {300, {0, 0, 300, 300}, 1.0f, -20, -30},
    };
    const int w = 400, h = 340;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " at " + std::to_string(c.area.x) + "," +
                     std::to_string(c.area.y) + " opacity " + std::to_string(c.opacity));
        grImageRef image = grImageCreate(c.size, c.size);
        ASSERT_NE(image, nullptr);
        int rowBytes = 0;
        auto* p = reinterpret_cast<uint32_t*>(grImageGetPixels(image, &rowBytes));
        uint32_t seed = 99u + static_cast<uint32_t>(c.size);
        for (int y = 0; y < c.size; ++y)
            for (int x = 0; x < c.size; ++x) {
                seed = seed * 1664525u + 1013904223u;
                // Premultiplied: no channel above the alpha; some pixels clear, some opaque.
                const uint32_t a = (x + y) % 5 == 0 ? 0 : (x % 3 == 0 ? 255 : (seed >> 24));
                auto part = [&](int shift) { return a ? ((seed >> shift) & 0xFF) % (a + 1) : 0; };
                p[static_cast<size_t>(y) * (rowBytes / 4) + x] = (a << 24) | (part(16) << 16) | (part(8) << 8) | part(0);
            }
        std::vector<uint32_t> background(static_cast<size_t>(w) * h);
        for (size_t i = 0; i < background.size(); ++i)
            background[i] = i % 7 == 0 ? 0u : 0x80402010u + static_cast<uint32_t>(i % 13);
        const QImage shown(reinterpret_cast<const uchar*>(p), c.size, c.size, rowBytes,
                           QImage::Format_ARGB32_Premultiplied);
        const std::vector<uint32_t> expected =
            SmoothReference(background, w, h, shown.copy(), QRectF(c.area.x, c.area.y, c.area.width, c.area.height),
                            c.opacity, QPointF(c.shiftX, c.shiftY));

        Canvas canvas(w, h);
        canvas.pixels = background;
        grContextRelease(canvas.context);
        canvas.context = grContextCreateBitmap(canvas.pixels.data(), w, h, w * 4);
        grContextTranslateCTM(canvas.context, c.shiftX, c.shiftY);
        grContextDrawImage(canvas.context, c.area, image, nullptr, c.opacity);
        grContextRelease(canvas.context);
        canvas.context = nullptr;
        size_t differing = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            differing += canvas.pixels[i] != expected[i];
        EXPECT_EQ(differing, 0u);
        grImageRelease(image);
    }
}

// Pages come from the PDF library as opaque or straight-alpha images: for
// those too a pixel-for-pixel copy without smoothing matches the smoothed one,
// and only such copies count as one.
TEST(grContext, PixelCopiesOfEveryImageFormatMatchTheSmoothedDrawing) {
    ASSERT_TRUE(grEnsureGuiApplication());
    const QImage::Format formats[] = {QImage::Format_RGB32, QImage::Format_ARGB32,
                                      QImage::Format_ARGB32_Premultiplied};
    const int w = 300, h = 200;
    for (QImage::Format format : formats) {
        SCOPED_TRACE(static_cast<int>(format));
        QImage image(260, 150, format);
        uint32_t seed = 7;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                image.setPixel(x, y, format == QImage::Format_ARGB32_Premultiplied ? 0xFF000000u | seed : seed);
            }
        struct Placement {
            QRectF area;
            QPointF shift;
            bool copy;
        } placements[] = {{QRectF(20, 30, 260, 150), QPointF(0, 0), true},
                          {QRectF(0, 0, 260, 150), QPointF(13, 9), true},
                          {QRectF(0, 0, 260, 150), QPointF(0.5, 0), false},
                          {QRectF(0, 0, 250, 150), QPointF(0, 0), false}};
        for (const Placement& at : placements) {
            std::vector<uint32_t> smoothed(static_cast<size_t>(w) * h, 0xFF204060u);
            std::vector<uint32_t> copied = smoothed;
            bool copy = false;
            for (std::vector<uint32_t>* out : {&smoothed, &copied}) {
                QImage target(reinterpret_cast<uchar*>(out->data()), w, h, w * 4,
                              QImage::Format_ARGB32_Premultiplied);
                QPainter painter(&target);
                painter.translate(at.shift);
                painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
                if (out == &copied) {
                    copy = grIsPixelCopy(painter, at.area, image);
                    if (copy) painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
                }
                painter.drawImage(at.area, image);
            }
            EXPECT_EQ(copy, at.copy);
            EXPECT_TRUE(smoothed == copied);
        }
    }
}
