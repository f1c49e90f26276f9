#include "Media/Filter/VideoDecompressors/DvCodeTables.h"

#include <cmath>

namespace Orvelle::Kiv::DvTables {

// clang-format off
const int dvTable1[] = {
    // length, code, run, amplitude
    2,  0b00, 0, 1,
    3,  0b010, 0, 2,
    4,  0b0110, 255, 0, // end of block (run 255)
    4,  0b0111, 1, 1,
    4,  0b1000, 0, 3,
    4,  0b1001, 0, 4,
    5,  0b10100, 2, 1,
    5,  0b10101, 1, 2,
    5,  0b10110, 0, 5,
    5,  0b10111, 0, 6,
    6,  0b110000, 3, 1,
    6,  0b110001, 4, 1,
    6,  0b110010, 0, 7,
    6,  0b110011, 0, 8,
    7,  0b1101000, 5, 1,
    7,  0b1101001, 6, 1,
    7,  0b1101010, 2, 2,
    7,  0b1101011, 1, 3,
    7,  0b1101100, 1, 4,
    7,  0b1101101, 0, 9,
    7,  0b1101110, 0, 10,
    7,  0b1101111, 0, 11,
    8,  0b11100000, 7, 1,
    8,  0b11100001, 8, 1,
    8,  0b11100010, 9, 1,
    8,  0b11100011, 10, 1,
    8,  0b11100100, 3, 2,
    8,  0b11100101, 4, 2,
    8,  0b11100110, 2, 3,
    8,  0b11100111, 1, 5,
    8,  0b11101000, 1, 6,
    8,  0b11101001, 1, 7,
    8,  0b11101010, 0, 12,
    8,  0b11101011, 0, 13,
    8,  0b11101100, 0, 14,
    8,  0b11101101, 0, 15,
    8,  0b11101110, 0, 16,
    8,  0b11101111, 0, 17,
    9,  0b111100000, 11, 1,
    9,  0b111100001, 12, 1,
    9,  0b111100010, 13, 1,
    9,  0b111100011, 14, 1,
    9,  0b111100100, 5, 2,
    9,  0b111100101, 6, 2,
    9,  0b111100110, 3, 3,
    9,  0b111100111, 4, 3,
    9,  0b111101000, 2, 4,
    9,  0b111101001, 2, 5,
    9,  0b111101010, 1, 8,
    9,  0b111101011, 0, 18,
    9,  0b111101100, 0, 19,
    9,  0b111101101, 0, 20,
    9,  0b111101110, 0, 21,
    9,  0b111101111, 0, 22,
    10, 0b1111100000, 5, 3,
    10, 0b1111100001, 3, 4,
    10, 0b1111100010, 3, 5,
    10, 0b1111100011, 2, 6,
    10, 0b1111100100, 1, 9,
    10, 0b1111100101, 1, 10,
    10, 0b1111100110, 1, 11,
    11, 0b11111001110, 0, 0,
    11, 0b11111001111, 1, 0,
    11, 0b11111010000, 6, 3,
    11, 0b11111010001, 4, 4,
    11, 0b11111010010, 3, 6,
    11, 0b11111010011, 1, 12,
    11, 0b11111010100, 1, 13,
    11, 0b11111010101, 1, 14,
    12, 0b111110101100, 2, 0,
    12, 0b111110101101, 3, 0,
    12, 0b111110101110, 4, 0,
    12, 0b111110101111, 5, 0,
    12, 0b111110110000, 7, 2,
    12, 0b111110110001, 8, 2,
    12, 0b111110110010, 9, 2,
    12, 0b111110110011, 10, 2,
    12, 0b111110110100, 7, 3,
    12, 0b111110110101, 8, 3,
    12, 0b111110110110, 4, 5,
    12, 0b111110110111, 3, 7,
    12, 0b111110111000, 2, 7,
    12, 0b111110111001, 2, 8,
    12, 0b111110111010, 2, 9,
    12, 0b111110111011, 2, 10,
    12, 0b111110111100, 2, 11,
    12, 0b111110111101, 1, 15,
    12, 0b111110111110, 1, 16,
    12, 0b111110111111, 1, 17,
    0, 0, 0, 0,
};

const int dvTable2[] = {
    // prefix length, prefix, run field width, amplitude field width
    7, 0b1111110, 6, 0, // a run of zeros
    7, 0b1111111, 0, 8, // an amplitude, then its sign
    0, 0, 0, 0,
};
// clang-format on

const int* const dvcProHDTable1 = dvTable1;
const int* const dvcProHDTable2 = dvTable2;

const uint8_t zigzag88[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// Each (column, row) of the 8 × 4 frequency plane in the standard's order, as the
// field sum (row) and then the field difference (row + 4).
const uint8_t scan248[64] = {
    0,  32, 1,  33, 8,  40, 2,  34, 9,  41, 16, 48, 24, 56, 17, 49, 10, 42, 3,  35, 4,  36,
    11, 43, 18, 50, 25, 57, 26, 58, 19, 51, 12, 44, 5,  37, 6,  38, 13, 45, 20, 52, 27, 59,
    28, 60, 21, 53, 14, 46, 7,  39, 15, 47, 22, 54, 29, 61, 30, 62, 23, 55, 31, 63,
};

namespace {

// The one-dimensional weights w(i) of the standard's weighted DCT.
double OneDimensionalWeight(int i) {
    const double pi = std::acos(-1.0);
    auto cs = [pi](int m) { return std::cos(m * pi / 16.0); };
    switch (i) {
    case 0:
        return 1.0;
    case 1:
        return cs(4) / (4.0 * cs(7) * cs(2));
    case 2:
        return cs(4) / (2.0 * cs(6));
    case 3:
        return 1.0 / (2.0 * cs(5));
    case 4:
        return 7.0 / 8.0;
    case 5:
        return cs(4) / cs(3);
    case 6:
        return cs(4) / cs(2);
    default:
        return cs(4) / cs(1);
    }
}

struct Weights {
    double w0[64]; // 8-8, zigzag order
    double w1[64]; // 2-4-8, scan order
    Weights() {
        for (int i = 0; i < 64; ++i) {
            const int h0 = zigzag88[i] % 8, v0 = zigzag88[i] / 8;
            w0[i] = i == 0 ? 0.25 : OneDimensionalWeight(h0) * OneDimensionalWeight(v0) / 2.0;
            const int h1 = scan248[i] % 8, v1 = (scan248[i] / 8) % 4;
            w1[i] = i == 0 ? 0.25 : OneDimensionalWeight(h1) * OneDimensionalWeight(2 * v1) / 2.0;
        }
    }
};

const Weights& GetWeights() {
    static const Weights weights;
    return weights;
}

// Step exponents of the four areas by combined index QNO + class offset.
constexpr uint8_t areaShifts[16][4] = {
    {3, 3, 4, 4}, {3, 3, 4, 4}, {2, 3, 3, 4}, {2, 3, 3, 4}, {2, 2, 3, 3}, {2, 2, 3, 3},
    {1, 2, 2, 3}, {1, 2, 2, 3}, {1, 1, 2, 2}, {1, 1, 2, 2}, {0, 1, 1, 2}, {0, 1, 1, 2},
    {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 0},
};
constexpr uint8_t classOffset[4] = {6, 3, 0, 1};

} // namespace

const double* TablW0() {
    return GetWeights().w0;
}

const double* TablW1() {
    return GetWeights().w1;
}

void QuantizationAreaSteps(int klass, int qno, int steps[4]) {
    klass &= 3;
    qno &= 15;
    int index = qno + classOffset[klass];
    if (index > 15) index = 15;
    for (int area = 0; area < 4; ++area)
        steps[area] = (1 << areaShifts[index][area]) << (klass == 3 ? 1 : 0);
}

const uint8_t coefficientArea[64] = {
    0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
};

// The step of each QNO, doubled for each class.
const uint16_t QuantizationSteps[64] = {
    1,  2,  4,  8,   1,  2,  4,  8,   2,  4,  8,  16,  3,  6,  12,  24,  4,  8,   16,  32,  5,  10,
    20, 40, 6,  12,  24, 48, 7,  14,  28, 56, 8,  16,  32, 64, 16,  32,  64, 128, 18,  36,  72, 144,
    20, 40, 80, 160, 22, 44, 88, 176, 24, 48, 96, 192, 28, 56, 112, 224, 52, 104, 208, 416,
};

// clang-format off
const uint16_t LumaQuantizeMatrix_1080SystemX[64] = {
    128,  16,  16,  17,  17,  17,  18,  18,  18,  18,  18,  18,  19,  18,  18,  19,
     19,  19,  19,  19,  19,  42,  38,  40,  40,  40,  38,  42,  44,  43,  41,  41,
     41,  41,  43,  44,  45,  45,  42,  42,  42,  45,  45,  48,  46,  43,  43,  46,
     48,  49,  48,  44,  48,  49, 101,  98,  98, 101, 104, 109, 104, 116, 116, 123,
};
const uint16_t ChromaQuantizeMatrix_1080SystemX[64] = {
    128,  16,  16,  17,  17,  17,  25,  25,  25,  25,  26,  25,  26,  25,  26,  26,
     26,  27,  27,  26,  26,  42,  38,  40,  40,  40,  38,  42,  44,  43,  41,  41,
     41,  41,  43,  44,  91,  91,  84,  84,  84,  91,  91,  96,  93,  86,  86,  93,
     96, 197, 191, 177, 191, 197, 203, 197, 197, 203, 209, 219, 209, 232, 232, 246,
};
const uint16_t LumaQuantizeMatrix_720SystemX[64] = {
    128,  16,  16,  17,  17,  17,  18,  18,  18,  18,  18,  18,  19,  18,  18,  19,
     19,  19,  19,  19,  19,  42,  38,  40,  40,  40,  38,  42,  44,  43,  41,  41,
     41,  41,  43,  44,  68,  68,  63,  63,  63,  68,  68,  96,  92,  86,  86,  92,
     96,  98,  96,  88,  96,  98, 202, 196, 196, 202, 208, 218, 208, 232, 232, 246,
};
const uint16_t ChromaQuantizeMatrix_720SystemX[64] = {
    128,  24,  24,  26,  26,  26,  36,  36,  36,  36,  36,  36,  38,  36,  36,  38,
     38,  38,  38,  38,  38,  84,  76,  80,  80,  80,  76,  84,  88,  86,  82,  82,
     82,  82,  86,  88, 182, 182, 168, 168, 168, 182, 182, 192, 186, 192, 172, 186,
    192, 394, 382, 354, 382, 394, 406, 394, 394, 406, 418, 438, 418, 464, 464, 492,
};
// clang-format on

const uint8_t superblockColumn[5] = {2, 1, 3, 0, 4};
const uint8_t superblockRowOffset[5] = {2, 6, 8, 0, 4};

const uint8_t SB_row_order[27] = {0,  5,  6,  11, 12, 17, 18, 23, 24, 1,  4,  7,  10, 13,
                                  16, 19, 22, 25, 2,  3,  8,  9,  14, 15, 20, 21, 26};

} // namespace Orvelle::Kiv::DvTables
