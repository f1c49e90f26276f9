// The document windows the application opens: the shot editor and its
// inspector, the playlist editor, the layer and camera preview windows, what
// happens when no window can be made, the editor's placement, and the
// editor windows a document keeps. Windows are made offscreen from the
// application's own descriptions.
#include "gxse_test_support.h"

#include "HalvaneProcess.h"

#include "bAssetAccessor.h"
#include "bPrefs.h"
#include "bTransitionParamGlass.h"
#include "bShot.h"
#include "bTheaterShow.h"
#include "roFilterAccessor.h"
#include "eMenuRecord.h"
#include "ePopup_XI.h"
#include "eWindowManager.h"
#include "gxShotUtils.h"
#include "gxmShotGlass.h"
#include "gxmWindowGlass.h"
#include "zList.h"
#include "zRect.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <thread>
#include <string>
#include <vector>

namespace {

using gxse_test::AppResources;
using orimapp_test::TestWindow;
using orimapp_test::TestWindowManager;

testing::Environment* const gOpenersBootEnv = testing::AddGlobalTestEnvironment(new gxse_test::BootEnv);

constexpr unsigned kFrame = z4CC("fram");
constexpr unsigned kWindowClass = z4CC("winC");

// A bin glass that tells when it goes.
class CountedShotGlass : public gxmShotGlass {
public:
    CountedShotGlass(gxBasket& basket, int* deleted)
        : gxmShotGlass(basket, "prefs", false), fDeleted(deleted) {}
    ~CountedShotGlass() override { ++*fDeleted; }

private:
    int* fDeleted;
};

using ChoicePopup = orimapp_test::ItemsPopup;

// What the application asked of the window system, in order.
struct Made {
    std::string window, view;
    int parent;
    bool floating;
};

// The application with its windows made by the test window manager from the
// descriptions its store loaded.
class OpenerApp : public gxApp {
public:
    bool LoadPhoenixXML() override { return true; }
    void AddObserverToMainThread(zObserver*) override {}
    void RemoveObserverFromMainThread(zObserver*) override {}
    ePhoenix* GetPhoenix() override { return store; }
    eWindowManager* window_manager() const override { return windows; }
    gxmShotGlass* InstantiateShotGlass(gxBasket* basket, bool) override {
        ++shotGlassesMade;
        lastShotGlass = new CountedShotGlass(*basket, &shotGlassesDeleted);
        return lastShotGlass;
    }

    ePhoenix* store = nullptr;
    TestWindowManager* windows = nullptr;
    bool refuse = false;
    std::vector<Made> made;
    int shotGlassesMade = 0;
    int shotGlassesDeleted = 0;
    gxmShotGlass* lastShotGlass = nullptr;
    bool transitionsShow = true;
    int transitionChecks = 0;
    eWindow* Make(const char* window, const char* view) {
        load_gui_once("transition_selector_gui.xml", window, transitionGui);
        return make_window(window, view, 0, false);
    }
    bool transitionGui = false;
    bool LoadOnce(const char* file, const char* window, bool& loaded) {
        return load_gui_once(file, window, loaded);
    }

protected:
    bool transitions_available(const zRecord*) override {
        ++transitionChecks;
        return transitionsShow;
    }
    eWindow* make_window(const char* window, const char* view, int parentID, bool floating) override {
        made.push_back({window, view, parentID, floating});
        if (refuse || !store || !windows) return nullptr;
        const std::string windowPath = std::string("/app/windows/*[@name='") + window + "']";
        const std::string viewPath = std::string("/app/gui/*[@name='") + view + "']";
        zRecord description, gui;
        if (store->GetDNA(windowPath.c_str(), description) != 0 || store->GetDNA(viewPath.c_str(), gui) != 0)
            return nullptr;
        eView* top = nullptr;
        if (store->NewGUIFromXMLRecord(Purse(), gui, &top) != 0 || !top) return nullptr;
        auto* made = static_cast<TestWindow*>(windows->NewWindow(description, zRecord(), parentID));
        auto* sash = new eSash(Purse(), windows->SashData(), windows->SashData()->AddSash());
        sash->CreateHierarchy(top);
        windows->MainEventLoop_ObserverHandler()->AddObserver(sash);
        made->InstallSash(sash);
        return made;
    }
};

class OpenersTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/gxopeners_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        ASSERT_TRUE(gxse_test::fs::exists(AppResources() / "gxseWindow4.xml"))
            << "the resources are not built";
        bPrefs::RegisterKeyNames();
        eResources::Default()->SetBasePaths(AppResources().c_str(), AppResources().c_str());
        gxDocument::RegisterKeyNames();
        eAppInfo* info = new eAppInfo;
        info->Record().SetCString("documentExtension", "hlvd");
        doc = new gxDocument(info);
        info->Release();
        roBufferGroup* group = new roBufferGroup;
        ASSERT_EQ(doc->Initialize(group, &molds.factory, nullptr), 0);
        group->Release();
        basket = new gxBasket(*app.Purse(), media, doc, app, app, nullptr);
        wm = std::make_unique<TestWindowManager>(&app, app.Purse());
        app.windows = wm.get();
        app.store = &store;
        store.RegisterView("eFlow", eFlow::Factory);
        store.RegisterView("ePopup", ChoicePopup::Factory);
        for (const char* kind : {"eView", "eCheckBox", "eTextField", "eButton", "eStaticText", "ewGridList",
                                 "ewGridFlow", "eSlider", "ewAudioMeter", "eTabView", "eVideoView", "vistrel",
                                 "eScrollView", "eRadioButton", "cell", "eTrackHandle", "eHalvaneBinButton"})
            store.RegisterView(kind, eView::Factory);
        // The document's main window.
        main = wm->Open("<window name='main'><rect left='100' top='50' width='801' height='601'/></window>");
        ASSERT_NE(main, nullptr);
        main->info.SetCString(zRecord::kXMLTagID, gxmWindowGlass::kInfoTag);
        basket->SetWindowID(main->WindowID());
        shotA = blank_shot();
        shotB = blank_shot();
    }
    void TearDown() override {
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm->Drain();
        app.windows = nullptr;
        wm.reset();
        basket->Release();
        gxse_test::fs::remove_all(dir);
    }
    // A shot of its own on the normal layer (not the document's special blank shot).
    int blank_shot() {
        int shot = 0, asset = 0;
        const be_master_layer layer = kBeMasterLayerNormal;
        EXPECT_EQ(bShotUtils::CreateBlankShot(*doc->AssetManager(), *doc->LiveShow(), &shot, &asset, 0,
                                              &layer, false, false),
                  0);
        return asset;
    }
    std::string unique_id(int asset) {
        zRecord info;
        EXPECT_EQ(doc->AssetManager()->GetAssetInformation(asset, info), 0);
        const char* unique = bAssetAccessorRO(&info).UniqueID();
        return unique ? unique : "";
    }
    // A window that stands for another one (an alert, a second document's editor).
    TestWindow* other(int basketID = 0, const char* uniqueID = nullptr) {
        TestWindow* w = wm->Open("<window name='o'><rect left='0' top='0' width='20' height='10'/></window>");
        if (w && uniqueID) {
            w->info.SetInt32(z4CC("bkID"), basketID);
            w->info.SetCString(z4CC("asID"), uniqueID);
        }
        return w;
    }
    int open_windows() { return wm->WindowCount(); }

    gxse_test::Molds molds{nullptr};
    OpenerApp app;
    gxMediaSystem media{nullptr, nullptr, 0};
    ePhoenix store;
    gxDocument* doc = nullptr;
    gxBasket* basket = nullptr;
    std::unique_ptr<TestWindowManager> wm;
    TestWindow* main = nullptr;
    int shotA = 0, shotB = 0;
    gxse_test::fs::path dir;
};

TEST_F(OpenersTest, AShotEditorOfAnAssetOfThisDocumentIsFrontedNotOpenedAgain) {
    ASSERT_EQ(app.OpenShotEditor(basket, shotA, false, kgxMasterLayerNormal, nullptr), 0);
    ASSERT_EQ(app.made.size(), 1u);
    EXPECT_EQ(app.made[0].window, "gxseWindow");
    EXPECT_EQ(app.made[0].view, "gxseWindow");
    EXPECT_EQ(app.made[0].parent, main->WindowID());
    EXPECT_FALSE(app.made[0].floating);
    const int editor = wm->LastWindowID();
    EXPECT_EQ(app.GetShotEditorGlass() != nullptr, true);

    // Another document's editor of the same asset is not this one.
    TestWindow* elsewhere = other(basket->BasketID() + 1, unique_id(shotA).c_str());
    elsewhere->MakeWindowForemost();
    EXPECT_EQ(app.OpenShotEditor(basket, shotA, false, kgxMasterLayerNormal, nullptr), 0);
    EXPECT_EQ(app.made.size(), 1u);
    EXPECT_TRUE(wm->IsWindowForemost(editor));

    // Another asset gets a window of its own.
    const int before = open_windows();
    EXPECT_EQ(app.OpenShotEditor(basket, shotB, false, kgxMasterLayerNormal, nullptr), 0);
    EXPECT_EQ(open_windows(), before + 1);
    EXPECT_EQ(app.made.size(), 2u);
}

TEST_F(OpenersTest, AskingForTheInspectorWhileOneIsOpenClosesItAndOpensNothing) {
    zRecord inspectorInfo;
    inspectorInfo.SetBool("inspector", true);
    struct Case {
        const char* name;
        bool flag;
        const zRecord* info;
    } cases[] = {{"flag", true, nullptr}, {"window information", false, &inspectorInfo}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.made.clear();
        const int before = open_windows();
        ASSERT_EQ(app.OpenShotEditor(basket, shotA, c.flag, kgxMasterLayerNormal, c.info), 0);
        ASSERT_EQ(app.made.size(), 1u);
        EXPECT_TRUE(app.made[0].floating);
        const int inspector = app.InspectorWindowID();
        EXPECT_NE(inspector, 0);
        EXPECT_EQ(open_windows(), before + 1);

        EXPECT_EQ(app.OpenShotEditor(basket, shotB, c.flag, kgxMasterLayerNormal, c.info), 0);
        wm->Drain();
        EXPECT_EQ(app.made.size(), 1u); // nothing opened
        EXPECT_EQ(app.InspectorWindowID(), 0);
        EXPECT_FALSE(wm->IsWindowOpen(inspector));
        EXPECT_EQ(open_windows(), before);
        EXPECT_EQ(app.GetShotEditorGlass(), nullptr);

        // The next request opens one again.
        EXPECT_EQ(app.OpenShotEditor(basket, shotB, c.flag, kgxMasterLayerNormal, c.info), 0);
        EXPECT_EQ(app.made.size(), 2u);
        wm->CloseWindow(app.InspectorWindowID());
        wm->Drain();
    }
}

TEST_F(OpenersTest, AStaleInspectorOrPreviewIdOpensANewWindow) {
    ASSERT_EQ(app.OpenShotEditor(basket, shotA, true, kgxMasterLayerNormal, nullptr), 0);
    const int inspector = app.InspectorWindowID();
    wm->CloseWindow(inspector);
    wm->Drain();
    EXPECT_EQ(app.OpenShotEditor(basket, shotA, true, kgxMasterLayerNormal, nullptr), 0);
    EXPECT_EQ(app.made.size(), 2u);
    EXPECT_NE(app.InspectorWindowID(), inspector);
    EXPECT_TRUE(wm->IsWindowOpen(app.InspectorWindowID()));

    ASSERT_EQ(app.OpenCameraPreviewWindow(basket, nullptr), 0);
    const int preview = app.CameraPreviewWindowID();
    EXPECT_EQ(app.made.back().window, "gxm_camera_win");
    EXPECT_EQ(app.made.back().view, "gxm_camera_gui");
    EXPECT_EQ(app.made.back().parent, main->WindowID());
    const size_t count = app.made.size();
    EXPECT_EQ(app.OpenCameraPreviewWindow(basket, nullptr), 0); // open: fronted
    EXPECT_EQ(app.made.size(), count);
    wm->CloseWindow(preview);
    wm->Drain();
    EXPECT_EQ(app.OpenCameraPreviewWindow(basket, nullptr), 0);
    EXPECT_EQ(app.made.size(), count + 1);
    EXPECT_NE(app.CameraPreviewWindowID(), preview);
}

TEST_F(OpenersTest, LayerWindowsOpenAnotherWindowPerCallExceptAnOpenCameraPreview) {
    for (gx_master_layer layer : {kgxMasterLayerNormal, kgxMasterLayerNormal, kgxMasterLayerTitle}) {
        const int before = open_windows();
        ASSERT_EQ(app.OpenLayerWindow(basket, layer, nullptr), 0);
        EXPECT_EQ(open_windows(), before + 1);
        EXPECT_EQ(app.made.back().window, "gxm_layer_win");
        EXPECT_EQ(app.made.back().view, "gxm_layer_gui");
        EXPECT_EQ(app.made.back().parent, main->WindowID());
        EXPECT_EQ(app.LayerWindowSlot(layer), 0);
    }
    EXPECT_EQ(app.shotGlassesMade, 3);
    EXPECT_EQ(app.shotGlassesDeleted, 0);

    // The camera layer shares the camera preview's window.
    ASSERT_EQ(app.OpenCameraPreviewWindow(basket, nullptr), 0);
    const int preview = app.CameraPreviewWindowID();
    EXPECT_EQ(&app.LayerWindowSlot(kgxMasterLayerShow8), &app.LayerWindowSlot(kgxMasterLayerShow8));
    EXPECT_EQ(app.LayerWindowSlot(kgxMasterLayerShow8), preview);
    other()->MakeWindowForemost();
    const int before = open_windows();
    EXPECT_EQ(app.OpenLayerWindow(basket, kgxMasterLayerShow8, nullptr), 0);
    EXPECT_EQ(open_windows(), before);
    EXPECT_TRUE(wm->IsWindowForemost(preview));
    EXPECT_EQ(app.shotGlassesMade, 3);
    // Once the preview has closed, the camera layer gets a bin window and the stale id is let go.
    wm->CloseWindow(preview);
    wm->Drain();
    EXPECT_EQ(app.OpenLayerWindow(basket, kgxMasterLayerShow8, nullptr), 0);
    EXPECT_EQ(app.shotGlassesMade, 4);
    EXPECT_EQ(app.made.back().window, "gxm_layer_win");
    EXPECT_EQ(app.CameraPreviewWindowID(), 0);
}

TEST_F(OpenersTest, WhenNoWindowCanBeMadeNothingIsKeptAndTheGlassGoes) {
    app.refuse = true;
    const int before = open_windows();
    gxmShotGlass* none = nullptr;
    struct Case {
        const char* name;
        std::function<int()> open;
    } cases[] = {
        {"shot editor",
         [&] { return app.OpenShotEditor(basket, shotA, false, kgxMasterLayerNormal, nullptr); }},
        {"inspector", [&] { return app.OpenShotEditor(basket, shotA, true, kgxMasterLayerNormal, nullptr); }},
        {"playlist editor",
         [&] { return app.OpenPlaylistEditor(basket, shotA, kgxMasterLayerNormal, none, nullptr); }},
        {"layer", [&] { return app.OpenLayerWindow(basket, kgxMasterLayerOverlay, nullptr); }},
        {"camera preview", [&] { return app.OpenCameraPreviewWindow(basket, nullptr); }},
        {"no document",
         [&] { return app.OpenShotEditor(nullptr, shotA, false, kgxMasterLayerNormal, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.open(), -1);
        EXPECT_EQ(open_windows(), before);
    }
    EXPECT_EQ(app.InspectorWindowID(), 0);
    EXPECT_EQ(app.CameraPreviewWindowID(), 0);
    EXPECT_EQ(app.GetShotEditorGlass(), nullptr);
    EXPECT_EQ(app.shotGlassesMade, 1);
    EXPECT_EQ(app.shotGlassesDeleted, 1);
    // The failures left no stale state: the next calls open windows.
    app.refuse = false;
    EXPECT_EQ(app.OpenShotEditor(basket, shotA, true, kgxMasterLayerNormal, nullptr), 0);
    EXPECT_EQ(app.OpenCameraPreviewWindow(basket, nullptr), 0);
    EXPECT_EQ(open_windows(), before + 2);
}

TEST_F(OpenersTest, DescriptionsLoadOnceAndAFailedLoadIsTriedAgain) {
    bool loaded = false;
    EXPECT_FALSE(app.LoadOnce("no_such_description.xml", "gxseWindow", loaded));
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(app.LoadOnce("gxseWindow4.xml", "gxseWindow", loaded));
    EXPECT_TRUE(loaded);
    zRecord window;
    EXPECT_EQ(store.GetDNA("/app/windows/*[@name='gxseWindow']", window), 0);
    // A window the store holds already needs no file.
    bool again = false;
    EXPECT_TRUE(app.LoadOnce("no_such_description.xml", "gxseWindow", again));
    EXPECT_TRUE(again);
}

TEST_F(OpenersTest, UnknownAssetsLayersAndParentsOpenPlainWindowsWithoutHarm) {
    constexpr int kMissing = 987654;
    struct Case {
        const char* name;
        std::function<int()> open;
        int result;
    } cases[] = {
        {"shot editor of no asset",
         [&] { return app.OpenShotEditor(basket, kMissing, false, kgxMasterLayerNormal, nullptr); }, 0},
        {"playlist editor of no asset",
         [&] { return app.OpenPlaylistEditor(basket, kMissing, kgxMasterLayerNormal, nullptr, nullptr); }, 0},
        {"unknown layer", [&] { return app.OpenLayerWindow(basket, z4CC("zzzz"), nullptr); }, 0},
        {"transition window under no window",
         [&] { return app.OpenTransitionParamsWindow(doc, nullptr, 99999, kMissing); }, 0},
        {"camera preview of no document", [&] { return app.OpenCameraPreviewWindow(nullptr, nullptr); }, -1},
        {"layer of no document", [&] { return app.OpenLayerWindow(nullptr, kgxMasterLayerNormal, nullptr); },
         -1},
        {"playlist of no document",
         [&] { return app.OpenPlaylistEditor(nullptr, shotA, kgxMasterLayerNormal, nullptr, nullptr); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.open(), c.result);
        wm->Drain();
    }
    EXPECT_EQ(open_windows(), 1 + 4);
}

TEST(OpenersPlacement, TheEditorIsCentredAcrossTheDocumentWindowAThirdDown) {
    struct Case {
        zRect parent, window, expected;
    } cases[] = {
        {{100, 50, 900, 650}, {0, 0, 400, 300}, {300, 150, 700, 450}},
        // Odd spare room rounds toward zero.
        {{0, 0, 301, 200}, {10, 10, 110, 110}, {100, 33, 200, 133}},
        // A window larger than the document window sticks out evenly; toward zero again.
        {{0, 0, 300, 200}, {0, 0, 500, 400}, {-100, -66, 400, 334}},
        {{-50, -40, 50, 60}, {0, 0, 100, 100}, {-50, -40, 50, 60}},
    };
    for (const Case& c : cases) {
        const zRect placed = gxApp::ShotEditorPlacement(c.parent, c.window);
        EXPECT_EQ(placed.left, c.expected.left);
        EXPECT_EQ(placed.top, c.expected.top);
        EXPECT_EQ(placed.right, c.expected.right);
        EXPECT_EQ(placed.bottom, c.expected.bottom);
    }
}

TEST_F(OpenersTest, AnEditorWithoutInformationIsPlacedOverTheDocumentWindow) {
    ASSERT_EQ(app.OpenShotEditor(basket, shotA, false, kgxMasterLayerNormal, nullptr), 0);
    auto* editor = static_cast<TestWindow*>(wm->WindowByID(wm->LastWindowID()));
    ASSERT_NE(editor, nullptr);
    const zRect parent = main->ContentRect();
    const zRect own = editor->ContentRect();
    ASSERT_TRUE(editor->restored.ExistsID(kFrame));
    EXPECT_EQ(editor->restored.As4CCCC(kWindowClass, 0), z4CC("sEdt"));
    const zRect placed = editor->restored.AsRect(kFrame, zRect());
    EXPECT_EQ(placed.right - placed.left, own.right - own.left);
    EXPECT_EQ(placed.bottom - placed.top, own.bottom - own.top);
    // Centred: the spare width split evenly, the odd pixel on the right.
    const int leftGap = placed.left - parent.left, rightGap = parent.right - placed.right;
    EXPECT_TRUE(leftGap == rightGap || leftGap + 1 == rightGap) << leftGap << " " << rightGap;
    EXPECT_EQ(placed.top - parent.top, ((parent.bottom - parent.top) - (own.bottom - own.top)) / 3);

    // Stored information is applied as it is.
    zRecord stored;
    stored.SetRect(kFrame, zRect(5, 6, 405, 306));
    ASSERT_EQ(app.OpenShotEditor(basket, shotB, false, kgxMasterLayerNormal, &stored), 0);
    auto* second = static_cast<TestWindow*>(wm->WindowByID(wm->LastWindowID()));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->restored.AsRect(kFrame, zRect()).left, 5);
    EXPECT_EQ(second->restored.AsRect(kFrame, zRect()).top, 6);
}

TEST_F(OpenersTest, TheDocumentKeepsTheEditorsOfItsOpenWindowsOnly) {
    ASSERT_EQ(app.OpenShotEditor(basket, shotA, false, kgxMasterLayerNormal, nullptr), 0);
    const std::string a = unique_id(shotA), b = unique_id(shotB);
    zRecord classes;
    auto entry = [&](int basketID, const std::string& unique) {
        auto* e = new zRecord;
        e->Set4CCCC(kWindowClass, z4CC("sEdt"));
        e->SetInt32(z4CC("bkID"), basketID);
        e->SetCString(z4CC("asID"), unique.c_str());
        e->SetRect(kFrame, zRect(1, 2, 3, 4));
        classes.AddChild(e);
    };
    entry(basket->BasketID(), a);     // kept: its editor is open
    entry(basket->BasketID(), b);     // no open window shows it
    entry(basket->BasketID() + 7, a); // another document's
    wm->AppendWindowClassInfo(classes);

    app.SaveWindowInfoToDocument(basket, main->WindowID());
    zRecord kept, open;
    doc->GetWindowInformation(kept);
    doc->GetOpenWindowInformation(open);
    int editors = 0;
    for (int i = 0; i < kept.ChildCount(); ++i) {
        const zRecord* e = kept.Child(i);
        if (e->As4CCCC(kWindowClass, 0) != z4CC("sEdt")) continue;
        ++editors;
        EXPECT_STREQ(e->AsCString(z4CC("asID"), ""), a.c_str());
        EXPECT_FALSE(e->ExistsID(z4CC("bkID")));
    }
    EXPECT_EQ(editors, 1);
    // The open windows: the document window and the editor inside it.
    ASSERT_GE(open.ChildCount(), 2);
    EXPECT_STREQ(open.Child(0)->AsCString(zRecord::kXMLTagID, ""), gxmWindowGlass::kInfoTag);
}

TEST_F(OpenersTest, TheBinCommandsOpenTheEditorsOfTheTouchedShot) {
    int playlist = 0, playlistShot = 0;
    ASSERT_EQ(gxShotUtils::CreatePlaylistShot(*doc, &playlist, &playlistShot, 2), 0);
    ASSERT_EQ(app.OpenLayerWindow(basket, kgxMasterLayerNormal, nullptr), 0);
    auto* bins = static_cast<TestWindow*>(wm->WindowByID(wm->LastWindowID()));
    ASSERT_NE(bins, nullptr);
    struct Case {
        const char* command;
        int touched;
        const char* window; // the window made, or none
        bool floating;
    } cases[] = {
        {"cmd_shot_edit", shotA, "gxseWindow", false},
        {"cmd_shot_edit", shotA, nullptr, false}, // fronted
        {"cmd_shot_edit", playlist, "playlist_editor_window", false},
        {"cmd_shot_edit", playlist, nullptr, false}, // fronted
        {"cmd_open_inspector", shotB, "gxseWindow", true},
        {"cmd_toggle_inspector", shotB, nullptr, false}, // closes it
        {"cmd_toggle_inspector", shotB, "gxseWindow", true},
    };
    gxmShotGlass* glass = app.lastShotGlass;
    ASSERT_NE(glass, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.touched));
        app.made.clear();
        const int before = open_windows();
        int touched = c.touched;
        glass->SetLastTouchedAssetID(touched);
        EXPECT_TRUE(glass->HandleCommand(c.command));
        wm->Drain();
        if (c.window) {
            ASSERT_EQ(app.made.size(), 1u);
            EXPECT_EQ(app.made[0].window, c.window);
            EXPECT_EQ(app.made[0].floating, c.floating);
            EXPECT_EQ(app.made[0].parent, main->WindowID());
            EXPECT_EQ(open_windows(), before + 1);
        } else {
            EXPECT_TRUE(app.made.empty());
            EXPECT_LE(open_windows(), before);
        }
    }

    // The document's own blank shot is not edited once the operator asked not to be told why.
    app.SetDialogCheckbox(gxShotGlass::kBlankShotInfoPrefCheckbox, true);
    int special = 0;
    for (int i = 0, n = doc->AssetManager()->CountAssets(0); i < n && !special; ++i)
        if (bShotUtils::IsSpecialBlankShot(*doc->AssetManager(), doc->AssetManager()->AssetAt(i, 0)))
            special = doc->AssetManager()->AssetAt(i, 0);
    if (special) {
        app.made.clear();
        glass->SetLastTouchedAssetID(special);
        EXPECT_TRUE(glass->HandleCommand("cmd_shot_edit"));
        EXPECT_TRUE(app.made.empty());
    }
}

TEST_F(OpenersTest, TheTransitionWindowOpensWhereTransitionsCanShowOnePerCall) {
    app.transitionsShow = false;
    EXPECT_EQ(app.OpenTransitionParamsWindow(doc, nullptr, main->WindowID(), 0), 0);
    EXPECT_EQ(app.transitionChecks, 1);
    EXPECT_TRUE(app.made.empty());
    EXPECT_EQ(app.OpenTransitionParamsWindow(nullptr, nullptr, main->WindowID(), 0), 0);
    EXPECT_TRUE(app.made.empty());

    app.transitionsShow = true;
    const int before = open_windows();
    for (int call = 1; call <= 2; ++call) {
        EXPECT_EQ(app.OpenTransitionParamsWindow(doc, nullptr, main->WindowID(), 0), 0);
        ASSERT_EQ(app.made.size(), static_cast<size_t>(call));
        EXPECT_EQ(app.made.back().window, bTransitionParamGlass::kWindowName);
        EXPECT_EQ(app.made.back().view, bTransitionParamGlass::kViewName);
        EXPECT_EQ(app.made.back().parent, main->WindowID());
        EXPECT_TRUE(app.made.back().floating);
        EXPECT_EQ(open_windows(), before + call);
    }
    zRecord info;
    wm->GetWindowInformation(info, wm->LastWindowID());
    ASSERT_EQ(info.ChildCount(), 1);
    EXPECT_EQ(info.Child(0)->As4CCCC(kWindowClass, 0), bTransitionParamGlass::kWindowClass);
    app.refuse = true;
    EXPECT_EQ(app.OpenTransitionParamsWindow(doc, nullptr, main->WindowID(), 0), -1);
    EXPECT_EQ(open_windows(), before + 2);
}

// A document window that knows its file was moved.
class MovedWindow : public TestWindow {
public:
    using TestWindow::TestWindow;
    bool GetWindowCurrentDocumentLocation(zString& path) override {
        if (location.empty()) return false;
        path = location.c_str();
        return true;
    }
    std::string location;
};

TEST_F(OpenersTest, AMovedDocumentTakesItsNewLocationInTheRecentList) {
    const std::string old = (dir / "show.hlvd").string(), moved = (dir / "moved" / "show.hlvd").string();
    zRect rect(0, 0, 100, 100);
    auto* window = new MovedWindow(wm.get(), zRecord(), rect, zString("doc"), 0, nullptr);
    window->SetWindowID(wm->LastWindowID() + 100);
    wm->add_window(window);
    basket->SetWindowID(window->WindowID());
    basket->SetFileName(old.c_str());
    app.MRU_AddDocument(old.c_str());

    app.SyncDocumentLocation(basket); // the window knows of no move
    EXPECT_EQ(basket->FileName(), old);

    window->location = moved;
    app.SyncDocumentLocation(basket);
    EXPECT_EQ(basket->FileName(), moved);
    zString name;
    ASSERT_EQ(doc->Filename(name), 0);
    EXPECT_STREQ(name.Str(), moved.c_str());
    bPrefs::MRU recent;
    app.Prefs_GetMRU(recent);
    std::vector<std::string> files;
    for (int i = 0; i < recent.Count(); ++i)
        files.push_back(recent.FileByIndex(i, ""));
    EXPECT_EQ(files, std::vector<std::string>{moved});
}

TEST_F(OpenersTest, AnOpenedDocumentBringsBackTheEditorsAndLayerWindowsItWasSavedWith) {
    zRecord open;
    auto add = [&](const char* tag) {
        auto* entry = new zRecord;
        entry->SetCString(zRecord::kXMLTagID, tag);
        open.AddChild(entry);
        return entry;
    };
    add("gxseWindowGlass")->SetCString(z4CC("asID"), unique_id(shotA).c_str());
    add("gxseWindowGlass")->SetCString(z4CC("asID"), "no_such_asset");
    add("gxmShotGlass")->SetInt32("selected_layer", static_cast<int>(kgxMasterLayerTitle));
    add("gxmShotGlass")->SetInt32("selected_layer", -1);
    add("gxmWindowGlass");
    doc->SetOpenWindowInformation(open);

    const size_t before = app.made.size();
    app.open_saved_editor_windows(*basket);
    app.open_saved_layer_windows(*basket);
    std::vector<std::string> windows;
    for (size_t i = before; i < app.made.size(); ++i)
        windows.push_back(app.made[i].window);
    EXPECT_EQ(windows, (std::vector<std::string>{"gxseWindow", "gxm_layer_win"}));
    // The editor is the one of the saved shot: asking for it again only fronts it.
    const size_t opened = app.made.size();
    ASSERT_EQ(app.OpenShotEditor(basket, shotA, false, kgxMasterLayerNormal, nullptr), 0);
    EXPECT_EQ(app.made.size(), opened);
}

TEST_F(OpenersTest, SavingAsWritesTheFileAndMakesItTheDocumentsRecentFile) {
    namespace fs = std::filesystem;
    auto recent_files = [&] {
        bPrefs::MRU recent;
        app.Prefs_GetMRU(recent);
        std::vector<std::string> files;
        for (int i = 0; i < recent.Count(); ++i)
            files.push_back(recent.FileByIndex(i, ""));
        return files;
    };
    // A folder that does not exist: the document's error, nothing recorded.
    const std::string nowhere = (dir / "no_such_folder" / "show.hlvd").string();
    EXPECT_NE(app.SaveDocumentAs(basket, nowhere.c_str()), 0);
    EXPECT_FALSE(fs::exists(nowhere));
    EXPECT_EQ(basket->FileName(), std::string());
    EXPECT_TRUE(recent_files().empty());

    const std::string saved = (dir / "saved.hlvd").string();
    ASSERT_EQ(app.SaveDocumentAs(basket, saved.c_str()), 0);
    EXPECT_TRUE(fs::exists(saved));
    EXPECT_GT(fs::file_size(saved), 0u);
    EXPECT_EQ(basket->FileName(), saved);
    EXPECT_EQ(recent_files(), std::vector<std::string>{saved});
    EXPECT_NE(app.SaveDocumentAs(nullptr, saved.c_str()), 0);
    EXPECT_NE(app.SaveDocumentAs(basket, ""), 0);
}

TEST_F(OpenersTest, RenamingByUniqueIDReachesEveryOpenDocumentWithThatAsset) {
    // The application's documents read their files through the test recipes.
    molds.mold->AddRef();
    app.GetRendererFactory()->InstallRenderer(molds.mold);
    gxBasket* first = app.create_empty_document();
    gxBasket* second = app.create_empty_document();
    ASSERT_TRUE(first && second);
    auto add = [this](gxBasket* b, const char* unique, const char* name) {
        const std::string url = std::string("/media/") + unique + ".mov";
        molds.mold->Set(url.c_str(), {{assets_test::Video()}});
        int id = 0;
        EXPECT_EQ(b->document->AssetManager()->AddAsset(
                      assets_test::Describe("file", url.c_str(), name, unique), &id, nullptr, false),
                  0);
        return id;
    };
    auto name_of = [](gxBasket* b, int asset) {
        zRecord info;
        b->document->AssetManager()->GetAssetInformation(asset, info);
        const char* n = bAssetAccessorRO(&info).Name();
        return std::string(n ? n : "");
    };
    const int sharedFirst = add(first, "shared-wipe", "Wipe"),
              sharedSecond = add(second, "shared-wipe", "Wipe");
    const int own = add(first, "own-wipe", "Own");
    ASSERT_TRUE(sharedFirst && sharedSecond && own);

    app.ChangeNameForAssetByUniqueID("shared-wipe", "Slide");
    app.ChangeNameForAssetByUniqueID("no-such-asset", "Nothing");
    app.ChangeNameForAssetByUniqueID(nullptr, "Nothing");
    app.ChangeNameForAssetByUniqueID("own-wipe", nullptr);
    EXPECT_EQ(name_of(first, sharedFirst), "Slide");
    EXPECT_EQ(name_of(second, sharedSecond), "Slide");
    EXPECT_EQ(name_of(first, own), "Own");
    EXPECT_FALSE(app.IsOutputSDKOutputting("shared-wipe")); // no outputs anywhere
    EXPECT_FALSE(app.IsOutputSDKOutputting(nullptr));
}

TEST_F(OpenersTest, TheTablesABasketHoldsLeadToTheOneApplication) {
    gxAppFunctions* table = basket->AppFunctions();
    bBeamFunctions* beam = basket->BeamFunctions();
    ASSERT_NE(table, nullptr);
    ASSERT_NE(beam, nullptr);
    // (The whole object behind each table, whatever its type.)
    EXPECT_EQ(dynamic_cast<void*>(table), static_cast<void*>(&app));
    EXPECT_EQ(dynamic_cast<void*>(beam), dynamic_cast<void*>(table)) << "both tables are the one object";
    // Live resizing reaches every window of the application.
    TestWindow* second = other();
    ASSERT_NE(second, nullptr);
    table->SetLiveWindowResizing(false);
    EXPECT_FALSE(main->LiveResize());
    EXPECT_FALSE(second->LiveResize());
    table->SetLiveWindowResizing(true);
    EXPECT_TRUE(main->LiveResize());
    EXPECT_TRUE(second->LiveResize());
    table->SetWindowAsDirty(-1, true); // an unknown window: nothing happens
    table->ResetTitlePosiiton();       // no frontmost document with a title preview: nothing happens
}

class TransitionGlassTest : public OpenersTest {
protected:
    void SetUp() override {
        OpenersTest::SetUp();
        // The document's own cut and smooth.
        bAssetManager& assets = *doc->AssetManager();
        for (int i = 0, n = assets.CountAssets(0); i < n; ++i)
            if (media_type(assets.AssetAt(i, 0)) == kBeMediaSpecialTransition)
                builtIn.push_back(assets.AssetAt(i, 0));
        ASSERT_FALSE(builtIn.empty());
        wipe = add("transition", "/t/wipe", "Wipe");
        cut = add("file", "/t/cut", "Cut");
        zRecord change;
        bAssetAccessor(&change).SetMediaType(kBeMediaSpecialTransition);
        ASSERT_EQ(doc->AssetManager()->UpdateAssetInformation(cut, change), 0);
        zoom = add("transition", "/t/zoom", "Zoom");
        ASSERT_EQ(media_type(wipe), kBeMediaTransition);
        ASSERT_EQ(media_type(cut), kBeMediaSpecialTransition);
    }
    int add(const char* type, const char* url, const char* name) {
        molds.mold->Set(url, {{assets_test::Video()}});
        int id = 0;
        EXPECT_EQ(
            doc->AssetManager()->AddAsset(assets_test::Describe(type, url, name, url), &id, nullptr, false),
            0);
        return id;
    }
    int media_type(int asset) {
        zRecord info;
        doc->AssetManager()->GetAssetInformation(asset, info);
        return static_cast<int>(bAssetAccessorRO(&info).MediaType());
    }
    // A glass in its window; the caller closes it with wm->CloseWindow.
    bTransitionParamGlass* open_glass(int mode, int shot, int transition, int property, int sourceA = 0) {
        auto* glass = new bTransitionParamGlass(app, *app.Purse(), &store, *doc, mode,
                                                bTransitionParamGlass::kTransitionAssets);
        glass->SetAssets(sourceA, 0, shot, transition, property);
        eWindow* window = app.Make(bTransitionParamGlass::kWindowName, bTransitionParamGlass::kViewName);
        if (!window) {
            delete glass;
            return nullptr;
        }
        window->EmbedGlass(glass);
        return glass;
    }
    // The special transitions in the document's order, ours last.
    std::vector<int> specials(std::vector<int> ours) {
        std::vector<int> all = builtIn;
        all.insert(all.end(), ours.begin(), ours.end());
        return all;
    }
    std::vector<int> builtIn;
    int wipe = 0, cut = 0, zoom = 0;
};

TEST_F(TransitionGlassTest, OnlyTheKindsAskedForAreOfferedAndPreselected) {
    struct Case {
        int kinds;
        std::vector<int> offered;
        int asked, preselected;
    } cases[] = {
        {bTransitionParamGlass::kTransitionAssets, {wipe, zoom}, zoom, zoom},
        {bTransitionParamGlass::kTransitionAssets, {wipe, zoom}, cut, 0},
        {bTransitionParamGlass::kSpecialTransitions, specials({cut}), wipe, 0},
        {bTransitionParamGlass::kSpecialTransitions, specials({cut}), cut, cut},
        {bTransitionParamGlass::kTransitionAssets | bTransitionParamGlass::kSpecialTransitions,
         specials({wipe, cut, zoom}), shotA, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kinds) + " " + std::to_string(c.asked));
        bTransitionParamGlass glass(app, *app.Purse(), &store, *doc, bTransitionParamGlass::kDocumentMode,
                                    c.kinds);
        std::vector<int> offered;
        glass.OfferedTransitions(offered);
        EXPECT_EQ(offered, c.offered);
        glass.SetAssets(0, 0, 0, c.asked, 0);
        EXPECT_EQ(glass.Preselected(), c.preselected);
    }
}

TEST_F(TransitionGlassTest, ThePopupListsTheOfferedTransitionsWithThePreselectedOneChosen) {
    struct Case {
        int asked, selected, transition;
    } cases[] = {{zoom, 1, zoom}, {0, 0, wipe}, {cut, 0, wipe}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        auto* glass =
            new bTransitionParamGlass(app, *app.Purse(), &store, *doc, bTransitionParamGlass::kDocumentMode,
                                      bTransitionParamGlass::kTransitionAssets);
        glass->SetAssets(0, 0, 0, c.asked, 0);
        eWindow* window = app.Make(bTransitionParamGlass::kWindowName, bTransitionParamGlass::kViewName);
        ASSERT_NE(window, nullptr);
        window->EmbedGlass(glass);
        auto* popup = dynamic_cast<ChoicePopup*>(window->Sash()->ViewFindByName("b_transition_popup"));
        ASSERT_NE(popup, nullptr);
        ASSERT_EQ(popup->items.ChildCount(), 2);
        const std::pair<int, const char*> expected[] = {{wipe, "Wipe"}, {zoom, "Zoom"}};
        for (int i = 0; i < 2; ++i) {
            eMenuRecord menu(popup->items);
            EXPECT_STREQ(menu.Item_Command(i), ("cmd_trans_" + std::to_string(expected[i].first)).c_str());
            EXPECT_STREQ(popup->items.Child(i)->AsCString(z4CC("titl"), ""), expected[i].second);
        }
        EXPECT_EQ(popup->Selected(), c.selected);
        EXPECT_EQ(glass->Transition(), c.transition);
        wm->CloseWindow(window->WindowID());
        wm->Drain();
    }
}

TEST_F(TransitionGlassTest, OkayWritesTheChoiceIntoTheDocumentAndCancelDropsIt) {
    struct Case {
        const char* finish;
        bool kept;
    } cases[] = {{"cmd_cancel", false}, {"cmd_okay", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.finish);
        doc->TransitionDataStorage().MakeEmpty();
        doc->SetDirty(false);
        auto* glass =
            new bTransitionParamGlass(app, *app.Purse(), &store, *doc, bTransitionParamGlass::kDocumentMode,
                                      bTransitionParamGlass::kTransitionAssets);
        glass->SetAssets(0, 0, 0, 0, 0);
        eWindow* window = app.Make(bTransitionParamGlass::kWindowName, bTransitionParamGlass::kViewName);
        ASSERT_NE(window, nullptr);
        const int id = window->WindowID();
        window->EmbedGlass(glass);
        EXPECT_EQ(glass->Transition(), wipe); // the first one offered
        EXPECT_TRUE(glass->HandleCommand("cmd_trans_x"));
        EXPECT_EQ(glass->Transition(), 0);
        EXPECT_TRUE(glass->HandleCommand(("cmd_trans_" + std::to_string(cut)).c_str())); // not offered
        EXPECT_EQ(glass->Transition(), 0);
        EXPECT_TRUE(glass->HandleCommand(("cmd_trans_" + std::to_string(zoom)).c_str()));
        EXPECT_EQ(glass->Transition(), zoom);
        EXPECT_FALSE(glass->HandleCommand("cmd_no_such_thing"));
        EXPECT_TRUE(glass->HandleCommand(c.finish));
        wm->Drain();
        EXPECT_FALSE(wm->IsWindowOpen(id));

        const zRecord& stored = doc->TransitionDataStorage();
        EXPECT_EQ(doc->IsDirty(), c.kept);
        if (c.kept) {
            ASSERT_EQ(stored.ChildCount(), 1);
            EXPECT_STREQ(stored.Child(0)->AsCString(zRecord::kXMLTagID, ""), "transition");
            EXPECT_EQ(stored.Child(0)->AsCString(z4CC("runi"), ""), unique_id(zoom));
        } else {
            EXPECT_EQ(stored.ChildCount(), 0);
        }
    }
}

// A float parameter as the transition's controls store it.
float parameter(const zRecord& values, const char* name) {
    roFilterAccessor filter(const_cast<zRecord&>(values));
    for (int i = 0; i < filter.Param_Count(); ++i) {
        zString found;
        float value = 0;
        if (filter.Param_GetFloat(i, found, value) == 0 && found == name) return value;
    }
    return -1;
}

TEST_F(TransitionGlassTest, InShotModeTheChoiceGoesIntoTheShotAndOkKeepsItsParameters) {
    zRecord info;
    ASSERT_EQ(doc->AssetManager()->GetAssetInformation(shotA, info), 0);
    const int shotID = bAssetAccessorRO(&info).ShotID();
    bShot shot;
    ASSERT_EQ(doc->LiveShow()->GetShotForID(shotID, shot), 0);
    // Parameters the shot kept from an earlier edit.
    zRecord kept;
    roFilterAccessor(kept).Param_AddFloat("maxBlurScale", 33.0f);
    ASSERT_EQ(shot.SetTransitionRecord(kept), 0);
    constexpr unsigned kProperty = z4CC("trnA");
    doc->SetDirty(false);

    bTransitionParamGlass* glass = open_glass(bTransitionParamGlass::kShotMode, shotID, zoom, kProperty);
    ASSERT_NE(glass, nullptr);
    const int window = glass->WindowID();
    EXPECT_EQ(glass->Transition(), zoom);
    EXPECT_FLOAT_EQ(parameter(glass->Values(), "maxBlurScale"), 33.0f) << "the shot's own values are edited";
    EXPECT_EQ(glass->SampleRuns(), 0) << "nothing runs before the operator asks";

    // Choosing another transition writes it into the shot and runs it.
    EXPECT_TRUE(glass->HandleCommand(("cmd_trans_" + std::to_string(wipe)).c_str()));
    EXPECT_EQ(shot.AsInt32(kProperty, -1), wipe);
    EXPECT_EQ(glass->SampleRuns(), 1);
    // A command without a number chooses none: the shot gets 0 and nothing runs.
    EXPECT_TRUE(glass->HandleCommand("cmd_trans_x"));
    EXPECT_EQ(glass->Transition(), 0);
    EXPECT_EQ(shot.AsInt32(kProperty, -1), 0);
    EXPECT_EQ(glass->Description().ChildCount(), 0);
    EXPECT_EQ(glass->SampleRuns(), 1);
    EXPECT_TRUE(glass->HandleCommand(("cmd_trans_" + std::to_string(zoom)).c_str()));
    EXPECT_FLOAT_EQ(parameter(glass->Values(), "maxBlurScale"), 33.0f);

    EXPECT_TRUE(glass->OkayClicked());
    wm->Drain();
    EXPECT_FALSE(wm->IsWindowOpen(window));
    EXPECT_TRUE(doc->IsDirty());
    zRecord stored;
    ASSERT_EQ(shot.GetTransitionRecord(stored), 0);
    EXPECT_FLOAT_EQ(parameter(stored, "maxBlurScale"), 33.0f);
    EXPECT_EQ(doc->TransitionDataStorage().ChildCount(), 0) << "the document's own data stays as it was";
}

TEST_F(TransitionGlassTest, TheSampleRunsBetweenTheWindowsPicturesAndARunningOneTakesNewValues) {
    // The document mode's kept values for the zoom.
    zRecord* entry = new zRecord;
    entry->SetCString(zRecord::kXMLTagID, "transition");
    entry->SetCString(z4CC("runi"), unique_id(zoom).c_str());
    roFilterAccessor(*entry).Param_AddFloat("maxBlurScale", 12.0f);
    doc->TransitionDataStorage().MakeEmpty();
    doc->TransitionDataStorage().AddChild(entry);

    // The window's own pictures can be read.
    for (const char* picture : {"A_transition.jpg", "B_transition.jpg"})
        molds.mold->Set((AppResources() / picture).string(), {{assets_test::Video()}});

    bTransitionParamGlass* glass = open_glass(bTransitionParamGlass::kDocumentMode, 0, zoom, 0);
    ASSERT_NE(glass, nullptr);
    EXPECT_FLOAT_EQ(parameter(glass->Values(), "maxBlurScale"), 12.0f);
    bTheaterShow* sample = glass->SampleShow();
    ASSERT_NE(sample, nullptr);
    ASSERT_NE(sample, doc->LiveShow()) << "the sample runs in the window's own show";

    // The window's first picture is on the sample's layer from the start: its
    // own resource, made a private asset of the document.
    const int pictureA = doc->AssetManager()->FindPrivateAssetForUniqueID("A_transition");
    EXPECT_NE(pictureA, 0);
    auto layer_asset = [&] {
        bShot live;
        bShot::Layer layer;
        bShot::Channel channel;
        if (sample->GetLiveShot(live, bTransitionParamGlass::kSampleLayer) != 0 ||
            live.GetFirstLayer(layer, false) != 0 || layer.ChannelA(channel, false) != 0)
            return -1;
        return channel.AssetID();
    };
    EXPECT_EQ(layer_asset(), pictureA);

    // Run: one transition over all layers; run again while it runs does nothing.
    EXPECT_FALSE(sample->IsAllLayerTransitionRunning());
    EXPECT_TRUE(glass->HandleCommand("cmd_run_transition"));
    EXPECT_EQ(glass->SampleRuns(), 1);
    EXPECT_TRUE(sample->IsAllLayerTransitionRunning());
    EXPECT_NE(doc->AssetManager()->FindPrivateAssetForUniqueID("B_transition"), 0);
    EXPECT_TRUE(glass->HandleCommand("cmd_run_transition"));
    EXPECT_EQ(glass->SampleRuns(), 1);
    // A changed parameter does not start another while it runs.
    glass->ScreenToData();
    EXPECT_EQ(glass->SampleRuns(), 1);
    EXPECT_EQ(glass->TransitionData().ChildCount(), 1)
        << "the values are kept for the document as they change";

    // The edited copy replaces the document's data on OK.
    const int window = glass->WindowID();
    EXPECT_TRUE(glass->OkayClicked());
    wm->Drain();
    EXPECT_FALSE(wm->IsWindowOpen(window));
    ASSERT_EQ(doc->TransitionDataStorage().ChildCount(), 1);
    EXPECT_FLOAT_EQ(parameter(*doc->TransitionDataStorage().Child(0), "maxBlurScale"), 12.0f);
}

TEST_F(TransitionGlassTest, APictureGivenForTheSampleTakesThePlaceOfTheWindowsOwn) {
    bTransitionParamGlass* glass =
        open_glass(bTransitionParamGlass::kDocumentMode, 0, wipe, 0, /*sourceA=*/zoom);
    ASSERT_NE(glass, nullptr);
    bShot live;
    bShot::Layer layer;
    bShot::Channel channel;
    ASSERT_EQ(glass->SampleShow()->GetLiveShot(live, bTransitionParamGlass::kSampleLayer), 0);
    ASSERT_EQ(live.GetFirstLayer(layer, false), 0);
    ASSERT_EQ(layer.ChannelA(channel, false), 0);
    EXPECT_EQ(channel.AssetID(), zoom);
    EXPECT_EQ(layer.ChannelCount(), 1) << "the layer holds the picture alone";
    wm->CloseWindow(glass->WindowID());
    wm->Drain();
}

// The program itself on a private display server: the editor opened by the
// opener is a real window over the new document's window.
TEST(OpenersDisplay, TheOpenedEditorIsARealWindowOverTheDocument) {
    namespace fs = std::filesystem;
    const fs::path probe = fs::path(HALVANE_BINARY_DIR) / "bin" / "gomber_editor_probe";
    ASSERT_EQ(std::system("command -v xdotool >/dev/null && command -v import >/dev/null"), 0)
        << "xdotool and ImageMagick are needed";
    ASSERT_TRUE(fs::exists(probe)) << probe << " is not built";
    halvane_test::DisplayServer server;
    ASSERT_EQ(server.Start({.screen = "1280x900x24", .windowManager = true}), "");
    const std::string display = server.Name();
    char tmpl[] = "/tmp/gxopeners_display_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    fs::create_directories(dir / "config");
    const fs::path trace = dir / "trace.txt";
    halvane_test::SpawnOptions options;
    options.env = {{"DISPLAY", display},
                   {"QT_QPA_PLATFORM", "xcb"},
                   {"XDG_CONFIG_HOME", (dir / "config").string()},
                   {"XDG_DATA_HOME", (dir / "data").string()},
                   {"XDG_RUNTIME_DIR", dir.string()},
                   {"GXSE_PROBE_OPENER", "1"},
                   {"HALVANE_TRACE_LOG_NAME", trace.string().substr(std::string("/tmp/").size())}};
    options.deathSignal = SIGKILL;
    const pid_t pid = halvane_test::SpawnQuiet({probe.string()}, options);
    ASSERT_GT(pid, 0);
    std::string log;
    for (int i = 0; i < 600 && log.find("shot editor") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        log = gxse_test::ReadText(trace);
    }
    EXPECT_NE(log.find("document window open"), std::string::npos) << log;
    EXPECT_NE(log.find("shot editor open: 3 layers"), std::string::npos) << log;
    auto output = [](const std::string& command) {
        std::string out = halvane_test::OutputOf(command);
        while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
            out.pop_back();
        return out;
    };
    const std::string editor =
        output("DISPLAY=" + display + " timeout 60 xdotool search --sync --onlyvisible --name 'Shot Editor'");
    const std::string document =
        output("DISPLAY=" + display + " timeout 60 xdotool search --sync --onlyvisible --name 'Untitled'");
    EXPECT_FALSE(document.empty()) << "the document's window";
    ASSERT_FALSE(editor.empty()) << "the editor's window with its localised title";
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const fs::path shot = dir / "editor.png";
    ASSERT_EQ(std::system(("DISPLAY=" + display + " import -window " + editor + " " + shot.string()).c_str()),
              0);
    const std::string colours = output("convert " + shot.string() + " -format '%k' info:");
    ASSERT_FALSE(colours.empty());
    EXPECT_GT(std::stoi(colours), 8) << "a drawn window, not one flat fill";
    kill(pid, SIGTERM);
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "the program ended by itself";
    fs::remove_all(dir);
}

} // namespace
