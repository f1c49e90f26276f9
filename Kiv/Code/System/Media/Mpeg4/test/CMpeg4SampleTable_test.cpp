#include "Media/Mpeg4/CMpeg4SampleTable.h"

#include "CBinaryReader.h"
#include "Media/Mpeg4/CMpeg4SampleTables.h"
#include "Mpeg4TestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>

using namespace Orvelle::Kiv;
using namespace Mpeg4Test;

namespace {

constexpr uint8_t kSync = 0x20;
constexpr uint8_t kNotSync = 0x10;

// Writes the table and reads it back as a file's table.
CMpeg4SampleTable* Reread(CMpeg4SampleTable* table) {
    Bytes bytes = WriteOut(table);
    EXPECT_EQ(bytes.size(), table->GetSize());
    CStream* stream = StreamOf(bytes);
    auto* read = new CMpeg4SampleTable(nullptr, 0, static_cast<uint32_t>(bytes.size()));
    {
        CBinaryReader reader(stream, CBinary::BigEndian);
        reader.Skip(8);
        EXPECT_GE(read->Read(&reader), 0);
    }
    stream->Release();
    return read;
}

} // namespace

TEST(Mpeg4SampleTableWriting, LazyTablesTurnIntoArraysWhenNeeded) {
    auto* table = new CMpeg4SampleTable(nullptr);
    table->AddSampleDependencyTable();
    for (int i = 0; i < 10; i++)
        ASSERT_GE(table->AddSampleReferences(1, 1000 + 100 * i, 100, 512, 0, kSync, 1), 0);
    // Only sync samples, one size, one flag value: no stss, no sdtp, a constant stsz.
    EXPECT_EQ(table->GetSyncSampleTable()->GetSize(), 0u);
    EXPECT_EQ(table->GetSampleSizeTable()->GetConstantSize(), 100u);
    EXPECT_EQ(table->GetChunkOffset()->GetChunkCount(), 1u);
    ASSERT_GE(table->AddSampleReferences(1, 3000, 40, 512, 1024, kNotSync, 1), 0);
    ASSERT_GE(table->AddSampleReferences(2, 3040, 40, 512, 0, kSync, 1), 0);
    EXPECT_EQ(table->GetSyncSampleTable()->GetEntryCount(), 12);
    EXPECT_EQ(table->GetSampleSizeTable()->GetConstantSize(), 0u);
    EXPECT_EQ(table->GetSampleSize(3), 100u);
    EXPECT_EQ(table->GetSampleSize(11), 40u);
    EXPECT_EQ(table->GetChunkOffset()->GetChunkCount(), 2u);

    CMpeg4SampleTable* read = Reread(table);
    EXPECT_EQ(read->GetSampleCount(), 13);
    for (int n = 0; n < 13; n++) {
        EXPECT_EQ(read->GetSyncSample(n), n != 10) << n;
        EXPECT_EQ(read->GetSampleDependencyFlags(n), n == 10 ? kNotSync : kSync) << n;
    }
    EXPECT_EQ(read->GetSampleOffset(9), 1900);
    EXPECT_EQ(read->GetSampleOffset(12), 3080);
    EXPECT_EQ(read->GetSampleOffset(0), 1000);
    EXPECT_EQ(read->GetSampleDisplayOffset(10), 1024);
    EXPECT_EQ(read->GetSampleDescriptionIndex(12), 1u);
    EXPECT_EQ(read->GetSampleDescriptionIndex(13), 0u);
    EXPECT_EQ(read->GetSampleTime(13), -1);
    EXPECT_EQ(read->GetSampleDuration(13), 0u);
    EXPECT_EQ(read->GetSampleForTime(1 << 20), 13);
    EXPECT_EQ(WriteOut(read), WriteOut(table));
    read->Release();

    // A zero-size sample is refused.
    EXPECT_EQ(table->AddSampleReferences(1, 5000, 0, 512, 0, kSync, 1), RESULT_ARGUMENT_OUT_OF_RANGE);
    table->Release();
}

TEST(Mpeg4SampleTableWriting, TablesLargerThanAWriteRunComeBackWhole) {
    // Every per-sample table runs to tens of kilobytes; chunks start past 4 GiB
    // on the second half, so the offsets are 64-bit.
    for (uint64_t base : {uint64_t{4096}, uint64_t{0x100000000}}) {
        SCOPED_TRACE(base);
        auto* table = new CMpeg4SampleTable(nullptr);
        table->AddSampleDependencyTable();
        constexpr int kSamples = 9001;
        uint64_t offset = base;
        for (int n = 0; n < kSamples; n++) {
            const uint32_t size = 100 + static_cast<uint32_t>(n % 97);
            const uint32_t duration = 500 + static_cast<uint32_t>(n % 3);
            const int composition = (n % 5) * 512;
            // A gap every other sample starts a new chunk.
            if (n % 2 == 0) offset += 16;
            ASSERT_GE(table->AddSampleReferences(1, offset, size, duration, composition,
                                                 n % 4 == 0 ? kSync : kNotSync, 1),
                      0);
            offset += size;
        }
        CMpeg4SampleTable* read = Reread(table);
        ASSERT_EQ(read->GetSampleCount(), kSamples);
        for (int n = 0; n < kSamples; n++) {
            ASSERT_EQ(read->GetSampleSize(n), table->GetSampleSize(n)) << n;
            ASSERT_EQ(read->GetSampleOffset(n), table->GetSampleOffset(n)) << n;
            ASSERT_EQ(read->GetSampleDuration(n), table->GetSampleDuration(n)) << n;
            ASSERT_EQ(read->GetSampleDisplayOffset(n), table->GetSampleDisplayOffset(n)) << n;
            ASSERT_EQ(read->GetSyncSample(n), n % 4 == 0) << n;
        }
        EXPECT_EQ(read->GetChunkOffset()->Is64Bit(), base > 0xFFFFFFFFu);
        EXPECT_EQ(WriteOut(read), WriteOut(table));
        read->Release();
        table->Release();
    }
}

TEST(Mpeg4SampleTableWriting, LargeOffsetsAndCompositionShift) {
    auto* table = new CMpeg4SampleTable(nullptr);
    ASSERT_GE(table->AddSampleReferences(1, 16, 10, 1, -2, kSync, 1), 0);
    ASSERT_GE(table->AddSampleReferences(1, 0x100000001ull, 10, 1, 3, kSync, 1), 0);
    EXPECT_TRUE(table->GetChunkOffset()->Is64Bit());
    EXPECT_EQ(table->AdjustCompositionOffsets(), 2);
    CMpeg4SampleTable* read = Reread(table);
    EXPECT_TRUE(read->GetChunkOffset()->Is64Bit());
    EXPECT_EQ(read->GetSampleOffset(1), 0x100000001ll);
    EXPECT_EQ(read->GetSampleOffset(0), 16);
    EXPECT_EQ(read->GetSampleDisplayOffset(0), 0);
    EXPECT_EQ(read->GetSampleDisplayOffset(1), 5);
    read->Release();
    table->Release();
}

TEST(Mpeg4SampleTableWriting, TypicalDurationAndDisplayTimes) {
    auto* stts = new CMpeg4TimeToSample();
    stts->AddSamples(100, 1001);
    stts->AddSamples(1, 2002);
    EXPECT_EQ(stts->GetSampleDuration(), 1001u);
    stts->Release();
    stts = new CMpeg4TimeToSample();
    stts->AddSamples(1, 1000);
    stts->AddSamples(1, 2000);
    EXPECT_EQ(stts->GetSampleDuration(), 1500u);
    stts->Release();

    // Sample 5 is shown at time 2, three samples before its decode position.
    auto* table = new CMpeg4SampleTable(nullptr);
    int32_t offsets[] = {0, 0, 3, 0, 0, -3};
    for (int i = 0; i < 6; i++)
        ASSERT_GE(table->AddSampleReferences(1, 100 + i, 1, 1, offsets[i], kSync, 1), 0);
    EXPECT_EQ(table->GetSampleForDisplayTime(2), 5);
    EXPECT_EQ(table->GetSampleForDisplayTime(5), 2);
    EXPECT_EQ(table->GetSampleForDisplayTime(3), 3);
    // Shown by no sample near it: the decode-order sample.
    EXPECT_EQ(table->GetSampleForDisplayTime(44), 6);
    table->Release();
}

TEST(Mpeg4SampleTableReading, TickSumsFromDamagedTablesSaturate) {
    // Three entries each near 2^64 ticks: the sums would wrap to small or
    // negative times; they stop at the largest time instead.
    auto* stts = new CMpeg4TimeToSample();
    for (uint32_t delta : {0xFF000080u, 0xFF000081u, 0xFF000082u})
        ASSERT_GE(stts->AddSamples(0xFFFFFFF0u, delta), 0);
    EXPECT_EQ(stts->GetDuration(), INT64_MAX);
    EXPECT_EQ(stts->GetSampleTime(0), 0);
    EXPECT_EQ(stts->GetSampleTime(1), 0xFF000080);
    EXPECT_EQ(stts->GetSampleTime(0xFFFFFFF0LL * 2 + 5), INT64_MAX);
    // The first entry alone covers every time there is.
    EXPECT_EQ(stts->GetSampleForTime(INT64_MAX), INT64_MAX / 0xFF000080LL);
    EXPECT_EQ(stts->GetSampleForTime(0xFF000080LL * 3), 3);
    stts->Release();
}

TEST(Mpeg4SampleTableWriting, CuttingKeepsWholeChunks) {
    struct Case {
        int64_t cut;
        int entries;
        uint32_t chunks;
    };
    for (Case c : {Case{20, 1, 2}, Case{25, 2, 3}}) {
        auto* table = new CMpeg4SampleTable(nullptr);
        // Chunks of 10 samples, not contiguous with each other.
        for (int chunk = 0; chunk < 5; chunk++) {
            for (int i = 0; i < 10; i++) {
                ASSERT_GE(table->AddSampleReferences(1, 10000 * chunk + 8 * i, 8, 10, 0, kSync, 1), 0);
            }
        }
        // The first entry and one redundant last entry.
        ASSERT_EQ(table->GetSampleToChunk()->GetEntryCount(), 2);
        EXPECT_EQ(table->SetSampleCount(c.cut), 0);
        EXPECT_EQ(table->GetSampleCount(), c.cut);
        EXPECT_EQ(table->GetSampleToChunk()->GetEntryCount(), c.entries) << c.cut;
        EXPECT_EQ(table->GetChunkOffset()->GetChunkCount(), c.chunks) << c.cut;
        EXPECT_EQ(table->GetDuration(), 10 * c.cut);
        if (c.entries == 2) {
            const auto& last = table->GetSampleToChunk()->GetEntry(1);
            EXPECT_EQ(last.firstChunk, 3u);
            EXPECT_EQ(last.samplesPerChunk, 5u);
        }
        EXPECT_EQ(table->GetSampleOffset(c.cut - 1), 10000 * ((c.cut - 1) / 10) + 8 * ((c.cut - 1) % 10));
        EXPECT_EQ(table->SetSampleCount(c.cut), RESULT_ARGUMENT_OUT_OF_RANGE);
        table->Release();
    }
    auto* table = new CMpeg4SampleTable(nullptr);
    for (int i = 0; i < 4; i++)
        ASSERT_GE(table->AddSampleReferences(1, 100 + 8 * i, 8, 1000, 0, kSync, 1), 0);
    EXPECT_EQ(table->SetDuration(2500), 0);
    EXPECT_EQ(table->GetSampleCount(), 3);
    EXPECT_EQ(table->SetDuration(300), 0);
    EXPECT_EQ(table->GetSampleCount(), 1);
    EXPECT_EQ(table->GetDuration(), 300);
    table->Release();
}

TEST(Mpeg4SampleTableWriting, BitRates) {
    auto* table = new CMpeg4SampleTable(nullptr);
    // One second at 10 samples a second, then a burst.
    for (int i = 0; i < 20; i++)
        ASSERT_GE(table->AddSampleReferences(1, 100 + 1000 * i, 100, 100, 0, kSync, 1), 0);
    ASSERT_GE(table->AddSampleReferences(1, 30000, 5000, 100, 0, kSync, 1), 0);
    EXPECT_EQ(table->GetAverageBitRate(1000), 8u * 7000 * 1000 / 2100);
    EXPECT_EQ(table->GetMaximumBitRate(1000), 8u * (9 * 100 + 5000));
    table->Release();
}

TEST(Mpeg4SampleTableReading, ClaimedCountsPastTheBoxAreRefused) {
    struct Case {
        const char* type;
        int headerWords;
        int expected;
    };
    // Each table claims 0x40000000 entries in a box that holds one.
    Case cases[] = {{"stts", 0, RESULT_ERROR},     {"ctts", 0, RESULT_ERROR}, {"stsc", 0, RESULT_ERROR},
                    {"stco", 0, RESULT_ERROR},     {"co64", 0, RESULT_ERROR}, {"stss", 0, RESULT_ARRAY_FULL},
                    {"stsz", 1, RESULT_ARRAY_FULL}};
    for (const Case& c : cases) {
        Bytes box = {0,
                     0,
                     0,
                     0,
                     static_cast<unsigned char>(c.type[0]),
                     static_cast<unsigned char>(c.type[1]),
                     static_cast<unsigned char>(c.type[2]),
                     static_cast<unsigned char>(c.type[3]),
                     0,
                     0,
                     0,
                     0};
        for (int i = 0; i < c.headerWords; i++)
            box.insert(box.end(), 4, 0);
        const unsigned char count[4] = {0x40, 0, 0, 0};
        box.insert(box.end(), count, count + 4);
        box.insert(box.end(), 12, 1);
        box[3] = static_cast<unsigned char>(box.size());
        // The same table claiming a size far past the data.
        Bytes past = box;
        past[0] = 0x7F;
        for (const Bytes& bytes : {box, past}) {
            CStream* stream = StreamOf(bytes);
            auto* table = new CMpeg4SampleTable(nullptr, -8, static_cast<uint32_t>(bytes.size() + 8));
            {
                CBinaryReader reader(stream, CBinary::BigEndian);
                EXPECT_EQ(table->Read(&reader), c.expected) << c.type;
            }
            table->Release();
            stream->Release();
        }
    }
}

// Bytes of a file whose length is not known ahead (a pipe, a file still
// being written): reads end where the bytes do.
class CUnknownLengthStream : public CStream {
public:
    explicit CUnknownLengthStream(Bytes bytes) : bytes(std::move(bytes)) {}

    using CStream::Read;
    using CStream::Write;

    bool CanSeek() override { return true; }
    int64_t GetLength() override { return -1; }
    int64_t GetPosition() override { return position; }
    int Read(unsigned char* data, int count) override {
        const int n =
            static_cast<int>(std::min<int64_t>(count, static_cast<int64_t>(bytes.size()) - position));
        if (n > 0) std::memcpy(data, bytes.data() + position, static_cast<size_t>(n));
        position += std::max(n, 0);
        return std::max(n, 0);
    }
    int Seek(int64_t offset, SeekOrigin origin, int64_t* newPosition = nullptr) override {
        const int64_t to = origin == CStream::Begin     ? offset
                           : origin == CStream::Current ? position + offset
                                                        : -1;
        if (to < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
        position = to;
        if (newPosition != nullptr) *newPosition = position;
        return 0;
    }
    int Write(const unsigned char*, int) override { return RESULT_ERROR; }

private:
    Bytes bytes;
    int64_t position = 0;
};

TEST(Mpeg4SampleTableReading, ATableCutShortKeepsTheSizesBeforeTheCut) {
    // 3000 sizes claimed and room for them in the box, but the file ends
    // after 2500 and half of the next: the read fails, the first 2500 stay.
    constexpr uint32_t kClaimed = 3000;
    constexpr uint32_t kHeld = 2500;
    const uint32_t boxSize = 20 + 4 * kClaimed;
    Bytes box;
    const auto put32 = [&box](uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            box.push_back(static_cast<unsigned char>(value >> shift));
    };
    put32(boxSize);
    box.insert(box.end(), {'s', 't', 's', 'z'});
    put32(0); // version and flags
    put32(0); // no constant size
    put32(kClaimed);
    for (uint32_t n = 0; n < kHeld; n++)
        put32(1000 + 3 * n);
    box.push_back(0);
    box.push_back(0);
    RObject<CStream> stream(new CUnknownLengthStream(box));
    RObject<CMpeg4SampleSize> sizes(new CMpeg4SampleSize(0, boxSize));
    {
        CBinaryReader reader(stream, CBinary::BigEndian);
        reader.Skip(8);
        EXPECT_LT(sizes->Read(&reader), 0);
    }
    EXPECT_EQ(sizes->GetSampleCount(), kClaimed);
    for (uint32_t n = 0; n < kHeld; n++)
        ASSERT_EQ(sizes->GetSampleSize(n), 1000 + 3 * n) << n;
    EXPECT_EQ(sizes->GetSampleSize(kHeld + 1), 0u);
}
