#include "_DateTime.h"

#include "TimeZone.h"

#include <ctime>

namespace Orvelle::Kiv {

_DateTime _DateTime::Now() {
    const int64_t seconds = static_cast<int64_t>(time(nullptr)) + TimeZone::GetUtcOffset();
    const uint64_t ticks = static_cast<uint64_t>(seconds * TicksPerSecond + TicksOf1970);
    return _DateTime((ticks & ~KindMask) | LocalKind);
}

uint32_t _DateTime::GetSecondsSince1904() const {
    // Times before 1904 wrap, as the 32-bit header field does.
    return static_cast<uint32_t>((GetTicks() - TicksOf1904) / TicksPerSecond);
}

} // namespace Orvelle::Kiv
