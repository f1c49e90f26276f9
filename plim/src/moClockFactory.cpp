#include "moClockFactory.h"

#include "moCoreVideoClock.h"
#include "moSystemClock.h"

moClock* moClockFactory::RefreshRateClock() {
    return new moSystemClock(60.0);
}

bool moClockFactory::SupportsRefreshRateClock() {
    return moCoreVideoClock::IsSupported();
}
