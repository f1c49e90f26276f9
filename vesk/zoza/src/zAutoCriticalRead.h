#pragma once

#include "zCriticalRW.h"

// Holds a read lock for its scope.
class zAutoCriticalRead {
public:
    explicit zAutoCriticalRead(zCriticalRW* lock) : fLock(lock) { fLock->LockRead(false); }
    ~zAutoCriticalRead() { fLock->UnlockRead(); }
    zAutoCriticalRead(const zAutoCriticalRead&) = delete;
    zAutoCriticalRead& operator=(const zAutoCriticalRead&) = delete;

private:
    zCriticalRW* fLock;
};
