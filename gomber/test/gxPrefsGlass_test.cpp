// The preferences window in this process: its pages built from the
// application's own description, every setting carried to the preference
// file and back, the confirmations, the network-camera discovery flags and
// the update status driven by a real update check against a local server.
#include <gtest/gtest.h>

#include "../../orim/test/orimapp_test_support.h"
#include "bPrefsPage.h"
#include "eAppInfo.h"
#include "eFlow.h"
#include "eGridList_pi.h"
#include "ePhoenix.h"
#include "ePrefs.h"
#include "eResources.h"
#include "eView.h"
#include "gxApp.h"
#include "gxPrefs.h"
#include "gxPrefsGlass.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"
#include "zTrace.h"
#include "zBoot.h"

#include <signal.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using orimapp_test::Log;
using orimapp_test::TestWindow;
using orimapp_test::TestWindowManager;

const fs::path kPrefsResources = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources";
constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kText = z4CC("text");
constexpr unsigned kSubCommand = z4CC("sbcm");
constexpr unsigned kCommand = z4CC("cmd.");
constexpr unsigned kURL = z4CC("url.");
constexpr unsigned kFont = z4CC("fnID");

class PrefsBootEnv : public testing::Environment {
public:
    void SetUp() override { zBoot::Startup(); }
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gPrefsBootEnv = testing::AddGlobalTestEnvironment(new PrefsBootEnv);

class PrefsTestApp : public gxApp {
public:
    bool LoadPhoenixXML() override { return true; }
    bool IsOutputtingAnything() override { return outputting; }
    eWindowManager* window_manager() const override { return windows; }
    bool outputting = false;
    TestWindowManager* windows = nullptr;
};

// The alerts are recorded and the restart question answered as the test says.
class TestPrefsGlass : public gxPrefsGlass {
public:
    using gxPrefsGlass::gxPrefsGlass;
    bool ask_display_rate_restart() override {
        ++asked;
        return answer;
    }
    void window_alert(const char* message, const char*) override { alerts.push_back(message); }
    bool answer = false;
    int asked = 0;
    std::vector<std::string> alerts;
};

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The window's view tree: the "prefs" element of the application's description.
std::string prefs_gui() {
    const std::string xml = read_text(kPrefsResources / "prefs_gui.xml");
    const size_t begin = xml.find("<eFlow name=\"prefs\"");
    const size_t end = xml.rfind("</gui>");
    if (begin == std::string::npos || end == std::string::npos) return std::string();
    return xml.substr(begin, end - begin);
}

class gxPrefsGlassTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/gxprefsglass_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        ASSERT_TRUE(fs::exists(kPrefsResources / "prefs_gui.xml"))
            << "the application's resources are not built";
        setenv("XDG_CONFIG_HOME", fDir.c_str(), 1);
        bPrefs::RegisterKeyNames();
        eResources::Default()->SetBasePaths(kPrefsResources.c_str(), (fDir / "PlugIns").c_str());
        Log().clear();
        app = std::make_unique<PrefsTestApp>();
        wm = std::make_unique<TestWindowManager>(app.get(), app->Purse());
        app->windows = wm.get();
        zRecord empty;
        write_prefs(empty);
    }
    void TearDown() override {
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm.reset();
        app.reset();
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
        fs::remove_all(fDir);
    }
    const char* file_name() { return app->ApplicationInfo()->AsCString("prefs", "net.orvelle.halvane.xml"); }
    void write_prefs(const zRecord& prefs) { ASSERT_EQ(ePrefs::SavePrefs(0, prefs, file_name()), 0); }
    zRecord read_prefs() {
        zRecord prefs;
        EXPECT_EQ(ePrefs::LoadPrefs(0, prefs, file_name()), 0);
        return prefs;
    }
    // Changes one group of the file as another writer would.
    void edit_file(const std::function<void(gxPrefs&)>& edit) {
        zRecord record = read_prefs();
        gxPrefs prefs(&record);
        edit(prefs);
        write_prefs(record);
    }
    void Open() {
        const std::string gui = prefs_gui();
        ASSERT_FALSE(gui.empty());
        zRecord description;
        zXML::ParseBuffer(
            1, &description,
            "<window name='prefs_window'><rect left='0' top='0' width='620' height='420'/></window>");
        window = static_cast<TestWindow*>(wm->NewWindow(description, zRecord(), 0));
        ASSERT_NE(window, nullptr);
        ePhoenix store;
        store.RegisterView("eView", eView::Factory);
        store.RegisterView("eFlow", eFlow::Factory);
        // The widget kinds come from a plug-in that needs a display: plain views keep their values here.
        for (const char* kind : {"eCheckBox", "ePopup", "eTextField", "eButton", "eStaticText", "eSlider"})
            store.RegisterView(kind, eView::Factory);
        // No display here: the list is a plain view, driven through its selection variable.
        store.RegisterView("ewGridList", eView::Factory);
        eView* top = nullptr;
        ASSERT_EQ(store.NewGUIFromXML(app->Purse(), gui.c_str(), &top), 0);
        sash = new eSash(app->Purse(), wm->SashData(), wm->SashData()->AddSash());
        sash->CreateHierarchy(top);
        wm->MainEventLoop_ObserverHandler()->AddObserver(sash);
        window->InstallSash(sash);
        glass = new TestPrefsGlass(app->Purse(), app.get(), app.get());
        window->EmbedGlass(glass);
        wm->Drain();
    }
    eView* View(const char* name) { return sash->ViewFindByName(name); }
    bool Shown(const char* page) { return View(page)->AsBool(z4CC("visi"), true); }
    // A user's edit: the view changes and everybody is told.
    template <class F> void UserEdits(const char* name, F&& change) {
        sash->LockWrite();
        change(*View(name));
        sash->UnlockWrite();
        wm->Drain();
    }
    std::vector<std::string> window_commands() {
        std::vector<std::string> out;
        const std::string prefix = "win" + std::to_string(window->WindowID()) + ":";
        for (const std::string& line : Log())
            if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
        return out;
    }

    fs::path fDir;
    std::unique_ptr<PrefsTestApp> app;
    std::unique_ptr<TestWindowManager> wm;
    TestWindow* window = nullptr;
    eSash* sash = nullptr;
    TestPrefsGlass* glass = nullptr;
    pid_t server = -1;
};

TEST_F(gxPrefsGlassTest, PagesSwitchByListAndCommandAndOnlyTheShownPageIsVisible) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NE(glass->PageGlass(), nullptr);
    bPrefsPageDataSource* list = glass->PageGlass()->DataSource();
    ASSERT_EQ(list->RowCount(), 4);
    EXPECT_EQ(glass->ShownPage(), View("page_general")->RecordID());
    EXPECT_EQ(list->SelectedRow(), 0);

    struct Case {
        const char* command;
        const char* page;
        int row;
    };
    const Case cases[] = {{"cmd_prefs_advanced", "page_advanced", 3},
                          {"cmd_prefs_update", "page_update", 2},
                          {"cmd_prefs_performance", "page_performance", 1},
                          {"cmd_prefs_general", "page_general", 0}};
    for (const Case& c : cases) {
        EXPECT_TRUE(glass->HandleCommand(c.command));
        EXPECT_STREQ(glass->ShownCommand(), c.command);
        EXPECT_EQ(list->SelectedRow(), c.row) << c.command;
        for (const char* page : {"page_general", "page_performance", "page_update", "page_advanced"})
            EXPECT_EQ(Shown(page), std::string(page) == c.page) << c.command << " " << page;
    }

    // Selecting a row in the list sends its page's command through the window.
    list->Select_DeselectAll();
    list->Select_Row(2, true);
    UserEdits("prefs_pagelist", [](eView& v) { v.SetBool(eGridList_pi::kSelectionChanged, true, 1); });
    EXPECT_STREQ(glass->ShownCommand(), "cmd_prefs_update");
    EXPECT_TRUE(Shown("page_update"));
    EXPECT_FALSE(Shown("page_general"));

    // The page shown is the window's stored information, and opens again from it.
    zRecord info;
    glass->GetWindowInformation(info);
    EXPECT_STREQ(info.AsCString(kCommand, ""), "cmd_prefs_update");
    EXPECT_EQ(info.As4CCCC(z4CC("winC"), 0), z4CC("pref"));
    EXPECT_TRUE(glass->HandleCommand("cmd_prefs_general"));
    glass->SetWindowInformation(info);
    EXPECT_STREQ(glass->ShownCommand(), "cmd_prefs_update");
    EXPECT_FALSE(glass->HandleCommand("cmd_video_display_rate_60"));
}

// One setting: the control, its page, what the user puts in, what the file then holds.
struct Setting {
    const char* control;
    const char* page;
    std::function<void(eView&)> user;
    std::function<int(gxPrefs&)> stored;
    int expected;
};

int general(gxPrefs& p, const std::function<int(bPrefs::General&)>& f) {
    bPrefs::General g;
    p.GetGeneral(g);
    return f(g);
}
int performance(gxPrefs& p, const std::function<int(bPrefs::Performance&)>& f) {
    bPrefs::Performance g;
    p.GetPerformance(g);
    return f(g);
}
int advanced(gxPrefs& p, const std::function<int(bPrefs::Advanced&)>& f) {
    bPrefs::Advanced g;
    p.GetAdvanced(g);
    return f(g);
}
int update(gxPrefs& p, const std::function<int(bPrefs::Update&)>& f) {
    bPrefs::Update g;
    p.GetUpdate(g);
    return f(g);
}
std::function<void(eView&)> tick(bool on) {
    return [on](eView& v) { v.SetBool(kValue, on, 2); };
}
std::function<void(eView&)> slide(float at) {
    return [at](eView& v) { v.SetFloat(kValue, at, 2); };
}
std::function<void(eView&)> choose(const char* command) {
    return [command](eView& v) { v.SetCString(kSubCommand, command, 2); };
}

TEST_F(gxPrefsGlassTest, EverySettingReachesThePreferenceFile) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const Setting settings[] = {
        {"pref_edit_bg_checkerboard", "cmd_prefs_general", tick(false),
         [](gxPrefs& p) { return general(p, [](auto& g) { return int(g.CheckerboardBackground()); }); }, 0},
        {"pref_open_last_document", "cmd_prefs_general", tick(true),
         [](gxPrefs& p) { return general(p, [](auto& g) { return int(g.OpenLastDocument(false)); }); }, 1},
        {"pref_feedback_detection", "cmd_prefs_general", tick(false),
         [](gxPrefs& p) { return general(p, [](auto& g) { return int(g.FeedbackDetection()); }); }, 0},
        {"pref_perf_fps_preview", "cmd_prefs_performance", tick(false),
         [](gxPrefs& p) { return performance(p, [](auto& g) { return int(g.FPSPreview(true)); }); }, 0},
        {"pref_live_icon_state", "cmd_prefs_performance", tick(false),
         [](gxPrefs& p) { return performance(p, [](auto& g) { return int(g.LiveIconState(true)); }); }, 0},
        {"pref_shot_fps_slider", "cmd_prefs_performance", slide(1.0f),
         [](gxPrefs& p) { return performance(p, [](auto& g) { return g.LiveIconRate(-1); }); }, 30},
        {"pref_shot_fps_slider", "cmd_prefs_performance", slide(0.0f),
         [](gxPrefs& p) { return performance(p, [](auto& g) { return g.LiveIconRate(-1); }); }, 1},
        {"pref_shot_fps_slider", "cmd_prefs_performance", slide(0.5f),
         [](gxPrefs& p) { return performance(p, [](auto& g) { return g.LiveIconRate(-1); }); }, 15},
        {"pref_shot_fps_slider", "cmd_prefs_performance", slide(7.0f),
         [](gxPrefs& p) { return performance(p, [](auto& g) { return g.LiveIconRate(-1); }); }, 30},
        {"pref_presenter_quality", "cmd_prefs_performance", choose("cmd_presenter_quality_lowest"),
         [](gxPrefs& p) { return performance(p, [](auto& g) { return g.PresenterQuality(-1); }); },
         z4CC("low.")},
        {"pref_presenter_quality", "cmd_prefs_performance", choose("cmd_presenter_quality_bogus"),
         [](gxPrefs& p) { return performance(p, [](auto& g) { return g.PresenterQuality(-1); }); },
         z4CC("auto")},
        {"pref_presenter_fps", "cmd_prefs_performance", choose("cmd_presenter_fps_15"),
         [](gxPrefs& p) { return performance(p, [](auto& g) { return g.PresenterFPS(-1); }); }, 15},
        {"pref_presenter_fps", "cmd_prefs_performance", choose(""),
         [](gxPrefs& p) { return performance(p, [](auto& g) { return g.PresenterFPS(-1); }); }, z4CC("auto")},
        {"pref_adv_scale_video", "cmd_prefs_advanced", tick(false),
         [](gxPrefs& p) { return advanced(p, [](auto& g) { return int(g.HighQuality(true)); }); }, 0},
        {"pref_capture_device_size", "cmd_prefs_advanced", choose("cmd_device_size_best"),
         [](gxPrefs& p) { return advanced(p, [](auto& g) { return g.CaptureDeviceSize(-1); }); },
         z4CC("best")},
        {"pref_capture_device_size", "cmd_prefs_advanced", choose("cmd_device_size_huge"),
         [](gxPrefs& p) { return advanced(p, [](auto& g) { return g.CaptureDeviceSize(-1); }); },
         z4CC("redu")},
        {"pref_device_deinterlacing", "cmd_prefs_advanced", choose("cmd_deinterlacing_forced_hardware"),
         [](gxPrefs& p) { return advanced(p, [](auto& g) { return g.DeviceDeinterlacing(-1); }); },
         z4CC("fhdw")},
        {"pref_device_deinterlacing", "cmd_prefs_advanced", choose("cmd_deinterlancing_off"),
         [](gxPrefs& p) { return advanced(p, [](auto& g) { return g.DeviceDeinterlacing(-1); }); }, 0},
        {"pref_disable_yuv", "cmd_prefs_advanced", tick(true),
         [](gxPrefs& p) { return advanced(p, [](auto& g) { return int(g.DisableYUVTexturing(false)); }); },
         1},
        {"pref_gpu_compression", "cmd_prefs_advanced", tick(false),
         [](gxPrefs& p) { return advanced(p, [](auto& g) { return int(g.UseGPUCompression(true)); }); }, 0},
        {"pref_enable_matte", "cmd_prefs_advanced", tick(false),
         [](gxPrefs& p) { return advanced(p, [](auto& g) { return int(g.MultitexturingEnabled(true)); }); },
         0},
        {"pref_disable_vertical_sync", "cmd_prefs_advanced", tick(false),
         [](gxPrefs& p) { return advanced(p, [](auto& g) { return int(g.DisableVerticalSync(true)); }); }, 0},
        {"pref_update_check_for_updates", "cmd_prefs_update", tick(false),
         [](gxPrefs& p) { return update(p, [](auto& g) { return int(g.AutoCheck(true)); }); }, 0},
    };
    for (const Setting& s : settings) {
        ASSERT_TRUE(glass->HandleCommand(s.page));
        Log().clear();
        UserEdits(s.control, s.user);
        ASSERT_TRUE(glass->HandleCommand("cmd_prefs_screen_to_data"));
        wm->Drain();
        zRecord record = read_prefs();
        gxPrefs prefs(&record);
        EXPECT_EQ(s.stored(prefs), s.expected) << s.control;
        EXPECT_NE(std::find(window_commands().begin(), window_commands().end(), "cmd_prefs_changed"),
                  window_commands().end())
            << s.control;
    }
    // A control of a page not shown is not copied: the file keeps what it holds.
    ASSERT_TRUE(glass->HandleCommand("cmd_prefs_general"));
    sash->LockWrite();
    View("pref_gpu_compression")->SetBool(kValue, true, 2);
    sash->UnlockWrite();
    ASSERT_TRUE(glass->HandleCommand("cmd_prefs_screen_to_data"));
    zRecord record = read_prefs();
    gxPrefs prefs(&record);
    EXPECT_EQ(advanced(prefs, [](auto& g) { return int(g.UseGPUCompression(true)); }), 0);
}

TEST_F(gxPrefsGlassTest, TheFileFillsThePageShownWithDefaultsAndRecovery) {
    edit_file([](gxPrefs& p) {
        bPrefs::General g;
        p.GetGeneral(g);
        g.SetCheckerboardBackground(false);
        g.SetMaxReconnect(99);
        bPrefs::Performance perf;
        p.GetPerformance(perf);
        perf.SetPresenterFPS(10);
        perf.SetLiveIconRate(30);
        perf.SetVideoDisplayRate(gxPrefsGlass::kMonitor);
        perf.SetPresenterQuality(z4CC("high"));
        bPrefs::Advanced a;
        p.GetAdvanced(a);
        a.SetDeviceDeinterlacing(z4CC("fhdw"));
        a.SetCaptureDeviceSize(1234);
    });
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_FALSE(View("pref_edit_bg_checkerboard")->AsBool(kValue, true));
    EXPECT_EQ(View("pref_max_reconnect")->AsInt32(kText, 0), 10)
        << View("pref_max_reconnect")->AsCString(kText, "");
    // Defaults where the file says nothing.
    EXPECT_TRUE(View("pref_feedback_detection")->AsBool(kValue, false));
    EXPECT_FALSE(View("pref_open_last_document")->AsBool(kValue, true));

    glass->HandleCommand("cmd_prefs_performance");
    EXPECT_STREQ(View("pref_presenter_fps")->AsCString(kSubCommand, ""), "cmd_presenter_fps_auto");
    EXPECT_STREQ(View("pref_presenter_quality")->AsCString(kSubCommand, ""), "cmd_presenter_quality_highest");
    EXPECT_STREQ(View("pref_video_display_rate")->AsCString(kSubCommand, ""),
                 "cmd_video_display_rate_monitor");
    EXPECT_FLOAT_EQ(View("pref_shot_fps_slider")->AsFloat(kValue, -1), 1.0f);
    EXPECT_TRUE(View("pref_perf_fps_preview")->AsBool(kValue, false));

    glass->HandleCommand("cmd_prefs_advanced");
    EXPECT_STREQ(View("pref_device_deinterlacing")->AsCString(kSubCommand, ""),
                 "cmd_deinterlacing_forced_hardware");
    EXPECT_STREQ(View("pref_capture_device_size")->AsCString(kSubCommand, ""), "cmd_device_size_reduced");
    EXPECT_TRUE(View("pref_disable_vertical_sync")->AsBool(kValue, false));

    // Another writer changes the file: the page shown follows.
    edit_file([](gxPrefs& p) {
        bPrefs::Advanced a;
        p.GetAdvanced(a);
        a.SetDisableVerticalSync(false);
        a.SetDeviceDeinterlacing(z4CC("blnd"));
    });
    zRecord any;
    glass->Prefs_Changed(any);
    EXPECT_FALSE(View("pref_disable_vertical_sync")->AsBool(kValue, true));
    EXPECT_STREQ(View("pref_device_deinterlacing")->AsCString(kSubCommand, ""), "cmd_deinterlacing_blend");

    // A damaged file: nothing is shown from it and nothing saved over it.
    std::string path = (fDir / file_name()).string();
    { std::ofstream(path, std::ios::trunc) << "<preferences><general"; }
    sash->LockWrite();
    View("pref_disable_vertical_sync")->SetBool(kValue, true, 2);
    sash->UnlockWrite();
    EXPECT_TRUE(glass->HandleCommand("cmd_pref_enable_matte"));
    glass->Prefs_Changed(any);
    EXPECT_TRUE(View("pref_disable_vertical_sync")->AsBool(kValue, false));
    EXPECT_TRUE(fs::exists(path + ".damaged"));
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(gxPrefsGlassTest, ReconnectCountIsKeptWithinOneToTen) {
    ASSERT_NO_FATAL_FAILURE(Open());
    struct Case {
        const char* typed;
        int shown;
    };
    for (const Case& c : {Case{"25", 10}, Case{"0", 1}, Case{"7", 7}, Case{"-3", 1}, Case{"abc", 1}}) {
        UserEdits("pref_max_reconnect", [&](eView& v) { v.SetCString(kText, c.typed, 1); });
        EXPECT_EQ(View("pref_max_reconnect")->AsInt32(kText, -1), c.shown) << c.typed;
        zRecord record = read_prefs();
        gxPrefs prefs(&record);
        EXPECT_EQ(general(prefs, [](auto& g) { return g.MaxReconnect(); }), c.shown) << c.typed;
    }
    // Saved from whatever page is shown.
    glass->HandleCommand("cmd_prefs_advanced");
    sash->LockWrite();
    View("pref_max_reconnect")->SetCString(kText, "4", 2);
    sash->UnlockWrite();
    glass->HandleCommand("cmd_pref_gpu_compression");
    zRecord record = read_prefs();
    gxPrefs prefs(&record);
    EXPECT_EQ(general(prefs, [](auto& g) { return g.MaxReconnect(); }), 4);
}

TEST_F(gxPrefsGlassTest, DisplayRateChangesAreConfirmedOrRefused) {
    edit_file([](gxPrefs& p) {
        bPrefs::Performance perf;
        p.GetPerformance(perf);
        perf.SetVideoDisplayRate(30);
    });
    ASSERT_NO_FATAL_FAILURE(Open());
    glass->HandleCommand("cmd_prefs_performance");
    auto stored = [&] {
        zRecord record = read_prefs();
        gxPrefs prefs(&record);
        return performance(prefs, [](auto& g) { return g.VideoDisplayRate(-1); });
    };
    auto choose_rate = [&](const char* command) {
        sash->LockWrite();
        View("pref_video_display_rate")->SetCString(kSubCommand, command, 2);
        sash->UnlockWrite();
        Log().clear();
        glass->HandleCommand("cmd_prefs_screen_to_data");
        wm->Drain();
    };
    const auto has = [&](const char* command) {
        const auto seen = window_commands();
        return std::find(seen.begin(), seen.end(), command) != seen.end();
    };

    // While broadcasting: refused with the alert, the pop-up back, the file kept.
    app->outputting = true;
    choose_rate("cmd_video_display_rate_60");
    EXPECT_EQ(glass->alerts, std::vector<std::string>{"chg_display_rate_outputting"});
    EXPECT_EQ(glass->asked, 0);
    EXPECT_STREQ(View("pref_video_display_rate")->AsCString(kSubCommand, ""), "cmd_video_display_rate_30");
    EXPECT_EQ(stored(), 30);
    app->outputting = false;

    // Declined: the pop-up goes back.
    choose_rate("cmd_video_display_rate_monitor");
    EXPECT_EQ(glass->asked, 1);
    EXPECT_STREQ(View("pref_video_display_rate")->AsCString(kSubCommand, ""), "cmd_video_display_rate_30");
    EXPECT_EQ(stored(), 30);
    EXPECT_FALSE(has("cmd_quit"));

    // Accepted: stored, and the application is asked to quit.
    glass->answer = true;
    choose_rate("cmd_video_display_rate_monitor");
    EXPECT_EQ(glass->asked, 2);
    EXPECT_EQ(stored(), gxPrefsGlass::kMonitor);
    EXPECT_TRUE(has("cmd_quit"));
    EXPECT_TRUE(has("cmd_prefs_changed"));

    // The same value again asks nothing.
    choose_rate("cmd_video_display_rate_monitor");
    EXPECT_EQ(glass->asked, 2);

    // Changes that need a restart say so after saving.
    glass->HandleCommand("cmd_prefs_advanced");
    glass->alerts.clear();
    EXPECT_TRUE(glass->HandleCommand("cmd_pref_disable_vertical_sync"));
    EXPECT_EQ(glass->alerts, std::vector<std::string>{"p_restart_to_apply_change"});
}

TEST(gxPrefsGlassDecoders, PopupItemsAndStoredValues) {
    struct Case {
        const char* command;
        int rate;
    };
    const Case rates[] = {{"cmd_video_display_rate_monitor", gxPrefsGlass::kMonitor},
                          {"cmd_video_display_rate_60", 60},
                          {"cmd_video_display_rate_15", 15},
                          {nullptr, 30},
                          {"", 30},
                          {"cmd_something_else", gxPrefsGlass::kMonitor},
                          {"cmd_video_display_rate_", gxPrefsGlass::kMonitor},
                          {"cmd_video_display_rate_0", gxPrefsGlass::kMonitor},
                          {"cmd_video_display_rate_-5", gxPrefsGlass::kMonitor},
                          {"cmd_video_display_rate_25x", gxPrefsGlass::kMonitor},
                          {"cmd_video_display_rate_99999999999", gxPrefsGlass::kMonitor}};
    for (const Case& c : rates)
        EXPECT_EQ(gxPrefsGlass::video_display_rate_by_sub_command(c.command), c.rate)
            << (c.command ? c.command : "(null)");
    EXPECT_STREQ(gxPrefsGlass::video_display_rate_command(gxPrefsGlass::kMonitor).Str(),
                 "cmd_video_display_rate_monitor");
    EXPECT_STREQ(gxPrefsGlass::video_display_rate_command(24).Str(), "cmd_video_display_rate_24");

    // Every item's value maps back to the same item.
    for (const char* c : {"cmd_presenter_quality_auto", "cmd_presenter_quality_highest",
                          "cmd_presenter_quality_normal", "cmd_presenter_quality_lowest"})
        EXPECT_STREQ(
            gxPrefsGlass::presenter_quality_command(gxPrefsGlass::presenter_quality_by_sub_command(c)), c);
    for (const char* c :
         {"cmd_presenter_fps_auto", "cmd_presenter_fps_30", "cmd_presenter_fps_15", "cmd_presenter_fps_5"})
        EXPECT_STREQ(gxPrefsGlass::presenter_fps_command(gxPrefsGlass::presenter_fps_by_sub_command(c)), c);
    for (const char* c : {"cmd_device_size_low", "cmd_device_size_reduced", "cmd_device_size_better",
                          "cmd_device_size_best", "cmd_device_size_native"})
        EXPECT_STREQ(
            gxPrefsGlass::capture_device_size_command(gxPrefsGlass::capture_device_size_by_sub_command(c)),
            c);
    for (const char* c :
         {"cmd_deinterlancing_off", "cmd_deinterlacing_blend", "cmd_deinterlacing_forced_hardware"})
        EXPECT_STREQ(gxPrefsGlass::deinterlacing_command(gxPrefsGlass::deinterlacing_by_sub_command(c)), c);
    EXPECT_STREQ(gxPrefsGlass::presenter_fps_command(10), "cmd_presenter_fps_auto");
    EXPECT_STREQ(gxPrefsGlass::deinterlacing_command(7), "cmd_deinterlancing_off");
}

TEST(gxPrefsGlassNetwell, DiscoveryFlagsInThePluginText) {
    struct Case {
        const char* xml;
        bool found;
        unsigned long long flags;
    };
    const Case cases[] = {
        {"<Netwell_Preferences><Netwell Enable_Auto_Detect=\"2\"/></Netwell_Preferences>", true, 2},
        {"<Netwell_Preferences><Other/><Netwell Enable_Auto_Detect=\"3\" Port=\"80\"/></Netwell_Preferences>",
         true, 3},
        {"<Netwell_Preferences><Netwell/></Netwell_Preferences>", true, 0},
        {"<Netwell Enable_Auto_Detect=\"1\"/>", true, 1},
        {"<Netwell_Preferences><Camera/></Netwell_Preferences>", false, 0},
        {"<Netwell_Preferences><Netwell", false, 0},
        {"", false, 0},
        {nullptr, false, 0},
    };
    for (const Case& c : cases) {
        unsigned long long flags = 99;
        EXPECT_EQ(gxPrefsGlass::NetwellFlags_Read(c.xml, flags), c.found) << (c.xml ? c.xml : "(null)");
        EXPECT_EQ(flags, c.flags) << (c.xml ? c.xml : "(null)");
    }
    // Writing keeps what else the text holds.
    const zString written = gxPrefsGlass::NetwellFlags_Write(
        "<Netwell_Preferences><Netwell Enable_Auto_Detect=\"2\" Port=\"80\"/></Netwell_Preferences>", 3);
    unsigned long long flags = 0;
    ASSERT_TRUE(gxPrefsGlass::NetwellFlags_Read(written.Str(), flags)) << written.Str();
    EXPECT_EQ(flags, 3u);
    EXPECT_NE(std::string(written.Str()).find("Port"), std::string::npos) << written.Str();
    EXPECT_EQ(gxPrefsGlass::NetwellFlags_Write("<Netwell_Preferences/>", 1).Length(), 0);
}

TEST_F(gxPrefsGlassTest, DiscoveryBoxesFollowAndChangeThePluginPreference) {
    zRecord plugin;
    plugin.SetCString("Netwell_Preferences",
                      "<Netwell_Preferences><Netwell Enable_Auto_Detect=\"2\"/></Netwell_Preferences>");
    app->Prefs_SetGroup("plugin_preferences", plugin);
    ASSERT_NO_FATAL_FAILURE(Open());
    glass->HandleCommand("cmd_prefs_advanced");
    EXPECT_TRUE(View("pref_netwell_onvif")->AsBool(kValue, false));
    EXPECT_FALSE(View("pref_netwell_bonjour")->AsBool(kValue, true));

    auto stored = [&] {
        zRecord group;
        app->Prefs_GetGroup("plugin_preferences", group);
        unsigned long long flags = 99;
        EXPECT_TRUE(gxPrefsGlass::NetwellFlags_Read(group.AsCString("Netwell_Preferences", ""), flags));
        return flags;
    };
    struct Case {
        bool onvif, bonjour;
        unsigned long long flags;
    };
    for (const Case& c :
         {Case{false, false, 3}, Case{true, false, 2}, Case{true, true, 0}, Case{false, true, 1}}) {
        sash->LockWrite();
        View("pref_netwell_onvif")->SetBool(kValue, c.onvif, 2);
        View("pref_netwell_bonjour")->SetBool(kValue, c.bonjour, 2);
        sash->UnlockWrite();
        EXPECT_TRUE(glass->HandleCommand("cmd_netwell_onvif"));
        EXPECT_EQ(stored(), c.flags) << c.onvif << c.bonjour;
    }
}

TEST_F(gxPrefsGlassTest, UpdateStatusAndTheDownloadLink) {
    ASSERT_NO_FATAL_FAILURE(Open());
    glass->HandleCommand("cmd_prefs_update");
    eView* info = View("pref_update_version_info");
    EXPECT_STREQ(info->AsCString(kText, ""), "pref_update_need_to_check");
    // The link shows the status as its title; the last check shows its time.
    EXPECT_STREQ(info->AsCString(z4CC("titl"), ""), "pref_update_need_to_check");
    EXPECT_STRNE(View("pref_update_last_check")->AsCString(z4CC("titl"), ""), "");
    EXPECT_FALSE(info->ExistsID(kCommand));
    EXPECT_STREQ(info->AsCString(kFont, ""), "gui_default");

    app->Version_SetCurrentVersionString("6.0.4", nullptr);
    app->AppInfo()->Record().SetCString("appUpdateURL", "https://fallback.invalid/get");
    EXPECT_STREQ(glass->getDirectDownloadURL(), "https://fallback.invalid/get");
    const std::string longURL = "https://downloads.invalid/" + std::string(120, 'a') + "/halvane.tar";
    edit_file([&](gxPrefs& p) {
        bPrefs::Update u;
        p.GetUpdate(u);
        u.SetSeenServerVersion("99.1");
        u.SetDirectDownloadURL(longURL.c_str());
    });
    zRecord any;
    glass->Prefs_Changed(any);
    EXPECT_STREQ(info->AsCString(kText, ""), "pref_update_need_to_update");
    EXPECT_STREQ(info->AsCString(kCommand, ""), "cmd_pref_update_go_to_website");
    EXPECT_EQ(std::string(info->AsCString(kURL, "")), longURL);
    EXPECT_STREQ(info->AsCString(kFont, ""), "url");

    edit_file([](gxPrefs& p) {
        bPrefs::Update u;
        p.GetUpdate(u);
        u.SetSeenServerVersion("0.1");
    });
    glass->Prefs_Changed(any);
    EXPECT_STREQ(info->AsCString(kText, ""), "pref_update_at_current_version");
    EXPECT_FALSE(info->ExistsID(kCommand));
    EXPECT_FALSE(info->ExistsID(kURL));
}

TEST_F(gxPrefsGlassTest, CheckNowRunsTheUpdateCheckAgainstTheServer) {
    fs::create_directories(fDir / "updates/updater/halvane");
    std::ofstream(fDir / "updates/updater/halvane/update-mac.xml")
        << "<Update><LatestVersion>99.2</LatestVersion><UpdateUrl>https://dl.invalid/99.2</UpdateUrl></"
           "Update>";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    server = fork();
    if (server == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(fds[1], 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        execlp("python3", "python3", "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory",
               (fDir / "updates").c_str(), "0", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string banner;
    char c;
    while (banner.find(") ...") == std::string::npos && read(fds[0], &c, 1) == 1)
        banner += c;
    close(fds[0]);
    const size_t at = banner.find(" port ");
    ASSERT_NE(at, std::string::npos) << "python3 could not start the update server: " << banner;
    const int port = std::atoi(banner.c_str() + at + 6);
    app->AppInfo()->Record().SetCString("updateBaseURL",
                                        ("http://127.0.0.1:" + std::to_string(port)).c_str());
    app->AppInfo()->Record().SetCString("version", "6.0.4");
    app->Version_SetCurrentVersionString("6.0.4", nullptr);

    ASSERT_NO_FATAL_FAILURE(Open());
    glass->HandleCommand("cmd_prefs_update");
    eView* info = View("pref_update_version_info");
    ASSERT_TRUE(glass->HandleCommand("cmd_pref_update_check_now"));
    EXPECT_STREQ(info->AsCString(kText, ""), "pref_update_in_progress");
    EXPECT_TRUE(View("pref_update_check_now")->IsGhosted(false));
    // The answer arrives as a message on the main thread.
    for (int i = 0; i < 2000 && std::string(info->AsCString(kText, "")) == "pref_update_in_progress"; ++i) {
        wm->Drain();
        usleep(10000);
    }
    EXPECT_STREQ(info->AsCString(kText, ""), "pref_update_need_to_update");
    EXPECT_STREQ(info->AsCString(kURL, ""), "https://dl.invalid/99.2");
    EXPECT_FALSE(View("pref_update_check_now")->IsGhosted(true));
    EXPECT_STRNE(View("pref_update_last_check")->AsCString(kText, ""), "");
}

TEST_F(gxPrefsGlassTest, ClosingSavesThePageAndTheApplicationAppliesIt) {
    ASSERT_NO_FATAL_FAILURE(Open());
    glass->HandleCommand("cmd_prefs_performance");
    sash->LockWrite();
    View("pref_live_icon_state")->SetBool(kValue, false, 2);
    sash->UnlockWrite();
    EXPECT_TRUE(app->GetLiveIconState());
    glass->State_CloseRequest();
    zRecord record = read_prefs();
    gxPrefs prefs(&record);
    EXPECT_EQ(performance(prefs, [](auto& g) { return int(g.LiveIconState(true)); }), 0);
    // The application applies what the window saved.
    wm->Drain();
    EXPECT_FALSE(app->GetLiveIconState());
}

TEST_F(gxPrefsGlassTest, TheNameGivenForTheLogUploadGoesWithTheLogToTheService) {
    // The log service: Python's XML-RPC server on loopback, keeping what it was sent.
    const std::string script = R"PY(
import sys, base64, xmlrpc.server
folder = sys.argv[1]
class Handler(xmlrpc.server.SimpleXMLRPCRequestHandler):
    rpc_paths = ("/rpc_send_log.php",)
server = xmlrpc.server.SimpleXMLRPCServer(("127.0.0.1", 0), requestHandler=Handler, logRequests=False,
                                          allow_none=True)
def SendLog(app, version, log):
    open(folder + "/sent.tmp", "w").write(base64.b64decode(log).decode("utf-8", "replace"))
    import os
    os.rename(folder + "/sent.tmp", folder + "/sent.txt")
    return 1
server.register_function(SendLog)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";
    std::ofstream(fDir / "logserver.py") << script;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    server = fork();
    if (server == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(fds[1], 1);
        execlp("python3", "python3", (fDir / "logserver.py").c_str(), fDir.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string port;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        port += c;
    close(fds[0]);
    ASSERT_FALSE(port.empty()) << "python3 could not start the log service";
    app->AppInfo()->Record().SetCString("logServiceURL",
                                        ("http://127.0.0.1:" + port + "/rpc_send_log.php").c_str());
    zTrace::Initialize((fDir.string().substr(5) + "/trace.txt").c_str());

    ASSERT_NO_FATAL_FAILURE(Open());
    unsigned flags = 0;
    // Cancelled or empty: nothing is sent.
    glass->WindowModalRequest_Response(z4CC("rNam"), 2, "Nobody");
    glass->WindowModalRequest_Response(z4CC("rNam"), 1, "");
    app->LogUpload_Status(&flags);
    EXPECT_EQ(flags, 0u);
    // A name: the log, with the name in it, goes to the service.
    glass->WindowModalRequest_Response(z4CC("rNam"), 1, "Alice %s%n");
    // Until the upload is over (its answer arrives on the main thread).
    for (int i = 0; i < 3000 && (app->LogUpload_Status(&flags), (flags & 2) == 0); ++i) {
        wm->Drain();
        usleep(10000);
    }
    const std::string sent = read_text(fDir / "sent.txt");
    const int result = app->LogUpload_Status(&flags);
    EXPECT_EQ(result, 0);
    EXPECT_NE(sent.find("User Supplied Name: Alice %s%n"), std::string::npos)
        << "upload " << result << " flags " << flags << ": " << sent;
}

} // namespace
