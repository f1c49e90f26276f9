// The document worker: queue order, urgent work, merging and stopping.
#include <gtest/gtest.h>

#include "bWorkerThread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

// What ran, in order; a gate holds the worker inside the first callback so the
// rest of the queue is built while it waits.
struct Journal {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> ran;
    bool open = false;
    bool held = false;

    void add(const std::string& what) {
        std::lock_guard<std::mutex> hold(lock);
        ran.push_back(what);
        changed.notify_all();
    }
    bool wait_for(size_t count) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(30), [&] { return ran.size() >= count; });
    }
    void release() {
        std::lock_guard<std::mutex> hold(lock);
        open = true;
        changed.notify_all();
    }
};

Journal* gJournal = nullptr;

void gate(void*, int) {
    std::unique_lock<std::mutex> hold(gJournal->lock);
    gJournal->held = true;
    gJournal->changed.notify_all();
    gJournal->changed.wait_for(hold, std::chrono::seconds(30), [] { return gJournal->open; });
}

void record(void* data, int id) {
    gJournal->add(std::string(static_cast<const char*>(data)) + ":" + std::to_string(id));
}
void other(void* data, int id) {
    gJournal->add(std::string("other ") + static_cast<const char*>(data) + ":" + std::to_string(id));
}

class bWorkerThreadTest : public testing::Test {
protected:
    void SetUp() override { gJournal = &journal; }
    void TearDown() override { gJournal = nullptr; }
    // Holds the worker in the gate until release.
    void hold(bWorkerThread& worker) {
        worker.QueueWork(gate, nullptr, 0, false);
        std::unique_lock<std::mutex> wait(journal.lock);
        ASSERT_TRUE(journal.changed.wait_for(wait, std::chrono::seconds(30), [&] { return journal.held; }));
    }
    Journal journal;
};

TEST_F(bWorkerThreadTest, RunsInQueueOrderWithUrgentWorkFirstAndMerging) {
    bWorkerThread worker;
    hold(worker);
    char a[] = "a", b[] = "b", c[] = "c", d[] = "d", e[] = "e", f[] = "f", g[] = "g";
    worker.QueueWork(record, a, 0, false);
    worker.QueueWork(record, b, 0, false); // id 0: never merged
    worker.QueueWork(record, c, 7, false);
    worker.QueueWork(record, d, 7, false); // merged into c
    worker.QueueWork(other, e, 7, false);  // same id, other callback: kept
    worker.QueueWork(record, f, 0, true);
    worker.QueueWork(record, g, 0, true); // the latest urgent request runs first
    journal.release();
    ASSERT_TRUE(journal.wait_for(6));
    worker.StopThread();
    EXPECT_EQ(journal.ran, (std::vector<std::string>{"g:0", "f:0", "a:0", "b:0", "c:7", "other e:7"}));
}

TEST_F(bWorkerThreadTest, MergedWorkQueuesAgainOnceItRan) {
    bWorkerThread worker;
    char a[] = "a", b[] = "b";
    worker.QueueWork(record, a, 3, false);
    ASSERT_TRUE(journal.wait_for(1));
    worker.QueueWork(record, b, 3, false);
    ASSERT_TRUE(journal.wait_for(2));
    EXPECT_EQ(journal.ran, (std::vector<std::string>{"a:3", "b:3"}));
}

TEST_F(bWorkerThreadTest, WorkQueuedAfterStopNeverRuns) {
    char a[] = "a", late[] = "late";
    {
        bWorkerThread worker;
        worker.QueueWork(record, a, 0, false);
        ASSERT_TRUE(journal.wait_for(1));
        worker.StopThread();
        worker.StopThread(); // harmless
        worker.QueueWork(record, late, 0, true);
        worker.QueueWork(record, late, 5, false);
    } // destroyed with two entries queued: dropped, never called
    EXPECT_EQ(journal.ran, std::vector<std::string>{"a:0"});
}

TEST_F(bWorkerThreadTest, CallbackMayQueueMoreWork) {
    bWorkerThread worker;
    static bWorkerThread* sWorker;
    sWorker = &worker;
    static char second[] = "second";
    auto first = [](void*, int) {
        gJournal->add("first:0");
        sWorker->QueueWork(record, second, 0, false);
    };
    worker.QueueWork(first, nullptr, 0, false);
    ASSERT_TRUE(journal.wait_for(2));
    EXPECT_EQ(journal.ran, (std::vector<std::string>{"first:0", "second:0"}));
}

} // namespace
