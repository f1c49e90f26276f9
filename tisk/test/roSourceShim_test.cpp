#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roBuffer2.h"
#include "roBufferGroup2.h"
#include "roRenderPlug.h"
#include "roRenderer2.h"
#include "roRendererFactory2.h"
#include "roSourceShimRenderer.h"
#include "roXIAudioLiveDelay.h"
#include "roXISourceSDKPlugs.h"
#include "zString.h"

#include <cmath>
#include <string>

namespace {

std::string g_log;

// A video renderer of a source-SDK plug-in: stamps each frame with the cue
// time and, when asked to, with a square-pixel size.
class SDKVideo : public roRenderer2, public roXISourceSDKPlugs {
public:
    explicit SDKVideo(roBufferGroup2& group) : roRenderer2(group) {}
    ~SDKVideo() override { g_log += "video-gone "; }
    int GetMediaType() override { return static_cast<int>(kMoVideo); }
    int Cue(roBuffer2** out, const ro_renderer_params& params) override {
        ++cues;
        lastTime = params.time;
        if (!out) return -1;
        moMediaRecord format(static_cast<int>(kMoVideo));
        format.SetInt32(kMoWidth, 8);
        format.SetInt32(kMoHeight, 4);
        format.SetInt32(kMoColourSpace, static_cast<int>(moColourSpace::krgba));
        if (squareWidth) format.SetInt32(z4CC("moSQ"), squareWidth);
        if (squareHeight) format.SetInt32(z4CC("moSH"), squareHeight);
        return BufferGroup().CreateBuffer(format, 1, 0, out);
    }
    int QueryInterface(const char*, void** out) override {
        if (out) *out = nullptr;
        return -1;
    }
    int AddRef() override { return roRenderer2::AddRef(); }
    int Release() override { return roRenderer2::Release(); }
    bool isHDVSource() override { return false; }
    void GetSourceSDKUniqueID(zString& out) override { out = "sdk-1"; }
    bool WantShotEvents() override { return true; }

    int cues = 0;
    long long lastTime = -1;
    int squareWidth = 0, squareHeight = 0;
};

class DelayedAudio : public roRenderer2, public roXIAudioLiveDelay {
public:
    explicit DelayedAudio(roBufferGroup2& group) : roRenderer2(group) {}
    ~DelayedAudio() override { g_log += "audio-gone "; }
    int GetMediaType() override { return static_cast<int>(kMoAudio); }
    int QueryInterface(const char*, void** out) override {
        if (out) *out = nullptr;
        return -1;
    }
    int AddRef() override { return roRenderer2::AddRef(); }
    int Release() override { return roRenderer2::Release(); }
    void SetAudioDelay(double seconds) override { delay = seconds; }
    double delay = 0;
};

class Factory : public roRendererFactory2 {
public:
    ~Factory() override { g_log += "factory-gone "; }
    int CreateRendererFromSourceID(const char* id, const zRecord& configuration, int kind,
                                   roBufferGroup2& group, roRenderer2** out) override {
        g_log += std::string("create:") + id + ":" + std::to_string(configuration.AsInt32("port", 0)) + " ";
        if (std::string(id) == "refused") return -43;
        if (kind == static_cast<int>(kMoAudio))
            *out = new DelayedAudio(group);
        else
            *out = new SDKVideo(group);
        return 0;
    }
};

class Register : public roShimRegister {
public:
    void RendererCreated(roRenderer2&, const char* id) override {
        g_log += std::string("created:") + id + " ";
    }
    void RendererDeleted(roRenderer2&, const char* id) override {
        g_log += std::string("deleted:") + id + " ";
    }
};

class SizeWatcher : public roDataFlowFunctor {
public:
    explicit SizeWatcher(int id) : roDataFlowFunctor(id) {}
    void DataFlowStateChanged(unsigned, unsigned) override { log += "state "; }
    void DataFlowAspectRatioChanged(float) override {}
    void DataFlowSetSquarePixelWidthHeight(int w, int h, float aspect) override {
        log += std::to_string(w) + "x" + std::to_string(h) + "@" +
               std::to_string(std::lround(aspect * 1000)) + " ";
    }
    std::string log;
};

class ShimTest : public ::testing::Test {
protected:
    ShimTest() {
        g_log.clear();
        configuration.SetInt32("port", 9);
    }
    ~ShimTest() override {
        factory->Release();
        group->Release();
    }
    roSourceShimRenderer* Make(const char* id, int kind) {
        return new roSourceShimRenderer(id, configuration, *factory, kind, *group, shims);
    }
    Factory* factory = new Factory;
    roBufferGroup2* group = new roBufferGroup2;
    Register shims;
    zRecord configuration;
};

TEST_F(ShimTest, TheShimCuesThePluginAndPassesItsFrame) {
    roSourceShimRenderer* shim = Make("cam-1", static_cast<int>(kMoVideo));
    EXPECT_EQ(g_log, "create:cam-1:9 created:cam-1 ");
    EXPECT_EQ(shim->ClassID(), static_cast<int>(z4CC("gxSH")));
    EXPECT_TRUE(shim->HasCueImplemenation());
    auto* plugin = static_cast<SDKVideo*>(shim->PluginRenderer());
    ASSERT_NE(plugin, nullptr);

    void* iface = nullptr;
    ASSERT_EQ(shim->QueryInterface("roXIRenderer2Connection", &iface), 0);
    auto* connection = static_cast<roXIRenderer2Connection*>(iface);
    ro_render_settings settings;
    settings.realTime = 123456789;
    settings.renderTime = 5;
    roBuffer2* frame = nullptr;
    connection->CueRenderer2(settings, &frame);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(plugin->lastTime, 123456789);
    EXPECT_EQ(frame->Width(), 8);
    frame->Release();
    // The render pass itself does nothing: the frame was made before it.
    EXPECT_EQ(shim->Cue(nullptr, 0, settings), 0);
    EXPECT_EQ(plugin->cues, 1);
    connection->Release();

    moMediaRecord format;
    EXPECT_EQ(shim->OutputFormat(format, 0), 0);
    EXPECT_EQ(format.Width(), 320);
    EXPECT_EQ(format.ColourSpace(), static_cast<int>(z4CC("rgb ")));

    roRenderer* same = shim->Duplicate();
    EXPECT_EQ(same, shim);
    same->Release();
    EXPECT_EQ(g_log, "create:cam-1:9 created:cam-1 ");
    shim->Release();
    EXPECT_EQ(g_log, "create:cam-1:9 created:cam-1 deleted:cam-1 video-gone ");
}

TEST_F(ShimTest, ARefusedSourceMakesAnEmptyShim) {
    roSourceShimRenderer* shim = Make("refused", static_cast<int>(kMoVideo));
    EXPECT_EQ(shim->PluginRenderer(), nullptr);
    moMediaRecord format;
    EXPECT_EQ(shim->OutputFormat(format, 0), -1);
    void* iface = nullptr;
    ASSERT_EQ(shim->QueryInterface("roXIRenderer2Connection", &iface), 0);
    roBuffer2* frame = reinterpret_cast<roBuffer2*>(0x10);
    ro_render_settings settings;
    static_cast<roXIRenderer2Connection*>(iface)->CueRenderer2(settings, &frame);
    EXPECT_EQ(frame, reinterpret_cast<roBuffer2*>(0x10));
    static_cast<xIUnknown*>(static_cast<roXIRenderer2Connection*>(iface))->Release();
    EXPECT_EQ(shim->QueryInterface("roXISourceSDKPlugs", &iface), -1);
    EXPECT_EQ(iface, nullptr);
    shim->Release();
    // Nothing was reported to the register, neither made nor deleted.
    EXPECT_EQ(g_log, "create:refused:9 ");
}

TEST_F(ShimTest, InterfacesOfThePluginAreHandedOutByKind) {
    roSourceShimRenderer* video = Make("cam-2", static_cast<int>(kMoVideo));
    roSourceShimRenderer* audio = Make("mic-2", static_cast<int>(kMoAudio));
    struct {
        roSourceShimRenderer* shim;
        const char* name;
        int result;
    } cases[] = {
        {video, "roXISourceSDKPlugs", 0},       {video, "roXIAudioLiveDelay", -1},
        {video, "roXIDataFlowNotification", 0}, {audio, "roXIAudioLiveDelay", 0},
        {audio, "roXISourceSDKPlugs", -1},      {audio, "roXIDisplay", -1},
    };
    for (auto& c : cases) {
        void* iface = reinterpret_cast<void*>(1);
        EXPECT_EQ(c.shim->QueryInterface(c.name, &iface), c.result) << c.name;
        if (c.result != 0) {
            EXPECT_EQ(iface, nullptr);
            continue;
        }
        ASSERT_NE(iface, nullptr);
        static_cast<xIUnknown*>(iface)->Release();
    }

    void* iface = nullptr;
    ASSERT_EQ(video->QueryInterface("roXISourceSDKPlugs", &iface), 0);
    auto* plugs = static_cast<roXISourceSDKPlugs*>(iface);
    zString id;
    plugs->GetSourceSDKUniqueID(id);
    EXPECT_STREQ(id.Str(), "sdk-1");
    // The interface holds the plug-in renderer past the shim.
    video->Release();
    EXPECT_EQ(g_log.find("video-gone"), std::string::npos);
    plugs->Release();
    EXPECT_NE(g_log.find("video-gone"), std::string::npos);

    ASSERT_EQ(audio->QueryInterface("roXIAudioLiveDelay", &iface), 0);
    static_cast<roXIAudioLiveDelay*>(iface)->SetAudioDelay(0.25);
    EXPECT_EQ(static_cast<DelayedAudio*>(audio->PluginRenderer())->delay, 0.25);
    static_cast<roXIAudioLiveDelay*>(iface)->Release();
    audio->Release();
}

TEST_F(ShimTest, SquarePixelSizesReachTheFunctorsWhenTheyChange) {
    roSourceShimRenderer* shim = Make("cam-3", static_cast<int>(kMoVideo));
    auto* plugin = static_cast<SDKVideo*>(shim->PluginRenderer());
    SizeWatcher first(1), second(2);
    shim->InstallDataFlowFunctor(&first);
    shim->InstallDataFlowFunctor(&second);
    EXPECT_TRUE(shim->HasDataFlowFunctor());
    // Installing reports nothing.
    EXPECT_EQ(first.log, "");

    struct {
        int sq, sh;
    } frames[] = {{0, 0}, {640, 0}, {640, 480}, {640, 480}, {720, 480}};
    ro_render_settings settings;
    for (auto& f : frames) {
        plugin->squareWidth = f.sq;
        plugin->squareHeight = f.sh;
        roBuffer2* frame = nullptr;
        shim->CueRenderer2(settings, &frame);
        ASSERT_NE(frame, nullptr);
        frame->Release();
    }
    EXPECT_EQ(first.log, "640x480@1333 720x480@1500 ");
    EXPECT_EQ(second.log, first.log);
    int w = 0, h = 0;
    shim->SquarePixelSize(&w, &h);
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 480);

    EXPECT_EQ(shim->RemoveDataFlowFunctor(3), nullptr);
    EXPECT_EQ(shim->RemoveDataFlowFunctor(1), &first);
    EXPECT_EQ(shim->RemoveDataFlowFunctor(2), &second);
    EXPECT_FALSE(shim->HasDataFlowFunctor());
    shim->Release();
}

} // namespace
