#include "zSignal_dispatch_semaphore.h"

#include "system/SysClock.h"

#include <errno.h>

zSignal_dispatch_semaphore::zSignal_dispatch_semaphore() : count(0) {
    pthread_mutex_init(&mutex, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&cond, &attr);
    pthread_condattr_destroy(&attr);
}

zSignal_dispatch_semaphore::~zSignal_dispatch_semaphore() {
    pthread_cond_destroy(&cond);
    pthread_mutex_destroy(&mutex);
}

void zSignal_dispatch_semaphore::Wait() {
    pthread_mutex_lock(&mutex);
    while (count == 0)
        pthread_cond_wait(&cond, &mutex);
    --count;
    pthread_mutex_unlock(&mutex);
}

int zSignal_dispatch_semaphore::Wait(long long micros) {
    struct timespec deadline;
    hsys::MonotonicDeadline(micros, &deadline);
    int result = 0;
    pthread_mutex_lock(&mutex);
    while (count == 0) {
        if (pthread_cond_timedwait(&cond, &mutex, &deadline) == ETIMEDOUT) {
            // A signal that arrived together with the time-out still counts.
            if (count == 0) result = -1;
            break;
        }
    }
    if (result == 0) --count;
    pthread_mutex_unlock(&mutex);
    return result;
}

void zSignal_dispatch_semaphore::Signal() {
    pthread_mutex_lock(&mutex);
    ++count;
    pthread_cond_signal(&cond);
    pthread_mutex_unlock(&mutex);
}
