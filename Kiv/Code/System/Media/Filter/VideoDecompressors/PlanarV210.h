#pragma once

#include <cstdint>

namespace Orvelle::Kiv {

// Which build of the row packer runs: the one for this processor, the plain or
// AVX2 build of the direct loop, or the reference that goes through a row of
// 16-bit Cb Y Cr Y words and the pixel library's v210 packer.
enum class V210Build { Picked, Plain, Avx2, Reference };

// One row of planar 4:2:2 samples of `depth` bits (bytes up to 8, words above)
// as v210: each sample's top ten bits, the last group of fewer than six pixels
// filled with zeros; (width + 5) / 6 * 16 bytes. False when the row cannot be
// packed (width below 1). The Avx2 build must only be asked for where the
// processor has it.
bool PlanarRowToV210(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int width,
                     int depth, V210Build build = V210Build::Picked);
bool PlanarRowToV210(const uint16_t* luma, const uint16_t* cb, const uint16_t* cr, uint8_t* out, int width,
                     int depth, V210Build build = V210Build::Picked);

} // namespace Orvelle::Kiv
