#pragma once

#include <cstdint>

namespace Orvelle::Kiv {

// One 24-bit sample as its three bytes.
struct Int24 {
    uint8_t bytes[3];
};

// Exchanges the first and third bytes in place.
int SwapEndianness(Int24& value);

} // namespace Orvelle::Kiv
