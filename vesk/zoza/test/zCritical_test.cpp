#include "zCritical.h"
#include "zCritical_pthread.h"
#include "zPackedUniqueID.h"

#include "threads_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

using namespace threads_test;

TEST(zCritical, FactoryMakesTheReentrantSection) {
    std::unique_ptr<zCritical> section(zCritical::Factory(1));
    EXPECT_NE(nullptr, dynamic_cast<zCritical_pthread*>(section.get()));
    section->Begin();
    section->Begin(); // the owner enters again without waiting
    section->End();
    section->End();
    Actor other;
    auto entered = other.post([&] {
        section->Begin();
        section->End();
        return true;
    });
    ASSERT_TRUE(ready(entered)) << "the section stayed held after as many Ends as Begins";
}

TEST(zCritical, OwnerKeepsItUntilTheLastEnd) {
    std::unique_ptr<zCritical> section(zCritical::Factory(1));
    std::atomic<bool> otherIn{false};
    section->Begin();
    section->Begin();
    std::thread other([&] {
        section->Begin();
        otherIn = true;
        section->End();
    });
    section->End();
    // Still held once: the other thread must not be inside.
    bool inEarly = otherIn.load();
    section->End();
    other.join();
    EXPECT_FALSE(inEarly);
    EXPECT_TRUE(otherIn.load());
}

TEST(zCritical, ManyThreadsNestedCountExactly) {
    std::unique_ptr<zCritical> section(zCritical::Factory(1));
    long long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                section->Begin();
                ++counter;
                section->Begin();
                ++counter;
                section->End();
                ++counter; // still inside: depth 1
                section->End();
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(8LL * 20000 * 3, counter);
}

TEST(zPackedUniqueID, HandsOutTheLowestFreeNumberAndGrowsByItsSize) {
    zPackedUniqueID pool(256);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(i, pool.BorrowID());
    EXPECT_EQ(256, pool.BorrowID()); // grown to 512
    EXPECT_EQ(257, pool.CurrentCount());
    pool.ReturnID(3);
    EXPECT_EQ(256, pool.CurrentCount());
    EXPECT_EQ(3, pool.BorrowID());
    // Numbers outside the map are ignored.
    pool.ReturnID(-1);
    pool.ReturnID(512);
    pool.ReturnID(100000);
    EXPECT_EQ(257, pool.CurrentCount());
    pool.ReturnID(5);
    pool.ReturnID(300);
    EXPECT_EQ(5, pool.BorrowID());
    EXPECT_EQ(257, pool.BorrowID()); // 300 is free but 257 is lower
}

TEST(zPackedUniqueID, SizeZeroOrLessGrowsByOne) {
    for (int size : {0, -7}) {
        zPackedUniqueID pool(size);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(i, pool.BorrowID());
        EXPECT_EQ(5, pool.CurrentCount());
    }
}

TEST(zPackedUniqueID, ConcurrentBorrowsAreDistinct) {
    zPackedUniqueID pool(16);
    std::vector<std::vector<int>> got(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                int id = pool.BorrowID();
                got[t].push_back(id);
                if (i % 3 == 0) {
                    pool.ReturnID(id);
                    got[t].pop_back();
                }
            }
        });
    for (auto& t : threads)
        t.join();
    std::vector<int> all;
    for (auto& g : got)
        all.insert(all.end(), g.begin(), g.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all.end(), std::adjacent_find(all.begin(), all.end()));
    EXPECT_EQ(static_cast<int>(all.size()), pool.CurrentCount());
}
