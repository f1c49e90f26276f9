#pragma once

#include <cstdint>

namespace Orvelle::ipp {

// The inverse DCTs of ipDV.h, giving the same bytes, for the sparse blocks of DV:
// coefficient rows that are zero throughout are passed over instead of multiplied in.
void ipDCT8x8InvSparse_16s_C1(const short* coefficients, short* target);
void ipDCT8x8InvSparseLSClip_16s8u_C1R(const short* coefficients, unsigned char* target, int stride);
void ipDCT2x4x8InvSparse_16s_C1I(short* coefficients);
// ipDCT2x4x8InvSparse_16s_C1I with level shift +128 and clipping to 0..255 into
// rows stride bytes apart, the coefficients left as they are.
void ipDCT2x4x8InvSparseLSClip_16s8u_C1R(const short* coefficients, unsigned char* target, int stride);

// ipDequantizeDV_16s_C1I and then ipDCT8x8InvSparseLSClip_16s8u_C1R (or
// ipDCT2x4x8InvSparseLSClip_16s8u_C1R), giving the same bytes, the block left as it is.
void ipDequantizeDCT8x8InvSparseLSClip_16s8u_C1R(const short* block, const int16_t* rasterFactors,
                                                 unsigned char* target, int stride);
void ipDequantizeDCT2x4x8InvSparseLSClip_16s8u_C1R(const short* block, const int16_t* rasterFactors,
                                                   unsigned char* target, int stride);

// Either of the two above for each of count blocks 64 values apart, the 2-4-8 one
// where modes248[i] is not 0, each with its factors, target and stride.
void ipDequantizeDCTInvSparseLSClipBlocks_16s8u_C1R(const short* blocks, int count,
                                                    const unsigned char* modes248,
                                                    const int16_t* const rasterFactors[],
                                                    unsigned char* const targets[], const int strides[]);

// ipDCT8x8InvFastLSClip_16s8u_C1R of ipDVHuffman.h, giving the same bytes, with
// the eight rows of the first pass side by side so that both passes vectorise.
void ipDCT8x8InvFastLanesLSClip_16s8u_C1R(const short* coefficients, unsigned char* target, int stride);

// ipDequantizeDV100_16s_C1I and then ipDCT8x8InvFastLanesLSClip_16s8u_C1R, giving
// the same bytes, the block left as it is.
void ipDequantizeDCT8x8InvFastLanesDV100LSClip_16s8u_C1R(const short* block, int step,
                                                         const uint16_t* rasterWeights, unsigned char* target,
                                                         int stride);

// ipDequantizeDCT8x8InvFastLanesDV100LSClip_16s8u_C1R of two blocks, giving the
// same bytes; the two side by side where the processor has 512-bit registers.
// The targets must not overlap the blocks.
void ipDequantizeDCT8x8InvFastLanesDV100LSClipPair_16s8u_C1R(const short* const blocks[2], const int steps[2],
                                                             const uint16_t* const rasterWeights[2],
                                                             unsigned char* const targets[2],
                                                             const int strides[2]);

// Dequantises a 100 Mbps DV block in place: the DC coefficient times 4, every
// other coefficient c to (c × step × weight + 16) >> 5, the weights in raster order.
void ipDequantizeDV100_16s_C1I(short* block, int step, const uint16_t* rasterWeights);

// Dequantises a 25 or 50 Mbps DV block in place: every coefficient c to
// (c × factor + 128) >> 8, the factors in raster order.
void ipDequantizeDV_16s_C1I(short* block, const int16_t* rasterFactors);

} // namespace Orvelle::ipp
