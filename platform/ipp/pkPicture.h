#pragma once

#include "ipp/pkTypes.h"

#include <cstdint>

// Picture kernels of the render engine's image operations: plane halving, field
// averaging, four-channel planes, fills and alpha blits. Steps are in bytes and must
// hold the row the kernel touches; on any error nothing is written.

// 2:1 point sampling: destination row d (2d < height) is source row 2d, and of every
// pair of source bytes the first survives ((width + 1) / 2 bytes a row).
int pkHalvePlane(const uint8_t* src, int srcStep, pkSize srcSize, uint8_t* dst, int dstStep);

// Averages neighbouring rows of rowBytes bytes: destination row r (r < height - 1) is
// (src[r] + src[r + 1]) >> 1, or (src[r] + src[r + 1] + 1) >> 1 with rounding. Without
// rounding the last destination row is left alone; with it, the last row repeats the
// average above it (a single row is copied, having no neighbour to average with).
int pkAverageRows(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int rowBytes, int height,
                  bool rounding);

// Four-byte pixels to four planes (plane c takes byte c) and back.
int pkSplitC4(const uint8_t* src, int srcStep, uint8_t* const dst[4], const int dstStep[4], pkSize size);
int pkJoinC4(const uint8_t* const src[4], const int srcStep[4], uint8_t* dst, int dstStep, pkSize size);

// Every pixel set to the native 32-bit word.
int pkFillWord(uint32_t word, uint8_t* dst, int dstStep, pkSize size);

// Native 32-bit words with alpha in bits 24-31 blended over the destination's words:
// a = alpha / 255 (single precision), each channel c of bits 16-23, 8-15 and 0-7 becomes
// trunc(src.c x a + dst.c x (1 - a)) and the destination alpha becomes 255.
int pkBlitAlphaOverWords(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size);

// The same source blended over packed 4:2:2 Cb Y0 Cr Y1 (size.width pixels, whole pairs
// only). Y, Cb and Cr of each source pixel are BT.601 studio range in double precision:
//   Y  =  0.256788 R + 0.504129 G + 0.097906 B + 16
//   Cb = -0.148223 R - 0.290993 G + 0.439216 B + 128
//   Cr =  0.439216 R - 0.367789 G - 0.071427 B + 128
// Luma is blended per pixel in single precision, trunc(Y x a + Y_dst x (1 - a)); chroma
// takes the pair's mean (first value rounded to single, the sum halved in double and
// rounded to single) blended with the pair's mean alpha. Results keep their low 8 bits.
int pkBlitAlphaOn422(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size);
