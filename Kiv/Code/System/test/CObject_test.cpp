#include "CObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

constexpr uint32_t kTypeVido = 0x7669646F;
constexpr int kLongWait = 20000; // milliseconds; only reached when something is wrong

class CCounted : public CObject {
public:
    explicit CCounted(std::atomic<int>* destroyed, uint32_t type = 0, Finaliser finaliser = nullptr)
        : CObject(type, finaliser), destroyed(destroyed) {}
    ~CCounted() override { ++*destroyed; }
    std::atomic<int>* destroyed;
};

// Start gate: releases every waiting thread at once.
class Gate {
public:
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        condition.wait(lock, [this] { return open; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        condition.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    bool open = false;
};

// Runs body on another thread and waits for it.
template <typename F> void OnOtherThread(F body) {
    std::thread other(body);
    other.join();
}

} // namespace

TEST(CObject, NewObjectHasCountOneNoMonitorAndDiesOnOneRelease) {
    std::atomic<int> destroyed{0};
    auto* object = new CCounted(&destroyed, kTypeVido);
    EXPECT_EQ(1, object->GetReferenceCount());
    EXPECT_FALSE(object->HasMonitor());
    EXPECT_EQ(kTypeVido, object->GetType());
    object->AddRef();
    object->Release();
    EXPECT_EQ(0, destroyed.load());
    EXPECT_EQ(1, object->GetReferenceCount());
    object->Release();
    EXPECT_EQ(1, destroyed.load());
}

TEST(CObject, IsTypeComparesTheTypeId) {
    std::atomic<int> destroyed{0};
    const struct {
        uint32_t type;
        uint32_t asked;
        bool expected;
    } cases[] = {{0, 0, true}, {0, kTypeVido, false}, {kTypeVido, kTypeVido, true}, {kTypeVido, 0, false}};
    for (const auto& c : cases) {
        auto* object = new CCounted(&destroyed, c.type);
        EXPECT_EQ(c.expected, object->IsType(c.asked)) << c.type << " " << c.asked;
        object->Release();
    }
}

TEST(CObject, HashCodeAddsTheAddressHalves) {
    CObject* object = CObject::CreateForLock();
    const uint64_t address = reinterpret_cast<uintptr_t>(object);
    const uint32_t expected = static_cast<uint32_t>(address) + static_cast<uint32_t>(address >> 32);
    EXPECT_EQ(static_cast<int>(expected), object->GetHashCode());
    object->Release();
}

TEST(CObject, CreateForLockHasItsMonitorAtOnce) {
    CObject* object = CObject::CreateForLock();
    EXPECT_TRUE(object->HasMonitor());
    EXPECT_EQ(1, object->GetReferenceCount());
    EXPECT_TRUE(object->IsType(0));
    EXPECT_EQ(0, object->Enter());
    EXPECT_EQ(0, object->Exit());
    object->Release();
}

namespace {

CObject* revivedStore = nullptr;
std::atomic<int> finaliserCalls{0};
std::atomic<int> countInFinaliser{0};
std::atomic<bool> heldInFinaliser{false};

void ReviveFinaliser(CObject* object) {
    ++finaliserCalls;
    countInFinaliser = object->GetReferenceCount();
    // The finaliser runs inside the object's monitor: another thread cannot take it.
    OnOtherThread([object] {
        const bool taken = object->TryEnter();
        if (taken) object->Exit();
        heldInFinaliser = !taken;
    });
    object->AddRef();
    revivedStore = object;
}

void PlainFinaliser(CObject* object) {
    ++finaliserCalls;
    countInFinaliser = object->GetReferenceCount();
}

} // namespace

TEST(CObject, FinaliserThatAddsAReferenceRevivesTheObject) {
    std::atomic<int> destroyed{0};
    finaliserCalls = 0;
    auto* object = new CCounted(&destroyed, 0, &ReviveFinaliser);
    object->Release();
    EXPECT_EQ(1, finaliserCalls.load());
    EXPECT_EQ(1, countInFinaliser.load());
    EXPECT_TRUE(heldInFinaliser.load());
    EXPECT_EQ(0, destroyed.load());
    ASSERT_EQ(object, revivedStore);
    EXPECT_EQ(1, object->GetReferenceCount());
    EXPECT_TRUE(object->HasMonitor()); // kept after revival
    // The monitor was left: another thread can take it.
    OnOtherThread([object] {
        EXPECT_TRUE(object->TryEnter());
        object->Exit();
    });
    // Revived again on the next last release.
    object->Release();
    EXPECT_EQ(2, finaliserCalls.load());
    EXPECT_EQ(0, destroyed.load());
    revivedStore = nullptr;
    delete object; // through the class's own operator delete
    EXPECT_EQ(1, destroyed.load());
}

TEST(CObject, FinaliserThatAddsNothingLeadsToDeletion) {
    std::atomic<int> destroyed{0};
    finaliserCalls = 0;
    auto* object = new CCounted(&destroyed, 0, &PlainFinaliser);
    object->AddRef();
    object->Release();
    EXPECT_EQ(0, finaliserCalls.load());
    object->Release();
    EXPECT_EQ(1, finaliserCalls.load());
    EXPECT_EQ(1, countInFinaliser.load());
    EXPECT_EQ(1, destroyed.load());
}

TEST(CObject, ConcurrentReferencesAreCountedExactly) {
    std::atomic<int> destroyed{0};
    auto* object = new CCounted(&destroyed);
    const int threads = 8;
    const int rounds = 20000;
    Gate gate;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            gate.Wait();
            for (int i = 0; i < rounds; ++i) {
                object->AddRef();
                object->AddRef();
                object->Release();
                object->Release();
            }
        });
    gate.Open();
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(1, object->GetReferenceCount());
    EXPECT_EQ(0, destroyed.load());
    object->Release();
    EXPECT_EQ(1, destroyed.load());
}

TEST(CObjectMonitor, FirstEntersFromManyThreadsShareOneMonitor) {
    // With two monitors made for one object, two threads would be inside at once.
    const int threads = 6;
    for (int round = 0; round < 50; ++round) {
        std::atomic<int> destroyed{0};
        auto* object = new CCounted(&destroyed);
        std::atomic<int> inside{0};
        std::atomic<bool> overlapped{false};
        Gate gate;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&] {
                gate.Wait();
                for (int i = 0; i < 20; ++i) {
                    ASSERT_EQ(0, object->Enter());
                    if (inside.fetch_add(1) != 0) overlapped = true;
                    std::this_thread::yield();
                    inside.fetch_sub(1);
                    ASSERT_EQ(0, object->Exit());
                }
            });
        gate.Open();
        for (std::thread& worker : workers)
            worker.join();
        EXPECT_FALSE(overlapped.load()) << "round " << round;
        EXPECT_TRUE(object->HasMonitor());
        object->Release();
    }
}

TEST(CObjectMonitor, TryEnterIsRecursiveForTheOwnerOnly) {
    CObject* object = CObject::CreateForLock();
    ASSERT_EQ(0, object->Enter());
    EXPECT_TRUE(object->TryEnter());
    OnOtherThread([object] { EXPECT_FALSE(object->TryEnter()); });
    EXPECT_EQ(0, object->Exit());
    OnOtherThread([object] { EXPECT_FALSE(object->TryEnter()); }); // still held once
    EXPECT_EQ(0, object->Exit());
    OnOtherThread([object] {
        EXPECT_TRUE(object->TryEnter());
        EXPECT_EQ(0, object->Exit());
    });
    object->Release();
}

TEST(CObjectMonitor, ExitByAThreadThatDoesNotHoldItReturnsZero) {
    CObject* object = CObject::CreateForLock();
    EXPECT_EQ(0, object->Exit()); // nobody holds it
    ASSERT_EQ(0, object->Enter());
    OnOtherThread([object] { EXPECT_EQ(0, object->Exit()); });
    // The owner still holds it.
    OnOtherThread([object] { EXPECT_FALSE(object->TryEnter()); });
    EXPECT_EQ(0, object->Exit());
    object->Release();
}

TEST(CObjectMonitor, TimedWaitTimesOutOrIsWoken) {
    CObject* object = CObject::CreateForLock();
    ASSERT_EQ(0, object->Enter());
    EXPECT_FALSE(object->Wait(0));
    EXPECT_FALSE(object->Wait(-5)); // a deadline in the past
    EXPECT_FALSE(object->Wait(1));
    object->Exit();

    bool ready = false;
    std::thread notifier([&] {
        object->Enter();
        ready = true;
        EXPECT_EQ(0, object->Notify());
        object->Exit();
    });
    object->Enter();
    bool woken = true;
    while (!ready && woken)
        woken = object->Wait(kLongWait);
    EXPECT_TRUE(woken);
    EXPECT_TRUE(ready);
    object->Exit();
    notifier.join();
    object->Release();
}

TEST(CObjectMonitor, NotifyAllWakesEveryWaiter) {
    CObject* object = CObject::CreateForLock();
    const int waiters = 6;
    int waiting = 0;
    bool go = false;
    std::atomic<int> wokenNormally{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < waiters; ++i)
        threads.emplace_back([&] {
            object->Enter();
            ++waiting;
            object->NotifyAll();
            bool woken = true;
            while (!go && woken)
                woken = object->Wait(kLongWait);
            if (woken) ++wokenNormally;
            object->Exit();
        });
    object->Enter();
    while (waiting < waiters)
        ASSERT_TRUE(object->Wait(kLongWait));
    go = true;
    EXPECT_EQ(0, object->NotifyAll());
    object->Exit();
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(waiters, wokenNormally.load());
    object->Release();
}

TEST(CObjectMonitor, WaitInsideANestedEnterLetsOthersIn) {
    CObject* object = CObject::CreateForLock();
    bool ready = false;
    ASSERT_EQ(0, object->Enter());
    ASSERT_EQ(0, object->Enter());
    std::thread notifier([&] {
        object->Enter();
        ready = true;
        object->NotifyAll();
        object->Exit();
    });
    bool woken = true;
    while (!ready && woken)
        woken = object->Wait(kLongWait);
    EXPECT_TRUE(woken);
    notifier.join();
    // Both levels are held again after the wait.
    OnOtherThread([object] { EXPECT_FALSE(object->TryEnter()); });
    object->Exit();
    OnOtherThread([object] { EXPECT_FALSE(object->TryEnter()); });
    object->Exit();
    OnOtherThread([object] {
        EXPECT_TRUE(object->TryEnter());
        object->Exit();
    });
    object->Release();
}

TEST(CObjectMonitor, WaitWithoutHoldingTheMonitorFails) {
    CObject* object = CObject::CreateForLock();
    EXPECT_FALSE(object->Wait());
    EXPECT_FALSE(object->Wait(kLongWait));
    object->Release();
}

TEST(CObjectMonitor, AutoLockHoldsForItsScope) {
    CObject* object = CObject::CreateForLock();
    {
        CObject::CAutoLock lock(object);
        OnOtherThread([object] { EXPECT_FALSE(object->TryEnter()); });
        CObject::CAutoLock none(nullptr);
    }
    OnOtherThread([object] {
        EXPECT_TRUE(object->TryEnter());
        object->Exit();
    });
    object->Release();
}

TEST(CObject, SafeDeleteDeletesAndClears) {
    int* plain = new int(5);
    SafeDelete(plain);
    EXPECT_EQ(nullptr, plain);
    SafeDelete(plain); // null stays null
    std::atomic<int> destroyed{0};
    CCounted* object = new CCounted(&destroyed);
    SafeDeleteAndDebugPoison(object);
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(1, destroyed.load());
}

TEST(CObject, LibraryInitialisedAtLoad) {
    EXPECT_TRUE(CObject::initialized);
}
