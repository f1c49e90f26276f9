#pragma once

#include "zCriticalRW.h"

// Holds the write lock for its scope.
class zAutoCriticalWrite {
public:
    explicit zAutoCriticalWrite(zCriticalRW* lock) : fLock(lock) { fLock->LockWrite(false); }
    ~zAutoCriticalWrite() { fLock->UnlockWrite(); }
    zAutoCriticalWrite(const zAutoCriticalWrite&) = delete;
    zAutoCriticalWrite& operator=(const zAutoCriticalWrite&) = delete;

private:
    zCriticalRW* fLock;
};
