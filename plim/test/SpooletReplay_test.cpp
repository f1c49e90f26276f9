// Replay recordings through the media-file plug-in: a manifest written by the
// replay manifest over segment files written by ffmpeg plays as one movie,
// changing segment as the time moves, reporting segments still being opened
// and showing the application's placeholder where no segment exists.
// The plug-in bundle is found in the build tree, HALVANE_BINARY_DIR.
#include "BootedTestEnvironment.h"
#include "SpooletPlugin.h"
#include "moAppFunctions.h"
#include "moColourSpace.h"
#include "moFiles.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "moReplayManifest.h"
#include "moStream.h"
#include "zBoot.h"
#include "zRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

const testing::Environment* const kReplayBooted =
    testing::AddGlobalTestEnvironment(new BootedTestEnvironment);

using Bytes = std::vector<unsigned char>;

constexpr int kW = 64;
constexpr int kH = 48;
// Segment files keep 2,500 time units a second, as the replay recorder writes them.
constexpr long long kUnits = 2500;
constexpr long long kTick = kUnits / 25;

std::string Shell(const std::string& command) {
    return SpooletCommandOutput(command);
}

using PlaceholderApp = SpooletDrawingApp;

void LoadSpoolet() {
    ASSERT_TRUE(LoadSpooletPlugin()) << "the media-file plug-in did not load";
}

struct Colour {
    const char* name;
    int amplitude; // of the segment's tone
};
constexpr Colour kColours[] = {{"red", 2000},    {"lime", 8000},    {"blue", 20000}, {"yellow", 4000},
                               {"white", 12000}, {"magenta", 1000}, {"cyan", 16000}, {"gray", 6000}};

// Segment files N.mov, each one second of one colour and one tone level,
// written once per run, with ffmpeg's first picture of each (uyvy422).
struct SegmentFiles {
    static const SegmentFiles& Get() {
        static SegmentFiles files;
        return files;
    }
    SegmentFiles() {
        std::string pattern = (std::filesystem::temp_directory_path() / "spoolet-segments-XXXXXX").string();
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "no temporary folder";
        folder = pattern;
        for (unsigned id = 1; id <= 3; id++) {
            const Colour& c = kColours[id - 1];
            const std::string file = folder + "/" + std::to_string(id) + ".mov";
            const std::string level = std::to_string(c.amplitude / 32768.0);
            Shell("ffmpeg -nostdin -v error -y -f lavfi -i color=" + std::string(c.name) +
                  ":size=" + std::to_string(kW) + "x" + std::to_string(kH) +
                  ":rate=25 -f lavfi -i 'aevalsrc=" + level + "*sin(2*PI*500*t)|" + level +
                  "*sin(2*PI*500*t):s=44100' -t 1 -frames:v 25 -c:v libx264 "
                  "-preset ultrafast -pix_fmt yuv420p -c:a pcm_s16le -video_track_timescale " +
                  std::to_string(kUnits) + " " + file);
            pictures.push_back(
                Shell("ffmpeg -nostdin -v error -i " + file + " -frames:v 1 -f rawvideo -pix_fmt uyvy422 -"));
        }
    }
    ~SegmentFiles() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string folder;
    std::vector<std::string> pictures;
};

// A recording folder of its own with copies of the segment files and the
// manifest listing the segments asked for.
class Recording {
public:
    // Segment N's file is a copy of file (N - 1) % 3 + 1.
    explicit Recording(const std::vector<unsigned>& listed) : pictures(SegmentFiles::Get().pictures) {
        std::string pattern = (std::filesystem::temp_directory_path() / "spoolet-replay-XXXXXX").string();
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "no temporary folder";
        root = pattern;
        for (unsigned id : listed)
            std::filesystem::copy_file(SegmentFiles::Get().folder + "/" + std::to_string((id - 1) % 3 + 1) +
                                           ".mov",
                                       root + "/" + std::to_string(id) + ".mov");
        manifest = root + "/replay.hreplay";
        moReplayManifest* m = moReplayManifest::GetManifest(manifest.c_str());
        moMediaRecord video(static_cast<int>(kMoVideo));
        video.SetInt64(kMoTimescale, kUnits);
        video.SetInt32(kMoWidth, kW);
        video.SetInt32(kMoHeight, kH);
        moMediaRecord audio(static_cast<int>(kMoAudio));
        audio.SetInt32(kMoSampleRate, 44100);
        EXPECT_EQ(m->BeginRecording(video, audio), 0);
        for (unsigned id : listed)
            EXPECT_EQ(m->AddSegment(id, (id - 1) * kUnits, id * kUnits - 1), 0);
        m->StopRecording();
        // The movie reads the manifest from disk, as a player of a finished recording does.
        moReplayManifest::ReleaseManifest(m);
    }
    ~Recording() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::string root;
    std::string manifest;
    std::vector<std::string> pictures;
};

struct Held {
    ~Held() {
        if (movie) movie->Release();
        if (video) video->Release();
        if (audio) audio->Release();
    }
    moMovie* movie = nullptr;
    moStream* video = nullptr;
    moStream* audio = nullptr;
};

moMediaRecord Yuv() {
    moMediaRecord format(static_cast<int>(kMoVideo));
    format.SetInt32(kMoWidth, kW);
    format.SetInt32(kMoHeight, kH);
    format.SetInt32(kMoColourSpace, static_cast<int>(moColourSpace::k2vuy));
    format.SetInt32(kMoBytesPerRow, kW * 2);
    return format;
}

// Which segment's picture the buffer holds (1-based), 0 when none matches.
unsigned WhichPicture(const Bytes& frame, const Recording& recording) {
    for (size_t i = 0; i < recording.pictures.size(); i++) {
        const std::string& p = recording.pictures[i];
        if (p.size() != frame.size()) continue;
        int largest = 0;
        for (size_t k = 0; k < p.size(); k++)
            largest = std::max(largest, std::abs(int(frame[k]) - int(static_cast<unsigned char>(p[k]))));
        if (largest <= 3) return static_cast<unsigned>(i + 1);
    }
    return 0;
}

// Seeks synchronously and reads one picture.
Bytes SeekAndRead(moStream* stream, long long time, unsigned flags, int* seek = nullptr) {
    Bytes frame(size_t(kW) * 2 * kH, 0x11);
    const int result = stream->SeekToTime(time, flags);
    if (seek) *seek = result;
    unsigned size = 0;
    EXPECT_EQ(stream->ReadSample(frame.data(), static_cast<unsigned>(frame.size()), &size, 0), 0);
    return frame;
}

// Seeks until the picture is shown: a segment that a background thread is
// opening answers -2001 even to a synchronous seek, until it is ready.
Bytes Show(moStream* stream, long long time, unsigned flags) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        int seek = 0;
        Bytes frame = SeekAndRead(stream, time, flags, &seek);
        EXPECT_TRUE(seek == 0 || seek == -2001) << seek;
        if (seek == 0 && stream->LastSeekRendered()) return frame;
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "never shown: " << time;
            return frame;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Root mean square of the stereo block at a time.
double Level(moStream* stream, long long sample) {
    std::vector<int16_t> block(2 * 2205, 1);
    unsigned size = 0;
    EXPECT_EQ(stream->SeekToTime(sample, 0x10), 0);
    EXPECT_EQ(stream->ReadSample(block.data(), static_cast<unsigned>(block.size() * 2), &size, 0), 0);
    double sum = 0;
    for (int16_t v : block)
        sum += double(v) * double(v);
    return std::sqrt(sum / double(block.size()));
}

} // namespace

TEST(SpooletReplay, PlaysAcrossSegmentsAsOneMovie) {
    LoadSpoolet();
    Recording recording({1, 2, 3});
    PlaceholderApp app;
    Held held;
    zRecord settings;
    ASSERT_EQ(moFiles::LoadFile(recording.manifest.c_str(), &held.movie, settings, app), 0);
    ASSERT_EQ(held.movie->CountTracks(), 2u);
    ASSERT_EQ(held.movie->CreateReadStream(0, &held.video), 0);
    ASSERT_EQ(held.movie->CreateReadStream(1, &held.audio), 0);
    EXPECT_EQ(held.video->Timescale(), kUnits);
    EXPECT_EQ(held.video->Duration(), 3 * kUnits - 1);
    EXPECT_EQ(held.audio->Duration(), static_cast<long long>(double(3 * kUnits - 1) / kUnits * 44100));
    ASSERT_EQ(held.video->SetFormat(Yuv()), 0);

    // Bounds are inclusive; going back finds the earlier segment again.
    const struct {
        long long time;
        unsigned segment;
    } seeks[] = {{0, 1},
                 {10 * kTick, 1},
                 {kUnits - 1, 1},
                 {kUnits, 2},
                 {kUnits + 12 * kTick, 2},
                 {2 * kUnits + 3 * kTick, 3},
                 {3 * kUnits - 1, 3},
                 {4 * kTick, 1}};
    for (const auto& s : seeks) {
        SCOPED_TRACE(s.time);
        EXPECT_EQ(WhichPicture(Show(held.video, s.time, 0x10), recording), s.segment);
    }
    EXPECT_EQ(app.drawn.load(), 0);

    // The sound follows the segments too: each has its own level.
    for (unsigned id = 1; id <= 3; id++) {
        SCOPED_TRACE(id);
        const double expected = kColours[id - 1].amplitude / std::sqrt(2.0);
        EXPECT_NEAR(Level(held.audio, (id - 1) * 44100 + 11025), expected, expected * 0.05);
    }
}

TEST(SpooletReplay, ASegmentBeingOpenedIsNotReadyYet) {
    LoadSpoolet();
    Recording recording({1, 2, 3});
    PlaceholderApp app;
    Held held;
    zRecord settings;
    ASSERT_EQ(moFiles::LoadFile(recording.manifest.c_str(), &held.movie, settings, app), 0);
    ASSERT_EQ(held.movie->CreateReadStream(0, &held.video), 0);
    ASSERT_EQ(held.video->SetFormat(Yuv()), 0);
    // Only the first segment and its next neighbour are opened ahead: the third is not.
    int seek = 0;
    Bytes frame = SeekAndRead(held.video, 2 * kUnits + 5 * kTick, 0, &seek);
    EXPECT_EQ(seek, -2001);
    EXPECT_FALSE(held.video->LastSeekRendered());
    EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](unsigned char c) { return c == 0x11; }))
        << "nothing is written while the segment opens";
    // The background opening finishes; the same seek then shows the third segment.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool shown = false;
    while (!shown && std::chrono::steady_clock::now() < deadline) {
        frame = SeekAndRead(held.video, 2 * kUnits + 5 * kTick, 0, &seek);
        shown = seek == 0 && held.video->LastSeekRendered();
        if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(shown);
    EXPECT_EQ(WhichPicture(frame, recording), 3u);
    EXPECT_EQ(app.drawn.load(), 0);
}

TEST(SpooletReplay, ATimeWithoutSegmentShowsThePlaceholder) {
    LoadSpoolet();
    // The second segment's file is missing: its second has no segment.
    Recording recording({1, 3});
    PlaceholderApp app;
    Held held;
    zRecord settings;
    ASSERT_EQ(moFiles::LoadFile(recording.manifest.c_str(), &held.movie, settings, app), 0);
    ASSERT_EQ(held.movie->CreateReadStream(0, &held.video), 0);
    ASSERT_EQ(held.movie->CreateReadStream(1, &held.audio), 0);
    ASSERT_EQ(held.video->SetFormat(Yuv()), 0);
    int seek = -1;
    Bytes frame = SeekAndRead(held.video, kUnits + 3 * kTick, 0x10, &seek);
    EXPECT_EQ(seek, 0);
    EXPECT_TRUE(held.video->LastSeekRendered());
    EXPECT_EQ(app.drawn.load(), 1);
    EXPECT_EQ(app.lastImage, 1);
    EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](unsigned char c) { return c == 0x5A; }));
    EXPECT_EQ(Level(held.audio, 44100 + 5000), 0.0);
    // Either side of the gap plays.
    frame = SeekAndRead(held.video, 2 * kUnits + kTick, 0x10, &seek);
    EXPECT_EQ(WhichPicture(frame, recording), 3u);
    EXPECT_GT(Level(held.audio, 2 * 44100 + 5000), 1000.0);
    frame = SeekAndRead(held.video, kTick, 0x10, &seek);
    EXPECT_EQ(WhichPicture(frame, recording), 1u);
    EXPECT_EQ(app.drawn.load(), 1);
}

TEST(SpooletReplay, UnreadableManifestsAreHandedOn) {
    LoadSpoolet();
    std::string pattern = (std::filesystem::temp_directory_path() / "spoolet-bad-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string root = pattern;
    PlaceholderApp app;
    zRecord settings;
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"notxml.hreplay", "this is not a manifest"},
        {"truncated.hreplay", "<halvane_replay_manifest>\n<formats>\n"},
        // Well formed, but its only segment's file does not exist.
        {"nofiles.hreplay",
         "<halvane_replay_manifest><formats><f type=\"1986618479\"/><f type=\"1635083375\"/>"
         "</formats><segments><segment id=\"9\" start=\"0\" stop=\"100\"/></segments>"
         "</halvane_replay_manifest>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = root + "/" + c.name;
        FILE* f = fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(c.text, f);
        fclose(f);
        moMovie* movie = nullptr;
        EXPECT_EQ(moFiles::LoadFile(path.c_str(), &movie, settings, app), -1254);
        EXPECT_EQ(movie, nullptr);
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

// The ids of the recording's segment files this process has open: a segment's
// file stays open while its player exists.
std::set<unsigned> OpenSegments(const Recording& recording) {
    std::set<unsigned> open;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (error || target.rfind(recording.root + "/", 0) != 0) continue;
        const std::string name = target.substr(recording.root.size() + 1);
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".mov") == 0)
            open.insert(static_cast<unsigned>(std::stoul(name)));
    }
    return open;
}

// Waits for the background openers and releasers to settle on the expected set.
std::set<unsigned> SettleOn(const Recording& recording, const std::set<unsigned>& expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::set<unsigned> open = OpenSegments(recording);
    while (open != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        open = OpenSegments(recording);
    }
    return open;
}

TEST(SpooletReplay, KeepsTheSixSegmentsUsedLast) {
    LoadSpoolet();
    Recording recording({1, 2, 3, 4, 5, 6, 7, 8});
    PlaceholderApp app;
    Held held;
    zRecord settings;
    ASSERT_EQ(moFiles::LoadFile(recording.manifest.c_str(), &held.movie, settings, app), 0);
    ASSERT_EQ(held.movie->CreateReadStream(0, &held.video), 0);
    ASSERT_EQ(held.video->SetFormat(Yuv()), 0);
    // Playing forward opens each next segment ahead; the oldest fall out.
    for (unsigned id = 1; id <= 8; id++) {
        SCOPED_TRACE(id);
        EXPECT_EQ(WhichPicture(Show(held.video, (id - 1) * kUnits + kTick, 0x10), recording),
                  (id - 1) % 3 + 1);
    }
    EXPECT_EQ(SettleOn(recording, {3, 4, 5, 6, 7, 8}), (std::set<unsigned>{3, 4, 5, 6, 7, 8}));
    // Going back to the start opens it again, with its next neighbour, in place of the two used least
    // recently.
    EXPECT_EQ(WhichPicture(Show(held.video, kTick, 0x10), recording), 1u);
    EXPECT_EQ(SettleOn(recording, {1, 2, 5, 6, 7, 8}), (std::set<unsigned>{1, 2, 5, 6, 7, 8}));
    // When the manifest deletes segments it asks the movie to let go of its cache: only the
    // segment the stream is playing stays open.
    void* player = nullptr;
    ASSERT_EQ(held.movie->QueryInterface("moReplayManifestPlayer_XI", &player), 0);
    ASSERT_NE(player, nullptr);
    static_cast<moReplayManifestPlayer_XI*>(player)->ReleaseUnusedSegments();
    static_cast<moReplayManifestPlayer_XI*>(player)->Release();
    EXPECT_EQ(SettleOn(recording, {1}), std::set<unsigned>{1});
    // Letting go of the movie and its stream closes every file.
    held.video->Release();
    held.video = nullptr;
    held.movie->Release();
    held.movie = nullptr;
    EXPECT_EQ(SettleOn(recording, {}), std::set<unsigned>{});
}

// Releases a recording's movie while its segments are still being opened and
// released in the background, then quits as the program does: by the time the
// libraries' modules have stopped, every segment file is closed.
int QuitWhileSegmentsOpen() {
    if (!LoadSpooletPlugin()) return 2;
    std::set<unsigned> open;
    {
        Recording recording({1, 2, 3, 4, 5, 6, 7, 8});
        PlaceholderApp app;
        zRecord settings;
        moMovie* movie = nullptr;
        moStream* video = nullptr;
        if (moFiles::LoadFile(recording.manifest.c_str(), &movie, settings, app) != 0) return 3;
        if (movie->CreateReadStream(0, &video) != 0 || video->SetFormat(Yuv()) != 0) return 4;
        if (WhichPicture(Show(video, kTick, 0x10), recording) != 1u) return 5;
        // Without waiting: these only start the openers of segments 4 to 6 and 7 to 8.
        SeekAndRead(video, 4 * kUnits + kTick, 0);
        SeekAndRead(video, 6 * kUnits + kTick, 0);
        video->Release();
        movie->Release();
        zBoot::Shutdown();
        open = OpenSegments(recording);
    }
    return open.empty() ? 0 : 1;
}

TEST(SpooletReplay, QuittingWaitsForTheBackgroundWork) {
    LoadSpoolet();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(QuitWhileSegmentsOpen()), testing::ExitedWithCode(0), "");
}
