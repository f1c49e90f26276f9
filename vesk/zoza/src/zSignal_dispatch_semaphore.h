#pragma once

#include "zSignal.h"

#include <pthread.h>

// The semaphore the factory makes: a plain count guarded by a mutex, waited on
// with a condition on the monotonic clock so a change of the wall clock never
// stretches or cuts a timed wait.
class zSignal_dispatch_semaphore : public zSignal {
public:
    zSignal_dispatch_semaphore();
    ~zSignal_dispatch_semaphore() override;

    void Wait() override;
    int Wait(long long micros) override;
    void Signal() override;

private:
    pthread_mutex_t fMutex;
    pthread_cond_t fCond;
    long long fCount;
};
