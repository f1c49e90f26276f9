#pragma once

#include "ipp/pkTypes.h"

#include <cstdint>

// Linear (bilinear) resizing of 8-bit images with one byte per pixel (channels 1)
// or four bytes per pixel of which the fourth is left alone (channels 4).
//
// Pixels are squares: a destination pixel's centre (dx + 0.5, dy + 0.5) maps to the
// source point ((dx + 0.5 - xShift) / xFactor, (dy + 0.5 - yShift) / yFactor). A
// destination pixel is written only when that point lies inside the source image
// (0 <= x < source width, 0 <= y < source height); its value interpolates the four
// source pixels around the point, the edge pixels repeated outward. The fractions
// are taken to 1/256 (the nearest step) and each sample is rounded once:
// (sum of pixel x weight-x x weight-y + 32768) >> 16, the weights summing to 256 a side.

// The work-buffer size pkResizeLinear needs for these sizes, into *size.
int pkResizeLinearBufferSize(pkSize srcSize, pkSize dstSize, int channels, int* size);

// Resizes src into dst with the given factors and shifts, using buffer (at least
// the size pkResizeLinearBufferSize answers). On any error nothing is written.
int pkResizeLinear(const uint8_t* src, pkSize srcSize, int srcStep, uint8_t* dst, int dstStep, pkSize dstSize,
                   double xFactor, double yFactor, double xShift, double yShift, int channels,
                   uint8_t* buffer);
