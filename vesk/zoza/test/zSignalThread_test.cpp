#include "zSignalThread.h"
#include "zThread.h"

#include "threads_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

using namespace threads_test;

namespace {

// Counts its ticks and notes any overlap; a tick may be held at a gate.
class Worker : public zSignalThread {
public:
    explicit Worker(char priority = 4) : zSignalThread(priority) {}
    // Stop before our own members go: a tick must not run on a half-destroyed object.
    ~Worker() override { SignalThread_Stop(); }

    void SignalThread_Tick() override {
        if (inside.fetch_add(1) != 0) overlaps++;
        threadIDs.push_back(zThread::CurrentThreadID());
        entered++;
        while (hold.load())
            std::this_thread::yield();
        ticks++;
        inside.fetch_sub(1);
    }

    std::atomic<int> ticks{0};
    std::atomic<int> entered{0};
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<bool> hold{false};
    std::vector<int> threadIDs; // touched by the worker only, read after Stop
};

} // namespace

TEST(zSignalThread, SignalsBeforeStartAreKept) {
    Worker w;
    EXPECT_FALSE(w.SignalThread_Running());
    w.SignalThread_Signal();
    w.SignalThread_Signal();
    w.SignalThread_Signal();
    w.SignalThread_Start();
    EXPECT_TRUE(w.SignalThread_Running());
    ASSERT_TRUE(eventually([&] { return w.ticks.load() == 3; }));
    w.SignalThread_Stop();
    EXPECT_FALSE(w.SignalThread_Running());
    EXPECT_EQ(3, w.ticks.load()) << "Stop's own wake-up ran a tick";
    EXPECT_EQ(0, w.overlaps.load());
    // All on the one worker thread, which is not the caller.
    ASSERT_EQ(3u, w.threadIDs.size());
    EXPECT_EQ(w.threadIDs[0], w.threadIDs[2]);
    EXPECT_NE(zThread::CurrentThreadID(), w.threadIDs[0]);
}

TEST(zSignalThread, StopWhileIdleRunsNoTick) {
    Worker w;
    w.SignalThread_Start();
    w.SignalThread_Stop();
    EXPECT_EQ(0, w.ticks.load());
    w.SignalThread_Stop(); // stopping twice is harmless
    EXPECT_FALSE(w.SignalThread_Running());
}

TEST(zSignalThread, StopWaitsForTheTickInProgress) {
    Worker w;
    w.hold = true;
    w.SignalThread_Start();
    w.SignalThread_Signal();
    ASSERT_TRUE(eventually([&] { return w.entered.load() == 1; }));
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        w.SignalThread_Stop();
        stopped = true;
    });
    w.hold = false;
    stopper.join();
    EXPECT_EQ(1, w.ticks.load()) << "Stop returned before the tick had ended";
    EXPECT_FALSE(w.SignalThread_Running());
}

TEST(zSignalThread, RestartsAndSignalsFromManyThreads) {
    Worker w;
    for (int round = 1; round <= 3; ++round) {
        w.SignalThread_Start();
        w.SignalThread_Start(); // restarting a running worker replaces it
        std::vector<std::thread> signallers;
        for (int t = 0; t < 4; ++t)
            signallers.emplace_back([&] {
                for (int i = 0; i < 100; ++i)
                    w.SignalThread_Signal();
            });
        for (auto& t : signallers)
            t.join();
        ASSERT_TRUE(eventually([&] { return w.ticks.load() >= round * 400; }));
        w.SignalThread_Stop();
    }
    // Every signal ran a tick; a stop that found its worker not yet waiting
    // leaves its wake-up counted, so each of the six stops may add one.
    EXPECT_GE(w.ticks.load(), 1200);
    EXPECT_LE(w.ticks.load(), 1206);
    EXPECT_EQ(0, w.overlaps.load());
}

namespace {

// Without a thread the worker does not exist: nothing keeps the runner that
// the failed start has already deleted.
int signal_thread_without_threads() {
    if (!make_thread_creation_fail()) return 1;
    {
        Worker w;
        w.SignalThread_Signal();
        w.SignalThread_Start();
        if (w.SignalThread_Running()) return 2;
        w.SignalThread_Stop();
        w.SignalThread_Start();
        if (w.SignalThread_Running()) return 3;
        if (w.ticks != 0) return 4;
    } // the destructors stop again
    return 0;
}

TEST(zSignalThreadDeathTest, AFailedStartLeavesNoWorker) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(signal_thread_without_threads()), ::testing::ExitedWithCode(0), "");
}

} // namespace
