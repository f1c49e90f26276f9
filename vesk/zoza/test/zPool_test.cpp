#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "zPool.h"

namespace {

// Counts the deletions it sees, so a test can tell who deleted what.
struct Entry {
    explicit Entry(int* deleted, int tag = 0) : fDeleted(deleted), fTag(tag) {}
    ~Entry() { ++*fDeleted; }
    int* fDeleted;
    int fTag;
    std::atomic<int> fHolders{0};
};

TEST(zPool, GetHandsOutFreeEntriesInOrderAndNoneWhenAllAreInUse) {
    int deleted = 0;
    zPool<Entry> pool;
    EXPECT_EQ(pool.Get(), nullptr);
    Entry* a = new Entry(&deleted, 1);
    Entry* b = new Entry(&deleted, 2);
    ASSERT_EQ(pool.Add(a), 0);
    ASSERT_EQ(pool.Add(b), 0);
    EXPECT_EQ(pool.Get(), a);
    EXPECT_EQ(pool.Get(), b);
    EXPECT_EQ(pool.Get(), nullptr);
    EXPECT_EQ(pool.FreeCount(), 0u);

    // A returned entry is the one handed out next, the earlier one first.
    EXPECT_EQ(pool.Return(b), 0);
    EXPECT_EQ(pool.Return(a), 0);
    EXPECT_EQ(pool.Get(), a);
    EXPECT_TRUE(pool.IsInUse(a));
    EXPECT_FALSE(pool.IsInUse(b));
    EXPECT_EQ(pool.Count(), 2u);
    EXPECT_EQ(deleted, 0);
}

TEST(zPool, RefusesWhatItCannotKeepTrackOf) {
    int deleted = 0;
    zPool<Entry> pool;
    Entry* a = new Entry(&deleted);
    Entry stranger(&deleted);
    EXPECT_EQ(pool.Add(nullptr), -1);
    ASSERT_EQ(pool.Add(a), 0);
    EXPECT_EQ(pool.Add(a), -1) << "the same entry twice would be handed out twice";
    EXPECT_EQ(pool.Count(), 1u);

    EXPECT_EQ(pool.Return(a), -1) << "a free entry cannot be returned";
    EXPECT_EQ(pool.Return(&stranger), -1);
    EXPECT_EQ(pool.Return(nullptr), -1);
    EXPECT_EQ(pool.Remove(&stranger), -1);
    ASSERT_EQ(pool.Get(), a);
    EXPECT_EQ(pool.Return(a), 0);
    EXPECT_EQ(pool.Return(a), -1) << "returning twice would free it for two takers";
    EXPECT_EQ(pool.FreeCount(), 1u);
    EXPECT_EQ(deleted, 0);
}

TEST(zPool, RemoveHandsBackAndTheRestIsDeletedByThePool) {
    int deleted = 0;
    Entry* kept = nullptr;
    {
        zPool<Entry> pool;
        Entry* a = new Entry(&deleted);
        Entry* b = new Entry(&deleted);
        Entry* c = new Entry(&deleted);
        pool.Add(a);
        pool.Add(b);
        pool.Add(c);
        ASSERT_EQ(pool.Get(), a);

        // An entry in use can be removed as well; it is no longer handed out.
        ASSERT_EQ(pool.Remove(a), 0);
        kept = a;
        EXPECT_EQ(pool.Count(), 2u);
        EXPECT_EQ(pool.Return(a), -1);
        EXPECT_EQ(pool.Get(), b);

        pool.RemoveAndDeleteAll();
        EXPECT_EQ(deleted, 2) << "in-use and free entries alike";
        EXPECT_EQ(pool.Count(), 0u);
        EXPECT_EQ(pool.Get(), nullptr);

        pool.Add(new Entry(&deleted));
    }
    EXPECT_EQ(deleted, 3) << "the destructor deletes what is left";
    delete kept;
    EXPECT_EQ(deleted, 4);
}

// Threads take and give back entries at once: no entry is ever held by two.
TEST(zPool, NoEntryIsHandedToTwoThreadsAtOnce) {
    int deleted = 0;
    zPool<Entry> pool;
    constexpr int kEntries = 3, kThreads = 6, kRounds = 20000;
    for (int i = 0; i < kEntries; ++i)
        pool.Add(new Entry(&deleted, i));

    std::atomic<int> shared{0}, taken{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r) {
                Entry* e = pool.Get();
                if (!e) continue;
                if (e->fHolders.fetch_add(1) != 0) ++shared;
                ++taken;
                e->fHolders.fetch_sub(1);
                if (pool.Return(e) != 0) ++shared;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(shared.load(), 0);
    EXPECT_GT(taken.load(), 0);
    EXPECT_EQ(pool.FreeCount(), size_t(kEntries));
}

} // namespace
