// The source settings window built from the application's description over
// the sources manager with a real source plug-in (the test plug-in of the
// sources manager's tests): the grouped list, adding, renaming, reverting and
// deleting sources, and a committed change reaching the plug-in.
#include <gtest/gtest.h>

#include "../../orim/test/orimapp_test_support.h"
#include "bBeam.h"
#include "bPrefs.h"
#include "eFlow.h"
#include "eOSData.h"
#include "ePurse.h"
#include "graphics/grApplication.h"
#include "graphics/grContext.h"
#include "eGridFlow_pi.h"
#include "ePhoenix.h"
#include "ePrefs.h"
#include "eResources.h"
#include "eView.h"
#include "gxApp.h"
#include "gxSourceDisplayView.h"
#include "gxSourceSettingsGlass.h"
#include "gxSourceWireLegacyGlass.h"
#include "ePopup_XI.h"
#include "zVariable.h"
#include "gxSourcesManager.h"
#include "roEventKeys.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zStringID.h"
#include "zXML.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <tuple>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kResources = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources";
const fs::path kPlugins = fs::path(HALVANE_BINARY_DIR) / "gomber_source_test_plugins";

class Flow : public eGridFlow_pi {
public:
    using eGridFlow_pi::eGridFlow_pi;
    static eView* Factory(ePurse* purse, const char*, const zRecord& element) {
        return new Flow(purse, element);
    }
    int QueryInterface(const char* name, void** out) override {
        if (name && std::strcmp(name, "ewGridFlow_XI") == 0) {
            *out = static_cast<eGridFlow_pi*>(this);
            return 0;
        }
        return eGridFlow_pi::QueryInterface(name, out);
    }
    void DrawInsertMark(eOSData&, const zRect&, int) override {}
};

class SettingsApp : public gxApp {
public:
    bool LoadPhoenixXML() override { return true; }
    ePhoenix* GetPhoenix() override { return store; }
    eGlass* GetShotEditorGlass() override { return editor; }
    void ResetTitlePosiiton() override { ++titleResets; }
    ePhoenix* store = nullptr;
    eGlass* editor = nullptr;
    int titleResets = 0;
};

class TestSettingsGlass : public gxSourceSettingsGlass {
public:
    using gxSourceSettingsGlass::gxSourceSettingsGlass;
    std::vector<std::string> alerts;

protected:
    void show_alert(const char* message, const char* informative) override {
        alerts.push_back(std::string(message) + "|" + informative);
    }
};

// Source messages go to the sources manager, as the application's loop does.
class Forwarder : public zObserver {
public:
    void HandleMessage(unsigned what, zRecord* message, zRecord*, zRecord*) override {
        if (manager && message && what == 0x736F6D67) manager->ObserverEventReceived(*message); // 'somg'
    }
    gxSourcesManager* manager = nullptr;
};

std::string gui_of(const fs::path& file, const char* name) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    const std::string xml = s.str();
    const size_t at = xml.find(std::string("<eFlow name=\"") + name + "\"");
    const size_t end = xml.rfind("</eFlow>", xml.find("</gui>"));
    return at == std::string::npos || end == std::string::npos ? std::string() : xml.substr(at, end + 8 - at);
}

class SourceSettingsTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/gxsourcesettings_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_TRUE(fs::exists(kResources / "source_settings_gui.xml"))
            << "the application's resources are not built";
        ASSERT_TRUE(fs::exists(kPlugins / "Cameras.so")) << "the test plug-ins are not built";
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        for (const ro_event_key_name& key : kRoEventKeyNames)
            zStringID::Default()->Add(static_cast<int>(key.id), key.name, false);
        bBeam::RegisterKeyNames();
        bPrefs::RegisterKeyNames();
        eResources::Default()->SetBasePaths(kResources.c_str(), (dir / "PlugIns").c_str());
        fs::create_directories(dir / "Sources");
        fs::copy_file(kPlugins / "Cameras.so", dir / "Sources" / "Cameras.so");
        app = std::make_unique<SettingsApp>();
        for (const char* kind : {"eView", "eCheckBox", "eTextField", "eButton", "eStaticText", "ePopup"})
            store.RegisterView(kind, eView::Factory);
        store.RegisterView("eFlow", eFlow::Factory);
        store.RegisterView("ewGridFlow", Flow::Factory);
        ASSERT_EQ(store.Load((kResources / "source_settings_gui.xml").c_str(), app->AppTypeString()), 0);
        app->store = &store;
        handler.AddObserver(&forwarder);
        manager = std::make_unique<gxSourcesManager>(app.get(), app->GetRendererFactory(),
                                                     "source_configurations.xml");
        forwarder.manager = manager.get();
        manager->LoadSourceRuvurer((dir / "Sources").c_str(), forwarder.ObserverID(), nullptr, zRecord());
        drain();
        wm = std::make_unique<orimapp_test::TestWindowManager>(app.get(), app->Purse());
    }
    void TearDown() override {
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm->Drain();
        wm.reset();
        forwarder.manager = nullptr;
        manager.reset();
        handler.RemoveObserver(forwarder.ObserverID());
        app.reset();
        fs::remove_all(dir);
    }
    void drain() {
        while (handler.ObserveOneMessage() == 0) {
        }
    }
    TestSettingsGlass* OpenWindow() {
        glass = new TestSettingsGlass(*app->Purse(), app.get(), app.get(), manager.get());
        zRecord description;
        zXML::ParseBuffer(1, &description,
                          "<window name='w'><rect left='0' top='0' width='760' height='520'/></window>");
        eWindow* window = wm->NewWindow(description, zRecord(), 0);
        eView* top = nullptr;
        EXPECT_EQ(store.NewGUIFromXML(
                      app->Purse(), gui_of(kResources / "source_settings_gui.xml", "source_settings").c_str(),
                      &top),
                  0);
        sash = new eSash(app->Purse(), wm->SashData(), wm->SashData()->AddSash());
        sash->CreateHierarchy(top);
        wm->MainEventLoop_ObserverHandler()->AddObserver(sash);
        window->InstallSash(sash);
        window->EmbedGlass(glass);
        wm->Drain();
        return glass;
    }
    std::vector<std::string> Rows() {
        std::vector<std::string> out;
        for (const zRecord* r : glass->Source().Rows().ChildList()) {
            std::string line = r->AsCString("name", "");
            if (!r->ExistsID(gxSourceSettingsDataSource::kIDKey))
                line = "[" + line + "]";
            else if (r->AsBool("wasManuallyAdded", false))
                line += "*";
            out.push_back(line);
        }
        return out;
    }
    std::string PluginLog() {
        void* handle = dlopen((dir / "Sources" / "Cameras.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle) return "";
        auto log = reinterpret_cast<const char* (*)()>(dlsym(handle, "test_source_plugin_log"));
        std::string text = log ? log() : "";
        dlclose(handle);
        return text;
    }
    eView* Container() { return sash->ViewFindByName("settings_container"); }

    fs::path dir;
    std::unique_ptr<SettingsApp> app;
    ePhoenix store;
    zObserverHandler handler{"source settings test"};
    Forwarder forwarder;
    std::unique_ptr<gxSourcesManager> manager;
    std::unique_ptr<orimapp_test::TestWindowManager> wm;
    TestSettingsGlass* glass = nullptr;
    eSash* sash = nullptr;
};

TEST(SourceSettingsHeaders, GroupNamesAreCapitalisedAndPluralisedWhenAsked) {
    const struct {
        const char* group;
        bool pluralize;
        const char* header;
    } cases[] = {{"Cameras", true, "CAMERAS"},
                 {"Camera", true, "CAMERAS"},
                 {"Camera", false, "CAMERA"},
                 {"", true, ""},
                 {"Screens", false, "SCREENS"}};
    for (const auto& c : cases)
        EXPECT_EQ(gxSourceSettingsGlass::HeaderFor(c.group, c.pluralize), c.header) << c.group;
}

TEST(SourceSettingsCell, SizesComeFromTheDescription) {
    ePurse purse;
    const struct {
        const char* xml;
        int width, height;
    } cases[] = {
        {"<cell/>", 32, 32},
        {"<cell width='200' height='22'/>", 200, 22},
        {"<cell width='180' height='20' gap='4'/>", 180, 24},
    };
    for (const auto& c : cases) {
        zRecord parsed;
        ASSERT_EQ(zXML::ParseBuffer(zXML::kAttributes, &parsed, c.xml), 0);
        const zRecord& config = parsed.ChildCount() == 1 ? *parsed.Child(0) : parsed;
        gxSourceSettingsCell cell(config, purse);
        gxSourceSettingsDataSource source(&purse);
        int width = 0, height = 0;
        ASSERT_EQ(cell.CellSize(source, &width, &height), 0);
        EXPECT_EQ(width, c.width) << c.xml;
        EXPECT_EQ(height, c.height) << c.xml;
    }
}

TEST(SourceSettingsCell, HeadersAreDrawnGreyAndSourcesBlack) {
    ASSERT_TRUE(grEnsureGuiApplication()) << "text needs the GUI application (offscreen)";
    ePurse purse;
    zRecord parsed;
    ASSERT_EQ(zXML::ParseBuffer(zXML::kAttributes, &parsed, "<cell text_id='name' width='240' height='24'/>"),
              0);
    gxSourceSettingsCell cell(parsed.ChildCount() == 1 ? *parsed.Child(0) : parsed, purse);
    gxSourceSettingsDataSource source(&purse);
    zRecord rows;
    auto* header = new zRecord;
    header->SetCString(z4CC("name"), "CAMERAS");
    rows.AddChild(header);
    auto* row = new zRecord;
    row->SetCString(gxSourceSettingsDataSource::kIDKey, "cam-A");
    row->SetCString(z4CC("name"), "Stage camera");
    rows.AddChild(row);
    source.SetRecord(rows);
    // Well covered pixels of each colour drawn in a row: (header grey, black, leftmost black).
    auto draw = [&](int index) {
        std::vector<uint32_t> pixels(240 * 24, 0);
        grContext* context = grContextCreateBitmap(pixels.data(), 240, 24, 240 * 4);
        EXPECT_NE(context, nullptr);
        eOSData os;
        os.drawingContext = context;
        source.Cursor_Set(index, 0);
        cell.Draw(os, source, zRect(0, 0, 239, 23));
        grContextRelease(context);
        int grey = 0, black = 0, leftmost = 240;
        for (int i = 0; i < 240 * 24; ++i) {
            const uint32_t p = pixels[size_t(i)];
            const int a = int(p >> 24);
            if (a < 200) continue;
            const int r = int((p >> 16) & 255) * 255 / a, g = int((p >> 8) & 255) * 255 / a,
                      b = int(p & 255) * 255 / a;
            if (std::abs(r - 112) < 6 && std::abs(g - 128) < 6 && std::abs(b - 142) < 6) ++grey;
            if (r < 30 && g < 30 && b < 30) {
                ++black;
                leftmost = std::min(leftmost, i % 240);
            }
        }
        return std::make_tuple(grey, black, leftmost);
    };
    const auto [headerGrey, headerBlack, headerLeft] = draw(0);
    EXPECT_GT(headerGrey, 5);
    EXPECT_EQ(headerBlack, 0);
    (void)headerLeft;
    const auto [rowGrey, rowBlack, rowLeft] = draw(1);
    EXPECT_EQ(rowGrey, 0);
    EXPECT_GT(rowBlack, 5);
    EXPECT_GE(rowLeft, gxSourceSettingsCell::kTextStart) << "source names start 25 pixels in";
}

TEST_F(SourceSettingsTest, SourcesAreListedByGroupAndAddedRenamedRevertedAndDeleted) {
    OpenWindow();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"[CAMERAS]", "cam-A"}));
    // No selection: the no-selection stub.
    ASSERT_NE(Container()->Child(0), nullptr);
    EXPECT_STREQ(Container()->Child(0)->Name(), "source_settings_no_selection");
    zRecord info;
    glass->GetWindowInformation(info);
    EXPECT_EQ(info.As4CCCC(z4CC("winC"), 0), gxSourceSettingsGlass::kWindowClass);

    // The add menu offers the factory; adding selects the new source, made by hand.
    zRecord menu;
    glass->BuildAddMenu(menu);
    ASSERT_EQ(menu.ChildCount(), 1);
    EXPECT_STREQ(menu.Child(0)->AsCString(z4CC("titl"), ""), "Add Cameras");
    EXPECT_STREQ(menu.Child(0)->AsCString(z4CC("cmd."), ""), "cmd_add_source_0");
    ASSERT_TRUE(glass->HandleCommand("cmd_add_source_0"));
    drain();
    wm->Drain();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"[CAMERAS]", "cam-A", "made-1*"}));
    EXPECT_STREQ(glass->CurrentID(), "made-1");
    EXPECT_STREQ(glass->Source().SelectedRow()->AsCString(gxSourceSettingsDataSource::kIDKey, ""), "made-1");
    EXPECT_STREQ(Container()->Child(0)->Name(), "source_settings_no_settings")
        << "the plug-in has no settings panel";
    EXPECT_FALSE(sash->ViewFindByName("source_rm_button")->IsGhosted(false));
    EXPECT_TRUE(glass->HandleCommand("cmd_add_source_7")) << "no such factory: nothing";

    // Renaming: an empty name is refused, a name is stored; reverting is offered then.
    glass->HandleCommand("cmd_src_set_select_cam-A");
    EXPECT_STREQ(glass->CurrentID(), "cam-A");
    EXPECT_TRUE(sash->ViewFindByName("source_rm_button")->IsGhosted(false)) << "cam-A came from the plug-in";
    zRecord context;
    ASSERT_EQ(glass->Source().Cursor_GetContextMenu(context), 0);
    ASSERT_EQ(context.ChildCount(), 3) << "no revert while the names agree";
    EXPECT_TRUE(context.Child(2)->AsBool(z4CC("dim."), false)) << "delete is dimmed";
    glass->HandleCommand("cmd_rename_source");
    glass->WindowModalRequest_Response(gxSourceSettingsGlass::kRenameRequest, 1, "");
    ASSERT_EQ(glass->alerts.size(), 1u);
    EXPECT_EQ(glass->alerts[0], "p_source_name_cannot_be_blank|p_source_name_cannot_be_blank2");
    glass->WindowModalRequest_Response(gxSourceSettingsGlass::kRenameRequest, 1, "Stage camera");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"[CAMERAS]", "Stage camera", "made-1*"}));
    context.RemoveAndDeleteAllChildren();
    ASSERT_EQ(glass->Source().Cursor_GetContextMenu(context), 0);
    ASSERT_EQ(context.ChildCount(), 4);
    EXPECT_STREQ(context.Child(1)->AsCString(z4CC("cmd."), ""), "cmd_rename_source_to");
    EXPECT_NE(std::string(context.Child(1)->AsCString(z4CC("titl"), "")).find("cam-A"), std::string::npos);
    glass->HandleCommand("cmd_rename_source_to");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"[CAMERAS]", "cam-A", "made-1*"}));

    // Deleting: a plug-in's source stays; a hand-made one goes.
    glass->HandleCommand("cmd_rm_source");
    drain();
    EXPECT_EQ(Rows().size(), 3u);
    glass->HandleCommand("cmd_src_set_select_made-1");
    glass->HandleCommand("cmd_rm_source");
    drain();
    wm->Drain();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"[CAMERAS]", "cam-A"}));
    EXPECT_STREQ(glass->CurrentID(), "");
}

TEST_F(SourceSettingsTest, CommittedSettingsAreStoredAndReachThePlugin) {
    OpenWindow();
    glass->HandleCommand("cmd_src_set_select_cam-A");
    EXPECT_EQ(glass->CurrentConfiguration().AsInt32("port", 0), 7) << "the stored configuration is shown";
    // The live view shows the source on its shot's first layer, at the proportion of its
    // pictures (4:3 for the test source).
    ASSERT_NE(glass->Display(), nullptr);
    EXPECT_STREQ(glass->Display()->CurrentSource(), "cam-A");
    const int asset = glass->Display()->ChannelAsset();
    EXPECT_GT(asset, 0);
    EXPECT_NEAR(sash->ViewFindByName("source_vistrel")->AsFloat(z4CC("prp%"), 0.0f), 4.0f / 3.0f, 1e-4);
    EXPECT_NE(PluginLog().find("open:cam-A"), std::string::npos) << "the view holds the source open";
    // What the source's settings panel does when the user changes a value.
    glass->CurrentConfiguration().SetInt32("port", 9);
    glass->CommitSettings();
    EXPECT_NE(PluginLog().find("change:cam-A:9"), std::string::npos) << PluginLog();
    zRecord stored;
    ASSERT_EQ(manager->GetPersistentConfiguration("cam-A", stored, false), 0);
    EXPECT_EQ(stored.AsInt32("port", 0), 9);
    // No selection empties the live view's channel.
    glass->SwitchToSource(nullptr);
    EXPECT_EQ(glass->Display()->ChannelAsset(), 0);
    EXPECT_STREQ(glass->Display()->CurrentSource(), "");
    EXPECT_FLOAT_EQ(sash->ViewFindByName("source_vistrel")->AsFloat(z4CC("prp%"), 0.0f), 1.5f)
        << "without a picture size the view keeps 3:2";
}

// What a source's own settings panel asks of the window: the shot editor's
// media shown again (only when an editor is open) and the title put back.
TEST_F(SourceSettingsTest, TheSettingsPanelReachesTheShotEditorAndTheTitle) {
    OpenWindow();
    roSourceGUIFunctions& functions = *glass;
    EXPECT_FALSE(functions.RefreshSelectedMediaOnShotEditorWindow()) << "no editor is open";
    eGlass editor;
    app->editor = &editor;
    EXPECT_TRUE(functions.RefreshSelectedMediaOnShotEditorWindow());
    app->editor = nullptr;
    functions.ResetPosition();
    EXPECT_EQ(app->titleResets, 1);
}

// The live view holds one source at a time: picking another lets the first go
// before the second is opened; picking the same one again keeps it open.
TEST_F(SourceSettingsTest, TheLiveViewLetsASourceGoBeforeOpeningTheNext) {
    void* handle = dlopen((dir / "Sources" / "Cameras.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto announce = reinterpret_cast<void (*)(const char*, int, int, int, int)>(
        dlsym(handle, "test_source_plugin_announce"));
    ASSERT_NE(announce, nullptr);
    announce("cam-B", 1, 0, 5, 0);
    dlclose(handle);
    drain();
    OpenWindow();
    ASSERT_NE(glass->Display(), nullptr);

    glass->HandleCommand("cmd_src_set_select_cam-A");
    const int first = glass->Display()->ChannelAsset();
    EXPECT_GT(first, 0);
    const size_t mark = PluginLog().size();
    glass->HandleCommand("cmd_src_set_select_cam-B");
    const std::string switched = PluginLog().substr(mark);
    const size_t closed = switched.find("close:cam-A"), opened = switched.find("open:cam-B");
    ASSERT_NE(closed, std::string::npos) << switched;
    ASSERT_NE(opened, std::string::npos) << switched;
    EXPECT_LT(closed, opened) << switched;
    EXPECT_STREQ(glass->Display()->CurrentSource(), "cam-B");
    const int second = glass->Display()->ChannelAsset();
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);

    const size_t again = PluginLog().size();
    glass->Display()->SetSourceToDisplay("cam-B");
    EXPECT_EQ(PluginLog().substr(again).find("close:cam-B"), std::string::npos) << PluginLog().substr(again);
    EXPECT_EQ(glass->Display()->ChannelAsset(), second);
}

// ---- capture devices of the render engine

// A capture session: sizes by quality (quality n is the n-th size), a dialog that counts.
class FakeSession : public wiSession {
public:
    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    bool HasConfigurationDialog() override { return dialog; }
    void ShowConfigurationDialog() override {
        ++dialogs;
        ghostedDuring = button && button->IsGhosted(false);
    }
    bool SupportedCaptureSizes(std::vector<zPoint>& out) override {
        out = sizes;
        return !sizes.empty();
    }
    zPoint CaptureSizeForQuality(int quality) override {
        return quality >= 0 && size_t(quality) < sizes.size() ? sizes[size_t(quality)] : zPoint(0, 0);
    }
    int QualityForCaptureSize(const zPoint& size) override {
        for (size_t i = 0; i < sizes.size(); ++i)
            if (sizes[i].x == size.x && sizes[i].y == size.y) return int(i);
        return -1;
    }
    std::vector<zPoint> sizes{{320, 240}, {640, 480}, {1280, 720}, {1920, 1080}};
    bool dialog = true;
    int refs = 0, dialogs = 0;
    bool ghostedDuring = false;
    eView* button = nullptr;
};

class Commits : public roSourceGUIFunctions {
public:
    void CommitSettings() override { ++count; }
    bool RefreshSelectedMediaOnShotEditorWindow() override { return false; }
    void ResetPosition() override {}
    int count = 0;
};

class LegacyCaptureTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kResources / "legacy_wire_settings_gui.xml"))
            << "the application's resources are not built";
        eResources::Default()->SetBasePaths(kResources.c_str(), kResources.c_str());
        for (const char* kind : {"eView", "eFlow", "eStaticText", "eButton"})
            store.RegisterView(kind, eView::Factory);
        store.RegisterView("eFlow", eFlow::Factory);
        store.RegisterView("ePopup", Popup::Factory);
    }
    // The windows go with the views the settings interface built into them.
    void TearDown() override {
        gui.reset();
        while (eWindow* w = wm.WindowByIdx(0)) {
            wm.prepare_close(w);
            delete w;
        }
    }
    // The settings view made through the device's settings interface in a window.
    gxSourceWireLegacyGlass* Open(wiSession* session, zRecord& settings) {
        gui.reset(new gxSourceWireLegacySourceGUI(session));
        zRecord description;
        zXML::ParseBuffer(1, &description,
                          "<window name='w'><rect left='0' top='0' width='400' height='300'/></window>");
        eWindow* window = wm.NewWindow(description, zRecord(), 0);
        eView* top = nullptr;
        EXPECT_EQ(store.NewGUIFromXML(shell.Purse(), "<eView name='container'/>", &top), 0);
        sash = new eSash(shell.Purse(), wm.SashData(), wm.SashData()->AddSash());
        sash->CreateHierarchy(top);
        wm.MainEventLoop_ObserverHandler()->AddObserver(sash);
        window->InstallSash(sash);
        eGlass* made = nullptr;
        EXPECT_EQ(gui->CreateSourceGUI(&store, shell.Purse(), sash->ViewFindByName("container"), &commits, 3,
                                       settings, &made),
                  0);
        window->EmbedGlass(made);
        wm.Drain();
        return static_cast<gxSourceWireLegacyGlass*>(made);
    }
    eView* View(const char* name) { return sash->ViewFindByName(name); }
    std::string SizeShown() {
        const zRecord& items = static_cast<Popup*>(View("pref_capture_device_size"))->items;
        const int index = View("pref_capture_device_size")->AsInt32(z4CC("sele"), -1);
        return index >= 0 && index < items.ChildCount()
                   ? items.Child(unsigned(index))->AsCString(z4CC("titl"), "")
                   : "";
    }
    void Pick(const char* popup, int index) {
        sash->LockWrite();
        View(popup)->SetInt32(z4CC("sele"), index, 1);
        sash->UnlockWrite();
        wm.Drain();
    }

    using Popup = orimapp_test::ItemsPopup;

    orimapp_test::TestApp shell;
    orimapp_test::TestWindowManager wm{&shell, shell.Purse()};
    ePhoenix store;
    FakeSession session; // outlives the settings interface, which holds it
    // Reference counted: the last release deletes it.
    struct Releaser {
        void operator()(gxSourceWireLegacySourceGUI* gui) const { gui->Release(); }
    };
    std::unique_ptr<gxSourceWireLegacySourceGUI, Releaser> gui;
    eSash* sash = nullptr;
    Commits commits;
};

TEST_F(LegacyCaptureTest, TheSizeComesFromTheRecordOrTheSessionsQuality) {
    const struct {
        bool session;
        int quality;   // -1: none
        zPoint stored; // (0, 0): none
        const char* shown;
    } cases[] = {
        {true, 3, zPoint(0, 0), "1920 x 1080"},
        {true, 3, zPoint(640, 480), "640 x 480"},
        {true, -1, zPoint(0, 0), "320 x 240"},
        {true, 9, zPoint(0, 0), "320 x 240"},
    };
    for (const auto& c : cases) {
        FakeSession session;
        zRecord settings;
        if (c.quality >= 0) settings.SetInt32(gxSourceWireLegacyGlass::kQuality, c.quality);
        if (c.stored.x) settings.SetPoint(gxSourceWireLegacyGlass::kSize, c.stored);
        Open(&session, settings);
        EXPECT_EQ(SizeShown(), c.shown) << c.quality << " " << c.stored.x;
        EXPECT_EQ(session.refs, 1) << "the settings interface holds the session";
        gui.reset();
        EXPECT_EQ(session.refs, 0);
        while (eWindow* w = wm.WindowByIdx(0)) {
            wm.prepare_close(w);
            delete w;
        }
    }
}

TEST_F(LegacyCaptureTest, ChoicesReachTheRecordAndAreCommitted) {
    zRecord settings;
    settings.SetInt32(gxSourceWireLegacyGlass::kDeinterlace, 1);
    gxSourceWireLegacyGlass* glass = Open(&session, settings);
    EXPECT_EQ(View("pref_device_deinterlacing")->AsInt32(z4CC("sele"), -1), 1);
    EXPECT_TRUE(View("pref_configure")->IsVisible(false));
    Pick("pref_capture_device_size", 2);
    EXPECT_EQ(settings.AsPoint(gxSourceWireLegacyGlass::kSize, zPoint(0, 0)).x, 1280);
    EXPECT_EQ(settings.AsInt32(gxSourceWireLegacyGlass::kQuality, -1), 2);
    EXPECT_EQ(commits.count, 1);
    EXPECT_STREQ(View("deinterlace_notification")->AsCString(z4CC("titl"), ""), "");
    Pick("pref_device_deinterlacing", 2);
    EXPECT_EQ(settings.AsInt32(gxSourceWireLegacyGlass::kDeinterlace, -1), 2);
    EXPECT_STRNE(View("deinterlace_notification")->AsCString(z4CC("titl"), ""), "") << "the warning shows";
    EXPECT_TRUE(View("deinterlace_notification")->IsVisible(false));
    Pick("amgr_capture_aspect_ratio", 2);
    EXPECT_EQ(settings.AsInt32("aspect_ratio", -1), 2);
    EXPECT_EQ(commits.count, 3);
    // The device's own dialog, with the button ghosted while it is open.
    session.button = View("pref_configure");
    EXPECT_TRUE(glass->HandleCommand("cmd_configure"));
    EXPECT_EQ(session.dialogs, 1);
    EXPECT_TRUE(session.ghostedDuring);
    EXPECT_FALSE(View("pref_configure")->IsGhosted(false));
    EXPECT_FALSE(glass->HandleCommand("cmd_other"));
    session.dialog = false;
    EXPECT_FALSE(glass->HandleCommand("cmd_configure"));
    EXPECT_EQ(session.dialogs, 1);
}

TEST_F(LegacyCaptureTest, WithoutASessionTheRecordIsShownAndKept) {
    zRecord settings;
    settings.SetPoint(gxSourceWireLegacyGlass::kSize, zPoint(640, 480));
    gxSourceWireLegacyGlass* glass = Open(nullptr, settings);
    EXPECT_FALSE(View("pref_configure")->IsVisible(false));
    glass->ScreenToData();
    EXPECT_EQ(settings.AsPoint(gxSourceWireLegacyGlass::kSize, zPoint(0, 0)).x, 640);
    EXPECT_FALSE(settings.ExistsID(gxSourceWireLegacyGlass::kQuality));
    EXPECT_EQ(commits.count, 0);
}

TEST(LegacyCaptureProperties, OnlyDeinterlaceIsAProperty) {
    auto* made = new gxSourceWireLegacyProperties; // reference counted: released at the end
    void* xi = nullptr;
    ASSERT_EQ(made->QueryInterface("roXISourceProperties", &xi), 0);
    made->Release();
    roXISourceProperties& properties = *static_cast<roXISourceProperties*>(xi);
    zRecord configuration;
    configuration.SetInt32(gxSourceWireLegacyGlass::kDeinterlace, 2);
    zVariable value;
    EXPECT_TRUE(properties.SupportsProperty("x", configuration, "deinterlace"));
    EXPECT_FALSE(properties.SupportsProperty("x", configuration, "gain"));
    ASSERT_TRUE(properties.GetProperty("x", configuration, "deinterlace", value));
    EXPECT_EQ(value.AsInt32(-1), 2);
    EXPECT_FALSE(properties.GetProperty("x", configuration, "gain", value));
    EXPECT_EQ(value.Type(), zVariable::kUntyped) << "left empty";
    zVariable one;
    one.SetInt32(0, 1);
    EXPECT_EQ(properties.SetProperty("x", configuration, "deinterlace", one), 0);
    EXPECT_EQ(configuration.AsInt32(gxSourceWireLegacyGlass::kDeinterlace, -1), 1);
    EXPECT_NE(properties.SetProperty("x", configuration, "gain", one), 0);
    properties.Release();
}

} // namespace
