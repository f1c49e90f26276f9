#pragma once

#include <atomic>

class zSignal;

// Reader/writer lock with writer preference: re-entrant readers, a re-entrant
// writer that may also read, new readers queued behind a waiting writer, and
// no upgrade from read to write (a reader asking to write waits for itself).
//
// State word: bits 0-14 active readers, 15-22 waiting writers, 23-30 waiting
// readers, bit 31 write-held. A woken thread never competes again: the lock is
// handed to it by the thread that wakes it.
class zCriticalRW {
public:
    zCriticalRW();
    // The given semaphores replace the lock's own; the lock owns them.
    zCriticalRW(zSignal* writerSignal, zSignal* readerSignal);
    ~zCriticalRW();
    zCriticalRW(const zCriticalRW&) = delete;
    zCriticalRW& operator=(const zCriticalRW&) = delete;

    // With `tryOnly` the call returns -1 at once instead of waiting; 0 when held.
    int LockRead(bool tryOnly);
    int LockWrite(bool tryOnly);
    void UnlockRead();
    void UnlockWrite();

    int ReaderCount();
    int WriterCount();
    void DebugPrintState() {}
    void DebugThisLocker(bool) {}

    // Lock-number pool and read-count slot; also made on first use when the
    // module boot has not run. Shutdown keeps the pool while any lock lives,
    // so a lock's number stays unique in the process across boots.
    static void Startup();
    static void Shutdown();

private:
    int read_count();
    void set_read_count(int value);

    zSignal* fReaderSignal;
    zSignal* fWriterSignal;
    std::atomic<unsigned> fState;
    std::atomic<int> fWriter; // thread id of the write holder, 0 for none
    int fWriterDepth;
    int fLockNumber;
};

#include "zAutoCriticalRead.h"
#include "zAutoCriticalWrite.h"
