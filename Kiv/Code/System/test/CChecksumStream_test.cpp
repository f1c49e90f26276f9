#include "CByteArray.h"
#include "CChecksumStream.h"
#include "CMemoryStream.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Orvelle::Kiv;

namespace {

TEST(CChecksumStreamTest, WritesAddEveryByte) {
    const struct {
        std::vector<unsigned char> bytes;
        uint8_t sum;
    } cases[] = {{{1, 2, 3}, 6}, {{255, 2}, 1}, {{}, 0}, {{0x80, 0x80}, 0}};
    for (const auto& c : cases) {
        RObject<CMemoryStream> memory = new CMemoryStream();
        RObject<CChecksumStream> stream = new CChecksumStream(memory);
        EXPECT_EQ(int(c.bytes.size()), stream->Write(c.bytes.data(), int(c.bytes.size())));
        EXPECT_EQ(c.sum, stream->checksum);
        EXPECT_EQ(int64_t(c.bytes.size()), memory->GetLength());
    }

    RObject<CMemoryStream> memory = new CMemoryStream();
    RObject<CChecksumStream> stream = new CChecksumStream(memory);
    EXPECT_EQ(1, stream->WriteByte(200));
    const unsigned char raw[2] = {50, 7};
    RObject<CByteArray> array = new CByteArray(raw, 2);
    EXPECT_EQ(2, stream->Write(array.ObjectPointer()));
    EXPECT_EQ(uint8_t(257), stream->checksum);
    // A packet's checksum byte is the two's complement: everything then sums to 0.
    EXPECT_EQ(1, stream->WriteByte(static_cast<unsigned char>(-stream->checksum)));
    EXPECT_EQ(0, stream->checksum);
}

TEST(CChecksumStreamTest, FailedWritesStillCount) {
    RObject<CMemoryStream> memory = new CMemoryStream(2);
    RObject<CChecksumStream> stream = new CChecksumStream(memory);
    const unsigned char bytes[3] = {1, 2, 3};
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, stream->Write(bytes, 3));
    EXPECT_EQ(6, stream->checksum);
    EXPECT_EQ(0, memory->GetLength());
}

TEST(CChecksumStreamTest, ReadsAddOnlyWhatCame) {
    const unsigned char bytes[6] = {10, 20, 30, 40, 50, 60};
    RObject<CByteArray> array = new CByteArray(bytes, 6);
    RObject<CMemoryStream> memory = new CMemoryStream(array.ObjectPointer());
    RObject<CChecksumStream> stream = new CChecksumStream(memory);
    EXPECT_TRUE(stream->CanRead());
    EXPECT_TRUE(stream->CanSeek());
    EXPECT_EQ(6, stream->GetLength());
    ASSERT_EQ(0, stream->Seek(4, CStream::Begin));
    unsigned char buffer[4] = {1, 1, 1, 1};
    EXPECT_EQ(2, stream->Read(buffer, 4));
    EXPECT_EQ(110, stream->checksum);
    EXPECT_EQ(-1, stream->ReadByte());
    EXPECT_EQ(110, stream->checksum);

    stream->checksum = 0;
    ASSERT_EQ(0, stream->Seek(0, CStream::Begin));
    EXPECT_EQ(10, stream->ReadByte());
    RObject<CByteArray> window = new CByteArray(3);
    EXPECT_EQ(3, stream->Read(window.ObjectPointer()));
    EXPECT_EQ(10 + 20 + 30 + 40, stream->checksum);
    EXPECT_EQ(4, stream->GetPosition());
}

TEST(CChecksumStreamTest, WithoutAnInnerStream) {
    RObject<CChecksumStream> stream = new CChecksumStream(nullptr);
    unsigned char byte = 1;
    EXPECT_EQ(RESULT_NULL_POINTER, stream->Read(&byte, 1));
    EXPECT_EQ(RESULT_NULL_POINTER, stream->Write(&byte, 1));
    EXPECT_EQ(-1, stream->ReadByte());
    EXPECT_FALSE(stream->CanRead());
    EXPECT_EQ(-1, stream->GetPosition());
    EXPECT_EQ(RESULT_NOT_SUPPORTED, stream->Control(0, 0, nullptr));
}

} // namespace
