#pragma once

#include "CObject.h"

#include <pthread.h>
#include <sched.h>

namespace Orvelle::Kiv {

// Worker thread over POSIX threads. Its monitor doubles as the join condition:
// the body's return is announced on it and Join waits on it.
class CThread : public CObject {
public:
    using Function = void* (*)(void*);

    enum Policy : int { Other = SCHED_OTHER, FirstInFirstOut = SCHED_FIFO, RoundRobin = SCHED_RR };

    explicit CThread(Function function);
    ~CThread() override;

    // Runs the function with the argument on a new thread, which holds a
    // reference to this object until the function has returned.
    int Start(void* argument);
    // Waits until the function has returned; always 0.
    int Join();
    void* GetResult();

    int GetPriority(int& policy, int& priority);
    int SetPriority(int policy, int priority);

    static int GetMinimumPriority(int policy);
    static void Sleep(int milliseconds);
    // Names the calling thread (the system keeps the first 15 characters).
    static int SetName(const char* name);
    static pthread_t GetCurrentThread();
    static void* ConvertResultToThreadResult(int result);
    static int ConvertThreadResultToResult(void* result);

private:
    static void* Execute(void* object);

    bool IsRunning() const { return thread != pthread_t{}; }

    Function function;
    void* argument = nullptr;
    void* result = nullptr;
    pthread_t thread{};
};

} // namespace Orvelle::Kiv
