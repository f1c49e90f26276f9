// The media tab on a real document: segments by media type, the asset chosen
// in the grid put into the selected channel with one undo step, and assets
// removed from the document.
#include "gxse_test_support.h"

#include "bAssetAccessor.h"
#include "bAssetDataSource.h"
#include "bAssetUtils.h"
#include "bVeilRendererMaker.h"
#include "clFontManager.h"
#include "gxseMediaGlass.h"

#include <map>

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

// A title made from its lines: line number and text of each.
zRecord Title(const std::map<int, std::string>& lines) {
    zRecord title("veil_graphic");
    title.SetInt32(z4CC("wdth"), 1280);
    title.SetInt32(z4CC("hght"), 720);
    for (const auto& [number, text] : lines) {
        auto* line = new zRecord("text");
        line->SetInt32(z4CC("txID"), number);
        line->SetCString(z4CC("text"), text.c_str());
        line->SetRect(z4CC("rect"), zRect(0, 100 * number, 1279, 100 * number + 80));
        title.AddChild(line);
    }
    return title;
}

std::map<int, std::string> Lines(const zRecord& title) {
    std::map<int, std::string> lines;
    for (const zRecord* line : title.ChildList())
        lines[line->AsInt32(z4CC("txID"), 0)] = line->AsCString(z4CC("text"), "");
    return lines;
}

// Titles drawn as the program draws them, on a layer of their own over the file's layer.
class gxseMediaGlassTitleTest : public testing::Test {
protected:
    void SetUp() override {
        zRecord model;
        bAssetUtils::create_empty_veil_asset_record(model, kBeMediaTitleTemplate, "headline_template");
        bAssetAccessor(&model).SetName("Headline");
        auto* layout = new zRecord(Title({{1, "Headline"}, {3, "Third"}}));
        layout->SetCString(z4CC("runi"), "headline_template");
        model.AddChild(layout);
        ASSERT_EQ(rig.assets().AddAsset(model, &layoutAsset, nullptr, false), 0);
        const int file = rig.AddFile("/m/first.mov", "first.mov");
        ASSERT_EQ(bAssetUtils::AddEmptyVeilAsset(&rig.assets(), "Lower third", nullptr, &title), 0);
        rig.AddLayer(file, 5);
        rig.AddLayer(title, 15);
        ASSERT_EQ(Channel(1).SetVeilRecord(Title({{1, "Ada Lovelace"}, {2, "Mathematician"}})), 0);
    }
    // Channel A of the layer of that index, bottom first.
    bShot::Channel Channel(int index) {
        bShot shot = rig.Shot();
        shot.SortLayersByZOrder();
        bShot::Layer layer;
        bShot::Channel channel;
        EXPECT_EQ(shot.LayerByIndex(layer, index), 0);
        EXPECT_EQ(layer.ChannelA(channel, false), 0);
        return channel;
    }
    // Opens the editor on the shot with the layer of that index selected (0 the bottom one) and
    // picks the title template in its media tab.
    void ChooseTheTemplate(int row) {
        TestEditor* editor = rig.Open(rig.shotAsset);
        editor->LayerCellClicked((row << 8) | 3);
        auto* tab = dynamic_cast<gxseMediaGlass*>(editor->TabGlass(gxseWindowGlass4::kMedia));
        ASSERT_NE(tab, nullptr);
        tab->HandleCommand("cmd_media_seg_text");
        ASSERT_EQ(tab->Source()->SetSelectedAssetID(layoutAsset), 0) << "the text segment lists the template";
        tab->RefreshSelected();
    }

    clFontManager fonts;
    zList<zString*> noFolders;
    Rig rig{new bVeilRendererMaker(noFolders, &fonts)};
    int layoutAsset = 0, title = 0;
};

TEST_F(gxseMediaGlassTitleTest, ATemplateChosenForATitleTakesItsLinesAndKeepsTheirTexts) {
    ChooseTheTemplate(0); // the top row: the title's layer
    bShot::Channel channel = Channel(1);
    EXPECT_EQ(channel.AssetID(), title) << "the layer keeps its own title, not the template";
    zRecord shown;
    ASSERT_EQ(channel.GetVeilRecord(shown), 0);
    // Line 1 keeps what was typed; line 2, which the template lacks, goes; line 3 is the template's.
    EXPECT_EQ(Lines(shown), (std::map<int, std::string>{{1, "Ada Lovelace"}, {3, "Third"}}));
    EXPECT_STREQ(shown.AsCString(z4CC("runi"), ""), "headline_template");
    // The template itself is left as it was.
    zRecord model;
    ASSERT_EQ(rig.assets().GetAssetSourceRecord(layoutAsset, model, false, 0), 0);
    EXPECT_EQ(Lines(model), (std::map<int, std::string>{{1, "Headline"}, {3, "Third"}}));
}

TEST_F(gxseMediaGlassTitleTest, ATemplateChosenForAFileGivesTheLayerANewTitleOfItsLines) {
    ChooseTheTemplate(1); // the bottom row: the file's layer
    bShot::Channel channel = Channel(0);
    const int made = channel.AssetID();
    EXPECT_NE(made, layoutAsset);
    EXPECT_NE(made, title);
    zRecord info;
    ASSERT_EQ(rig.assets().GetAssetInformation(made, info), 0);
    EXPECT_EQ(bAssetAccessorRO(&info).MediaType(), kBeMediaTitle);
    EXPECT_STREQ(bAssetAccessorRO(&info).Name(), "Headline");
    zRecord shown;
    ASSERT_EQ(channel.GetVeilRecord(shown), 0);
    EXPECT_EQ(Lines(shown), (std::map<int, std::string>{{1, "Headline"}, {3, "Third"}}));
}

} // namespace
