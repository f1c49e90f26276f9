// An application built on the framework, run for real: module boot, start-up
// steps, a window built from a GUI description and laid out, the main-thread
// pump fed from worker threads, window timers, and the quit protocol.
#include "eApp.h"

#include "appkit/akApplication.h"
#include "eAppInfo.h"
#include "eApp_TrackingState.h"
#include "eCocoa.h"
#include "clFontManager.h"
#include "eDialog.h"
#include "eIconGroups.h"
#include "eGlass.h"
#include "eOSMenuBar.h"
#include "ePatois.h"
#include "ePhoenix.h"
#include "eResources.h"
#include "eSash.h"
#include "eView.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "eXIPlugin.h"
#include "eXIPluginList.h"
#include "jigManager.h"
#include "jigPlugin.h"
#include "foundation/fdRunLoop.h"
#include "zBoot.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zXML.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kData = HALVANE_TEST_DATA;
const std::string kResources = kData + "/orimapp/Resources";

class BootEnvironment : public testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(eCocoa::Initialize(), 0);
        zBoot::Startup();
    }
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gBoot = testing::AddGlobalTestEnvironment(new BootEnvironment);

// Stops the event loop if a scenario never finishes, so the test fails instead of hanging.
class Watchdog {
public:
    Watchdog()
        : fTimer([this] {
              fFired = true;
              if (akApplication* app = akApplication::Shared()) app->Stop();
          }) {
        fTimer.Schedule(fdRunLoop::Main(), 60.0);
    }
    bool Fired() const { return fFired; }

private:
    bool fFired = false;
    fdTimer fTimer;
};

class LoggingApp : public eApp {
public:
    int Startup() override {
        log.push_back("Startup");
        zString gui;
        if (Resources()->GetResourcePath("gui", gui) != 0 || Phoenix()->Load(gui, AppTypeString()) != 0)
            return -10;
        return startupResult;
    }
    int ProcessCmdLine(zRecord*) override {
        log.push_back("ProcessCmdLine");
        return cmdLineResult;
    }
    const char* AppTypeString() override { return "test"; }
    void FillAppInfo(zRecord& info) override { info.SetCString("name", "Orimtest"); }
    void Startup_OSDoneLoadingDocuments() override { log.push_back("OSDone"); }
    void Scripting_Startup() override { log.push_back("Scripting_Startup"); }
    void Scripting_Shutdown() override { log.push_back("Scripting_Shutdown"); }
    int Shutdown() override {
        log.push_back("Shutdown");
        return 7;
    }
    bool HandleCommand(const char* command) override {
        log.push_back(std::string("cmd:") + command);
        return zString(command) == "cmd_handled";
    }
    void Menu_RebuildItem(zRecord&, const char* name, const char*) override {
        rebuilt.push_back(name ? name : "(none)");
    }

    std::vector<std::string> log;
    std::vector<std::string> rebuilt;
    int startupResult = 0;
    int cmdLineResult = 0;
};

void use_resources(const std::string& folder) {
    eResources::Default()->SetBasePaths(folder.c_str(), (kData + "/plugins").c_str());
}

// ---- the running scenario

class Scenario;

// Collects what worker threads post to the main thread.
class PostCollector : public zObserver {
public:
    explicit PostCollector(Scenario* s) : fScenario(s) {}
    void HandleMessage(unsigned what, zRecord* message, zRecord*, zRecord*) override;

private:
    Scenario* fScenario;
};

class ScenarioGlass : public eGlass {
public:
    explicit ScenarioGlass(Scenario* s) : fScenario(s) {}
    void Ticker_Tick(long long ms) override;
    void OneShot_Fire() override;
    void State_CloseRequest() override;

private:
    Scenario* fScenario;
};

class ScenarioApp : public LoggingApp {
public:
    void Startup_OSDoneLoadingDocuments() override;
    void OneShot_Fire(int id) override;
    Scenario* scenario = nullptr;
};

class Scenario {
public:
    static constexpr int kWorkers = 2;
    static constexpr int kPostsPerWorker = 50;

    explicit Scenario(ScenarioApp* app) : app(app), collector(this) {}

    void Begin() {
        mainThread = std::this_thread::get_id();
        window = app->NewWindow("main", "main_gui", nullptr, 0, false, nullptr);
        if (!window) {
            app->Quit_Request();
            return;
        }
        zString t;
        window->WindowTitle(&t);
        title = t.Str();
        glass = new ScenarioGlass(this);
        window->EmbedGlass(glass);
        window->Show(true);
        window->Sash()->Resize(300, 200);
        for (const char* name : {"b1", "b2", "left", "bar1", "right", "c11", "c12", "c21", "c22", "grid"})
            if (eView* v = window->Sash()->ViewFindByName(name)) frames[name] = v->Frame();
        zRecord keymap;
        if (window->Keymap_Get(keymap) == 0) keymapName = keymap.AsCString("name", "");
        app->MainThreadObserverHandler()->AddObserver(&collector);
        // A post on the main thread waits for the pump, unless a tracking loop asks for it.
        zRecord* now = new zRecord;
        now->SetInt32(zRecord::kWhatID, static_cast<int>(z4CC("tSyn")));
        zObserverHandler::PostNotification(collector.ObserverID(), now, 0);
        deliveredInsidePost = syncDelivered;
        app->TrackingState()->RunTrackingMessageLoop();
        deliveredByTracking = syncDelivered;
        glass->Ticker_Start(10);
        glass->OneShot_Start(20);
        app->OneShot_Start(5, 15000);
    }

    // Once the timers have all fired, the workers post.
    void MaybeStartWorkers() {
        if (workersStarted || ticks.size() < 3 || windowOneShots == 0 || appOneShots == 0) return;
        workersStarted = true;
        glass->Ticker_Stop();
        int target = collector.ObserverID();
        for (int w = 0; w < kWorkers; ++w) {
            workers.emplace_back([target, w] {
                for (int i = 0; i < kPostsPerWorker; ++i) {
                    zRecord* m = new zRecord;
                    m->SetInt32(zRecord::kWhatID, static_cast<int>(z4CC("tPst")));
                    m->SetInt32("worker", w);
                    m->SetInt32("seq", i);
                    zObserverHandler::PostNotification(target, m, 0);
                }
            });
        }
    }

    void Received(int worker, int seq) {
        if (std::this_thread::get_id() != mainThread) ++offMain;
        received[worker].push_back(seq);
        if (++receivedCount == kWorkers * kPostsPerWorker) {
            for (std::thread& t : workers)
                t.join();
            workers.clear();
            collector.RemoveFromOwner();
            app->Cmd_Execute("cmd_handled"); // taken by the application: no quit
            quittingAfterHandled = app->IsQuitting();
            app->Cmd_Execute("cmd_quit");
        }
    }

    ScenarioApp* app;
    PostCollector collector;
    std::thread::id mainThread;
    eWindow* window = nullptr;
    ScenarioGlass* glass = nullptr;
    std::string title;
    std::string keymapName;
    std::map<std::string, zRect> frames;
    std::vector<long long> ticks;
    int windowOneShots = 0;
    int appOneShots = 0;
    bool workersStarted = false;
    std::vector<std::thread> workers;
    std::map<int, std::vector<int>> received;
    int receivedCount = 0;
    int offMain = 0;
    bool quittingAfterHandled = true;
    int closeQuestions = 0;
    bool syncDelivered = false;
    bool deliveredInsidePost = true;
    bool deliveredByTracking = false;
    int sessionsDuringSecondRequest = -1;
    bool quittingAfterRefusal = true;
};

void PostCollector::HandleMessage(unsigned what, zRecord* message, zRecord*, zRecord*) {
    if (what == z4CC("tPst") && message)
        fScenario->Received(message->AsInt32("worker", -1), message->AsInt32("seq", -1));
    if (what == z4CC("tSyn")) fScenario->syncDelivered = true;
}

void ScenarioGlass::Ticker_Tick(long long ms) {
    fScenario->ticks.push_back(ms);
    fScenario->MaybeStartWorkers();
}

void ScenarioGlass::OneShot_Fire() {
    if (fScenario->closeQuestions == 1) {
        // After the refused quit: the flag is clear and a new quit may start.
        fScenario->quittingAfterRefusal = fScenario->app->IsQuitting();
        fScenario->app->Cmd_Execute("cmd_quit");
        return;
    }
    ++fScenario->windowOneShots;
    fScenario->MaybeStartWorkers();
}

void ScenarioGlass::State_CloseRequest() {
    if (++fScenario->closeQuestions == 1) {
        // A second request while this quit is under way starts nothing.
        fScenario->app->Quit_Request();
        fScenario->sessionsDuringSecondRequest = fScenario->app->WindowManager()->CloseSessionCount();
        State_CloseResponse(false);
        OneShot_Start(1);
        return;
    }
    State_CloseResponse(true);
}

void ScenarioApp::Startup_OSDoneLoadingDocuments() {
    LoggingApp::Startup_OSDoneLoadingDocuments();
    if (scenario) scenario->Begin();
}

void ScenarioApp::OneShot_Fire(int id) {
    if (scenario && id == 5) {
        ++scenario->appOneShots;
        scenario->MaybeStartWorkers();
    }
}

// An application that quits as soon as its loop runs.
class QuickApp : public LoggingApp {
public:
    void Scripting_Startup() override {
        LoggingApp::Scripting_Startup();
        Cmd_Execute("cmd_quit");
    }
};

// A caller's sash that tells when it goes.
class TrackedSash : public eSash {
public:
    TrackedSash(ePurse* purse, eSashData* data, bool* gone) : eSash(purse, data, 0), fGone(gone) {}
    ~TrackedSash() override { *fGone = true; }

private:
    bool* fGone;
};

bool collect_menu_ids(zRecord& record, void* context) {
    static_cast<std::vector<int>*>(context)->push_back(record.AsInt32(z4CC("mnID"), 0));
    return true;
}

// Builds windows from the test description inside the running loop, then quits.
class WindowsApp : public LoggingApp {
public:
    void Startup_OSDoneLoadingDocuments() override {
        for (const char* name : {"nope", "orphan_thread", "no_sash", "mac_only"}) {
            bool gone = false;
            eWindow* w =
                NewWindow(name, "small_gui", new TrackedSash(Purse(), WindowManager()->SashData(), &gone), 0,
                          false, nullptr);
            failures.push_back(std::string(name) + (w ? ":made" : ":null") +
                               (gone ? ":sash gone" : ":sash kept"));
        }
        bool gone = false;
        eWindow* w =
            NewWindow("main", "unknown_gui", new TrackedSash(Purse(), WindowManager()->SashData(), &gone), 0,
                      false, nullptr);
        failures.push_back(std::string("unknown_gui") + (w ? ":made" : ":null") +
                           (gone ? ":sash gone" : ":sash kept"));

        canShowMain = CanShowWindow("main", "main_gui");
        canShowMissingGui = CanShowWindow("main", "no_gui");

        eWindow* main = NewWindow("main", "small_gui", nullptr, 0, false, nullptr);
        if (!main) return Quit_Request();
        eWindow* child = NewWindow("child", "small_gui", nullptr, main->WindowID(), false, nullptr);
        eWindow* lone = NewWindow("child", "small_gui", nullptr, 0, false, nullptr);
        if (child) {
            zRecord bar, keymap;
            child->MenuBar_Get(bar);
            childMenus = bar.ChildCount();
            if (child->Keymap_Get(keymap) == 0) childKeymap = keymap.AsCString("name", "");
            childParent = child->Parent() == main;
        }
        if (lone) {
            zRecord bar, keymap;
            lone->MenuBar_Get(bar);
            loneMenus = bar.ChildCount();
            if (lone->Keymap_Get(keymap) == 0) loneKeymap = keymap.AsCString("name", "");
        }

        // Windows naming one message thread share it; "main" makes none.
        eWindow* t1 = NewWindow("threaded", "small_gui", nullptr, 0, false, nullptr);
        eWindow* t2 = NewWindow("threaded", "small_gui", nullptr, 0, false, nullptr);
        threadedMade = t1 && t2;
        namedThreads = NamedThreads() ? static_cast<int>(NamedThreads()->Count()) : -1;
        zRecord mainThread;
        mainThread.SetCString(z4CC("name"), "main");
        mainIsMain = handler_from_dna(mainThread) == MainThreadObserverHandler();

        zRecord menu;
        if (GetMenuBarRecord("main_menubar", menu) == 0)
            menu.DoForEach(collect_menu_ids, &menuIDs, zRecord::kPreOrder);
        zRecord untouched;
        untouched.SetInt32("keep", 1);
        nullMenuName = GetMenuBarRecord(nullptr, untouched) == 0 && untouched.AsInt32("keep", 0) == 1;
        missingMenu = GetMenuBarRecord("no_menu", untouched);

        SwitchLanguage("de");
        germanText = ePatois::Lookup("menu_file");
        germanFonts = FontManager()->Language();
        SwitchLanguage("en");
        englishText = ePatois::Lookup("menu_file");

        openWindows = WindowManager()->WindowCount();
        Quit_Request();
    }

    std::vector<std::string> failures;
    bool canShowMain = false, canShowMissingGui = true;
    int childMenus = -1, loneMenus = -1;
    std::string childKeymap, loneKeymap;
    bool childParent = false, threadedMade = false, mainIsMain = false, nullMenuName = false;
    int namedThreads = 0, missingMenu = 0, openWindows = 0;
    std::vector<int> menuIDs;
    std::string germanText, germanFonts, englishText;
};

// View plug-ins living in this process: a plug-in with one view type and a
// list of three entries of which the second is missing.
int gLiveInterfaces = 0;

class FakeViewPlugin : public eXIPlugin {
public:
    explicit FakeViewPlugin(const char* name) : fName(name) { ++gLiveInterfaces; }
    ~FakeViewPlugin() override { --gLiveInterfaces; }
    int QueryInterface(const char*, void**) override { return -1; }
    int AddRef() override { return ++fRefs; }
    int Release() override {
        int left = --fRefs;
        if (left == 0) delete this;
        return left;
    }
    const char* EViewName() override { return fName.c_str(); }
    eView* EViewFactory(ePurse* purse, const char*, const zRecord& settings) override {
        return new eView(purse, settings);
    }

private:
    std::string fName;
    int fRefs = 1;
};

class FakeViewList : public eXIPluginList {
public:
    FakeViewList() { ++gLiveInterfaces; }
    ~FakeViewList() override { --gLiveInterfaces; }
    int QueryInterface(const char*, void**) override { return -1; }
    int AddRef() override { return ++fRefs; }
    int Release() override {
        int left = --fRefs;
        if (left == 0) delete this;
        return left;
    }
    int EPluginCount() override { return 3; }
    eXIPlugin* EPluginAt(int index) override {
        if (index == 1) return nullptr;
        return new FakeViewPlugin(index == 0 ? "tListFirst" : "tListThird");
    }

private:
    int fRefs = 1;
};

class InProcessPlugin : public jigPlugin {
public:
    int QueryInterface(const char* name, void** out) override {
        if (out) *out = nullptr;
        std::string n(name ? name : "");
        if (n == "eXIPlugin") {
            if (out) *out = static_cast<eXIPlugin*>(new FakeViewPlugin("tSingle"));
            return 0;
        }
        if (n == "eXIPluginList") {
            if (out) *out = static_cast<eXIPluginList*>(new FakeViewList);
            return 0;
        }
        return -1;
    }
};

class eAppTest : public testing::Test {
protected:
    void SetUp() override {
        use_resources(kResources);
        alerts.clear();
        eDialog::SetAlertPresenter([this](const char* m, const char* i) {
            alerts.push_back(std::string(m) + "|" + i);
            return 1;
        });
    }
    void TearDown() override { eDialog::SetAlertPresenter(nullptr); }
    std::vector<std::string> alerts;
};

} // namespace

TEST_F(eAppTest, RunsStartsUpPumpsTimesAndQuits) {
    Watchdog watchdog;
    ScenarioApp app;
    Scenario scenario(&app);
    app.scenario = &scenario;
    zRecord commandLine;
    int result = app.Run(false, &commandLine);
    ASSERT_FALSE(watchdog.Fired()) << "the scenario did not finish";
    EXPECT_EQ(result, 7);
    EXPECT_TRUE(alerts.empty());

    // Start-up and shut-down steps, in order.
    std::vector<std::string> steps;
    for (const std::string& s : app.log)
        if (s.rfind("cmd:", 0) != 0) steps.push_back(s);
    EXPECT_EQ(steps, (std::vector<std::string>{"Startup", "ProcessCmdLine", "OSDone", "Scripting_Startup",
                                               "Scripting_Shutdown", "Shutdown"}));

    // The window: localised title with the product name, key map, layout.
    ASSERT_NE(scenario.window, nullptr);
    EXPECT_EQ(scenario.title, "Orimtest Main");
    EXPECT_EQ(scenario.keymapName, "map_main");
    const std::map<std::string, zRect> expected = {
        {"b1", zRect(0, 0, 99, 39)},        {"b2", zRect(100, 0, 299, 39)},
        {"left", zRect(0, 40, 74, 139)},    {"bar1", zRect(75, 40, 78, 139)},
        {"right", zRect(79, 40, 299, 139)}, {"c11", zRect(0, 140, 149, 159)},
        {"c12", zRect(150, 140, 299, 159)}, {"c21", zRect(0, 160, 149, 179)},
        {"c22", zRect(150, 160, 299, 179)},
    };
    for (const auto& [name, rect] : expected) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(scenario.frames.count(name));
        const zRect& f = scenario.frames.at(name);
        EXPECT_EQ(f, rect) << f.left << "," << f.top << "," << f.right << "," << f.bottom;
    }

    // Timers fired on the main thread: the window's ticker (time in ms),
    // its one-shot and the application's one-shot, each once.
    ASSERT_GE(scenario.ticks.size(), 3u);
    EXPECT_TRUE(std::is_sorted(scenario.ticks.begin(), scenario.ticks.end()));
    EXPECT_GT(scenario.ticks.front(), 1000000000000LL); // milliseconds since 1970
    EXPECT_EQ(scenario.windowOneShots, 1);
    EXPECT_EQ(scenario.appOneShots, 1);

    EXPECT_FALSE(scenario.deliveredInsidePost);
    EXPECT_TRUE(scenario.deliveredByTracking);

    // Every post from the workers arrived on the main thread, in each worker's order.
    EXPECT_EQ(scenario.receivedCount, Scenario::kWorkers * Scenario::kPostsPerWorker);
    EXPECT_EQ(scenario.offMain, 0);
    for (int w = 0; w < Scenario::kWorkers; ++w) {
        std::vector<int> want(Scenario::kPostsPerWorker);
        for (int i = 0; i < Scenario::kPostsPerWorker; ++i)
            want[i] = i;
        EXPECT_EQ(scenario.received[w], want) << "worker " << w;
    }

    // Commands: a handled "cmd_quit"-less command does not quit; the first
    // quit was refused (a second request meanwhile started nothing), the
    // next one closed the window and ended the loop.
    EXPECT_FALSE(scenario.quittingAfterHandled);
    EXPECT_EQ(scenario.sessionsDuringSecondRequest, 1);
    EXPECT_FALSE(scenario.quittingAfterRefusal);
    EXPECT_EQ(scenario.closeQuestions, 2);
    EXPECT_TRUE(app.IsQuitting());
    EXPECT_EQ(app.WindowManager()->WindowCount(), 0);

    // The application menu bar: every record offered for rebuilding, root first.
    ASSERT_NE(app.AppMenuBar(), nullptr);
    EXPECT_EQ(app.AppMenuBar()->MenuBarRecord().ChildCount(), 2);
    EXPECT_EQ(app.rebuilt,
              (std::vector<std::string>{"main_menubar", "file", "quit", "open", "edit", "undo"}));
    // With the last window gone the application's own menu bar came back.
    EXPECT_GE(app.AppMenuBar()->InstallCount(), 2);
}

TEST_F(eAppTest, MissingLanguageResourcesStopBeforeStartup) {
    use_resources(kData + "/orimapp_nolang");
    LoggingApp app;
    EXPECT_EQ(app.Run(false, nullptr), -1);
    EXPECT_TRUE(app.log.empty());
    EXPECT_EQ(alerts,
              (std::vector<std::string>{"Language resources not located|Please reinstall application."}));
    EXPECT_FALSE(app.IsRunning());
}

TEST_F(eAppTest, AFailedStartStepGoesStraightToShutdown) {
    const struct {
        int startup;
        int cmdLine;
        std::vector<std::string> steps;
    } cases[] = {
        {3, 0, {"Startup", "Shutdown"}},
        {0, 4, {"Startup", "ProcessCmdLine", "Shutdown"}},
    };
    for (const auto& c : cases) {
        LoggingApp app;
        app.startupResult = c.startup;
        app.cmdLineResult = c.cmdLine;
        EXPECT_EQ(app.Run(false, nullptr), 7);
        EXPECT_EQ(app.log, c.steps);
        EXPECT_TRUE(app.IsQuitting());
        EXPECT_EQ(app.AppMenuBar(), nullptr);
    }
}

TEST_F(eAppTest, DocumentsFromTheSystemLeaveTheLaunchStepToIt) {
    Watchdog watchdog;
    QuickApp app;
    EXPECT_EQ(app.Run(true, nullptr), 7);
    ASSERT_FALSE(watchdog.Fired());
    auto scripting = std::find(app.log.begin(), app.log.end(), "Scripting_Startup");
    ASSERT_NE(scripting, app.log.end());
    EXPECT_EQ(std::find(app.log.begin(), scripting, "OSDone"), scripting);
    EXPECT_EQ(app.log.back(), "Shutdown");
    EXPECT_EQ(std::count(app.log.begin(), app.log.end(), "cmd:cmd_quit"), 1);
}

TEST_F(eAppTest, WindowsComeFromTheirDescriptions) {
    Watchdog watchdog;
    WindowsApp app;
    EXPECT_EQ(app.Run(false, nullptr), 7);
    ASSERT_FALSE(watchdog.Fired());

    // Anything missing gives no window, and the caller's sash goes.
    EXPECT_EQ(app.failures, (std::vector<std::string>{"nope:null:sash gone", "orphan_thread:null:sash gone",
                                                      "no_sash:null:sash gone", "mac_only:null:sash gone",
                                                      "unknown_gui:null:sash gone"}));
    EXPECT_TRUE(app.canShowMain);
    EXPECT_FALSE(app.canShowMissingGui);

    // A dialog window takes its parent's menu bar and key map; without a parent
    // it has no menu bar and falls back to the main key map.
    EXPECT_TRUE(app.childParent);
    EXPECT_EQ(app.childMenus, 2);
    EXPECT_EQ(app.childKeymap, "map_main");
    EXPECT_EQ(app.loneMenus, 0);
    EXPECT_EQ(app.loneKeymap, "map_main");

    EXPECT_TRUE(app.threadedMade);
    EXPECT_EQ(app.namedThreads, 1);
    EXPECT_TRUE(app.mainIsMain);

    ASSERT_EQ(app.menuIDs.size(), 6u);
    EXPECT_EQ(std::set<int>(app.menuIDs.begin(), app.menuIDs.end()).size(), 6u);
    EXPECT_EQ(std::count(app.menuIDs.begin(), app.menuIDs.end(), 0), 0);
    EXPECT_TRUE(app.nullMenuName);
    EXPECT_EQ(app.missingMenu, -1);

    EXPECT_EQ(app.germanText, "Ablage");
    EXPECT_EQ(app.germanFonts, "de");
    EXPECT_EQ(app.englishText, "File");

    // The quit closed every window, the threaded ones too.
    EXPECT_EQ(app.openWindows, 5);
    EXPECT_EQ(app.WindowManager()->WindowCount(), 0);
}

TEST_F(eAppTest, ViewPluginsAreRegisteredWithTheDescriptionStore) {
    char tmpl[] = "/tmp/orim_plugins_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    {
        LoggingApp app;
        EXPECT_EQ(app.LoadOrimRuvurer(nullptr), -1);
        EXPECT_NE(app.LoadOrimRuvurer((std::string(tmpl) + "/missing").c_str()), 0);

        int before = app.Phoenix()->EntryCount();
        app.PluginManager()->Add(new InProcessPlugin);
        EXPECT_EQ(app.LoadOrimRuvurer(tmpl), 0);
        EXPECT_EQ(app.Phoenix()->EntryCount(), before + 3);
        for (const char* tag : {"tSingle", "tListFirst", "tListThird"}) {
            SCOPED_TRACE(tag);
            zRecord element(tag);
            std::unique_ptr<eView> view(app.Phoenix()->NewView(app.Purse(), element));
            EXPECT_NE(view, nullptr);
        }
        // The list itself was let go; the three entries are held by the store.
        EXPECT_EQ(gLiveInterfaces, 3);
    }
    EXPECT_EQ(gLiveInterfaces, 0);
    rmdir(tmpl);
}

TEST_F(eAppTest, ResourcesLoadOrStopTheApplication) {
    LoggingApp app;
    EXPECT_TRUE(app.LoadIconGroups("extra_icons.xml"));
    EXPECT_STREQ(app.IconGroups()->GetIconName("stop", 2, "none"), "stop_d.png");
    EXPECT_STREQ(app.IconGroups()->GetIconName("play", 1, "none"), "play_o.png");
    EXPECT_FALSE(app.LoadIconGroups("no_icons.xml"));
    EXPECT_TRUE(app.IsRunning()); // icons never stop it

    EXPECT_EQ(app.LoadFontTable("fonts.xml"), 0);
    EXPECT_TRUE(app.IsRunning());
    EXPECT_EQ(app.LoadFontTable("no_fonts.xml"), -1);
    EXPECT_FALSE(app.IsRunning());
}

TEST_F(eAppTest, VersionsAndQuitBeforeTheLoop) {
    LoggingApp app;
    EXPECT_STREQ(app.Version_Current(), "");
    EXPECT_STREQ(app.Version_SVNRevision(), "");
    app.Version_SetCurrentVersionString("2.1", "r88");
    app.Version_SetCurrentVersionString("2.2", nullptr);
    EXPECT_STREQ(app.Version_Current(), "2.2");
    EXPECT_STREQ(app.Version_SVNRevision(), "r88");
    EXPECT_STREQ(app.AppInfo()->Record().AsCString("name", ""), "Orimtest");
    EXPECT_EQ(app.AppInfo(), app.AppInfo());

    // Without a window manager a quit simply stops the application.
    app.Cmd_Execute("cmd_quit");
    EXPECT_TRUE(app.IsQuitting());
    EXPECT_FALSE(app.IsRunning());
}
