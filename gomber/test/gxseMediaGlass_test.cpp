// The media tab on a real document: segments by media type, the asset chosen
// in the grid put into the selected channel with one undo step, and assets
// removed from the document.
#include "gxse_test_support.h"
#include "release_stamps_test_support.h"

#include "bAssetAccessor.h"
#include "bAssetDataSource.h"
#include "bAssetUtils.h"
#include "bVeilRendererMaker.h"
#include "clFontManager.h"
#include "eMenuRecord.h"
#include "ePurse.h"
#include "eResources.h"
#include "gxSourcesManager.h"
#include "gxseMediaGlass.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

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

    // A click on a button of the window, as the toolkit reports it.
    void Click(const char* name) {
        rig.sash->LockWrite();
        eView* view = rig.View(name);
        if (view) view->SetInt32(z4CC("clks"), view->AsInt32(z4CC("clks"), 0) + 1, 1);
        rig.sash->UnlockWrite();
        rig.wm->Drain();
    }
    // A button that runs its command.
    void Press(const char* name) {
        rig.sash->LockWrite();
        if (eView* view = rig.View(name)) view->TouchVariable(z4CC("cmd."), false);
        rig.sash->UnlockWrite();
        rig.wm->Drain();
    }
    // The commands of the items the add button's menu showed last.
    std::vector<std::string> AddMenuCommands() {
        std::vector<std::string> out;
        auto* add = dynamic_cast<orimapp_test::ItemsPopup*>(rig.View("gxse_media_add"));
        if (!add) return out;
        eMenuRecord items(add->shown);
        for (int i = 0; i < items.ItemCount(); ++i)
            out.push_back(items.Item_Command(i));
        return out;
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

TEST_F(gxseMediaGlassTest, TheWindowsRemoveButtonTakesTheSelectedAssetOut) {
    tab->Source()->SetSelectedAssetID(second);
    Press("gxse_media_remove");
    zRecord record;
    EXPECT_NE(rig.assets().GetAssetInformation(second, record), 0) << "the button's command reached the tab";
    EXPECT_EQ(Listed(), (std::vector<int>{first}));
}

// The tab over the application's own resources: their named criteria list what each segment holds.
class gxseMediaGlassShippedCriteriaTest : public gxseMediaGlassTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(AppResources() / "criteria.xml"));
        ASSERT_EQ(resources.SetBasePaths(AppResources().c_str(), AppResources().c_str()), 0);
        kept = rig.app.Purse()->resources;
        rig.app.Purse()->resources = &resources;
        gxseMediaGlassTest::SetUp();
    }
    void TearDown() override { rig.app.Purse()->resources = kept; }
    eResources resources;
    eResources* kept = nullptr;
};

TEST_F(gxseMediaGlassShippedCriteriaTest, EachSegmentListsItsKindOfAsset) {
    ASSERT_NE(rig.basket->Actions(), nullptr);
    zRecord criteria;
    ASSERT_EQ(rig.basket->Actions()->LoadCriteriaByName("gxse_live_criteria", criteria), 0) << "read from the resources";
    const struct {
        const char* command;
        std::vector<int> listed;
    } cases[] = {{"cmd_media_seg_live", {camera}}, {"cmd_media_seg_file", {first, second}}, {"cmd_media_seg_text", {}}};
    for (const auto& c : cases) {
        EXPECT_TRUE(tab->HandleCommand(c.command));
        std::vector<int> listed = Listed();
        std::sort(listed.begin(), listed.end());
        std::vector<int> wanted = c.listed;
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(listed, wanted) << c.command;
    }
}

// The segment buttons of the window choose the segment and show which one is chosen.
TEST_F(gxseMediaGlassTest, TheSegmentButtonsChooseWhatTheGridLists) {
    for (const char* name : {"media_seg_live", "media_seg_file", "media_seg_text"})
        ASSERT_NE(rig.View(name), nullptr) << name;
    Press("media_seg_live");
    EXPECT_EQ(tab->CurrentSegment(), gxseMediaGlass::kLive);
    EXPECT_EQ(Listed(), (std::vector<int>{camera}));
    EXPECT_EQ(rig.View("media_seg_live")->AsInt32(z4CC("valu"), 0), 1);
    EXPECT_EQ(rig.View("media_seg_file")->AsInt32(z4CC("valu"), 1), 0);
    Press("media_seg_text");
    EXPECT_EQ(tab->CurrentSegment(), gxseMediaGlass::kText);
    EXPECT_EQ(rig.View("media_seg_text")->AsInt32(z4CC("valu"), 0), 1);
    EXPECT_EQ(rig.View("media_seg_live")->AsInt32(z4CC("valu"), 1), 0);
}

// The search field narrows the segment's list by name; each segment keeps its own search.
TEST_F(gxseMediaGlassTest, TheSearchFieldNarrowsTheSegmentAndEachSegmentKeepsItsSearch) {
    const auto type = [&](const char* text) {
        rig.sash->LockWrite();
        rig.View("gxse_media_searchfield")->SetCString(z4CC("text"), text, 1);
        rig.sash->UnlockWrite();
        rig.wm->Drain();
    };
    const auto typed = [&] { return std::string(rig.View("gxse_media_searchfield")->AsCString(z4CC("text"), "")); };
    ASSERT_NE(rig.View("gxse_media_searchfield"), nullptr);
    Press("media_seg_file");
    std::vector<int> files = Listed();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<int>{first, second}));
    type("seco");
    EXPECT_EQ(Listed(), (std::vector<int>{second}));
    Press("media_seg_live");
    EXPECT_EQ(Listed(), (std::vector<int>{camera})) << "the live segment has a search of its own";
    EXPECT_EQ(typed(), "");
    Press("media_seg_file");
    EXPECT_EQ(Listed(), (std::vector<int>{second})) << "the file segment's search came back";
    EXPECT_EQ(typed(), "seco");
    type("");
    EXPECT_EQ(Listed().size(), 2u);
}

// The add button pops up what the segment adds: the files' three panels, the live sources of the
// sources manager (a chosen one becomes an asset of the grid), nothing for titles.
TEST_F(gxseMediaGlassTest, TheAddButtonOffersWhatTheSegmentAdds) {
    auto* add = dynamic_cast<orimapp_test::ItemsPopup*>(rig.View("gxse_media_add"));
    ASSERT_NE(add, nullptr) << "the add button pops a menu up";
    Click("gxse_media_add");
    EXPECT_EQ(add->popups, 1);
    EXPECT_EQ(AddMenuCommands(), (std::vector<std::string>{"cmd_add_video", "cmd_add_picture", "cmd_add_music"}));

    gxApp& app = rig.app;
    auto sources = std::make_unique<gxSourcesManager>(&app, nullptr, "");
    tab->SetSourcesManager(sources.get());
    zRecord described;
    described.SetCString(kRoUniqueID, "cam-2");
    described.SetCString("localizedDisplayName", "Hall camera");
    described.SetCString("localizedGroupingName", "Cameras");
    described.SetBool("hasVideo", true);
    ro_source_description source{};
    gxSourcesManager::RecordToDescription(described, source);
    sources->register_source(source, 0, false, nullptr);
    assets_test::SourceRecipe recipe;
    recipe.renderers.push_back(assets_test::Video());
    rig.factory.mold->Set(gxSourcesManager::kAssetURL, recipe);

    Press("media_seg_live");
    Click("gxse_media_add");
    const std::vector<std::string> live = AddMenuCommands();
    const auto item = std::find(live.begin(), live.end(), "cmd_add_source_0");
    ASSERT_NE(item, live.end()) << "the camera is offered";
    ASSERT_EQ(tab->SourceList().ChildCount(), 1);
    EXPECT_STREQ(tab->SourceList().Child(0)->AsCString(z4CC("runi"), ""), "cam-2");
    // The operator picks the camera.
    add->choice = int(item - live.begin());
    Click("gxse_media_add");
    add->choice = -1;
    const int added = rig.assets().FindAssetForUniqueID("cam-2");
    ASSERT_NE(added, 0) << "the chosen source became an asset";
    std::vector<int> listed = Listed();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<int>{camera, added}));
    EXPECT_EQ(Shown(), first) << "adding does not change the channel";
    // Rows that are not in the list, and group commands without a factory, add nothing.
    for (const char* command : {"cmd_add_source_1", "cmd_add_source_x", "cmd_add_grp_no-such-factory"})
        EXPECT_TRUE(tab->HandleCommand(command)) << command;
    EXPECT_EQ(Listed().size(), 2u);

    Press("media_seg_text");
    Click("gxse_media_add");
    EXPECT_TRUE(AddMenuCommands().empty());
    tab->SetSourcesManager(nullptr);
}

// A change of the preferences gives the grid the drawing options of the performance preferences.
TEST_F(gxseMediaGlassTest, PreferenceChangesReachTheGridsOptions) {
    tab->Source()->SetOptions(0x100);
    zRecord prefs;
    tab->Prefs_Changed(prefs);
    EXPECT_EQ(tab->Source()->Options(), bPrefs::Performance::ModifyGridDataSourceOptions(0x100));
    EXPECT_NE(tab->Source()->Options(), 0x100u);
}

// The grid's icon size is kept with the window.
TEST_F(gxseMediaGlassTest, TheIconScaleTravelsWithTheWindowInformation) {
    tab->Source()->SetScale(0.8f);
    zRecord info;
    tab->GetWindowInformation(info);
    EXPECT_FLOAT_EQ(info.AsFloat("media_asset_icon_scale", 0.0f), 0.8f);
    tab->Source()->SetScale(0.3f);
    tab->SetWindowInformation(info);
    EXPECT_FLOAT_EQ(tab->Source()->Scale(), 0.8f);
    tab->SetWindowInformation(zRecord());
    EXPECT_FLOAT_EQ(tab->Source()->Scale(), 0.8f) << "information without the scale leaves it";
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
        gxseMediaGlass* tab = nullptr;
        ASSERT_NO_FATAL_FAILURE(tab = OpenOnRow(row));
        Pick(*tab);
    }
    // The editor on the shot with the layer of that index selected, its media tab showing the texts.
    gxseMediaGlass* OpenOnRow(int row) {
        TestEditor* editor = rig.Open(rig.shotAsset);
        editor->LayerCellClicked((row << 8) | 3);
        auto* tab = dynamic_cast<gxseMediaGlass*>(editor->TabGlass(gxseWindowGlass4::kMedia));
        EXPECT_NE(tab, nullptr);
        if (tab) tab->HandleCommand("cmd_media_seg_text");
        return tab;
    }
    // The operator picks the title template in the tab's grid.
    void Pick(gxseMediaGlass& tab) {
        ASSERT_EQ(tab.Source()->SetSelectedAssetID(layoutAsset), 0) << "the text segment lists the template";
        tab.RefreshSelected();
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

TEST_F(gxseMediaGlassTitleTest, TheNewTitleAndItsPositionReachTheEditorsPreviewAsOneChange) {
    gxseMediaGlass* tab = OpenOnRow(1); // the file's layer
    ASSERT_NE(tab, nullptr);
    ASSERT_NE(tab->TheaterShow(), nullptr);
    bShot::Layer layer;
    bShot::Channel channel;
    ASSERT_EQ(tab->GetSelectedLayer(layer), 0);
    ASSERT_EQ(tab->GetSelectedChannel(channel), 0);
    const int file = channel.AssetID();
    // The editor's preview draws under the show's read lock: it sees the records as
    // they were at the last release of the write lock.
    zTable& table = *tab->TheaterShow()->Theater().Table();
    release_test::ReleaseStamps stamps(table, {layer.EventID(), channel.EventID()});
    Pick(*tab);
    ASSERT_NE(channel.AssetID(), file) << "the layer shows a title now";
    const auto changed = stamps.Take();
    ASSERT_TRUE(changed.byRecord.count(channel.EventID())) << "the channel changed";
    // The title's lines, the new asset and the reset position: one change, not three.
    EXPECT_EQ(changed.unlocked, 0) << "changes made while the preview could read them";
    EXPECT_EQ(changed.releases.size(), 1u) << "the choice reached the preview in " << changed.releases.size()
                                           << " steps";
    EXPECT_FALSE(table.IsWriteLocked());
}

} // namespace
