#include "moClockFactory.h"
#include "moCoreVideoClock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// Keeps every tick the clock produces.
class RecordingClock : public moCoreVideoClock {
public:
    ~RecordingClock() override { StopTicking(); }
    void ProduceTime(const mo_time_rec& tick, bool queued) override {
        std::lock_guard<std::mutex> hold(lock);
        ticks.push_back(tick);
        queuedAll = queuedAll && queued;
        arrived.notify_all();
    }
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> hold(lock);
        return arrived.wait_for(hold, std::chrono::seconds(20), [&] { return ticks.size() >= count; });
    }
    std::vector<mo_time_rec> Ticks() {
        std::lock_guard<std::mutex> hold(lock);
        return ticks;
    }

    std::mutex lock;
    std::condition_variable arrived;
    std::vector<mo_time_rec> ticks;
    bool queuedAll = true;
};

// A master whose time the test sets.
class StillMaster : public moClock {
public:
    int GetTime(mo_time_rec& tick) override {
        tick = now;
        return 0;
    }
    mo_time_rec now{};
};

constexpr long long kPeriod = 16667;

TEST(CoreVideoClock, WithoutAMasterTicksCarryTheVideoTime) {
    RecordingClock clock;
    clock.WarpTimeSkip(2.5);
    EXPECT_EQ(clock.CurrentWarpSkipTime(), 2.5);
    clock.RewindWarpedTime(100.0);
    struct {
        long long videoTime, scale, mediaTime, tick;
    } cases[] = {
        {1000 * kPeriod, 1000000, 1000 * kPeriod, 1000},
        {1001 * kPeriod, 1000000, 1001 * kPeriod, 1001},
        {1002 * kPeriod, 1000000, 1002 * kPeriod, 1002},
        // Another time scale: media time in whole microseconds, truncated.
        {90000 + 7, 90000, 1000077, 90007 / 1500},
    };
    for (auto& c : cases)
        clock.display_link_output(c.videoTime, c.scale, c.scale == 90000 ? 1500 : kPeriod, 5555);
    const std::vector<mo_time_rec> ticks = clock.Ticks();
    ASSERT_EQ(ticks.size(), 4u);
    for (size_t i = 0; i < ticks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ticks[i].media_time, cases[i].mediaTime);
        EXPECT_EQ(ticks[i].tick, cases[i].tick);
        EXPECT_EQ(ticks[i].flags, kmoTickRender | kmoTickPresent);
        EXPECT_EQ(ticks[i].real_time, 0);
        EXPECT_EQ(ticks[i].clock_id, clock.ClockID());
        EXPECT_DOUBLE_EQ(ticks[i].warped_time, 100.0 + 2.5 * static_cast<double>(i + 1));
    }
    EXPECT_TRUE(clock.queuedAll);
    mo_time_rec now{};
    EXPECT_EQ(clock.GetTime(now), 0);
    EXPECT_EQ(now.media_time, 1000077);
    // Media time follows the display alone.
    clock.RewindMediaTime(5);
    EXPECT_EQ(clock.GetTime(now), 0);
    EXPECT_EQ(now.media_time, 1000077);
}

TEST(CoreVideoClock, AStillMasterLetsTheDisplayRunOnWithoutTicks) {
    RecordingClock clock;
    StillMaster* master = new StillMaster;
    clock.SlaveMediaTimeFromClock(master);
    EXPECT_EQ(master->RefCount(), 2);
    master->now.media_time = 40000;
    master->now.real_time = 123;
    master->now.warped_time = 7.0;
    master->now.clock_id = 99;

    clock.display_link_output(10 * kPeriod, 1000000, kPeriod, 0);
    ASSERT_EQ(clock.Ticks().size(), 1u);
    EXPECT_EQ(clock.Ticks()[0].media_time, 40000);
    EXPECT_EQ(clock.Ticks()[0].real_time, 123);
    EXPECT_EQ(clock.Ticks()[0].clock_id, 99u);
    EXPECT_EQ(clock.Ticks()[0].tick, 10);
    EXPECT_EQ(clock.Ticks()[0].flags, kmoTickRender | kmoTickPresent);

    // The master stands still: the record runs on by the video time, no ticks.
    for (int i = 1; i <= 3; ++i) {
        clock.display_link_output((10 + i) * kPeriod, 1000000, kPeriod, 0);
        mo_time_rec now{};
        clock.GetTime(now);
        EXPECT_EQ(now.media_time, 40000 + i * kPeriod) << i;
    }
    EXPECT_EQ(clock.Ticks().size(), 1u);

    // The first refresh after it moves carries its times again.
    master->now.media_time = 90000;
    clock.display_link_output(14 * kPeriod, 1000000, kPeriod, 0);
    ASSERT_EQ(clock.Ticks().size(), 2u);
    EXPECT_EQ(clock.Ticks()[1].media_time, 90000);
    EXPECT_EQ(clock.Ticks()[1].tick, 14);

    StillMaster* other = new StillMaster;
    clock.SlaveMediaTimeFromClock(other);
    EXPECT_EQ(master->RefCount(), 1);
    clock.SlaveMediaTimeFromClock(nullptr);
    EXPECT_EQ(other->RefCount(), 1);
    master->Release();
    other->Release();
}

TEST(CoreVideoClock, TheDisplayLinkDrivesTheTicks) {
    EXPECT_TRUE(moCoreVideoClock::IsSupported());
    EXPECT_TRUE(moClockFactory::SupportsRefreshRateClock());
    RecordingClock clock;
    EXPECT_NEAR(clock.GetRate(), 60.0, 0.01);
    clock.StartTicking(0, nullptr, 0);
    ASSERT_TRUE(clock.WaitFor(4)) << "the display link never ticked";
    clock.StopTicking();
    const std::vector<mo_time_rec> ticks = clock.Ticks();
    for (size_t i = 1; i < ticks.size(); ++i) {
        EXPECT_GT(ticks[i].tick, ticks[i - 1].tick);
        EXPECT_GT(ticks[i].media_time, ticks[i - 1].media_time);
        // One refresh apart, or a whole number of them when one was skipped.
        const long long apart = ticks[i].media_time - ticks[i - 1].media_time;
        const long long periods = (apart + kPeriod / 2) / kPeriod;
        EXPECT_GE(periods, 1);
        EXPECT_LE(std::llabs(apart - periods * kPeriod), 2 * periods);
    }
    // Nothing comes after the link stopped.
    const size_t stopped = clock.Ticks().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(clock.Ticks().size(), stopped);
}

} // namespace
