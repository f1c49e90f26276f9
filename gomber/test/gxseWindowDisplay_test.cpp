// The shot editor of the running program on a private display server with a
// window manager: the window comes up with its layer list, the chosen tab
// and the preview area drawn, from the application's own description; a drag
// in its preview moves the layer's picture.
#include <gtest/gtest.h>

#include "HalvaneProcess.h"
#include "ScreenPictures.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// The editor probe on the display, the picture in its first layer, the
// position tab showing; with watch, it reports the layer's position.
pid_t start_probe(const std::string& display, const fs::path& dir, const fs::path& picture,
                  const fs::path& trace, bool watch) {
    halvane_test::SpawnOptions options;
    options.env = {{"DISPLAY", display},
                   {"QT_QPA_PLATFORM", "xcb"},
                   {"HOME", dir.string()},
                   {"XDG_CONFIG_HOME", (dir / "config").string()},
                   {"XDG_DATA_HOME", (dir / "data").string()},
                   {"XDG_RUNTIME_DIR", dir.string()},
                   {"GXSE_PROBE_MEDIA", picture.string()},
                   {"GXSE_PROBE_TAB", "1"},
                   {"HALVANE_TRACE_LOG_NAME", trace.string().substr(std::string("/tmp/").size())}};
    if (watch) options.env.push_back({"GXSE_PROBE_POSITION", "1"});
    options.deathSignal = SIGKILL;
    return halvane_test::SpawnQuiet({kProbe.string()}, options);
}

TEST(gxseWindowDisplay, TheEditorComesUpWithItsLayersAndTheChosenTab) {
    ASSERT_EQ(
        std::system(
            "command -v xdotool >/dev/null && command -v import >/dev/null && command -v ffmpeg >/dev/null"),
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
    ASSERT_EQ(
        std::system(
            ("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=320x180:rate=1 -t 2 -pix_fmt yuv420p " +
             picture.string())
                .c_str()),
        0);
    const fs::path trace = dir / "trace.txt";
    pid_t pid = start_probe(display, dir, picture, trace, false);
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
        capture("DISPLAY=" + display +
                " timeout 60 xdotool search --sync --onlyvisible --name 'Shot Editor|win_title_editing'");
    ASSERT_FALSE(window.empty()) << "the editor's window with its localised title";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const fs::path shot = dir / "editor.png";
    ASSERT_EQ(std::system(("DISPLAY=" + display + " import -window " + window + " " + shot.string()).c_str()),
              0);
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

// Where the colour fills the picture, as the window shows it: left, top,
// width, height; false when the colour is nowhere.
// Only the part of the window given (left, top, width, height) is looked at
// when one is.
bool colour_box(const fs::path& picture, const char* colour, int box[4], const int* part = nullptr) {
    halvane_test::PictureBox region;
    if (part) region = {part[0], part[1], part[2], part[3]};
    // The largest patch of the colour: the layer list shows a small copy of
    // the picture beside the preview.
    long long largest = 0;
    for (const halvane_test::PictureBox& p :
         halvane_test::ColourPatches(picture.string(), colour, "12%", part ? &region : nullptr)) {
        if (p.w < 8 || p.h < 8 || static_cast<long long>(p.w) * p.h <= largest) continue;
        largest = static_cast<long long>(p.w) * p.h;
        box[0] = p.x, box[1] = p.y, box[2] = p.w, box[3] = p.h;
    }
    return largest > 0;
}

// The last position of the first layer's picture the probe read from the shot.
bool last_position(const fs::path& trace, float& x, float& y) {
    const std::string log = slurp(trace);
    const size_t at = log.rfind("layer position: ");
    return at != std::string::npos && std::sscanf(log.c_str() + at, "layer position: %f %f", &x, &y) == 2;
}

TEST(gxseWindowDisplay, ADragInThePreviewMovesTheLayersPicture) {
    ASSERT_EQ(
        std::system(
            "command -v xdotool >/dev/null && command -v import >/dev/null && command -v ffmpeg >/dev/null"),
        0)
        << "xdotool, ImageMagick and ffmpeg are needed";
    ASSERT_TRUE(fs::exists(kProbe)) << kProbe << " is not built";
    halvane_test::DisplayServer server;
    halvane_test::DisplayServer::Options screen;
    screen.screen = "1280x900x24";
    screen.windowManager = true;
    ASSERT_EQ(server.Start(screen), "");
    const std::string display = server.Name();
    char tmpl[] = "/tmp/gxse_drag_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    fs::create_directories(dir / "config");
    // One flat colour, so the picture is found on the screen by its colour.
    const char* kColour = "#FF4000";
    const fs::path picture = dir / "orange.png";
    ASSERT_EQ(
        std::system(("ffmpeg -loglevel error -y -f lavfi -i color=c=0xFF4000:size=320x180 -frames:v 1 " +
                     picture.string())
                        .c_str()),
        0);
    const fs::path trace = dir / "trace.txt";
    pid_t pid = start_probe(display, dir, picture, trace, true);
    ASSERT_GT(pid, 0);
    float x = 1, y = 1;
    halvane_test::WaitUntil([&] { return last_position(trace, x, y); }, 60);
    ASSERT_TRUE(last_position(trace, x, y)) << "the probe never read the layer's position\n" << slurp(trace);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
    const std::string window =
        capture("DISPLAY=" + display +
                " timeout 60 xdotool search --sync --onlyvisible --name 'Shot Editor|win_title_editing'");
    ASSERT_FALSE(window.empty()) << "the editor's window";

    // The picture as the preview draws it, once it is drawn.
    const fs::path before = dir / "before.png";
    int box[4] = {};
    const bool drawn = halvane_test::WaitUntil(
        [&] {
            return std::system(("DISPLAY=" + display + " import -window " + window + " " + before.string())
                                   .c_str()) == 0 &&
                   colour_box(before, kColour, box);
        },
        60);
    ASSERT_TRUE(drawn) << "the preview never showed the picture: " << before;

    // Pressed in the middle of the picture, moved right and down in steps, let go.
    const int fromX = box[0] + box[2] / 2, fromY = box[1] + box[3] / 2;
    const int dx = box[2] / 6, dy = box[3] / 6;
    std::string drag = "DISPLAY=" + display + " xdotool mousemove --window " + window + " " +
                       std::to_string(fromX) + " " + std::to_string(fromY) + " mousedown 1";
    for (int step = 1; step <= 4; ++step)
        drag += " sleep 0.1 mousemove --window " + window + " " + std::to_string(fromX + dx * step / 4) +
                " " + std::to_string(fromY + dy * step / 4);
    drag += " sleep 0.2 mouseup 1";

    // The shot's picture moved right (x grows) and down (y falls). A program
    // too busy to see the press leaves the picture where it was: the drag is
    // made again then (never after it moved the picture at all).
    bool moved = false;
    for (int attempt = 0; attempt < 3 && !moved; ++attempt) {
        if (!last_position(trace, x, y) || x != 0.0f || y != 0.0f) break;
        ASSERT_EQ(std::system(drag.c_str()), 0);
        moved =
            halvane_test::WaitUntil([&] { return last_position(trace, x, y) && x > 0.2f && y < -0.2f; }, 60);
    }
    EXPECT_TRUE(moved) << "position " << x << " " << y << "\n" << slurp(trace);
    // And the preview shows it there.
    const fs::path after = dir / "after.png";
    int moved_box[4] = {};
    // The preview only: the layer list shows the picture too once it changed.
    const int preview[4] = {box[0], std::max(0, box[1] - 20), box[2], box[3] + dy + 20};
    const bool shown = halvane_test::WaitUntil(
        [&] {
            // The picture follows the mouse: its corner moved as far as the mouse did.
            return std::system(
                       ("DISPLAY=" + display + " import -window " + window + " " + after.string()).c_str()) ==
                       0 &&
                   colour_box(after, kColour, moved_box, preview) &&
                   std::abs(moved_box[0] - (box[0] + dx)) <= 4 && std::abs(moved_box[1] - (box[1] + dy)) <= 4;
        },
        60);
    EXPECT_TRUE(shown) << "the picture at " << moved_box[0] << "," << moved_box[1] << " was at " << box[0]
                       << "," << box[1];
    const char* keep = std::getenv("GXSE_KEEP_SCREENSHOT");
    if (keep && *keep)
        fs::copy_file(after, std::string(keep) + ".drag.png", fs::copy_options::overwrite_existing);
    // The document changed: the program would ask whether to save it.
    halvane_test::StopChild(pid, 10000);
    fs::remove_all(dir);
}

} // namespace
