#pragma once

#include <memory>

#include "moAlignedBlock.h"

class zCritical;
class zSignal;

// Carries time-stamped data from a producer that writes blocks to real-time
// readers that ask for any time range. Two fixed halves are written in turn;
// each knows the time range it covers. Times are doubles in the caller's unit,
// and every call says how many bytes one unit takes.
class moRTBuffer {
public:
    // Read results besides 0.
    static constexpr int kDataPending = -2;  // start held, end not covered yet
    static constexpr int kNoData = -3;       // start in neither half
    static constexpr int kDataSkip = -4;     // range crosses a jump of at least its length
    static constexpr int kReadIsLate = -5;   // start before half A: overwritten
    static constexpr int kPastWritten = -29; // the range runs past the bytes written
    static constexpr int kErrBadArgument = -22;
    static constexpr int kErrNoMemory = -1024;

    moRTBuffer();
    ~moRTBuffer();
    moRTBuffer(const moRTBuffer&) = delete;
    moRTBuffer& operator=(const moRTBuffer&) = delete;

    // Both halves of capacity bytes, zero-filled and empty; A current.
    // 0, or -1024 when the memory cannot be had.
    int Initalize(unsigned capacity);

    // Appends length bytes covering [start, start + duration). 0 when
    // written; -22 (nothing changes) when not initialised, without data, or
    // when the block is larger than a half, which could never hold it.
    int WriteToBuffer(const void* data, unsigned length, long long, long long, double start, double duration,
                      unsigned bytesPerUnit);
    // Copies length bytes for [start, start + duration) into destination;
    // 0 or one of the codes above. On failure destination is untouched.
    int ReadFromBuffer(void* destination, unsigned length, long long, double start, double duration,
                       unsigned bytesPerUnit);
    // As ReadFromBuffer, but waits up to timeout microseconds for writes
    // while the answer is -2 or -3.
    int ReadFromBufferWithTimeout(void* destination, unsigned length, long long value, double start,
                                  double duration, unsigned bytesPerUnit, long long timeoutMicros);
    // Empties both halves and makes A current.
    void Reset();

    // The name of a read result for -5 to -2, "dunno" otherwise.
    static const char* ErrorString(int code);
    void Print() const {}

    // Inspection, for diagnostics and tests (taken under the lock).
    unsigned Capacity() const { return fCapacity; }
    // 0 for half A, 1 for half B; -1 before Initalize.
    int CurrentHalf();
    bool HalfState(int half, double& start, double& end, unsigned& fill);
    unsigned WaitingReaders();

private:
    struct half {
        moAlignedBlock data;
        unsigned fill = 0;
        double start = -1.0;
        double end = -1.0;

        void empty();
        bool holds_start(double t) const { return start <= t && t < end; }
        bool holds_end(double t) const { return start <= t && t <= end; }
    };

    void switch_halves(double t);
    void fill_gap(double gapUnits, unsigned bytesPerUnit, double t);
    int read_locked(void* destination, unsigned length, double start, double duration, unsigned bytesPerUnit);

    std::unique_ptr<zCritical> fLock;
    std::unique_ptr<zSignal> fDataSignal;
    half fA;
    half fB;
    half* fCurrent = nullptr;
    unsigned fCapacity = 0;
    unsigned fWaitingReaders = 0;
};
