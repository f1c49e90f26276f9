// A show as a producer runs it: two clips dragged into a bin, taken live in
// turn with Cut and Smooth by clicks on the window's buttons, recorded to a
// file and streamed to nginx at once, and the virtual camera on. What the
// outputs hold is read back with ffprobe and ffmpeg and compared with the
// clips; the meters are read off the screen. Bad input (a clip that cannot
// be decoded, a file removed while live, a server that refuses or drops the
// stream) leaves the programme running.
#include "LiveShowRig.h"
#include "ShowDocument.h"
#include "zRecord.h"
#include "zXML.h"
#include "zXPath.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace liveshow;

namespace {

constexpr int kToneA = 440; // the colour bars' clip is B
constexpr int kToneB = 1000;
constexpr double kFramePeriod = 1.0 / 30;
constexpr double kMinPsnr = 30.0;

const std::string kDragSource = std::string(HALVANE_BINARY_DIR) + "/bin/liveshow_drag_source";

// Lets the show run for a while: the outputs need content to look at.
void LetRun(double seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(long(seconds * 1000)));
}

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
        c.failure = MakeClip(c.a, "testsrc2", kToneA, 12);
        if (c.failure.empty()) c.failure = MakeClip(c.b, "smptehdbars", kToneB, 12);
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
            for (const auto& entry : fs::directory_iterator(fDir, ignored))
                if (entry.path().extension() == ".png" || entry.path().extension() == ".mp4" ||
                    entry.path().extension() == ".txt")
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
        fProgram.X("xdotool windowmove --sync " + fWindow + " 0 0 windowsize --sync " + fWindow +
                   " 1280 900");
    }
    fs::path Recording() const { return fDir / "programme.mp4"; }
    std::string Doc() const { return "obj:docu:indx:long:1"; }
    int ShotCount() {
        const std::string n = fProgram.Send("core cnte " + Doc() + " --param kocl type hSht")["result"];
        return n.empty() ? -1 : std::atoi(n.c_str());
    }
    bool ShotIs(int index, const char* property) {
        return fProgram.Send("core getd " + Doc() + "/obj:hSht:indx:long:" + std::to_string(index) +
                             "/prop:" + property)["result"] == "true";
    }

    // Drags the files from a small window into the first layer's bin,
    // button down, moves, button up, as a person does it.
    void DragIntoBin(const std::vector<fs::path>& files) {
        for (const fs::path& f : files)
            ASSERT_NO_FATAL_FAILURE(DragOneIntoBin(f));
    }
    void DragOneIntoBin(const fs::path& file) {
        halvane_test::StopChild(fDragSource, 5000);
        const std::vector<std::string> argv{kDragSource, "liveshow clips", file.string()};
        fDragSource =
            halvane_test::SpawnQuiet(argv, {{{"DISPLAY", fProgram.Display()}, {"QT_QPA_PLATFORM", "xcb"}}});
        const std::string source = fProgram.Window("^liveshow clips$");
        ASSERT_FALSE(source.empty()) << "the drag source did not show";
        fProgram.X("xdotool windowmove --sync " + source + " 1380 880");
        const Frame bin = fProgram.ViewFrame("gxm_gridflow_0");
        ASSERT_FALSE(bin.Empty()) << "the first layer's bin has no frame by script";
        const int top = fProgram.ContentTop(fWindow);
        std::string steps = "xdotool windowactivate --sync " + source + " mousemove --window " + source +
                            " 80 40 mousedown 1 sleep 0.2 mousemove_relative 10 10 sleep 0.2";
        for (int i = 1; i <= 4; ++i)
            steps += " mousemove --window " + fWindow + " " + std::to_string(bin.CentreX() + 12 * (4 - i)) +
                     " " + std::to_string(bin.CentreY() + top) + " sleep 0.2";
        steps += " mouseup 1";
        fProgram.X(steps);
    }

    // The shot cells of the first layer's bin as they are drawn: runs of
    // columns that hold a picture, left to right; their centres in the window.
    std::vector<std::pair<int, int>> ShotCells() {
        const fs::path png = fDir / "bin.png";
        std::vector<std::pair<int, int>> cells;
        const Frame bin = fProgram.ViewFrame("gxm_gridflow_0");
        const int top = fProgram.ContentTop(fWindow);
        if (bin.Empty() || !fProgram.Screenshot(fWindow, png)) return cells;
        Frame onScreen = bin;
        onScreen.top += top;
        onScreen.bottom += top;
        const Luma grey = Program::Region(png, onScreen);
        const int w = bin.right - bin.left + 1, h = bin.bottom - bin.top + 1;
        if (grey.size() != size_t(w) * size_t(h)) return cells;
        int counts[256] = {};
        for (uint8_t v : grey)
            ++counts[v];
        const int background = int(std::max_element(counts, counts + 256) - counts);
        auto content = [&](int x, int y) {
            return std::abs(int(grey[size_t(y) * size_t(w) + size_t(x)]) - background) > 24;
        };
        int start = -1;
        for (int x = 0; x <= w; ++x) {
            int n = 0;
            for (int y = 0; x < w && y < h; ++y)
                n += content(x, y);
            const bool filled = x < w && n > h / 6;
            if (filled && start < 0) start = x;
            if (!filled && start >= 0) {
                if (x - start >= 24) {
                    int y0 = h, y1 = -1;
                    for (int y = 0; y < h; ++y)
                        if (content((start + x) / 2, y)) {
                            y0 = std::min(y0, y);
                            y1 = std::max(y1, y);
                        }
                    if (y1 >= y0)
                        cells.push_back({bin.left + (start + x) / 2, top + bin.top + (y0 + y1) / 2});
                }
                start = -1;
            }
        }
        return cells;
    }

    // Chooses a transition slot (0: Cut, 1: Smooth) with a click on its
    // button; true when the document says it is the active one.
    bool ChooseTransition(int slot) {
        const std::string view = "trans_pop_" + std::to_string(slot);
        fProgram.ClickView(fWindow, view);
        // A popup that opened its menu is closed again.
        fProgram.Key(fWindow, "Escape");
        return WaitUntil(
            [&] {
                return fProgram.Send("core getd " + Doc() + "/prop:hTPp")["result"] ==
                       std::to_string(slot + 1);
            },
            10);
    }

    // Puts the shot in preview with a click on its cell, then takes it live
    // with the Go button: true when the document says it is live.
    bool TakeLive(const std::pair<int, int>& cell, int shot) {
        fProgram.Click(fWindow, cell.first, cell.second);
        if (!WaitUntil([&] { return ShotIs(shot, "prev"); }, 20)) {
            ADD_FAILURE() << "a click on the cell did not put shot " << shot << " in preview";
            return false;
        }
        fProgram.ClickView(fWindow, "gxm_go");
        return WaitUntil([&] { return ShotIs(shot, "live"); }, 20);
    }

    fs::path fDir;
    std::string fSuffix;
    Program fProgram;
    RtmpServer fServer;
    std::string fWindow;
    pid_t fDragSource = -1;
};

// Runs of one tone in the audio: tone, first and last window.
struct ToneRun {
    int tone;
    int first, last;
};
std::vector<ToneRun> ToneRuns(const std::vector<int>& windows) {
    std::vector<ToneRun> runs;
    for (int i = 0; i < int(windows.size()); ++i) {
        if (windows[size_t(i)] == 0) continue;
        if (!runs.empty() && runs.back().tone == windows[size_t(i)] && i - runs.back().last <= 3)
            runs.back().last = i;
        else
            runs.push_back({windows[size_t(i)], i, i});
    }
    // Runs shorter than half a second are the fade of a transition.
    std::erase_if(runs, [](const ToneRun& r) { return r.last - r.first < 5; });
    return runs;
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
// Smooth, A by Cut.
void CheckOutput(const fs::path& media, const fs::path& keepFolder, const std::string& name) {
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
        {d.audioStart + (runs[0].last + 1 + runs[1].first) / 20.0, 1.2, &a, &b},
        {d.audioStart + (runs[1].last + 1 + runs[2].first) / 20.0, 0.25, &b, &a},
    };
    for (const Switch& s : switches) {
        const Luma* before = FrameAt(d, s.at - s.margin);
        const Luma* after = FrameAt(d, s.at + s.margin);
        ASSERT_TRUE(before && after);
        EXPECT_GT(BestPsnr(*before, *s.before), kMinPsnr)
            << "the picture before the switch at " << s.at << " s";
        EXPECT_GT(BestPsnr(*after, *s.after), kMinPsnr) << "the picture after the switch at " << s.at << " s";
    }
}

TEST_F(LiveShowTest, TwoClipsTakenLiveWithCutAndSmoothReachEveryOutput) {
    ASSERT_EQ(fServer.Start(fDir / "nginx"), "");
    ASSERT_NO_FATAL_FAILURE(StartShow(fServer.URL()));
    ASSERT_NO_FATAL_FAILURE(DragIntoBin({TheClips().a, TheClips().b}));
    ASSERT_TRUE(WaitUntil([&] { return ShotCount() == 2; }, 60))
        << "the dropped clips made " << ShotCount() << " shots";
    std::vector<std::pair<int, int>> cells;
    ASSERT_TRUE(WaitUntil([&] { return (cells = ShotCells()).size() >= 2; }, 30))
        << "the bin shows no two shot cells";

    // The meters before anything sounds.
    const fs::path quiet = fDir / "meters_quiet.png";
    ASSERT_TRUE(fProgram.Screenshot(fWindow, quiet));

    // Outputs on, with their buttons.
    fProgram.ClickView(fWindow, "wb_save_to_disk");
    fProgram.ClickView(fWindow, "wb_broadcast");
    fProgram.ClickView(fWindow, "gxm_k_button");
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(Recording()) && fs::file_size(Recording()) > 0; }, 30))
        << "the recording did not begin\n"
        << fProgram.Trace();
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(fServer.Recording("show")); }, 30))
        << "nginx got no stream\n"
        << fServer.Log();

    // A by Cut, B by Smooth, A by Cut.
    ASSERT_TRUE(ChooseTransition(0)) << "the Cut button was not chosen";
    ASSERT_TRUE(TakeLive(cells[0], 1)) << "the first shot did not go live";
    LetRun(3.5);
    const fs::path loud = fDir / "meters_live.png";
    ASSERT_TRUE(fProgram.Screenshot(fWindow, loud));
    int serialA = -1;
    std::string why;
    const Luma cameraA = VirtualCameraFrame(fSuffix, &serialA, &why);

    ASSERT_TRUE(ChooseTransition(1)) << "the Smooth button was not chosen";
    ASSERT_TRUE(TakeLive(cells[1], 2)) << "the second shot did not go live";
    LetRun(3.5);
    int serialB = -1;
    const Luma cameraB = VirtualCameraFrame(fSuffix, &serialB, &why);

    ASSERT_TRUE(ChooseTransition(0));
    ASSERT_TRUE(TakeLive(cells[0], 1)) << "the first shot did not go live again";
    LetRun(3.5);
    fProgram.Screenshot(fWindow, fDir / "window_live.png");

    fProgram.ClickView(fWindow, "wb_save_to_disk");
    fProgram.ClickView(fWindow, "wb_broadcast");
    fProgram.ClickView(fWindow, "gxm_k_button");
    // The recording is whole once ffprobe finds its length.
    EXPECT_TRUE(WaitUntil(
        [&] {
            return !halvane_test::OutputOf("ffprobe -v error -show_entries format=duration -of csv=p=0 '" +
                                           Recording().string() + "' 2>/dev/null")
                        .empty();
        },
        30))
        << "the recording was not closed";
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
        EXPECT_GT(changed, before.size() / 10) << meter << " did not move";
    }

    // The virtual camera's newest frames show the live clip.
    ASSERT_FALSE(cameraA.empty()) << "virtual camera: " << why;
    ASSERT_FALSE(cameraB.empty()) << "virtual camera: " << why;
    EXPECT_GT(serialB, serialA) << "the virtual camera's frames did not advance";
    std::printf("virtual camera: frames %d and %d; PSNR %.1f dB (testsrc2) and %.1f dB (smptehdbars)\n",
                serialA, serialB, BestPsnr(cameraA, TheClips().framesA),
                BestPsnr(cameraB, TheClips().framesB));
    EXPECT_GT(BestPsnr(cameraA, TheClips().framesA), kMinPsnr);
    EXPECT_GT(BestPsnr(cameraB, TheClips().framesB), kMinPsnr);

    CheckOutput(Recording(), fDir, "recording");
    CheckOutput(fServer.Recording("show"), fDir, "stream");
}

// Whether an alert of the program is on the screen.
bool AlertShows(const Program& program) {
    const std::string ids = program.X("xdotool search --onlyvisible --class Halvane");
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
    const int port = FreeLoopbackPort();
    ASSERT_NO_FATAL_FAILURE(StartShow("rtmp://127.0.0.1:" + std::to_string(port) + "/live"));
    ASSERT_NO_FATAL_FAILURE(DragIntoBin({damaged, doomed}));
    ASSERT_TRUE(WaitUntil([&] { return ShotCount() >= 1; }, 60)) << "no shot was made";
    std::vector<std::pair<int, int>> cells;
    ASSERT_TRUE(WaitUntil([&] { return !(cells = ShotCells()).empty(); }, 30));
    fProgram.Screenshot(fWindow, fDir / "bad_bin.png");

    // The damaged clip taken live: the programme goes on.
    if (ShotCount() == 2 && cells.size() >= 2) {
        fProgram.Click(fWindow, cells[0].first, cells[0].second);
        fProgram.ClickView(fWindow, "gxm_go");
        LetRun(2);
        ASSERT_TRUE(fProgram.Running()) << "the program ended on a clip it cannot decode\n"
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
    const int doomedShot = ShotCount();
    fProgram.Click(fWindow, cells.back().first, cells.back().second);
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
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(fServer.Recording("show")); }, 30)) << fServer.Log();
    fServer.Kill();
    EXPECT_TRUE(WaitUntil([&] { return AlertShows(fProgram); }, 60)) << "no alert for the dropped stream";
    fProgram.Screenshot({}, fDir / "bad_dropped_alert.png");
    fProgram.X("xdotool key Return");
    LetRun(1);
    EXPECT_TRUE(fProgram.Running());
    EXPECT_EQ(fProgram.Send("core doex " + Doc())["result"], "true") << "the program no longer answers";
}

// The top-level menus of the document window's menu bar as the resources
// describe them: how many items each has that a keyboard can reach.
std::vector<int> MenuBarItemCounts() {
    std::vector<int> counts;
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
            int items = 0;
            for (int i = 0; i < menu->ChildCount(); ++i) {
                const std::string title = menu->Child(unsigned(i))->AsCString("title", "");
                if (!title.empty() && title != "-") ++items;
            }
            counts.push_back(items);
        }
        break;
    }
    return counts;
}

// The program's visible windows.
std::set<std::string> Windows(const Program& program) {
    std::set<std::string> ids;
    std::istringstream in(program.X("xdotool search --onlyvisible --class Halvane"));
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

// Every window and menu the program offers, opened as a user opens them (the
// menus by their titles and the keyboard, a shot's editor by a double click),
// finds every resource it names.
TEST_F(LiveShowTest, EveryWindowAndMenuFindsItsResources) {
    ASSERT_NO_FATAL_FAILURE(StartProgram({}, "^Untitled 1$"));
    // A shot, for its editor.
    EXPECT_NO_FATAL_FAILURE(DragIntoBin({TheClips().a}));
    std::vector<std::pair<int, int>> cells;
    if (WaitUntil([&] { return ShotCount() == 1; }, 60) &&
        WaitUntil([&] { return !(cells = ShotCells()).empty(); }, 30)) {
        // The shot editor.
        const std::set<std::string> before = Windows(fProgram);
        fProgram.X("xdotool mousemove --window " + fWindow + " " + std::to_string(cells[0].first) + " " +
                   std::to_string(cells[0].second) + " click --repeat 2 1");
        EXPECT_TRUE(WaitUntil([&] { return Windows(fProgram).size() > before.size(); }, 20))
            << "a double click on a shot opened no editor";
        fProgram.Screenshot({}, fDir / "windows_shot_editor.png");
        for (const std::string& id : Windows(fProgram))
            if (!before.count(id)) fProgram.X("xdotool windowactivate --sync " + id + " key alt+F4");
    } else {
        ADD_FAILURE() << "the dropped clip made no shot cell";
    }

    const std::vector<int> menus = MenuBarItemCounts();
    EXPECT_FALSE(menus.empty()) << "the resources describe no menu bar (main_menubar)";
    int opened = 0;
    for (size_t m = 0; m < menus.size(); ++m) {
        for (int item = 1; item <= menus[m]; ++item) {
            SCOPED_TRACE("menu " + std::to_string(m + 1) + ", item " + std::to_string(item));
            if (!fProgram.Running() || Windows(fProgram).empty()) break;
            const std::set<std::string> before = Windows(fProgram);
            // The first title of the menu bar, then across and down.
            std::string keys;
            for (size_t i = 0; i < m; ++i)
                keys += " Right";
            for (int i = 0; i < item; ++i)
                keys += " Down";
            fProgram.Click(fWindow, 24, std::max(4, fProgram.ContentTop(fWindow) / 2));
            fProgram.X("xdotool key --delay 60" + keys + " Return");
            if (WaitUntil([&] { return Windows(fProgram).size() > before.size() || !fProgram.Running(); },
                          3)) {
                ++opened;
                fProgram.Screenshot({}, fDir / ("windows_menu" + std::to_string(m + 1) + "_" +
                                                std::to_string(item) + ".png"));
                // Whatever opened is closed again as a user closes it.
                for (const std::string& id : Windows(fProgram)) {
                    if (before.count(id)) continue;
                    fProgram.X("xdotool windowactivate --sync " + id + " key Escape");
                    if (Windows(fProgram).count(id))
                        fProgram.X("xdotool windowactivate --sync " + id + " key alt+F4");
                }
            }
        }
    }
    std::printf("menus: %zu, windows opened from them: %d\n", menus.size(), opened);
    EXPECT_TRUE(fProgram.Running()) << "the program ended while its menus were walked\n" << fProgram.Trace();

    const std::vector<std::string> missing = MissingResources(fProgram.Trace());
    std::string all;
    for (const std::string& line : missing)
        all += line + "\n";
    EXPECT_TRUE(missing.empty()) << missing.size() << " resources are missing:\n" << all;
}

} // namespace
