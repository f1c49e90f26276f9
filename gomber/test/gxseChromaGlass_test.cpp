// The chroma key tab on a real document: switching the key on and off for
// the selected source, its configuration shared by every use of the source,
// the sliders stored with one undo step per drag, and the tab hidden when
// the document has no chroma keyer.
#include "gxse_test_support.h"

#include "gxseChromaGlass.h"
#include "ckChromaKey.h"
#include "ckParameters.h"
#include "roChromaKeyAccessor.h"

using namespace gxse_test;

namespace {

testing::Environment* const gEnv = testing::AddGlobalTestEnvironment(new BootEnv);

class gxseChromaGlassTest : public testing::Test {
protected:
    void Build(bool keyer) {
        ASSERT_TRUE(fs::exists(fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources" / "gxseWindow4.xml"));
        if (keyer) {
            assets_test::SourceRecipe recipe;
            recipe.renderers.push_back(assets_test::Video());
            rig.factory.mold->Set("chroma://key", recipe);
            ASSERT_EQ(rig.assets().AddAsset(assets_test::Describe("filter", "chroma://key", "Chroma Key", "chroma key"),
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

    Rig rig;
    int keyerAsset = 0, camera = 0;
    TestEditor* editor = nullptr;
    gxseChromaGlass* tab = nullptr;
};

TEST_F(gxseChromaGlassTest, TheKeyGoesOnAndOffForTheSelectedSource) {
    Build(true);
    EXPECT_FALSE(tab->KeyIsOn());
    EXPECT_TRUE(rig.Ghosted("chroma_controls"));
    Check(true);
    EXPECT_TRUE(tab->KeyIsOn());
    EXPECT_TRUE(Filtered(0));
    EXPECT_FALSE(Filtered(1)) << "only the selected layer";
    EXPECT_FALSE(rig.Ghosted("chroma_controls"));
    const zRecord config = Config();
    zRecord asset;
    ASSERT_EQ(rig.assets().GetAssetInformation(camera, asset), 0);
    EXPECT_STREQ(config.AsCString(z4CC("runi"), ""), asset.AsCString(z4CC("runi"), "?"));
    EXPECT_TRUE(roChromaKeyAccessor(&config).Configured()) << "set up with the defaults";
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

TEST_F(gxseChromaGlassTest, SlidersStoreTheSourcesSharedConfiguration) {
    Build(true);
    Check(true);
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
