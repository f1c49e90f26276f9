#pragma once

// A byte ring of a power-of-two capacity between the thread that takes audio
// records out of shared memory and the audio device's I/O thread. Reads that
// find too little waiting give silence and consume nothing.

#include <cstdint>
#include <memory>
#include <mutex>

class AudioCircularBuffer {
public:
    static constexpr uint64_t kDefaultSize = 2097152;

    // The capacity is the size rounded up to a power of two.
    explicit AudioCircularBuffer(uint64_t size = kDefaultSize);

    void WriteData(const void* bytes, uint64_t count);
    void ReadData(void* destination, uint64_t count);
    void Clear();
    void SetAllowOverwriting(bool allow);
    bool AllowsOverwriting() const;
    uint64_t BufferSizeInBytes() const { return fCapacity; }
    uint64_t TotalNumberOfBytesWritten() const;
    uint64_t TotalNumberOfBytesRead() const;
    uint64_t TotalNumberOfBytesAvailable() const;

    // The next power of two at or above size (size itself when it is one).
    static uint64_t RoundUp(uint64_t size);

private:
    uint64_t fCapacity;
    std::unique_ptr<uint8_t[]> fStorage;
    uint64_t fWritten = 0;
    uint64_t fRead = 0;
    bool fAllowOverwriting = true;
    mutable std::mutex fLock;
};
