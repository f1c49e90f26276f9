// The GPU transitions drawn on Mesa's software device into a framebuffer of
// the test: the squash split at the transition's position, the blur fading
// from picture A to picture B with the shaders of "blur.glsl", its blur scale
// from the transition record, rebuilding after the device goes away, and
// the molds' descriptions.
#include "roEventAccessor.h"
#include "roFilterAccessor.h"
#include "roGLTestRig.h"
#include "roLocalised.h"
#include "roOGLTransitions.h"
#include "roRenderPlug.h"
#include "zList.h"
#include "zRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kW = 64, kH = 16;

struct ResourcesFolder {
    std::string saved = roOGLReadPixelSession::ResourcesPath();
    ResourcesFolder() {
        roOGLReadPixelSession::SetResourcesPath(HALVANE_TEST_DATA "/../../../gomber/applications/halvane/Resources");
    }
    ~ResourcesFolder() { roOGLReadPixelSession::SetResourcesPath(saved.c_str()); }
};

// Two flat pictures and a framebuffer standing in for the device's drawable.
struct TransitionRig {
    ResourcesFolder folder;
    GLRig gl{kW, kH};
    moMediaRecord format = GLVideoFormat(kW, kH);
    roGLVideoBuffer_ext* a = nullptr;
    roGLVideoBuffer_ext* b = nullptr;
    unsigned framebuffer = 0, texture = 0;

    TransitionRig() {
        if (!gl.ok()) return;
        a = Flat(0xFFFF0000u);
        b = Flat(0xFF0000FFu);
        oglContext::SetCurrent(gl.context());
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_RECTANGLE, texture);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, kW, kH, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, texture, 0);
        glViewport(0, 0, kW, kH);
    }
    ~TransitionRig() {
        if (a) a->Release();
        if (b) b->Release();
        if (gl.ok()) {
            oglContext::SetCurrent(gl.context());
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &framebuffer);
            glDeleteTextures(1, &texture);
        }
    }
    roGLVideoBuffer_ext* Flat(uint32_t colour) {
        roGLVideoBuffer_ext* buffer = gl.buffer(format);
        auto* words = reinterpret_cast<uint32_t*>(buffer->Lock());
        for (int i = 0; i < kW * kH; ++i) words[i] = colour;
        buffer->Unlock();
        buffer->Commit();
        return buffer;
    }
    // Draws one frame of the transition at position t; the framebuffer's words.
    std::vector<uint32_t> Draw(roRenderer& renderer, float t, zRecord* event = nullptr, int* result = nullptr) {
        oglContext::SetCurrent(gl.context());
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, kW, kH);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        ro_render_plug inputs[2];
        inputs[0].buffer = a;
        inputs[0].format = &format;
        inputs[1].buffer = b;
        inputs[1].format = &format;
        ro_render_settings settings;
        settings.progress = t;
        settings.record = event;
        const int r = renderer.Render(inputs, 2, nullptr, 0, settings);
        if (result) *result = r;
        glFinish();
        return ReadTexture(gl.context(), texture, kW, kH);
    }
};

int Red(uint32_t w) {
    return int((w >> 16) & 255);
}
int Blue(uint32_t w) {
    return int(w & 255);
}

TEST(roOGLSquashTransition, PictureASqueezesLeftAsPictureBWidensFromTheRight) {
    TransitionRig rig;
    ASSERT_TRUE(rig.gl.ok());
    auto* squash = new roOGLSquashTransitionRenderer;
    struct Case {
        float t;
        int redColumns; // columns of picture A from the left
    } cases[] = {{0.0f, kW}, {0.25f, kW * 3 / 4}, {0.5f, kW / 2}, {1.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const std::vector<uint32_t> words = rig.Draw(*squash, c.t);
        for (int x = 0; x < kW; ++x) {
            const uint32_t w = words[size_t(kH / 2) * kW + size_t(x)];
            if (x < c.redColumns)
                EXPECT_EQ(Red(w), 255) << x;
            else
                EXPECT_EQ(Blue(w), 255) << x;
        }
    }
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_RECTANGLE)) << "rectangle texturing stays on";
    ro_render_settings settings;
    EXPECT_EQ(squash->Render(nullptr, 1, nullptr, 0, settings), -1);
    squash->Release();
}

TEST(roOGLBlurTransition, FadesFromAToBAndTakesItsBlurScaleFromTheRecord) {
    TransitionRig rig;
    ASSERT_TRUE(rig.gl.ok());
    auto* blur = new roOGSLTransitionRenderer;
    int result = -1;
    std::vector<uint32_t> start = rig.Draw(*blur, 0.0f, nullptr, &result);
    ASSERT_EQ(result, 0);
    EXPECT_TRUE(blur->HasGPUObjects());
    EXPECT_EQ(rig.Draw(*blur, 0.0f)[size_t(kH / 2) * kW + kW / 2] & 0xFFFFFFu, 0xFF0000u) << "t = 0: picture A";
    EXPECT_EQ(rig.Draw(*blur, 1.0f)[size_t(kH / 2) * kW + kW / 2] & 0xFFFFFFu, 0x0000FFu) << "t = 1: picture B";
    const uint32_t middle = rig.Draw(*blur, 0.5f)[size_t(kH / 2) * kW + kW / 2];
    EXPECT_NEAR(Red(middle), 128, 4);
    EXPECT_NEAR(Blue(middle), 128, 4);
    EXPECT_EQ(blur->TargetWidth(), kW);

    // The blur scale: the first float parameter of the event's transition record, else 15.
    ro_render_settings settings;
    EXPECT_EQ(roOGSLTransitionRenderer::BlurScale(settings), 15.0f);
    zRecord event;
    settings.record = &event;
    EXPECT_EQ(roOGSLTransitionRenderer::BlurScale(settings), 15.0f);
    zRecord transition;
    roFilterAccessor(transition).Param_AddImageID("picture", 4);
    roEventAccessor(&event).SetTransitionRecord(transition);
    EXPECT_EQ(roOGSLTransitionRenderer::BlurScale(settings), 15.0f) << "the first parameter is no float";
    zRecord scaled;
    roFilterAccessor(scaled).Param_AddFloat("maxBlurScale", 42.0f);
    roEventAccessor(&event).SetTransitionRecord(scaled);
    EXPECT_EQ(roOGSLTransitionRenderer::BlurScale(settings), 42.0f);

    // The device going away frees the GPU objects; the next frame builds them again.
    rig.gl.device->AddRef();
    blur->OutputDeviceGoingAway(*rig.gl.device);
    rig.gl.device->Release();
    EXPECT_FALSE(blur->HasGPUObjects());
    EXPECT_EQ(rig.Draw(*blur, 1.0f)[size_t(kH / 2) * kW + 3] & 0xFFFFFFu, 0x0000FFu);
    EXPECT_TRUE(blur->HasGPUObjects());

    zString name;
    EXPECT_EQ(blur->FilterNameAt(0, name), 0);
    EXPECT_STREQ(name.Str(), "OGSL");
    EXPECT_EQ(blur->FilterNameAt(1, name), -1);
    zRecord gui;
    ASSERT_EQ(blur->FilterGetGUIRecordAt(0, gui), 0);
    EXPECT_EQ(blur->FilterGetGUIRecordAt(1, gui), -1);
    blur->Release();
}

TEST(roOGLBlurTransition, WithoutItsShaderFileNothingIsDrawn) {
    TransitionRig rig;
    ASSERT_TRUE(rig.gl.ok());
    roOGLReadPixelSession::SetResourcesPath("/nonexistent");
    auto* blur = new roOGSLTransitionRenderer;
    int result = 0;
    rig.Draw(*blur, 0.5f, nullptr, &result);
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(blur->HasGPUObjects());
    blur->Release();
}

const char* Names(const char* key) {
    if (std::strcmp(key, "transition_Squash") == 0) return "Squash";
    if (std::strcmp(key, "transition_BlurFade") == 0) return "Blur";
    return nullptr;
}

TEST(roOGLTransitionMolds, DescribeOnceUnderTheLocalisedNameAndMakeOnlyTheirOwn) {
    roSetLocaliser(&Names);
    roOGLSLFactoryMaker blur;
    roOGLSquashFactoryMaker squash;
    struct Case {
        roXIFactoryMold* mold;
        const char* name;
        const char* url;
        int classID;
    } cases[] = {{&blur, "Blur", "roOGLSLFactoryMaker", int(z4CC("RTog"))},
                 {&squash, "Squash", "roOGLSquashFactoryMaker", int(z4CC("RTSQ"))}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.mold->InitDescriptions();
        zRecord d;
        ASSERT_EQ(c.mold->GetNextDescription(d), 0);
        EXPECT_STREQ(d.AsCString("name", ""), c.name);
        EXPECT_STREQ(d.AsCString(z4CC("type"), ""), "transition");
        EXPECT_STREQ(d.AsCString("url", ""), c.url);
        zRecord again;
        EXPECT_EQ(c.mold->GetNextDescription(again), -1);
        c.mold->InitDescriptions();
        EXPECT_EQ(c.mold->GetNextDescription(again), 0);
        zList<roRenderer*> made;
        zRecord result;
        bool handled = false;
        ASSERT_EQ(c.mold->CreateRenderer(d, made, nullptr, nullptr, result, &handled, nullptr), 0);
        EXPECT_TRUE(handled);
        ASSERT_EQ(made.Count(), 1u);
        EXPECT_EQ(made.First()->ClassID(), c.classID);
        EXPECT_EQ(made.First()->BufferFlags(), 2);
        made.First()->Release();
        zRecord other = d;
        other.SetCString("name", "Dissolve");
        zList<roRenderer*> none;
        EXPECT_EQ(c.mold->CreateRenderer(other, none, nullptr, nullptr, result, &handled, nullptr), -1);
        zRecord untyped;
        untyped.SetCString("name", c.name);
        EXPECT_EQ(c.mold->CreateRenderer(untyped, none, nullptr, nullptr, result, &handled, nullptr), -1);
    }
    roSetLocaliser(nullptr);
}

} // namespace
