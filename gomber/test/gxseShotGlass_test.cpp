// What every tab of the shot editor shares: the position popup's codes, the
// selected layer and channel, the live copy of the edited shot and the
// merging of edits into it (through the motion tab), playlist shots and
// removing assets.
#include "gxse_test_support.h"

#include "bAssetAccessor.h"
#include "gxseMotionGlass.h"
#include "soObjectSettings.h"
#include "zRect.h"

using namespace gxse_test;

namespace {

testing::Environment* const gEnv = testing::AddGlobalTestEnvironment(new BootEnv);

TEST(gxseShotGlassPopup, PositionCodesAndPopupEntriesMapBothWays) {
    const int codes[] = {16, 256, 64, 4, 340, 272, 320, 20, 68};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(gxseShotGlass::PositionForPopup(i), codes[i]) << i;
        EXPECT_EQ(gxseShotGlass::PopupIndexForPosition(codes[i]), i) << codes[i];
    }
    for (int index : {-1, 9, 1000})
        EXPECT_EQ(gxseShotGlass::PositionForPopup(index), 340) << index;
    for (int code : {0, 260, 80, 5, -4})
        EXPECT_EQ(gxseShotGlass::PopupIndexForPosition(code), 4) << code;
}

class gxseShotGlassTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources" / "gxseWindow4.xml"));
        a = rig.AddFile("/m/a.mov", "a.mov", true);
        b = rig.AddFile("/m/b.mov", "b.mov");
        rig.AddLayer(a, 5);
        rig.AddLayer(b, 15);
        // A second channel on the bottom layer.
        bShot shot = rig.Shot();
        shot.SortLayersByZOrder();
        bShot::Layer bottom;
        ASSERT_EQ(shot.LayerByIndex(bottom, 0), 0);
        bShot::Channel second;
        ASSERT_TRUE(bottom.AddChannel(second));
        ASSERT_EQ(rig.show().SetAssetToChannel(b, second, 6), 0);
    }
    void GoLive(int masterLayer) {
        bShot shot = rig.Shot();
        bTheaterShow::be_transition_layers go;
        go.layer[0] = {masterLayer, &shot, rig.show().AssetIDForCut(), false};
        ASSERT_EQ(rig.show().Transition(0, 0, go, 0, nullptr), 0);
        ASSERT_EQ(rig.show().OriginalShotIDOnLayer(masterLayer), rig.shotID);
    }
    // The build rectangles of every channel of a shot, layer by layer.
    std::vector<zRect> Builds(bShot& shot) {
        std::vector<zRect> out;
        shot.SortLayersByZOrder();
        for (int l = 0; l < shot.LayerCount(); ++l) {
            bShot::Layer layer;
            shot.LayerByIndex(layer, l);
            bShot::Channel channel;
            for (int c = 0; layer.IterateChannel(channel, c) == 0; ++c) {
                channel.LockRead();
                roMotionSettings motion;
                channel.AssignToMotionSettings(motion);
                out.push_back(motion.GetBuildInOut());
                channel.UnlockRead();
            }
        }
        return out;
    }
    bShot Live(int masterLayer) {
        bShot live;
        EXPECT_EQ(rig.show().GetLiveShot(live, masterLayer), 0);
        return live;
    }
    gxseMotionGlass* Motion(TestEditor* editor) {
        auto* motion = dynamic_cast<gxseMotionGlass*>(editor->TabGlass(gxseWindowGlass4::kMotion));
        EXPECT_NE(motion, nullptr);
        return motion;
    }
    // The user ticks fade and scale for the build-in and picks the top-left entry.
    void EditBuildIn(gxseMotionGlass& motion) {
        const struct {
            const char* view;
            unsigned what;
            int value;
        } edits[] = {{"motion_fade_in", z4CC("valu"), 1}, {"motion_scale_in", z4CC("valu"), 1},
                     {"motion_position_in", z4CC("sele"), 5}};
        for (const auto& e : edits) {
            rig.sash->LockWrite();
            rig.View(e.view)->SetInt32(e.what, e.value);
            rig.sash->UnlockWrite();
            rig.wm->Drain();
        }
        (void)motion;
    }

    Rig rig;
    int a = 0, b = 0;
};

const zRect kDefault{340, 340, 2, 2};

TEST_F(gxseShotGlassTest, TheSelectedLayerAndChannelFollowTheEditorsSelection) {
    TestEditor* editor = rig.Open(rig.shotAsset);
    gxseMotionGlass* tab = Motion(editor);
    ASSERT_NE(tab, nullptr);
    bShot::Channel channel;
    ASSERT_EQ(tab->GetSelectedChannel(channel), 0);
    EXPECT_EQ(channel.AssetID(), a);
    roEventAccessor accessor;
    ASSERT_EQ(tab->GetSelectedEventAccessor(accessor), 0);
    EXPECT_EQ(accessor.EventID(), channel.EventID());
    EXPECT_EQ(accessor.Undo(), &editor->UndoList()) << "changes through it land in the editor's undo list";
    editor->LayerCellClicked((0 << 8) | 3);
    ASSERT_EQ(tab->GetSelectedChannel(channel), 0);
    EXPECT_EQ(channel.AssetID(), b);
    ASSERT_EQ(tab->GetSelectedAccessor(accessor), 0);
    bShot::Layer layer;
    ASSERT_EQ(editor->GetSelectedLayer(layer), 0);
    EXPECT_EQ(accessor.EventID(), layer.EventID());
    // Without layers there is nothing to bind.
    editor->HandleCommand("cmd_gxse_layer_remove");
    editor->HandleCommand("cmd_gxse_layer_remove");
    roEventAccessor unbound;
    EXPECT_LT(tab->GetSelectedEventAccessor(unbound), 0);
    EXPECT_EQ(unbound.EventID(), 0);
    EXPECT_LT(tab->GetSelectedChannel(channel), 0);
}

TEST_F(gxseShotGlassTest, MotionEditsReachTheFirstLiveCopyAtTheSamePlaces) {
    GoLive(kBeMasterLayerNormal);
    GoLive(kBeMasterLayerOverlay);
    TestEditor* editor = rig.Open(rig.shotAsset);
    gxseMotionGlass* motion = Motion(editor);
    ASSERT_NE(motion, nullptr);
    bShot found;
    ASSERT_EQ(motion->FindCurrentShotInLive(found), 0);
    bShot overlay = Live(kBeMasterLayerOverlay), normal = Live(kBeMasterLayerNormal);
    EXPECT_EQ(found.EventID(), overlay.EventID()) << "the overlay layer (1) comes before the normal one (2)";

    EditBuildIn(*motion);
    const zRect edited{272, 340, 10, 2};
    bShot shot = rig.Shot();
    EXPECT_EQ(Builds(shot), (std::vector<zRect>{edited, kDefault, kDefault}));
    EXPECT_EQ(Builds(overlay), (std::vector<zRect>{edited, kDefault, kDefault}));
    EXPECT_EQ(Builds(normal), (std::vector<zRect>{kDefault, kDefault, kDefault})) << "only the first live copy";
    // Each control change is one undo step.
    editor->HandleCommand("cmd_undo");
    EXPECT_EQ(Builds(shot)[0], (zRect{340, 340, 10, 2}));
    EXPECT_EQ(Builds(overlay)[0], edited) << "undo is the editor's own";
    // Fade alone is the default: the value is gone, and from the live copy too.
    editor->HandleCommand("cmd_undo");
    EXPECT_EQ(Builds(shot)[0], kDefault);
    motion->DataToScreen();
    EXPECT_EQ(rig.View("motion_fade_in")->AsInt32(z4CC("valu"), 0), 1);
    EXPECT_EQ(rig.View("motion_scale_in")->AsInt32(z4CC("valu"), 1), 0);
    EXPECT_EQ(rig.View("motion_position_in")->AsInt32(z4CC("sele"), 0), 4);
    motion->ScreenToData(false);
    EXPECT_EQ(Builds(shot)[0], kDefault);
    EXPECT_EQ(Builds(overlay)[0], kDefault);
}

TEST_F(gxseShotGlassTest, MergingSkipsChannelsOfAnotherSourceAndStopsAtTheShorterShot) {
    GoLive(kBeMasterLayerNormal);
    bShot live = Live(kBeMasterLayerNormal);
    live.SortLayersByZOrder();
    // The live copy's second channel plays another source; its top layer has no channel.
    bShot::Layer bottom, topLayer;
    ASSERT_EQ(live.LayerByIndex(bottom, 0), 0);
    bShot::Channel second;
    ASSERT_EQ(bottom.IterateChannel(second, 1), 0);
    second.SetSourceID(second.SourceID() + 77);
    ASSERT_EQ(live.LayerByIndex(topLayer, 1), 0);
    ASSERT_EQ(topLayer.ClearChannels(), 0);
    live.SortLayersByZOrder();

    TestEditor* editor = rig.Open(rig.shotAsset);
    gxseMotionGlass* motion = Motion(editor);
    ASSERT_NE(motion, nullptr);
    EditBuildIn(*motion);
    EXPECT_TRUE(motion->HandleCommand("cmd_apply_to_all"));
    const zRect edited{272, 340, 10, 2};
    bShot shot = rig.Shot();
    EXPECT_EQ(Builds(shot), (std::vector<zRect>{edited, edited, edited})) << "apply to all writes every channel";
    EXPECT_EQ(Builds(live), (std::vector<zRect>{edited, kDefault})) << "second channel skipped, none beyond";
}

TEST_F(gxseShotGlassTest, AShotIsInAPlaylistWhenItsAssetSaysSo) {
    TestEditor* editor = rig.Open(rig.shotAsset);
    gxseMotionGlass* tab = Motion(editor);
    ASSERT_NE(tab, nullptr);
    EXPECT_FALSE(tab->ShotIsInPlaylist());
    for (const char* playlist : {"Morning", ""}) {
        zRecord record;
        ASSERT_EQ(rig.assets().GetAssetInformation(rig.shotAsset, record), 0);
        bAssetAccessor(&record).SetCreatedForPlaylist(playlist);
        ASSERT_EQ(rig.assets().UpdateAssetInformation(rig.shotAsset, record), 0);
        EXPECT_EQ(tab->ShotIsInPlaylist(), *playlist != 0) << playlist;
    }
}

TEST_F(gxseShotGlassTest, RemovingAnAssetTakesItOutOfEveryShotFirst) {
    TestEditor* editor = rig.Open(rig.shotAsset);
    gxseMotionGlass* tab = Motion(editor);
    ASSERT_NE(tab, nullptr);
    tab->RemoveAsset(0);
    tab->RemoveAsset(b);
    zRecord record;
    EXPECT_NE(rig.assets().GetAssetInformation(b, record), 0);
    bShot shot = rig.Shot();
    shot.SortLayersByZOrder();
    for (int l = 0; l < shot.LayerCount(); ++l) {
        bShot::Layer layer;
        shot.LayerByIndex(layer, l);
        bShot::Channel channel;
        for (int c = 0; layer.IterateChannel(channel, c) == 0; ++c)
            EXPECT_NE(channel.AssetID(), b) << l << "/" << c;
    }
    EXPECT_EQ(rig.assets().GetAssetInformation(a, record), 0);
}

} // namespace
