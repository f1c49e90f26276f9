#include "CBufferedStream.h"
#include "CByteArray.h"
#include "CFileDescriptorStream.h"
#include "CMemoryStream.h"
#include "CStreamBuffer.h"
#include "KivStreamTestSupport.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace Orvelle::Kiv;
using namespace Orvelle::Kiv::Test;

namespace {

// An inner stream over memory that records every read and write with its
// position, and can be told to fail or to refuse writing.
class CRecordingStream : public CStream {
public:
    explicit CRecordingStream(const std::string& bytes = std::string()) : memory(new CMemoryStream()) {
        memory->Write(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
        memory->Seek(0, Begin);
    }
    ~CRecordingStream() override { memory->Release(); }

    struct Operation {
        char kind; // 'r' read, 'w' write
        int64_t position;
        int count;
        bool operator==(const Operation&) const = default;
    };

    bool CanRead() override { return true; }
    bool CanSeek() override { return seekable; }
    bool CanWrite() override { return writable; }
    int64_t GetLength() override { return memory->GetLength(); }
    int64_t GetPosition() override { return memory->GetPosition(); }
    int Control(uint32_t code, int, unsigned char*) override {
        return code == FourCharCode("ping") ? 7 : -19006;
    }
    int Seek(int64_t offset, SeekOrigin origin, int64_t* newPosition = nullptr) override {
        return memory->Seek(offset, origin, newPosition);
    }
    using CStream::Read;
    int Read(unsigned char* data, int count) override {
        operations.push_back({'r', memory->GetPosition(), count});
        if (failReads) return RESULT_IO_ERROR;
        return memory->Read(data, count);
    }
    using CStream::Write;
    int Write(const unsigned char* data, int count) override {
        operations.push_back({'w', memory->GetPosition(), count});
        if (failWrites) return RESULT_DISK_FULL;
        return memory->Write(data, count);
    }
    int Flush() override {
        ++flushes;
        return 0;
    }
    int Close() override {
        ++closes;
        return 0;
    }

    // What the inner stream holds now.
    std::string Bytes() const {
        return std::string(reinterpret_cast<const char*>(memory->GetData()),
                           static_cast<size_t>(memory->GetLength()));
    }
    void Append(const std::string& bytes) {
        const int64_t position = memory->GetPosition();
        memory->Seek(0, End);
        memory->Write(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
        memory->Seek(position, Begin);
    }

    CMemoryStream* memory;
    std::vector<Operation> operations;
    bool writable = true;
    bool seekable = true;
    bool failReads = false;
    bool failWrites = false;
    int flushes = 0;
    int closes = 0;
};

using Op = CRecordingStream::Operation;

int WriteText(CStream* stream, const std::string& text) {
    return stream->Write(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

std::string ReadText(CStream* stream, int count, int* result = nullptr) {
    std::string bytes(static_cast<size_t>(count), '\0');
    const int got = stream->Read(reinterpret_cast<unsigned char*>(bytes.data()), count);
    if (result != nullptr) *result = got;
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
}

TEST(BufferedStreamTest, SmallReadsFillABufferLargeOnesGoStraightThrough) {
    const std::string bytes = Pattern(200000);
    RObject<CRecordingStream> inner(new CRecordingStream(bytes));
    RObject<CBufferedStream> stream(new CBufferedStream(inner, 4096, 16));
    EXPECT_TRUE(stream->IsType(FourCharCode("bfst")));
    EXPECT_EQ(200000, stream->GetLength());
    EXPECT_EQ(16, stream->GetBufferCount());

    stream->Seek(5000, CStream::Begin);
    EXPECT_EQ(bytes.substr(5000, 10), ReadText(stream, 10));
    EXPECT_EQ((std::vector<Op>{{'r', 4096, 4096}}), inner->operations);
    EXPECT_EQ(4096, stream->GetBufferAt(0)->GetStart());
    EXPECT_EQ(4096, stream->GetBufferAt(0)->GetValid());
    EXPECT_EQ(5010, stream->GetPosition());

    // Within the same block nothing more is read.
    EXPECT_EQ(bytes.substr(5010, 3000), ReadText(stream, 3000));
    EXPECT_EQ(1u, inner->operations.size());

    inner->operations.clear();
    stream->Seek(100000, CStream::Begin);
    EXPECT_EQ(bytes.substr(100000, 10000), ReadText(stream, 10000));
    EXPECT_EQ((std::vector<Op>{{'r', 100000, 10000}}), inner->operations);
    EXPECT_EQ(4096, stream->GetBufferAt(0)->GetStart());
    EXPECT_EQ(-1, stream->GetBufferAt(1)->GetStart()); // no buffer touched

    // A read across a block edge takes the rest from the next block.
    inner->operations.clear();
    stream->Seek(8190, CStream::Begin);
    EXPECT_EQ(bytes.substr(8190, 10), ReadText(stream, 10));
    EXPECT_EQ((std::vector<Op>{{'r', 8192, 4096}}), inner->operations);
    EXPECT_EQ(8192, stream->GetBufferAt(0)->GetStart());
    EXPECT_EQ(4096, stream->GetBufferAt(1)->GetStart());
}

// A sequential reader keeps to two buffers, alternating, so their memory stays
// in cache; the block just left can still be stepped back into. A read of
// exactly a buffer's worth goes straight through.
TEST(BufferedStreamTest, SequentialReadsAlternateBetweenTwoBuffers) {
    const std::string bytes = Pattern(2000);
    RObject<CRecordingStream> inner(new CRecordingStream(bytes));
    RObject<CBufferedStream> stream(new CBufferedStream(inner, 100, 16));
    std::string got;
    for (int piece = 0; piece < 2000 / 40; ++piece)
        got += ReadText(stream, 40);
    EXPECT_EQ(bytes, got);
    ASSERT_EQ(20u, inner->operations.size());
    for (size_t i = 0; i < inner->operations.size(); ++i)
        EXPECT_EQ((Op{'r', int64_t(i) * 100, 100}), inner->operations[i]);
    EXPECT_EQ(1900, stream->GetBufferAt(0)->GetStart());
    EXPECT_EQ(1800, stream->GetBufferAt(1)->GetStart());
    for (int i = 2; i < 16; ++i)
        EXPECT_EQ(-1, stream->GetBufferAt(i)->GetStart()) << i;

    inner->operations.clear();
    stream->Seek(1850, CStream::Begin);
    EXPECT_EQ(bytes.substr(1850, 100), ReadText(stream, 100));
    EXPECT_TRUE(inner->operations.empty());

    stream->Seek(300, CStream::Begin);
    EXPECT_EQ(bytes.substr(300, 100), ReadText(stream, 100));
    EXPECT_EQ((std::vector<Op>{{'r', 300, 100}}), inner->operations);
}

// With large buffers, reads of 64 KiB or more go straight through as well:
// a second copy of them would cost more than it saves.
TEST(BufferedStreamTest, ReadsFrom64KiBOnGoStraightThroughLargeBuffers) {
    const std::string bytes = Pattern(300000);
    RObject<CRecordingStream> inner(new CRecordingStream(bytes));
    RObject<CBufferedStream> stream(new CBufferedStream(inner, 1 << 20, 16));
    EXPECT_EQ(bytes.substr(0, 65536), ReadText(stream, 65536));
    EXPECT_EQ((std::vector<Op>{{'r', 0, 65536}}), inner->operations);
    EXPECT_EQ(bytes.substr(65536, 65535), ReadText(stream, 65535));
    EXPECT_EQ((std::vector<Op>{{'r', 0, 65536}, {'r', 0, 1 << 20}}), inner->operations);
}

TEST(BufferedStreamTest, TheLeastRecentlyUsedBufferIsEvictedAndWrittenBackFirst) {
    RObject<CRecordingStream> inner(new CRecordingStream(std::string(17 * 100, '.')));
    RObject<CBufferedStream> stream(new CBufferedStream(inner, 100, 16));
    // Block 0 is written (dirty), then blocks 1..15 are read: block 0 is the oldest.
    EXPECT_EQ(2, WriteText(stream, "AB"));
    for (int block = 1; block < 16; ++block) {
        stream->Seek(block * 100 + 1, CStream::Begin);
        EXPECT_EQ(1, ReadText(stream, 1).size());
    }
    // Touching block 3 again makes it the most recent.
    stream->Seek(305, CStream::Begin);
    ReadText(stream, 1);
    EXPECT_EQ(300, stream->GetBufferAt(0)->GetStart());
    EXPECT_EQ(0, stream->GetBufferAt(15)->GetStart());
    EXPECT_EQ("..", inner->Bytes().substr(0, 2));

    inner->operations.clear();
    stream->Seek(1650, CStream::Begin);
    ReadText(stream, 1);
    EXPECT_EQ((std::vector<Op>{{'w', 0, 100}, {'r', 1600, 100}}), inner->operations);
    EXPECT_EQ("AB", inner->Bytes().substr(0, 2));
    EXPECT_EQ(1600, stream->GetBufferAt(0)->GetStart());
    EXPECT_EQ(300, stream->GetBufferAt(1)->GetStart());
    EXPECT_EQ(100, stream->GetBufferAt(15)->GetStart()); // the next to go

    // Every buffer is still in the list once.
    std::vector<int64_t> starts;
    for (int i = 0; i < stream->GetBufferCount(); ++i)
        starts.push_back(stream->GetBufferAt(i)->GetStart());
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ(16u, starts.size());
    EXPECT_EQ(starts.end(), std::adjacent_find(starts.begin(), starts.end()));
}

TEST(BufferedStreamTest, WritesReachTheInnerStreamOnFlush) {
    RObject<CRecordingStream> inner(new CRecordingStream());
    RObject<CBufferedStream> stream(new CBufferedStream(inner, 4096, 16));
    stream->Seek(10, CStream::Begin);
    EXPECT_EQ(3, WriteText(stream, "xyz"));
    EXPECT_EQ(13, stream->GetLength());
    EXPECT_EQ(13, stream->GetPosition());
    EXPECT_EQ("", inner->Bytes());

    inner->operations.clear();
    EXPECT_EQ(0, stream->Flush());
    EXPECT_EQ((std::vector<Op>{{'w', 0, 13}}), inner->operations);
    EXPECT_EQ(std::string(10, '\0') + "xyz", inner->Bytes());
    EXPECT_EQ(1, inner->flushes);
    EXPECT_FALSE(stream->GetBufferAt(0)->IsDirty());

    // A clean flush writes nothing more.
    inner->operations.clear();
    EXPECT_EQ(0, stream->Flush());
    EXPECT_TRUE(inner->operations.empty());

    // A write spanning blocks keeps the bytes around it.
    RObject<CRecordingStream> full(new CRecordingStream(std::string(300, '-')));
    RObject<CBufferedStream> spanning(new CBufferedStream(full, 100, 4));
    spanning->Seek(95, CStream::Begin);
    EXPECT_EQ(10, WriteText(spanning, "0123456789"));
    spanning->Flush();
    EXPECT_EQ(std::string(95, '-') + "0123456789" + std::string(195, '-'), full->Bytes());
}

TEST(BufferedStreamTest, WriteBackLeavesTheInnerStreamUnflushed) {
    RObject<CRecordingStream> inner(new CRecordingStream());
    RObject<CBufferedStream> stream(new CBufferedStream(inner, 4096, 16));
    stream->Seek(10, CStream::Begin);
    EXPECT_EQ(3, WriteText(stream, "xyz"));
    EXPECT_EQ(RESULT_ERROR, stream->Control(CBufferedStream::ControlWriteBack, 1, nullptr));
    EXPECT_EQ("", inner->Bytes());
    EXPECT_EQ(0, stream->Control(CBufferedStream::ControlWriteBack, 0, nullptr));
    EXPECT_EQ(std::string(10, '\0') + "xyz", inner->Bytes());
    EXPECT_EQ(0, inner->flushes);
    EXPECT_FALSE(stream->GetBufferAt(0)->IsDirty());
    // The buffered bytes are still served, and a later write lands after them.
    EXPECT_EQ(1, WriteText(stream, "!"));
    EXPECT_EQ(0, stream->Flush());
    EXPECT_EQ(std::string(10, '\0') + "xyz!", inner->Bytes());
    EXPECT_EQ(1, inner->flushes);
}

TEST(BufferedStreamTest, ABufferEndingInsideItsBlockSeesTheInnerStreamGrow) {
    RObject<CRecordingStream> inner(new CRecordingStream("0123456789"));
    RObject<CBufferedStream> stream(new CBufferedStream(inner, 100, 2));
    EXPECT_EQ("0123456789", ReadText(stream, 50));
    int result = -1;
    EXPECT_EQ("", ReadText(stream, 5, &result));
    EXPECT_EQ(0, result);
    EXPECT_EQ(10, stream->GetLength());
    // Another writer adds to the file: the block is read again at its end,
    // and the known length follows the inner stream when asked for.
    inner->Append("abcdef");
    EXPECT_EQ(10, stream->GetLength());
    EXPECT_EQ(16, stream->GetAvailableLength());
    EXPECT_EQ(16, stream->GetLength());
    EXPECT_EQ("abcde", ReadText(stream, 5, &result));
    stream->Seek(150, CStream::Begin);
    ReadText(stream, 1);
    stream->Seek(250, CStream::Begin);
    ReadText(stream, 1);
    stream->Seek(10, CStream::Begin);
    EXPECT_EQ("abcdef", ReadText(stream, 20));
}

TEST(BufferedStreamTest, BytesWrittenThroughAreNotReadAgainFromTheInnerStream) {
    RObject<CRecordingStream> inner(new CRecordingStream("0123456789"));
    RObject<CBufferedStream> stream(new CBufferedStream(inner, 100, 2));
    stream->Seek(10, CStream::Begin);
    EXPECT_EQ(2, WriteText(stream, "!!"));
    // The inner stream grows past the written bytes before they went back.
    inner->Append("abcdef");
    EXPECT_EQ("", ReadText(stream, 5));
    stream->Seek(8, CStream::Begin);
    EXPECT_EQ("89!!", ReadText(stream, 10));
    // Asked for, the inner stream's end is known: its bytes after the written ones are read there.
    EXPECT_EQ(16, stream->GetAvailableLength());
    stream->Seek(8, CStream::Begin);
    EXPECT_EQ("89!!cdef", ReadText(stream, 10));
    EXPECT_EQ(0, stream->Flush());
    EXPECT_EQ("0123456789!!cdef", inner->Bytes());
}

// A writer that goes back over what it wrote (a header rewritten once the sizes are known) reads
// its own bytes, whether they went back to the inner stream or not, and the gap a write past
// the end left reads as the zeros it will be written back as; reads that cross block edges
// and reads large enough to go straight through alike.
TEST(BufferedStreamTest, WrittenBytesReadBackBeforeAndAfterTheyWentBack) {
    const struct {
        const char* what;
        int64_t at;   // where the bytes are written
        int size;     // how many
        int64_t from; // where they are read back from
        int count;    // how many are read
    } cases[] = {
        {"inside the inner stream's last block", 4, 20, 0, 30},
        {"in the block after the inner stream's end", 130, 40, 100, 90},
        {"a block past the end, read from the inner stream's end", 250, 20, 10, 60},
        {"a block past the end, read across two block edges", 250, 20, 60, 210},
        {"across a block edge past the end", 180, 50, 150, 90},
        {"far past the end, read in small pieces", 900, 30, 0, 940},
    };
    for (const auto& c : cases) {
        for (const bool flushed : {false, true}) {
            for (const int piece : {7, 64, 100, 4096}) {
                SCOPED_TRACE(testing::Message() << c.what << (flushed ? ", flushed" : ", not flushed")
                                                << ", read " << piece << " bytes at a time");
                const std::string original = "0123456789";
                RObject<CRecordingStream> inner(new CRecordingStream(original));
                RObject<CBufferedStream> stream(new CBufferedStream(inner, 100, 2));
                const std::string bytes = Pattern(static_cast<size_t>(c.size), 3);
                ASSERT_EQ(0, stream->Seek(c.at, CStream::Begin));
                ASSERT_EQ(c.size, WriteText(stream, bytes));
                if (flushed) {
                    ASSERT_EQ(0, stream->Flush());
                }
                std::string model = original;
                if (model.size() < static_cast<size_t>(c.at) + bytes.size())
                    model.resize(static_cast<size_t>(c.at) + bytes.size(), '\0');
                model.replace(static_cast<size_t>(c.at), bytes.size(), bytes);
                ASSERT_EQ(static_cast<int64_t>(model.size()), stream->GetLength());

                ASSERT_EQ(0, stream->Seek(c.from, CStream::Begin));
                std::string got;
                for (int left = c.count; left > 0;) {
                    int result = -1;
                    const std::string part = ReadText(stream, std::min(piece, left), &result);
                    ASSERT_GE(result, 0);
                    if (result == 0) break;
                    got += part;
                    left -= result;
                }
                EXPECT_TRUE(model.substr(static_cast<size_t>(c.from), static_cast<size_t>(c.count)) == got)
                    << "read " << got.size() << " bytes";
                // At the known end, and only there, the stream ends.
                ASSERT_EQ(0, stream->Seek(0, CStream::End));
                int result = -1;
                EXPECT_EQ("", ReadText(stream, 5, &result));
                EXPECT_EQ(0, result);
                ASSERT_EQ(0, stream->Flush());
                EXPECT_TRUE(model == inner->Bytes());
            }
        }
    }
}

TEST(BufferedStreamTest, DirectReadsSeeBufferedWrites) {
    RObject<CRecordingStream> inner(new CRecordingStream(std::string(1000, '.')));
    RObject<CBufferedStream> stream(new CBufferedStream(inner, 100, 4));
    stream->Seek(250, CStream::Begin);
    WriteText(stream, "new");
    stream->Seek(0, CStream::Begin);
    const std::string got = ReadText(stream, 500); // larger than a buffer: straight through
    EXPECT_EQ(std::string(250, '.') + "new" + std::string(247, '.'), got);
}

TEST(BufferedStreamTest, PositionsAndSeeking) {
    RObject<CRecordingStream> inner(new CRecordingStream("0123456789"));
    RObject<CBufferedStream> stream(new CBufferedStream(inner, 16, 2));
    struct Case {
        int64_t offset;
        int origin;
        int result;
        int64_t position;
    };
    const Case cases[] = {
        {4, CStream::Begin, 0, 4},
        {2, CStream::Current, 0, 6},
        {-3, CStream::End, 0, 7},
        {-5, CStream::Begin, 0, -5},
        {99, CStream::End, 0, 109},
        {1, 3, RESULT_NOT_IMPLEMENTED, 109},
        {INT64_MAX, CStream::Current, RESULT_ARGUMENT_OUT_OF_RANGE, 109},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " from " << c.origin);
        int64_t reported = -99;
        EXPECT_EQ(c.result, stream->Seek(c.offset, static_cast<CStream::SeekOrigin>(c.origin), &reported));
        EXPECT_EQ(c.position, stream->GetPosition());
        if (c.result == 0) {
            EXPECT_EQ(c.position, reported);
        }
    }
    EXPECT_TRUE(inner->operations.empty()); // seeking does no I/O

    stream->Seek(-5, CStream::Begin);
    unsigned char byte = 0;
    EXPECT_EQ(RESULT_END_OF_STREAM, stream->Read(&byte, 1));
    EXPECT_EQ(RESULT_END_OF_STREAM, stream->Write(&byte, 1));
    EXPECT_EQ(-1, stream->ReadByte());

    // Reading past the end: short counts, then 0; the length does not shrink.
    stream->Seek(8, CStream::Begin);
    EXPECT_EQ("89", ReadText(stream, 5));
    EXPECT_EQ(0, stream->Read(&byte, 1));
    stream->Seek(1000, CStream::Begin);
    EXPECT_EQ(0, stream->Read(&byte, 1));
    EXPECT_EQ(10, stream->GetLength());
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, stream->Read(&byte, -1));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, stream->Read(nullptr, 1));
}

TEST(BufferedStreamTest, InnerErrorsPassThroughAndKeepThePosition) {
    RObject<CRecordingStream> inner(new CRecordingStream(std::string(1000, 'a')));
    RObject<CBufferedStream> stream(new CBufferedStream(inner, 100, 2));
    EXPECT_EQ(50, ReadText(stream, 50).size());

    // A read that needs a new block fails after copying some bytes: the position stays.
    inner->failReads = true;
    int result = 0;
    ReadText(stream, 80, &result);
    EXPECT_EQ(RESULT_IO_ERROR, result);
    EXPECT_EQ(50, stream->GetPosition());
    // The buffer whose filling failed holds nothing: a write there cannot put
    // unread bytes back into the inner stream.
    stream->Seek(150, CStream::Begin);
    EXPECT_EQ(RESULT_IO_ERROR, WriteText(stream, "x"));
    inner->failReads = false;
    EXPECT_EQ(1, WriteText(stream, "x"));
    stream->Flush();
    EXPECT_EQ(std::string(150, 'a') + "x" + std::string(849, 'a'), inner->Bytes());

    // A failed write-back keeps the bytes buffered for a later attempt.
    stream->Seek(0, CStream::Begin);
    WriteText(stream, "Z");
    inner->failWrites = true;
    EXPECT_EQ(RESULT_DISK_FULL, stream->Flush());
    inner->failWrites = false;
    EXPECT_EQ(0, stream->Flush());
    EXPECT_EQ('Z', inner->Bytes()[0]);
}

TEST(BufferedStreamTest, InnerStreamsThatCannotDoTheJob) {
    // Without writing the buffered stream refuses writes, and its flush does nothing.
    RObject<CRecordingStream> readOnly(new CRecordingStream("abc"));
    readOnly->writable = false;
    RObject<CBufferedStream> stream(new CBufferedStream(readOnly, 16, 2));
    EXPECT_EQ(RESULT_BAD_ORDER_ERROR, WriteText(stream, "x"));
    EXPECT_EQ(0, stream->Flush());
    EXPECT_EQ(0, readOnly->flushes);

    // Without seeking no buffer can be filled.
    RObject<CRecordingStream> unseekable(new CRecordingStream("abc"));
    unseekable->seekable = false;
    RObject<CBufferedStream> forward(new CBufferedStream(unseekable, 16, 2));
    unsigned char byte;
    EXPECT_EQ(RESULT_BAD_ORDER_ERROR, forward->Read(&byte, 1));
}

TEST(BufferedStreamTest, WithoutAnInnerStream) {
    RObject<CBufferedStream> stream(new CBufferedStream(nullptr, 16, 2));
    unsigned char byte = 0;
    int32_t value = 0;
    EXPECT_EQ(0, stream->GetLength());
    EXPECT_FALSE(stream->CanRead());
    EXPECT_FALSE(stream->CanSeek());
    EXPECT_FALSE(stream->CanWrite());
    EXPECT_EQ(RESULT_BAD_ORDER_ERROR,
              stream->Control(CStream::ControlGetReadTimeout, 4, reinterpret_cast<unsigned char*>(&value)));
    EXPECT_EQ(RESULT_BAD_ORDER_ERROR, stream->Read(&byte, 1));
    EXPECT_EQ(RESULT_BAD_ORDER_ERROR, stream->Write(&byte, 1));
    EXPECT_EQ(RESULT_BAD_ORDER_ERROR, stream->Seek(0, CStream::Begin));
    EXPECT_EQ(RESULT_BAD_ORDER_ERROR, stream->Flush());
    EXPECT_EQ(0, stream->Close());
    EXPECT_EQ(RESULT_NULL_POINTER, stream->Enter());
    EXPECT_EQ(RESULT_NULL_POINTER, stream->Exit());
    EXPECT_EQ(RESULT_NULL_POINTER, stream->Notify());
    EXPECT_EQ(RESULT_NULL_POINTER, stream->NotifyAll());
    EXPECT_FALSE(stream->TryEnter());
    EXPECT_FALSE(stream->Wait());
    EXPECT_FALSE(stream->Wait(10));
}

TEST(BufferedStreamTest, ControlAndMonitorBelongToTheInnerStream) {
    RObject<CRecordingStream> inner(new CRecordingStream("abc"));
    RObject<CBufferedStream> stream(new CBufferedStream(inner, 16, 2));
    EXPECT_EQ(7, stream->Control(FourCharCode("ping"), 0, nullptr));
    EXPECT_TRUE(stream->CanRead() && stream->CanSeek() && stream->CanWrite());

    // Locking the buffered stream locks the inner one for other threads.
    ASSERT_EQ(0, stream->Enter());
    std::atomic<int> innerTaken{-1};
    std::thread other([&] {
        const bool taken = inner->TryEnter();
        if (taken) inner->Exit();
        innerTaken = taken;
    });
    other.join();
    EXPECT_EQ(0, innerTaken.load());
    stream->Exit();
    std::thread again([&] {
        const bool taken = inner->TryEnter();
        if (taken) inner->Exit();
        innerTaken = taken;
    });
    again.join();
    EXPECT_EQ(1, innerTaken.load());
}

TEST(BufferedStreamTest, CloseFlushesClosesAndLetsGo) {
    RObject<CRecordingStream> inner(new CRecordingStream());
    RObject<CBufferedStream> stream(new CBufferedStream(inner, 16, 2));
    WriteText(stream, "kept");
    EXPECT_EQ(2, inner->GetReferenceCount());
    EXPECT_EQ(0, stream->Close());
    EXPECT_EQ("kept", inner->Bytes());
    EXPECT_EQ(1, inner->closes);
    EXPECT_EQ(1, inner->GetReferenceCount());
    EXPECT_EQ(nullptr, stream->GetInnerStream());
    EXPECT_EQ(0, stream->GetBufferCount());
    EXPECT_EQ(0, stream->Close());
    EXPECT_EQ(1, inner->closes);
    EXPECT_EQ(RESULT_BAD_ORDER_ERROR, WriteText(stream, "x"));

    // A failed write-back on close is reported; the inner stream is closed anyway.
    RObject<CRecordingStream> failing(new CRecordingStream());
    RObject<CBufferedStream> lossy(new CBufferedStream(failing, 16, 2));
    WriteText(lossy, "lost");
    failing->failWrites = true;
    EXPECT_EQ(RESULT_DISK_FULL, lossy->Close());
    EXPECT_EQ(1, failing->closes);
}

TEST(BufferedStreamTest, WithoutBuffersEverythingGoesStraightThrough) {
    for (int size : {0, -10}) {
        for (int count : {0, 4}) {
            SCOPED_TRACE(testing::Message() << count << " buffers of " << size);
            RObject<CRecordingStream> inner(new CRecordingStream("0123456789"));
            RObject<CBufferedStream> stream(new CBufferedStream(inner, size, count));
            stream->Seek(2, CStream::Begin);
            EXPECT_EQ("234", ReadText(stream, 3));
            EXPECT_EQ(2, WriteText(stream, "ab"));
            EXPECT_EQ("01234ab789", inner->Bytes());
            EXPECT_EQ(7, stream->GetPosition());
        }
    }
    RObject<CRecordingStream> inner(new CRecordingStream("0123456789"));
    RObject<CBufferedStream> none(new CBufferedStream(inner, 4, 0));
    EXPECT_EQ(0, none->GetBufferCount());
    EXPECT_EQ("0123", ReadText(none, 4));

    // Memory that cannot be had leaves the stream without buffers, and says so.
    const size_t mark = LogCapture::Instance().Mark();
    RObject<CBufferedStream> huge(new CBufferedStream(inner, INT_MAX, INT_MAX));
    EXPECT_EQ(0, huge->GetBufferCount());
    EXPECT_EQ("CBufferedStream::CBufferedStream: memory for 0 of 2147483647 buffers of 2147483647 bytes\n",
              LogCapture::Instance().Since(mark));
    huge->Seek(6, CStream::Begin);
    EXPECT_EQ("6789", ReadText(huge, 100));
}

// Random reads, writes and seeks agree with a plain model of the bytes.
// Random seeks, reads, writes (some leaving gaps past the end) and flushes
// against a plain copy of what the stream should hold.
void AgreeWithAModelUnderRandomUse(bool writtenSpans) {
    std::mt19937 random(20240611);
    std::string model = Pattern(5000);
    RObject<CRecordingStream> inner(new CRecordingStream(model));
    RObject<CBufferedStream> stream(new CBufferedStream(inner, 64, 5));
    unsigned char spans = writtenSpans ? 1 : 0;
    ASSERT_EQ(0, stream->Control(CBufferedStream::ControlWriteSpans, 1, &spans));
    int64_t position = 0;
    for (int step = 0; step < 20000; ++step) {
        const int what = static_cast<int>(random() % 10);
        if (what < 3) {
            position = static_cast<int64_t>(random() % 6000);
            ASSERT_EQ(0, stream->Seek(position, CStream::Begin));
        } else if (what < 7) {
            const int count = static_cast<int>(random() % 200);
            int result = -1;
            const std::string got = ReadText(stream, count, &result);
            const std::string expected = position < static_cast<int64_t>(model.size())
                                             ? model.substr(static_cast<size_t>(position), count)
                                             : "";
            ASSERT_EQ(expected, got) << "step " << step;
            position += result;
        } else if (what < 9) {
            const std::string bytes =
                Pattern(static_cast<size_t>(random() % 150), static_cast<unsigned>(step));
            ASSERT_EQ(static_cast<int>(bytes.size()), WriteText(stream, bytes));
            if (model.size() < static_cast<size_t>(position) + bytes.size())
                model.resize(static_cast<size_t>(position) + bytes.size(), '\0');
            model.replace(static_cast<size_t>(position), bytes.size(), bytes);
            position += static_cast<int64_t>(bytes.size());
        } else {
            ASSERT_EQ(0, stream->Flush());
            // What a flush leaves in the inner stream is whole there.
            ASSERT_TRUE(model == inner->Bytes()) << "step " << step;
        }
        ASSERT_EQ(position, stream->GetPosition());
    }
    ASSERT_EQ(0, stream->Flush());
    EXPECT_TRUE(model == inner->Bytes());
}

TEST(BufferedStreamTest, AgreesWithAModelUnderRandomUse) {
    AgreeWithAModelUnderRandomUse(false);
}

TEST(BufferedStreamTest, WrittenSpansAgreeWithAModelUnderRandomUse) {
    AgreeWithAModelUnderRandomUse(true);
}

TEST(BufferedStreamTest, WrittenSpansWriteBackOnlyWhatWasWritten) {
    RObject<CRecordingStream> inner(new CRecordingStream(std::string(150, '.')));
    RObject<CBufferedStream> stream(new CBufferedStream(inner, 100, 4));
    unsigned char on = 1;
    EXPECT_EQ(RESULT_ERROR, stream->Control(CBufferedStream::ControlWriteSpans, 0, &on));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, stream->Control(CBufferedStream::ControlWriteSpans, 1, nullptr));
    ASSERT_EQ(0, stream->Control(CBufferedStream::ControlWriteSpans, 1, &on));

    // Two writes in a block read whole: the span from the first byte of one
    // to the last of the other goes back, nothing around it.
    stream->Seek(10, CStream::Begin);
    EXPECT_EQ(2, WriteText(stream, "AB"));
    stream->Seek(40, CStream::Begin);
    EXPECT_EQ(1, WriteText(stream, "C"));
    inner->operations.clear();
    ASSERT_EQ(0, stream->Control(CBufferedStream::ControlWriteBack, 0, nullptr));
    EXPECT_EQ((std::vector<Op>{{'w', 10, 31}}), inner->operations);
    EXPECT_EQ(std::string(10, '.') + "AB" + std::string(28, '.') + "C" + std::string(109, '.'),
              inner->Bytes());
    EXPECT_FALSE(stream->GetBufferAt(0)->IsDirty());

    // Once written back, the next span starts afresh; a write past the end
    // takes the zeros of its gap with it.
    stream->Seek(98, CStream::Begin);
    EXPECT_EQ(4, WriteText(stream, "wxyz"));
    stream->Seek(160, CStream::Begin);
    EXPECT_EQ(1, WriteText(stream, "!"));
    inner->operations.clear();
    ASSERT_EQ(0, stream->Flush());
    EXPECT_EQ((std::vector<Op>{{'w', 98, 2}, {'w', 100, 61}}), inner->operations);
    EXPECT_EQ(std::string(10, '.') + "AB" + std::string(28, '.') + "C" + std::string(57, '.') + "wxyz" +
                  std::string(48, '.') + std::string(10, '\0') + "!",
              inner->Bytes());

    // Turned off, a written-back block is whole again.
    unsigned char off = 0;
    ASSERT_EQ(0, stream->Control(CBufferedStream::ControlWriteSpans, 1, &off));
    stream->Seek(20, CStream::Begin);
    EXPECT_EQ(1, WriteText(stream, "D"));
    inner->operations.clear();
    ASSERT_EQ(0, stream->Flush());
    EXPECT_EQ((std::vector<Op>{{'w', 0, 100}}), inner->operations);
}

// A recording stream that takes gathered writes itself: each is recorded as
// one 'g' operation with the sum of its parts, and takes at most take bytes.
class CGatheringStream : public CRecordingStream {
public:
    using CRecordingStream::CRecordingStream;
    int WriteGathered(const unsigned char* const* parts, const int* counts, int partCount) override {
        int sum = 0;
        for (int i = 0; i < partCount; ++i)
            sum += counts[i];
        operations.push_back({'g', memory->GetPosition(), sum});
        partCounts.push_back(partCount);
        if (failWrites) return RESULT_DISK_FULL;
        int total = 0;
        for (int i = 0; i < partCount && total < take; ++i) {
            const int n = memory->Write(parts[i], std::min(counts[i], take - total));
            if (n < 0) return n;
            total += n;
        }
        return total;
    }
    int take = INT_MAX;
    std::vector<int> partCounts;
};

// The lowest and highest byte address of a stream's buffers.
std::pair<uintptr_t, uintptr_t> BufferSpan(CBufferedStream* stream) {
    uintptr_t low = UINTPTR_MAX, high = 0;
    for (int i = 0; i < stream->GetBufferCount(); ++i) {
        const CStreamBuffer* buffer = stream->GetBufferAt(i);
        const auto start = reinterpret_cast<uintptr_t>(buffer->GetMemory());
        low = std::min(low, start);
        high = std::max(high, start + static_cast<uintptr_t>(buffer->GetCapacity()));
    }
    return {low, high};
}

TEST(BufferedStreamTest, BufferMemoryIsHandedOnOnlyOnceItsStreamIsGone) {
    // A stream made after another of its size has gone may take that
    // stream's memory, with its old bytes; none of them reach the new
    // stream's file, and streams alive at once never share memory.
    RObject<CRecordingStream> firstInner(new CRecordingStream());
    RObject<CBufferedStream> first(new CBufferedStream(firstInner, 4096, 4));
    ASSERT_EQ(4 * 4096, WriteText(first, std::string(4 * 4096, 'x')));
    const auto firstSpan = BufferSpan(first);
    RObject<CRecordingStream> alongsideInner(new CRecordingStream());
    RObject<CBufferedStream> alongside(new CBufferedStream(alongsideInner, 4096, 4));
    const auto alongsideSpan = BufferSpan(alongside);
    EXPECT_TRUE(alongsideSpan.second <= firstSpan.first || firstSpan.second <= alongsideSpan.first);
    ASSERT_EQ(0, first->Close());
    first = nullptr;
    EXPECT_EQ(std::string(4 * 4096, 'x'), firstInner->Bytes());

    RObject<CRecordingStream> inner(new CRecordingStream("abc"));
    RObject<CBufferedStream> next(new CBufferedStream(inner, 4096, 4));
    EXPECT_EQ(firstSpan, BufferSpan(next));
    // A write past the end leaves a gap, a read of a block that ends early
    // gives what the file holds: neither shows the old bytes.
    next->Seek(5000, CStream::Begin);
    ASSERT_EQ(3, WriteText(next, "def"));
    next->Seek(0, CStream::Begin);
    EXPECT_EQ(std::string("abc") + std::string(4997, '\0') + "def", ReadText(next, 6000));
    ASSERT_EQ(0, next->Flush());
    EXPECT_EQ(std::string("abc") + std::string(4997, '\0') + "def", inner->Bytes());

    // Memory of another size is not taken.
    const auto nextSpan = BufferSpan(next);
    ASSERT_EQ(0, next->Close());
    next = nullptr;
    RObject<CRecordingStream> otherInner(new CRecordingStream());
    RObject<CBufferedStream> other(new CBufferedStream(otherInner, 8192, 4));
    const auto otherSpan = BufferSpan(other);
    EXPECT_TRUE(otherSpan.second <= nextSpan.first || nextSpan.second <= otherSpan.first);
}

TEST(BufferedStreamTest, ASequentialWriterReachesTheInnerStreamInRuns) {
    RObject<CGatheringStream> inner(new CGatheringStream());
    RObject<CBufferedStream> stream(new CBufferedStream(inner, 100, 16));
    const std::string bytes = Pattern(2050);
    // Written in pieces that do not keep to the blocks.
    for (size_t at = 0; at < bytes.size(); at += 41)
        ASSERT_EQ(static_cast<int>(std::min<size_t>(41, bytes.size() - at)),
                  WriteText(stream, bytes.substr(at, 41)));
    // The seventeenth block took the oldest buffer: all sixteen went back in
    // one write; the next sixteen wait in the buffers again.
    std::vector<Op> writes;
    for (const Op& op : inner->operations)
        if (op.kind != 'r') writes.push_back(op);
    EXPECT_EQ((std::vector<Op>{{'g', 0, 1600}}), writes);
    EXPECT_EQ(std::vector<int>{16}, inner->partCounts);
    EXPECT_EQ(bytes.substr(0, 1600), inner->Bytes());
    inner->operations.clear();
    ASSERT_EQ(0, stream->Flush());
    EXPECT_EQ((std::vector<Op>{{'g', 1600, 450}}), inner->operations);
    EXPECT_EQ(bytes, inner->Bytes());
    for (int i = 0; i < stream->GetBufferCount(); ++i)
        EXPECT_FALSE(stream->GetBufferAt(i)->IsDirty());
}

// With many large buffers a run is cut at 128 KiB, so that a writer waiting for the stream is
// not held up by one long write-back of every buffer at once; the bytes all arrive in order.
TEST(BufferedStreamTest, LongRunsGoBackInPieces) {
    RObject<CGatheringStream> inner(new CGatheringStream());
    RObject<CBufferedStream> stream(new CBufferedStream(inner, 16384, 64));
    const std::string bytes = Pattern(3 << 20);
    for (size_t at = 0; at < bytes.size(); at += 10000)
        ASSERT_EQ(static_cast<int>(std::min<size_t>(10000, bytes.size() - at)),
                  WriteText(stream, bytes.substr(at, 10000)));
    ASSERT_EQ(0, stream->Flush());
    EXPECT_EQ(bytes, inner->Bytes());
    int gathered = 0;
    for (const Op& op : inner->operations) {
        if (op.kind == 'r') continue;
        EXPECT_LE(op.count, 128 * 1024) << op.kind << " at " << op.position;
        gathered += op.kind == 'g';
    }
    EXPECT_GT(gathered, 0);
}

TEST(BufferedStreamTest, OnlyBytesThatFollowOnGoBackTogether) {
    const struct Case {
        const char* name;
        bool spans;
        std::vector<std::pair<int, std::string>> writes;
        std::vector<Op> expected;
    } cases[] = {
        // Blocks 0 and 2 with block 1 untouched between: two write-backs.
        {"blocks apart", false, {{10, "ab"}, {250, "cd"}}, {{'w', 0, 100}, {'w', 200, 100}}},
        // Blocks written in the order 2, 0, 1: the oldest goes back first, with the others.
        {"blocks out of order", false, {{250, "cd"}, {10, "ab"}, {150, "ef"}}, {{'g', 0, 300}}},
        // Written spans that meet at a block's end go back as one...
        {"spans that meet", true, {{90, std::string(10, 's')}, {100, "t"}}, {{'g', 90, 11}}},
        // ... spans with unwritten bytes between them do not.
        {"spans apart", true, {{90, "s"}, {150, "t"}}, {{'w', 90, 1}, {'w', 150, 1}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::string model(400, '.');
        RObject<CGatheringStream> inner(new CGatheringStream(model));
        RObject<CBufferedStream> stream(new CBufferedStream(inner, 100, 4));
        unsigned char spans = test.spans ? 1 : 0;
        ASSERT_EQ(0, stream->Control(CBufferedStream::ControlWriteSpans, 1, &spans));
        for (const auto& [at, text] : test.writes) {
            stream->Seek(at, CStream::Begin);
            ASSERT_EQ(static_cast<int>(text.size()), WriteText(stream, text));
            model.replace(static_cast<size_t>(at), text.size(), text);
        }
        inner->operations.clear();
        ASSERT_EQ(0, stream->Flush());
        EXPECT_EQ(test.expected, inner->operations);
        EXPECT_EQ(model, inner->Bytes());
    }
}

TEST(BufferedStreamTest, RunsTakenInPartOrRefusedAreWrittenWhole) {
    // However much of a run each write takes, the rest follows in the next.
    for (const int take : {1, 99, 100, 150, 299}) {
        SCOPED_TRACE(take);
        RObject<CGatheringStream> inner(new CGatheringStream());
        RObject<CBufferedStream> stream(new CBufferedStream(inner, 100, 4));
        inner->take = take;
        const std::string bytes = Pattern(300, static_cast<unsigned>(take));
        ASSERT_EQ(300, WriteText(stream, bytes));
        ASSERT_EQ(0, stream->Flush());
        EXPECT_EQ(bytes, inner->Bytes());
        EXPECT_EQ((300 + take - 1) / take, std::count_if(inner->operations.begin(), inner->operations.end(),
                                                         [](const Op& op) { return op.kind == 'g'; }));
    }

    // A refused run leaves every buffer of it dirty; a later flush writes it all.
    RObject<CGatheringStream> inner(new CGatheringStream());
    RObject<CBufferedStream> stream(new CBufferedStream(inner, 100, 4));
    const std::string bytes = Pattern(300, 5);
    ASSERT_EQ(300, WriteText(stream, bytes));
    inner->failWrites = true;
    EXPECT_EQ(RESULT_DISK_FULL, stream->Flush());
    for (int i = 0; i < stream->GetBufferCount(); ++i)
        EXPECT_EQ(stream->GetBufferAt(i)->GetStart() >= 0, stream->GetBufferAt(i)->IsDirty());
    // The stream still serves what was written.
    stream->Seek(120, CStream::Begin);
    EXPECT_EQ(bytes.substr(120, 50), ReadText(stream, 50));
    inner->failWrites = false;
    ASSERT_EQ(0, stream->Flush());
    EXPECT_EQ(bytes, inner->Bytes());

    // A run that takes nothing is an error, not a loop.
    inner->take = 0;
    stream->Seek(0, CStream::Begin);
    ASSERT_EQ(300, WriteText(stream, bytes));
    EXPECT_EQ(RESULT_IO_ERROR, stream->Flush());
}

TEST(BufferedStreamTest, AWriterPastTheEndReadsOnlyBlocksThatHoldBytes) {
    const struct Case {
        const char* name;
        int inner; // bytes the inner stream holds
        int at;    // where the writing begins
        int count; // bytes written in pieces of 30
        std::vector<Op> reads;
    } cases[] = {
        // Every block it opens lies past the end: none is read.
        {"a new file", 0, 0, 350, {}},
        // The block holding the end is read, the ones after it are not.
        {"a file written on from its end", 150, 150, 250, {{'r', 100, 100}}},
        // A write that leaves a gap opens its block in the middle: it is read.
        {"a write past the end", 150, 250, 30, {{'r', 200, 100}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::string model = Pattern(static_cast<size_t>(test.inner), 3);
        RObject<CRecordingStream> inner(new CRecordingStream(model));
        RObject<CBufferedStream> stream(new CBufferedStream(inner, 100, 2));
        stream->Seek(test.at, CStream::Begin);
        const std::string bytes = Pattern(static_cast<size_t>(test.count), 4);
        for (size_t at = 0; at < bytes.size(); at += 30)
            ASSERT_EQ(static_cast<int>(std::min<size_t>(30, bytes.size() - at)),
                      WriteText(stream, bytes.substr(at, 30)));
        std::vector<Op> reads;
        for (const Op& op : inner->operations)
            if (op.kind == 'r') reads.push_back(op);
        EXPECT_EQ(test.reads, reads);
        model.resize(static_cast<size_t>(test.at), '\0');
        model += bytes;
        ASSERT_EQ(0, stream->Flush());
        EXPECT_EQ(model, inner->Bytes());
        // Read back through the stream, whatever its buffers hold now.
        stream->Seek(0, CStream::Begin);
        EXPECT_EQ(model, ReadText(stream, 1000));
    }
}

TEST(BufferedStreamTest, AWriterGoingBackFindsWhatItWroteInTheInnerStream) {
    RObject<CRecordingStream> inner(new CRecordingStream());
    RObject<CBufferedStream> stream(new CBufferedStream(inner, 100, 2));
    std::string model = Pattern(350, 6);
    ASSERT_EQ(350, WriteText(stream, model));
    // Block 1 has gone back and left the buffers: written over, it is read again first.
    inner->operations.clear();
    stream->Seek(120, CStream::Begin);
    ASSERT_EQ(2, WriteText(stream, "XY"));
    model.replace(120, 2, "XY");
    EXPECT_EQ((std::vector<Op>{{'r', 100, 100}}),
              std::vector<Op>(inner->operations.end() - 1, inner->operations.end()));
    // On from the end again: the next block is past it and opens empty.
    stream->Seek(350, CStream::Begin);
    ASSERT_EQ(60, WriteText(stream, Pattern(60, 7)));
    model += Pattern(60, 7);
    ASSERT_EQ(0, stream->Flush());
    EXPECT_EQ(model, inner->Bytes());
    stream->Seek(0, CStream::Begin);
    EXPECT_EQ(model, ReadText(stream, 1000));
}

using BufferedFileTest = TempFolderTest;

TEST_F(BufferedFileTest, ReleasingTheLastReferenceFlushesAndClosesTheFile) {
    const std::string path = PathOf("out");
    CStream* file = nullptr;
    ASSERT_EQ(0, CFileDescriptorStream::Open(path.c_str(), CFileStream::CreateReadWrite, file));
    const int descriptor = static_cast<CFileDescriptorStream*>(file)->GetDescriptor();
    CBufferedStream* stream = new CBufferedStream(file, 4096, 16);
    file->Release(); // the buffered stream holds the only reference now
    EXPECT_EQ(5, WriteText(stream, "hello"));
    EXPECT_EQ("", ReadFile(path));
    stream->Release();
    EXPECT_EQ("hello", ReadFile(path));
    EXPECT_EQ(-1, fcntl(descriptor, F_GETFD));
}

TEST_F(BufferedFileTest, AWriterKeepsBytesAnotherWriterAddedPastItsEnd) {
    const std::string path = PathOf("shared");
    CStream* file = nullptr;
    ASSERT_EQ(0, CFileDescriptorStream::Open(path.c_str(), CFileStream::CreateReadWrite, file));
    RObject<CBufferedStream> stream(new CBufferedStream(file, 100, 2));
    file->Release();
    const std::string first = Pattern(100, 8);
    ASSERT_EQ(100, WriteText(stream, first));
    ASSERT_EQ(0, stream->Flush());
    // Another descriptor makes the file longer than this stream knows it.
    const std::string other = Pattern(250, 9);
    {
        const int descriptor = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(descriptor, 0);
        ASSERT_EQ(250, pwrite(descriptor, other.data(), other.size(), 100));
        close(descriptor);
    }
    // Written at a block's start past the end this stream knew of: only the
    // written bytes go back, the other writer's after them stay.
    stream->Seek(200, CStream::Begin);
    ASSERT_EQ(5, WriteText(stream, "ABCDE"));
    // Inside a block past that end, the block is read: the other writer's
    // bytes before the written ones stay too.
    stream->Seek(330, CStream::Begin);
    ASSERT_EQ(3, WriteText(stream, "FGH"));
    std::string expected = first + other;
    expected.replace(200, 5, "ABCDE");
    expected.replace(330, 3, "FGH");
    ASSERT_EQ(0, stream->Flush());
    EXPECT_EQ(expected, ReadFile(path));
    EXPECT_EQ(expected.substr(200, 150), [&] {
        stream->Seek(200, CStream::Begin);
        return ReadText(stream, 150);
    }());
}

TEST_F(BufferedFileTest, AnAppendingWriterOfWrittenSpansAddsItsBytesAtTheEnd) {
    const std::string path = PathOf("log");
    WriteFile(path, "abc");
    CStream* file = nullptr;
    ASSERT_EQ(0, CFileDescriptorStream::Open(path.c_str(), CFileStream::AppendReadWrite, file));
    RObject<CBufferedStream> stream(new CBufferedStream(file, 100, 2));
    file->Release();
    unsigned char on = 1;
    ASSERT_EQ(0, stream->Control(CBufferedStream::ControlWriteSpans, 1, &on));
    ASSERT_EQ(0, stream->Seek(0, CStream::End));
    const std::string bytes = Pattern(420, 10);
    for (size_t at = 0; at < bytes.size(); at += 70)
        ASSERT_EQ(70, WriteText(stream, bytes.substr(at, 70)));
    ASSERT_EQ(0, stream->Flush());
    EXPECT_EQ("abc" + bytes, ReadFile(path));
}

TEST_F(BufferedFileTest, AWriteOnlyFileCannotBeBuffered) {
    CStream* file = nullptr;
    ASSERT_EQ(0, CFileDescriptorStream::Open(PathOf("out").c_str(), CFileStream::CreateWrite, file));
    RObject<CBufferedStream> stream(new CBufferedStream(file, 4096, 16));
    file->Release();
    EXPECT_EQ(RESULT_IO_ERROR, WriteText(stream, "x"));
}

TEST_F(BufferedFileTest, BuffersAreAlignedForDirectReads) {
    const std::string path = PathOf("in");
    const std::string bytes = Pattern(100000);
    WriteFile(path, bytes);
    CStream* file = nullptr;
    ASSERT_EQ(0, CFileDescriptorStream::Open(path.c_str(), CFileStream::OpenRead, file));
    RObject<CBufferedStream> stream(new CBufferedStream(file, 8192, 4));
    file->Release();
    unsigned char off = 0;
    ASSERT_EQ(0, stream->Control(CStream::ControlCache, 1, &off));
    stream->Seek(30001, CStream::Begin);
    EXPECT_EQ(bytes.substr(30001, 5000), ReadText(stream, 5000));
    stream->Seek(99990, CStream::Begin);
    EXPECT_EQ(bytes.substr(99990), ReadText(stream, 100000)); // straight through, unaligned
    stream->Seek(8190, CStream::Begin);
    EXPECT_EQ(bytes.substr(8190, 20), ReadText(stream, 20));
    for (int i = 0; i < stream->GetBufferCount(); ++i) {
        CStreamBuffer* buffer = stream->GetBufferAt(i);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(buffer->GetStorage()->GetData()) % 4096);
        EXPECT_EQ(8192, buffer->GetStorage()->length);
    }
}

} // namespace
