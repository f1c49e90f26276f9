#include "gnEncoderBuffer.h"

#include <cstdlib>

gnEncoderBuffer::~gnEncoderBuffer() {
    std::free(fData);
}

bool gnEncoderBuffer::Reserve(uint32_t capacity) {
    if (fData && capacity <= fCapacity) return true;
    auto* grown = static_cast<unsigned char*>(std::realloc(fData, capacity ? capacity : 1));
    if (!grown) return false;
    fData = grown;
    fCapacity = capacity;
    return true;
}
