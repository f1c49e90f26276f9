#include "CBitStream.h"
#include "CByteArray.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

// An array holding the bits of a text of '0' and '1' (other characters are
// ignored), padded with zeros to whole bytes.
RObject<CByteArray> FromBits(const std::string& text) {
    std::vector<unsigned char> bytes;
    int count = 0;
    for (char c : text) {
        if (c != '0' && c != '1') continue;
        if (count % 8 == 0) bytes.push_back(0);
        if (c == '1') bytes.back() |= static_cast<unsigned char>(0x80 >> (count % 8));
        ++count;
    }
    return new CByteArray(bytes.data(), int(bytes.size()));
}

// The stream's bits up to its length as a text of '0' and '1'.
std::string ToBits(CBitStream* stream) {
    RObject<CByteArray> bytes = stream->ToByteArray();
    std::string text;
    for (int i = 0; i < stream->GetLength(); ++i)
        text += (bytes->GetData(i / 8) >> (7 - i % 8) & 1) ? '1' : '0';
    return text;
}

// ue(v) straight from its definition, as the reference to compare against.
std::string ReferenceUe(uint64_t value) {
    std::string bits;
    for (uint64_t m = value + 1; m != 0; m >>= 1)
        bits.insert(bits.begin(), (m & 1) ? '1' : '0');
    return std::string(bits.size() - 1, '0') + bits;
}

std::string ReferenceSe(int32_t value) {
    const int64_t v = value;
    return ReferenceUe(v > 0 ? uint64_t(2 * v - 1) : uint64_t(-2 * v));
}

TEST(CBitStreamTest, FieldsMostSignificantFirst) {
    RObject<CByteArray> bytes = FromBits("1010 0000 1111 0000 0101 1010");
    RObject<CBitStream> stream = new CBitStream(bytes.ObjectPointer());
    EXPECT_EQ(0, stream->GetType());
    EXPECT_EQ(24, stream->GetLength());
    uint8_t three = 0;
    EXPECT_EQ(0, stream->Read(3, &three));
    EXPECT_EQ(5, three);
    uint16_t nine = 0;
    EXPECT_EQ(0, stream->Read(9, &nine));
    EXPECT_EQ(0x00F, nine);
    bool bit = true;
    EXPECT_EQ(0, stream->Read(&bit));
    EXPECT_FALSE(bit);
    uint32_t rest = 0;
    EXPECT_EQ(0, stream->Read(11, &rest));
    EXPECT_EQ(0x05A, rest);
    EXPECT_EQ(24, stream->GetPosition());

    RObject<CByteArray> wide = FromBits(std::string(3, '0') + std::string(64, '1') + "0000 0");
    RObject<CBitStream> wideStream = new CBitStream(wide.ObjectPointer());
    ASSERT_EQ(0, wideStream->SetPosition(3));
    uint64_t all = 0;
    EXPECT_EQ(0, wideStream->Read(64, &all));
    EXPECT_EQ(UINT64_MAX, all);
}

TEST(CBitStreamTest, ReadsStopAtTheLength) {
    RObject<CByteArray> bytes = FromBits("1100 1010");
    RObject<CBitStream> stream = new CBitStream(bytes.ObjectPointer());
    const struct {
        int count;
        int result;
    } cases[] = {{9, RESULT_ARGUMENT_OUT_OF_RANGE}, {-1, RESULT_ARGUMENT_OUT_OF_RANGE}, {0, RESULT_OK}};
    for (const auto& c : cases) {
        uint8_t value = 77;
        EXPECT_EQ(c.result, stream->Read(c.count, &value)) << c.count;
        EXPECT_EQ(c.result == RESULT_OK ? 0 : 77, value) << c.count;
        EXPECT_EQ(0, stream->GetPosition());
    }
    uint32_t wide = 0;
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, stream->Read(33, &wide));

    ASSERT_EQ(0, stream->SetPosition(5));
    uint8_t value = 77;
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, stream->Read(4, &value));
    EXPECT_EQ(77, value);
    EXPECT_EQ(5, stream->GetPosition());
    // Reading the last bits up to the length is fine; one more bit is not.
    EXPECT_EQ(0, stream->Read(3, &value));
    EXPECT_EQ(2, value);
    bool bit = false;
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, stream->Read(&bit));
}

TEST(CBitStreamTest, PositionStaysBelowTheLength) {
    RObject<CByteArray> bytes = FromBits("0000 0000 0000 0000");
    RObject<CBitStream> stream = new CBitStream(bytes.ObjectPointer());
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, stream->SetPosition(16));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, stream->SetPosition(-1));
    EXPECT_EQ(0, stream->SetPosition(15));
    EXPECT_EQ(0, stream->Skip(-15));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, stream->Skip(-1));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, stream->Skip(16));
    EXPECT_EQ(0, stream->Skip(15));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, stream->Skip(INT_MAX));
    EXPECT_EQ(15, stream->GetPosition());
}

TEST(CBitStreamTest, ExpGolombCodesRead) {
    const struct {
        const char* bits;
        uint32_t ue;
        int32_t se;
    } cases[] = {
        {"1", 0, 0},
        {"010", 1, 1},
        {"011", 2, -1},
        {"00100", 3, 2},
        {"00101", 4, -2},
        {"00111", 6, -3},
        {"0001000", 7, 4},
        {"000010001", 16, -8},
        {"000000000000000000000000000000011111111111111111111111111111111", 0xFFFFFFFEu, INT32_MIN + 1},
        {"000000000000000000000000000000001"
         "00000000000000000000000000000000",
         0xFFFFFFFFu, INT32_MIN},
    };
    for (const auto& c : cases) {
        RObject<CByteArray> bytes = FromBits(c.bits);
        RObject<CBitStream> stream = new CBitStream(bytes.ObjectPointer());
        uint32_t ue = 0;
        EXPECT_EQ(0, stream->Read(&ue)) << c.bits;
        EXPECT_EQ(c.ue, ue) << c.bits;
        EXPECT_EQ(int(strlen(c.bits)), stream->GetPosition()) << c.bits;
        ASSERT_EQ(0, stream->SetPosition(0));
        int32_t se = 0;
        EXPECT_EQ(0, stream->Read(&se)) << c.bits;
        EXPECT_EQ(c.se, se) << c.bits;
    }
}

TEST(CBitStreamTest, ExpGolombReadsKeepWhatTheyConsumed) {
    // Nine zeros are too many for the 8-bit form; the zeros and the 1 stay read.
    RObject<CByteArray> bytes = FromBits("000000000 1 000000000 1 0000");
    RObject<CBitStream> stream = new CBitStream(bytes.ObjectPointer());
    uint8_t small = 3;
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, stream->Read(&small));
    EXPECT_EQ(3, small);
    EXPECT_EQ(10, stream->GetPosition());
    ASSERT_EQ(0, stream->SetPosition(0));
    uint32_t wide = 0;
    EXPECT_EQ(0, stream->Read(&wide));
    EXPECT_EQ(511u, wide);

    // 8 zeros fit the 8-bit form, and the value is kept to 8 bits.
    RObject<CByteArray> eight = FromBits("00000000 1 11111111");
    RObject<CBitStream> eightStream = new CBitStream(eight.ObjectPointer());
    EXPECT_EQ(0, eightStream->Read(&small));
    EXPECT_EQ(uint8_t(510), small);

    // Zeros to the end: all consumed.
    RObject<CByteArray> zeros = FromBits(std::string(40, '0'));
    RObject<CBitStream> zeroStream = new CBitStream(zeros.ObjectPointer());
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, zeroStream->Read(&wide));
    EXPECT_EQ(40, zeroStream->GetPosition());

    // A code cut off by the end.
    RObject<CByteArray> cut = FromBits("0001 01");
    RObject<CBitStream> cutStream = new CBitStream(cut.ObjectPointer());
    ASSERT_EQ(8, cutStream->GetLength());
    ASSERT_EQ(0, cutStream->SetPosition(1));
    int32_t se = 0;
    EXPECT_EQ(0, cutStream->Read(&se));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, cutStream->Read(&wide));
    EXPECT_EQ(8, cutStream->GetPosition());
}

TEST(CBitStreamTest, ExpGolombWritesMatchTheDefinitionAndReadBack) {
    std::mt19937 random(12345);
    std::vector<uint32_t> ues = {0, 1, 2, 3, 6, 7, 254, 255, 65535, 0xFFFFFFFEu, 0xFFFFFFFFu};
    std::vector<int32_t> ses = {0, 1, -1, 2, -2, INT32_MAX, INT32_MIN, INT32_MIN + 1};
    for (int i = 0; i < 300; ++i) {
        ues.push_back(random() >> (random() % 32));
        ses.push_back(int32_t(random()) >> (random() % 32));
    }
    RObject<CBitStream> stream = new CBitStream(200000);
    std::string expected;
    for (size_t i = 0; i < ues.size(); ++i) {
        ASSERT_EQ(0, stream->Write(ues[i]));
        ASSERT_EQ(0, stream->Write(ses[i]));
        // A stray bit keeps the codes off byte boundaries.
        ASSERT_EQ(0, stream->Write(i % 2 == 0));
        expected += ReferenceUe(ues[i]) + ReferenceSe(ses[i]) + (i % 2 == 0 ? "1" : "0");
    }
    ASSERT_EQ(int(expected.size()), stream->GetLength());
    EXPECT_EQ(expected, ToBits(stream));

    RObject<CByteArray> written = stream->ToByteArray();
    RObject<CBitStream> reader = new CBitStream(written.ObjectPointer());
    for (size_t i = 0; i < ues.size(); ++i) {
        uint32_t ue = 0;
        int32_t se = 0;
        bool bit = false;
        ASSERT_EQ(0, reader->Read(&ue));
        ASSERT_EQ(0, reader->Read(&se));
        ASSERT_EQ(0, reader->Read(&bit));
        EXPECT_EQ(ues[i], ue);
        EXPECT_EQ(ses[i], se);
        EXPECT_EQ(i % 2 == 0, bit);
    }
}

TEST(CBitStreamTest, WritesStayWithinTheArray) {
    RObject<CBitStream> stream = new CBitStream(12);
    EXPECT_EQ(0, stream->GetLength());
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, stream->Write(17, 0x1FFFFu));
    EXPECT_EQ(0, stream->GetLength());
    EXPECT_EQ(0, stream->GetPosition());
    EXPECT_EQ(0, stream->Write(12, 0xABCu));
    EXPECT_EQ(12, stream->GetLength());
    RObject<CByteArray> bytes = stream->ToByteArray();
    ASSERT_EQ(2, bytes->length);
    EXPECT_EQ(0xAB, bytes->GetData(0));
    EXPECT_EQ(0xC0, bytes->GetData(1));
    // The array takes 16 bits.
    EXPECT_EQ(0, stream->Write(4, 0xFu));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, stream->Write(true));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, stream->Write(33, 0u));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, stream->Write(-1, 0u));

    // A code that does not fit writes none of its bits.
    RObject<CBitStream> small = new CBitStream(8);
    ASSERT_EQ(0, small->Write(4, 0u));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, small->Write(uint32_t(3)));
    EXPECT_EQ(4, small->GetPosition());
    EXPECT_EQ(0, small->Write(uint32_t(0)));
    EXPECT_EQ("00001", ToBits(small));
}

TEST(CBitStreamTest, WritesKeepTheOtherBitsOfEachByte) {
    RObject<CByteArray> bytes = FromBits("1111 1111 1111 1111");
    RObject<CBitStream> stream = new CBitStream(bytes.ObjectPointer());
    ASSERT_EQ(0, stream->SetPosition(3));
    EXPECT_EQ(0, stream->Write(7, 0u));
    EXPECT_EQ(0xE0, bytes->GetData(0));
    EXPECT_EQ(0x3F, bytes->GetData(1));
    EXPECT_EQ(16, stream->GetLength());
    EXPECT_EQ(10, stream->GetPosition());
    RObject<CByteArray> shared = stream->GetBuffer();
    EXPECT_EQ(bytes.ObjectPointer(), shared.ObjectPointer());
}

TEST(CBitStreamTest, StopPositionIsTheLastOneBit) {
    const struct {
        const char* bits;
        int result;
        int index;
    } cases[] = {
        {"0001 0010 1000 0000", RESULT_OK, 8},
        {"0000 0000 0000 0000", RESULT_ERROR, -1},
        {"0000 0000 0000 0001", RESULT_OK, 15},
        {"1000 0000", RESULT_OK, 0},
    };
    for (const auto& c : cases) {
        RObject<CByteArray> bytes = FromBits(c.bits);
        RObject<CBitStream> stream = new CBitStream(bytes.ObjectPointer());
        int index = 99;
        EXPECT_EQ(c.result, stream->GetStopPosition(&index)) << c.bits;
        EXPECT_EQ(c.index, index) << c.bits;
    }
    // Only bits below the length count.
    RObject<CBitStream> written = new CBitStream(16);
    ASSERT_EQ(0, written->Write(5, 0x3u));
    int index = 0;
    EXPECT_EQ(0, written->GetStopPosition(&index));
    EXPECT_EQ(4, index);
}

TEST(CBitStreamTest, WithoutAnArray) {
    RObject<CBitStream> stream = new CBitStream(static_cast<CByteArray*>(nullptr));
    bool bit = false;
    uint8_t byte = 0;
    uint32_t ue = 0;
    int32_t se = 0;
    int index = 0;
    EXPECT_EQ(RESULT_NULL_POINTER, stream->Read(&bit));
    EXPECT_EQ(RESULT_NULL_POINTER, stream->Read(3, &byte));
    EXPECT_EQ(RESULT_NULL_POINTER, stream->Read(&ue));
    EXPECT_EQ(RESULT_NULL_POINTER, stream->Read(&se));
    EXPECT_EQ(RESULT_NULL_POINTER, stream->Write(true));
    EXPECT_EQ(RESULT_NULL_POINTER, stream->Write(uint32_t(1)));
    EXPECT_EQ(RESULT_NULL_POINTER, stream->Write(int32_t(-1)));
    EXPECT_EQ(RESULT_NULL_POINTER, stream->Skip(0));
    EXPECT_EQ(RESULT_NULL_POINTER, stream->GetStopPosition(&index));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, stream->SetPosition(0));
    EXPECT_EQ(0, stream->GetLength());
    EXPECT_EQ(nullptr, stream->GetBuffer());
    RObject<CByteArray> copy = stream->ToByteArray();
    ASSERT_NE(nullptr, copy.ObjectPointer());
    EXPECT_EQ(0, copy->length);
}

} // namespace
