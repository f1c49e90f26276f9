#pragma once

// Pixel work of the media player that the media library's routines do not cover.
namespace KIVPixels {

// Copies width x height four-byte pixels whose fourth byte is alpha and
// multiplies the other three by alpha / 255, rounded to nearest:
// (c * a + 127) / 255. 0, or -1 for null buffers, sizes below 1 or rows
// shorter than width pixels.
int PremultiplyAlphaLast(const void* source, int sourceRowBytes, void* destination, int destinationRowBytes,
                         int width, int height);

} // namespace KIVPixels
