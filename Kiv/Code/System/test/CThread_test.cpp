#include "CThread.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

// A flag another thread can wait for (without time-outs that decide a result).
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
    bool IsSet() {
        std::lock_guard<std::mutex> lock(mutex);
        return set;
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    bool set = false;
};

class CWatchedThread : public CThread {
public:
    CWatchedThread(Function function, Signal* destroyed) : CThread(function), destroyed(destroyed) {}
    ~CWatchedThread() override { destroyed->Set(); }
    Signal* destroyed;
};

void* ReturnArgument(void* argument) {
    return argument;
}

void* ReturnResultCode(void* argument) {
    return CThread::ConvertResultToThreadResult(*static_cast<int*>(argument));
}

struct Gates {
    Signal started;
    Signal release;
};

void* WaitForRelease(void* argument) {
    auto* gates = static_cast<Gates*>(argument);
    gates->started.Set();
    gates->release.Wait();
    return reinterpret_cast<void*>(uintptr_t{99});
}

void* NameItself(void* argument) {
    CThread::SetName("CIndexer::IndexThread");
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    strcpy(static_cast<char*>(argument), name);
    return nullptr;
}

} // namespace

TEST(CThread, JoinOnAThreadNeverStartedReturnsAtOnce) {
    RObject<CThread> thread(new CThread(&ReturnArgument));
    EXPECT_EQ(0, thread->Join());
    EXPECT_EQ(nullptr, thread->GetResult());
}

TEST(CThread, StartWithoutFunctionFails) {
    RObject<CThread> thread(new CThread(nullptr));
    EXPECT_EQ(RESULT_NULL_POINTER, thread->Start(nullptr));
    EXPECT_EQ(1, thread->GetReferenceCount());
    EXPECT_EQ(0, thread->Join());
}

TEST(CThread, JoinWaitsForTheBodyAndKeepsItsResult) {
    RObject<CThread> thread(new CThread(&ReturnArgument));
    int value = 0;
    ASSERT_EQ(0, thread->Start(&value));
    EXPECT_EQ(0, thread->Join());
    EXPECT_EQ(&value, thread->GetResult());
    EXPECT_EQ(0, thread->Join()); // already finished: at once
    EXPECT_EQ(&value, thread->GetResult());

    // A finished thread object starts again.
    int other = 0;
    ASSERT_EQ(0, thread->Start(&other));
    thread->Join();
    EXPECT_EQ(&other, thread->GetResult());
}

TEST(CThread, ResultCodesSurviveTheThreadResult) {
    for (int code : {RESULT_NULL_POINTER, RESULT_ERROR, 0, 1, -1, INT_MIN, INT_MAX}) {
        EXPECT_EQ(code, CThread::ConvertThreadResultToResult(CThread::ConvertResultToThreadResult(code)));
        RObject<CThread> thread(new CThread(&ReturnResultCode));
        ASSERT_EQ(0, thread->Start(&code));
        thread->Join();
        EXPECT_EQ(code, CThread::ConvertThreadResultToResult(thread->GetResult()));
    }
    // Sign-extended to pointer width.
    EXPECT_EQ(static_cast<intptr_t>(-19001),
              reinterpret_cast<intptr_t>(CThread::ConvertResultToThreadResult(RESULT_NULL_POINTER)));
}

TEST(CThread, TheRunningThreadKeepsItsObjectAlive) {
    Signal destroyed;
    Gates gates;
    {
        RObject<CThread> thread(new CWatchedThread(&WaitForRelease, &destroyed));
        ASSERT_EQ(0, thread->Start(&gates));
        gates.started.Wait();
        EXPECT_EQ(2, thread->GetReferenceCount());
    } // the owner lets go while the body runs
    EXPECT_FALSE(destroyed.IsSet());
    gates.release.Set();
    destroyed.Wait(); // ends once the body has returned
}

TEST(CThread, ManyJoinersAllSeeTheResult) {
    Gates gates;
    RObject<CThread> thread(new CThread(&WaitForRelease));
    ASSERT_EQ(0, thread->Start(&gates));
    gates.started.Wait();
    std::vector<std::thread> joiners;
    std::atomic<int> seen{0};
    for (int i = 0; i < 6; ++i)
        joiners.emplace_back([&] {
            EXPECT_EQ(0, thread->Join());
            if (thread->GetResult() == reinterpret_cast<void*>(uintptr_t{99})) ++seen;
        });
    gates.release.Set();
    for (std::thread& joiner : joiners)
        joiner.join();
    EXPECT_EQ(6, seen.load());
}

TEST(CThread, PrioritiesOnlyWhileRunning) {
    Gates gates;
    RObject<CThread> thread(new CThread(&WaitForRelease));
    int policy = -1, priority = -1;
    EXPECT_EQ(RESULT_ERROR, thread->GetPriority(policy, priority));
    EXPECT_EQ(RESULT_ERROR, thread->SetPriority(CThread::Other, 0));

    ASSERT_EQ(0, thread->Start(&gates));
    gates.started.Wait();
    ASSERT_EQ(0, thread->GetPriority(policy, priority));
    EXPECT_EQ(CThread::Other, policy);
    EXPECT_EQ(CThread::GetMinimumPriority(policy), priority);
    EXPECT_EQ(0, thread->SetPriority(policy, CThread::GetMinimumPriority(policy)));
    EXPECT_EQ(RESULT_ERROR, thread->SetPriority(12345, 0)); // no such policy
    gates.release.Set();
    thread->Join();

    EXPECT_EQ(RESULT_ERROR, thread->GetPriority(policy, priority));
    EXPECT_EQ(RESULT_ERROR, thread->SetPriority(CThread::Other, 0));
    EXPECT_EQ(sched_get_priority_min(SCHED_FIFO), CThread::GetMinimumPriority(CThread::FirstInFirstOut));
}

TEST(CThread, SetNameKeepsWhatTheSystemAllows) {
    char name[32] = {};
    RObject<CThread> thread(new CThread(&NameItself));
    ASSERT_EQ(0, thread->Start(name));
    thread->Join();
    EXPECT_STREQ("CIndexer::Index", name);
    EXPECT_EQ(0, CThread::SetName(nullptr));
}

TEST(CThread, CurrentThreadAndSleep) {
    EXPECT_TRUE(pthread_equal(pthread_self(), CThread::GetCurrentThread()));
    CThread::Sleep(1);
    CThread::Sleep(0);
    CThread::Sleep(-3);
}

TEST(CThread, ManyThreadsStartAndJoin) {
    std::vector<RObject<CThread>> threads;
    std::vector<int> values(64);
    for (int i = 0; i < 64; ++i) {
        values[i] = i;
        threads.emplace_back(new CThread(&ReturnResultCode));
        ASSERT_EQ(0, threads.back()->Start(&values[i]));
    }
    for (int i = 0; i < 64; ++i) {
        threads[i]->Join();
        EXPECT_EQ(i, CThread::ConvertThreadResultToResult(threads[i]->GetResult()));
    }
}
