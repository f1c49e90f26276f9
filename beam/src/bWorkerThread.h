#pragma once

#include "zPool.h"
#include "zThreadMain.h"

#include <atomic>
#include <deque>

class zCritical;
class zSignal;
class zThread;

// The background worker of one open document: one thread ("worker thread")
// running queued callbacks one at a time in queue order. A request whose
// callback and non-zero id are already waiting is merged into that one.
class bWorkerThread : public zThreadMain {
public:
    typedef void (*Callback)(void* userData, int id);

    struct work_entry {
        Callback callback = nullptr;
        int id = 0;
        void* userData = nullptr;
    };

    bWorkerThread();
    ~bWorkerThread() override;
    bWorkerThread(const bWorkerThread&) = delete;
    bWorkerThread& operator=(const bWorkerThread&) = delete;

    // Callable from any thread, a callback on the worker included. Urgent work
    // goes to the front of the queue.
    void QueueWork(Callback callback, void* userData, int id, bool urgent);
    // Stops the thread and waits for it; a callback that runs finishes first.
    // Work still queued (or queued later) never runs.
    void StopThread();
    int Main(int, const char**) override;

private:
    work_entry* take_free_entry();
    void give_back(work_entry* entry);

    zThread* fThread = nullptr;
    std::atomic<bool> fRunning{true};
    // Entries are recycled; the pool only grows.
    zPool<work_entry> fPool;
    std::deque<work_entry*> fQueue;
    zCritical* fQueueLock;
    zSignal* fWake;
};
