// The real program on a private display server with a window manager and a
// session bus of its own, driven as a user drives it: real clicks and keys
// (xdotool), with the places of its controls asked of the program itself
// (scripting: a view's "frame" setting). Every step waits for what it
// causes, so a busy machine only makes a test slower.
#pragma once

#include "HalvaneProcess.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace halvane_test {

// Keys to an open popup MENU through X, which runs an X command on the
// program's display (activating a window would close the menu). A busy
// program shows a menu a moment before it takes the keyboard, and keys sent
// then go to the window under it: the first key, a move, is sent again until
// the menu's picture shows the item it marked. Each try waits long for the
// picture: a move sent again after one that was only drawn late marks the
// wrong item. False when the menu never took it.
inline bool SendMenuKeys(const std::function<std::string(const std::string&)>& X, const std::string& menu,
                         const std::string& keys) {
    const size_t space = keys.find(' ');
    const std::string first = keys.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : keys.substr(space + 1);
    const auto picture = [&] { return X("import -window " + menu + " rgb:- | md5sum"); };
    // The menu as drawn before any key, once two pictures agree.
    std::string unmarked = picture();
    WaitUntil(
        [&] {
            const std::string now = picture();
            return std::exchange(unmarked, now) == now;
        },
        10);
    bool taken = false;
    for (int attempt = 0; attempt < 6 && !taken; ++attempt) {
        X("xdotool key " + first);
        taken = WaitUntil([&] { return picture() != unmarked; }, 20);
    }
    if (taken && !rest.empty()) X("xdotool key --delay 80 " + rest);
    return taken;
}

// A place for the pointer: in a window, or on the screen when the window is empty.
struct PointerAt {
    std::string window;
    int x = 0, y = 0;
};

// A drag with the first button, as a hand does it: pressed at FROM, moved to TO in small steps
// and held there until TAKEN holds, then let go. A busy drag source may start its drag only after
// the pointer came to rest, and tells the window under it only when the pointer moves again: the
// pointer is nudged by a few pixels every second while the answer is awaited. X runs an X command
// on the display. False when TAKEN never held in the seconds (the button is let go all the same).
inline bool DragUntil(const std::function<std::string(const std::string&)>& X, const PointerAt& from,
                      const PointerAt& to, const std::function<bool()>& taken, int seconds = 60) {
    const auto move = [](const PointerAt& at, int x, int y) {
        return " mousemove --sync " + (at.window.empty() ? "" : "--window " + at.window + " ") +
               std::to_string(x) + " " + std::to_string(y);
    };
    X("xdotool" + move(from, from.x, from.y) + " mousedown 1");
    // Across one window the steps go the whole way; from another, they close in on the target.
    constexpr int kSteps = 8;
    for (int step = 1; step <= kSteps; ++step)
        X("xdotool" + (from.window == to.window ? move(to, from.x + (to.x - from.x) * step / kSteps,
                                                       from.y + (to.y - from.y) * step / kSteps)
                                                : move(to, to.x + 6 * (kSteps - step), to.y)));
    int nudges = 0;
    auto lastNudge = std::chrono::steady_clock::now();
    const bool held = WaitUntil(
        [&] {
            if (taken()) return true;
            if (std::chrono::steady_clock::now() - lastNudge > std::chrono::seconds(1)) {
                ++nudges;
                X("xdotool" + move(to, to.x + nudges % 2 * 3, to.y));
                lastNudge = std::chrono::steady_clock::now();
            }
            return false;
        },
        seconds);
    X("xdotool mouseup 1");
    return held;
}

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text as one argument of a shell command.
inline std::string ShellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Copies the pictures a test took into the folder HALVANE_KEEP_SHOTS names, when it is set.
inline void KeepPictures(const std::filesystem::path& folder) {
    const char* keep = std::getenv("HALVANE_KEEP_SHOTS");
    if (!keep) return;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        if (entry.path().extension() == ".png")
            std::filesystem::copy_file(entry.path(), std::filesystem::path(keep) / entry.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing, ignored);
}

// Preferences in the configuration folder that set the programme's frame rate (the video display
// rate), for cases whose checks do not depend on it: fewer frames drawn while a case drives the
// windows. Written before the program starts; it brings them to its own layout.
inline void WriteDisplayRate(const std::filesystem::path& config, int framesPerSecond) {
    std::filesystem::create_directories(config);
    std::ofstream(config / "net.orvelle.halvane.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preferences version=\"1\">\n"
           "<performance pref_video_display_rate=\""
        << framesPerSecond << "\" />\n</preferences>\n";
}
// The rate for such cases: enough for every picture a case looks at to come soon.
constexpr int kLightDisplayRate = 10;

struct ViewRect {
    int left = 0, top = 0, right = -1, bottom = -1;
    bool Empty() const { return right < left || bottom < top; }
    int CentreX() const { return (left + right) / 2; }
    int CentreY() const { return (top + bottom) / 2; }
};

class HalvaneDriver {
public:
    // The build folder holds the program and the event sender.
    explicit HalvaneDriver(std::filesystem::path buildDir) : fBuild(std::move(buildDir)) {}
    HalvaneDriver(const HalvaneDriver&) = delete;
    HalvaneDriver& operator=(const HalvaneDriver&) = delete;
    ~HalvaneDriver() { Stop(); }

    // Starts the display, the bus and the program with its preferences and
    // trace in the folder (and the settings of the environment given), and
    // waits for the document window: empty when it came, else what went wrong.
    std::string Start(const std::filesystem::path& folder, const std::string& screen = "1400x1000x24",
                      const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        namespace fs = std::filesystem;
        fDir = folder;
        const fs::path program =
            fProgramFile.empty() ? fBuild / "Halvane.app" / "Contents" / "Linux" / "Halvane" : fProgramFile;
        if (!fs::exists(program)) return "the program is not built";
        if (!fs::exists(Sender())) return "the event sender is not built";
        if (std::system("command -v xdotool >/dev/null && command -v xprop >/dev/null && "
                        "command -v dbus-daemon >/dev/null") != 0)
            return "xdotool, xprop and dbus-daemon are needed";
        fs::create_directories(fDir / "config");
        DisplayServer::Options display;
        display.screen = screen;
        display.windowManager = true;
        display.deathSignal = SIGKILL;
        display.stopGraceMs = 10000;
        if (std::string failed = fDisplay.Start(display); !failed.empty()) return failed;
        fBus = "unix:path=" + (fDir / "bus").string();
        fBusDaemon =
            SpawnQuiet({"dbus-daemon", "--session", "--nofork", "--address=" + fBus}, {{}, SIGKILL, -1, {}});
        if (!WaitUntil([&] { return fs::exists(fDir / "bus"); }, 30)) return "dbus-daemon did not start";
        if (fDisplayRate > 0) WriteDisplayRate(fDir / "config", fDisplayRate);
        // A machine without a sound card: ALSA knows no default device.
        std::ofstream(fDir / "asound.conf") << "# no devices\n";
        const std::string trace = Trace().string().substr(std::string("/tmp/").size());
        std::vector<std::pair<std::string, std::string>> settings{
            {"DISPLAY", fDisplay.Name()},
            {"QT_QPA_PLATFORM", "xcb"},
            {"DBUS_SESSION_BUS_ADDRESS", fBus},
            {"HOME", fDir.string()},
            {"XDG_CONFIG_HOME", (fDir / "config").string()},
            {"XDG_DATA_HOME", (fDir / "data").string()},
            {"XDG_RUNTIME_DIR", fDir.string()},
            {"ALSA_CONFIG_PATH", (fDir / "asound.conf").string()},
            {"HALVANE_TRACE_LOG_NAME", trace}};
        // A setting given replaces the driver's own (a sound configuration of the case's, say).
        for (const auto& given : environment) {
            auto same = std::find_if(settings.begin(), settings.end(),
                                     [&](const auto& setting) { return setting.first == given.first; });
            if (same != settings.end())
                same->second = given.second;
            else
                settings.push_back(given);
        }
        fProgram = SpawnQuiet({program.string()}, {settings, SIGKILL, -1, fDir.string()});
        if (fProgram <= 0) return "the program did not start";
        if (!WaitUntil([&] { return TraceText().find("launch finished") != std::string::npos || !Running(); },
                       180) ||
            !Running())
            return "the program did not finish its launch\n" + TraceText();
        fMain = Window("^Untitled 1$");
        if (fMain.empty()) return "no document window\n" + TraceText();
        // Without a sound card the program says so beside its window; the
        // driver's user answers that, as the notice covers the window.
        if (TraceText().find("NOTICE: No sound output") != std::string::npos && !AnswerNotice())
            return "the notice of the missing sound output did not show\n" + TraceText();
        return "";
    }
    // Answers the program's visible notice (an alert window that holds nothing
    // up) with its default button: true once it is gone.
    bool AnswerNotice() {
        std::string notice;
        const auto dialog = [&] {
            std::istringstream ids(X("xdotool search --onlyvisible --class Halvane"));
            for (std::string id; std::getline(ids, id);)
                if (!id.empty() &&
                    X("xprop -id " + id + " _NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DIALOG") !=
                        std::string::npos) {
                    notice = id;
                    return true;
                }
            return false;
        };
        if (!WaitUntil(dialog, 60)) return false;
        X("xdotool windowactivate --sync " + notice + " key Return");
        return WaitUntil(
            [&] {
                return X("xdotool search --onlyvisible --class Halvane").find(notice) == std::string::npos;
            },
            60);
    }
    // The program the runs started after use: a link in an application folder of the case's own,
    // whose resources and plug-ins the program takes from beside the link. Empty: the build's.
    void SetProgram(std::filesystem::path program) { fProgramFile = std::move(program); }
    // The programme's frame rate in the runs started after (see WriteDisplayRate); 0 leaves the
    // program's own.
    void SetDisplayRate(int framesPerSecond) { fDisplayRate = framesPerSecond; }
    // The program is stopped outright: a changed document would ask first.
    void Stop() {
        StopChild(fProgram, 15000);
        StopChild(fBusDaemon, 5000);
        fDisplay.Stop();
    }

    std::filesystem::path Trace() const { return fDir / "trace.txt"; }
    std::string TraceText() const { return ReadText(Trace()); }
    bool Running() {
        if (fProgram <= 0) return false;
        if (waitpid(fProgram, &fStatus, WNOHANG) == 0) return true;
        fProgram = -1; // ended, its status kept
        return false;
    }
    // Sends the program a signal (it must still be running).
    bool Signal(int signal) { return Running() && kill(fProgram, signal) == 0; }
    // Waits until the program has ended: its wait status, or -1 when it still
    // runs after the seconds.
    int WaitForExit(int seconds) {
        return WaitUntil([&] { return !Running(); }, seconds) ? fStatus : -1;
    }
    const std::string& MainWindow() const { return fMain; }
    static constexpr const char* kMainTitle = "Untitled 1";

    // An X command on the private display; every one has a time limit.
    std::string X(const std::string& command) const {
        return OutputOf("DISPLAY=" + fDisplay.Name() + " timeout 60 " + command + " 2>/dev/null");
    }
    // The first visible window whose title matches, waited for up to a minute.
    std::string Window(const std::string& pattern) const {
        // xdotool gives up at once when a window it looks at goes away meanwhile (a menu closing):
        // asked again until the minute is over.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            const std::string found = X("xdotool search --sync --onlyvisible --name " + ShellQuote(pattern));
            if (!found.empty() || std::chrono::steady_clock::now() >= end)
                return found.substr(0, found.find('\n'));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    std::string WindowName(const std::string& window) const {
        const std::string name = X("xdotool getwindowname " + window);
        return name.substr(0, name.find('\n'));
    }
    bool Shown(const std::string& pattern) const {
        return !X("xdotool search --onlyvisible --name " + ShellQuote(pattern)).empty();
    }
    // The program's visible windows.
    std::vector<std::string> Windows() const {
        std::vector<std::string> ids;
        std::istringstream lines(X("xdotool search --onlyvisible --class Halvane"));
        for (std::string id; std::getline(lines, id);)
            if (!id.empty()) ids.push_back(id);
        return ids;
    }
    // A visible window of the program that is not among BEFORE, waited for; empty when none came.
    std::string WaitForNewWindow(const std::vector<std::string>& before) const {
        std::string found;
        WaitUntil(
            [&] {
                for (const std::string& id : Windows())
                    if (std::find(before.begin(), before.end(), id) == before.end()) {
                        found = id;
                        return true;
                    }
                return false;
            },
            60);
        return found;
    }
    // Whether one of the program's menus is open.
    bool MenuOpen() const {
        for (const std::string& id : Windows())
            if (OutputOf("xprop -display " + fDisplay.Name() + " -id " + id +
                         " _NET_WM_WINDOW_TYPE 2>/dev/null")
                    .find("_MENU") != std::string::npos)
                return true;
        return false;
    }

    // One event to the program: its answer as key=value pairs.
    std::map<std::string, std::string> Send(const std::string& args) const {
        const std::string out = OutputOf("DBUS_SESSION_BUS_ADDRESS=" + ShellQuote(fBus) + " timeout 60 " +
                                         Sender() + " net.orvelle.halvane " + args + " 2>&1");
        std::map<std::string, std::string> values;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (const size_t eq = line.find('='); eq != std::string::npos)
                values[line.substr(0, eq)] = line.substr(eq + 1);
        return values;
    }
    // The scripting index of the program's window of that title, or 0.
    int WindowIndex(const std::string& title) const {
        for (int i = 1; i <= 12; ++i) {
            auto answer = Send("core getd window:" + std::to_string(i) + "/prop:pnam");
            if (answer["status"] != "0") break;
            if (answer["result"] == title) return i;
        }
        return 0;
    }
    // A setting of a view of the window of that title ("frame", "alt", "text").
    std::string ViewSetting(const std::string& title, const std::string& view,
                            const std::string& setting) const {
        const int index = WindowIndex(title);
        if (index == 0) return "";
        auto answer = Send("core getd " + ShellQuote("window:" + std::to_string(index) +
                                                     "/view:name=" + view + "/setting:" + setting));
        return answer["status"] == "0" ? answer["result"] : std::string();
    }
    // Where the view is in its window's content now; empty when the program cannot say.
    ViewRect ViewFrameNow(const std::string& title, const std::string& view) const {
        std::vector<int> v;
        const std::string text = ViewSetting(title, view, "frame");
        for (const char* p = text.c_str(); *p && v.size() < 4;) {
            char* end = nullptr;
            const long x = std::strtol(p, &end, 10);
            if (end == p) {
                ++p;
                continue;
            }
            v.push_back(int(x));
            p = end;
        }
        return v.size() == 4 ? ViewRect{v[0], v[1], v[2], v[3]} : ViewRect{};
    }
    // The same, once the window has laid the view out.
    ViewRect ViewFrame(const std::string& title, const std::string& view) const {
        ViewRect f;
        WaitUntil([&] { return !(f = ViewFrameNow(title, view)).Empty(); }, 60);
        return f;
    }
    // How far the content starts below the window's top (a menu bar above the root view).
    int ContentTop(const std::string& window, const std::string& title, const std::string& root) const {
        const std::string geometry = X("xdotool getwindowgeometry " + window);
        const size_t at = geometry.find("Geometry: ");
        if (at == std::string::npos) return 0;
        const int height = std::atoi(geometry.c_str() + geometry.find('x', at) + 1);
        const ViewRect whole = ViewFrame(title, root);
        return whole.Empty() ? 0 : std::max(0, height - (whole.bottom - whole.top + 1));
    }
    int WindowWidth(const std::string& window) const {
        const std::string geometry = X("xdotool getwindowgeometry " + window);
        const size_t at = geometry.find("Geometry: ");
        return at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + 10);
    }
    void Click(const std::string& window, int x, int y) const {
        X("xdotool windowactivate --sync " + window + " mousemove --sync --window " + window + " " +
          std::to_string(x) + " " + std::to_string(y) + " click 1");
    }
    // A click in the middle of a view of the window (found by its title); false when the window or
    // the view is not there. A window that grows to a new least width (a previewed shot brings its transport
    // bar) lays its views out again a while later: the view's place is taken once the layout has the window's
    // width (a frame's right edge is the first column past it), so the click does not land where a
    // neighbour came to be.
    bool ClickView(const std::string& title, const std::string& root, const std::string& view) const {
        const std::string window = Window("^" + title + "$");
        if (window.empty()) return false;
        ViewRect f;
        WaitUntil(
            [&] {
                f = ViewFrameNow(title, view);
                const ViewRect whole = ViewFrameNow(title, root);
                return !f.Empty() && !whole.Empty() && whole.right - whole.left == WindowWidth(window);
            },
            30);
        if (f.Empty()) return false;
        Click(window, f.CentreX(), f.CentreY() + ContentTop(window, title, root));
        return true;
    }
    void Keys(const std::string& window, const std::string& keys) const {
        X("xdotool windowactivate --sync " + window + " key --clearmodifiers --delay 80 " + keys);
    }
    void Type(const std::string& text) const { X("xdotool type --delay 40 " + ShellQuote(text)); }
    // Keys to an open popup MENU; see SendMenuKeys.
    bool MenuKeys(const std::string& menu, const std::string& keys) const {
        return SendMenuKeys([this](const std::string& command) { return X(command); }, menu, keys);
    }
    // In Output Settings with its add dialog open: the destination whose name begins with NAME
    // ("MP4", "RTMP") chosen in the dialog's popup, and the dialog left with OK. The popup finds
    // an item by the letters typed into its menu only while they come close together, which a
    // busy program does not promise: what was added is read back from the output's name, and a
    // wrong one is removed and the dialog opened again. Empty when the output was added, else
    // what went wrong.
    std::string AddOutput(const std::string& name) const {
        constexpr const char* kSettings = "Output Settings";
        constexpr const char* kSettingsRoot = "output_settings_gui";
        std::string added;
        for (int attempt = 0; attempt < 4; ++attempt) {
            const std::string dialog = Window("^Add Output$");
            if (dialog.empty()) return "the add dialog did not open";
            // The dialog comes up over Output Settings, whose default button takes a Return that
            // reaches it: the dialog is made the active window first.
            X("xdotool windowactivate --sync " + dialog);
            // The popup is clicked for again when a busy program missed the click.
            std::string menu;
            for (int click = 0; click < 3 && menu.empty(); ++click) {
                const std::vector<std::string> before = Windows();
                if (!ClickView("Add Output", "add_dialog_gui", "destination_popup"))
                    return "the add dialog has no destination popup";
                menu = WaitForNewWindow(before);
            }
            if (menu.empty()) return "the destination popup showed no menu";
            std::string keys = "Down";
            for (char c : name)
                keys += std::string(" ") + c;
            if (!MenuKeys(menu, keys + " Return")) return "the destination menu took no keys";
            if (!WaitUntil([&] { return !MenuOpen(); }, 60)) return "the destination menu stayed open";
            if (!ClickView("Add Output", "add_dialog_gui", "add_dialog_ok"))
                return "the add dialog has no OK";
            if (!WaitUntil([&] { return !Shown("^Add Output$"); }, 60)) return "the add dialog stayed open";
            // The new output is the one shown, under its destination's name.
            WaitUntil(
                [&] {
                    added = ViewSetting(kSettings, "output_settings_name", "text");
                    return added.rfind(name, 0) == 0;
                },
                30);
            if (added.rfind(name, 0) == 0) return "";
            // Removing the last output opens the add dialog by itself; with others left, "+" does.
            if (!ClickView(kSettings, kSettingsRoot, "btn_remove_destination"))
                return "no remove button for the wrong output \"" + added + "\"";
            for (int click = 0; click < 3 && !WaitUntil([&] { return Shown("^Add Output$"); }, 20); ++click)
                ClickView(kSettings, kSettingsRoot, "btn_add_destination");
        }
        return "the destination added is \"" + added + "\", not " + name;
    }
    // A picture of the window in the test's folder.
    void Shot(const std::string& window, const std::string& name) const {
        X("import -window " + window + " " + ShellQuote((fDir / name).string()));
    }

private:
    std::string Sender() const { return (fBuild / "bin" / "ae_send").string(); }

    std::filesystem::path fBuild;
    std::filesystem::path fProgramFile;
    std::filesystem::path fDir;
    DisplayServer fDisplay;
    std::string fBus;
    pid_t fBusDaemon = -1;
    pid_t fProgram = -1;
    int fStatus = -1;
    int fDisplayRate = 0;
    std::string fMain;
};

} // namespace halvane_test
