#include "CGenericQueue.h"
#include "CQueueEnumerator.h"
#include "KivCollectionTestItem.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Orvelle::Kiv;
using Orvelle::Kiv::Test::CTestItem;

namespace {

class QueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 8; ++i)
            items.emplace_back(new CTestItem(i, &destroyed));
    }

    // Takes every element, returning their ids (-1 for a null element).
    static std::vector<int> Drain(CGenericQueue<CTestItem>& queue) {
        std::vector<int> ids;
        while (queue.GetCount() > 0) {
            RObject<CTestItem> item(queue.Dequeue());
            ids.push_back(item != nullptr ? item->id : -1);
        }
        return ids;
    }

    int destroyed = 0;
    std::vector<RObject<CTestItem>> items;
};

TEST_F(QueueTest, FixedCapacityAndRequeueOrder) {
    RObject<CGenericQueue<CTestItem>> queue(new CGenericQueue<CTestItem>(4));
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(0, queue->Enqueue(items[i]));
    EXPECT_EQ(RESULT_ARRAY_FULL, queue->Enqueue(items[4]));
    EXPECT_EQ(RESULT_ARRAY_FULL, queue->Requeue(items[4]));
    EXPECT_EQ(4, queue->GetCapacity()); // a single-capacity queue never grows
    EXPECT_EQ(1, items[4]->GetReferenceCount());
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), Drain(*queue));
    EXPECT_EQ(nullptr, queue->Dequeue());

    // On a fresh queue: Enqueue A, Enqueue B, Requeue C gives C, A, B.
    RObject<CGenericQueue<CTestItem>> fresh(new CGenericQueue<CTestItem>(4));
    fresh->Enqueue(items[0]);
    fresh->Enqueue(items[1]);
    fresh->Requeue(items[2]);
    EXPECT_EQ((std::vector<int>{2, 0, 1}), Drain(*fresh));
}

TEST_F(QueueTest, RingWrapsManyTimesAndTransfersReferences) {
    RObject<CGenericQueue<CTestItem>> queue(new CGenericQueue<CTestItem>(3));
    std::vector<int> taken;
    for (int round = 0; round < 50; ++round) {
        ASSERT_EQ(0, queue->Enqueue(items[round % 8]));
        ASSERT_EQ(0, queue->Enqueue(items[(round + 1) % 8]));
        if (round % 5 == 0) {
            ASSERT_EQ(0, queue->Requeue(items[7]));
        }
        CTestItem* item = queue->Dequeue();
        ASSERT_NE(nullptr, item);
        taken.push_back(item->id);
        item->Release();
        RObject<CTestItem> second(queue->Dequeue());
        taken.push_back(second->id);
        if (queue->GetCount() > 0) {
            RObject<CTestItem> third(queue->Dequeue());
            taken.push_back(third->id);
        }
        ASSERT_EQ(0, queue->GetCount());
    }
    ASSERT_EQ(110u, taken.size());
    EXPECT_EQ((std::vector<int>{7, 0, 1, 1, 2}), std::vector<int>(taken.begin(), taken.begin() + 5));
    for (const auto& item : items)
        EXPECT_EQ(1, item->GetReferenceCount()) << item->id;
}

TEST_F(QueueTest, GrowsInQueueOrderUpToItsMaximum) {
    RObject<CGenericQueue<CTestItem>> queue(new CGenericQueue<CTestItem>(2, 5));
    queue->Enqueue(items[0]);
    queue->Enqueue(items[1]);
    RObject<CTestItem> first(queue->Dequeue()); // head now sits in the middle of the ring
    queue->Enqueue(items[2]);
    ASSERT_EQ(0, queue->Enqueue(items[3])); // full: doubles to 4
    EXPECT_EQ(4, queue->GetCapacity());
    ASSERT_EQ(0, queue->Requeue(items[4]));
    ASSERT_EQ(0, queue->Enqueue(items[5])); // full again: the maximum, 5
    EXPECT_EQ(5, queue->GetCapacity());
    EXPECT_EQ(RESULT_ARRAY_FULL, queue->Enqueue(items[6]));
    EXPECT_EQ((std::vector<int>{4, 1, 2, 3, 5}), Drain(*queue));
}

TEST_F(QueueTest, ZeroOrNegativeCapacityIsAlwaysFull) {
    for (int capacity : {0, -4}) {
        RObject<CGenericQueue<CTestItem>> queue(new CGenericQueue<CTestItem>(capacity));
        EXPECT_EQ(RESULT_ARRAY_FULL, queue->Enqueue(items[0]));
        EXPECT_EQ(RESULT_ARRAY_FULL, queue->Requeue(items[0]));
        EXPECT_EQ(nullptr, queue->Dequeue());
        RObject<CQueueEnumerator<CTestItem>> walk(queue->GetEnumerator());
        EXPECT_FALSE(walk->MoveNext());
        EXPECT_EQ(nullptr, walk->GetCurrent());
    }
}

TEST_F(QueueTest, ClearAndDestructorRelease) {
    {
        RObject<CGenericQueue<CTestItem>> queue(new CGenericQueue<CTestItem>(4));
        CTestItem* loose = new CTestItem(20, &destroyed);
        queue->Enqueue(loose);
        queue->Enqueue(items[0]);
        loose->Release();
        queue->Clear();
        EXPECT_EQ(1, destroyed);
        EXPECT_EQ(1, items[0]->GetReferenceCount());
        EXPECT_EQ(0, queue->GetCount());

        loose = new CTestItem(21, &destroyed);
        queue->Enqueue(loose);
        queue->Enqueue(nullptr);
        loose->Release();
    }
    EXPECT_EQ(2, destroyed);
}

TEST_F(QueueTest, EnumeratorWalksHeadToTail) {
    RObject<CGenericQueue<CTestItem>> queue(new CGenericQueue<CTestItem>(4));
    queue->Enqueue(items[0]);
    queue->Enqueue(items[1]);
    queue->Requeue(items[2]);
    RObject<CQueueEnumerator<CTestItem>> walk(queue->GetEnumerator());
    EXPECT_EQ(2, queue->GetReferenceCount());

    CTestItem* out = nullptr;
    RObject<CTestItem> handle;
    EXPECT_EQ(RESULT_ERROR, walk->GetCurrent(&out)); // before the head
    EXPECT_EQ(RESULT_ERROR, walk->GetCurrent(handle));
    std::vector<int> ids;
    while (walk->MoveNext()) {
        ASSERT_EQ(0, walk->GetCurrent(handle));
        ids.push_back(handle->id);
    }
    EXPECT_EQ((std::vector<int>{2, 0, 1}), ids);
    EXPECT_EQ(RESULT_ERROR, walk->GetCurrent(handle)); // past the tail

    walk->Reset();
    ASSERT_TRUE(walk->MoveNext());
    EXPECT_EQ(0, walk->GetCurrent(&out));
    EXPECT_EQ(2, out->id);
    out->Release();
    RObject<CTestItem> current(walk->GetCurrent());
    EXPECT_EQ(2, current->id);

    // Elements taken after the enumerator started are behind its position.
    RObject<CTestItem> taken(queue->Dequeue());
    RObject<CTestItem> taken2(queue->Dequeue());
    EXPECT_FALSE(walk->MoveNext());
}

} // namespace
