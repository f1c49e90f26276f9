#include "zCritical_pthread.h"

// pthread_t of a living thread is never 0 on Linux, so 0 marks "no owner".
static const pthread_t kNoOwner = 0;

zCritical_pthread::zCritical_pthread(char) : zCritical(0), owner(kNoOwner), depth(0) {
    pthread_mutex_init(&mutex, nullptr);
}

zCritical_pthread::~zCritical_pthread() {
    pthread_mutex_destroy(&mutex);
}

void zCritical_pthread::Begin() {
    pthread_t self = pthread_self();
    if (pthread_equal(owner.load(std::memory_order_relaxed), self)) {
        ++depth;
        return;
    }
    pthread_mutex_lock(&mutex);
    owner.store(self, std::memory_order_relaxed);
    depth = 1;
}

void zCritical_pthread::End() {
    if (--depth == 0) {
        owner.store(kNoOwner, std::memory_order_relaxed);
        pthread_mutex_unlock(&mutex);
    }
}
