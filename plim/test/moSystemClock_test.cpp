#include "moClockWatcher.h"
#include "moSystemClock.h"
#include "moSystemClockInternals.h"
#include "zTime.h"

#include "moClock_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <linux/capability.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace clock_test;

namespace {

long long rounded(double micros) {
    return static_cast<long long>(std::floor(micros + 0.5));
}

// A system clock that logs every tick it produces, on its tick thread.
class LoggingSystemClock : public moSystemClock {
public:
    explicit LoggingSystemClock(double rate) : moSystemClock(rate) {}
    ~LoggingSystemClock() override { StopTicking(); }
    void ProduceTime(const mo_time_rec& tick, bool queued) override {
        EXPECT_TRUE(queued);
        log.Record(tick);
        moSystemClock::ProduceTime(tick, queued);
    }
    TickLog log;
};

// A clock driven by the portable tick loop instead of the platform's.
class PortableLoggingClock : public moClock {
public:
    explicit PortableLoggingClock(double rate) : internals(*this, rate) {}
    ~PortableLoggingClock() override { internals.StopTicking(); }
    void ProduceTime(const mo_time_rec& tick, bool queued) override {
        log.Record(tick);
        moClock::ProduceTime(tick, queued);
    }
    moSystemClockInternals internals;
    TickLog log;
};

// What every run of a system clock must show, whatever its timebase: the
// schedule counted from one start instant S in whole microseconds.
void expect_schedule(const std::vector<mo_time_rec>& ticks, double rate, long long startMedia,
                     unsigned int clockID, long long before, long long after) {
    ASSERT_GE(ticks.size(), 2u);
    const double period = 1000000.0 / rate;
    const long long periodMicros = static_cast<long long>(period);
    const long long start = ticks[0].scheduled_time;
    EXPECT_LE(before, start);
    EXPECT_GE(after, start);
    for (size_t i = 0; i < ticks.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "tick " << i + 1);
        const mo_time_rec& t = ticks[i];
        const long long n = static_cast<long long>(i) + 1;
        EXPECT_EQ(n, t.tick);
        EXPECT_EQ(rounded(startMedia + (n - 1) * period), t.media_time);
        // Due at the deadline before it; the first two share the start instant.
        const long long deadline = start + static_cast<long long>((n - 1) * period);
        const long long previous = n == 1 ? start : start + static_cast<long long>((n - 2) * period);
        EXPECT_EQ(previous, t.scheduled_time);
        EXPECT_EQ(deadline - 4 * periodMicros, t.real_time);
        EXPECT_EQ(clockID, t.clock_id);
        EXPECT_EQ(static_cast<unsigned int>(kmoTickRender | kmoTickPresent), t.flags);
        EXPECT_NEAR((n - 1) * period, t.warped_time - ticks[0].warped_time, 1e-6);
    }
}

TEST(moSystemClock, TicksFollowTheAbsoluteScheduleFromTheStartMediaTime) {
    struct Case {
        double rate;
        long long startMedia;
    };
    const Case cases[] = {{30.0, 0}, {60.0, 1000000}, {29.97, -500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        LoggingSystemClock clock(c.rate);
        clock.log.HoldAt(6);
        const long long before = zTime::MicroNow();
        ASSERT_EQ(0, clock.StartTicking(c.startMedia, nullptr, 0));
        ASSERT_TRUE(clock.log.WaitHeld(6));
        const long long after = zTime::MicroNow();
        clock.log.ReleaseHeld();
        clock.StopTicking();
        std::vector<mo_time_rec> ticks = clock.log.Ticks();
        ASSERT_GE(ticks.size(), 6u);
        ticks.resize(6);
        expect_schedule(ticks, c.rate, c.startMedia, clock.ClockID(), before, after);
        EXPECT_EQ(0.0, ticks[0].warped_time); // a new clock's warped time starts at 0
        EXPECT_EQ("system clock", clock.log.ThreadNames()[0]);
    }
}

TEST(moSystemClock, ThirtyTickClockReportsRoundedMediaTimes) {
    LoggingSystemClock clock(30.0);
    clock.log.HoldAt(4);
    ASSERT_EQ(0, clock.StartTicking(0, "master clock", 1));
    ASSERT_TRUE(clock.log.WaitHeld(4));
    clock.log.ReleaseHeld();
    clock.StopTicking();
    std::vector<mo_time_rec> ticks = clock.log.Ticks();
    ASSERT_GE(ticks.size(), 4u);
    const long long media[] = {0, 33333, 66667, 100000};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(media[i], ticks[i].media_time);
    // Real times a whole-microsecond period apart, never drifting.
    EXPECT_EQ(33333, ticks[1].real_time - ticks[0].real_time);
    EXPECT_EQ(33333, ticks[2].real_time - ticks[1].real_time);
    EXPECT_EQ(33334, ticks[3].real_time - ticks[2].real_time);
    EXPECT_EQ("master clock", clock.log.ThreadNames()[0]);
}

TEST(moSystemClock, PortableLoopKeepsTheSameSchedule) {
    PortableLoggingClock clock(30.0);
    clock.log.HoldAt(5);
    const long long before = zTime::MicroNow();
    ASSERT_EQ(0, clock.internals.StartTicking(250, "portable", 0));
    ASSERT_TRUE(clock.log.WaitHeld(5));
    const long long after = zTime::MicroNow();
    clock.log.ReleaseHeld();
    clock.internals.StopTicking();
    std::vector<mo_time_rec> ticks = clock.log.Ticks();
    ASSERT_GE(ticks.size(), 5u);
    ticks.resize(5);
    expect_schedule(ticks, 30.0, 250, clock.ClockID(), before, after);
    EXPECT_EQ("portable", clock.log.ThreadNames()[0]);
}

// The clock keeps time: twelve ticks' deadlines on the MicroNow clock span
// at least ten periods and no tick arrives before its deadline, so the
// twelfth tick comes at least ten periods after the first one was due. Only lower bounds are
// checked: a busy machine may be late (a late first tick shortens the span
// between arrivals, the ticks after it catching up with their deadlines).
void expect_keeps_time(TickLog& log, double rate) {
    constexpr long long kTicks = 12;
    constexpr long long kSlack = 2000; // the wall clock may be slewed a little against the monotonic one
    const long long period = static_cast<long long>(1000000.0 / rate);
    const std::vector<mo_time_rec> ticks = log.Ticks();
    const std::vector<long long> arrivals = log.Arrivals();
    ASSERT_GE(ticks.size(), size_t(kTicks));
    for (size_t i = 0; i < size_t(kTicks); ++i)
        EXPECT_GE(arrivals[i] + kSlack, ticks[i].scheduled_time) << "tick " << i + 1 << " came early";
    EXPECT_GE(ticks[kTicks - 1].scheduled_time - ticks[0].scheduled_time, (kTicks - 2) * period - kTicks);
    EXPECT_GE(arrivals[kTicks - 1] + kSlack, ticks[0].scheduled_time + (kTicks - 2) * period);
}

TEST(moSystemClock, TicksKeepTimeOnTheMicroNowClock) {
    {
        SCOPED_TRACE("platform loop");
        LoggingSystemClock clock(100.0);
        clock.log.HoldAt(12);
        ASSERT_EQ(0, clock.StartTicking(0, nullptr, 0));
        ASSERT_TRUE(clock.log.WaitHeld(12));
        clock.log.ReleaseHeld();
        clock.StopTicking();
        expect_keeps_time(clock.log, 100.0);
    }
    {
        SCOPED_TRACE("portable loop");
        PortableLoggingClock clock(100.0);
        clock.log.HoldAt(12);
        ASSERT_EQ(0, clock.internals.StartTicking(0, "portable", 0));
        ASSERT_TRUE(clock.log.WaitHeld(12));
        clock.log.ReleaseHeld();
        clock.internals.StopTicking();
        expect_keeps_time(clock.log, 100.0);
    }
}

TEST(moSystemClock, PauseFreezesReportedMediaTimeWhileTicksAndWarpRunOn) {
    LoggingSystemClock clock(30.0);
    clock.log.HoldAt(3);
    ASSERT_EQ(0, clock.StartTicking(0, nullptr, 0));
    ASSERT_TRUE(clock.log.WaitHeld(3));
    clock.PauseMediaTime();
    clock.log.HoldAt(6);
    clock.log.ReleaseHeld();
    ASSERT_TRUE(clock.log.WaitHeld(6));
    // Resuming shows the media time that ran on underneath.
    clock.Debug_ToggleMediaTimeAdvancing();
    clock.log.HoldAt(7);
    clock.log.ReleaseHeld();
    ASSERT_TRUE(clock.log.WaitHeld(7));
    clock.log.ReleaseHeld();
    clock.StopTicking();

    std::vector<mo_time_rec> ticks = clock.log.Ticks();
    ASSERT_GE(ticks.size(), 7u);
    const double period = 1000000.0 / 30.0;
    for (int i = 3; i < 6; ++i) {
        EXPECT_EQ(ticks[2].media_time, ticks[i].media_time) << "tick " << i + 1;
        EXPECT_EQ(i + 1, ticks[i].tick);
        EXPECT_NEAR(i * period, ticks[i].warped_time, 1e-6);
    }
    EXPECT_EQ(rounded(6 * period), ticks[6].media_time);
}

TEST(moSystemClock, PausedBeforeTheFirstTickReportsZero) {
    LoggingSystemClock clock(30.0);
    clock.PauseMediaTime();
    clock.log.HoldAt(3);
    ASSERT_EQ(0, clock.StartTicking(7000000, nullptr, 0));
    ASSERT_TRUE(clock.log.WaitHeld(3));
    clock.log.ReleaseHeld();
    clock.StopTicking();
    std::vector<mo_time_rec> ticks = clock.log.Ticks();
    ASSERT_GE(ticks.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(0, ticks[i].media_time);
}

TEST(moSystemClock, RewindsAndWarpSkipTakeEffectFromTheNextAdvance) {
    LoggingSystemClock clock(30.0);
    const double period = 1000000.0 / 30.0;
    EXPECT_DOUBLE_EQ(period, clock.CurrentWarpSkipTime());
    clock.log.HoldAt(3);
    ASSERT_EQ(0, clock.StartTicking(0, nullptr, 0));
    ASSERT_TRUE(clock.log.WaitHeld(3));
    // Tick 3 is being handed out: its own advance still follows the rewind.
    clock.RewindMediaTime(5000000);
    clock.WarpTimeSkip(1000.0);
    EXPECT_EQ(1000.0, clock.CurrentWarpSkipTime());
    clock.log.HoldAt(5);
    clock.log.ReleaseHeld();
    ASSERT_TRUE(clock.log.WaitHeld(5));
    clock.RewindWarpedTime(-250.0);
    clock.log.HoldAt(7);
    clock.log.ReleaseHeld();
    ASSERT_TRUE(clock.log.WaitHeld(7));
    clock.log.ReleaseHeld();
    clock.StopTicking();

    std::vector<mo_time_rec> ticks = clock.log.Ticks();
    ASSERT_GE(ticks.size(), 7u);
    EXPECT_EQ(rounded(2 * period), ticks[2].media_time);
    EXPECT_EQ(5000000 + rounded(period), ticks[3].media_time);
    EXPECT_EQ(5001000.0, ticks[3].warped_time);
    EXPECT_EQ(5002000.0, ticks[4].warped_time);
    EXPECT_EQ(rounded(5000000 + 3 * period), ticks[5].media_time); // untouched by the warp rewind
    EXPECT_EQ(750.0, ticks[5].warped_time);
    EXPECT_EQ(1750.0, ticks[6].warped_time);
}

TEST(moSystemClock, GetTimeReportsTheTickInProgressAndFailsWhenStopped) {
    LoggingSystemClock clock(30.0);
    mo_time_rec probe = make_tick(42);
    EXPECT_EQ(-1026, clock.GetTime(probe));
    EXPECT_EQ(42, probe.tick); // untouched
    EXPECT_EQ(84000, probe.media_time);

    clock.RewindWarpedTime(100.0);
    clock.log.HoldAt(3);
    ASSERT_EQ(0, clock.StartTicking(1000, nullptr, 0));
    ASSERT_TRUE(clock.log.WaitHeld(3));
    mo_time_rec now{};
    now.flags = 0xabc;
    EXPECT_EQ(0, clock.GetTime(now));
    const mo_time_rec third = clock.log.Ticks()[2];
    EXPECT_EQ(third.real_time, now.real_time);
    EXPECT_EQ(third.media_time, now.media_time);
    EXPECT_EQ(3, now.tick);
    EXPECT_EQ(third.scheduled_time, now.scheduled_time);
    EXPECT_EQ(clock.ClockID(), now.clock_id);
    EXPECT_EQ(third.warped_time, now.warped_time);
    EXPECT_EQ(0xabcu, now.flags);
    EXPECT_NEAR(100.0 + 2 * 1000000.0 / 30.0, now.warped_time, 1e-6); // carried over from before the start
    clock.log.ReleaseHeld();
    clock.StopTicking();

    probe = make_tick(42);
    EXPECT_EQ(-1026, clock.GetTime(probe));
    EXPECT_EQ(42, probe.tick);
    EXPECT_EQ(3000 * 42, probe.scheduled_time);
}

TEST(moSystemClock, ChangeRateGovernsTheNextStartOnly) {
    LoggingSystemClock clock(30.0);
    const double oldPeriod = 1000000.0 / 30.0;
    clock.log.HoldAt(2);
    ASSERT_EQ(0, clock.StartTicking(0, nullptr, 0));
    ASSERT_TRUE(clock.log.WaitHeld(2));
    clock.ChangeRate(60.0);
    EXPECT_EQ(60.0, clock.GetRate());
    EXPECT_EQ(30, clock.GetIntTickRate());
    EXPECT_EQ(0, clock.GetTickRate());
    clock.log.HoldAt(4);
    clock.log.ReleaseHeld();
    ASSERT_TRUE(clock.log.WaitHeld(4));
    clock.log.ReleaseHeld();
    clock.StopTicking();
    EXPECT_FALSE(clock.IsTicking());

    std::vector<mo_time_rec> first = clock.log.Ticks();
    ASSERT_GE(first.size(), 4u);
    EXPECT_EQ(rounded(3 * oldPeriod), first[3].media_time);
    EXPECT_EQ(static_cast<long long>(3 * oldPeriod) - static_cast<long long>(2 * oldPeriod),
              first[3].real_time - first[2].real_time);
    // The warped time ran on one skip past the last tick produced, and carries over.
    const double warpedAtStop = first.back().warped_time + oldPeriod;

    clock.log.HoldAt(5);
    ASSERT_EQ(0, clock.StartTicking(0, "again", 0));
    EXPECT_TRUE(clock.IsTicking());
    ASSERT_TRUE(clock.log.WaitHeld(5));
    clock.log.ReleaseHeld();
    clock.StopTicking();
    std::vector<mo_time_rec> all = clock.log.Ticks();
    std::vector<mo_time_rec> second(all.begin() + static_cast<long>(first.size()), all.end());
    ASSERT_GE(second.size(), 5u);
    EXPECT_NEAR(warpedAtStop, second[0].warped_time, 1e-6);
    second.resize(5);
    // A 60-tick schedule, but the warp skip stays what it was.
    for (size_t i = 0; i < second.size(); ++i) {
        const double period = 1000000.0 / 60.0;
        EXPECT_EQ(static_cast<long long>(i) + 1, second[i].tick);
        EXPECT_EQ(rounded(i * period), second[i].media_time);
        if (i > 0) {
            EXPECT_EQ(static_cast<long long>(i * period) - static_cast<long long>((i - 1) * period),
                      second[i].real_time - second[i - 1].real_time);
            EXPECT_NEAR(oldPeriod, second[i].warped_time - second[i - 1].warped_time, 1e-6);
        }
    }
    EXPECT_EQ("again", clock.log.ThreadNames()[first.size()]);
}

TEST(moSystemClock, RateWithoutAScheduleCannotStart) {
    struct Case {
        double rate;
        int intRate;
    };
    const Case cases[] = {{0.0, 0}, {-30.0, 0}, {NAN, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        moSystemClock* clock = new moSystemClock(c.rate);
        EXPECT_EQ(c.intRate, clock->GetIntTickRate());
        EXPECT_EQ(-22, clock->StartTicking(0, nullptr, 0));
        EXPECT_FALSE(clock->IsTicking());
        mo_time_rec tick{};
        EXPECT_EQ(-1026, clock->GetTime(tick));
        clock->StopTicking();
        clock->Release();
    }
    moSystemClock* fractional = new moSystemClock(29.97);
    EXPECT_EQ(29, fractional->GetIntTickRate());
    EXPECT_EQ(29.97, fractional->GetRate());
    fractional->Release();
}

// Counts the ticks that reach it through the clock's queued hand-off.
class CountingWatcher : public moClockWatcher {
public:
    ~CountingWatcher() override { Stop(); }
    int ReceiveTime(const mo_time_rec& tick) override {
        log.Record(tick);
        return 0;
    }
    TickLog log;
};

TEST(moSystemClock, QueuesTicksToWatchersAndStopsWhenReleased) {
    moSystemClock* clock = new moSystemClock(60.0);
    CountingWatcher watcher;
    clock->AddWatcher(&watcher);
    ASSERT_EQ(0, watcher.Start(0, nullptr, true));
    ASSERT_EQ(0, clock->StartTicking(0, "display clock", 1));
    ASSERT_TRUE(watcher.log.WaitCount(3));
    const unsigned int id = clock->ClockID();
    clock->Release(); // stops the tick thread before the clock goes
    std::vector<mo_time_rec> ticks = watcher.log.Ticks();
    for (size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_EQ(id, ticks[i].clock_id);
        if (i > 0) {
            EXPECT_LT(ticks[i - 1].tick, ticks[i].tick);
        }
    }
    watcher.Stop();
}

// The tick loop on a timebase the test drives: the start instant is fixed and
// every sleep waits until the test lets the thread go on, so the test can act
// while the clock sleeps between two ticks.
class SteppedInternals : public moSystemClockInternals {
public:
    static constexpr long long kStart = 1000000000;

    SteppedInternals(moClock& clock, double rate) : moSystemClockInternals(clock, rate) {}
    ~SteppedInternals() override { Stop(); }

    int Main(int, char const**) override {
        class Gate : public Timebase {
        public:
            explicit Gate(SteppedInternals& owner) : owner(owner) {}
            long long Begin() override { return kStart; }
            void SleepUntilElapsed(long long elapsed) override {
                std::unique_lock<std::mutex> lock(owner.mutex);
                owner.sleeps.push_back(elapsed);
                owner.changed.notify_all();
                owner.changed.wait(lock, [&] { return owner.open || owner.permits > 0; });
                if (!owner.open) --owner.permits;
            }
            SteppedInternals& owner;
        } gate(*this);
        RunTicks(gate);
        return 0;
    }

    // Waits until the thread sleeps for the `count`-th time.
    bool WaitSleeping(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kPatience, [&] { return sleeps.size() >= count; });
    }
    void Wake() {
        std::lock_guard<std::mutex> lock(mutex);
        ++permits;
        changed.notify_all();
    }
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
            changed.notify_all();
        }
        StopTicking();
    }
    std::vector<long long> Sleeps() {
        std::lock_guard<std::mutex> lock(mutex);
        return sleeps;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<long long> sleeps;
    int permits = 0;
    bool open = false;
};

class SteppedClock : public moClock {
public:
    explicit SteppedClock(double rate) : internals(*this, rate) {}
    ~SteppedClock() override { internals.Stop(); }
    void ProduceTime(const mo_time_rec& tick, bool queued) override {
        log.Record(tick);
        moClock::ProduceTime(tick, queued);
    }
    SteppedInternals internals;
    TickLog log;
};

TEST(moSystemClock, ChangesBetweenTicksShowInTheNextTick) {
    SteppedClock clock(30.0);
    const double period = 1000000.0 / 30.0;
    const long long start = SteppedInternals::kStart;
    ASSERT_EQ(0, clock.internals.StartTicking(0, nullptr, 0));
    ASSERT_TRUE(clock.internals.WaitSleeping(1));
    clock.internals.Wake();
    ASSERT_TRUE(clock.internals.WaitSleeping(2));

    // Asleep after tick 2: the times already include its advance.
    mo_time_rec now{};
    ASSERT_EQ(0, clock.internals.GetTime(now));
    EXPECT_EQ(2, now.tick);
    EXPECT_EQ(rounded(2 * period), now.media_time);
    EXPECT_NEAR(2 * period, now.warped_time, 1e-6);
    EXPECT_EQ(start + 33333 - 4 * 33333, now.real_time);
    EXPECT_EQ(start, now.scheduled_time);

    clock.internals.RewindMediaTime(5000000);
    clock.internals.Wake();
    ASSERT_TRUE(clock.internals.WaitSleeping(3));
    clock.internals.PauseMediaTime();
    clock.internals.Wake();
    ASSERT_TRUE(clock.internals.WaitSleeping(4));
    clock.internals.Debug_ToggleMediaTimeAdvancing();
    clock.internals.Wake();
    ASSERT_TRUE(clock.internals.WaitSleeping(5));
    clock.internals.Stop();

    std::vector<mo_time_rec> ticks = clock.log.Ticks();
    ASSERT_GE(ticks.size(), 5u);
    const long long media[] = {0, 33333, 5000000, 5000000, 5066667};
    const double warped[] = {0, period, 5000000, 5000000 + period, 5000000 + 2 * period};
    const long long elapsed[] = {0, 33333, 66666, 100000, 133333};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(i + 1, ticks[i].tick);
        EXPECT_EQ(media[i], ticks[i].media_time);
        EXPECT_NEAR(warped[i], ticks[i].warped_time, 1e-6);
        EXPECT_EQ(start + elapsed[i] - 4 * 33333, ticks[i].real_time);
        EXPECT_EQ(start + (i == 0 ? 0 : elapsed[i - 1]), ticks[i].scheduled_time);
    }
    // Each sleep is to the deadline of the tick just produced.
    std::vector<long long> sleeps = clock.internals.Sleeps();
    ASSERT_GE(sleeps.size(), 5u);
    sleeps.resize(5);
    EXPECT_EQ(std::vector<long long>(std::begin(elapsed), std::end(elapsed)), sleeps);
}

// Notes the scheduling policy its tick thread runs under.
class PolicyClock : public moSystemClock {
public:
    explicit PolicyClock(double rate) : moSystemClock(rate) {}
    ~PolicyClock() override { StopTicking(); }
    void ProduceTime(const mo_time_rec& tick, bool queued) override {
        if (tick.tick == 1) policy = sched_getscheduler(0);
        log.Record(tick);
        moSystemClock::ProduceTime(tick, queued);
    }
    std::atomic<int> policy{-1};
    TickLog log;
};

// Whether a new thread of this process may switch itself to fixed-priority scheduling.
bool fifo_allowed() {
    bool allowed = false;
    std::thread probe([&] {
        struct sched_param param {};
        param.sched_priority = sched_get_priority_min(SCHED_FIFO);
        allowed = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    });
    probe.join();
    return allowed;
}

// Takes away what lets this process use real-time scheduling: the rlimit and,
// when running as root, the capability (threads made from here on inherit it).
void drop_realtime_privilege() {
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_RTPRIO, &none);
    struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    struct __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) == 0) {
        data[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
        data[CAP_SYS_NICE / 32].permitted &= ~(1u << (CAP_SYS_NICE % 32));
        syscall(SYS_capset, &header, data);
    }
}

// Runs a clock until it has produced three ticks; the policy of its tick thread.
int run_three_ticks(bool* ticksInOrder) {
    PolicyClock clock(60.0);
    clock.log.HoldAt(3);
    // Priority 0 keeps the inherited policy: real-time scheduling can only come from the clock.
    if (clock.StartTicking(0, nullptr, 0) != 0 || !clock.log.WaitHeld(3)) return -1;
    clock.log.ReleaseHeld();
    clock.StopTicking();
    std::vector<long long> indexes = clock.log.Indexes();
    *ticksInOrder = indexes.size() >= 3 && indexes[0] == 1 && indexes[1] == 2 && indexes[2] == 3;
    return clock.policy;
}

TEST(moSystemClock, TickThreadRunsRealTimeWhenTheSystemAllowsIt) {
    bool inOrder = false;
    const int policy = run_three_ticks(&inOrder);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(fifo_allowed() ? SCHED_FIFO : SCHED_OTHER, policy);
}

TEST(moSystemClockDeathTest, TicksWithoutRealTimePrivilege) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            drop_realtime_privilege();
            if (fifo_allowed()) {
                std::fprintf(stderr, "could not take real-time scheduling away\n");
                _exit(2);
            }
            bool inOrder = false;
            const int policy = run_three_ticks(&inOrder);
            std::fprintf(stderr, "policy %d in order %d\n", policy, inOrder ? 1 : 0);
            _exit(policy == SCHED_OTHER && inOrder ? 0 : 1);
        },
        testing::ExitedWithCode(0), "policy 0 in order 1");
}

} // namespace
