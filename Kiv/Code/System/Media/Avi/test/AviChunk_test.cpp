// The RIFF structure of AVI files: chunks and lists, the main and stream
// headers, the legacy and OpenDML indexes and the whole-file reader, on
// files built byte by byte.
#include "AviTestFiles.h"
#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "Media/Audio/CWindowsAudioFormat.h"
#include "Media/Avi/CAviChunk.h"
#include "Media/Avi/CAviIndex.h"
#include "Media/Avi/CAviMovie.h"
#include "Media/Avi/CAviReader.h"
#include "Media/Avi/CAviStream.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <random>

using namespace Orvelle::Kiv;
using namespace AviTest;

namespace {

struct Packet {
    long long position;
    int size;
    bool key;
};

CStream* StreamOf(const Bytes& bytes) {
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    return new CMemoryStream(array);
}

// A reader over the bytes, with the chunk header at position read.
struct Opened {
    RObject<CStream> stream;
    RObject<CBinaryReader> reader;
    uint32_t id = 0;
    uint32_t size = 0;
    uint32_t type = 0;
};

Opened OpenAt(const Bytes& bytes, long long position, bool list = false) {
    Opened opened;
    opened.stream = StreamOf(bytes);
    opened.reader = new CBinaryReader(opened.stream);
    EXPECT_EQ(opened.reader->Seek(position, CStream::Begin), 0);
    EXPECT_EQ(opened.reader->ReadFour(&opened.id), 4);
    EXPECT_EQ(opened.reader->ReadInt32(&opened.size), 4);
    if (list) {
        EXPECT_EQ(opened.reader->ReadFour(&opened.type), 4);
    }
    return opened;
}

TEST(AviChunk, NextPositionCountsHeaderDataAndPad) {
    struct Case {
        long long position;
        unsigned size;
        long long next;
    } cases[] = {{12, 5, 26}, {12, 4, 24}, {13, 5, 26}, {0, 0, 8}, {1, 0, 10}};
    for (const Case& c : cases) {
        RObject<CAviChunk> chunk(new CAviChunk(c.position, FourCharCode("JUNK"), c.size));
        EXPECT_EQ(chunk->GetNextPosition(), c.next) << c.position << " + " << c.size;
        EXPECT_EQ(chunk->GetSize(), 8);
        EXPECT_EQ(chunk->GetType(), FourCharCode("JUNK"));
    }
}

TEST(AviChunk, PlainChunksSkipTheirData) {
    Writer file;
    file.Chunk("JUNK", Bytes{});
    file.Chunk("JUNK", Bytes(5, 0xAA));
    Opened empty = OpenAt(file.bytes, 0);
    RObject<CAviChunk> first(new CAviChunk(0, empty.id, empty.size));
    EXPECT_EQ(first->Read(empty.reader), 0);
    EXPECT_EQ(empty.reader->GetPosition(), 8);
    Opened odd = OpenAt(file.bytes, 8);
    RObject<CAviChunk> second(new CAviChunk(8, odd.id, odd.size));
    EXPECT_EQ(second->Read(odd.reader), 0);
    EXPECT_EQ(odd.reader->GetPosition(), 22);
}

TEST(AviChunk, WritingPutsTheHeaderWhereTheWriterStands) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    RObject<CBinaryWriter> writer(new CBinaryWriter(stream, CBinary::LittleEndian));
    ASSERT_EQ(writer->WriteInt16(0xBEEF), 2);
    RObject<CAviChunk> chunk(new CAviChunk(0, FourCharCode("JUNK"), 0));
    ASSERT_EQ(chunk->Write(writer), 0);
    EXPECT_EQ(chunk->GetPosition(), 2);
    RObject<CByteArray> written(stream->ToByteArray());
    const Bytes bytes(written->GetData(), written->GetData() + written->GetLength());
    EXPECT_EQ(bytes, (Bytes{0xEF, 0xBE, 'J', 'U', 'N', 'K', 8, 0, 0, 0}));
}

TEST(AviChunk, NestedListsAreReadRecursively) {
    Writer file;
    file.Begin("LIST", "INFO");
    file.Chunk("ISFT", Bytes(3, 'x'));
    file.Begin("LIST", "sub ");
    file.Chunk("IART", Bytes(4, 'y'));
    file.Chunk("JUNK", Bytes(2, 0));
    file.End();
    file.End();
    file.Chunk("JUNK", Bytes(4, 0)); // after the list: not its child
    Opened opened = OpenAt(file.bytes, 0, true);
    RObject<CAviList> list(new CAviList(0, opened.id, opened.size, opened.type));
    ASSERT_EQ(list->Read(opened.reader), 0);
    EXPECT_EQ(opened.reader->GetPosition(), list->GetNextPosition());
    RObject<CList<CAviChunk>> chunks(list->GetChunks());
    ASSERT_EQ(chunks->GetCount(), 2);
    RObject<CAviChunk> text(chunks->Get(0));
    EXPECT_EQ(text->GetType(), FourCharCode("ISFT"));
    EXPECT_EQ(text->GetPosition(), 12);
    RObject<CAviChunk> child(chunks->Get(1));
    auto* nested = dynamic_cast<CAviList*>(child.ObjectPointer());
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->GetListType(), FourCharCode("sub "));
    EXPECT_EQ(nested->GetPosition(), 24);
    RObject<CList<CAviChunk>> inner(nested->GetChunks());
    ASSERT_EQ(inner->GetCount(), 2);
    RObject<CAviChunk> artist(inner->Get(0));
    EXPECT_EQ(artist->GetType(), FourCharCode("IART"));
    EXPECT_EQ(artist->GetDataSize(), 4u);
}

TEST(AviChunk, ListsNestedWithoutEndAreRefused) {
    // Thousands of lists inside each other: refused, not a stack overflow.
    Writer file;
    for (int i = 0; i < 5000; i++)
        file.Begin("LIST", "deep");
    for (int i = 0; i < 5000; i++)
        file.End();
    Opened opened = OpenAt(file.bytes, 0, true);
    RObject<CAviList> list(new CAviList(0, opened.id, opened.size, opened.type));
    EXPECT_EQ(list->Read(opened.reader), RESULT_FORMAT_ERROR);
}

TEST(AviChunk, ShortListEndsWithEndOfStreamAndKeepsWhatWasRead) {
    Writer file;
    file.Begin("LIST", "INFO");
    file.Chunk("ISFT", Bytes(4, 'x'));
    file.Chunk("IART", Bytes(4, 'y'));
    file.End();
    Bytes cut(file.bytes.begin(), file.bytes.end() - 10); // the second child's header is cut
    Opened opened = OpenAt(cut, 0, true);
    RObject<CAviList> list(new CAviList(0, opened.id, opened.size, opened.type));
    EXPECT_EQ(list->Read(opened.reader), RESULT_END_OF_STREAM);
    RObject<CList<CAviChunk>> chunks(list->GetChunks());
    EXPECT_EQ(chunks->GetCount(), 1);
}

TEST(AviChunk, MainHeaderOfAnyLengthIsReadToItsEnd) {
    Writer file;
    Bytes data = MainHeader(3, 720, 576, 250);
    data.resize(64, 0x55);
    file.Chunk("avih", data);
    file.Chunk("JUNK", Bytes(2, 0));
    Opened opened = OpenAt(file.bytes, 0);
    RObject<CAviHeader> header(new CAviHeader(0, opened.size));
    ASSERT_EQ(header->Read(opened.reader), 0);
    EXPECT_EQ(opened.reader->GetPosition(), 72);
    EXPECT_EQ(header->GetWidth(), 720u);
    EXPECT_EQ(header->GetHeight(), 576u);
    EXPECT_EQ(header->GetStreamCount(), 3u);
    EXPECT_EQ(header->GetTotalFrames(), 250u);
    EXPECT_EQ(header->GetMicroSecondsPerFrame(), 40000u);

    Bytes shortHeader = file.bytes;
    shortHeader.resize(30);
    Opened cut = OpenAt(shortHeader, 0);
    RObject<CAviHeader> truncated(new CAviHeader(0, cut.size));
    EXPECT_EQ(truncated->Read(cut.reader), RESULT_END_OF_STREAM);
}

TEST(AviChunk, MediaChunksShareTheTypeIdOfTheirKind) {
    struct Case {
        const char* code;
        uint32_t typeId;
    } cases[] = {{"00dc", CAviCompressedFrame::TypeId},
                 {"01dc", CAviCompressedFrame::TypeId},
                 {"00db", CAviUncompressedFrame::TypeId},
                 {"12pc", CAviPaletteChange::TypeId},
                 {"01wb", CAviWaveBytes::TypeId}};
    for (const Case& c : cases) {
        const uint32_t id = static_cast<uint32_t>(c.code[0]) << 24 | static_cast<uint32_t>(c.code[1]) << 16 |
                            static_cast<uint32_t>(c.code[2]) << 8 | static_cast<uint32_t>(c.code[3]);
        RObject<CAviMediaChunk> chunk(CAviMediaChunk::Create(100, id, 3));
        ASSERT_NE(chunk, nullptr) << c.code;
        EXPECT_EQ(chunk->GetType(), c.typeId) << c.code;
        EXPECT_EQ(chunk->GetChunkId(), id) << c.code;
        EXPECT_TRUE(chunk->IsType(c.typeId));
    }
    EXPECT_EQ(CAviCompressedFrame::TypeId, 0xFFFF6463u);
    EXPECT_EQ(CAviMediaChunk::Create(0, FourCharCode("JUNK"), 0), nullptr);

    // Reading skips the data and the pad byte from where the header ended.
    Writer file;
    file.Chunk("00dc", Bytes(3, 1));
    file.Chunk("01wb", Bytes(4, 2));
    Opened opened = OpenAt(file.bytes, 0);
    RObject<CAviMediaChunk> frame(CAviMediaChunk::Create(0, opened.id, opened.size));
    ASSERT_EQ(frame->Read(opened.reader), 0);
    EXPECT_EQ(opened.reader->GetPosition(), 12);
}

TEST(AviChunk, MovieListKeepsRecordListsAndKnowsChunkKinds) {
    Writer file;
    file.Begin("LIST", "movi");
    file.Chunk("00dc", Bytes(5, 1));
    file.Begin("LIST", "rec ");
    file.Chunk("00dc", Bytes(2, 1));
    file.Chunk("01wb", Bytes(4, 2));
    file.End();
    file.Chunk("ix00", StandardIndex("00dc", 0, {{20, 5, true}}));
    file.Chunk("JUNK", Bytes(2, 0));
    file.End();
    Opened opened = OpenAt(file.bytes, 0, true);
    RObject<CAviMovieList> movie(new CAviMovieList(0, opened.size));
    ASSERT_EQ(movie->Read(opened.reader), 0);
    RObject<CList<CAviRecordList>> records(movie->GetRecordLists());
    ASSERT_EQ(records->GetCount(), 1);
    RObject<CAviRecordList> record(records->Get(0));
    RObject<CList<CAviChunk>> inRecord(record->GetChunks());
    EXPECT_EQ(inRecord->GetCount(), 2);
    RObject<CList<CAviChunk>> chunks(movie->GetChunks());
    ASSERT_EQ(chunks->GetCount(), 3);
    RObject<CAviChunk> first(chunks->Get(0));
    RObject<CAviChunk> index(chunks->Get(1));
    RObject<CAviChunk> junk(chunks->Get(2));
    EXPECT_TRUE(first->IsType(CAviCompressedFrame::TypeId));
    auto* standard = dynamic_cast<CAviStandardIndex*>(index.ObjectPointer());
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard->GetSampleCount(), 1);
    EXPECT_EQ(standard->GetDuration(), 0u);
    EXPECT_EQ(junk->GetType(), FourCharCode("JUNK"));
}

// --- indexes ---

TEST(AviIndex, StandardIndexDecodesOffsetsSizesAndKeyFlags) {
    for (uint16_t longs : {2, 3}) {
        Writer file;
        const std::vector<StandardEntry> entries = {{8, 100, true}, {116, 4096, false}, {4220, 7, true}};
        file.Chunk("ix00", StandardIndex("00dc", 1000, entries, longs));
        Opened opened = OpenAt(file.bytes, 0);
        RObject<CAviStandardIndex> index(new CAviStandardIndex(0, opened.size, 3));
        ASSERT_EQ(index->Read(opened.reader), 0) << longs;
        ASSERT_EQ(index->SetSampleOffset(10), 0);
        EXPECT_EQ(index->GetSampleCount(), 3);
        EXPECT_EQ(index->GetChunkType(), FourCharCode("00dc"));
        for (size_t i = 0; i < entries.size(); i++) {
            long long position = 0;
            unsigned length = 0;
            bool key = false;
            ASSERT_EQ(index->GetIndexEntry(10 + static_cast<long long>(i), position, length, key), 0);
            EXPECT_EQ(position, 1000 + entries[i].offset) << longs << " " << i;
            EXPECT_EQ(length, entries[i].size);
            EXPECT_EQ(key, entries[i].key);
        }
        long long position = 0;
        unsigned length = 0;
        bool key = false;
        EXPECT_EQ(index->GetIndexEntry(9, position, length, key), RESULT_ARGUMENT_OUT_OF_RANGE);
        EXPECT_EQ(index->GetIndexEntry(13, position, length, key), RESULT_ARGUMENT_OUT_OF_RANGE);
        EXPECT_EQ(index->SetSampleOffset(-1), RESULT_ARGUMENT_OUT_OF_RANGE);
    }
}

TEST(AviIndex, StandardIndexClaimingMoreEntriesThanItHoldsIsRefused) {
    Writer file;
    Bytes data = StandardIndex("00dc", 0, {{8, 10, true}});
    Patch32(data, 4, 0x10000000); // 268 million entries in a chunk of one
    file.Chunk("ix00", data);
    Opened opened = OpenAt(file.bytes, 0);
    RObject<CAviStandardIndex> index(new CAviStandardIndex(0, opened.size, 0));
    EXPECT_EQ(index->Read(opened.reader), RESULT_FORMAT_ERROR);
    EXPECT_EQ(index->GetSampleCount(), 0);
}

// A super index at 0 naming two standard indexes of 100 entries each.
Bytes TwoStandardIndexes(size_t& superAt) {
    Writer file;
    superAt = file.Chunk("indx", SuperIndex("00dc", 2));
    for (uint32_t n = 0; n < 2; n++) {
        std::vector<StandardEntry> entries;
        for (uint32_t i = 0; i < 100; i++)
            entries.push_back({i * 16, n * 1000 + i, i % 10 == 0});
        const size_t at = file.Chunk("ix00", StandardIndex("00dc", 5000 * (n + 1), entries));
        PatchSuperIndexEntry(file.bytes, superAt, n, at, 24 + 8 * 100, 100);
    }
    return file.bytes;
}

TEST(AviIndex, SuperIndexFindsEverySampleInItsStandardIndex) {
    size_t superAt = 0;
    const Bytes bytes = TwoStandardIndexes(superAt);
    Opened opened = OpenAt(bytes, static_cast<long long>(superAt));
    RObject<CAviStreamIndex> index(new CAviStreamIndex(0, opened.size));
    ASSERT_EQ(index->Read(opened.reader), 0);
    EXPECT_EQ(opened.reader->GetPosition(), index->GetNextPosition());
    EXPECT_EQ(index->GetSampleCount(), 200);
    RObject<CList<CAviStandardIndex>> standard(index->GetStandardIndexes());
    ASSERT_EQ(standard->GetCount(), 2);
    RObject<CAviStandardIndex> second(standard->Get(1));
    EXPECT_EQ(second->GetSampleOffset(), 100);
    EXPECT_EQ(second->GetDuration(), 100u);
    for (long long sample : {0LL, 1LL, 99LL, 100LL, 150LL, 199LL}) {
        long long position = 0;
        unsigned length = 0;
        bool key = false;
        ASSERT_EQ(index->GetIndexEntry(sample, position, length, key), 0) << sample;
        const long long n = sample / 100;
        const long long i = sample % 100;
        EXPECT_EQ(position, 5000 * (n + 1) + i * 16) << sample;
        EXPECT_EQ(length, static_cast<unsigned>(n * 1000 + i)) << sample;
        EXPECT_EQ(key, i % 10 == 0) << sample;
    }
    long long position = 0;
    unsigned length = 0;
    bool key = false;
    EXPECT_EQ(index->GetIndexEntry(200, position, length, key), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(index->GetIndexEntry(-1, position, length, key), RESULT_ARGUMENT_OUT_OF_RANGE);
}

TEST(AviIndex, SuperIndexLookupsAgreeWithAFlatListOfSamples) {
    // Random runs of standard indexes, some of them empty, against the
    // samples laid end to end.
    std::mt19937 random(7);
    for (int round = 0; round < 200; round++) {
        const uint32_t count = random() % 7;
        Writer file;
        const size_t superAt = file.Chunk("indx", SuperIndex("01wb", count));
        std::vector<Packet> model;
        for (uint32_t n = 0; n < count; n++) {
            std::vector<StandardEntry> entries(random() % 4 == 0 ? 0 : random() % 40);
            const uint64_t base = 100000u * (n + 1);
            for (StandardEntry& entry : entries) {
                entry = {static_cast<uint32_t>(random() % 90000), static_cast<uint32_t>(random() % 5000),
                         random() % 2 == 0};
                model.push_back(
                    {static_cast<long long>(base + entry.offset), static_cast<int>(entry.size), entry.key});
            }
            const Bytes data = StandardIndex("01wb", base, entries, static_cast<uint16_t>(2 + random() % 2));
            const size_t at = file.Chunk("ix01", data);
            PatchSuperIndexEntry(file.bytes, superAt, n, at, static_cast<uint32_t>(data.size()),
                                 static_cast<uint32_t>(entries.size()));
        }
        Opened opened = OpenAt(file.bytes, 0);
        RObject<CAviStreamIndex> index(new CAviStreamIndex(0, opened.size));
        ASSERT_EQ(index->Read(opened.reader), 0);
        ASSERT_EQ(index->GetSampleCount(), static_cast<long long>(model.size()));
        for (long long sample = -2; sample < static_cast<long long>(model.size()) + 2; sample++) {
            long long position = 0;
            unsigned length = 0;
            bool key = false;
            const int result = index->GetIndexEntry(sample, position, length, key);
            if (sample < 0 || sample >= static_cast<long long>(model.size())) {
                EXPECT_EQ(result, RESULT_ARGUMENT_OUT_OF_RANGE) << sample;
                continue;
            }
            ASSERT_EQ(result, 0) << round << " " << sample;
            const Packet& expected = model[static_cast<size_t>(sample)];
            EXPECT_EQ(position, expected.position);
            EXPECT_EQ(static_cast<int>(length), expected.size);
            EXPECT_EQ(key, expected.key);
        }
    }
}

TEST(AviIndex, SuperIndexNamingOneChunkOverAndOverIsRefused) {
    // Every entry names the same standard index: what it would hold grows far past the file.
    Writer file;
    const uint32_t count = 400;
    const size_t superAt = file.Chunk("indx", SuperIndex("00dc", count));
    std::vector<StandardEntry> entries(200, StandardEntry{0, 10, true});
    const size_t at = file.Chunk("ix00", StandardIndex("00dc", 0, entries));
    for (uint32_t i = 0; i < count; i++)
        PatchSuperIndexEntry(file.bytes, superAt, i, at, 24 + 8 * 200, 200);
    Opened opened = OpenAt(file.bytes, 0);
    RObject<CAviStreamIndex> index(new CAviStreamIndex(0, opened.size));
    EXPECT_EQ(index->Read(opened.reader), RESULT_FORMAT_ERROR);
}

TEST(AviIndex, LegacyEntriesBelongToTheStreamTheirIdNames) {
    EXPECT_EQ(CAviIndexEntry::GetStreamNumber(FourCharCode("01wb")), 1);
    EXPECT_EQ(CAviIndexEntry::GetStreamNumber(FourCharCode("00dc")), 0);
    EXPECT_EQ(CAviIndexEntry::GetStreamNumber(FourCharCode("12dc")), 12);
    const int record = CAviIndexEntry::GetStreamNumber(FourCharCode("rec "));
    EXPECT_TRUE(record < 0 || record > 99) << record;

    Bytes data;
    IndexEntry(data, "00dc", 0x10, 4, 100);
    IndexEntry(data, "01wb", 0x10, 112, 50);
    IndexEntry(data, "rec ", 0, 170, 0);
    IndexEntry(data, "00dc", 0, 178, 60);
    IndexEntry(data, "01wb", 0x10, 246, 50);
    Writer file;
    file.Chunk("idx1", data);
    Opened opened = OpenAt(file.bytes, 0);
    RObject<CAviIndex> index(new CAviIndex(0, opened.size));
    ASSERT_EQ(index->Read(opened.reader), 0);
    RObject<CList<CAviIndexEntry>> all(index->GetIndexEntries());
    EXPECT_EQ(all->GetCount(), 5);
    RObject<CList<CAviIndexEntry>> audio(new CList<CAviIndexEntry>());
    ASSERT_EQ(index->GetIndexEntries(1, audio), 0);
    ASSERT_EQ(audio->GetCount(), 2);
    RObject<CAviIndexEntry> second(audio->Get(1));
    EXPECT_EQ(second->GetOffset(), 246u);
    EXPECT_EQ(second->GetPosition(), 254);
    ASSERT_EQ(index->SetOffset(1000), 0);
    EXPECT_EQ(second->GetPosition(), 1254);
    EXPECT_EQ(index->SetOffset(-4), RESULT_ARGUMENT_OUT_OF_RANGE);
    RObject<CList<CAviIndexEntry>> video(new CList<CAviIndexEntry>());
    ASSERT_EQ(index->GetIndexEntries(0, video), 0);
    ASSERT_EQ(video->GetCount(), 2);
    RObject<CAviIndexEntry> key(video->Get(0));
    RObject<CAviIndexEntry> other(video->Get(1));
    EXPECT_TRUE(key->IsKeyFrame());
    EXPECT_FALSE(other->IsKeyFrame());
}

// --- stream lists ---

TEST(AviStream, StreamHeaderRectangleWidthFollowsTheChunkSize) {
    Bytes small = StreamHeader("vids", "MJPG", 1, 25, 100);
    Patch32(small, 48, 0x00020001); // left 1, top 2 as 16-bit values
    Patch32(small, 52, 0xFFFE0003); // right 3, bottom -2
    Bytes large = StreamHeader("vids", "MJPG", 1, 25, 100);
    large.resize(48);
    for (uint32_t value : {5u, 6u, 700000u, 0xFFFFFFFFu})
        Put32(large, value);
    struct Case {
        Bytes data;
        int left, top, right, bottom;
    } cases[] = {{small, 1, 2, 3, -2}, {large, 5, 6, 700000, -1}};
    for (const Case& c : cases) {
        Writer file;
        file.Chunk("strh", c.data);
        file.Chunk("JUNK", Bytes(4, 0));
        Opened opened = OpenAt(file.bytes, 0);
        RObject<CAviStreamHeader> header(new CAviStreamHeader(0, opened.size));
        ASSERT_EQ(header->Read(opened.reader), 0);
        EXPECT_EQ(opened.reader->GetPosition(), 8 + static_cast<long long>(c.data.size()));
        EXPECT_EQ(header->GetStreamType(), FourCharCode("vids"));
        EXPECT_EQ(header->GetHandler(), FourCharCode("MJPG"));
        EXPECT_EQ(header->GetRate(), 25u);
        EXPECT_EQ(header->GetLength(), 100u);
        EXPECT_EQ(header->GetFrameLeft(), c.left);
        EXPECT_EQ(header->GetFrameTop(), c.top);
        EXPECT_EQ(header->GetFrameRight(), c.right);
        EXPECT_EQ(header->GetFrameBottom(), c.bottom);
    }
}

RObject<CAviStreamHeaderList> ReadStreamList(const Bytes& bytes, int expected) {
    Opened opened = OpenAt(bytes, 0, true);
    RObject<CAviStreamHeaderList> list(new CAviStreamHeaderList(0, opened.size));
    EXPECT_EQ(list->Read(opened.reader), expected);
    return list;
}

TEST(AviStream, AudioFormatReadsItsExtensionSizeOnlyWhenTheChunkHasOne) {
    // A 16-byte format at the very end of the file: reading a size after it would fail.
    Writer plain;
    plain.Begin("LIST", "strl");
    plain.Chunk("strh", StreamHeader("auds", "\0\0\0\0", 4, 48000, 480));
    plain.Chunk("strf", WaveFormat(1, 2, 48000, 16, false));
    plain.End();
    RObject<CAviStreamHeaderList> list = ReadStreamList(plain.bytes, 0);
    RObject<CAviAudioStreamFormat> format(list->GetStreamFormat<CAviAudioStreamFormat>());
    ASSERT_NE(format, nullptr);
    RObject<CWindowsAudioFormat> wave(format->GetFormat());
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->GetChannels(), 2);
    EXPECT_EQ(wave->GetBlockAlignment(), 4);
    EXPECT_EQ(list->GetStreamFormat<CAviVideoStreamFormat>(), nullptr);

    // 18 bytes and more: the size and its bytes are read.
    Writer extended;
    extended.Begin("LIST", "strl");
    extended.Chunk("strh", StreamHeader("auds", "\0\0\0\0", 4, 48000, 480));
    Bytes data = WaveFormat(1, 2, 48000, 16, false);
    Put16(data, 0xFFFF); // more bytes than the file holds
    extended.Chunk("strf", data);
    extended.End();
    ReadStreamList(extended.bytes, RESULT_END_OF_STREAM);
}

TEST(AviStream, StreamListKeepsHeaderFormatCodecDataAndIndex) {
    Writer file;
    file.Begin("LIST", "strl");
    file.Chunk("strh", StreamHeader("vids", "AVC1", 1001, 30000, 3));
    file.Chunk("strf", BitmapInfo(320, 240, "AVC1"));
    file.Chunk("strd", Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9});
    file.Chunk("strn", Bytes{'v', 0});
    file.End();
    EXPECT_EQ(file.bytes[12 + 64 + 48 + 17], 0); // the pad byte after the codec data
    RObject<CAviStreamHeaderList> list = ReadStreamList(file.bytes, 0);
    EXPECT_EQ(list->GetStreamType(), FourCharCode("vids"));
    RObject<CAviStreamHandlerData> handler(list->GetStreamHandlerData());
    ASSERT_NE(handler, nullptr);
    RObject<CByteArray> data(handler->GetData());
    ASSERT_EQ(data->GetLength(), 9);
    EXPECT_EQ(data->GetData()[8], 9);
    RObject<CList<CAviChunk>> others(list->GetChunks());
    ASSERT_EQ(others->GetCount(), 1); // 'strn', read after the pad byte
    RObject<CAviChunk> name(others->Get(0));
    EXPECT_EQ(name->GetType(), FourCharCode("strn"));
    EXPECT_EQ(list->GetStreamIndex(), nullptr);
}

TEST(AviStream, CodecDataLongerThanTheFileHoldsWhatThereIs) {
    Writer file;
    file.Begin("LIST", "strl");
    file.Chunk("strh", StreamHeader("vids", "AVC1", 1, 25, 3));
    const size_t at = file.Chunk("strd", Bytes(6, 7));
    file.End();
    Patch32(file.bytes, at + 4, 0xFFFFFFF0); // four gigabytes claimed
    Patch32(file.bytes, 4, 0xFFFFFFF0);
    Opened opened = OpenAt(file.bytes, 0, true);
    RObject<CAviStreamHeaderList> list(new CAviStreamHeaderList(0, opened.size));
    EXPECT_LT(list->Read(opened.reader), 0);
    RObject<CAviStreamHandlerData> handler(list->GetStreamHandlerData());
    ASSERT_NE(handler, nullptr);
    RObject<CByteArray> data(handler->GetData());
    EXPECT_EQ(data->GetLength(), 6);
}

TEST(AviStream, FormatBeforeStreamHeaderIsAnError) {
    Writer file;
    file.Begin("LIST", "strl");
    file.Chunk("strf", BitmapInfo(320, 240, "MJPG"));
    file.Chunk("strh", StreamHeader("vids", "MJPG", 1, 25, 3));
    file.End();
    ReadStreamList(file.bytes, RESULT_ERROR);
}

// --- whole files ---

struct Layout {
    Bytes bytes;
    size_t movi = 0;               // header of the first 'movi' list
    std::vector<size_t> frameData; // data positions of the stream 0 chunks, all RIFFs
};

// One video stream of 'MJPG' frames in an 'AVI ' RIFF, optionally followed
// by 'AVIX' RIFFs of more frames; 'idx1' offsets relative to 'movi' or absolute.
Layout SmallFile(bool relative, int extensions = 0) {
    Layout layout;
    Writer file;
    file.Begin("RIFF", "AVI ");
    file.Begin("LIST", "hdrl");
    file.Chunk("avih", MainHeader(1, 64, 48, 3));
    file.Begin("LIST", "strl");
    file.Chunk("strh", StreamHeader("vids", "MJPG", 1, 25, 3));
    file.Chunk("strf", BitmapInfo(64, 48, "MJPG"));
    file.End();
    file.End();
    layout.movi = file.Begin("LIST", "movi");
    for (int i = 0; i < 3; i++)
        layout.frameData.push_back(file.Chunk("00dc", Bytes(10 + i, static_cast<unsigned char>(i))) + 8);
    file.End();
    Bytes index;
    for (size_t i = 0; i < 3; i++) {
        const size_t header = layout.frameData[i] - 8;
        const size_t offset = relative ? header - (layout.movi + 8) : header;
        IndexEntry(index, "00dc", i == 0 ? 0x10 : 0, static_cast<uint32_t>(offset),
                   static_cast<uint32_t>(10 + i));
    }
    file.Chunk("idx1", index);
    file.End();
    for (int x = 0; x < extensions; x++) {
        file.Begin("RIFF", "AVIX");
        const size_t movi = file.Begin("LIST", "movi");
        const size_t at = file.Chunk("00dc", Bytes(20, 9));
        file.End();
        Bytes more;
        IndexEntry(more, "00dc", 0x10, static_cast<uint32_t>(at - (movi + 8)), 20);
        file.Chunk("idx1", more);
        file.End();
        layout.frameData.push_back(at + 8);
    }
    layout.bytes = file.bytes;
    return layout;
}

int ReadFile(const Bytes& bytes, RObject<CAviReader>& reader) {
    RObject<CStream> stream(StreamOf(bytes));
    reader = new CAviReader();
    return reader->ReadIndex(stream);
}

std::vector<long long> EntryPositions(CAviReader* reader, int stream) {
    CList<CAviIndexEntry>* raw = nullptr;
    EXPECT_EQ(reader->GetStreamIndexEntries(stream, raw), 0);
    RObject<CList<CAviIndexEntry>> entries(raw);
    std::vector<long long> positions;
    for (int i = 0; entries != nullptr && i < entries->GetCount(); i++) {
        RObject<CAviIndexEntry> entry(entries->Get(i));
        positions.push_back(entry->GetPosition());
    }
    return positions;
}

TEST(AviReader, LegacyIndexOffsetsAreFilePositionsOrCountFromTheMovieList) {
    for (bool relative : {false, true}) {
        Layout layout = SmallFile(relative);
        RObject<CAviReader> reader;
        ASSERT_EQ(ReadFile(layout.bytes, reader), 0);
        RObject<CAviRiff> riff(reader->GetRiff(0));
        RObject<CList<CAviIndex>> indexes(riff->GetIndexes());
        ASSERT_EQ(indexes->GetCount(), 1);
        RObject<CAviIndex> index(indexes->Get(0));
        EXPECT_EQ(index->GetOffset(), relative ? static_cast<long long>(layout.movi + 8) : 0);
        std::vector<long long> expected(layout.frameData.begin(), layout.frameData.end());
        EXPECT_EQ(EntryPositions(reader, 0), expected) << relative;
    }
}

TEST(AviReader, UndecidedFirstEntryLeavesTheChoiceToALaterOne) {
    Layout layout = SmallFile(true);
    // The first entry names a code that is at neither place.
    const size_t idx1 = layout.bytes.size() - (8 + 3 * 16);
    layout.bytes[idx1 + 8] = '0';
    layout.bytes[idx1 + 9] = '0';
    layout.bytes[idx1 + 10] = 'd';
    layout.bytes[idx1 + 11] = 'b';
    RObject<CAviReader> reader;
    ASSERT_EQ(ReadFile(layout.bytes, reader), 0);
    RObject<CAviRiff> riff(reader->GetRiff(0));
    RObject<CList<CAviIndex>> indexes(riff->GetIndexes());
    RObject<CAviIndex> index(indexes->Get(0));
    EXPECT_EQ(index->GetOffset(), static_cast<long long>(layout.movi + 8));
}

TEST(AviReader, CandidatePositionsBeyondTheFileAreNoMatch) {
    // File positions whose first entry is damaged: taken from 'movi' it lies
    // past the end of the file, which is no reason to refuse the file.
    Layout layout = SmallFile(false);
    const size_t idx1 = layout.bytes.size() - (8 + 3 * 16);
    Patch32(layout.bytes, idx1 + 8 + 8, 0x7FFFFFF0);
    RObject<CAviReader> reader;
    ASSERT_EQ(ReadFile(layout.bytes, reader), 0);
    RObject<CAviRiff> riff(reader->GetRiff(0));
    RObject<CList<CAviIndex>> indexes(riff->GetIndexes());
    RObject<CAviIndex> index(indexes->Get(0));
    EXPECT_EQ(index->GetOffset(), 0);
    EXPECT_EQ(EntryPositions(reader, 0)[1], static_cast<long long>(layout.frameData[1]));
}

TEST(AviReader, ExtensionRiffsAddEntriesButNoStreams) {
    Layout layout = SmallFile(true, 2);
    RObject<CAviReader> reader;
    ASSERT_EQ(ReadFile(layout.bytes, reader), 0);
    ASSERT_EQ(reader->GetRiffCount(), 3);
    RObject<CAviRiff> second(reader->GetRiff(1));
    EXPECT_EQ(second->GetListType(), FourCharCode("AVIX"));
    EXPECT_EQ(second->GetHeaderList(), nullptr);
    RObject<CAviHeader> main(reader->GetMainHeader());
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->GetWidth(), 64u);
    RObject<CAviStreamHeaderList> first(reader->GetStreamHeaderList(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reader->GetStreamHeaderList(1), nullptr);
    std::vector<long long> expected(layout.frameData.begin(), layout.frameData.end());
    EXPECT_EQ(EntryPositions(reader, 0), expected);
    EXPECT_TRUE(EntryPositions(reader, 1).empty());
}

TEST(AviReader, MovieDataIsNotRead) {
    // The movie list's content is not chunks at all: passed over in one seek.
    Layout layout = SmallFile(false);
    for (size_t i = layout.movi + 12; i < layout.frameData[0] + 4; i++)
        layout.bytes[i] = 0xFF;
    RObject<CAviReader> reader;
    ASSERT_EQ(ReadFile(layout.bytes, reader), 0);
    RObject<CAviRiff> riff(reader->GetRiff(0));
    RObject<CAviMovieList> movie(riff->GetMovieList());
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->GetPosition(), static_cast<long long>(layout.movi));
    RObject<CList<CAviChunk>> chunks(movie->GetChunks());
    EXPECT_EQ(chunks->GetCount(), 0);
}

TEST(AviReader, OtherFilesAreRefusedAndTrailingBytesIgnored) {
    Writer wave;
    wave.Begin("RIFF", "WAVE");
    wave.Chunk("fmt ", WaveFormat(1, 2, 48000, 16));
    wave.End();
    RObject<CAviReader> reader;
    EXPECT_EQ(ReadFile(wave.bytes, reader), RESULT_FORMAT_ERROR);
    EXPECT_EQ(ReadFile(Bytes{'n', 'o', 't', ' ', 'R', 'I', 'F', 'F'}, reader), RESULT_FORMAT_ERROR);
    EXPECT_EQ(ReadFile(Bytes{}, reader), RESULT_FORMAT_ERROR);

    Layout layout = SmallFile(false);
    layout.bytes.insert(layout.bytes.end(), {'J', 'U', 'N', 'K', 'x', 'y'});
    ASSERT_EQ(ReadFile(layout.bytes, reader), 0);
    EXPECT_EQ(reader->GetRiffCount(), 1);
}

TEST(AviReader, EveryCutOfAFileEndsCleanly) {
    // Truncated recordings: every prefix either reads or fails with a result.
    Layout layout = SmallFile(true, 1);
    for (size_t length = 0; length < layout.bytes.size(); length++) {
        Bytes cut(layout.bytes.begin(), layout.bytes.begin() + static_cast<long>(length));
        RObject<CAviReader> reader;
        const int result = ReadFile(cut, reader);
        if (result < 0) continue;
        // A file that reads names only chunks inside the original.
        for (long long position : EntryPositions(reader, 0))
            EXPECT_LT(position, static_cast<long long>(layout.bytes.size()));
    }
}

} // namespace
