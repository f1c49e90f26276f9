// Makes the clocks that callers ask for by kind.
#pragma once

class moClock;

class moClockFactory {
public:
    // A new 60-tick system clock, not yet ticking; the caller owns its reference.
    static moClock* RefreshRateClock();
    static bool SupportsRefreshRateClock();
};
