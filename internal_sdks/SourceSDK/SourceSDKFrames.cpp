#include "SourceSDKFrames.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "HVPSourceSDKBuffers.h"
#include "KivcoreVideoUtil.h"
#include "moColourSpace.h"
#include "roBuffer2.h"
#include "zRecord.h"

SourceSDKFrames::PixelPath SourceSDKFrames::PixelFormatPath(uint32_t pixelFormat, int* bytesPerPixel,
                                                            uint32_t* colourSpace) {
    struct Copied {
        uint32_t pixelFormat;
        int bytesPerPixel;
        uint32_t colourSpace;
    };
    static constexpr Copied copiedFormats[] = {
        {z4CC("rgb3"), 4, moColourSpace::krgb_},
        {z4CC("rgba"), 4, moColourSpace::krgba},
        {z4CC("uyvy"), 2, moColourSpace::k2vuy},
        {z4CC("yuy2"), 2, moColourSpace::kyuvs},
    };
    static constexpr uint32_t gpuFormats[] = {z4CC("dxc1"), z4CC("dxc2"), z4CC("dxc3"),
                                              z4CC("dxc4"), z4CC("dxc5"), z4CC("iosr")};
    for (const Copied& c : copiedFormats)
        if (c.pixelFormat == pixelFormat) {
            if (bytesPerPixel) *bytesPerPixel = c.bytesPerPixel;
            if (colourSpace) *colourSpace = c.colourSpace;
            return kCopied;
        }
    if (std::find(std::begin(gpuFormats), std::end(gpuFormats), pixelFormat) != std::end(gpuFormats))
        return kGPU;
    return kUnknownFormat;
}

namespace {

// Frames of this many bytes or more are copied with non-temporal stores: a frame that size is
// out of the core's caches before the host reads it, and a store past the caches does not first
// read in the line it fills.
constexpr long long kStreamedFrameBytes = 1 << 20;

// One row: the bytes up to the destination's first 16-byte boundary and after its last by
// memcpy, the rest sixteen bytes a store past the caches (SSE2, so every x86-64 has it).
void StreamRow(unsigned char* destination, const unsigned char* source, size_t bytes) {
    const size_t head = std::min(bytes, (16 - reinterpret_cast<uintptr_t>(destination) % 16) % 16);
    std::memcpy(destination, source, head);
    size_t x = head;
    for (; x + 64 <= bytes; x += 64) {
        const __m128i* in = reinterpret_cast<const __m128i*>(source + x);
        const __m128i a = _mm_loadu_si128(in), b = _mm_loadu_si128(in + 1);
        const __m128i c = _mm_loadu_si128(in + 2), d = _mm_loadu_si128(in + 3);
        __m128i* to = reinterpret_cast<__m128i*>(destination + x);
        _mm_stream_si128(to, a);
        _mm_stream_si128(to + 1, b);
        _mm_stream_si128(to + 2, c);
        _mm_stream_si128(to + 3, d);
    }
    for (; x + 16 <= bytes; x += 16)
        _mm_stream_si128(reinterpret_cast<__m128i*>(destination + x),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x)));
    std::memcpy(destination + x, source + x, bytes - x);
}

} // namespace

int SourceSDKFrames::CopyVideoFrame(const HVP_VideoBuffer& frame, roBuffer2& out) {
    int bytesPerPixel = 0;
    if (PixelFormatPath(frame.pixelFormat, &bytesPerPixel, nullptr) != kCopied) return -1;
    if (!frame.data || frame.width <= 0 || frame.height <= 0) return -1;
    // 64-bit sizes: a plug-in's numbers may be anything.
    const long long rowBytes = static_cast<long long>(frame.width) * bytesPerPixel;
    const long long sourceStride = frame.lineStride;
    const long long destinationStride = out.BytesPerRow();
    if (sourceStride < rowBytes || destinationStride < rowBytes || !out.GetStorage()) return -1;
    if ((frame.height - 1) * destinationStride + rowBytes > out.StorageSize()) return -1;
    const auto* source = static_cast<const unsigned char*>(frame.data);
    unsigned char* destination = out.GetStorage();
    if (rowBytes * frame.height >= kStreamedFrameBytes) {
        for (int row = 0; row < frame.height; ++row)
            StreamRow(destination + row * destinationStride, source + row * sourceStride,
                      static_cast<size_t>(rowBytes));
        // The stores are seen before the buffer is handed on to another thread.
        _mm_sfence();
        return 0;
    }
    // Smaller frames through the cache, safe from a target just past the source modulo the page
    // (gap-free ones as one block).
    Orvelle::Kiv::KivcoreVideoUtil::FastCopyWithStride(source, static_cast<int>(rowBytes), frame.height,
                                                       static_cast<int>(sourceStride), destination,
                                                       static_cast<int>(destinationStride));
    return 0;
}

int SourceSDKFrames::AudioSampleFrames(const HVP_AudioBuffer& block) {
    if (block.channels <= 0 || block.bitsPerSample < 8 || block.dataSize < 0 || !block.data) return -1;
    const long long frameBytes = static_cast<long long>(block.channels) * (block.bitsPerSample / 8);
    return static_cast<int>(block.dataSize / frameBytes);
}

int SourceSDKFrames::CopyAudioBlock(const HVP_AudioBuffer& block, roBuffer2& out) {
    if (!block.data || block.dataSize <= 0 || !out.GetStorage()) return 0;
    const int bytes = std::min(block.dataSize, out.StorageSize());
    std::memcpy(out.GetStorage(), block.data, static_cast<size_t>(bytes));
    return bytes;
}
