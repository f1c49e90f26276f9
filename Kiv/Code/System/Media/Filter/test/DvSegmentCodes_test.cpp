// The DV code reader over made-up segments: streams of the table's codes in
// every area, ending early or running over into the spare bits of the
// macroblock and the segment, with escapes, damage and bare noise among them.
// What each segment decodes to (coefficients, block words and the damaged
// count) is pinned by digests taken from the reader as it stands, so that a
// faster reader must read every code, escape and damaged block the same.
#include "Media/Filter/VideoDecompressors/DvCodeTables.h"
#include "ipp/ipDVHuffman.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using namespace Orvelle;
using namespace Orvelle::Kiv;

namespace {

// Bits written from the top of each byte.
class BitWriter {
public:
    BitWriter(uint8_t* bytes, int from, int to) : bytes(bytes), pos(from), end(to) {}
    bool Put(uint32_t value, int count) {
        for (int i = count - 1; i >= 0 && pos < end; --i, ++pos) {
            const uint8_t mask = uint8_t(0x80u >> (pos & 7));
            if ((value >> i) & 1)
                bytes[pos >> 3] |= mask;
            else
                bytes[pos >> 3] &= uint8_t(~mask);
        }
        return pos < end;
    }

private:
    uint8_t* bytes;
    int pos;
    int end;
};

struct Row {
    int length, code, run, amplitude;
};

std::vector<Row> Rows() {
    std::vector<Row> rows;
    for (const int* row = DvTables::dvTable1; row[0] != 0; row += 4)
        rows.push_back({row[0], row[1], row[2], row[3]});
    return rows;
}

// Codes into bits [from, to) of bytes until they are full: mostly the short
// codes, now and then a long one, an escape or an end of block (after which
// the codes go on, as the spare bits another block's codes continue in).
void FillCodes(std::mt19937& random, const std::vector<Row>& rows, uint8_t* bytes, int from, int to,
               int endChance) {
    BitWriter out(bytes, from, to);
    std::uniform_int_distribution<int> percent(0, 99), any(0, int(rows.size()) - 1), shortRow(0, 9);
    for (;;) {
        const int p = percent(random);
        if (p < endChance) {
            if (!out.Put(0b0110, 4)) return;
            continue;
        }
        if (p < endChance + 2) {
            // A run of zeros, or an amplitude with its sign.
            const bool run = percent(random) < 50;
            if (!out.Put(run ? 0b1111110 : 0b1111111, 7)) return;
            if (!out.Put(uint32_t(random()) & (run ? 63 : 511), run ? 6 : 9)) return;
            continue;
        }
        const Row& row = rows[size_t(p < 70 ? shortRow(random) : any(random))];
        if (!out.Put(uint32_t(row.code), row.length)) return;
        if (row.amplitude != 0 && row.run != 255 && !out.Put(random() & 1, 1)) return;
    }
}

std::vector<uint8_t> Segment(std::mt19937& random, const std::vector<Row>& rows, int kind, const int* areas,
                             int blocksPerMacroblock) {
    std::vector<uint8_t> segment(400);
    for (uint8_t& byte : segment)
        byte = uint8_t(random());
    if (kind == 0) return segment; // noise
    const int endChance = kind == 1 ? 3 : kind == 2 ? 10 : 25;
    for (int mb = 0; mb < 5; ++mb) {
        uint8_t* dif = segment.data() + 80 * mb;
        int offset = 4;
        for (int b = 0; b < blocksPerMacroblock; ++b) {
            // The 12 bits of DC, mode and class stay random.
            FillCodes(random, rows, dif + offset, 12, areas[b] * 8, endChance);
            offset += areas[b];
        }
    }
    return segment;
}

uint64_t Digest(uint64_t hash, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    return hash;
}

TEST(DvSegmentCodes, MadeUpSegmentsDecodeAsBefore) {
    ipp::DvHuffmanTable* table = nullptr;
    ASSERT_EQ(ipp::ipInitAllocHuffmanTable_DV_32u(DvTables::dvTable1, DvTables::dvTable2, &table), 0);
    const std::vector<Row> rows = Rows();
    const int sdAreas[6] = {14, 14, 14, 14, 10, 10};
    const int hdAreas[8] = {10, 10, 10, 10, 10, 10, 8, 8};
    // Per kind of segment: noise, then codes with rarer to more frequent ends of block.
    const uint64_t wantSd[4] = {0xcea75f9a6640073dull, 0x62cfaafb2faece86ull, 0x8bd82b6fdfb270d6ull,
                                0xe80f3aaf2160af80ull};
    const uint64_t wantHd[4] = {0x3469d588230595d3ull, 0xa4ec8cf704578386ull, 0x1298ddf07e4b3749ull,
                                0xeaa10240dbb9187full};
    for (int kind = 0; kind < 4; ++kind) {
        std::mt19937 random(100 + kind);
        uint64_t sd = 0xCBF29CE484222325ull, hd = sd;
        int damagedSd = 0, damagedHd = 0;
        for (int n = 0; n < 1500; ++n) {
            const std::vector<uint8_t> a = Segment(random, rows, kind, sdAreas, 6);
            std::vector<short> blocks(5 * 6 * 64, 0);
            unsigned short info[30] = {};
            const int damaged = ipp::ipHuffmanDecodeSegment_DV_8u16s(
                a.data(), DvTables::zigzag88, DvTables::scan248, table, blocks.data(), info);
            damagedSd += damaged;
            sd = Digest(sd, blocks.data(), blocks.size() * sizeof(short));
            sd = Digest(Digest(sd, info, sizeof info), &damaged, sizeof damaged);

            const std::vector<uint8_t> b = Segment(random, rows, kind, hdAreas, 8);
            std::vector<short> wide(5 * 8 * 64, 0);
            unsigned short words[40] = {};
            const int hurt = ipp::ipHuffmanDecodeSegment_DV100_8u16s(b.data(), DvTables::zigzag88, table,
                                                                     wide.data(), words);
            damagedHd += hurt;
            hd = Digest(hd, wide.data(), wide.size() * sizeof(short));
            hd = Digest(Digest(hd, words, sizeof words), &hurt, sizeof hurt);
        }
        // The made-up streams damage some blocks but not all.
        EXPECT_GT(damagedSd, 0) << kind;
        EXPECT_LT(damagedSd, 1500 * 30) << kind;
        EXPECT_EQ(sd, wantSd[kind]) << "4:2:0/4:1:1/4:2:2 segments of kind " << kind << ": 0x" << std::hex
                                    << sd;
        EXPECT_EQ(hd, wantHd[kind]) << "100 Mbps segments of kind " << kind << ": 0x" << std::hex << hd;
    }
    ipp::ipFreeHuffmanTable_DV_32u(table);
}

} // namespace
