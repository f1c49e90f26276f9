#include "system/SysClock.h"

#include <limits>

namespace hsys {

long long WallClockMicros() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000LL + ts.tv_nsec / 1000;
}

long long MonotonicMicros() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000LL + ts.tv_nsec / 1000;
}

void MonotonicDeadline(long long micros, struct timespec* out) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (micros < 0) micros = 0;
    // About a century: far enough for "forever", small enough not to overflow time_t.
    const long long cap = 3153600000LL * 1000000LL;
    if (micros > cap) micros = cap;
    long long sec = now.tv_sec + micros / 1000000LL;
    long long nsec = now.tv_nsec + (micros % 1000000LL) * 1000LL;
    if (nsec >= 1000000000LL) {
        sec += 1;
        nsec -= 1000000000LL;
    }
    out->tv_sec = static_cast<time_t>(sec);
    out->tv_nsec = static_cast<long>(nsec);
}

} // namespace hsys
