#pragma once

// The records in which a source plug-in hands the host one video frame or one
// audio block, through the callbacks it was given. Both records and the memory
// they point to belong to the plug-in and are valid only during the callback.
// Little-endian, natural alignment, 48 bytes each.

#include <cstddef>
#include <cstdint>

#include "HVPSourceSDK.h"

extern "C" {

// Bit 0 of flags: set when the frame continues the stream, clear when the
// stream restarts with it.
enum : uint8_t { HVP_BufferFlagContinues = 1 };

struct HVP_VideoBuffer {
    uint32_t pixelFormat; // four-character code, big-endian character values
    int32_t width;
    int32_t height;
    int32_t lineStride; // bytes from one row to the next
    float pixelAspectRatio;
    uint32_t reserved0;
    int64_t timestamp; // microseconds
    uint8_t flags;
    uint8_t reserved1[7];
    // The first byte of the first row; for GPU formats a 32-bit surface id.
    void* data;
};

struct HVP_AudioBuffer {
    uint32_t sampleFormat; // four-character code
    int32_t sampleRate;
    int32_t channels;
    int32_t bitsPerSample;
    int32_t dataSize; // bytes of interleaved samples at data
    uint32_t reserved0;
    int64_t timestamp; // microseconds, of the first sample
    uint8_t flags;
    uint8_t reserved1[7];
    void* data;
};

} // extern "C"

static_assert(sizeof(void*) != 8 || sizeof(HVP_VideoBuffer) == 48, "the plug-in video record is 48 bytes");
static_assert(sizeof(void*) != 8 || sizeof(HVP_AudioBuffer) == 48, "the plug-in audio record is 48 bytes");
static_assert(offsetof(HVP_VideoBuffer, timestamp) == 24 && offsetof(HVP_VideoBuffer, flags) == 32 &&
              offsetof(HVP_VideoBuffer, pixelAspectRatio) == 16);
static_assert(sizeof(void*) != 8 || offsetof(HVP_VideoBuffer, data) == 40);
static_assert(offsetof(HVP_AudioBuffer, dataSize) == 16 && offsetof(HVP_AudioBuffer, timestamp) == 24 &&
              offsetof(HVP_AudioBuffer, flags) == 32);
static_assert(sizeof(void*) != 8 || offsetof(HVP_AudioBuffer, data) == 40);
