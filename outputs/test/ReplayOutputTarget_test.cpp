// The replay recorder: a recording into rotating QuickTime segments listed in
// a manifest, read back by ffprobe; flushing a segment for a replay shot; the
// record limit's housekeeping; and the errors of a recording that cannot be
// made or written.
#include "ReplayOutputTarget.h"
#include "ReplayOutputTargetFactory.h"
#include "KivcoreRegistration.h"
#include "bAssetManager.h"
#include "bMediaDisplay.h"
#include "bOutputManager.h"
#include "bTheaterShow.h"
#include "moMediaIDs.h"
#include "moOutputAccessor.h"
#include "roTestRenderers.h"
#include "moPlim.h"
#include "moReplayManifest.h"
#include "zString.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 96;

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "replay-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
        path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

std::string RunCommand(const std::string& command) {
    std::string output;
    FILE* pipe = popen(("(" + command + ") 2>/dev/null").c_str(), "r");
    if (!pipe) return output;
    std::array<char, 4096> buffer;
    size_t got = 0;
    while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), got);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return output;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// A "Replay" preset's media record: video at fps, audio when asked.
zRecord ReplayPreset(float fps, bool audio, const char* system = "replay", int width = kWidth,
                     int height = kHeight) {
    zRecord media("movie");
    media.SetCString("format", "Replay");
    media.SetCString("output_system", system);
    auto* v = new zRecord("track");
    v->SetInt32(kMoType, static_cast<int>(kMoVideo));
    v->SetInt32(kMoWidth, width);
    v->SetInt32(kMoHeight, height);
    v->SetFloat(kMoFPS, fps);
    v->SetInt32(kMoColourSpace, static_cast<int>(z4CC("2vuy")));
    v->SetBool(kMoEnabled, true);
    media.AddChild(v);
    auto* a = new zRecord("track");
    a->SetInt32(kMoType, static_cast<int>(kMoAudio));
    a->SetInt32(kMoSampleRate, 44100);
    a->SetInt64(kMoTimescale, 44100);
    a->SetInt32(kMoChannels, 2);
    a->SetInt32(kMoBitsPerSample, 16);
    a->SetFloat(kMoFPS, 10.0f);
    a->SetBool(kMoEnabled, audio);
    media.AddChild(a);
    return media;
}

zRecord Destination(const std::string& folder, bool limit = false, unsigned long long limitMs = 0) {
    zRecord d("output");
    if (!folder.empty()) d.SetCString("replay_record_folder", folder.c_str());
    d.SetCString("replay_quality", "standard");
    d.SetBool("replay_limit_record_duration", limit);
    d.SetInt64("replay_max_record_duration", static_cast<long long>(limitMs));
    return d;
}

class Housekeeper : public ReplaySegmentHousekeeper {
public:
    int ReplayDeleteNonActiveSegments(const char* path, long long time) override {
        std::lock_guard<std::mutex> hold(mutex);
        calls.emplace_back(path ? path : "", time);
        return 0;
    }
    std::vector<std::pair<std::string, long long>> Calls() {
        std::lock_guard<std::mutex> hold(mutex);
        return calls;
    }
    std::mutex mutex;
    std::vector<std::pair<std::string, long long>> calls;
};

// A UYVY frame whose brightness follows its index.
std::vector<unsigned char> Frame(int index) {
    std::vector<unsigned char> bytes(static_cast<size_t>(kWidth * 2 * kHeight));
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (i % 2) ? static_cast<unsigned char>(16 + (index * 7) % 200) : 128;
    return bytes;
}

// Hands one frame to the target and waits until the recorder wrote it.
int Feed(ReplayOutputTarget& target, int index, long long time, long long duration, bool wait = true) {
    const long long before = target.ReplayDuration();
    const std::vector<unsigned char> bytes = Frame(index);
    auto* buffer =
        new zBufferWrapper(target.GetInputVideoFormat(), bytes.data(), static_cast<unsigned>(bytes.size()));
    buffer->SetInt64(OutputTarget::Buffer::kTime, time);
    buffer->SetInt64(OutputTarget::Buffer::kDuration, duration);
    const int result = target.VideoBufferProduced(buffer);
    buffer->Release();
    if (!wait || result != 0) return result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (target.ReplayDuration() == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_NE(target.ReplayDuration(), before) << "frame " << index << " was not written";
    return result;
}

struct Probed {
    int frames = 0;
    std::vector<std::string> durations; // per packet, seconds
    std::string codec;
};

Probed Probe(const std::string& path) {
    Probed p;
    p.durations = Lines(RunCommand(
        "ffprobe -v error -select_streams v -show_entries packet=duration_time -of csv=p=0 " + path));
    p.frames = static_cast<int>(p.durations.size());
    p.codec = RunCommand(
        "ffprobe -v error -select_streams v -show_entries stream=codec_name,codec_tag_string,width,"
        "height -of csv=p=0 " +
        path);
    return p;
}

TEST(ReplayRecorder, FactoryServesReplayPresets) {
    Housekeeper house;
    auto* factory = new ReplayOutputTargetFactory(&house);
    outputtarget_factory_description description;
    factory->GetDescription(description);
    EXPECT_STREQ(description.name, "REPLAY");
    EXPECT_STREQ(description.guid, "949CB94F-34F9-410C-9560-D091E83C2C08");
    zString path;
    EXPECT_EQ(factory->FlushReplaySegment(path), -1);
    EXPECT_EQ(factory->ReplayDuration(), 0);
    OutputTarget* target = nullptr;
    EXPECT_EQ(
        factory->CreateCompatibleOutputTarget("G", ReplayPreset(29.97f, true, "virtual-capture"), &target),
        -1);
    ASSERT_EQ(factory->CreateCompatibleOutputTarget("G", ReplayPreset(29.97f, true), &target), 0);
    EXPECT_EQ(factory->CurrentTarget(), target);
    EXPECT_EQ(target->GetInputVideoFormat().AsInt64(kMoTimescale, 0), 2997);
    EXPECT_EQ(target->GetEncodedVideoFormat().BytesPerRow(), kWidth * 2);
    EXPECT_TRUE(target->OutputsAudio());
    EXPECT_TRUE(target->SupportsOutputSystem("replay"));
    EXPECT_FALSE(target->SupportsOutputSystem("virtual-capture"));
    EXPECT_EQ(factory->FlushReplaySegment(path), -1) << "not recording";
    struct Case {
        int kind;
        unsigned colour;
        int expected;
    } cases[] = {{static_cast<int>(kMoVideo), z4CC("2vuy"), 0},
                 {static_cast<int>(kMoVideo), z4CC("rgb "), 0},
                 {static_cast<int>(kMoVideo), z4CC("v210"), -1},
                 {static_cast<int>(kMoAudio), z4CC("v210"), 0}};
    for (const Case& c : cases) {
        moMediaRecord format(c.kind);
        format.SetInt32(kMoColourSpace, static_cast<int>(c.colour));
        EXPECT_EQ(target->CanOutputFormat(format, true), c.expected) << c.colour;
    }
    target->Release();
    EXPECT_EQ(factory->CurrentTarget(), nullptr);
    ASSERT_EQ(factory->CreateCompatibleOutputTarget("G", ReplayPreset(25, false), &target), 0);
    EXPECT_FALSE(target->OutputsAudio());
    EXPECT_EQ(static_cast<ReplayOutputTarget*>(target)->SegmentLimit(), 0) << "set when connected";
    target->Release();
    factory->Release();
}

// Two frames a second: a timescale of 200, 60 frames of 100 units a segment.
// The manifests' registry and the media names, as the program starts them.
void StartLibrary() {
    static const bool started = [] {
        moPlim::string_defines();
        moReplayManifest::Startup();
        Orvelle::Kiv::AddHalvaneComponentDependancies(nullptr);
        return true;
    }();
    (void)started;
}

TEST(ReplayRecorder, RecordsRotatingSegmentsListedInTheManifest) {
    StartLibrary();
    TempFolder folder;
    Housekeeper house;
    auto* factory = new ReplayOutputTargetFactory(&house);
    OutputTarget* made = nullptr;
    ASSERT_EQ(factory->CreateCompatibleOutputTarget("R", ReplayPreset(2, false), &made), 0);
    auto& target = *static_cast<ReplayOutputTarget*>(made);
    zRecord error;
    ASSERT_EQ(target.Connect("R", Destination(folder.path, true, 60000), error), 0);
    EXPECT_EQ(target.SegmentLimit(), 6000);
    EXPECT_EQ(target.RecordLimit(), 60000000);
    const std::string recording = target.FolderPath().Str();
    const std::string name = std::filesystem::path(recording).filename().string();
    EXPECT_EQ(name.rfind("Replay-", 0), 0u) << name;
    EXPECT_EQ(name.find_first_of("/ :"), std::string::npos) << name;
    EXPECT_TRUE(std::filesystem::is_directory(recording));

    long long t = 0;
    for (int i = 0; i < 130; ++i, t += 100)
        ASSERT_EQ(Feed(target, i, t, 100), 0) << i;
    EXPECT_EQ(factory->ReplayDuration(), 65000000) << "130 frames of half a second";
    zString manifestPath;
    ASSERT_EQ(factory->FlushReplaySegment(manifestPath), 0);
    EXPECT_EQ(std::string(manifestPath.Str()), recording + "/manifest.hreplay");
    {
        // The flushed segment is listed when the flush returns.
        moReplayManifest* m = moReplayManifest::GetManifest(manifestPath.Str());
        moReplaySegment* third = m->get_segment_by_id(3);
        ASSERT_NE(third, nullptr);
        EXPECT_EQ(third->Start(), 12000);
        EXPECT_EQ(third->Stop(), 12999);
        third->Release();
        moReplayManifest::ReleaseManifest(m);
    }
    // A frame three durations after the last one: the picture stands in once
    // for the two missing ones.
    // A late frame is two writes (the stand-in, then the frame): each frame is waited for until the
    // recording reaches its end (200 units a second), or the disconnect would drop the last one queued.
    for (long long time : {13000LL, 13100LL, 13400LL, 13500LL}) {
        ASSERT_EQ(Feed(target, static_cast<int>(time / 100), time, 100), 0) << time;
        const long long end = (time + 100) * 1000000 / 200;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (target.ReplayDuration() < end && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GE(target.ReplayDuration(), end) << time;
    }
    ASSERT_EQ(target.Disconnect("R", error), 0);
    EXPECT_EQ(factory->FlushReplaySegment(manifestPath), -1) << "not recording any more";

    struct Segment {
        int id, frames;
        long long start, stop;
        std::vector<std::string> durations;
    };
    const std::vector<std::string> half(60, "0.500000");
    const std::vector<Segment> expected = {
        {1, 60, 0, 5999, half},
        {2, 60, 6000, 11999, half},
        {3, 10, 12000, 12999, std::vector<std::string>(10, "0.500000")},
        {4, 4, 13000, 13599, {"0.500000", "0.500000", "1.000000", "0.500000", "0.500000"}},
    };
    moReplayManifest* m = moReplayManifest::GetManifest((recording + "/manifest.hreplay").c_str());
    ASSERT_EQ(m->Read(), 0);
    EXPECT_EQ(m->VideoFormat().AsInt64(kMoTimescale, 0), 200);
    for (const Segment& s : expected) {
        SCOPED_TRACE(s.id);
        moReplaySegment* segment = m->get_segment_by_id(static_cast<unsigned>(s.id));
        ASSERT_NE(segment, nullptr);
        EXPECT_EQ(segment->Start(), s.start);
        EXPECT_EQ(segment->Stop(), s.stop);
        segment->Release();
        const Probed p = Probe(recording + "/" + std::to_string(s.id) + ".mov");
        EXPECT_EQ(p.durations, s.durations);
        EXPECT_NE(p.codec.find("prores,apcs,160,96"), std::string::npos) << p.codec;
    }
    EXPECT_FALSE(m->IsRecording());
    moReplayManifest::ReleaseManifest(m);
    // Segments ending 60 s before a closed segment's end may go; at the end,
    // every segment no replay shot uses.
    const std::string path = recording + "/manifest.hreplay";
    const std::vector<std::pair<std::string, long long>> calls = {{path, 999}, {path, 1599}, {path, -1}};
    EXPECT_EQ(house.Calls(), calls);
    made->Release();
    factory->Release();
}

TEST(ReplayRecorder, RecordingsThatCannotStart) {
    StartLibrary();
    TempFolder folder;
    auto* target = new ReplayOutputTarget(nullptr, nullptr);
    target->ConfigureFromPreset(ReplayPreset(2, false));
    zRecord error;
    zString path;
    EXPECT_EQ(target->Connect("R", Destination(""), error), -1) << "no record folder";
    zRecord empty = Destination("");
    empty.SetCString("replay_record_folder", "");
    EXPECT_EQ(target->Connect("R", empty, error), -1) << "an empty record folder";
    EXPECT_EQ(target->Connect("R", Destination(folder.path + "/missing/deeper"), error), -1028);
    EXPECT_EQ(target->FlushSegment(path), -1) << "nothing recording";
    // The lock is free again and the target can still record.
    ASSERT_EQ(target->Connect("R", Destination(folder.path), error), 0);
    EXPECT_EQ(Feed(*target, 0, 0, 100), 0);
    EXPECT_EQ(target->Disconnect("R", error), 0);
    target->Release();

    // Two recorders started in the same second share a folder: the manifest
    // takes only the first.
    bool refused = false;
    for (int attempt = 0; attempt < 5 && !refused; ++attempt) {
        const std::string pair = folder.path + "/pair" + std::to_string(attempt);
        ASSERT_TRUE(std::filesystem::create_directory(pair));
        auto* a = new ReplayOutputTarget(nullptr, nullptr);
        auto* b = new ReplayOutputTarget(nullptr, nullptr);
        a->ConfigureFromPreset(ReplayPreset(2, false));
        b->ConfigureFromPreset(ReplayPreset(2, false));
        ASSERT_EQ(a->Connect("A", Destination(pair), error), 0);
        const int second = b->Connect("B", Destination(pair), error);
        if (std::string(a->FolderPath().Str()) == b->FolderPath().Str()) {
            EXPECT_EQ(second, -1);
            EXPECT_EQ(b->FlushSegment(path), -1) << "the refused recorder is not recording";
            refused = true;
        }
        a->Disconnect("A", error);
        b->Disconnect("B", error);
        a->Release();
        b->Release();
    }
    EXPECT_TRUE(refused);
}

// A flush right after another closes a segment without frames: it is neither
// listed nor left on disk.
TEST(ReplayRecorder, ASegmentWithoutFramesIsNotListed) {
    StartLibrary();
    TempFolder folder;
    auto* target = new ReplayOutputTarget(nullptr, nullptr);
    target->ConfigureFromPreset(ReplayPreset(29.97f, false));
    zRecord error;
    ASSERT_EQ(target->Connect("R", Destination(folder.path), error), 0);
    EXPECT_EQ(target->SegmentLimit(), 89910) << "30 s at a timescale of 2997";
    const std::string recording = target->FolderPath().Str();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Feed(*target, i, i * 100, 100), 0);
    zString path;
    ASSERT_EQ(target->FlushSegment(path), 0);
    ASSERT_EQ(target->FlushSegment(path), 0);
    moReplayManifest* m = moReplayManifest::GetManifest(path.Str());
    EXPECT_EQ(m->get_segment_by_id(2), nullptr);
    EXPECT_EQ(m->VideoDuration(), 299);
    EXPECT_FALSE(std::filesystem::exists(recording + "/2.mov"));
    moReplaySegment* first = m->get_segment_by_id(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Stop(), 299);
    first->Release();
    moReplayManifest::ReleaseManifest(m);
    ASSERT_EQ(Feed(*target, 3, 300, 100), 0);
    ASSERT_EQ(target->Disconnect("R", error), 0);
    m = moReplayManifest::GetManifest(path.Str());
    ASSERT_EQ(m->Read(), 0);
    moReplaySegment* third = m->get_segment_by_id(3);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->Start(), 300);
    EXPECT_EQ(third->Stop(), 399);
    third->Release();
    moReplayManifest::ReleaseManifest(m);
    EXPECT_EQ(Probe(recording + "/3.mov").frames, 1);
    target->Release();
}

// A segment file that cannot be made: every later frame is refused with the
// writer's error until the next recording starts.
TEST(ReplayRecorder, AFailedWriteIsReportedForEveryLaterFrame) {
    StartLibrary();
    TempFolder folder;
    auto* target = new ReplayOutputTarget(nullptr, nullptr);
    target->ConfigureFromPreset(ReplayPreset(2, false));
    zRecord destination = Destination(folder.path), error;
    destination.SetCString("replay_quality", "high");
    ASSERT_EQ(target->Connect("R", destination, error), 0);
    const std::string recording = target->FolderPath().Str();
    ASSERT_TRUE(std::filesystem::create_directory(recording + "/2.mov"));
    long long t = 0;
    for (int i = 0; i < 60; ++i, t += 100)
        ASSERT_EQ(Feed(*target, i, t, 100), 0) << i;
    int result = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (result == 0 && std::chrono::steady_clock::now() < deadline) {
        result = Feed(*target, 60, t, 100, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_LT(result, 0);
    EXPECT_EQ(Feed(*target, 61, t + 100, 100, false), result) << "the error stays";
    EXPECT_EQ(target->Disconnect("R", error), 0);
    const Probed first = Probe(recording + "/1.mov");
    EXPECT_EQ(first.frames, 60);
    EXPECT_NE(first.codec.find("prores,apcn,160,96"), std::string::npos) << first.codec;
    // A new recording starts clean.
    ASSERT_TRUE(std::filesystem::create_directory(folder.path + "/again"));
    ASSERT_EQ(target->Connect("R", Destination(folder.path + "/again/"), error), 0);
    EXPECT_EQ(Feed(*target, 0, 0, 100), 0);
    target->Disconnect("R", error);
    target->Release();
}

// 100 ms blocks of 44.1 kHz stereo, each sample (k + 2) * 0x0101.
int FeedAudio(ReplayOutputTarget& target, int k, long long frameTime) {
    std::vector<unsigned char> bytes(4410 * 4, static_cast<unsigned char>(k + 2));
    auto* buffer =
        new zBufferWrapper(target.GetInputAudioFormat(), bytes.data(), static_cast<unsigned>(bytes.size()));
    buffer->SetInt64(OutputTarget::Buffer::kTime, frameTime);
    buffer->SetInt64(OutputTarget::Buffer::kDuration, 4410);
    const int result = target.AudioBufferProduced(buffer, frameTime, 4410);
    buffer->Release();
    return result;
}

// Audio before the segment's first frame waits for it; a gap in the audio is
// filled with blocks of silence.
TEST(ReplayRecorder, AudioWaitsForTheFirstFrameAndGapsAreFilled) {
    StartLibrary();
    TempFolder folder;
    auto* target = new ReplayOutputTarget(nullptr, nullptr);
    target->ConfigureFromPreset(ReplayPreset(2, true));
    zRecord error;
    ASSERT_EQ(target->Connect("R", Destination(folder.path), error), 0);
    const std::string recording = target->FolderPath().Str();
    EXPECT_EQ(FeedAudio(*target, 0, 0), 0);
    EXPECT_EQ(FeedAudio(*target, 1, 4410), 0);
    ASSERT_EQ(Feed(*target, 0, 0, 100), 0);
    EXPECT_EQ(FeedAudio(*target, 2, 8820), 0);
    // 500 ms: the blocks at 300 and 400 ms are missing.
    EXPECT_EQ(FeedAudio(*target, 3, 22050), 0);
    for (int i = 1; i < 4; ++i)
        ASSERT_EQ(Feed(*target, i, i * 100, 100), 0);
    ASSERT_EQ(target->Disconnect("R", error), 0);
    target->Release();

    const std::string pcm =
        RunCommand("ffmpeg -nostdin -v error -i " + recording + "/1.mov -map 0:a -f s16le -");
    ASSERT_EQ(pcm.size(), 6u * 4410 * 4) << "three blocks, two of silence, one more";
    const unsigned char expected[] = {2, 3, 4, 1, 1, 5};
    for (size_t block = 0; block < 6; ++block) {
        size_t wrong = 0;
        for (size_t i = 0; i < 4410 * 4; ++i)
            wrong += static_cast<unsigned char>(pcm[block * 4410 * 4 + i]) != expected[block];
        EXPECT_EQ(wrong, 0u) << "block " << block;
    }
}

struct OwnAssets {
    bAssetManager assets{nullptr};
};

class RigShow : private OwnAssets, public bTheaterShow {
public:
    explicit RigShow(ShowRig& rig) : bTheaterShow(assets, nullptr, rig.theater), m_rig(rig) {}
    roRendererList& RendererList() override { return m_rig.renderers; }

private:
    ShowRig& m_rig;
};

// The program display feeds a replay output of an output session; a replay
// shot's flush closes the first segment, stopping the output the second.
TEST(ReplayRecorder, TheProgramIsRecordedThroughAnOutputSession) {
    StartLibrary();
    TempFolder folder;
    Housekeeper house;
    ShowRig rig{true, true};
    Ref<moClock> clock;
    RigShow show{rig};
    bMediaDisplay display;
    rig.layer({1, 2});
    display.Initalize(rig.group.get(), rig.device.get(), nullptr, nullptr, &show, clock.get(), nullptr,
                      nullptr, 0);
    std::string recording;
    {
        bOutputManager manager;
        auto* factory = new ReplayOutputTargetFactory(&house);
        factory->AddRef(); // the test uses it after the manager
        manager.AddOutputTargetFactory(factory);
        int id = 0;
        ASSERT_EQ(manager.CreateEmptySession(&display, &id, 0), 0);
        OutputTarget::create_record record{"RP", ReplayPreset(30, false, "replay", 16, 4)};
        const char* names[] = {"Replay"};
        ASSERT_EQ(manager.CreateOutputTargetOutputs(id, &record, names, 1), 0);
        display.StartTicking(4, "video ticker", false);
        ASSERT_EQ(manager.StartSession(id, 0), 0);
        zRecord destination("output");
        moOutputAccessor a(destination);
        a.SetOutputType(6);
        a.SetOutputUniqueID(9);
        a.SetOutputGUID("RP");
        a.SetOutputEnabled(true);
        destination.SetCString("replay_record_folder", folder.path.c_str());
        destination.SetCString("replay_quality", "high");
        zRecord error;
        ASSERT_EQ(
            manager.UpdateSessionDestination(id, "Replay", a, nullptr, kOutputUpdateStart, error, nullptr),
            0);
        ASSERT_NE(factory->CurrentTarget(), nullptr);
        recording = factory->CurrentTarget()->FolderPath().Str();
        long long tick = 0;
        auto run = [&](int frames) {
            for (int i = 0; i < frames; ++i) {
                ++tick;
                const long long before = factory->ReplayDuration();
                mo_time_rec t{};
                t.tick = tick;
                t.media_time = tick * 33333;
                t.flags = kmoTickRender | kmoTickPresent;
                clock->ProduceTime(t, true);
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (factory->ReplayDuration() == before && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ASSERT_NE(factory->ReplayDuration(), before) << "tick " << tick;
            }
        };
        run(10);
        zString manifestPath;
        ASSERT_EQ(factory->FlushReplaySegment(manifestPath), 0);
        EXPECT_EQ(std::string(manifestPath.Str()), recording + "/manifest.hreplay");
        run(5);
        ASSERT_EQ(
            manager.UpdateSessionDestination(id, "Replay", a, nullptr, kOutputUpdateStop, error, nullptr), 0);
        EXPECT_EQ(manager.EndSession(id), 0);
        EXPECT_EQ(factory->CurrentTarget(), nullptr) << "the target went with its output";
        factory->Release();
    }
    display.StopTicking();

    moReplayManifest* m = moReplayManifest::GetManifest((recording + "/manifest.hreplay").c_str());
    ASSERT_EQ(m->Read(), 0);
    EXPECT_EQ(m->VideoFormat().AsInt64(kMoTimescale, 0), 3000);
    const int frames[] = {10, 5};
    long long start = 0;
    for (unsigned id = 1; id <= 2; ++id) {
        SCOPED_TRACE(id);
        moReplaySegment* segment = m->get_segment_by_id(id);
        ASSERT_NE(segment, nullptr);
        EXPECT_EQ(segment->Start(), start);
        const Probed p = Probe(recording + "/" + std::to_string(id) + ".mov");
        EXPECT_EQ(p.frames, frames[id - 1]);
        EXPECT_NE(p.codec.find("prores,apcn,16,4"), std::string::npos) << p.codec;
        // Each frame lasts what the session stamped on it: a tick's 100 units.
        EXPECT_EQ(segment->Stop(), start + frames[id - 1] * 100 - 1);
        start = segment->Stop() + 1;
        segment->Release();
    }
    EXPECT_EQ(m->get_segment_by_id(3), nullptr);
    moReplayManifest::ReleaseManifest(m);
    EXPECT_TRUE(house.Calls().empty()) << "no record limit";
}

} // namespace
