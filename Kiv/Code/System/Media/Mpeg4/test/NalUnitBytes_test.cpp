// The start code search against the plain byte-by-byte rule, on bytes
// full of zeros and ones, at every start and end.
#include "Media/Mpeg4/NalUnitBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

int64_t Plainly(const unsigned char* data, int64_t from, int64_t end) {
    for (int64_t i = from; i < end - 3; ++i)
        if (data[i] == 0 && data[i + 1] == 0 && (data[i + 2] == 1 || (data[i + 2] == 0 && data[i + 3] == 1)))
            return i;
    return -1;
}

} // namespace

TEST(NalUnitBytes, StartCodeSearchFindsTheFirstOneAnywhere) {
    std::mt19937 random(51);
    for (int round = 0; round < 300; ++round) {
        std::vector<unsigned char> bytes(1 + random() % 96);
        // Mostly bytes that are no part of a start code, zeros and ones often.
        for (unsigned char& b : bytes) {
            const unsigned draw = random() % 8;
            b = draw < 3 ? 0 : draw < 4 ? 1 : static_cast<unsigned char>(2 + random() % 254);
        }
        const int64_t size = static_cast<int64_t>(bytes.size());
        for (int64_t from = 0; from <= size; ++from)
            for (int64_t end = from; end <= size; ++end)
                ASSERT_EQ(Plainly(bytes.data(), from, end),
                          NalUnitBytes::FindStartCode(bytes.data(), from, end))
                    << round << " " << from << " " << end;
    }
    // A long run without zeros, then each form of start code at each alignment.
    for (int at = 0; at < 24; ++at)
        for (bool four : {false, true}) {
            std::vector<unsigned char> bytes(64, 0x55);
            const std::vector<unsigned char> code =
                four ? std::vector<unsigned char>{0, 0, 0, 1} : std::vector<unsigned char>{0, 0, 1};
            std::copy(code.begin(), code.end(), bytes.begin() + at);
            EXPECT_EQ(at, NalUnitBytes::FindStartCode(bytes.data(), 0, 64)) << at << " " << four;
            // A start code that ends the range too early to count is not found.
            EXPECT_EQ(Plainly(bytes.data(), 0, at + 3), NalUnitBytes::FindStartCode(bytes.data(), 0, at + 3));
        }
}

TEST(NalUnitBytes, WideStartCodeSearchAgreesWithTheByteSearch) {
    // Longer ranges than above, so that the search runs over many 16-byte
    // steps and ends in each tail length; start codes rare, zeros and ones
    // around them often.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<unsigned char> bytes(64 + random() % 400);
        for (unsigned char& b : bytes) {
            const unsigned draw = random() % 16;
            b = draw < 3 ? 0 : draw < 5 ? 1 : static_cast<unsigned char>(2 + random() % 254);
        }
        // Break the start codes the draw made, then plant a few.
        for (size_t i = 2; i < bytes.size(); ++i)
            if (bytes[i] == 1 && bytes[i - 1] == 0 && bytes[i - 2] == 0) bytes[i] = 2;
        const int planted = static_cast<int>(random() % 4);
        for (int k = 0; k < planted; ++k) {
            const size_t at = random() % (bytes.size() - 4);
            bytes[at] = 0, bytes[at + 1] = 0, bytes[at + 2] = 1;
        }
        const int64_t size = static_cast<int64_t>(bytes.size());
        for (int64_t from = 0; from <= size; from += 1 + static_cast<int64_t>(random() % 7))
            for (int64_t end = from; end <= size; end += 1 + static_cast<int64_t>(random() % 5)) {
                const int64_t expected = Plainly(bytes.data(), from, end);
                ASSERT_EQ(expected, NalUnitBytes::FindStartCodeByBytes(bytes.data(), from, end))
                    << round << " " << from << " " << end;
                ASSERT_EQ(expected, NalUnitBytes::FindStartCode(bytes.data(), from, end))
                    << round << " " << from << " " << end;
            }
    }
}

TEST(NalUnitBytes, WideStartCodeSearchFindsCodesAfterLongStretchesWithoutOnes) {
    // Coded data seldom holds a 01 byte: whole 64-byte stretches are passed
    // over on that alone. A start code (three- or four-byte) at every place
    // of 320 bytes of zeros and other bytes but no 01, searched from every
    // place before it, and a 01 byte without its zeros as a decoy.
    std::mt19937 random(11);
    for (int at = 0; at < 300; ++at)
        for (int form = 0; form < 3; ++form) {
            std::vector<unsigned char> bytes(320);
            for (unsigned char& b : bytes)
                b = random() % 4 == 0 ? 0 : static_cast<unsigned char>(2 + random() % 254);
            if (form == 0) bytes[at] = 0, bytes[at + 1] = 0, bytes[at + 2] = 1;
            if (form == 1 && at + 3 < 320)
                bytes[at] = 0, bytes[at + 1] = 0, bytes[at + 2] = 0, bytes[at + 3] = 1;
            if (form == 2) bytes[at + 2] = 1, bytes[at + 1] = 7;
            const int64_t size = static_cast<int64_t>(bytes.size());
            for (int64_t from = std::max(0, at - 140); from <= at + 1; ++from)
                for (int64_t end :
                     {size, size - 1, static_cast<int64_t>(at) + 3, static_cast<int64_t>(at) + 70}) {
                    if (end < from || end > size) continue;
                    ASSERT_EQ(Plainly(bytes.data(), from, end),
                              NalUnitBytes::FindStartCode(bytes.data(), from, end))
                        << at << " " << form << " " << from << " " << end;
                }
        }
}

// The prefix search, as the MPEG-1 video parsers use it, against the byte
// search, on ranges long enough for several sixteen-byte steps and a tail,
// with prefixes and near misses (00 00 02, 00 01, a lone 01) at every place.
TEST(NalUnitBytes, PrefixSearchAgreesWithTheByteSearch) {
    std::mt19937 random(77);
    for (int round = 0; round < 60; ++round) {
        std::vector<unsigned char> bytes(1 + random() % 160);
        for (unsigned char& b : bytes) {
            const unsigned draw = random() % 16;
            b = draw < 4 ? 0 : draw < 6 ? 1 : draw < 7 ? 2 : static_cast<unsigned char>(3 + random() % 253);
        }
        const int64_t size = static_cast<int64_t>(bytes.size());
        for (int64_t from = 0; from <= size; ++from)
            for (int64_t end = from; end <= size; ++end)
                ASSERT_EQ(NalUnitBytes::FindStartCodePrefixByBytes(bytes.data(), from, end),
                          NalUnitBytes::FindStartCodePrefix(bytes.data(), from, end))
                    << round << " " << from << " " << end;
    }
    for (int at = 0; at < 61; ++at) {
        std::vector<unsigned char> bytes(64, 0x55);
        // Decoys before the prefix, where they fit.
        if (at >= 8) {
            bytes[at - 8] = 0, bytes[at - 7] = 0, bytes[at - 6] = 2;
            bytes[at - 4] = 0, bytes[at - 3] = 1;
        }
        bytes[at] = 0, bytes[at + 1] = 0, bytes[at + 2] = 1;
        EXPECT_EQ(at, NalUnitBytes::FindStartCodePrefix(bytes.data(), 0, 64)) << at;
        // Its 01 byte must lie below the end.
        EXPECT_EQ(-1, NalUnitBytes::FindStartCodePrefix(bytes.data(), 0, at + 2)) << at;
        EXPECT_EQ(at, NalUnitBytes::FindStartCodePrefix(bytes.data(), 0, at + 3)) << at;
        // Nor is one found that begins before from.
        EXPECT_EQ(-1, NalUnitBytes::FindStartCodePrefix(bytes.data(), at + 1, 64)) << at;
    }
}
