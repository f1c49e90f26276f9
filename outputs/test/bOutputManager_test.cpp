// Output sessions over a program display: movie outputs made through the
// movie-file registry, output-target outputs fed through shim streams, the
// consumers attached while a destination runs, statistics and the helpers.
#include "ComponentCatalogue.h"
#include "bAssetManager.h"
#include "bMediaDisplay.h"
#include "bOutputManager.h"
#include "bTheaterShow.h"
#include "moDestination.h"
#include "moMediaIDs.h"
#include "moOutputAccessor.h"
#include "movie_test_support.h"
#include "output_test_support.h"
#include "roTestRenderers.h"
#include "zRecord.h"

#include "gxDestinationTestSupport.h"
#include "gxRtmpCredentials.h"
#include "gxTwitchTvDestinationGlass.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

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

mo_time_rec Tick(long long number) {
    mo_time_rec t{};
    t.tick = number;
    t.media_time = number * 33333;
    t.flags = kmoTickRender | kmoTickPresent;
    return t;
}

// A program display: video from two painting sources on a clock the test
// ticks by hand; optionally an audio device of its own (never ticked).
struct Program {
    ShowRig video{true, true};
    ShowRig audio{false, false};
    Ref<moClock> videoClock, audioClock;
    RigShow show{video};
    bMediaDisplay display;

    explicit Program(bool withAudio = true, int sampleRate = 48000) {
        video.layer({1, 2});
        audio.device->SetInt32(kMoSampleRate, sampleRate);
        display.Initalize(video.group.get(), video.device.get(), nullptr, nullptr, &show, videoClock.get(),
                          nullptr, nullptr, 0);
        if (withAudio) display.CreateAudioOutput(audio.device.get(), audio.group.get(), audioClock.get());
    }
    ~Program() { display.StopTicking(); }
};

zRecord Destination(mo_output type, unsigned uniqueID, const char* url = "", const char* guid = "") {
    zRecord record("output");
    moOutputAccessor a(record);
    a.SetOutputType(type);
    a.SetOutputUniqueID(uniqueID);
    a.SetOutputEnabled(true);
    a.SetURL(url);
    a.SetOutputGUID(guid);
    return record;
}

struct Fixture : testing::Test {
    void SetUp() override {
        InstallTestMovieFile();
        WriterLog::Get().reset();
    }
    int start(int id, const char* name, zRecord& destination, bool* removed = nullptr) {
        zRecord error;
        return manager.UpdateSessionDestination(id, name, moOutputAccessor(destination), nullptr,
                                                kOutputUpdateStart, error, removed);
    }
    int stop(int id, const char* name, zRecord& destination, bool* removed = nullptr) {
        zRecord error;
        return manager.UpdateSessionDestination(id, name, moOutputAccessor(destination), nullptr,
                                                kOutputUpdateStop, error, removed);
    }
    // The display outlives the manager's sessions, as a document's does.
    Program& make(bool withAudio = true) {
        program = std::make_unique<Program>(withAudio);
        return *program;
    }
    std::unique_ptr<Program> program;
    bOutputManager manager;
};

using OutputSession = Fixture;

TEST_F(OutputSession, UnknownSessionsAndMissingArgumentsAnswerTheirCodes) {
    Program& program = make();
    EXPECT_EQ(manager.CreateEmptySession(&program.display, nullptr, 0), -22);
    int a = 0, b = 0;
    ASSERT_EQ(manager.CreateEmptySession(&program.display, &a, 0), 0);
    ASSERT_EQ(manager.CreateEmptySession(&program.display, &b, 0), 0);
    EXPECT_NE(a, 0);
    EXPECT_NE(a, b);
    const int missing = a + b + 1000;
    zRecord record, error;
    zString name;
    b_output_stats stats;
    EXPECT_EQ(manager.AddOutputToSession(missing, FlashPreset(true, true), "p"), -1);
    EXPECT_EQ(manager.StartSession(missing, 0), -1);
    EXPECT_EQ(manager.GetAllStatistics(missing, &stats), -1);
    EXPECT_EQ(manager.GetSessionDestinationByIdx(missing, 0, record, name), -1);
    EXPECT_EQ(manager.DestinationsForSession(missing), 0);
    EXPECT_EQ(manager.EndSession(missing), -22);
    EXPECT_EQ(manager.GetAllStatistics(a, &stats), -1) << "nothing running";
    EXPECT_EQ(manager.EndSession(a), 0);
    EXPECT_EQ(manager.EndSession(a), -22);
}

TEST_F(OutputSession, OutputsNeedAKnownFormatAndAStream) {
    Program& program = make();
    int id = 0;
    ASSERT_EQ(manager.CreateEmptySession(&program.display, &id, 0), 0);
    zRecord unknown = FlashPreset(true, true);
    unknown.SetCString("format", "Nonesuch");
    EXPECT_EQ(manager.AddOutputToSession(id, unknown, "p"), -1);
    EXPECT_EQ(manager.AddOutputToSession(id, FlashPreset(false, false), "p"), -1) << "no stream";
    EXPECT_EQ(manager.GetOutputCount(id), 0);
    EXPECT_EQ(WriterLog::Get().take(), (std::vector<std::string>{"finish"}))
        << "the streamless movie was let go";
    EXPECT_EQ(manager.AddOutputToSession(id, FlashPreset(true, false), "p"), 0);
    EXPECT_EQ(manager.GetOutputCount(id), 1);
}

TEST_F(OutputSession, RecordAndBroadcastOfOnePresetShareOneMovieOutput) {
    Program& program = make();
    int id = 0;
    ASSERT_EQ(manager.CreateEmptySession(&program.display, &id, 0), 0);
    ASSERT_EQ(manager.AddOutputToSession(id, FlashPreset(true, true), "p1"), 0);
    EXPECT_TRUE(manager.HasAvailableOutputTypeForPreset(id, 2, "p1"));
    EXPECT_FALSE(manager.HasAvailableOutputTypeForPreset(id, 2, "p2"));
    ASSERT_EQ(manager.StartSession(id, 0), 0);

    zRecord broadcast = Destination(2, 11, "rtmp://example/live");
    zRecord record = Destination(1, 12, "/tmp/none.mov");
    ASSERT_EQ(start(id, "p1", broadcast), 0);
    EXPECT_TRUE(manager.ConsumersAttached()) << "the first destination attaches the consumers";
    EXPECT_FALSE(manager.HasAvailableOutputTypeForPreset(id, 2, "p1"));
    EXPECT_TRUE(manager.HasAvailableOutputTypeForPreset(id, 1, "p1"));
    zRecord second = Destination(2, 13);
    EXPECT_EQ(start(id, "p1", second), -1) << "no output free for another broadcast";
    ASSERT_EQ(start(id, "p1", record), 0);
    EXPECT_EQ(manager.GetOutputCount(id), 1);
    EXPECT_EQ(manager.DestinationsForSession(id), 2);
    EXPECT_TRUE(manager.IsOutputActive(id, moOutputAccessor(record)));

    zRecord destinations;
    zString name;
    ASSERT_EQ(manager.GetSessionDestinationByIdx(id, 0, destinations, name), 0);
    EXPECT_STREQ(name.Str(), "p1");
    EXPECT_EQ(destinations.ChildCount(), 2) << "one child per output type";
    EXPECT_EQ(manager.GetSessionDestinationByIdx(id, 1, destinations, name), -1);

    bool removed = true;
    ASSERT_EQ(stop(id, "p1", broadcast, &removed), 0);
    EXPECT_FALSE(removed) << "still recording";
    EXPECT_EQ(manager.GetOutputCount(id), 1);
    EXPECT_TRUE(manager.ConsumersAttached());
    ASSERT_EQ(stop(id, "p1", record, &removed), 0);
    EXPECT_TRUE(removed);
    EXPECT_EQ(manager.GetOutputCount(id), 0);
    EXPECT_EQ(manager.DestinationsForSession(id), 0);
    EXPECT_FALSE(manager.ConsumersAttached()) << "the last stop detaches the consumers";
    EXPECT_EQ(stop(id, "p1", record), -1) << "nothing holds it any more";
    EXPECT_EQ(WriterLog::Get().take(),
              (std::vector<std::string>{"begin-writing", "begin 2 rtmp://example/live",
                                        "begin 1 /tmp/none.mov", "end 2", "end 1", "finish"}));
}

TEST_F(OutputSession, AFailedStartCountsNothingAndAFailedBeginWritingIsReturned) {
    Program& program = make();
    int id = 0;
    ASSERT_EQ(manager.CreateEmptySession(&program.display, &id, 0), 0);
    ASSERT_EQ(manager.AddOutputToSession(id, FlashPreset(true, true), "p"), 0);
    WriterLog::Get().beginWritingResult = -9;
    EXPECT_EQ(manager.StartSession(id, 0), -9);
    EXPECT_FALSE(manager.ConsumersAttached());
    WriterLog::Get().beginWritingResult = 0;
    WriterLog::Get().beginOutputResult = -4;
    zRecord broadcast = Destination(2, 21);
    EXPECT_EQ(start(id, "p", broadcast), -4);
    EXPECT_EQ(manager.DestinationsForSession(id), 0);
    EXPECT_FALSE(manager.ConsumersAttached());
}

TEST_F(OutputSession, AnOutputAddedToARunningSessionStartsAtOnce) {
    Program& program = make();
    int id = 0;
    ASSERT_EQ(manager.CreateEmptySession(&program.display, &id, 0), 0);
    ASSERT_EQ(manager.AddOutputToSession(id, FlashPreset(true, true), "first"), 0);
    ASSERT_EQ(manager.StartSession(id, 0), 0);
    zRecord broadcast = Destination(2, 111);
    ASSERT_EQ(start(id, "first", broadcast), 0);
    WriterLog::Get().take();

    zRecord preset = FlashPreset(true, true, 2500);
    ASSERT_EQ(manager.AddOutputToSession(id, preset, "second"), 0);
    TestMovie* movie = TestMovie::Last();
    EXPECT_EQ(WriterLog::Get().take(), (std::vector<std::string>{"begin-writing"}));
    const moMediaRecord& video = movie->stream(static_cast<int>(kMoVideo))->DisplayFormat();
    EXPECT_EQ(video.AsInt64(kMoTimescale, 0), 2500) << "the format came through the running consumer";
    const moMediaRecord& audio = movie->stream(static_cast<int>(kMoAudio))->DisplayFormat();
    EXPECT_EQ(audio.AsInt64(kMoTimescale, 0), 48000) << "audio in the display's rate";
    EXPECT_EQ(audio.SampleRate(), 48000);
    zRecord record = Destination(1, 112, "/tmp/second.mov");
    ASSERT_EQ(start(id, "second", record), 0);
    EXPECT_EQ(manager.DestinationsForSession(id), 2);
}

TEST_F(OutputSession, NumberedRecordingsTakeTheNextFreeName) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("numbered-" + std::to_string(::getpid()) + "-" + std::to_string(rand()));
    std::filesystem::create_directories(folder);
    std::ofstream((folder / "show_1.mov").string()) << "taken";
    const std::string url = (folder / "show.mov").string();

    Program& program = make();
    int id = 0;
    ASSERT_EQ(manager.CreateEmptySession(&program.display, &id, 0), 0);
    ASSERT_EQ(manager.AddOutputToSession(id, FlashPreset(true, true), "p"), 0);
    ASSERT_EQ(manager.StartSession(id, 0), 0);
    zRecord broadcast = Destination(2, 31); // keeps the output between recordings
    ASSERT_EQ(start(id, "p", broadcast), 0);
    zRecord record = Destination(1, 32, url.c_str());
    moOutputAccessor(record).SetAutoIncrementFileName(true);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(start(id, "p", record), 0);
        ASSERT_EQ(stop(id, "p", record), 0);
    }
    const auto events = WriterLog::Get().take();
    std::vector<std::string> begins;
    for (const auto& e : events)
        if (e.rfind("begin 1 ", 0) == 0) begins.push_back(e.substr(8));
    EXPECT_EQ(begins,
              (std::vector<std::string>{(folder / "show_0.mov").string(), (folder / "show_2.mov").string()}));
    std::filesystem::remove_all(folder);
}

TEST_F(OutputSession, StreamsAskingForAbsoluteTimesGetTheSessionTimeBase) {
    Program& program = make();
    int id = 0;
    ASSERT_EQ(manager.CreateEmptySession(&program.display, &id, 0), 0);
    ASSERT_EQ(manager.AddOutputToSession(id, FlashPreset(true, true, 3000, true), "abs"), 0);
    ASSERT_EQ(manager.AddOutputToSession(id, FlashPreset(true, true), "plain"), 0);
    zRecord a = Destination(2, 41), b = Destination(2, 42);
    ASSERT_EQ(start(id, "abs", a), 0);
    ASSERT_EQ(start(id, "plain", b), 0);
    EXPECT_EQ(WriterLog::Get().take(), (std::vector<std::string>{"begin 2  +time", "begin 2 "}));
}

TEST_F(OutputSession, TheWriterGetsTheLoginPasswordButTheSessionNeverKeepsIt) {
    destination_test::PrivateHome home;
    Program& program = make();
    int id = 0;
    ASSERT_EQ(manager.CreateEmptySession(&program.display, &id, 0), 0);
    ASSERT_EQ(manager.AddOutputToSession(id, FlashPreset(true, true), "login"), 0);
    ASSERT_EQ(manager.AddOutputToSession(id, FlashPreset(true, true), "open"), 0);
    ASSERT_EQ(manager.AddOutputToSession(id, FlashPreset(true, true), "twitch"), 0);
    zRecord login = Destination(2, 51, "rtmp://127.0.0.1/live"), open = Destination(2, 52);
    FlashAuthAdobe credentials;
    ASSERT_EQ(credentials.StoreUsernamePassword(login, "broadcaster", "on-air-secret"), 0);
    // A Twitch record keeps its stream key in the keychain only.
    gxTwitchAPISession twitchAccount;
    zRecord answer;
    answer.AddChild(new zRecord());
    answer.Child(0)->SetCString("response", "{\"stream_key\":\"live_9_key\"}");
    ASSERT_EQ(twitchAccount.SetStreamResponse(answer), 0);
    zRecord twitch;
    twitchAccount.Write(twitch, false);
    moOutputAccessor(twitch).SetOutputUniqueID(53);
    moOutputAccessor(twitch).SetOutputEnabled(true);
    moOutputAccessor(twitch).SetURL("rtmp://127.0.0.1/app");
    ASSERT_FALSE(twitch.ExistsName("output_location"));
    ASSERT_EQ(start(id, "login", login), 0);
    ASSERT_EQ(start(id, "open", open), 0);
    ASSERT_EQ(start(id, "twitch", twitch), 0);
    EXPECT_EQ(WriterLog::Get().take(),
              (std::vector<std::string>{"begin 2 rtmp://127.0.0.1/live +password", "begin 2 ",
                                        "begin 2 rtmp://127.0.0.1/app @live_9_key"}));
    for (int i = 0; i < manager.DestinationsForSession(id); ++i) {
        zRecord kept;
        zString name;
        ASSERT_EQ(manager.GetSessionDestinationByIdx(id, i, kept, name), 0);
        EXPECT_FALSE(kept.ExistsName(FlashAuthAdobe::kPasswordKey)) << name.Str();
        EXPECT_FALSE(kept.ExistsName("output_location")) << name.Str();
    }
}

TEST_F(OutputSession, PassThroughCallsFindTheOutputOfTheDestination) {
    Program& program = make();
    int id = 0;
    ASSERT_EQ(manager.CreateEmptySession(&program.display, &id, 0), 0);
    ASSERT_EQ(manager.AddOutputToSession(id, FlashPreset(true, true), "p"), 0);
    TestMovie* movie = TestMovie::Last();
    zRecord broadcast = Destination(2, 51);
    ASSERT_EQ(start(id, "p", broadcast), 0);
    zRecord metadata;
    metadata.SetCString("text", "caption");
    EXPECT_EQ(manager.InsertMetaDataIntoStream(id, 51, static_cast<int>(kMoAudio), metadata), 0);
    EXPECT_EQ(movie->stream(static_cast<int>(kMoAudio))->m_inserted, "caption");
    EXPECT_EQ(movie->stream(static_cast<int>(kMoVideo))->m_inserted, "");
    EXPECT_EQ(manager.InsertMetaDataIntoStream(id, 52, static_cast<int>(kMoAudio), metadata), -1);
    EXPECT_TRUE(manager.OutputDoesAutoReconnectOnError(id, 51, -5));
    EXPECT_FALSE(manager.OutputDoesAutoReconnectOnError(id, 51, -6));
    EXPECT_FALSE(manager.OutputDoesAutoReconnectOnError(id, 52, -5));
    zRecord request, reply;
    request.SetInt32("question", 41);
    EXPECT_EQ(manager.OutputRPC(id, 51, request, reply), 0);
    EXPECT_EQ(reply.AsInt32("answer", 0), 42);
    zRecord untouched;
    EXPECT_EQ(manager.OutputRPC(id, 99, request, untouched), 0);
    EXPECT_FALSE(untouched.ExistsName("answer"));
}

TEST_F(OutputSession, StatisticsComeFromTheEarliestRecordingAndBroadcast) {
    Program& program = make();
    int id = 0;
    ASSERT_EQ(manager.CreateEmptySession(&program.display, &id, 0), 0);
    ASSERT_EQ(manager.AddOutputToSession(id, FlashPreset(true, true), "p"), 0);
    ASSERT_EQ(manager.StartSession(id, bOutputManager::kStartWithoutClockTimes), 0);
    zRecord broadcast = Destination(2, 61);
    ASSERT_EQ(start(id, "p", broadcast), 0);
    WriterLog::Get().statisticsRate = 8000;
    b_output_stats stats;
    ASSERT_EQ(manager.GetAllStatistics(id, &stats), 0);
    EXPECT_GE(stats.broadcast_elapsed, 0);
    EXPECT_EQ(stats.record_elapsed, 0);
    EXPECT_STREQ(stats.broadcast_elapsed_text.Str(), "00:00:00");
    EXPECT_EQ(stats.data_rate, 2000) << "two streams at 8000 bit/s";
    EXPECT_GE(stats.memory_use, 0.0f);
    WriterLog::Get().statisticsRate = 0;
    b_output_stats bytes;
    ASSERT_EQ(manager.GetAllStatistics(id, &bytes), 0);
    EXPECT_EQ(bytes.data_rate, 0) << "nothing written since the last call";
}

TEST_F(OutputSession, TargetsSharedByTwoRecordsGetOneCreateAndOneShimPair) {
    std::vector<std::string> events;
    auto* shared = new RecordingFactory("virtual-capture", true, &events);
    auto* replay = new RecordingFactory("replay", false, &events);
    manager.AddOutputTargetFactory(shared);
    manager.AddOutputTargetFactory(replay);
    Program& program = make();
    int id = 0;
    ASSERT_EQ(manager.CreateEmptySession(&program.display, &id, 0), 0);
    OutputTarget::create_record records[4];
    const char* systems[] = {"virtual-capture", "replay", "virtual-capture", "something-else"};
    const char* guids[] = {"VC-A", "R-1", "VC-B", "X"};
    const char* names[] = {"cam a", "replay", "cam b", "x"};
    for (int i = 0; i < 4; ++i) {
        records[i].guid = guids[i];
        records[i].media.SetCString("output_system", systems[i]);
    }
    ASSERT_EQ(manager.CreateOutputTargetOutputs(id, records, names, 4), 0);
    EXPECT_EQ(manager.GetOutputCount(id), 3) << "the unserved record is skipped";
    EXPECT_EQ(events, (std::vector<std::string>{"create VC-A VC-B", "create R-1"}));
    EXPECT_EQ(shared->m_made, 1);
    RecordingTarget* camera = shared->m_target;
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->RefCount(), 4) << "two outputs and two shared shims";
    EXPECT_TRUE(manager.HasAvailableOutputTypeForPreset(id, 4, "cam b"));

    events.clear();
    ASSERT_EQ(manager.StartSession(id, 0), 0);
    zRecord a = Destination(4, 71, "", "VC-A"), b = Destination(4, 72, "", "VC-B");
    ASSERT_EQ(start(id, "cam a", a), 0);
    ASSERT_EQ(start(id, "cam b", b), 0);
    EXPECT_EQ(manager.DestinationsForSession(id), 2);
    bool removed = false;
    ASSERT_EQ(stop(id, "cam a", a, &removed), 0);
    EXPECT_TRUE(removed);
    EXPECT_EQ(shared->m_removed, 0) << "the other output still holds the target";
    ASSERT_EQ(stop(id, "cam b", b, &removed), 0);
    std::erase_if(events, [](const std::string& e) { return e.rfind("format ", 0) == 0; });
    EXPECT_EQ(events, (std::vector<std::string>{"connect VC-A", "connect VC-B", "disconnect VC-A",
                                                "destroy VC-A", "disconnect VC-B", "destroy VC-B"}));
    EXPECT_EQ(shared->m_removed, 1) << "the last release tells the factory";
    EXPECT_EQ(shared->m_target, nullptr);
    EXPECT_EQ(manager.GetOutputCount(id), 1);
    EXPECT_EQ(manager.EndSession(id), 0);
    EXPECT_EQ(replay->m_removed, 1);
}

TEST_F(OutputSession, ATargetCreateErrorEndsTheRequest) {
    std::vector<std::string> events;
    auto* factory = new RecordingFactory("replay", true, &events);
    manager.AddOutputTargetFactory(factory);
    Program& program = make();
    int id = 0;
    ASSERT_EQ(manager.CreateEmptySession(&program.display, &id, 0), 0);
    OutputTarget* target = nullptr;
    zRecord media;
    media.SetCString("output_system", "replay");
    ASSERT_EQ(factory->CreateCompatibleOutputTarget("", media, &target), 0);
    static_cast<RecordingTarget*>(target)->m_createResult = -33;
    OutputTarget::create_record record{"R", zRecord()};
    record.media.SetCString("output_system", "replay");
    const char* names[] = {"replay"};
    EXPECT_EQ(manager.CreateOutputTargetOutputs(id, &record, names, 1), -33);
    target->Release();
}

TEST_F(OutputSession, ProgramFramesReachATargetWhileItsDestinationRuns) {
    std::vector<std::string> events;
    auto* factory = new RecordingFactory("virtual-capture", true, &events);
    manager.AddOutputTargetFactory(factory);
    Program& program = make(false);
    int id = 0;
    ASSERT_EQ(manager.CreateEmptySession(&program.display, &id, 0), 0);
    OutputTarget::create_record record{"VC", zRecord()};
    record.media.SetCString("output_system", "virtual-capture");
    const char* names[] = {"cam"};
    ASSERT_EQ(manager.CreateOutputTargetOutputs(id, &record, names, 1), 0);
    EXPECT_EQ(manager.GetOutputCount(id), 1) << "a display without audio still takes the video shim";
    RecordingTarget* target = factory->m_target;
    ASSERT_NE(target, nullptr);
    target->AddRef();
    target->setVideoSize(16, 4);
    program.display.StartTicking(4, "video ticker", false);
    ASSERT_EQ(manager.StartSession(id, 0), 0);
    zRecord destination = Destination(4, 81, "", "VC");
    ASSERT_EQ(start(id, "cam", destination), 0);
    // One tick at a time, each frame written before the next is read back
    // (a consumer whose writer is behind drops frames).
    for (long long t = 1; t <= 3; ++t) {
        program.videoClock->ProduceTime(Tick(t), true);
        ASSERT_TRUE(target->waitFor(static_cast<size_t>(t), 0)) << t;
    }
    const auto frames = target->video();
    EXPECT_EQ(frames[0].bytes.size(), 16u * 2u * 4u)
        << "one frame of the target's size, not the whole page-sized buffer";
    EXPECT_EQ(frames[0].width, 16);
    EXPECT_EQ(frames[0].bytes[8], 0x10) << "source 1 painted";
    EXPECT_EQ(frames[0].bytes[9], 0x20) << "source 2 painted";
    EXPECT_EQ(frames[1].time - frames[0].time, 100u) << "one frame at 30 fps in the target's 3000 timescale";
    ASSERT_EQ(stop(id, "cam", destination), 0);
    EXPECT_FALSE(manager.ConsumersAttached());
    const size_t seen = target->video().size();
    for (long long t = 7; t <= 9; ++t) {
        program.videoClock->ProduceTime(Tick(t), true);
        ASSERT_TRUE(program.video.device->waitForUse(t));
    }
    EXPECT_EQ(manager.EndSession(id), 0);
    EXPECT_EQ(target->video().size(), seen) << "no frames after the stop";
    target->Release();
}

// Standard output of a command that must succeed.
std::string RunTool(const std::string& command) {
    std::string output;
    FILE* pipe = popen(("(" + command + ") 2>&1").c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    EXPECT_EQ(pclose(pipe), 0) << command << "\n" << output;
    return output;
}

TEST_F(OutputSession, ARecordingOfTheProgramIsAMovieThatFfprobeReads) {
    using Orvelle::Kiv::ComponentCatalogue;
    ASSERT_TRUE(ComponentCatalogue::Register(Orvelle::Kiv::ComponentKind::ContainerWriter,
                                             Orvelle::Kiv::FourCharCode("mov "), "Mov Container Writer"));
    const auto folder = std::filesystem::temp_directory_path() /
                        ("recording-" + std::to_string(::getpid()) + "-" + std::to_string(rand()));
    std::filesystem::create_directories(folder);
    Program& program = make(false);
    int id = 0;
    ASSERT_EQ(manager.CreateEmptySession(&program.display, &id, 0), 0);
    zRecord preset = FlashPreset(true, false);
    preset.Child(0)->SetInt32(kMoWidth, 16);
    preset.Child(0)->SetInt32(kMoHeight, 4);
    ASSERT_EQ(manager.AddOutputToSession(id, preset, "rec"), 0);
    TestMovie* movie = TestMovie::Last();
    program.display.StartTicking(4, "video ticker", false);
    ASSERT_EQ(manager.StartSession(id, 0), 0);
    zRecord record = Destination(1, 101, (folder / "show.mov").string().c_str());
    moOutputAccessor(record).SetAutoIncrementFileName(true);
    ASSERT_EQ(start(id, "rec", record), 0);
    for (int t = 1; t <= 5; ++t) {
        program.videoClock->ProduceTime(Tick(t), true);
        ASSERT_TRUE(movie->stream(static_cast<int>(kMoVideo))->waitForWrites(t)) << t;
    }
    bool removed = false;
    ASSERT_EQ(stop(id, "rec", record, &removed), 0);
    EXPECT_TRUE(removed);
    EXPECT_EQ(manager.EndSession(id), 0);
    const std::string path = (folder / "show_0.mov").string();
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(RunTool("ffprobe -v error -show_entries stream=codec_type,width,height,nb_frames -of csv=p=0 " +
                      path),
              "video,16,4,5\n");
    std::filesystem::remove_all(folder);
}

// A display with only audio, from a source that plays on the audio clock.
struct AudioProgram {
    ShowRig rig{false, false};
    Ref<moClock> clock;
    RigShow show{rig};
    bMediaDisplay display;

    explicit AudioProgram(int sampleRate) {
        rig.add(kRoEventMedia, 0, 1);
        rig.device->SetInt32(kMoSampleRate, sampleRate);
        display.Initalize(nullptr, nullptr, rig.group.get(), rig.device.get(), &show, nullptr, clock.get(),
                          nullptr, 0);
    }
    ~AudioProgram() { display.StopTicking(); }
};

TEST(OutputSessionAudio, BlocksAreAThirtiethOfASecondOfTheDisplaysRate) {
    for (const auto& [rate, frames] : {std::pair{48000, 1600u}, std::pair{44100, 1470u}}) {
        SCOPED_TRACE(rate);
        AudioProgram program(rate);
        bOutputManager manager;
        auto* factory = new RecordingFactory("replay", true);
        manager.AddOutputTargetFactory(factory);
        int id = 0;
        ASSERT_EQ(manager.CreateEmptySession(&program.display, &id, 0), 0);
        OutputTarget::create_record record{"R", zRecord()};
        record.media.SetCString("output_system", "replay");
        const char* names[] = {"replay"};
        ASSERT_EQ(manager.CreateOutputTargetOutputs(id, &record, names, 1), 0);
        RecordingTarget* target = factory->m_target;
        ASSERT_NE(target, nullptr);
        target->AddRef();
        program.display.StartTicking(4, "audio ticker", false);
        ASSERT_EQ(manager.StartSession(id, 0), 0);
        zRecord destination = Destination(6, 91, "", "R");
        zRecord error;
        ASSERT_EQ(manager.UpdateSessionDestination(id, "replay", moOutputAccessor(destination), nullptr,
                                                   kOutputUpdateStart, error, nullptr),
                  0);
        for (long long t = 1; t <= 2; ++t) {
            program.clock->ProduceTime(Tick(t), true);
            ASSERT_TRUE(target->waitFor(0, static_cast<size_t>(t))) << t;
        }
        const auto blocks = target->audio();
        EXPECT_EQ(blocks[0].frames, frames);
        EXPECT_EQ(blocks[0].bytes.size(), frames * 4u) << "stereo 16-bit";
        EXPECT_EQ(blocks[0].duration, frames);
        EXPECT_EQ(blocks[0].sampleRate, rate);
        EXPECT_EQ(blocks[1].time - blocks[0].time, frames) << "times in the display's sample rate";
        EXPECT_EQ(manager.EndSession(id), 0);
        target->Release();
    }
}

TEST(OutputSessionHelpers, NumberedFileNames) {
    struct Case {
        const char* path;
        int counter;
        const char* expected;
    };
    const Case cases[] = {
        {"/rec/show.mov", 0, "/rec/show_0.mov"},
        {"/rec/show.mov", 7, "/rec/show_7.mov"},
        {"/rec/show.final.mp4", 1, "/rec/show.final_1.mp4"},
        {"/rec.d/show", 2, "/rec.d/show_2"},
    };
    for (const Case& c : cases) {
        int counter = c.counter;
        zString out;
        ASSERT_EQ(bOutputManager::CreateIncrementedFileName(c.path, counter, out), 0);
        EXPECT_STREQ(out.Str(), c.expected);
        EXPECT_EQ(counter, c.counter + 1);
    }
}

TEST(OutputSessionHelpers, StreamingAddressesAndThePlayerScript) {
    zRecord announce = Destination(2, 1, "media.example.com");
    moOutputAccessor a(announce);
    a.SetStreamingTransport(1);
    a.SetLocationOnServer("live.sdp");
    zString out;
    EXPECT_EQ(bOutputManager::CreateRTSPString(a, out), 0);
    EXPECT_STREQ(out.Str(), "rtsp://media.example.com/live.sdp");
    a.SetStreamingTransport(6);
    EXPECT_EQ(bOutputManager::CreateRTSPString(a, out), 0);
    const std::string served = out.Str();
    EXPECT_EQ(served.rfind("rtsp://", 0), 0u);
    EXPECT_NE(served.find(":7070/live.sdp"), std::string::npos) << served;
    a.SetStreamingTransport(7);
    EXPECT_EQ(bOutputManager::CreateRTSPString(a, out), -1);
    EXPECT_STREQ(out.Str(), "CreateURLString() dunno");

    bOutputManager::PlayerScriptForURL("rtsp://h/a\"b\\c", out);
    EXPECT_STREQ(out.Str(),
                 "tell application \"QuickTime Player\" to open location \"rtsp://h/a\\\"b\\\\c\"");
    EXPECT_EQ(bOutputManager::OpenStreamInQuickTimePlayer(a), -1) << "no address for this transport";
}

// The player the desktop names for rtsp addresses, registered the freedesktop way in folders of
// the test: it writes down what it was asked to open.
TEST(OutputSessionHelpers, AStreamOpensInTheDesktopsPlayer) {
    ASSERT_EQ(std::system("command -v xdg-open >/dev/null"), 0) << "xdg-open (xdg-utils) is needed";
    char pattern[] = "/tmp/halvane_player_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern, opened = dir / "opened.txt";
    const auto write = [](const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    };
    write(dir / "player.sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened.string() + "'\n");
    std::filesystem::permissions(dir / "player.sh", std::filesystem::perms::owner_all);
    write(dir / "data" / "applications" / "halvane-player.desktop",
          "[Desktop Entry]\nType=Application\nName=Test player\nExec=" + (dir / "player.sh").string() +
              " %u\nMimeType=x-scheme-handler/rtsp;\n");
    write(dir / "config" / "mimeapps.list",
          "[Default Applications]\nx-scheme-handler/rtsp=halvane-player.desktop\n");
    struct Environment {
        std::vector<std::pair<std::string, std::string>> saved;
        void Set(const char* name, const std::string& value) {
            const char* old = std::getenv(name);
            saved.emplace_back(name, old ? old : std::string("\x01"));
            setenv(name, value.c_str(), 1);
        }
        ~Environment() {
            for (const auto& [name, value] : saved)
                if (value == "\x01")
                    unsetenv(name.c_str());
                else
                    setenv(name.c_str(), value.c_str(), 1);
        }
    } environment;
    environment.Set("XDG_DATA_HOME", (dir / "data").string());
    environment.Set("XDG_DATA_DIRS", (dir / "data").string() + ":/usr/share");
    environment.Set("XDG_CONFIG_HOME", (dir / "config").string());
    environment.Set("XDG_CURRENT_DESKTOP", "");
    environment.Set("DISPLAY", ":77");

    zRecord announce = Destination(2, 1, "media.example.com");
    moOutputAccessor a(announce);
    a.SetStreamingTransport(1);
    a.SetLocationOnServer("live.sdp");
    EXPECT_EQ(bOutputManager::OpenStreamInQuickTimePlayer(a), 0);
    std::string line;
    for (int i = 0; i < 6000 && line.empty(); ++i) {
        std::ifstream in(opened);
        std::getline(in, line);
        if (line.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(line, "rtsp://media.example.com/live.sdp") << "the player was not asked";
    std::filesystem::remove_all(dir);
}

TEST(OutputSessionHelpers, AbsoluteTimeBaseCountsFromTheStartOfTheMonth) {
    // 2026-03-03 01:02:03.456789 UTC.
    const long long at = (1772499723LL) * 1000000 + 456789;
    EXPECT_DOUBLE_EQ(bOutputManager::AbsoluteTimeBaseAt(at), ((2 * 86400 + 3600 + 120 + 3) * 1000.0) + 456);
}

class BrandedDestination : public moDestination {
public:
    BrandedDestination(int type, const char* brand, bool answers)
        : m_type(type), m_brand(brand), m_answers(answers) {}
    const char* DestinationName() override { return "d"; }
    const char* DestinationBrand() override { return m_brand; }
    int DestinationType() override { return m_type; }
    int FormatType() const override { return 0; }
    const char* AffiliateID() override { return ""; }
    const char* HelpPageSection() override { return ""; }
    void SetGlassSettings(const zRecord&) override {}
    void GetGlassSettings(zRecord&) override {}
    bool GenerateDestinationSummaryString(zString& out, const char* label, const moOutputAccessor&,
                                          const zRecord*, bool) override {
        if (m_answers) out = (std::string(m_brand) + " summary for " + label).c_str();
        return m_answers;
    }
    bool GenerateGUIStatusLine(zString&) override { return false; }

private:
    int m_type;
    const char* m_brand;
    bool m_answers;
};

TEST(OutputSessionHelpers, SummaryLinesComeFromTheBrandedDestinationOrTheNames) {
    BrandedDestination otherType(1, "Tube", true), silent(2, "Tube", false), tube(2, "Tube", true);
    const std::vector<moDestination*> list{&otherType, &silent, &tube};
    zRecord record = Destination(2, 1);
    moOutputAccessor a(record);
    a.SetOutputDisplayGroupName("Services");
    a.SetOutputDisplayName("Main channel");
    zString out;
    EXPECT_EQ(bOutputManager::CreateOneLineDestinationSummaryString(out, "show", a, nullptr, list, false), 0);
    EXPECT_STREQ(out.Str(), "Services: Main channel") << "no branding";
    a.SetOutputBranding("Tube");
    EXPECT_EQ(bOutputManager::CreateOneLineDestinationSummaryString(out, "show", a, nullptr, list, false), 0);
    EXPECT_STREQ(out.Str(), "Tube summary for show");
}

} // namespace
