#include "Media/Ttml/TtmlValues.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Orvelle::Kiv::TtmlValues {

int ReadInteger(const char* text) {
    if (text == nullptr) return 0;
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

int64_t ReadInteger64(const char* text, int base) {
    if (text == nullptr) return 0;
    return std::strtoll(text, nullptr, base);
}

bool ReadFiniteNumber(const char* text, double& value) {
    value = 0;
    if (text == nullptr) return true;
    value = std::strtod(text, nullptr);
    if (std::isfinite(value)) return true;
    value = 0;
    return false;
}

double ReadNumber(const char* text) {
    double value = 0;
    ReadFiniteNumber(text, value);
    return value;
}

bool EndsWith(const char* text, const char* ending) {
    if (text == nullptr || ending == nullptr) return false;
    const size_t length = std::strlen(text);
    const size_t endingLength = std::strlen(ending);
    return length >= endingLength && std::memcmp(text + length - endingLength, ending, endingLength) == 0;
}

} // namespace Orvelle::Kiv::TtmlValues
