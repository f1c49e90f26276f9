#include "zCritical_pthread.h"

// pthread_t of a living thread is never 0 on Linux, so 0 marks "no owner".
static const pthread_t kNoOwner = 0;

zCritical_pthread::zCritical_pthread(char) : zCritical(0), fOwner(kNoOwner), fDepth(0) {
    pthread_mutex_init(&fMutex, nullptr);
}

zCritical_pthread::~zCritical_pthread() {
    pthread_mutex_destroy(&fMutex);
}

void zCritical_pthread::Begin() {
    pthread_t self = pthread_self();
    if (pthread_equal(fOwner.load(std::memory_order_relaxed), self)) {
        ++fDepth;
        return;
    }
    pthread_mutex_lock(&fMutex);
    fOwner.store(self, std::memory_order_relaxed);
    fDepth = 1;
}

void zCritical_pthread::End() {
    if (--fDepth == 0) {
        fOwner.store(kNoOwner, std::memory_order_relaxed);
        pthread_mutex_unlock(&fMutex);
    }
}
