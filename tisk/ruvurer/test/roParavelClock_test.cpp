// The companion receiver's free-running cueing clock: its ticks, as a
// watcher receives them, and its stop and restart.
#include "moClockWatcher.h"
#include "mySystemClock.h"
#include "ruvurer_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace ruvurer_test;

namespace {

testing::Environment* const gBoot = testing::AddGlobalTestEnvironment(new BootEnvironment);

class Counter : public moClockWatcher {
public:
    int ReceiveTime(const mo_time_rec& tick) override {
        std::lock_guard<std::mutex> hold(fLock);
        fTicks.push_back(tick);
        return 0;
    }
    std::vector<mo_time_rec> Ticks() {
        std::lock_guard<std::mutex> hold(fLock);
        return fTicks;
    }
    size_t Count() {
        std::lock_guard<std::mutex> hold(fLock);
        return fTicks.size();
    }
    bool WaitFor(size_t n) {
        for (int i = 0; i < 300 && Count() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Count() >= n;
    }

private:
    std::mutex fLock;
    std::vector<mo_time_rec> fTicks;
};

TEST(ParavelClock, TicksAtItsRateToItsWatchers) {
    mySystemClock clock(30.0);
    EXPECT_EQ(clock.GetIntTickRate(), 30);
    EXPECT_DOUBLE_EQ(clock.GetRate(), 30.0);
    mo_time_rec now{};
    EXPECT_EQ(clock.GetTime(now), -1026) << "a stopped clock tells no time";
    clock.StopTicking(); // never started: nothing happens
    EXPECT_FALSE(clock.IsTicking());

    Counter watcher;
    ASSERT_EQ(watcher.Start(6, "time watcher", false), 0);
    clock.AddWatcher(&watcher);
    ASSERT_EQ(clock.StartTicking(1000, "deque clock", 0), 0);
    EXPECT_TRUE(clock.IsTicking());
    ASSERT_TRUE(watcher.WaitFor(6));
    ASSERT_EQ(clock.GetTime(now), 0);
    EXPECT_EQ(now.clock_id, clock.ClockID());
    EXPECT_GE(now.tick, 1);
    clock.StopTicking();
    EXPECT_FALSE(clock.IsTicking());

    const std::vector<mo_time_rec> ticks = watcher.Ticks();
    ASSERT_GE(ticks.size(), 6u);
    for (size_t i = 1; i < ticks.size(); ++i) {
        EXPECT_EQ(ticks[i].clock_id, clock.ClockID());
        EXPECT_EQ(ticks[i].tick, ticks[i - 1].tick + 1);
        // 1,000,000 / 30 µs apart, carried without drift.
        const long long step = ticks[i].real_time - ticks[i - 1].real_time;
        EXPECT_TRUE(step == 33333 || step == 33334) << step;
        EXPECT_NEAR(double(ticks[i].media_time - ticks[0].media_time), (i) * 1000000.0 / 30, 1.0);
    }
    EXPECT_NEAR(double(ticks[0].media_time), 1000 + 1000000.0 / 30, 1.0) << "media time counts from the start";

    clock.RemoveWatcher(&watcher);
    watcher.Stop();
}

TEST(ParavelClock, AStoppedClockRestartsUnderTheSameID) {
    mySystemClock clock(50.0);
    Counter watcher;
    ASSERT_EQ(watcher.Start(6, "time watcher", false), 0);
    clock.AddWatcher(&watcher);
    ASSERT_EQ(clock.StartTicking(0, nullptr, 0), 0);
    ASSERT_TRUE(watcher.WaitFor(3));
    clock.StopTicking();
    const size_t stopped = watcher.Count();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(watcher.Count(), stopped) << "no ticks after a stop";

    clock.ReStartTicking(5000000);
    EXPECT_TRUE(clock.IsTicking());
    ASSERT_TRUE(watcher.WaitFor(stopped + 3)) << "a restarted clock ticks again";
    const std::vector<mo_time_rec> ticks = watcher.Ticks();
    EXPECT_EQ(ticks[stopped].clock_id, ticks[0].clock_id);
    EXPECT_EQ(ticks[stopped].tick, 1) << "the count starts over";
    EXPECT_NEAR(double(ticks[stopped].media_time), 5000000 + 20000.0, 1.0);

    // Suspended, the clock gives no ticks until it is restarted.
    clock.SuspendTicking();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const size_t suspended = watcher.Count();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(watcher.Count(), suspended);
    clock.ReStartTicking(0);
    EXPECT_TRUE(watcher.WaitFor(suspended + 2));

    clock.PauseMediaTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const std::vector<mo_time_rec> paused = watcher.Ticks();
    ASSERT_TRUE(watcher.WaitFor(paused.size() + 2));
    EXPECT_EQ(watcher.Ticks().back().media_time, paused.back().media_time) << "paused media time stands still";
    EXPECT_GT(watcher.Ticks().back().real_time, paused.back().real_time);
    clock.StopTicking();
    clock.RemoveWatcher(&watcher);
    watcher.Stop();
}

} // namespace
