// The glass of an asset grid in a window built from a description: the
// search field and the filter popup rebuild a real filter of a real asset
// manager, the selection follows the filter's change messages, and zoom
// buttons and the size slider set the grid's scale.
#include <gtest/gtest.h>

#include "../../orim/test/orimapp_test_support.h"
#include "asset_test_support.h"
#include "bAssetDataSource.h"
#include "bAssetFilter.h"
#include "bAssetGlass.h"
#include "bAssetManager.h"
#include "bFilterStateAccessor.h"
#include "bShowKeys.h"
#include "eFlow.h"
#include "eGridFlow_pi.h"
#include "eMenuRecord.h"
#include "ePhoenix.h"
#include "ePopup_XI.h"
#include "eView.h"
#include "roEventKeys.h"
#include "zBoot.h"
#include "zRecord.h"
#include "zTable.h"
#include "zXML.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace assets_test;
using orimapp_test::TestApp;
using orimapp_test::TestWindow;
using orimapp_test::TestWindowManager;

namespace {

class AssetGlassBootEnv : public testing::Environment {
public:
    void SetUp() override { zBoot::Startup(); }
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gAssetGlassBootEnv = testing::AddGlobalTestEnvironment(new AssetGlassBootEnv);

constexpr unsigned kText = z4CC("text");
constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kSelected = z4CC("sele");

// The framework half of a flowing grid, counting how often it is laid out.
class CountingFlow : public eGridFlow_pi {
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

using orimapp_test::ItemsPopup;

eView* MakeFlow(ePurse* purse, const char*, const zRecord& element) {
    return new CountingFlow(purse, element);
}
eView* MakePopup(ePurse* purse, const char*, const zRecord& element) {
    return new ItemsPopup(purse, element);
}

const char* const kGui = "<eFlow name='top' direction='v'>"
                         "<eView name='search'/><ItemsPopup name='filter_popup'/><eView name='help'/>"
                         "<eView name='zoom_in' command='cmd_zoom_in'/>"
                         "<eView name='zoom_out' command='cmd_zoom_out'/>"
                         "<eView name='size'/><eView name='rate'/>"
                         "<CountingFlow name='grid' drag_source='true'/>"
                         "</eFlow>";

zRecord* Entry(const char* name, int mediaType, const char* description) {
    auto* entry = new zRecord;
    entry->SetCString(kRoName, name);
    entry->SetBool(z4CC("chk."), false);
    if (description) entry->SetCString("description", description);
    auto* criteria = new zRecord;
    if (mediaType) criteria->SetInt32(kBeMediaType, mediaType);
    entry->AddChild(criteria);
    return entry;
}

class bAssetGlassTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* url : {"cam1", "face", "clip.mov", "screen.mov"})
            rig.mold->Set(url, {{Video()}});
        camera = add("capture", "cam1", "Camera 1");
        face = add("capture", "face", "FaceCam");
        clip = add("file", "clip.mov", "Clip");
        screen = add("file", "screen.mov", "Screen");
        filter = new bAssetFilter(&manager);
        source.SetFilter(filter);
        filter->Release();

        app = std::make_unique<TestApp>();
        wm = std::make_unique<TestWindowManager>(app.get(), app->Purse());
        zRecord description;
        zXML::ParseBuffer(1, &description,
                          "<window name='w'><rect left='0' top='0' width='400' height='300'/></window>");
        window = static_cast<TestWindow*>(wm->NewWindow(description, zRecord(), 0));
        ePhoenix store;
        store.RegisterView("eView", eView::Factory);
        store.RegisterView("eFlow", eFlow::Factory);
        store.RegisterView("CountingFlow", MakeFlow);
        store.RegisterView("ItemsPopup", MakePopup);
        eView* top = nullptr;
        ASSERT_EQ(store.NewGUIFromXML(app->Purse(), kGui, &top), 0);
        sash = new eSash(app->Purse(), wm->SashData(), wm->SashData()->AddSash());
        sash->CreateHierarchy(top);
        wm->MainEventLoop_ObserverHandler()->AddObserver(sash);
        window->InstallSash(sash);
        glass = new bAssetGlass(app->Purse());
        ASSERT_EQ(glass->Initialize(filter, &source, "grid", "search", "filter_popup", "zoom_in", "zoom_out",
                                    "help", "size", "rate"),
                  0);
        window->EmbedGlass(glass);
        filter->Observe(glass->SashObserverID());
        wm->Drain();

        zRecord state;
        bFilterStateAccessor access(&state);
        zRecord entries;
        entries.AddChild(Entry("filter_all", 0, nullptr));
        entries.AddChild(Entry("Live", kBeMediaLiveVideo, "live_sources"));
        entries.AddChild(Entry("Files", kBeMediaFile, "media_files"));
        access.SetPopupData(entries);
        glass->SetFilterState(state);
        wm->Drain();
    }
    void TearDown() override {
        filter->StopObserving(glass->SashObserverID());
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm.reset();
        app.reset();
    }
    int add(const char* type, const char* url, const char* name) {
        int id = 0;
        EXPECT_EQ(manager.AddAsset(Describe(type, url, name), &id, nullptr, false), 0);
        return id;
    }
    eView* View(const char* name) { return sash->ViewFindByName(name); }
    CountingFlow* Flow() { return static_cast<CountingFlow*>(View("grid")); }
    ItemsPopup* Popup() { return static_cast<ItemsPopup*>(View("filter_popup")); }
    // What a user's change of a view does: the view's variable changes and
    // the window delivers the news.
    void Type(const char* text) {
        sash->LockWrite();
        View("search")->SetCString(kText, text, 1);
        sash->UnlockWrite();
        wm->Drain();
    }
    void Pick(int index) {
        sash->LockWrite();
        View("filter_popup")->SetInt32(kSelected, index, 1);
        sash->UnlockWrite();
        wm->Drain();
    }
    void Slide(float value) {
        sash->LockWrite();
        View("size")->SetFloat(kValue, value, 1);
        sash->UnlockWrite();
        wm->Drain();
    }
    std::vector<int> rows() {
        std::vector<int> out;
        for (int i = 0; i < source.RowCount(); ++i)
            out.push_back(source.AssetIDAtIndex(i));
        return out;
    }
    std::string title(const char* view) { return View(view)->AsCString(kTitle, ""); }

    FactoryRig rig;
    bAssetManager manager{&rig.factory};
    bAssetFilter* filter = nullptr;
    bAssetDataSource source{nullptr, &manager, nullptr};
    std::unique_ptr<TestApp> app;
    std::unique_ptr<TestWindowManager> wm;
    TestWindow* window = nullptr;
    eSash* sash = nullptr;
    bAssetGlass* glass = nullptr;
    int camera = 0, face = 0, clip = 0, screen = 0;
};

TEST_F(bAssetGlassTest, TheGridIsBoundToTheSourceAndItsDrags) {
    ASSERT_NE(glass->GridFlow(), nullptr);
    EXPECT_EQ(glass->GridFlow()->DataSource(), &source);
    EXPECT_EQ(View("grid")->DragSink(), &source);
    EXPECT_EQ(View("grid")->DragSource(), &source);
    // The state without a tick shows everything, and says so.
    EXPECT_EQ(rows(), (std::vector<int>{camera, face, clip, screen}));
    EXPECT_NE(title("help").find("filter_show_all"), std::string::npos) << title("help");
    eMenuRecord menu(Popup()->items);
    ASSERT_EQ(menu.ItemCount(), 3);
    EXPECT_STREQ(menu.Item_Title(1), "Live");
    EXPECT_FALSE(menu.Item_Checked(1));
    // A click on the title opens the popup's menu.
    sash->LockWrite();
    View("help")->SetInt32(z4CC("clks"), 1, 1);
    sash->UnlockWrite();
    wm->Drain();
    EXPECT_EQ(Popup()->popups, 1);
}

TEST_F(bAssetGlassTest, SearchAndPopupRebuildTheFilterAndKeepTheSelection) {
    ASSERT_EQ(glass->SetSelectedAssetID(face), 0);
    const int layouts = Flow()->layouts;

    Type("cam");
    EXPECT_EQ(rows(), (std::vector<int>{camera, face}));
    int selected = 0;
    EXPECT_EQ(glass->GetSelectedAssetID(selected), 0);
    EXPECT_EQ(selected, face);
    EXPECT_TRUE(source.Select_IsRow(1));
    EXPECT_GT(Flow()->layouts, layouts);

    // Ticking "Live": live sources whose name holds "cam".
    Pick(1);
    EXPECT_EQ(rows(), (std::vector<int>{camera, face}));
    EXPECT_TRUE(eMenuRecord(Popup()->items).Item_Checked(1));
    EXPECT_NE(title("help").find("live_sources"), std::string::npos) << title("help");
    EXPECT_STREQ(View("search")->AsCString(kText, ""), "cam");

    // And "Files" too: either kind; then the search text goes.
    Pick(2);
    Type("");
    EXPECT_EQ(rows(), (std::vector<int>{camera, face, clip, screen}));
    const std::string caption = title("help");
    EXPECT_NE(caption.find("live_sources"), std::string::npos) << caption;
    EXPECT_NE(caption.find("media_files"), std::string::npos) << caption;

    // Unticking "Live" drops the selected camera: the selection goes.
    Pick(1);
    EXPECT_EQ(rows(), (std::vector<int>{clip, screen}));
    EXPECT_EQ(glass->GetSelectedAssetID(selected), -1);
    EXPECT_EQ(source.SelectedRow(), -1);

    // The state the owner reads back is the one the user left.
    zRecord state;
    glass->GetFilterState(state);
    bFilterStateAccessor access(&state);
    zRecord items;
    access.PopupData_BuildMenu(items);
    eMenuRecord menu(items);
    EXPECT_FALSE(menu.Item_Checked(1));
    EXPECT_TRUE(menu.Item_Checked(2));
}

TEST_F(bAssetGlassTest, ZoomButtonsAndTheSizeSliderSetTheScale) {
    const struct {
        float from;
        const char* command;
        float to;
    } zooms[] = {
        {0.2f, "cmd_zoom_out", 0.15f}, {0.12f, "cmd_zoom_out", 0.05f}, {1.98f, "cmd_zoom_in", 2.0f},
        {2.0f, "cmd_zoom_in", 2.0f},   {0.5f, "cmd_zoom_in", 0.55f},
    };
    for (const auto& z : zooms) {
        source.SetScale(z.from);
        const int layouts = Flow()->layouts;
        EXPECT_TRUE(glass->HandleCommand(z.command));
        EXPECT_NEAR(source.Scale(), z.to, 1e-5) << z.from << " " << z.command;
        EXPECT_GT(Flow()->layouts, layouts);
        EXPECT_NEAR(View("size")->AsFloat(kValue, -1), (0.5f * z.to - 0.1f) / 0.9f, 1e-5);
    }
    EXPECT_FALSE(glass->HandleCommand("cmd_other"));

    const struct { float slider, scale; } slides[] = {{0.0f, 0.2f}, {1.0f, 2.0f}, {0.5f, 1.1f}};
    for (const auto& s : slides) {
        Slide(s.slider);
        EXPECT_NEAR(source.Scale(), s.scale, 1e-5) << s.slider;
    }

    // Shown, the window's sliders say what the source holds.
    source.SetScale(1.1f);
    source.SetIconUpdateFPS(30);
    glass->WindowShown(true);
    EXPECT_NEAR(View("size")->AsFloat(kValue, -1), 0.5f, 1e-5);
    EXPECT_NEAR(View("rate")->AsFloat(kValue, -1), 1.0f, 1e-5);
}

TEST_F(bAssetGlassTest, MessagesOfOtherFiltersAndRecordsAreLeftAlone) {
    ASSERT_EQ(glass->SetSelectedAssetID(clip), 0);
    zRecord message;
    message.SetInt32(zRecord::kTableIDVar, manager.TableID());
    message.set_id(filter->FilterID() + 1000);
    zRecord changed;
    changed.SetInt32(kBeFilterChanged, 1);
    // Another filter's change: handled, but the selection is not touched.
    zRecord criteria;
    criteria.SetCString(kRoName, "zzz");
    source.Filter()->ChangeFilterCriteria(criteria);
    EXPECT_TRUE(glass->handle_Default(zTable::kModified, &message, &changed, nullptr));
    EXPECT_EQ(source.SelectedRow(), 2);
    // This filter's: the selection goes with the asset.
    message.set_id(filter->FilterID());
    EXPECT_TRUE(glass->handle_Default(zTable::kModified, &message, &changed, nullptr));
    EXPECT_EQ(source.SelectedRow(), -1);

    // New records of the asset table lay the grid out; of another table not.
    int layouts = Flow()->layouts;
    EXPECT_FALSE(glass->handle_Default(zTable::kNewRecord, &message, nullptr, nullptr));
    EXPECT_EQ(Flow()->layouts, layouts + 1);
    message.SetInt32(zRecord::kTableIDVar, manager.TableID() + 77);
    EXPECT_FALSE(glass->handle_Default(zTable::kDeleted, &message, nullptr, nullptr));
    EXPECT_EQ(Flow()->layouts, layouts + 1);
    zRecord other;
    other.SetInt32(z4CC("othr"), 1);
    EXPECT_FALSE(glass->handle_Default(zTable::kModified, &message, &other, nullptr));
}

TEST(bAssetGlass, WithoutASourceSelectionAnswersMinusOne) {
    bAssetGlass glass(nullptr);
    int id = 5;
    EXPECT_EQ(glass.GetSelectedAssetID(id), -1);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(glass.SetSelectedAssetID(3), -1);
    EXPECT_FALSE(glass.HandleCommand("cmd_reveal_file"));
    zRecord state;
    glass.GetFilterState(state);
    EXPECT_TRUE(state.IsEmpty());
}

} // namespace
