// The custom canvas size dialog in the running program on a private display
// server with a window manager: typed sizes outside the limits keep it open
// behind an alert, a valid size closes it.
#include <gtest/gtest.h>

#include "HalvaneProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

const fs::path kPlaylistProbe = fs::path(HALVANE_BINARY_DIR) / "bin" / "gomber_playlist_probe";

std::string trimmed(const std::string& command) {
    std::string out = halvane_test::OutputOf(command);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

class PlaylistWindowsDisplayTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(std::system("command -v xdotool >/dev/null && command -v import >/dev/null"), 0)
            << "xdotool and ImageMagick are needed (packages xdotool, imagemagick)";
        ASSERT_TRUE(fs::exists(kPlaylistProbe)) << kPlaylistProbe << " is not built";
        ASSERT_EQ(server.Start({.screen = "1280x800x24", .windowManager = true}), "");
        char folder[] = "/tmp/gxplaylist_windows_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        dir = folder;
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        server.Stop();
        fs::remove_all(dir);
    }
    void Launch(const char* window) {
        trace = dir / "trace.txt";
        halvane_test::SpawnOptions options;
        options.env = {{"DISPLAY", server.Name()},
                       {"QT_QPA_PLATFORM", "xcb"},
                       {"XDG_CONFIG_HOME", (dir / "config").string()},
                       {"XDG_DATA_HOME", (dir / "data").string()},
                       {"XDG_RUNTIME_DIR", dir.string()},
                       {"HALVANE_PROBE_WINDOW", window},
                       {"HALVANE_TRACE_LOG_NAME", trace.string().substr(std::string("/tmp/").size())}};
        options.deathSignal = SIGKILL;
        pid = halvane_test::SpawnQuiet({kPlaylistProbe.string()}, options);
    }
    bool WaitForTrace(const std::string& text) {
        for (int i = 0; i < 600; ++i) {
            std::ifstream in(trace);
            std::stringstream s;
            s << in.rdbuf();
            if (s.str().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    std::string X(const std::string& command) { return trimmed("DISPLAY=" + server.Name() + " " + command); }
    // The visible windows whose title matches.
    int Count(const std::string& title) {
        const std::string found = X("xdotool search --onlyvisible --name '" + title + "' 2>/dev/null");
        return found.empty() ? 0 : static_cast<int>(std::count(found.begin(), found.end(), '\n') + 1);
    }
    bool WaitForCount(const std::string& title, int count) {
        for (int i = 0; i < 100; ++i) {
            if (Count(title) == count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Clicks a point of the window and replaces the field's text.
    void Type(const std::string& window, int x, int y, const std::string& text) {
        X("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
          " click --repeat 3 1 key ctrl+a type '" + text + "'");
    }
    void Click(const std::string& window, int x, int y) {
        X("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    }

    halvane_test::DisplayServer server;
    fs::path dir, trace;
    pid_t pid = -1;
};

} // namespace

TEST_F(PlaylistWindowsDisplayTest, TheCanvasDialogTakesTypedSizesAndRefusesTheInvalidOnes) {
    Launch("canvas");
    ASSERT_TRUE(WaitForTrace("probe window open"));
    const std::string title = "canvas_size_title|Custom Canvas Size";
    ASSERT_TRUE(WaitForCount(title, 1));
    const std::string window = X("xdotool search --onlyvisible --name '" + title + "' | head -1");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    X("import -window root " + (dir / "canvas.png").string());

    // Fields and buttons where the description lays them out.
    Type(window, 102, 53, "0");
    Click(window, 261, 124);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(Count(title), 1) << "a zero width keeps the dialog open";
    // The alert goes with Return; a valid size closes the dialog.
    X("xdotool key Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Type(window, 102, 53, "1280");
    Type(window, 234, 53, "720");
    Click(window, 261, 124);
    EXPECT_TRUE(WaitForCount(title, 0)) << "1280 x 720 is accepted";
}
