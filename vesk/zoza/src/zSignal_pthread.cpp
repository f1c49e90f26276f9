#include "zSignal_pthread.h"

#include "system/SysClock.h"

#include <errno.h>

zSignal_pthread::zSignal_pthread() : counter(0), wakeups(0) {
    pthread_mutex_init(&mutex, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&cond, &attr);
    pthread_condattr_destroy(&attr);
}

zSignal_pthread::~zSignal_pthread() {
    pthread_cond_destroy(&cond);
    pthread_mutex_destroy(&mutex);
}

// Called with the mutex held. A null deadline waits without limit.
int zSignal_pthread::wait_until(const struct timespec* deadline) {
    int old = counter;
    counter = old + 1;
    if (old < 0) return 0; // a signal was pending: pass at once
    while (wakeups == 0) {
        int rc =
            deadline ? pthread_cond_timedwait(&cond, &mutex, deadline) : pthread_cond_wait(&cond, &mutex);
        if (rc == ETIMEDOUT && wakeups == 0) {
            counter -= 1; // no longer waiting
            return -1;
        }
    }
    --wakeups;
    return 0;
}

void zSignal_pthread::Wait() {
    pthread_mutex_lock(&mutex);
    wait_until(nullptr);
    pthread_mutex_unlock(&mutex);
}

int zSignal_pthread::Wait(long long micros) {
    struct timespec deadline;
    hsys::MonotonicDeadline(micros, &deadline);
    pthread_mutex_lock(&mutex);
    int result = wait_until(&deadline);
    pthread_mutex_unlock(&mutex);
    return result;
}

void zSignal_pthread::Signal() {
    pthread_mutex_lock(&mutex);
    int old = counter;
    counter = old - 1;
    if (old > 0) {
        ++wakeups;
        pthread_cond_signal(&cond);
    }
    pthread_mutex_unlock(&mutex);
}
