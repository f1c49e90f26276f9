// The chroma key tab on a real document: switching the key on and off for
// the selected source, its configuration shared by every use of the source,
// the sliders stored with one undo step per drag, the key colour and
// encoding taken from a frame the keyer hands back, the keyer's picture
// saved to the Desktop, and the tab hidden when the document has no keyer.
#include "gxse_test_support.h"

#include "gxseChromaGlass.h"
#include "ckChromaKey.h"
#include "ckParameters.h"
#include "ckUtils.h"
#include "roChromaKeyAccessor.h"
#include "roChromaKeyRenderer.h"
#include "zObserverHandler.h"
#include "zPoint.h"

#include <cstdint>

using namespace gxse_test;

namespace {

testing::Environment* const gEnv = testing::AddGlobalTestEnvironment(new BootEnv);

// The keyer as the shot's renderer sees it: it keeps one frame request at a
// time and, when told to (as on its next pass over the source), fills the
// frame with a picture and posts the reply.
class FrameKeyer : public assets_test::TestRenderer, public roXIChromaKey {
public:
    FrameKeyer() : TestRenderer(assets_test::Video(), "chroma://key") {}
    ~FrameKeyer() override {
        if (fFrame) fFrame->Concrete_Release();
    }
    int Concrete_QueryInterface(const char* name, void** out) override {
        if (xCUnknown::CompareInterfaceName(name, "roXIChromaKey"))
            return GetInterface(static_cast<roXIChromaKey*>(this), out);
        return TestRenderer::Concrete_QueryInterface(name, out);
    }
    XCUNKNOWN_FORWARD_IUNKNOWN
    int RequestFrame(roChromaKeyFrame* frame, int observerID, const zRecord& reply) override {
        ++requests;
        if (fFrame || !frame) return -1;
        frame->Concrete_AddRef();
        fFrame = frame;
        fObserver = observerID;
        fReply.Copy(reply, true, true);
        return 0;
    }
    // Fills the pending frame with a picture of 0xAARRGGBB words, one per
    // pixel, given by the pixel's place.
    template <class Paint> void Serve(int width, int height, Paint paint, int rowBytes = 0) {
        ASSERT_NE(fFrame, nullptr) << "no frame was asked for";
        rowBytes = rowBytes ? rowBytes : width * 4;
        ASSERT_EQ(fFrame->fImage.ResizeTo(static_cast<unsigned>(rowBytes * height), 0), 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width && x * 4 + 3 < rowBytes; ++x) {
                const uint32_t word = paint(x, y);
                std::memcpy(fFrame->fImage.GetData() + y * rowBytes + x * 4, &word, 4);
            }
        fFrame->fWidth = width;
        fFrame->fHeight = height;
        fFrame->fRowBytes = rowBytes;
        fFrame->fEncoding = kCkEncodingARGB;
        fFrame->Concrete_Release();
        fFrame = nullptr;
        zObserverHandler::PostNotification(fObserver, new zRecord(fReply), 0);
    }
    int ChromaID() const { return fFrame ? fFrame->fChromaID : 0; }
    const zRecord& Reply() const { return fReply; }

    int requests = 0;

private:
    roChromaKeyFrame* fFrame = nullptr;
    int fObserver = 0;
    zRecord fReply;
};

// Answers the keyer's address with the frame keyer; every other address is
// left to the recipe mold.
class KeyerMold : public roXIFactoryMold, public xCUnknown {
public:
    XCUNKNOWN_FORWARD_IUNKNOWN
    ~KeyerMold() override { keyer->Release(); }
    void Refresh() override {}
    int CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup*, zMetricsXI*,
                       zRecord&, bool* handled, zRecord*) override {
        *handled = std::strcmp(description.AsCString(kBeURL, ""), "chroma://key") == 0;
        if (!*handled) return -1;
        keyer->AddRef();
        out.Append(keyer);
        return 0;
    }
    void InitDescriptions() override {}
    void DoneDescriptions() override {}
    int GetNextDescription(zRecord&) override { return -1; }

    FrameKeyer* keyer = new FrameKeyer;
};

constexpr uint32_t kGreen = 0xFF10C020u, kBlue = 0xFF2020E0u, kRed = 0xFFE02020u;

// The key colour (Cb, Cr) a colour word stands for, as the keyer's own sums give it.
std::pair<float, float> chroma_of(uint32_t word) {
    int cb = 0, cr = 0;
    uint32_t square[4 * 4];
    std::fill(std::begin(square), std::end(square), word);
    ckChromaKey::FindColorForRect(cb, cr, 0, 0, 3, 3, 4, 4, square, 16, kCkEncodingARGB);
    return {static_cast<float>(cb), static_cast<float>(cr)};
}

class gxseChromaGlassTest : public testing::Test {
protected:
    void Build(bool keyer) {
        ASSERT_TRUE(fs::exists(fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources" /
                               "gxseWindow4.xml"));
        if (keyer) {
            ASSERT_EQ(rig.assets().AddAsset(
                          assets_test::Describe("filter", "chroma://key", "Chroma Key", "chroma key"),
                          &keyerAsset, nullptr, false),
                      0);
        }
        camera = rig.AddFile("/m/green.mov", "green.mov");
        rig.AddLayer(camera, 5);
        rig.AddLayer(camera, 15); // the same source twice
        editor = rig.Open(rig.shotAsset);
        tab = dynamic_cast<gxseChromaGlass*>(editor->TabGlass(gxseWindowGlass4::kChroma));
        ASSERT_NE(tab, nullptr);
    }
    void Check(bool on) {
        rig.sash->LockWrite();
        rig.View("chroma_key_active")->SetInt32(z4CC("valu"), on ? 1 : 0);
        rig.sash->UnlockWrite();
        EXPECT_TRUE(tab->HandleCommand("cmd_chroma_key_active"));
        rig.wm->Drain();
    }
    void Slide(const char* view, float value) {
        for (unsigned what : {z4CC("trkB"), z4CC("valu")}) {
            rig.sash->LockWrite();
            if (what == z4CC("valu"))
                rig.View(view)->SetFloat(what, value);
            else
                rig.View(view)->SetInt32(what, 1);
            rig.sash->UnlockWrite();
            rig.wm->Drain();
        }
    }
    bool Filtered(int layerIndex) {
        bShot shot = rig.Shot();
        shot.SortLayersByZOrder();
        bShot::Layer layer;
        bShot::Channel channel;
        EXPECT_EQ(shot.LayerByIndex(layer, layerIndex), 0);
        EXPECT_EQ(layer.ChannelA(channel, false), 0);
        return rig.basket->ShotEditorShow()->HasFilter("chroma key", channel);
    }
    zRecord Config() {
        rig.basket->ShotEditorShow()->LockWrite();
        zRecord* config = tab->Configuration(false);
        zRecord copy;
        if (config) copy.Copy(*config, true, false);
        rig.basket->ShotEditorShow()->UnlockWrite();
        return copy;
    }

    ckParameters Params() {
        const zRecord config = Config();
        ckParameters params;
        ckChromaKey::Param_Defaults(params);
        roChromaKeyAccessor(&config).ToCkParameters(params);
        return params;
    }

    // The factory takes over this reference.
    KeyerMold* molds = new KeyerMold;
    Rig rig{molds};
    int keyerAsset = 0, camera = 0;
    TestEditor* editor = nullptr;
    gxseChromaGlass* tab = nullptr;
};

TEST_F(gxseChromaGlassTest, TheKeyGoesOnAndOffForTheSelectedSource) {
    Build(true);
    EXPECT_FALSE(tab->KeyIsOn());
    EXPECT_TRUE(rig.Ghosted("chroma_controls"));
    EXPECT_FALSE(rig.View("chroma_key_active")->IsGhosted(true)) << "the key can be switched on for a camera";
    Check(true);
    EXPECT_TRUE(tab->KeyIsOn());
    EXPECT_TRUE(Filtered(0));
    EXPECT_FALSE(Filtered(1)) << "only the selected layer";
    EXPECT_FALSE(rig.Ghosted("chroma_controls"));
    const zRecord config = Config();
    zRecord asset;
    ASSERT_EQ(rig.assets().GetAssetInformation(camera, asset), 0);
    EXPECT_STREQ(config.AsCString(z4CC("runi"), ""), asset.AsCString(z4CC("runi"), "?"));
    EXPECT_FALSE(roChromaKeyAccessor(&config).Configured()) << "set up only from a frame of the source";
    EXPECT_EQ(molds->keyer->requests, 1) << "switching an unconfigured key on asks for a frame";
    Check(false);
    EXPECT_FALSE(Filtered(0));
    auto active = [&] {
        const zRecord now = Config();
        ckParameters params;
        ckChromaKey::Param_Defaults(params);
        roChromaKeyAccessor(&now).ToCkParameters(params);
        return params.active;
    };
    EXPECT_FALSE(active());
    editor->HandleCommand("cmd_undo");
    EXPECT_TRUE(active()) << "switching off is one undo step of the configuration";
}

TEST_F(gxseChromaGlassTest, SwitchingOnWithVideoScalingOffWarnsUntilToldNotTo) {
    Build(true);
    EXPECT_FALSE(tab->ScalingWarningDue()) << "video is scaled unless the preference says otherwise";
    rig.app.advanced.SetBool(z4CC("vpPV"), false);
    EXPECT_TRUE(tab->ScalingWarningDue());
    // Switching on with the warning due keeps the key on.
    Check(true);
    EXPECT_TRUE(tab->KeyIsOn());
    // Answered without the box it comes again; with the box, never again.
    tab->WindowModalAlert_Response(static_cast<int>(gxseChromaGlass::kScalingAlert), 1, false);
    EXPECT_TRUE(tab->ScalingWarningDue());
    tab->WindowModalAlert_Response(static_cast<int>(z4CC("othr")), 1, true);
    EXPECT_TRUE(tab->ScalingWarningDue()) << "another alert's box is not this one's";
    tab->WindowModalAlert_Response(static_cast<int>(gxseChromaGlass::kScalingAlert), 1, true);
    EXPECT_FALSE(tab->ScalingWarningDue());
    EXPECT_TRUE(rig.app.GetDialogCheckbox(gxseChromaGlass::kScalingWarningBox));

    // The warning's own window answers with its box the same way.
    rig.app.SetDialogCheckbox(gxseChromaGlass::kScalingWarningBox, false);
    zRecord answer;
    answer.SetInt32(z4CC("bttn"), 1);
    answer.SetBool(z4CC("chk."), false);
    tab->WindowModalCustom_Response(static_cast<int>(gxseChromaGlass::kScalingAlert), answer);
    EXPECT_TRUE(tab->ScalingWarningDue()) << "answered with the box clear";
    answer.SetBool(z4CC("chk."), true);
    tab->WindowModalCustom_Response(static_cast<int>(gxseChromaGlass::kScalingAlert), answer);
    EXPECT_FALSE(tab->ScalingWarningDue()) << "answered with the box ticked";
}

TEST_F(gxseChromaGlassTest, SlidersStoreTheSourcesSharedConfiguration) {
    Build(true);
    Check(true);
    // The keyer's next pass sets the key up.
    molds->keyer->Serve(32, 24, [](int, int) { return kGreen; });
    rig.wm->Drain();
    Slide("chroma_key_cutoff", 0.25f);
    Slide("chroma_luma_threshold_high", 0.5f);
    Slide("chroma_black_clip", 0.1f);
    const zRecord config = Config();
    ckParameters params;
    ckChromaKey::Param_Defaults(params);
    roChromaKeyAccessor(&config).ToCkParameters(params);
    EXPECT_FLOAT_EQ(params.keyCutoff, 2.5f);
    EXPECT_EQ(params.lumaClipHi, 127);
    EXPECT_EQ(params.blackClip, 25);
    EXPECT_TRUE(params.active);
    EXPECT_STREQ(rig.View("chroma_key_cutoff_num")->AsCString(z4CC("titl"), ""), "25");
    EXPECT_STREQ(rig.View("chroma_black_clip_num")->AsCString(z4CC("titl"), ""), "25");
    // The other layer shows the same source: it shows the same configuration.
    editor->LayerCellClicked((0 << 8) | 3);
    EXPECT_NEAR(rig.View("chroma_key_cutoff")->AsFloat(z4CC("valu"), -1), 0.25f, 1e-5);
    EXPECT_FALSE(rig.View("chroma_key_active")->AsInt32(z4CC("valu"), 1)) << "but its own key is off";
    // One drag, one step.
    editor->LayerCellClicked((1 << 8) | 3);
    editor->HandleCommand("cmd_undo");
    const zRecord undone = Config();
    ckChromaKey::Param_Defaults(params);
    roChromaKeyAccessor(&undone).ToCkParameters(params);
    EXPECT_EQ(params.blackClip, 0);
    EXPECT_EQ(params.lumaClipHi, 127);
}

TEST_F(gxseChromaGlassTest, AFrameSetsAnUnconfiguredKeyUpWithTheSourcesColourAndEncoding) {
    Build(true);
    Check(true);
    FrameKeyer& keyer = *molds->keyer;
    ASSERT_EQ(keyer.requests, 1);
    EXPECT_EQ(keyer.Reply().AsInt32(z4CC("valu"), 0), 255);
    EXPECT_EQ(keyer.Reply().AsUInt32(z4CC("what"), 0), unsigned(z4CC("fram")));
    EXPECT_NE(keyer.ChromaID(), 0);
    rig.basket->ShotEditorShow()->LockWrite();
    EXPECT_EQ(keyer.ChromaID(), tab->Configuration(false)->RecordID())
        << "asked for the source's configuration";
    rig.basket->ShotEditorShow()->UnlockWrite();
    // While the request is pending, further requests are dropped.
    EXPECT_TRUE(tab->HandleCommand("cmd_chroma_key_snapshot"));
    EXPECT_TRUE(tab->HandleCommand("cmd_chroma_defaults"));
    EXPECT_EQ(keyer.requests, 1);
    const int stampBefore = Config().AsInt32(z4CC("time"), 0);
    keyer.Serve(64, 48, [](int, int) { return kGreen; });
    rig.wm->Drain();
    EXPECT_FALSE(tab->FramePending());
    const ckParameters params = Params();
    const auto [cb, cr] = chroma_of(kGreen);
    EXPECT_FLOAT_EQ(params.keyCb, cb);
    EXPECT_FLOAT_EQ(params.keyCr, cr);
    EXPECT_LT(params.keyCb, 100.0f) << "green lies low on both chroma axes";
    EXPECT_FLOAT_EQ(params.keyCutoff, 1.3f);
    EXPECT_EQ(params.lumaClipHi, 225);
    EXPECT_EQ(params.blackClip, 0);
    EXPECT_TRUE(params.active);
    EXPECT_EQ(params.sourceEncoding, kCkEncodingARGB);
    const zRecord config = Config();
    EXPECT_TRUE(roChromaKeyAccessor(&config).Configured());
    EXPECT_EQ(config.AsInt32(z4CC("time"), 0), stampBefore + 1) << "the keyer rebuilds its tables";
    EXPECT_TRUE(Filtered(0)) << "the key stays on";
    // Now configured: switching off and on again asks for nothing.
    Check(false);
    Check(true);
    EXPECT_EQ(keyer.requests, 1);
}

TEST_F(gxseChromaGlassTest, KeyingASecondUseOfAKeyedSourceNamesItsConfiguration) {
    Build(true);
    Check(true);
    molds->keyer->Serve(32, 24, [](int, int) { return kGreen; });
    rig.wm->Drain();
    auto configOf = [&](int layerIndex) {
        bShot shot = rig.Shot();
        shot.SortLayersByZOrder();
        bShot::Layer layer;
        bShot::Channel channel;
        EXPECT_EQ(shot.LayerByIndex(layer, layerIndex), 0);
        EXPECT_EQ(layer.ChannelA(channel, false), 0);
        return channel.ChromaKeyConfigID();
    };
    rig.basket->ShotEditorShow()->LockWrite();
    const int config = tab->Configuration(false) ? tab->Configuration(false)->RecordID() : 0;
    rig.basket->ShotEditorShow()->UnlockWrite();
    ASSERT_NE(config, 0);
    EXPECT_EQ(configOf(0), config);
    EXPECT_EQ(configOf(1), 0) << "the other layer is not keyed yet";
    // The other layer shows the same, already keyed source: switching its key
    // on, with no slider moved, must still tell its channel which configuration
    // the keyer is to use, or the keyer has nothing to key it with.
    editor->LayerCellClicked((0 << 8) | 3);
    const int stamp = Config().AsInt32(z4CC("time"), 0);
    Check(true);
    EXPECT_TRUE(Filtered(1));
    EXPECT_EQ(configOf(1), config);
    EXPECT_GT(Config().AsInt32(z4CC("time"), 0), stamp) << "the keyer rebuilds its tables";
    EXPECT_EQ(molds->keyer->requests, 1) << "a configured source asks for no frame";
}

TEST_F(gxseChromaGlassTest, AClickWithClickPicksColourTakesTheColourUnderThePoint) {
    Build(true);
    tab->HandleCommand("cmd_toggle_click_picks_color");
    ASSERT_TRUE(tab->HandlesLiveTracking());
    const zRect view = rig.View("preview_video_view")->Frame();
    const int width = view.right + 1 - view.left, height = view.bottom + 1 - view.top;
    ASSERT_GT(width, 8);
    ASSERT_GT(height, 8);
    // A point in the right half of the preview, where the picture is blue.
    zRecord track;
    track.SetPoint(z4CC("trkP"), zPoint(width * 3 / 4, height / 2));
    track.SetInt32(z4CC("trkB"), 1);
    EXPECT_TRUE(tab->LiveTracking(&track));
    FrameKeyer& keyer = *molds->keyer;
    ASSERT_EQ(keyer.requests, 1);
    EXPECT_EQ(keyer.Reply().AsInt32(z4CC("valu"), 0), 258);
    keyer.Serve(200, 100, [](int x, int) { return x < 100 ? kRed : kBlue; });
    rig.wm->Drain();
    const ckParameters params = Params();
    const auto [cb, cr] = chroma_of(kBlue);
    EXPECT_FLOAT_EQ(params.keyCb, cb);
    EXPECT_FLOAT_EQ(params.keyCr, cr);
    EXPECT_FALSE(params.autoKeyColor) << "a picked colour is the user's";
    EXPECT_EQ(params.sourceEncoding, kCkEncodingARGB);
    EXPECT_EQ(Config().AsInt32(z4CC("ckEw"), 0), 200);
    // With click-picks-colour off the click is left to the editor.
    tab->HandleCommand("cmd_toggle_click_picks_color");
    EXPECT_FALSE(tab->LiveTracking(&track));
    EXPECT_EQ(keyer.requests, 1);
}

TEST_F(gxseChromaGlassTest, ASnapshotIsSavedToTheDesktopUnderTheFirstFreeName) {
    char tmpl[] = "/tmp/gxse_chroma_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path home = tmpl;
    fs::create_directories(home / "Desktop");
    fs::create_directories(home / "config");
    std::ofstream(home / "Desktop" / "HalvaneRawImage_0.ppm") << "taken";
    // The Desktop is found from these; the next cases of the process get theirs back.
    struct Restore {
        std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
        std::string config = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
        ~Restore() {
            setenv("HOME", home.c_str(), 1);
            if (config.empty())
                unsetenv("XDG_CONFIG_HOME");
            else
                setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        }
    } restore;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    Build(true);
    Check(true);
    FrameKeyer& keyer = *molds->keyer;
    keyer.Serve(32, 24, [](int, int) { return kGreen; });
    rig.wm->Drain();
    const ckParameters before = Params();
    const int stamp = Config().AsInt32(z4CC("time"), 0);
    EXPECT_TRUE(tab->HandleCommand("cmd_chroma_key_snapshot"));
    ASSERT_EQ(keyer.requests, 2);
    EXPECT_EQ(keyer.Reply().AsInt32(z4CC("valu"), 0), 512);
    keyer.Serve(32, 24, [](int x, int) { return x < 16 ? kRed : kBlue; });
    rig.wm->Drain();
    const fs::path saved = home / "Desktop" / "HalvaneRawImage_1.ppm";
    ASSERT_TRUE(fs::exists(saved)) << "the next free name";
    const std::string ppm = ReadText(saved);
    const std::string header = "P6\n#.\n32 24\n255\n";
    ASSERT_EQ(ppm.size(), header.size() + 32 * 24 * 3);
    EXPECT_EQ(ppm.substr(0, header.size()), header);
    // The first pixel red, the last blue, as the keyer's writer puts them.
    EXPECT_EQ(static_cast<unsigned char>(ppm[header.size()]), 0xE0);
    EXPECT_EQ(static_cast<unsigned char>(ppm[ppm.size() - 1]), 0xE0);
    EXPECT_EQ(static_cast<unsigned char>(ppm[ppm.size() - 3]), 0x20);
    // A snapshot leaves the key colour, its encoding and the stamp alone.
    const ckParameters after = Params();
    EXPECT_EQ(after.keyCb, before.keyCb);
    EXPECT_EQ(after.keyCr, before.keyCr);
    EXPECT_EQ(after.sourceEncoding, before.sourceEncoding);
    EXPECT_EQ(Config().AsInt32(z4CC("time"), 0), stamp);
    fs::remove_all(home);
}

TEST_F(gxseChromaGlassTest, SnapshotNamesRunOutAtAHundred) {
    char tmpl[] = "/tmp/gxse_names_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    EXPECT_EQ(gxseChromaGlass::SnapshotPath(dir.string(), kCkEncoding422),
              (dir / "HalvaneRawImage_0.yuv").string());
    for (int i = 0; i < 100; ++i)
        std::ofstream(dir / ("HalvaneRawImage_" + std::to_string(i) + ".ppm")) << "x";
    EXPECT_EQ(gxseChromaGlass::SnapshotPath(dir.string(), kCkEncodingARGB), "");
    EXPECT_EQ(gxseChromaGlass::SnapshotPath(dir.string(), kCkEncoding422),
              (dir / "HalvaneRawImage_0.yuv").string());
    fs::remove_all(dir);
}

TEST_F(gxseChromaGlassTest, AFrameWhoseSizesDoNotFitItsBytesIsNotRead) {
    Build(true);
    Check(true);
    // Rows shorter than the width says: the picture is not sampled, the key
    // still gets the defaults and the request is done.
    molds->keyer->Serve(
        64, 48, [](int, int) { return kBlue; }, 16);
    rig.wm->Drain();
    EXPECT_FALSE(tab->FramePending());
    const ckParameters params = Params();
    EXPECT_NEAR(params.keyCb, 98.9007f, 1e-3);
    EXPECT_NEAR(params.keyCr, 91.2211f, 1e-3);
    const zRecord config = Config();
    EXPECT_TRUE(roChromaKeyAccessor(&config).Configured());
}

TEST_F(gxseChromaGlassTest, WithoutAKeyerTheTabOnlySaysSo) {
    Build(false);
    EXPECT_FALSE(rig.View("chroma_key_gui_holder")->IsVisible(false));
    EXPECT_TRUE(rig.View("gpu_no_chroma_key")->IsVisible(false));
    Check(true);
    EXPECT_FALSE(Filtered(0));
    EXPECT_FALSE(tab->HandlesLiveTracking());
    tab->HandleCommand("cmd_toggle_click_picks_color");
    EXPECT_TRUE(tab->HandlesLiveTracking());
}

} // namespace
