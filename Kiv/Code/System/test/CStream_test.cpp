#include "CByteArray.h"
#include "CStream.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

// A forward-only source of size bytes (byte i is i mod 251) that records the
// count of every read and every byte written; it relies on the base class for
// everything else.
class CSourceStream : public CStream {
public:
    explicit CSourceStream(int64_t size) : size(size) {}

    using CStream::Read;
    using CStream::Write;

    int Read(unsigned char* data, int count) override {
        reads.push_back(count);
        if (failAfter >= 0 && static_cast<int>(reads.size()) > failAfter) return RESULT_IO_ERROR;
        const int n = static_cast<int>(std::min<int64_t>(count, size - position));
        for (int i = 0; i < n; ++i)
            data[i] = static_cast<unsigned char>((position + i) % 251);
        position += n;
        return n;
    }

    int Write(const unsigned char* data, int count) override {
        written.insert(written.end(), data, data + count);
        return writeResult != 0 ? writeResult : count;
    }

    int Flush() override {
        ++flushes;
        return flushResult;
    }

    int64_t GetPosition() override { return position; }

    int64_t size;
    int64_t position = 0;
    int failAfter = -1;
    int writeResult = 0;
    int flushResult = 0;
    int flushes = 0;
    std::vector<int> reads;
    std::vector<unsigned char> written;
};

// A stream that only supplies Read and Write: the defaults of the base show.
class CBareStream : public CStream {
public:
    CBareStream() : CStream(0x74657374) {}
    int Read(unsigned char*, int) override { return 0; }
    int Write(const unsigned char*, int count) override { return count; }
};

TEST(StreamDefaultsTest, BaseAnswers) {
    RObject<CBareStream> stream(new CBareStream());
    EXPECT_TRUE(stream->IsType(0x74657374));
    unsigned char byte = 1;
    EXPECT_EQ(RESULT_NOT_SUPPORTED, stream->Control(CStream::ControlSetReadTimeout, 4, &byte));
    EXPECT_FALSE(stream->CanRead());
    EXPECT_FALSE(stream->CanSeek());
    EXPECT_FALSE(stream->CanWrite());
    EXPECT_EQ(-1, stream->GetLength());
    EXPECT_EQ(-1, stream->GetAvailableLength());
    EXPECT_EQ(RESULT_NOT_IMPLEMENTED, stream->SetLength(10));
    EXPECT_EQ(-1, stream->GetPosition());
    EXPECT_EQ(-1, stream->ReadByte()); // no byte came
    EXPECT_EQ(0, stream->Flush());
    EXPECT_EQ(0, stream->Close());
}

TEST(StreamDefaultsTest, ByteArrayFormsCheckTheirArguments) {
    RObject<CSourceStream> stream(new CSourceStream(10));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, stream->Read(static_cast<CByteArray*>(nullptr)));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, stream->Write(static_cast<CByteArray*>(nullptr)));

    RObject<CByteArray> array(new CByteArray(reinterpret_cast<const unsigned char*>("abcdefgh"), 8));
    EXPECT_EQ(8, stream->Read(array));
    EXPECT_EQ(7, array->GetData()[7]);
    EXPECT_EQ(8, stream->Write(array));

    struct Case {
        int offset, count, result;
        const char* bytes;
    };
    const Case cases[] = {
        {0, 8, 8, "\0\1\2\3\4\5\6\7"},
        {6, 2, 2, "\6\7"},
        {8, 0, 0, ""},
        {-1, 2, RESULT_ARGUMENT_OUT_OF_RANGE, ""},
        {2, -1, RESULT_ARGUMENT_OUT_OF_RANGE, ""},
        {7, 2, RESULT_ARGUMENT_OUT_OF_RANGE, ""},
        {9, 0, RESULT_ARGUMENT_OUT_OF_RANGE, ""},
        {2147483647, 2147483647, RESULT_ARGUMENT_OUT_OF_RANGE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << "+" << c.count);
        stream->written.clear();
        EXPECT_EQ(c.result, stream->Write(array, c.offset, c.count));
        const size_t expected = c.result > 0 ? static_cast<size_t>(c.result) : 0;
        ASSERT_EQ(expected, stream->written.size());
        EXPECT_EQ(0, memcmp(stream->written.data(), c.bytes, expected));
    }
}

TEST(StreamDefaultsTest, SingleBytesAndClose) {
    RObject<CSourceStream> stream(new CSourceStream(2));
    EXPECT_EQ(0, stream->ReadByte());
    EXPECT_EQ(1, stream->ReadByte());
    EXPECT_EQ(-1, stream->ReadByte()); // at the end
    stream->failAfter = 0;
    EXPECT_EQ(-1, stream->ReadByte()); // an error is no byte either

    EXPECT_EQ(1, stream->WriteByte(0xFE));
    EXPECT_EQ(std::vector<unsigned char>{0xFE}, stream->written);
    stream->writeResult = RESULT_IO_ERROR;
    EXPECT_EQ(RESULT_IO_ERROR, stream->WriteByte(1));

    // Close is the stream's Flush and gives its result.
    stream->flushResult = RESULT_IO_ERROR;
    EXPECT_EQ(RESULT_IO_ERROR, stream->Close());
    EXPECT_EQ(1, stream->flushes);
}

// Writes that take at most limit bytes each and fail from call failAt on.
class CTakingStream : public CStream {
public:
    using CStream::Write;
    int Read(unsigned char*, int) override { return 0; }
    int Write(const unsigned char* data, int count) override {
        if (failAt >= 0 && calls++ >= failAt) return RESULT_IO_ERROR;
        const int n = std::min(count, limit);
        written.append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
        return n;
    }
    int limit = 1 << 30;
    int failAt = -1;
    int calls = 0;
    std::string written;
};

TEST(StreamDefaultsTest, GatheredWritesGoOutPartByPart) {
    const std::string a = "abc", b = "defgh", c = "ij";
    const struct Case {
        const char* name;
        int limit;
        int failAt;
        int result;
        const char* written;
    } cases[] = {
        {"all taken", 1 << 30, -1, 10, "abcdefghij"},
        {"a short write ends it", 4, -1, 7, "abcdefg"},
        {"a failure after bytes went out counts them", 1 << 30, 1, 3, "abc"},
        {"a failure first is the answer", 1 << 30, 0, RESULT_IO_ERROR, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RObject<CTakingStream> stream(new CTakingStream());
        stream->limit = test.limit;
        stream->failAt = test.failAt;
        // An empty part in between is passed over.
        const unsigned char* parts[] = {reinterpret_cast<const unsigned char*>(a.data()), nullptr,
                                        reinterpret_cast<const unsigned char*>(b.data()),
                                        reinterpret_cast<const unsigned char*>(c.data())};
        const int counts[] = {3, 0, 5, 2};
        EXPECT_EQ(test.result, stream->WriteGathered(parts, counts, 4));
        EXPECT_EQ(test.written, stream->written);
    }
}

TEST(StreamDefaultsTest, GatheredWritesCheckTheirArgumentsFirst) {
    const unsigned char bytes[4] = {1, 2, 3, 4};
    const unsigned char* parts[] = {bytes, bytes, nullptr};
    const struct Case {
        const char* name;
        const unsigned char* const* parts;
        std::vector<int> counts;
        int partCount;
        int result;
    } cases[] = {
        {"no parts", parts, {}, 0, 0},
        {"a negative part count", parts, {}, -1, RESULT_ARGUMENT_OUT_OF_RANGE},
        {"no part list", nullptr, {1}, 1, RESULT_ARGUMENT_NULL},
        {"a negative count after a good part", parts, {4, -1}, 2, RESULT_ARGUMENT_OUT_OF_RANGE},
        {"a missing part after a good one", parts, {4, 4, 1}, 3, RESULT_ARGUMENT_NULL},
        {"more than an int in all", parts, {INT_MAX, 4}, 2, RESULT_ARGUMENT_OUT_OF_RANGE},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RObject<CTakingStream> stream(new CTakingStream());
        EXPECT_EQ(test.result,
                  stream->WriteGathered(
                      test.parts, test.counts.empty() && test.partCount != 0 ? nullptr : test.counts.data(),
                      test.partCount));
        EXPECT_EQ("", stream->written); // nothing went out before the check failed
    }
}

TEST(StreamSkipTest, SkipsForwardInChunksOf64KiB) {
    RObject<CSourceStream> stream(new CSourceStream(1000000));
    int64_t position = -1;
    EXPECT_GE(stream->Seek(100000, CStream::Current, &position), 0);
    EXPECT_EQ(100000, position);
    EXPECT_EQ((std::vector<int>{65536, 34464}), stream->reads);
    EXPECT_EQ(100000 % 251, stream->ReadByte());
}

TEST(StreamSkipTest, NothingToSkipAndOtherOrigins) {
    RObject<CSourceStream> stream(new CSourceStream(100));
    for (int64_t offset : {0, -5}) {
        int64_t position = -1;
        EXPECT_GE(stream->Seek(offset, CStream::Current, &position), 0);
        EXPECT_EQ(0, position);
    }
    EXPECT_EQ(RESULT_NOT_IMPLEMENTED, stream->Seek(10, CStream::Begin));
    EXPECT_EQ(RESULT_NOT_IMPLEMENTED, stream->Seek(0, CStream::End));
    EXPECT_TRUE(stream->reads.empty());
    EXPECT_GE(stream->Seek(3, CStream::Current), 0); // the position pointer may be null
    EXPECT_EQ(3, stream->position);
}

TEST(StreamSkipTest, EndsAtTheEndOfTheDataAndOnErrors) {
    // A skip past the end stops at the end instead of reading again and again.
    RObject<CSourceStream> stream(new CSourceStream(70000));
    int64_t position = -1;
    EXPECT_EQ(RESULT_END_OF_STREAM, stream->Seek(1000000, CStream::Current, &position));
    EXPECT_EQ(70000, position);
    // 65,536 bytes, then the last 4,464, then nothing: the skip ends there.
    EXPECT_EQ((std::vector<int>{65536, 65536, 65536}), stream->reads);

    RObject<CSourceStream> failing(new CSourceStream(1000000));
    failing->failAfter = 1;
    EXPECT_EQ(RESULT_IO_ERROR, failing->Seek(200000, CStream::Current));
    EXPECT_EQ(2u, failing->reads.size());
}

} // namespace
