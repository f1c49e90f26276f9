#pragma once

namespace Orvelle::Kiv {

// Four edge values in the order top, bottom, left, right. Whether they are
// coordinates or insets is up to the user (clean apertures and crops hold insets).
template <typename T> struct Rectangle {
    T top;
    T bottom;
    T left;
    T right;

    constexpr Rectangle() : top(0), bottom(0), left(0), right(0) {}
    constexpr Rectangle(T top, T bottom, T left, T right)
        : top(top), bottom(bottom), left(left), right(right) {}

    constexpr bool operator==(const Rectangle& other) const {
        return top == other.top && bottom == other.bottom && left == other.left && right == other.right;
    }
    constexpr bool operator!=(const Rectangle& other) const { return !(*this == other); }
};

} // namespace Orvelle::Kiv
