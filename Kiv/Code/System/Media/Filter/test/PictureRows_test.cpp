// The row copies pictures are packed and copied with give the bytes of their
// plain loops: every length that leaves a tail, every alignment of both sides,
// every distance of the target past the source within a page's first lines
// at every instruction-set level of the platform's copy, and nothing written
// next to the row.
#include "Media/Filter/VideoDecompressors/PictureRows.h"
#include "ipp/pkCpu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

constexpr size_t kGuard = 64;
constexpr uint8_t kUntouched = 0xA5;

// A destination of count bytes `at` bytes past a 64-byte boundary, with guard
// bytes on both sides.
struct Target {
    Target(size_t count, size_t at) : bytes(kGuard + 64 + count + kGuard, kUntouched), count(count) {
        size_t start = kGuard;
        while (reinterpret_cast<uintptr_t>(bytes.data() + start) % 64 != 0)
            ++start;
        begin = start + at;
    }
    // One that lies `ahead` bytes past `source` modulo the 4 KiB page.
    Target(size_t count, const uint8_t* source, size_t ahead)
        : bytes(kGuard + 4096 + count + kGuard, kUntouched), count(count) {
        const uintptr_t first = reinterpret_cast<uintptr_t>(bytes.data() + kGuard);
        begin = kGuard + ((reinterpret_cast<uintptr_t>(source) + ahead - first) & 4095);
    }
    unsigned char* Row() { return bytes.data() + begin; }
    bool Same(const Target& other) const {
        return count == other.count &&
               std::equal(bytes.begin() + ptrdiff_t(begin), bytes.begin() + ptrdiff_t(begin + count),
                          other.bytes.begin() + ptrdiff_t(other.begin));
    }
    bool GuardsUntouched() const {
        for (size_t i = 0; i < bytes.size(); ++i)
            if ((i < begin || i >= begin + count) && bytes[i] != kUntouched) return false;
        return true;
    }
    std::vector<unsigned char> bytes;
    size_t count, begin = 0;
};

std::vector<uint16_t> Words(size_t count, uint32_t seed, unsigned top) {
    std::vector<uint16_t> words(count);
    for (uint16_t& w : words) {
        seed = seed * 1664525u + 1013904223u;
        w = uint16_t((seed >> 8) % (top + 1));
    }
    return words;
}

// Compares the two narrowings of count words read from `from` words past an
// aligned start into a target `at` bytes past a 64-byte boundary.
void CompareNarrowing(const std::vector<uint16_t>& words, size_t from, int count, size_t at) {
    SCOPED_TRACE("count " + std::to_string(count) + ", source +" + std::to_string(from) + ", target +" +
                 std::to_string(at));
    Target simd(size_t(count), at), plain(size_t(count), at);
    PictureRows::NarrowTenBit(words.data() + from, simd.Row(), count);
    PictureRows::NarrowTenBitPlain(words.data() + from, plain.Row(), count);
    ASSERT_TRUE(simd.Same(plain)) << "the rows differ";
    EXPECT_TRUE(simd.GuardsUntouched()) << "written next to the row";
}

TEST(PictureRows, PlainNarrowingDropsTheLowBitsAndSaturates) {
    const uint16_t words[] = {0, 3, 4, 7, 512, 1020, 1023, 1024, 4000, 65535};
    const unsigned char expected[] = {0, 0, 1, 1, 128, 255, 255, 255, 255, 255};
    unsigned char out[10];
    PictureRows::NarrowTenBitPlain(words, out, 10);
    EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0);
}

TEST(PictureRows, NarrowingMatchesThePlainLoopForEveryWord) {
    // Every 10-bit value in order, then every 16-bit word: the bits above ten saturate.
    std::vector<uint16_t> all(65536 + 8);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = uint16_t(i);
    for (size_t from : {size_t(0), size_t(1), size_t(7)})
        for (size_t at : {size_t(0), size_t(3)}) {
            CompareNarrowing(all, from, 1024, at);
            CompareNarrowing(all, from, 65536, at);
        }
}

TEST(PictureRows, NarrowingMatchesThePlainLoopAtEveryLengthAndAlignment) {
    const std::vector<uint16_t> words = Words(5000, 77, 1023);
    for (int count = 0; count <= 100; ++count)
        for (size_t from : {size_t(0), size_t(1), size_t(3)})
            for (size_t at : {size_t(0), size_t(1), size_t(5), size_t(15)})
                CompareNarrowing(words, from, count, at);
    for (int count : {1919, 3839, 4095})
        CompareNarrowing(words, 1, count, 9);
}

TEST(PictureRows, StreamedCopyMatchesThePlainCopyAtEveryLengthAndAlignment) {
    std::vector<uint8_t> source(size_t(3) << 20);
    uint32_t seed = 0x2545F491u;
    for (uint8_t& b : source) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    std::vector<size_t> counts;
    for (size_t count = 0; count <= 300; ++count)
        counts.push_back(count);
    // Whole pictures: a megabyte and more, odd and even.
    for (size_t count : {size_t(1) << 20, (size_t(1) << 20) + 1, size_t(1920 * 1080 + 63), size_t(3) << 20})
        counts.push_back(count);
    for (size_t count : counts)
        for (size_t from : {size_t(0), size_t(1), size_t(9)})
            for (size_t at : {size_t(0), size_t(1), size_t(8), size_t(15)}) {
                if (from + count > source.size()) continue;
                SCOPED_TRACE("count " + std::to_string(count) + ", source +" + std::to_string(from) +
                             ", target +" + std::to_string(at));
                Target streamed(count, at), plain(count, at);
                PictureRows::StreamCopy(streamed.Row(), source.data() + from, count);
                PictureRows::StreamCopyPlain(plain.Row(), source.data() + from, count);
                ASSERT_TRUE(streamed.Same(plain)) << "the copies differ";
                EXPECT_TRUE(streamed.GuardsUntouched()) << "written next to the row";
            }
}

TEST(PictureRows, RowCopyMatchesThePlainCopyAtEveryDistancePastTheSource) {
    std::vector<uint8_t> source(8192);
    uint32_t seed = 0x9E3779B9u;
    for (uint8_t& b : source) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    // Every distance up to past the first line (those below it take the block
    // loop), and some far ones, which go to the library.
    std::vector<size_t> distances;
    for (size_t ahead = 0; ahead <= 72; ++ahead)
        distances.push_back(ahead);
    for (size_t ahead : {size_t(1000), size_t(2048), size_t(4032), size_t(4033), size_t(4095)})
        distances.push_back(ahead);
    // Short rows, rows of whole blocks and with tails, and picture rows past
    // the size the library moves with a string move.
    const size_t counts[] = {0, 1, 15, 63, 64, 65, 127, 128, 129, 200, 2111, 2112, 3840, 7680, 7681, 7743};
    std::vector<pkLevel> levels{pkLevelBaseline};
    if (pkDetectedLevel() >= pkLevelAvx2) levels.push_back(pkLevelAvx2);
    for (pkLevel level : levels) {
        ASSERT_EQ(pkSetLevel(level), level);
        for (size_t ahead : distances)
            for (size_t count : counts)
                for (size_t from : {size_t(0), size_t(1), size_t(9)}) {
                    SCOPED_TRACE("level " + std::to_string(level) + ", count " + std::to_string(count) +
                                 ", source +" + std::to_string(from) + ", target " + std::to_string(ahead) +
                                 " past it");
                    const uint8_t* row = source.data() + from;
                    Target copied(count, row, ahead), plain(count, row, ahead);
                    PictureRows::CopyRow(copied.Row(), row, count);
                    PictureRows::CopyRowPlain(plain.Row(), row, count);
                    ASSERT_EQ((reinterpret_cast<uintptr_t>(copied.Row()) - reinterpret_cast<uintptr_t>(row)) &
                                  4095,
                              ahead);
                    ASSERT_TRUE(copied.Same(plain)) << "the copies differ";
                    ASSERT_TRUE(std::equal(row, row + count, plain.Row())) << "the plain copy is not the row";
                    EXPECT_TRUE(copied.GuardsUntouched()) << "written next to the row";
                }
    }
    pkSetLevel(pkDetectedLevel());
}

} // namespace
