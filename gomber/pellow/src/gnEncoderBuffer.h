#pragma once

#include "cBuffer.h"

#include <cstdint>

// The bytes of one encoded picture part. Reused across calls: it only grows.
class gnEncoderBuffer : public cBuffer {
public:
    ~gnEncoderBuffer() override;
    const void* Data() override { return fData; }
    unsigned int Size() override { return fSize; }
    uint32_t Capacity() const { return fCapacity; }

    // Makes room for `capacity` bytes, keeping the contents; false when memory runs out.
    bool Reserve(uint32_t capacity);
    void SetSize(uint32_t size) { fSize = size <= fCapacity ? size : fCapacity; }
    unsigned char* Storage() { return fData; }

private:
    uint32_t fCapacity = 0;
    uint32_t fSize = 0;
    unsigned char* fData = nullptr;
};
