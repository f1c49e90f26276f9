#pragma once

// Fire-and-forget jobs, one thread each. Finished threads are joined by a deletion thread of the
// manager's own, so no caller ever waits for a job; destroying the manager waits for the jobs still
// running. Never destroy a manager from one of its own jobs.

namespace CSDK {

class ThreadManagerPrivateData;

class ThreadManager {
public:
    typedef void (*Job)(void* argument);

    ThreadManager();
    ~ThreadManager();
    ThreadManager(const ThreadManager&) = delete;
    ThreadManager& operator=(const ThreadManager&) = delete;

    // Runs the job on a new thread; dropped (never run) once destruction has begun.
    void dispatchThread(Job job, void* argument);

    // Sleep the calling thread; nothing for 0 or less, clamped instead of overflowing.
    static void sleep(long long seconds);
    static void millisleep(long long milliseconds);
    static void microsleep(long long microseconds);

    // Threads started and not yet reclaimed (for tests).
    int liveThreadCount() const;

private:
    ThreadManagerPrivateData* fData;
};

} // namespace CSDK
