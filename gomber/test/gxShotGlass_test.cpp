// The shot bins of a real document in a window built from the application's
// description: every master layer's bin lists its shots, a selection takes
// the shot into the preview, the bin commands move shots between layers,
// select shots by hot key and step through them, the grow buttons size and
// collapse the bins, and reordering a bin rewrites the document's order.
#include <gtest/gtest.h>

#include "../../orim/test/orimapp_test_support.h"
#include "asset_test_support.h"
#include "HalvaneProcess.h"
#include "release_stamps_test_support.h"
#include "bAssetAccessor.h"
#include "bAssetFilter.h"
#include "gxmState.h"
#include "eResources.h"
#include "bFilterStateAccessor.h"
#include "bAssetGlass.h"
#include "bAssetManager.h"
#include "bAssetUtils.h"
#include "eFilePanel.h"
#include "roAudioSettings.h"
#include "roTheater.h"
#include "bPreviewShow.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "bVeilRendererMaker.h"
#include "clFont.h"
#include "clFontManager.h"
#include "eAppInfo.h"
#include "eDialog.h"
#include "eDragRecord.h"
#include "eFlow.h"
#include "eGridFlow_pi.h"
#include "eMenuRecord.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eView.h"
#include "gxActions.h"
#include "gxApp.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxSourcesManager.h"
#include "gxMediaSystem.h"
#include "gxPlaylistShot.h"
#include "bMediaIcons.h"
#include "gxmAssetDataSource.h"
#include "gxmShotGlass.h"
#include "gxShotUtils.h"
#include "moMediaIDs.h"
#include "roBufferGroup.h"
#include "roEventKeys.h"
#include "roPositionSettings.h"
#include "zBoot.h"
#include "zRecord.h"
#include "zTable.h"
#include "zXML.h"

#include <algorithm>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace assets_test;
using orimapp_test::TestWindow;
using orimapp_test::TestWindowManager;

namespace {

namespace fs = std::filesystem;

const fs::path kDescription =
    fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources" / "gxm_layer_gui.xml";

class ShotBinBootEnv : public testing::Environment {
public:
    void SetUp() override { zBoot::Startup(); }
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gShotBinBootEnv = testing::AddGlobalTestEnvironment(new ShotBinBootEnv);

constexpr unsigned kSelectionChanged = z4CC("selC");
constexpr unsigned kClicks = z4CC("clks");

class BinApp : public gxApp {
public:
    bool LoadPhoenixXML() override { return true; }
    void AddObserverToMainThread(zObserver*) override {}
    void RemoveObserverFromMainThread(zObserver*) override {}
    int OpenDocumentWindow(gxBasket* basket) override {
        basket->SetWindowID(900);
        return 0;
    }
};

// The framework half of the flowing grid, with fixed 60 x 40 cells.
class BinFlow : public eGridFlow_pi {
public:
    using eGridFlow_pi::eGridFlow_pi;
    int QueryInterface(const char* name, void** out) override {
        if (name && std::strcmp(name, "ewGridFlow_XI") == 0) {
            *out = static_cast<eGridFlow_pi*>(this);
            return 0;
        }
        return eGridFlow_pi::QueryInterface(name, out);
    }
    void DrawInsertMark(eOSData&, const zRect&, int) override {}
    void DataSource_DimensionChanged() override { ++layouts; }
    int layouts = 0;
};

eView* MakeFlow(ePurse* purse, const char*, const zRecord& element) {
    return new BinFlow(purse, element);
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The view tree of the description's "gui" element.
std::string gui_of(const std::string& xml) {
    const size_t gui = xml.find("<gui>");
    const size_t end = xml.rfind("</gui>");
    if (gui == std::string::npos || end == std::string::npos) return std::string();
    return xml.substr(gui + 5, end - gui - 5);
}

// The renderer factory of the tests: titles drawn as the program draws them,
// media files from recipes.
struct TitlesAndMedia {
    clFontManager fonts;
    roRendererFactory factory;
    RecipeMold* mold = new RecipeMold;

    TitlesAndMedia() {
        zList<zString*> noFolders;
        factory.InstallRenderer(new bVeilRendererMaker(noFolders, &fonts));
        mold->AddRef();
        factory.InstallRenderer(mold);
    }
    ~TitlesAndMedia() { mold->Release(); }
    TitlesAndMedia(const TitlesAndMedia&) = delete;
    TitlesAndMedia& operator=(const TitlesAndMedia&) = delete;
};

// The bins with their alerts kept instead of shown.
class RecordingBins : public gxmShotGlass {
public:
    using gxmShotGlass::gxmShotGlass;
    std::vector<std::string> alerts;

protected:
    int show_alert(eDialogOptions& options) override {
        alerts.push_back(options.message.Str());
        return 0;
    }
};

class gxShotGlassTest : public testing::Test {
protected:
    void SetUp() override {
        gxDocument::RegisterKeyNames();
        eAppInfo* info = new eAppInfo;
        info->Record().SetCString("documentExtension", "hlvd");
        document = new gxDocument(info);
        info->Release();
        roBufferGroup* group = new roBufferGroup;
        ASSERT_EQ(document->Initialize(group, &rig.factory, nullptr), 0);
        group->Release();
        basket = new gxBasket(purse, media, document, app, app, nullptr);

        // Shots on three layers, in this order.
        normalA = shot(kgxMasterLayerNormal, "/media/a.mov");
        normalB = shot(kgxMasterLayerNormal, "/media/b.mov");
        normalC = shot(kgxMasterLayerNormal, "/media/c.mov");
        title = shot(kgxMasterLayerTitle, "/media/t.png");
        audio = shot(kgxMasterLayerAudio, "/media/s.wav");
        // What the file reader reports of the sound file.
        zRecord tracks;
        tracks.SetInt32(kMoAudioTracks, 1);
        document->AssetManager()->UpdateAssetInformation(
            document->AssetManager()->FindAssetForURL("/media/s.wav"), tracks);

        wm = std::make_unique<TestWindowManager>(&app, app.Purse());
        ASSERT_FALSE(gui_of(read_text(kDescription)).empty()) << kDescription;
        glass = OpenBins(*basket, &window, &sash);
    }
    void TearDown() override {
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm->Drain();
        wm.reset();
        if (basket) basket->Release();
        for (gxBasket* other : others)
            other->Release();
    }
    // A window of bins over the basket's document, built from the application's description.
    RecordingBins* OpenBins(gxBasket& over, TestWindow** windowOut, eSash** sashOut) {
        zRecord description;
        zXML::ParseBuffer(1, &description,
                          "<window name='w'><rect left='0' top='0' width='420' height='600'/></window>");
        auto* made = static_cast<TestWindow*>(wm->NewWindow(description, zRecord(), 0));
        ePhoenix store;
        store.RegisterView("eFlow", eFlow::Factory);
        store.RegisterView("ewGridFlow", MakeFlow);
        for (const char* kind : {"eView", "eButton", "eCheckBox", "eStaticText", "eTextField", "eSlider",
                                 "eScrollView", "eTrackHandle"})
            store.RegisterView(kind, eView::Factory);
        const std::string gui = gui_of(read_text(kDescription));
        eView* top = nullptr;
        EXPECT_EQ(store.NewGUIFromXML(app.Purse(), gui.c_str(), &top), 0);
        auto* bins = new eSash(app.Purse(), wm->SashData(), wm->SashData()->AddSash());
        bins->CreateHierarchy(top);
        wm->MainEventLoop_ObserverHandler()->AddObserver(bins);
        made->InstallSash(bins);
        auto* shots = new RecordingBins(over, "prefs", true);
        made->EmbedGlass(shots);
        wm->Drain();
        if (windowOut) *windowOut = made;
        if (sashOut) *sashOut = bins;
        return shots;
    }
    // Another document, without shots, with its own window of bins.
    struct Other {
        gxDocument* document = nullptr;
        gxBasket* basket = nullptr;
        eSash* sash = nullptr;
        RecordingBins* glass = nullptr;
    };
    Other OpenOther() {
        Other o;
        eAppInfo* info = new eAppInfo;
        info->Record().SetCString("documentExtension", "hlvd");
        o.document = new gxDocument(info);
        info->Release();
        roBufferGroup* group = new roBufferGroup;
        EXPECT_EQ(o.document->Initialize(group, &rig.factory, nullptr), 0);
        group->Release();
        o.basket = new gxBasket(purse, media, o.document, app, app, nullptr);
        others.push_back(o.basket);
        o.glass = OpenBins(*o.basket, nullptr, &o.sash);
        return o;
    }
    // The user sets a view's variable, as a click does, and the window hears of it.
    void UserSets(eSash* in, const char* view, const std::function<void(eView&)>& change) {
        in->LockWrite();
        change(*in->ViewFindByName(view));
        in->UnlockWrite();
        wm->Drain();
    }
    int shot(gx_master_layer layer, const std::string& path) {
        rig.mold->Set(path, SourceRecipe{{path.find(".wav") != std::string::npos ? Audio() : Video()}, 0});
        int asset = 0;
        EXPECT_EQ(document->AddShotWithMedia(layer, path.c_str(), &asset), 0) << path;
        return asset;
    }
    eView* View(const std::string& name) { return sash->ViewFindByName(name.c_str()); }
    gxmAssetDataSource* Bin(int n) {
        gxmShotGlass::MasterLayer* ml = glass->GetValidMasterLayer(n);
        return ml ? ml->source : nullptr;
    }
    std::vector<int> Shots(int n) {
        std::vector<int> out;
        if (gxmAssetDataSource* bin = Bin(n))
            for (int i = 0; i < bin->AssetCount(); ++i)
                out.push_back(bin->AssetIDAtIndex(i));
        return out;
    }
    // The user clicks a shot of a bin: the grid selects it and reports.
    void Click(int bin, int row) {
        Bin(bin)->Select_Row(row, true);
        sash->LockWrite();
        View("gxm_gridflow_" + std::to_string(bin))->SetInt32(kSelectionChanged, ++changes, 1);
        sash->UnlockWrite();
        wm->Drain();
    }
    std::vector<int> OnKey(const char* key) {
        zList<int> mapped;
        document->GetShotAssetsIDForKey(key, mapped);
        std::vector<int> out;
        for (int asset : mapped)
            out.push_back(asset);
        return out;
    }
    int State(int asset) {
        zRecord info;
        document->AssetManager()->GetAssetInformation(asset, info);
        return info.AsInt32(gxmAssetDataSource::kStateKey, -1);
    }
    // The shot asset of the normal layer's preview, or 0.
    int PreviewShotAsset() {
        for (int asset : {normalA, normalB, normalC})
            if (gxShotUtils::ShotIsInPreview(asset, *document)) return asset;
        return 0;
    }
    int LastClicked() {
        zTableAutoLockRead lock(&document->Table());
        const zRecord* record = document->Table().GetRecord(document->LastClickedShotID());
        return record ? record->AsInt32(z4CC("gxSC"), 0) : 0;
    }

    BinApp app;
    ePurse purse;
    TitlesAndMedia rig;
    gxMediaSystem media{nullptr, nullptr, 0};
    gxDocument* document = nullptr;
    gxBasket* basket = nullptr;
    std::unique_ptr<TestWindowManager> wm;
    TestWindow* window = nullptr;
    eSash* sash = nullptr;
    RecordingBins* glass = nullptr;
    std::vector<gxBasket*> others;
    int changes = 0;
    int normalA = 0, normalB = 0, normalC = 0, title = 0, audio = 0;
};

TEST_F(gxShotGlassTest, EachBinListsTheShotsOfItsLayerAndAButtonCell) {
    for (int n = 0; n < gxmShotGlass::kBinCount; ++n)
        ASSERT_NE(glass->GetValidMasterLayer(n), nullptr) << n;
    EXPECT_EQ(glass->GetValidMasterLayer(5), nullptr);
    EXPECT_EQ(Shots(2), (std::vector<int>{normalA, normalB, normalC}));
    EXPECT_EQ(Shots(0), (std::vector<int>{title}));
    EXPECT_EQ(Shots(4), (std::vector<int>{audio}));
    EXPECT_TRUE(Shots(1).empty());
    // The bin button is the last cell; selecting it selects nothing.
    gxmAssetDataSource* normal = Bin(2);
    EXPECT_EQ(normal->RowCount(), 4);
    EXPECT_TRUE(normal->IsRowWidget(3));
    EXPECT_EQ(normal->WidgetForRow(3), glass->GetValidMasterLayer(2)->button);
    EXPECT_EQ(normal->WidgetForRow(2), nullptr);
    normal->Select_Row(1, true);
    normal->Select_Row(3, true);
    EXPECT_EQ(normal->SelectedRow(), -1);
    EXPECT_EQ(View("gxm_gridflow_2")->DragSink(), normal);
    EXPECT_EQ(View("gxm_gridflow_2")->DragSource(), normal);
    // The state words: the audio shot says it has sound.
    EXPECT_EQ(State(normalA), 0);
    EXPECT_EQ(State(audio), gxmAssetDataSource::kStateAudio);
    ASSERT_EQ(Bin(4)->Cursor_Set(0, 0), 0);
    EXPECT_EQ(Bin(4)->Cursor_GetInt32(gxmAssetDataSource::kCellMute, -1), 1);
    EXPECT_EQ(Bin(4)->Cursor_GetInt32(gxmAssetDataSource::kCellGear, -1), 1);
}

TEST_F(gxShotGlassTest, ASelectedShotGoesIntoThePreviewAndLightsGreen) {
    Click(2, 1);
    EXPECT_EQ(glass->ActiveBin(), 2);
    EXPECT_EQ(glass->SelectedLayerID(), kgxMasterLayerNormal);
    EXPECT_EQ(LastClicked(), normalB);
    EXPECT_EQ(document->GetShotOnLayer(kgxMasterLayerNormal, 0), normalB);
    EXPECT_EQ(PreviewShotAsset(), normalB);
    EXPECT_EQ(glass->LastTouchedAssetID(), normalB);

    glass->RefreshShotState();
    EXPECT_EQ(State(normalB), gxmAssetDataSource::kStateInPreview);
    ASSERT_EQ(Bin(2)->Cursor_Set(1, 0), 0);
    EXPECT_EQ(Bin(2)->CalculateLedImage(), gxmAssetDataSource::kLedGreen);
    ASSERT_EQ(Bin(2)->Cursor_Set(0, 0), 0);
    EXPECT_EQ(Bin(2)->CalculateLedImage(), gxmAssetDataSource::kLedNone);

    // Another shot: the first loses its mark; a click in another bin
    // drops this bin's selection.
    Click(2, 2);
    EXPECT_EQ(PreviewShotAsset(), normalC);
    EXPECT_EQ(State(normalB) & gxmAssetDataSource::kStateInPreview, 0);
    Click(0, 0);
    EXPECT_EQ(Bin(2)->SelectedRow(), -1);
    EXPECT_EQ(glass->SelectedLayerID(), kgxMasterLayerTitle);
}

TEST_F(gxShotGlassTest, MovingAShotListsItInTheTargetLayersBin) {
    // Nothing selected: nothing moves, and the menu item says so.
    EXPECT_TRUE(glass->HandleCommand("cmd_shot_move_normal"));
    zRecord item;
    glass->Menu_RebuildItem(item, "menu_MoveToLayer", "cmd_shot_move_text");
    EXPECT_TRUE(eMenuRecord(item).IsDimmed());

    Click(2, 0);
    glass->Menu_RebuildItem(item, "menu_MoveToLayer", "cmd_shot_move_text");
    EXPECT_FALSE(eMenuRecord(item).IsDimmed());
    EXPECT_TRUE(glass->HandleCommand("cmd_shot_move_to_0"));
    EXPECT_EQ(Shots(2), (std::vector<int>{normalB, normalC}));
    EXPECT_EQ(Shots(0), (std::vector<int>{title, normalA}));
    zRecord info;
    document->AssetManager()->GetAssetInformation(normalA, info);
    EXPECT_EQ(bAssetAccessorRO(&info).CreatedForLayer(),
              gxDocument::DocLayerToTheaterLayer(kgxMasterLayerTitle));

    Click(2, 1);
    EXPECT_TRUE(glass->HandleCommand("cmd_shot_move_background"));
    EXPECT_EQ(Shots(3), (std::vector<int>{normalC}));
    // A number that names no layer is swallowed.
    EXPECT_TRUE(glass->HandleCommand("cmd_shot_move_to_x"));
}

TEST_F(gxShotGlassTest, HotKeysSelectTheirShotsOnePerLayer) {
    int touched = normalB;
    glass->SetLastTouchedAssetID(touched);
    EXPECT_TRUE(glass->HandleCommand("cmd_change_shot_key_map_3"));
    touched = title;
    glass->SetLastTouchedAssetID(touched);
    EXPECT_TRUE(glass->HandleCommand("cmd_change_shot_key_map_3"));
    // A second shot of the normal layer takes the key from the first.
    touched = normalC;
    glass->SetLastTouchedAssetID(touched);
    EXPECT_TRUE(glass->HandleCommand("cmd_change_shot_key_map_3"));
    std::vector<int> onKey = OnKey("3");
    EXPECT_EQ(onKey.size(), 2u);
    EXPECT_NE(std::find(onKey.begin(), onKey.end(), title), onKey.end());
    EXPECT_NE(std::find(onKey.begin(), onKey.end(), normalC), onKey.end());

    EXPECT_TRUE(glass->HandleCommand("cmd_shot_select_option_3"));
    EXPECT_EQ(document->GetShotOnLayer(kgxMasterLayerNormal, 0), normalC);
    EXPECT_EQ(document->GetShotOnLayer(kgxMasterLayerTitle, 0), title);
    EXPECT_EQ(PreviewShotAsset(), normalC);

    // Choosing the key again on the same shot removes the mapping.
    EXPECT_TRUE(glass->HandleCommand("cmd_change_shot_key_map_3"));
    EXPECT_EQ(OnKey("3"), std::vector<int>{title});
    EXPECT_TRUE(glass->HandleCommand("cmd_shot_key_unmap_all"));
    EXPECT_TRUE(OnKey("3").empty());
}

TEST_F(gxShotGlassTest, NextAndPreviousShotWrapAroundTheLayer) {
    bAssetGlass* grid = glass->AssetGlass();
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(glass->GridFlow(), nullptr);
    std::vector<int> listed;
    for (int i = 0; i < glass->Filter()->CountAssets(); ++i)
        listed.push_back(glass->Filter()->AssetAt(i));
    ASSERT_EQ(listed, (std::vector<int>{normalA, normalB, normalC}));
    ASSERT_EQ(grid->SetSelectedAssetID(normalC), 0);
    const struct {
        const char* command;
        int expected;
    } steps[] = {{"cmd_next_shot", normalA},
                 {"cmd_next_shot", normalB},
                 {"cmd_prev_shot", normalA},
                 {"cmd_prev_shot", normalC}};
    for (const auto& s : steps) {
        EXPECT_TRUE(glass->HandleCommand(s.command));
        int selected = 0;
        EXPECT_EQ(grid->GetSelectedAssetID(selected), 0);
        EXPECT_EQ(selected, s.expected) << s.command;
    }
}

TEST_F(gxShotGlassTest, BadgesShowDurationsAndAreDrawnAgainOnlyWhenTheyMust) {
    constexpr long long kSecond = 1000000;
    const struct {
        long long duration;
        bool playlist;
        const char* text;
    } texts[] = {
        {(59 * 60 + 59) * kSecond, false, "59:59"},
        {3600 * kSecond, false, "01:00:00"},
        {3599999999LL, false, "59:59"},
        {0, false, "00:00"},
        {-1, true, "--:--:--"},
        {-1, false, ""},
    };
    for (const auto& t : texts) {
        zString text;
        gxmAssetDataSource::FormatDuration(t.duration, t.playlist, text);
        EXPECT_STREQ(text.Str(), t.text) << t.duration;
    }

    // The normal bin's shots in a source that has icons to size its badges by; the first has a hot key.
    bMediaIcons icons;
    gxmAssetDataSource source(*basket, purse, *document->AssetManager(), &icons, nullptr);
    source.SetFilter(Bin(2)->Filter());
    gxmAssetDataSource* normal = &source;
    ASSERT_EQ(normal->AssetIDAtIndex(0), normalA);
    ASSERT_TRUE(document->MapShotAssetIDToKey("1", normalA));
    normal->SetScale(0.75f);
    const auto draw_both = [&] {
        EXPECT_NE(normal->GenerateBadge(0), nullptr);
        EXPECT_NE(normal->GenerateBadge(1), nullptr);
        return normal->BadgesDrawn();
    };
    EXPECT_EQ(draw_both(), 2);
    EXPECT_EQ(draw_both(), 2) << "kept while nothing changed";
    EXPECT_EQ(normal->GenerateBadge(3), nullptr) << "no shot, no badge";
    const struct Step {
        const char* what;
        float scale;
        int drawn;
    } steps[] = {
        {"larger on the same side of 0.6: only the shot with a key", 1.25f, 3},
        {"across 0.6: both", 0.5f, 5},
        {"back across 0.6: both", 0.75f, 7},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        normal->SetScale(step.scale);
        EXPECT_EQ(draw_both(), step.drawn);
    }
    ASSERT_TRUE(document->RemoveShotAssetIDFromKey("1", normalA));
    EXPECT_EQ(draw_both(), 8) << "the key went away";
}

TEST_F(gxShotGlassTest, GrowButtonsStepTheScaleAndCollapseTheBin) {
    const struct {
        int step;
        float from, to;
    } bumps[] = {{1, 2.0f, 2.0f}, {-1, 0.5f, 0.0f}, {1, 1.0f, 1.25f}, {-1, 1.0f, 0.5f},
                 {1, 0.1f, 0.5f}, {1, 0.6f, 0.75f}, {-1, 0.0f, 0.0f}};
    for (const auto& b : bumps)
        EXPECT_FLOAT_EQ(gxmShotGlass::BumpScale(b.step, b.from), b.to) << b.step << " from " << b.from;

    gxmAssetDataSource* normal = Bin(2);
    normal->SetScale(0.5f);
    EXPECT_TRUE(glass->HandleCommand("cmd_bin_grow_layer_down_2"));
    EXPECT_FLOAT_EQ(normal->Scale(), 0.1f);
    EXPECT_FALSE(View("gxm_gridflow_2")->IsVisible(false));
    EXPECT_TRUE(View("bin_empty_gridflow_2")->IsVisible(false));
    EXPECT_FALSE(View("bin_number_2")->IsVisible(false));
    EXPECT_STREQ(View("bin_grow_layer_up_2")->AsCString(z4CC("icon"), ""), "bin_grow_layer_hidden.png");
    float stored = 0;
    ASSERT_EQ(document->GetLayerScale(kgxMasterLayerNormal, &stored), 0);
    EXPECT_FLOAT_EQ(stored, 0.1f);

    EXPECT_TRUE(glass->HandleCommand("cmd_bin_grow_layer_up_2"));
    EXPECT_FLOAT_EQ(normal->Scale(), 0.5f);
    EXPECT_TRUE(View("gxm_gridflow_2")->IsVisible(false));
    EXPECT_TRUE(View("bin_number_2")->IsVisible(false));
    EXPECT_STREQ(View("bin_grow_layer_up_2")->AsCString(z4CC("icon"), ""), "bin_grow_layer_up.png");

    // A layer window keeps only its own bin open.
    glass->CloseAllLayersExceptLayer(kgxMasterLayerAudio);
    for (int n = 0; n < 4; ++n)
        EXPECT_TRUE(View("bin_empty_gridflow_" + std::to_string(n))->IsVisible(false)) << n;
    EXPECT_FALSE(View("bin_empty_gridflow_4")->IsVisible(false));
}

TEST_F(gxShotGlassTest, ContextMenusOfABin) {
    // With the glass as owner: the hot keys and the shot items.
    ASSERT_EQ(Bin(2)->Cursor_Set(0, 0), 0);
    zRecord menu;
    EXPECT_EQ(Bin(2)->Cursor_GetContextMenu(menu), 0);
    eMenuRecord items(menu);
    std::vector<std::string> commands;
    for (int i = 0; i < items.ItemCount(); ++i)
        commands.push_back(items.Item_Command(i));
    ASSERT_GE(items.ItemCount(), 9);
    EXPECT_EQ(std::string(items.Item_Title(0)), "bin_change_source");
    EXPECT_EQ(std::string(items.Item_Title(1)), "bin_change_audio");
    EXPECT_EQ(std::string(items.Item_Title(2)), "bin_change_template");
    EXPECT_EQ(std::string(items.Item_Title(3)), "---");
    EXPECT_EQ(std::string(items.Item_Title(4)), "bin_key_shot_map");
    // Ten keys, a separator and the item that clears every key.
    eMenuRecord keys(*menu.Child(4));
    ASSERT_EQ(keys.ItemCount(), 12);
    EXPECT_STREQ(keys.Item_Command(0), "cmd_change_shot_key_map_1");
    EXPECT_STREQ(keys.Item_Command(9), "cmd_change_shot_key_map_0");
    EXPECT_STREQ(keys.Item_Command(11), "cmd_shot_key_unmap_all");
    // The audio submenu offers the sound file on disk last.
    eMenuRecord sound(*menu.Child(1));
    EXPECT_STREQ(sound.Item_Command(sound.ItemCount() - 1), "cmd_add_sound_file");
    EXPECT_NE(std::find(commands.begin(), commands.end(), "cmd_shot_delete_touched"), commands.end());
    EXPECT_EQ(glass->LastTouchedAssetID(), normalA);
    // On the button cell there is no menu.
    ASSERT_EQ(Bin(2)->Cursor_Set(3, 0), 0);
    zRecord none;
    EXPECT_EQ(Bin(2)->Cursor_GetContextMenu(none), -1);

    // Without an owner the source builds its own, with the layers to move to.
    gxmAssetDataSource own(*basket, purse, *document->AssetManager(), nullptr, nullptr);
    own.SetFilter(glass->GetValidMasterLayer(2)->filter);
    ASSERT_EQ(own.Cursor_Set(0, 0), 0);
    zRecord plain;
    EXPECT_EQ(own.Cursor_GetContextMenu(plain), 0);
    eMenuRecord built(plain);
    ASSERT_EQ(built.ItemCount(), 8);
    EXPECT_STREQ(built.Item_Command(0), "cmd_shot_edit");
    EXPECT_STREQ(built.Item_Title(3), "---");
    EXPECT_STREQ(built.Item_Command(5), "cmd_shot_delete");
    EXPECT_STREQ(built.Item_Title(7), "menu_MoveToLayer");
    eMenuRecord layers(*plain.Child(7));
    ASSERT_EQ(layers.ItemCount(), 5);
    zString name;
    document->GetLayerName(kgxMasterLayerUnderlay, name);
    EXPECT_STREQ(layers.Item_Title(3), name.Str());
    EXPECT_STREQ(layers.Item_Command(3), "cmd_shot_move_to_3");
}

TEST_F(gxShotGlassTest, TheChangeSourceMenuFollowsTheShotsTemplateTags) {
    const struct {
        std::vector<int> tags;
        int submenus;
        const char* swap;
    } cases[] = {
        {{2}, 0, nullptr}, {{1, 3}, 2, "cmd_swap_sources_1_3"}, {{1, 2, 3}, 3, nullptr}, {{}, 0, nullptr}};
    for (const auto& c : cases) {
        const int asset = shot(kgxMasterLayerOverlay, "/media/tags" + std::to_string(c.tags.size()) + ".mov");
        bShot s;
        ASSERT_EQ(bShotUtils::GetShotForShotAssetID(*document->LiveShow(), asset, s), 0);
        // The media's layer becomes the first tagged source; more layers show it too.
        for (size_t i = 0; i < c.tags.size(); ++i) {
            bShot::Layer layer;
            if (i == 0) {
                ASSERT_EQ(s.LayerByIndex(layer, 0), 0);
            } else {
                ASSERT_EQ(s.CreateLayer(layer), 0);
                bShot::Channel channel;
                ASSERT_EQ(layer.ChannelA(channel, true), 0);
                ASSERT_EQ(document->LiveShow()->SetAssetToChannel(
                              document->AssetManager()->FindAssetForURL("/media/a.mov"), channel, 6),
                          0);
            }
            layer.SetTemplateTag(c.tags[i]);
        }
        if (c.tags.empty()) {
            bShot::Layer layer;
            ASSERT_EQ(s.LayerByIndex(layer, 0), 0);
            layer.SetTemplateTag(0);
        }
        zRecord menu;
        glass->buildChangeShotImagePopup(s, menu);
        eMenuRecord items(menu);
        int submenus = 0;
        for (const zRecord* item : menu.ChildList())
            submenus += item->ChildCount() > 0 ? 1 : 0;
        EXPECT_EQ(submenus, c.submenus) << c.tags.size();
        const char* last = items.Item_Command(items.ItemCount() - 1);
        if (c.swap) {
            EXPECT_STREQ(last, c.swap);
        } else if (c.tags.size() == 1) {
            // One source: a dimmed header, a separator, then its pictures.
            EXPECT_TRUE(items.Item_Dimmed(0));
            EXPECT_STREQ(items.Item_Title(1), "---");
            EXPECT_EQ(std::string(last).rfind("cmd_add_mov_for_tag_2", 0), 0u) << last;
        } else if (c.tags.empty()) {
            ASSERT_EQ(items.ItemCount(), 1);
            EXPECT_TRUE(items.Item_Dimmed(0));
        } else {
            EXPECT_EQ(std::string(last).rfind("cmd_swap_sources_", 0), std::string::npos) << last;
        }
    }
    // The shot commands are dimmed while no shot is selected.
    zRecord item;
    glass->Menu_RebuildItem(item, "menu_shot", "cmd_shot_rename");
    EXPECT_TRUE(eMenuRecord(item).IsDimmed());
    Click(2, 0);
    glass->Menu_RebuildItem(item, "menu_shot", "cmd_shot_rename");
    EXPECT_FALSE(eMenuRecord(item).IsDimmed());
}

TEST_F(gxShotGlassTest, SwappingTwoSourcesReachesTheShowsReadersAsOneChange) {
    bTheaterShow& show = *document->LiveShow();
    bShot s;
    ASSERT_EQ(bShotUtils::GetShotForShotAssetID(show, normalA, s), 0);
    const int clipA = document->AssetManager()->FindAssetForURL("/media/a.mov");
    const int clipB = document->AssetManager()->FindAssetForURL("/media/b.mov");
    // Source 1 shows a.mov, source 2 (a second layer) shows b.mov.
    bShot::Layer first, second;
    bShot::Channel one, two;
    ASSERT_EQ(s.LayerByIndex(first, 0), 0);
    first.SetTemplateTag(1);
    ASSERT_EQ(s.CreateLayer(second), 0);
    ASSERT_EQ(second.ChannelA(two, true), 0);
    ASSERT_EQ(show.SetAssetToChannel(clipB, two, 6), 0);
    second.SetTemplateTag(2);
    ASSERT_EQ(first.ChannelA(one, false), 0);
    ASSERT_EQ(one.AssetID(), clipA);

    // The operator picks the swap from the shot's context menu.
    zRecord menu;
    ASSERT_EQ(glass->GetContextualAssetID(normalA, menu, true), 0);
    std::string swap;
    std::function<void(const zRecord&)> find = [&](const zRecord& items) {
        eMenuRecord m(const_cast<zRecord&>(items));
        for (int i = 0; i < m.ItemCount(); ++i)
            if (const char* command = m.Item_Command(i))
                if (std::string(command).rfind("cmd_swap_sources_", 0) == 0) swap = command;
        for (const zRecord* child : items.ChildList())
            find(*child);
    };
    find(menu);
    ASSERT_EQ(swap, "cmd_swap_sources_1_2");

    // A reader of the show (a frame being drawn) sees the records as the writer
    // left them when it last let go of the lock: both channels must change
    // within one hold, or a frame in between shows one source twice.
    zTable& table = *document->Theater()->Table();
    release_test::ReleaseStamps stamps(table, {one.EventID(), two.EventID()});
    EXPECT_TRUE(glass->HandleCommand(swap.c_str()));
    const auto changed = stamps.Take();
    ASSERT_TRUE(changed.byRecord.count(one.EventID()) && changed.byRecord.count(two.EventID()))
        << "both channels changed";
    EXPECT_EQ(changed.unlocked, 0) << "changes made while readers could read them";
    EXPECT_EQ(changed.releases.size(), 1u) << "the channels changed in separate holds of the lock";
    EXPECT_FALSE(table.IsWriteLocked());
    EXPECT_EQ(one.AssetID(), clipB);
    EXPECT_EQ(two.AssetID(), clipA);
    EXPECT_TRUE(document->IsDirty());

    // A tag the shot lacks changes nothing.
    EXPECT_TRUE(glass->HandleCommand("cmd_swap_sources_1_3"));
    EXPECT_EQ(one.AssetID(), clipB);
    EXPECT_EQ(two.AssetID(), clipA);
}

TEST_F(gxShotGlassTest, ReorderingABinRewritesTheDocumentsOrder) {
    gxmAssetDataSource* normal = Bin(2);
    const unsigned key = gxmAssetDataSource::SortKeyForLayer(kgxMasterLayerNormal);
    EXPECT_EQ(key, z4CC("vsNm"));
    normal->SelectDrag_Row(2);
    EXPECT_EQ(normal->Drag_DropReorder(key, 0), 0);
    EXPECT_EQ(Shots(2), (std::vector<int>{normalC, normalA, normalB}));
    zRecord info;
    document->AssetManager()->GetAssetInformation(normalC, info);
    EXPECT_EQ(info.AsInt32(key, -1), 0);
    // The order is the document's: a new data source over the same layer sees it.
    normal->Filter_Resort();
    EXPECT_EQ(Shots(2), (std::vector<int>{normalC, normalA, normalB}));
    const struct {
        gx_master_layer layer;
        const char* key;
    } keys[] = {{kgxMasterLayerTitle, "vsTx"},    {kgxMasterLayerOverlay, "vsOv"},
                {kgxMasterLayerUnderlay, "vsUn"}, {kgxMasterLayerAudio, "vsAu"},
                {kgxMasterLayerShow8, "vsAu"},    {kgxMasterLayerLiveAudio, "vsNm"}};
    for (const auto& k : keys)
        EXPECT_EQ(gxmAssetDataSource::SortKeyForLayer(k.layer),
                  z4CC(*reinterpret_cast<const char(*)[5]>(k.key)));
}

TEST_F(gxShotGlassTest, LayerButtonsSelectTheirLayer) {
    const int overlayButton = View("gxm_master_layer_1")->RecordID();
    zRecord message;
    message.set_id(overlayButton);
    zRecord click;
    click.SetInt32(kClicks, 1);
    glass->handle_LayerClick(kClicks, &message, &click, nullptr);
    EXPECT_EQ(glass->SelectedLayerID(), kgxMasterLayerOverlay);
    // Any other view selects the normal layer.
    message.set_id(View("bin_number_3")->RecordID());
    glass->handle_LayerClick(kClicks, &message, &click, nullptr);
    EXPECT_EQ(glass->SelectedLayerID(), kgxMasterLayerNormal);
}

TEST_F(gxShotGlassTest, LayerVisibilityFollowsTheMenuAndTheCheckBox) {
    eView* box = View("gxm_master_layer_cb_2");
    ASSERT_TRUE(box->AsBool(z4CC("valu"), false));
    // From the menu: the box still shows visible, so the layer is hidden.
    EXPECT_TRUE(glass->HandleCommand("cmd_main_layer_2"));
    EXPECT_FALSE(box->AsBool(z4CC("valu"), true));
    bool visible = true;
    ASSERT_EQ(document->GetLayerVisibility(kgxMasterLayerNormal, &visible), 0);
    EXPECT_FALSE(visible);
    // From the box, which the click already turned on again.
    box->SetBool(z4CC("valu"), true);
    EXPECT_TRUE(glass->HandleCommand("cmd_main_layer_2"));
    EXPECT_TRUE(box->AsBool(z4CC("valu"), false));
    ASSERT_EQ(document->GetLayerVisibility(kgxMasterLayerNormal, &visible), 0);
    EXPECT_TRUE(visible);
    // A number beyond the layers makes the normal layer visible.
    document->SetLayerVisibility(kgxMasterLayerNormal, false);
    EXPECT_TRUE(glass->HandleCommand("cmd_main_layer_9"));
    ASSERT_EQ(document->GetLayerVisibility(kgxMasterLayerNormal, &visible), 0);
    EXPECT_TRUE(visible);
}

TEST_F(gxShotGlassTest, LayerBoxesActOnTheirOwnDocumentWhicheverWindowWasUsedLast) {
    constexpr unsigned kValue = z4CC("valu");
    auto visible = [](gxDocument* d, gx_master_layer layer) {
        bool shown = true;
        EXPECT_EQ(d->GetLayerVisibility(layer, &shown), 0);
        return shown;
    };
    auto click = [&](eSash* in, const char* box, bool value) {
        UserSets(in, box, [&](eView& v) { v.SetBool(kValue, value); });
    };
    // This document's normal layer hidden from the menu.
    EXPECT_TRUE(glass->HandleCommand("cmd_main_layer_2"));
    ASSERT_FALSE(visible(document, kgxMasterLayerNormal));

    // Another document's box clicked off: its layer goes, and its box stays off.
    Other other = OpenOther();
    click(other.sash, "gxm_master_layer_cb_2", false);
    EXPECT_TRUE(other.glass->HandleCommand("cmd_main_layer_2"));
    EXPECT_FALSE(visible(other.document, kgxMasterLayerNormal));
    EXPECT_FALSE(other.sash->ViewFindByName("gxm_master_layer_cb_2")->AsBool(kValue, true));
    EXPECT_FALSE(visible(document, kgxMasterLayerNormal)) << "the first document is left alone";

    // A second window of the first document follows it; its box, clicked on, shows the layer.
    eSash* second = nullptr;
    RecordingBins* layerWindow = OpenBins(*basket, nullptr, &second);
    ASSERT_FALSE(second->ViewFindByName("gxm_master_layer_cb_2")->AsBool(kValue, true));
    click(second, "gxm_master_layer_cb_2", true);
    EXPECT_TRUE(layerWindow->HandleCommand("cmd_main_layer_2"));
    wm->Drain();
    EXPECT_TRUE(visible(document, kgxMasterLayerNormal));
    EXPECT_TRUE(second->ViewFindByName("gxm_master_layer_cb_2")->AsBool(kValue, false));
    EXPECT_TRUE(View("gxm_master_layer_cb_2")->AsBool(kValue, false)) << "the first window's box follows";
}

TEST_F(gxShotGlassTest, ALayerCheckBoxOfTheWindowShowsOrHidesItsLayerAndTheDocumentKeepsIt) {
    Click(2, 0); // a shot of the normal layer in preview
    ASSERT_TRUE(basket->Actions()->GetLayerVisiblity(kgxMasterLayerNormal, gxActions::kViewPreview));
    // A box naming the normal layer ("layer" 2, the preview), clicked off.
    UserSets(sash, "bin_number_2", [](eView& box) {
        box.SetInt32("layer", 2);
        box.SetInt32("live", 0);
        box.SetBool(z4CC("valu"), false);
        box.SetCString(z4CC("cmd."), "cmd_gxm_layer_vis", 1);
    });
    EXPECT_FALSE(basket->Actions()->GetLayerVisiblity(kgxMasterLayerNormal, gxActions::kViewPreview));
    bool kept = true;
    ASSERT_EQ(document->GetLayerVisibility(kgxMasterLayerNormal, &kept), 0);
    EXPECT_FALSE(kept);
    EXPECT_FALSE(View("gxm_master_layer_cb_2")->AsBool(z4CC("valu"), true));
    for (gx_master_layer other : {kgxMasterLayerTitle, kgxMasterLayerOverlay, kgxMasterLayerAudio}) {
        ASSERT_EQ(document->GetLayerVisibility(other, &kept), 0);
        EXPECT_TRUE(kept) << other;
    }
}

TEST_F(gxShotGlassTest, ALayersListOfShotsLeavesOutTheMembersOfPlaylists) {
    std::unique_ptr<gxPlaylistShot> playlist(gxmAssetDataSource::CreateNewPlaylistShot(
        *basket, gxDocument::DocLayerToTheaterLayer(kgxMasterLayerNormal), "Set"));
    ASSERT_TRUE(playlist);
    ASSERT_EQ(playlist->AddShotAssetToPlaylist(normalA), 0);
    wm->Drain();
    glass->select_layer(kgxMasterLayerNormal);
    std::vector<int> listed;
    for (int i = 0, n = glass->Filter()->CountAssets(); i < n; ++i)
        listed.push_back(glass->Filter()->AssetAt(i));
    std::sort(listed.begin(), listed.end());
    std::vector<int> wanted{normalB, normalC, playlist->AssetID()};
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(listed, wanted);
}

TEST_F(gxShotGlassTest, APlaylistsContextMenuOffersNoChangesButItsHotKeysAndShotItems) {
    std::unique_ptr<gxPlaylistShot> playlist(gxmAssetDataSource::CreateNewPlaylistShot(
        *basket, gxDocument::DocLayerToTheaterLayer(kgxMasterLayerNormal), "Set"));
    ASSERT_TRUE(playlist);
    ASSERT_EQ(playlist->AddShotAssetToPlaylist(normalA), 0);
    wm->Drain();
    zRecord menu;
    ASSERT_EQ(glass->GetContextualAssetID(playlist->AssetID(), menu, true), 0);
    EXPECT_EQ(glass->LastTouchedAssetID(), playlist->AssetID());
    eMenuRecord items(menu);
    std::vector<std::string> titles;
    for (int i = 0; i < items.ItemCount(); ++i)
        titles.emplace_back(items.Item_Title(i));
    EXPECT_EQ(titles, (std::vector<std::string>{"bin_key_shot_map", "---", "menu_EditShot", "menu_RenameShot",
                                                "menu_DuplicateShot", "menu_DeleteShot"}));
}

TEST_F(gxShotGlassTest, WithoutTheCompanionPlugInItsPopupOffersToLaunchTheProgram) {
    // No plug-in of the companion is loaded. The program itself is not
    // running unless another test on this machine has one on its port.
    const bool running = halvane_test::CanConnectLoopback(7272);
    zRecord menu;
    glass->buildGlimmerpostPopup(menu, false);
    eMenuRecord items(menu);
    ASSERT_EQ(items.ItemCount(), 2);
    if (running) {
        EXPECT_STREQ(items.Item_Title(0), "p_glimmerpost_running");
        EXPECT_TRUE(items.Item_Dimmed(0));
    } else {
        EXPECT_STREQ(items.Item_Title(0), "p_launch_glimmerpost");
        EXPECT_STREQ(items.Item_Command(0), "cmd_launch_glimmerpost");
        EXPECT_FALSE(items.Item_Dimmed(0));
    }
    EXPECT_STREQ(items.Item_Command(1), "cmd_new_glimmerpost");
    EXPECT_STRNE(items.Item_Title(1), "---") << "no separator without companion sources";
}

TEST_F(gxShotGlassTest, EachLayersFilterTakesItsPopupFromTheApplicationsFilters) {
    char tmpl[] = "/tmp/gxshotglass_filters_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    std::ofstream(dir / "filters.xml") << "<filters><group>"
                                          "<entry name='shot_text'><item name='Titles'/></entry>"
                                          "<entry name='shot_overlay'/><entry name='shot_normal'/>"
                                          "<entry name='shot_underlay'/><entry name='shot_audio'/>"
                                          "</group></filters>";
    eResources resources;
    resources.SetBasePaths(dir.c_str(), dir.c_str());
    purse.resources = &resources;
    Other other = OpenOther();
    gxmState state;
    other.document->GetGxmState(state);
    const char* const names[] = {"shot_text", "shot_overlay", "shot_normal", "shot_underlay", "shot_audio"};
    for (int n = 0; n < 5; ++n) {
        SCOPED_TRACE(names[n]);
        gxmState::Layer layer;
        ASSERT_EQ(state.GetLayer(kgxMasterLayerTitle + static_cast<unsigned>(n), layer), 0);
        zRecord filterState;
        ASSERT_EQ(layer.GetFilterState(filterState), 0);
        const zRecord* popup = bFilterStateAccessor(&filterState).PopupData();
        ASSERT_NE(popup, nullptr);
        EXPECT_STREQ(popup->AsCString(kRoName, ""), names[n]);
    }
    purse.resources = nullptr;
    fs::remove_all(dir);
}

TEST_F(gxShotGlassTest, DuplicatingTheTouchedShotAddsACopyToItsBin) {
    int touched = normalB;
    glass->SetLastTouchedAssetID(touched);
    document->SetDirty(false);
    EXPECT_TRUE(glass->HandleCommand("cmd_shot_duplicate"));
    wm->Drain();
    const std::vector<int> listed = Shots(2);
    ASSERT_EQ(listed.size(), 4u);
    const int copy = listed.back();
    zRecord info;
    ASSERT_EQ(document->AssetManager()->GetAssetInformation(copy, info), 0);
    const std::string name = info.AsCString(kRoName, "");
    EXPECT_NE(name, "b.mov");
    EXPECT_NE(name.find("b.mov"), std::string::npos) << name;
    EXPECT_TRUE(document->IsDirty());
    bShot made;
    EXPECT_EQ(bShotUtils::GetShotForShotAssetID(*document->LiveShow(), copy, made), 0);
}

TEST_F(gxShotGlassTest, TheBlankShotOffersNoMenuButSaysWhy) {
    int shotID = 0, blank = 0;
    const auto layer = static_cast<be_master_layer>(gxDocument::DocLayerToTheaterLayer(kgxMasterLayerNormal));
    ASSERT_EQ(bShotUtils::CreateBlankShot(*document->AssetManager(), *document->LiveShow(), &shotID, &blank,
                                          document->GetDefaultSceneID(), &layer, true, false),
              0);
    ASSERT_TRUE(bShotUtils::IsSpecialBlankShot(*document->AssetManager(), blank));
    zRecord menu;
    EXPECT_NE(glass->GetContextualAssetID(blank, menu, true), 0);
    EXPECT_EQ(menu.ChildCount(), 0);
    EXPECT_EQ(glass->alerts, (std::vector<std::string>{"app_cant_edit_blank_shot"}));
}

TEST_F(gxShotGlassTest, TheSoundMenuOffersEverySourceWithSoundAndTicksOnlyWhatIsHeard) {
    auto sources = std::make_unique<gxSourcesManager>(&app, nullptr, "");
    glass->SetSourcesManager(sources.get());
    auto source = [](const char* id, bool video, bool audio) {
        zRecord record;
        record.SetCString(kRoUniqueID, id);
        record.SetCString("localizedDisplayName", id);
        record.SetCString("localizedGroupingName", "Microphones");
        record.SetBool("hasVideo", video);
        record.SetBool("hasAudio", audio);
        ro_source_description out{};
        gxSourcesManager::RecordToDescription(record, out);
        return out;
    };
    for (const auto& s :
         {source("mic-a", false, true), source("mic-b", false, true), source("cam", true, false)})
        sources->register_source(s, 0, false, nullptr);
    // The test's renderers stand in for the sources' own.
    rig.mold->Set(gxSourcesManager::kAssetURL, SourceRecipe{{Audio()}, 0});
    const int micA = sources->AddNewAssetToManager("mic-a", document->AssetManager());
    ASSERT_NE(micA, 0);
    const int wav = document->AssetManager()->FindAssetForURL("/media/s.wav");
    zRecord wavInfo;
    ASSERT_EQ(document->AssetManager()->GetAssetInformation(wav, wavInfo), 0);
    const std::string wavName = wavInfo.AsCString(kRoName, "");

    bShot shot;
    ASSERT_EQ(bShotUtils::GetShotForShotAssetID(*document->LiveShow(), normalA, shot), 0);
    int touched = normalA;
    glass->SetLastTouchedAssetID(touched);
    EXPECT_TRUE(glass->HandleCommand(("cmd_chg_audio_asset_" + std::to_string(micA)).c_str()));
    // The layer that plays the asset.
    auto layerOf = [&](int asset, bShot::Layer& out) {
        for (int i = 0; i < shot.LayerCount(); ++i) {
            bShot::Channel channel;
            if (shot.LayerByIndex(out, i) == 0 && out.ChannelA(channel, false) == 0 &&
                channel.AssetID() == asset)
                return true;
        }
        return false;
    };
    struct Item {
        std::string title, command;
        bool checked;
        bool operator==(const Item&) const = default;
    };
    auto items = [&] {
        zRecord menu;
        glass->buildChangeShotAudioPopup(shot, menu);
        std::vector<Item> out;
        eMenuRecord list(menu);
        for (int i = 0; i < list.ItemCount(); ++i)
            out.push_back({list.Item_Title(i), list.Item_Command(i), list.Item_Checked(i)});
        return out;
    };
    const std::string chooseA = "cmd_chg_audio_asset_" + std::to_string(micA);
    const std::string chooseWav = "cmd_chg_audio_asset_" + std::to_string(wav);
    // mic-a is an asset the shot plays; mic-b is none yet and comes first in the list left.
    EXPECT_EQ(items(), (std::vector<Item>{{"Microphones", "", false},
                                          {"mic-a", chooseA, true},
                                          {"mic-b", "cmd_add_change_source_asset_0", false},
                                          {"---", "", false},
                                          {wavName, chooseWav, false},
                                          {"---", "", false},
                                          {"p_audio_from_disk", "cmd_add_sound_file", false}}));
    ASSERT_EQ(glass->SourceList().ChildCount(), 1);
    EXPECT_STREQ(glass->SourceList().Child(0)->AsCString(z4CC("runi"), ""), "mic-b");

    // Turned down to nothing, it is not ticked.
    bShot::Layer heard;
    ASSERT_TRUE(layerOf(micA, heard));
    document->Theater()->LockWrite();
    roAudioSettings(document->Theater()->GetRecord(heard.EventID()), nullptr).SetVolume(0.0f);
    document->Theater()->UnlockWrite();
    EXPECT_FALSE(items()[1].checked);

    // Choosing mic-b makes it an asset and the shot plays it.
    EXPECT_TRUE(glass->HandleCommand("cmd_add_change_source_asset_0"));
    wm->Drain();
    const int micB = document->AssetManager()->FindAssetForUniqueID("mic-b");
    ASSERT_NE(micB, 0);
    bShot::Layer added;
    EXPECT_TRUE(layerOf(micB, added));
    // A number past the list does nothing.
    EXPECT_TRUE(glass->HandleCommand("cmd_add_change_source_asset_9"));
    glass->SetSourcesManager(nullptr);
}

TEST_F(gxShotGlassTest, ShotCommandsOfTheOperationsGlass) {
    // Nothing touched: handled, nothing happens.
    EXPECT_TRUE(glass->HandleCommand("cmd_shot_duplicate"));
    EXPECT_TRUE(glass->HandleCommand("cmd_shot_rename"));
    EXPECT_TRUE(glass->HandleCommand("cmd_add_source_shot_7"));
    EXPECT_FALSE(glass->HandleCommand("cmd_no_such_command"));
    EXPECT_TRUE(glass->HandleCommand("cmd_add_asset_shot_12"));

    // A blank shot on the selected layer.
    Click(1, 0); // the empty overlay bin: no selection, but the layer
    const int before = static_cast<int>(Shots(1).size());
    EXPECT_TRUE(glass->HandleCommand("cmd_add_empty_shot"));
    EXPECT_EQ(static_cast<int>(Shots(1).size()), before + 1);

    // Renaming the touched shot through the request's answer.
    int touched = normalB;
    glass->SetLastTouchedAssetID(touched);
    EXPECT_TRUE(glass->HandleCommand("cmd_shot_rename"));
    glass->WindowModalRequest_Response(static_cast<int>(gxShotGlass::kRenameShot), 2, "Ignored");
    zRecord info;
    document->AssetManager()->GetAssetInformation(normalB, info);
    EXPECT_STRNE(info.AsCString(kRoName, ""), "Ignored");
    EXPECT_TRUE(glass->HandleCommand("cmd_shot_rename"));
    glass->WindowModalRequest_Response(static_cast<int>(gxShotGlass::kRenameShot), 1, "Interview");
    document->AssetManager()->GetAssetInformation(normalB, info);
    EXPECT_STREQ(info.AsCString(kRoName, ""), "Interview");

    // Deleting it removes it from its bin and from the show.
    EXPECT_TRUE(glass->HandleCommand("cmd_shot_delete_touched"));
    EXPECT_EQ(Shots(2), (std::vector<int>{normalA, normalC}));
    bShot gone;
    EXPECT_NE(bShotUtils::GetShotForShotAssetID(*document->LiveShow(), normalB, gone), 0);
}

// The commands of a menu record, in order (submenus and separators give "").
std::vector<std::string> Commands(zRecord& menu) {
    std::vector<std::string> out;
    eMenuRecord items(menu);
    for (int i = 0; i < items.ItemCount(); ++i)
        out.push_back(menu.Child(static_cast<unsigned>(i))->AsCString(z4CC("cmd."), ""));
    return out;
}

bool Holds(const std::vector<std::string>& commands, const char* command) {
    return std::find(commands.begin(), commands.end(), command) != commands.end();
}

TEST_F(gxShotGlassTest, ThePlusCellOffersEveryWayOfAddingAShotToItsBin) {
    // The "+" cell shows one sign: its popup holds every way of adding a shot.
    eView plus(app.Purse());
    zRecord all;
    glass->BuildBinButtonMenu(plus, all, true);
    const std::vector<std::string> commands = Commands(all);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front(), "cmd_add_title_shot");
    for (const char* command :
         {"cmd_add_video_shot", "cmd_add_picture_shot", "cmd_add_music_shot", "cmd_add_empty_shot",
          "cmd_new_playlist_shot", "cmd_new_glimmerpost", "cmd_open_source_settings"})
        EXPECT_TRUE(Holds(commands, command)) << command;
    // A quadrant, where a button offers them, keeps to its own kind: the files.
    plus.SetInt32(z4CC("bQUd"), 3);
    zRecord files;
    glass->BuildBinButtonMenu(plus, files, true);
    EXPECT_EQ(Commands(files),
              (std::vector<std::string>{"cmd_add_video_shot", "cmd_add_picture_shot", "cmd_add_music_shot",
                                        "", "cmd_add_empty_shot", "cmd_new_playlist_shot"}));

    // The "+" of the title bin makes it the active bin; a title shot and a
    // playlist chosen from its popup go there.
    const size_t titles = Shots(0).size();
    EXPECT_TRUE(glass->HandleCommand("cmd_bin_button_0"));
    EXPECT_EQ(glass->ActiveBin(), 0);
    EXPECT_TRUE(glass->HandleCommand("cmd_add_title_shot"));
    wm->Drain();
    EXPECT_EQ(Shots(0).size(), titles + 1);
    EXPECT_TRUE(glass->HandleCommand("cmd_new_playlist_shot"));
    wm->Drain();
    ASSERT_EQ(Shots(0).size(), titles + 2);
    zRecord info;
    document->AssetManager()->GetAssetInformation(Shots(0).back(), info);
    EXPECT_TRUE(bAssetAccessorRO(&info).IsPlaylistShot());
    // A bin number out of range changes nothing.
    EXPECT_TRUE(glass->HandleCommand("cmd_bin_button_7"));
    EXPECT_EQ(glass->ActiveBin(), 0);
}

// The lines of a title record by number: their texts.
std::map<int, std::string> Lines(const zRecord& title) {
    std::map<int, std::string> lines;
    for (const zRecord* line : title.ChildList())
        if (line->ExistsID(z4CC("txID")))
            lines[line->AsInt32(z4CC("txID"), 0)] = line->AsCString(z4CC("text"), "");
    return lines;
}

TEST_F(gxShotGlassTest, ATitleShotShowsATitleOfItsOwnWithTheDefaultTemplatesLines) {
    // The templates the program ships.
    bAssetManager& assets = *document->AssetManager();
    const fs::path templates =
        fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources" / "veil_templates.xml";
    ASSERT_EQ(bAssetUtils::ReadFromDisk(&assets, templates.c_str(), false, nullptr), 0);
    const int model = assets.FindAssetForUniqueID(gxShotGlass::kDefaultTitleTemplate);
    ASSERT_NE(model, 0) << "the shipped templates hold the one title shots start from";
    zRecord modelTitle;
    ASSERT_EQ(assets.GetAssetSourceRecord(model, modelTitle, false, 0), 0);
    const std::map<int, std::string> modelLines = Lines(modelTitle);
    ASSERT_TRUE(modelLines.count(1)) << "a first line to type into";

    // The shipped lines draw their letters filled: a style is a set of letters ("b" bold), and one
    // holding an "o" (as "Bold" does) outlines them.
    zRecord shipped;
    ASSERT_EQ(zXML::ParseFile(zXML::kAttributes, &shipped, templates.c_str()), 0);
    for (const zRecord* graphic : shipped.ChildList())
        for (const zRecord* line : graphic->ChildList())
            if (line->ExistsID(z4CC("txID")))
                EXPECT_EQ(
                    clFont::FontStyleFromString(line->AsCString(z4CC("FSty"), "")) & clFont::kStyleOutline, 0)
                    << graphic->AsCString(kRoUniqueID, "") << " line " << line->AsInt32(z4CC("txID"), 0);

    EXPECT_TRUE(glass->HandleCommand("cmd_bin_button_0"));
    const size_t before = Shots(0).size();
    std::vector<int> titles;
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(glass->HandleCommand("cmd_add_title_shot"));
        wm->Drain();
        ASSERT_EQ(Shots(0).size(), before + 1 + i) << "a title shot in the title bin";
        titles.push_back(Shots(0).back());
    }
    std::vector<bShot::Channel> channels(2);
    std::vector<int> owns;
    for (size_t i = 0; i < titles.size(); ++i) {
        SCOPED_TRACE(i);
        bShot shot;
        ASSERT_EQ(bShotUtils::GetShotForShotAssetID(*document->LiveShow(), titles[i], shot), 0);
        ASSERT_EQ(shot.LayerCount(), 1);
        bShot::Layer layer;
        ASSERT_EQ(shot.GetFirstLayer(layer, false), 0);
        ASSERT_EQ(layer.ChannelA(channels[i], false), 0);
        // A title of its own, named like the template, not the template itself.
        const int own = channels[i].AssetID();
        zRecord info;
        ASSERT_EQ(assets.GetAssetInformation(own, info), 0);
        EXPECT_EQ(bAssetAccessorRO(&info).MediaType(), kBeMediaTitle);
        EXPECT_STREQ(bAssetAccessorRO(&info).Name(), bAssetAccessorRO(&modelTitle).Name());
        owns.push_back(own);
        zRecord title;
        ASSERT_EQ(channels[i].GetVeilRecord(title), 0) << "the channel holds the title's lines";
        EXPECT_EQ(Lines(title), modelLines);
        EXPECT_STREQ(title.AsCString(kRoUniqueID, ""), gxShotGlass::kDefaultTitleTemplate)
            << "the title names its template";
        // Placed over the whole programme, as titles are.
        roPositionSettings position;
        ASSERT_EQ(channels[i].AssignToPositionSettings(position), 0);
        EXPECT_FLOAT_EQ(position.GetUserScale().x, 1.0f);
    }
    EXPECT_NE(owns[0], owns[1]) << "each title shot has a title of its own";
    EXPECT_NE(owns[0], model);

    // Typing into one shot's title leaves the other and the template as they were.
    zRecord edited;
    ASSERT_EQ(channels[0].GetVeilRecord(edited), 0);
    for (zRecord* line : edited.ChildList())
        if (line->AsInt32(z4CC("txID"), 0) == 1) line->SetCString(z4CC("text"), "Ada Lovelace");
    ASSERT_NE(Lines(edited), modelLines);
    ASSERT_EQ(channels[0].SetVeilRecord(edited), 0);
    zRecord other, again;
    ASSERT_EQ(channels[1].GetVeilRecord(other), 0);
    EXPECT_EQ(Lines(other), modelLines);
    ASSERT_EQ(assets.GetAssetSourceRecord(model, again, false, 0), 0);
    EXPECT_EQ(Lines(again), modelLines);
}

} // namespace

namespace {

// A drag of a shot from a bin, as the grid's drag record carries it.
zRecord ShotDrag(int shotAsset) {
    zRecord drag;
    zRecord item;
    item.SetInt32(z4CC("rsid"), shotAsset);
    eDragRecord::SetRecord(drag, item);
    return drag;
}

class gxShotBinDropTest : public gxShotGlassTest {
protected:
    void SetUp() override {
        gxShotGlassTest::SetUp();
        char folder[] = "/tmp/shotbin_drop_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        dir = folder;
    }
    void TearDown() override {
        fs::remove_all(dir);
        gxShotGlassTest::TearDown();
    }
    // A media file on disk that the renderer factory opens.
    std::string File(const std::string& name, bool opens = true) {
        const fs::path path = dir / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "media";
        if (opens) rig.mold->Set(path.string(), SourceRecipe{{Video()}, 0});
        return path.string();
    }
    int Over(gxmAssetDataSource* bin, zRecord& drag, int row, long long heldMicroseconds) {
        e_drag_action action = e_drag_copy;
        bool accept = false;
        eShotDragEdgePositionEnum edge = kDragEdgeNone;
        const int result = bin->Drag_Over(1, drag, action, zPoint(5, 5), 0, accept, row, edge);
        if (bin->HoveredRow() >= 0) {
            using namespace std::chrono;
            const long long now = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
            bin->SetHoverStart(now - heldMicroseconds);
        }
        return result;
    }
    int Drop(gxmAssetDataSource* bin, zRecord& drag, int row) {
        e_drag_action action = e_drag_none;
        return bin->Drag_Drop(1, drag, action, zPoint(5, 5), 0, row);
    }
    std::vector<int> Members(int playlist) {
        gxPlaylistShot view(*document, basket->Actions(), playlist);
        std::vector<int> out;
        for (int i = 0; i < view.AssetCount(); ++i)
            out.push_back(view.GetAssetAtIndex(i));
        return out;
    }
    std::string Name(int asset) {
        zRecord info;
        document->AssetManager()->GetAssetInformation(asset, info);
        const char* name = bAssetAccessorRO(&info).Name();
        return name ? name : "";
    }
    bool IsPlaylist(int asset) {
        zRecord info;
        return document->AssetManager()->GetAssetInformation(asset, info) == 0 &&
               bAssetAccessorRO(&info).IsPlaylistShot();
    }
    fs::path dir;
};

TEST_F(gxShotBinDropTest, AShotFromAnotherBinMovesToThisLayerAtTheDropRow) {
    gxmAssetDataSource* normal = Bin(2);
    normal->SetCanReorder(true);
    zRecord drag = ShotDrag(title);
    // On a cell's edge the drop only places the shot.
    e_drag_action action = e_drag_copy;
    bool accept = false;
    eShotDragEdgePositionEnum edge = kDragEdgeBefore;
    EXPECT_EQ(normal->Drag_Over(1, drag, action, zPoint(1, 1), 0, accept, 1, edge), 0);
    EXPECT_TRUE(accept);
    EXPECT_EQ(normal->HoveredRow(), -1);
    EXPECT_EQ(Drop(normal, drag, 1), 0);
    EXPECT_EQ(Shots(2), (std::vector<int>{normalA, title, normalB, normalC}));
    EXPECT_TRUE(Shots(0).empty());
    zRecord info;
    document->AssetManager()->GetAssetInformation(title, info);
    EXPECT_EQ(bAssetAccessorRO(&info).CreatedForLayer(),
              gxDocument::DocLayerToTheaterLayer(kgxMasterLayerNormal));
}

TEST_F(gxShotBinDropTest, HoldingAShotOverAnotherForASecondMakesAPlaylist) {
    gxmAssetDataSource* normal = Bin(2);
    normal->SetCanReorder(true);
    // 0.9 s: only the order changes.
    normal->SelectDrag_Row(2);
    zRecord drag = ShotDrag(normalC);
    ASSERT_EQ(Over(normal, drag, 0, 900000), 0);
    EXPECT_EQ(normal->HoveredRow(), 0);
    EXPECT_EQ(Drop(normal, drag, 0), 0);
    EXPECT_EQ(Shots(2), (std::vector<int>{normalC, normalA, normalB}));

    // 1.1 s over normalA: a playlist named after it holds both.
    normal->SelectDrag_Row(2);
    zRecord second = ShotDrag(normalB);
    ASSERT_EQ(Over(normal, second, 1, 1100000), 0);
    EXPECT_EQ(Drop(normal, second, 1), 0);
    std::vector<int> shots = Shots(2);
    ASSERT_EQ(shots.size(), 2u);
    const int playlist = shots[0] == normalC ? shots[1] : shots[0];
    ASSERT_TRUE(IsPlaylist(playlist));
    EXPECT_EQ(Members(playlist), (std::vector<int>{normalA, normalB}));
    EXPECT_EQ(Name(playlist).rfind("a.mov", 0), 0u) << Name(playlist);

    // A shot dropped onto the playlist joins it at once.
    const int row = normal->IndexForAssetID(playlist);
    zRecord third = ShotDrag(normalC);
    ASSERT_EQ(Over(normal, third, row, 0), 0);
    EXPECT_EQ(Drop(normal, third, row), 0);
    EXPECT_EQ(Members(playlist), (std::vector<int>{normalA, normalB, normalC}));
    EXPECT_EQ(Shots(2), (std::vector<int>{playlist}));
}

TEST_F(gxShotBinDropTest, SeveralFilesOrAFolderBecomeAPlaylist) {
    gxmAssetDataSource* overlay = Bin(1);
    zRecord files;
    eDragRecord::AppendFile(files, File("c.mov").c_str());
    eDragRecord::AppendFile(files, File("a.mov").c_str());
    eDragRecord::AppendFile(files, File("b.mov").c_str());
    e_drag_action action = e_drag_none;
    bool accept = false;
    ASSERT_EQ(overlay->Drag_Enter(1, files, action, zPoint(1, 1), 0, accept), 0);
    EXPECT_EQ(Drop(overlay, files, -1), 0);
    std::vector<int> shots = Shots(1);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_TRUE(IsPlaylist(shots[0]));
    EXPECT_EQ(Name(shots[0]), "a.mov");
    std::vector<std::string> names;
    for (int member : Members(shots[0]))
        names.push_back(Name(member));
    EXPECT_EQ(names, (std::vector<std::string>{"a.mov", "b.mov", "c.mov"}));

    // A folder with one medium, a hidden file and a sub-folder.
    File("Interviews/one.mov");
    File("Interviews/.hidden.mov");
    File("Interviews/deeper/two.mov");
    zRecord folder;
    eDragRecord::AppendFile(folder, (dir / "Interviews").c_str());
    EXPECT_EQ(Drop(Bin(3), folder, -1), 0);
    shots = Shots(3);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(Name(shots[0]), "Interviews");
    ASSERT_EQ(Members(shots[0]).size(), 1u);
    EXPECT_EQ(Name(Members(shots[0])[0]), "one.mov");
}

} // namespace

namespace {

TEST_F(gxShotBinDropTest, ChangingSoundAndPicturesOfATouchedShot) {
    bShot s;
    ASSERT_EQ(bShotUtils::GetShotForShotAssetID(*document->LiveShow(), normalA, s), 0);
    int touched = normalA;
    glass->SetLastTouchedAssetID(touched);
    auto layerCount = [&] { return s.LayerCount(); };
    auto volumeOf = [&](int assetID) {
        for (int i = 0; i < s.LayerCount(); ++i) {
            bShot::Layer layer;
            bShot::Channel channel;
            if (s.LayerByIndex(layer, i) != 0 || layer.ChannelA(channel, false) != 0 ||
                channel.AssetID() != assetID)
                continue;
            document->Theater()->LockRead();
            const float volume =
                roAudioSettings(document->Theater()->GetRecord(layer.EventID()), nullptr).Volume();
            document->Theater()->UnlockRead();
            return volume;
        }
        return -1.0f;
    };
    // A sound file: a layer is added for it, and choosing it again removes it.
    rig.mold->Set(File("bed.wav"), SourceRecipe{{Audio()}, 0});
    int bed = 0;
    ASSERT_EQ(bAssetUtils::AddFileAsset(document->AssetManager(), (dir / "bed.wav").c_str(), nullptr, &bed,
                                        nullptr, false, nullptr),
              0);
    zRecord tracks;
    tracks.SetInt32(kMoAudioTracks, 1);
    document->AssetManager()->UpdateAssetInformation(bed, tracks);
    const int before = layerCount();
    EXPECT_TRUE(glass->HandleCommand(("cmd_chg_audio_asset_" + std::to_string(bed)).c_str()));
    EXPECT_EQ(layerCount(), before + 1);
    EXPECT_TRUE(glass->HandleCommand(("cmd_chg_audio_asset_" + std::to_string(bed)).c_str()));
    EXPECT_EQ(layerCount(), before);

    // A medium with pictures the shot shows: its sound is muted and unmuted.
    const int clip = document->AssetManager()->FindAssetForURL("/media/a.mov");
    ASSERT_FLOAT_EQ(volumeOf(clip), 1.0f);
    EXPECT_TRUE(glass->HandleCommand(("cmd_chg_audio_asset_" + std::to_string(clip)).c_str()));
    EXPECT_FLOAT_EQ(volumeOf(clip), 0.0f);
    EXPECT_TRUE(glass->HandleCommand(("cmd_chg_audio_asset_" + std::to_string(clip)).c_str()));
    EXPECT_FLOAT_EQ(volumeOf(clip), 1.0f);

    // The picture of source A (the shot's tagged layer) is replaced.
    bShot::Layer first;
    ASSERT_EQ(s.LayerByIndex(first, 0), 0);
    first.SetTemplateTag(1);
    const int other = document->AssetManager()->FindAssetForURL("/media/b.mov");
    EXPECT_TRUE(glass->HandleCommand(("cmd_chg_pict_asset_1_" + std::to_string(other)).c_str()));
    bShot::Channel channel;
    ASSERT_EQ(first.ChannelA(channel, false), 0);
    EXPECT_EQ(channel.AssetID(), other);
}

TEST_F(gxShotBinDropTest, PanelAnswersAddShotsToTheSelectedLayer) {
    Click(3, 0); // the empty underlay bin names the layer
    zRecord reply;
    eFilePanelRecord::SetWhat(reply, z4CC("+vid"));
    eFilePanelRecord::AppendFile(reply, File("two.mov").c_str());
    eFilePanelRecord::AppendFile(reply, File("one.mov").c_str());
    eFilePanelRecord::SetLocation(reply, dir.c_str());
    EXPECT_TRUE(glass->handle_Default(z4CC("+vid"), &reply, nullptr, nullptr));
    std::vector<std::string> names;
    for (int asset : Shots(3))
        names.push_back(Name(asset));
    EXPECT_EQ(names, (std::vector<std::string>{"one.mov", "two.mov"}));
    zString remembered;
    document->GetMediaDirectory("import_video_default_dir", remembered);
    EXPECT_STREQ(remembered.Str(), dir.c_str());
}

} // namespace

namespace {

TEST_F(gxShotBinDropTest, APlaylistTakesItsStateFromItsMembers) {
    gxmAssetDataSource* normal = Bin(2);
    std::unique_ptr<gxPlaylistShot> playlist(gxmAssetDataSource::CreateNewPlaylistShot(
        *basket, gxDocument::DocLayerToTheaterLayer(kgxMasterLayerNormal), "Set"));
    ASSERT_TRUE(playlist);
    ASSERT_EQ(playlist->AddShotAssetToPlaylist(normalA), 0);
    ASSERT_EQ(playlist->AddShotAssetToPlaylist(normalB), 0);
    const int list = playlist->AssetID();
    EXPECT_EQ(Shots(2), (std::vector<int>{normalC, list}));

    // A member in preview lights the playlist.
    document->SetShotOnLayer(kgxMasterLayerNormal, normalB);
    basket->Actions()->GoPreview();
    normal->RefreshShotStateCache();
    EXPECT_EQ(State(list) & gxmAssetDataSource::kStateInPreview, gxmAssetDataSource::kStateInPreview);
    int layer = -1;
    bool restore = true;
    EXPECT_EQ(normal->GetShotIDWithPreviewState(layer, restore), list);
    EXPECT_FALSE(restore);
    EXPECT_EQ(layer, gxDocument::DocLayerToTheaterLayer(kgxMasterLayerNormal));

    // Previewing the playlist marks its first member; another shot unmarks them.
    EXPECT_TRUE(normal->ClearInPreviewFlagForOtherShotsThan(list));
    EXPECT_EQ(State(normalA) & gxmAssetDataSource::kStateInPreview, gxmAssetDataSource::kStateInPreview);
    EXPECT_TRUE(normal->ClearInPreviewFlagForOtherShotsThan(normalC));
    EXPECT_EQ(State(normalA) & gxmAssetDataSource::kStateInPreview, 0);
    EXPECT_EQ(State(list) & gxmAssetDataSource::kStateInPreview, 0);
}

} // namespace

namespace {

TEST_F(gxShotGlassTest, LayersAreRenamedThroughTheirButtons) {
    // The container of the overlay layer names the overlay button.
    glass->renameLayerByViewID(View("gxm_master_layer_container_1")->RecordID());
    EXPECT_EQ(glass->SelectedLayerID(), kgxMasterLayerOverlay);
    glass->WindowModalRequest_Response(static_cast<int>(gxmShotGlass::kRenameLayer), 2, "Ignored");
    zString name;
    document->GetLayerName(kgxMasterLayerOverlay, name);
    EXPECT_STRNE(name.Str(), "Ignored");
    glass->WindowModalRequest_Response(static_cast<int>(gxmShotGlass::kRenameLayer), 1, "Graphics");
    document->GetLayerName(kgxMasterLayerOverlay, name);
    EXPECT_STREQ(name.Str(), "Graphics");
    EXPECT_STREQ(View("gxm_master_layer_1")->AsCString(z4CC("titl"), ""), "Graphics");
}

TEST_F(gxShotGlassTest, OnlyShotsOfLiveSourcesHaveLiveIcons) {
    rig.mold->Set("cam-1", {{Video()}});
    int camera = 0;
    ASSERT_EQ(
        document->AssetManager()->AddAsset(Describe("capture", "cam-1", "Camera"), &camera, nullptr, false),
        0);
    int cameraShot = 0;
    ASSERT_EQ(bShotUtils::CreateShotForAssetWithDefaults(camera, *document->AssetManager(),
                                                         *document->LiveShow(), document->GetDefaultSceneID(),
                                                         kBeMasterLayerNormal, nullptr, &cameraShot),
              0);
    glass->rebuildLiveShotList();
    std::vector<int> live;
    for (int asset : glass->LiveShots())
        live.push_back(asset);
    EXPECT_EQ(live, std::vector<int>{cameraShot});
}

} // namespace

namespace {

TEST_F(gxShotGlassTest, LayerCheckBoxesFollowTheDocument) {
    document->SetLayerVisibility(kgxMasterLayerUnderlay, false);
    wm->Drain();
    EXPECT_FALSE(View("gxm_master_layer_cb_3")->AsBool(z4CC("valu"), true));
    EXPECT_TRUE(View("gxm_master_layer_cb_2")->AsBool(z4CC("valu"), false));
    document->SetLayerVisibility(kgxMasterLayerUnderlay, true);
    wm->Drain();
    EXPECT_TRUE(View("gxm_master_layer_cb_3")->AsBool(z4CC("valu"), false));
}

} // namespace

TEST_F(gxShotGlassTest, APlaylistIsDeletedFromItsBinOnlyWhenTheOperatorAgrees) {
    const int layer = gxDocument::DocLayerToTheaterLayer(kgxMasterLayerNormal);
    struct Case {
        int button;
        bool withMembers;
        bool playlistGone;
        bool membersGone;
    } cases[] = {{2, true, false, false}, {1, false, true, false}, {1, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.button << " members " << c.withMembers);
        int playlist = 0, playlistShot = 0;
        ASSERT_EQ(gxShotUtils::CreatePlaylistShot(*document, &playlist, &playlistShot, layer), 0);
        const int member = shot(kgxMasterLayerNormal, "/media/member.mov");
        gxPlaylistShot list(*document, basket->Actions(), playlist);
        ASSERT_TRUE(list.IsValidPlaylist());
        ASSERT_EQ(list.AddShotAssetToPlaylist(member), 0);
        wm->Drain();

        glass->SetLastTouchedAssetID(playlist);
        EXPECT_TRUE(glass->HandleCommand("cmd_shot_delete_touched"));
        // Asked first: nothing is gone yet.
        zRecord info;
        EXPECT_EQ(document->AssetManager()->GetAssetInformation(playlist, info), 0);
        glass->WindowModalAlert_Response(static_cast<int>(gxShotGlass::kDeletePlaylistAlert), c.button,
                                         c.withMembers);
        wm->Drain();
        EXPECT_EQ(document->AssetManager()->GetAssetInformation(playlist, info) != 0, c.playlistGone);
        bShot memberShot;
        EXPECT_EQ(bShotUtils::GetShotForShotAssetID(*document->LiveShow(), member, memberShot) != 0,
                  c.membersGone);
        const std::vector<int> listed = Shots(2);
        EXPECT_EQ(std::find(listed.begin(), listed.end(), playlist) == listed.end(), c.playlistGone);
        if (!c.playlistGone) gxShotUtils::DeletePlaylistShot(*document, basket->Actions(), playlist, true);
    }
}

namespace {

// A companion program on its own loopback address (port 7272 is the
// companion's, so each run takes an address of 127.0.0.0/8 no other test
// uses): answers "GetMenus" with two capture menus and logs every request.
const char kCompanion[] = R"PY(
import http.server, sys, re
host, log = sys.argv[1], sys.argv[2]
MENUS = b'''<?xml version="1.0"?><methodResponse><params><param><record>
  <menu title="Screen" checked="1" id="net.orvelle.glimmerpost.screendevice">
    <item title="Main display" checked="1" sbcm="7"/><item title="Choose region" options="4"/></menu>
  <menu title="Windows"><item title="Editor"/></menu>
</record></param></params></methodResponse>'''
OK = b'<?xml version="1.0"?><methodResponse><params><param><value><boolean>1</boolean></value></param></params></methodResponse>'
class H(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode("utf-8", "replace")
        open(log, "a").write(body.replace("\n", " ") + "\n")
        reply = MENUS if "<methodName>GetMenus<" in body else OK
        self.send_response(200)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)
server = http.server.HTTPServer((host, 7272), H)
print("ready", flush=True)
server.serve_forever()
)PY";

TEST_F(gxShotGlassTest, AShotOfACompanionsScreenOffersItsCaptureMenusAndSendsTheChoiceBack) {
    const std::string host =
        "127.77." + std::to_string((getpid() >> 8) & 255) + "." + std::to_string(getpid() & 255);
    char folder[] = "/tmp/gxshot_companion_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const fs::path dir = folder;
    std::ofstream(dir / "companion.py") << kCompanion;
    const std::string log = (dir / "requests.log").string();
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t companion = fork();
    if (companion == 0) {
        dup2(out[1], 1);
        close(out[0]);
        execlp("python3", "python3", (dir / "companion.py").c_str(), host.c_str(), log.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    FILE* in = fdopen(out[0], "r");
    char line[16] = {};
    ASSERT_TRUE(in && fgets(line, sizeof line, in)) << "the companion on " << host << " did not start";
    fclose(in);

    // The shot's source was set up as that companion's screen.
    auto sources = std::make_unique<gxSourcesManager>(&app, nullptr, "");
    glass->SetSourcesManager(sources.get());
    bShot shot;
    ASSERT_EQ(bShotUtils::GetShotForShotAssetID(*document->LiveShow(), normalA, shot), 0);
    bShot::Layer layer;
    bShot::Channel channel;
    ASSERT_EQ(shot.LayerByIndex(layer, 0), 0);
    ASSERT_EQ(layer.IterateChannel(channel, 0), 0);
    zRecord info;
    ASSERT_EQ(document->AssetManager()->GetAssetInformation(channel.AssetID(), info), 0);
    const std::string uniqueID = bAssetAccessorRO(&info).UniqueID();
    zRecord configuration;
    configuration.SetCString("ip", host.c_str());
    ASSERT_EQ(sources->SetPersistentConfiguration(uniqueID.c_str(), configuration, false), 0);

    zRecord menu;
    ASSERT_EQ(glass->GetContextualAssetID(normalA, menu, false), 0);
    eMenuRecord items(menu);
    ASSERT_GE(items.ItemCount(), 5);
    EXPECT_STREQ(items.Item_Title(3), "bin_change_presenter") << "after the template submenu";
    EXPECT_STREQ(items.Item_Title(4), "---");
    // Not this machine's own address: no region choice.
    eMenuRecord screens(*menu.Child(3));
    ASSERT_EQ(screens.ItemCount(), 2);
    eMenuRecord screen(*menu.Child(3)->Child(0));
    ASSERT_EQ(screen.ItemCount(), 1);
    EXPECT_STREQ(screen.Item_Title(0), "Main display");
    EXPECT_STREQ(screen.Item_Command(0), "cmd_screencast_popup_1");
    EXPECT_STREQ(eMenuRecord(*menu.Child(3)->Child(1)).Item_Command(0), "cmd_screencast_popup_2");

    // Choosing an item of an identified menu sends the menu with that item alone.
    EXPECT_TRUE(glass->HandleCommand("cmd_screencast_popup_1"));
    std::vector<std::string> requests;
    {
        std::ifstream lines(log);
        for (std::string l; std::getline(lines, l);)
            requests.push_back(l);
    }
    ASSERT_EQ(requests.size(), 2u);
    const std::string& sent = requests[1];
    EXPECT_NE(sent.find("SetSourceFromMenuItem"), std::string::npos) << sent;
    EXPECT_NE(sent.find("net.orvelle.glimmerpost.screendevice"), std::string::npos) << sent;
    EXPECT_NE(sent.find("Main display"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("Choose region"), std::string::npos) << "only the chosen item: " << sent;
    EXPECT_EQ(sent.find("sbcm"), std::string::npos) << sent;
    EXPECT_NE(
        sent.find("<record title=\"Screen\" checked=\"1\" id=\"net.orvelle.glimmerpost.screendevice\">"),
        std::string::npos)
        << "the menu's own variables around the item: " << sent;
    // An unknown item sends nothing.
    EXPECT_TRUE(glass->HandleCommand("cmd_screencast_popup_99"));

    kill(companion, SIGTERM);
    waitpid(companion, nullptr, 0);
    glass->SetSourcesManager(nullptr);
    sources.reset();
    fs::remove_all(dir);
}

} // namespace
