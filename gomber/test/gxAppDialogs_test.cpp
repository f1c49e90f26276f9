// The application's source settings, USB devices, device manager and output
// settings windows, and the document windows' dialogs, opened from the
// application's real descriptions into windows without a display: one window
// of each, fronted when open, the source and device ids reaching the window,
// the output settings window under its document's window, and dialogs whose
// windows are made from their own description files.
#include <gtest/gtest.h>

#include "../../outputs/test/output_settings_test_support.h"
#include "eDialog.h"
#include "eGridDrawCell.h"
#include "eGridDrawCellManager.h"
#include "eOSData.h"
#include "gxActions.h"
#include "gxApp.h"
#include "gxDestinationManager.h"
#include "gxEditDestinationsGlass.h"
#include "gxOutputSettingsGlass.h"
#include "gxPartnerDestinationGlass.h"
#include "gxSourceSettingsGlass.h"
#include "gxUSBDevicesGlass.h"
#include "gxmExportGlass.h"
#include "gxmReplayCallbackInterface.h"
#include "zObserverHandler.h"
#include "zXPath.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using orimapp_test::TestWindow;
using orimapp_test::TestWindowManager;
// The application's resources as the build lays them out.
const fs::path kAppResources = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources";

// A window with platform data, on which window-modal dialogs can be queued.
class PlatformWindow : public TestWindow {
public:
    using TestWindow::TestWindow;
    eOSData* OSData() override { return &fOS; }

private:
    eOSData fOS;
};

class PlatformWindowManager : public TestWindowManager {
public:
    using TestWindowManager::TestWindowManager;
    eWindow* NewWindow(const zRecord&, zRect& rect, const zString& title, int style, eWindow* parent) override {
        auto* window = new PlatformWindow(this, zRecord(), rect, title, style, parent);
        add_window(window);
        return window;
    }
};

std::string xpath(const char* format, const char* name) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, name);
    return buffer;
}

// An output settings glass that counts its deletion.
class CountedOutputSettingsGlass : public gxOutputSettingsGlass {
public:
    CountedOutputSettingsGlass(gxBasket& basket, gxAppFunctions* app, const char* name, int& deleted)
        : gxOutputSettingsGlass(basket, app, name), fDeleted(deleted) {}
    ~CountedOutputSettingsGlass() override { ++fDeleted; }

protected:
    void open_add_dialog() override {}

private:
    int& fDeleted;
};

// The application making its windows as the framework does, from the window
// and view entries of its description store (or of a dialog's own record):
// a name the descriptions do not hold makes no window.
class DialogsApp : public gxApp {
public:
    using gxApp::make_sources_manager;
    bool LoadPhoenixXML() override { return true; }
    ePhoenix* GetPhoenix() override { return store; }
    eWindowManager* window_manager() const override { return windows; }
    void AddObserverToMainThread(zObserver*) override {}
    void RemoveObserverFromMainThread(zObserver*) override {}
    struct Made {
        std::string window, view;
        int parent;
        bool floating;
    };

    eWindow* Build(const char* window, const char* view, int parentID, const zRecord* data) {
        zRecord windowEntry, gui;
        const std::string windowPath = xpath("/app/windows/*[@name='%s']", window);
        const std::string guiPath = xpath("/app/gui/*[@name='%s']", view);
        if (data) {
            const zRecord* w = zXPath::Exact(*data, windowPath.c_str());
            const zRecord* g = zXPath::Exact(*data, guiPath.c_str());
            if (!w || !g) return nullptr;
            windowEntry.Copy(*w, true, false);
            gui.Copy(*g, true, false);
        } else if (!store || store->GetDNA(windowPath.c_str(), windowEntry) != 0 ||
                   store->GetDNA(guiPath.c_str(), gui) != 0) {
            return nullptr;
        }
        eView* root = nullptr;
        store->NewGUIFromXMLRecord(Purse(), gui, &root);
        if (!root) return nullptr;
        zRecord description;
        zXML::ParseBuffer(1, &description, "<window name='w'><rect left='0' top='0' width='640' height='480'/></window>");
        auto* made = static_cast<TestWindow*>(windows->NewWindow(description, zRecord(), parentID));
        auto* sash = new eSash(Purse(), windows->SashData(), windows->SashData()->AddSash());
        sash->CreateHierarchy(root);
        windows->MainEventLoop_ObserverHandler()->AddObserver(sash);
        made->InstallSash(sash);
        return made;
    }
    eWindow* new_app_window(const char* window, const char* view, int parentID, bool floating) override {
        made.push_back({window, view, parentID, floating});
        return refuse ? nullptr : Build(window, view, parentID, nullptr);
    }
    eGlass* make_source_settings_glass() override {
        eGlass* glass = gxApp::make_source_settings_glass();
        sourceGlass = static_cast<gxSourceSettingsGlass*>(glass);
        return glass;
    }
    eGlass* make_usb_devices_glass(const char* marked) override {
        eGlass* glass = gxApp::make_usb_devices_glass(marked);
        usbGlass = static_cast<gxUSBDevicesGlass*>(glass);
        return glass;
    }
    eGlass* make_output_settings_glass(gxBasket& basket, const char* name) override {
        ++outputGlasses;
        return new CountedOutputSettingsGlass(basket, this, name, outputGlassesDeleted);
    }

    orimapp_test::TestWindowManager* windows = nullptr;
    ePhoenix* store = nullptr;
    bool refuse = false;
    std::vector<Made> made;
    gxSourceSettingsGlass* sourceGlass = nullptr;
    gxUSBDevicesGlass* usbGlass = nullptr;
    int outputGlasses = 0;
    int outputGlassesDeleted = 0;
};

// Logs the answers of the dialogs it asked for.
class AskingGlass : public eGlass {
public:
    void WindowModalCustom_Response(int what, const zRecord&) override { answers.push_back(what); }
    std::vector<int> answers;
};

class gxAppDialogsTest : public testing::Test {
protected:
    void SetUp() override {
        static const bool booted = (zBoot::Startup(), true);
        (void)booted;
        char tmpl[] = "/tmp/gxappdialogs_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_TRUE(fs::exists(kAppResources / "source_settings_gui.xml")) << "the application's resources are not built";
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus").string()).c_str(), 1);
        fs::create_directories(dir / "config");
        eResources::Default()->SetBasePaths(kAppResources.c_str(), (dir / "PlugIns").c_str());

        app = std::make_unique<DialogsApp>();
        wm = std::make_unique<PlatformWindowManager>(app.get(), app->Purse());
        app->windows = wm.get();
        for (const char* kind : {"eView", "eCheckBox", "eTextField", "eButton", "eStaticText"})
            store.RegisterView(kind, eView::Factory);
        store.RegisterView("eFlow", eFlow::Factory);
        store.RegisterView("ePopup", outsettings_test::TestPopup::Factory);
        store.RegisterView("eHalvaneBinButton", outsettings_test::TestPopup::Factory);
        store.RegisterView("ewGridFlow", outsettings_test::TestFlow::Factory);
        store.RegisterView("ewGridList", outsettings_test::TestList::Factory);
        // What start-up loads; the USB devices and output settings descriptions load on demand.
        for (const char* file : {"source_settings_gui.xml", "device_manager_gui.xml", "asset_manager_gui.xml"})
            ASSERT_EQ(store.Load((kAppResources / file).c_str(), app->AppTypeString()), 0) << file;
        app->store = &store;
        zRecord empty;
        ASSERT_EQ(ePrefs::SavePrefs(0, empty, app->ApplicationInfo()->AsCString("prefs", "net.orvelle.halvane.xml")), 0);
        app->make_sources_manager();
        orimapp_test::Log().clear();

        gxEncoderPresets::Startup(app.get());
        gxEncoderPresets* presets = gxEncoderPresets::Default();
        presets->SetBeamFunctions(app.get());
        presets->SetFileNames("", "encoder_presets.xml");
        zRecord info;
        presets->SetAppInfo(info);
        ASSERT_EQ(presets->LoadEncoderFromResources(eResources::Default(), false), 0);
        gxDestinationManager::Startup(app.get());

        basket = app->create_empty_document();
        ASSERT_NE(basket, nullptr);
        // The document's main window.
        TestWindow* main = wm->Open("<window name='main'><rect left='0' top='0' width='900' height='700'/></window>");
        ASSERT_NE(main, nullptr);
        basket->SetWindowID(main->WindowID());
    }
    void TearDown() override {
        eDialog::SetWindowOpener(nullptr);
        eDialog::SetWindowManagerForDialogs(nullptr, nullptr);
        CloseAll();
        gxDestinationManager::Shutdown();
        gxEncoderPresets::Shutdown();
        app->windows = nullptr;
        wm.reset();
        app.reset();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    void CloseAll() {
        while (eWindow* w = wm->WindowByIdx(0))
            Close(w->WindowID());
    }
    void Close(int windowID) {
        if (eWindow* w = wm->WindowByID(windowID)) {
            wm->prepare_close(w);
            delete w;
        }
        wm->Drain();
    }
    // The commands the window with that id was given, in order.
    static std::vector<std::string> CommandsOf(int windowID) {
        std::vector<std::string> out;
        const std::string prefix = "win" + std::to_string(windowID) + ":";
        for (const std::string& line : orimapp_test::Log())
            if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line.substr(prefix.size()));
        return out;
    }
    eView* ViewOf(int windowID, const char* name) {
        eWindow* w = wm->WindowByID(windowID);
        return w && w->Sash() ? w->Sash()->ViewFindByName(name) : nullptr;
    }

    fs::path dir;
    std::unique_ptr<DialogsApp> app;
    std::unique_ptr<PlatformWindowManager> wm;
    ePhoenix store;
    gxBasket* basket = nullptr;
};

// Each window opens once: a second call fronts it, and once it is closed
// the next call opens another.
TEST_F(gxAppDialogsTest, EachWindowOpensOnceAndIsFrontedWhileOpen) {
    struct Case {
        const char* what;
        std::function<int()> open;
        std::function<int()> storedID;
        const char* window;
        const char* view;
        unsigned windowClass;
    } cases[] = {
        {"source settings", [&] { return app->ShowSourceSettingsWindow(nullptr); },
         [&] { return app->SourceSettingsWindowID(); }, "source_settings_window", "source_settings", z4CC("srcS")},
        {"USB devices", [&] { return app->ShowUSBDevicesWindow(nullptr); }, [&] { return app->USBDevicesWindowID(); },
         "usb_devices_window", "usb_devices_gui", z4CC("usbd")},
        {"device manager", [&] { return app->showDeviceManagerWindow(); },
         [&] { return app->DeviceManagerWindowID(); }, "device_manager_window", "device_manager_gui", z4CC("exdv")},
        {"output settings", [&] { return app->OpenOutputSettingsWindow(basket, nullptr, nullptr); },
         [&] { return static_cast<int>(basket->fOutputSettingsWindowID); }, "output_settings_window",
         "output_settings_gui", z4CC("brdS")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zRecord placement;
        placement.SetCString("placed_as", c.what);
        wm->SetWindowInfo(c.windowClass, placement);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app->made.clear();
        ASSERT_EQ(c.open(), 0);
        const int first = c.storedID();
        ASSERT_NE(first, 0);
        ASSERT_NE(wm->WindowByID(first), nullptr);
        ASSERT_EQ(app->made.size(), 1u);
        EXPECT_EQ(app->made[0].window, c.window);
        EXPECT_EQ(app->made[0].view, c.view);
        EXPECT_FALSE(app->made[0].floating);
        // The placement stored for the window's class was applied.
        EXPECT_STREQ(static_cast<TestWindow*>(wm->WindowByID(first))->restored.AsCString("placed_as", ""), c.what);

        // Another window in front; the second call brings this one back.
        TestWindow* other = wm->Open("<window name='other'><rect left='0' top='0' width='50' height='50'/></window>");
        other->MakeWindowForemost();
        EXPECT_EQ(c.open(), 0);
        EXPECT_EQ(c.storedID(), first);
        EXPECT_EQ(app->made.size(), 1u) << "no second window";
        EXPECT_TRUE(wm->IsWindowForemost(first));

        Close(first);
        Close(other->WindowID());
        EXPECT_EQ(c.open(), 0);
        EXPECT_NE(c.storedID(), first) << "a closed window's id is stale";
        EXPECT_NE(wm->WindowByID(c.storedID()), nullptr);
        EXPECT_EQ(app->made.size(), 2u);
        Close(c.storedID());
    }
}

TEST_F(gxAppDialogsTest, TheSourceSettingsWindowTakesItsSizeAndShowsTheSourceAskedFor) {
    int width = 0, height = 0;
    app->GetSourceSettingsDimensions(width, height);
    ASSERT_EQ(app->ShowSourceSettingsWindow("src-one"), 0);
    const int id = app->SourceSettingsWindowID();
    const zRect frame = wm->WindowByID(id)->ContentRect();
    EXPECT_EQ(frame.right - frame.left + 1, width);
    EXPECT_EQ(frame.bottom - frame.top + 1, height);
    ASSERT_NE(app->sourceGlass, nullptr);
    EXPECT_STREQ(app->sourceGlass->CurrentID(), "src-one");
    EXPECT_NE(ViewOf(id, "source_settings_no_settings"), nullptr) << "a source without a settings panel";

    gxSourceSettingsGlass* glass = app->sourceGlass;
    ASSERT_EQ(app->ShowSourceSettingsWindow("src-two"), 0);
    EXPECT_EQ(app->SourceSettingsWindowID(), id);
    EXPECT_EQ(app->sourceGlass, glass) << "the open window is used";
    EXPECT_STREQ(glass->CurrentID(), "src-two");
    const std::vector<std::string> commands = CommandsOf(id);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back(), "cmd_src_set_select_src-two");

    // Without an id the window is only fronted.
    ASSERT_EQ(app->ShowSourceSettingsWindow(nullptr), 0);
    EXPECT_EQ(CommandsOf(id).size(), commands.size());
    EXPECT_STREQ(glass->CurrentID(), "src-two");
}

TEST_F(gxAppDialogsTest, TheDeviceAskedAboutIsMarkedInANewAndInAnOpenWindow) {
    ASSERT_EQ(app->ShowUSBDevicesWindow("Cam One"), 0);
    ASSERT_NE(app->usbGlass, nullptr);
    EXPECT_STREQ(app->usbGlass->MarkedName(), "Cam One");
    const int id = app->USBDevicesWindowID();
    EXPECT_TRUE(CommandsOf(id).empty()) << "a new window takes the device through its glass";

    gxUSBDevicesGlass* glass = app->usbGlass;
    ASSERT_EQ(app->ShowUSBDevicesWindow("Cam Two"), 0);
    EXPECT_EQ(app->usbGlass, glass);
    EXPECT_STREQ(glass->MarkedName(), "Cam Two");
    EXPECT_EQ(CommandsOf(id), std::vector<std::string>{"cmd_mark_device_Cam Two"});
}

TEST_F(gxAppDialogsTest, TheOutputSettingsWindowBelongsToItsDocumentsWindow) {
    ASSERT_EQ(app->OpenOutputSettingsWindow(basket, "out-7", nullptr), 0);
    ASSERT_EQ(app->made.size(), 1u);
    EXPECT_EQ(app->made[0].parent, basket->WindowID());
    eWindow* window = wm->WindowByID(static_cast<int>(basket->fOutputSettingsWindowID));
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->Parent(), nullptr);
    EXPECT_EQ(window->Parent()->WindowID(), basket->WindowID());
    EXPECT_EQ(app->outputGlassesDeleted, 0);

    // Another document has a window of its own.
    gxBasket* second = app->create_empty_document();
    ASSERT_NE(second, nullptr);
    TestWindow* main = wm->Open("<window name='main2'><rect left='0' top='0' width='900' height='700'/></window>");
    second->SetWindowID(main->WindowID());
    ASSERT_EQ(app->OpenOutputSettingsWindow(second, nullptr, nullptr), 0);
    EXPECT_NE(second->fOutputSettingsWindowID, 0u);
    EXPECT_NE(second->fOutputSettingsWindowID, basket->fOutputSettingsWindowID);
    EXPECT_EQ(app->outputGlasses, 2);

    EXPECT_EQ(app->OpenOutputSettingsWindow(nullptr, nullptr, nullptr), -1);
}

TEST_F(gxAppDialogsTest, NoOutputSettingsWindowWithoutItsDescriptionOrAWindow) {
    // The description cannot be found: nothing is made, not even the glass.
    const fs::path empty = dir / "no_resources";
    fs::create_directories(empty);
    eResources::Default()->SetBasePaths(empty.c_str(), empty.c_str());
    EXPECT_EQ(app->OpenOutputSettingsWindow(basket, nullptr, nullptr), -1);
    EXPECT_TRUE(app->made.empty());
    EXPECT_EQ(app->outputGlasses, 0);
    EXPECT_EQ(basket->fOutputSettingsWindowID, 0u);

    // Found again later (the flag stayed unset), but no window is made: the glass goes.
    eResources::Default()->SetBasePaths(kAppResources.c_str(), (dir / "PlugIns").c_str());
    app->refuse = true;
    const int windows = wm->WindowCount();
    EXPECT_EQ(app->OpenOutputSettingsWindow(basket, nullptr, nullptr), -1);
    EXPECT_EQ(app->made.size(), 1u);
    EXPECT_EQ(app->outputGlasses, 1);
    EXPECT_EQ(app->outputGlassesDeleted, 1);
    EXPECT_EQ(basket->fOutputSettingsWindowID, 0u);
    EXPECT_EQ(wm->WindowCount(), windows);

    // The other windows leave nothing behind either.
    EXPECT_EQ(app->ShowSourceSettingsWindow("x"), -1);
    EXPECT_EQ(app->ShowUSBDevicesWindow("x"), -1);
    EXPECT_EQ(app->showDeviceManagerWindow(), -1);
    EXPECT_EQ(app->SourceSettingsWindowID() + app->USBDevicesWindowID() + app->DeviceManagerWindowID(), 0);
    EXPECT_EQ(wm->WindowCount(), windows);
}

TEST_F(gxAppDialogsTest, TheApplicationMenuCommandsOpenTheirWindows) {
    struct Case {
        const char* command;
        const char* window;
        std::function<int()> storedID;
    } cases[] = {
        {"cmd_open_source_settings", "source_settings_window", [&] { return app->SourceSettingsWindowID(); }},
        {"cmd_open_usb_devices", "usb_devices_window", [&] { return app->USBDevicesWindowID(); }},
        {"cmd_show_device_manager", "device_manager_window", [&] { return app->DeviceManagerWindowID(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        app->made.clear();
        EXPECT_TRUE(app->HandleCommand(c.command));
        ASSERT_EQ(app->made.size(), 1u);
        EXPECT_EQ(app->made[0].window, c.window);
        EXPECT_NE(wm->WindowByID(c.storedID()), nullptr);
    }
}

// The document window's dialogs are queued on the asking glass and their
// windows made from their own descriptions; what they answer comes back to it.
TEST_F(gxAppDialogsTest, DocumentDialogsOpenFromTheirDescriptions) {
    struct Opened {
        std::string window, view;
        bool fromRecord;
    };
    std::vector<Opened> opened;
    eDialog::SetWindowManagerForDialogs(app.get(), wm.get());
    eDialog::SetWindowOpener([&](const char* window, const char* view, int owner, const zRecord* data) {
        opened.push_back({window, view, data != nullptr});
        return app->Build(window, view, owner, data);
    });
    auto* asking = new AskingGlass;
    wm->WindowByID(basket->WindowID())->EmbedGlass(asking);

    struct Case {
        const char* what;
        std::function<int()> open;
        Opened expected;
        unsigned kind;
    } cases[] = {
        {"canvas size", [&] { return gxApp::OpenCanvasSizeDialog(*asking, *basket); },
         {"dialog_alert", "canvas_size", true}, z4CC("gxCS")},
        {"instant replay", [&] { return gxApp::OpenInstantReplayDialog(*asking, *basket); },
         {"dialog_alert", "instant_replay", true}, z4CC("gxIS")},
        {"asset manager", [&] { return gxApp::OpenAssetManagerDialog(*asking, *basket, 0); },
         {"asset_manager_window", "asset_manager", false}, z4CC("gxAM")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opened.clear();
        asking->answers.clear();
        const int before = wm->LastWindowID();
        ASSERT_EQ(c.open(), 0);
        wm->Drain();
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].window, c.expected.window);
        EXPECT_EQ(opened[0].view, c.expected.view);
        EXPECT_EQ(opened[0].fromRecord, c.expected.fromRecord);
        const int dialog = wm->LastWindowID();
        ASSERT_NE(dialog, before) << "the dialog's window was made";
        ASSERT_NE(wm->WindowByID(dialog), nullptr);
        EXPECT_EQ(wm->WindowByID(dialog)->Sash()->GlassCount(), 1);
        EXPECT_TRUE(asking->answers.empty()) << "no answer before the dialog closes";
        // Cancelled: the answer reaches the asking glass with the dialog's kind.
        wm->Cmd_Execute(dialog, "cmd_cancel");
        for (int i = 0; i < 5; ++i)
            wm->Drain();
        EXPECT_EQ(asking->answers, std::vector<int>{static_cast<int>(c.kind)});
        Close(dialog);
    }
}

TEST_F(gxAppDialogsTest, DocumentDialogsWithoutTheirDescriptionOrAWindowAreNotAsked) {
    auto* asking = new AskingGlass;
    wm->WindowByID(basket->WindowID())->EmbedGlass(asking);
    const fs::path empty = dir / "no_resources";
    fs::create_directories(empty);
    eResources::Default()->SetBasePaths(empty.c_str(), empty.c_str());
    EXPECT_EQ(gxApp::OpenCanvasSizeDialog(*asking, *basket), -1);
    EXPECT_EQ(gxApp::OpenInstantReplayDialog(*asking, *basket), -1);
    eResources::Default()->SetBasePaths(kAppResources.c_str(), (dir / "PlugIns").c_str());
    // A glass that is in no window cannot ask.
    AskingGlass loose;
    EXPECT_EQ(gxApp::OpenCanvasSizeDialog(loose, *basket), -1);
    EXPECT_EQ(gxApp::OpenAssetManagerDialog(loose, *basket, 1), -1);
    wm->Drain();
    EXPECT_TRUE(asking->answers.empty());
    EXPECT_TRUE(loose.answers.empty());
}

TEST_F(gxAppDialogsTest, OnlyAConfirmedReplayAnswerChangesTheReplaySettings) {
    zRecord before;
    ASSERT_EQ(basket->Actions()->GetReplaySettings(before, true), 0);
    struct Case {
        const char* what;
        int button; // 0: none given
        bool withSettings;
        bool changes;
    } cases[] = {
        {"confirmed", 1, true, true},
        {"cancelled", 2, true, false},
        {"no button", 0, true, false},
        {"confirmed without settings", 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zRecord current;
        basket->Actions()->GetReplaySettings(current, true);
        zRecord response;
        if (c.button) response.SetInt32(z4CC("bttn"), c.button);
        if (c.withSettings) {
            auto* settings = new zRecord;
            settings->Copy(current, true, false);
            settings->SetCString("replay_test_marker", c.what);
            response.AddChild(settings);
        }
        gxApp::InstantReplayDialogAnswered(*basket, response);
        zRecord after;
        basket->Actions()->GetReplaySettings(after, true);
        EXPECT_EQ(std::string(after.AsCString("replay_test_marker", "")), c.changes ? c.what : current.AsCString("replay_test_marker", ""));
    }
}

TEST_F(gxAppDialogsTest, StartUpRegistersTheSourceListCellAndTheDestinationWindows) {
    ePurse& purse = *app->Purse();
    zRecord config;
    EXPECT_EQ(purse.drawCells->NewDrawCell(gxSourceSettingsCell::kName, config, purse), nullptr);
    gxEditDestinationsGlass::Show(purse, *gxDestinationManager::Default()); // no application yet: nothing
    app->RegisterWindowProviders();
    std::unique_ptr<eGridDrawCell> cell(purse.drawCells->NewDrawCell(gxSourceSettingsCell::kName, config, purse));
    EXPECT_NE(dynamic_cast<gxSourceSettingsCell*>(cell.get()), nullptr);
    // The destination list editor reaches this application: its description
    // goes into the application's store as its window opens.
    const std::string editorWindow = xpath("/app/windows/*[@name='%s']", gxEditDestinationsGlass::kWindowName);
    zRecord found;
    ASSERT_NE(store.GetDNA(editorWindow.c_str(), found), 0);
    gxEditDestinationsGlass::Show(purse, *gxDestinationManager::Default());
    EXPECT_EQ(store.GetDNA(editorWindow.c_str(), found), 0);
    gxEditDestinationsGlass::SetApplication(nullptr);

    gxApp::PartnerDestinationMaker partner = nullptr;
    gxApp::DestinationEditorOpener editor = nullptr;
    gxApp::DestinationWindowProviders(partner, editor);
    EXPECT_EQ(partner, &gxDynamicDestinationGlass::Make);
    EXPECT_EQ(editor, &gxEditDestinationsGlass::Show);
}

} // namespace

namespace {

class NoReplay : public gxmReplayCallbackInterface {
public:
    void NewReplayShotCreated(bShot&, int) override {}
};

// The document window's output controls open the document's output settings.
TEST_F(gxAppDialogsTest, TheOutputControlsOpenTheirDocumentsOutputSettings) {
    NoReplay replay;
    auto* controls = new gxmExportGlass(*basket, &replay);
    wm->WindowByID(basket->WindowID())->EmbedGlass(controls);
    EXPECT_TRUE(controls->HandleCommand("cmd_open_broadcast_settings"));
    ASSERT_EQ(app->made.size(), 1u);
    EXPECT_EQ(app->made[0].window, "output_settings_window");
    EXPECT_EQ(app->made[0].parent, basket->WindowID());
    EXPECT_NE(wm->WindowByID(static_cast<int>(basket->fOutputSettingsWindowID)), nullptr);
}

} // namespace
