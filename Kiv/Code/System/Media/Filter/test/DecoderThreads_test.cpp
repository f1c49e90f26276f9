#include "Media/Filter/VideoDecompressors/DecoderThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <mutex>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

// Every item runs once, on at most the threads asked for, call after call on the
// same kept threads, with thread counts going up and down.
TEST(DecoderThreads, KeptThreadsRunEveryItemOnceCallAfterCall) {
    struct Case {
        int threads, count;
    };
    const Case cases[] = {{4, 48}, {1, 7}, {4, 3}, {8, 100}, {2, 2}, {4, 0}, {3, 1}, {4, 36}};
    for (int round = 0; round < 50; ++round)
        for (const Case& k : cases) {
            std::vector<std::atomic<int>> runs(size_t(k.count));
            std::mutex mutex;
            std::set<std::thread::id> ids;
            RunOnKeptThreads(k.threads, k.count, [&](int i) {
                runs[size_t(i)].fetch_add(1);
                std::lock_guard<std::mutex> lock(mutex);
                ids.insert(std::this_thread::get_id());
            });
            for (int i = 0; i < k.count; ++i)
                ASSERT_EQ(runs[size_t(i)].load(), 1) << k.threads << " threads, item " << i;
            EXPECT_LE(int(ids.size()), k.threads);
            if (k.threads == 1 && k.count > 0) {
                EXPECT_EQ(ids.size(), 1u);
                EXPECT_EQ(*ids.begin(), std::this_thread::get_id());
            }
        }
}

// A call from a work item, and calls from two threads at once, still run every
// item: the kept threads take one job, the others get threads of their own.
TEST(DecoderThreads, KeptThreadsTakeNestedAndConcurrentCalls) {
    std::atomic<int> inner{0};
    std::vector<std::atomic<int>> outer(8);
    RunOnKeptThreads(4, 8, [&](int i) {
        outer[size_t(i)].fetch_add(1);
        RunOnKeptThreads(2, 5, [&](int) { inner.fetch_add(1); });
    });
    for (auto& runs : outer)
        EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(inner.load(), 8 * 5);

    std::atomic<int> total{0};
    auto calls = [&] {
        for (int n = 0; n < 200; ++n)
            RunOnKeptThreads(4, 12, [&](int) { total.fetch_add(1); });
    };
    std::thread other(calls);
    calls();
    other.join();
    EXPECT_EQ(total.load(), 2 * 200 * 12);
}

} // namespace
