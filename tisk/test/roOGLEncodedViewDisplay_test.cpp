// The encoders' preview over the program display, on Mesa's software device:
// the formats it takes, the waiting screen fading in with a turning spinner,
// a picture shown at its own size on the dimmed view or stretched when it is
// larger, and a stop hiding it at once.
#include "moXIEncodedPreviewCallback.h"
#include "roGLTestRig.h"
#include "roOGLEncodedViewDisplay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kW = 64, kH = 32;

struct PreviewRig {
    std::string saved = roOGLReadPixelSession::ResourcesPath();
    GLRig gl{kW, kH};
    moXIEncodedPreviewCallback* preview = nullptr;
    roOGLEncodedViewDisplay* display = nullptr;
    unsigned framebuffer = 0, texture = 0;
    int vw, vh; // the view's size

    explicit PreviewRig(int width = kW, int height = kH) : vw(width), vh(height) {
        roOGLReadPixelSession::SetResourcesPath(HALVANE_TEST_DATA "/../../../gomber/applications/halvane/Resources");
        if (!gl.ok()) return;
        gl.device->QueryInterface("moXIEncodedPreviewCallback", reinterpret_cast<void**>(&preview));
        display = static_cast<roOGLEncodedViewDisplay*>(preview);
        oglContext::SetCurrent(gl.context());
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_RECTANGLE, texture);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, vw, vh, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
        glGenFramebuffers(1, &framebuffer);
    }
    ~PreviewRig() {
        if (preview) preview->Release();
        if (gl.ok()) {
            oglContext::SetCurrent(gl.context());
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &framebuffer);
            glDeleteTextures(1, &texture);
        }
        roOGLReadPixelSession::SetResourcesPath(saved.c_str());
    }
    // One present's drawing over a black view; the view's words.
    std::vector<uint32_t> Draw() {
        oglContext::SetCurrent(gl.context());
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, texture, 0);
        glViewport(0, 0, vw, vh);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        display->DrawIfNeeded(0);
        glFinish();
        return ReadTexture(gl.context(), texture, vw, vh);
    }
};

moMediaRecord RGB(int width, int height) {
    moMediaRecord format(static_cast<int>(kMoVideo));
    format.SetInt32(kMoWidth, width);
    format.SetInt32(kMoHeight, height);
    format.SetInt32(kMoColourSpace, static_cast<int>(moColourSpace::krgb_));
    format.SetInt32(kMoBytesPerRow, width * 4);
    return format;
}

int Red(uint32_t w) {
    return int((w >> 16) & 255);
}
int Green(uint32_t w) {
    return int((w >> 8) & 255);
}

TEST(roOGLEncodedViewDisplay, TheDeviceOffersItAndItTakesTheEncodersFormats) {
    PreviewRig rig;
    ASSERT_TRUE(rig.gl.ok());
    ASSERT_NE(rig.preview, nullptr);
    struct Case {
        unsigned colourSpace;
        int result;
    } cases[] = {{moColourSpace::k2vuy, 0}, {moColourSpace::krgb_, 0}, {moColourSpace::kyuvs, 0},
                 {moColourSpace::kRGBA, -1}, {moColourSpace::kYV12, -1}};
    for (const Case& c : cases) {
        moMediaRecord format = RGB(8, 8);
        format.SetInt32(kMoColourSpace, static_cast<int>(c.colourSpace));
        EXPECT_EQ(rig.preview->NegotiateFormat(format), c.result) << std::hex << c.colourSpace;
    }
    EXPECT_EQ(rig.preview->StatusMessage(99, nullptr, 0), -1);
    const moMediaRecord format = RGB(32, 16);
    EXPECT_EQ(rig.preview->DeliverBuffer(nullptr, 10, format, 0), -1);
    std::vector<uint32_t> frame(32 * 16, 0xFFFF0000u);
    EXPECT_EQ(rig.preview->DeliverBuffer(frame.data(), 0, format, 0), -1);
}

TEST(roOGLEncodedViewDisplay, WaitingDimsTheViewStepByStepAndTurnsTheSpinner) {
    // A view large enough for the spinner (0.115 of its height) to show its dots.
    constexpr int kVW = 512, kVH = 256;
    PreviewRig rig(kVW, kVH);
    ASSERT_TRUE(rig.gl.ok());
    const moMediaRecord format = RGB(32, 16);
    ASSERT_EQ(rig.preview->StatusMessage(moXIEncodedPreviewCallback::kFormat, &format, sizeof format), 0);
    EXPECT_EQ(rig.Draw()[0], 0xFF000000u) << "nothing is drawn before a start";
    EXPECT_EQ(rig.preview->StatusMessage(moXIEncodedPreviewCallback::kStart, nullptr, 0), -1);
    EXPECT_TRUE(rig.display->IsActive());
    int previous = -1;
    for (int draw = 1; draw <= 12; ++draw) {
        const std::vector<uint32_t> view = rig.Draw();
        // Grey 0.3 at alpha fade * 0.7 over black: 0.07, 0.14, ... 0.7 after ten draws, then it stays.
        const float alpha = std::min(draw, 10) * 0.1f * 0.7f;
        const int expected = int(0.3f * alpha * 255.0f + 0.5f);
        EXPECT_NEAR(Red(view[0]), expected, 2) << "draw " << draw;
        EXPECT_GE(Red(view[0]), previous);
        previous = Red(view[0]);
    }
    EXPECT_EQ(rig.display->SpinnerFrame(), 12);
    // The spinner's white dots lighten the middle of the view.
    const std::vector<uint32_t> view = rig.Draw();
    int brightest = 0;
    for (int y = kVH / 2 - 16; y < kVH / 2 + 16; ++y)
        for (int x = kVW / 2 - 16; x < kVW / 2 + 16; ++x)
            brightest = std::max(brightest, Green(view[size_t(y) * kVW + x]));
    EXPECT_GT(brightest, Green(view[0]) + 10);
}

TEST(roOGLEncodedViewDisplay, APictureShowsAtItsOwnSizeOrStretchedAndAStopHidesIt) {
    PreviewRig rig;
    ASSERT_TRUE(rig.gl.ok());
    const moMediaRecord small = RGB(32, 16);
    ASSERT_EQ(rig.preview->StatusMessage(moXIEncodedPreviewCallback::kFormat, &small, sizeof small), 0);
    rig.preview->StatusMessage(moXIEncodedPreviewCallback::kStart, nullptr, 0);
    std::vector<uint32_t> red(32 * 16, 0xFFFF0000u);
    ASSERT_EQ(rig.preview->DeliverBuffer(red.data(), unsigned(red.size() * 4), small, 1000), 0);
    EXPECT_EQ(rig.display->FramesSinceStart(), 1);
    std::vector<uint32_t> view = rig.Draw();
    EXPECT_EQ(Red(view[size_t(kH / 2) * kW + kW / 2]), 255) << "the picture in the middle";
    EXPECT_NEAR(Red(view[0]), int(0.3f * 0.9f * 255.0f + 0.5f), 2) << "the dimmed view around it";
    EXPECT_EQ(Red(view[size_t(kH / 2) * kW + 4]), Red(view[0])) << "32 pixels wide on a 64-pixel view";

    // Larger than the view: stretched over all of it, no cover.
    PreviewRig big;
    ASSERT_TRUE(big.gl.ok());
    const moMediaRecord large = RGB(128, 16);
    big.preview->StatusMessage(moXIEncodedPreviewCallback::kFormat, &large, sizeof large);
    big.preview->StatusMessage(moXIEncodedPreviewCallback::kStart, nullptr, 0);
    std::vector<uint32_t> green(128 * 16, 0xFF00FF00u);
    ASSERT_EQ(big.preview->DeliverBuffer(green.data(), unsigned(green.size() * 4), large, 0), 0);
    view = big.Draw();
    EXPECT_EQ(Green(view[0]), 255);
    EXPECT_EQ(Green(view[size_t(kH - 1) * kW + kW - 1]), 255);

    // A stop hides it at once; a new start waits with the spinner again.
    EXPECT_EQ(rig.preview->StatusMessage(moXIEncodedPreviewCallback::kStop, nullptr, 0), -1);
    EXPECT_EQ(rig.Draw()[size_t(kH / 2) * kW + kW / 2], 0xFF000000u);
    rig.preview->StatusMessage(moXIEncodedPreviewCallback::kStart, nullptr, 0);
    EXPECT_EQ(rig.display->FramesSinceStart(), 0);
    EXPECT_LT(Red(rig.Draw()[size_t(kH / 2) * kW + 2]), 30) << "the first waiting draw is barely dimmed";
}

} // namespace
