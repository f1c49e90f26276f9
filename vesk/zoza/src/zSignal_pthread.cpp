#include "zSignal_pthread.h"

#include "system/SysClock.h"

#include <errno.h>

zSignal_pthread::zSignal_pthread() : fCounter(0), fWakeups(0) {
    pthread_mutex_init(&fMutex, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&fCond, &attr);
    pthread_condattr_destroy(&attr);
}

zSignal_pthread::~zSignal_pthread() {
    pthread_cond_destroy(&fCond);
    pthread_mutex_destroy(&fMutex);
}

// Called with the mutex held. A null deadline waits without limit.
int zSignal_pthread::wait_until(const struct timespec* deadline) {
    int old = fCounter;
    fCounter = old + 1;
    if (old < 0) return 0; // a signal was pending: pass at once
    while (fWakeups == 0) {
        int rc =
            deadline ? pthread_cond_timedwait(&fCond, &fMutex, deadline) : pthread_cond_wait(&fCond, &fMutex);
        if (rc == ETIMEDOUT && fWakeups == 0) {
            fCounter -= 1; // no longer waiting
            return -1;
        }
    }
    --fWakeups;
    return 0;
}

void zSignal_pthread::Wait() {
    pthread_mutex_lock(&fMutex);
    wait_until(nullptr);
    pthread_mutex_unlock(&fMutex);
}

int zSignal_pthread::Wait(long long micros) {
    struct timespec deadline;
    hsys::MonotonicDeadline(micros, &deadline);
    pthread_mutex_lock(&fMutex);
    int result = wait_until(&deadline);
    pthread_mutex_unlock(&fMutex);
    return result;
}

void zSignal_pthread::Signal() {
    pthread_mutex_lock(&fMutex);
    int old = fCounter;
    fCounter = old - 1;
    if (old > 0) {
        ++fWakeups;
        pthread_cond_signal(&fCond);
    }
    pthread_mutex_unlock(&fMutex);
}
