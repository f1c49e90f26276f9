#include "ThreadManager.h"

#include <chrono>
#include <climits>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

namespace CSDK {

struct ThreadStruct {
    ThreadManagerPrivateData* data = nullptr;
    std::thread* thread = nullptr;
    ThreadManager::Job job = nullptr;
    void* argument = nullptr;
};

class ThreadManagerPrivateData {
public:
    explicit ThreadManagerPrivateData(ThreadManager* manager) : fManager(manager) {}
    ~ThreadManagerPrivateData();

    void addThread(ThreadManager::Job job, void* argument);
    int live() {
        std::lock_guard<std::mutex> hold(fLock);
        return static_cast<int>(fRunning.size() + fFinished.size()) + (fDeletionThread ? 1 : 0);
    }

private:
    void processThread(ThreadStruct* record);
    void removeThread(ThreadStruct* record);
    void deletionThreadHandler();

    ThreadManager* fManager;
    std::mutex fLock;
    std::condition_variable fChanged;
    std::list<ThreadStruct*> fRunning;
    std::list<ThreadStruct*> fFinished;
    bool fStopping = false;
    bool fReclaimPending = false;
    std::thread* fDeletionThread = nullptr;
};

void ThreadManagerPrivateData::addThread(ThreadManager::Job job, void* argument) {
    std::lock_guard<std::mutex> hold(fLock);
    if (fStopping) return;
    if (!fDeletionThread) fDeletionThread = new std::thread([this] { deletionThreadHandler(); });
    auto* record = new ThreadStruct{this, nullptr, job, argument};
    fRunning.push_back(record);
    try {
        record->thread = new std::thread([this, record] { processThread(record); });
    } catch (...) {
        fRunning.remove(record);
        delete record;
        throw;
    }
}

void ThreadManagerPrivateData::processThread(ThreadStruct* record) {
    record->job(record->argument);
    {
        std::lock_guard<std::mutex> hold(fLock);
        if (fStopping) return;
    }
    removeThread(record);
}

void ThreadManagerPrivateData::removeThread(ThreadStruct* record) {
    std::lock_guard<std::mutex> hold(fLock);
    if (fStopping) return;
    fRunning.remove(record);
    fFinished.push_back(record);
    fReclaimPending = true;
    fChanged.notify_one();
}

void ThreadManagerPrivateData::deletionThreadHandler() {
    std::unique_lock<std::mutex> hold(fLock);
    while (!fStopping) {
        fChanged.wait(hold, [&] { return fReclaimPending; });
        fReclaimPending = false;
        for (ThreadStruct* record : fFinished) {
            // The worker has released the lock and is returning: the join ends at once.
            if (record->thread->joinable()) record->thread->join();
            delete record->thread;
            delete record;
        }
        fFinished.clear();
    }
}

ThreadManagerPrivateData::~ThreadManagerPrivateData() {
    {
        std::lock_guard<std::mutex> hold(fLock);
        fStopping = true;
    }
    if (fDeletionThread) {
        // No job leaves the running list once stopping is set: only this thread touches it now.
        for (ThreadStruct* record : fRunning) {
            if (record->thread && record->thread->joinable()) record->thread->join();
            delete record->thread;
            delete record;
        }
        fRunning.clear();
        {
            std::lock_guard<std::mutex> hold(fLock);
            fReclaimPending = true;
            fChanged.notify_all();
        }
        fDeletionThread->join();
        delete fDeletionThread;
        fDeletionThread = nullptr;
    }
    // Records the deletion thread had no turn to reclaim.
    for (ThreadStruct* record : fFinished) {
        if (record->thread && record->thread->joinable()) record->thread->join();
        delete record->thread;
        delete record;
    }
    fFinished.clear();
}

ThreadManager::ThreadManager() : fData(new ThreadManagerPrivateData(this)) {}

ThreadManager::~ThreadManager() {
    delete fData;
}

void ThreadManager::dispatchThread(Job job, void* argument) {
    if (job) fData->addThread(job, argument);
}

int ThreadManager::liveThreadCount() const {
    return fData->live();
}

namespace {
void sleepFor(long long count, long long nanosecondsPerUnit) {
    if (count <= 0) return;
    const long long limit = LLONG_MAX / nanosecondsPerUnit;
    const long long nanoseconds = count > limit ? LLONG_MAX : count * nanosecondsPerUnit;
    std::this_thread::sleep_for(std::chrono::nanoseconds(nanoseconds));
}
} // namespace

void ThreadManager::sleep(long long seconds) {
    sleepFor(seconds, 1000000000LL);
}
void ThreadManager::millisleep(long long milliseconds) {
    sleepFor(milliseconds, 1000000LL);
}
void ThreadManager::microsleep(long long microseconds) {
    sleepFor(microseconds, 1000LL);
}

} // namespace CSDK
