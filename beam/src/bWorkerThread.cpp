#include "bWorkerThread.h"

#include "roTisk.h"
#include "zAutoCritical.h"
#include "zCritical.h"
#include "zSignal.h"
#include "zThread.h"

bWorkerThread::bWorkerThread() : fQueueLock(zCritical::Factory(0)), fWake(zSignal::Factory()) {
    fThread = zThread::Factory("worker thread", this, 0, 6);
}

bWorkerThread::~bWorkerThread() {
    StopThread();
    // Entries still queued are dropped without their callbacks.
    fQueue.clear();
    fPool.RemoveAndDeleteAll();
    delete fQueueLock;
    delete fWake;
}

bWorkerThread::work_entry* bWorkerThread::take_free_entry() {
    // Another taker may win the entry just added; then add one more.
    for (;;) {
        if (work_entry* entry = fPool.Get()) return entry;
        fPool.Add(new work_entry);
    }
}

void bWorkerThread::give_back(work_entry* entry) {
    fPool.Return(entry);
}

void bWorkerThread::QueueWork(Callback callback, void* userData, int id, bool urgent) {
    {
        zAutoCritical hold(fQueueLock);
        if (id != 0)
            for (work_entry* waiting : fQueue)
                if (waiting->id == id && waiting->callback == callback) return;
        work_entry* entry = take_free_entry();
        entry->callback = callback;
        entry->id = id;
        entry->userData = userData;
        if (urgent)
            fQueue.push_front(entry);
        else
            fQueue.push_back(entry);
    }
    fWake->Signal();
}

int bWorkerThread::Main(int, const char**) {
    roTisk::BeginThreadUsage();
    while (fRunning) {
        fWake->Wait();
        if (!fRunning) break;
        work_entry* entry = nullptr;
        {
            zAutoCritical hold(fQueueLock);
            if (!fQueue.empty()) {
                entry = fQueue.front();
                fQueue.pop_front();
            }
        }
        if (!entry) continue;
        entry->callback(entry->userData, entry->id);
        give_back(entry);
    }
    roTisk::EndThreadUsage();
    return 0;
}

void bWorkerThread::StopThread() {
    if (!fThread) return;
    fRunning = false;
    fWake->Signal();
    fThread->WaitForExit();
    delete fThread;
    fThread = nullptr;
}
