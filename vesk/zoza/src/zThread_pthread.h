#pragma once

#include "zThread.h"

#include <memory>
#include <pthread.h>

class zSignal;

// The thread implementation over POSIX threads.
class zThread_pthread : public zThread {
public:
    zThread_pthread(char const* name, zThreadMain* main, char flags, char priority, zSignal* startSignal);
    ~zThread_pthread() override;

    int ThreadID() override;
    int WaitForExit() override;

    // Creates the system thread. False when none could be made; then a
    // self-deleting object has already deleted itself (and its main with flag 1).
    bool Start();

    // What the new thread needs; shared so that the owner may delete the
    // object without waiting and the thread still finds its data.
    struct Launch;

private:
    static void* entry(void* arg);

    pthread_t fHandle;
    bool fJoinable;
    int fThreadID;
    char fPriority;
    zSignal* fStartSignal;
    std::shared_ptr<Launch> fLaunch;
};
