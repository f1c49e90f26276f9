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

// Amplitude escapes after run escapes, at every bit alignment the codes before
// them give: each escape's amplitude and sign come from its own 16 bits however
// many bits the reader holds when it meets it.
TEST(DvSegmentCodes, EscapesReadTheirOwnBits) {
    ipp::DvHuffmanTable* table = nullptr;
    ASSERT_EQ(ipp::ipInitAllocHuffmanTable_DV_32u(DvTables::dvTable1, DvTables::dvTable2, &table), 0);
    const int sdAreas[6] = {14, 14, 14, 14, 10, 10};
    struct Case {
        int ones;          // leading codes of amplitude 1 ("00" and a sign)
        int twos;          // then codes of amplitude 2 ("010" and a sign)
        int amplitudes[2]; // the two escapes' amplitudes, negative ones with the sign bit set
    };
    // Every count of leading codes up to a byte and more of bits, with signs of both kinds.
    const int amplitudes[4][2] = {{-200, -129}, {-255, 201}, {-1, -33}, {130, -255}};
    std::vector<Case> cases;
    for (int ones = 0; ones < 8; ++ones)
        for (int twos = 0; twos < 4; ++twos)
            cases.push_back(
                {ones, twos, {amplitudes[(ones + twos) % 4][0], amplitudes[(ones + twos) % 4][1]}});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ones << " ones, " << c.twos << " twos");
        std::vector<uint8_t> segment(400, 0);
        // Every block but the first ends at once.
        for (int mb = 0; mb < 5; ++mb) {
            int offset = 4;
            for (int b = 0; b < 6; ++b) {
                if (mb != 0 || b != 0)
                    BitWriter(segment.data() + 80 * mb + offset, 12, sdAreas[b] * 8).Put(0b0110, 4);
                offset += sdAreas[b];
            }
        }
        BitWriter out(segment.data() + 4, 12, sdAreas[0] * 8);
        for (int i = 0; i < c.ones; ++i)
            out.Put(0b000, 3);
        for (int i = 0; i < c.twos; ++i)
            out.Put(0b0100, 4);
        for (const int amplitude : c.amplitudes) {
            out.Put(0b1111110, 7); // a run of one zero
            out.Put(0, 6);
            out.Put(0b1111111, 7);
            out.Put(uint32_t(amplitude < 0 ? -amplitude : amplitude), 8);
            out.Put(amplitude < 0 ? 1 : 0, 1);
        }
        ASSERT_TRUE(out.Put(0b0110, 4));
        std::vector<short> blocks(5 * 6 * 64, 0);
        unsigned short info[30] = {};
        EXPECT_EQ(ipp::ipHuffmanDecodeSegment_DV_8u16s(segment.data(), DvTables::zigzag88, DvTables::scan248,
                                                       table, blocks.data(), info),
                  0);
        std::vector<short> want(64, 0);
        int position = 1;
        for (int i = 0; i < c.ones; ++i)
            want[DvTables::zigzag88[position++]] = 1;
        for (int i = 0; i < c.twos; ++i)
            want[DvTables::zigzag88[position++]] = 2;
        for (const int amplitude : c.amplitudes) {
            ++position;
            want[DvTables::zigzag88[position++]] = short(amplitude);
        }
        EXPECT_EQ(std::vector<short>(blocks.begin(), blocks.begin() + 64), want);
    }
    ipp::ipFreeHuffmanTable_DV_32u(table);
}

} // namespace
