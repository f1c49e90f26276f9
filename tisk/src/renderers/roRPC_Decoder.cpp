#include "roRPC_Decoder.h"

#include "graphics/grImage.h"
#include "zRecord.h"
#include "zThread.h"

#include <cstdint>
#include <cstring>

roRPC_Decoder* roRPC_Decoder::Factory() {
    return new roRPC_Decoder_cg;
}

void roRPC_Decoder_qt::InitializeOnThread() {
    m_threadID = zThread::CurrentThreadID();
}

int roRPC_Decoder_cg::DecodeJPEG(void* destination, unsigned width, unsigned height, unsigned rowBytes,
                                 unsigned colourSpace, const void* jpeg, unsigned size) {
    // Byte positions of A, R, G, B in a destination pixel.
    int a, r, g, b;
    if (colourSpace == z4CC("BGRA")) {
        b = 0, g = 1, r = 2, a = 3;
    } else if (colourSpace == z4CC("ARGB")) {
        a = 0, r = 1, g = 2, b = 3;
    } else if (colourSpace == z4CC("RGBA")) {
        r = 0, g = 1, b = 2, a = 3;
    } else {
        return -50;
    }
    if (!destination || width == 0 || height == 0 || uint64_t(width) * 4 > rowBytes) return -50;
    if (!jpeg || size == 0) return -39;
    grImageRef image = grImageCreateFromJPEGData(jpeg, size);
    if (!image) return -39;
    if (grImageGetWidth(image) != int(width) || grImageGetHeight(image) != int(height)) {
        grImageRelease(image);
        return -39;
    }
    int sourceRowBytes = 0;
    const unsigned char* source = grImageGetPixels(image, &sourceRowBytes);
    auto* out = static_cast<unsigned char*>(destination);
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
