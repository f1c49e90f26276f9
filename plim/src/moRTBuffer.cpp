#include "moRTBuffer.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "zAutoCritical.h"
#include "zCritical.h"
#include "zSignal.h"

namespace {

long long micros_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace

void moRTBuffer::half::empty() {
    fill = 0;
    start = -1.0;
    end = -1.0;
}

moRTBuffer::moRTBuffer() : fLock(zCritical::Factory(0)), fDataSignal(zSignal::Factory()) {}

moRTBuffer::~moRTBuffer() = default;

int moRTBuffer::Initalize(unsigned capacity) {
    zAutoCritical hold(fLock.get());
    half* halves[2] = {&fA, &fB};
    moAlignedBlock blocks[2];
    for (auto& block : blocks) {
        block = moAllocateAligned(capacity, true);
        if (!block) return kErrNoMemory;
    }
    for (int i = 0; i < 2; ++i) {
        halves[i]->data = std::move(blocks[i]);
        halves[i]->empty();
    }
    fCapacity = capacity;
    fCurrent = &fA;
    return 0;
}

void moRTBuffer::Reset() {
    zAutoCritical hold(fLock.get());
    if (!fCurrent) return;
    fCurrent = &fA;
    fA.empty();
    fB.empty();
}

void moRTBuffer::switch_halves(double t) {
    fCurrent = fCurrent == &fA ? &fB : &fA;
    fCurrent->fill = 0;
    fCurrent->start = t;
    fCurrent->end = t;
}

void moRTBuffer::fill_gap(double gapUnits, unsigned bytesPerUnit, double t) {
    // In doubles: a wild time must not wrap the byte count.
    double gapBytes = gapUnits * bytesPerUnit;
    if (!(gapBytes > 0.0)) return;
    half& cur = *fCurrent;
    if (gapBytes > static_cast<double>(fCapacity - cur.fill)) {
        switch_halves(t);
        return;
    }
    unsigned gap = static_cast<unsigned>(gapBytes);
    unsigned char* at = cur.data.get() + cur.fill;
    if (gap <= bytesPerUnit && cur.fill >= gap)
        std::memcpy(at, at - gap, gap); // a missing unit repeats the last one
    else
        std::memset(at, 0, gap);
    cur.fill += gap;
}

int moRTBuffer::WriteToBuffer(const void* data, unsigned length, long long, long long, double start,
                              double duration, unsigned bytesPerUnit) {
    zAutoCritical hold(fLock.get());
    // A block larger than a half could never be stored whole: refuse it
    // rather than write past the half.
    if (!fCurrent || (length > 0 && !data) || length > fCapacity) return kErrBadArgument;

    const double t = start;
    half* cur = fCurrent;
    if (cur->start < 0.0) cur->start = t;
    if (cur->end >= 0.0) {
        if (t > cur->end) {
            fill_gap(std::trunc(t - cur->end), bytesPerUnit, t);
        } else if (t < cur->end && t >= cur->start) {
            // Overlap: the new data overwrites the tail written before.
            double drop = std::trunc(cur->end - t) * bytesPerUnit;
            cur->fill = drop >= static_cast<double>(cur->fill) ? 0 : cur->fill - static_cast<unsigned>(drop);
        } else if (t < cur->start) {
            cur->start = t;
            cur->fill = 0;
        }
    }

    if (fCapacity - fCurrent->fill < length) switch_halves(t);
    cur = fCurrent;
    if (length > 0) std::memcpy(cur->data.get() + cur->fill, data, length);
    cur->fill += length;
    cur->end = t + duration;

    if (fWaitingReaders > 0) {
        fDataSignal->Signal();
        --fWaitingReaders;
    }
    return 0;
}

int moRTBuffer::read_locked(void* destination, unsigned length, double start, double duration,
                            unsigned bytesPerUnit) {
    if (!fCurrent) return kNoData;
    const double t = start;
    const double e = t + duration;

    half* first = nullptr;
    half* second = nullptr;
    if (fA.holds_start(t)) {
        first = &fA;
        second = fA.holds_end(e) ? &fA : fB.holds_end(e) ? &fB : nullptr;
    } else if (fB.holds_start(t)) {
        first = &fB;
        second = fB.holds_end(e) ? &fB : fA.holds_end(e) ? &fA : nullptr;
    } else {
        return (t < fA.start && fB.start != 0.0) ? kReadIsLate : kNoData;
    }
    if (!second) return kDataPending;

    // Offsets in doubles first: a time far from the half's start must not
    // wrap into an offset inside it.
    double offsetBytes = std::trunc(t - first->start) * bytesPerUnit;
    if (!(offsetBytes <= static_cast<double>(first->fill))) return kPastWritten;
    const unsigned offset = static_cast<unsigned>(offsetBytes);
    const unsigned available = first->fill - offset;

    if (second != first) {
        double jump = second->start - first->end;
        if (jump * bytesPerUnit >= static_cast<double>(length)) return kDataSkip;
    }

    const unsigned fromFirst = length < available ? length : available;
    const unsigned rest = length - fromFirst;
    // The rest comes from the start of the other half; when the bytes are not
    // there (the same half, or the other one holds fewer) nothing is copied.
    if (rest > 0 && (second == first || rest > second->fill)) return kPastWritten;

    unsigned char* out = static_cast<unsigned char*>(destination);
    if (fromFirst > 0) std::memcpy(out, first->data.get() + offset, fromFirst);
    if (rest > 0) std::memcpy(out + fromFirst, second->data.get(), rest);
    return 0;
}

int moRTBuffer::ReadFromBuffer(void* destination, unsigned length, long long, double start, double duration,
                               unsigned bytesPerUnit) {
    if (length > 0 && !destination) return kErrBadArgument;
    zAutoCritical hold(fLock.get());
    return read_locked(destination, length, start, duration, bytesPerUnit);
}

int moRTBuffer::ReadFromBufferWithTimeout(void* destination, unsigned length, long long, double start,
                                          double duration, unsigned bytesPerUnit, long long timeoutMicros) {
    if (length > 0 && !destination) return kErrBadArgument;
    long long remaining = timeoutMicros;
    bool woken = false;
    int lastResult = 0;
    for (;;) {
        {
            // Look and register as a waiting reader under one hold of the
            // lock, so that a write landing in between is not missed.
            zAutoCritical hold(fLock.get());
            const int result = read_locked(destination, length, start, duration, bytesPerUnit);
            if (woken) {
                // After a write only a range still pending is waited for again.
                if (result != kDataPending) return result;
                if (remaining <= 0) return kDataPending;
            } else if (result == 0 || (result != kDataPending && result != kNoData) || remaining <= 0) {
                return result;
            }
            ++fWaitingReaders;
            lastResult = result;
        }
        auto waitStart = std::chrono::steady_clock::now();
        if (fDataSignal->Wait(remaining) != 0) {
            zAutoCritical hold(fLock.get());
            fWaitingReaders = 0;
            while (fDataSignal->Wait(0) == 0) {
            }
            return lastResult;
        }
        woken = true;
        remaining -= micros_since(waitStart);
    }
}

const char* moRTBuffer::ErrorString(int code) {
    switch (code) {
    case kDataPending:
        return "MO_DATA_PENDING";
    case kNoData:
        return "MO_NO_DATA";
    case kDataSkip:
        return "MO_DATA_SKIP";
    case kReadIsLate:
        return "MO_READ_IS_LATE";
    default:
        return "dunno";
    }
}

int moRTBuffer::CurrentHalf() {
    zAutoCritical hold(fLock.get());
    if (!fCurrent) return -1;
    return fCurrent == &fA ? 0 : 1;
}

bool moRTBuffer::HalfState(int which, double& start, double& end, unsigned& fill) {
    zAutoCritical hold(fLock.get());
    if (!fCurrent || (which != 0 && which != 1)) return false;
    const half& h = which == 0 ? fA : fB;
    start = h.start;
    end = h.end;
    fill = h.fill;
    return true;
}

unsigned moRTBuffer::WaitingReaders() {
    zAutoCritical hold(fLock.get());
    return fWaitingReaders;
}
