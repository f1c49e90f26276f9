#include "corevideo/pxDisplayLink.h"
#include "corevideo/pxFormat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int64_t kPeriod = 2000000; // 2 ms keeps the test short

struct Ticks {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int64_t> refreshes;
    std::vector<int64_t> outputs;
    int stopAfter = 0; // stop from inside the callback after this many ticks
    pxDisplayLinkRef link = nullptr;

    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> hold(mutex);
        return changed.wait_for(hold, std::chrono::seconds(30), [&] { return refreshes.size() >= count; });
    }
    size_t Count() {
        std::lock_guard<std::mutex> hold(mutex);
        return refreshes.size();
    }
};

void OnTick(pxDisplayLinkRef link, int64_t refresh, int64_t output, void* context) {
    auto* ticks = static_cast<Ticks*>(context);
    bool stop;
    {
        std::lock_guard<std::mutex> hold(ticks->mutex);
        ticks->refreshes.push_back(refresh);
        ticks->outputs.push_back(output);
        stop = ticks->stopAfter > 0 && ticks->refreshes.size() == static_cast<size_t>(ticks->stopAfter);
    }
    ticks->changed.notify_all();
    if (stop) pxDisplayLinkStop(link);
}

TEST(pxDisplayLink, TicksFallOnWholePeriodsOfTheMonotonicClock) {
    pxDisplayLinkRef link = nullptr;
    ASSERT_EQ(pxOK, pxDisplayLinkCreate(kPeriod, &link));
    Ticks ticks;
    EXPECT_EQ(pxErrInvalidArgument, pxDisplayLinkStart(link)); // no callback yet
    ASSERT_EQ(pxOK, pxDisplayLinkSetOutputCallback(link, OnTick, &ticks));
    const int64_t before = pxMonotonicNanoseconds();
    ASSERT_EQ(pxOK, pxDisplayLinkStart(link));
    EXPECT_TRUE(pxDisplayLinkIsRunning(link));
    EXPECT_EQ(pxErrInvalidArgument, pxDisplayLinkSetOutputCallback(link, OnTick, &ticks));
    ASSERT_TRUE(ticks.WaitFor(5));
    ASSERT_EQ(pxOK, pxDisplayLinkStop(link));
    EXPECT_FALSE(pxDisplayLinkIsRunning(link));

    const size_t stoppedAt = ticks.Count();
    std::lock_guard<std::mutex> hold(ticks.mutex);
    EXPECT_GE(ticks.refreshes[0], before);
    for (size_t i = 0; i < ticks.refreshes.size(); ++i) {
        EXPECT_EQ(ticks.refreshes[i] + kPeriod, ticks.outputs[i]);
        if (i > 0) {
            const int64_t step = ticks.refreshes[i] - ticks.refreshes[i - 1];
            EXPECT_GT(step, 0);
            EXPECT_EQ(0, step % kPeriod) << "tick " << i;
        }
    }
    // Nothing runs after Stop has returned.
    EXPECT_EQ(stoppedAt, ticks.refreshes.size());
    pxDisplayLinkRelease(link);
}

TEST(pxDisplayLink, StoppedFromItsCallbackItEndsAndCanStartAgain) {
    pxDisplayLinkRef link = nullptr;
    ASSERT_EQ(pxOK, pxDisplayLinkCreate(kPeriod, &link));
    Ticks ticks;
    ticks.stopAfter = 3;
    pxDisplayLinkSetOutputCallback(link, OnTick, &ticks);
    ASSERT_EQ(pxOK, pxDisplayLinkStart(link));
    ASSERT_TRUE(ticks.WaitFor(3));
    // The third tick is counted before the callback stops the link: wait for the stop, or the
    // start below would find the link still running and do nothing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pxDisplayLinkIsRunning(link) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(pxDisplayLinkIsRunning(link));
    // The link stopped itself; starting again joins the finished thread first.
    {
        std::lock_guard<std::mutex> hold(ticks.mutex);
        ticks.stopAfter = 0;
    }
    ASSERT_EQ(pxOK, pxDisplayLinkStart(link));
    ASSERT_TRUE(ticks.WaitFor(6));
    pxDisplayLinkRelease(link); // stops a running link
}

TEST(pxDisplayLink, PeriodsOutsideTheRangeAreRefused) {
    pxDisplayLinkRef link = nullptr;
    EXPECT_EQ(pxErrInvalidArgument, pxDisplayLinkCreate(-1, &link));
    EXPECT_EQ(pxErrInvalidArgument, pxDisplayLinkCreate(999999, &link));
    ASSERT_EQ(pxOK, pxDisplayLinkCreate(0, &link));
    EXPECT_EQ(pxDefaultRefreshPeriod, pxDisplayLinkGetPeriod(link));
    EXPECT_EQ(pxOK, pxDisplayLinkStop(link)); // stopping a stopped link is harmless
    pxDisplayLinkRelease(link);
}

} // namespace
