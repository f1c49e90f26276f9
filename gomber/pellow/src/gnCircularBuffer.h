#pragma once

#include "zRefCount.h"

#include <cstdint>

// A byte ring of a power-of-two size with 64-bit read and write totals.
// Without overwriting, a write that does not fit whole is dropped.
class gnCircularBuffer : public zRefCount {
public:
    static constexpr uint32_t kDefaultSize = 2097152;

    gnCircularBuffer();
    explicit gnCircularBuffer(uint32_t size);
    ~gnCircularBuffer() override;
    gnCircularBuffer(const gnCircularBuffer&) = delete;
    gnCircularBuffer& operator=(const gnCircularBuffer&) = delete;

    void WriteData(const void* data, uint32_t length);
    // Fewer than `length` bytes waiting: the destination is zeroed and nothing is read.
    void ReadData(void* destination, uint32_t length);
    void Clear();
    uint32_t BufferSizeInBytes() const { return fSize; }
    int64_t TotalNumberOfBytesRead() const { return fRead; }
    int64_t TotalNumberOfBytesWritten() const { return fWritten; }
    uint32_t TotalNumberOfBytesAvailable() const;
    void SetAllowOverwriting(bool allow) { fOverwrite = allow; }
    bool AllowsOverwriting() const { return fOverwrite; }

    static uint32_t RaiseToUpperPowerOfTwo(uint32_t size);

private:
    int64_t fRead = 0;
    int64_t fWritten = 0;
    unsigned char* fStorage = nullptr;
    uint32_t fSize = 0;
    bool fOverwrite = true;
};
