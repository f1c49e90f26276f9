// The camera preview window over a real document: a shot per camera when
// it opens empty, the "live" button's sources, the icon rate slider, and
// the window's own commands and information.
#include <gtest/gtest.h>

#include "../../orim/test/orimapp_test_support.h"
#include "asset_test_support.h"
#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bFilterStateAccessor.h"
#include "bShowKeys.h"
#include "eAppInfo.h"
#include "eFlow.h"
#include "eGridFlow_pi.h"
#include "eMenuRecord.h"
#include "eResources.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eView.h"
#include "gxApp.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxMediaSystem.h"
#include "gxSourcesManager.h"
#include "gxmState.h"
#include "gxmCameraPreviewShotGlass.h"
#include "roBufferGroup.h"
#include "roEventKeys.h"
#include "roSourcesPluginMethods.h"
#include "zRecord.h"
#include "zXML.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace assets_test;
using orimapp_test::TestWindow;
using orimapp_test::TestWindowManager;

namespace {

class CameraApp : public gxApp {
public:
    bool LoadPhoenixXML() override { return true; }
    void AddObserverToMainThread(zObserver*) override {}
    void RemoveObserverFromMainThread(zObserver*) override {}
    eWindowManager* window_manager() const override { return manager; }
    eWindowManager* manager = nullptr;
};

class CameraFlow : public eGridFlow_pi {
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
    void DataSource_DimensionChanged() override { ++refreshed; }
    int refreshed = 0;
};

eView* MakeCameraFlow(ePurse* purse, const char*, const zRecord& element) {
    return new CameraFlow(purse, element);
}

ro_source_description Source(const char* id, bool video, bool audio, const char* group) {
    ro_source_description out{};
    zRecord record;
    record.SetCString(kRoUniqueID, id);
    record.SetCString("localizedDisplayName", id);
    record.SetCString("localizedGroupingName", group);
    record.SetBool("hasVideo", video);
    record.SetBool("hasAudio", audio);
    gxSourcesManager::RecordToDescription(record, out);
    return out;
}

const char* const kCameraGui = "<eFlow name='gxm_camera_gui' direction='v'>"
                               "<eView name='main_filter_searchfield'/>"
                               "<eView name='main_window_hdr_btn_live'/>"
                               "<eView name='camera_fps_slider'/>"
                               "<CameraFlow name='gxm_gridflow'/>"
                               "<eView name='gxm_status_text'/>"
                               "</eFlow>";

class CameraPreviewTest : public testing::Test {
protected:
    void SetUp() override {
        gxDocument::RegisterKeyNames();
        eAppInfo* info = new eAppInfo;
        document = new gxDocument(info);
        info->Release();
        roBufferGroup* group = new roBufferGroup;
        ASSERT_EQ(document->Initialize(group, &rig.factory, nullptr), 0);
        group->Release();
        basket = new gxBasket(purse, media, document, app, app, nullptr);
        camA = add("capture", "cam-a", "Cam A");
        camB = add("capture", "cam-b", "Cam B");
        add("file", "/m/clip.mov", "clip.mov");
        wm = std::make_unique<TestWindowManager>(&app, app.Purse());
        app.manager = wm.get();
        sources = std::make_unique<gxSourcesManager>(&app, nullptr, "");
    }
    void TearDown() override {
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm->Drain();
        app.manager = nullptr;
        wm.reset();
        sources.reset();
        if (basket) basket->Release();
    }
    int add(const char* type, const char* url, const char* name) {
        rig.mold->Set(url, {{Video()}});
        int id = 0;
        EXPECT_EQ(document->AssetManager()->AddAsset(Describe(type, url, name, url), &id, nullptr, false), 0);
        return id;
    }
    gxmCameraPreviewShotGlass* Open() {
        zRecord description;
        zXML::ParseBuffer(1, &description,
                          "<window name='w'><rect left='0' top='0' width='300' height='200'/></window>");
        auto* window = static_cast<TestWindow*>(wm->NewWindow(description, zRecord(), 0));
        ePhoenix store;
        store.RegisterView("eFlow", eFlow::Factory);
        store.RegisterView("eView", eView::Factory);
        store.RegisterView("CameraFlow", MakeCameraFlow);
        eView* top = nullptr;
        EXPECT_EQ(store.NewGUIFromXML(app.Purse(), kCameraGui, &top), 0);
        sash = new eSash(app.Purse(), wm->SashData(), wm->SashData()->AddSash());
        sash->CreateHierarchy(top);
        wm->MainEventLoop_ObserverHandler()->AddObserver(sash);
        window->InstallSash(sash);
        auto* glass = new gxmCameraPreviewShotGlass(*basket, "camera");
        glass->SetSourcesManager(sources.get());
        window->EmbedGlass(glass);
        wm->Drain();
        return glass;
    }
    // The shot assets made for the camera layer.
    std::vector<int> CameraShots() {
        std::vector<int> out;
        bAssetManager& assets = *document->AssetManager();
        for (int i = 0, n = assets.CountAssets(0); i < n; ++i) {
            zRecord info;
            const int id = assets.AssetAt(i, 0);
            if (assets.GetAssetInformation(id, info) != 0) continue;
            bAssetAccessorRO a(&info);
            if (a.MediaType() == kBeMediaShot && a.CreatedForLayer() == 8) out.push_back(id);
        }
        return out;
    }

    CameraApp app;
    ePurse purse;
    FactoryRig rig;
    gxMediaSystem media{nullptr, nullptr, 0};
    gxDocument* document = nullptr;
    gxBasket* basket = nullptr;
    std::unique_ptr<TestWindowManager> wm;
    std::unique_ptr<gxSourcesManager> sources;
    eSash* sash = nullptr;
    int camA = 0, camB = 0;
};

TEST_F(CameraPreviewTest, AnEmptyWindowGetsAShotPerCameraOnce) {
    gxmCameraPreviewShotGlass* glass = Open();
    EXPECT_EQ(glass->SelectedLayerID(), kgxMasterLayerShow8);
    const std::vector<int> shots = CameraShots();
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(glass->DataSource()->AssetCount(), 2);
    // A second window over the same document finds them and adds none.
    gxmCameraPreviewShotGlass* again = Open();
    EXPECT_EQ(CameraShots(), shots);
    EXPECT_EQ(again->DataSource()->AssetCount(), 2);

    // Removing a shot through its menu and command.
    zRecord menu;
    ASSERT_EQ(glass->DataSource()->Cursor_Set(0, 0), 0);
    glass->DataSource()->Select_DeselectAll();
    EXPECT_EQ(glass->DataSource()->Cursor_GetContextMenu(menu), -1);
    EXPECT_TRUE(glass->HandleCommand("cmd_shot_delete"));
    EXPECT_EQ(CameraShots().size(), 2u);
    glass->DataSource()->Select_Row(1, true);
    EXPECT_EQ(glass->DataSource()->Cursor_GetContextMenu(menu), 0);
    EXPECT_STREQ(eMenuRecord(menu).Item_Command(0), "cmd_shot_delete");
    EXPECT_TRUE(glass->HandleCommand("cmd_shot_delete"));
    EXPECT_EQ(CameraShots().size(), 1u);
}

TEST_F(CameraPreviewTest, TheLiveButtonOffersCamerasThatAreAssets) {
    for (const auto& s :
         {Source("cam-a", true, false, "Cameras"), Source("cam-b", true, false, "Cameras"),
          Source("cam-new", true, false, "Cameras"), Source("mic", false, true, "Microphones"),
          Source("cam-b", true, false, "Presenter")})
        sources->register_source(s, 0, false, nullptr);
    gxmCameraPreviewShotGlass* glass = Open();
    zRecord menu;
    glass->BuildSourceMenu(menu);
    eMenuRecord items(menu);
    ASSERT_EQ(items.ItemCount(), 3);
    EXPECT_STREQ(items.Item_Title(0), "Cameras");
    EXPECT_TRUE(items.Item_Dimmed(0));
    // Both cameras have shots already: their items are dimmed.
    EXPECT_TRUE(items.Item_Dimmed(1));
    EXPECT_TRUE(items.Item_Dimmed(2));
    EXPECT_STREQ(items.Item_Command(2), "cmd_add_source_shot_1");

    // Choosing one adds another shot for it.
    EXPECT_TRUE(glass->HandleCommand("cmd_add_source_shot_1"));
    EXPECT_EQ(CameraShots().size(), 3u);
    EXPECT_TRUE(glass->HandleCommand("cmd_add_source_shot_9"));
    EXPECT_EQ(CameraShots().size(), 3u);
    EXPECT_FALSE(glass->HandleCommand("cmd_add_source_shot_x"));
}

TEST_F(CameraPreviewTest, TheSliderSetsTheIconRateAndTheWindowSaysWhatItIs) {
    const struct {
        double slider;
        unsigned rate;
    } rates[] = {{0.0, 3}, {1.0, 30}, {0.5, 16}};
    for (const auto& r : rates)
        EXPECT_EQ(gxmCameraPreviewShotGlass::RateForSlider(r.slider), r.rate) << r.slider;
    gxmCameraPreviewShotGlass* glass = Open();
    sash->LockWrite();
    sash->ViewFindByName("camera_fps_slider")->SetDouble(z4CC("valu"), 1.0, 1);
    sash->UnlockWrite();
    wm->Drain();
    EXPECT_EQ(glass->GetLiveIconFPS(), 30u);
    EXPECT_EQ(glass->DataSource()->iconUpdateFPS(), 30u);
    glass->SetLiveIconFPS(31);
    EXPECT_EQ(glass->GetLiveIconFPS(), 30u);

    zRecord info;
    glass->GetWindowInformation(info);
    EXPECT_EQ(info.As4CCCC(z4CC("winC"), 0), gxmCameraPreviewShotGlass::kWindowClass);
    EXPECT_EQ(info.AsInt32("selected_layer", 0), static_cast<int>(kgxMasterLayerShow8));
    glass->DataSource()->SetScale(0.75f);
    zRecord noScale;
    noScale.SetUInt32("asset_icon_updateFPS", 5);
    glass->SetWindowInformation(noScale);
    EXPECT_FLOAT_EQ(glass->DataSource()->Scale(), 0.75f);
    EXPECT_EQ(glass->DataSource()->iconUpdateFPS(), 5u);
}

// Preferences given to the window (as when it opens, and at each change)
// turn on the icons' shadow and smooth drawing, redraw the grid and clear the
// status line.
TEST_F(CameraPreviewTest, PreferencesSetTheGridsDrawingOptionsAndClearTheStatus) {
    gxmCameraPreviewShotGlass* glass = Open();
    ASSERT_NE(glass->DataSource(), nullptr);
    auto* flow = static_cast<CameraFlow*>(sash->ViewFindByName("gxm_gridflow"));
    eView* status = sash->ViewFindByName("gxm_status_text");
    ASSERT_NE(flow, nullptr);
    ASSERT_NE(status, nullptr);
    const struct { unsigned before, after; } cases[] = {{0u, 3u}, {4u, 7u}, {3u, 3u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        glass->DataSource()->SetOptions(c.before);
        sash->LockWrite();
        status->SetCString(z4CC("titl"), "Loading icons", 2);
        sash->UnlockWrite();
        const int refreshed = flow->refreshed;
        zRecord prefs;
        glass->Prefs_Changed(prefs);
        EXPECT_EQ(glass->DataSource()->Options(), c.after);
        EXPECT_EQ(flow->refreshed, refreshed + 1) << "the grid was not redrawn";
        EXPECT_STREQ(status->AsCString(z4CC("titl"), "?"), "");
    }
}

} // namespace

// Asked to close, the window leaves its frame and its grid settings in the
// document's record for the camera preview window, replacing what was there.
TEST_F(CameraPreviewTest, ClosingKeepsTheWindowsFrameAndSettingsInTheDocument) {
    gxmCameraPreviewShotGlass* glass = Open();
    zRecord kept;
    kept.SetCString("stale", "from an earlier window");
    glass->setWindowInfoFromDocument(&kept);
    glass->DataSource()->SetScale(0.75f);
    zRecord own;
    ASSERT_NE(wm->WindowByIdx(0), nullptr);
    wm->WindowByIdx(0)->GetWindowInformation(own);
    const zRect want = own.AsRect(z4CC("fram"), zRect());
    ASSERT_GT(want.right - want.left, 0);
    glass->State_CloseRequest();
    EXPECT_FALSE(kept.ExistsName("stale"));
    ASSERT_TRUE(kept.ExistsID(z4CC("fram"))) << "the window's placement";
    const zRect frame = kept.AsRect(z4CC("fram"), zRect());
    EXPECT_EQ(frame.left, want.left);
    EXPECT_EQ(frame.top, want.top);
    EXPECT_EQ(frame.right, want.right);
    EXPECT_EQ(frame.bottom, want.bottom);
    EXPECT_EQ(kept.As4CCCC(z4CC("winC"), 0), gxmCameraPreviewShotGlass::kWindowClass);
    EXPECT_FLOAT_EQ(kept.AsFloat("asset_icon_scale", 0.0f), 0.75f);
    EXPECT_EQ(kept.AsInt32("selected_layer", 0), static_cast<int>(kgxMasterLayerShow8));
}

// The camera layer's first filter carries the "shot_normal" popup of the
// application's filter descriptions.
TEST_F(CameraPreviewTest, TheCameraLayersFilterTakesTheNormalShotPopup) {
    char tmpl[] = "/tmp/gxcamera_filters_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path dir = tmpl;
    std::ofstream(dir / "filters.xml") << "<filters><group>"
                                          "<entry name='shot_text'/>"
                                          "<entry name='shot_normal'><item name='Cameras'/></entry>"
                                          "</group></filters>";
    eResources resources;
    resources.SetBasePaths(dir.c_str(), dir.c_str());
    purse.resources = &resources;
    Open();
    purse.resources = nullptr;
    gxmState state;
    document->GetGxmState(state);
    gxmState::Layer layer;
    ASSERT_EQ(state.GetLayer(kgxMasterLayerShow8, layer), 0);
    zRecord filterState;
    ASSERT_EQ(layer.GetFilterState(filterState), 0);
    const zRecord* popup = bFilterStateAccessor(&filterState).PopupData();
    ASSERT_NE(popup, nullptr);
    EXPECT_STREQ(popup->AsCString(kRoName, ""), "shot_normal");
    std::filesystem::remove_all(dir);
}
