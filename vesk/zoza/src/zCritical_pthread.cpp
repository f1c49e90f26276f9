#include "zCritical_pthread.h"

// No living thread has the identity 0, so 0 marks "no owner".
static const pthread_t kNoOwner = 0;

// The calling thread's identity: its thread pointer, read from the register
// without a call where the compiler offers it (unique among living threads,
// as the owner check needs), else pthread_self().
static inline pthread_t self_id() {
#if defined(__x86_64__) || defined(__aarch64__)
    return reinterpret_cast<pthread_t>(__builtin_thread_pointer());
#else
    return pthread_self();
#endif
}

zCritical_pthread::zCritical_pthread(char) : zCritical(0), fOwner(kNoOwner), fDepth(0) {
    pthread_mutex_init(&fMutex, nullptr);
}

zCritical_pthread::~zCritical_pthread() {
    pthread_mutex_destroy(&fMutex);
}

void zCritical_pthread::Begin() {
    const pthread_t self = self_id();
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
