// The asset manager dialog over a real document: missing media listed in
// red, a replacement chosen and applied to every shot that used it,
// deletions, pixel sizes, and cancel leaving the document as it was.
#include "gxse_test_support.h"

#include "gxAssetGlassDataSrc.h"
#include "gxAssetManagerGlass.h"

using namespace gxse_test;

namespace {

testing::Environment* const gEnv = testing::AddGlobalTestEnvironment(new BootEnv);

class gxAssetManagerGlassTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources" /
                               "asset_manager_gui.xml"));
        present = rig.AddFile("/m/present.mov", "present.mov");
        other = rig.AddFile("/m/other.mov", "other.mov");
        // A file that cannot be opened any more.
        rig.factory.mold->Set("/m/gone.mov", assets_test::SourceRecipe{{assets_test::Video()}, -1});
        ASSERT_EQ(rig.assets().AddAsset(assets_test::Describe("file", "/m/gone.mov", "gone.mov"), &gone, nullptr, true),
                  0);
        bool linked = true;
        ASSERT_EQ(rig.assets().GetAssetLinkStatus(gone, &linked), 0);
        ASSERT_FALSE(linked);
        rig.AddLayer(gone, 5);
        rig.AddLayer(present, 15);
    }
    gxAssetManagerGlass* Open(unsigned mode) {
        auto* glass = new gxAssetManagerGlass(*rig.basket, 0, mode);
        sash = rig.OpenOther("asset_manager_gui.xml", "asset_manager", glass);
        return glass;
    }
    std::vector<std::string> Rows(gxAssetManagerGlass& glass) {
        std::vector<std::string> out;
        const zRecord& rows = glass.Source().Rows();
        for (int i = 0; i < rows.ChildCount(); ++i)
            out.push_back(rows.Child(i)->AsCString(z4CC("gxDN"), "?"));
        return out;
    }
    void Select(gxAssetManagerGlass& glass, int row) {
        glass.Source().Select_DeselectAll();
        glass.Source().Select_Row(row, true);
        glass.SelectionChanged();
    }
    std::vector<int> ChannelAssets() {
        std::vector<int> out;
        bShot shot = rig.Shot();
        shot.SortLayersByZOrder();
        for (int i = 0; i < shot.LayerCount(); ++i) {
            bShot::Layer layer;
            bShot::Channel channel;
            shot.LayerByIndex(layer, i);
            out.push_back(layer.ChannelA(channel, false) == 0 ? channel.AssetID() : -1);
        }
        return out;
    }
    bool Exists(int asset) {
        zRecord record;
        return rig.assets().GetAssetInformation(asset, record) == 0;
    }
    eView* View(const char* name) { return sash->ViewFindByName(name); }

    Rig rig;
    eSash* sash = nullptr;
    int present = 0, other = 0, gone = 0;
};

TEST_F(gxAssetManagerGlassTest, AMissingFileIsReplacedInEveryShotThatUsedIt) {
    gxAssetManagerGlass* glass = Open(1);
    EXPECT_EQ(Rows(*glass), (std::vector<std::string>{"gone.mov"})) << "only what needs attention";
    EXPECT_TRUE(View("dialog_msg")->IsVisible(false));
    EXPECT_TRUE(View("btn_apply")->IsGhosted(false));
    EXPECT_TRUE(View("asset_popup")->IsGhosted(false)) << "nothing selected";
    // Drawn red.
    glass->Source().Cursor_Set(0, 0);
    const zColor colour = glass->Source().Cursor_GetColor(z4CC("name"), zColor(1, 2, 3, 4));
    EXPECT_EQ(colour.red, 200);
    EXPECT_EQ(colour.green, 0);
    Select(*glass, 0);
    EXPECT_FALSE(View("asset_popup")->IsGhosted(false));
    // The popup offers the media that works.
    std::vector<std::string> offered;
    for (int i = 0; i < glass->ReplacementMenu().ChildCount(); ++i)
        offered.push_back(glass->ReplacementMenu().Child(i)->AsCString(z4CC("cmd."), "---"));
    EXPECT_EQ(offered, (std::vector<std::string>{"cmd_no_media_selected", "---",
                                                 "cmd_asset_mgr_pop_" + std::to_string(present),
                                                 "cmd_asset_mgr_pop_" + std::to_string(other)}));
    EXPECT_TRUE(glass->HandleCommand(("cmd_asset_mgr_pop_" + std::to_string(other)).c_str()));
    EXPECT_EQ(Rows(*glass), (std::vector<std::string>{"gone.mov -> other.mov"}));
    EXPECT_FALSE(View("btn_apply")->IsGhosted(false));
    EXPECT_EQ(ChannelAssets(), (std::vector<int>{gone, present})) << "nothing changes before apply";
    EXPECT_TRUE(glass->HandleCommand("cmd_apply"));
    EXPECT_EQ(ChannelAssets(), (std::vector<int>{other, present}));
    EXPECT_FALSE(Exists(gone)) << "the missing asset is gone";
    EXPECT_TRUE(rig.doc->IsDirty());
}

TEST_F(gxAssetManagerGlassTest, DeletionsAndPixelSizesWaitForApplyAndCancelKeepsEverything) {
    for (const char* last : {"cmd_cancel", "cmd_apply"}) {
        SCOPED_TRACE(last);
        gxAssetManagerGlass* glass = Open(0);
        const std::vector<std::string> all = Rows(*glass);
        ASSERT_EQ(all.size(), 3u);
        EXPECT_EQ(all[0], "gone.mov") << "missing media first";
        // Delete present.mov.
        const auto at = std::find(all.begin(), all.end(), "present.mov") - all.begin();
        Select(*glass, static_cast<int>(at));
        EXPECT_TRUE(glass->HandleCommand("cmd_delete"));
        EXPECT_EQ(Rows(*glass).size(), 2u);
        // A pixel size for other.mov.
        const std::vector<std::string> left = Rows(*glass);
        Select(*glass, static_cast<int>(std::find(left.begin(), left.end(), "other.mov") - left.begin()));
        EXPECT_TRUE(glass->HandleCommand("cmd_capture_square_pixel_size:1280,720"));
        EXPECT_TRUE(glass->HandleCommand("cmd_capture_square_pixel_size:99"));
        EXPECT_TRUE(glass->HandleCommand(last));
        zRecord record;
        if (std::strcmp(last, "cmd_cancel") == 0) {
            EXPECT_TRUE(Exists(present));
            EXPECT_EQ(ChannelAssets(), (std::vector<int>{gone, present}));
            ASSERT_EQ(rig.assets().GetAssetInformation(other, record), 0);
            EXPECT_EQ(record.AsInt32(kBeSquarePixelWidth, 0), 0);
        } else {
            EXPECT_FALSE(Exists(present));
            EXPECT_EQ(ChannelAssets(), (std::vector<int>{gone, 0})) << "no shot refers to the deleted asset";
            ASSERT_EQ(rig.assets().GetAssetInformation(other, record), 0);
            EXPECT_EQ(record.AsInt32(kBeSquarePixelWidth, 0), 1280);
            EXPECT_EQ(record.AsInt32(kBeSquarePixelHeight, 0), 720);
        }
        while (eWindow* w = rig.wm->WindowByIdx(0)) {
            rig.wm->prepare_close(w);
            delete w;
        }
        rig.wm->Drain();
    }
}

TEST_F(gxAssetManagerGlassTest, NewAssetsJoinTheList) {
    gxAssetManagerGlass* glass = Open(0);
    ASSERT_EQ(Rows(*glass).size(), 3u);
    rig.AddFile("/m/late.mov", "late.mov");
    rig.wm->Drain();
    EXPECT_EQ(Rows(*glass).size(), 4u);
    EXPECT_EQ(Rows(*glass).back(), "late.mov");
}

} // namespace
