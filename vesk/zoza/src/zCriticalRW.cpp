#include "zCriticalRW.h"

#include "zPackedUniqueID.h"
#include "zSignal.h"
#include "zThread.h"

#include <mutex>

namespace {

const unsigned kActiveMask = 0x00007FFFu;
const unsigned kWaitingWriterOne = 1u << 15;
const unsigned kWaitingWriterMask = 0xFFu << 15;
const unsigned kWaitingReaderShift = 23;
const unsigned kWaitingReaderOne = 1u << kWaitingReaderShift;
const unsigned kWaitingReaderMask = 0xFFu << kWaitingReaderShift;
const unsigned kWriteHeld = 1u << 31;

// Lock numbers index the per-thread read counts.
zPackedUniqueID* g_lockNumbers = nullptr;
std::atomic<int> g_readCountSlot{-1};

std::mutex& boot_mutex() {
    static std::mutex m;
    return m;
}

void startup_locked() {
    if (!g_lockNumbers) g_lockNumbers = new zPackedUniqueID(256);
    if (g_readCountSlot.load() < 0) g_readCountSlot.store(zThread::TLS_ReserveInt32ArraySlot());
}

int borrow_lock_number() {
    std::lock_guard<std::mutex> hold(boot_mutex());
    startup_locked();
    return g_lockNumbers->BorrowID();
}

void return_lock_number(int number) {
    std::lock_guard<std::mutex> hold(boot_mutex());
    if (g_lockNumbers) g_lockNumbers->ReturnID(number);
}

// Reserved before the first lock exists; -1 when the typed slots ran out.
int read_count_slot() {
    return g_readCountSlot.load(std::memory_order_acquire);
}

} // namespace

void zCriticalRW::Startup() {
    std::lock_guard<std::mutex> hold(boot_mutex());
    startup_locked();
}

void zCriticalRW::Shutdown() {
    std::lock_guard<std::mutex> hold(boot_mutex());
    // Locks made before may outlive the boot (the observer lookup's lives as
    // long as the process). A new pool would hand their numbers out again, and
    // two live locks would share one per-thread read count.
    if (g_lockNumbers && g_lockNumbers->CurrentCount() == 0) {
        delete g_lockNumbers;
        g_lockNumbers = nullptr;
    }
}

zCriticalRW::zCriticalRW()
    : fReaderSignal(zSignal::Factory()), fWriterSignal(zSignal::Factory()), fState(0), fWriter(0),
      fWriterDepth(0), fLockNumber(borrow_lock_number()) {}

zCriticalRW::zCriticalRW(zSignal* writerSignal, zSignal* readerSignal) : zCriticalRW() {
    delete fWriterSignal;
    delete fReaderSignal;
    fWriterSignal = writerSignal;
    fReaderSignal = readerSignal;
}

zCriticalRW::~zCriticalRW() {
    delete fReaderSignal;
    delete fWriterSignal;
    return_lock_number(fLockNumber);
}

int zCriticalRW::read_count() {
    int* counts;
    int length;
    if (zThread::TLS_GetInt32Array(read_count_slot(), &counts, &length, fLockNumber + 1) != 0 ||
        length <= fLockNumber)
        return 0;
    return counts[fLockNumber];
}

void zCriticalRW::set_read_count(int value) {
    int key = read_count_slot();
    int* counts;
    int length;
    if (zThread::TLS_GetInt32Array(key, &counts, &length, fLockNumber + 1) != 0 || length <= fLockNumber)
        return;
    counts[fLockNumber] = value;
    if (value != 0 || zThread::TLS_IsManagedThread()) return;
    // A thread we did not make never runs the thread-end clean-up: free the
    // array as soon as it holds no read lock at all.
    for (int i = 0; i < length; ++i)
        if (counts[i] != 0) return;
    zThread::TLS_FreeInt32Array(key);
}

int zCriticalRW::LockRead(bool tryOnly) {
    int self = zThread::CurrentThreadID();
    if (fWriter.load(std::memory_order_relaxed) == self) {
        ++fWriterDepth;
        return 0;
    }
    int nested = read_count();
    if (nested != 0) {
        // A nested read never waits, even while writers wait.
        set_read_count(nested + 1);
        return 0;
    }
    unsigned s = 0;
    if (fState.compare_exchange_strong(s, 1u)) {
        set_read_count(1);
        return 0;
    }
    s = fState.load();
    for (;;) {
        if ((s & kWriteHeld) || (s & kWaitingWriterMask)) {
            if (tryOnly) return -1;
            if (fState.compare_exchange_weak(s, s + kWaitingReaderOne)) {
                // The waker has already counted us among the active readers.
                fReaderSignal->Wait();
                set_read_count(1);
                return 0;
            }
        } else if (fState.compare_exchange_weak(s, s + 1)) {
            set_read_count(1);
            return 0;
        }
    }
}

int zCriticalRW::LockWrite(bool tryOnly) {
    int self = zThread::CurrentThreadID();
    if (fWriter.load(std::memory_order_relaxed) == self) {
        ++fWriterDepth;
        return 0;
    }
    unsigned s = 0;
    if (fState.compare_exchange_strong(s, kWriteHeld)) {
        fWriter.store(self, std::memory_order_relaxed);
        return 0;
    }
    s = fState.load();
    for (;;) {
        if ((s & kActiveMask) || (s & kWriteHeld)) {
            if (tryOnly) return -1;
            if (fState.compare_exchange_weak(s, s + kWaitingWriterOne)) {
                // Handed over with the write bit already set.
                fWriterSignal->Wait();
                fWriter.store(self, std::memory_order_relaxed);
                return 0;
            }
        } else if (fState.compare_exchange_weak(s, s | kWriteHeld)) {
            fWriter.store(self, std::memory_order_relaxed);
            return 0;
        }
    }
}

void zCriticalRW::UnlockRead() {
    if (fWriter.load(std::memory_order_relaxed) == zThread::CurrentThreadID()) {
        --fWriterDepth;
        return;
    }
    int count = read_count() - 1;
    set_read_count(count < 0 ? 0 : count);
    if (count > 0) return;
    unsigned s = fState.load();
    for (;;) {
        unsigned active = s & kActiveMask;
        unsigned waitingReaders = (s & kWaitingReaderMask) >> kWaitingReaderShift;
        if (active >= 2) {
            if (fState.compare_exchange_weak(s, s - 1)) return;
        } else if (s & kWaitingWriterMask) {
            // The last reader out hands the lock to one writer.
            unsigned next = ((s & ~kActiveMask) - kWaitingWriterOne) | kWriteHeld;
            if (fState.compare_exchange_weak(s, next)) {
                fWriterSignal->Signal();
                return;
            }
        } else if (waitingReaders > 0) {
            unsigned next = (s & ~(kActiveMask | kWaitingReaderMask)) | waitingReaders;
            if (fState.compare_exchange_weak(s, next)) {
                for (unsigned i = 0; i < waitingReaders; ++i)
                    fReaderSignal->Signal();
                return;
            }
        } else if (fState.compare_exchange_weak(s, s - (active ? 1 : 0))) {
            return;
        }
    }
}

void zCriticalRW::UnlockWrite() {
    if (fWriterDepth > 0) {
        --fWriterDepth;
        return;
    }
    fWriter.store(0, std::memory_order_relaxed);
    unsigned s = fState.load();
    for (;;) {
        unsigned waitingReaders = (s & kWaitingReaderMask) >> kWaitingReaderShift;
        if (waitingReaders > 0) {
            // Every reader that waited enters together, even when writers wait too.
            unsigned next = ((s & ~(kWaitingReaderMask | kWriteHeld)) + waitingReaders);
            if (fState.compare_exchange_weak(s, next)) {
                for (unsigned i = 0; i < waitingReaders; ++i)
                    fReaderSignal->Signal();
                return;
            }
        } else if (s & kWaitingWriterMask) {
            if (fState.compare_exchange_weak(s, s - kWaitingWriterOne)) {
                fWriterSignal->Signal();
                return;
            }
        } else if (fState.compare_exchange_weak(s, s & ~kWriteHeld)) {
            return;
        }
    }
}

int zCriticalRW::ReaderCount() {
    return static_cast<int>(fState.load() & kActiveMask);
}

int zCriticalRW::WriterCount() {
    return static_cast<int>(fState.load() >> 31);
}
