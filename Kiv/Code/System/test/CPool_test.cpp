#include "CByteArray.h"
#include "CFixedLengthByteArray.h"
#include "CPool.h"
#include "RObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

std::atomic<int> buffersDestroyed{0};
std::atomic<int> cleanUps{0};

class CTestBuffer : public CFixedLengthByteArray {
public:
    explicit CTestBuffer(int length) : CFixedLengthByteArray(length) {}
    ~CTestBuffer() override { ++buffersDestroyed; }
    void ReclaimCleanUp() override { ++cleanUps; }
};

// Makes at most limit buffers; a limit of -1 means no limit.
class CBufferPool : public CPool<CTestBuffer> {
public:
    CBufferPool(int length, int limit, std::atomic<bool>* destroyed = nullptr)
        : length(length), limit(limit), destroyed(destroyed) {}
    ~CBufferPool() override {
        if (destroyed != nullptr) *destroyed = true;
    }

    CTestBuffer* New() override {
        ++newCalls;
        if (limit >= 0 && made >= limit) return nullptr;
        ++made;
        return new CTestBuffer(length);
    }

    std::atomic<int> newCalls{0};

private:
    int length;
    int limit;
    int made = 0; // only touched under the pool's monitor
    std::atomic<bool>* destroyed;
};

class Signal {
public:
    void Set() {
        std::lock_guard<std::mutex> lock(mutex);
        set = true;
        condition.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        condition.wait(lock, [this] { return set; });
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    bool set = false;
};

} // namespace

TEST(CPool, ReleasedObjectsRestAndComeBackWithoutNew) {
    RObject<CBufferPool> pool(new CBufferPool(64, -1));
    cleanUps = 0;
    CTestBuffer* first = pool->Get();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1, pool->newCalls.load());
    EXPECT_EQ(1, pool->GetCreatedCount());
    EXPECT_EQ(pool.ObjectPointer(), first->GetPool());
    EXPECT_EQ(2, pool->GetReferenceCount()); // the object in use keeps its pool
    EXPECT_EQ(64, first->GetLength());
    first->GetData()[0] = 0x5A;

    first->Release();
    EXPECT_EQ(1, cleanUps.load());
    EXPECT_EQ(1, pool->GetAvailable());
    EXPECT_EQ(nullptr, first->GetPool()); // a resting object holds no pool
    EXPECT_EQ(1, pool->GetReferenceCount());
    EXPECT_EQ(1, first->GetReferenceCount()); // the free list's reference

    RObject<CTestBuffer> again(pool->Get());
    EXPECT_EQ(first, again.ObjectPointer());
    EXPECT_EQ(1, pool->newCalls.load());
    EXPECT_EQ(0, pool->GetAvailable());
    EXPECT_EQ(0x5A, again->GetData()[0]); // the bytes came back with it
    EXPECT_EQ(pool.ObjectPointer(), again->GetPool());
    EXPECT_EQ(1, again->GetReferenceCount());
}

TEST(CPool, RestingObjectsEndWithThePool) {
    buffersDestroyed = 0;
    std::atomic<bool> poolDestroyed{false};
    RObject<CBufferPool> pool(new CBufferPool(8, -1, &poolDestroyed));
    CTestBuffer* a = pool->Get();
    CTestBuffer* b = pool->Get();
    a->Release();
    b->Release();
    EXPECT_EQ(2, pool->GetAvailable());
    EXPECT_EQ(0, buffersDestroyed.load());
    pool.SafeRelease();
    EXPECT_TRUE(poolDestroyed.load());
    EXPECT_EQ(2, buffersDestroyed.load());
}

TEST(CPool, PoolLivesUntilItsLastObjectIsReleased) {
    buffersDestroyed = 0;
    std::atomic<bool> poolDestroyed{false};
    RObject<CBufferPool> pool(new CBufferPool(8, -1, &poolDestroyed));
    RObject<CTestBuffer> inUse(pool->Get());
    CTestBuffer* resting = pool->Get();
    resting->Release();
    pool.SafeRelease();
    EXPECT_FALSE(poolDestroyed.load());
    EXPECT_EQ(0, buffersDestroyed.load());
    inUse.SafeRelease(); // goes back, then the pool ends and takes both with it
    EXPECT_TRUE(poolDestroyed.load());
    EXPECT_EQ(2, buffersDestroyed.load());
}

TEST(CPool, GetBlocksUntilAnObjectIsReleased) {
    RObject<CBufferPool> pool(new CBufferPool(8, 1));
    CTestBuffer* only = pool->Get();
    ASSERT_NE(nullptr, only);
    Signal started;
    CTestBuffer* got = nullptr;
    std::thread waiter([&] {
        started.Set();
        got = pool->Get(); // New has nothing: waits for a Put
    });
    started.Wait();
    only->Release();
    waiter.join();
    EXPECT_EQ(only, got);
    EXPECT_EQ(1, pool->GetCreatedCount());
    got->Release();
}

TEST(CPool, ManyThreadsShareAPoolAndEveryObjectComesBack) {
    // Each thread holds one object at a time, so a pool that gets every object
    // back never needs more than one per thread; a lost object is deleted and
    // replaced by a new one.
    const int threads = 8, rounds = 4000;
    buffersDestroyed = 0;
    {
        RObject<CBufferPool> pool(new CBufferPool(16, -1));
        std::vector<std::thread> workers;
        std::atomic<int> overlaps{0};
        std::atomic<int> countsOff{0};
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                for (int i = 0; i < rounds; ++i) {
                    RObject<CTestBuffer> buffer(pool->Get());
                    unsigned char* data = buffer->GetData();
                    // One user at a time: the byte is ours until we release.
                    data[0] = static_cast<unsigned char>(t);
                    if (buffer->GetReferenceCount() != 1) ++countsOff;
                    RObject<CTestBuffer> copy;
                    if (i % 3 == 0) { // pass it to another handle now and then
                        copy = buffer;
                        buffer.SafeRelease();
                    }
                    std::this_thread::yield();
                    if (data[0] != static_cast<unsigned char>(t)) ++overlaps;
                }
            });
        for (std::thread& worker : workers)
            worker.join();
        EXPECT_EQ(0, overlaps.load());
        EXPECT_EQ(0, countsOff.load());
        const int created = pool->GetCreatedCount();
        EXPECT_LE(created, threads);
        EXPECT_EQ(created, pool->GetAvailable());
        EXPECT_EQ(0, buffersDestroyed.load());
        EXPECT_EQ(1, pool->GetReferenceCount());
        pool.SafeRelease();
        EXPECT_EQ(created, buffersDestroyed.load());
    }
}

TEST(CFixedLengthByteArray, HoldsAByteArrayOfItsLength) {
    buffersDestroyed = 0;
    {
        RObject<CTestBuffer> buffer(new CTestBuffer(100));
        EXPECT_EQ(100, buffer->GetLength());
        EXPECT_EQ(100, buffer->GetByteArray()->GetLength());
        EXPECT_NE(nullptr, buffer->GetData());
        EXPECT_EQ(buffer->GetData(), buffer->GetByteArray()->GetData());
        EXPECT_EQ(nullptr, buffer->GetPool());
        EXPECT_EQ(0u, buffer->GetType());
    } // no pool: the last release deletes it
    EXPECT_EQ(1, buffersDestroyed.load());
    RObject<CTestBuffer> empty(new CTestBuffer(-4));
    EXPECT_EQ(0, empty->GetLength());
}
