#include "CQueue.h"
#include "CSynchronizedQueue.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

constexpr int kLongWait = 20000; // milliseconds; only reached when something is wrong

class CNumber : public CObject {
public:
    explicit CNumber(int value, std::atomic<int>* destroyed = nullptr) : value(value), destroyed(destroyed) {}
    ~CNumber() override {
        if (destroyed != nullptr) ++*destroyed;
    }
    int value;
    std::atomic<int>* destroyed;
};

int TakeValue(CQueue& queue) {
    RObject<CObject> taken(queue.Dequeue());
    return taken == nullptr ? -1 : static_cast<CNumber*>(taken.ObjectPointer())->value;
}

int Enqueue(CQueue& queue, int value, std::atomic<int>* destroyed = nullptr) {
    RObject<CNumber> number(new CNumber(value, destroyed));
    return queue.Enqueue(number);
}

} // namespace

TEST(CQueue, FixedCapacityOverflowsAndClearResets) {
    RObject<CQueue> queue(new CQueue(2));
    EXPECT_FALSE(queue->IsSynchronized());
    EXPECT_EQ(4, queue->GetCapacity());
    EXPECT_EQ(2, queue->GetThreshold());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0, Enqueue(*queue, i));
    EXPECT_TRUE(queue->IsFull());
    EXPECT_FALSE(queue->Overflowed());
    EXPECT_EQ(RESULT_ARRAY_FULL, Enqueue(*queue, 4));
    EXPECT_EQ(RESULT_ARRAY_FULL, queue->Requeue(nullptr));
    EXPECT_TRUE(queue->Overflowed());
    EXPECT_EQ(4, queue->GetCapacity());
    EXPECT_EQ(0, TakeValue(*queue));
    EXPECT_TRUE(queue->Overflowed()); // sticky until Clear
    queue->Clear();
    EXPECT_FALSE(queue->Overflowed());
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(0, queue->GetCount());
}

TEST(CQueue, GrowsUpToTheLimitKeepingOrder) {
    RObject<CQueue> queue(new CQueue(1, 3));
    EXPECT_EQ(2, queue->GetCapacity());
    // Take some first so the ring wraps before it grows.
    int next = 0, expected = 0;
    EXPECT_EQ(0, Enqueue(*queue, next++));
    EXPECT_EQ(expected++, TakeValue(*queue));
    const int capacities[] = {2, 2, 4, 4, 8, 8, 8, 8};
    for (int capacity : capacities) {
        EXPECT_EQ(0, Enqueue(*queue, next++));
        EXPECT_EQ(capacity, queue->GetCapacity());
    }
    EXPECT_EQ(1, queue->GetThreshold()); // set once, at construction
    EXPECT_EQ(RESULT_ARRAY_FULL, Enqueue(*queue, next++));
    EXPECT_TRUE(queue->Overflowed());
    while (!queue->IsEmpty())
        EXPECT_EQ(expected++, TakeValue(*queue));
    EXPECT_EQ(9, expected);
}

TEST(CQueue, ExponentsAreClamped) {
    const struct { int initial, maximum, capacity; } cases[] = {{-3, 2, 1}, {5, 2, 4}, {0, 0, 1}, {3, -1, 1}};
    for (const auto& c : cases) {
        RObject<CQueue> queue(new CQueue(c.initial, c.maximum));
        EXPECT_EQ(c.capacity, queue->GetCapacity()) << c.initial << " " << c.maximum;
    }
    RObject<CQueue> single(new CQueue(-1));
    EXPECT_EQ(1, single->GetCapacity());
    EXPECT_EQ(0, single->GetThreshold());
}

TEST(CQueue, RequeuePutsInFront) {
    RObject<CQueue> queue(new CQueue(2));
    Enqueue(*queue, 'A');
    Enqueue(*queue, 'B');
    RObject<CNumber> c(new CNumber('C'));
    EXPECT_EQ(0, queue->Requeue(c));
    EXPECT_EQ('C', TakeValue(*queue));
    EXPECT_EQ('A', TakeValue(*queue));
    EXPECT_EQ('B', TakeValue(*queue));
    EXPECT_EQ(-1, TakeValue(*queue));
    EXPECT_TRUE(queue->Underflowed());
    queue->Clear();
    EXPECT_FALSE(queue->Underflowed());

    // Requeue on an empty queue with growth to come.
    RObject<CQueue> growing(new CQueue(0, 2));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0, growing->Requeue(c));
    EXPECT_EQ(4, growing->GetCapacity());
    EXPECT_EQ(5, c->GetReferenceCount());
}

TEST(CQueue, ThresholdIsClampedAndStrict) {
    RObject<CQueue> queue(new CQueue(2));
    EXPECT_EQ(0, queue->SetThreshold(-5));
    EXPECT_EQ(4, queue->SetThreshold(100));
    EXPECT_EQ(4, queue->GetThreshold());
    EXPECT_EQ(2, queue->SetThreshold(2));
    Enqueue(*queue, 1);
    Enqueue(*queue, 2);
    EXPECT_FALSE(queue->ExceedsThreshold());
    Enqueue(*queue, 3);
    EXPECT_TRUE(queue->ExceedsThreshold());
}

TEST(CQueue, HoldsReferencesAndNulls) {
    std::atomic<int> destroyed{0};
    {
        RObject<CQueue> queue(new CQueue(3));
        RObject<CNumber> kept(new CNumber(1, &destroyed));
        queue->Enqueue(kept);
        EXPECT_EQ(2, kept->GetReferenceCount());
        {
            RObject<CObject> front(queue->CheckFront());
            EXPECT_EQ(kept.ObjectPointer(), front.ObjectPointer());
            EXPECT_EQ(3, kept->GetReferenceCount());
        }
        EXPECT_EQ(1, queue->GetCount()); // still queued
        Enqueue(*queue, 2, &destroyed);
        Enqueue(*queue, 3, &destroyed);
        EXPECT_EQ(0, queue->Enqueue(nullptr));
        EXPECT_EQ(4, queue->GetCount());
        EXPECT_EQ(1, TakeValue(*queue));
        EXPECT_EQ(1, kept->GetReferenceCount());
        EXPECT_EQ(0, destroyed.load());
        queue->Clear(); // releases 2 and 3
        EXPECT_EQ(2, destroyed.load());
        Enqueue(*queue, 4, &destroyed);
    } // the destructor releases 4, then the handle kept releases 1
    EXPECT_EQ(4, destroyed.load());

    RObject<CQueue> queue(new CQueue(1));
    EXPECT_EQ(nullptr, queue->CheckFront());
    queue->Enqueue(nullptr);
    EXPECT_EQ(nullptr, queue->CheckFront()); // a null front
    EXPECT_FALSE(queue->IsEmpty());
    EXPECT_EQ(nullptr, queue->Dequeue());
    EXPECT_FALSE(queue->Underflowed()); // it held an element: no underflow
}

TEST(CQueue, LongRunningCountersKeepTheRingConsistent) {
    // Positions keep counting across many wraps of a small ring.
    RObject<CQueue> queue(new CQueue(2));
    RObject<CNumber> item(new CNumber(5));
    for (int i = 0; i < 100000; ++i) {
        ASSERT_EQ(0, queue->Enqueue(item));
        ASSERT_EQ(0, queue->Requeue(item));
        ASSERT_EQ(2, queue->GetCount());
        RObject<CObject> a(queue->Dequeue());
        RObject<CObject> b(queue->Dequeue());
        ASSERT_EQ(item.ObjectPointer(), b.ObjectPointer());
    }
    EXPECT_EQ(1, item->GetReferenceCount());
}

TEST(CSynchronizedQueue, WrapsAQueueWithAReference) {
    RObject<CQueue> inner(new CQueue(2));
    RObject<CSynchronizedQueue> queue(CQueue::Synchronized(inner));
    EXPECT_EQ(nullptr, CQueue::Synchronized(nullptr));
    EXPECT_EQ(2, inner->GetReferenceCount());
    EXPECT_TRUE(queue->IsSynchronized());
    EXPECT_EQ(4, queue->GetCapacity());
    EXPECT_EQ(0, Enqueue(*queue, 1));
    EXPECT_EQ(1, inner->GetCount()); // the wrapper's own ring stays empty
    EXPECT_EQ(1, queue->GetCount());
    EXPECT_EQ(1, queue->SetThreshold(1));
    EXPECT_FALSE(queue->ExceedsThreshold());
    for (int i = 2; i <= 4; ++i)
        EXPECT_EQ(0, Enqueue(*queue, i));
    EXPECT_TRUE(queue->IsFull());
    EXPECT_TRUE(queue->ExceedsThreshold());
    EXPECT_EQ(RESULT_ARRAY_FULL, Enqueue(*queue, 5));
    EXPECT_TRUE(queue->Overflowed());
    RObject<CObject> front(queue->CheckFront());
    EXPECT_EQ(1, static_cast<CNumber*>(front.ObjectPointer())->value);
    EXPECT_EQ(1, TakeValue(*queue));
    queue->Clear();
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_FALSE(queue->Overflowed());
    EXPECT_EQ(-1, TakeValue(*queue));
    EXPECT_TRUE(queue->Underflowed());
    queue.SafeRelease();
    EXPECT_EQ(1, inner->GetReferenceCount());

    RObject<CSynchronizedQueue> fixed(new CSynchronizedQueue(3));
    EXPECT_EQ(8, fixed->GetCapacity());
    RObject<CSynchronizedQueue> growing(new CSynchronizedQueue(0, 4));
    EXPECT_EQ(1, growing->GetCapacity());
    Enqueue(*growing, 1);
    Enqueue(*growing, 2);
    EXPECT_EQ(2, growing->GetCapacity());
    RObject<CSynchronizedQueue> fromNull(new CSynchronizedQueue(static_cast<CQueue*>(nullptr)));
    EXPECT_EQ(0, Enqueue(*fromNull, 1));
    EXPECT_EQ(1, TakeValue(*fromNull));
}

TEST(CSynchronizedQueue, TimedWaitIfEmpty) {
    RObject<CSynchronizedQueue> queue(new CSynchronizedQueue(2));
    EXPECT_TRUE(queue->WaitIfEmpty(10)); // nothing arrives
    EXPECT_EQ(nullptr, queue->CheckFront(10));
    Enqueue(*queue, 1);
    EXPECT_FALSE(queue->WaitIfEmpty(kLongWait)); // not empty: no wait
    EXPECT_FALSE(queue->WaitIfEmpty());
    RObject<CObject> front(queue->CheckFront(kLongWait));
    ASSERT_NE(nullptr, front.ObjectPointer());
    EXPECT_FALSE(queue->WaitIfFull()); // not full: no wait
    EXPECT_FALSE(queue->Wait(0));
}

namespace {

// True when a thread waiting on the queue's monitor is woken by the action.
// The waiter holds the monitor from announcing itself until its wait lets go
// of it, so the action runs only while it waits.
template <typename Action> bool WakesAWaiter(CSynchronizedQueue& queue, Action action) {
    bool waiting = false;
    std::atomic<bool> woken{false};
    std::thread waiter([&] {
        queue.Enter();
        waiting = true;
        woken = queue.CObject::Wait(kLongWait);
        queue.Exit();
    });
    for (;;) {
        queue.Enter();
        const bool ready = waiting;
        queue.Exit();
        if (ready) break;
        std::this_thread::yield();
    }
    action();
    waiter.join();
    return woken.load();
}

} // namespace

TEST(CSynchronizedQueue, EveryChangeWakesWaiters) {
    RObject<CSynchronizedQueue> queue(new CSynchronizedQueue(1));
    RObject<CNumber> item(new CNumber(1));
    EXPECT_TRUE(WakesAWaiter(*queue, [&] { EXPECT_EQ(0, queue->Enqueue(item)); }));
    EXPECT_TRUE(WakesAWaiter(*queue, [&] { EXPECT_EQ(0, queue->Requeue(item)); }));
    EXPECT_TRUE(WakesAWaiter(*queue, [&] { EXPECT_EQ(1, TakeValue(*queue)); }));
    EXPECT_TRUE(WakesAWaiter(*queue, [&] { queue->Clear(); }));
    // Even a dequeue that finds nothing wakes them.
    EXPECT_TRUE(WakesAWaiter(*queue, [&] { EXPECT_EQ(nullptr, queue->Dequeue()); }));
    EXPECT_TRUE(queue->Underflowed());
}

TEST(CSynchronizedQueue, WaitIfEmptyReportsAnArrival) {
    RObject<CSynchronizedQueue> queue(new CSynchronizedQueue(2));
    std::atomic<bool> stillEmpty{true};
    std::thread consumer([&] {
        // Single waits: loop until something came or the long wait ran out.
        for (int i = 0; i < 1000 && stillEmpty.load(); ++i)
            stillEmpty = queue->WaitIfEmpty(kLongWait);
    });
    EXPECT_EQ(0, Enqueue(*queue, 7));
    consumer.join();
    EXPECT_FALSE(stillEmpty.load());
    RObject<CObject> front(queue->CheckFront(kLongWait));
    ASSERT_NE(nullptr, front.ObjectPointer());
    EXPECT_EQ(7, static_cast<CNumber*>(front.ObjectPointer())->value);
}

TEST(CSynchronizedQueue, ProducersAndConsumersLoseNothing) {
    RObject<CSynchronizedQueue> queue(new CSynchronizedQueue(1, 4)); // at most 16 queued
    const int producers = 4, consumers = 4, each = 3000;
    std::atomic<int> destroyed{0};
    std::vector<std::thread> threads;
    std::vector<std::vector<int>> received(consumers);
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < each; ++i) {
                RObject<CNumber> number(new CNumber(p * each + i, &destroyed));
                while (queue->Enqueue(number) == RESULT_ARRAY_FULL)
                    queue->WaitIfFull();
            }
        });
    for (int c = 0; c < consumers; ++c)
        threads.emplace_back([&, c] {
            while (received[c].size() < static_cast<size_t>(each)) {
                RObject<CObject> taken(queue->Dequeue());
                if (taken == nullptr) {
                    queue->WaitIfEmpty(kLongWait);
                    continue;
                }
                received[c].push_back(static_cast<CNumber*>(taken.ObjectPointer())->value);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    std::set<int> all;
    for (const auto& values : received) {
        // Each producer's values reach a consumer in the order they were queued.
        std::vector<int> last(producers, -1);
        for (int value : values) {
            EXPECT_LT(last[value / each], value);
            last[value / each] = value;
            all.insert(value);
        }
    }
    EXPECT_EQ(static_cast<size_t>(producers * each), all.size());
    EXPECT_EQ(producers * each, destroyed.load());
    EXPECT_EQ(16, queue->GetCapacity());
    EXPECT_TRUE(queue->IsEmpty());
}
