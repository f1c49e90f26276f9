#include "KIVPixels.h"

#include <cstdint>

namespace KIVPixels {

int PremultiplyAlphaLast(const void* source, int sourceRowBytes, void* destination, int destinationRowBytes,
                         int width, int height) {
    if (!source || !destination || width < 1 || height < 1) return -1;
    const int64_t row = int64_t{width} * 4;
    if (sourceRowBytes < row || destinationRowBytes < row) return -1;
    for (int y = 0; y < height; y++) {
        const uint8_t* in = static_cast<const uint8_t*>(source) + int64_t{y} * sourceRowBytes;
        uint8_t* out = static_cast<uint8_t*>(destination) + int64_t{y} * destinationRowBytes;
        for (int x = 0; x < width; x++, in += 4, out += 4) {
            const unsigned a = in[3];
            // With v = c * a + 128, (v + (v >> 8)) >> 8 divides by 255 rounding to
            // nearest, exactly, for every c and a up to 255.
            for (int c = 0; c < 3; c++) {
                const unsigned v = in[c] * a + 128u;
                out[c] = static_cast<uint8_t>((v + (v >> 8)) >> 8);
            }
            out[3] = static_cast<uint8_t>(a);
        }
    }
    return 0;
}

} // namespace KIVPixels
