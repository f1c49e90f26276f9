// Media tickers and displays: what a tick does to the session, the device and
// the consumer; the display's assembly; ticks skipped or kept while a pass is
// busy; and whole passes from a system clock's tick to a written stream.
#include "bAssetManager.h"
#include "bMediaDisplay.h"
#include "bMediaTicker.h"
#include "bTheaterShow.h"
#include "moMediaIDs.h"
#include "moStream.h"
#include "moSystemClock.h"
#include "roCueThread.h"
#include "roOutputConsumer.h"
#include "roRenderSession.h"
#include "roTestOutputs.h"
#include "roTestRenderers.h"
#include "roVideoOutputConsumer.h"
#include "roXIDisplaySnapshot.h"
#include "zOS.h"
#include "zObserver.h"
#include "zObserverHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sstream>

namespace {

struct OwnAssets {
    bAssetManager assets{nullptr};
};

// A show over a rig's theater that plays the rig's renderers.
class RigShow : private OwnAssets, public bTheaterShow {
public:
    explicit RigShow(ShowRig& rig) : bTheaterShow(assets, nullptr, rig.theater), m_rig(rig) {}
    roRendererList& RendererList() override { return m_rig.renderers; }

private:
    ShowRig& m_rig;
};

mo_time_rec Tick(long long number, unsigned flags = kmoTickRender | kmoTickPresent, long long media = -1,
                 double warped = 0.0) {
    mo_time_rec t{};
    t.tick = number;
    t.media_time = media < 0 ? number * 33333 : media;
    t.warped_time = warped;
    t.flags = flags;
    return t;
}

// Says whether it wants each pass and records what it is asked to read.
class AskedConsumer : public roOutputConsumer {
public:
    bool DoesWantToReadOutput(long long consumerTime, const mo_time_rec&) override {
        asked.push_back(consumerTime);
        return wants;
    }
    int ReadOutputAndQueue(long long consumerTime, const mo_time_rec&) override {
        read.push_back(consumerTime);
        return 0;
    }
    bool wants = true;
    std::vector<long long> asked, read;
};

// A rig with a video session on one layer of sources 1 and 2 and a ticker on
// a clock that never ticks by itself.
struct TickerRig {
    ShowRig rig{true, true};
    Ref<moClock> clock;
    roRenderSession* session;
    bMediaTicker* ticker;
    AskedConsumer consumer;

    TickerRig() {
        rig.layer({1, 2});
        session = new roRenderSession(*rig.group, *rig.device, rig.theater, rig.renderers, nullptr, 0);
        ticker = new bMediaTicker(session, rig.device.get(), clock.get(), "video ticker");
    }
    ~TickerRig() {
        delete ticker;
        delete session;
    }
    std::string pass(const mo_time_rec& tick) {
        rig.log.clear();
        ticker->ReceiveTime(tick);
        return rig.log.joined();
    }
};

TEST(BeamMediaTicker, EachTickRendersPresentsAndReadsBackAsItsFlagsSay) {
    struct Case {
        const char* what;
        mo_time_rec tick;
        bool consumer, wants;
        const char* log;
        std::vector<long long> read;
    };
    const std::string render = "begin-cue end-cue use:2 render:r1 render:r2 render:scene";
    const Case cases[] = {
        {"present only: the device starts, nothing renders",
         Tick(2, kmoTickPresent),
         true,
         true,
         "start present",
         {}},
        {"no consumer",
         Tick(2),
         false,
         true,
         "start begin-cue end-cue use:2 render:r1 render:r2 render:scene end-use present",
         {}},
        {"read back",
         Tick(2),
         true,
         true,
         "start begin-cue end-cue use:2 render:r1 render:r2 render:scene end-use:read present",
         {0}},
        {"the consumer does not want it: asked again after the pass",
         Tick(2),
         true,
         false,
         "start begin-cue end-cue use:2 render:r1 render:r2 render:scene end-use present",
         {0}},
        {"no valid time yet: rendered, not read back",
         Tick(2, 6, -1, -1.0),
         true,
         true,
         "start begin-cue end-cue use:2 render:r1 render:r2 render:scene end-use present",
         {}},
        {"render without present",
         Tick(2, kmoTickRender),
         true,
         true,
         "start begin-cue end-cue use:2 render:r1 render:r2 render:scene end-use:read",
         {0}},
    };
    for (const Case& c : cases) {
        TickerRig t;
        t.consumer.wants = c.wants;
        if (c.consumer) t.ticker->SetUsingConsumer(&t.consumer, -1);
        EXPECT_EQ(t.pass(c.tick), c.log) << c.what;
        EXPECT_EQ(t.consumer.read, c.read) << c.what;
        EXPECT_EQ(t.pass(Tick(3, kmoTickPresent)), "present") << "started once";
    }
}

// A pass that kept the device's picture leaves nothing new to present; the consumer still reads
// the picture back for its tick.
TEST(BeamMediaTicker, APictureThatDidNotChangeIsNotPresentedAgain) {
    ShowRig rig(true, true);
    Ref<moClock> clock;
    roRenderSession session(*rig.group, *rig.device, rig.theater, rig.renderers, nullptr, 0);
    bMediaTicker ticker(&session, rig.device.get(), clock.get(), "video ticker");
    AskedConsumer consumer;
    ticker.SetUsingConsumer(&consumer, 0);
    auto pass = [&](long long n) {
        rig.log.clear();
        ticker.ReceiveTime(Tick(n, kmoTickRender | kmoTickPresent, n * 33333));
        return rig.log.joined();
    };
    EXPECT_EQ(pass(1), "start begin-cue end-cue use:1 end-use:read present") << "the empty picture, cleared";
    EXPECT_EQ(pass(2), "begin-cue end-cue use:2 end-use:read") << "cleared already";
    EXPECT_EQ(pass(3), "begin-cue end-cue use:3 end-use:read");
    rig.layer({1});
    EXPECT_EQ(pass(4), "begin-cue end-cue use:4 render:r1 render:scene end-use:read present")
        << "a source came";
    EXPECT_EQ(consumer.read, (std::vector<long long>{33333, 66666, 99999, 133332}));
}

TEST(BeamMediaTicker, ConsumerTimesCountFromTheBaseTime) {
    TickerRig t;
    t.ticker->SetUsingConsumer(&t.consumer, -1);
    t.pass(Tick(1, 6, 5000));
    t.pass(Tick(2, 6, 38333));
    t.pass(Tick(3, kmoTickPresent, 71666));
    EXPECT_EQ(t.consumer.read, (std::vector<long long>{0, 33333}));
    // A tick before the base time is not read back.
    t.ticker->SetUsingConsumer(&t.consumer, 100000);
    EXPECT_EQ(t.pass(Tick(4, 6, 99999)).find("read"), std::string::npos);
    t.pass(Tick(5, 6, 100000));
    EXPECT_EQ(t.consumer.read, (std::vector<long long>{0, 33333, 0}));
    t.ticker->SetUsingConsumer(nullptr, -1);
    t.pass(Tick(6, 6, 200000));
    EXPECT_EQ(t.consumer.read.size(), 3u);
    // A tick rendered on its own keeps the session's time and flags.
    t.ticker->SetFlags(bMediaTicker::kFlagHighQuality, 0);
    t.ticker->RenderTick(Tick(9));
    EXPECT_EQ(t.session->CurrentTick().tick, 6);
    EXPECT_EQ(t.rig.byKey[1]->m_renderFlags, 0);
    t.pass(Tick(10));
    EXPECT_EQ(t.rig.byKey[1]->m_renderFlags, 0x80) << "high quality";
    t.ticker->SetFlags(0, bMediaTicker::kFlagHighQuality);
    EXPECT_EQ(t.ticker->TickerFlags(), 0);
}

// Ticks a late pass made the clock drop: a sound ticker renders, hands on and
// presents each of them at its own time, so the sound has no hole and the
// device's queue stays where the clock is; a picture ticker (or a gap too long
// for a late pass, or a clock started again) does not.
TEST(BeamMediaTicker, ASoundTickerRendersTheTicksItsClockDropped) {
    const long long far = bMediaTicker::kMostMissedTicks + 2;
    const struct {
        const char* what;
        bool rendersMissed;
        std::vector<long long> ticks;
        std::vector<long long> read; // consumer times
        int presents;
    } cases[] = {
        {"none dropped", true, {1, 2, 3}, {0, 33333, 66666}, 3},
        {"two dropped", true, {1, 2, 5}, {0, 33333, 66666, 99999, 133332}, 5},
        {"a picture ticker skips them", false, {1, 2, 5}, {0, 33333, 133332}, 3},
        {"too many for a late pass", true, {1, 1 + far}, {0, far * 33333}, 2},
        {"the clock started again", true, {1, 2, 40, 1}, {0, 33333, 1299987, 0}, 4},
    };
    for (const auto& c : cases) {
        TickerRig t;
        t.ticker->SetRendersMissedTicks(c.rendersMissed);
        t.ticker->SetUsingConsumer(&t.consumer, 0);
        int presents = 0;
        for (long long n : c.ticks) {
            std::istringstream log(t.pass(Tick(n, kmoTickRender | kmoTickPresent, (n - 1) * 33333)));
            for (std::string step; log >> step;)
                presents += step == "present";
        }
        // The time between two ticks is shared out evenly.
        EXPECT_EQ(t.consumer.read, c.read) << c.what;
        EXPECT_EQ(presents, c.presents) << c.what;
        EXPECT_EQ(t.session->CurrentTick().tick, c.ticks.back()) << c.what;
    }
}

class SnapshotDevice : public CanvasDevice, public roXIDisplaySnapshot {
public:
    using CanvasDevice::CanvasDevice;
    int QueryInterface(const char* name, void** out) override {
        if (std::string(name) != "roXIDisplaySnapshot") return CanvasDevice::QueryInterface(name, out);
        *out = static_cast<roXIDisplaySnapshot*>(this);
        CanvasDevice::AddRef();
        return 0;
    }
    int AddRef() override { return CanvasDevice::AddRef(); }
    int Release() override { return CanvasDevice::Release(); }
    int SaveSnapshot(const char* path) override {
        m_log->add(std::string("snapshot:") + path);
        return 7;
    }
};

TEST(BeamMediaTicker, VisibilitySizeAndSnapshotsGoThroughTheLock) {
    TickerRig t;
    int rate = 0;
    EXPECT_EQ(t.ticker->GetDesiredTickRate(&rate), 0);
    EXPECT_EQ(rate, 30);
    t.ticker->SetDeviceOutputMuted(true);
    t.ticker->ShowDeviceOutput();
    EXPECT_TRUE(t.ticker->IsDeviceOutputMuted());
    t.ticker->SetDeviceOutputMuted(false);
    t.ticker->HideDeviceOutput();
    t.ticker->ChangeViewDimensions(16, 4);
    t.ticker->ChangeViewDimensions(32, 8);
    t.ticker->SetSyncToVBL(true);
    EXPECT_EQ(t.rig.device->DisplayFlags(), 2u);
    t.ticker->SetSyncToVBL(false);
    EXPECT_EQ(t.rig.device->DisplayFlags(), 0u);
    EXPECT_EQ(t.ticker->SaveVideoSnapshot("/x.png"), -1);
    t.rig.device->LockBuffer(0)[0] = 9;
    t.ticker->ClearAndPresentDisplay();
    EXPECT_EQ(t.rig.device->LockForReading()[0], 0);
    EXPECT_EQ(t.rig.log.joined(), "hide show hide resize:32x8 use:0 end-use present");

    CallLog log;
    Ref<SnapshotDevice> device(&log, VideoFormat(4, 4));
    {
        bMediaTicker other(t.session, device.get(), t.clock.get(), "video ticker");
        EXPECT_EQ(other.SaveVideoSnapshot("/tmp/x.png"), 7);
        other.ReceiveTime(Tick(1, kmoTickPresent));
    }
    EXPECT_EQ(log.joined(), "snapshot:/tmp/x.png start present stop") << "stopped when the ticker goes";
    EXPECT_EQ(device->RefCount(), 1);
}

TEST(BeamMediaDisplay, InitializeMakesSessionsAndTickersForWhatItIsGiven) {
    ShowRig video(true, true);
    video.layer({1});
    CallLog audioLog;
    Ref<CanvasDevice> speaker(&audioLog, AudioFormat(), 64);
    Ref<roBufferGroup> audioGroup;
    Ref<moClock> clock, audioClock;
    RigShow show(video);
    {
        bMediaDisplay display;
        ASSERT_EQ(display.Initalize(video.group.get(), video.device.get(), nullptr, nullptr, &show,
                                    clock.get(), nullptr, nullptr, bMediaDisplay::kHighQuality),
                  0);
        ASSERT_NE(display.VideoTicker(), nullptr);
        EXPECT_STREQ(display.VideoTicker()->Name(), "video ticker");
        EXPECT_EQ(display.VideoTicker()->TickerFlags(), bMediaTicker::kHighQuality);
        EXPECT_EQ(display.AudioTicker(), nullptr);
        EXPECT_FALSE(display.IsAudioMutedToSpeaker());
        EXPECT_EQ(display.VideoSession()->SceneRenderer(), video.device->m_scene);
        EXPECT_EQ(display.CreateAudioOutput(speaker.get(), audioGroup.get(), audioClock.get()), 0);
        EXPECT_EQ(display.CreateAudioOutput(speaker.get(), audioGroup.get(), audioClock.get()), -1);
        EXPECT_STREQ(display.AudioTicker()->Name(), "audio ticker");
        EXPECT_EQ(display.AudioSession()->SceneRenderer(), nullptr);
        mo_time_rec videoNow{}, audioNow{};
        display.GetClockTimes(&videoNow, &audioNow);
        EXPECT_EQ(videoNow.clock_id, clock->ClockID());
        EXPECT_EQ(audioNow.clock_id, audioClock->ClockID());

        // Muted audio stays hidden when the display comes to the front.
        display.SetAudioMutedToSpeaker(true);
        EXPECT_TRUE(display.IsAudioMutedToSpeaker());
        display.SetDisplayToFront(true, true);
        EXPECT_EQ(video.device->DisplayFlags(), 0u) << "syncing is not allowed";
        display.SetFlags(bMediaDisplay::kMaySyncToRefresh, bMediaDisplay::kHighQuality);
        display.SetDisplayToFront(true, true);
        EXPECT_EQ(video.device->DisplayFlags(), 2u);
        EXPECT_EQ(display.AudioTicker()->TickerFlags(), 0);
        EXPECT_EQ(audioLog.joined(), "hide");

        AskedConsumer consumer;
        display.SetOutputConsumer(kMoAudio, &consumer, -1);
        display.SetOutputConsumer(z4CC("none"), &consumer, -1);
        display.AudioTicker()->ReceiveTime(Tick(1));
        EXPECT_EQ(consumer.read, std::vector<long long>{0});
        display.VideoTicker()->ReceiveTime(Tick(1));
        EXPECT_EQ(consumer.read.size(), 1u) << "only the audio ticker has it";
        display.SetOutputConsumer(kMoAudio, nullptr, -1);

        display.StartTicking(4, "video ticker", true);
        EXPECT_EQ(display.VideoSession()->CueThread() != nullptr, zOS::GetCPUCount() >= 2);
        EXPECT_TRUE(display.VideoTicker()->IsRunning());
        EXPECT_TRUE(display.AudioTicker()->IsRunning());
        video.log.clear();
    }
    EXPECT_EQ(video.log.joined(),
              "hide gone:r1 gone:r2 gone:r3 gone:r4 gone:r5 gone:tr gone:gen gone:bf stop");
    EXPECT_EQ(video.device->RefCount(), 1);
    EXPECT_EQ(speaker->RefCount(), 1);
    EXPECT_EQ(clock->RefCount(), 1);
}

TEST(BeamMediaDisplay, VideoSkipsTicksWhileBusyAudioRendersEachOne) {
    // Video: only the newest tick after a busy pass is rendered.
    {
        ShowRig rig(true, false);
        rig.layer({1});
        Gate gate;
        rig.byKey[1]->m_gate = &gate;
        Ref<moClock> clock;
        RigShow show(rig);
        bMediaDisplay display;
        GateOpener opener{gate};
        display.Initalize(rig.group.get(), rig.device.get(), nullptr, nullptr, &show, clock.get(), nullptr,
                          nullptr, 0);
        display.StartTicking(4, "video ticker", false);
        gate.close();
        clock->ProduceTime(Tick(1), true);
        ASSERT_TRUE(gate.waitForArrivals(1));
        for (int i = 2; i <= 4; ++i)
            clock->ProduceTime(Tick(i), true);
        gate.open();
        ASSERT_TRUE(rig.device->waitForUse(4));
        display.StopTicking();
        EXPECT_EQ(rig.device->used(), (std::vector<long long>{1, 4}));
    }
    // Audio: two ticks arriving during a pass are both rendered; a third takes
    // the place of the oldest in the clock's queue, and the ticker renders the
    // one dropped, at its own time, before the next: the sound has no hole.
    {
        ShowRig rig(false, false);
        rig.add(kRoEventMedia, 0, 1);
        Gate gate;
        rig.byKey[1]->m_gate = &gate;
        Ref<moClock> clock;
        RigShow show(rig);
        bMediaDisplay display;
        GateOpener opener{gate};
        display.Initalize(nullptr, nullptr, rig.group.get(), rig.device.get(), &show, nullptr, clock.get(),
                          nullptr, 0);
        display.StartTicking(4, "video ticker", false);
        gate.close();
        clock->ProduceTime(Tick(1), true);
        ASSERT_TRUE(gate.waitForArrivals(1));
        clock->ProduceTime(Tick(2), true);
        clock->ProduceTime(Tick(3), true);
        gate.open();
        ASSERT_TRUE(rig.device->waitForUse(3));
        // The device sees a tick before its sources render it: close the gate
        // only once tick 3's pass is through it, or that pass would wait there.
        ASSERT_TRUE(gate.waitForArrivals(3));
        gate.close();
        clock->ProduceTime(Tick(4), true);
        ASSERT_TRUE(gate.waitForArrivals(4));
        for (int i = 5; i <= 7; ++i)
            clock->ProduceTime(Tick(i), true);
        gate.open();
        ASSERT_TRUE(rig.device->waitForUse(7));
        display.StopTicking();
        EXPECT_EQ(rig.device->used(), (std::vector<long long>{1, 2, 3, 4, 5, 6, 7}));
    }
}

class ErrorObserver : public zObserver {
public:
    void HandleMessage(unsigned int what, zRecord* message, zRecord*, zRecord*) override {
        whats.push_back(what);
        errors.push_back(message->AsInt32("error", 0));
    }
    std::vector<unsigned int> whats;
    std::vector<int> errors;
};

// A display on a 30 Hz system clock rendering two sources through the scene
// renderer, and a consumer (the base, or the programme's video consumer)
// writing to a recording stream.
struct WholePass {
    ShowRig rig{true, true};
    Ref<moSystemClock> clock{30.0};
    RigShow show{rig};
    bMediaDisplay display;
    Ref<RecordingStream> streamRef{kMoVideo, 16, 4};
    RecordingStream& stream = *streamRef;
    std::unique_ptr<roOutputConsumer> owned;
    roOutputConsumer& consumer;
    bool stopped = false;

    explicit WholePass(bool videoConsumer = false)
        : owned(videoConsumer ? new roVideoOutputConsumer : new roOutputConsumer), consumer(*owned) {
        rig.layer({1, 2});
        display.Initalize(rig.group.get(), rig.device.get(), nullptr, nullptr, &show, clock.get(), nullptr,
                          nullptr, 0);
        consumer.RegisterOutput(&stream, 100, 1000000, 3000);
        consumer.IncrementStreamUsage(&stream);
    }
    void start() {
        EXPECT_EQ(consumer.Start(rig.device.get(), 0, 1, 8, nullptr), 0);
        display.SetOutputConsumer(kMoVideo, &consumer, -1);
        display.StartTicking(4, "video ticker", true);
        EXPECT_EQ(clock->StartTicking(0, nullptr, 0), 0);
    }
    // A failed assertion returns before stop(): stop here, or the consumer's
    // thread would stay held in the stream and the destructor would wait forever.
    ~WholePass() {
        if (!stopped) stop();
    }
    void stop() {
        stopped = true;
        clock->StopTicking();
        display.StopTicking();
        display.SetOutputConsumer(kMoVideo, nullptr, -1);
        stream.Unhold();
        consumer.StopAndShutdown(false);
    }
    long long produced() {
        mo_time_rec now{};
        clock->GetTime(now);
        return now.tick;
    }
    bool waitForProduced(long long tick) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (produced() < tick && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return produced() >= tick;
    }
};

TEST(BeamMediaDisplayWholePass, FramesReachTheStreamInOrderWithTheirTimes) {
    Gate gate;
    WholePass p;
    GateOpener opener{gate};
    p.rig.byKey[2]->m_gate = &gate;
    p.start();
    ASSERT_TRUE(p.stream.WaitForWrites(5));
    // A busy pass makes the video ticker skip to the newest tick.
    gate.close();
    // The pass held at the gate is the newest the device has seen.
    ASSERT_TRUE(gate.waitForHeld());
    const long long busy = p.rig.device->used().back();
    ASSERT_TRUE(p.waitForProduced(busy + 3));
    gate.open();
    ASSERT_TRUE(p.stream.WaitForWrites(12));
    p.stop();

    const auto writes = p.stream.Writes();
    const long long first = PaintedTick(writes[0].bytes.data());
    long long last = 0;
    for (size_t i = 0; i < writes.size(); ++i) {
        const RecordedWrite& w = writes[i];
        ASSERT_EQ(w.bytes.size(), 256u);
        const long long tick = PaintedTick(w.bytes.data());
        EXPECT_GT(tick, last) << i;
        last = tick;
        EXPECT_EQ(w.bytes[8], 0x10) << "source 1 through the scene renderer";
        EXPECT_EQ(w.bytes[9], 0x20) << "source 2";
        EXPECT_EQ(w.bytes[10], 0) << "cleared";
        EXPECT_NEAR(static_cast<double>(w.time), 100.0 * static_cast<double>(tick - first), 1.0) << i;
        EXPECT_NE(w.thread, std::this_thread::get_id());
    }
    EXPECT_EQ(writes[0].time, 0);
    const auto used = p.rig.device->used();
    auto at = std::find(used.begin(), used.end(), busy);
    ASSERT_NE(at, used.end());
    ASSERT_NE(at + 1, used.end());
    EXPECT_GE(*(at + 1), busy + 3) << "the ticks that came while busy were skipped";
}

// The programme's recording: a pass that takes several ticks makes the ticker
// skip them, yet the stream gets a frame for every slot of the clock, stamped
// by frame count, the skipped slots holding the frame rendered next.
TEST(BeamMediaDisplayWholePass, TheVideoConsumerWritesEverySlotAcrossABusyPass) {
    Gate gate;
    WholePass p(true);
    GateOpener opener{gate};
    p.rig.byKey[2]->m_gate = &gate;
    p.start();
    ASSERT_TRUE(p.stream.WaitForWrites(5));
    const long long first = PaintedTick(p.stream.Writes()[0].bytes.data());
    gate.close();
    ASSERT_TRUE(gate.waitForHeld());
    const long long busy = p.rig.device->used().back();
    ASSERT_TRUE(p.waitForProduced(busy + 4));
    gate.open();
    // Slots up to a few past the busy pass, all written before the consumer stops.
    ASSERT_TRUE(p.stream.WaitForWrites(static_cast<size_t>(busy + 6 - first)));
    p.stop();

    const auto writes = p.stream.Writes();
    long long filled = 0, last = 0;
    for (size_t i = 0; i < writes.size(); ++i) {
        const long long slot = static_cast<long long>(i);
        const long long tick = PaintedTick(writes[i].bytes.data()) - first;
        EXPECT_EQ(writes[i].time, 100 * slot) << "slot " << i;
        EXPECT_EQ(writes[i].duration, 100);
        EXPECT_GE(tick, slot) << "no slot shows a frame from before its time";
        EXPECT_GE(tick, last) << i;
        if (tick > slot) filled = std::max(filled, tick - slot);
        last = tick;
    }
    EXPECT_GE(filled, 3) << "the busy pass's skipped ticks were filled";
}

TEST(BeamMediaDisplayWholePass, StreamErrorsAreCoalescedAndABlockedStreamNeverStallsTheTicker) {
    ErrorObserver observer;
    zObserverHandler handler("stream errors");
    handler.AddObserver(&observer);
    WholePass p;
    p.stream.m_error = -5;
    p.consumer.SetStreamErrorObserver(observer.ObserverID());
    p.stream.Hold();
    p.start();
    ASSERT_TRUE(p.stream.WaitForEntered(1));
    // The consumer's thread is stuck in the stream; passes go on.
    const size_t before = p.rig.device->used().size();
    EXPECT_TRUE(p.rig.device->waitForPasses(before + 10))
        << "the passes stopped behind the stuck stream at " << p.rig.device->used().size();
    p.stream.Unhold();
    ASSERT_TRUE(p.stream.WaitForWrites(4));
    p.stop();
    EXPECT_EQ(handler.ObserveOneMessage(), 0);
    EXPECT_EQ(handler.ObserveOneMessage(), -1) << "many failed writes, one message";
    ASSERT_EQ(observer.whats.size(), 1u);
    EXPECT_EQ(observer.whats[0], roOutputConsumer::kStreamErrorWhat);
    EXPECT_EQ(observer.errors[0], -5);
    handler.RemoveObserver(observer.ObserverID());
}

} // namespace
