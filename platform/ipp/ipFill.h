#pragma once

#include <cstdint>

namespace Orvelle::ipp {

// Fills height rows of rowBytes bytes each (rows stride bytes apart) with value.
void ipSet_8u_C1R(unsigned char value, unsigned char* target, int stride, int rowBytes, int height);

// Fills height rows of words 16-bit words each with value, stored little-endian.
void ipSet_16u_C1R(uint16_t value, unsigned char* target, int stride, int words, int height);

// Fills count 64-bit words with value, stored little-endian.
void ipSet_64u(uint64_t value, unsigned char* target, int count);

// Fills length bytes with value.
void ipSet_8u(unsigned char value, unsigned char* target, int length);

} // namespace Orvelle::ipp
