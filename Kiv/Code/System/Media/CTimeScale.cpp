#include "Media/CTimeScale.h"

#include <cmath>
#include <limits>

namespace Orvelle::Kiv {

namespace {

using Wide = __int128;

// numerator / denominator through a double, as every conversion does it; the
// integer operands are exact, only the division rounds.
int64_t Quotient(Wide numerator, Wide denominator) {
    if (denominator == 0) return 0;
    return CTimeScale::Round(static_cast<double>(numerator) / static_cast<double>(denominator));
}

int64_t Clamp(Wide value) {
    if (value > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
    if (value < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

} // namespace

int64_t CTimeScale::Round(double quotient) {
    if (std::isnan(quotient)) return 0;
    double whole = 0;
    const double fraction = std::modf(quotient, &whole);
    if (fraction > 0.5) whole += 1.0;
    // 2^63 is exact in a double; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (whole >= limit) return std::numeric_limits<int64_t>::max();
    if (whole < -limit) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(whole);
}

CTimeScale::CTimeScale(double rate) {
    const double hundredths = std::ceil(rate * 100.0);
    timeScale = std::isnan(hundredths) ? 0 : Round(hundredths);
}

int64_t CTimeScale::ToTime(int64_t t, const CTimeScale* to) const {
    if (to == nullptr) return 0;
    return ToTime(t, to->timeScale);
}

int64_t CTimeScale::ToTime(int64_t t, int64_t to) const {
    if (t == 0) return 0;
    return Quotient(static_cast<Wide>(t) * to, timeScale);
}

int64_t CTimeScale::ToTime(int64_t t, int64_t to, int64_t quantum) const {
    if (t == 0) return 0;
    const int64_t quanta = Quotient(static_cast<Wide>(t) * to, static_cast<Wide>(timeScale) * quantum);
    return Clamp(static_cast<Wide>(quanta) * quantum);
}

int64_t CTimeScale::FromTime(int64_t t, const CTimeScale* from) const {
    if (from == nullptr) return 0;
    return FromTime(t, from->timeScale);
}

int64_t CTimeScale::FromTime(int64_t t, int64_t from) const {
    return Quotient(static_cast<Wide>(t) * timeScale, from);
}

int64_t CTimeScale::ToTicks(int64_t t) const {
    if (timeScale == 0) return 0;
    return Round(static_cast<double>(t) * 1e7 / static_cast<double>(timeScale));
}

int64_t CTimeScale::FromTicks(int64_t ticks) const {
    return Quotient(static_cast<Wide>(ticks) * timeScale, 10000000);
}

int64_t CTimeScale::ToMilliseconds(int64_t t) const {
    if (timeScale == 0) return 0;
    return Round(static_cast<double>(t) * 1000.0 / static_cast<double>(timeScale));
}

int64_t CTimeScale::FromMilliseconds(int64_t milliseconds) const {
    return Quotient(static_cast<Wide>(milliseconds) * timeScale, 1000);
}

double CTimeScale::ToSeconds(int64_t t) const {
    if (timeScale == 0) return 0.0;
    return static_cast<double>(t) / static_cast<double>(timeScale);
}

int64_t CTimeScale::FromSeconds(double seconds) const {
    return Round(static_cast<double>(timeScale) * seconds);
}

} // namespace Orvelle::Kiv
