#include "Int24.h"

#include <utility>

namespace Orvelle::Kiv {

int SwapEndianness(Int24& value) {
    std::swap(value.bytes[0], value.bytes[2]);
    return 0;
}

} // namespace Orvelle::Kiv
