// The preferences window of the running program on a private display server
// with a window manager: the page list drawn with its titles, pages switched
// by a click and by the arrow keys, the page shown kept in the preference
// file and shown again at the next start, and the pages' controls (check
// boxes, text fields, pop-ups, sliders) taking real input into the
// preference file.
#include <gtest/gtest.h>

#include "HalvaneProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kPrefsProbe = fs::path(HALVANE_BINARY_DIR) / "bin" / "gomber_prefs_probe";
// The list's rows in the window: below the border, one line of the default font each.
constexpr int kListLeft = 8, kListTop = 8, kRowHeight = 17;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A command's output without its trailing blanks and line ends.
std::string capture(const std::string& command) {
    std::string out = halvane_test::OutputOf(command);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

class PrefsWindowDisplayTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(std::system("command -v xdotool >/dev/null && command -v import >/dev/null"), 0)
            << "xdotool and ImageMagick are needed (packages xdotool, imagemagick)";
        sServer = new halvane_test::DisplayServer;
        const std::string failed = sServer->Start({.screen = "1280x800x24", .windowManager = true});
        ASSERT_EQ(failed, "");
        sDisplay = sServer->Name();
    }
    static void TearDownTestSuite() {
        delete sServer;
        sServer = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(sDisplay.empty());
        ASSERT_TRUE(fs::exists(kPrefsProbe)) << kPrefsProbe << " is not built";
        char tmpl[] = "/tmp/gxprefs_window_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        fs::create_directories(fDir / "config");
    }
    void TearDown() override {
        if (fPid > 0) {
            kill(fPid, SIGKILL);
            waitpid(fPid, nullptr, 0);
        }
        fs::remove_all(fDir);
    }
    fs::path Trace(int run) const { return fDir / ("trace" + std::to_string(run) + ".txt"); }
    fs::path Prefs() const { return fDir / "config" / "net.orvelle.halvane.xml"; }
    void Start(int run) {
        const std::string traceName = Trace(run).string().substr(std::string("/tmp/").size());
        halvane_test::SpawnOptions options;
        options.env = {{"DISPLAY", sDisplay},
                       {"QT_QPA_PLATFORM", "xcb"},
                       {"XDG_CONFIG_HOME", (fDir / "config").string()},
                       {"XDG_DATA_HOME", (fDir / "data").string()},
                       {"XDG_RUNTIME_DIR", fDir.string()},
                       {"HALVANE_TRACE_LOG_NAME", traceName}};
        options.deathSignal = SIGKILL;
        fPid = halvane_test::SpawnQuiet({kPrefsProbe.string()}, options);
    }
    // Waits (generously) for a text in the run's trace log.
    bool WaitForTrace(int run, const std::string& text) {
        for (int i = 0; i < 600; ++i) {
            if (slurp(Trace(run)).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    int Quit() {
        kill(fPid, SIGTERM);
        int status = -1;
        waitpid(fPid, &status, 0);
        fPid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Window() {
        return capture("DISPLAY=" + sDisplay +
                       " timeout 60 xdotool search --sync --onlyvisible --name Preferences");
    }
    // The window's picture, kept in the test's folder.
    fs::path Shot(const std::string& window, const std::string& name) {
        const fs::path file = fDir / (name + ".png");
        EXPECT_EQ(
            std::system(("DISPLAY=" + sDisplay + " import -window " + window + " " + file.string()).c_str()),
            0);
        return file;
    }
    static std::string Pixel(const fs::path& shot, int x, int y) {
        return capture("convert " + shot.string() + " -format '%[pixel:p{" + std::to_string(x) + "," +
                       std::to_string(y) + "}]' info:");
    }
    // Whether the row band holds dark (text) pixels: the mean of a thresholded crop below 1.
    static bool RowHasText(const fs::path& shot, int row) {
        const std::string mean =
            capture("convert " + shot.string() + " -crop 120x" + std::to_string(kRowHeight - 2) + "+" +
                    std::to_string(kListLeft + 2) + "+" + std::to_string(kListTop + row * kRowHeight + 1) +
                    " -colorspace gray -threshold 50% -format '%[fx:mean]' info:");
        return !mean.empty() && std::stod(mean) < 0.99;
    }
    // The row drawn as selected: its background differs from every other row's.
    static int SelectedRow(const fs::path& shot) {
        std::vector<std::string> colours;
        for (int row = 0; row < 4; ++row)
            colours.push_back(Pixel(shot, kListLeft + 150, kListTop + row * kRowHeight + kRowHeight / 2));
        for (int row = 0; row < 4; ++row) {
            int same = 0;
            for (const std::string& c : colours)
                same += c == colours[size_t(row)];
            if (same == 1) return row;
        }
        return -1;
    }
    // Takes pictures until the list draws that row as selected (paints follow
    // the events a moment later): the row seen last.
    int WaitForSelectedRow(const std::string& window, const std::string& name, int row) {
        int seen = -1;
        for (int i = 0; i < 100 && seen != row; ++i) {
            seen = SelectedRow(Shot(window, name));
            if (seen != row) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return seen;
    }
    std::vector<std::string> PagesShown(int run) {
        std::vector<std::string> out;
        std::istringstream in(slurp(Trace(run)));
        std::string line;
        while (std::getline(in, line)) {
            const size_t at = line.find("prefs page: ");
            if (at != std::string::npos) out.push_back(line.substr(at + 12));
        }
        return out;
    }
    void Key(const std::string& window, const std::string& key) {
        ASSERT_EQ(
            std::system(
                ("DISPLAY=" + sDisplay + " xdotool windowactivate --sync " + window + " key " + key).c_str()),
            0);
    }
    void Click(const std::string& window, int row) {
        const std::string command = "DISPLAY=" + sDisplay + " xdotool mousemove --sync --window " + window +
                                    " " + std::to_string(kListLeft + 100) + " " +
                                    std::to_string(kListTop + row * kRowHeight + kRowHeight / 2) + " click 1";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // Where the run's last trace put a control's widget (or, for "handle", a
    // slider's handle): left, top, width, height in the window.
    std::vector<int> ControlRect(int run, const std::string& name, const std::string& part = "control") {
        std::vector<int> rect;
        std::istringstream in(slurp(Trace(run)));
        std::string line;
        const std::string key = "prefs " + part + " " + name + " ";
        while (std::getline(in, line)) {
            const size_t at = line.find(key);
            if (at == std::string::npos) continue;
            std::istringstream numbers(line.substr(at + key.size()));
            std::vector<int> seen(4, -1);
            numbers >> seen[0] >> seen[1] >> seen[2] >> seen[3];
            if (numbers) rect = seen;
        }
        return rect;
    }
    // Clicks at a point of the window (fWindow).
    void ClickAt(int x, int y) {
        ASSERT_EQ(std::system(("DISPLAY=" + sDisplay + " xdotool mousemove --sync --window " + fWindow + " " +
                               std::to_string(x) + " " + std::to_string(y) + " click 1")
                                  .c_str()),
                  0);
    }
    // Presses the button at one point, moves in steps to another and lets go there.
    void Drag(int x, int y, int toX, int toY) {
        const auto at = [this](int px, int py) {
            return "--window " + fWindow + " " + std::to_string(px) + " " + std::to_string(py);
        };
        const int midX = x + (toX - x) / 2, midY = y + (toY - y) / 2;
        ASSERT_EQ(std::system(("DISPLAY=" + sDisplay + " xdotool mousemove --sync " + at(x, y) +
                               " mousedown 1 sleep 0.2 mousemove --sync " + at(x + (toX > x ? 6 : -6), y) +
                               " sleep 0.2 mousemove --sync " + at(midX, midY) +
                               " sleep 0.2 mousemove --sync " + at(toX, toY) + " sleep 0.3 mouseup 1")
                                  .c_str()),
                  0);
    }
    // The live-icon rate in the preference file, -1 while there is none.
    int StoredIconRate() {
        const std::string prefs = slurp(Prefs());
        const std::string key = "performance_live_icon_rate=\"";
        const size_t at = prefs.find(key);
        if (at == std::string::npos) return -1;
        return std::atoi(prefs.c_str() + at + key.size());
    }
    // Waits (generously) until the stored rate is something other than `old`.
    int WaitForIconRateOtherThan(int old) {
        int rate = StoredIconRate();
        for (int i = 0; i < 600 && rate == old; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            rate = StoredIconRate();
        }
        return rate;
    }
    // Keys to whatever has the keyboard (an open pop-up list included).
    void Type(const std::string& args) {
        ASSERT_EQ(std::system(("DISPLAY=" + sDisplay + " xdotool " + args).c_str()), 0);
    }
    int VisibleWindows() {
        const std::string ids =
            capture("DISPLAY=" + sDisplay + " xdotool search --onlyvisible --pid " + std::to_string(fPid));
        return int(std::count(ids.begin(), ids.end(), '\n')) + (ids.empty() ? 0 : 1);
    }
    bool WaitForPrefs(const std::string& text) {
        for (int i = 0; i < 600; ++i) {
            if (slurp(Prefs()).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // The page's picture; kept in PREFS_SHOTS_DIR as prefs-PAGE.png when that is set.
    void KeepShot(const std::string& window, const std::string& page) {
        const fs::path shot = Shot(window, "prefs-" + page);
        if (const char* keep = std::getenv("PREFS_SHOTS_DIR"))
            fs::copy_file(shot, fs::path(keep) / shot.filename(), fs::copy_options::overwrite_existing);
    }

    static inline std::string sDisplay;
    static inline halvane_test::DisplayServer* sServer = nullptr;
    fs::path fDir;
    pid_t fPid = -1;
    // The preferences window the pointer works in.
    std::string fWindow;
};

TEST_F(PrefsWindowDisplayTest, PagesSwitchByPointerAndKeysAndTheShownPageComesBack) {
    Start(1);
    ASSERT_TRUE(WaitForTrace(1, "prefs window open")) << slurp(Trace(1));
    const std::string window = Window();
    ASSERT_FALSE(window.empty()) << "no preferences window on the screen";
    ASSERT_EQ(WaitForSelectedRow(window, "general", 0), 0);
    const fs::path shot = fDir / "general.png";
    for (int row = 0; row < 4; ++row)
        EXPECT_TRUE(RowHasText(shot, row)) << "row " << row << " shows no title";
    EXPECT_FALSE(RowHasText(shot, 5)) << "a fifth row";
    EXPECT_EQ(SelectedRow(shot), 0);

    // A click on the third row shows the update page.
    Click(window, 2);
    ASSERT_TRUE(WaitForTrace(1, "prefs page: cmd_prefs_update"));
    EXPECT_EQ(WaitForSelectedRow(window, "update", 2), 2);

    // The arrow keys walk the list: each row's page follows.
    Key(window, "Up");
    ASSERT_TRUE(WaitForTrace(1, "prefs page: cmd_prefs_performance"));
    Key(window, "Down");
    Key(window, "Down");
    ASSERT_TRUE(WaitForTrace(1, "prefs page: cmd_prefs_advanced"));
    EXPECT_EQ(WaitForSelectedRow(window, "advanced", 3), 3);
    EXPECT_EQ(PagesShown(1), (std::vector<std::string>{"cmd_prefs_update", "cmd_prefs_performance",
                                                       "cmd_prefs_update", "cmd_prefs_advanced"}));

    EXPECT_EQ(Quit(), 0);
    const std::string prefs = slurp(Prefs());
    EXPECT_NE(prefs.find("window_information"), std::string::npos) << prefs;
    EXPECT_NE(prefs.find("cmd_prefs_advanced"), std::string::npos) << prefs;

    // The next start shows the page the window showed last.
    Start(2);
    ASSERT_TRUE(WaitForTrace(2, "prefs window open")) << slurp(Trace(2));
    EXPECT_EQ(PagesShown(2), std::vector<std::string>{"cmd_prefs_advanced"});
    const std::string again = Window();
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(WaitForSelectedRow(again, "restored", 3), 3);
    EXPECT_EQ(Quit(), 0);
}

} // namespace

TEST_F(PrefsWindowDisplayTest, ControlsTakeRealInputIntoThePreferenceFileOnEveryPage) {
    Start(1);
    ASSERT_TRUE(WaitForTrace(1, "prefs window open")) << slurp(Trace(1));
    const std::string window = Window();
    ASSERT_FALSE(window.empty()) << "no preferences window on the screen";
    fWindow = window;
    ASSERT_TRUE(WaitForTrace(1, "prefs controls traced: cmd_prefs_general")) << slurp(Trace(1));
    // The window manager may place the window again after its controls were
    // traced (a loaded machine does): the pointer works in window pixels.
    ASSERT_EQ(std::system(("DISPLAY=" + sDisplay + " xdotool windowmove --sync " + window + " 160 120").c_str()), 0);
    KeepShot(window, "general");

    // A click on a check box (shown on by default) stores it off at once.
    const std::vector<int> box = ControlRect(1, "pref_edit_bg_checkerboard");
    ASSERT_EQ(box.size(), 4u) << slurp(Trace(1));
    EXPECT_EQ(slurp(Prefs()).find("pref_editor_use_background_checkerboard=\"0\""), std::string::npos);
    ClickAt(box[0] + 8, box[1] + box[3] / 2);
    EXPECT_TRUE(WaitForPrefs("pref_editor_use_background_checkerboard=\"0\"")) << slurp(Prefs());

    // A reconnect count typed into its field: Return stores it, kept within 1 to 10.
    const std::vector<int> field = ControlRect(1, "pref_max_reconnect");
    ASSERT_EQ(field.size(), 4u);
    ClickAt(field[0] + field[2] / 2, field[1] + field[3] / 2);
    Type("key ctrl+a type --delay 40 '7x'");
    Type("key Return");
    EXPECT_TRUE(WaitForPrefs("pref_max_reconnect=\"7\"")) << slurp(Prefs());
    ClickAt(field[0] + field[2] / 2, field[1] + field[3] / 2);
    Type("key ctrl+a type --delay 40 '25'");
    Type("key Return");
    EXPECT_TRUE(WaitForPrefs("pref_max_reconnect=\"10\"")) << slurp(Prefs());

    // A pop-up on the performance page: opened by a click, an item chosen by
    // the keys (past the separator), the item's value stored at once.
    Click(window, 1);
    ASSERT_TRUE(WaitForTrace(1, "prefs controls traced: cmd_prefs_performance")) << slurp(Trace(1));
    KeepShot(window, "performance");
    const std::vector<int> popup = ControlRect(1, "pref_presenter_quality");
    ASSERT_EQ(popup.size(), 4u) << slurp(Trace(1));
    const int before = VisibleWindows();
    ClickAt(popup[0] + popup[2] / 2, popup[1] + popup[3] / 2);
    bool listOpen = false;
    for (int i = 0; i < 300 && !listOpen; ++i) {
        listOpen = VisibleWindows() > before;
        if (!listOpen) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(listOpen) << "the pop-up's list never opened";
    Type("key Down");
    Type("key Return");
    // 'high': the highest quality, the item after "Automatic" and the separator.
    EXPECT_TRUE(WaitForPrefs("pref_presenter_quality=\"1751738216\"")) << slurp(Prefs());

    // The shot icon frame rate: the slider's handle dragged, the rate (1 to 30
    // frames a second) stored when it is let go. Past the left end: 1; from
    // there past the right end: 30; from there to the slider's middle: half way.
    const std::vector<int> slider = ControlRect(1, "pref_shot_fps_slider");
    const std::vector<int> handle = ControlRect(1, "pref_shot_fps_slider", "handle");
    ASSERT_EQ(slider.size(), 4u) << slurp(Trace(1));
    ASSERT_EQ(handle.size(), 4u) << slurp(Trace(1));
    ASSERT_GT(slider[2], 4 * handle[2]) << "a slider too short to drag along";
    const int y = handle[1] + handle[3] / 2, half = handle[2] / 2;
    const int left = slider[0], right = slider[0] + slider[2] - 1;
    int rate = StoredIconRate();
    EXPECT_NE(rate, 1);
    Drag(handle[0] + half, y, left - 60, y);
    rate = WaitForIconRateOtherThan(rate);
    EXPECT_EQ(rate, 1) << slurp(Prefs());
    Drag(left + half, y, right + 60, y);
    rate = WaitForIconRateOtherThan(rate);
    EXPECT_EQ(rate, 30) << slurp(Prefs());
    // The handle's centre on the slider's centre: the position half way, 1 + 29 / 2.
    Drag(right - half, y, left + slider[2] / 2, y);
    rate = WaitForIconRateOtherThan(rate);
    EXPECT_GE(rate, 14) << slurp(Prefs());
    EXPECT_LE(rate, 16) << slurp(Prefs());
    const int middle = rate;

    Click(window, 2);
    ASSERT_TRUE(WaitForTrace(1, "prefs controls traced: cmd_prefs_update"));
    EXPECT_EQ(ControlRect(1, "pref_update_check_now").size(), 4u);
    KeepShot(window, "update");
    Click(window, 3);
    ASSERT_TRUE(WaitForTrace(1, "prefs controls traced: cmd_prefs_advanced"));
    EXPECT_EQ(ControlRect(1, "pref_device_deinterlacing").size(), 4u);
    KeepShot(window, "advanced");

    EXPECT_EQ(Quit(), 0);
    // What was chosen is still there after closing.
    const std::string prefs = slurp(Prefs());
    EXPECT_NE(prefs.find("pref_editor_use_background_checkerboard=\"0\""), std::string::npos) << prefs;
    EXPECT_NE(prefs.find("pref_presenter_quality=\"1751738216\""), std::string::npos) << prefs;
    EXPECT_NE(prefs.find("performance_live_icon_rate=\"" + std::to_string(middle) + "\""), std::string::npos)
        << prefs;
}
