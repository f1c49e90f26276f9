#include "ipp/ipFill.h"

#include <cstring>

namespace Orvelle::ipp {

void ipSet_8u_C1R(unsigned char value, unsigned char* target, int stride, int rowBytes, int height) {
    if (target == nullptr || rowBytes <= 0) return;
    for (int y = 0; y < height; ++y)
        std::memset(target + static_cast<std::ptrdiff_t>(y) * stride, value, static_cast<size_t>(rowBytes));
}

void ipSet_16u_C1R(uint16_t value, unsigned char* target, int stride, int words, int height) {
    if (target == nullptr || words <= 0) return;
    const unsigned char low = static_cast<unsigned char>(value & 0xFF);
    const unsigned char high = static_cast<unsigned char>(value >> 8);
    for (int y = 0; y < height; ++y) {
        unsigned char* row = target + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < words; ++x) {
            row[2 * x] = low;
            row[2 * x + 1] = high;
        }
    }
}

void ipSet_64u(uint64_t value, unsigned char* target, int count) {
    if (target == nullptr) return;
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    for (int n = 0; n < count; ++n)
        std::memcpy(target + static_cast<std::ptrdiff_t>(n) * 8, bytes, 8);
}

void ipSet_8u(unsigned char value, unsigned char* target, int length) {
    if (target == nullptr || length <= 0) return;
    std::memset(target, value, static_cast<size_t>(length));
}

} // namespace Orvelle::ipp
