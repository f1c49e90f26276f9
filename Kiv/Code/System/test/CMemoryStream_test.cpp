#include "CByteArray.h"
#include "CMemoryStream.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

RObject<CByteArray> Counting(int length) {
    std::vector<unsigned char> bytes(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<unsigned char>(i);
    return RObject<CByteArray>(new CByteArray(bytes.data(), length));
}

std::string Contents(CMemoryStream* stream) {
    return std::string(reinterpret_cast<const char*>(stream->GetData()),
                       static_cast<size_t>(stream->GetLength()));
}

int WriteText(CMemoryStream* stream, const std::string& text) {
    return stream->Write(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

TEST(MemoryStreamTest, Constructors) {
    RObject<CByteArray> array = Counting(16);
    unsigned char caller[6] = {9, 8, 7, 6, 5, 4};
    struct Case {
        const char* name;
        CMemoryStream* stream;
        int64_t length;
        int capacity;
        bool growable;
        int firstByte; // -1: nothing to read
    };
    const Case cases[] = {
        {"growable", new CMemoryStream(), 0, 32, true, -1},
        {"capacity", new CMemoryStream(100), 0, 100, false, -1},
        {"negative capacity", new CMemoryStream(-4), 0, 0, false, -1},
        {"shared array", new CMemoryStream(array.ObjectPointer()), 16, 16, false, 0},
        {"window", new CMemoryStream(array.ObjectPointer(), 4, 8), 8, 12, false, 4},
        {"window to the end", new CMemoryStream(array.ObjectPointer(), 10, 100), 6, 6, false, 10},
        {"offset beyond", new CMemoryStream(array.ObjectPointer(), 17, 3), 0, 0, false, -1},
        {"negative offset", new CMemoryStream(array.ObjectPointer(), -1, 3), 0, 0, false, -1},
        {"negative count", new CMemoryStream(array.ObjectPointer(), 2, -3), 0, 14, false, -1},
        {"caller memory", new CMemoryStream(6, caller), 6, 6, false, 9},
        {"negative length", new CMemoryStream(-6, caller), 0, 0, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CMemoryStream> stream(c.stream);
        EXPECT_TRUE(stream->IsType(FourCharCode("mems")));
        EXPECT_EQ(c.length, stream->GetLength());
        EXPECT_EQ(c.capacity, stream->GetCapacity());
        EXPECT_EQ(c.growable, stream->IsGrowable());
        EXPECT_EQ(0, stream->GetPosition());
        EXPECT_TRUE(stream->CanRead() && stream->CanSeek() && stream->CanWrite());
        EXPECT_EQ(c.firstByte, stream->ReadByte());
    }
    // Shared storage: the array sees what the stream writes, and the reverse.
    RObject<CMemoryStream> shared(new CMemoryStream(array.ObjectPointer(), 4, 8));
    EXPECT_EQ(2, WriteText(shared, "XY"));
    EXPECT_EQ('X', array->GetData()[4]);
    caller[1] = 42;
    RObject<CMemoryStream> wrapped(new CMemoryStream(6, caller));
    wrapped->Seek(1, CStream::Begin);
    EXPECT_EQ(42, wrapped->ReadByte());
}

TEST(MemoryStreamTest, WithoutStorage) {
    RObject<CMemoryStream> stream(new CMemoryStream(static_cast<CByteArray*>(nullptr)));
    unsigned char buffer[4];
    EXPECT_EQ(RESULT_BAD_ORDER_ERROR, stream->Read(buffer, 4));
    EXPECT_EQ(RESULT_END_OF_STREAM, stream->Write(buffer, 4));
    EXPECT_EQ(RESULT_END_OF_STREAM, stream->WriteByte(1));
    EXPECT_EQ(-1, stream->ReadByte());
    RObject<CByteArray> target(new CByteArray(4));
    EXPECT_EQ(RESULT_BAD_ORDER_ERROR, stream->Read(target));
    EXPECT_EQ(nullptr, stream->GetBuffer());
    RObject<CByteArray> copy(stream->ToByteArray());
    EXPECT_EQ(0, copy->length);
    // Caller memory that is not there gives no storage either.
    RObject<CMemoryStream> nothing(new CMemoryStream(8, nullptr));
    EXPECT_EQ(RESULT_BAD_ORDER_ERROR, nothing->Read(buffer, 1));
}

TEST(MemoryStreamTest, WindowReads) {
    RObject<CByteArray> array = Counting(16);
    RObject<CMemoryStream> stream(new CMemoryStream(array.ObjectPointer(), 4, 8));
    unsigned char buffer[100] = {};
    EXPECT_EQ(8, stream->Read(buffer, 100));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(4 + i, buffer[i]);
    EXPECT_EQ(0, stream->Read(buffer, 100)); // at the end: a count of 0, not an error
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, stream->Read(buffer, -1));

    // Reading into a byte array shares the storage from the position on.
    stream->Seek(2, CStream::Begin);
    RObject<CByteArray> target(new CByteArray(4));
    EXPECT_EQ(4, stream->Read(target));
    EXPECT_EQ(6, stream->GetPosition());
    EXPECT_EQ(array->GetData() + 6, target->GetData());
    EXPECT_EQ(9, target->GetData()[3]);

    // A longer array than the stream still holds: n is what is left, the
    // array shows the storage while the storage holds it...
    RObject<CByteArray> longer(new CByteArray(6));
    EXPECT_EQ(2, stream->Read(longer));
    EXPECT_EQ(8, stream->GetPosition());
    EXPECT_EQ(array->GetData() + 10, longer->GetData());
    // ...and is left alone where it does not.
    RObject<CByteArray> tooLong(new CByteArray(8));
    unsigned char* before = tooLong->GetData();
    stream->Seek(6, CStream::Begin);
    EXPECT_EQ(2, stream->Read(tooLong));
    EXPECT_EQ(before, tooLong->GetData());
    EXPECT_EQ(8, stream->GetPosition());
    EXPECT_EQ(RESULT_ARGUMENT_NULL, stream->Read(static_cast<CByteArray*>(nullptr)));

    // The shared array keeps the storage alive after the stream is gone.
    stream = nullptr;
    array = nullptr;
    EXPECT_EQ(6, target->GetData()[0]);

    RObject<CMemoryStream> whole(new CMemoryStream(Counting(16).ObjectPointer(), 4, 8));
    RObject<CByteArray> buffer16(whole->GetBuffer());
    EXPECT_EQ(16, buffer16->length); // the whole array, not the window
    EXPECT_EQ(buffer16->GetData() + 4, whole->GetData());
}

TEST(MemoryStreamTest, GrowableStreamsDoubleWhatTheyNeed) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    EXPECT_EQ(20, WriteText(stream, std::string(20, 'a')));
    EXPECT_EQ(32, stream->GetCapacity());
    EXPECT_EQ(20, WriteText(stream, std::string(20, 'b')));
    EXPECT_EQ(80, stream->GetCapacity()); // 2 x 40
    EXPECT_EQ(std::string(20, 'a') + std::string(20, 'b'), Contents(stream));

    // A write whose source lies in the storage being replaced.
    EXPECT_EQ(40, stream->Write(stream->GetData(), 40));
    EXPECT_EQ(80, stream->GetCapacity());
    EXPECT_EQ(80, stream->Write(stream->GetData(), 80));
    EXPECT_EQ(320, stream->GetCapacity());
    const std::string half = std::string(20, 'a') + std::string(20, 'b');
    EXPECT_EQ(half + half + half + half, Contents(stream));

    // Appending a byte at a time stays linear: few reallocations.
    RObject<CMemoryStream> bytes(new CMemoryStream());
    int growths = 0;
    for (int i = 0; i < 100000; ++i) {
        const int capacity = bytes->GetCapacity();
        ASSERT_EQ(1, bytes->WriteByte(static_cast<unsigned char>(i)));
        growths += bytes->GetCapacity() != capacity;
    }
    EXPECT_LE(growths, 13);
    EXPECT_EQ(static_cast<unsigned char>(99999), bytes->GetData()[99999]);
}

TEST(MemoryStreamTest, FixedStreamsRefuseWhatDoesNotFit) {
    RObject<CMemoryStream> stream(new CMemoryStream(16));
    EXPECT_EQ(10, WriteText(stream, "0123456789"));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, WriteText(stream, "abcdefg"));
    EXPECT_EQ(10, stream->GetLength());
    EXPECT_EQ(10, stream->GetPosition());
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, stream->Write(static_cast<unsigned char>('z'), 7));
    EXPECT_EQ(6, stream->Write(static_cast<unsigned char>('z'), 6));
    EXPECT_EQ(RESULT_END_OF_STREAM, stream->WriteByte('!'));
    EXPECT_EQ("0123456789zzzzzz", Contents(stream));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, stream->Write(static_cast<const unsigned char*>(nullptr), -1));
    EXPECT_EQ(0, stream->Write(static_cast<CByteArray*>(nullptr)));

    RObject<CMemoryStream> empty(new CMemoryStream(16));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, WriteText(empty, std::string(17, 'x')));
    EXPECT_EQ(0, empty->GetLength());
}

TEST(MemoryStreamTest, Seeking) {
    RObject<CMemoryStream> stream(new CMemoryStream(Counting(10).ObjectPointer()));
    struct Case {
        int64_t start, offset;
        int origin;
        int result;
        int64_t position;
    };
    const Case cases[] = {
        {0, 4, CStream::Begin, 0, 4},
        {4, 3, CStream::Current, 0, 7},
        {4, -4, CStream::Current, 0, 0},
        {4, -2, CStream::End, 0, 8},
        {4, 10, CStream::End, 0, 20},
        {4, -1, CStream::Begin, RESULT_ARGUMENT_OUT_OF_RANGE, 4},
        {4, -5, CStream::Current, RESULT_ARGUMENT_OUT_OF_RANGE, 4},
        {4, INT_MAX, CStream::Begin, 0, INT_MAX},
        {4, int64_t(INT_MAX) + 1, CStream::Begin, RESULT_ARGUMENT_OUT_OF_RANGE, 4},
        {4, INT64_MAX, CStream::Current, RESULT_ARGUMENT_OUT_OF_RANGE, 4},
        {4, 2, 7, 0, 4}, // an unknown origin changes nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " from " << c.origin);
        ASSERT_EQ(0, stream->Seek(c.start, CStream::Begin));
        int64_t reported = -99;
        EXPECT_EQ(c.result, stream->Seek(c.offset, static_cast<CStream::SeekOrigin>(c.origin), &reported));
        EXPECT_EQ(c.position, stream->GetPosition());
        if (c.result == 0) {
            EXPECT_EQ(c.position, reported);
        }
    }
    // Past the end reads return 0 bytes.
    stream->Seek(10, CStream::End);
    unsigned char byte;
    EXPECT_EQ(0, stream->Read(&byte, 1));
    EXPECT_EQ(-1, stream->ReadByte());
}

TEST(MemoryStreamTest, WritesPastTheLengthLeaveZerosInTheGap) {
    // Storage that held other bytes before: the gap must not show them.
    RObject<CMemoryStream> stream(new CMemoryStream(16));
    memset(stream->GetData(), 0xEE, 16);
    stream->Seek(5, CStream::Begin);
    EXPECT_EQ(2, WriteText(stream, "ab"));
    EXPECT_EQ(std::string(5, '\0') + "ab", Contents(stream));

    RObject<CMemoryStream> growing(new CMemoryStream());
    WriteText(growing, "xy");
    growing->Seek(40, CStream::Begin);
    EXPECT_EQ(1, growing->WriteByte('z'));
    EXPECT_EQ(std::string("xy") + std::string(38, '\0') + "z", Contents(growing));

    // Lengthening shows zeros too; shortening keeps the position.
    RObject<CMemoryStream> lengths(new CMemoryStream(8));
    memset(lengths->GetData(), 0xEE, 8);
    WriteText(lengths, "abc");
    EXPECT_EQ(0, lengths->SetLength(1));
    EXPECT_EQ(3, lengths->GetPosition());
    EXPECT_EQ(0, lengths->SetLength(6));
    EXPECT_EQ(std::string("a") + std::string(5, '\0'), Contents(lengths));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, lengths->SetLength(9));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, lengths->SetLength(-1));
    EXPECT_EQ(6, lengths->GetLength());
}

TEST(MemoryStreamTest, NegativePositionAndCopies) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    WriteText(stream, "hello");
    RObject<CByteArray> copy(stream->ToByteArray());
    WriteText(stream, "!");
    ASSERT_EQ(5, copy->length);
    EXPECT_EQ(0, memcmp(copy->GetData(), "hello", 5)); // a copy, not a view
    EXPECT_EQ(0, stream->Flush());
    EXPECT_EQ(0, stream->Close());
    EXPECT_EQ(1, WriteText(stream, "?")); // closing changes nothing
    EXPECT_EQ(RESULT_NOT_SUPPORTED, stream->Control(CStream::ControlCache, 1, nullptr));
}

} // namespace
