#include "CHeap.h"
#include "CMaxPriorityQueue.h"
#include "CMinPriorityQueue.h"
#include "KivCollectionTestItem.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

using namespace Orvelle::Kiv;
using Orvelle::Kiv::Test::CTestItem;

namespace {

// Enqueues an item per priority (its id is the position) and dequeues them all.
template <typename Queue, typename K>
std::vector<K> Order(Queue& queue, const std::vector<K>& priorities, std::vector<int>* ids = nullptr) {
    for (size_t i = 0; i < priorities.size(); ++i)
        EXPECT_EQ(0, queue.Enqueue(priorities[i], RObject<CTestItem>(new CTestItem(static_cast<int>(i)))));
    std::vector<K> order;
    K priority{};
    while (true) {
        RObject<CTestItem> item(queue.Dequeue(&priority));
        if (item == nullptr) break;
        order.push_back(priority);
        if (ids != nullptr) ids->push_back(item->id);
    }
    return order;
}

TEST(PriorityQueueTest, MaxAndMinOrder) {
    RObject<CMaxPriorityQueue<uint64_t, CTestItem>> max(new CMaxPriorityQueue<uint64_t, CTestItem>());
    std::vector<int> ids;
    EXPECT_EQ((std::vector<uint64_t>{9, 5, 1}), Order(*max, std::vector<uint64_t>{5, 9, 1}, &ids));
    EXPECT_EQ((std::vector<int>{1, 0, 2}), ids); // the items travel with their priorities
    EXPECT_EQ(16, max->GetCapacity());

    RObject<CMinPriorityQueue<uint64_t, CTestItem>> min(new CMinPriorityQueue<uint64_t, CTestItem>());
    EXPECT_EQ((std::vector<uint64_t>{1, 5, 9}), Order(*min, std::vector<uint64_t>{5, 9, 1}));
    EXPECT_EQ(32, min->GetCapacity());

    // Empty: null, and the out-parameter is left alone.
    uint64_t untouched = 1234;
    EXPECT_EQ(nullptr, min->Dequeue(&untouched));
    EXPECT_EQ(1234u, untouched);
    EXPECT_EQ(nullptr, min->Dequeue());
}

TEST(PriorityQueueTest, UnsignedAndSignedPrioritiesCompareAsTheirType) {
    RObject<CMaxPriorityQueue<uint64_t, CTestItem>> max(new CMaxPriorityQueue<uint64_t, CTestItem>());
    const uint64_t high = (1ull << 63) + 5;
    EXPECT_EQ((std::vector<uint64_t>{UINT64_MAX, high, 7, 0}),
              Order(*max, std::vector<uint64_t>{7, high, 0, UINT64_MAX}));

    RObject<CMinPriorityQueue<int64_t, CTestItem>> min(new CMinPriorityQueue<int64_t, CTestItem>());
    EXPECT_EQ((std::vector<int64_t>{INT64_MIN, -5, 0, 3, INT64_MAX}),
              Order(*min, std::vector<int64_t>{3, -5, INT64_MAX, 0, INT64_MIN}));
}

TEST(PriorityQueueTest, ManyPrioritiesComeOutSorted) {
    std::mt19937 random(20240611);
    for (int size : {2, 3, 17, 64, 500}) {
        std::vector<int64_t> priorities;
        for (int i = 0; i < size; ++i)
            priorities.push_back(static_cast<int64_t>(random() % 50) - 25);
        RObject<CMinPriorityQueue<int64_t, CTestItem>> min(new CMinPriorityQueue<int64_t, CTestItem>());
        std::vector<int64_t> expected = priorities;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, Order(*min, priorities)) << size;

        RObject<CMaxPriorityQueue<int64_t, CTestItem>> max(new CMaxPriorityQueue<int64_t, CTestItem>());
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(expected, Order(*max, priorities)) << size;
    }
}

TEST(PriorityQueueTest, ItemsAreReleasedByDequeueClearAndDestruction) {
    int destroyed = 0;
    RObject<CTestItem> kept(new CTestItem(1, &destroyed));
    {
        RObject<CMaxPriorityQueue<uint64_t, CTestItem>> queue(new CMaxPriorityQueue<uint64_t, CTestItem>());
        queue->Enqueue(1, kept);
        EXPECT_EQ(2, kept->GetReferenceCount());
        RObject<CTestItem> out(queue->Dequeue());
        EXPECT_EQ(2, kept->GetReferenceCount()); // the wrapper let go, the caller holds one
        out = nullptr;

        for (int i = 0; i < 3; ++i)
            queue->Enqueue(i, RObject<CTestItem>(new CTestItem(10 + i, &destroyed)));
        queue->Clear();
        EXPECT_EQ(3, destroyed);
        EXPECT_EQ(0, queue->GetCount());
        queue->Enqueue(4, RObject<CTestItem>(new CTestItem(20, &destroyed)));
        queue->Enqueue(5, kept);
    }
    EXPECT_EQ(4, destroyed);
    EXPECT_EQ(1, kept->GetReferenceCount());
}

int CompareIds(CTestItem* a, CTestItem* b) {
    return a->id - b->id;
}

TEST(HeapTest, CapacityStartsAtOneAndDoubles) {
    RObject<CHeap<CTestItem>> heap(new CHeap<CTestItem>(CompareIds, 0));
    EXPECT_EQ(1, heap->GetCapacity());
    std::vector<int> capacities;
    for (int id : {3, 8, 1, 9, 4}) {
        ASSERT_EQ(0, heap->Add(RObject<CTestItem>(new CTestItem(id))));
        capacities.push_back(heap->GetCapacity());
    }
    EXPECT_EQ((std::vector<int>{1, 2, 4, 4, 8}), capacities);
    std::vector<int> ids;
    while (heap->GetCount() > 0) {
        RObject<CTestItem> item(heap->Remove());
        ids.push_back(item->id);
    }
    EXPECT_EQ((std::vector<int>{9, 8, 4, 3, 1}), ids);
    EXPECT_EQ(nullptr, heap->Remove());

    RObject<CHeap<CTestItem>> limit(new CHeap<CTestItem>(CompareIds, 0x7fffffff));
    EXPECT_EQ(8388608, limit->GetCapacity());
    EXPECT_EQ(RESULT_ARRAY_FULL, limit->Grow());
}

} // namespace
