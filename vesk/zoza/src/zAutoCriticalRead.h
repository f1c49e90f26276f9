#pragma once

#include "zCriticalRW.h"

// Holds a read lock for its scope.
class zAutoCriticalRead {
public:
    explicit zAutoCriticalRead(zCriticalRW* lock) : lock(lock) { lock->LockRead(false); }
    ~zAutoCriticalRead() { lock->UnlockRead(); }
    zAutoCriticalRead(const zAutoCriticalRead&) = delete;
    zAutoCriticalRead& operator=(const zAutoCriticalRead&) = delete;

private:
    zCriticalRW* lock;
};
