// The streams over memory and the generic copy and compare operations.
#include "zBuffer.h"
#include "zBufferStream.h"
#include "zMemPtrStream.h"
#include "zMemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const char kTen[] = "0123456789";

// Everything left in the stream from its position on.
std::string Drain(zStream& s) {
    std::string out;
    char piece[3];
    unsigned count = 0;
    int result;
    while ((result = s.Read(piece, sizeof piece, &count)) == 0 || (result == -12 && count > 0))
        out.append(piece, count);
    EXPECT_EQ(result, -12);
    return out;
}

std::string Contents(zStream& s) {
    s.Seek(0, 0);
    return Drain(s);
}

// Each kind of memory stream, holding the ten bytes of kTen at position 0.
struct MemoryKind {
    const char* name;
    std::function<std::unique_ptr<zStream>()> make;
    bool signedStart; // a negative offset from the start goes to the start
};

class Holder {
public:
    char fixed[10];
    zBuffer buffer;
};

std::vector<MemoryKind> MemoryKinds(Holder& h) {
    std::memcpy(h.fixed, kTen, 10);
    h.buffer.SetAndCopyData(kTen, 10, 0);
    return {
        {"zMemoryStream",
         [] {
             auto s = std::make_unique<zMemoryStream>(4);
             s->Write(kTen, 10);
             s->Seek(0, 0);
             return std::unique_ptr<zStream>(std::move(s));
         },
         true},
        {"zMemPtrStream", [&h] { return std::unique_ptr<zStream>(new zMemPtrStream(h.fixed, 10)); }, false},
        {"zBufferStream", [&h] { return std::unique_ptr<zStream>(new zBufferStream(h.buffer, 0)); }, false},
    };
}

TEST(MemoryStreams, ReadsInPiecesThenEndOfStream) {
    Holder h;
    for (const auto& kind : MemoryKinds(h)) {
        SCOPED_TRACE(kind.name);
        auto s = kind.make();
        char piece[4];
        unsigned count = 99;
        const unsigned expected[] = {4, 4, 2};
        std::string got;
        for (unsigned want : expected) {
            EXPECT_EQ(s->Read(piece, 4, &count), 0);
            EXPECT_EQ(count, want);
            got.append(piece, count);
        }
        EXPECT_EQ(got, kTen);
        count = 99;
        EXPECT_EQ(s->Read(piece, 4, &count), -12);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(s->Read(piece, 4, &count), -12);
    }
}

TEST(MemoryStreams, SeekStaysWithinTheData) {
    struct Row {
        unsigned from;
        int offset;
        unsigned char origin;
        unsigned expected;
    };
    const Row rows[] = {
        {0, 20, 0, 10},  // past the end from the start: the end
        {0, 4, 0, 4},    // inside
        {9, 0, 0, 0},    // to the start
        {0, 3, 1, 7},    // from the end counts backwards
        {0, 10, 1, 0},   // back to the start
        {0, 11, 1, 0},   // before the start: the start
        {0, -5, 1, 10},  // past the end from the end: the end, never beyond
        {0, 0, 1, 10},   // the end
        {7, -7, 2, 7},   // a target of 0 is ignored
        {7, -3, 2, 4},   // backwards
        {2, 7, 2, 9},    // forwards
        {4, 6, 2, 4},    // a target at the end is ignored
        {4, 100, 2, 4},  // as is one beyond it
        {4, -100, 2, 4}, // or before the start
    };
    Holder h;
    for (const auto& kind : MemoryKinds(h)) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(kind.name) + " from " + std::to_string(row.from) + " offset " +
                         std::to_string(row.offset) + " origin " + std::to_string(row.origin));
            auto s = kind.make();
            ASSERT_EQ(s->Seek(static_cast<int>(row.from), 0), 0);
            ASSERT_EQ(s->Position(), row.from);
            EXPECT_EQ(s->Seek(row.offset, row.origin), 0);
            EXPECT_EQ(s->Position(), row.expected);
            // Whatever the seek, reading never leaves the data.
            EXPECT_EQ(Drain(*s), std::string(kTen).substr(row.expected));
        }
        auto s = kind.make();
        s->Seek(5, 0);
        EXPECT_EQ(s->Seek(1, 3), -1);
        EXPECT_EQ(s->Position(), 5u);
        EXPECT_EQ(s->Seek(-5, 0), 0);
        EXPECT_EQ(s->Position(), kind.signedStart ? 0u : 10u);
        unsigned size = 0;
        s->Seek(3, 0);
        EXPECT_EQ(s->StreamSize(&size), 0);
        EXPECT_EQ(size, 10u);
        EXPECT_EQ(s->Position(), 3u); // measuring does not move the stream
    }
}

TEST(MemoryStreams, TruncateCutsOnlyWhereTheStreamCan) {
    zMemoryStream memory(4);
    memory.Write(kTen, 10);
    memory.Seek(4, 0);
    EXPECT_EQ(memory.Truncate(), 0);
    EXPECT_EQ(Contents(memory), "0123");

    zBuffer buffer;
    buffer.SetAndCopyData(kTen, 10, 0);
    zBufferStream grown(buffer, 16);
    grown.Seek(6, 0);
    EXPECT_EQ(grown.Truncate(), 0);
    EXPECT_EQ(Contents(grown), "012345");

    char fixed[10];
    zMemPtrStream caller(fixed, sizeof fixed);
    caller.Seek(4, 0);
    EXPECT_EQ(caller.Truncate(), -1);
    EXPECT_EQ(caller.Ability(), 7);
    EXPECT_EQ(memory.Ability(), 15);
    EXPECT_EQ(grown.Ability(), 15);
}

TEST(zMemoryStream, GrowsByWholeChunksAndOverwritesInPlace) {
    zMemoryStream s(4);
    unsigned count = 0;
    EXPECT_EQ(s.Write(kTen, 10, &count), 0);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(s.ChunkCount(), 3u);
    unsigned size = 0;
    EXPECT_EQ(s.StreamSize(&size), 0);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(s.OptimalBufferSize(), 4u);

    // Over a chunk boundary, inside the data: the length stays.
    s.Seek(3, 0);
    EXPECT_EQ(s.Write("abc", 0xFFFFFFFF, &count), 0);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(s.Position(), 6u);
    EXPECT_EQ(Contents(s), "012abc6789");
    EXPECT_EQ(s.ChunkCount(), 3u);

    // Past the end of the data from inside it.
    s.Seek(8, 0);
    s.Write("WXYZ", 4);
    EXPECT_EQ(s.ChunkCount(), 3u);
    s.Write("!", 1);
    EXPECT_EQ(s.ChunkCount(), 4u);
    EXPECT_EQ(Contents(s), "012abc67WXYZ!");

    // A larger body through odd chunk sizes comes back unchanged.
    std::string body;
    for (int i = 0; i < 10000; ++i)
        body += static_cast<char>(i * 7 + i / 13);
    zMemoryStream odd(7);
    odd.Write(body.data(), static_cast<unsigned>(body.size()));
    EXPECT_EQ(odd.ChunkCount(), (10000u + 6) / 7);
    EXPECT_EQ(Contents(odd), body);
}

TEST(zMemoryStream, ReadAllHandsOutTheWholeDataAndMovesToItsEnd) {
    zMemoryStream s(3);
    char* data = reinterpret_cast<char*>(1);
    unsigned size = 5;
    EXPECT_EQ(s.ReadAll(&data, &size), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);

    s.Write(kTen, 10);
    s.Seek(2, 0);
    ASSERT_EQ(s.ReadAll(&data, &size), 0);
    EXPECT_EQ(std::string(data, size), kTen);
    EXPECT_EQ(s.Position(), 10u);
    s.FreeReadAll(data);
    s.FreeReadAll(nullptr);

    zBuffer buffer(100, 0);
    s.Seek(4, 0);
    EXPECT_EQ(s.ReadAll(&buffer), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.GetData()), buffer.GetSize()), kTen);
    EXPECT_EQ(s.Position(), 10u);

    zMemoryStream empty(8);
    EXPECT_EQ(empty.ReadAll(&buffer), 0);
    EXPECT_EQ(buffer.GetSize(), 0u);
    EXPECT_EQ(empty.ReadAll(nullptr, &size), -22);
}

TEST(zMemoryStream, ReadOnlyBufferIsReadButNeverWritten) {
    char caller[] = "read only!";
    zMemoryStream s(4);
    s.Write("old contents", 12);
    s.SetReadOnlyBuffer(caller, 10);
    EXPECT_EQ(s.Ability(), 5);
    EXPECT_EQ(s.Position(), 0u);
    EXPECT_EQ(s.OptimalBufferSize(), 10u);
    EXPECT_EQ(Drain(s), "read only!");
    s.Seek(0, 0);
    EXPECT_EQ(s.Write("XX", 2), -1);
    EXPECT_STREQ(caller, "read only!");
    EXPECT_EQ(s.Close(), 0); // does not free the caller's memory
    EXPECT_STREQ(caller, "read only!");
}

TEST(zMemoryStream, ReadingAfterCloseFindsNoData) {
    zMemoryStream s(4);
    s.Write(kTen, 10);
    s.Seek(2, 0);
    EXPECT_EQ(s.Close(), 0);
    EXPECT_EQ(s.ChunkCount(), 0u);
    // Length and position are kept, the bytes are gone.
    unsigned size = 0;
    s.StreamSize(&size);
    EXPECT_EQ(size, 10u);
    char piece[4];
    unsigned count = 9;
    EXPECT_EQ(s.Read(piece, 4, &count), -12);
    EXPECT_EQ(count, 0u);
    char* data = nullptr;
    EXPECT_EQ(s.ReadAll(&data, &size), 0);
    EXPECT_EQ(data, nullptr);
}

TEST(zMemoryStream, ZeroChunkSizeStillGrows) {
    zMemoryStream s(0);
    EXPECT_GT(s.OptimalBufferSize(), 0u);
    EXPECT_EQ(s.Write(kTen, 10), 0);
    EXPECT_EQ(Contents(s), kTen);
}

TEST(zMemPtrStream, WritesAreCutAtTheEndOfTheCallerMemory) {
    char caller[6] = "-----";
    zMemPtrStream s(caller, 5);
    unsigned count = 0;
    EXPECT_EQ(s.Write("abcdefgh", 8, &count), 0);
    EXPECT_EQ(count, 5u);
    EXPECT_STREQ(caller, "abcde"); // the byte after the block is untouched
    EXPECT_EQ(s.Write("x", 1, &count), 0);
    EXPECT_EQ(count, 0u);
    s.Seek(1, 0);
    EXPECT_EQ(s.Write("XY", 0xFFFFFFFF, &count), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(caller, "aXYde");
    EXPECT_EQ(s.OptimalBufferSize(), 5u);
}

TEST(zMemPtrStream, ReadAllCopiesOrAdoptsTheCallerMemory) {
    char caller[10];
    std::memcpy(caller, kTen, 10);
    zMemPtrStream s(caller, 10);
    char* data = nullptr;
    unsigned size = 0;
    ASSERT_EQ(s.ReadAll(&data, &size), 0);
    EXPECT_NE(data, caller);
    EXPECT_EQ(std::string(data, size), kTen);
    s.FreeReadAll(data);

    {
        zBuffer view;
        EXPECT_EQ(s.ReadAll(&view), 0);
        EXPECT_EQ(view.GetData(), reinterpret_cast<unsigned char*>(caller));
        EXPECT_EQ(view.GetSize(), 10u);
        EXPECT_FALSE(view.OwnsData());
    } // the view going away leaves the caller's memory alone
    EXPECT_EQ(std::memcmp(caller, kTen, 10), 0);
}

TEST(zBufferStream, GrowsTheBufferByGranules) {
    zBuffer buffer;
    zBufferStream s(buffer, 0);
    EXPECT_EQ(s.OptimalBufferSize(), 4096u);
    unsigned count = 0;
    EXPECT_EQ(s.Write("hello", 5, &count), 0);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(buffer.GetSize(), 4096u);
    unsigned size = 0;
    s.StreamSize(&size);
    EXPECT_EQ(size, 5u);

    // 4,091 bytes short of 5,005: one granule more.
    std::string more(5000, 'm');
    s.Write(more.data(), 5000);
    EXPECT_EQ(buffer.GetSize(), 8192u);
    // A shortfall larger than a granule is rounded up to whole granules.
    std::string big(10000, 'b');
    s.Write(big.data(), 10000);
    EXPECT_EQ(buffer.GetSize(), 16384u);
    s.StreamSize(&size);
    EXPECT_EQ(size, 15005u);

    EXPECT_EQ(s.ResizeBufferToFit(), 0);
    EXPECT_EQ(buffer.GetSize(), 15005u);
    EXPECT_EQ(Contents(s), "hello" + more + big);
    EXPECT_EQ(s.Write("", 0), 0);
    EXPECT_EQ(buffer.GetSize(), 15005u);
}

TEST(zBufferStream, SmallGranulesAndReadsOfNothing) {
    zBuffer buffer;
    zBufferStream s(buffer, 3);
    s.Write("abcd", 4);
    EXPECT_EQ(buffer.GetSize(), 6u); // 0 + max(4, 3) rounded up to 6
    EXPECT_EQ(s.Seek(0, 0), 0);
    unsigned count = 77;
    char c;
    EXPECT_EQ(s.Read(&c, 0, &count), 0);
    EXPECT_EQ(count, 77u); // a read of nothing does not touch the count
    EXPECT_EQ(Drain(s), "abcd");
}

TEST(zBufferStream, ReadAllCopiesTheData) {
    zBuffer buffer;
    zBufferStream s(buffer, 8);
    s.Write(kTen, 10);
    zBuffer other(3, 0);
    EXPECT_EQ(s.ReadAll(&other), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(other.GetData()), other.GetSize()), kTen);
    EXPECT_NE(other.GetData(), buffer.GetData());
    EXPECT_EQ(s.Position(), 10u);

    char* data = nullptr;
    unsigned size = 0;
    s.Seek(3, 0);
    EXPECT_EQ(s.ReadAll(&data, &size), 0);
    EXPECT_EQ(std::string(data, size), kTen);
    s.FreeReadAll(data);

    // Into its own buffer: the data stays, the size fits it.
    EXPECT_EQ(s.ReadAll(&buffer), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.GetData()), buffer.GetSize()), kTen);
}

TEST(zBufferStream, BufferShrunkBehindTheStreamIsNotOverread) {
    zBuffer buffer;
    zBufferStream s(buffer, 16);
    s.Write(kTen, 10);
    buffer.ResizeTo(4, zBuffer::kKeepContents);
    s.Seek(0, 0);
    EXPECT_EQ(Drain(s), "0123");
}

TEST(Copying, ExactCopyReplacesOlderLongerContents) {
    zMemoryStream src(4), dst(5);
    src.Write("short", 5);
    src.Seek(2, 0);
    dst.Write("much longer contents", 20);
    EXPECT_EQ(zStream::ExactCopy(dst, src, 3), 0);
    EXPECT_EQ(Contents(dst), "short");
    EXPECT_EQ(src.Position(), 2u);

    char fixed[8];
    zMemPtrStream noTruncate(fixed, sizeof fixed);
    src.Seek(1, 0);
    EXPECT_EQ(zStream::ExactCopy(noTruncate, src, 3), -1);
    EXPECT_EQ(src.Position(), 1u);
}

TEST(Copying, AssignmentCopiesFromTheStartWithoutCutting) {
    zMemoryStream src(4), dst(4);
    src.Write("abc", 3);
    dst.Write("123456", 6);
    zStream& result = (dst = src);
    EXPECT_EQ(&result, &dst);
    EXPECT_EQ(Contents(dst), "abc456");

    zBuffer buffer;
    zBufferStream other(buffer, 0);
    other = src;
    EXPECT_EQ(Contents(other), "abc");
}

TEST(Copying, BulkWriteAllCopiesTheRestOfTheSource) {
    zMemoryStream src(4), dst(16);
    src.Write(kTen, 10);
    src.Seek(3, 0);
    EXPECT_EQ(zStream::BulkWriteAll(dst, src, 4), 0);
    EXPECT_EQ(Contents(dst), "3456789");
    EXPECT_EQ(zStream::BulkWriteAll(dst, src, 0), -1);

    // A destination that takes fewer bytes than were read: -1.
    char small[4];
    zMemPtrStream full(small, sizeof small);
    src.Seek(0, 0);
    EXPECT_EQ(zStream::BulkWriteAll(full, src, 3), -1);
    EXPECT_EQ(std::string(small, 4), "0123");
}

TEST(Copying, FindDifference) {
    struct Row {
        std::string a, b;
        bool differ;
    };
    const Row rows[] = {
        {"same bytes", "same bytes", false},
        {"", "", false},
        {"abcd", "abXd", true},
        {"abc", "abcd", true},
        {"abcd", "abc", true},
        {"", "x", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("'" + row.a + "' vs '" + row.b + "'");
        zMemoryStream a(3);
        a.Write(row.a.data(), static_cast<unsigned>(row.a.size()));
        a.Seek(0, 0);
        zBuffer buffer;
        zBufferStream b(buffer, 0);
        b.Write(row.b.data(), static_cast<unsigned>(row.b.size()));
        b.Seek(0, 0);
        EXPECT_EQ(a.FindDifference(&b), row.differ);
    }
    zMemoryStream a(3);
    EXPECT_TRUE(a.FindDifference(nullptr));
    // From the current positions on.
    a.Write("xxtail", 6);
    a.Seek(2, 0);
    char caller[] = "tail";
    zMemPtrStream b(caller, 4);
    EXPECT_FALSE(a.FindDifference(&b));
}

struct Collected {
    std::string bytes;
    std::vector<bool> ends;
    int stopAfter = -1;
    int answer = 0;
};

int Collect(void* context, const char* data, unsigned count, bool end) {
    auto* c = static_cast<Collected*>(context);
    c->bytes.append(data, count);
    c->ends.push_back(end);
    if (c->stopAfter >= 0 && static_cast<int>(c->ends.size()) > c->stopAfter) return c->answer;
    return 0;
}

TEST(FastRead, HandsOverEveryPieceAndMarksTheEnd) {
    zMemoryStream s(4);
    s.Write(kTen, 10);
    s.Seek(0, 0);
    Collected c;
    EXPECT_EQ(s.FastRead(&c, Collect), 0);
    EXPECT_EQ(c.bytes, kTen);
    // 4, 4, 2, then the end with nothing.
    EXPECT_EQ(c.ends, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(s.FastRead(&c, nullptr), -22);
}

TEST(FastRead, CallbackAnswerStopsTheReading) {
    zMemoryStream s(4);
    s.Write(kTen, 10);
    s.Seek(0, 0);
    Collected c;
    c.stopAfter = 0; // answer on the first piece
    c.answer = 42;
    EXPECT_EQ(s.FastRead(&c, Collect), 42);
    EXPECT_EQ(c.bytes, "0123");
    EXPECT_EQ(s.Position(), 4u);
}

// A stream that claims success but never delivers a byte.
class StuckStream : public zStream {
public:
    StuckStream() : zStream(1) {}
    int ReadAll(char**, unsigned*) override { return -1; }
    int ReadAll(zBuffer*) override { return -1; }
    int Read(char*, unsigned, unsigned* count) override {
        ++reads;
        if (count) *count = 0;
        return reads > 1000 ? -12 : 0;
    }
    int Write(const char*, unsigned, unsigned*) override { return -1; }
    int reads = 0;
};

TEST(FastRead, StreamWithoutProgressDoesNotSpin) {
    StuckStream s;
    Collected c;
    EXPECT_EQ(s.FastRead(&c, Collect), -1);
    EXPECT_EQ(s.reads, 1);
    // The base stream cannot seek, so its size cannot be measured.
    unsigned size = 0;
    EXPECT_EQ(s.StreamSize(&size), -1);
    EXPECT_EQ(s.Truncate(), -1);
    EXPECT_EQ(s.OptimalBufferSize(), 512u);
    EXPECT_STREQ(s.Name(), "");
}

} // namespace
