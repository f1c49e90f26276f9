#include "roRPC_Decoder.h"

#include "graphics/grImage.h"
#include "zRecord.h"
#include "zThread.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

roRPC_Decoder* roRPC_Decoder::Factory() {
    return new roRPC_Decoder_cg;
}

void roRPC_Decoder_qt::InitializeOnThread() {
    m_threadID = zThread::CurrentThreadID();
}

namespace {

// What the image library takes: tiles of at most 2^30 bytes and pictures of
// at most 2^15 pixels a side and 2^30 bytes.
constexpr uint64_t kMaxTileBytes = uint64_t(1) << 30;
constexpr unsigned kMaxTileSide = 1u << 15;

} // namespace

int roRPC_Decoder_cg::DecodeJPEG(void* destination, unsigned width, unsigned height, unsigned rowBytes,
                                 unsigned colourSpace, const void* jpeg, unsigned size) {
    // Byte positions of A, R, G, B in a destination pixel.
    int a, r, g, b;
    grJPEGPixelOrder order;
    if (colourSpace == z4CC("BGRA")) {
        b = 0, g = 1, r = 2, a = 3, order = grJPEGOrderBGRA;
    } else if (colourSpace == z4CC("ARGB")) {
        a = 0, r = 1, g = 2, b = 3, order = grJPEGOrderARGB;
    } else if (colourSpace == z4CC("RGBA")) {
        r = 0, g = 1, b = 2, a = 3, order = grJPEGOrderRGBA;
    } else {
        return -50;
    }
    if (!destination || width == 0 || height == 0 || uint64_t(width) * 4 > rowBytes) return -50;
    if (!jpeg || size == 0) return -39;
    if (size > kMaxTileBytes || width > kMaxTileSide || height > kMaxTileSide ||
        uint64_t(width) * 4 * height > kMaxTileBytes)
        return -39;
    if (m_rows.size() < height) m_rows.resize(height);
    auto* out = static_cast<unsigned char*>(destination);
    // Straight into the destination rows, bottom row first; a JPEG is opaque, so
    // alpha is 255 as the image library gives it. Pictures the decoder cannot turn
    // into RGB itself (CMYK, YCCK) go through the image library below. A broken
    // marker after the picture is found once every row is in place: the tile is
    // still refused, though drawn.
    for (unsigned y = 0; y < height; ++y)
        m_rows[y] = out + size_t(height - 1 - y) * rowBytes;
    switch (grImageDecodeJPEGIntoRows(jpeg, size, width, height, m_rows.data(), order)) {
    case grJPEGRowsDone:
        return 0;
    case grJPEGRowsRefused:
        return -39;
    case grJPEGRowsUnsupported:
        break;
    }
    grImageRef image = grImageCreateFromJPEGData(jpeg, size);
    if (!image) return -39;
    if (grImageGetWidth(image) != int(width) || grImageGetHeight(image) != int(height)) {
        grImageRelease(image);
        return -39;
    }
    int sourceRowBytes = 0;
    const unsigned char* source = grImageGetPixels(image, &sourceRowBytes);
    for (unsigned y = 0; y < height; ++y) {
        // Host-order 0xAARRGGBB; a JPEG is opaque, so premultiplied is plain.
        const auto* in = reinterpret_cast<const uint32_t*>(source + size_t(y) * sourceRowBytes);
        unsigned char* row = out + size_t(height - 1 - y) * rowBytes;
        for (unsigned x = 0; x < width; ++x) {
            const uint32_t p = in[x];
            unsigned char* d = row + size_t(x) * 4;
            d[a] = static_cast<unsigned char>(p >> 24);
            d[r] = static_cast<unsigned char>(p >> 16);
            d[g] = static_cast<unsigned char>(p >> 8);
            d[b] = static_cast<unsigned char>(p);
        }
    }
    grImageRelease(image);
    return 0;
}
