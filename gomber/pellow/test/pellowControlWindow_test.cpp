// The program as a user meets it on a desktop: a display server with a
// window manager and a tray host (trayer), the control window, the status
// icon whose click opens the status menu, and the region chooser, which a
// real mouse drag (xdotool) moves and Return accepts; the capture then
// covers the chosen region, as a receiver's next reply says.
#include "HalvaneProcess.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using halvane_test::OutputOf;
using halvane_test::TrimmedOutputOf;
using halvane_test::WaitUntil;

// One XML-RPC call to the program: the reply's bytes ("" when it failed).
const char kCall[] = R"PY(
import sys, urllib.request
port, body = sys.argv[1], sys.stdin.buffer.read()
request = urllib.request.Request("http://127.0.0.1:%s/" % port, data=body, headers={"Content-Type": "text/xml"})
sys.stdout.buffer.write(urllib.request.urlopen(request, timeout=20).read())
)PY";

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

class PellowDesktop : public testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/pellow_desk_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        fDir = dir;
        std::ofstream(fDir / "call.py") << kCall;
        halvane_test::DisplayServer::Options options;
        options.screen = "1024x768x24";
        options.windowManager = true;
        ASSERT_EQ(fDisplay.Start(options), "");
        ASSERT_EQ(std::system("command -v trayer >/dev/null && command -v xdotool >/dev/null && "
                              "command -v import >/dev/null"),
                  0)
            << "trayer, xdotool and ImageMagick are needed (scripts/debian-packages.txt)";
        const auto startTray = [&] {
            fTray = halvane_test::SpawnQuiet({"trayer", "--edge", "top", "--align", "right", "--widthtype",
                                              "request", "--height", "24", "--SetDockType", "true"},
                                             {{{"DISPLAY", fDisplay.Name()}}});
        };
        startTray();
        // A tray host started before a busy window manager took the screen may give up at once:
        // it is started again, a few times at most.
        int trayStarts = 1, trayStatus = 0;
        ASSERT_TRUE(WaitUntil(
            [&] {
                if (!X("xdotool search --onlyvisible --class trayer").empty()) return true;
                if (fTray > 0 && waitpid(fTray, &trayStatus, WNOHANG) == fTray && trayStarts < 4) {
                    fTray = -1;
                    ++trayStarts;
                    startTray();
                }
                return false;
            },
            120))
            << "the tray host did not come up (started " << trayStarts << " times, last status " << trayStatus
            << ")";
        fPort = halvane_test::FreeLoopbackPort();
        fProgram = halvane_test::SpawnQuiet(
            {PELLOW_GLIMMERPOST, "--port", std::to_string(fPort), "--display", fDisplay.Name(), "--no-audio"},
            {{{"DISPLAY", fDisplay.Name()},
              {"QT_QPA_PLATFORM", "xcb"},
              {"HOME", fDir.string()},
              {"XDG_CONFIG_HOME", (fDir / "config").string()},
              {"XDG_RUNTIME_DIR", fDir.string()}}});
        ASSERT_GT(fProgram, 0);
        ASSERT_TRUE(WaitUntil([&] { return halvane_test::CanConnectLoopback(fPort); }, 60))
            << "the program did not serve on port " << fPort;
    }
    void TearDown() override {
        Keep();
        halvane_test::StopChild(fProgram, 10000);
        halvane_test::StopChild(fTray, 5000);
        fDisplay.Stop();
        std::error_code ignored;
        fs::remove_all(fDir, ignored);
    }
    std::string X(const std::string& command) const {
        return TrimmedOutputOf("DISPLAY=" + fDisplay.Name() + " timeout 60 " + command + " 2>/dev/null");
    }
    // The first visible window whose name matches, waited for; "" when none came.
    std::string Window(const std::string& pattern, int seconds = 60) const {
        std::string found;
        WaitUntil(
            [&] {
                found = X("xdotool search --onlyvisible --name '" + pattern + "'");
                found = found.substr(0, found.find('\n'));
                return !found.empty();
            },
            seconds);
        return found;
    }
    Geometry Where(const std::string& window) const {
        Geometry g;
        std::istringstream lines(X("xdotool getwindowgeometry --shell " + window));
        for (std::string line; std::getline(lines, line);) {
            const size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            const int value = std::atoi(line.c_str() + eq + 1);
            const std::string key = line.substr(0, eq);
            if (key == "X") g.x = value;
            if (key == "Y") g.y = value;
            if (key == "WIDTH") g.width = value;
            if (key == "HEIGHT") g.height = value;
        }
        return g;
    }
    void Shot(const std::string& name) const { X("import -window root '" + (fDir / name).string() + "'"); }
    // The pictures go where HALVANE_KEEP_SHOTS says, to be looked at.
    void Keep() const {
        const char* keep = std::getenv("HALVANE_KEEP_SHOTS");
        if (!keep) return;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(fDir, ignored))
            if (entry.path().extension() == ".png")
                fs::copy_file(entry.path(), fs::path(keep) / ("pellow_" + entry.path().filename().string()),
                              fs::copy_options::overwrite_existing, ignored);
    }
    std::string Call(const std::string& body) const {
        std::ofstream(fDir / "body.xml") << body;
        return OutputOf("python3 '" + (fDir / "call.py").string() + "' " + std::to_string(fPort) + " < '" +
                        (fDir / "body.xml").string() + "'");
    }
    // The capture rectangle of the next picture.
    std::string CaptureRect() const {
        const std::string reply = Call(
            "<?xml version=\"1.0\"?><methodCall><methodName>SnapshotByDiffs</methodName><params><param>"
            "<value><struct><member><name>sequence_id</name><value><int>0</int></value></member></struct>"
            "</value></param></params></methodCall>");
        std::smatch m;
        return std::regex_search(reply, m, std::regex(" rect=\"([-0-9,]+)\"")) ? m[1].str() : std::string();
    }

    fs::path fDir;
    halvane_test::DisplayServer fDisplay;
    pid_t fTray = -1;
    pid_t fProgram = -1;
    int fPort = 0;
};

TEST_F(PellowDesktop, TheControlWindowTheStatusMenuAndTheRegionChooser) {
    const std::string window = Window("^Glimmerpost$");
    ASSERT_FALSE(window.empty()) << "no control window";
    const Geometry control = Where(window);
    EXPECT_GT(control.width, 100);
    EXPECT_GT(control.height, 60);
    Shot("control_window.png");

    // The status icon sits in the tray (a window of the program inside the
    // tray host's); a click on it opens the status menu.
    const std::string tray = X("xdotool search --onlyvisible --class trayer");
    ASSERT_FALSE(tray.empty());
    std::string iconWindow;
    Geometry icon;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const Geometry host = Where(tray.substr(0, tray.find('\n')));
            std::istringstream ids(X("xdotool search --onlyvisible --class Halvane"));
            for (std::string id; std::getline(ids, id);) {
                const Geometry g = Where(id);
                if (id != window && g.x >= host.x && g.y >= host.y && g.x + g.width <= host.x + host.width &&
                    g.y + g.height <= host.y + host.height && g.width > 0) {
                    iconWindow = id;
                    icon = g;
                }
            }
            return !iconWindow.empty();
        },
        60))
        << "the tray holds no icon of the program";
    Shot("status_icon.png");
    X("xdotool mousemove " + std::to_string(icon.x + icon.width / 2) + " " +
      std::to_string(icon.y + icon.height / 2) + " click 1");
    std::string menu;
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::istringstream ids(X("xdotool search --onlyvisible --class Halvane"));
            for (std::string id; std::getline(ids, id);)
                if (id != window && id != iconWindow) menu = id;
            return !menu.empty();
        },
        60))
        << "the status icon's click opened no menu";
    const Geometry menuPlace = Where(menu);
    EXPECT_GT(menuPlace.height, 60) << "show, the applications and quit at least";
    Shot("status_menu.png");
    X("xdotool key Escape");

    // A receiver asks for the region chooser; the user drags the selection
    // 100 pixels left and 50 up and accepts it.
    EXPECT_EQ(CaptureRect(), "0,0,1023,767") << "the whole screen at first";
    const std::string reply = Call(
        "<?xml version=\"1.0\"?><methodCall><methodName>SetSourceFromMenuItem</methodName><params><param>"
        "<record title=\"Screen\" id=\"net.orvelle.glimmerpost.screendevice\" device_index=\"0\">"
        "<item title=\"Select Screen Region\" options=\"4\"/></record></param></params></methodCall>");
    ASSERT_FALSE(reply.empty()) << "the program did not answer the menu item";
    const std::string chooser = Window("^Region Selector$");
    ASSERT_FALSE(chooser.empty()) << "the region chooser did not open";
    Shot("region_chooser.png");
    // The chooser starts with 800 x 600 in the middle of the screen: (112, 84) to (911, 683).
    X("xdotool mousemove 512 300 mousedown 1 mousemove 480 290 mousemove 440 270 mousemove 412 250 mouseup "
      "1");
    Shot("region_moved.png");
    X("xdotool key Return");
    std::string rect;
    EXPECT_TRUE(WaitUntil([&] { return (rect = CaptureRect()) == "12,34,811,633"; }, 60))
        << "the capture did not follow the chosen region: " << rect;
    EXPECT_TRUE(
        WaitUntil([&] { return X("xdotool search --onlyvisible --name '^Region Selector$'").empty(); }, 60))
        << "the chooser stayed open";
}

// The user picks "Screen Region" in the area popup with the keyboard, presses the region button
// and drags the chooser's selection: the capture then covers that region, with the program's own
// texts loaded (the popup shows "Screen Region", not the key of that text).
TEST_F(PellowDesktop, ARegionChosenThroughTheAreaPopupIsWhatIsCaptured) {
    const std::string window = Window("^Glimmerpost$");
    ASSERT_FALSE(window.empty()) << "no control window";
    ASSERT_TRUE(WaitUntil(
        [&] {
            X("xdotool windowactivate --sync " + window);
            return X("xdotool getactivewindow") == window;
        },
        60))
        << "the control window did not take the keyboard";
    EXPECT_EQ(CaptureRect(), "0,0,1023,767") << "the whole screen at first";
    // The source popup has the keyboard; the next control is the area popup, whose next item after
    // "Full Screen" is "Screen Region". That shows the region button, the next control again.
    X("xdotool key --delay 100 Tab Down");
    Shot("area_region.png");
    X("xdotool key --delay 100 Tab space");
    const std::string chooser = Window("^Region Selector$");
    ASSERT_FALSE(chooser.empty()) << "the region button opened no chooser";
    // 800 x 600 in the middle of the screen at first, dragged 100 pixels left and 50 up.
    X("xdotool mousemove 512 300 mousedown 1 mousemove 480 290 mousemove 440 270 mousemove 412 250 mouseup "
      "1");
    X("xdotool key Return");
    std::string rect;
    EXPECT_TRUE(WaitUntil([&] { return (rect = CaptureRect()) == "12,34,811,633"; }, 60))
        << "the capture is not the chosen region: " << rect;
    Shot("area_region_chosen.png");
}

// The rows the capture does not use are hidden, and the window follows
// each change by a row, keeping its top edge: a receiver choosing the
// screen region shows the region button's row, the whole screen hides it.
TEST_F(PellowDesktop, TheWindowGrowsAndShrinksByARowKeepingItsTop) {
    const std::string window = Window("^Glimmerpost$");
    ASSERT_FALSE(window.empty()) << "no control window";
    const auto same = [](const Geometry& a, const Geometry& b) {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    };
    // Where the window settled once the window manager placed it.
    Geometry start, seen;
    ASSERT_TRUE(WaitUntil(
        [&] {
            seen = start;
            start = Where(window);
            return start.height > 0 && same(start, seen);
        },
        60));
    const auto choose = [&](const std::string& item) {
        return Call(
            "<?xml version=\"1.0\"?><methodCall><methodName>SetSourceFromMenuItem</methodName><params>"
            "<param><record title=\"Screen\" id=\"net.orvelle.glimmerpost.screendevice\" "
            "device_index=\"0\">" +
            item + "</record></param></params></methodCall>");
    };
    const auto settles_at = [&](int height) {
        Geometry now;
        const bool settled = WaitUntil(
            [&] {
                now = Where(window);
                return now.height == height && now.y == start.y && now.x == start.x;
            },
            60);
        EXPECT_TRUE(settled) << "the window is " << now.width << "x" << now.height << " at " << now.x << ","
                             << now.y << ", not " << start.width << "x" << height << " at " << start.x << ","
                             << start.y;
        return settled;
    };

    ASSERT_FALSE(choose("<item title=\"Select Screen Region\" options=\"4\"/>").empty());
    const std::string chooser = Window("^Region Selector$");
    ASSERT_FALSE(chooser.empty()) << "the region chooser did not open";
    X("xdotool key Return");
    ASSERT_TRUE(
        WaitUntil([&] { return X("xdotool search --onlyvisible --name '^Region Selector$'").empty(); }, 60));
    settles_at(start.height + 30);
    Shot("control_window_region.png");

    ASSERT_FALSE(choose("<item title=\"Full Screen\"/>").empty());
    settles_at(start.height);
    // The same choice again changes no row, and the window stays.
    ASSERT_FALSE(choose("<item title=\"Full Screen\"/>").empty());
    ASSERT_EQ(CaptureRect(), "0,0,1023,767");
    settles_at(start.height);
}

} // namespace
