#include "zSignal_dispatch_semaphore.h"

#include "system/SysClock.h"

#include <errno.h>

zSignal_dispatch_semaphore::zSignal_dispatch_semaphore() : fCount(0) {
    pthread_mutex_init(&fMutex, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&fCond, &attr);
    pthread_condattr_destroy(&attr);
}

zSignal_dispatch_semaphore::~zSignal_dispatch_semaphore() {
    pthread_cond_destroy(&fCond);
    pthread_mutex_destroy(&fMutex);
}

void zSignal_dispatch_semaphore::Wait() {
    pthread_mutex_lock(&fMutex);
    while (fCount == 0)
        pthread_cond_wait(&fCond, &fMutex);
    --fCount;
    pthread_mutex_unlock(&fMutex);
}

int zSignal_dispatch_semaphore::Wait(long long micros) {
    struct timespec deadline;
    hsys::MonotonicDeadline(micros, &deadline);
    int result = 0;
    pthread_mutex_lock(&fMutex);
    while (fCount == 0) {
        if (pthread_cond_timedwait(&fCond, &fMutex, &deadline) == ETIMEDOUT) {
            // A signal that arrived together with the time-out still counts.
            if (fCount == 0) result = -1;
            break;
        }
    }
    if (result == 0) --fCount;
    pthread_mutex_unlock(&fMutex);
    return result;
}

void zSignal_dispatch_semaphore::Signal() {
    pthread_mutex_lock(&fMutex);
    ++fCount;
    pthread_cond_signal(&fCond);
    pthread_mutex_unlock(&fMutex);
}
