// The plug-in renderers behind the host's shim renderer, as the render
// engine and the asset settings reach them: cues through the shim, and the
// audio delay found by interface name.
#include "moMediaRecord.h"
#include "roBuffer2.h"
#include "roBufferGroup2.h"
#include "roPluginRenderer.h"
#include "roRenderPlug.h"
#include "roRendererFactory2.h"
#include "roSourceShimRenderer.h"
#include "roXIAudioLiveDelay.h"
#include "ruvurer_test_support.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ruvurer_test;

namespace {

class Register : public roShimRegister {
public:
    void RendererCreated(roRenderer2&, const char* id) override { created.push_back(id); }
    void RendererDeleted(roRenderer2&, const char* id) override { deleted.push_back(id); }
    std::vector<std::string> created, deleted;
};

// A factory whose one source pushes its sound through the plug-in audio renderer.
class PushFactory : public roRendererFactory2 {
public:
    int CreateRendererFromSourceID(const char*, const zRecord&, int kind, roBufferGroup2& group,
                                   roRenderer2** out) override {
        if (static_cast<unsigned>(kind) != kMoAudio) return -1;
        made = new roPluginAudioRenderer(group);
        *out = made;
        return 0;
    }
    roPluginAudioRenderer* made = nullptr;
};

TEST(roPluginHostShimTest, TheShimCuesTheBundlesPictureOnTheSessionsTime) {
    auto* methods = new RecordingMethods;
    methods->AddRef();
    roRendererFactory2* factory = EnterBundle("Tickmere", methods);
    ASSERT_NE(factory, nullptr);
    auto* group = new roBufferGroup2;
    Register shims;
    {
        // Reference counted: made on the heap and released, as the host does.
        auto* made = new roSourceShimRenderer("roTickmereRenderers", zRecord(), *factory,
                                              static_cast<int>(kMoVideo), *group, shims);
        roSourceShimRenderer& shim = *made;
        ASSERT_NE(shim.PluginRenderer(), nullptr);
        for (long long time : {400000LL, 600000LL}) {
            ro_render_settings settings;
            settings.realTime = time;
            roBuffer2* frame = nullptr;
            shim.CueRenderer2(settings, &frame);
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(frame->DirtiedTime(), time);
            EXPECT_EQ(frame->GetStorage()[1], time < 500000 ? 0x00 : 0xFF); // red byte of A, R, G, B
            frame->Release();
        }
        // The sync test's renderers have no delay to set.
        void* iface = nullptr;
        EXPECT_NE(shim.QueryInterface("roXIAudioLiveDelay", &iface), 0);
        made->Release();
    }
    EXPECT_EQ(shims.created, std::vector<std::string>{"roTickmereRenderers"});
    EXPECT_EQ(shims.deleted, std::vector<std::string>{"roTickmereRenderers"});
    factory->Release();
    group->Release();
    methods->Release();
}

TEST(roPluginHostShimTest, TheAssetsAudioDelayReachesThePluginAudioRenderer) {
    auto* factory = new PushFactory;
    auto* group = new roBufferGroup2;
    Register shims;
    {
        auto* made = new roSourceShimRenderer("pushed", zRecord(), *factory, static_cast<int>(kMoAudio),
                                              *group, shims);
        roSourceShimRenderer& shim = *made;
        ASSERT_NE(factory->made, nullptr);
        void* iface = nullptr;
        ASSERT_EQ(shim.QueryInterface("roXIAudioLiveDelay", &iface), 0);
        ASSERT_NE(iface, nullptr);
        static_cast<roXIAudioLiveDelay*>(iface)->SetAudioDelay(0.1);
        static_cast<roXIAudioLiveDelay*>(iface)->Release();
        EXPECT_DOUBLE_EQ(factory->made->GetAudioDelay(), 0.1);
        EXPECT_EQ(factory->made->RefCount(), 1);
        made->Release();
    }
    factory->Release();
    group->Release();
}

} // namespace
