// The media tab on a real document: segments by media type, the asset chosen
// in the grid put into the selected channel with one undo step, and assets
// removed from the document.
#include "gxse_test_support.h"

#include "bAssetDataSource.h"
#include "gxseMediaGlass.h"

using namespace gxse_test;

namespace {

testing::Environment* const gEnv = testing::AddGlobalTestEnvironment(new BootEnv);

class gxseMediaGlassTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources" / "gxseWindow4.xml"));
        first = rig.AddFile("/m/first.mov", "first.mov");
        second = rig.AddFile("/m/second.mov", "second.mov");
        assets_test::SourceRecipe recipe;
        recipe.renderers.push_back(assets_test::Video());
        rig.factory.mold->Set("cam://1", recipe);
        ASSERT_EQ(rig.assets().AddAsset(assets_test::Describe("capture", "cam://1", "Camera", "cam-1"), &camera,
                                        nullptr, false),
                  0);
        rig.AddLayer(first, 5);
        editor = rig.Open(rig.shotAsset);
        tab = dynamic_cast<gxseMediaGlass*>(editor->TabGlass(gxseWindowGlass4::kMedia));
        ASSERT_NE(tab, nullptr);
    }
    std::vector<int> Listed() {
        std::vector<int> out;
        for (int i = 0; i < tab->Source()->AssetCount(); ++i)
            out.push_back(tab->Source()->AssetIDAtIndex(i));
        return out;
    }
    int Shown() {
        bShot::Channel channel;
        EXPECT_EQ(tab->GetSelectedChannel(channel), 0);
        return channel.AssetID();
    }

    Rig rig;
    int first = 0, second = 0, camera = 0;
    TestEditor* editor = nullptr;
    gxseMediaGlass* tab = nullptr;
};

TEST_F(gxseMediaGlassTest, SegmentsFollowTheMediaTypes) {
    EXPECT_EQ(tab->CurrentSegment(), gxseMediaGlass::kFile) << "the layer shows a file";
    EXPECT_EQ(rig.View("media_seg_file") ? rig.View("media_seg_file")->AsInt32(z4CC("valu"), 0) : 1, 1);
    std::vector<int> files = Listed();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<int>{first, second}));
    int selected = 0;
    ASSERT_EQ(tab->Source()->GetSelectedAssetID(selected), 0);
    EXPECT_EQ(selected, first) << "the channel's asset is selected";
    EXPECT_TRUE(tab->HandleCommand("cmd_media_seg_live"));
    EXPECT_EQ(Listed(), (std::vector<int>{camera}));
    EXPECT_TRUE(tab->HandleCommand("cmd_media_seg_text"));
    EXPECT_TRUE(Listed().empty());
    EXPECT_TRUE(rig.Ghosted("gxse_media_add")) << "titles are not added here";
}

TEST_F(gxseMediaGlassTest, TheChosenAssetPlaysInTheChannel) {
    tab->Source()->SetSelectedAssetID(second);
    editor->HandleCommand("cmd_undo_clear");
    tab->RefreshSelected();
    EXPECT_EQ(Shown(), second);
    EXPECT_EQ(rig.Rows(*editor), (std::vector<std::string>{"second.mov"}));
    tab->HandleCommand("cmd_media_seg_live");
    tab->Source()->SetSelectedAssetID(camera);
    tab->RefreshSelected();
    EXPECT_EQ(Shown(), camera);
    editor->HandleCommand("cmd_undo");
    EXPECT_EQ(Shown(), second) << "one step per choice";
    editor->HandleCommand("cmd_undo");
    EXPECT_EQ(Shown(), first);
}

TEST_F(gxseMediaGlassTest, RemovingTheShownAssetTakesItOutOfTheDocument) {
    tab->Source()->SetSelectedAssetID(first);
    EXPECT_TRUE(tab->HandleCommand("cmd_gxse_media_remove"));
    zRecord record;
    EXPECT_NE(rig.assets().GetAssetInformation(first, record), 0);
    EXPECT_NE(Shown(), first);
    tab->HandleCommand("cmd_media_seg_file");
    EXPECT_EQ(Listed(), (std::vector<int>{second}));
}

} // namespace
