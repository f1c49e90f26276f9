#pragma once

#include "zCritical.h"

#include <atomic>
#include <pthread.h>

// Re-entrancy by owner and depth over a plain (non-recursive) mutex.
class zCritical_pthread : public zCritical {
public:
    explicit zCritical_pthread(char mode);
    ~zCritical_pthread() override;

    void Begin() override;
    void End() override;

private:
    pthread_mutex_t fMutex;
    // Read without the mutex: only the thread that stored itself can see itself here.
    std::atomic<pthread_t> fOwner;
    int fDepth;
};
