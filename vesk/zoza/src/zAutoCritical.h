#pragma once

#include "zCritical.h"

// Holds a critical section for its scope.
class zAutoCritical {
public:
    explicit zAutoCritical(zCritical* lock) : lock(lock) { lock->Begin(); }
    ~zAutoCritical() { lock->End(); }
    zAutoCritical(const zAutoCritical&) = delete;
    zAutoCritical& operator=(const zAutoCritical&) = delete;

private:
    zCritical* lock;
};
