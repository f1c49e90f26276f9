#include "gnCircularBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

uint32_t gnCircularBuffer::RaiseToUpperPowerOfTwo(uint32_t size) {
    uint32_t v = size - 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

gnCircularBuffer::gnCircularBuffer() : gnCircularBuffer(kDefaultSize) {}

gnCircularBuffer::gnCircularBuffer(uint32_t size) {
    // A size of 0 or beyond 2^31 has no power of two to go to: keep the default.
    fSize = size == 0 || size > 0x80000000u ? kDefaultSize : RaiseToUpperPowerOfTwo(size);
    fStorage = static_cast<unsigned char*>(std::calloc(fSize, 1));
    if (!fStorage) fSize = 0;
}

gnCircularBuffer::~gnCircularBuffer() {
    std::free(fStorage);
}

void gnCircularBuffer::WriteData(const void* data, uint32_t length) {
    if (!data || !length || !fStorage || length > fSize) return;
    if (!fOverwrite && fWritten + int64_t(length) - fRead >= int64_t(fSize)) return;
    const uint32_t mask = fSize - 1;
    const uint32_t at = uint32_t(fWritten) & mask;
    const uint32_t first = std::min(length, fSize - at);
    std::memcpy(fStorage + at, data, first);
    std::memcpy(fStorage, static_cast<const unsigned char*>(data) + first, length - first);
    fWritten += length;
}

void gnCircularBuffer::ReadData(void* destination, uint32_t length) {
    if (!destination || !length) return;
    if (!fStorage || fWritten - fRead < int64_t(length) || length > fSize) {
        std::memset(destination, 0, length);
        return;
    }
    const uint32_t mask = fSize - 1;
    const uint32_t at = uint32_t(fRead) & mask;
    const uint32_t first = std::min(length, fSize - at);
    std::memcpy(destination, fStorage + at, first);
    std::memcpy(static_cast<unsigned char*>(destination) + first, fStorage, length - first);
    fRead += length;
}

uint32_t gnCircularBuffer::TotalNumberOfBytesAvailable() const {
    if (fWritten == fRead || !fSize) return 0;
    const uint32_t mask = fSize - 1;
    const uint32_t w = uint32_t(fWritten) & mask;
    const uint32_t r = uint32_t(fRead) & mask;
    return w > r ? w - r : w + fSize - r;
}

void gnCircularBuffer::Clear() {
    if (!fStorage) return;
    std::memset(fStorage, 0, fSize);
    fRead = fWritten = 0;
}
