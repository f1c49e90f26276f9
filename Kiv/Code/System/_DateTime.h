#pragma once

#include <cstdint>

namespace Orvelle::Kiv {

// A point in time in 100-nanosecond ticks since 0001-01-01 00:00:00 of the
// proleptic Gregorian calendar. The two top bits are kind flags: bit 63
// marks a local time.
class _DateTime {
public:
    static constexpr int64_t TicksPerSecond = 10000000;
    static constexpr int64_t TicksOf1970 = 621355968000000000;
    static constexpr int64_t TicksOf1904 = 600527520000000000;
    static constexpr uint64_t LocalKind = uint64_t(1) << 63;
    static constexpr uint64_t KindMask = uint64_t(3) << 62;

    _DateTime() = default;
    explicit _DateTime(uint64_t data) : data(data) {}

    // The local clock time now, in whole seconds, marked local.
    static _DateTime Now();

    // Ticks without the kind flags.
    int64_t GetTicks() const { return static_cast<int64_t>(data & ~KindMask); }
    bool IsLocal() const { return (data & LocalKind) != 0; }
    uint64_t GetData() const { return data; }

    // Whole seconds since 1904-01-01 00:00:00, the time field of movie headers.
    uint32_t GetSecondsSince1904() const;

private:
    uint64_t data = 0;
};

} // namespace Orvelle::Kiv
