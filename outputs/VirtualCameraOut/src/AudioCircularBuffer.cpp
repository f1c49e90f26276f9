#include "AudioCircularBuffer.h"

#include <cstring>

uint64_t AudioCircularBuffer::RoundUp(uint64_t size) {
    uint64_t capacity = 1;
    while (capacity < size && capacity < (uint64_t{1} << 62))
        capacity <<= 1;
    return capacity;
}

AudioCircularBuffer::AudioCircularBuffer(uint64_t size)
    : fCapacity(RoundUp(size)), fStorage(new (std::nothrow) uint8_t[fCapacity]()) {
    if (!fStorage) fCapacity = 0;
}

void AudioCircularBuffer::WriteData(const void* bytes, uint64_t count) {
    std::lock_guard<std::mutex> hold(fLock);
    if (!bytes || count == 0 || !fStorage || count > fCapacity) return;
    if (!fAllowOverwriting && fWritten + count - fRead >= fCapacity) return; // dropped whole
    const uint64_t at = fWritten & (fCapacity - 1);
    const uint64_t first = count < fCapacity - at ? count : fCapacity - at;
    std::memcpy(fStorage.get() + at, bytes, first);
    std::memcpy(fStorage.get(), static_cast<const uint8_t*>(bytes) + first, count - first);
    fWritten += count;
}

void AudioCircularBuffer::ReadData(void* destination, uint64_t count) {
    std::lock_guard<std::mutex> hold(fLock);
    if (!destination || count == 0 || !fStorage) return;
    if (fWritten < fRead + count) {
        std::memset(destination, 0, count);
        return;
    }
    // A reader that the writer lapped (overwriting allowed) reads what the
    // ring holds now; it never reads more than the ring.
    if (count > fCapacity) {
        std::memset(destination, 0, count);
        return;
    }
    const uint64_t at = fRead & (fCapacity - 1);
    const uint64_t first = count < fCapacity - at ? count : fCapacity - at;
    std::memcpy(destination, fStorage.get() + at, first);
    std::memcpy(static_cast<uint8_t*>(destination) + first, fStorage.get(), count - first);
    fRead += count;
}

void AudioCircularBuffer::Clear() {
    std::lock_guard<std::mutex> hold(fLock);
    if (fStorage) std::memset(fStorage.get(), 0, fCapacity);
    fWritten = fRead = 0;
}

void AudioCircularBuffer::SetAllowOverwriting(bool allow) {
    std::lock_guard<std::mutex> hold(fLock);
    fAllowOverwriting = allow;
}

bool AudioCircularBuffer::AllowsOverwriting() const {
    std::lock_guard<std::mutex> hold(fLock);
    return fAllowOverwriting;
}

uint64_t AudioCircularBuffer::TotalNumberOfBytesWritten() const {
    std::lock_guard<std::mutex> hold(fLock);
    return fWritten;
}

uint64_t AudioCircularBuffer::TotalNumberOfBytesRead() const {
    std::lock_guard<std::mutex> hold(fLock);
    return fRead;
}

uint64_t AudioCircularBuffer::TotalNumberOfBytesAvailable() const {
    std::lock_guard<std::mutex> hold(fLock);
    if (fWritten == fRead || fCapacity == 0) return 0;
    const uint64_t w = fWritten & (fCapacity - 1), r = fRead & (fCapacity - 1);
    return r < w ? w - r : w + fCapacity - r;
}
