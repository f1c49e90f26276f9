#pragma once

#include "zSignal.h"

#include <pthread.h>

// Semaphore over a mutex, a condition and a counter
// (counter = waiting threads - pending signals).
class zSignal_pthread : public zSignal {
public:
    zSignal_pthread();
    ~zSignal_pthread() override;

    void Wait() override;
    int Wait(long long micros) override;
    void Signal() override;

private:
    int wait_until(const struct timespec* deadline);

    pthread_mutex_t fMutex;
    pthread_cond_t fCond;
    int fCounter;
    // Wake-ups handed out by Signal and not yet taken by a waiter; guards
    // against spurious returns of the condition wait.
    int fWakeups;
};
