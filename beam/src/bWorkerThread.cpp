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
    fPool.clear();
    delete fQueueLock;
    delete fWake;
}

bWorkerThread::work_entry* bWorkerThread::take_free_entry() {
    std::lock_guard<std::mutex> hold(fPoolLock);
    for (auto& entry : fPool)
        if (!entry->inUse) {
            entry->inUse = true;
            return entry.get();
        }
    fPool.push_back(std::make_unique<work_entry>());
    fPool.back()->inUse = true;
    return fPool.back().get();
}

void bWorkerThread::give_back(work_entry* entry) {
    std::lock_guard<std::mutex> hold(fPoolLock);
    entry->inUse = false;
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
