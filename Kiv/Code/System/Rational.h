#pragma once

namespace Orvelle::Kiv {

// A ratio kept as written: numerator and denominator are never reduced, so
// 30000/1001 stays 30000/1001.
template <typename T> struct Rational {
    T numerator;
    T denominator;

    constexpr Rational() : numerator(0), denominator(0) {}
    constexpr Rational(T numerator, T denominator) : numerator(numerator), denominator(denominator) {}

    // Equal when both parts are equal (2/4 differs from 1/2).
    constexpr bool operator==(const Rational& other) const {
        return numerator == other.numerator && denominator == other.denominator;
    }
    constexpr bool operator!=(const Rational& other) const { return !(*this == other); }
};

} // namespace Orvelle::Kiv
