#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "zHeap.h"

namespace {

std::vector<int> Items(const zHeap<int>& heap) {
    std::vector<int> out;
    for (uint32_t i = 0; i < heap.Count(); ++i)
        out.push_back(heap[i]);
    return out;
}

TEST(zHeap, GrowsByTheStepPlusOneAndKeepsItems) {
    zHeap<int> heap(8);
    EXPECT_EQ(heap.Capacity(), 0u);
    heap.Append(1);
    EXPECT_EQ(heap.Capacity(), 9u);
    for (int i = 2; i <= 10; ++i)
        heap.Append(i);
    EXPECT_EQ(heap.Count(), 10u);
    EXPECT_EQ(heap.Capacity(), 18u);
    EXPECT_EQ(Items(heap), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    zHeap<int> tight(0);
    for (int i = 0; i < 3; ++i)
        tight.Append(i);
    EXPECT_EQ(tight.Capacity(), 3u);

    heap.Allocate(5, true);
    EXPECT_EQ(heap.Capacity(), 23u);
    EXPECT_EQ(heap.Count(), 10u);
    EXPECT_EQ(heap.Items()[20], 0) << "new slots are zeroed";
    EXPECT_EQ(Items(heap).back(), 10);
}

TEST(zHeap, AppendAllGrowsOnceAndPassesOverTheDefault) {
    struct Case {
        int before;                // items appended one by one first
        std::vector<int> appended; // 0 is the default
        uint32_t capacity;         // afterwards
    };
    const Case cases[] = {
        {0, {1, 2, 3}, 3},  // into an empty heap: exactly the room asked for
        {0, {0, 4, 0}, 3},  // defaults passed over, their room zeroed
        {1, {5, 6}, 9},     // room enough: no growth
        {9, {7, 0, 8}, 12}, // a full heap grows by the count given, keeping its items
        {2, {}, 9},
    };
    for (const Case& c : cases) {
        zHeap<int> heap(8);
        std::vector<int> want;
        for (int i = 0; i < c.before; ++i) {
            heap.Append(100 + i);
            want.push_back(100 + i);
        }
        for (int v : c.appended)
            if (v) want.push_back(v);
        heap.AppendAll(c.appended.data(), uint32_t(c.appended.size()));
        EXPECT_EQ(Items(heap), want) << c.before;
        EXPECT_EQ(heap.Capacity(), c.capacity) << c.before;
        for (uint32_t i = heap.Count(); i < heap.Capacity(); ++i)
            EXPECT_EQ(heap.Items()[i], 0) << "slot " << i << " after " << c.before;
        heap.Append(9);
        EXPECT_EQ(Items(heap).back(), 9);
    }
}

TEST(zHeap, RemovalMovesTheLastItemIntoTheGap) {
    zHeap<int> heap(8, -1);
    for (int i = 0; i < 5; ++i)
        heap.Append(i * 10);
    EXPECT_EQ(heap.Remove(1), 10);
    EXPECT_EQ(Items(heap), (std::vector<int>{0, 40, 20, 30}));
    EXPECT_EQ(heap.Remove(3), 30);
    EXPECT_EQ(Items(heap), (std::vector<int>{0, 40, 20}));
    EXPECT_EQ(heap.RemoveItem(0), 0);
    EXPECT_EQ(Items(heap), (std::vector<int>{20, 40}));
    EXPECT_EQ(heap.RemoveItem(99), -1);
    EXPECT_EQ(heap.Remove(2), -1) << "the default past the count";
    EXPECT_EQ(heap.Index(2), -1);
    EXPECT_EQ(heap.Set(2, 5), -1);
    EXPECT_EQ(heap.RemoveLast(), 40);
    EXPECT_EQ(heap.RemoveLast(), 20);
    EXPECT_EQ(heap.RemoveLast(), -1);
}

struct Counted {
    explicit Counted(int* deaths) : fDeaths(deaths) {}
    ~Counted() { ++*fDeaths; }
    int* fDeaths;
};

TEST(zHeap, DeletingItemsFreesThemAndTheArray) {
    int deaths = 0;
    zHeap<Counted*> heap;
    for (int i = 0; i < 12; ++i)
        heap.Append(new Counted(&deaths));
    heap.RemoveAndDeleteLast();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(heap.Count(), 11u);
    heap.RemoveAndDeleteAll();
    EXPECT_EQ(deaths, 12);
    EXPECT_EQ(heap.Count(), 0u);
    EXPECT_EQ(heap.Capacity(), 0u);
    EXPECT_EQ(heap.Items(), nullptr);
    heap.RemoveAndDeleteLast();
    EXPECT_EQ(deaths, 12);
}

TEST(zHeapIterator, RemovingRevisitsThePositionWithTheMovedItem) {
    zHeap<int> heap(8, -1);
    for (int i = 1; i <= 6; ++i)
        heap.Append(i);
    zHeapIterator<int> it(heap);
    EXPECT_EQ(it.RmCurrent(), -1) << "nothing current before the first step";
    std::vector<int> seen;
    while (it.Next()) {
        seen.push_back(it());
        if (it() % 2 == 0) {
            EXPECT_EQ(it.RmCurrent(), seen.back());
            EXPECT_EQ(it.RmCurrent(), -1) << "a second removal must not take an unvisited item";
        }
    }
    // Seen as 1, 2, 6 (moved into 2's place), 5, 3, 4: every item exactly once.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(heap.Count(), 3u);
    std::vector<int> left = Items(heap);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<int>{1, 3, 5}));
    EXPECT_FALSE(it.Next());
    EXPECT_EQ(it.RmCurrent(), -1);

    zHeap<int> all(8, -1);
    for (int i = 0; i < 4; ++i)
        all.Append(i);
    zHeapIterator<int> drain(all);
    int removed = 0;
    while (drain.Next()) {
        drain.RmCurrent();
        ++removed;
    }
    EXPECT_EQ(removed, 4);
    EXPECT_TRUE(all.IsEmpty());
}

} // namespace
