#pragma once

#include "zThreadMain.h"

#include <atomic>
#include <vector>

class zCritical;
class zSignal;
class zThread;

// A second thread of a render session: a first-in, first-out queue of
// (function, data) items run one at a time, with a count of completions the
// producer waits for. One producer only (the session's thread).
class roCueThread : public zThreadMain {
public:
    typedef void (*WorkFunction)(void* data);

    // priority on the core library's scale 1..6; 0 means 6.
    explicit roCueThread(int priority);
    ~roCueThread() override;
    roCueThread(const roCueThread&) = delete;
    roCueThread& operator=(const roCueThread&) = delete;

    // The item's sequence number (1, 2, 3 ... over the thread's life); 0 and
    // nothing queued when there is no thread.
    int QueueWork(WorkFunction function, void* data);
    // Returns when every item queued since the last call has run.
    void AwaitAllCompletion();
    int Main(int argc, char const** argv) override;

    int Priority() const { return m_priority; }
    bool IsRunning() const { return m_running; }

private:
    struct Entry {
        WorkFunction function = nullptr;
        void* data = nullptr;
        int sequence = 0;
        Entry* next = nullptr;
    };

    Entry* take_free_entry();

    std::atomic<bool> m_running{true};
    int m_priority;
    zThread* m_thread = nullptr;
    zCritical* m_lock;
    zSignal* m_workSignal;
    zSignal* m_doneSignal;
    // Every entry ever made (owned) and those not in use; the pool only grows
    // when more items are in flight than ever before.
    std::vector<Entry*> m_entries;
    std::vector<Entry*> m_free;
    Entry* m_head = nullptr;
    Entry* m_tail = nullptr;
    int m_sequence = 1;
    std::atomic<int> m_pending{0};
};
