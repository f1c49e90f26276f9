#pragma once

#include "ipp/pkTypes.h"

#include <cstdint>

// Rows of the deep formats: 10-bit 'v210', 16-bit 4:2:2 ('v216', Cb Y0 Cr Y1 as
// little-endian 16-bit values), 16-bit A Y Cb Cr ('y416') and float A Y Cb Cr
// ('r4fl'), and their mappings to and from 8-bit samples. Sizes are in pixels,
// steps in bytes; every kernel checks its arguments and writes nothing on error.
//
// 'v210': six pixels in four little-endian words, three 10-bit values a word
// (bits 0-9, 10-19, 20-29; bits 30-31 zero) in the order Cb0 Y0 Cr0, Y1 Cb1 Y2,
// Cr1 Y3 Cb2, Y4 Cr2 Y5: the stream order Cb0 Y0 Cr0 Y1 Cb1 Y2 Cr1 Y3 Cb2 Y4 Cr2 Y5.
//
// 'r4fl' values: A, Y, Cb, Cr nominally 0..1 with Y offset so that studio black
// is 0; k = 0.0627451f (16 / 255). Every float step is done in single precision
// in the order written, so every instruction set gives the same bytes.

// 16-bit 4:2:2 stream (2 x width values a row) to 'v210': each value >> 6. A
// last partial group is packed as if the missing values were 0; only whole
// groups are written (ceil(width / 6) x 16 bytes a row).
int pkPackV210(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size);

// 'v210' to a 16-bit stream (2 x width values a row, each value << 6). Each row
// starts `skip` pixels (0..5) into its first group; only 2 x width values are written.
int pkUnpackV210To16(const uint8_t* src, int srcStep, int skip, uint8_t* dst, int dstStep, pkSize size);
// 'v210' to an 8-bit stream (Cb Y0 Cr Y1 ..., each value >> 2), as above.
int pkUnpackV210To8(const uint8_t* src, int srcStep, int skip, uint8_t* dst, int dstStep, pkSize size);

// 16-bit values to 8 bits, the top byte of each (v >> 8); width counts values.
int pkScale16To8(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size);
// 8-bit values onto 0..65535 (v x 257); width counts values.
int pkScale8To16(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size);
// 8-bit values widened unchanged to 16 bits (v); width counts values.
int pkWiden8To16(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size);
// Exchanges the two bytes of every 16-bit value; width counts values; src may be dst.
int pkSwapBytes16(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size);

// 'r4fl' to 8 bits per channel: Y8 = trunc((Y + k) x 255), C8 = trunc(C x 255),
// A8 = trunc(A x 255), each product clamped to 0..255 first. Written per pixel as
// Y, Cb, Cr (channels 3) or Y, Cb, Cr, A (channels 4).
int pkR4flTo8(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size, int channels);
// 'r4fl' to 8-bit planes: Y of every pixel; Cb and Cr of every pixel (chromaShift
// 0) or of the even pixel of each pair (chromaShift 1), clamped as above. An odd
// last pixel of a pair has no chroma sample.
int pkR4flToPlanes8(const uint8_t* src, int srcStep, uint8_t* const dst[3], const int dstStep[3], pkSize size,
                    int chromaShift);
// 'r4fl' to 'v216': per pixel pair Cb16, Y16 (even), Cr16, Y16 (odd) with
// Y16 = trunc((Y + k) x 65535), C16 = trunc(C x 65535) of the even pixel, clamped
// to 0..65535. An odd last pixel writes its Cb and Y only.
int pkR4flToV216(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size);
// 'r4fl' to 'y416': each channel x 65535 rounded to nearest (ties to even) and
// saturated to 0..65535, then 4080 added to Y with saturation.
int pkR4flToY416(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size);
// 'y416' to 'r4fl': each channel / 65535, then k subtracted from Y.
int pkY416ToR4fl(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size);
// 'v216' to 'r4fl': A = 1, Y = y / 65535 - k, Cb = cb / 65535, Cr = cr / 65535,
// both pixels of a pair taking its chroma; an odd last pixel takes the Cb of its
// half pair and the Cr of the pair before it.
int pkV216ToR4fl(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size);
// 8-bit planes (Y, Cb, Cr at full size) to 'r4fl': A = 1, Y = y / 255 - k,
// Cb = cb / 255, Cr = cr / 255.
int pkPlanes8ToR4fl(const uint8_t* const src[3], const int srcStep[3], uint8_t* dst, int dstStep,
                    pkSize size);
