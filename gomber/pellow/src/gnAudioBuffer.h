#pragma once

#include "cBuffer.h"

#include <cstdint>

// Converted sound handed to the HTTP handler as one reply part.
class gnAudioBuffer : public cBuffer {
public:
    // With `ownsData` the block is freed with free() at the end.
    gnAudioBuffer(void* data, uint32_t size, bool ownsData) : fData(data), fSize(size), fOwnsData(ownsData) {}
    ~gnAudioBuffer() override;
    const void* Data() override { return fData; }
    unsigned int Size() override { return fSize; }

private:
    void* fData;
    uint32_t fSize;
    bool fOwnsData;
};
