#pragma once

#include "ipp/pkTypes.h"

#include <cstdint>

// BT.601 studio-range conversions from 8-bit RGB, with the arithmetic of pkColor.h:
// Y = 0.257 R + 0.504 G + 0.098 B + 16 per pixel; Cb, Cr of the exact mean of the
// pixels a chroma sample covers (their sums with the coefficients, rounded once).
// Steps may be negative (a source read or a destination written last row first);
// their size must hold the row.

enum pkRGBOrder : int {
    pkOrderRGB = 0,  // R, G, B
    pkOrderBGR = 1,  // B, G, R
    pkOrderBGRA = 2, // B, G, R, A (A not read)
    pkOrderRGBA = 3, // R, G, B, A (A not read)
    pkOrderARGB = 4, // A, R, G, B (A not read)
};

enum pk422Order : int {
    pkOrderUYVY = 0, // Cb Y0 Cr Y1
    pkOrderYUYV = 1, // Y0 Cb Y1 Cr
};

// RGB to packed 4:2:2. An odd last pixel is written as its Cb (UYVY) or Y (YUYV)
// and the other byte of its half pair, its chroma from itself alone.
int pkRGBToYCbCr422(const uint8_t* src, int srcStep, pkRGBOrder srcOrder, uint8_t* dst, int dstStep,
                    pk422Order dstOrder, pkSize size);
