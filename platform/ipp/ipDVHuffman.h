#pragma once

namespace Orvelle::ipp {

// The variable-length code of DV video, as a lookup table.
struct DvHuffmanTable;

// table1: rows of four values (code length without the sign bit, code, zero run,
// amplitude), ended by a row of length 0; the row with run 255 is the end of block.
// Codes of a non-zero amplitude are followed by a sign bit (1 = negative).
// table2: escape rows (prefix length, prefix, run field width, amplitude field
// width), ended by a row of length 0; an amplitude escape is followed by a sign bit.
// 0 with a table in *out; negative for a malformed or colliding code table.
int ipInitAllocHuffmanTable_DV_32u(const int* table1, const int* table2, DvHuffmanTable** out);
void ipFreeHuffmanTable_DV_32u(DvHuffmanTable* table);

// Decodes the five macroblocks of one video segment (five 80-byte video DIF
// blocks, 400 bytes) in the format's three passes: each block from its own area,
// then the spare bits of its macroblock, then those of the whole segment.
// blocks: 5 × blocksPerMacroblock × 64 values, zeroed by the caller; each block
// gets its DC (the 9-bit signed value as stored) at 0 and its AC amplitudes at the
// raster positions the scan table gives (scan248 for blocks in 2-4-8 mode).
// info: one word per block: QNO of the macroblock in bits 0-3, class in bits 4-5,
// DCT mode in bit 6. The DV25/50 form has 6 blocks per macroblock (areas of 14,
// 14, 14, 14, 10, 10 bytes); the DV100 form 8 (10, 10, 10, 10, 10, 10, 8, 8).
// Returns the number of blocks whose codes were damaged (an unknown code or a run
// past the block), which keep what was decoded before the damage.
int ipHuffmanDecodeSegment_DV_8u16s(const unsigned char* segment, const unsigned char* scan88,
                                    const unsigned char* scan248, const DvHuffmanTable* table, short* blocks,
                                    unsigned short* info);
int ipHuffmanDecodeSegment_DV100_8u16s(const unsigned char* segment, const unsigned char* scan88,
                                       const DvHuffmanTable* table, short* blocks, unsigned short* info);

// 8x8 inverse DCT with level shift +128 and clipping to 0..255 (coefficients in
// row order, orthonormal scaling as ipDCT8x8Inv_16s_C1), in single precision:
// results may differ from the double-precision transform by one step.
void ipDCT8x8InvFastLSClip_16s8u_C1R(const short* coefficients, unsigned char* target, int stride);

} // namespace Orvelle::ipp
