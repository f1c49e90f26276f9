// The shared media clocks on real tick threads: their names, the display
// rate, a rate change that keeps media time running, audio output devices,
// the first video output and the order of destruction; and shots warmed
// before they go live, with copies of a display's sessions.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "asset_test_support.h"
#include "bAssetManager.h"
#include "bMediaDisplay.h"
#include "bShot.h"
#include "bTheaterShow.h"
#include "gxMediaSystem.h"
#include "moClockWatcher.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "moSystemClock.h"
#include "roBufferGroup.h"
#include "roMacAudioBufferGroup.h"
#include "roEventKeys.h"
#include "roOutputDevice.h"
#include "roRenderSession.h"
#include "roTestRenderers.h"
#include "roTheater.h"

namespace {

// The kernel ids of this process's threads named `name`.
std::vector<int> tasks_named(const std::string& name) {
    std::vector<int> ids;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return ids;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string text;
        std::getline(comm, text);
        if (text == name) ids.push_back(std::atoi(e->d_name));
    }
    closedir(dir);
    return ids;
}

bool wait_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

const char* const kClockThreads[] = {"master clock", "display clock", "preview clock"};

// The single thread of that name this test started (none was there before).
int only_task(const char* name) {
    const std::vector<int> ids = tasks_named(name);
    return ids.size() == 1 ? ids[0] : 0;
}

// An audio group whose devices play at a chosen sample rate and start with
// no sample count, so the count seen is the one the media system set.
class SampleRateGroup : public roBufferGroup {
public:
    explicit SampleRateGroup(int rate, int error = 0) : fRate(rate), fError(error) {}

    int CreateOutputDevice(xIUnknown*, const moMediaRecord& format, int, roOutputDevice** out) override {
        askedKind = format.AsInt32(kMoType, 0);
        askedFPS = format.AsFloat(kMoFPS, 0.0f);
        if (fError) return fError;
        auto* device = new roOutputDevice;
        device->SetInt32(kMoType, static_cast<int>(kMoAudio));
        device->SetInt32(kMoSampleRate, fRate);
        *out = device;
        return 0;
    }

    int askedKind = 0;
    float askedFPS = 0.0f;

private:
    int fRate;
    int fError;
};

// A video device that notes how many buffers its group held when it was
// taken into use and when it was let go.
class UseNotingDevice : public roOutputDevice {
public:
    explicit UseNotingDevice(roBufferGroup* group) : fGroup(group) {}

    void BeginUse(const mo_time_rec& tick) override {
        uses.push_back("begin " + std::to_string(fGroup ? fGroup->BufferCount() : 0u));
        roOutputDevice::BeginUse(tick);
    }
    void EndUse(bool readBack) override {
        uses.push_back("end " + std::to_string(fGroup ? fGroup->BufferCount() : 0u));
        roOutputDevice::EndUse(readBack);
    }

    std::vector<std::string> uses;

private:
    roBufferGroup* fGroup;
};

// Every media time a clock ticked, in order.
class TickLog : public moClockWatcher {
public:
    ~TickLog() override { Stop(); }
    int ReceiveTime(const mo_time_rec& tick) override {
        std::lock_guard<std::mutex> hold(fLock);
        fTimes.push_back(tick.media_time);
        return 0;
    }
    std::vector<long long> Times() {
        std::lock_guard<std::mutex> hold(fLock);
        return fTimes;
    }

private:
    std::mutex fLock;
    std::vector<long long> fTimes;
};

TEST(gxMediaSystemTest, ClocksTickOnTheirOwnNamedThreadsUntilDestroyed) {
    for (const char* name : kClockThreads)
        ASSERT_TRUE(tasks_named(name).empty()) << name << " already runs";
    roBufferGroup* video = new roBufferGroup;
    roBufferGroup* audio = new roBufferGroup;
    auto* media = new gxMediaSystem(video, audio, 0);
    EXPECT_EQ(video->RefCount(), 2);
    EXPECT_EQ(audio->RefCount(), 2);
    EXPECT_EQ(media->AudioBufferGroup(), audio);
    for (const char* name : kClockThreads)
        EXPECT_TRUE(tasks_named(name).empty()) << name << " ticks before it was started";
    EXPECT_EQ(media->MasterMediaTime(), 0);

    ASSERT_EQ(media->StartMaster(2000000), 0);
    EXPECT_NE(only_task("master clock"), 0);
    EXPECT_NE(only_task("display clock"), 0);
    EXPECT_TRUE(tasks_named("preview clock").empty());
    ASSERT_EQ(media->StartPreview(), 0);
    EXPECT_NE(only_task("preview clock"), 0);

    // The master clock is the display clock, not the audio clock.
    EXPECT_NE(media->MasterClock(), media->AudioClock());
    EXPECT_NE(media->MasterClock(), media->PreviewClock());
    EXPECT_EQ(media->AudioClock()->GetRate(), 30.0);
    EXPECT_EQ(media->PreviewClock()->GetRate(), 15.0);
    EXPECT_GE(media->MasterMediaTime(), 2000000);
    EXPECT_TRUE(wait_until([&] { return media->MasterMediaTime() >= 2100000; }));
    mo_time_rec preview{};
    EXPECT_TRUE(
        wait_until([&] { return media->PreviewClock()->GetTime(preview) == 0 && preview.tick >= 2; }));
    EXPECT_LT(preview.media_time, 2000000); // the preview clock started at 0 of its own

    delete media;
    for (const char* name : kClockThreads)
        EXPECT_TRUE(wait_until([&] { return tasks_named(name).empty(); })) << name << " still runs";
    EXPECT_EQ(video->RefCount(), 1);
    EXPECT_EQ(audio->RefCount(), 1);
    video->Release();
    audio->Release();
}

TEST(gxMediaSystemTest, DisplayRatePreferenceMapsToTicksPerSecond) {
    const struct Case {
        int preference;
        double rate;
    } cases[] = {{0, 30.0},    {-1, 60.0}, {25, 25.0},  {60, 60.0},        {1, 1.0},
                 {240, 240.0}, {-7, 30.0}, {241, 30.0}, {0x6D6F6E2E, 30.0}};
    for (const Case& c : cases) {
        gxMediaSystem made(nullptr, nullptr, c.preference);
        EXPECT_EQ(made.DisplayRate(), c.rate) << "made with " << c.preference;
        // The display clock's ticks are a period of that rate apart in media time. A clock late
        // on a busy machine leaves out the ticks it missed, so they are a whole number of periods
        // apart, and two that follow each other one period.
        const double period = 1000000.0 / c.rate;
        const auto one_period = [period](const std::vector<long long>& times) {
            for (size_t i = 2; i < times.size(); ++i)
                if (std::abs(static_cast<double>(times[i] - times[i - 1]) - period) <= 1.0) return true;
            return false;
        };
        TickLog ticks;
        ASSERT_EQ(ticks.Start(0, "media test ticks", true), 0);
        made.MasterClock()->AddWatcher(&ticks);
        ASSERT_EQ(made.StartMaster(0), 0);
        EXPECT_TRUE(wait_until([&] { return one_period(ticks.Times()); }))
            << "no two ticks one period apart at " << c.preference;
        made.MasterClock()->RemoveWatcher(&ticks);
        ticks.Stop();
        const std::vector<long long> times = ticks.Times();
        ASSERT_GE(times.size(), 3u);
        for (size_t i = 2; i < times.size(); ++i) {
            const double apart = static_cast<double>(times[i] - times[i - 1]);
            const double periods = std::max(1.0, std::round(apart / period));
            EXPECT_NEAR(apart, periods * period, 1.0) << c.preference << ", tick " << i;
        }

        gxMediaSystem changed(nullptr, nullptr, c.rate == 50.0 ? 24 : 50);
        changed.ChangeDisplayRate(c.preference);
        EXPECT_EQ(changed.DisplayRate(), c.rate) << "changed to " << c.preference;
        // A clock that was not started is not started by the change.
        EXPECT_EQ(changed.MasterMediaTime(), 0);
    }
}

TEST(gxMediaSystemTest, ChangingTheDisplayRateKeepsMediaTimeRunning) {
    gxMediaSystem media(nullptr, nullptr, 30);
    TickLog ticks, audioTicks;
    ASSERT_EQ(ticks.Start(0, "media test ticks", true), 0);
    ASSERT_EQ(audioTicks.Start(0, "media test ticks", true), 0);
    media.MasterClock()->AddWatcher(&ticks);
    media.AudioClock()->AddWatcher(&audioTicks);
    ASSERT_EQ(media.StartMaster(5000000), 0);
    const int master = only_task("master clock"), display = only_task("display clock");
    ASSERT_NE(master, 0);
    ASSERT_NE(display, 0);
    ASSERT_TRUE(wait_until([&] { return media.MasterMediaTime() >= 5200000; }));

    // The same rate, in either spelling, leaves both clocks on their threads.
    media.ChangeDisplayRate(30);
    media.ChangeDisplayRate(0);
    EXPECT_EQ(only_task("master clock"), master);
    EXPECT_EQ(only_task("display clock"), display);

    // Another thread reading the master time all along never sees it go back.
    std::atomic<bool> reading{true};
    std::atomic<long long> wentBack{0};
    std::thread reader([&] {
        for (long long last = media.MasterMediaTime(); reading;) {
            const long long now = media.MasterMediaTime();
            if (now < last) wentBack = last - now;
            last = now;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    const long long before = media.MasterMediaTime();
    mo_time_rec audioBefore{};
    ASSERT_EQ(media.AudioClock()->GetTime(audioBefore), 0);
    media.ChangeDisplayRate(-1);
    EXPECT_EQ(media.DisplayRate(), 60.0);
    media.ChangeDisplayRate(25);
    EXPECT_EQ(media.DisplayRate(), 25.0);
    media.ChangeDisplayRate(-1);
    EXPECT_EQ(media.DisplayRate(), 60.0);
    reading = false;
    reader.join();
    EXPECT_EQ(wentBack.load(), 0) << "the master time went back by this many microseconds";
    EXPECT_GE(media.MasterMediaTime(), before);
    mo_time_rec audioAfter{};
    ASSERT_EQ(media.AudioClock()->GetTime(audioAfter), 0);
    EXPECT_GE(audioAfter.media_time, audioBefore.media_time);
    EXPECT_EQ(media.AudioClock()->GetRate(), 30.0);
    // Both clocks were started again, on new threads of the same names.
    EXPECT_NE(only_task("master clock"), 0);
    EXPECT_NE(only_task("master clock"), master);
    EXPECT_NE(only_task("display clock"), display);

    EXPECT_TRUE(wait_until([&] { return media.MasterMediaTime() >= before + 300000; }));
    ASSERT_TRUE(wait_until([&] { return ticks.Times().size() >= 30 && audioTicks.Times().size() >= 15; }));
    media.MasterClock()->RemoveWatcher(&ticks);
    media.AudioClock()->RemoveWatcher(&audioTicks);
    ticks.Stop();
    audioTicks.Stop();
    // Neither clock ever ticks a time earlier than one it gave before.
    for (TickLog* log : {&ticks, &audioTicks}) {
        const std::vector<long long> times = log->Times();
        ASSERT_FALSE(times.empty());
        EXPECT_GE(times.front(), 5000000);
        for (size_t i = 1; i < times.size(); ++i)
            ASSERT_GE(times[i], times[i - 1]) << (log == &ticks ? "display" : "audio") << " tick " << i;
    }
}

TEST(gxMediaSystemTest, AudioOutputsHoldAThirtiethOfASecond) {
    const struct Case {
        int sampleRate, samples;
    } cases[] = {{48000, 1600}, {44100, 1470}, {96000, 3200}, {32000, 1066}, {0, 0}};
    for (const Case& c : cases) {
        auto* group = new SampleRateGroup(c.sampleRate);
        gxMediaSystem media(nullptr, group, 0);
        roOutputDevice* device = nullptr;
        ASSERT_EQ(media.CreateAudioOutput(&device), 0);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->SampleCount(), c.samples) << c.sampleRate << " Hz";
        EXPECT_EQ(group->askedKind, static_cast<int>(kMoAudio));
        EXPECT_EQ(group->askedFPS, 30.0f);
        EXPECT_EQ(device->RefCount(), 1); // the caller's own
        device->Release();
        group->Release();
    }
}

TEST(gxMediaSystemTest, AudioOutputFailuresLeaveNoDevice) {
    roOutputDevice* device = reinterpret_cast<roOutputDevice*>(0x1);
    gxMediaSystem silent(nullptr, nullptr, 0);
    EXPECT_EQ(silent.AudioBufferGroup(), nullptr);
    EXPECT_EQ(silent.CreateAudioOutput(&device), -1);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(silent.CreateAudioOutput(nullptr), -22);

    auto* refusing = new SampleRateGroup(48000, -2014);
    {
        gxMediaSystem media(nullptr, refusing, 0);
        device = reinterpret_cast<roOutputDevice*>(0x1);
        EXPECT_EQ(media.CreateAudioOutput(&device), -2014);
        EXPECT_EQ(device, nullptr);
    }
    refusing->Release();

    // The platform's own group refuses devices until it found the system's output.
    auto* platform = new roMacAudioBufferGroup;
    {
        gxMediaSystem media(nullptr, platform, 0);
        EXPECT_EQ(media.CreateAudioOutput(&device), roMacAudioBufferGroup::kErrSampleRate);
        EXPECT_EQ(device, nullptr);
    }
    EXPECT_EQ(platform->RefCount(), 1);
    platform->Release();
}

TEST(gxMediaSystemTest, FirstVideoOutputIsKeptOnceAndOutlivesTheVideoBuffers) {
    for (const bool withGroup : {true, false}) {
        SCOPED_TRACE(withGroup ? "with a video group" : "without a video group");
        roBufferGroup* video = withGroup ? new roBufferGroup : nullptr;
        if (video) {
            moMediaRecord format(static_cast<int>(kMoVideo));
            format.SetInt32(kMoWidth, 16);
            format.SetInt32(kMoHeight, 8);
            format.SetInt32(kMoBytesPerRow, 64);
            for (int i = 0; i < 2; ++i) {
                roBuffer* buffer = nullptr;
                ASSERT_EQ(video->CreateBuffer(format, 1, 0, &buffer, 0), 0);
            }
            ASSERT_EQ(video->BufferCount(), 2u);
        }
        auto* first = new UseNotingDevice(video);
        auto* second = new UseNotingDevice(video);
        auto* media = new gxMediaSystem(video, nullptr, 0);
        EXPECT_EQ(media->FirstVideoOutput(), nullptr);
        media->SetFirstVideoOutput(nullptr);
        media->SetFirstVideoOutput(first);
        media->SetFirstVideoOutput(second);
        media->SetFirstVideoOutput(first);
        EXPECT_EQ(media->FirstVideoOutput(), first);
        EXPECT_EQ(first->RefCount(), 2);
        EXPECT_EQ(second->RefCount(), 1);
        ASSERT_EQ(media->StartMaster(0), 0);

        delete media;
        EXPECT_EQ(first->RefCount(), 1);
        const std::vector<std::string> expected =
            withGroup ? std::vector<std::string>{"begin 2", "end 0"} : std::vector<std::string>{};
        EXPECT_EQ(first->uses, expected);
        EXPECT_TRUE(second->uses.empty());
        if (video) {
            EXPECT_EQ(video->RefCount(), 1);
            video->Release();
        }
        first->Release();
        second->Release();
        // A joined thread leaves the process's task list a moment after the join returns.
        for (const char* name : kClockThreads)
            EXPECT_TRUE(wait_until([&] { return tasks_named(name).empty(); })) << name;
    }
}

// A source that cues: every cue is noted with the flags and the media time
// of the pass. Its copies note into the same list.
struct Cue {
    std::string name;
    int flags;
    long long mediaTime;
};

struct CueList {
    std::mutex lock;
    std::vector<Cue> cues;
    std::vector<Cue> taken() {
        std::lock_guard<std::mutex> hold(lock);
        return cues;
    }
};

class CueingPaint : public PaintRenderer {
public:
    CueingPaint(CallLog* log, std::string name, moMediaRecord format, CueList* cues)
        : PaintRenderer(log, std::move(name), 0x20, std::move(format)), fCues(cues) {
        m_hasCue = true;
    }
    roRenderer* Duplicate() override { return new CueingPaint(m_log, m_name, m_format, fCues); }

protected:
    int DoCue(ro_render_plug*, int, ro_render_settings& settings) override {
        std::lock_guard<std::mutex> hold(fCues->lock);
        fCues->cues.push_back(
            {m_name, settings.renderFlags, settings.currentTick ? settings.currentTick->media_time : -1});
        return 0;
    }

private:
    CueList* fCues;
};

// Makes a video and an audio source for every asset.
class CueingMold : public assets_test::RecipeMold {
public:
    CueingMold(CallLog* log, CueList* cues) : fLog(log), fCues(cues) {}
    int CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup*, zMetricsXI*,
                       zRecord&, bool* handled, zRecord*) override {
        *handled = true;
        const std::string url = description.AsCString(kBeURL, "");
        out.Append(new CueingPaint(fLog, url + " video", VideoFormat(16, 4), fCues));
        out.Append(new CueingPaint(fLog, url + " audio", AudioFormat(), fCues));
        return 0;
    }

private:
    CallLog* fLog;
    CueList* fCues;
};

// A document's show with one archived shot of a movie, and a display of it
// whose tickers follow clocks that never tick.
struct WarmRig {
    CallLog log;
    CueList cues;
    roRendererFactory factory;
    CueingMold* mold = new CueingMold(&log, &cues);
    bAssetManager* assets;
    roTheater theater{1000000};
    bTheaterShow* show;
    Ref<roBufferGroup> videoGroup, audioGroup;
    Ref<CanvasDevice> screen{&log, VideoFormat(16, 4)};
    Ref<CanvasDevice> speaker{&log, AudioFormat(), 64};
    Ref<MixRenderer> mixer{&log, "mix"};
    Ref<moClock> videoClock, audioClock;
    bShot shot;

    WarmRig() {
        mold->AddRef();
        factory.InstallRenderer(mold);
        assets = new bAssetManager(&factory);
        show = new bTheaterShow(*assets, nullptr, theater);
        screen->m_mixer = mixer.get();
        speaker->m_mixer = mixer.get();
        int movie = 0;
        EXPECT_EQ(assets->AddAsset(assets_test::Describe("file", "movie", "movie"), &movie, nullptr, false),
                  0);
        EXPECT_EQ(show->CreateNewShot(shot, false), 0);
        bShot::Layer layer;
        bShot::Channel channel;
        EXPECT_EQ(shot.CreateLayer(layer), 0);
        EXPECT_EQ(layer.ChannelA(channel, true), 0);
        EXPECT_EQ(show->SetAssetToChannel(movie, channel, 6), 0);
    }
    ~WarmRig() {
        delete show;
        delete assets;
        mold->Release();
    }
    WarmRig(const WarmRig&) = delete;
    WarmRig& operator=(const WarmRig&) = delete;

    // The action times of the render infos in the live-action container.
    std::vector<long long> warmedTimes() {
        std::vector<long long> times;
        assets_test::CollectMediaActionTimes(theater.GetRecord(show->LiveActionContainer()), times);
        return times;
    }
};

TEST(gxMediaSystemTest, AShotIsWarmedAtTheAudioClocksTimeWithCopiesOfTheDisplaysSessions) {
    const struct Case {
        const char* what;
        bool video, audio;
        int displayFlags;
        int cueFlags;
        std::vector<std::string> cued;
    } cases[] = {
        {"video and audio", true, true, 0, 8, {"movie video", "movie audio"}},
        {"high quality", true, true, bMediaDisplay::kHighQuality, 136, {"movie video", "movie audio"}},
        {"video only", true, false, bMediaDisplay::kMaySyncToRefresh, 8, {"movie video"}},
        {"audio only, high quality", false, true, bMediaDisplay::kHighQuality, 136, {"movie audio"}},
        {"no sessions", false, false, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WarmRig r;
        gxMediaSystem media(nullptr, nullptr, 0);
        ASSERT_EQ(media.StartMaster(7000000), 0);
        {
            bMediaDisplay display;
            ASSERT_EQ(display.Initalize(c.video ? r.videoGroup.get() : nullptr, r.screen.get(),
                                        c.audio ? r.audioGroup.get() : nullptr, r.speaker.get(), r.show,
                                        r.videoClock.get(), r.audioClock.get(), nullptr, c.displayFlags),
                      0);
            const int screenRefs = r.screen->RefCount(), speakerRefs = r.speaker->RefCount();
            const int videoGroupRefs = r.videoGroup->RefCount(), audioGroupRefs = r.audioGroup->RefCount();
            r.log.clear();

            mo_time_rec before{}, after{};
            ASSERT_EQ(media.AudioClock()->GetTime(before), 0);
            ASSERT_EQ(media.WarmAShot(r.shot, *r.show, display), 0);
            ASSERT_EQ(media.AudioClock()->GetTime(after), 0);

            // The show warmed the shot at the audio clock's time ...
            const std::vector<long long> times = r.warmedTimes();
            ASSERT_EQ(times.size(), 2u);
            EXPECT_EQ(times[0], times[1]);
            EXPECT_GE(times[0], before.media_time);
            EXPECT_LE(times[0], after.media_time);
            // ... and each session's copy cued the live-action shot once at that time.
            const std::vector<Cue> cues = r.cues.taken();
            std::vector<std::string> cued;
            for (const Cue& cue : cues) {
                cued.push_back(cue.name);
                EXPECT_EQ(cue.flags, c.cueFlags) << cue.name;
                EXPECT_EQ(cue.mediaTime, times[0]) << cue.name;
            }
            EXPECT_EQ(cued, c.cued);
            // Nothing was drawn or played, the display's own sessions never ran,
            // and the copies are gone.
            EXPECT_EQ(r.log.joined("use:"), "");
            EXPECT_EQ(r.log.joined("render:"), "");
            for (roRenderSession* own : {display.VideoSession(), display.AudioSession()}) {
                if (own) {
                    EXPECT_EQ(own->RenderCount(), 0);
                }
            }
            EXPECT_EQ(r.screen->RefCount(), screenRefs);
            EXPECT_EQ(r.speaker->RefCount(), speakerRefs);
            EXPECT_EQ(r.videoGroup->RefCount(), videoGroupRefs);
            EXPECT_EQ(r.audioGroup->RefCount(), audioGroupRefs);
        }
    }
}

TEST(gxMediaSystemTest, AShotWarmedWhileTheClocksStandGoesOnFromWhereTheyStopped) {
    WarmRig r;
    gxMediaSystem media(nullptr, nullptr, 0);
    bMediaDisplay display;
    ASSERT_EQ(display.Initalize(r.videoGroup.get(), r.screen.get(), nullptr, nullptr, r.show,
                                r.videoClock.get(), nullptr, nullptr, 0),
              0);
    // Not started yet: the clocks stand at 0.
    ASSERT_EQ(media.WarmAShot(r.shot, *r.show, display), 0);
    EXPECT_EQ(r.warmedTimes(), (std::vector<long long>{0, 0}));

    ASSERT_EQ(media.StartMaster(3000000), 0);
    ASSERT_TRUE(wait_until([&] { return media.MasterMediaTime() >= 3100000; }));
    // A display-rate change stops and restarts the clocks; a shot warmed at
    // any moment meanwhile is never warmed at a time before the start.
    std::atomic<bool> changing{true};
    std::thread changer([&] {
        for (int i = 0; i < 20; ++i)
            media.ChangeDisplayRate(i % 2 ? 25 : 50);
        changing = false;
    });
    long long earliest = -1;
    int warmed = 0;
    while (changing || warmed == 0) {
        ASSERT_EQ(media.WarmAShot(r.shot, *r.show, display), 0);
        ++warmed;
        const std::vector<long long> times = r.warmedTimes();
        ASSERT_EQ(times.size(), 2u);
        if (earliest < 0 || times[0] < earliest) earliest = times[0];
    }
    changer.join();
    EXPECT_GE(earliest, 3000000) << "after " << warmed << " warms";
}

} // namespace
