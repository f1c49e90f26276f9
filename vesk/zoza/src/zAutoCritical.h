#pragma once

#include "zCritical.h"

// Holds a critical section for its scope.
class zAutoCritical {
public:
    explicit zAutoCritical(zCritical* lock) : fLock(lock) { fLock->Begin(); }
    ~zAutoCritical() { fLock->End(); }
    zAutoCritical(const zAutoCritical&) = delete;
    zAutoCritical& operator=(const zAutoCritical&) = delete;

private:
    zCritical* fLock;
};
