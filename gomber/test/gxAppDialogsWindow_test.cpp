// The windows of the application menu's source settings, USB devices and
// capture devices commands in the running program on a private display
// server with a window manager, each opened by its command and drawn.
#include <gtest/gtest.h>

#include "HalvaneProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kDialogsProbe = fs::path(HALVANE_BINARY_DIR) / "bin" / "gomber_dialogs_probe";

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

class AppDialogsWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(std::system("command -v xdotool >/dev/null && command -v import >/dev/null"), 0)
            << "xdotool and ImageMagick are needed (packages xdotool, imagemagick)";
        sServer = new halvane_test::DisplayServer;
        ASSERT_EQ(sServer->Start({.screen = "1280x900x24", .windowManager = true}), "");
        sDisplay = sServer->Name();
    }
    static void TearDownTestSuite() {
        delete sServer;
        sServer = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(sDisplay.empty());
        ASSERT_TRUE(fs::exists(kDialogsProbe)) << kDialogsProbe << " is not built";
        char tmpl[] = "/tmp/gxappdialogs_window_XXXXXX";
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
    fs::path Trace() const { return fDir / "trace.txt"; }
    void Start(const std::string& command,
               const std::vector<std::pair<std::string, std::string>>& more = {}) {
        halvane_test::SpawnOptions options;
        options.env = {{"DISPLAY", sDisplay},
                       {"QT_QPA_PLATFORM", "xcb"},
                       {"XDG_CONFIG_HOME", (fDir / "config").string()},
                       {"XDG_DATA_HOME", (fDir / "data").string()},
                       {"XDG_RUNTIME_DIR", fDir.string()},
                       {"HALVANE_TRACE_LOG_NAME", Trace().string().substr(std::string("/tmp/").size())},
                       {"HALVANE_PROBE_COMMAND", command}};
        options.env.insert(options.env.end(), more.begin(), more.end());
        options.deathSignal = SIGKILL;
        fPid = halvane_test::SpawnQuiet({kDialogsProbe.string()}, options);
    }
    // Ends the probe for a fresh start: no trace, and no alert about the killed run over the next window.
    void StopForNext() {
        kill(fPid, SIGKILL);
        waitpid(fPid, nullptr, 0);
        fPid = -1;
        fs::remove(Trace());
        fs::remove_all(fDir / "config");
        fs::remove_all(fDir / "data");
        fs::create_directories(fDir / "config");
    }
    // The trace line that begins with the text (generously waited for), without the text.
    std::string WaitForTrace(const std::string& text) {
        for (int i = 0; i < 600; ++i) {
            const std::string log = slurp(Trace());
            const size_t at = log.find(text);
            if (at != std::string::npos)
                return log.substr(at + text.size(), log.find('\n', at) - at - text.size());
            if (log.find("probe window failed") != std::string::npos) return "failed";
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return "timed out";
    }

    static halvane_test::DisplayServer* sServer;
    static std::string sDisplay;
    fs::path fDir;
    pid_t fPid = -1;
    int fX = 0, fY = 0; // the middle of the view last looked for
};

halvane_test::DisplayServer* AppDialogsWindowTest::sServer = nullptr;
std::string AppDialogsWindowTest::sDisplay;

// Each application menu command opens its window, at least as large as its
// views need, with its views drawn (not one plain colour).
TEST_F(AppDialogsWindowTest, TheApplicationMenuCommandsOpenTheirWindows) {
    const struct {
        const char* command;
        const char* title;
        int minWidth, minHeight; // the description's minimum
    } cases[] = {
        {"cmd_open_source_settings", "Sources", 700, 460},
        {"cmd_open_usb_devices", "USB Devices", 500, 300},
        {"cmd_show_device_manager", "Capture Devices", 360, 280},
        {"output_settings", "Output Settings", 720, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Start(c.command);
        const std::string opened = WaitForTrace(std::string("probe window open: ") + c.command + " ");
        ASSERT_NE(opened, "failed") << slurp(Trace());
        ASSERT_NE(opened, "timed out") << slurp(Trace());

        const std::string window =
            capture("DISPLAY=" + sDisplay + " timeout 60 xdotool search --sync --onlyvisible --name '^" +
                    c.title + "$'");
        ASSERT_FALSE(window.empty()) << "no visible window titled " << c.title;
        std::this_thread::sleep_for(std::chrono::milliseconds(800)); // the first paint
        const fs::path shot = fDir / (std::string(c.command) + ".png");
        ASSERT_EQ(
            std::system(("DISPLAY=" + sDisplay + " import -window " + window + " " + shot.string()).c_str()),
            0);
        fs::copy_file(shot, fs::temp_directory_path() / ("gxappdialogs_" + std::string(c.command) + ".png"),
                      fs::copy_options::overwrite_existing);
        std::istringstream size(capture("identify -format '%w %h' " + shot.string()));
        int width = 0, height = 0;
        size >> width >> height;
        EXPECT_GE(width, c.minWidth);
        EXPECT_GE(height, c.minHeight);
        const std::string colours = capture("convert " + shot.string() + " -format '%k' info:");
        ASSERT_FALSE(colours.empty());
        EXPECT_GT(std::stoi(colours), 8) << "the window looks empty";

        StopForNext();
    }
}

// The streaming service's login dialog lays its request out again when it
// switches to its channel panel and fits its window to it: the window on the
// display takes the size the channel panel's request needs (its description's
// minimum, 420 x 300), where the sign-in panel keeps the opening 440 x 330.
TEST_F(AppDialogsWindowTest, TheLoginDialogFitsItsWindowToTheChannelPanel) {
    const struct {
        const char* command;
        const char* size;
    } cases[] = {{"riverlet_login", "440x330"}, {"riverlet_channels", "420x300"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Start(c.command);
        const std::string opened = WaitForTrace(std::string("probe window open: ") + c.command + " ");
        ASSERT_NE(opened, "failed") << slurp(Trace());
        ASSERT_NE(opened, "timed out") << slurp(Trace());
        const std::string window =
            capture("DISPLAY=" + sDisplay +
                    " timeout 60 xdotool search --sync --onlyvisible --name '^Sign In to Riverlet$'");
        ASSERT_FALSE(window.empty()) << "no visible login dialog";
        // Waited for: the window manager and the switch take their time.
        std::string geometry;
        for (int wait = 0;
             wait < 300 && geometry.find(std::string("Geometry: ") + c.size) == std::string::npos; ++wait) {
            if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            geometry = capture("DISPLAY=" + sDisplay + " timeout 60 xdotool getwindowgeometry " + window);
        }
        EXPECT_NE(geometry.find(std::string("Geometry: ") + c.size), std::string::npos)
            << "waited for the window at " << c.size << ": " << geometry;
        const fs::path shot = fDir / (std::string(c.command) + ".png");
        ASSERT_EQ(
            std::system(("DISPLAY=" + sDisplay + " import -window " + window + " " + shot.string()).c_str()),
            0);
        fs::copy_file(shot, fs::temp_directory_path() / ("gxappdialogs_" + std::string(c.command) + ".png"),
                      fs::copy_options::overwrite_existing);
        StopForNext();
    }
}

// The encoder presets window embeds the panel of the preset's format: the
// QuickTime writer's own panel for a QuickTime preset, the application's for
// a Flash preset, each drawn in the window.
TEST_F(AppDialogsWindowTest, AQuickTimePresetIsEditedInTheQuickTimeWritersPanel) {
    const struct {
        const char* preset;
        const char* panel;
    } cases[] = {{"720p 30 fps (QuickTime streaming)", "quicktime_gui"},
                 {"720p 30 fps", "encoder_settings_panel"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        const std::string command = std::string("encoder_preset:") + c.preset;
        Start(command);
        const std::string opened = WaitForTrace("probe window open: " + command + " ");
        ASSERT_NE(opened, "failed") << slurp(Trace());
        ASSERT_NE(opened, "timed out") << slurp(Trace());
        EXPECT_EQ(WaitForTrace("probe panel: "), c.panel);
        const std::string window =
            capture("DISPLAY=" + sDisplay +
                    " timeout 60 xdotool search --sync --onlyvisible --name '^Encoder Settings$'");
        ASSERT_FALSE(window.empty()) << "no visible encoder settings window";
        const fs::path shot = fDir / (std::string(c.panel) + ".png");
        // Drawn once the panel's views show more than the window's background.
        std::string colours;
        for (int wait = 0; wait < 300; ++wait) {
            ASSERT_EQ(
                std::system(
                    ("DISPLAY=" + sDisplay + " import -window " + window + " " + shot.string()).c_str()),
                0);
            colours = capture("convert " + shot.string() + " -format '%k' info:");
            if (!colours.empty() && std::stoi(colours) > 8) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_FALSE(colours.empty());
        EXPECT_GT(std::stoi(colours), 8) << "the window looks empty";
        fs::copy_file(shot, fs::temp_directory_path() / ("gxappdialogs_" + std::string(c.panel) + ".png"),
                      fs::copy_options::overwrite_existing);
        StopForNext();
    }
}

// The QuickTime writer's panel as a user edits it: the picture's size typed
// into its fields and the preset saved under a new name; the movie the
// writer makes with that preset has the size typed (read back by ffprobe).
TEST_F(AppDialogsWindowTest, TheSizeTypedIntoTheQuickTimePanelReachesTheMovieWritten) {
    ASSERT_EQ(std::system("command -v ffprobe >/dev/null"), 0) << "ffprobe is needed (package ffmpeg)";
    const fs::path movie = fDir / "panel.mov";
    const std::string command = "encoder_preset:720p 30 fps (QuickTime streaming)";
    Start(command, {{"HALVANE_PROBE_MOVIE", movie.string()}});
    const std::string opened = WaitForTrace("probe window open: " + command + " ");
    ASSERT_NE(opened, "failed") << slurp(Trace());
    ASSERT_NE(opened, "timed out") << slurp(Trace());
    const std::string X = "DISPLAY=" + sDisplay + " ";
    const std::string window =
        capture(X + "timeout 60 xdotool search --sync --onlyvisible --name '^Encoder Settings$'");
    ASSERT_FALSE(window.empty()) << "no visible encoder settings window";
    // Where the probe last saw the view on the screen: its middle.
    const auto middle = [&](const std::string& view) {
        ASSERT_NE(WaitForTrace("view " + view + " screen "), "timed out") << slurp(Trace());
        const std::string log = slurp(Trace());
        const std::string key = "view " + view + " screen ";
        const size_t at = log.rfind(key);
        int l = 0, t = 0, r = 0, b = 0;
        ASSERT_EQ(std::sscanf(log.c_str() + at + key.size(), "%d %d %d %d", &l, &t, &r, &b), 4);
        fX = (l + r) / 2;
        fY = (t + b) / 2;
    };
    const auto type_into = [&](const std::string& view, const std::string& text) {
        middle(view);
        ASSERT_EQ(std::system((X + "xdotool windowactivate --sync " + window + " mousemove --sync " +
                               std::to_string(fX) + " " + std::to_string(fY) +
                               " click 1 key --delay 80 ctrl+a type --delay 80 " + text)
                                  .c_str()),
                  0);
        ASSERT_EQ(std::system((X + "xdotool key --delay 80 Tab").c_str()), 0);
    };
    type_into("video_width", "480");
    type_into("video_height", "270");
    const fs::path sized = fDir / "quicktime_panel_sized.png";
    ASSERT_EQ(std::system((X + "import -window " + window + " " + sized.string()).c_str()), 0);
    fs::copy_file(sized, fs::temp_directory_path() / "gxappdialogs_quicktime_panel_sized.png",
                  fs::copy_options::overwrite_existing);

    // Save As asks for the name in a window of its own, which takes the keys.
    middle("saveas");
    ASSERT_EQ(std::system((X + "xdotool windowactivate --sync " + window + " mousemove --sync " +
                           std::to_string(fX) + " " + std::to_string(fY) + " click 1")
                              .c_str()),
              0);
    std::string question;
    for (int wait = 0; wait < 600 && (question.empty() || question == window); ++wait) {
        if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        question = capture(X + "xdotool getactivewindow 2>/dev/null");
    }
    ASSERT_FALSE(question.empty() || question == window) << "Save As asked for no name";
    ASSERT_EQ(std::system((X + "xdotool key --delay 80 ctrl+a type --delay 60 'Probe Movie'").c_str()), 0);
    ASSERT_EQ(std::system((X + "xdotool key Return").c_str()), 0);

    EXPECT_EQ(WaitForTrace("probe movie written: "), "0") << slurp(Trace());
    const std::string probed = capture("timeout 120 ffprobe -v error -select_streams v:0 -show_entries "
                                       "stream=codec_name,profile,width,height -of default=nw=1 '" +
                                       movie.string() + "'");
    EXPECT_NE(probed.find("width=480"), std::string::npos) << probed;
    EXPECT_NE(probed.find("height=270"), std::string::npos) << probed;
    EXPECT_NE(probed.find("codec_name=h264"), std::string::npos) << probed;
    EXPECT_NE(probed.find("profile=Main"), std::string::npos) << "the profile the panel shows: " << probed;
}

} // namespace
