#pragma once

namespace Orvelle::Kiv {

// The local time zone as the C library sees it.
class TimeZone {
public:
    // The local zone's offset from UTC in seconds at 1970-01-01 00:00:00 UTC.
    // Taken at that fixed instant so that a value never changes with the
    // daylight-saving rules in force today.
    static int GetUtcOffset();
};

} // namespace Orvelle::Kiv
