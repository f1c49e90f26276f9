// The image-filter renderer and its engine on Mesa's software device: a
// transition drawn between two pictures, a layer's filter chain, the engine's
// parameter handling, the device's slots and the mold's descriptions.
#include "coreimage/ciFilter.h"
#include "roCoreImageEngine.h"
#include "roCoreImageManager.h"
#include "roCoreImageRenderer.h"
#include "roEventAccessor.h"
#include "roFilterAccessor.h"
#include "roGLTestRig.h"
#include "roLocalised.h"
#include "roRenderPlug.h"
#include "zGUIAccessor.h"
#include "zList.h"
#include "zRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kW = 24, kH = 16;

int Ch(uint32_t w, int i) {
    return int((w >> (8 * i)) & 255);
}

std::vector<uint32_t> Varied(unsigned seed) {
    std::vector<uint32_t> p(size_t(kW) * kH);
    uint32_t s = seed * 2654435761u + 7;
    for (auto& v : p) {
        s = s * 1664525u + 1013904223u;
        v = 0xff000000u | (s >> 8);
    }
    return p;
}

int MaxDiff(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int c = 0; c < 4; ++c)
            worst = std::max(worst, std::abs(Ch(a[i], c) - Ch(b[i], c)));
    return worst;
}

// Two pictures in device buffers, and a framebuffer standing in for the output.
struct Rig {
    GLRig gl{kW, kH};
    moMediaRecord format = GLVideoFormat(kW, kH);
    std::vector<uint32_t> pa = Varied(1), pb = Varied(2);
    roGLVideoBuffer_ext* a = nullptr;
    roGLVideoBuffer_ext* b = nullptr;
    unsigned framebuffer = 0, texture = 0;

    Rig() {
        if (!gl.ok()) return;
        a = Picture(pa);
        b = Picture(pb);
        oglContext::SetCurrent(gl.context());
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_RECTANGLE, texture);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, kW, kH, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     nullptr);
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, texture, 0);
    }
    ~Rig() {
        if (a) a->Release();
        if (b) b->Release();
        if (gl.ok()) {
            oglContext::SetCurrent(gl.context());
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &framebuffer);
            glDeleteTextures(1, &texture);
        }
    }
    roGLVideoBuffer_ext* Picture(const std::vector<uint32_t>& words) {
        roGLVideoBuffer_ext* buffer = gl.buffer(format);
        unsigned char* rows = buffer->Lock();
        const int rowBytes = format.AsInt32(kMoBytesPerRow, kW * 4);
        for (int y = 0; y < kH; ++y)
            std::memcpy(rows + size_t(y) * rowBytes, &words[size_t(y) * kW], kW * 4);
        buffer->Unlock();
        buffer->Commit();
        return buffer;
    }
    // One frame of the renderer over the inputs (a, then b); the output's words.
    std::vector<uint32_t> Draw(roRenderer& renderer, int inputs, float t, zRecord* event = nullptr,
                               zRecord* layerA = nullptr, zRecord* layerB = nullptr, int* result = nullptr) {
        oglContext::SetCurrent(gl.context());
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, kW, kH);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        ro_render_plug in[2], out[1];
        in[0].buffer = a, in[0].format = &format, in[0].record = layerA;
        in[1].buffer = b, in[1].format = &format, in[1].record = layerB;
        out[0].format = &format;
        ro_render_settings settings;
        settings.device = gl.device;
        settings.progress = t;
        settings.record = event;
        const int r = renderer.Render(in, inputs, out, 1, settings);
        if (result) *result = r;
        glFinish();
        return ReadTexture(gl.context(), texture, kW, kH);
    }
};

// A filter record of that type with float parameters.
zRecord* Filter(const char* type, std::vector<std::pair<const char*, float>> floats) {
    auto* f = new zRecord;
    roFilterAccessor accessor(f);
    accessor.SetFilterInfo(type, type);
    for (const auto& [name, value] : floats)
        accessor.Param_AddFloat(name, value);
    return f;
}

// An event record (of a layer's filter event: type 7) holding a filter list.
zRecord* FilterEvent(std::vector<zRecord*> filters, int timestamp) {
    zRecord list;
    for (zRecord* f : filters)
        list.AddChild(f);
    auto* event = new zRecord;
    roEventAccessor accessor(event);
    accessor.SetEventType(7);
    accessor.SetFilterListRecord(list);
    for (int i = 0; i < timestamp; ++i)
        accessor.IncrementTimestamp();
    return event;
}

TEST(roCoreImageRenderer, DissolveRunsFromTheFirstPictureToTheSecond) {
    Rig rig;
    ASSERT_TRUE(rig.gl.ok());
    auto* dissolve = new roCoreImageRenderer("CIDissolveTransition");
    for (float t : {0.0f, 0.5f, 1.0f}) {
        int result = -1;
        const auto got = rig.Draw(*dissolve, 2, t, nullptr, nullptr, nullptr, &result);
        ASSERT_EQ(result, 0);
        std::vector<uint32_t> expected(got.size());
        for (size_t i = 0; i < got.size(); ++i) {
            uint32_t w = 0;
            for (int c = 0; c < 4; ++c)
                w |= uint32_t(
                         std::lround(Ch(rig.pa[i], c) + (Ch(rig.pb[i], c) - Ch(rig.pa[i], c)) * double(t)))
                     << (8 * c);
            expected[i] = w;
        }
        EXPECT_LE(MaxDiff(got, expected), 1) << t;
    }
    dissolve->Release();
}

TEST(roCoreImageRenderer, TransitionTakesItsParametersFromTheEventRecord) {
    Rig rig;
    ASSERT_TRUE(rig.gl.ok());
    auto* swipe = new roCoreImageRenderer("CISwipeTransition");
    // A narrow band half way, as the show's transition record describes it.
    zRecord event, transition;
    roFilterAccessor params(transition);
    params.Param_AddFloat("inputWidth", 2.0f);
    params.Param_AddFloat("inputAngle", 0.0f);
    roEventAccessor(&event).SetTransitionRecord(transition);
    const auto got = rig.Draw(*swipe, 2, 0.5f, &event);
    // Edge at -1 + 0.5 * 26 = 12: columns left of 11 show B, right of 13 show A.
    for (int y = 0; y < kH; ++y) {
        EXPECT_EQ(got[size_t(y) * kW + 5], rig.pb[size_t(y) * kW + 5]);
        EXPECT_EQ(got[size_t(y) * kW + 18], rig.pa[size_t(y) * kW + 18]);
    }
    swipe->Release();
}

TEST(roCoreImageRenderer, LayerFilterChainAppliesInOrderAndFollowsTheEvent) {
    Rig rig;
    ASSERT_TRUE(rig.gl.ok());
    auto* renderer = new roCoreImageRenderer;
    zRecord layer;
    // Grey first, then inverted: invert(luma(A)).
    layer.AddChild(FilterEvent(
        {Filter("CIColorControls", {{"inputSaturation", 0.0f}}), Filter("CIColorInvert", {})}, 1));
    int result = -1;
    auto got = rig.Draw(*renderer, 1, 0, nullptr, &layer, nullptr, &result);
    ASSERT_EQ(result, 0);
    std::vector<uint32_t> expected;
    for (uint32_t p : rig.pa) {
        const double l = 0.2125 * Ch(p, 2) + 0.7154 * Ch(p, 1) + 0.0721 * Ch(p, 0);
        const int v = 255 - int(std::lround(l));
        expected.push_back(0xff000000u | uint32_t(v) << 16 | uint32_t(v) << 8 | uint32_t(v));
    }
    EXPECT_LE(MaxDiff(got, expected), 2);

    // The event changes (new timestamp): only the inversion remains.
    delete layer.RemoveChild(0);
    layer.AddChild(FilterEvent({Filter("CIColorInvert", {})}, 2));
    got = rig.Draw(*renderer, 1, 0, nullptr, &layer);
    expected.clear();
    for (uint32_t p : rig.pa)
        expected.push_back(0xff000000u | (~p & 0xffffffu));
    EXPECT_LE(MaxDiff(got, expected), 1);

    // A layer without a filter event on a fresh renderer: nothing is drawn.
    auto* other = new roCoreImageRenderer;
    zRecord bare;
    got = rig.Draw(*other, 1, 0, nullptr, &bare, nullptr, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(got[0], 0u);
    other->Release();
    renderer->Release();
}

TEST(roCoreImageRenderer, DrawsIntoAnOutputBufferThatIsARenderTarget) {
    Rig rig;
    ASSERT_TRUE(rig.gl.ok());
    auto* renderer = new roCoreImageRenderer;
    zRecord layer;
    layer.AddChild(FilterEvent({Filter("CIColorInvert", {})}, 1));
    roGLVideoBuffer_ext* target = rig.gl.buffer(rig.format, roGLVideoBuffer_ext::kGPUOnly);
    ro_render_plug in[1], out[1];
    in[0].buffer = rig.a, in[0].format = &rig.format, in[0].record = &layer;
    out[0].buffer = target, out[0].format = &rig.format;
    ro_render_settings settings;
    settings.device = rig.gl.device;
    oglContext::SetCurrent(rig.gl.context());
    // Twice: the second frame finds its slot, chain and images again.
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_EQ(renderer->Render(in, 1, out, 1, settings), 0);
        EXPECT_EQ(oglContext::Current(), rig.gl.context()) << "the device's context is current again";
        const unsigned texture = target->GetSurfaceTextureID();
        ASSERT_NE(texture, 0u);
        const auto got = ReadTexture(rig.gl.context(), texture, kW, kH);
        std::vector<uint32_t> expected;
        for (uint32_t p : rig.pa)
            expected.push_back(0xff000000u | (~p & 0xffffffu));
        EXPECT_LE(MaxDiff(got, expected), 1) << frame;
    }
    target->Release();
    renderer->Release();
}

TEST(roCoreImageRenderer, WithoutAManagerOrInputsNothingIsDrawn) {
    auto* renderer = new roCoreImageRenderer("CIDissolveTransition");
    ro_render_settings settings;
    ro_render_plug in[1];
    EXPECT_EQ(renderer->Render(nullptr, 0, nullptr, 0, settings), -1);
    EXPECT_EQ(renderer->Render(in, 1, nullptr, 0, settings), -1);
    Rig rig;
    ASSERT_TRUE(rig.gl.ok());
    // No device in the settings: no manager to lend an instance.
    ro_render_plug two[2];
    two[0].buffer = rig.a, two[1].buffer = rig.b;
    two[0].format = two[1].format = &rig.format;
    EXPECT_EQ(renderer->Render(two, 2, nullptr, 0, settings), -1);
    // A transition the engine does not know draws nothing.
    auto* unknown = new roCoreImageRenderer("CINoSuchTransition");
    int result = -1;
    const auto got = rig.Draw(*unknown, 2, 0.5f, nullptr, nullptr, nullptr, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(std::count(got.begin(), got.end(), 0u), long(got.size()));
    unknown->Release();
    renderer->Release();
}

TEST(roCoreImageEngine, InterpolatesTwoEventsFilterByFilter) {
    // Second event: saturation 0.2, contrast 2 and an invert the first lacks; first event: saturation 1.
    zRecord first, second;
    zRecord firstList, secondList;
    firstList.AddChild(Filter("CIColorControls", {{"inputSaturation", 1.0f}}));
    secondList.AddChild(Filter("CIColorControls", {{"inputSaturation", 0.2f}, {"inputContrast", 2.0f}}));
    secondList.AddChild(Filter("CISepiaTone", {{"inputIntensity", 0.4f}}));
    roEventAccessor(&first).SetFilterListRecord(firstList);
    roEventAccessor(&second).SetFilterListRecord(secondList);
    _cig* c = nullptr;
    ASSERT_EQ(cig_create_instance(nullptr, &c), 0);
    const struct {
        float t;
        double saturation, contrast, intensity;
    } cases[] = {{0.0f, 0.2, 2.0, 0.4}, {0.5f, 0.6, 2.0, 0.4}, {1.0f, 1.0, 2.0, 0.4}};
    for (const auto& k : cases) {
        cig_interpolate_state(c, &first, &second, k.t, nullptr, nullptr);
        ASSERT_EQ(cig_chain_length(c), 2);
        EXPECT_EQ(cig_chain_filter(c, 0)->Name(), "CIColorControls");
        EXPECT_NEAR(cig_chain_filter(c, 0)->Value("inputSaturation")->v[0], k.saturation, 1e-6) << k.t;
        // Only in the second: its own value whatever t.
        EXPECT_NEAR(cig_chain_filter(c, 0)->Value("inputContrast")->v[0], k.contrast, 1e-6) << k.t;
        EXPECT_NEAR(cig_chain_filter(c, 1)->Value("inputIntensity")->v[0], k.intensity, 1e-6) << k.t;
    }
    EXPECT_FALSE(cig_chain_needs_rebuild(c, secondList));
    EXPECT_TRUE(cig_chain_needs_rebuild(c, firstList));
    cig_free_instance(c);
}

TEST(roCoreImageEngine, VectorsScaleWithTheFirstPictureAndPageCurlStartsTurned) {
    _cig* c = nullptr;
    cig_create_instance("CIPageCurlTransition", &c);
    ASSERT_NE(cig_transition_filter(c), nullptr);
    EXPECT_NEAR(cig_transition_filter(c)->Value("inputAngle")->v[0], -0.6283185, 1e-6);
    EXPECT_NEAR(cig_transition_filter(c)->Value("inputRadius")->v[0], 70.0, 1e-9);
    EXPECT_TRUE(cig_compare_transition_name(c, "CIPageCurlTransition"));
    EXPECT_FALSE(cig_compare_transition_name(c, "CIDissolveTransition"));

    cig_change_transition_name(c, "CIModTransition");
    zRecord params;
    const float half[4] = {0.5f, 0.5f, 0, 0};
    roFilterAccessor(params).Param_AddVector4("inputCenter", half);
    // Without a first picture the extent is 720 x 480.
    cig_set_transition_parameters(c, params, nullptr);
    EXPECT_EQ(cig_transition_filter(c)->Value("inputCenter")->v, (std::vector<double>{360, 240}));
    cig_set_drawables(c, 5, 1, 6, 1, 1280, 720, 1280, 720);
    cig_set_transition_parameters(c, params, nullptr);
    EXPECT_EQ(cig_transition_filter(c)->Value("inputCenter")->v, (std::vector<double>{640, 360}));
    // The images are remade only for another stamp.
    const long long dirty = cig_dirty_count(c);
    cig_set_drawables(c, 5, 1, 6, 1, 1280, 720, 1280, 720);
    EXPECT_EQ(cig_dirty_count(c), dirty);
    cig_set_drawables(c, 5, 2, 6, 1, 1280, 720, 1280, 720);
    EXPECT_GT(cig_dirty_count(c), dirty);
    cig_free_instance(c);
}

const char* Names(const char* key) {
    return std::strcmp(key, "transition_Dissolve") == 0 ? "Fondu" : nullptr;
}

TEST(roCoreImageEngine, ListsOnlyWelcomeFiltersUnderTheirNames) {
    const auto still = cig_get_filter_names(2);
    EXPECT_FALSE(still.empty());
    for (const auto& name : still) {
        const ciFilterInfo* info = ciFilterRegistry::Find(name);
        EXPECT_FALSE(info->InCategory(ciAttr::kCategoryTransition)) << name;
        EXPECT_FALSE(info->InCategory(ciAttr::kCategoryCompositeOperation)) << name;
    }
    for (const char* never : {"CIDiscBlur", "CICrop", "CIAffineTransform", "CIConstantColorGenerator"})
        EXPECT_EQ(std::count(still.begin(), still.end(), never), 0) << never;
    EXPECT_EQ(std::count(still.begin(), still.end(), "CIColorControls"), 1);
    const auto transitions = cig_get_filter_names(1);
    EXPECT_EQ(transitions.size(), 10u);

    roSetLocaliser(&Names);
    zString name;
    ASSERT_TRUE(cig_get_pretty_name("CIDissolveTransition", name));
    EXPECT_STREQ(name.Str(), "Fondu");
    ASSERT_TRUE(cig_get_pretty_name("CISwipeTransition", name));
    EXPECT_STREQ(name.Str(), "transition_Swipe") << "a missing text reads as its key";
    ASSERT_TRUE(cig_get_pretty_name("CIColorControls", name));
    EXPECT_STREQ(name.Str(), "Color Controls");
    EXPECT_FALSE(cig_get_pretty_name("CINoSuchFilter", name));
    roSetLocaliser(nullptr);
}

TEST(roCoreImageRenderer, ControlsOfTheTransitionOrTheListedFilter) {
    auto* curl = new roCoreImageRenderer("CIPageCurlTransition");
    zRecord gui;
    ASSERT_EQ(curl->FilterGetGUIRecordAt(0, gui), 0);
    zGUIAccessor widgets(gui);
    bool angle = false, radius = false, shading = false, backside = false;
    for (int i = 0; i < widgets.WidgetCount(); ++i) {
        zString key, title, info;
        float lo, hi, value, v[4];
        int popup = 0;
        if (widgets.GetSliderInfo(i, key, title, lo, hi, value) == 0) {
            if (std::strcmp(key.Str(), "inputAngle") == 0) angle = std::fabs(value + 0.6283185f) < 1e-6f;
            if (std::strcmp(key.Str(), "inputRadius") == 0) radius = value == 70.0f;
        } else if (widgets.GetPopupInfo(i, key, title, popup) == 0) {
            if (std::strcmp(key.Str(), "inputShadingImage") == 0) shading = popup == 3;
            if (std::strcmp(key.Str(), "inputBacksideImage") == 0) backside = popup == 1;
            EXPECT_STRNE(key.Str(), "inputImage");
            EXPECT_STRNE(key.Str(), "inputTargetImage");
        } else {
            EXPECT_EQ(widgets.GetPositionInfo(i, key, title, info, v[0], v[1], v[2], v[3]), 0);
        }
    }
    EXPECT_TRUE(angle && radius && shading && backside);
    curl->Release();

    auto* filters = new roCoreImageRenderer;
    zRecord none;
    EXPECT_EQ(filters->FilterGetGUIRecordAt(0, none), -1) << "before the list is made";
    int count = 0;
    ASSERT_EQ(filters->FilterCount(&count), 0);
    ASSERT_GT(count, 0);
    zString name;
    EXPECT_EQ(filters->FilterNameAt(count, name), -1);
    int colour = -1;
    for (int i = 0; i < count; ++i)
        if (filters->FilterNameAt(i, name) == 0 && std::strcmp(name.Str(), "CIColorControls") == 0)
            colour = i;
    ASSERT_GE(colour, 0);
    zRecord controls;
    ASSERT_EQ(filters->FilterGetGUIRecordAt(colour, controls), 0);
    EXPECT_EQ(zGUIAccessor(controls).WidgetCount(), 3);
    filters->Release();
}

TEST(roCoreImageManager, LendsFourSlotsByRendererAndContext) {
    auto* owner = new roCoreImageManager;
    roCoreImageManager& manager = *owner;
    auto* one = reinterpret_cast<oglContext*>(0x10);
    auto* two = reinterpret_cast<oglContext*>(0x20);
    ro_coreimage_map* maps[5] = {};
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(manager.BorrowMap(100 + i, nullptr, one, &maps[i]), 0);
    // A fifth renderer while four are lent out fails.
    EXPECT_EQ(manager.BorrowMap(200, nullptr, one, &maps[4]), -1);
    EXPECT_EQ(maps[4], nullptr);
    for (auto* m : maps)
        if (m) manager.ReturnMap(m);
    EXPECT_EQ(manager.ReturnMap(nullptr), -22);
    // The same renderer on the same context finds its own slot again.
    ro_coreimage_map* again = nullptr;
    ASSERT_EQ(manager.BorrowMap(102, nullptr, one, &again), 0);
    EXPECT_EQ(again, maps[2]);
    // On another context it gets another slot.
    ro_coreimage_map* elsewhere = nullptr;
    ASSERT_EQ(manager.BorrowMap(102, nullptr, two, &elsewhere), 0);
    EXPECT_NE(elsewhere, again);
    manager.ReturnMap(again);
    manager.ReturnMap(elsewhere);
    // A slot taken over for a transition gets that transition.
    ro_coreimage_map* transition = nullptr;
    ASSERT_EQ(manager.BorrowMap(300, "CIDissolveTransition", one, &transition), 0);
    EXPECT_TRUE(cig_compare_transition_name(transition->instance, "CIDissolveTransition"));
    EXPECT_EQ(transition->filterStamp, -1);
    manager.ReturnMap(transition);
    // Taken over again by a filter renderer, it no longer holds it.
    ro_coreimage_map* filter = nullptr;
    ASSERT_EQ(manager.BorrowMap(301, nullptr, one, &filter), 0);
    if (filter == transition) {
        EXPECT_EQ(cig_transition_filter(filter->instance), nullptr);
    }
    manager.ReturnMap(filter);
    owner->Release();
}

TEST(roCoreImageFactoryMold, DescribesTheFilterRendererThenEachTransition) {
    roXIFactoryMold* mold = roCoreImageRenderer::FactoryMaker();
    ASSERT_NE(mold, nullptr) << "Mesa offers fragment programs";
    mold->InitDescriptions();
    zRecord first;
    ASSERT_EQ(mold->GetNextDescription(first), 0);
    EXPECT_STREQ(first.AsCString("name", ""), "roCoreImageFilterRenderer");
    EXPECT_STREQ(first.AsCString(z4CC("type"), ""), "filter");
    EXPECT_STREQ(first.AsCString(z4CC("runi"), ""), "roCoreImageFilterRenderer");
    EXPECT_STREQ(first.AsCString("class", ""), "core_image");
    std::vector<std::string> urls;
    for (;;) {
        zRecord d;
        if (mold->GetNextDescription(d) != 0) break;
        EXPECT_STREQ(d.AsCString(z4CC("type"), ""), "transition");
        urls.push_back(d.AsCString("url", ""));
    }
    EXPECT_EQ(urls, cig_get_filter_names(1));
    mold->DoneDescriptions();

    const struct {
        const char* type;
        const char* url;
        const char* cls;
        int result;
        const char* name;
    } cases[] = {
        {"filter", "roCoreImageFilterRenderer", "core_image", 0, ""},
        {"transition", "CIRippleTransition", "core_image", 0, "CIRippleTransition"},
        {"transition", "CIRippleTransition", "other", -1, nullptr},
        {"file", "x.mov", "core_image", -1, nullptr},
        {nullptr, "CIRippleTransition", "core_image", -1, nullptr},
    };
    for (const auto& c : cases) {
        zRecord description;
        if (c.type) description.SetCString(z4CC("type"), c.type);
        description.SetCString("url", c.url);
        description.SetCString("class", c.cls);
        zList<roRenderer*> made;
        zRecord result;
        bool handled = false;
        EXPECT_EQ(mold->CreateRenderer(description, made, nullptr, nullptr, result, &handled, nullptr),
                  c.result);
        if (c.result != 0) continue;
        ASSERT_EQ(made.Count(), 1u);
        auto* r = static_cast<roCoreImageRenderer*>(made.First());
        EXPECT_EQ(r->Name(), c.name);
        EXPECT_EQ(r->ClassID(), int(z4CC("RcCI")));
        EXPECT_EQ(r->BufferFlags(), 34);
        r->Release();
    }
    mold->Release();
}

} // namespace
