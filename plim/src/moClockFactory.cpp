#include "moClockFactory.h"

#include "moSystemClock.h"

moClock* moClockFactory::RefreshRateClock() {
    return new moSystemClock(60.0);
}

bool moClockFactory::SupportsRefreshRateClock() {
    return true;
}
