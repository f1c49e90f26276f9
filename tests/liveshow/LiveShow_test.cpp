// A show as a producer runs it: two clips dragged into a bin, taken live in
// turn with Cut and Smooth by clicks on the window's buttons, recorded to a
// file and streamed to nginx at once, and the virtual camera on. What the
// outputs hold is read back with ffprobe and ffmpeg and compared with the
// clips; the meters are read off the screen. Bad input (a clip that cannot
// be decoded, a file removed while live, a server that refuses or drops the
// stream) leaves the programme running.
#include "FixtureFiles.h"
#include "HalvaneDriver.h"
#include "LiveShowRig.h"
#include "MediaTestFiles.h"
#include "ShowDocument.h"
#include "zRecord.h"
#include "zXML.h"
#include "zXPath.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace liveshow;

namespace {

constexpr int kToneA = 440; // the colour bars' clip is B
constexpr int kToneB = 1000;
constexpr double kFramePeriod = 1.0 / 30;
// How far a take's picture may lead or trail its sound beyond the few frames
// of a normal build. Under ThreadSanitizer, where every memory access is
// checked and the window draws a few pictures a second, the Cut's picture
// came 0.2-0.25 s before its sound; a normal build keeps them within 25 ms.
#if defined(__SANITIZE_THREAD__)
constexpr double kSlowDrawing = 0.5;
#else
constexpr double kSlowDrawing = 0.0;
#endif
constexpr double kMinPsnr = 30.0;

const std::string kDragSource = std::string(HALVANE_BINARY_DIR) + "/bin/gomber_dragsource_probe";

// Lets the show run for a while: the outputs need content to look at.
void LetRun(double seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(long(seconds * 1000)));
}

// Nanoseconds the process's threads have run and have waited for a processor
// (the scheduler's own account: /proc/PID/task/*/schedstat).
struct CpuAccount {
    double run = 0, waited = 0;
};
CpuAccount AccountOf(pid_t pid) {
    CpuAccount a;
    std::error_code ignored;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
        std::ifstream in(task.path() / "schedstat");
        double run = 0, waited = 0;
        if (in >> run >> waited) {
            a.run += run;
            a.waited += waited;
        }
    }
    return a;
}
// The share of the time the program's threads were ready to run that they
// spent waiting for a processor between two accounts: near 0 on a machine
// given to the show, most of it beside a CPU hog.
double WaitedShare(const CpuAccount& from, const CpuAccount& to) {
    const double run = to.run - from.run, waited = to.waited - from.waited;
    return run + waited > 0 ? waited / (run + waited) : 0;
}
// Beyond this share the program did not get the processors a live show needs,
// and how soon a go took effect says nothing about the program.
constexpr double kStarvedShare = 0.25;

// The clips, made and decoded once for the program.
struct Clips {
    fs::path folder;
    fs::path a, b;
    std::vector<Luma> framesA, framesB;
    std::string failure;
};

const Clips& TheClips() {
    static const Clips clips = [] {
        Clips c;
        c.folder = MakeTempFolder("liveshow_clips");
        c.a = c.folder / "testsrc2.mp4";
        c.b = c.folder / "smptehdbars.mp4";
        // A clip taken live again does not start over, and a loaded
        // machine stretches the show between its Go's: long enough clips never
        // run out before the show ends.
        c.failure = MakeClip(c.a, "testsrc2", kToneA, 40);
        if (c.failure.empty()) c.failure = MakeClip(c.b, "smptehdbars", kToneB, 40);
        if (c.failure.empty()) {
            c.framesA = Decode(c.a).frames;
            c.framesB = Decode(c.b).frames;
        }
        return c;
    }();
    return clips;
}

class ClipsEnvironment : public testing::Environment {
public:
    void TearDown() override {
        if (!TheClips().folder.empty()) fs::remove_all(TheClips().folder);
    }
};
testing::Environment* const gClips = testing::AddGlobalTestEnvironment(new ClipsEnvironment);

// The document window's menu bar as the resources describe it: for each
// top-level menu, the command of each item a keyboard can reach (separators
// left out; a submenu's command is empty).
std::vector<std::vector<std::string>> MenuBar() {
    std::vector<std::vector<std::string>> menus;
    const fs::path resources = fs::path(HALVANE_BINARY_DIR) / "Halvane.app/Contents/Resources";
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(resources, ignored)) {
        if (entry.path().extension() != ".xml") continue;
        zRecord file;
        if (zXML::ParseFile(1, &file, entry.path().c_str()) != 0) continue;
        const zRecord* bar = zXPath::Exact(file, "/app/menus/*[@name='main_menubar']");
        if (!bar) continue;
        for (int m = 0; m < bar->ChildCount(); ++m) {
            const zRecord* menu = bar->Child(unsigned(m));
            std::vector<std::string> items;
            for (int i = 0; i < menu->ChildCount(); ++i) {
                const zRecord* item = menu->Child(unsigned(i));
                const std::string title = item->AsCString("title", "");
                if (title.empty() || title.find_first_not_of('-') == std::string::npos) continue;
                items.push_back(item->AsCString("command", ""));
            }
            menus.push_back(items);
        }
        break;
    }
    return menus;
}

// The keys that reach a menu item once the first menu was opened by a click
// on its title: across to its menu (which opens with its first item
// active), then down to the item. Empty when no item runs the command.
std::string MenuKeys(int menu, int item) {
    std::string keys;
    for (int i = 0; i < menu; ++i)
        keys += " Right";
    for (int i = menu == 0 ? 0 : 1; i <= item; ++i)
        keys += " Down";
    return keys;
}
std::string MenuKeys(const std::string& command) {
    const std::vector<std::vector<std::string>> menus = MenuBar();
    for (size_t m = 0; m < menus.size(); ++m)
        for (size_t i = 0; i < menus[m].size(); ++i)
            if (menus[m][i] == command) return MenuKeys(int(m), int(i));
    return {};
}

// How often the text occurs in the trace.
size_t Count(const std::string& trace, const std::string& text) {
    size_t n = 0;
    for (size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + text.size()))
        ++n;
    return n;
}

// The luma picture halved in both directions (each pixel the mean of four).
Luma Halved(const Luma& picture) {
    Luma out(size_t(kLumaWidth / 2) * (kLumaHeight / 2));
    for (int y = 0; y < kLumaHeight / 2; ++y)
        for (int x = 0; x < kLumaWidth / 2; ++x) {
            const auto at = [&](int dx, int dy) {
                return int(picture[size_t(2 * y + dy) * kLumaWidth + size_t(2 * x + dx)]);
            };
            out[size_t(y) * (kLumaWidth / 2) + size_t(x)] =
                uint8_t((at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) / 4);
        }
    return out;
}

// PSNR over the rectangle [x0, x1) x [y0, y1) of the programme picture against a
// function giving the expected value of each of its pixels.
double RegionPsnr(const Luma& picture, int x0, int y0, int x1, int y1,
                  const std::function<double(int, int)>& expected) {
    double sum = 0;
    long n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n) {
            const double d = double(picture[size_t(y) * kLumaWidth + size_t(x)]) - expected(x, y);
            sum += d * d;
        }
    if (n == 0) return 0;
    const double mse = sum / double(n);
    return mse <= 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

std::string WalkKeys(const std::vector<std::vector<std::string>>& menus, size_t menu, size_t item,
                     const std::set<std::string>& dimmed);
// The items the menus dim (or leave out) while nothing replays and no account is set up.
std::set<std::string> DimmedAtRest() {
    return {"cmd_sns_message_feed", "cmd_open_sync_window", "cmd_replay_mark_in", "cmd_create_replay_shot"};
}

// The program with a show document of the test's own, its window found.
class LiveShowTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(TheClips().failure, "");
        ASSERT_TRUE(fs::exists(kDragSource)) << "the drag source is not built";
        fDir = MakeTempFolder("liveshow");
        ASSERT_FALSE(fDir.empty());
        fSuffix = "-liveshow-" + std::to_string(getpid());
    }
    void TearDown() override {
        halvane_test::StopChild(fDragSource, 5000);
        fProgram.Stop();
        fServer.Stop();
        if (const char* keep = std::getenv("HALVANE_KEEP_SHOTS")) {
            std::error_code ignored;
            fs::copy_file(fProgram.TracePath(), fs::path(keep) / "trace.txt",
                          fs::copy_options::overwrite_existing, ignored);
            fs::copy_file(fDir / "nginx" / "error.log", fs::path(keep) / "nginx.txt",
                          fs::copy_options::overwrite_existing, ignored);
            for (const auto& entry : fs::directory_iterator(fDir, ignored))
                if (entry.path().extension() == ".png" || entry.path().extension() == ".mp4" ||
                    entry.path().extension() == ".txt" || entry.path().extension() == ".hlvd")
                    fs::copy_file(entry.path(), fs::path(keep) / entry.path().filename(),
                                  fs::copy_options::overwrite_existing, ignored);
        }
        fs::remove_all(fDir);
    }

    // Starts the program on a show document whose outputs go to the file and
    // the server, its window found.
    void StartShow(const std::string& rtmpURL) {
        const fs::path doc = fDir / "liveshow.hlvd";
        ASSERT_EQ(WriteShowDocument(doc.string(), Recording().string(), rtmpURL, "show"), 0);
        ASSERT_NO_FATAL_FAILURE(StartProgram({doc.string()}, "^liveshow"));
    }
    void StartProgram(const std::vector<std::string>& args, const std::string& title) {
        ASSERT_EQ(fProgram.Start(fDir / "run", args, {{"HALVANE_MEDIA_CHANNEL_SUFFIX", fSuffix}}), "");
        fWindow = fProgram.Window(title);
        ASSERT_FALSE(fWindow.empty()) << "no window named " << title << ":\n" << fProgram.Trace();
        fProgram.X("xdotool windowmove --sync " + fWindow + " 0 0");
    }
    fs::path Recording() const { return fDir / "programme.mp4"; }
    // The recording is whole once the program has closed it and ffprobe finds its length. The writer
    // keeps a readable header in the file while it writes, so a length alone is found early, and a
    // busy program may still be writing out frames it has queued.
    bool RecordingClosed() const {
        return WaitUntil(
            [&] {
                return !halvane_test::OutputOf(
                            "ffprobe -v error -show_entries format=duration -of csv=p=0 '" +
                            Recording().string() + "' 2>/dev/null")
                            .empty() &&
                       !fProgram.WritesTo(Recording());
            },
            120);
    }
    std::string Doc() const { return "obj:docu:indx:long:1"; }
    // The shots of a layer (the first one unless told), whose bin the clips are dragged into.
    std::string Layer(int bin = 0) const {
        return "obj:docu:indx:long:1/obj:hLay:indx:long:" + std::to_string(bin + 1);
    }
    int ShotCount(int bin = 0) {
        const std::string n = fProgram.Send("core cnte " + Layer(bin) + " --param kocl type hSht")["result"];
        return n.empty() ? -1 : std::atoi(n.c_str());
    }
    // The number on the layer of the shot with that name, 0 for none.
    int ShotNamed(const std::string& name, int bin = 0) {
        const int count = ShotCount(bin);
        for (int i = 1; i <= count; ++i)
            if (fProgram.Send("core getd " + Layer(bin) + "/obj:hSht:indx:long:" + std::to_string(i) +
                              "/prop:pnam")["result"] == name)
                return i;
        return 0;
    }
    bool ShotIs(int index, const char* property, int bin = 0) {
        return fProgram.Send("core getd " + Layer(bin) + "/obj:hSht:indx:long:" + std::to_string(index) +
                             "/prop:" + property)["result"] == "true";
    }

    // Drags the files from a small window into the first layer's bin,
    // button down, moves, button up, as a person does it.
    void DragIntoBin(const std::vector<fs::path>& files, int bin = 0) {
        for (const fs::path& f : files)
            ASSERT_NO_FATAL_FAILURE(DragOneIntoBin(f, bin));
    }
    void DragOneIntoBin(const fs::path& file, int bin = 0) {
        halvane_test::StopChild(fDragSource, 5000);
        const fs::path said = fDir / "dragsource.txt";
        fs::remove(said);
        fDragSource = halvane_test::SpawnQuiet(
            {"sh", "-c", "exec '" + kDragSource + "' '" + file.string() + "' > '" + said.string() + "'"},
            {{{"DISPLAY", fProgram.Display()}, {"QT_QPA_PLATFORM", "xcb"}}, SIGKILL, -1, {}});
        const std::string source = fProgram.Window("^drag source$");
        ASSERT_FALSE(source.empty()) << "the drag source did not show";
        fProgram.X("xdotool windowmove --sync " + source + " 1380 880");
        const Frame target = fProgram.ViewFrame("gxm_gridflow_" + std::to_string(bin));
        ASSERT_FALSE(target.Empty()) << "bin " << bin << " has no frame by script";
        const int top = fProgram.ContentTop(fWindow);
        std::string steps = "xdotool windowactivate --sync " + source + " mousemove --window " + source +
                            " 60 40 mousedown 1 sleep 0.2 mousemove_relative 10 10 sleep 0.2";
        for (int i = 1; i <= 4; ++i)
            steps += " mousemove --window " + fWindow + " " +
                     std::to_string(target.CentreX() + 12 * (4 - i)) + " " +
                     std::to_string(target.CentreY() + top) + " sleep 0.2";
        fProgram.X(steps);
        // A busy program answers the drag late, and a button released before
        // its answer drops nothing: the source says when the bin took it.
        // A busy source may start its drag only after the pointer came to
        // rest, and tells the bin only when the pointer moves again: it is
        // nudged while the answer is awaited.
        int nudges = 0;
        auto lastNudge = std::chrono::steady_clock::now();
        const auto taken = [&] {
            const std::string text = halvane_test::ReadText(said.string());
            const size_t at = text.rfind("drag action ");
            if (at != std::string::npos && text.compare(at, 14, "drag action 1\n") == 0) return true;
            if (std::chrono::steady_clock::now() - lastNudge > std::chrono::seconds(1)) {
                ++nudges;
                fProgram.X("xdotool mousemove --window " + fWindow + " " +
                           std::to_string(target.CentreX() + nudges % 2 * 3) + " " +
                           std::to_string(target.CentreY() + top));
                lastNudge = std::chrono::steady_clock::now();
            }
            return false;
        };
        if (!WaitUntil(taken, 60)) {
            fProgram.Screenshot({}, fDir / "drag_refused.png");
            ADD_FAILURE() << "bin " << bin << " at (" << target.left << ", " << target.top << ") - ("
                          << target.right << ", " << target.bottom << ") did not take the drag:\n"
                          << halvane_test::ReadText(said.string());
        }
        fProgram.X("xdotool mouseup 1");
        // The program fetches the dropped addresses from the source while it takes the drop, so
        // the source must stay until the drag ended there: a busy program fetches late.
        const auto ended = [&] {
            return halvane_test::ReadText(said.string()).find("drag ended ") != std::string::npos;
        };
        ASSERT_TRUE(WaitUntil(ended, 120)) << "the drop never ended:\n"
                                           << halvane_test::ReadText(said.string());
        EXPECT_NE(halvane_test::ReadText(said.string()).find("drag ended 1"), std::string::npos)
            << "the bin did not take a copy of " << file << ":\n"
            << halvane_test::ReadText(said.string());
    }

    // The bin of the first layer as drawn now: its frame on the screen and its grey pixels.
    struct BinPicture {
        Frame frame; // in the window
        int top = 0; // of the root view in the window
        Luma grey;
        int width = 0, height = 0;
        int background = 0;
        bool Content(int x, int y) const {
            return std::abs(int(grey[size_t(y) * size_t(width) + size_t(x)]) - background) > 24;
        }
        // Runs of columns that hold anything drawn, left to right.
        std::vector<std::pair<int, int>> Runs() const {
            std::vector<std::pair<int, int>> runs;
            int start = -1;
            for (int x = 0; x <= width; ++x) {
                bool filled = false;
                for (int y = 0; x < width && y < height && !filled; ++y)
                    filled = Content(x, y);
                if (filled && start < 0) start = x;
                if (!filled && start >= 0) {
                    runs.push_back({start, x - 1});
                    start = -1;
                }
            }
            return runs;
        }
    };
    BinPicture Bin(int bin = 0) {
        BinPicture b;
        const fs::path png = fDir / "bin.png";
        b.frame = fProgram.ViewFrame("gxm_gridflow_" + std::to_string(bin));
        b.top = fProgram.ContentTop(fWindow);
        if (b.frame.Empty() || !fProgram.Screenshot(fWindow, png)) return b;
        Frame onScreen = b.frame;
        onScreen.top += b.top;
        onScreen.bottom += b.top;
        b.grey = Program::Region(png, onScreen);
        b.width = b.frame.right - b.frame.left + 1;
        b.height = b.frame.bottom - b.frame.top + 1;
        if (b.grey.size() != size_t(b.width) * size_t(b.height)) {
            b.grey.clear();
            return b;
        }
        int counts[256] = {};
        for (uint8_t v : b.grey)
            ++counts[v];
        b.background = int(std::max_element(counts, counts + 256) - counts);
        return b;
    }
    // Which shot of the layer is in preview (0 for none).
    int ShotInPreview(int bin = 0) {
        const int count = ShotCount(bin);
        for (int i = 1; i <= count; ++i)
            if (ShotIs(i, "prev", bin)) return i;
        return 0;
    }

    // The shot cells of the first layer's bin as a user finds them: the
    // cells flow left to right from the bin's left edge, one for each shot of
    // the layer, and end before the bin's "+" cell (the rightmost thing
    // drawn); a click on each cell says, through the document, which shot it
    // holds. The centre of each shot's cell in the window, by the shot's
    // number on the layer.
    std::map<int, std::pair<int, int>> ShotCells(int bin = 0) {
        std::map<int, std::pair<int, int>> cells;
        const BinPicture b = Bin(bin);
        const int shots = ShotCount(bin);
        if (b.grey.empty() || shots <= 0) return cells;
        const std::vector<std::pair<int, int>> runs = b.Runs();
        // The cells (adjacent cells draw as one run) and the "+" cell.
        if (runs.size() < 2 || runs.front().first > 3) return cells;
        int y0 = b.height, y1 = -1;
        for (int y = 0; y < b.height; ++y)
            for (int x = runs.back().first; x <= runs.back().second; ++x)
                if (b.Content(x, y)) {
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
        const int y = b.top + b.frame.top + (y0 + y1) / 2;
        const double width = double(runs[runs.size() - 2].second + 1 - runs.front().first) / shots;
        for (int k = 0; k < shots; ++k) {
            const int x = b.frame.left + runs.front().first + int((k + 0.5) * width);
            const int before = ShotInPreview(bin);
            fProgram.Click(fWindow, x, y);
            // A cell whose shot was in preview already changes nothing.
            WaitUntil(
                [&] {
                    const int now = ShotInPreview(bin);
                    return now != 0 && now != before;
                },
                5);
            const int shot = ShotInPreview(bin);
            if (shot && !cells.count(shot)) cells[shot] = {x, y};
        }
        return cells;
    }

    // Chooses a transition button (0: Cut, 1: Smooth) from the Switcher menu,
    // by the keyboard: true when that button is then the lit one.
    bool ChooseTransition(int slot) {
        const std::string keys = MenuKeys("cmd_switch_" + std::to_string(slot + 1));
        if (keys.empty()) {
            ADD_FAILURE() << "no menu item runs cmd_switch_" << slot + 1;
            return false;
        }
        fProgram.Click(fWindow, 24, std::max(4, fProgram.ContentTop(fWindow) / 2));
        fProgram.X("xdotool key --delay 80 " + keys + " Return");
        const std::string view = "trans_pop_" + std::to_string(slot);
        return WaitUntil([&] { return fProgram.ViewSetting(view, "value") == "1"; }, 10);
    }

    // Puts the shot in preview with a click on its cell, then takes it live
    // with the Go button: true when the document says it is live.
    bool TakeLive(const std::pair<int, int>& cell, int shot, int bin = 0) {
        const size_t warmed = Count(fProgram.Trace(), "warmed shot ");
        fProgram.Click(fWindow, cell.first, cell.second);
        if (!WaitUntil([&] { return ShotIs(shot, "prev", bin); }, 20)) {
            ADD_FAILURE() << "a click on the cell did not put shot " << shot << " in preview";
            return false;
        }
        // The program readies the shot while it waits in preview, as a
        // producer gives it a moment there before the go.
        if (!WaitUntil([&] { return Count(fProgram.Trace(), "warmed shot ") > warmed; }, 60)) {
            ADD_FAILURE() << "shot " << shot << " was not warmed in preview";
            return false;
        }
        fProgram.ClickView(fWindow, "gxm_go");
        return WaitUntil([&] { return ShotIs(shot, "live", bin); }, 20);
    }

    // The same for the only shot of the bin, which finding the cells left in preview, where it
    // was warmed.
    bool TakeOnlyShotLive(const std::pair<int, int>& cell, int shot, int bin = 0) {
        if (!ShotIs(shot, "prev", bin)) return TakeLive(cell, shot, bin);
        if (!WaitUntil([&] { return Count(fProgram.Trace(), "warmed shot ") > 0; }, 60)) {
            ADD_FAILURE() << "shot " << shot << " was not warmed in preview";
            return false;
        }
        fProgram.ClickView(fWindow, "gxm_go");
        return WaitUntil([&] { return ShotIs(shot, "live", bin); }, 20);
    }

    // The last picture recorded: the bars where the small picture is not, and in its quarter the
    // other clip at half size mixed with the bars by the opacity.
    void CheckPictureInPicture(const fs::path& recording, double opacity, const std::string& png) {
        SCOPED_TRACE(png);
        const Decoded recorded = Decode(recording);
        ASSERT_GE(recorded.frames.size(), 30u) << "less than a second was recorded";
        const Luma& last = recorded.frames.back();
        WriteLumaPng(last, fDir / png);
        constexpr int kMargin = 6;
        const int qw = kLumaWidth / 2, qh = kLumaHeight / 2;
        // The bars' frame that best fits the three other quarters (the bars hardly move).
        const std::vector<Luma>& bars = TheClips().framesB;
        size_t bestBars = 0;
        double barsPsnr = 0;
        for (size_t k = 0; k < bars.size(); k += 15) {
            const Luma& b = bars[k];
            const double p =
                RegionPsnr(last, qw + kMargin, kMargin, kLumaWidth - kMargin, kLumaHeight - kMargin,
                           [&](int x, int y) { return double(b[size_t(y) * kLumaWidth + size_t(x)]); });
            if (p > barsPsnr) barsPsnr = p, bestBars = k;
        }
        const double lowerLeft =
            RegionPsnr(last, kMargin, qh + kMargin, qw - kMargin, kLumaHeight - kMargin, [&](int x, int y) {
                return double(bars[bestBars][size_t(y) * kLumaWidth + size_t(x)]);
            });
        const auto mixed = [&](const Luma& small, double alpha) {
            const Luma& b = bars[bestBars];
            return RegionPsnr(last, kMargin, kMargin, qw - kMargin, qh - kMargin, [&](int x, int y) {
                return alpha * small[size_t(y) * size_t(qw) + size_t(x)] +
                       (1 - alpha) * b[size_t(y) * kLumaWidth + size_t(x)];
            });
        };
        double atOpacity = 0, opaque = 0;
        for (const Luma& a : TheClips().framesA) {
            const Luma small = Halved(a);
            atOpacity = std::max(atOpacity, mixed(small, opacity));
            opaque = std::max(opaque, mixed(small, 1.0));
        }
        std::printf("bars outside the small picture: %.1f dB (right half), %.1f dB (lower left); the small "
                    "picture at opacity %.2f: %.1f dB, opaque: %.1f dB\n",
                    barsPsnr, lowerLeft, opacity, atOpacity, opaque);
        EXPECT_GT(barsPsnr, kMinPsnr) << "the bars do not fill the right half";
        EXPECT_GT(lowerLeft, kMinPsnr) << "the bars do not fill the lower left quarter";
        EXPECT_GT(atOpacity, 26.0) << "the top left quarter does not show the half-size clip over the bars";
        EXPECT_GT(atOpacity, opaque + 3) << "the small picture is not see-through as set";
    }

    // Chooses the menu item that runs the command from the keyboard, again until DONE holds, in the
    // menus as they are while nothing replays and no account is set up.
    bool ChooseFromMenu(const std::string& command, const std::function<bool()>& done,
                        std::string window = {}) {
        if (window.empty()) window = fWindow;
        const std::vector<std::vector<std::string>> menus = MenuBar();
        for (size_t m = 0; m < menus.size(); ++m)
            for (size_t i = 0; i < menus[m].size(); ++i) {
                if (menus[m][i] != command) continue;
                std::string keys = WalkKeys(menus, m, i, DimmedAtRest());
                // The first menu's submenu lists the documents opened, which this program has done.
                for (size_t k = 0; m == 0 && k < i; ++k)
                    if (menus[m][k].empty()) keys += " Down";
                for (int attempt = 0; attempt < 3; ++attempt) {
                    fProgram.Click(window, 24, std::max(4, fProgram.ContentTop(window) / 2));
                    fProgram.X("xdotool key --delay 100" + keys + " Return");
                    if (WaitUntil(done, 30)) return true;
                    fProgram.X("xdotool key Escape sleep 0.5 key Escape sleep 0.5 key Escape");
                }
                return false;
            }
        ADD_FAILURE() << "no menu item runs " << command;
        return false;
    }

    // The document saved from the File menu, the program quit from it and started again, and the
    // document opened from the File menu; the recording made so far is moved aside, and the empty
    // document the program started with is closed (File > Close in its window).
    void SaveQuitAndReopen() {
        const fs::path doc = fDir / "liveshow.hlvd";
        const auto savedAt = fs::last_write_time(doc);
        ASSERT_TRUE(ChooseFromMenu("cmd_save", [&] { return fs::last_write_time(doc) != savedAt; }))
            << "the document was not saved";
        ASSERT_TRUE(ChooseFromMenu("cmd_quit", [&] { return !fProgram.Running(); }))
            << "the program did not quit";
        fProgram.Stop();
        fs::rename(Recording(), fDir / (std::to_string(++fRecordings) + ".mp4"));
        ASSERT_NO_FATAL_FAILURE(StartProgram({}, "^Untitled"));
        std::string dialog;
        ASSERT_TRUE(ChooseFromMenu("cmd_open", [&] {
            std::istringstream ids(
                fProgram.X("xdotool search --onlyvisible --pid " + std::to_string(fProgram.Pid())));
            for (std::string id; std::getline(ids, id);)
                if (!id.empty() && fProgram.X("xprop -id " + id + " _NET_WM_WINDOW_TYPE")
                                           .find("_NET_WM_WINDOW_TYPE_DIALOG") != std::string::npos)
                    dialog = id;
            return !dialog.empty();
        })) << "the open panel did not show";
        fProgram.X("xdotool windowactivate --sync " + dialog + " type --delay 20 '" + doc.string() + "'");
        fProgram.Key(dialog, "Return");
        fWindow = fProgram.Window("^liveshow");
        ASSERT_FALSE(fWindow.empty()) << "the saved document's window did not open:\n" << fProgram.Trace();
        // The empty document the program started with goes, by File > Close in its window.
        const std::string untitled = fProgram.Window("^Untitled");
        ASSERT_FALSE(untitled.empty());
        fProgram.X("xdotool windowmove --sync " + untitled + " 0 0");
        ASSERT_TRUE(ChooseFromMenu(
            "cmd_close", [&] { return fProgram.Window("^Untitled", 1).empty(); }, untitled))
            << "the empty document's window did not close";
        fProgram.X("xdotool windowmove --sync " + fWindow + " 0 0");
    }

    fs::path fDir;
    std::string fSuffix;
    Program fProgram;
    RtmpServer fServer;
    std::string fWindow;
    pid_t fDragSource = -1;
    int fRecordings = 0;
};

// Runs of one tone in the audio: tone, first and last window. Sound a busy
// machine lost on the way is silence at its time, so silence inside a run
// does not end it.
struct ToneRun {
    int tone;
    int first, last;
};
std::vector<ToneRun> ToneRuns(const std::vector<int>& windows) {
    std::vector<ToneRun> runs;
    for (int i = 0; i < int(windows.size()); ++i) {
        if (windows[size_t(i)] == 0) continue;
        if (!runs.empty() && runs.back().tone == windows[size_t(i)])
            runs.back().last = i;
        else
            runs.push_back({windows[size_t(i)], i, i});
    }
    // Runs shorter than half a second are the fade of a transition; the runs
    // on either side of one are one run.
    std::erase_if(runs, [](const ToneRun& r) { return r.last - r.first < 5; });
    std::vector<ToneRun> joined;
    for (const ToneRun& r : runs)
        if (!joined.empty() && joined.back().tone == r.tone)
            joined.back().last = r.last;
        else
            joined.push_back(r);
    return joined;
}

// The decoded frame nearest to the time.
const Luma* FrameAt(const Decoded& d, double time) {
    if (d.frames.empty() || d.times.size() != d.frames.size()) return nullptr;
    size_t best = 0;
    for (size_t i = 0; i < d.times.size(); ++i)
        if (std::fabs(d.times[i] - time) < std::fabs(d.times[best] - time)) best = i;
    return &d.frames[best];
}

// Everything one output holds, against the show that was run: A by Cut, B by
// Smooth, A by Cut. smoothLate and cutLate: how much later than asked (s) the
// second and third go's transitions started, which moves their pictures'
// switch as far.
void CheckOutput(const fs::path& media, const fs::path& keepFolder, const std::string& name,
                 double smoothLate, double cutLate) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(media)) << media;
    const std::string codecs = halvane_test::OutputOf(
        "ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + media.string() + "' 2>&1");
    EXPECT_NE(codecs.find("h264"), std::string::npos) << codecs;
    EXPECT_NE(codecs.find("aac"), std::string::npos) << codecs;

    // Every frame is there: no step between timestamps over one period and a half.
    const std::vector<double> packets = PacketTimes(media);
    ASSERT_GT(packets.size(), 30u * 6) << "less than six seconds of video";
    double widest = 0;
    for (size_t i = 1; i < packets.size(); ++i)
        widest = std::max(widest, packets[i] - packets[i - 1]);
    EXPECT_LE(widest, 1.5 * kFramePeriod) << "a gap in the video timestamps";
    const double span = packets.back() - packets.front();
    EXPECT_GE(double(packets.size()), span / kFramePeriod)
        << packets.size() << " frames over " << span << " s";
    std::printf("%s: %zu video frames over %.3f s, widest step %.1f ms\n", name.c_str(), packets.size(), span,
                widest * 1000);

    const Decoded d = Decode(media);
    const std::vector<ToneRun> runs = ToneRuns(ToneWindows(d.audio, kToneA, kToneB));
    std::vector<int> tones;
    for (const ToneRun& r : runs)
        tones.push_back(r.tone);
    ASSERT_EQ(tones, (std::vector<int>{kToneA, kToneB, kToneA})) << "the tones of A, B, A";

    const std::vector<Luma>& a = TheClips().framesA;
    const std::vector<Luma>& b = TheClips().framesB;
    // The middle of each run shows its clip.
    for (size_t i = 0; i < runs.size(); ++i) {
        const double t = d.audioStart + (runs[i].first + runs[i].last + 1) / 20.0;
        const Luma* frame = FrameAt(d, t);
        ASSERT_NE(frame, nullptr);
        const bool isA = runs[i].tone == kToneA;
        const double live = BestPsnr(*frame, isA ? a : b), other = BestPsnr(*frame, isA ? b : a);
        std::printf(
            "%s: at %.2f s (%s live) PSNR %.1f dB against the live clip, %.1f dB against the other; mean "
            "luma %.0f\n",
            name.c_str(), t, isA ? "testsrc2" : "smptehdbars", live, other, Mean(*frame));
        EXPECT_GT(live, kMinPsnr) << "at " << t << " s";
        EXPECT_LT(other, live) << "at " << t << " s";
        const fs::path png = keepFolder / (name + "_" + std::to_string(i) + ".png");
        halvane_test::OutputOf("ffmpeg -nostdin -v error -y -ss " + std::to_string(t - packets.front()) +
                               " -i '" + media.string() + "' -frames:v 1 '" + png.string() + "'");
    }
    // Pictures switch where the tones do: a Cut within a few frames, a Smooth
    // within its duration (about a second) after the sound began to change.
    struct Switch {
        double at;
        double margin;
        const std::vector<Luma>* before;
        const std::vector<Luma>* after;
    } switches[] = {
        {d.audioStart + (runs[0].last + 1 + runs[1].first) / 20.0, 1.2 + smoothLate + kSlowDrawing, &a, &b},
        {d.audioStart + (runs[1].last + 1 + runs[2].first) / 20.0, 0.25 + cutLate + kSlowDrawing, &b, &a},
    };
    for (const Switch& s : switches) {
        const Luma* before = FrameAt(d, s.at - s.margin);
        const Luma* after = FrameAt(d, s.at + s.margin);
        ASSERT_TRUE(before && after);
        EXPECT_GT(BestPsnr(*before, *s.before), kMinPsnr)
            << "the picture before the switch at " << s.at << " s";
        EXPECT_GT(BestPsnr(*after, *s.after), kMinPsnr) << "the picture after the switch at " << s.at << " s";
    }

    // The Cut's picture changes with its sound: the first frame that shows
    // the incoming clip lies within the tone's window (100 ms) and a frame.
    const Switch& cut = switches[1];
    double firstNew = -1;
    for (size_t i = 0; i < d.frames.size() && i < d.times.size() && firstNew < 0; ++i) {
        if (d.times[i] < cut.at - 1.0 - cutLate || d.times[i] > cut.at + 1.0 + cutLate) continue;
        const double incoming = BestPsnr(d.frames[i], *cut.after);
        if (incoming > kMinPsnr && incoming > BestPsnr(d.frames[i], *cut.before)) firstNew = d.times[i];
    }
    ASSERT_GE(firstNew, 0) << "no frame of the incoming clip within a second of the Cut's sound at "
                           << cut.at;
    std::printf("%s: the Cut's sound switches at %.3f s, its picture at %.3f s\n", name.c_str(), cut.at,
                firstNew);
    EXPECT_LE(std::fabs(firstNew - cut.at), 0.1 + kFramePeriod + cutLate + kSlowDrawing)
        << "the Cut's picture at " << firstNew << " s, its sound at " << cut.at << " s";

    // No sound went missing: it lasts as long as the pictures, so the two stay in step.
    const double audioEnd = d.audioStart + double(d.audio.size()) / kToneRate;
    const double videoEnd = packets.back() + kFramePeriod;
    std::printf("%s: sound ends at %.3f s, pictures at %.3f s\n", name.c_str(), audioEnd, videoEnd);
    EXPECT_NEAR(audioEnd, videoEnd, 0.15) << "the sound and the pictures of the output differ in length";
}

// The go notes of the trace: for each go asked, the media times (µs) at which
// it was asked and at which its transition started; -1 for a transition that
// never came.
std::vector<std::pair<long long, long long>> GoTimes(const std::string& trace) {
    std::vector<std::pair<long long, long long>> gos;
    std::istringstream in(trace);
    std::string line;
    const std::string asked = "go asked at media time ", started = "transition from media time ";
    while (std::getline(in, line)) {
        size_t at = line.find(asked);
        if (at != std::string::npos) {
            gos.push_back({std::atoll(line.c_str() + at + asked.size()), -1});
            continue;
        }
        at = line.find(started);
        if (at != std::string::npos && !gos.empty() && gos.back().second < 0)
            gos.back().second = std::atoll(line.c_str() + at + started.size());
    }
    return gos;
}

TEST_F(LiveShowTest, TwoClipsTakenLiveWithCutAndSmoothReachEveryOutput) {
    ASSERT_EQ(fServer.Start(fDir / "nginx"), "");
    ASSERT_NO_FATAL_FAILURE(StartShow(fServer.URL()));
    ASSERT_NO_FATAL_FAILURE(DragIntoBin({TheClips().a, TheClips().b}));
    int shotA = 0, shotB = 0;
    ASSERT_TRUE(WaitUntil(
        [&] { return (shotA = ShotNamed("testsrc2.mp4")) && (shotB = ShotNamed("smptehdbars.mp4")); }, 180))
        << "the dropped clips made no shots named after them (" << ShotCount() << " shots on the layer)";
    std::map<int, std::pair<int, int>> cells;
    ASSERT_TRUE(WaitUntil([&] { return (cells = ShotCells()).count(shotA) && cells.count(shotB); }, 30))
        << "the clips' cells were not found in the bin";

    // The meters before anything sounds.
    const fs::path quiet = fDir / "meters_quiet.png";
    ASSERT_TRUE(fProgram.Screenshot(fWindow, quiet));

    // The stream queue meter shows its empty value while nothing streams.
    const auto queueMeter = [&] { return fProgram.ViewSetting("bandwidth", "value"); };
    EXPECT_EQ(queueMeter(), "6") << "the stream queue meter before streaming";

    // Outputs on, with their buttons.
    fProgram.ClickView(fWindow, "wb_save_to_disk");
    fProgram.ClickView(fWindow, "wb_broadcast");
    fProgram.ClickView(fWindow, "gxm_k_button");
    fProgram.Screenshot({}, fDir / "outputs_on.png");
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(Recording()) && fs::file_size(Recording()) > 0; }, 30))
        << "the recording did not begin\n"
        << fProgram.Trace();
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(fServer.Recording("show")); }, 30))
        << "nginx got no stream\n"
        << fServer.Log();

    // A by Cut, B by Smooth, A by Cut.
    const CpuAccount showStart = AccountOf(fProgram.Pid());
    ASSERT_TRUE(ChooseTransition(0)) << "the Cut button was not chosen";
    ASSERT_TRUE(TakeLive(cells[shotA], shotA)) << "the first clip did not go live";
    LetRun(3.5);
    const fs::path loud = fDir / "meters_live.png";
    ASSERT_TRUE(fProgram.Screenshot(fWindow, loud));
    int serialA = -1;
    std::string why;
    const Luma cameraA = VirtualCameraFrame(fSuffix, &serialA, &why);

    ASSERT_TRUE(ChooseTransition(1)) << "the Smooth button was not chosen";
    ASSERT_TRUE(TakeLive(cells[shotB], shotB)) << "the second clip did not go live";
    LetRun(3.5);
    int serialB = -1;
    const Luma cameraB = VirtualCameraFrame(fSuffix, &serialB, &why);

    ASSERT_TRUE(ChooseTransition(0));
    ASSERT_TRUE(TakeLive(cells[shotA], shotA)) << "the first clip did not go live again";
    LetRun(3.5);
    const double waited = WaitedShare(showStart, AccountOf(fProgram.Pid()));
    fProgram.Screenshot(fWindow, fDir / "window_live.png");

    const std::string streamingMeter = queueMeter();
    fProgram.ClickView(fWindow, "wb_save_to_disk");
    fProgram.ClickView(fWindow, "wb_broadcast");
    fProgram.ClickView(fWindow, "gxm_k_button");
    std::printf("stream queue meter while streaming: %s\n", streamingMeter.c_str());
    EXPECT_NE(streamingMeter, "6") << "the stream queue meter showed nothing while streaming";
    // Stopped, the stream's queue meter falls back to empty.
    EXPECT_TRUE(WaitUntil([&] { return queueMeter() == "6"; }, 30))
        << "the stream queue meter reads " << queueMeter() << " after the broadcast stopped";

    // Each take's transition started within two frames of its go, by the
    // display clock's times the program noted, when the program had the
    // processors it asked for; the shot was warmed while it waited in preview,
    // not on the go.
    const std::string trace = fProgram.Trace();
    const std::vector<std::pair<long long, long long>> gos = GoTimes(trace);
    ASSERT_GE(gos.size(), 3u) << trace;
    const bool starved = waited > kStarvedShare;
    std::printf("the program's threads waited for a processor %.0f %% of the time they were ready to run%s\n",
                100 * waited, starved ? ": how soon each go took effect is not judged" : "");
    for (size_t i = gos.size() - 3; i < gos.size(); ++i) {
        std::printf("go %zu asked at %lld us, its transition from %lld us\n", i, gos[i].first, gos[i].second);
        EXPECT_GE(gos[i].second, gos[i].first) << "go " << i << " never started its transition";
        if (!starved) {
            EXPECT_LE(gos[i].second - gos[i].first, 2 * 33334)
                << "go " << i << " started its transition late";
        }
    }
    const auto late = [&](size_t i) { return std::max(0.0, double(gos[i].second - gos[i].first) / 1e6); };
    const double smoothLate = late(gos.size() - 2), cutLate = late(gos.size() - 1);
    EXPECT_GE(Count(trace, "warmed in preview"), 3u) << "a go warmed its shot again";

    EXPECT_TRUE(RecordingClosed()) << "the recording was not closed";
    fServer.Stop();
    EXPECT_TRUE(fProgram.Running()) << "the program ended";

    // The meters moved: the drawn level differs from the quiet one.
    for (const char* meter : {"gxm_master_audio_left", "gxm_master_audio_right"}) {
        Frame f = fProgram.ViewFrame(meter);
        ASSERT_FALSE(f.Empty()) << meter;
        const int top = fProgram.ContentTop(fWindow);
        f.top += top;
        f.bottom += top;
        const Luma before = Program::Region(quiet, f), after = Program::Region(loud, f);
        ASSERT_EQ(before.size(), after.size());
        size_t changed = 0;
        for (size_t i = 0; i < before.size(); ++i)
            changed += std::abs(int(before[i]) - int(after[i])) > 24;
        std::printf("%s: %zu of %zu pixels changed while a tone sounded\n", meter, changed, before.size());
        // A level bar a few rows high is a move; the quiet meter draws none.
        EXPECT_GT(changed, before.size() / 50) << meter << " did not move";
    }

    // The virtual camera's newest frames show the live clip.
    ASSERT_FALSE(cameraA.empty()) << "virtual camera: " << why;
    ASSERT_FALSE(cameraB.empty()) << "virtual camera: " << why;
    WriteLumaPng(cameraA, fDir / "camera_0.png");
    WriteLumaPng(cameraB, fDir / "camera_1.png");
    EXPECT_GT(serialB, serialA) << "the virtual camera's frames did not advance";
    std::printf("virtual camera: frames %d and %d; PSNR %.1f dB (testsrc2) and %.1f dB (smptehdbars)\n",
                serialA, serialB, BestPsnr(cameraA, TheClips().framesA),
                BestPsnr(cameraB, TheClips().framesB));
    EXPECT_GT(BestPsnr(cameraA, TheClips().framesA), kMinPsnr);
    EXPECT_GT(BestPsnr(cameraB, TheClips().framesB), kMinPsnr);

    CheckOutput(Recording(), fDir, "recording", smoothLate, cutLate);
    CheckOutput(fServer.Recording("show"), fDir, "stream", smoothLate, cutLate);
}

// Whether an alert of the program is on the screen.
bool AlertShows(const Program& program) {
    const std::string ids = program.X("xdotool search --onlyvisible --pid " + std::to_string(program.Pid()));
    size_t at = 0;
    while (at < ids.size()) {
        size_t end = ids.find('\n', at);
        if (end == std::string::npos) end = ids.size();
        const std::string id = ids.substr(at, end - at);
        at = end + 1;
        if (!id.empty() &&
            program.X("xprop -id " + id + " _NET_WM_WINDOW_TYPE").find("DIALOG") != std::string::npos)
            return true;
    }
    return false;
}

TEST_F(LiveShowTest, BadInputLeavesTheProgrammeRunning) {
    // A clip that cannot be decoded, and one that is removed while live.
    const fs::path damaged = fDir / "damaged.mp4";
    {
        std::string bytes(200000, '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7919u + 13u) >> 3);
        std::ofstream(damaged, std::ios::binary) << bytes;
    }
    const fs::path doomed = fDir / "doomed.mp4";
    fs::copy_file(TheClips().a, doomed);
    // Nothing listens on the stream's port at first: the server refuses.
    const int port = halvane_test::FreeLoopbackPort();
    // The producer lets a lost broadcast try a minute to get its server back
    // (the preference's default of three tries is checked with the outputs).
    // Nothing here is timed or counts frames: the programme runs at the light rate.
    fs::create_directories(fDir / "run" / "config");
    std::ofstream(fDir / "run" / "config" / "net.orvelle.halvane.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preferences version=\"1\"><general "
           "pref_max_reconnect=\"60\" /><performance pref_video_display_rate=\""
        << halvane_test::kLightDisplayRate << "\" /></preferences>\n";
    ASSERT_NO_FATAL_FAILURE(StartShow("rtmp://127.0.0.1:" + std::to_string(port) + "/live"));
    ASSERT_NO_FATAL_FAILURE(DragIntoBin({damaged}));
    fProgram.Screenshot({}, fDir / "bad_damaged_dropped.png");
    // A clip that cannot be decoded is refused with an alert, or makes a shot
    // that shows it is offline; the alert is answered as a user answers it.
    int damagedShot = 0;
    EXPECT_TRUE(
        WaitUntil([&] { return AlertShows(fProgram) || (damagedShot = ShotNamed("damaged.mp4")) != 0; }, 30))
        << "a clip that cannot be decoded was neither refused with an alert nor made a shot";
    ASSERT_TRUE(fProgram.Running()) << "the program ended on a clip it cannot decode\n" << fProgram.Trace();
    if (AlertShows(fProgram)) {
        fProgram.Screenshot({}, fDir / "bad_damaged_alert.png");
        fProgram.X("xdotool key Return");
        EXPECT_TRUE(WaitUntil([&] { return !AlertShows(fProgram); }, 20)) << "the alert stayed";
    }
    ASSERT_NO_FATAL_FAILURE(DragIntoBin({doomed}));
    int doomedShot = 0;
    ASSERT_TRUE(WaitUntil([&] { return (doomedShot = ShotNamed("doomed.mp4")) != 0; }, 60))
        << "the good clip made no shot";
    std::map<int, std::pair<int, int>> cells;
    ASSERT_TRUE(WaitUntil([&] { return (cells = ShotCells()).count(doomedShot) != 0; }, 30));
    fProgram.Screenshot(fWindow, fDir / "bad_bin.png");

    // The damaged clip taken live: the programme goes on.
    if (damagedShot && cells.count(damagedShot)) {
        fProgram.Click(fWindow, cells[damagedShot].first, cells[damagedShot].second);
        fProgram.ClickView(fWindow, "gxm_go");
        LetRun(2);
        ASSERT_TRUE(fProgram.Running()) << "the program ended taking live a clip it cannot decode\n"
                                        << fProgram.Trace();
        EXPECT_EQ(fProgram.Send("core doex " + Doc())["result"], "true");
    }

    // The refused stream stops with its alert; the recording runs on.
    fProgram.ClickView(fWindow, "wb_save_to_disk");
    fProgram.ClickView(fWindow, "wb_broadcast");
    EXPECT_TRUE(WaitUntil([&] { return AlertShows(fProgram); }, 60)) << "no alert for the refused stream";
    fProgram.Screenshot({}, fDir / "bad_refused_alert.png");
    fProgram.X("xdotool key Return");
    ASSERT_TRUE(fProgram.Running());

    // The doomed clip live, then removed.
    fProgram.Click(fWindow, cells[doomedShot].first, cells[doomedShot].second);
    fProgram.ClickView(fWindow, "gxm_go");
    EXPECT_TRUE(WaitUntil([&] { return ShotIs(doomedShot, "live"); }, 20));
    LetRun(1);
    fs::remove(doomed);
    LetRun(2);
    ASSERT_TRUE(fProgram.Running()) << "the program ended when the live clip's file went\n"
                                    << fProgram.Trace();
    const auto size = fs::exists(Recording()) ? fs::file_size(Recording()) : 0;
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(Recording()) && fs::file_size(Recording()) > size; }, 20))
        << "the recording stopped growing after the live clip's file went";

    // A server that takes the stream, then goes away.
    ASSERT_EQ(fServer.Start(fDir / "nginx", port), "");
    fProgram.ClickView(fWindow, "wb_broadcast");
    // Taken means pictures arrive, not only that the stream was announced.
    EXPECT_TRUE(WaitUntil([&] { return fServer.Received("show", 64 * 1024); }, 60))
        << "nginx got no pictures of the stream started while the recording ran\n"
        << fServer.Log();
    fServer.Kill();
    // A lost server may come back: the broadcast waits to reconnect, without
    // an alert, and the stream queue meter shows that state (its full level).
    const auto queueMeter = [&] { return fProgram.ViewSetting("bandwidth", "value"); };
    EXPECT_TRUE(WaitUntil([&] { return queueMeter() == "5"; }, 60))
        << "the stream queue meter reads " << queueMeter() << " while the dropped stream waits";
    fProgram.Screenshot({}, fDir / "bad_dropped_waiting.png");
    EXPECT_FALSE(AlertShows(fProgram)) << "an alert while the dropped stream waits to reconnect";
    // The server back, the broadcast goes on by itself and the meter shows its queue again.
    ASSERT_EQ(fServer.Start(fDir / "nginx", port), "");
    EXPECT_TRUE(WaitUntil(
        [&] {
            const std::string level = queueMeter();
            return level.size() == 1 && level[0] >= '0' && level[0] <= '4';
        },
        60))
        << "the dropped stream did not reconnect: the meter reads " << queueMeter() << "\n"
        << fServer.Log();
    // Stopped, the broadcast's queue meter falls to empty.
    fProgram.ClickView(fWindow, "wb_broadcast");
    EXPECT_TRUE(WaitUntil([&] { return queueMeter() == "6"; }, 30))
        << "the stream queue meter reads " << queueMeter() << " after the broadcast stopped";
    fProgram.Screenshot({}, fDir / "bad_broadcast_stopped.png");

    // Lost again, the broadcast waits; the button then ends the wait for good.
    // The server's file of the stream before goes, so that what it records
    // shows the new stream running (a loss while it starts is a failed start).
    std::error_code ignored;
    fs::remove(fServer.Recording("show"), ignored);
    fProgram.ClickView(fWindow, "wb_broadcast");
    EXPECT_TRUE(WaitUntil([&] { return fServer.Received("show", 64 * 1024); }, 60))
        << "nginx got no pictures of the stream started again\n"
        << fServer.Log();
    fServer.Kill();
    EXPECT_TRUE(WaitUntil([&] { return queueMeter() == "5"; }, 60))
        << "the stream queue meter reads " << queueMeter() << " while the dropped stream waits";
    fProgram.ClickView(fWindow, "wb_broadcast");
    EXPECT_TRUE(WaitUntil([&] { return queueMeter() == "6"; }, 30))
        << "the broadcast button left the broadcast waiting: the meter reads " << queueMeter();
    EXPECT_FALSE(AlertShows(fProgram)) << "an alert for a broadcast the producer stopped";
    LetRun(1);
    EXPECT_TRUE(fProgram.Running());
    EXPECT_EQ(fProgram.Send("core doex " + Doc())["result"], "true") << "the program no longer answers";
}

// The program's visible windows.
std::set<std::string> Windows(const Program& program) {
    std::set<std::string> ids;
    std::istringstream in(program.X("xdotool search --onlyvisible --pid " + std::to_string(program.Pid())));
    std::string id;
    while (std::getline(in, id))
        if (!id.empty()) ids.insert(id);
    return ids;
}

// The trace log's lines about resources the code names that are not there:
// GUI descriptions, menus, localisation keys, scenes, and pictures (icons).
std::vector<std::string> MissingResources(const std::string& trace) {
    std::vector<std::string> lines;
    std::istringstream in(trace);
    std::string line;
    while (std::getline(in, line))
        if (line.find("missing resource: ") != std::string::npos ||
            line.find(": unknown icon ") != std::string::npos ||
            line.find("toolbar: no picture") != std::string::npos)
            lines.push_back(line.substr(
                std::min(line.size(), line.find(" - ") == std::string::npos ? 0 : line.find(" - ") + 3)));
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

// The English titles of the localisation keys, from every table of the resources.
std::map<std::string, std::string> EnglishTitles() {
    std::map<std::string, std::string> titles;
    const fs::path resources = fs::path(HALVANE_BINARY_DIR) / "Halvane.app/Contents/Resources";
    static const std::regex entry("<([A-Za-z0-9_]+) s=\"([^\"]*)\"");
    std::error_code ignored;
    for (const auto& file : fs::directory_iterator(resources, ignored)) {
        if (file.path().extension() != ".xml" || file.path().filename().string().rfind("patois_", 0) != 0)
            continue;
        const std::string text = halvane_test::ReadText(file.path());
        for (std::sregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it)
            titles.emplace((*it)[1], (*it)[2]);
    }
    return titles;
}

// The items of the menu bar that open a window of the program: those whose title ends in an ellipsis
// (the user is asked something first), save the one that hands an address to the desktop's browser,
// and the Window menu's windows (the message feed's and the sync window's items are left out: a fresh
// configuration has no account for the one, and the other is not in the menu without its plug-in).
std::set<std::string> ItemsThatOpenAWindow() {
    std::set<std::string> commands{"cmd_sns_settings", "cmd_open_audio_inspector",
                                   "cmd_open_camera_alias_selector", "cmd_open_usb_devices"};
    const std::map<std::string, std::string> titles = EnglishTitles();
    const fs::path resources = fs::path(HALVANE_BINARY_DIR) / "Halvane.app/Contents/Resources";
    static const std::regex item("<item title=\"([A-Za-z0-9_]+)\" command=\"([A-Za-z0-9_]+)\"");
    const std::string menus = halvane_test::ReadText((resources / "halvane_menus.xml").string());
    for (std::sregex_iterator it(menus.begin(), menus.end(), item), end; it != end; ++it) {
        const auto title = titles.find((*it)[1]);
        if (title != titles.end() && title->second.size() > 3 &&
            title->second.compare(title->second.size() - 3, 3, "...") == 0 && (*it)[2] != "cmd_app_feedback")
            commands.insert((*it)[2]);
    }
    return commands;
}

// The keys that reach an item once the first menu was opened by a click on its title, as the
// program shows the menus: a menu reached by Right opens with its first enabled item active, and
// when that item is a submenu, Right opens the submenu and takes one more Right to leave it; the
// arrows pass over dimmed items, and over the File menu's recent documents while it lists none (the
// first menu's submenu; a fresh configuration has no recent documents).
std::string WalkKeys(const std::vector<std::vector<std::string>>& menus, size_t menu, size_t item,
                     const std::set<std::string>& dimmed) {
    const auto enabled = [&](size_t m, size_t i) {
        if (!menus[m][i].empty()) return !dimmed.count(menus[m][i]);
        return m != 0;
    };
    std::string keys;
    for (size_t m = 0; m < menu; ++m) {
        keys += " Right";
        if (m == 0) continue; // opened by the click: nothing active yet
        for (size_t i = 0; i < menus[m].size(); ++i)
            if (enabled(m, i)) {
                if (menus[m][i].empty()) keys += " Right";
                break;
            }
    }
    int downs = 0;
    for (size_t i = 0; i <= item; ++i)
        if (enabled(menu, i)) ++downs;
    if (menu != 0) --downs;
    for (int i = 0; i < downs; ++i)
        keys += " Down";
    return keys;
}

// Whether the window is one of the program's menus (a popup, not a window of its own).
bool IsMenu(const Program& program, const std::string& id) {
    return program.X("xprop -id " + id + " _NET_WM_WINDOW_TYPE").find("MENU") != std::string::npos;
}

// The documents the show is started on are written by the program's own code in a tool of its own
// (as the program saves them): that code names the special transitions by the program's texts,
// which the tool finds where the program does, so that no text is missing on the way.
TEST(ShowDocumentTool, NamesWhatItMakesByTheProgramsTexts) {
    const fs::path dir = MakeTempFolder("showdoc");
    ASSERT_FALSE(dir.empty());
    const std::string tool = std::string(HALVANE_BINARY_DIR) + "/bin/gomber_show_document";
    int status = -1;
    const std::string said = halvane_test::OutputOf("'" + tool + "' '" + (dir / "show.hlvd").string() +
                                                        "' '" + (dir / "programme.mp4").string() +
                                                        "' rtmp://127.0.0.1:1935/live show 2>&1",
                                                    &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_TRUE(fs::exists(dir / "show.hlvd")) << said;
    EXPECT_EQ(said.find("missing resource"), std::string::npos) << said;
    // The texts it found are the English titles of the transitions' keys.
    const std::map<std::string, std::string> titles = EnglishTitles();
    EXPECT_EQ(titles.count("transition_Cut") ? titles.at("transition_Cut") : "", "Cut");
    EXPECT_EQ(titles.count("transition_Smooth") ? titles.at("transition_Smooth") : "", "Smooth");
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

// Every window and menu the program offers, opened as a user opens them (the
// menus by their titles and the keyboard, a shot's editor by a double click),
// finds every resource it names.
TEST_F(LiveShowTest, EveryWindowAndMenuFindsItsResources) {
    // Nothing here is timed and no picture of the programme is looked at: drawn at five frames a
    // second, it leaves the processors to the walk.
    halvane_test::WriteDisplayRate(fDir / "run" / "config", 5);
    ASSERT_NO_FATAL_FAILURE(StartProgram({}, "^Untitled 1$"));
    // A shot, for its editor.
    EXPECT_NO_FATAL_FAILURE(DragIntoBin({TheClips().a}));
    std::map<int, std::pair<int, int>> cells;
    int shot = 0;
    if (WaitUntil([&] { return (shot = ShotNamed("testsrc2.mp4")) != 0; }, 60) &&
        WaitUntil([&] { return (cells = ShotCells()).count(shot) != 0; }, 30)) {
        // The shot editor.
        const std::set<std::string> before = Windows(fProgram);
        fProgram.X("xdotool mousemove --window " + fWindow + " " + std::to_string(cells[shot].first) + " " +
                   std::to_string(cells[shot].second) + " click --repeat 2 1");
        EXPECT_TRUE(WaitUntil([&] { return Windows(fProgram).size() > before.size(); }, 20))
            << "a double click on a shot opened no editor";
        fProgram.Screenshot({}, fDir / "windows_shot_editor.png");
        for (const std::string& id : Windows(fProgram))
            if (!before.count(id)) fProgram.X("xdotool windowactivate --sync " + id + " key alt+F4");
    } else {
        ADD_FAILURE() << "the dropped clip made no shot cell";
    }

    const std::vector<std::vector<std::string>> menus = MenuBar();
    EXPECT_FALSE(menus.empty()) << "the resources describe no menu bar (main_menubar)";
    // A window is closed as a user closes it: Escape, else the window
    // manager's close key, sent only while that window has the focus (a key
    // meant for a window already going would close the document window).
    const auto active = [&] {
        std::string id = fProgram.X("xdotool getactivewindow");
        while (!id.empty() && std::isspace(static_cast<unsigned char>(id.back())))
            id.pop_back();
        return id;
    };
    const auto gone = [&](const std::string& id) { return !Windows(fProgram).count(id); };
    const auto close = [&](const std::string& id) {
        fProgram.X("xdotool windowactivate " + id + " sleep 0.3 key Escape");
        if (WaitUntil([&] { return gone(id); }, 1)) return;
        fProgram.X("xdotool windowactivate " + id + " sleep 0.3");
        if (active() == id && id != fWindow) fProgram.X("xdotool key alt+F4");
        // A busy program may give the window the focus only later: a panel
        // left open would hold the document window's menus for the rest of
        // the walk. Once it has the focus, Escape once more.
        if (WaitUntil([&] { return gone(id); }, 3)) return;
        fProgram.X("xdotool windowactivate " + id);
        if (WaitUntil([&] { return active() == id; }, 10)) fProgram.X("xdotool key Escape");
    };
    // The menu bar keeps its height whatever the window's size.
    const int menuBarMiddle = std::max(4, fProgram.ContentTop(fWindow) / 2);
    const std::set<std::string> opensAWindow = ItemsThatOpenAWindow();
    // What the keys pass over in the state the walk leaves the program in: without an account
    // the message feed is dimmed, and the sync window's item is not in the menu unless its source
    // plug-in loads; replay, once started, dims its settings and lights its mark-in and shot items,
    // which are dimmed before.
    const std::set<std::string> absent{"cmd_sns_message_feed", "cmd_open_sync_window"};
    const std::set<std::string> replayOff{"cmd_replay_mark_in", "cmd_create_replay_shot"};
    std::set<std::string> dimmed = absent;
    const auto withReplay = [&](bool running) {
        dimmed = absent;
        if (running)
            dimmed.insert("cmd_replay_settings");
        else
            dimmed.insert(replayOff.begin(), replayOff.end());
    };
    withReplay(false);
    int opened = 0;
    std::vector<std::string> unopened;
    const auto walk = [&](size_t m, size_t item) {
        const std::string& command = menus[m][item];
        SCOPED_TRACE("menu " + std::to_string(m + 1) + ", item " + std::to_string(item + 1) + " " + command);
        const std::set<std::string> before = Windows(fProgram);
        fProgram.Click(fWindow, 24, menuBarMiddle);
        fProgram.X("xdotool key --delay 60" + WalkKeys(menus, m, item, dimmed) + " Return");
        // The program runs an item's command on its main thread as the key comes and shows the
        // window it opens in the same turn: once that thread has answered a script event sent
        // after the keys, only the window manager has yet to map a window to come, in a time
        // like that of the answer (long on a busy machine).
        const auto windows = [&] {
            std::set<std::string> made;
            for (const std::string& id : Windows(fProgram))
                if (!before.count(id) && id != fWindow && !IsMenu(fProgram, id)) made.insert(id);
            return made;
        };
        const auto menuOpen = [&] {
            for (const std::string& id : Windows(fProgram))
                if (!before.count(id) && IsMenu(fProgram, id)) return true;
            return false;
        };
        const auto grew = [&] { return !windows().empty() || !fProgram.Running(); };
        bool openedOne = grew();
        if (!openedOne) {
            const auto asked = std::chrono::steady_clock::now();
            fProgram.Send("core doex " + Doc());
            const auto answer = std::chrono::steady_clock::now() - asked;
            openedOne = WaitUntil(
                grew, std::max(1, int(std::chrono::duration_cast<std::chrono::seconds>(3 * answer).count())));
        }
        // Keys that ended on a submenu leave a menu open: they did not reach the item.
        EXPECT_FALSE(menuOpen()) << "the keys to the item opened a submenu instead";
        while (menuOpen() && fProgram.Running())
            fProgram.X("xdotool key Escape");
        if (openedOne) {
            ++opened;
            fProgram.Screenshot({}, fDir / ("windows_" + command + ".png"));
            // Whatever opened is closed again as a user closes it. A window that opens one of its
            // own over it gives that one the keys: closed in turn, the one below is tried again.
            for (int round = 0; round < 3 && !windows().empty() && fProgram.Running(); ++round)
                for (const std::string& id : windows())
                    close(id);
            EXPECT_TRUE(WaitUntil([&] { return windows().empty(); }, 10))
                << "a window the item opened stays open after Escape and the close key";
        } else if (opensAWindow.count(command) && !dimmed.count(command)) {
            unopened.push_back(command);
        }
    };
    bool replayStarted = false;
    for (size_t m = 0; m < menus.size(); ++m) {
        for (size_t item = 0; item < menus[m].size(); ++item) {
            const std::string& command = menus[m][item];
            // Quitting and closing end what is walked; a submenu opens no window; a dimmed item is
            // passed over by the keys.
            // Minimising hides the window the walk drives and opens none.
            if (command.empty() || command == "cmd_quit" || command == "cmd_close" ||
                command == "cmd_window_minimize" || dimmed.count(command))
                continue;
            if (!fProgram.Running()) break;
            if (!WaitUntil([&] { return Windows(fProgram).count(fWindow) != 0; }, 10)) {
                ADD_FAILURE() << "the document window went while the menus were walked, before " << command;
                break;
            }
            walk(m, item);
            if (command == "cmd_activate_replay") {
                replayStarted = true;
                withReplay(true);
            }
        }
        // Replay's settings, dimmed while it runs, are opened once it has stopped again.
        if (replayStarted && fProgram.Running()) {
            replayStarted = false;
            for (size_t item = 0; item < menus[m].size(); ++item)
                if (menus[m][item] == "cmd_activate_replay") walk(m, item);
            withReplay(false);
            for (size_t item = 0; item < menus[m].size(); ++item)
                if (menus[m][item] == "cmd_replay_settings") walk(m, item);
        }
    }
    std::string missed;
    for (const std::string& command : unopened)
        missed += " " + command;
    EXPECT_TRUE(unopened.empty()) << "items that open a window opened none:" << missed;
    std::printf("menus: %zu, windows opened from them: %d\n", menus.size(), opened);
    EXPECT_TRUE(fProgram.Running()) << "the program ended while its menus were walked\n" << fProgram.Trace();

    const std::vector<std::string> missing = MissingResources(fProgram.Trace());
    std::string all;
    for (const std::string& line : missing)
        all += line + "\n";
    EXPECT_TRUE(missing.empty()) << missing.size() << " resources are missing:\n" << all;
}

// ---- replay

// The item chosen from the menu bar by the keyboard, as in the walk above; the keys are given
// again (the menus closed first) until DONE holds: a busy program shows a menu a while before it
// takes the keys. False when DONE never held.
bool ChooseMenuItem(const Program& program, const std::string& window, const std::string& command,
                    const std::set<std::string>& dimmed, const std::function<bool()>& done) {
    const std::vector<std::vector<std::string>> menus = MenuBar();
    for (size_t m = 0; m < menus.size(); ++m)
        for (size_t i = 0; i < menus[m].size(); ++i) {
            if (menus[m][i] != command) continue;
            for (int attempt = 0; attempt < 3; ++attempt) {
                program.Click(window, 24, std::max(4, program.ContentTop(window) / 2));
                program.X("xdotool key --delay 100" + WalkKeys(menus, m, i, dimmed) + " Return");
                if (WaitUntil(done, 30)) return true;
                program.X("xdotool key Escape sleep 0.5 key Escape sleep 0.5 key Escape");
            }
            return false;
        }
    ADD_FAILURE() << "no menu item runs " << command;
    return false;
}

// The scripting index of the program's window with that title; 0 for none.
int WindowIndex(const Program& program, const std::string& title) {
    for (int i = 1; i <= 12; ++i) {
        auto answer = program.Send("core getd window:" + std::to_string(i) + "/prop:pnam");
        if (answer["status"] != "0") break;
        if (answer["result"] == title) return i;
    }
    return 0;
}
std::string ViewSettingIn(const Program& program, const std::string& title, const std::string& view,
                          const std::string& setting) {
    const int index = WindowIndex(program, title);
    if (index == 0) return {};
    auto answer = program.Send(
        "core getd '" + ("window:" + std::to_string(index) + "/view:name=" + view + "/setting:" + setting) +
        "'");
    return answer["status"] == "0" ? answer["result"] : std::string();
}
Frame ViewFrameIn(const Program& program, const std::string& title, const std::string& view) {
    std::vector<int> v;
    const std::string text = ViewSettingIn(program, title, view, "frame");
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
    return v.size() == 4 ? Frame{v[0], v[1], v[2], v[3]} : Frame{};
}

// Which frame of the clip each picture shows best, with its PSNR: near the frame the picture
// before showed, else anywhere in the clip.
struct ClipFrame {
    int index = -1;
    double psnr = 0;
};
std::vector<ClipFrame> ClipFrames(const std::vector<Luma>& pictures, const std::vector<Luma>& clip) {
    std::vector<ClipFrame> out;
    int last = -1;
    const auto best = [&](const Luma& picture, int from, int to) {
        ClipFrame b;
        for (int k = std::max(0, from); k <= std::min(int(clip.size()) - 1, to); ++k) {
            const double p = Psnr(picture, clip[size_t(k)]);
            if (p > b.psnr) b = {k, p};
        }
        return b;
    };
    for (const Luma& picture : pictures) {
        ClipFrame b = last >= 0 ? best(picture, last - 1, last + 4) : ClipFrame{};
        if (b.psnr < kMinPsnr) b = best(picture, 0, int(clip.size()) - 1);
        out.push_back(b);
        last = b.psnr >= kMinPsnr ? b.index : -1;
    }
    return out;
}

// Level of the audio between two times (s of the decoded sound), in dB below full scale.
double LevelDb(const Decoded& d, double from, double to) {
    const long first = std::max(0L, long((from - d.audioStart) * kToneRate));
    const long last = std::min(long(d.audio.size()), long((to - d.audioStart) * kToneRate));
    double sum = 0;
    for (long i = first; i < last; ++i)
        sum += double(d.audio[size_t(i)]) * d.audio[size_t(i)];
    const double rms = last > first ? std::sqrt(sum / double(last - first)) : 0;
    return rms > 0 ? 20 * std::log10(rms / 32767.0) : -200;
}

// Replay as a producer runs it: in the replay settings the sound is recorded and a replay shot
// lasts four seconds; replay is switched on, the clip taken live, and a replay of the last four
// seconds made and taken live. The recording of the programme holds, after the go, the clip's
// pictures from four seconds before the replay was made, for four seconds, with the clip's tone.
TEST_F(LiveShowTest, AReplayPlaysTheLastSecondsWithTheirSound) {
    constexpr int kReplaySeconds = 4;
    ASSERT_NO_FATAL_FAILURE(StartShow("rtmp://127.0.0.1:9/unused"));
    ASSERT_NO_FATAL_FAILURE(DragIntoBin({TheClips().a}));
    int shotA = 0;
    ASSERT_TRUE(WaitUntil([&] { return (shotA = ShotNamed("testsrc2.mp4")) != 0; }, 180));
    std::map<int, std::pair<int, int>> cells;
    ASSERT_TRUE(WaitUntil([&] { return (cells = ShotCells()).count(shotA) != 0; }, 30));

    std::set<std::string> dimmed{"cmd_sns_message_feed", "cmd_open_sync_window", "cmd_replay_mark_in",
                                 "cmd_create_replay_shot"};
    // The replay settings: sound recorded, replay shots of four seconds.
    constexpr const char* kDialog = "Instant Replay";
    ASSERT_TRUE(ChooseMenuItem(fProgram, fWindow, "cmd_replay_settings", dimmed, [&] {
        return WindowIndex(fProgram, kDialog) != 0;
    })) << "the replay settings did not open";
    const std::string dialog = fProgram.Window("^Instant Replay$");
    ASSERT_FALSE(dialog.empty());
    // A dialog has no menu bar: its views begin at its top.
    const auto clickIn = [&](const std::string& view) {
        const Frame f = ViewFrameIn(fProgram, kDialog, view);
        ASSERT_FALSE(f.Empty()) << view << " has no frame";
        fProgram.Click(dialog, f.CentreX(), f.CentreY());
    };
    // A new replay output records the programme's sound.
    EXPECT_EQ(ViewSettingIn(fProgram, kDialog, "capture_audio", "value"), "1") << "Record audio is off";
    ASSERT_NO_FATAL_FAILURE(clickIn("default_replay_duration"));
    fProgram.X("xdotool key --clearmodifiers ctrl+a BackSpace");
    fProgram.X("xdotool type " + std::to_string(kReplaySeconds));
    // The field gives its number when the focus leaves it.
    fProgram.X("xdotool key Tab");
    ASSERT_TRUE(WaitUntil(
        [&] {
            return ViewSettingIn(fProgram, kDialog, "default_replay_duration", "text") ==
                   std::to_string(kReplaySeconds);
        },
        20))
        << "the replay length field reads "
        << ViewSettingIn(fProgram, kDialog, "default_replay_duration", "text");
    fProgram.Screenshot(dialog, fDir / "replay_settings.png");
    ASSERT_NO_FATAL_FAILURE(clickIn("instant_replay_ok"));
    ASSERT_TRUE(WaitUntil([&] { return WindowIndex(fProgram, kDialog) == 0; }, 30)) << "the dialog stayed";

    // Replay on: its recording begins in the videos folder.
    fs::path manifest;
    const auto recording = [&] {
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(fDir / "run", ignored))
            if (entry.path().filename() == "manifest.hreplay") manifest = entry.path();
        return !manifest.empty();
    };
    ASSERT_TRUE(ChooseMenuItem(fProgram, fWindow, "cmd_activate_replay", dimmed, recording))
        << "replay recorded nothing\n"
        << fProgram.Trace();
    const auto replayOn = AccountOf(fProgram.Pid());

    fProgram.ClickView(fWindow, "wb_save_to_disk");
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(Recording()) && fs::file_size(Recording()) > 0; }, 30))
        << "the recording did not begin";
    ASSERT_TRUE(ChooseTransition(0));
    ASSERT_TRUE(TakeOnlyShotLive(cells[shotA], shotA)) << "the clip did not go live";
    // The recording's first segment (30 s) closes; the replay then spans its end.
    ASSERT_TRUE(
        WaitUntil([&] { return ReadText(manifest).find("<segment id=\"1\"") != std::string::npos; }, 90))
        << "the replay recording's first segment did not close\n"
        << ReadText(manifest);
    LetRun(kReplaySeconds / 2);

    // The replay of the last four seconds comes into the preview; Go takes it live.
    const int shots = ShotCount();
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil(
        [&] {
            const Frame f = fProgram.ViewFrame("create_replay_shot");
            return !f.Empty();
        },
        30))
        << "no Create Replay button";
    fProgram.ClickView(fWindow, "create_replay_shot");
    int replay = 0;
    ASSERT_TRUE(WaitUntil([&] { return ShotCount() == shots + 1 && (replay = ShotInPreview()) != 0; }, 60))
        << "no replay shot came into the preview\n"
        << fProgram.Trace();
    fProgram.ClickView(fWindow, "gxm_go");
    ASSERT_TRUE(WaitUntil([&] { return ShotIs(replay, "live"); }, 20)) << "the replay did not go live";
    const double askedToLive =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    LetRun(1.5);
    fProgram.Screenshot(fWindow, fDir / "replay_live.png");
    LetRun(kReplaySeconds + 1);
    fProgram.ClickView(fWindow, "wb_save_to_disk");
    EXPECT_TRUE(RecordingClosed()) << "the recording was not closed";

    // The clip's frame in each picture of the recording: live, it counts up; the replay goes back
    // to the frame of four seconds before it was made and counts up for four seconds.
    const Decoded d = Decode(Recording());
    ASSERT_EQ(d.frames.size(), d.times.size());
    const std::vector<ClipFrame> shown = ClipFrames(d.frames, TheClips().framesA);
    size_t replayStart = 0;
    for (size_t i = 1; i < shown.size() && replayStart == 0; ++i)
        if (shown[i - 1].psnr >= kMinPsnr &&
            (shown[i].psnr < kMinPsnr || shown[i].index < shown[i - 1].index - 15))
            replayStart = i;
    ASSERT_GT(replayStart, 0u) << "the clip's pictures never went back to an earlier frame";
    const int liveLast = shown[replayStart - 1].index;
    size_t replayEnd = replayStart;
    while (replayEnd + 1 < shown.size() && shown[replayEnd + 1].psnr >= kMinPsnr &&
           shown[replayEnd + 1].index >= shown[replayEnd].index)
        ++replayEnd;
    const ClipFrame first = shown[replayStart], last = shown[replayEnd];
    const double from = d.times[replayStart], to = d.times[replayEnd];
    std::printf("replay: from %.2f s to %.2f s of the recording, clip frames %d to %d (PSNR %.1f and "
                "%.1f dB); the clip was at frame %d when it went; made and taken live within %.2f s\n",
                from, to, first.index, last.index, first.psnr, last.psnr, liveLast, askedToLive);
    EXPECT_GE(first.psnr, kMinPsnr) << "the replay's first picture is not the clip's (mean luma "
                                    << Mean(d.frames[replayStart]) << ")";
    WriteLumaPng(d.frames[std::min(replayStart + 30, d.frames.size() - 1)], fDir / "replay_recorded.png");
    // It plays the four seconds before it was made: it begins four seconds of the clip before the
    // frame shown when Create Replay was clicked, which came between the go and the last frame
    // before the replay.
    EXPECT_NEAR(to - from, kReplaySeconds, 0.5) << "the replay's length in the recording";
    const int made = int(30 * (askedToLive + 0.5));
    EXPECT_LE(first.index, liveLast - 30 * kReplaySeconds + 15) << "the replay began too late";
    EXPECT_GE(first.index, liveLast - made - 30 * kReplaySeconds - 15) << "the replay began too early";
    EXPECT_LE(last.index, liveLast) << "the replay showed frames after it was made";

    // Its sound is the clip's tone, as loud as it was live.
    const std::vector<int> windows = ToneWindows(d.audio, kToneA, kToneB);
    int toned = 0, all = 0;
    for (int w = int((from - d.audioStart) * 10) + 1;
         w < int((to - d.audioStart) * 10) && w < int(windows.size()); ++w, ++all)
        toned += windows[size_t(w)] == kToneA;
    const double replayLevel = LevelDb(d, from + 0.2, to - 0.2);
    const double liveLevel = LevelDb(d, from - 2.2, from - 0.2);
    // A program kept from its processors records its replay with gaps in the sound: then the tone
    // must still fill most of the replay, and a window without it is not held against it.
    const double waited = WaitedShare(replayOn, AccountOf(fProgram.Pid()));
    const bool starved = waited > kStarvedShare;
    std::printf("replay: the tone sounds in %d of %d windows of 100 ms at %.1f dBFS (%.1f dBFS live); the "
                "program's threads waited for a processor %.0f %% of the time%s\n",
                toned, all, replayLevel, liveLevel, 100 * waited, starved ? ": gaps are not judged" : "");
    EXPECT_GT(all, 0);
    EXPECT_GE(toned, starved ? (3 * all) / 4 : all - 1) << "the replay's tone";
    EXPECT_NEAR(replayLevel, liveLevel, 3.0) << "the replay's sound level against the clip's live";
}

// ---- looping

// The longest run of silence (samples near zero) between two times, in milliseconds.
double LongestSilenceMs(const Decoded& d, double from, double to, double* at) {
    const long first = std::max(0L, long((from - d.audioStart) * kToneRate));
    const long last = std::min(long(d.audio.size()), long((to - d.audioStart) * kToneRate));
    long run = 0, longest = 0;
    for (long i = first; i < last; ++i) {
        // A tone of a few percent of full scale passes zero within a sample.
        run = std::abs(int(d.audio[size_t(i)])) < 100 ? run + 1 : 0;
        if (run > longest) {
            longest = run;
            if (at) *at = d.audioStart + double(i - run + 1) / kToneRate;
        }
    }
    return 1000.0 * double(longest) / kToneRate;
}

// A clip of two seconds with a steady tone, set to loop in its shot editor and taken live, plays
// on as one: the recording of the programme holds its tone without a silent run across several
// loop points, and its pictures go from the clip's last frame to its first, each once.
TEST_F(LiveShowTest, ALoopingClipPlaysOnWithoutAGap) {
    constexpr int kClipSeconds = 2;
    const fs::path clip = fDir / "loop.mp4";
    ASSERT_EQ(MakeClip(clip, "testsrc2", kToneA, kClipSeconds), "");
    const std::vector<Luma> frames = Decode(clip).frames;
    ASSERT_EQ(frames.size(), size_t(30 * kClipSeconds));
    ASSERT_NO_FATAL_FAILURE(StartShow("rtmp://127.0.0.1:9/unused"));
    ASSERT_NO_FATAL_FAILURE(DragIntoBin({clip}));
    int shot = 0;
    ASSERT_TRUE(WaitUntil([&] { return (shot = ShotNamed("loop.mp4")) != 0; }, 180));
    std::map<int, std::pair<int, int>> cells;
    ASSERT_TRUE(WaitUntil([&] { return (cells = ShotCells()).count(shot) != 0; }, 30));

    // The shot editor opens on a double click; its Time tab's playback action becomes Loop.
    fProgram.X("xdotool mousemove --window " + fWindow + " " + std::to_string(cells[shot].first) + " " +
               std::to_string(cells[shot].second) + " click --repeat 2 1");
    const std::string editor = fProgram.Window("^Shot Editor");
    ASSERT_FALSE(editor.empty()) << "a double click on the shot opened no editor";
    std::string title = fProgram.X("xdotool getwindowname " + editor);
    title = title.substr(0, title.find('\n'));
    ASSERT_TRUE(WaitUntil([&] { return WindowIndex(fProgram, title) != 0; }, 30)) << title;
    // A click in the view, or on its first row of 28 pixels.
    const auto clickIn = [&](const std::string& view, bool firstRow = false) {
        Frame f;
        ASSERT_TRUE(WaitUntil([&] { return !(f = ViewFrameIn(fProgram, title, view)).Empty(); }, 30))
            << view << " has no frame";
        if (firstRow) f.bottom = f.top + 27;
        const Frame root = ViewFrameIn(fProgram, title, "gxseWindow");
        const std::string geometry = fProgram.X("xdotool getwindowgeometry --shell " + editor);
        const size_t h = geometry.find("HEIGHT=");
        const int top = h == std::string::npos || root.Empty()
                            ? 0
                            : std::max(0, std::atoi(geometry.c_str() + h + 7) - (root.bottom - root.top + 1));
        fProgram.Click(editor, f.CentreX(), f.CentreY() + top);
    };
    // The shot's layer chosen in the list, then the Time tab.
    const auto timeTab = [&] { return !ViewFrameIn(fProgram, title, "gxse_playback_action").Empty(); };
    for (int attempt = 0; attempt < 3 && !timeTab(); ++attempt) {
        ASSERT_NO_FATAL_FAILURE(clickIn("gxse_layer_list", true));
        ASSERT_NO_FATAL_FAILURE(clickIn("header_btn_audio"));
        WaitUntil(timeTab, 20);
    }
    fProgram.Screenshot(editor, fDir / "loop_editor_time.png");
    ASSERT_TRUE(timeTab()) << "the Time tab did not show";
    const auto looping = [&] {
        return ViewSettingIn(fProgram, title, "gxse_playback_action", "selected") == "0";
    };
    // Loop is chosen by its title in the popup's list, whatever its place (the letter finds it).
    bool chosen = false;
    for (int attempt = 0; attempt < 3 && !chosen; ++attempt) {
        const std::set<std::string> before = Windows(fProgram);
        ASSERT_NO_FATAL_FAILURE(clickIn("gxse_playback_action"));
        std::string list;
        WaitUntil(
            [&] {
                // A popup's list is a window of its own.
                for (const std::string& id : Windows(fProgram))
                    if (!before.count(id) && id != editor) list = id;
                return !list.empty();
            },
            20);
        if (list.empty()) continue;
        fProgram.X("xdotool key --delay 150 L Return");
        chosen = WaitUntil([&] { return Windows(fProgram).count(list) == 0; }, 20);
        if (!chosen) fProgram.X("xdotool key Escape");
    }
    ASSERT_TRUE(chosen) << "the playback action's list did not take Loop";
    // What the popup shows is what the shot does: the first action stored is the loop.
    WaitUntil(looping, 20);
    fProgram.Screenshot(editor, fDir / "loop_editor.png");
    ASSERT_TRUE(looping()) << "the playback action reads "
                           << ViewSettingIn(fProgram, title, "gxse_playback_action", "selected");
    fProgram.X("xdotool windowactivate --sync " + editor + " key alt+F4");
    ASSERT_TRUE(WaitUntil([&] { return WindowIndex(fProgram, title) == 0; }, 30)) << "the editor stayed open";

    // Live for several loops, recorded.
    fProgram.ClickView(fWindow, "wb_save_to_disk");
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(Recording()) && fs::file_size(Recording()) > 0; }, 30))
        << "the recording did not begin";
    ASSERT_TRUE(ChooseTransition(0));
    ASSERT_TRUE(TakeOnlyShotLive(cells[shot], shot)) << "the looping clip did not go live";
    const CpuAccount liveStart = AccountOf(fProgram.Pid());
    LetRun(4 * kClipSeconds + 1);
    const double waited = WaitedShare(liveStart, AccountOf(fProgram.Pid()));
    fProgram.ClickView(fWindow, "wb_save_to_disk");
    EXPECT_TRUE(RecordingClosed()) << "the recording was not closed";

    const Decoded d = Decode(Recording());
    ASSERT_EQ(d.frames.size(), d.times.size());
    const std::vector<ClipFrame> shown = ClipFrames(d.frames, frames);
    // The looped part: from the clip's first picture to its last one in the recording.
    size_t begin = 0, end = 0;
    for (size_t i = 0; i < shown.size(); ++i)
        if (shown[i].psnr >= kMinPsnr) {
            if (begin == 0) begin = i;
            end = i;
        }
    ASSERT_GT(end, begin);
    std::vector<size_t> wraps;
    int repeatedAtLoop = 0, missedAtLoop = 0;
    for (size_t i = begin + 1; i <= end; ++i) {
        if (shown[i].index >= shown[i - 1].index - 30) continue;
        wraps.push_back(i);
        // The last frame once, then the first one.
        size_t k = i - 1;
        int lastShown = 0;
        while (k > begin && shown[k].index == shown[i - 1].index) {
            ++lastShown;
            --k;
        }
        repeatedAtLoop +=
            std::max(0, lastShown - 1) + std::max(0, 30 * kClipSeconds - 1 - shown[i - 1].index);
        missedAtLoop += shown[i].index;
        std::printf("loop point at %.3f s of the recording: frame %d shown %d times, then frame %d\n",
                    d.times[i], shown[i - 1].index, lastShown, shown[i].index);
    }
    EXPECT_GE(wraps.size(), 3u) << "the clip did not loop in the recording";
    const double from = d.times[begin] + 0.3, to = d.times[end] - 0.3;
    double at = 0;
    const double silence = LongestSilenceMs(d, from, to, &at);
    const bool starved = waited > kStarvedShare;
    std::printf(
        "looping: %zu loop points; the longest silence from %.2f s to %.2f s lasts %.1f ms (at %.3f s); "
        "the program's threads waited for a processor %.0f %% of the time%s\n",
        wraps.size(), from, to, silence, at, 100 * waited,
        starved ? ": frame pacing and silences are not judged" : "");
    if (!starved) {
        EXPECT_LT(silence, 2.0) << "a silent run at " << at << " s";
        EXPECT_EQ(repeatedAtLoop, 0) << "pictures shown again or skipped before the loop points";
        EXPECT_EQ(missedAtLoop, 0) << "first pictures of the clip skipped after the loop points";
    }
}

// A title as a producer puts one on air: the first bin's "+" cell adds a
// title shot, its editor's first line is typed into, and the shot is taken
// live while the programme is recorded. The recording's pictures show the
// typed line where the title's template puts it, which was not there before.
TEST_F(LiveShowTest, ATitleTypedInItsEditorGoesOnAirAndIntoTheRecording) {
    // Nothing is streamed: the stream's address leads nowhere.
    ASSERT_NO_FATAL_FAILURE(
        StartShow("rtmp://127.0.0.1:" + std::to_string(halvane_test::FreeLoopbackPort()) + "/live"));
    fProgram.ClickView(fWindow, "wb_save_to_disk");
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(Recording()) && fs::file_size(Recording()) > 0; }, 30))
        << "the recording did not begin\n"
        << fProgram.Trace();

    // "+" is the last thing the first bin draws; its popup's first item adds a title shot.
    const int before = ShotCount();
    const BinPicture bin = Bin();
    ASSERT_FALSE(bin.grey.empty()) << "the first bin is not drawn";
    const std::vector<std::pair<int, int>> runs = bin.Runs();
    ASSERT_FALSE(runs.empty());
    int plusTop = bin.height, plusBottom = -1;
    for (int y = 0; y < bin.height; ++y)
        for (int x = runs.back().first; x <= runs.back().second; ++x)
            if (bin.Content(x, y)) {
                plusTop = std::min(plusTop, y);
                plusBottom = std::max(plusBottom, y);
            }
    const int plusX = bin.frame.left + (runs.back().first + runs.back().second) / 2;
    const int plusY = bin.top + bin.frame.top + (plusTop + plusBottom) / 2;
    const auto onDisplay = [&](const std::string& command) { return fProgram.X(command); };
    const auto windows = [&] {
        const std::string ids =
            fProgram.X("xdotool search --onlyvisible --pid " + std::to_string(fProgram.Pid()));
        std::set<std::string> out;
        std::istringstream in(ids);
        for (std::string id; std::getline(in, id);)
            if (!id.empty()) out.insert(id);
        return out;
    };
    std::string menu;
    for (int click = 0; click < 3 && menu.empty(); ++click) {
        const std::set<std::string> shown = windows();
        fProgram.Click(fWindow, plusX, plusY);
        WaitUntil(
            [&] {
                for (const std::string& id : windows())
                    if (!shown.count(id)) menu = id;
                return !menu.empty();
            },
            20);
    }
    ASSERT_FALSE(menu.empty()) << "the \"+\" cell opened no popup";
    ASSERT_TRUE(halvane_test::SendMenuKeys(onDisplay, menu, "Down Return")) << "the popup took no keys";
    int title = 0;
    ASSERT_TRUE(
        WaitUntil([&] { return ShotCount() == before + 1 && (title = ShotNamed("Lower Third")) != 0; }, 60))
        << "no title shot was added (" << ShotCount() << " shots)";

    // Its editor, from a double click on its cell.
    std::map<int, std::pair<int, int>> cells;
    ASSERT_TRUE(WaitUntil([&] { return (cells = ShotCells()).count(title) != 0; }, 30))
        << "the title shot has no cell";
    const std::string editorTitle = "Shot Editor: Lower Third";
    std::string editor;
    for (int attempt = 0; attempt < 3 && editor.empty(); ++attempt) {
        fProgram.X("xdotool windowactivate --sync " + fWindow + " mousemove --window " + fWindow + " " +
                   std::to_string(cells[title].first) + " " + std::to_string(cells[title].second) +
                   " click --repeat 2 --delay 90 1");
        editor = fProgram.Window("^" + editorTitle + "$", 30);
    }
    ASSERT_FALSE(editor.empty()) << "the title shot's editor did not open";
    // The editor's views, asked of its window.
    int index = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (int i = 1; i <= 8 && index == 0; ++i)
                if (fProgram.Send("core getd window:" + std::to_string(i) + "/prop:pnam")["result"] ==
                    editorTitle)
                    index = i;
            return index != 0;
        },
        30));
    const auto setting = [&](const std::string& view, const std::string& name) {
        auto answer = fProgram.Send("core getd 'window:" + std::to_string(index) + "/view:name=" + view +
                                    "/setting:" + name + "'");
        return answer["status"] == "0" ? answer["result"] : std::string();
    };
    const auto frame = [&](const std::string& view) {
        Frame f;
        std::sscanf(setting(view, "frame").c_str(), "%d%*[^0-9-]%d%*[^0-9-]%d%*[^0-9-]%d", &f.left, &f.top,
                    &f.right, &f.bottom);
        return f;
    };
    const auto clickView = [&](const std::string& view) {
        Frame f, root;
        WaitUntil([&] { return !(f = frame(view)).Empty() && !(root = frame("gxseWindow")).Empty(); }, 30);
        const std::string geometry = fProgram.X("xdotool getwindowgeometry --shell " + editor);
        const size_t at = geometry.find("HEIGHT=");
        const int top = at == std::string::npos
                            ? 0
                            : std::max(0, std::atoi(geometry.c_str() + at + 7) - (root.bottom - root.top));
        fProgram.Click(editor, f.CentreX(), f.CentreY() + top);
    };
    clickView("header_btn_text");
    ASSERT_TRUE(WaitUntil([&] { return !setting("gxse_veil_text_1", "text").empty(); }, 30))
        << "the text tab shows no first line";
    clickView("gxse_veil_text_1");
    fProgram.Key(editor, "ctrl+a");
    fProgram.X("xdotool type --delay 40 'ADA LOVELACE'");
    ASSERT_TRUE(WaitUntil([&] { return setting("gxse_veil_text_1", "text") == "ADA LOVELACE"; }, 30))
        << "the first line holds \"" << setting("gxse_veil_text_1", "text") << "\"";
    fProgram.Screenshot({}, fDir / "title_typed.png");
    // The editor goes; the title stays the shot's.
    fProgram.Key(editor, "ctrl+w");
    ASSERT_TRUE(WaitUntil([&] { return fProgram.Window("^" + editorTitle + "$", 1).empty(); }, 60))
        << "the editor did not close";

    // In preview by a click on its cell, live by Go.
    fProgram.Click(fWindow, cells[title].first, cells[title].second);
    ASSERT_TRUE(WaitUntil([&] { return ShotIs(title, "prev"); }, 30))
        << "the title shot did not go to preview";
    fProgram.ClickView(fWindow, "gxm_go");
    ASSERT_TRUE(WaitUntil([&] { return ShotIs(title, "live"); }, 30)) << "the title shot did not go live";
    LetRun(3);
    fProgram.Screenshot({}, fDir / "title_on_air.png");
    fProgram.ClickView(fWindow, "wb_save_to_disk");
    ASSERT_TRUE(RecordingClosed()) << "the recording was not closed";

    // The title's first line lies in rows 566 to 625 and columns 60 to 1219 of the 1280 x 720 programme:
    // its bright pixels, in the first picture recorded (the opening title's dark ground there) and in the
    // last.
    const Decoded recorded = Decode(Recording());
    ASSERT_GE(recorded.frames.size(), 30u) << "less than a second was recorded";
    const auto bright = [](const Luma& picture) {
        int n = 0;
        for (int y = kLumaHeight * 566 / 720; y <= kLumaHeight * 625 / 720; ++y)
            for (int x = kLumaWidth * 60 / 1280; x <= kLumaWidth * 1219 / 1280; ++x)
                n += picture[size_t(y) * kLumaWidth + size_t(x)] > 160;
        return n;
    };
    const Luma& first = recorded.frames.front();
    const Luma& last = recorded.frames.back();
    WriteLumaPng(first, fDir / "recording_before_title.png");
    WriteLumaPng(last, fDir / "recording_title.png");
    const int without = bright(first), with = bright(last);
    std::printf("bright pixels of the title's first line: %d before it went live, %d on air\n", without,
                with);
    EXPECT_LT(without, 10) << "the line's place was not dark before the title";
    // Twelve letters ten rows high leave well over a hundred bright pixels at this size.
    EXPECT_GT(with, 100) << "the recording does not show the typed line";
    EXPECT_TRUE(fProgram.Running());
}

// A picture in picture as a producer makes one: the colour bars' clip live on the second layer,
// the other clip's shot opened in its editor, where on the position tab its picture is dragged
// with Control held to half its size, dragged into the top left quarter, and its transparency
// slider drawn to the middle; taken live on the first layer, the programme shows it there, half
// see-through, over the bars.
TEST_F(LiveShowTest, APictureInPictureMadeInTheShotEditorGoesLiveWhereItWasPut) {
    ASSERT_NO_FATAL_FAILURE(
        StartShow("rtmp://127.0.0.1:" + std::to_string(halvane_test::FreeLoopbackPort()) + "/live"));
    // The window made as large as the screen shows the second bin beside the first.
    Frame area, bin;
    const auto binShows = [&] {
        area = fProgram.ViewFrame("bin_scrollview"), bin = fProgram.ViewFrame("gxm_gridflow_1");
        return !area.Empty() && !bin.Empty() && bin.bottom <= area.bottom;
    };
    ASSERT_TRUE(fProgram.Place(fWindow, 0, 0, 1560, 960, binShows) ||
                (fProgram.Screenshot({}, fDir / "bins_resized.png") && false))
        << "the second bin does not show in the larger window: the bins end at " << area.bottom
        << ", the second bin at " << bin.bottom << "; the window: "
        << fProgram.X("xdotool getwindowgeometry " + fWindow) << "; main_gui "
        << fProgram.ViewSetting("main_gui", "frame");
    ASSERT_NO_FATAL_FAILURE(DragIntoBin({TheClips().b}, 1));
    ASSERT_NO_FATAL_FAILURE(DragIntoBin({TheClips().a}, 0));
    int back = 0, front = 0;
    ASSERT_TRUE(WaitUntil(
        [&] { return (back = ShotNamed("smptehdbars.mp4", 1)) && (front = ShotNamed("testsrc2.mp4", 0)); },
        180) || (fProgram.Screenshot({}, fDir / "bins_dropped.png") && false))
        << "the dropped clips made no shots on their layers (" << ShotCount(0) << " and " << ShotCount(1)
        << "; the first layer's first \"" << fProgram.Send("core getd " + Layer(0) + "/obj:hSht:indx:long:1/prop:pnam")["result"] << "\")";
    std::map<int, std::pair<int, int>> backCells, frontCells;
    ASSERT_TRUE(WaitUntil([&] { return (backCells = ShotCells(1)).count(back) != 0; }, 30));
    ASSERT_TRUE(WaitUntil([&] { return (frontCells = ShotCells(0)).count(front) != 0; }, 30));

    fProgram.ClickView(fWindow, "wb_save_to_disk");
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(Recording()) && fs::file_size(Recording()) > 0; }, 30))
        << "the recording did not begin\n"
        << fProgram.Trace();
    fProgram.Click(fWindow, backCells[back].first, backCells[back].second);
    ASSERT_TRUE(TakeOnlyShotLive(backCells[back], back, 1)) << "the bars did not go live on the second layer";

    // The front clip's editor, from a double click on its cell.
    const std::string editorTitle = "Shot Editor: testsrc2.mp4";
    std::string editor;
    for (int attempt = 0; attempt < 3 && editor.empty(); ++attempt) {
        fProgram.X("xdotool windowactivate --sync " + fWindow + " mousemove --window " + fWindow + " " +
                   std::to_string(frontCells[front].first) + " " + std::to_string(frontCells[front].second) +
                   " click --repeat 2 --delay 90 1");
        editor = fProgram.Window("^" + editorTitle + "$", 30);
    }
    ASSERT_FALSE(editor.empty()) << "the shot's editor did not open";
    fProgram.X("xdotool windowmove --sync " + editor + " 0 0");
    int index = 0;
    ASSERT_TRUE(WaitUntil([&] { return (index = WindowIndex(fProgram, editorTitle)) != 0; }, 30));
    const auto setting = [&](const std::string& view, const std::string& name) {
        return ViewSettingIn(fProgram, editorTitle, view, name);
    };
    const auto frame = [&](const std::string& view) { return ViewFrameIn(fProgram, editorTitle, view); };
    // The offset of the editor's root view in its X window.
    const auto top = [&] {
        const Frame root = frame("gxseWindow");
        const std::string geometry = fProgram.X("xdotool getwindowgeometry --shell " + editor);
        const size_t at = geometry.find("HEIGHT=");
        return at == std::string::npos || root.Empty()
                   ? 0
                   : std::max(0, std::atoi(geometry.c_str() + at + 7) - (root.bottom - root.top));
    };
    const auto clickView = [&](const std::string& view) {
        Frame f;
        ASSERT_TRUE(WaitUntil([&] { return !(f = frame(view)).Empty(); }, 30)) << view << " has no frame";
        fProgram.Click(editor, f.CentreX(), f.CentreY() + top());
    };
    ASSERT_NO_FATAL_FAILURE(clickView("header_btn_position"));
    ASSERT_TRUE(WaitUntil([&] { return !frame("position_transparency").Empty(); }, 30))
        << "the position tab shows no transparency slider";

    // The editor's preview, as it draws the shot now.
    Frame preview;
    ASSERT_TRUE(WaitUntil([&] { return !(preview = frame("preview_video_view")).Empty(); }, 30));
    const int previewTop = top();
    const auto previewPicture = [&](const char* name) {
        const fs::path png = fDir / name;
        Frame onScreen = preview;
        onScreen.top += previewTop;
        onScreen.bottom += previewTop;
        return fProgram.Screenshot(editor, png) ? Program::Region(png, onScreen) : Luma{};
    };
    const auto changedFrom = [](const Luma& a, const Luma& b) {
        if (a.size() != b.size() || a.empty()) return false;
        size_t changed = 0;
        for (size_t i = 0; i < a.size(); ++i)
            changed += std::abs(int(a[i]) - int(b[i])) > 40;
        return changed > a.size() / 10;
    };
    const int w = preview.right - preview.left + 1, h = preview.bottom - preview.top + 1;
    const int cx = preview.CentreX(), cy = preview.CentreY() + previewTop;
    // A drag in the preview in small steps, the modifier held from before the press to after the release.
    // With the modifier, the program is held still from the press until the key is up, as a busy program
    // is: it handles the whole drag after the key went up, and the drag is still the modifier's.
    const auto drag = [&](int dx, int dy, const std::string& modifier) {
        fProgram.X("xdotool windowactivate --sync " + editor + " mousemove --window " + editor + " " +
                   std::to_string(cx) + " " + std::to_string(cy));
        std::string steps = "xdotool";
        if (!modifier.empty()) steps += " keydown " + modifier;
        steps += " mousedown 1 sleep 0.1";
        for (int i = 1; i <= 8; ++i)
            steps += " mousemove --window " + editor + " " + std::to_string(cx + dx * i / 8) + " " +
                     std::to_string(cy + dy * i / 8) + " sleep 0.05";
        steps += " mouseup 1";
        if (!modifier.empty()) steps += " keyup " + modifier;
        const bool held = !modifier.empty() && kill(fProgram.Pid(), SIGSTOP) == 0;
        fProgram.X(steps);
        if (held) kill(fProgram.Pid(), SIGCONT);
    };
    const Luma full = previewPicture("editor_full.png");
    ASSERT_FALSE(full.empty()) << "no screenshot of the editor's preview";
    // Control scales: up by a ninth and a half of the view's height halves the picture.
    drag(0, -int(std::lround(h / 9.6)), "ctrl");
    Luma halved;
    EXPECT_TRUE(
        WaitUntil([&] { return changedFrom(halved = previewPicture("editor_halved.png"), full); }, 30))
        << "the preview did not change as the picture was scaled";
    // A plain drag moves it: a quarter of the view left and up puts its centre in the top left quarter's.
    drag(-w / 4, -h / 4, "");
    EXPECT_TRUE(WaitUntil([&] { return changedFrom(previewPicture("editor_moved.png"), halved); }, 30))
        << "the preview did not change as the picture was moved";

    // The transparency slider's knob, at its right end (opaque), drawn to the middle.
    const Frame slider = frame("position_transparency");
    ASSERT_FALSE(slider.Empty());
    const int sliderY = slider.CentreY() + top();
    fProgram.X("xdotool windowactivate --sync " + editor + " mousemove --window " + editor + " " +
               std::to_string(slider.right - 4) + " " + std::to_string(sliderY) + " mousedown 1 sleep 0.1" +
               " mousemove --window " + editor + " " + std::to_string(slider.right - 20) + " " +
               std::to_string(sliderY) + " sleep 0.1 mousemove --window " + editor + " " +
               std::to_string(slider.CentreX()) + " " + std::to_string(sliderY) + " sleep 0.1 mouseup 1");
    double opacity = 1;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::string text = setting("position_trans_text", "title");
            opacity = std::atof(text.c_str()) / 100;
            return !text.empty() && opacity > 0.3 && opacity < 0.7;
        },
        30))
        << "the transparency reads \"" << setting("position_trans_text", "title") << "\"";
    fProgram.Screenshot({}, fDir / "editor_pip.png");
    fProgram.Key(editor, "ctrl+w");
    ASSERT_TRUE(WaitUntil([&] { return fProgram.Window("^" + editorTitle + "$", 1).empty(); }, 60))
        << "the editor did not close";

    fProgram.Click(fWindow, frontCells[front].first, frontCells[front].second);
    ASSERT_TRUE(TakeOnlyShotLive(frontCells[front], front, 0)) << "the picture in picture did not go live";
    ASSERT_TRUE(ShotIs(back, "live", 1)) << "the bars left the second layer";
    LetRun(3);
    fProgram.Screenshot({}, fDir / "pip_on_air.png");
    fProgram.ClickView(fWindow, "wb_save_to_disk");
    ASSERT_TRUE(RecordingClosed()) << "the recording was not closed";

    ASSERT_NO_FATAL_FAILURE(CheckPictureInPicture(Recording(), opacity, "recording_pip.png"));
    EXPECT_TRUE(fProgram.Running());

    // Saved, quit, started again and opened: the two shots are on air again, as they were when
    // saved, and make the same picture.
    ASSERT_NO_FATAL_FAILURE(SaveQuitAndReopen());
    const bool shows = fProgram.Place(fWindow, 0, 0, 1560, 960, binShows);
    fProgram.Screenshot({}, fDir / "reopened.png");
    ASSERT_TRUE(shows) << "the bins end at " << area.bottom << ", the second bin at " << bin.bottom << "; "
                          << fProgram.Send("core getd window:1/prop:pnam")["result"] << " in front";
    ASSERT_EQ(ShotNamed("smptehdbars.mp4", 1), back) << "the bars' shot is not on the second layer";
    ASSERT_EQ(ShotNamed("testsrc2.mp4", 0), front) << "the small picture's shot is not on the first layer";
    // What was on air when the document was saved goes on air again once the opened document's media
    // are ready.
    EXPECT_TRUE(WaitUntil([&] { return ShotIs(back, "live", 1); }, 30)) << "the bars' shot is not live again";
    EXPECT_TRUE(WaitUntil([&] { return ShotIs(front, "live", 0); }, 30))
        << "the small picture's shot is not live again";
    fProgram.ClickView(fWindow, "wb_save_to_disk");
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(Recording()) && fs::file_size(Recording()) > 0; }, 30))
        << "the reopened document's recording did not begin";
    LetRun(3);
    fProgram.ClickView(fWindow, "wb_save_to_disk");
    ASSERT_TRUE(RecordingClosed()) << "the second recording was not closed";
    ASSERT_NO_FATAL_FAILURE(CheckPictureInPicture(Recording(), opacity, "reopened_pip.png"));
    EXPECT_TRUE(fProgram.Running());
}

// The audio panel as a producer uses it while recording: the strip of the live clip's sound has
// its volume slider set lower, then its mute button pressed. The recording's sound is as loud as
// the clip's at first, then clearly quieter but still there, then silent.
TEST_F(LiveShowTest, TheAudioPanelLowersAndMutesTheLiveClipInTheRecording) {
    ASSERT_NO_FATAL_FAILURE(
        StartShow("rtmp://127.0.0.1:" + std::to_string(halvane_test::FreeLoopbackPort()) + "/live"));
    ASSERT_NO_FATAL_FAILURE(DragIntoBin({TheClips().a}));
    int shot = 0;
    ASSERT_TRUE(WaitUntil([&] { return (shot = ShotNamed("testsrc2.mp4")) != 0; }, 180));
    std::map<int, std::pair<int, int>> cells;
    ASSERT_TRUE(WaitUntil([&] { return (cells = ShotCells()).count(shot) != 0; }, 30));
    fProgram.ClickView(fWindow, "wb_save_to_disk");
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(Recording()) && fs::file_size(Recording()) > 0; }, 30))
        << "the recording did not begin";
    ASSERT_TRUE(TakeOnlyShotLive(cells[shot], shot)) << "the clip did not go live";

    // Window > Audio Inspector.
    ASSERT_TRUE(ChooseFromMenu("cmd_open_audio_inspector", [&] {
        return !fProgram.Window("^Audio$", 1).empty();
    })) << "the audio panel did not open";
    const std::string panel = fProgram.Window("^Audio$");
    ASSERT_FALSE(panel.empty()) << "the audio panel did not open";
    fProgram.X("xdotool windowmove --sync " + panel + " 0 0");
    Frame slider, mute;
    ASSERT_TRUE(WaitUntil(
        [&] {
            slider = ViewFrameIn(fProgram, "Audio", "meter_slider");
            mute = ViewFrameIn(fProgram, "Audio", "meter_mute");
            return !slider.Empty() && !mute.Empty();
        },
        30))
        << "the panel shows no strip for the live clip";
    // The offset of the panel's root view in its X window.
    const auto top = [&] {
        const Frame root = ViewFrameIn(fProgram, "Audio", "audio_inspector");
        const std::string geometry = fProgram.X("xdotool getwindowgeometry --shell " + panel);
        const size_t at = geometry.find("HEIGHT=");
        return at == std::string::npos || root.Empty()
                   ? 0
                   : std::max(0, std::atoi(geometry.c_str() + at + 7) - (root.bottom - root.top));
    };
    LetRun(2.5);
    // The middle button sets a slider where it is pressed: three quarters of the way down.
    const int y = slider.top + (slider.bottom - slider.top) * 3 / 4 + top();
    const std::string before = ViewSettingIn(fProgram, "Audio", "meter_slider", "value_decibel");
    fProgram.Click(panel, slider.CentreX(), y, 2);
    EXPECT_TRUE(WaitUntil(
        [&] { return ViewSettingIn(fProgram, "Audio", "meter_slider", "value_decibel") != before; }, 30))
        << "the volume slider did not move";
    fProgram.Screenshot({}, fDir / "audio_lowered.png");
    LetRun(2.5);
    const std::string unmuted = ViewSettingIn(fProgram, "Audio", "meter_mute", "value");
    fProgram.Click(panel, mute.CentreX(), mute.CentreY() + top());
    EXPECT_TRUE(
        WaitUntil([&] { return ViewSettingIn(fProgram, "Audio", "meter_mute", "value") != unmuted; }, 30))
        << "the mute button at (" << mute.left << ", " << mute.top << ") - (" << mute.right << ", "
        << mute.bottom << "), " << top() << " below the window's top, did not go down (" << unmuted
        << "); the slider at (" << slider.left << ", " << slider.top << ") - (" << slider.right << ", "
        << slider.bottom << ")";
    fProgram.Screenshot({}, fDir / "audio_muted.png");
    LetRun(2.5);
    fProgram.ClickView(fWindow, "wb_save_to_disk");
    ASSERT_TRUE(RecordingClosed()) << "the recording was not closed";

    // The level of each 100 ms, then its runs of steady level (within 2 dB) of half a second or more.
    const Decoded d = Decode(Recording());
    std::vector<double> levels;
    for (double t = d.audioStart; t + 0.1 <= d.audioStart + double(d.audio.size()) / kToneRate; t += 0.1)
        levels.push_back(LevelDb(d, t, t + 0.1));
    struct Run {
        double level;
        size_t length;
    };
    std::vector<Run> runs;
    for (double level : levels) {
        const double floor = std::max(level, -90.0);
        if (!runs.empty() && std::fabs(runs.back().level - floor) < 2)
            ++runs.back().length;
        else
            runs.push_back({floor, 1});
    }
    std::erase_if(runs, [](const Run& r) { return r.length < 5; });
    std::string profile;
    for (const Run& r : runs)
        profile += std::to_string(int(std::lround(r.level))) + " dB for " + std::to_string(r.length) + "; ";
    std::printf("the recording's sound: %s\n", profile.c_str());
    // Runs of the clip's tone come first; the last is silence; one clearly quieter run lies between.
    ASSERT_GE(runs.size(), 3u) << profile;
    const double full = runs.front().level;
    EXPECT_GT(full, -30) << "the clip's tone is not in the recording: " << profile;
    EXPECT_LT(runs.back().level, -70) << "the muted clip still sounds: " << profile;
    bool lowered = false;
    for (size_t i = 1; i + 1 < runs.size(); ++i)
        lowered = lowered || (runs[i].level < full - 6 && runs[i].level > -70);
    EXPECT_TRUE(lowered) << "no quieter sound between the full tone and silence: " << profile;
    EXPECT_TRUE(fProgram.Running());

    // Saved, quit, started again and opened: the strip shows the volume and the mute as they were
    // set, and the clip, on air again, stays silent in a new recording.
    const std::string lowered_dB = ViewSettingIn(fProgram, "Audio", "meter_slider", "value_decibel");
    ASSERT_NO_FATAL_FAILURE(SaveQuitAndReopen());
    ASSERT_TRUE(WaitUntil([&] { return ShotIs(shot, "live"); }, 30)) << "the clip is not on air again";
    ASSERT_TRUE(ChooseFromMenu("cmd_open_audio_inspector", [&] {
        return !fProgram.Window("^Audio$", 1).empty();
    })) << "the audio panel did not open again";
    EXPECT_TRUE(WaitUntil(
        [&] {
            return ViewSettingIn(fProgram, "Audio", "meter_slider", "value_decibel") == lowered_dB &&
                   ViewSettingIn(fProgram, "Audio", "meter_mute", "value") == "1";
        },
        30))
        << "the strip shows " << ViewSettingIn(fProgram, "Audio", "meter_slider", "value_decibel")
        << " dB (set " << lowered_dB << "), mute " << ViewSettingIn(fProgram, "Audio", "meter_mute", "value");
    // The recording's button, asked of the document's window by its title (the panel, opened first
    // at the start, comes before it in the program's window order).
    const auto clickRecord = [&] {
        const Frame button = ViewFrameIn(fProgram, "liveshow", "wb_save_to_disk");
        const Frame root = ViewFrameIn(fProgram, "liveshow", "main_gui");
        const std::string geometry = fProgram.X("xdotool getwindowgeometry --shell " + fWindow);
        const size_t at = geometry.find("HEIGHT=");
        const int top = at == std::string::npos || root.Empty()
                            ? 0
                            : std::max(0, std::atoi(geometry.c_str() + at + 7) - (root.bottom - root.top));
        fProgram.Click(fWindow, button.CentreX(), button.CentreY() + top);
    };
    clickRecord();
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(Recording()) && fs::file_size(Recording()) > 0; }, 30))
        << "the reopened document's recording did not begin";
    LetRun(2.5);
    clickRecord();
    ASSERT_TRUE(RecordingClosed()) << "the second recording was not closed";
    const Decoded again = Decode(Recording());
    ASSERT_GT(again.audio.size(), size_t(kToneRate))
        << "the second recording holds less than a second of sound";
    const double level =
        LevelDb(again, again.audioStart, again.audioStart + double(again.audio.size()) / kToneRate);
    std::printf("the reopened document's recording: %.0f dB\n", level);
    EXPECT_LT(level, -70) << "the muted clip sounds after the document was opened again";
}

// The mean squared difference of two luma pictures.
double MeanSquaredDifference(const Luma& a, const Luma& b) {
    if (a.size() != b.size() || a.empty()) return -1;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return sum / double(a.size());
}

// The index of the item that runs the command in the submenu named so of the menu bar: -1 for none.
int SubmenuItem(const std::string& submenu, const std::string& command) {
    const fs::path resources = fs::path(HALVANE_BINARY_DIR) / "Halvane.app/Contents/Resources";
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(resources, ignored)) {
        if (entry.path().extension() != ".xml") continue;
        zRecord file;
        if (zXML::ParseFile(1, &file, entry.path().c_str()) != 0) continue;
        const zRecord* bar = zXPath::Exact(file, "/app/menus/*[@name='main_menubar']");
        if (!bar) continue;
        for (int m = 0; m < bar->ChildCount(); ++m)
            for (int k = 0; k < bar->Child(unsigned(m))->ChildCount(); ++k) {
                const zRecord* menu = bar->Child(unsigned(m))->Child(unsigned(k));
                if (std::string(menu->AsCString("name", "")) != submenu) continue;
                for (int i = 0; i < menu->ChildCount(); ++i)
                    if (std::string(menu->Child(unsigned(i))->AsCString("command", "")) == command) return i;
            }
    }
    return -1;
}

// A transition as a producer sets one up: the Smooth button chosen from the Switcher menu, the
// slowest speed chosen from its Transition Speed submenu, the second clip put in preview and taken
// live with Go while recording. The recording holds a mix of the two clips for about as long as
// that speed gives (four seconds; the program's own speed is one).
TEST_F(LiveShowTest, TheTransitionSpeedChosenFromTheMenuSetsHowLongTheGoMixesTheClips) {
    constexpr double kSlowest = 4.0;
    ASSERT_NO_FATAL_FAILURE(
        StartShow("rtmp://127.0.0.1:" + std::to_string(halvane_test::FreeLoopbackPort()) + "/live"));
    ASSERT_NO_FATAL_FAILURE(DragIntoBin({TheClips().a, TheClips().b}));
    int shotA = 0, shotB = 0;
    ASSERT_TRUE(WaitUntil(
        [&] { return (shotA = ShotNamed("testsrc2.mp4")) && (shotB = ShotNamed("smptehdbars.mp4")); }, 180));
    std::map<int, std::pair<int, int>> cells;
    ASSERT_TRUE(WaitUntil([&] { return (cells = ShotCells()).count(shotA) && cells.count(shotB); }, 30));
    fProgram.ClickView(fWindow, "wb_save_to_disk");
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(Recording()) && fs::file_size(Recording()) > 0; }, 30))
        << "the recording did not begin";
    ASSERT_TRUE(ChooseTransition(0)) << "the Cut button was not chosen";
    ASSERT_TRUE(TakeLive(cells[shotA], shotA)) << "the first clip did not go live";

    ASSERT_TRUE(ChooseTransition(1)) << "the Smooth button was not chosen";
    // Switcher > Transition Speed > Slowest: the submenu is the item before the transition editor's,
    // and opens on its first item.
    const std::vector<std::vector<std::string>> menus = MenuBar();
    const int slowest = SubmenuItem("menu_SwitchTransitionSpeed", "cmd_main_go_slowest");
    ASSERT_GE(slowest, 0);
    std::string keys;
    for (size_t m = 0; m < menus.size(); ++m)
        for (size_t i = 1; i < menus[m].size(); ++i)
            if (menus[m][i] == "cmd_edit_transitions") keys = WalkKeys(menus, m, i - 1, DimmedAtRest());
    ASSERT_FALSE(keys.empty()) << "no menu holds the transition editor's item";
    keys += " Right";
    for (int i = 0; i < slowest; ++i)
        keys += " Down";
    fProgram.Click(fWindow, 24, std::max(4, fProgram.ContentTop(fWindow) / 2));
    fProgram.X("xdotool key --delay 100" + keys + " Return");
    const size_t gosBefore = Count(fProgram.Trace(), "transition from media time ");
    ASSERT_TRUE(TakeLive(cells[shotB], shotB)) << "the second clip did not go live";
    LetRun(kSlowest + 2.5);
    fProgram.ClickView(fWindow, "wb_save_to_disk");
    ASSERT_TRUE(RecordingClosed()) << "the recording was not closed";
    const std::string trace = fProgram.Trace();
    EXPECT_GT(Count(trace, "transition from media time "), gosBefore);
    EXPECT_NE(trace.find(" for 4000000\n", trace.rfind("go asked at media time ")), std::string::npos)
        << "the go did not run for the slowest speed";

    // Each picture against the bars (which do not move): far from them while the first clip shows,
    // equal once the transition ended, and between the two while it mixes them.
    const Decoded d = Decode(Recording());
    const Luma& bars = TheClips().framesB.front();
    std::vector<double> differences;
    for (const Luma& f : d.frames)
        differences.push_back(MeanSquaredDifference(f, bars));
    ASSERT_GT(differences.size(), 60u);
    // The first clip's difference, from the first second recorded.
    std::vector<double> first(differences.begin(), differences.begin() + 30);
    std::sort(first.begin(), first.end());
    const double clipA = first[first.size() / 2];
    const double equal = 255.0 * 255.0 / std::pow(10.0, 38.0 / 10); // 38 dB
    int mixStart = -1, mixEnd = -1;
    for (size_t i = 30; i < differences.size() && mixEnd < 0; ++i) {
        if (mixStart < 0 && differences[i] < 0.6 * clipA) mixStart = int(i);
        if (mixStart >= 0 && differences[i] < equal) mixEnd = int(i);
    }
    ASSERT_GE(mixStart, 0) << "the recording never leaves the first clip";
    ASSERT_GE(mixEnd, 0) << "the recording never comes to the bars alone";
    const double seconds = d.times[size_t(mixEnd)] - d.times[size_t(mixStart)];
    std::printf("the clips mix from %.2f s to %.2f s of the recording: %.2f s\n", d.times[size_t(mixStart)],
                d.times[size_t(mixEnd)], seconds);
    WriteLumaPng(d.frames[size_t((mixStart + mixEnd) / 2)], fDir / "transition_middle.png");
    // From a fifth of the way to the end the mix lasts most of the transition; a one-second one is over
    // well before.
    EXPECT_GT(seconds, 0.5 * kSlowest) << "the transition was shorter than the speed chosen";
    EXPECT_LT(seconds, 1.1 * kSlowest) << "the transition was longer than the speed chosen";
    EXPECT_TRUE(fProgram.Running());

    // Saved, quit, started again and opened: the Smooth button is still the chosen one, and a go
    // back to the first clip runs for the slowest speed again.
    ASSERT_NO_FATAL_FAILURE(SaveQuitAndReopen());
    EXPECT_TRUE(WaitUntil([&] { return fProgram.ViewSetting("trans_pop_1", "value") == "1"; }, 30))
        << "the Smooth button is not the chosen one after the document was opened again";
    ASSERT_TRUE(WaitUntil([&] { return (cells = ShotCells()).count(shotA) != 0; }, 30));
    const size_t asked = Count(fProgram.Trace(), "go asked at media time ");
    fProgram.Click(fWindow, cells[shotA].first, cells[shotA].second);
    ASSERT_TRUE(TakeOnlyShotLive(cells[shotA], shotA)) << "the first clip did not go live again";
    std::string after;
    EXPECT_TRUE(WaitUntil(
        [&] {
            after = fProgram.Trace();
            const size_t go = after.rfind("go asked at media time ");
            return Count(after, "go asked at media time ") > asked &&
                   after.find("transition from media time ", go) != std::string::npos;
        },
        30));
    const size_t go = after.rfind("go asked at media time ");
    const size_t started = after.find("transition from media time ", go);
    ASSERT_NE(started, std::string::npos) << "the go started no transition";
    const std::string line = after.substr(started, after.find('\n', started) - started);
    EXPECT_NE(line.find(" for 4000000"), std::string::npos)
        << "after the document was opened again: " << line;
}

// Files nobody here made, as a producer brings them: a 720p clip at 15 frames a second, a clip of
// another shape whose B-frames form a pyramid, and a QuickTime movie whose sound comes first, each
// dropped into the bin and taken live in turn, by Cut, by Smooth and by Cut, while recording.
// Each file's own pictures are in the recording, in that order, the narrower ones fitted to the
// programme's height in the middle.
TEST_F(LiveShowTest, FilesFromOutsideGoOnAirByCutAndSmooth) {
    struct Sample {
        const char* name;
        int width, height; // the picture's size in the file
        fs::path copy{};
        Decoded fitted{}; // its pictures as the programme should show them, at the luma size
        int left = 0, right = 0;
    };
    std::vector<Sample> samples = {{"mp4/sample_15fps_720p_1s.mp4", 1280, 720},
                                   {"mp4/bbb_800x640_768kbps_30fps_avc_pyramid_3b.mp4", 800, 640},
                                   {"mp4/bt601.mov", 640, 428}};
    std::vector<fs::path> files;
    for (Sample& s : samples) {
        s.copy = fDir / fs::path(s.name).filename();
        std::error_code error;
        fs::copy_file(MediaTest::SampleFile(s.name), s.copy, fs::copy_options::overwrite_existing, error);
        ASSERT_FALSE(error) << s.name << ": " << error.message();
        files.push_back(s.copy);
        // Kept to its shape: as high as the programme (1280 x 720), centred across it; fitted at
        // the programme's size, so that it comes to the luma size as the recording does.
        const int width = std::min(1280, int(std::lround(720.0 * s.width / s.height)));
        const int left = (1280 - width) / 2;
        s.left = (left * kLumaWidth + 1279) / 1280;
        s.right = (left + width) * kLumaWidth / 1280;
        const fs::path fitted = fDir / (s.copy.stem().string() + "_fitted.mkv");
        const std::string said = halvane_test::OutputOf(
            "ffmpeg -nostdin -v error -y -i '" + s.copy.string() +
            "' -map 0:v:0 -vf format=gray,scale=" + std::to_string(width) +
            ":720,pad=1280:720:" + std::to_string(left) + ":0 -c:v ffv1 '" + fitted.string() + "' 2>&1");
        s.fitted = Decode(fitted);
        ASSERT_FALSE(s.fitted.frames.empty()) << s.name << ": ffmpeg made no fitted pictures: " << said;
    }
    ASSERT_NO_FATAL_FAILURE(
        StartShow("rtmp://127.0.0.1:" + std::to_string(halvane_test::FreeLoopbackPort()) + "/live"));
    ASSERT_NO_FATAL_FAILURE(DragIntoBin(files));
    std::vector<int> shots(samples.size());
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (size_t i = 0; i < samples.size(); ++i)
                if (!(shots[i] = ShotNamed(samples[i].copy.filename().string()))) return false;
            return true;
        },
        180))
        << "the dropped files made no shots named after them (" << ShotCount() << " shots on the layer)";
    std::map<int, std::pair<int, int>> cells;
    ASSERT_TRUE(WaitUntil([&] { return (cells = ShotCells()).size() >= samples.size(); }, 30))
        << "the files' cells were not found in the bin";

    const int transitions[] = {0, 1, 0}; // Cut, Smooth, Cut
    for (size_t i = 0; i < samples.size(); ++i) {
        ASSERT_TRUE(ChooseTransition(transitions[i])) << "the transition button was not chosen";
        ASSERT_TRUE(TakeLive(cells[shots[i]], shots[i])) << samples[i].name << " did not go live";
        if (i == 0) {
            fProgram.ClickView(fWindow, "wb_save_to_disk");
            ASSERT_TRUE(
                WaitUntil([&] { return fs::exists(Recording()) && fs::file_size(Recording()) > 0; }, 30))
                << "the recording did not begin";
        }
        LetRun(2);
        fProgram.Screenshot(fWindow, fDir / ("window_" + std::to_string(i) + ".png"));
    }
    fProgram.ClickView(fWindow, "wb_save_to_disk");
    ASSERT_TRUE(RecordingClosed()) << "the recording was not closed";
    EXPECT_TRUE(fProgram.Running());

    const Decoded d = Decode(Recording());
    ASSERT_EQ(d.times.size(), d.frames.size());
    ASSERT_GT(d.frames.size(), 30u * 5) << "less than the show was recorded";
    double before = -1;
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.name);
        // The picture's own area (the layers beneath show beside a narrower one), edges left out.
        constexpr int kMargin = 4;
        double best = 0, at = -1;
        for (size_t i = 0; i < d.frames.size(); i += 2)
            for (const Luma& own : s.fitted.frames) {
                const double p = RegionPsnr(
                    d.frames[i], s.left + kMargin, kMargin, s.right - kMargin, kLumaHeight - kMargin,
                    [&](int x, int y) { return double(own[size_t(y) * kLumaWidth + size_t(x)]); });
                if (p > best) best = p, at = d.times[i];
            }
        std::printf("%s: best %.1f dB at %.2f s in the recording\n", s.name, best, at);
        EXPECT_GT(best, 35.0) << "the file's pictures are not in the recording";
        EXPECT_GT(at, before) << "the file's pictures came before the previous file's";
        before = at;
    }
}

// Two still pictures as a producer shows them: a red one taken live by Cut before the recording
// starts, then a light blue one by Smooth at the program's own speed. Neither picture ever
// changes, so only the transition moves the programme: the recording holds the red picture
// frame for frame until the go, a cross-fade whose every frame lies further towards the blue
// than the one before over the transition's length, and then the blue picture frame for frame.
TEST_F(LiveShowTest, TwoStillPicturesMixBySmoothInTheRecordingAndHoldStillAroundIt) {
    // Bright red and light blue lie far apart in luma, so each step of the mix shows in it.
    struct Colour {
        int r, g, b;
        std::string Hex() const {
            char text[16];
            std::snprintf(text, sizeof text, "0x%02X%02X%02X", r, g, b);
            return text;
        }
        // Its luma in the recording, which is HD video (full range, as Decode gives it).
        double Luma() const { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }
    };
    const Colour redColour{224, 16, 16}, blueColour{144, 200, 255};
    const auto picture = [&](const Colour& colour, const std::string& name) {
        std::string why;
        const std::string made =
            halvane_test::FixtureFile("ffmpeg -nostdin -v error -y -f lavfi -i color=c=" + colour.Hex() +
                                          ":size=1280x720 -frames:v 1 -pix_fmt rgb24 \"$OUT\"",
                                      ".png", &why);
        EXPECT_FALSE(made.empty()) << "ffmpeg made no picture: " << why;
        const fs::path path = fDir / name;
        std::error_code error;
        if (!made.empty()) fs::copy_file(made, path, fs::copy_options::overwrite_existing, error);
        EXPECT_FALSE(error) << error.message();
        return path;
    };
    const fs::path red = picture(redColour, "red.png"), blue = picture(blueColour, "blue.png");
    ASSERT_FALSE(HasFailure());
    ASSERT_NO_FATAL_FAILURE(
        StartShow("rtmp://127.0.0.1:" + std::to_string(halvane_test::FreeLoopbackPort()) + "/live"));
    ASSERT_NO_FATAL_FAILURE(DragIntoBin({red, blue}));
    int shotRed = 0, shotBlue = 0;
    ASSERT_TRUE(WaitUntil(
        [&] { return (shotRed = ShotNamed("red.png")) && (shotBlue = ShotNamed("blue.png")); }, 180))
        << "the dropped pictures made no shots named after them (" << ShotCount() << " shots on the layer)";
    std::map<int, std::pair<int, int>> cells;
    ASSERT_TRUE(WaitUntil([&] { return (cells = ShotCells()).count(shotRed) && cells.count(shotBlue); }, 30))
        << "the pictures' cells were not found in the bin";

    ASSERT_TRUE(ChooseTransition(0)) << "the Cut button was not chosen";
    ASSERT_TRUE(TakeLive(cells[shotRed], shotRed)) << "the red picture did not go live";
    fProgram.ClickView(fWindow, "wb_save_to_disk");
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(Recording()) && fs::file_size(Recording()) > 0; }, 30))
        << "the recording did not begin";
    LetRun(2);
    ASSERT_TRUE(ChooseTransition(1)) << "the Smooth button was not chosen";
    // The transition buttons name their transitions in the user's language.
    EXPECT_EQ(fProgram.ViewSetting("trans_pop_0", "title"), "Cut");
    EXPECT_EQ(fProgram.ViewSetting("trans_pop_1", "title"), "Smooth");
    const size_t gosBefore = Count(fProgram.Trace(), "transition from media time ");
    ASSERT_TRUE(TakeLive(cells[shotBlue], shotBlue)) << "the blue picture did not go live";
    LetRun(3);
    fProgram.Screenshot(fWindow, fDir / "window_blue.png");
    fProgram.ClickView(fWindow, "wb_save_to_disk");
    ASSERT_TRUE(RecordingClosed()) << "the recording was not closed";
    EXPECT_TRUE(fProgram.Running());

    // The go's length, as the program noted it.
    const std::string trace = fProgram.Trace();
    ASSERT_GT(Count(trace, "transition from media time "), gosBefore) << "the go started no transition";
    const size_t noted = trace.rfind("transition from media time ");
    const size_t forAt = trace.find(" for ", noted);
    ASSERT_NE(forAt, std::string::npos);
    const double duration = double(std::atoll(trace.c_str() + forAt + 5)) / 1e6;
    ASSERT_GT(duration, 0.3) << trace.substr(noted, trace.find('\n', noted) - noted);

    const Decoded d = Decode(Recording());
    ASSERT_EQ(d.times.size(), d.frames.size());
    ASSERT_GT(d.frames.size(), size_t(30 * (3 + duration))) << "less than the show was recorded";
    for (size_t i = 0; i < d.frames.size(); i += 15)
        WriteLumaPng(d.frames[i], fDir / ("recording_" + std::to_string(i) + ".png"));
    const Luma& first = d.frames.front();
    const Luma& last = d.frames.back();
    // The recording begins with the red picture and ends with the blue one, all over.
    const auto flat = [](double level) {
        return Luma(size_t(kLumaWidth) * kLumaHeight, uint8_t(std::lround(level)));
    };
    std::printf("red: %.1f (its colour %.1f), blue: %.1f (its colour %.1f); PSNR %.1f and %.1f dB\n",
                Mean(first), redColour.Luma(), Mean(last), blueColour.Luma(),
                Psnr(first, flat(redColour.Luma())), Psnr(last, flat(blueColour.Luma())));
    EXPECT_GT(Psnr(first, flat(redColour.Luma())), 40.0)
        << "the recording does not begin with the red picture";
    EXPECT_GT(Psnr(last, flat(blueColour.Luma())), 40.0)
        << "the recording does not end with the blue picture";
    const double from = Mean(first), to = Mean(last);
    ASSERT_GT(std::fabs(to - from), 60.0) << "the two pictures are not told apart";

    // How far each frame is towards the blue, and whether it is the same picture as another (what
    // the encoder leaves of a picture repeated).
    const auto progress = [&](const Luma& f) { return (Mean(f) - from) / (to - from); };
    const auto same = [](const Luma& a, const Luma& b) {
        int widest = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            widest = std::max(widest, std::abs(int(a[i]) - int(b[i])));
        return a.size() == b.size() && widest <= 2;
    };
    size_t leave = 0;
    while (leave < d.frames.size() && same(d.frames[leave], first))
        ++leave;
    size_t arrive = d.frames.size();
    while (arrive > 0 && same(d.frames[arrive - 1], last))
        --arrive;
    ASSERT_LT(leave, arrive) << "the recording holds no transition from red to blue";
    std::printf("red for %zu frames, the mix from %.3f s to %.3f s (%zu frames), blue for %zu frames; the go "
                "ran for %.2f s\n",
                leave, d.times[leave], d.times[arrive - 1], arrive - leave, d.frames.size() - arrive,
                duration);
    // Red until the go and blue after it, each frame for frame; what lies between is the transition.
    ASSERT_GE(leave, 45u) << "the red picture did not hold still until the go";
    ASSERT_GE(d.frames.size() - arrive, 60u) << "the blue picture did not hold still after the transition";
    for (size_t i = leave; i < arrive; ++i)
        ASSERT_FALSE(same(d.frames[i], first) || same(d.frames[i], last))
            << "frame " << i << " at " << d.times[i] << " s went back to a still picture inside the mix";
    const double span = d.times[arrive] - d.times[leave - 1];
    EXPECT_GT(span, 0.6 * duration) << "the mix was shorter than the go";
    EXPECT_LT(span, 1.2 * duration + 2 * kFramePeriod) << "the mix was longer than the go";

    // Every frame of the mix: both pictures by its progress, each further on than the one before,
    // and each a picture of its own.
    std::set<int> steps;
    double before = 0;
    for (size_t i = leave; i < arrive; ++i) {
        const Luma& f = d.frames[i];
        const double t = progress(f);
        Luma mix(f.size());
        for (size_t k = 0; k < f.size(); ++k)
            mix[k] = uint8_t(std::lround((1 - t) * first[k] + t * last[k]));
        int widest = 0;
        for (size_t k = 0; k < f.size(); ++k)
            widest = std::max(widest, std::abs(int(f[k]) - int(mix[k])));
        std::printf(
            "frame %zu at %.3f s: %.3f of the way, PSNR %.1f dB against the mix, %d levels off at most\n", i,
            d.times[i], t, Psnr(f, mix), widest);
        // Two opaque pictures mix to an opaque one: nothing of the layers beneath them (the
        // document's opening title) shows through, anywhere in the picture.
        EXPECT_LE(widest, 2) << "frame " << i << " at " << d.times[i]
                             << " s is not the mix of the two pictures alone";
        EXPECT_GE(t, before - 0.02) << "frame " << i << " at " << d.times[i] << " s went back towards red";
        EXPECT_GT(t, -0.02);
        EXPECT_LT(t, 1.02);
        before = std::max(before, t);
        steps.insert(int(std::lround(t * 100)));
    }
    // A one-second go leaves some thirty frames between the pictures; a frozen programme, none.
    EXPECT_GE(double(steps.size()), 0.4 * duration * 30) << "too few pictures of the mix";
}

} // namespace
