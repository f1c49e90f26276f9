#pragma once

#include "ipp/pkTypes.h"

#include <cstdint>

// 8-bit Y'CbCr layouts and their conversions to and from 8-bit RGB, BT.601
// studio range, with the arithmetic of pkColor.h:
//   to RGB:   R = 1.164 (Y-16) + 1.596 (Cr-128), G = 1.164 (Y-16) - 0.813 (Cr-128) - 0.392 (Cb-128),
//             B = 1.164 (Y-16) + 2.017 (Cb-128), each coefficient c as the integer nearest
//             c x 65536, the sum plus 32768 shifted right by 16 (floor), clamped to 0..255;
//   from RGB: Y = 0.257 R + 0.504 G + 0.098 B + 16 per pixel; Cb = -0.148 R - 0.291 G + 0.439 B + 128
//             and Cr = 0.439 R - 0.368 G - 0.071 B + 128 of the exact mean of the n pixels a
//             chroma sample covers: (sum of coefficient x channel sums + n x (128 x 65536 + 32768))
//             / (n x 65536), rounded down.
// A chroma sample covers a group of pixels (a pair for 4:2:2, a 2x2 block for 4:2:0, four in
// a row for 4:1:1). Planes hold width >> shift by height >> shift chroma samples, so a
// group cut short by the right or bottom edge has no sample of its own: from RGB only its
// luma is written, and to RGB its pixels take the last stored sample of the row (or of
// the last chroma row).
// Steps are in bytes and may be negative (a source read, or a destination written, last row
// first); their size must hold the row. On any error nothing is written.

enum pkRGBOrder : int {
    pkOrderRGB = 0,  // R, G, B
    pkOrderBGR = 1,  // B, G, R
    pkOrderBGRA = 2, // B, G, R, A
    pkOrderRGBA = 3, // R, G, B, A
    pkOrderARGB = 4, // A, R, G, B
};

enum pk422Order : int {
    pkOrderUYVY = 0, // Cb Y0 Cr Y1
    pkOrderYUYV = 1, // Y0 Cb Y1 Cr
};

enum pkYCbCrLayout : int {
    pkLayout444 = 0,    // planes Y, Cb, Cr, chroma full size
    pkLayout422 = 1,    // planes, chroma width / 2
    pkLayout420 = 2,    // planes, chroma width / 2, height / 2
    pkLayout411 = 3,    // planes, chroma width / 4
    pkLayoutUYVY = 4,   // packed Cb Y0 Cr Y1 (plane 0 only)
    pkLayoutYUYV = 5,   // packed Y0 Cb Y1 Cr
    pkLayoutYCbCr = 6,  // packed Y, Cb, Cr per pixel
    pkLayoutYCbCrA = 7, // packed Y, Cb, Cr, A per pixel; the A goes to the RGB alpha
    pkLayoutCrYCb = 8,  // packed Cr, Y, Cb per pixel ('v308')
};

// Planes (or the one packed plane in plane[0]) of a Y'CbCr image.
struct pkYCbCrImage {
    const uint8_t* plane[3];
    int step[3];
    pkYCbCrLayout layout;
};

struct pkYCbCrTarget {
    uint8_t* plane[3];
    int step[3];
    pkYCbCrLayout layout;
};

// Y'CbCr (any layout) to RGB in the given order; four-channel outputs get alpha
// (or the source's A for pkLayoutYCbCrA).
int pkYCbCrToRGB(const pkYCbCrImage& src, uint8_t* dst, int dstStep, pkRGBOrder dstOrder, uint8_t alpha,
                 pkSize size);

// RGB to Y'CbCr: planar layouts (pkLayout444 .. pkLayout411) and the packed 4:4:4
// layouts pkLayoutYCbCr and pkLayoutCrYCb. The A of four-channel sources is not read.
int pkRGBToYCbCr(const uint8_t* src, int srcStep, pkRGBOrder srcOrder, const pkYCbCrTarget& dst, pkSize size);

// RGB to packed 4:2:2. An odd last pixel is written as its half pair (Cb, Y for
// UYVY; Y, Cb for YUYV), its chroma from itself alone.
int pkRGBToYCbCr422(const uint8_t* src, int srcStep, pkRGBOrder srcOrder, uint8_t* dst, int dstStep,
                    pk422Order dstOrder, pkSize size);

// ---- re-layout without colour arithmetic ----

// Packed 4:2:2 to planes Y, Cb, Cr (chroma width / 2). An odd last pixel gives its Y only.
int pkSplit422(const uint8_t* src, int srcStep, pk422Order order, uint8_t* const dst[3], const int dstStep[3],
               pkSize size);
// Planes Y, Cb, Cr (chroma width / 2) to packed 4:2:2. An odd last pixel is written as its
// half pair with the last chroma sample of the row.
int pkJoin422(const uint8_t* const src[3], const int srcStep[3], uint8_t* dst, int dstStep, pk422Order order,
              pkSize size);
// Three-channel pixels to three planes: plane p takes channel from[p].
int pkSplitC3(const uint8_t* src, int srcStep, const int from[3], uint8_t* const dst[3], const int dstStep[3],
              pkSize size);
// Three planes to three-channel pixels: channel c takes plane from[c].
int pkJoinC3(const uint8_t* const src[3], const int srcStep[3], const int from[3], uint8_t* dst, int dstStep,
             pkSize size);
// Interleaved pairs to two planes (first byte of each pair to dst0); width counts pairs.
int pkSplitPairs(const uint8_t* src, int srcStep, uint8_t* dst0, int dst0Step, uint8_t* dst1, int dst1Step,
                 pkSize size);
// Two planes to interleaved pairs; width counts pairs.
int pkJoinPairs(const uint8_t* src0, int src0Step, const uint8_t* src1, int src1Step, uint8_t* dst,
                int dstStep, pkSize size);

// Fixed resampling of one chroma plane between subsampling schemes, each axis by
// its own mode (source and destination sizes must agree with the modes).
enum pkChromaMode : int {
    pkChromaCopy = 0,   // same length
    pkChromaDouble = 1, // each sample twice (destination d takes source min(d / 2, last))
    pkChromaHalve = 2,  // the mean of each pair, (a + b + 1) >> 1; a lone last sample kept
    pkChromaDrop = 3,   // the first sample of each pair
    pkChromaField = 4,  // vertical only: interlaced 4:2:0 rows to 4:2:2, interpolated within each field
};
// pkChromaField: destination row y belongs to field f = y & 1 at field row n = y >> 1; the
// field's chroma rows are source rows 2m + f. Row n sits at field chroma position n / 2 - 1/4:
// an even n mixes m = n / 2 with the row before, an odd n with the row after, as
// (3 x near + far + 2) >> 2; a missing neighbour (or a field without rows of its own) takes near.
int pkResampleChroma(const uint8_t* src, int srcStep, pkSize srcSize, uint8_t* dst, int dstStep,
                     pkSize dstSize, pkChromaMode horizontal, pkChromaMode vertical);

// ---- RGB channel orders ----

// Channel c of each destination pixel takes source channel order[c], or fill where
// order[c] is -1. Channels 3 or 4 on either side.
int pkSwapChannels(const uint8_t* src, int srcStep, int srcChannels, uint8_t* dst, int dstStep,
                   int dstChannels, const int order[4], uint8_t fill, pkSize size);
// Copies rowBytes of each row; steps may be negative.
int pkCopyRows(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int rowBytes, int height);
