// Framework windows as real top-level windows on a display server with a
// window manager: both started here on a free display, then a small
// application on the framework (orim_window_probe) is run against them.
#include "HalvaneProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kProbe = std::string(HALVANE_BINARY_DIR) + "/bin/orim_window_probe";
const std::string kScriptClient = std::string(HALVANE_BINARY_DIR) + "/bin/ae_send";
const std::string kDragProbe = std::string(HALVANE_BINARY_DIR) + "/bin/orim_drag_probe";
const std::string kResources = std::string(HALVANE_TEST_DATA) + "/orimglass/Resources";

// What one run of the probe printed: every key's values in order.
struct ProbeRun {
    int status = -1;
    std::map<std::string, std::vector<std::string>> values;
    std::string text;
    std::string operator[](const std::string& key) const {
        auto it = values.find(key);
        return it == values.end() || it->second.empty() ? std::string() : it->second.front();
    }
    std::vector<std::string> All(const std::string& key) const {
        auto it = values.find(key);
        return it == values.end() ? std::vector<std::string>() : it->second;
    }
};

class eWindowDisplayTest : public testing::Test {
protected:
    // One display server and window manager for the suite.
    static void SetUpTestSuite() {
        const std::string failure = sServer.Start({"1024x768x24", true});
        ASSERT_EQ(failure, "");
        sDisplay = sServer.Name();
    }
    static void TearDownTestSuite() {
        sServer.Stop();
        sDisplay.clear();
    }
    void SetUp() override {
        ASSERT_FALSE(sDisplay.empty());
        char tmpl[] = "/tmp/orim_display_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        struct stat st;
        ASSERT_EQ(stat(kProbe.c_str(), &st), 0) << kProbe << " is not built";
    }
    void TearDown() override { ASSERT_EQ(system(("rm -rf '" + fDir + "'").c_str()), 0); }

    static std::string Capture(const std::string& command) { return halvane_test::OutputOf(command); }
    ProbeRun Probe(const char* mode) { return Run(kProbe, std::string(mode) + " '" + kResources + "'"); }
    // A program on the display with its arguments; what it printed.
    ProbeRun Run(const std::string& program, const std::string& args, int seconds = 120,
                 const std::string& display = sDisplay) {
        std::string command = "DISPLAY=" + display + " QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME='" + fDir +
                              "' XDG_RUNTIME_DIR='" + fDir + "' timeout " + std::to_string(seconds) + " '" +
                              program + "' " + args + " 2>/dev/null";
        ProbeRun run;
        run.text = halvane_test::OutputOf(command, &run.status);
        for (size_t at = 0; at < run.text.size();) {
            const size_t end = std::min(run.text.find('\n', at), run.text.size());
            const std::string l = run.text.substr(at, end - at);
            const size_t eq = l.find('=');
            if (eq != std::string::npos) run.values[l.substr(0, eq)].push_back(l.substr(eq + 1));
            at = end + 1;
        }
        return run;
    }

    static halvane_test::DisplayServer sServer;
    static std::string sDisplay;
    std::string fDir;
};

halvane_test::DisplayServer eWindowDisplayTest::sServer;
std::string eWindowDisplayTest::sDisplay;

} // namespace

TEST_F(eWindowDisplayTest, AFrameSavedInOneRunIsWhereTheWindowOpensInTheNext) {
    ProbeRun first = Probe("frames1");
    ASSERT_EQ(first.status, 0) << first.text;
    EXPECT_EQ(first["save_result"], "0");
    // Moved to 140, 120 and grown to a content of 500 by 360 before saving.
    EXPECT_EQ(first["saved"].substr(0, 8), "140,120,") << first.text;
    EXPECT_EQ(first["content"].substr(0, 3), "500");
    struct stat st;
    EXPECT_EQ(stat((fDir + "/net.orvelle.halvane-probe.xml").c_str(), &st), 0);

    ProbeRun second = Probe("frames2");
    ASSERT_EQ(second.status, 0) << second.text;
    EXPECT_EQ(second["restored"], first["saved"]) << second.text;
    EXPECT_EQ(second["content"], first["content"]);
}

TEST_F(eWindowDisplayTest, ResizingStaysWithinTheLimitsTheSashSets) {
    ProbeRun run = Probe("limits");
    ASSERT_EQ(run.status, 0) << run.text;
    EXPECT_EQ(run["minmax"], "320,220,760,560");
    EXPECT_EQ(run["after_small"], "320x220") << run.text;
    EXPECT_EQ(run["after_large"], "760x560") << run.text;
}

TEST_F(eWindowDisplayTest, FullScreenCoversTheDisplayAndGivesTheFrameBack) {
    ProbeRun run = Probe("fullscreen");
    ASSERT_EQ(run.status, 0) << run.text;
    EXPECT_EQ(run["full"], "0,0,1024,768") << run.text;
    EXPECT_EQ(run["full_decorated"], "0");
    // The window information keeps the frame the window returns to.
    EXPECT_EQ(run["full_info"], run["before_info"]);
    EXPECT_EQ(run["after"], run["before"]) << run.text;
}

TEST_F(eWindowDisplayTest, CommandsReachTheirGlassesAndQuittingAsksEveryWindowInTurn) {
    ProbeRun run = Probe("session");
    ASSERT_EQ(run.status, 0) << run.text;
    std::vector<std::string> expected = {
        // Each window's sash offers a view's command to the glass that takes it;
        // a command nobody takes reaches the application.
        "sources:take", "mixer:fade", "output:fade", "app:cmd_unknown",
        // The user's choice in a view comes back into the glass's record.
        "sources:live=0",
        // The first quit: the later window is asked first, the mixer refuses,
        // the quit stops and both windows stay.
        "ask:output", "ask:mixer",
        // The second quit: both agree and close in the order they answered.
        "ask:output", "ask:mixer", "gone:output", "gone:mixer"};
    EXPECT_EQ(run.All("log"), expected) << run.text;
    EXPECT_EQ(run["windows"], "2");
    EXPECT_EQ(run["run"], "0");
}

TEST_F(eWindowDisplayTest, TheLaidOutWindowShowsEveryViewWhereItsFrameSays) {
    ProbeRun run = Probe("swatches");
    ASSERT_EQ(run.status, 0) << run.text;
    EXPECT_EQ(run["mismatch"], "none");
    // The glass put its record's live camera into the views: that one is lit on the screen.
    EXPECT_EQ(run["lit"], "camera_2");
    // Not blank: seven colours (one of them lit) and the window's own background at least.
    EXPECT_GE(std::atoi(run["distinct"].c_str()), 8);
    auto frame = [&](const char* name) {
        int l = 0, t = 0, r = 0, b = 0;
        sscanf(run["frame_" + std::string(name)].c_str(), "%d,%d,%d,%d", &l, &t, &r, &b);
        return std::vector<int>{l, t, r, b};
    };
    // Where the layout put them: the border first, the three cameras in a row,
    // the preview left of the controls, take above fade above level.
    EXPECT_EQ(frame("camera_1")[0], 6);
    EXPECT_EQ(frame("camera_1")[1], 6);
    EXPECT_LT(frame("camera_1")[2], frame("camera_2")[0]);
    EXPECT_LT(frame("camera_2")[2], frame("camera_3")[0]);
    EXPECT_LT(frame("camera_1")[3], frame("preview")[1]);
    EXPECT_LT(frame("preview")[2], frame("take")[0]);
    EXPECT_LT(frame("take")[3], frame("fade")[1]);
    EXPECT_LT(frame("fade")[3], frame("level")[1]);
}

TEST_F(eWindowDisplayTest, MenuBarsTakeHotKeysAndShowTheStateTheirGlassGives) {
    ProbeRun run = Probe("menus");
    ASSERT_EQ(run.status, 0) << run.text;
    // The window's own bar, built from its menu-bar record, titles localised and without mnemonics.
    EXPECT_EQ(run["bar"], "File,Program");
    // Command+L of the key map is Ctrl+L here; the bold font style shows.
    EXPECT_EQ(run["live_shortcut"], "Ctrl+L");
    EXPECT_EQ(run["take_bold"], "1");
    // Opened twice: the check follows the glass each time.
    EXPECT_EQ(run["live_checked_first"], "1");
    EXPECT_EQ(run["live_checked_second"], "0");
    // Ctrl+N ran the menu's command, Ctrl+K the key map's command that no item carries,
    // and the item clicked in the open menu its own.
    EXPECT_EQ(run.All("log"),
              (std::vector<std::string>{"studio:cmd_new", "studio:cmd_cue", "studio:cmd_live"}));
    EXPECT_EQ(run["run"], "0");
}

TEST_F(eWindowDisplayTest, TheApplicationModalAlertShowsAndWaitsForItsButton) {
    ProbeRun run = Probe("alert");
    ASSERT_EQ(run.status, 0) << run.text;
    // Seen on the screen while the call waited, then answered by a click on its button.
    EXPECT_EQ(run["alert_text"], "Language resources not located|Please reinstall application.");
    EXPECT_EQ(run["alert_buttons"], "1");
    EXPECT_EQ(run["alert"], "1");
}

TEST_F(eWindowDisplayTest, AWindowModalAlertAnswersItsCallerWithTheButtonPressed) {
    ProbeRun run = Probe("dialog");
    ASSERT_EQ(run.status, 0) << run.text;
    // A window of its own, owned by the caller's window, showing the third button it was given.
    EXPECT_EQ(run["dialog_parent"], "owner");
    EXPECT_EQ(run["dialog_centred"], "yes");
    EXPECT_EQ(run["third_button"], "shown");
    // The first clicked Cancel, the second was answered with Return (the default button).
    std::vector<std::string> answers;
    for (const std::string& line : run.All("log"))
        if (line.rfind("answer:", 0) == 0) answers.push_back(line);
    EXPECT_EQ(answers, (std::vector<std::string>{"answer:tag=7,button=2", "answer:tag=8,button=1"}))
        << run.text;
}

TEST_F(eWindowDisplayTest, APopupStaysForClicksInsideItsSafeRectangleAndClosesForOneOutside) {
    ProbeRun run = Probe("popup");
    ASSERT_EQ(run.status, 0) << run.text;
    EXPECT_EQ(run["popup_style"], "popup");
    EXPECT_EQ(run["popup_at"], "600,150");
    // A click in the popup and one inside the safe rectangle of the other window leave it open.
    EXPECT_EQ(run["after_safe_clicks"], "open");
    EXPECT_EQ(run["after_outside_click"], "closed");
    // Closed by a click elsewhere or by the caller: the requester gets the whole record and its tag.
    std::vector<std::string> answers;
    for (const std::string& line : run.All("log"))
        if (line.rfind("popup:", 0) == 0) answers.push_back(line);
    EXPECT_EQ(answers, (std::vector<std::string>{"popup:tag=5,zoom=2.5", "popup:tag=6,zoom=2.5"}))
        << run.text;
}

TEST_F(eWindowDisplayTest, TheToolbarOffersItsItemsAndSendsTheirCommands) {
    ProbeRun run = Probe("toolbar");
    ASSERT_EQ(run.status, 0) << run.text;
    // Names beginning with "-" or "*" are not offered; a missing title reads "windowbar_Untitled".
    EXPECT_EQ(run["toolbar_items"], "Take,Live,Cue,Layouts,Untitled");
    // The last icon does not load: that item has no picture.
    EXPECT_EQ(run["toolbar_images"], "11110");
    // Two items share cmd_live: only the later one stays listed and takes the new picture.
    EXPECT_EQ(run["listed"], "4");
    EXPECT_EQ(run["set_image"], "0");
    EXPECT_EQ(run["toolbar_images_after"], "11111");
    EXPECT_EQ(run["set_image_unknown"], "-1");
    EXPECT_EQ(run["enable"], "-1");
    EXPECT_EQ(run["selected"], "net.orvelle.halvane.toolbaritem.take");
    // Take sends its command, Cue (no command) nothing, Layouts its command and then its menu's choice.
    EXPECT_EQ(run.All("log"),
              (std::vector<std::string>{"studio:cmd_take", "studio:cmd_layouts", "studio:cmd_single"}));
    EXPECT_EQ(run["after_bar_gone"], "-1");
}

TEST_F(eWindowDisplayTest, ADynamicGlassBuildsLabelledWidgetsAndReadsThemBackOnEveryChange) {
    ProbeRun run = Probe("properties");
    ASSERT_EQ(run.status, 0) << run.text;
    // Gain (2..4 at 3), Mode (2) and Where; Flat has no range and no row.
    EXPECT_EQ(run["rows"], "3");
    // The slider shows the fraction of the range it is read back as.
    EXPECT_EQ(run["gain"], "0.500000 of 0.000000..1.000000");
    EXPECT_EQ(run["mode"], "2");
    EXPECT_EQ(run["where"], "Halvane Output");
    EXPECT_EQ(run["flat"], "none");
    EXPECT_EQ(run["first_label"], "Gain");
    EXPECT_EQ(run["handled"], "2");
    // The user's changes reach ScreenToData.
    EXPECT_EQ(run["log"], "read:gain=0.75,mode=1") << run.text;
    // Cleared: no rows and no handlers; built from nothing: only the notice.
    EXPECT_EQ(run["after_clear"], "0");
    EXPECT_EQ(run["handled_after_clear"], "none");
    EXPECT_EQ(run["notice"], "no_properties");
    // A data glass's page goes into the window; an unknown view type is an error and changes nothing.
    EXPECT_EQ(run["embed"], "0,found,2");
    EXPECT_EQ(run["embed_unknown"], "error,2");
}

TEST_F(eWindowDisplayTest, DraggedFilesArriveAsPathsAndDraggedRecordsArriveWhole) {
    ProbeRun run = Run(kDragProbe, "'" + fDir + "'");
    ASSERT_EQ(run.status, 0) << run.text;
    // Into the bin: a file from a view, a clip record from another, then another
    // program's drag whose record data is damaged: its file still arrives.
    EXPECT_EQ(run.All("bin_drop"),
              (std::vector<std::string>{"content=1;files=" + fDir + "/take 1.mov;record=none",
                                        "content=2;files=;record=" + run["sent"],
                                        "content=1;files=" + fDir + "/still.png;record=none"}))
        << run.text;
    EXPECT_NE(run["sent"].find("<marker at=\"99\""), std::string::npos) << run["sent"];
    EXPECT_EQ(run["bin_view"], "1");
    // The locked bin was asked and refused: no drop reached it, and the source
    // heard the end of both its drags.
    EXPECT_EQ(run["locked_entered"], "1");
    EXPECT_EQ(run["locked_drops"], "0");
    EXPECT_EQ(run["clip_ends"], "2");
    EXPECT_EQ(run["lock_depth"], "0");
}

TEST_F(eWindowDisplayTest, AShotDraggedOutOfAFlowGridArrivesWholeAndAFileDropsIntoItAtItsInsertPosition) {
    ProbeRun run = Run(kDragProbe, "'" + fDir + "' grid");
    ASSERT_EQ(run.status, 0) << run.text;
    ASSERT_EQ(run["cell"], "60x40") << run.text;
    // The third shot, pressed and dragged out of the grid, reaches the bin as a record, markers and all.
    EXPECT_NE(run["sent"].find("<marker at=\"21\" label=\"take &amp; keep\""), std::string::npos)
        << run["sent"];
    EXPECT_EQ(run.All("bin_drop"), std::vector<std::string>{"content=2;files=;record=" + run["sent"]})
        << run.text;
    EXPECT_EQ(run["bin_view"], "1");
    EXPECT_EQ(run["shot_ends"], "1");
    // The file lands in the grid before the fifth shot (the first of the second row), as the grid's hit
    // testing says.
    EXPECT_EQ(run.All("grid_drop"),
              std::vector<std::string>{"content=1;files=" + fDir + "/take 2.mov;record=none"})
        << run.text;
    EXPECT_EQ(run["grid_over_insert"], "4");
    EXPECT_EQ(run["grid_over_edge"], "1");
    EXPECT_EQ(run["grid_drop_insert"], "4");
    // Every call into the grid's source held the window's lock, and every lock was let go.
    EXPECT_EQ(run["grid_unlocked"], "0");
    EXPECT_EQ(run["lock_depth"], "0");
}

TEST_F(eWindowDisplayTest, AnotherProgramScriptsTheWindowsAndViewsOverTheSessionBus) {
    // A session bus of the test's own, on a socket in its folder.
    const std::string address = "unix:path=" + fDir + "/bus";
    pid_t bus = halvane_test::SpawnQuiet({"dbus-daemon", "--session", "--nofork", "--address=" + address});
    ASSERT_GT(bus, 0);
    struct stat st;
    for (int i = 0; i < 600 && stat((fDir + "/bus").c_str(), &st) != 0; ++i)
        usleep(100000);
    ASSERT_EQ(stat((fDir + "/bus").c_str(), &st), 0) << "dbus-daemon did not start (package dbus-daemon)";

    // The application holds its windows open until the file "done" appears, however long the
    // scripts below take on a busy machine (the time-out only ends a run that hangs).
    const std::string env =
        "DBUS_SESSION_BUS_ADDRESS='" + address + "' PROBE_SCRIPTING=1 PROBE_HOLD_UNTIL='" + fDir + "/done'";
    ProbeRun app;
    std::thread running([&] { app = Run("env", env + " '" + kProbe + "' hold '" + kResources + "'", 900); });
    auto send = [&](const std::string& args) {
        std::string out = Capture("DBUS_SESSION_BUS_ADDRESS='" + address + "' '" + kScriptClient +
                                  "' net.orvelle.halvane " + args + " --timeout 120000 2>&1");
        std::map<std::string, std::string> values;
        size_t at = 0;
        while (at < out.size()) {
            size_t end = out.find('\n', at);
            std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
            size_t eq = line.find('=');
            if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return values;
    };
    // Scripts reach it once it has taken its name on the bus.
    bool up = false;
    for (int i = 0; i < 600 && !up; ++i) {
        up = send("core getd window:1/prop:pnam")["status"] == "0";
        if (!up) usleep(100000);
    }
    EXPECT_TRUE(up) << "the application never answered on the bus";

    // The windows, one by one until there is none.
    EXPECT_EQ(send("core getd window:1/prop:pnam")["result"], "Halvane Mixer");
    EXPECT_EQ(send("core getd window:2/prop:pnam")["result"], "Halvane Output");
    EXPECT_EQ(send("core getd window:-1/prop:pnam")["result"], "Halvane Output");
    EXPECT_EQ(send("core getd window:3/prop:pnam")["status"], "-1728");
    // A window's title and a view's setting read, set and read again.
    EXPECT_EQ(send("core setd window:2/prop:pnam --param data utf8 'Program Out'")["status"], "0");
    EXPECT_EQ(send("core getd window:2/prop:pnam")["result"], "Program Out");
    EXPECT_EQ(send("core getd window:1/view:name=camera_1/setting:colour")["result"], "FFD04040");
    EXPECT_EQ(
        send("core setd window:1/view:name=camera_1/setting:colour --param data utf8 FF00FF00")["status"],
        "0");
    EXPECT_EQ(send("core getd window:1/view:name=camera_1/setting:colour")["result"], "FF00FF00");
    // A view deep inside the window, found by name; its name property.
    EXPECT_EQ(send("core getd window:1/view:name=level/prop:pnam")["result"], "level");
    EXPECT_EQ(send("core doex window:1/view:name=level")["result"], "true");
    // A command executed on a window reaches its glass.
    EXPECT_EQ(send("Quor Send window:1 --param cmd. utf8 cmd_take")["status"], "0");

    // Bad specifiers and damaged events: the documented errors, and the application keeps answering.
    const struct {
        const char* args;
        const char* status;
    } bad[] = {
        {"core getd window:1/view:name=nosuch", "-10001"},
        {"core getd window:1/view:99", "-1728"},
        {"core getd obj:cwin:rang:long:1", "-1726"},
        {"core getd -", "-1728"},
        {"core setd window:1/prop:zzzz --param data utf8 x", "-1728"},
        {"Quor Send window:1", "-1715"},
        {"Quor Snap window:1/view:name=level --param Bord utf8 5", "-1715"},
        {"core cnte - --param kocl type cwin", "-1728"},
        {"core getd - --raw 0102", "-1702"},
        {"core getd - --raw 6576636c74797065ffffff7f00", "-1702"},
        {"core nope window:1", "-1708"},
    };
    for (const auto& b : bad)
        EXPECT_EQ(send(b.args)["status"], b.status) << b.args;
    EXPECT_EQ(send("core getd window:1/prop:pnam")["result"], "Halvane Mixer");

    FILE* done = fopen((fDir + "/done").c_str(), "w");
    ASSERT_NE(done, nullptr);
    fclose(done);
    running.join();
    halvane_test::StopChild(bus);
    EXPECT_EQ(app.status, 0) << app.text;
    EXPECT_EQ(app.All("log").at(0), "sources:take") << app.text;
}

// A window the user resized before the window manager framed it keeps the user's size once it is
// framed: the frame the program asked for while the decorations were unknown is not put back.
TEST_F(eWindowDisplayTest, AWindowResizedBeforeTheWindowManagerFramedItKeepsItsSize) {
    halvane_test::DisplayServer bare;
    ASSERT_EQ(bare.Start(halvane_test::DisplayServer::Options{}), ""); // no window manager yet
    const std::string display = bare.Name();
    const auto x = [&](const std::string& command) {
        return halvane_test::TrimmedOutputOf("DISPLAY=" + display + " timeout 60 " + command +
                                             " 2>/dev/null");
    };
    const auto wait = [](const std::function<bool()>& done) {
        for (int i = 0; i < 1200; ++i) {
            if (done()) return true;
            usleep(100000);
        }
        return done();
    };
    ProbeRun app;
    std::thread running([&] {
        app =
            Run("env", "PROBE_HOLD_UNTIL='" + fDir + "/done' '" + kProbe + "' unmanaged '" + kResources + "'",
                600, display);
    });
    const std::string window = x("xdotool search --sync --onlyvisible --name '^Halvane Mixer$'");
    EXPECT_FALSE(window.empty()) << "the window did not show";
    pid_t manager = -1;
    if (!window.empty()) {
        EXPECT_TRUE(wait([&] {
            x("xdotool windowsize --sync " + window + " 430 270");
            return x("xdotool getwindowgeometry " + window).find("430x270") != std::string::npos;
        })) << "the window did not take the size: "
            << x("xdotool getwindowgeometry " + window);
        manager = halvane_test::SpawnQuiet({"openbox"}, {{{"DISPLAY", display}}});
        EXPECT_TRUE(wait([&] {
            return x("xprop -id " + window + " _NET_FRAME_EXTENTS").find(" = ") != std::string::npos;
        })) << "openbox did not frame the window";
        // Framed where it was, the window hears of its decorations when it next moves.
        x("xdotool windowmove --sync " + window + " 200 150");
    }
    // The probe reports once it sees itself framed and its frame stays put.
    FILE* done = fopen((fDir + "/done").c_str(), "w");
    if (done) fclose(done);
    running.join();
    halvane_test::StopChild(manager, 5000);
    EXPECT_EQ(app.status, 0) << app.text;
    EXPECT_EQ(app["content_width"], "430") << app.text;
}
