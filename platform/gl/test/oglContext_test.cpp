#include "gl/oglContext.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

struct Layer {
    oglPixelFormat* format = oglPixelFormat::Choose({});
    ~Layer() { oglPixelFormat::Destroy(format); }
};

// Draws a rectangle texture over the whole current drawable of w x h and reads it back.
std::vector<uint32_t> DrawAndRead(unsigned texture, int w, int h) {
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_RECTANGLE);
    glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2f(0, 0);
    glTexCoord2f(w, 0), glVertex2f(w, 0);
    glTexCoord2f(w, h), glVertex2f(w, h);
    glTexCoord2f(0, h), glVertex2f(0, h);
    glEnd();
    glDisable(GL_TEXTURE_RECTANGLE);
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out.data());
    return out;
}

uint8_t Clamp(double v) {
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5);
}

TEST(GlLayer, FormatsAndExtensionsAnswerWhatCallersCheck) {
    oglPixelFormatAttributes software;
    software.rendererID = kOglSoftwareRendererID;
    oglPixelFormatAttributes other;
    other.rendererID = 0x21801;
    oglPixelFormat* a = oglPixelFormat::Choose(software);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(oglPixelFormat::Choose(other), nullptr);
    oglPixelFormat::Destroy(a);
    const std::string ext = oglContext::ExtensionString();
    for (const char* name : {"GL_ARB_fragment_program", "GL_ARB_shader_objects", "GL_EXT_texture_rectangle",
                             "GL_APPLE_ycbcr_422", "GL_APPLE_client_storage"})
        EXPECT_NE(ext.find(name), std::string::npos) << name;
    EXPECT_EQ(oglPbuffer::Create(0, 10, GL_TEXTURE_RECTANGLE, GL_RGBA, 0), nullptr);
    EXPECT_EQ(oglPbuffer::Create(10, 10, GL_TEXTURE_3D, GL_RGBA, 0), nullptr);
    EXPECT_EQ(oglPbuffer::Create(10, 10, GL_TEXTURE_RECTANGLE, GL_RGBA, 2), nullptr);
}

TEST(GlLayer, APbufferDrawnInOneContextShowsInAnother) {
    Layer layer;
    oglContext* drawer = oglContext::Create(layer.format, nullptr);
    oglContext* viewer = oglContext::Create(layer.format, nullptr);
    ASSERT_TRUE(drawer && viewer);
    oglPbuffer* source = oglPbuffer::Create(8, 4, GL_TEXTURE_RECTANGLE, GL_RGBA, 0);
    oglPbuffer* target = oglPbuffer::Create(8, 4, GL_TEXTURE_RECTANGLE, GL_RGBA, 0);
    ASSERT_TRUE(drawer->SetPbuffer(source, 0));
    ASSERT_TRUE(viewer->SetPbuffer(target, 0));
    {
        oglCurrentScope scope(drawer);
        ASSERT_TRUE(scope.ok());
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        drawer->FlushDrawable();
    }
    EXPECT_EQ(oglContext::Current(), nullptr) << "the scope restores what was current";
    {
        oglCurrentScope scope(viewer);
        unsigned view = 0;
        glGenTextures(1, &view);
        ASSERT_TRUE(oglContext::TexImagePbuffer(view, source));
        glBindTexture(GL_TEXTURE_RECTANGLE, view);
        GLint filter = 0;
        glGetTexParameteriv(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, &filter);
        EXPECT_EQ(filter, GL_LINEAR) << "a view of a pbuffer samples without mipmaps";
        for (uint32_t p : DrawAndRead(view, 8, 4))
            EXPECT_EQ(p, 0xFFFF0000u);
        glDeleteTextures(1, &view);
    }
    oglPbuffer::Destroy(source);
    oglPbuffer::Destroy(target);
    oglContext::Destroy(drawer);
    oglContext::Destroy(viewer);
}

// Fills the current drawable of w x h with one colour many times over, so that the
// rasteriser is still busy with it when the caller goes on.
void FillSlowly(int w, int h, uint8_t r, uint8_t g, uint8_t b, int passes) {
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_RECTANGLE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glColor4ub(r, g, b, 255);
    glBegin(GL_QUADS);
    for (int i = 0; i < passes; ++i) {
        glVertex2f(0, 0);
        glVertex2f(static_cast<float>(w), 0);
        glVertex2f(static_cast<float>(w), static_cast<float>(h));
        glVertex2f(0, static_cast<float>(h));
    }
    glEnd();
    glDisable(GL_BLEND);
    glColor4ub(255, 255, 255, 255);
}

uint32_t RoundColour(int round) {
    const uint32_t r = static_cast<uint32_t>(round * 6 + 10) & 255, g = static_cast<uint32_t>(250 - round) & 255,
                   b = round % 2 != 0 ? 200 : 40;
    return 0xFF000000u | r << 16 | g << 8 | b;
}

// Ending a drawable's drawing waits for nothing; a context that reads the picture right
// after, on another thread, still gets every pixel of it. Each round draws another colour,
// so a read that overtook the drawing (or found it still queued) shows the last round's.
// Either side may be made current for each picture or kept current throughout, as a
// screen view's thread keeps its context.
TEST(GlLayer, APictureFlushedInOneContextReadsWholeInAnotherRightAfter) {
    Layer layer;
    oglContext* drawer = oglContext::Create(layer.format, nullptr);
    oglContext* reader = oglContext::Create(layer.format, nullptr);
    ASSERT_TRUE(drawer && reader);
    constexpr int kW = 1024, kH = 512, kRounds = 30;
    oglPbuffer* picture = oglPbuffer::Create(kW, kH, GL_TEXTURE_RECTANGLE, GL_RGBA, 0);
    oglPbuffer* target = oglPbuffer::Create(kW, kH, GL_TEXTURE_RECTANGLE, GL_RGBA, 0);
    ASSERT_TRUE(drawer->SetPbuffer(picture, 0));
    ASSERT_TRUE(reader->SetPbuffer(target, 0));
    unsigned view = 0;
    {
        oglCurrentScope scope(reader);
        glGenTextures(1, &view);
        ASSERT_TRUE(oglContext::TexImagePbuffer(view, picture));
    }
    struct Case {
        bool drawerKept, readerKept;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        std::atomic<int> drawn{-1}, read{-1};
        std::vector<int> wrong(kRounds, 0);
        std::thread reading([&] {
            if (c.readerKept) oglContext::SetCurrent(reader);
            for (int round = 0; round < kRounds; ++round) {
                while (drawn.load() < round)
                    std::this_thread::yield();
                {
                    oglCurrentScope scope(reader);
                    std::vector<uint32_t> got(static_cast<size_t>(kW) * kH);
                    glBindTexture(GL_TEXTURE_RECTANGLE, view);
                    glGetTexImage(GL_TEXTURE_RECTANGLE, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, got.data());
                    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
                    for (uint32_t p : got)
                        wrong[static_cast<size_t>(round)] += p != RoundColour(round) ? 1 : 0;
                }
                read = round;
            }
            if (c.readerKept) oglContext::SetCurrent(nullptr);
        });
        std::thread drawing([&] {
            if (c.drawerKept) oglContext::SetCurrent(drawer);
            for (int round = 0; round < kRounds; ++round) {
                // The picture is not drawn over while the last one is being read.
                while (read.load() < round - 1)
                    std::this_thread::yield();
                oglCurrentScope scope(drawer);
                const uint32_t colour = RoundColour(round);
                FillSlowly(kW, kH, colour >> 16 & 255, colour >> 8 & 255, colour & 255, 24);
                drawer->FlushDrawable();
                drawn = round;
            }
            if (c.drawerKept) oglContext::SetCurrent(nullptr);
        });
        drawing.join();
        reading.join();
        for (int round = 0; round < kRounds; ++round)
            EXPECT_EQ(wrong[static_cast<size_t>(round)], 0)
                << "round " << round << (c.drawerKept ? ", drawer kept current" : ", drawer made current")
                << (c.readerKept ? ", reader kept current" : ", reader made current");
    }
    {
        oglCurrentScope scope(reader);
        glDeleteTextures(1, &view);
    }
    oglPbuffer::Destroy(picture);
    oglPbuffer::Destroy(target);
    oglContext::Destroy(drawer);
    oglContext::Destroy(reader);
}

// Clears the context's drawable to a colour and reads its first pixel back.
uint32_t ClearAndReadPixel(oglContext* context, float r, float g, float b) {
    oglCurrentScope scope(context);
    if (!scope.ok()) return 0;
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    uint32_t pixel = 0;
    glReadPixels(0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &pixel);
    return pixel;
}

// A caller may give up its pbuffer while a context still draws into it (a video buffer
// handed to a new owner does): the context holds it until it is replaced or goes.
TEST(GlLayer, AnAttachedPbufferOutlivesItsCreatorsHoldUntilReplaced) {
    Layer layer;
    oglContext* context = oglContext::Create(layer.format, nullptr);
    ASSERT_NE(context, nullptr);
    oglPbuffer* first = oglPbuffer::Create(4, 4, GL_TEXTURE_RECTANGLE, GL_RGBA, 0);
    ASSERT_TRUE(context->SetPbuffer(first, 0));
    oglPbuffer::Destroy(first);
    EXPECT_EQ(ClearAndReadPixel(context, 0.0f, 1.0f, 0.0f), 0xFF00FF00u)
        << "the drawable given up by its creator is still whole";
    oglPbuffer* second = oglPbuffer::Create(4, 4, GL_TEXTURE_RECTANGLE, GL_RGBA, 0);
    ASSERT_TRUE(context->SetPbuffer(second, 0)) << "replacing binds the new drawable, not the old";
    EXPECT_EQ(context->Pbuffer(), second);
    EXPECT_EQ(ClearAndReadPixel(context, 0.0f, 0.0f, 1.0f), 0xFF0000FFu);
    // The context's hold on the second outlives the caller's too, and goes with the context.
    oglPbuffer::Destroy(second);
    EXPECT_EQ(ClearAndReadPixel(context, 1.0f, 0.0f, 0.0f), 0xFFFF0000u);
    ASSERT_TRUE(context->SetPbuffer(nullptr, 0));
    EXPECT_EQ(context->Pbuffer(), nullptr);
    oglPbuffer* third = oglPbuffer::Create(4, 4, GL_TEXTURE_RECTANGLE, GL_RGBA, 0);
    ASSERT_TRUE(context->SetPbuffer(third, 0));
    oglPbuffer::Destroy(third);
    oglContext::Destroy(context);
}

TEST(GlLayer, YCbCrTexturesSampleAsVideoRangeRGBInBothByteOrders) {
    Layer layer;
    oglContext* context = oglContext::Create(layer.format, nullptr);
    oglPbuffer* pb = oglPbuffer::Create(2, 1, GL_TEXTURE_RECTANGLE, GL_RGBA, 0);
    ASSERT_TRUE(context->SetPbuffer(pb, 0));
    oglCurrentScope scope(context);
    struct Case {
        unsigned type;
        uint8_t bytes[4]; // one pixel pair
    };
    // Y0 = 81, Y1 = 145, Cb = 90, Cr = 240 in each byte order.
    const Case cases[] = {{kOglUnsignedShort88, {90, 81, 240, 145}},
                          {kOglUnsignedShort88Rev, {81, 90, 145, 240}}};
    for (const Case& c : cases) {
        unsigned texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_RECTANGLE, texture);
        oglTexImage2D(GL_TEXTURE_RECTANGLE, GL_RGB, 2, 1, kOglYCbCr422, c.type, c.bytes);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        const std::vector<uint32_t> got = DrawAndRead(texture, 2, 1);
        const int ys[2] = {81, 145};
        for (int i = 0; i < 2; ++i) {
            const double y = 1.164 * (ys[i] - 16), cb = 90 - 128, cr = 240 - 128;
            const uint8_t r = Clamp(y + 1.596 * cr), g = Clamp(y - 0.813 * cr - 0.392 * cb),
                          b = Clamp(y + 2.017 * cb);
            EXPECT_NEAR(static_cast<int>((got[i] >> 16) & 255), r, 3) << c.type << " pixel " << i;
            EXPECT_NEAR(static_cast<int>((got[i] >> 8) & 255), g, 3) << c.type << " pixel " << i;
            EXPECT_NEAR(static_cast<int>(got[i] & 255), b, 3) << c.type << " pixel " << i;
        }
        glDeleteTextures(1, &texture);
    }
    oglContext::SetCurrent(nullptr);
    oglPbuffer::Destroy(pb);
    oglContext::Destroy(context);
}

TEST(GlLayer, AContextIsCurrentOnOneThreadAtATime) {
    Layer layer;
    oglContext* context = oglContext::Create(layer.format, nullptr);
    ASSERT_TRUE(oglContext::SetCurrent(context));
    std::atomic<bool> otherHasIt{false};
    std::atomic<bool> released{false};
    std::thread other([&] {
        EXPECT_TRUE(oglContext::SetCurrent(context));
        otherHasIt = released.load();
        EXPECT_EQ(oglContext::Current(), context);
        oglContext::SetCurrent(nullptr);
    });
    // The other thread waits in SetCurrent until this one lets go.
    released = true;
    oglContext::SetCurrent(nullptr);
    other.join();
    EXPECT_TRUE(otherHasIt);
    oglContext::Destroy(context);
}

} // namespace
