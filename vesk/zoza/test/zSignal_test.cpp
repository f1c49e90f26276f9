#include "zSignal.h"
#include "zSignal_dispatch_semaphore.h"
#include "zSignal_pthread.h"
#include "zTime.h"

#include "threads_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace threads_test;

namespace {

// Both semaphores keep the same contract.
struct Maker {
    const char* name;
    zSignal* (*make)();
};

const Maker kMakers[] = {
    {"Factory", [] { return zSignal::Factory(); }},
    {"pthread", []() -> zSignal* { return new zSignal_pthread(); }},
};

class zSignalContract : public ::testing::TestWithParam<Maker> {
protected:
    std::unique_ptr<zSignal> sem{GetParam().make()};
};

} // namespace

TEST(zSignal, FactoryMakesTheSemaphore) {
    std::unique_ptr<zSignal> sem(zSignal::Factory());
    EXPECT_NE(nullptr, dynamic_cast<zSignal_dispatch_semaphore*>(sem.get()));
}

TEST_P(zSignalContract, TimedWaitOnAFreshSemaphoreTimesOut) {
    long long before = zTime::MicroNow();
    EXPECT_EQ(-1, sem->Wait(200000));
    // Never early.
    EXPECT_GE(zTime::MicroNow() - before, 200000);
    // A time-out leaves nothing behind: the next signal is for the next wait.
    sem->Signal();
    EXPECT_EQ(0, sem->Wait(0));
    EXPECT_EQ(-1, sem->Wait(0));
}

TEST_P(zSignalContract, SignalsAreCounted) {
    sem->Signal();
    sem->Signal();
    sem->Wait();
    sem->Wait();
    EXPECT_EQ(-1, sem->Wait(1000)) << "a third wait passed after two signals";
    for (long long t : {0LL, -5LL}) {
        EXPECT_EQ(-1, sem->Wait(t));
        sem->Signal();
        EXPECT_EQ(0, sem->Wait(t));
    }
}

TEST_P(zSignalContract, SignalWakesAWaiter) {
    Actor waiter;
    auto untimed = waiter.post([&] {
        sem->Wait();
        return true;
    });
    sem->Signal();
    ASSERT_TRUE(ready(untimed));
    auto timed = waiter.post([&] { return sem->Wait(60LL * 1000000); });
    sem->Signal();
    ASSERT_TRUE(ready(timed));
    EXPECT_EQ(0, timed.get());
}

TEST_P(zSignalContract, OneSignalReleasesOneWait) {
    const int producers = 4, consumers = 4, each = 500;
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < consumers; ++c)
        threads.emplace_back([&] {
            for (int i = 0; i < producers * each / consumers; ++i) {
                if (i % 2)
                    sem->Wait();
                else
                    ASSERT_EQ(0, sem->Wait(60LL * 1000000));
                taken++;
            }
        });
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&] {
            for (int i = 0; i < each; ++i)
                sem->Signal();
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(producers * each, taken.load());
    EXPECT_EQ(-1, sem->Wait(1000)) << "more passes than signals";
}

INSTANTIATE_TEST_SUITE_P(Both, zSignalContract, ::testing::ValuesIn(kMakers),
                         [](const ::testing::TestParamInfo<Maker>& info) {
                             return std::string(info.param.name);
                         });
