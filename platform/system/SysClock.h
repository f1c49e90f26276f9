#pragma once

#include <time.h>

// Clocks of the operating system, as the core library asks for them.
namespace hsys {

// Wall clock: microseconds since 1 January 1970 UTC.
long long WallClockMicros();

// Monotonic clock in microseconds (an arbitrary origin; never jumps).
long long MonotonicMicros();

// Absolute CLOCK_MONOTONIC time `micros` from now, for timed waits on a
// condition bound to the monotonic clock. Negative counts as 0; a far-away
// time is capped rather than wrapped.
void MonotonicDeadline(long long micros, struct timespec* out);

} // namespace hsys
