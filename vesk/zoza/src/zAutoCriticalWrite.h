#pragma once

#include "zCriticalRW.h"

// Holds the write lock for its scope.
class zAutoCriticalWrite {
public:
    explicit zAutoCriticalWrite(zCriticalRW* lock) : lock(lock) { lock->LockWrite(false); }
    ~zAutoCriticalWrite() { lock->UnlockWrite(); }
    zAutoCriticalWrite(const zAutoCriticalWrite&) = delete;
    zAutoCriticalWrite& operator=(const zAutoCriticalWrite&) = delete;

private:
    zCriticalRW* lock;
};
