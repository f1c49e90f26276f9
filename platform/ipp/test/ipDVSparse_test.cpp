#include "ipp/ipDV.h"
#include "ipp/ipDVHuffman.h"
#include "ipp/ipDVSparse.h"

#include "pkTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <string>

using namespace Orvelle::ipp;

namespace {

// Blocks as DV leaves them: mostly zero, a few coefficients of any size, and
// the edge cases of rounding and saturation.
struct BlockKind {
    const char* name;
    int nonZero;   // coefficients set per block (64: all)
    int amplitude; // largest magnitude
    // Coefficients only in a top left corner of random rows and columns, as
    // the low frequencies of DV blocks are, so that whole rows and columns
    // after them are zero.
    bool corner = false;
    // A DC coefficient of 8k + 4 besides: the outputs of the DC alone lie next
    // to a half, where products or sums taken in another order round the other way.
    bool tieDc = false;
};

const BlockKind kinds[] = {
    {"empty", 0, 0},
    {"dc only", 1, 2047},
    {"sparse small", 5, 40},
    {"sparse large", 6, 4000},
    {"half full", 32, 600},
    {"dense", 64, 255},
    {"saturating", 64, 32767},
    {"corner sparse", 12, 500, true},
    {"corner full", 64, 2047, true},
    {"corner saturating", 64, 32767, true},
    {"dc next to a half", 0, 0, false, true},
    {"dc next to a half, sparse", 3, 30, true, true},
};

void MakeBlock(std::mt19937& random, const BlockKind& kind, short block[64]) {
    std::memset(block, 0, 64 * sizeof(short));
    std::uniform_int_distribution<int> position(0, 63), value(-kind.amplitude, kind.amplitude), extent(1, 8);
    const int rows = kind.corner ? extent(random) : 8, columns = kind.corner ? extent(random) : 8;
    for (int i = 0; i < kind.nonZero; ++i) {
        const int at = kind.nonZero == 64 ? i : position(random);
        if (at / 8 < rows && at % 8 < columns) block[at] = short(value(random));
    }
    if (kind.tieDc) block[0] = short(8 * std::uniform_int_distribution<int>(-255, 255)(random) + 4);
}

TEST(IpDvSparseIdct, GivesTheSameBytesAsTheFullTransforms) {
    std::mt19937 random(7);
    for (const BlockKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        for (int n = 0; n < 3000; ++n) {
            short block[64];
            MakeBlock(random, kind, block);

            unsigned char full8[8 * 11], sparse8[8 * 11];
            std::memset(full8, 0xAA, sizeof full8);
            std::memset(sparse8, 0xAA, sizeof sparse8);
            ipDCT8x8InvLSClip_16s8u_C1R(block, full8, 11);
            ipDCT8x8InvSparseLSClip_16s8u_C1R(block, sparse8, 11);
            ASSERT_EQ(0, std::memcmp(full8, sparse8, sizeof full8)) << "8-8 to bytes, block " << n;

            unsigned char fast[8 * 11], lanes[8 * 11];
            std::memset(fast, 0x55, sizeof fast);
            std::memset(lanes, 0x55, sizeof lanes);
            ipDCT8x8InvFastLSClip_16s8u_C1R(block, fast, 11);
            ipDCT8x8InvFastLanesLSClip_16s8u_C1R(block, lanes, 11);
            ASSERT_EQ(0, std::memcmp(fast, lanes, sizeof fast)) << "fast 8-8, block " << n;

            short full16[64], sparse16[64];
            ipDCT8x8Inv_16s_C1(block, full16);
            ipDCT8x8InvSparse_16s_C1(block, sparse16);
            ASSERT_EQ(0, std::memcmp(full16, sparse16, sizeof full16)) << "8-8 to words, block " << n;

            short full248[64], sparse248[64];
            std::memcpy(full248, block, sizeof full248);
            std::memcpy(sparse248, block, sizeof sparse248);
            ipDCT2x4x8Inv_16s_C1I(full248);
            ipDCT2x4x8InvSparse_16s_C1I(sparse248);
            ASSERT_EQ(0, std::memcmp(full248, sparse248, sizeof full248)) << "2-4-8, block " << n;

            // The 2-4-8 transform straight to bytes: the words above shifted and clipped.
            unsigned char expected248[8 * 11], bytes248[8 * 11];
            std::memset(expected248, 0x33, sizeof expected248);
            std::memset(bytes248, 0x33, sizeof bytes248);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    const int value = 128 + full248[y * 8 + x];
                    expected248[y * 11 + x] = static_cast<unsigned char>(value < 0     ? 0
                                                                         : value > 255 ? 255
                                                                                       : value);
                }
            short kept[64];
            std::memcpy(kept, block, sizeof kept);
            ipDCT2x4x8InvSparseLSClip_16s8u_C1R(block, bytes248, 11);
            ASSERT_EQ(0, std::memcmp(expected248, bytes248, sizeof bytes248))
                << "2-4-8 to bytes, block " << n;
            ASSERT_EQ(0, std::memcmp(kept, block, sizeof kept)) << "2-4-8 to bytes keeps the coefficients";
        }
    }
}

// Both builds of the transforms to bytes, the rows a register each where the
// processor has 512-bit registers and as pairs of vectors otherwise, at every
// level the tests can pick.
TEST(IpDvSparseIdct, EveryLevelGivesTheBytesOfTheFullTransforms) {
    for (pkLevel level : AvailableLevels()) {
        LevelScope scope(level);
        std::mt19937 random(11);
        for (const BlockKind& kind : kinds) {
            SCOPED_TRACE(LevelName(level) + " " + kind.name);
            for (int n = 0; n < 2000; ++n) {
                short block[64];
                MakeBlock(random, kind, block);
                unsigned char full[8 * 13], sparse[8 * 13];
                std::memset(full, 0xAA, sizeof full);
                std::memset(sparse, 0xAA, sizeof sparse);
                ipDCT8x8InvLSClip_16s8u_C1R(block, full, 13);
                ipDCT8x8InvSparseLSClip_16s8u_C1R(block, sparse, 13);
                ASSERT_EQ(0, std::memcmp(full, sparse, sizeof full)) << "8-8, block " << n;

                short words[64];
                std::memcpy(words, block, sizeof words);
                ipDCT2x4x8Inv_16s_C1I(words);
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x) {
                        const int value = 128 + words[y * 8 + x];
                        full[y * 13 + x] = static_cast<unsigned char>(value < 0     ? 0
                                                                      : value > 255 ? 255
                                                                                    : value);
                    }
                ipDCT2x4x8InvSparseLSClip_16s8u_C1R(block, sparse, 13);
                ASSERT_EQ(0, std::memcmp(full, sparse, sizeof full)) << "2-4-8, block " << n;
            }
        }
    }
}

// The 2-4-8 transform to bytes by way of the full transform to words.
void Reference248ToBytes(const short* coefficients, unsigned char* target, int stride) {
    short words[64];
    std::memcpy(words, coefficients, sizeof words);
    ipDCT2x4x8Inv_16s_C1I(words);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const int value = 128 + words[y * 8 + x];
            target[y * stride + x] = static_cast<unsigned char>(value < 0 ? 0 : value > 255 ? 255 : value);
        }
}

// Dequantising as the transforms read the block gives the bytes of dequantising
// it first and then transforming it in full, at every level: with the factors of
// the lower rates, with factors small enough to round coefficients to zero (rows
// and columns that are zero only once dequantised), and with products whose
// shifted value wraps around 16 bits.
TEST(IpDvSparseIdct, DequantisingAsTheBlockIsReadGivesTheBytesOfTheTwoSteps) {
    struct Factors {
        const char* name;
        int low, high;
    };
    const Factors factorKinds[] = {
        {"of the lower rates", 256, 16384},
        {"rounding to zero", 1, 300},
        {"wrapping", 16384, 32767},
    };
    for (pkLevel level : AvailableLevels()) {
        LevelScope scope(level);
        std::mt19937 random(31);
        for (const Factors& factors : factorKinds)
            for (const BlockKind& kind : kinds) {
                SCOPED_TRACE(LevelName(level) + " factors " + factors.name + ", " + kind.name);
                std::uniform_int_distribution<int> factor(factors.low, factors.high);
                for (int n = 0; n < 400; ++n) {
                    short block[64];
                    MakeBlock(random, kind, block);
                    int16_t rasterFactors[64];
                    for (int16_t& f : rasterFactors)
                        f = int16_t(factor(random));
                    short dequantised[64];
                    std::memcpy(dequantised, block, sizeof dequantised);
                    ipDequantizeDV_16s_C1I(dequantised, rasterFactors);
                    short kept[64];
                    std::memcpy(kept, block, sizeof kept);

                    unsigned char expected[8 * 12], got[8 * 12];
                    std::memset(expected, 0xA5, sizeof expected);
                    std::memset(got, 0xA5, sizeof got);
                    ipDCT8x8InvLSClip_16s8u_C1R(dequantised, expected, 12);
                    ipDequantizeDCT8x8InvSparseLSClip_16s8u_C1R(block, rasterFactors, got, 12);
                    ASSERT_EQ(0, std::memcmp(expected, got, sizeof got)) << "8-8, block " << n;

                    std::memset(expected, 0xA5, sizeof expected);
                    std::memset(got, 0xA5, sizeof got);
                    Reference248ToBytes(dequantised, expected, 12);
                    ipDequantizeDCT2x4x8InvSparseLSClip_16s8u_C1R(block, rasterFactors, got, 12);
                    ASSERT_EQ(0, std::memcmp(expected, got, sizeof got)) << "2-4-8, block " << n;
                    ASSERT_EQ(0, std::memcmp(kept, block, sizeof kept)) << "the block is left as it is";
                }
            }
    }
}

// A macroblock's blocks in one call, of either mode and with targets of their
// own strides, give each block's bytes; the bytes around the targets are left alone.
TEST(IpDvSparseIdct, BlocksInOneCallGiveTheBytesOfSingleBlocks) {
    std::uniform_int_distribution<int> factor(256, 16384);
    for (pkLevel level : AvailableLevels()) {
        LevelScope scope(level);
        std::mt19937 random(41);
        for (int n = 0; n < 300; ++n) {
            SCOPED_TRACE(LevelName(level) + " macroblock " + std::to_string(n));
            short blocks[6 * 64];
            int16_t factors[6][64];
            unsigned char modes[6];
            for (int b = 0; b < 6; ++b) {
                MakeBlock(random, kinds[(n + b) % std::size(kinds)], blocks + 64 * b);
                for (int16_t& f : factors[b])
                    f = int16_t(factor(random));
                modes[b] = uint8_t((n >> b) & 1);
            }
            const int strides[6] = {8, 9, 12, 16, 10, 11};
            unsigned char single[6][8 * 16], together[6][8 * 16];
            std::memset(single, 0x3C, sizeof single);
            std::memset(together, 0x3C, sizeof together);
            const int16_t* by[6];
            unsigned char* to[6];
            for (int b = 0; b < 6; ++b) {
                by[b] = factors[b];
                to[b] = together[b];
                if (modes[b])
                    ipDequantizeDCT2x4x8InvSparseLSClip_16s8u_C1R(blocks + 64 * b, factors[b], single[b],
                                                                  strides[b]);
                else
                    ipDequantizeDCT8x8InvSparseLSClip_16s8u_C1R(blocks + 64 * b, factors[b], single[b],
                                                                strides[b]);
            }
            ipDequantizeDCTInvSparseLSClipBlocks_16s8u_C1R(blocks, 6, modes, by, to, strides);
            ASSERT_EQ(0, std::memcmp(single, together, sizeof together));
        }
    }
}

TEST(IpDvFastKernels, DequantisingInRasterOrderMatchesTheZigzagWalk) {
    static const uint8_t zigzag[64] = {
        0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
        41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
        30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
    };
    std::mt19937 random(11);
    std::uniform_int_distribution<int> weight(16, 492), step(1, 416), dc(-512, 511), amplitude(-255, 255);
    for (int n = 0; n < 2000; ++n) {
        uint16_t zigzagWeights[64], rasterWeights[64];
        for (int i = 0; i < 64; ++i) {
            zigzagWeights[i] = uint16_t(weight(random));
            rasterWeights[zigzag[i]] = zigzagWeights[i];
        }
        const int s = step(random);
        short block[64] = {};
        block[0] = short(dc(random));
        for (int i = 0; i < 1 + n % 40; ++i)
            block[1 + int(random() % 63)] = short(amplitude(random));
        // The walk it replaces: zigzag order, zero coefficients left alone.
        short expected[64];
        std::memcpy(expected, block, sizeof expected);
        expected[0] = short(expected[0] * 4);
        for (int i = 1; i < 64; ++i) {
            const int value = expected[zigzag[i]];
            if (value != 0) expected[zigzag[i]] = short((value * s * zigzagWeights[i] + 16) >> 5);
        }
        short kept[64];
        std::memcpy(kept, block, sizeof kept);
        ipDequantizeDV100_16s_C1I(block, s, rasterWeights);
        ASSERT_EQ(0, std::memcmp(expected, block, sizeof block)) << "block " << n;
        // Dequantised and transformed in one go: the bytes of the two steps.
        unsigned char twoSteps[8 * 9], oneGo[8 * 9];
        std::memset(twoSteps, 0x5A, sizeof twoSteps);
        std::memset(oneGo, 0x5A, sizeof oneGo);
        ipDCT8x8InvFastLanesLSClip_16s8u_C1R(block, twoSteps, 9);
        ipDequantizeDCT8x8InvFastLanesDV100LSClip_16s8u_C1R(kept, s, rasterWeights, oneGo, 9);
        ASSERT_EQ(0, std::memcmp(twoSteps, oneGo, sizeof oneGo)) << "dequantised transform, block " << n;
    }
}

// Two blocks at once give each block's bytes, at every level, with targets of
// their own strides; the bytes around the targets are left alone.
TEST(IpDvFastKernels, PairsGiveTheBytesOfSingleBlocks) {
    std::uniform_int_distribution<int> weight(16, 492), step(1, 416);
    for (pkLevel level : AvailableLevels()) {
        LevelScope scope(level);
        std::mt19937 random(23);
        for (const BlockKind& kind : kinds)
            for (int n = 0; n < 500; ++n) {
                SCOPED_TRACE(LevelName(level) + " " + kind.name + " pair " + std::to_string(n));
                short blocks[2][64];
                uint16_t weights[2][64];
                int steps[2];
                for (int i = 0; i < 2; ++i) {
                    MakeBlock(random, kinds[(&kind - kinds + i * (n % 3)) % std::size(kinds)], blocks[i]);
                    for (uint16_t& w : weights[i])
                        w = uint16_t(weight(random));
                    steps[i] = step(random);
                }
                const int strides[2] = {9, 16};
                unsigned char single[2][8 * 16], pair[2][8 * 16];
                std::memset(single, 0x5A, sizeof single);
                std::memset(pair, 0x5A, sizeof pair);
                for (int i = 0; i < 2; ++i)
                    ipDequantizeDCT8x8InvFastLanesDV100LSClip_16s8u_C1R(blocks[i], steps[i], weights[i],
                                                                        single[i], strides[i]);
                const short* const from[2] = {blocks[0], blocks[1]};
                const uint16_t* const by[2] = {weights[0], weights[1]};
                unsigned char* const to[2] = {pair[0], pair[1]};
                ipDequantizeDCT8x8InvFastLanesDV100LSClipPair_16s8u_C1R(from, steps, by, to, strides);
                ASSERT_EQ(0, std::memcmp(single, pair, sizeof pair));
            }
    }
}

TEST(IpDvFastKernels, DequantisingTheLowerRatesInRasterOrderMatchesTheScanWalk) {
    // A scan that is not the identity (37 is prime to 64, so this is a permutation).
    uint8_t scan[64];
    for (int i = 0; i < 64; ++i)
        scan[i] = uint8_t((i * 37) % 64);
    std::mt19937 random(5);
    std::uniform_int_distribution<int> factor(256, 16384), amplitude(-255, 255);
    for (int n = 0; n < 2000; ++n) {
        int16_t scanFactors[64], rasterFactors[64];
        for (int i = 0; i < 64; ++i) {
            scanFactors[i] = int16_t(factor(random));
            rasterFactors[scan[i]] = scanFactors[i];
        }
        short block[64] = {};
        for (int i = 0; i < 1 + n % 40; ++i)
            block[int(random() % 64)] = short(amplitude(random));
        short expected[64];
        std::memcpy(expected, block, sizeof expected);
        for (int i = 0; i < 64; ++i) {
            const int value = expected[scan[i]];
            if (value != 0) expected[scan[i]] = short((value * scanFactors[i] + 128) >> 8);
        }
        ipDequantizeDV_16s_C1I(block, rasterFactors);
        ASSERT_EQ(0, std::memcmp(expected, block, sizeof block)) << "block " << n;
    }
}

} // namespace
