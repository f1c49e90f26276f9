#pragma once

#include <cstdint>

namespace Orvelle::Kiv {

// A number of time units per second. Every media time is a signed 64-bit
// count of such units; conversions between scales round with one rule
// (Round) and never overflow: products are formed exactly before dividing,
// and a quotient beyond the 64-bit range is clamped to it. A conversion that
// would divide by a zero scale or quantum answers 0.
class CTimeScale {
public:
    static constexpr int64_t DefaultTimeScale = 10000000; // 100-nanosecond units

    CTimeScale() : timeScale(DefaultTimeScale) {}
    explicit CTimeScale(int64_t timeScale) : timeScale(timeScale) {}
    explicit CTimeScale(int timeScale) : timeScale(timeScale) {}
    // A rate in frames per second: hundredths, rounded up (29.97 gives 2997).
    explicit CTimeScale(double rate);

    int64_t GetTimeScale() const { return timeScale; }

    // t from this scale into to's (a null scale gives 0).
    int64_t ToTime(int64_t t, const CTimeScale* to) const;
    int64_t ToTime(int64_t t, int64_t to) const;
    // The same, rounded to a whole number of quanta of the target scale.
    int64_t ToTime(int64_t t, int64_t to, int64_t quantum) const;
    // t from from's scale into this one (a null scale gives 0).
    int64_t FromTime(int64_t t, const CTimeScale* from) const;
    int64_t FromTime(int64_t t, int64_t from) const;

    int64_t ToTicks(int64_t t) const;
    int64_t FromTicks(int64_t ticks) const;
    int64_t ToMilliseconds(int64_t t) const;
    int64_t FromMilliseconds(int64_t milliseconds) const;
    double ToSeconds(int64_t t) const;
    int64_t FromSeconds(double seconds) const;

    // The rounding of every conversion: the fraction of the quotient is
    // dropped unless it is above one half, so an exact half rounds down and
    // negative quotients go toward zero. NaN gives 0; quotients outside the
    // signed 64-bit range give its nearest end.
    static int64_t Round(double quotient);

private:
    int64_t timeScale;
};

} // namespace Orvelle::Kiv
