// The progress pulse: posts while started, pauses, ends on quit.
#include "orimSampleThread.h"

#include "zBoot.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

class BootEnvironment : public testing::Environment {
public:
    void SetUp() override { zBoot::Startup(); }
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gBoot = testing::AddGlobalTestEnvironment(new BootEnvironment);

class Counter : public zObserver {
public:
    void HandleMessage(unsigned what, zRecord*, zRecord*, zRecord*) override {
        std::lock_guard<std::mutex> hold(mutex);
        if (what == orimSampleThread::kProgress)
            ++pulses;
        else
            ++others;
        changed.notify_all();
    }
    bool WaitFor(int n) {
        std::unique_lock<std::mutex> hold(mutex);
        return changed.wait_for(hold, std::chrono::seconds(30), [&] { return pulses >= n; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    int pulses = 0;
    int others = 0;
};

} // namespace

TEST(orimSampleThreadTest, PulsesWhileStartedAndEndsOnQuit) {
    zObserverHandler handler("pulses");
    Counter counter;
    handler.AddObserver(&counter);
    ASSERT_EQ(handler.Run("pulses"), 0);

    orimSampleThread pulse(counter.ObserverID());
    zThread* thread = zThread::Factory("sample", &pulse, zThread::kWaitStart, 4);
    ASSERT_NE(thread, nullptr);
    pulse.Control(orimSampleThread::kStart);
    EXPECT_TRUE(counter.WaitFor(3));
    pulse.Control(orimSampleThread::kStop);
    pulse.Control(orimSampleThread::kStart);
    int before;
    {
        std::lock_guard<std::mutex> hold(counter.mutex);
        before = counter.pulses;
    }
    EXPECT_TRUE(counter.WaitFor(before + 2)); // resumed after the pause
    pulse.Control(orimSampleThread::kQuit);
    EXPECT_EQ(thread->WaitForExit(), 0);
    delete thread;
    handler.RemoveObserver(counter.ObserverID());
    EXPECT_EQ(counter.others, 0);
}
