// The window of shot bins in the running program on a private display
// server with a window manager: it opens over a document with shots, shows
// one bin per master layer with its layer button, and quits cleanly.
#include <gtest/gtest.h>

#include "HalvaneProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

const fs::path kProbe = fs::path(HALVANE_BINARY_DIR) / "bin" / "gomber_shotbin_probe";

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

class ShotBinWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(std::system("command -v xdotool >/dev/null && command -v import >/dev/null"), 0)
            << "xdotool and ImageMagick are needed (packages xdotool, imagemagick)";
        sServer = new halvane_test::DisplayServer;
        ASSERT_EQ(sServer->Start({.screen = "1024x768x24", .windowManager = true}), "");
        sDisplay = sServer->Name();
    }
    static void TearDownTestSuite() {
        delete sServer;
        sServer = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(sDisplay.empty());
        ASSERT_TRUE(fs::exists(kProbe)) << kProbe << " is not built";
        char tmpl[] = "/tmp/gxshotbin_window_XXXXXX";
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
    void Start() {
        halvane_test::SpawnOptions options;
        options.env = {{"DISPLAY", sDisplay},
                       {"QT_QPA_PLATFORM", "xcb"},
                       {"XDG_CONFIG_HOME", (fDir / "config").string()},
                       {"XDG_DATA_HOME", (fDir / "data").string()},
                       {"XDG_RUNTIME_DIR", fDir.string()},
                       {"HALVANE_TRACE_LOG_NAME", Trace().string().substr(std::string("/tmp/").size())}};
        options.deathSignal = SIGKILL;
        fPid = halvane_test::SpawnQuiet({kProbe.string()}, options);
    }
    bool WaitForTrace(const std::string& text) {
        for (int i = 0; i < 600; ++i) {
            if (slurp(Trace()).find(text) != std::string::npos) return true;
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
    // The share of dark pixels in a band of the picture (0 ... 1).
    static double DarkShare(const fs::path& shot, int left, int top, int width, int height) {
        const std::string mean =
            capture("convert " + shot.string() + " -crop " + std::to_string(width) + "x" +
                    std::to_string(height) + "+" + std::to_string(left) + "+" + std::to_string(top) +
                    " -colorspace gray -threshold 50% -format '%[fx:mean]' info:");
        return mean.empty() ? -1.0 : 1.0 - std::stod(mean);
    }

    static halvane_test::DisplayServer* sServer;
    static std::string sDisplay;
    fs::path fDir;
    pid_t fPid = -1;
};

halvane_test::DisplayServer* ShotBinWindowTest::sServer = nullptr;
std::string ShotBinWindowTest::sDisplay;

TEST_F(ShotBinWindowTest, TheBinsOpenWithALayerButtonEach) {
    Start();
    ASSERT_TRUE(WaitForTrace("shot bin window open bins=5 normal=3")) << slurp(Trace());
    const std::string window = capture(
        "DISPLAY=" + sDisplay + " timeout 60 xdotool search --sync --onlyvisible --name '^Layers$'");
    ASSERT_FALSE(window.empty()) << "no window of bins on the screen";
    // Let the window manager place it and the widgets draw.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const fs::path shot = fDir / "bins.png";
    ASSERT_EQ(
        std::system(("DISPLAY=" + sDisplay + " import -window " + window + " " + shot.string()).c_str()), 0);
    const std::string size = capture("identify -format '%wx%h' " + shot.string());
    EXPECT_EQ(size, "460x660");
    // Every bin's header holds its layer button's title: dark text pixels in
    // the button's band, and none in the gap below the last bin.
    for (int bin = 0; bin < 5; ++bin) {
        const int top = 6 + bin * 109; // each bin as tall as its one row of shots
        EXPECT_GT(DarkShare(shot, 60, top, 240, 18), 0.01) << "bin " << bin << " shows no layer title";
    }
    EXPECT_LT(DarkShare(shot, 60, 640, 300, 16), 0.001);
    EXPECT_EQ(Quit(), 0);
}

} // namespace
