#pragma once

#include "ipp/pkTypes.h"

#include <cstdint>

// Colour conversions between packed and planar YCbCr and 32-bit RGB, video
// range, 8 bits per sample: BT.601, and BT.709 where a kernel takes a matrix. Arguments follow one order
// throughout: source(s) and step(s), destination(s) and step(s), size in pixels.
//
// Arithmetic (exact, the same at every instruction-set level): each coefficient c
// is the integer nearest c x 65536; a sample is the sum of its products, plus
// 32768, shifted right by 16 (so halves round up), then clamped to 0..255.
//   to RGB:  R = 1.164 (Y-16) + 1.596 (Cr-128)
//            G = 1.164 (Y-16) - 0.813 (Cr-128) - 0.392 (Cb-128)
//            B = 1.164 (Y-16) + 2.017 (Cb-128)
//            one Cb, Cr serves the pixel pair of 4:2:2 or the 2x2 block of 4:2:0.
//   from RGB: Y  =  0.257 R + 0.504 G + 0.098 B + 16 for each pixel;
//            Cb = -0.148 R - 0.291 G + 0.439 B + 128 and
//            Cr =  0.439 R - 0.368 G - 0.071 B + 128 of the exact mean of the
//            pair (the pair's sums with the coefficients halved, rounded once).
//   BT.709, the same arithmetic with:
//            R = 1.164 (Y-16) + 1.793 (Cr-128)
//            G = 1.164 (Y-16) - 0.533 (Cr-128) - 0.213 (Cb-128)
//            B = 1.164 (Y-16) + 2.112 (Cb-128)
//            Y  =  0.183 R + 0.614 G + 0.062 B + 16
//            Cb = -0.101 R - 0.338 G + 0.439 B + 128
//            Cr =  0.439 R - 0.399 G - 0.040 B + 128
//
// Packed 4:2:2 kernels work on whole pixel pairs and 4:2:0 kernels on whole 2x2
// blocks: an odd last column or row is neither read nor written, and a width
// (or, for 4:2:0, a height) below 2 is a size error. Steps are in bytes and must
// hold the image's row (width x bytes per pixel; half the width for chroma planes).
// On any error nothing is written.

// The Y'CbCr matrices a picture may be coded with.
enum pkYCbCrMatrix : int {
    pkMatrix601 = 0, // ITU-R BT.601
    pkMatrix709 = 1, // ITU-R BT.709
};

// The fixed-point coefficients (c x 65536, rounded) that the kernels to RGB use with a
// matrix, for code that must do the same arithmetic elsewhere (a GPU shader).
struct pkToRGBCoefficients {
    int y, rCr, gCr, gCb, bCb;
};
pkToRGBCoefficients pkToRGBCoefficientsOf(pkYCbCrMatrix matrix);

// '2vuy' (Cb Y0 Cr Y1) to 32-bit B, G, R, A pixels; every A byte is `alpha`.
int pkCbYCr422ToBGRA(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size, uint8_t alpha,
                     pkYCbCrMatrix matrix = pkMatrix601);
// 32-bit B, G, R, A pixels to '2vuy'; the A bytes are not read.
int pkBGRAToCbYCr422(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size,
                     pkYCbCrMatrix matrix = pkMatrix601);
// 32-bit R, G, B, A pixels (bytes in that order, as OpenGL's RGBA bytes) to '2vuy'; the A
// bytes are not read. The same results as pkBGRAToCbYCr422 on the pixels with R and B exchanged.
int pkRGBAToCbYCr422(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size,
                     pkYCbCrMatrix matrix = pkMatrix601);
// 32-bit B, G, R, A pixels to YUY2 (Y0 Cb Y1 Cr); the A bytes are not read.
int pkBGRAToYCbCr422(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size);
// Packed 4:2:2 between YUY2 and '2vuy' order: the two bytes of every 16-bit unit
// change places, which is the same operation in both directions.
int pkSwap422(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size);

// Planar 4:2:0 with planes in the order Y, Cr, Cb to NV12: the Y plane and one
// plane of interleaved Cb, Cr pairs.
int pkYCrCb420ToNV12(const uint8_t* const src[3], const int srcStep[3], uint8_t* dstY, int dstYStep,
                     uint8_t* dstCbCr, int dstCbCrStep, pkSize size);
// Planar 4:2:0 with planes Y, Cr, Cb to 32-bit R, G, B, A pixels; every A byte is `alpha`.
int pkYCrCb420ToRGBA(const uint8_t* const src[3], const int srcStep[3], uint8_t* dst, int dstStep,
                     pkSize size, uint8_t alpha);
// Planar 4:2:2 with planes Y, Cb, Cr to packed YUY2 (Y0 Cb Y1 Cr).
int pkYCbCr422ToYUY2(const uint8_t* const src[3], const int srcStep[3], uint8_t* dst, int dstStep,
                     pkSize size);
// Planar 4:2:2 with planes Y, Cb, Cr to packed '2vuy' / UYVY (Cb Y0 Cr Y1).
int pkYCbCr422ToUYVY(const uint8_t* const src[3], const int srcStep[3], uint8_t* dst, int dstStep,
                     pkSize size);
