// The shot bins of the real program's document window, driven as a user
// does on a private display server with a window manager: the "+" cell's
// popup adds a title shot, a shot's right-click menu acts on it, a file
// dragged from another program becomes a shot, the fifth bin is reached by
// scrolling, and the window's layout follows its size. The program traces
// "shot bins: a b c d e" (the shots of each bin) whenever a count changes,
// which is how the tests count shots.
#include "HalvaneDriver.h"
#include "HalvaneProcess.h"
#include "ScreenPictures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kAppContents = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents";
const fs::path kDragSource = fs::path(HALVANE_BINARY_DIR) / "bin" / "gomber_dragsource_probe";
// The inner colour of the "+" cell's icon (bin_button_plus.png).
const char kPlusColour[] = "#69707D";
// The inner colours of the state lights (green_status_indicator.png, red_status_indicator.png).
const char kPreviewLight[] = "#28BE46";
const char kLiveLight[] = "#DC2828";

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

struct Box {
    int left, top, right, bottom;
    int CenterX() const { return (left + right) / 2; }
    int CenterY() const { return (top + bottom) / 2; }
    bool operator==(const Box&) const = default;
};

// The places of a colour in a screen picture, one box per connected group of
// its pixels (groups within 12 pixels of each other joined), top to bottom.
std::vector<Box> colour_boxes(const fs::path& picture, const char* colour, const char* fuzz = "0") {
    std::vector<Box> boxes;
    for (const halvane_test::PictureBox& p : halvane_test::ColourPatches(picture.string(), colour, fuzz)) {
        const Box found{p.x, p.y, p.Right(), p.Bottom()};
        bool joined = false;
        for (Box& b : boxes)
            if (found.left <= b.right + 12 && found.right >= b.left - 12 && found.top <= b.bottom + 12 &&
                found.bottom >= b.top - 12) {
                b = {std::min(b.left, found.left), std::min(b.top, found.top), std::max(b.right, found.right),
                     std::max(b.bottom, found.bottom)};
                joined = true;
                break;
            }
        if (!joined) boxes.push_back(found);
    }
    std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.top < b.top; });
    return boxes;
}

// "a b c d e" as numbers.
std::vector<int> numbers(const std::string& text) {
    std::vector<int> out;
    std::istringstream in(text);
    int n = 0;
    while (in >> n)
        out.push_back(n);
    return out;
}

class HalvaneShotBinsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(std::system("command -v xdotool >/dev/null && command -v convert >/dev/null && "
                              "command -v ffmpeg >/dev/null"),
                  0)
            << "xdotool, ImageMagick and ffmpeg are needed";
        sServer = new halvane_test::DisplayServer;
        ASSERT_EQ(sServer->Start({.screen = "1280x900x24", .windowManager = true}), "");
        sDisplay = sServer->Name();
    }
    static void TearDownTestSuite() {
        delete sServer;
        sServer = nullptr;
    }

    void SetUp() override {
        // These cases read the program's bins off the screen and come out
        // wrong when two of them run at once: they take turns.
        fTurn = open("/tmp/halvane_shot_bins_test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fTurn, 0);
        ASSERT_EQ(flock(fTurn, LOCK_EX), 0);
        ASSERT_FALSE(sDisplay.empty());
        ASSERT_TRUE(fs::exists(kAppContents / "Linux" / "Halvane")) << "the program is not built";
        char tmpl[] = "/tmp/halvane_bins_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        // Nothing here depends on the programme's frame rate.
        halvane_test::WriteDisplayRate(fDir / "config", halvane_test::kLightDisplayRate);
    }
    void TearDown() override {
        halvane_test::StopChild(fDragPid);
        // The shots added leave the document changed: quitting would ask
        // about them, so the program is stopped outright.
        if (fPid > 0) {
            kill(fPid, SIGKILL);
            waitpid(fPid, nullptr, 0);
        }
        // HALVANE_KEEP_SHOTS=DIR keeps the screens and the trace of a case
        // that failed (of every case with HALVANE_KEEP_ALL set too), in a
        // folder named after it, the process and the time: repeated runs
        // keep each their own.
        const char* keep = std::getenv("HALVANE_KEEP_SHOTS");
        if (keep && (HasFailure() || std::getenv("HALVANE_KEEP_ALL"))) {
            const fs::path kept =
                fs::path(keep) /
                (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                 std::to_string(getpid()) + "_" + std::to_string(time(nullptr)));
            fs::create_directories(kept);
            for (const auto& entry : fs::directory_iterator(fDir))
                if (entry.path().extension() == ".png" || entry.path() == Trace())
                    fs::copy_file(entry.path(), kept / entry.path().filename(),
                                  fs::copy_options::overwrite_existing);
        }
        fs::remove_all(fDir);
        if (fTurn >= 0) close(fTurn);
    }

    fs::path Trace() const { return fDir / "trace.txt"; }
    std::string X() const { return "DISPLAY=" + sDisplay + " "; }
    void Run(const std::string& xdotool) {
        ASSERT_EQ(std::system((X() + "xdotool " + xdotool).c_str()), 0) << xdotool;
    }

    // Starts the program and waits for its document window: the window's id.
    std::string Start() {
        const std::string trace = Trace().string().substr(std::string("/tmp/").size());
        // The built program with its plug-ins (media readers among them), its
        // preferences and trace in this test's folder.
        fPid = halvane_test::SpawnQuiet({(kAppContents / "Linux" / "Halvane").string()},
                                        {{{"DISPLAY", sDisplay},
                                          {"QT_QPA_PLATFORM", "xcb"},
                                          {"XDG_CONFIG_HOME", (fDir / "config").string()},
                                          {"XDG_DATA_HOME", (fDir / "data").string()},
                                          {"XDG_RUNTIME_DIR", fDir.string()},
                                          {"HALVANE_TRACE_LOG_NAME", trace}},
                                         SIGKILL,
                                         -1,
                                         ""});
        EXPECT_TRUE(WaitFor([&] { return read_text(Trace()).find("launch finished") != std::string::npos; }))
            << "the program did not finish its launch\n"
            << read_text(Trace());
        const std::string window = trimmed(halvane_test::OutputOf(
            X() +
            "timeout 60 xdotool search --sync --onlyvisible --name 'Untitled 1' 2>/dev/null | head -1"));
        EXPECT_FALSE(window.empty()) << "no document window on the screen";
        return window;
    }
    // Waits for the condition with a generous deadline; false on time-out.
    static bool WaitFor(const std::function<bool()>& condition, int seconds = 60) {
        return halvane_test::WaitUntil(condition, seconds);
    }
    // The last "shot bins:" line of the trace, "" before the first.
    std::string Counts() const {
        const std::string log = read_text(Trace());
        const size_t at = log.rfind("shot bins: ");
        if (at == std::string::npos) return "";
        return log.substr(at + 11, log.find('\n', at) - at - 11);
    }
    // Waits until the bins hold the shots they held, changed by the given numbers.
    bool WaitForCounts(const std::vector<int>& before, const std::vector<int>& change) {
        std::vector<int> wanted = before;
        for (size_t i = 0; i < wanted.size() && i < change.size(); ++i)
            wanted[i] += change[i];
        return WaitFor([&] { return numbers(Counts()) == wanted; });
    }
    // The bins' shots once the program told them (five numbers).
    std::vector<int> FirstCounts() {
        EXPECT_TRUE(WaitFor([&] { return numbers(Counts()).size() == 5; })) << read_text(Trace());
        return numbers(Counts());
    }
    // A picture of the whole screen (screen coordinates are those xdotool takes).
    fs::path Screen(const std::string& name) {
        const fs::path picture = fDir / (name + ".png");
        EXPECT_EQ(std::system((X() + "import -window root " + picture.string()).c_str()), 0);
        return picture;
    }
    // The "+" cells on the screen, top to bottom, once as many as wanted show.
    // A window laid out again after a resize moves every view, so the cells
    // count once two screens in a row show them in the same places.
    std::vector<Box> PlusCells(size_t wanted, const std::string& name) {
        std::vector<Box> cells, last;
        WaitFor([&] {
            last = cells;
            cells = colour_boxes(Screen(name), kPlusColour);
            return cells.size() >= wanted && cells == last;
        });
        return cells;
    }
    // Asks for the window's size until the window has it: a program still
    // placing its window after the launch can undo the first request.
    void Resize(const std::string& window, int width, int height) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        EXPECT_TRUE(WaitFor([&] {
            Run("windowsize --sync " + window + " " + std::to_string(width) + " " + std::to_string(height));
            return halvane_test::OutputOf(X() + "xdotool getwindowgeometry " + window).find(size) !=
                   std::string::npos;
        })) << "the window did not take the size "
            << size;
    }
    // Whether a menu shows: a window of the program beside the document window.
    bool MenuShows() {
        return WaitFor([&] {
            return numbers(halvane_test::OutputOf(X() +
                                                  "xdotool search --onlyvisible --class Halvane 2>/dev/null"))
                       .size() >= 2;
        });
    }

    // A clip of one colour, long enough to stay on screen while a case looks.
    fs::path MakeClip(const std::string& name, const std::string& colour) {
        const fs::path clip = fDir / name;
        EXPECT_EQ(std::system(("ffmpeg -loglevel error -f lavfi -i color=c=" + colour +
                               ":size=320x180:rate=25 -t 20 -pix_fmt yuv420p -y " + clip.string())
                                  .c_str()),
                  0);
        return clip;
    }
    // Drags the file from a small drag source in the top-left corner to the
    // point, as a user does from another program.
    void DragFile(const fs::path& file, int toX, int toY) {
        ASSERT_TRUE(fs::exists(kDragSource)) << kDragSource << " is not built";
        const fs::path output = fDir / "dragsource.txt";
        fDragPid = halvane_test::SpawnQuiet(
            {"sh", "-c", "exec " + kDragSource.string() + " " + file.string() + " > " + output.string()},
            {{{"DISPLAY", sDisplay}, {"QT_QPA_PLATFORM", "xcb"}}, SIGKILL, -1, ""});
        ASSERT_TRUE(WaitFor([&] { return read_text(output).find("ready") != std::string::npos; }));
        const std::string source = trimmed(halvane_test::OutputOf(
            X() +
            "timeout 60 xdotool search --sync --onlyvisible --name '^drag source$' 2>/dev/null | head -1"));
        ASSERT_FALSE(source.empty());
        Run("windowmove --sync " + source + " 0 0 windowraise " + source);
        // A busy program answers the drag late; released before its answer,
        // the drop is cancelled. Only the bins take files, so the last answer
        // is the bin's.
        const auto onDisplay = [&](const std::string& command) {
            return halvane_test::OutputOf(X() + "timeout 60 " + command + " 2>/dev/null");
        };
        EXPECT_TRUE(halvane_test::DragUntil(onDisplay, {"", 60, 40}, {"", toX, toY},
                                            [&] {
                                                const std::string said = read_text(output);
                                                const size_t at = said.rfind("drag action ");
                                                return at != std::string::npos &&
                                                       said.compare(at, 14, "drag action 1\n") == 0;
                                            }))
            << "the window under the pointer did not take the drag\n"
            << read_text(output);
        EXPECT_TRUE(WaitFor([&] { return read_text(output).find("drag ended") != std::string::npos; }))
            << "the drag did not end";
        halvane_test::StopChild(fDragPid);
    }

    static inline halvane_test::DisplayServer* sServer = nullptr;
    static inline std::string sDisplay;
    fs::path fDir;
    pid_t fPid = -1;
    pid_t fDragPid = -1;
    int fTurn = -1;
};

// The "+" cell of the title bin offers every way of adding a shot; its first
// item adds a title shot to that bin. A right-click on the new shot opens its
// menu, whose last item deletes it.
TEST_F(HalvaneShotBinsTest, ThePlusCellAddsATitleShotAndTheShotMenuDeletesIt) {
    const std::string window = Start();
    ASSERT_FALSE(window.empty());
    Resize(window, 1200, 820);
    Run("windowmove --sync " + window + " 0 0");
    const std::vector<Box> plus = PlusCells(1, "before_title");
    // Counted once the window shows its bins: a busy program may still be filling them before.
    const std::vector<int> before = FirstCounts();
    ASSERT_GE(plus.size(), 1u) << "the first bin's \"+\" cell is not drawn";
    const Box first = plus.front();
    Run("mousemove --sync " + std::to_string(first.CenterX()) + " " + std::to_string(first.CenterY()) +
        " click 1");
    ASSERT_TRUE(MenuShows()) << "the \"+\" cell opened no popup";
    Screen("add_shot_popup");
    Run("key Down Return");
    ASSERT_TRUE(WaitForCounts(before, {1, 0, 0, 0, 0})) << Counts();

    // The title shot took the "+" cell's place; "+" moved on.
    std::vector<Box> after;
    ASSERT_TRUE(WaitFor([&] {
        after = colour_boxes(Screen("after_title"), kPlusColour);
        return !after.empty() && after.front().left > first.right;
    })) << "the \"+\" cell did not move after the new shot";
    Run("mousemove --sync " + std::to_string(first.CenterX()) + " " + std::to_string(first.CenterY()) +
        " click 3");
    ASSERT_TRUE(MenuShows()) << "a right-click on the shot opened no menu";
    Screen("shot_menu");
    // Up from no item lands on the last one: "Delete Shot".
    Run("key Up Return");
    EXPECT_TRUE(WaitForCounts(before, {0, 0, 0, 0, 0})) << Counts();
}

// A video file dragged from another program onto a bin becomes a shot there.
TEST_F(HalvaneShotBinsTest, AFileDraggedOntoABinBecomesAShot) {
    const fs::path clip = fDir / "clip.mp4";
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -f lavfi -i testsrc=size=320x180:rate=25 -t 1 "
                           "-pix_fmt yuv420p -y " +
                           clip.string())
                              .c_str()),
              0);
    const std::string window = Start();
    ASSERT_FALSE(window.empty());
    Resize(window, 1200, 820);
    Run("windowmove --sync " + window + " 60 40");
    const std::vector<Box> plus = PlusCells(1, "before_drag");
    const std::vector<int> before = FirstCounts();
    ASSERT_GE(plus.size(), 1u);
    // Into the first bin, to the right of its "+" cell.
    DragFile(clip, plus[0].right + 200, plus[0].CenterY());
    EXPECT_TRUE(WaitForCounts(before, {1, 0, 0, 0, 0})) << Counts();
}

// A shot's cell shows its picture: a red clip's cell is red. Chosen, its cell
// shows the preview light; taken live from the Switcher menu, the live light.
TEST_F(HalvaneShotBinsTest, AShotCellShowsItsPictureAndItsLiveLight) {
    const fs::path clip = MakeClip("red.mp4", "0xff0000");
    const std::string window = Start();
    ASSERT_FALSE(window.empty());
    Resize(window, 1200, 820);
    Run("windowmove --sync " + window + " 0 0");
    const std::vector<Box> plus = PlusCells(1, "before_red");
    const std::vector<int> before = FirstCounts();
    ASSERT_GE(plus.size(), 1u);
    DragFile(clip, plus[0].right + 200, plus[0].CenterY());
    ASSERT_TRUE(WaitForCounts(before, {1, 0, 0, 0, 0})) << Counts();

    // The clip's red, icon-sized, in the first bin's row (the monitors are
    // far above it). The icon is decoded in the background, late on a busy
    // machine: the wait is long.
    Box cell{};
    ASSERT_TRUE(WaitFor(
        [&] {
            // A decoded picture's red is within a rounding of the source's.
            for (const Box& b : colour_boxes(Screen("red_cell"), "#FF0000", "2%"))
                if (b.right - b.left >= 40 && b.bottom - b.top >= 25 &&
                    std::abs(b.CenterY() - plus[0].CenterY()) < 40) {
                    cell = b;
                    return true;
                }
            return false;
        },
        180))
        << "no cell shows the clip's picture";

    // The light sits on the cell's name line, below its picture.
    const auto light_below = [&](const char* colour, const std::string& name, int seconds = 60) {
        return WaitFor(
            [&] {
                for (const Box& b : colour_boxes(Screen(name), colour))
                    if (b.left >= cell.left - 4 && b.right <= cell.right + 4 && b.top >= cell.bottom - 4 &&
                        b.top <= cell.bottom + 30)
                        return true;
                return false;
            },
            seconds);
    };
    // Chosen with a click; a click a busy program missed is given again.
    bool chosen = false;
    for (int click = 0; click < 3 && !chosen; ++click) {
        Run("mousemove --sync " + std::to_string(cell.CenterX()) + " " + std::to_string(cell.CenterY()) +
            " click 1");
        chosen = light_below(kPreviewLight, "in_preview", 30);
    }
    EXPECT_TRUE(chosen) << "the chosen shot shows no preview light";

    // Switcher is four titles right of File; its first item, Take, is chosen.
    // A loaded machine can show the menu before it takes the keys, so a
    // take whose light never came is tried again; taking the same shot
    // twice leaves it live.
    bool live = false;
    for (int take = 0; take < 3 && !live; ++take) {
        bool opened = false;
        for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
            Run("windowactivate --sync " + window + " mousemove --window " + window + " 18 10 click 1");
            opened = MenuShows();
        }
        ASSERT_TRUE(opened) << "the File menu did not open";
        Run("key --delay 120 Right Right Right Right Return");
        live = light_below(kLiveLight, "live", 30);
        if (!live) Run("key Escape Escape Escape Escape Escape");
    }
    EXPECT_TRUE(live) << "the live shot shows no live light";
}

// A double-click on a layer's button asks for its new name; the answer
// names the layer and its button.
TEST_F(HalvaneShotBinsTest, ADoubleClickOnALayerButtonRenamesTheLayer) {
    const std::string window = Start();
    ASSERT_FALSE(window.empty());
    Resize(window, 1200, 820);
    Run("windowmove --sync " + window + " 0 0");
    FirstCounts();
    const std::vector<Box> plus = PlusCells(1, "before_rename");
    ASSERT_GE(plus.size(), 1u);
    // The first layer's button spans the bins above the first "+" cell.
    Run("mousemove --sync 500 " + std::to_string(plus[0].top - 37) + " click --repeat 2 --delay 80 1");
    std::string dialog;
    ASSERT_TRUE(WaitFor([&] {
        dialog = trimmed(halvane_test::OutputOf(X() + "xdotool getactivewindow 2>/dev/null"));
        return !dialog.empty() && dialog != window;
    })) << "no question for the layer's name";
    Screen("rename_layer");
    Run("key --delay 80 ctrl+a");
    Run("type --delay 60 'News Desk'");
    Run("key Return");
    EXPECT_TRUE(WaitFor([&] {
        return read_text(Trace()).find("layer 1 named \"News Desk\"") != std::string::npos;
    })) << read_text(Trace());
}

// The Camera button offers a new screen capture source; choosing it adds a
// shot of the screen.
TEST_F(HalvaneShotBinsTest, TheCameraButtonAddsAScreenCaptureShot) {
    const std::string window = Start();
    ASSERT_FALSE(window.empty());
    Resize(window, 1200, 820);
    Run("windowmove --sync " + window + " 0 0");
    const std::vector<Box> plus = PlusCells(1, "before_camera");
    const std::vector<int> before = FirstCounts();
    ASSERT_GE(plus.size(), 1u);
    // The Camera button heads the bar above the first bin, at the window's left.
    Run("mousemove --sync 40 " + std::to_string(plus[0].top - 66) + " click 1");
    ASSERT_TRUE(MenuShows()) << "the Camera button opened no popup";
    Screen("camera_popup");
    // From the end: "Screen Sender", "New Screen Sender Source...", "New Screen Capture Source...".
    Run("key --delay 120 Up Up Up Return");
    const auto total = [](const std::vector<int>& counts) {
        int sum = 0;
        for (int n : counts)
            sum += n;
        return sum;
    };
    EXPECT_TRUE(WaitFor([&] { return total(numbers(Counts())) == total(before) + 1; })) << Counts();
    EXPECT_NE(read_text(Trace()).find("Screen Capture"), std::string::npos)
        << "no screen capture source was made";
}

// Scrolling the bins reaches the fifth one, whose "+" popup adds a shot to it;
// a larger window gives its monitors and bins more room.
TEST_F(HalvaneShotBinsTest, TheFifthBinIsReachedByScrollingAndTheLayoutFollowsTheWindow) {
    const std::string window = Start();
    ASSERT_FALSE(window.empty());
    // The program places its window again once the window manager has told
    // its decorations, which a busy machine tells late: the size is asked
    // for until it holds, after the move (a move may apply that placement).
    // The width stops at the window's least width, above 1000: the height
    // tells that the size was taken.
    Run("windowmove --sync " + window + " 0 0");
    EXPECT_TRUE(WaitFor([&] {
        Run("windowsize --sync " + window + " 1000 700");
        return halvane_test::OutputOf(X() + "xdotool getwindowgeometry " + window).find("x700\n") !=
               std::string::npos;
    })) << "the window did not take the height 700";
    const std::vector<int> before = FirstCounts();
    // The window alone, at the size it took: it is no narrower than the
    // monitors' least widths and the panels beside them allow.
    const auto window_picture = [&](const std::string& name) {
        const fs::path picture = fDir / (name + ".png");
        EXPECT_EQ(std::system((X() + "import -window " + window + " " + picture.string()).c_str()), 0);
        return picture;
    };
    const auto width_of = [](const fs::path& picture) {
        const std::string text = halvane_test::OutputOf("identify -format '%w' " + picture.string());
        return text.empty() ? -1 : std::stoi(text);
    };
    // The preview and live monitors, black while nothing is shown: the large
    // black areas of the window, left to right.
    const auto monitors = [](const fs::path& picture) {
        const std::string objects = halvane_test::OutputOf(
            "convert " + picture.string() +
            " -fill white +opaque black -negate -define connected-components:verbose=true "
            "-connected-components 8 null: 2>/dev/null");
        std::vector<Box> found;
        std::istringstream in(objects);
        std::string line;
        while (std::getline(in, line)) {
            int w = 0, h = 0, x = 0, y = 0;
            const size_t colon = line.find(':');
            if (colon == std::string::npos ||
                (line.find("(255,255,255)") == std::string::npos &&
                 line.find("gray(255)") == std::string::npos) ||
                std::sscanf(line.c_str() + colon + 1, " %dx%d+%d+%d", &w, &h, &x, &y) != 4 || w < 100 ||
                h < 50)
                continue;
            found.push_back({x, y, x + w - 1, y + h - 1});
        }
        std::sort(found.begin(), found.end(), [](const Box& a, const Box& b) { return a.left < b.left; });
        return found;
    };
    const auto width = [](const Box& b) { return b.right - b.left + 1; };
    const auto height = [](const Box& b) { return b.bottom - b.top + 1; };
    // A new show takes the 1280x720 canvas: each monitor is 16:9 to within
    // two rows of rounding, whatever the window's shape.
    const auto sixteen_by_nine = [&](const Box& b) { return std::abs(width(b) * 9 - height(b) * 16) <= 32; };
    const auto describe = [&](const std::vector<Box>& boxes) {
        std::string text;
        for (const Box& b : boxes)
            text += " " + std::to_string(width(b)) + "x" + std::to_string(height(b));
        return text.empty() ? std::string(" none") : text;
    };
    // A new document shows the program's splash title live: its dark blue
    // background fills the live monitor once the title renderer drew it.
    EXPECT_TRUE(WaitFor(
        [&] {
            for (const halvane_test::PictureBox& b :
                 halvane_test::ColourPatches(window_picture("splash").string(), "#1B2430", "2%"))
                if (b.w >= 200 && b.h >= 100) return true;
            return false;
        },
        30))
        << "the live monitor shows no splash title";
    // The live monitor shows the program's splash title at start: the blank
    // shot waiting in preview is taken live (Switcher > Take), and the
    // monitors are measured once both are black. A take a busy program
    // missed is given again.
    fs::path small;
    std::vector<Box> smallMonitors;
    // The monitors count once two pictures in a row show them alike, in the
    // window at the size it was given: a window still being laid out shows
    // them between two sizes, and a window the program placed again late
    // (at its launch size) is given the size once more.
    const auto picture_height = [](const fs::path& picture) {
        return halvane_test::OutputOf("identify -format '%h' " + picture.string());
    };
    for (int take = 0; take < 5 && smallMonitors.size() != 2; ++take) {
        Run("windowactivate --sync " + window + " mousemove --window " + window + " 18 10 click 1");
        if (MenuShows()) Run("key --delay 120 Right Right Right Right Return");
        std::vector<Box> last;
        WaitFor(
            [&] {
                last = smallMonitors;
                small = window_picture("small_window");
                if (picture_height(small) != "700") {
                    Run("windowsize --sync " + window + " 1000 700");
                    smallMonitors.clear();
                    return false;
                }
                smallMonitors = monitors(small);
                return smallMonitors.size() == 2 && smallMonitors == last;
            },
            60);
        if (smallMonitors.size() != 2) Run("key Escape Escape Escape Escape Escape");
    }
    ASSERT_EQ(smallMonitors.size(), 2u) << "monitors:" << describe(smallMonitors);
    ASSERT_EQ(picture_height(small), "700") << "the window did not keep the height it was given";
    for (const Box& m : smallMonitors)
        EXPECT_TRUE(sixteen_by_nine(m)) << width(m) << "x" << height(m);
    // The bins at that size.
    std::vector<Box> plus = PlusCells(1, "small");
    ASSERT_GE(plus.size(), 1u);
    EXPECT_LT(plus.size(), 5u) << "all five bins fit without scrolling: the test shows nothing";

    // The wheel over the bins scrolls them to the end: the last "+" is the fifth bin's.
    Run("mousemove --sync " + std::to_string(plus.back().CenterX() + 200) + " " +
        std::to_string(plus.back().CenterY()) + " click --repeat 30 --delay 30 5");
    std::vector<Box> scrolled;
    ASSERT_TRUE(WaitFor([&] {
        scrolled = colour_boxes(Screen("scrolled"), kPlusColour);
        return !scrolled.empty() && scrolled.back().top != plus.back().top;
    })) << "the bins did not scroll";
    Run("mousemove --sync " + std::to_string(scrolled.back().CenterX()) + " " +
        std::to_string(scrolled.back().CenterY()) + " click 1");
    ASSERT_TRUE(MenuShows());
    Run("key Down Return");
    EXPECT_TRUE(WaitForCounts(before, {0, 0, 0, 0, 1})) << Counts();

    // Larger: the panels beside the monitors keep their widths, so the two
    // monitors share all the width the window gained and stay 16:9 (the
    // height left over stays below them).
    Resize(window, 1270, 880);
    std::vector<Box> after;
    int gained = 0, grown = 0;
    std::string largeHeight;
    EXPECT_TRUE(WaitFor([&] {
        const fs::path large = window_picture("large_window");
        // The program may place its window again after the size was taken: it is asked again.
        largeHeight = picture_height(large);
        if (largeHeight != "880" || width_of(large) != 1270) Run("windowsize --sync " + window + " 1270 880");
        after = monitors(large);
        gained = width_of(large) - width_of(small);
        grown = after.size() == 2
                    ? width(after[0]) - width(smallMonitors[0]) + width(after[1]) - width(smallMonitors[1])
                    : 0;
        return gained > 0 && std::abs(grown - gained) <= 2;
    })) << "the window grew by "
        << gained << " pixels (" << largeHeight << " rows high), the monitors by " << grown << ":"
        << describe(smallMonitors) << " ->" << describe(after);
    for (const Box& m : after)
        EXPECT_TRUE(sixteen_by_nine(m)) << width(m) << "x" << height(m);
}

// The bins driven with the places of their views asked of the program: a
// display, a bus and a program of each case's own.
class HalvaneBinViewsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(std::system("command -v convert >/dev/null"), 0) << "ImageMagick is needed";
        char tmpl[] = "/tmp/halvane_binviews_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        // Nothing here depends on the programme's frame rate. Replay encodes every frame of the
        // programme while it records: that case goes lighter still.
        fApp.SetDisplayRate(std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) ==
                                    "DeletingReplayShotsRemovesTheSegmentsNoShotShows"
                                ? 5
                                : halvane_test::kLightDisplayRate);
        ASSERT_EQ(fApp.Start(fDir, "1280x900x24"), "");
        fWindow = fApp.MainWindow();
        // The program may still place its window after the launch: the size
        // is asked for until the window has it.
        ASSERT_TRUE(halvane_test::WaitUntil(
            [&] {
                fApp.X("xdotool windowsize --sync " + fWindow + " 1200 820");
                return fApp.X("xdotool getwindowgeometry " + fWindow).find("1200x820") != std::string::npos;
            },
            60))
            << "the window did not take its size";
        fApp.X("xdotool windowmove --sync " + fWindow + " 0 0");
        // Once the window has laid its views out at the new size, the menu bar
        // alone is above them.
        ASSERT_TRUE(halvane_test::WaitUntil(
            [&] {
                fTop = fApp.ContentTop(fWindow, kTitle, "main_gui");
                return fTop > 0 && fTop < 60;
            },
            60))
            << "the window's views begin " << fTop << " rows below its top";
    }
    void TearDown() override {
        fApp.Stop();
        halvane_test::KeepPictures(fDir);
        fs::remove_all(fDir);
    }

    halvane_test::ViewRect FrameNow(const std::string& view) const { return fApp.ViewFrameNow(kTitle, view); }
    static int Height(const halvane_test::ViewRect& f) { return f.bottom - f.top + 1; }

    // Presses the button in the middle of the view and moves it by dy in
    // small steps, letting go once the window shows what the drag did, as a
    // hand does: a busy program takes the press late.
    void DragView(const std::string& view, int x, int dy, const std::function<bool()>& followed) {
        const halvane_test::ViewRect f = fApp.ViewFrame(kTitle, view);
        ASSERT_FALSE(f.Empty()) << view << " has no frame";
        const int y = f.CentreY() + fTop;
        fApp.X("xdotool windowactivate --sync " + fWindow);
        halvane_test::DragUntil([&](const std::string& command) { return fApp.X(command); }, {fWindow, x, y},
                                {fWindow, x, y + dy}, followed);
    }

    // The shots of all bins together, from the program's "shot bins:" trace.
    int TotalShots() const {
        const std::string log = fApp.TraceText();
        const size_t at = log.rfind("shot bins: ");
        int total = 0;
        if (at != std::string::npos)
            for (int n : numbers(log.substr(at + 11, log.find('\n', at) - at - 11)))
                total += n;
        return total;
    }
    // Opens the header bar button's popup; false when no menu showed. A click a busy program
    // lost is given again, once the popup had a generous while to show.
    // A popup that came while the buttons moved (the window grew to a new least width) may be a
    // neighbour's: it is closed and the button clicked again.
    bool OpenHeaderPopup(const std::string& button) {
        fMenu.clear();
        for (int click = 0; click < 4 && fMenu.empty(); ++click) {
            const std::vector<std::string> before = fApp.Windows();
            const halvane_test::ViewRect at = FrameNow(button);
            if (!fApp.ClickView(kTitle, "main_gui", button)) return false;
            fMenu = fApp.WaitForNewWindow(before);
            const halvane_test::ViewRect now = FrameNow(button);
            if (!fMenu.empty() && (now.left != at.left || now.top != at.top)) {
                fMenu.clear();
                if (!EscapeUntil([&] { return fApp.Windows().size() == before.size(); })) return false;
            }
        }
        return !fMenu.empty();
    }
    // Escape to the popup or dialog in front until DONE holds; one the window did not take yet
    // is sent again. False when it never held.
    bool EscapeUntil(const std::function<bool()>& done, const std::string& window = "") {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (window.empty())
                fApp.X("xdotool key Escape");
            else
                fApp.Keys(window, "Escape");
            if (halvane_test::WaitUntil(done, 30)) return true;
        }
        return false;
    }
    // Keys to the open menu (activating a window would close it); keys that
    // begin with a move wait for the popup last opened to take them.
    void MenuKeys(const std::string& keys) {
        if (!fMenu.empty() && (keys.rfind("Down", 0) == 0 || keys.rfind("Up", 0) == 0))
            EXPECT_TRUE(fApp.MenuKeys(fMenu, keys)) << "the menu took no keys: " << keys;
        else
            fApp.X("xdotool key --delay 80 " + keys);
        fMenu.clear();
    }
    // Pixels near the colour in the rectangle of a new picture of the window.
    long PixelsOf(const char* colour, const halvane_test::ViewRect& r, const std::string& name) const {
        const fs::path picture = fDir / (name + ".png");
        fApp.X("import -window " + fWindow + " " + picture.string());
        const std::string geometry = std::to_string(r.right - r.left + 1) + "x" + std::to_string(Height(r)) +
                                     "+" + std::to_string(r.left) + "+" + std::to_string(r.top);
        const std::string count = halvane_test::OutputOf(
            "convert " + picture.string() + " -crop " + geometry +
            " +repage -fuzz 12% -fill black +opaque '" + colour + "' -fill white -opaque '" + colour +
            "' -format '%[fx:round(mean*w*h)]' info: 2>/dev/null");
        return count.empty() ? -1 : std::stol(count);
    }

    static constexpr const char* kTitle = "Untitled 1";
    fs::path fDir;
    halvane_test::HalvaneDriver fApp{HALVANE_BINARY_DIR};
    std::string fWindow;
    std::string fMenu; // the popup last opened, until keys go to it
    int fTop = 0;
};

// New sources are made from the Sources menu, whose first items offer a new
// source of each kind the user may add, and from the Screen button's popup,
// whose first item is a new screen capture source; each opens the Sources
// window on the new source.
TEST_F(HalvaneBinViewsTest, TheSourcesMenuAndTheScreenButtonMakeNewSources) {
    // The program's word for each source it made: "new source of factory ID: SOURCE (0)".
    const auto made = [&] {
        std::vector<std::string> sources;
        std::istringstream lines(fApp.TraceText());
        for (std::string line; std::getline(lines, line);) {
            const size_t at = line.find("new source of factory ");
            if (at != std::string::npos && line.size() > 4 && line.compare(line.size() - 4, 4, " (0)") == 0)
                sources.push_back(line.substr(line.find(": ", at) + 2));
        }
        return sources;
    };
    const auto sources_window = [&](const std::string& picture) {
        const std::string window = fApp.Window("^Sources$");
        EXPECT_FALSE(window.empty()) << "the Sources window did not open";
        if (window.empty()) return;
        // The list shows the new source, chosen: a grey row across the list
        // at the window's left (the list needs its row cell from the window's
        // description to draw anything).
        const fs::path shot = fDir / picture;
        bool listed = false;
        EXPECT_TRUE(halvane_test::WaitUntil(
            [&] {
                fApp.X("import -window " + window + " " + shot.string());
                for (const halvane_test::PictureBox& b :
                     halvane_test::ColourPatches(shot.string(), "#D0D0D0", "1%"))
                    listed = listed || (b.w >= 150 && b.h >= 12 && b.h <= 40 && b.x < 40);
                return listed;
            },
            30))
            << "the Sources window lists no chosen source";
        fApp.Keys(window, "alt+F4");
        EXPECT_TRUE(halvane_test::WaitUntil([&] { return !fApp.Shown("^Sources$"); }, 60));
    };

    // Sources is two titles right of File; its first item is the first new source.
    fApp.X("xdotool windowactivate --sync " + fWindow + " mousemove --window " + fWindow +
           " 18 10 click 1 sleep 1 key --clearmodifiers --delay 150 Right Right");
    fApp.Shot("root", "sources_menu.png");
    MenuKeys("Return");
    ASSERT_TRUE(halvane_test::WaitUntil([&] { return made().size() == 1; }, 60)) << fApp.TraceText();
    sources_window("sources_from_menu.png");

    ASSERT_TRUE(OpenHeaderPopup("main_window_hdr_btn_screen")) << "Screen opened no popup";
    fApp.Shot("root", "screen_popup_new.png");
    MenuKeys("Down Return"); // "New Screen Capture Source"
    ASSERT_TRUE(halvane_test::WaitUntil([&] { return made().size() == 2; }, 60)) << fApp.TraceText();
    EXPECT_EQ(made().back().rfind("Screen Capture~Screen Capture ", 0), 0u) << made().back();
    sources_window("sources_from_screen.png");
}

// Replay recorded from the Outputs menu gives two replay shots, the second
// from a mark-in: each shows its own segment of the recording. Deleting a
// replay shot from its menu, with Yes to the question about its recording,
// removes the segment files no other shot shows and keeps the rest; once the
// last one goes, the recording's segments are gone while the manifest and
// other files in its folder stay.
TEST_F(HalvaneBinViewsTest, DeletingReplayShotsRemovesTheSegmentsNoShotShows) {
    // A new account: the videos folder, where replay records, is not made yet.
    const fs::path videos = fDir / "Videos";
    ASSERT_FALSE(fs::exists(videos));
    fs::path folder;
    const auto find_recording = [&] {
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(videos, ignored))
            if (entry.path().filename() == "manifest.hreplay") folder = entry.path().parent_path();
        return !folder.empty();
    };
    const auto manifest = [&] { return read_text(folder / "manifest.hreplay"); };
    const auto segment = [&](int n) { return folder / (std::to_string(n) + ".mov"); };
    const auto size_of = [](const fs::path& file) {
        std::error_code ignored;
        const auto size = fs::file_size(file, ignored);
        return ignored ? 0 : static_cast<long long>(size);
    };
    // Outputs is three titles left of File; from its first item, Up counts
    // from the last one, past the dimmed items. The keys go once a menu
    // shows, and are given again (the menus closed first) when what the item
    // does did not come: a busy program shows its menu a while before it
    // takes the keyboard, and keys sent then go to the window under it.
    const auto outputs_item = [&](const std::string& ups, const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            bool opened = false;
            // A click on the title closes a menu that came late: each click gets long enough.
            for (int click = 0; click < 3 && !opened; ++click) {
                fApp.Click(fWindow, 18, 10);
                opened = halvane_test::WaitUntil([&] { return fApp.MenuOpen(); }, 45);
            }
            if (opened) fApp.X("xdotool key --clearmodifiers --delay 150 Left Left Left " + ups + " Return");
            if (halvane_test::WaitUntil(done, 60)) return true;
            fApp.X("xdotool key Escape sleep 0.5 key Escape sleep 0.5 key Escape");
        }
        return false;
    };
    const auto create_shot = [&](const std::string& segmentLine) {
        const int shots = TotalShots();
        ASSERT_TRUE(fApp.ClickView(kTitle, "main_gui", "create_replay_shot")) << "no Create Replay button";
        ASSERT_TRUE(halvane_test::WaitUntil([&] { return TotalShots() == shots + 1; }, 60))
            << "no replay shot came\n"
            << fApp.TraceText();
        EXPECT_TRUE(
            halvane_test::WaitUntil([&] { return manifest().find(segmentLine) != std::string::npos; }, 60))
            << manifest();
    };

    // Activate Replay: Configure Device, Full Screen, Canvas Size, Replay
    // Settings, then Activate (Mark In and Create are dimmed).
    ASSERT_TRUE(outputs_item("Up Up Up Up Up", find_recording)) << "replay recorded nothing\n"
                                                                << fApp.TraceText();
    ASSERT_TRUE(halvane_test::WaitUntil([&] { return size_of(segment(1)) > 0; }, 60));
    fApp.Shot(fWindow, "replay_active.png");
    create_shot("<segment id=\"1\"");

    // The mark-in comes a while into the next segment, and the second shot a
    // while after it: that shot shows the second segment alone.
    ASSERT_TRUE(halvane_test::WaitUntil([&] { return size_of(segment(2)) > 300000; }, 120));
    // The mark-in button's picture before and after: it shows the time of
    // the mark-in (seconds into the recording), no longer 00:00:00.
    const halvane_test::ViewRect button = fApp.ViewFrame(kTitle, "replay_mark_in");
    ASSERT_FALSE(button.Empty());
    const auto button_picture = [&](const char* name) {
        fApp.Shot(fWindow, name);
        // The window's picture has its menu bar above the content the frame is given in.
        const std::string crop = std::to_string(button.right - button.left) + "x" +
                                 std::to_string(button.bottom - button.top + 40) + "+" +
                                 std::to_string(button.left) + "+" + std::to_string(button.top);
        const fs::path cropped = fDir / (std::string("button_") + name);
        EXPECT_EQ(std::system(("convert " + (fDir / name).string() + " -crop " + crop + " +repage " +
                               cropped.string())
                                  .c_str()),
                  0);
        return cropped;
    };
    const fs::path unmarked = button_picture("replay_unmarked.png");
    ASSERT_TRUE(fApp.ClickView(kTitle, "main_gui", "replay_mark_in"));
    const long long marked = size_of(segment(2));
    EXPECT_TRUE(halvane_test::WaitUntil(
        [&] {
            const fs::path now = button_picture("replay_marked.png");
            const std::string differing = halvane_test::OutputOf("compare -metric AE " + unmarked.string() +
                                                                 " " + now.string() + " null: 2>&1");
            return std::atol(differing.c_str()) > 0;
        },
        30))
        << "the mark-in button still shows what it showed before the mark-in";
    ASSERT_TRUE(halvane_test::WaitUntil([&] { return size_of(segment(2)) > marked + 300000; }, 120));
    create_shot("<segment id=\"2\"");

    // Deactivate Replay: with replay on, Replay Settings is the dimmed one.
    ASSERT_TRUE(outputs_item("Up Up Up Up Up Up", [&] {
        return manifest().find("</halvane_replay_manifest>") != std::string::npos;
    })) << "replay did not stop";
    ASSERT_TRUE(fs::exists(segment(1)) && fs::exists(segment(2)));
    std::ofstream(folder / "notes.txt") << "kept\n";

    // The replay shots' cells carry the replay badge, left to right in the first bin.
    const halvane_test::ViewRect grid = fApp.ViewFrame(kTitle, "gxm_gridflow_0");
    ASSERT_FALSE(grid.Empty());
    const auto badges = [&] {
        const fs::path picture = fDir / "replay_shots.png";
        fApp.X("import -window " + fWindow + " " + picture.string());
        std::vector<halvane_test::PictureBox> found;
        // The badge is blended over the cell's picture: its red is the badge's to within a few values.
        for (const halvane_test::PictureBox& b :
             halvane_test::ColourPatches(picture.string(), "#B41B1B", "3%"))
            if (b.w >= 6 && b.h >= 6 && b.y >= grid.top + fTop && b.y <= grid.bottom + fTop)
                found.push_back(b);
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
        return found;
    };
    const auto delete_cell = [&](const halvane_test::PictureBox& badge) {
        const std::vector<std::string> before = fApp.Windows();
        fApp.X("xdotool windowactivate --sync " + fWindow + " mousemove --sync --window " + fWindow + " " +
               std::to_string(badge.x + 40) + " " + std::to_string(badge.y + 25) + " click 3");
        const std::string menu = fMenu = fApp.WaitForNewWindow(before);
        ASSERT_FALSE(menu.empty()) << "the replay shot opened no menu";
        fApp.Shot("root", "replay_shot_menu.png");
        MenuKeys("Up Return"); // "Delete Shot"
        // The question about the recording; Yes is its default button.
        std::string question;
        ASSERT_TRUE(halvane_test::WaitUntil(
            [&] {
                question = fApp.WaitForNewWindow(before);
                return !question.empty() && question != menu;
            },
            60))
            << "no question about the recording";
        fApp.Shot(question, "replay_question.png");
        fApp.Keys(question, "Return");
    };
    std::vector<halvane_test::PictureBox> cells;
    ASSERT_TRUE(halvane_test::WaitUntil([&] { return (cells = badges()).size() == 2; }, 60))
        << cells.size() << " replay badges";

    // The second shot first: its segment goes, the first shot's stays.
    delete_cell(cells[1]);
    EXPECT_TRUE(halvane_test::WaitUntil([&] { return !fs::exists(segment(2)); }, 120))
        << "the second shot's segment was not removed\n"
        << fApp.TraceText();
    EXPECT_TRUE(fs::exists(segment(1))) << "the first shot's segment went too";
    EXPECT_EQ(manifest().find("<segment id=\"2\""), std::string::npos) << manifest();

    // Then the last replay shot.
    ASSERT_TRUE(halvane_test::WaitUntil([&] { return (cells = badges()).size() == 1; }, 60));
    delete_cell(cells[0]);
    EXPECT_TRUE(halvane_test::WaitUntil([&] { return !fs::exists(segment(1)); }, 120))
        << "the last replay shot's segment was not removed\n"
        << fApp.TraceText();
    EXPECT_TRUE(fs::exists(folder / "manifest.hreplay"));
    EXPECT_EQ(read_text(folder / "notes.txt"), "kept\n");
}

// Dragging the first bin's lower handle down makes the bin taller and moves
// the bins below it down as far; dragged far up, the bin keeps room for a
// row of shots.
TEST_F(HalvaneBinViewsTest, DraggingABinHandleResizesTheBinAndTheBinsBelowFollow) {
    const halvane_test::ViewRect area = fApp.ViewFrame(kTitle, "bin_area_0");
    const halvane_test::ViewRect next = fApp.ViewFrame(kTitle, "bin_area_1");
    const halvane_test::ViewRect grid = fApp.ViewFrame(kTitle, "gxm_gridflow_0");
    ASSERT_FALSE(area.Empty() || next.Empty() || grid.Empty());
    // The right half of the handle row is the lower handle.
    // Not so far that the handle leaves the bins' scrolled view.
    halvane_test::ViewRect grown, moved;
    const auto hasGrown = [&] {
        grown = FrameNow("bin_area_0");
        moved = FrameNow("bin_area_1");
        return Height(grown) >= Height(area) + 48 && moved.top >= next.top + 48;
    };
    ASSERT_NO_FATAL_FAILURE(
        DragView("bin_handle_bot_0", area.left + (area.right - area.left) * 3 / 4, 64, hasGrown));
    EXPECT_TRUE(halvane_test::WaitUntil(hasGrown, 60))
        << "bin 1 is " << Height(grown) << " rows tall (was " << Height(area) << "), bin 2 begins at "
        << moved.top << " (was " << next.top << ")";
    EXPECT_EQ(moved.top - next.top, Height(grown) - Height(area)) << "bin 2 did not follow bin 1's edge";
    fApp.Shot(fWindow, "bin_grown.png");

    halvane_test::ViewRect shrunk;
    const auto hasShrunk = [&] {
        shrunk = FrameNow("bin_area_0");
        return !shrunk.Empty() && Height(shrunk) < Height(grown);
    };
    ASSERT_NO_FATAL_FAILURE(
        DragView("bin_handle_bot_0", area.left + (area.right - area.left) * 3 / 4, -400, hasShrunk));
    EXPECT_TRUE(halvane_test::WaitUntil(hasShrunk, 60)) << "bin 1 did not shrink";
    const halvane_test::ViewRect cells = FrameNow("gxm_gridflow_0");
    EXPECT_GE(Height(cells), Height(grid) / 2)
        << "bin 1's cells were squeezed to " << Height(cells) << " rows";
    EXPECT_GT(FrameNow("bin_area_1").top, shrunk.bottom) << "bin 2 overlaps bin 1";
}

// Each header bar popup besides Camera opens and one of its items does its
// work: Title and Media File add shots, Template lays the chosen shot out as
// side by side (A left, B right), Picture swaps its two sources, Sound asks
// for a sound file and Screen offers the screen sources.
TEST_F(HalvaneBinViewsTest, TheHeaderBarPopupsAddAndChangeShots) {
    ASSERT_TRUE(halvane_test::WaitUntil([&] { return TotalShots() > 0; }, 60)) << fApp.TraceText();
    // The first bin's cells in the window (90 columns apart); a cell's picture is its upper 60 rows.
    const halvane_test::ViewRect grid = fApp.ViewFrame(kTitle, "gxm_gridflow_0");
    ASSERT_FALSE(grid.Empty());
    const auto half = [&](int cell, bool second) {
        const int left = grid.left + 90 * cell + (second ? 46 : 0);
        return halvane_test::ViewRect{left, grid.top + fTop, left + 44, grid.top + fTop + 60};
    };
    // The layer's blank shot shows the picture of a shot with nothing to show
    // (noicon.png's two greys), not a question mark.
    EXPECT_TRUE(halvane_test::WaitUntil(
        [&] {
            return PixelsOf("#383838", half(0, false), "blank") > 300 &&
                   PixelsOf("#4A4A4A", half(0, false), "blank") > 300;
        },
        60))
        << "the blank shot does not show its own picture";

    // Shots are added to the bin chosen last: the first one, by a click on its blank shot.
    fApp.Click(fWindow, grid.left + 45, grid.top + fTop + 30);
    int shots = TotalShots();
    ASSERT_TRUE(OpenHeaderPopup("main_window_hdr_btn_text")) << "Title opened no popup";
    fApp.Shot(fWindow, "title_popup.png");
    MenuKeys("Down Return"); // "Add New Title Shot"
    ASSERT_TRUE(halvane_test::WaitUntil([&] { return TotalShots() == shots + 1; }, 60))
        << "Title added no shot";
    shots = TotalShots();
    ASSERT_TRUE(OpenHeaderPopup("main_window_hdr_btn_file")) << "Media File opened no popup";
    MenuKeys("Up Up Return"); // "Add Blank Shot", above the new playlist
    ASSERT_TRUE(halvane_test::WaitUntil([&] { return TotalShots() == shots + 1; }, 60))
        << "Media File added no shot";

    // The new empty shot (the first bin's third cell), chosen by a click and
    // laid out side by side: the channels' stand-ins A (blue) and B (red).
    // A busy program shows the new cell a while after it counted the shot: a
    // click before that chooses nothing, and the layout goes to another shot.
    EXPECT_TRUE(halvane_test::WaitUntil(
        [&] {
            return PixelsOf("#383838", half(2, false), "new_blank") > 300 &&
                   PixelsOf("#4A4A4A", half(2, false), "new_blank") > 300;
        },
        60))
        << "the new blank shot's cell does not show";
    fApp.Click(fWindow, grid.left + 180 + 45, grid.top + fTop + 30);
    const char* blue = "#2F6FB7"; // A.jpg
    const char* red = "#B8402F";  // B.jpg
    // Which side of the cell shows which picture, in a new picture of the window.
    const auto shows = [&](const char* left, const char* right, const std::string& name) {
        return PixelsOf(left, half(2, false), name) > 150 && PixelsOf(right, half(2, true), name) > 150;
    };
    // A popup's choice whose keys a busy program sent to the window under it
    // is made again, once the cell had a generous while to show it and the
    // popup is closed: each one is made again only while the cell shows the
    // picture from before it.
    const auto choose = [&](const char* button, const std::string& keys, const std::function<bool()>& done,
                            const std::function<bool()>& before) -> std::string {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const size_t windows = fApp.Windows().size();
            if (!OpenHeaderPopup(button)) return std::string(button) + " opened no popup";
            MenuKeys(keys);
            if (halvane_test::WaitUntil(done, 90)) return "";
            if (!EscapeUntil([&] { return fApp.Windows().size() == windows; }))
                return "the popup stayed open";
            if (!before()) return halvane_test::WaitUntil(done, 60) ? "" : "the cell shows something else";
        }
        return "three choices never showed in the cell";
    };
    EXPECT_EQ(choose(
                  "main_window_hdr_btn_template", "Down Down Return", // "Side by Side"
                  [&] { return shows(blue, red, "side_by_side"); },
                  [&] {
                      return PixelsOf("#383838", half(2, false), "not_laid_out") > 300 &&
                             PixelsOf("#4A4A4A", half(2, false), "not_laid_out") > 300;
                  }),
              "")
        << "the shot's cell does not show A beside B";

    EXPECT_EQ(choose(
                  "main_window_hdr_btn_picture", "Up Return", // "Swap A and B", the last item
                  [&] { return shows(red, blue, "swapped"); },
                  [&] { return shows(blue, red, "not_swapped"); }),
              "")
        << "the shot's sources were not swapped";

    const std::vector<std::string> before = fApp.Windows();
    ASSERT_TRUE(OpenHeaderPopup("main_window_hdr_btn_audio")) << "Sound opened no popup";
    const std::vector<std::string> withMenu = fApp.Windows();
    MenuKeys("Up Return"); // "Add Sound from Disk..."
    const std::string chooser = fApp.WaitForNewWindow(withMenu);
    EXPECT_FALSE(chooser.empty()) << "Sound asked for no file";
    if (!chooser.empty()) {
        fApp.Shot(chooser, "sound_chooser.png");
        EXPECT_TRUE(EscapeUntil([&] { return fApp.Windows().size() == before.size(); }, chooser))
            << "the sound file chooser stayed open";
    }

    const size_t windows = fApp.Windows().size();
    ASSERT_TRUE(OpenHeaderPopup("main_window_hdr_btn_screen")) << "Screen opened no popup";
    fApp.Shot(fWindow, "screen_popup.png");
    fMenu.clear();
    EXPECT_TRUE(EscapeUntil([&] { return fApp.Windows().size() == windows; }))
        << "the Screen popup stayed open";
}

// A double-click on the blank shot, which cannot be edited, says so in an
// alert with a "do not tell me again" box; ticked, the answer is kept with
// the user's preferences and the alert never comes again.
TEST_F(HalvaneBinViewsTest, TheBlankShotsAlertToldNotToTellAgainComesNoMore) {
    ASSERT_TRUE(halvane_test::WaitUntil([&] { return TotalShots() > 0; }, 60)) << fApp.TraceText();
    const halvane_test::ViewRect grid = fApp.ViewFrame(kTitle, "gxm_gridflow_0");
    ASSERT_FALSE(grid.Empty());
    // The first bin's first cell is its blank shot.
    const auto double_click_blank = [&] {
        fApp.X("xdotool windowactivate --sync " + fWindow + " mousemove --sync --window " + fWindow + " " +
               std::to_string(grid.left + 45) + " " + std::to_string(grid.top + fTop + 30) +
               " click --repeat 2 --delay 80 1");
    };
    const auto told = [&](int quiet) {
        const std::string log = fApp.TraceText();
        const std::string line =
            "the blank shot is not edited; told not to tell again " + std::to_string(quiet);
        int seen = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++seen;
        return seen;
    };
    const std::vector<std::string> before = fApp.Windows();
    std::string alert;
    // A double-click a busy program took for two clicks is given again.
    for (int attempt = 0; attempt < 3 && alert.empty(); ++attempt) {
        double_click_blank();
        if (halvane_test::WaitUntil([&] { return told(0) > 0; }, 20)) alert = fApp.WaitForNewWindow(before);
    }
    ASSERT_FALSE(alert.empty()) << "no alert for the blank shot\n" << fApp.TraceText();
    fApp.Shot(alert, "blank_shot_alert.png");
    // The box comes after the OK button: Tab reaches it, the space bar
    // ticks it and Return answers with the default button.
    fApp.Keys(alert, "Tab space");
    fApp.Shot(alert, "blank_shot_alert_ticked.png");
    fApp.Keys(alert, "Return");
    EXPECT_TRUE(halvane_test::WaitUntil([&] { return fApp.Windows().size() == before.size(); }, 60))
        << "the alert stayed open";
    const fs::path prefs = fDir / "config" / "net.orvelle.halvane.xml";
    EXPECT_TRUE(halvane_test::WaitUntil(
        [&] { return read_text(prefs).find("blankshot_info=\"1\"") != std::string::npos; }, 60))
        << "the ticked box is kept with the user's preferences\n"
        << read_text(prefs);

    // Again: the program decides at once that it need not tell, and no window comes.
    ASSERT_TRUE(halvane_test::WaitUntil(
        [&] {
            double_click_blank();
            return halvane_test::WaitUntil([&] { return told(1) > 0; }, 20);
        },
        120))
        << fApp.TraceText();
    fApp.Shot(fWindow, "blank_shot_not_told.png");
    EXPECT_EQ(fApp.Windows().size(), before.size()) << "no alert came again";
    EXPECT_EQ(told(0), 1);
}

} // namespace
