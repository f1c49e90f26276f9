#pragma once

#include <cstdint>

namespace Orvelle::Kiv::DvTables {

// The variable-length code of DV video (length, code, run, amplitude rows; the
// end of block has run 255) and its escapes, in the form the DV Huffman table
// set-up takes. The 100 Mbps code is the same code.
extern const int dvTable1[];
extern const int dvTable2[];
extern const int* const dvcProHDTable1;
extern const int* const dvcProHDTable2;

// Raster position (row × 8 + column) of each scan position: the 8-8 zigzag, and
// the 2-4-8 scan whose rows 0-3 are the field sums and rows 4-7 the differences.
extern const uint8_t zigzag88[64];
extern const uint8_t scan248[64];

// The weighting of the 8-8 DCT in zigzag order and of the 2-4-8 DCT in its scan order.
const double* TablW0();
const double* TablW1();

// The quantisation step of each of the four coefficient areas for a class
// (0-3) and QNO (0-15) of the 25 and 50 Mbps code.
void QuantizationAreaSteps(int klass, int qno, int steps[4]);
// The coefficient area (0-3) of each scan position.
extern const uint8_t coefficientArea[64];

// The 100 Mbps code: quantisation steps by QNO × 4 + class, and the weighting
// matrices (in sixteenths, zigzag order) of luminance and chrominance.
extern const uint16_t QuantizationSteps[64];
extern const uint16_t LumaQuantizeMatrix_1080SystemX[64];
extern const uint16_t ChromaQuantizeMatrix_1080SystemX[64];
extern const uint16_t LumaQuantizeMatrix_720SystemX[64];
extern const uint16_t ChromaQuantizeMatrix_720SystemX[64];

// Superblock column of macroblock k of a segment and the superblock row offset.
extern const uint8_t superblockColumn[5];
extern const uint8_t superblockRowOffset[5];
// The segment at each place (row × 9 + column) of a 4:2:2 or 4:2:0 superblock.
extern const uint8_t SB_row_order[27];

} // namespace Orvelle::Kiv::DvTables
