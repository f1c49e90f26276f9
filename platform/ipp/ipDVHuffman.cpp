#include "ipp/ipDVHuffman.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <new>

namespace Orvelle::ipp {

namespace {

constexpr int LookupBits = 13;
constexpr int PairBits = 13;
constexpr uint8_t KindCode = 0, KindEnd = 1, KindAmplitudeEscape = 2, KindInvalid = 3;

struct Entry {
    uint8_t length = 16; // bits taken, sign included
    uint8_t kind = KindInvalid;
    uint8_t run = 0;
    int16_t level = 0;
};

} // namespace

struct DvHuffmanTable {
    Entry entries[1 << LookupBits];
    // The entries packed into words (PackEntry).
    uint32_t packed[1 << LookupBits];
    // For the first PairBits bits, the ordinary codes they begin with, two when
    // both fit in them, else one (PackPair), NoPair when they begin with no
    // ordinary code: the short codes that make up most of the data are taken
    // two at a time, and ordinary codes pass a single test.
    uint32_t pairs[1 << PairBits];
};

namespace {

// Length in bits 0-4, kind in bits 5-6, run in bits 8-13, level in bits 16-31.
uint32_t PackEntry(const Entry& entry) {
    return uint32_t(entry.length) | uint32_t(entry.kind) << 5 | uint32_t(entry.run & 63) << 8 |
           uint32_t(uint16_t(entry.level)) << 16;
}

// Total length in bits 0-3 (bits 4-5 clear, so that the entry itself is the
// shift past its bits), first run in bits 6-11 and level in 12-17 (signed), the
// step from the first position to the second in bits 18-24 and the second level
// in 25-30; bit 31 when the codes are followed by the end of block, whose bits
// the total takes in. One code alone is its own second: the same level stored
// again at the same place. The end of block alone stores a zero at the next
// position, which is still zero. NoPair where the bits begin with no ordinary
// code and no end of block.
constexpr uint32_t PairEnds = 1u << 31;

uint32_t PackPair(int total, int run, int level, uint32_t step, int secondLevel, bool ends) {
    return uint32_t(total) | uint32_t(run) << 6 | uint32_t(level & 63) << 12 | step << 18 |
           uint32_t(secondLevel & 63) << 25 | (ends ? PairEnds : 0);
}

// A step past any block, so that the entry never passes the test for a pair.
constexpr uint32_t NoPair = 127u << 18;

bool Pairable(const Entry& entry) {
    return entry.kind == KindCode && entry.run < 64 && entry.level >= -32 && entry.level < 32;
}

void Pack(DvHuffmanTable& table) {
    for (int i = 0; i < (1 << LookupBits); ++i)
        table.packed[i] = PackEntry(table.entries[i]);
    constexpr int spread = LookupBits - PairBits;
    constexpr int mask = (1 << PairBits) - 1;
    for (int i = 0; i < (1 << PairBits); ++i) {
        table.pairs[i] = NoPair;
        // The first code is the one every entry starting with these bits gives
        // when it is no longer than them; the next is read from the bits after
        // it, zeros past them, and counts only when it fits in them too.
        const Entry& first = table.entries[i << spread];
        if (first.kind == KindEnd && first.length <= PairBits) {
            table.pairs[i] = PackPair(first.length, 0, 0, 0, 0, true);
            continue;
        }
        if (!Pairable(first) || first.length > PairBits) continue;
        const Entry& second = table.entries[((i << first.length) & mask) << spread];
        const int two = first.length + second.length;
        if (second.kind == KindEnd && two <= PairBits) {
            table.pairs[i] = PackPair(two, first.run, first.level, 0, first.level, true);
            continue;
        }
        if (!Pairable(second) || two > PairBits) {
            table.pairs[i] = PackPair(first.length, first.run, first.level, 0, first.level, false);
            continue;
        }
        const Entry& third = table.entries[((i << two) & mask) << spread];
        const bool ends = third.kind == KindEnd && two + third.length <= PairBits;
        table.pairs[i] = PackPair(ends ? two + third.length : two, first.run, first.level,
                                  uint32_t(1 + second.run), second.level, ends);
    }
}

bool Fill(DvHuffmanTable& table, uint32_t code, int length, const Entry& entry) {
    if (length <= 0 || length > LookupBits) return false;
    const uint32_t first = code << (LookupBits - length);
    const uint32_t count = 1u << (LookupBits - length);
    for (uint32_t i = 0; i < count; ++i) {
        Entry& slot = table.entries[first + i];
        if (slot.kind != KindInvalid) return false; // not a prefix code
        slot = entry;
    }
    return true;
}

// 16 bits from bit position pos of data (bytes long), zeros past the end.
inline uint32_t Peek16(const uint8_t* data, int bytes, int pos) {
    const int at = pos >> 3;
    if (at + 8 <= bytes) {
        uint64_t word;
        std::memcpy(&word, data + at, 8);
        word = __builtin_bswap64(word);
        return uint32_t((word << (pos & 7)) >> 48);
    }
    uint32_t window = 0;
    if (at + 3 <= bytes) {
        window = uint32_t(data[at]) << 16 | uint32_t(data[at + 1]) << 8 | data[at + 2];
    } else {
        for (int i = 0; i < 3; ++i)
            window = (window << 8) | (at + i < bytes ? data[at + i] : 0u);
    }
    return (window >> (8 - (pos & 7))) & 0xFFFF;
}

// Set whole when its block's decoding begins.
struct BlockState {
    short* coefficients;
    const uint8_t* scan;
    int position; // next scan position
    bool complete;
    bool damaged;
    uint32_t partial; // bits of an unfinished code, right-aligned
    int partialLength;
    int spareBegin, spareEnd; // unused bits of the area after the end of block
};

// 64 bits from bit position pos of data (bytes long) on, first bit at the top:
// 57 or more good, zeros past the end.
inline uint64_t Peek64(const uint8_t* data, int bytes, int pos) {
    const int at = pos >> 3;
    uint64_t word = 0;
    if (at + 8 <= bytes) {
        std::memcpy(&word, data + at, 8);
        word = __builtin_bswap64(word);
    } else {
        for (int i = 0; i < 8; ++i)
            word = (word << 8) | (at + i < bytes ? data[at + i] : 0u);
    }
    return word << (pos & 7);
}

// Decodes codes from bits [pos, end) into the block; returns the position after
// the last whole code taken. An unfinished code is kept as partial bits. data may
// be readable past end (bytes long): the code taken at any position is the only
// one whose bits are all before end, or none, whatever bits follow, so bits past
// end are looked at but never decide anything.
[[gnu::always_inline]] inline int DecodeCodes(const DvHuffmanTable& table, const uint8_t* data, int bytes,
                                              int pos, int end, BlockState& block) {
    short* const coefficients = block.coefficients;
    const uint8_t* const scan = block.scan;
    int position = block.position;
    // Every code is at least a bit long, so at the end none passes the tests
    // below and the loop needs no test of its own.
    // word: the 64 bits from bit base on, read a round ahead, so that the
    // lookups seldom wait for a read.
    int base = pos & ~7;
    uint64_t word = Peek64(data, bytes, base);
    for (;;) {
        // The bits for the next round, from pos's byte on, and those from pos on:
        // base is at most 36 bits before pos (7, and a pair and a code of up to
        // 16 bits), so 28 or more are good, enough for two lookups of 13 bits.
        const int nextBase = pos & ~7;
        const uint64_t next = Peek64(data, bytes, nextBase);
        uint64_t cache = word << (pos - base);
        word = next;
        base = nextBase;
        int left = end - pos;
        int taken = 0;
        for (; taken < 2; ++taken) {
            // One or two ordinary codes at once where they fit before the end and
            // in the block, and an end of block after them; anything else is
            // taken one code at a time below. Both tests are one sign: the bits
            // left less the pair's, and the last position less the second's.
            const uint32_t pair = table.pairs[cache >> (64 - PairBits)];
            const int total = int(pair & 15);
            const unsigned first = unsigned(position) + ((pair >> 6) & 63);
            const unsigned second = first + ((pair >> 18) & 127);
            if (((left - total) | (63 - int(second))) < 0) break;
            coefficients[scan[first]] = static_cast<short>(int32_t(pair << 14) >> 26);
            coefficients[scan[second]] = static_cast<short>(int32_t(pair << 1) >> 26);
            position = int(second) + 1;
            pos += total;
            left -= total;
            if (pair & PairEnds) {
                block.position = position;
                block.complete = true;
                return pos;
            }
            cache <<= pair & 63;
        }
        if (taken == 2) continue;
        uint32_t entry = table.packed[cache >> (64 - LookupBits)];
        const int length = int(entry & 31);
        if (length > end - pos) break;
        const uint32_t kind = (entry >> 5) & 3;
        int level = int(int32_t(entry) >> 16);
        if (kind != KindCode) {
            if (kind == KindEnd) {
                block.position = position;
                block.complete = true;
                return pos + length;
            }
            if (kind == KindInvalid) {
                block.position = position;
                block.complete = block.damaged = true;
                return end;
            }
            // A pair before the escape may leave fewer than its 16 bits.
            const uint32_t window = uint32_t(Peek64(data, bytes, pos) >> 48);
            level = (window & 1) ? -int((window >> 1) & 0xFF) : int((window >> 1) & 0xFF);
        }
        pos += length;
        position += int((entry >> 8) & 63);
        if (position > 63) {
            block.position = position;
            block.complete = block.damaged = true;
            return pos;
        }
        // Each position is taken once and the block starts zeroed, so a run's
        // zero is stored as well rather than tested for.
        coefficients[scan[position]] = static_cast<short>(level);
        ++position;
    }
    block.position = position;
    const int left = end - pos;
    block.partialLength = left;
    block.partial = left > 0 ? Peek16(data, bytes, pos) >> (16 - left) : 0;
    return end;
}

// Copies (or, without a source, clears) 16 × count bytes with plain 16-byte
// stores: for the few hundred bytes of a segment, the string instructions that
// memcpy and memset become take longer to start than these take, and the reads
// that follow can be served from the stores.
[[gnu::always_inline]] inline void CopyBlocks16(uint8_t* to, const uint8_t* from, int count) {
#pragma GCC unroll 32
    for (int i = 0; i < count; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * i),
                         from != nullptr ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * i))
                                         : _mm_setzero_si128());
}

// A bit stream that spare bits are appended to and partial codes put in front of.
class SpareBits {
public:
    SpareBits() {
        CopyBlocks16(bytes, nullptr, int(sizeof bytes / 16));
        std::memset(bytes + sizeof bytes / 16 * 16, 0, sizeof bytes % 16);
    }
    // The bits past the end are never decided on (DecodeCodes), so they are left as they are.
    void Reset() { begin = end = Headroom; }
    void Append(const uint8_t* source, int sourceBytes, int from, int to) {
        // Up to 56 bits at a time into a word of the bits from the end's byte on,
        // while whole words can be read and written: each word is stored whole
        // (its bits past the new end are zero) and the bytes it completed are
        // passed over, so no stored word is read back. A block's spare bits
        // mostly take one word.
        uint8_t* out = bytes + (end >> 3);
        int held = end & 7;
        uint64_t word = (uint64_t(*out) << 56) & ~(~uint64_t(0) >> held);
        while (to > from && out + 8 <= bytes + sizeof bytes && (from >> 3) + 8 <= sourceBytes) {
            const int count = to - from < 56 ? to - from : 56;
            uint64_t read;
            std::memcpy(&read, source + (from >> 3), 8);
            // The top count bits from bit from on; 57 or more are good after the shift.
            const uint64_t bits = ((__builtin_bswap64(read) << (from & 7)) >> (64 - count)) << (64 - count);
            word |= bits >> held;
            held += count;
            const uint64_t stored = __builtin_bswap64(word);
            std::memcpy(out, &stored, 8);
            const int whole = held >> 3; // at most 7
            out += whole;
            word <<= 8 * whole;
            held &= 7;
            from += count;
        }
        end = int(out - bytes) * 8 + held;
        // Near the ends of the buffers, a byte at a time.
        while (from < to) {
            const int count = to - from < 8 ? to - from : 8;
            const uint32_t bits = Peek16(source, sourceBytes, from) >> (16 - count);
            const uint32_t placed = bits << (16 - (end & 7) - count);
            const int at = end >> 3;
            const uint8_t keep = uint8_t(0xFF00u >> (end & 7));
            bytes[at] = uint8_t((bytes[at] & keep) | (placed >> 8));
            bytes[at + 1] = uint8_t(placed);
            end += count;
            from += count;
        }
    }
    bool Empty() const { return begin >= end; }
    // Continues an unfinished block with the bits at the front of the stream.
    void Resume(const DvHuffmanTable& table, BlockState& block) {
        if (Empty()) return;
        const int start = begin - block.partialLength;
        Put(start, block.partial, block.partialLength);
        block.partialLength = 0;
        const int after = DecodeCodes(table, bytes, int(sizeof bytes), start, end, block);
        begin = block.complete ? after : end;
    }
    const uint8_t* Data() const { return bytes; }
    int Begin() const { return begin; }
    int End() const { return end; }

private:
    static constexpr int Headroom = 32; // room for a partial code before the first bit
    // Overwrites bits already consumed. An unfinished code has fewer than 16
    // bits, so they lie in the eight bytes from pos's: the word the reader reads
    // first, so that it is handed on from the store rather than waited for.
    void Put(int pos, uint32_t bits, int count) {
        if (count <= 0) return;
        uint64_t word;
        std::memcpy(&word, bytes + (pos >> 3), 8);
        const int shift = 64 - (pos & 7) - count;
        const uint64_t mask = ((uint64_t(1) << count) - 1) << shift;
        word = __builtin_bswap64((__builtin_bswap64(word) & ~mask) | ((uint64_t(bits) << shift) & mask));
        std::memcpy(bytes + (pos >> 3), &word, 8);
    }
    // Cleared on construction.
    uint8_t bytes[Headroom / 8 + 400 + 8];
    int begin = Headroom, end = Headroom;
};

// The area sizes of a macroblock's blocks, in bytes.
template <int Blocks> struct Areas;
template <> struct Areas<6> { static constexpr int bytes[6] = {14, 14, 14, 14, 10, 10}; };
template <> struct Areas<8> { static constexpr int bytes[8] = {10, 10, 10, 10, 10, 10, 8, 8}; };

// The three passes over a segment, for each form of macroblock apart: with its
// area sizes known, the block loop keeps fewer values at hand.
template <int blocksPerMacroblock>
[[gnu::always_inline]] inline int DecodeSegmentOf(const uint8_t* segment, const uint8_t* scan88,
                                                  const uint8_t* scan248, const DvHuffmanTable* table,
                                                  short* blocks, unsigned short* info) {
    constexpr const int* areaBytes = Areas<blocksPerMacroblock>::bytes;
    if (segment == nullptr || scan88 == nullptr || table == nullptr || blocks == nullptr || info == nullptr)
        return -1;
    BlockState states[5 * 8];
    int damaged = 0;
    // A copy with room to read whole words at any of its bits.
    constexpr int SegmentBytes = 400;
    uint8_t copy[SegmentBytes + 8];
    CopyBlocks16(copy, segment, SegmentBytes / 16);
    std::memset(copy + SegmentBytes, 0, 8);
    segment = copy;
    // Pass 1: each block within its own area.
    for (int mb = 0; mb < 5; ++mb) {
        const uint8_t* dif = segment + 80 * mb;
        const int qno = dif[3] & 0x0F;
        int offset = 4;
        for (int b = 0; b < blocksPerMacroblock; ++b) {
            const int index = mb * blocksPerMacroblock + b;
            const uint8_t* area = dif + offset;
            const int bytes = areaBytes[b];
            offset += bytes;
            // The DC's 9 signed bits at the top of the first two bytes; the mode and
            // class bits below them are where the block's word has them.
            const int dc = int16_t(area[0] << 8 | area[1]) >> 7;
            const int mode = (area[1] >> 6) & 1;
            info[index] = static_cast<unsigned short>(qno | (area[1] & 0x70));
            BlockState& state = states[index];
            state = BlockState{};
            state.coefficients = blocks + 64 * index;
            state.scan = mode && scan248 != nullptr ? scan248 : scan88;
            state.position = 1;
            state.coefficients[0] = static_cast<short>(dc);
            // The spare bits count only once the block is complete.
            state.spareBegin =
                DecodeCodes(*table, area, int(copy + sizeof copy - area), 12, bytes * 8, state);
            state.spareEnd = bytes * 8;
        }
    }
    // Pass 2: the spare bits of each macroblock continue its unfinished blocks.
    SpareBits macroblockBits, segmentBits;
    segmentBits.Reset();
    for (int mb = 0; mb < 5; ++mb) {
        const BlockState* const macroblock = states + mb * blocksPerMacroblock;
        const uint8_t* const dif = segment + 80 * mb;
        const int difBytes = int(copy + sizeof copy - dif);
        bool whole = true;
        for (int b = 0; b < blocksPerMacroblock; ++b)
            whole &= macroblock[b].complete;
        if (whole) {
            // Nothing to continue: the spare bits go straight on to the segment's.
            int offset = 4;
            for (int b = 0; b < blocksPerMacroblock; ++b) {
                segmentBits.Append(dif + offset, difBytes - offset, macroblock[b].spareBegin,
                                   macroblock[b].spareEnd);
                offset += areaBytes[b];
            }
            continue;
        }
        macroblockBits.Reset();
        int offset = 4;
        for (int b = 0; b < blocksPerMacroblock; ++b) {
            const BlockState& state = macroblock[b];
            if (state.complete)
                macroblockBits.Append(dif + offset, difBytes - offset, state.spareBegin, state.spareEnd);
            offset += areaBytes[b];
        }
        for (int b = 0; b < blocksPerMacroblock && !macroblockBits.Empty(); ++b) {
            BlockState& state = states[mb * blocksPerMacroblock + b];
            if (!state.complete) macroblockBits.Resume(*table, state);
        }
        segmentBits.Append(macroblockBits.Data(), 4 + 400 + 8, macroblockBits.Begin(), macroblockBits.End());
    }
    // Pass 3: the spare bits of the whole segment continue what is still unfinished.
    for (int index = 0; index < 5 * blocksPerMacroblock && !segmentBits.Empty(); ++index)
        if (!states[index].complete) segmentBits.Resume(*table, states[index]);
    for (int index = 0; index < 5 * blocksPerMacroblock; ++index)
        if (states[index].damaged) ++damaged;
    return damaged;
}

// Shifts by a variable count are single instructions with BMI2.
[[gnu::target_clones("bmi2", "default")]] int DecodeSegment6(const uint8_t* segment, const uint8_t* scan88,
                                                             const uint8_t* scan248,
                                                             const DvHuffmanTable* table, short* blocks,
                                                             unsigned short* info) {
    return DecodeSegmentOf<6>(segment, scan88, scan248, table, blocks, info);
}
[[gnu::target_clones("bmi2", "default")]] int DecodeSegment8(const uint8_t* segment, const uint8_t* scan88,
                                                             const DvHuffmanTable* table, short* blocks,
                                                             unsigned short* info) {
    return DecodeSegmentOf<8>(segment, scan88, nullptr, table, blocks, info);
}

} // namespace

int ipInitAllocHuffmanTable_DV_32u(const int* table1, const int* table2, DvHuffmanTable** out) {
    if (out == nullptr) return -8; // null pointer
    *out = nullptr;
    if (table1 == nullptr || table2 == nullptr) return -8;
    DvHuffmanTable* table = new (std::nothrow) DvHuffmanTable();
    if (table == nullptr) return -9; // no memory
    bool good = true;
    for (const int* row = table1; good && row[0] != 0; row += 4) {
        const int length = row[0], code = row[1], run = row[2], amplitude = row[3];
        if (length < 0 || length > 16 || code < 0 || code >= (1 << length) || run < 0 || amplitude < 0 ||
            amplitude > 255) {
            good = false;
            break;
        }
        Entry entry;
        entry.run = static_cast<uint8_t>(run);
        if (run == 255) {
            entry.kind = KindEnd;
            entry.length = static_cast<uint8_t>(length);
            good = Fill(*table, uint32_t(code), length, entry);
            continue;
        }
        if (run > 63) {
            good = false;
            break;
        }
        entry.kind = KindCode;
        if (amplitude == 0) {
            entry.length = static_cast<uint8_t>(length);
            good = Fill(*table, uint32_t(code), length, entry);
            continue;
        }
        entry.length = static_cast<uint8_t>(length + 1);
        entry.level = static_cast<int16_t>(amplitude);
        good = Fill(*table, uint32_t(code) << 1, length + 1, entry);
        entry.level = static_cast<int16_t>(-amplitude);
        good = good && Fill(*table, uint32_t(code) << 1 | 1, length + 1, entry);
    }
    for (const int* row = table2; good && row[0] != 0; row += 4) {
        const int length = row[0], prefix = row[1], runBits = row[2], amplitudeBits = row[3];
        if (length < 0 || prefix < 0 || prefix >= (1 << length) || runBits < 0 || amplitudeBits < 0 ||
            (runBits != 0) == (amplitudeBits != 0)) {
            good = false;
            break;
        }
        if (runBits != 0) {
            // A run of zeros with an amplitude of 0: the whole code fits the lookup.
            if (length + runBits > LookupBits || runBits > 6) {
                good = false;
                break;
            }
            for (int run = 0; good && run < (1 << runBits); ++run) {
                Entry entry;
                entry.kind = KindCode;
                entry.length = static_cast<uint8_t>(length + runBits);
                entry.run = static_cast<uint8_t>(run);
                good = Fill(*table, uint32_t(prefix) << runBits | uint32_t(run), length + runBits, entry);
            }
        } else {
            if (amplitudeBits != 8 || length + amplitudeBits + 1 > 16) {
                good = false;
                break;
            }
            Entry entry;
            entry.kind = KindAmplitudeEscape;
            entry.length = static_cast<uint8_t>(length + amplitudeBits + 1);
            good = Fill(*table, uint32_t(prefix), length, entry);
        }
    }
    if (!good) {
        delete table;
        return -5; // bad table
    }
    Pack(*table);
    *out = table;
    return 0;
}

void ipFreeHuffmanTable_DV_32u(DvHuffmanTable* table) {
    delete table;
}

int ipHuffmanDecodeSegment_DV_8u16s(const unsigned char* segment, const unsigned char* scan88,
                                    const unsigned char* scan248, const DvHuffmanTable* table, short* blocks,
                                    unsigned short* info) {
    return DecodeSegment6(segment, scan88, scan248, table, blocks, info);
}

int ipHuffmanDecodeSegment_DV100_8u16s(const unsigned char* segment, const unsigned char* scan88,
                                       const DvHuffmanTable* table, short* blocks, unsigned short* info) {
    return DecodeSegment8(segment, scan88, table, blocks, info);
}

namespace {

// cos(k π / 16) / 2 scaled as the orthonormal transform wants: c(0) = √½ / 2.
struct FastTables {
    float c[8];
    FastTables() {
        const double pi = std::acos(-1.0);
        for (int k = 0; k < 8; ++k)
            c[k] = float((k == 0 ? std::sqrt(0.5) : std::cos(k * pi / 16.0)) * 0.5);
    }
};

const FastTables& Fast() {
    static const FastTables tables;
    return tables;
}

// One 8-point inverse transform of in[0], in[step], ... into out[0], out[step], ...
// split into its even and odd halves.
inline void Inverse8(const float* in, float* out, int step, const float* c) {
    const float x0 = in[0], x1 = in[step], x2 = in[2 * step], x3 = in[3 * step];
    const float x4 = in[4 * step], x5 = in[5 * step], x6 = in[6 * step], x7 = in[7 * step];
    // Even part: X0, X2, X4, X6.
    const float a = c[0] * (x0 + x4), b = c[0] * (x0 - x4);
    const float d = c[2] * x2 + c[6] * x6, e = c[6] * x2 - c[2] * x6;
    const float e0 = a + d, e3 = a - d, e1 = b + e, e2 = b - e;
    // Odd part: X1, X3, X5, X7.
    const float o0 = c[1] * x1 + c[3] * x3 + c[5] * x5 + c[7] * x7;
    const float o1 = c[3] * x1 - c[7] * x3 - c[1] * x5 - c[5] * x7;
    const float o2 = c[5] * x1 - c[1] * x3 + c[7] * x5 + c[3] * x7;
    const float o3 = c[7] * x1 - c[5] * x3 + c[3] * x5 - c[1] * x7;
    out[0] = e0 + o0;
    out[7 * step] = e0 - o0;
    out[step] = e1 + o1;
    out[6 * step] = e1 - o1;
    out[2 * step] = e2 + o2;
    out[5 * step] = e2 - o2;
    out[3 * step] = e3 + o3;
    out[4 * step] = e3 - o3;
}

} // namespace

void ipDCT8x8InvFastLSClip_16s8u_C1R(const short* coefficients, unsigned char* target, int stride) {
    const float* c = Fast().c;
    float in[64], rows[64], out[64];
    for (int i = 0; i < 64; ++i)
        in[i] = coefficients[i];
    for (int v = 0; v < 8; ++v) {
        const short* row = coefficients + 8 * v;
        bool flat = true;
        for (int u = 1; u < 8 && flat; ++u)
            flat = row[u] == 0;
        if (flat) {
            // Only the row's first coefficient: the same value across.
            const float value = in[8 * v] * c[0];
            for (int x = 0; x < 8; ++x)
                rows[8 * v + x] = value;
            continue;
        }
        Inverse8(in + 8 * v, rows + 8 * v, 1, c);
    }
    // The columns side by side, so that the loop vectorises.
    const float* r = rows;
    for (int x = 0; x < 8; ++x) {
        const float a = c[0] * (r[x] + r[32 + x]), b = c[0] * (r[x] - r[32 + x]);
        const float d = c[2] * r[16 + x] + c[6] * r[48 + x], e = c[6] * r[16 + x] - c[2] * r[48 + x];
        const float e0 = a + d, e3 = a - d, e1 = b + e, e2 = b - e;
        const float x1 = r[8 + x], x3 = r[24 + x], x5 = r[40 + x], x7 = r[56 + x];
        const float o0 = c[1] * x1 + c[3] * x3 + c[5] * x5 + c[7] * x7;
        const float o1 = c[3] * x1 - c[7] * x3 - c[1] * x5 - c[5] * x7;
        const float o2 = c[5] * x1 - c[1] * x3 + c[7] * x5 + c[3] * x7;
        const float o3 = c[7] * x1 - c[5] * x3 + c[3] * x5 - c[1] * x7;
        out[x] = e0 + o0;
        out[56 + x] = e0 - o0;
        out[8 + x] = e1 + o1;
        out[48 + x] = e1 - o1;
        out[16 + x] = e2 + o2;
        out[40 + x] = e2 - o2;
        out[24 + x] = e3 + o3;
        out[32 + x] = e3 - o3;
    }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const float value = out[8 * y + x] + 128.5f;
            const int level = value <= 0.0f ? 0 : value >= 255.0f ? 255 : int(value);
            target[y * stride + x] = static_cast<unsigned char>(level);
        }
}

} // namespace Orvelle::ipp
