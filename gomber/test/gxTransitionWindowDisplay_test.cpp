// The transition window of the running program on a private display server
// with a window manager, driven as a user drives it: opened from the
// Switcher menu, it shows the first sample picture; its parameter slider runs
// the sample into the second picture with the value set, the Run button runs
// it again, and OK keeps the value in the document, where the window finds it
// when it opens again.
#include <gtest/gtest.h>

#include "HalvaneDriver.h"
#include "HalvaneProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

const fs::path kProgram = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Linux" / "Halvane";

std::string slurp(const fs::path& path) {
    return halvane_test::ReadText(path.string());
}

std::string capture(const std::string& command) {
    return halvane_test::TrimmedOutputOf(command);
}

class TransitionWindowDisplay : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(std::system("command -v xdotool >/dev/null && command -v import >/dev/null"), 0)
            << "xdotool and ImageMagick are needed";
        ASSERT_TRUE(fs::exists(kProgram)) << kProgram << " is not built";
        halvane_test::DisplayServer::Options screen;
        screen.screen = "1280x900x24";
        screen.windowManager = true;
        ASSERT_EQ(fServer.Start(screen), "");
        fDisplay = "DISPLAY=" + fServer.Name() + " ";
        char tmpl[] = "/tmp/gxtransition_display_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        fs::create_directories(fDir / "config");
        fTrace = fDir / "trace.txt";
        halvane_test::SpawnOptions options;
        options.env = {{"DISPLAY", fServer.Name()},
                       {"QT_QPA_PLATFORM", "xcb"},
                       {"HOME", fDir.string()},
                       {"XDG_CONFIG_HOME", (fDir / "config").string()},
                       {"XDG_DATA_HOME", (fDir / "data").string()},
                       {"XDG_RUNTIME_DIR", fDir.string()},
                       {"HALVANE_TRACE_LOG_NAME", fTrace.string().substr(std::string("/tmp/").size())}};
        options.deathSignal = SIGKILL;
        fProgram = halvane_test::SpawnQuiet({kProgram.string()}, options);
        ASSERT_GT(fProgram, 0);
        fMain = WaitForWindow("^Untitled 1$");
        ASSERT_FALSE(fMain.empty()) << "the document window never came\n" << slurp(fTrace);
    }
    void TearDown() override {
        halvane_test::StopChild(fProgram, 10000);
        fServer.Stop();
        fs::remove_all(fDir);
    }

    // Switcher > Edit Transitions..., the seventh item, chosen with the keyboard: the window's id.
    // The menu is the program's new window after the click; the keys go once it takes them. A
    // loaded machine can lose the click or the keys: a click that showed no menu is given again,
    // and a menu that did not open the window is closed and asked again.
    std::string OpenFromTheMenu() {
        const auto x = [&](const std::string& command) {
            return capture(fDisplay + "timeout 60 " + command + " 2>/dev/null");
        };
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::string menu;
            for (int click = 0; click < 3 && menu.empty(); ++click) {
                const std::string before = x("xdotool search --onlyvisible --class Halvane");
                x("xdotool windowactivate --sync " + fMain + " mousemove --window " + fMain + " " +
                  std::to_string(kSwitcherMenu[0]) + " " + std::to_string(kSwitcherMenu[1]) + " click 1");
                halvane_test::WaitUntil(
                    [&] {
                        std::istringstream ids(x("xdotool search --onlyvisible --class Halvane"));
                        for (std::string id; std::getline(ids, id);)
                            if (!id.empty() &&
                                ("\n" + before + "\n").find("\n" + id + "\n") == std::string::npos)
                                menu = id;
                        return !menu.empty();
                    },
                    60);
            }
            if (menu.empty()) return "";
            if (halvane_test::SendMenuKeys(x, menu, "Down Down Down Down Down Down Down Return")) {
                const std::string window = WaitForWindow("^Transition$", 600);
                if (!window.empty()) return window;
            }
            x("xdotool key Escape sleep 0.5 key Escape");
        }
        return "";
    }
    // A shown window whose title matches: its id, empty when none came in
    // `tenths` tenths of a second. Asked again and again: menus come and go
    // while it is looked for.
    std::string WaitForWindow(const std::string& title, int tenths = 600) {
        for (int i = 0; i < tenths; ++i) {
            const std::string found = capture(fDisplay + "xdotool search --onlyvisible --name '" + title +
                                              "' 2>/dev/null | head -1");
            if (!found.empty()) return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return "";
    }
    void Click(const std::string& window, const int at[2]) {
        ASSERT_EQ(std::system((fDisplay + "timeout 60 xdotool mousemove --window " + window + " " +
                               std::to_string(at[0]) + " " + std::to_string(at[1]) + " click 1")
                                  .c_str()),
                  0);
    }
    // The share of the window's pixels where blue leads red (the first sample
    // picture) or red leads blue (the second), by a fifth of the range.
    double Share(const std::string& window, bool blue) {
        const fs::path shot = fDir / "window.png";
        if (std::system((fDisplay + "timeout 60 import -window " + window + " " + shot.string()).c_str()) !=
            0)
            return -1;
        const std::string test = blue ? "b>r+0.2" : "r>b+0.2";
        const std::string mean =
            capture("convert " + shot.string() + " -fx '(" + test + ")?1:0' -format '%[fx:mean]' info:");
        return mean.empty() ? -1 : std::atof(mean.c_str());
    }
    // Waited for by the clock: a busy machine takes seconds for each picture.
    bool WaitForShare(const std::string& window, bool blue, double least) {
        return halvane_test::WaitUntil([&] { return Share(window, blue) >= least; }, 120);
    }
    // The sample's trace lines so far ("ran" or "updated") and the blur value of the last; -1 before any.
    int Samples(double& last, std::string* how = nullptr) {
        const std::string log = slurp(fTrace);
        int count = 0;
        last = -1;
        for (size_t at = log.find("transition sample "); at != std::string::npos;
             at = log.find("transition sample ", at + 1)) {
            ++count;
            const size_t end = log.find('\n', at);
            const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
            const size_t value = line.find("maxBlurScale=");
            last = value == std::string::npos
                       ? -2
                       : std::atof(line.c_str() + value + std::strlen("maxBlurScale="));
            if (how) *how = line.find(" ran ") != std::string::npos ? "ran" : "updated";
        }
        return count;
    }
    // Presses Run until the sample runs again (a press while it runs does
    // nothing): the value it ran with, -1 when it never did.
    double RunAgain(const std::string& window) {
        double last = -1;
        const int before = Samples(last);
        for (int press = 0; press < 20; ++press) {
            Click(window, kRunButton);
            for (int i = 0; i < 30; ++i) {
                std::string how;
                if (Samples(last, &how) > before && how == "ran") return last;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        return -1;
    }

    // Places in the windows, from the layouts of their descriptions.
    static constexpr int kSwitcherMenu[2] = {224, 10};
    static constexpr int kSlider[2] = {327, 369};
    static constexpr int kRunButton[2] = {397, 22};
    static constexpr int kOkButton[2] = {392, 412};

    halvane_test::DisplayServer fServer;
    std::string fDisplay, fMain;
    fs::path fDir, fTrace;
    pid_t fProgram = -1;
};

TEST_F(TransitionWindowDisplay, TheSampleRunsWithTheValueSetAndOkKeepsIt) {
    std::string window = OpenFromTheMenu();
    ASSERT_FALSE(window.empty()) << "the transition window never came\n" << slurp(fTrace);
    // The sample's first picture, before anything runs.
    EXPECT_TRUE(WaitForShare(window, true, 0.2)) << "the first sample picture is not shown";
    double last = -1;
    EXPECT_EQ(Samples(last), 0) << "nothing runs before the operator asks";

    // The blur slider, clicked and sent to its end with the End key, runs the
    // sample (and updates it as it runs) until it runs with the largest value.
    // The window is made the active one first; a click or a key a busy program lost is given again.
    bool largest = false;
    for (int attempt = 0; attempt < 3 && !largest; ++attempt) {
        // A window the window manager did not activate in time gets the click and the key all the same.
        capture(fDisplay + "timeout 60 xdotool windowactivate --sync " + window);
        capture(fDisplay + "timeout 60 xdotool mousemove --window " + window + " " +
                std::to_string(kSlider[0]) + " " + std::to_string(kSlider[1]) + " click 1");
        // The click runs the sample with the value clicked: the slider has the keyboard then.
        halvane_test::WaitUntil([&] { return Samples(last) > 0; }, 30);
        capture(fDisplay + "timeout 60 xdotool key End");
        largest = halvane_test::WaitUntil([&] { return Samples(last) > 0 && last > 50.0; }, 60);
    }
    EXPECT_GT(last, 50.0) << "the sample never ran with the slider's largest value\n" << slurp(fTrace);
    EXPECT_LE(last, 60.0);
    const double value = last;
    // It ends on the second picture.
    EXPECT_TRUE(WaitForShare(window, false, 0.2)) << "the sample never reached its second picture";
    const char* keep = std::getenv("GXTRANSITION_KEEP_SCREENSHOT");
    if (keep && *keep) fs::copy_file(fDir / "window.png", keep, fs::copy_options::overwrite_existing);

    // Run runs it again with the same value.
    EXPECT_DOUBLE_EQ(RunAgain(window), value) << slurp(fTrace);

    // OK closes the window and keeps the value: the window opened again runs with it.
    Click(window, kOkButton);
    bool closed = false;
    for (int i = 0; i < 600 && !closed; ++i) {
        closed = capture(fDisplay + "xdotool search --onlyvisible --name '^Transition$' 2>/dev/null").empty();
        if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(closed) << "OK did not close the window";
    window = OpenFromTheMenu();
    ASSERT_FALSE(window.empty()) << "the transition window did not open again";
    EXPECT_DOUBLE_EQ(RunAgain(window), value) << slurp(fTrace);
}

} // namespace
