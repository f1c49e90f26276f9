// The shot editor of the running program on a private display server with a
// window manager: the window comes up with its layer list, the chosen tab
// and the preview area drawn, from the application's own description.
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

const fs::path kProbe = fs::path(HALVANE_BINARY_DIR) / "bin" / "gomber_editor_probe";

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string capture(const std::string& command) {
    std::string out = halvane_test::OutputOf(command);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

TEST(gxseWindowDisplay, TheEditorComesUpWithItsLayersAndTheChosenTab) {
    ASSERT_EQ(std::system("command -v xdotool >/dev/null && command -v import >/dev/null && command -v ffmpeg >/dev/null"),
              0)
        << "xdotool, ImageMagick and ffmpeg are needed";
    ASSERT_TRUE(fs::exists(kProbe)) << kProbe << " is not built";
    halvane_test::DisplayServer server;
    ASSERT_EQ(server.Start({.screen = "1280x900x24", .windowManager = true}), "");
    const std::string display = server.Name();
    char tmpl[] = "/tmp/gxse_display_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    fs::create_directories(dir / "config");
    // A movie for the bottom layer, written by ffmpeg.
    const fs::path picture = dir / "bars.mov";
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=320x180:rate=1 -t 2 -pix_fmt yuv420p " +
                           picture.string())
                              .c_str()),
              0);
    const fs::path trace = dir / "trace.txt";
    halvane_test::SpawnOptions options;
    options.env = {{"DISPLAY", display},
                   {"QT_QPA_PLATFORM", "xcb"},
                   {"XDG_CONFIG_HOME", (dir / "config").string()},
                   {"XDG_DATA_HOME", (dir / "data").string()},
                   {"XDG_RUNTIME_DIR", dir.string()},
                   {"GXSE_PROBE_MEDIA", picture.string()},
                   {"GXSE_PROBE_TAB", "1"},
                   {"HALVANE_TRACE_LOG_NAME", trace.string().substr(std::string("/tmp/").size())}};
    options.deathSignal = SIGKILL;
    pid_t pid = halvane_test::SpawnQuiet({kProbe.string()}, options);
    ASSERT_GT(pid, 0);
    bool open = false;
    for (int i = 0; i < 600 && !open; ++i) {
        open = slurp(trace).find("shot editor open") != std::string::npos;
        if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string log = slurp(trace);
    EXPECT_TRUE(open) << log;
    EXPECT_NE(log.find("shot editor open: 3 layers, tab 1"), std::string::npos) << log;
    EXPECT_EQ(log.find("picture 0"), std::string::npos) << "the movie file became an asset";
    const std::string window =
        capture("DISPLAY=" + display + " timeout 60 xdotool search --sync --onlyvisible --name 'Shot Editor|win_title_editing'");
    ASSERT_FALSE(window.empty()) << "the editor's window with its localised title";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const fs::path shot = dir / "editor.png";
    ASSERT_EQ(std::system(("DISPLAY=" + display + " import -window " + window + " " + shot.string()).c_str()), 0);
    // A drawn window: many colours, not one flat fill.
    const std::string colours = capture("convert " + shot.string() + " -format '%k' info:");
    ASSERT_FALSE(colours.empty());
    EXPECT_GT(std::stoi(colours), 8) << shot;
    const char* keep = std::getenv("GXSE_KEEP_SCREENSHOT");
    if (keep && *keep) fs::copy_file(shot, keep, fs::copy_options::overwrite_existing);
    kill(pid, SIGTERM);
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "the program ended by itself";
    fs::remove_all(dir);
}

} // namespace
