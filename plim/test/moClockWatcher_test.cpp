#include "moClock.h"
#include "moClockWatcher.h"

#include "moClock_test_support.h"

#include <gtest/gtest.h>

#include <thread>

using namespace clock_test;

namespace {

// Logs every tick it receives; the log can hold it inside ReceiveTime.
class LoggingWatcher : public moClockWatcher {
public:
    ~LoggingWatcher() override { Stop(); }
    int ReceiveTime(const mo_time_rec& tick) override {
        log.Record(tick);
        return 0;
    }
    TickLog log;
};

class ClockWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock = new moClock;
        clock->AddWatcher(&watcher);
    }
    void TearDown() override {
        watcher.Stop();
        clock->RemoveWatcher(&watcher);
        clock->Release();
    }
    void Produce(long long index) { clock->ProduceTime(make_tick(index), true); }
    // Produces a tick and waits until the watcher has it.
    void ProduceAndWait(long long index) {
        Produce(index);
        ASSERT_TRUE(watcher.log.WaitTick(index)) << "tick " << index << " never arrived";
    }

    moClock* clock = nullptr;
    LoggingWatcher watcher;
};

TEST_F(ClockWatcherTest, DeliversOnItsOwnNamedThread) {
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {{nullptr, "clock watcher"}, {"audio ticker", "audio ticker"}};
    long long index = 0;
    for (const Case& c : cases) {
        for (bool multiple : {false, true}) {
            SCOPED_TRACE(c.expected);
            EXPECT_FALSE(watcher.IsRunning());
            ASSERT_EQ(0, watcher.Start(0, c.name, multiple));
            EXPECT_TRUE(watcher.IsRunning());
            ProduceAndWait(++index);
            EXPECT_EQ(c.expected, watcher.log.ThreadNames().back());
            mo_time_rec got = watcher.log.Ticks().back();
            mo_time_rec sent = make_tick(index);
            EXPECT_EQ(sent.real_time, got.real_time);
            EXPECT_EQ(sent.media_time, got.media_time);
            EXPECT_EQ(sent.scheduled_time, got.scheduled_time);
            EXPECT_EQ(sent.clock_id, got.clock_id);
            EXPECT_EQ(sent.warped_time, got.warped_time);
            EXPECT_EQ(sent.flags, got.flags);
            watcher.Stop();
            EXPECT_FALSE(watcher.IsRunning());
        }
    }
}

TEST_F(ClockWatcherTest, SingleTickModeDeliversOnlyTheNewestTick) {
    ASSERT_EQ(0, watcher.Start(0, nullptr, false));
    ProduceAndWait(1);
    ProduceAndWait(2);

    // Busy with tick 3 while 4, 5 and 6 arrive: only 6 follows.
    watcher.log.HoldAt(3);
    Produce(3);
    ASSERT_TRUE(watcher.log.WaitHeld(3));
    Produce(4);
    Produce(5);
    Produce(6);
    watcher.log.ReleaseHeld();
    ASSERT_TRUE(watcher.log.WaitTick(6));
    // The extra wake-ups of 4 and 5 must deliver nothing before 7.
    ProduceAndWait(7);
    EXPECT_EQ((std::vector<long long>{1, 2, 3, 6, 7}), watcher.log.Indexes());
}

TEST_F(ClockWatcherTest, MultipleTickModeDeliversEveryTickOfAWatcherThatKeepsUp) {
    ASSERT_EQ(0, watcher.Start(2, "audio ticker", true));
    for (long long i = 1; i <= 5; ++i)
        ProduceAndWait(i);
    EXPECT_EQ((std::vector<long long>{1, 2, 3, 4, 5}), watcher.log.Indexes());
}

TEST_F(ClockWatcherTest, MultipleTickModeCatchesUpOnTwoTicksAndLosesTheOldestOfThree) {
    struct Case {
        int arrivingWhileBusy;
        std::vector<long long> expected;
    };
    const Case cases[] = {
        {0, {1, 2}},       {1, {1, 2, 3}}, {2, {1, 2, 3, 4}}, {3, {1, 3, 4, 5}}, // tick 2 overwritten
        {4, {1, 4, 5, 6}},                                                       // ticks 2 and 3 overwritten
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arrivingWhileBusy);
        LoggingWatcher fresh;
        clock->AddWatcher(&fresh);
        ASSERT_EQ(0, fresh.Start(0, nullptr, true));
        fresh.log.HoldAt(1);
        clock->ProduceTime(make_tick(1), true);
        ASSERT_TRUE(fresh.log.WaitHeld(1));
        long long index = 1;
        for (int i = 0; i < c.arrivingWhileBusy; ++i)
            clock->ProduceTime(make_tick(++index), true);
        fresh.log.ReleaseHeld();
        ASSERT_TRUE(fresh.log.WaitTick(index));
        // One more tick after the backlog: nothing stale may come before it.
        clock->ProduceTime(make_tick(++index), true);
        ASSERT_TRUE(fresh.log.WaitTick(index));
        fresh.Stop();
        clock->RemoveWatcher(&fresh);
        EXPECT_EQ(c.expected, fresh.log.Indexes());
    }
}

TEST_F(ClockWatcherTest, RestartDeliversNothingStaleAndTheFirstNewTick) {
    struct Case {
        bool firstMultiple;
        bool secondMultiple;
    };
    const Case cases[] = {{false, false}, {true, true}, {false, true}, {true, false}};
    long long index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firstMultiple << "->" << c.secondMultiple);
        ASSERT_EQ(0, watcher.Start(0, nullptr, c.firstMultiple));
        ProduceAndWait(++index);
        const size_t before = watcher.log.Indexes().size();
        watcher.Stop();
        // Registered but stopped: these are queued and never taken.
        Produce(++index);
        Produce(++index);
        ASSERT_EQ(0, watcher.Start(0, nullptr, c.secondMultiple));
        ProduceAndWait(++index);
        std::vector<long long> got = watcher.log.Indexes();
        ASSERT_EQ(before + 1, got.size());
        EXPECT_EQ(index, got.back());
        watcher.Stop();
    }
}

TEST_F(ClockWatcherTest, StopWithoutAThreadDoesNothing) {
    watcher.Stop();
    watcher.Stop();
    EXPECT_FALSE(watcher.IsRunning());
    ASSERT_EQ(0, watcher.Start(0, nullptr, false));
    ASSERT_EQ(0, watcher.Start(0, "again", true)); // already running: left as it is
    ProduceAndWait(1);
    EXPECT_EQ("clock watcher", watcher.log.ThreadNames().back());
    watcher.Stop();
    watcher.Stop();
    EXPECT_FALSE(watcher.IsRunning());
}

TEST_F(ClockWatcherTest, UnqueuedTicksAreReceivedAtOnceOnTheCallingThread) {
    // Not started: unqueued delivery needs no thread.
    watcher.SignalTime(make_tick(1), false);
    ASSERT_EQ(1u, watcher.log.Indexes().size());
    EXPECT_EQ(current_thread_name(), watcher.log.ThreadNames().back());

    ASSERT_EQ(0, watcher.Start(0, "elsewhere", false));
    clock->ProduceTime(make_tick(2), false);
    ASSERT_EQ(2u, watcher.log.Indexes().size());
    EXPECT_EQ(current_thread_name(), watcher.log.ThreadNames().back());
}

TEST(moClockWatcher, HasNoTickRatePreference) {
    struct Plain : moClockWatcher {
        int ReceiveTime(const mo_time_rec&) override { return 0; }
    } plain;
    int rate = 25;
    EXPECT_EQ(-1013, plain.GetDesiredTickRate(&rate));
    EXPECT_EQ(25, rate);
}

} // namespace
