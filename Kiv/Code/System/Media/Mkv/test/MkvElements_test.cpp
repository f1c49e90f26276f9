#include "Media/Mkv/CMkvBlock.h"
#include "Media/Mkv/CMkvEbmlVariable.h"
#include "Media/Mkv/CMkvElement.h"
#include "Media/Mkv/CMkvLeaves.h"
#include "Media/Mkv/CMkvSegment.h"
#include "Media/Mkv/CMkvTracks.h"
#include "Media/Mkv/CMkvWebMWriter.h"

#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "MkvTestSupport.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using MkvTest::Bytes;
using MkvTest::Written;

namespace MkvElementsTest {

TEST(MkvEbmlVariable, MinimumWidths) {
    const struct {
        uint64_t value;
        int64_t width;
    } cases[] = {{0, 1},
                 {126, 1},
                 {127, 2},
                 {16382, 2},
                 {16383, 3},
                 {2097150, 3},
                 {2097151, 4},
                 {268435454, 4},
                 {268435455, 5},
                 {72057594037927934ULL, 8},
                 {72057594037927935ULL, -1},
                 {~0ULL, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(CMkvEbmlVariable::GetMinimumLength(c.value), c.width) << c.value;
}

TEST(MkvEbmlVariable, ReadingCodedBytes) {
    const struct {
        Bytes bytes;
        int result;
        int64_t value;
        uint64_t coded;
        int64_t consumed;
    } cases[] = {
        {{0x1A, 0x45, 0xDF, 0xA3}, 4, 0x0A45DFA3, 0x1A45DFA3, 4},
        {{0xFF}, 1, -1, 0xFF, 1},
        {{0x81}, 1, 1, 0x81, 1},
        {{0x40, 0x02, 0x99}, 2, 2, 0x4002, 2},
        {{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 8, -1, 0x01FFFFFFFFFFFFFFULL, 8},
        {{0x01, 0, 0, 0, 0, 0, 0, 0x05}, 8, 5, 0x0100000000000005ULL, 8},
        // No marker in 8 bytes: all 8 are consumed.
        {{0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}, RESULT_ERROR, 0, 0, 8},
        // The stream ends inside the variable.
        {{0x40}, RESULT_END_OF_STREAM, 0, 0, 1},
        {{}, RESULT_END_OF_STREAM, 0, 0, 0},
    };
    for (const auto& c : cases) {
        RObject<CMemoryStream> stream(MkvTest::StreamOf(c.bytes));
        CMkvEbmlVariable variable;
        EXPECT_EQ(variable.Read(stream), c.result);
        EXPECT_EQ(stream->GetPosition(), c.consumed);
        if (c.result < 0) continue;
        EXPECT_EQ(variable.GetLength(), static_cast<uint64_t>(c.result));
        EXPECT_EQ(variable.GetValue(), c.value);
        EXPECT_EQ(variable.GetVariable(), c.coded);
    }
}

TEST(MkvEbmlVariable, CodedFormsAndExplicitWidths) {
    const CMkvEbmlVariable voidId(0xEC);
    EXPECT_EQ(voidId.GetLength(), 1u);
    EXPECT_EQ(voidId.GetValue(), 0x6C);
    const CMkvEbmlVariable version(0x4286);
    EXPECT_EQ(version.GetLength(), 2u);
    EXPECT_EQ(version.GetValue(), 0x0286);
    const CMkvEbmlVariable ebml(0x1A45DFA3);
    EXPECT_EQ(ebml.GetVariable(), 0x1A45DFA3u);
    RObject<CByteArray> idBytes(ebml.GetByteArray());
    EXPECT_TRUE(idBytes->Equals(Bytes{0x1A, 0x45, 0xDF, 0xA3}.data(), 4));

    const struct {
        CMkvEbmlVariable variable;
        Bytes written;
    } cases[] = {
        {CMkvEbmlVariable(0), {}},
        {CMkvEbmlVariable(0x7F), {}},
        {CMkvEbmlVariable(), {}},
        {CMkvEbmlVariable(5, 8), {0x01, 0, 0, 0, 0, 0, 0, 0x05}},
        {CMkvEbmlVariable(~0ULL, 1), {0xFF}},
        {CMkvEbmlVariable(~0ULL, 8), {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {CMkvEbmlVariable(1004, 2), {0x43, 0xEC}},
        {CMkvEbmlVariable(0x1549A966), {0x15, 0x49, 0xA9, 0x66}},
    };
    for (const auto& c : cases) {
        RObject<CMemoryStream> stream(new CMemoryStream());
        EXPECT_EQ(c.variable.Write(stream), static_cast<int>(c.written.size()));
        EXPECT_EQ(Bytes(stream->GetData(), stream->GetData() + stream->GetLength()), c.written);
    }
    EXPECT_EQ(CMkvEbmlVariable(0).GetLength(), 0u);
    EXPECT_EQ(CMkvEbmlVariable(~0ULL, 2).GetValue(), -1);
}

TEST(MkvEbmlVariable, SignedReadingOfLaceDifferences) {
    EXPECT_EQ(CMkvEbmlVariable(0x80).GetSignedValue(), -63);
    EXPECT_EQ(CMkvEbmlVariable(0xBF).GetSignedValue(), 0);
    EXPECT_EQ(CMkvEbmlVariable(0x4000 | (8191 + 20)).GetSignedValue(), 20);
    EXPECT_EQ(CMkvEbmlVariable(0x200000).GetSignedValue(), -1048575);
    EXPECT_EQ(CMkvEbmlVariable(0x10000000).GetSignedValue(), -134217727);
    EXPECT_EQ(CMkvEbmlVariable(0x0800000000ULL | 12345).GetSignedValue(), 0)
        << "five bytes have no bias here";
}

// Every value of every width it fits comes back as written.
TEST(MkvEbmlVariable, RandomValuesSurviveWriteAndRead) {
    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i) {
        const uint64_t width = 1 + random() % 8;
        const uint64_t limit = (uint64_t{1} << (7 * width)) - 2;
        const uint64_t value = random() % (limit + 1);
        const CMkvEbmlVariable written(value, width);
        RObject<CMemoryStream> stream(new CMemoryStream());
        ASSERT_EQ(written.Write(stream), static_cast<int>(width));
        stream->Seek(0, CStream::Begin);
        CMkvEbmlVariable read;
        ASSERT_EQ(read.Read(stream), static_cast<int>(width));
        ASSERT_EQ(read.GetValue(), static_cast<int64_t>(value)) << width;
        ASSERT_EQ(read.GetVariable(), written.GetVariable());
        const int64_t minimum = CMkvEbmlVariable::GetMinimumLength(value);
        ASSERT_LE(minimum, static_cast<int64_t>(width));
    }
}

TEST(MkvObject, FactoryMakesTheClassOfEachId) {
    auto make = [](uint64_t id) { return RObject<CMkvObject>(CMkvObject::Create(id)); };
    EXPECT_NE(dynamic_cast<CMkvCluster*>(make(0x1F43B675).ObjectPointer()), nullptr);
    EXPECT_NE(dynamic_cast<CMkvSegment*>(make(0x18538067).ObjectPointer()), nullptr);
    EXPECT_NE(dynamic_cast<CMkvEbml*>(make(0x1A45DFA3).ObjectPointer()), nullptr);
    EXPECT_NE(dynamic_cast<CMkvTrackEntry*>(make(0xAE).ObjectPointer()), nullptr);
    EXPECT_NE(dynamic_cast<CMkvSimpleBlock*>(make(0xA3).ObjectPointer()), nullptr);
    EXPECT_NE(dynamic_cast<CMkvBlock*>(make(0xA1).ObjectPointer()), nullptr);
    EXPECT_NE(dynamic_cast<CMkvVoid*>(make(0xEC).ObjectPointer()), nullptr);
    EXPECT_NE(dynamic_cast<CMkvCuePoint*>(make(0xBB).ObjectPointer()), nullptr);
    EXPECT_NE(dynamic_cast<CMkvSigned*>(make(0x4461).ObjectPointer()), nullptr) << "DateUTC";
    EXPECT_NE(dynamic_cast<CMkvFloat*>(make(0xB5).ObjectPointer()), nullptr);
    EXPECT_NE(dynamic_cast<CMkvString*>(make(0x22B59C).ObjectPointer()), nullptr);
    EXPECT_NE(dynamic_cast<CMkvBinary*>(make(0x63A2).ObjectPointer()), nullptr);
    // Read as unsigned leaves, unlike the format's own table.
    EXPECT_NE(dynamic_cast<CMkvUnsigned*>(make(0xC8).ObjectPointer()), nullptr);
    EXPECT_NE(dynamic_cast<CMkvUnsigned*>(make(0x47E2).ObjectPointer()), nullptr);
    MkvTest::MkvLog log;
    for (uint64_t unknown : {0xFBULL, 0x58D7ULL, 0x78B5ULL, 0x55B0ULL, 0x1234ULL})
        EXPECT_EQ(make(unknown), nullptr) << std::hex << unknown;
    EXPECT_EQ(log.Count("MkvObject::Create() - Unknown CMkvObject ! (This error is OK). \n"), 5);
}

TEST(MkvLeaves, WrittenBytes) {
    auto unsignedLeaf = [](uint64_t value) {
        RObject<CMkvUnsigned> leaf(new CMkvUnsigned(0xD7));
        leaf->SetValue(value);
        return Written(leaf);
    };
    EXPECT_EQ(unsignedLeaf(0), (Bytes{0xD7, 0x81, 0x00}));
    EXPECT_EQ(unsignedLeaf(255), (Bytes{0xD7, 0x81, 0xFF}));
    EXPECT_EQ(unsignedLeaf(256), (Bytes{0xD7, 0x82, 0x01, 0x00}));
    EXPECT_EQ(unsignedLeaf(~0ULL), (Bytes{0xD7, 0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    RObject<CMkvUnsigned> wide(new CMkvUnsigned(0x53AC));
    wide->SetValue(0x1234);
    wide->SetLength(8);
    EXPECT_EQ(Written(wide), (Bytes{0x53, 0xAC, 0x88, 0, 0, 0, 0, 0, 0, 0x12, 0x34}));
    RObject<CMkvUnsigned> unset(new CMkvUnsigned(0x4286));
    EXPECT_EQ(unset->GetFullLength(), 2);
    EXPECT_EQ(Written(unset), (Bytes{0x42, 0x86}));

    RObject<CMkvFloat> precise(new CMkvFloat(0x4489, 8));
    precise->SetValue(1.5);
    EXPECT_EQ(Written(precise), (Bytes{0x44, 0x89, 0x88, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}));
    RObject<CMkvFloat> single(new CMkvFloat(0x4489, 4));
    single->SetValue(1.5);
    EXPECT_EQ(Written(single), (Bytes{0x44, 0x89, 0x84, 0x3F, 0xC0, 0, 0}));
    EXPECT_FLOAT_EQ(single->GetSingleValue(), 1.5f);

    RObject<CMkvString> text(new CMkvString(0x4282));
    text->SetValue("webm");
    EXPECT_EQ(text->GetLength(), 4);
    EXPECT_EQ(Written(text), (Bytes{0x42, 0x82, 0x84, 0x77, 0x65, 0x62, 0x6D}));

    RObject<CMkvVoid> filler(new CMkvVoid());
    filler->SetLength(3);
    EXPECT_EQ(Written(filler), (Bytes{0xEC, 0x83, 0, 0, 0}));

    RObject<CMkvBinary> binary(new CMkvBinary(0x63A2));
    RObject<CByteArray> payload(new CByteArray(Bytes{1, 2, 3}.data(), 3));
    binary->SetValue(payload);
    EXPECT_EQ(Written(binary), (Bytes{0x63, 0xA2, 0x83, 1, 2, 3}));
    RObject<CMkvBinary> empty(new CMkvBinary(0x63A2));
    RObject<CMemoryStream> sink(new CMemoryStream());
    EXPECT_EQ(empty->Write(sink), RESULT_ARGUMENT_NULL);
}

TEST(MkvLeaves, SignedWidthsAndRefusals) {
    const struct {
        int64_t value;
        int64_t width;
    } widths[] = {{0, 1},
                  {63, 1},
                  {-63, 1},
                  {64, 2},
                  {-64, 2},
                  {16383, 2},
                  {16384, 3},
                  {4194303, 3},
                  {4194304, 4},
                  {int64_t{1} << 62, 8},
                  {-(int64_t{1} << 62), 8},
                  {INT64_MIN, 8}};
    for (const auto& c : widths) {
        RObject<CMkvSigned> leaf(new CMkvSigned(0xFD));
        leaf->SetValue(c.value);
        EXPECT_EQ(leaf->GetLength(), c.width) << c.value;
        // And back: the bytes read as the same number.
        const Bytes bytes = Written(leaf);
        RObject<CMemoryStream> stream(MkvTest::StreamOf(bytes));
        stream->Seek(static_cast<int64_t>(bytes.size()) - c.width, CStream::Begin);
        RObject<CMkvSigned> read(new CMkvSigned(CMkvEbmlVariable(0xFD), CMkvEbmlVariable(c.width, 1), 0));
        EXPECT_EQ(read->Read(stream, nullptr), 0);
        EXPECT_EQ(read->GetValue(), c.value);
    }

    MkvTest::MkvLog log;
    RObject<CMkvSigned> hundred(new CMkvSigned(0xFD));
    hundred->SetValue(100);
    EXPECT_EQ(hundred->GetLength(), 2);
    hundred->SetValue(70000);
    EXPECT_EQ(hundred->GetValue(), 100);
    RObject<CMkvSigned> minusOne(new CMkvSigned(0xFD));
    minusOne->SetValue(-1);
    minusOne->SetValue(300);
    EXPECT_EQ(minusOne->GetValue(), -1);
    EXPECT_EQ(log.Count("CMkvSigned::SetValue - Invalid Precision \n"), 2);

    const struct {
        Bytes data;
        int64_t value;
    } reads[] = {{{0xFF, 0x38}, -200}, {{0x7F}, 127}, {{0x80}, -128}, {{}, 0}};
    for (const auto& c : reads) {
        RObject<CMemoryStream> stream(MkvTest::StreamOf(c.data));
        RObject<CMkvSigned> read(
            new CMkvSigned(CMkvEbmlVariable(0xFD), CMkvEbmlVariable(c.data.size(), 1), 0));
        EXPECT_EQ(read->Read(stream, nullptr), 0);
        EXPECT_EQ(read->GetValue(), c.value);
    }
}

TEST(MkvLeaves, ReadingValuesAndLazyBinaries) {
    // SeekID holding Info's ID, a CodecPrivate of 3 bytes, a string and a float.
    const Bytes file = {0x53, 0xAB, 0x84, 0x15, 0x49, 0xA9, 0x66, 0x63, 0xA2, 0x83, 7,    8,
                        9,    0x86, 0x83, 'A',  '_',  'X',  0xB5, 0x84, 0x47, 0x3B, 0x80, 0x00};
    RObject<CMemoryStream> stream(MkvTest::StreamOf(file));
    std::vector<RObject<CMkvObject>> leaves;
    while (stream->GetPosition() < static_cast<int64_t>(file.size())) {
        CMkvEbmlVariable id, size;
        ASSERT_GT(id.Read(stream), 0);
        ASSERT_GT(size.Read(stream), 0);
        RObject<CMkvObject> leaf(CMkvObject::Create(id, size, stream->GetPosition()));
        ASSERT_NE(leaf, nullptr);
        ASSERT_GE(leaf->Read(stream, nullptr), 0);
        leaves.push_back(leaf);
    }
    ASSERT_EQ(leaves.size(), 4u);
    auto* seekId = dynamic_cast<CMkvBinary*>(leaves[0].ObjectPointer());
    EXPECT_EQ(seekId->GetUnsignedValue(), 0x1549A966u);
    auto* codecPrivate = dynamic_cast<CMkvBinary*>(leaves[1].ObjectPointer());
    {
        MkvTest::MkvLog log;
        EXPECT_EQ(codecPrivate->GetData(), nullptr) << "loaded only when asked";
        EXPECT_EQ(log.Count("CALL ReadData"), 1);
    }
    EXPECT_EQ(codecPrivate->ReadData(stream), 3);
    RObject<CByteArray> loaded(codecPrivate->GetData());
    EXPECT_TRUE(loaded->Equals(Bytes{7, 8, 9}.data(), 3));
    EXPECT_STREQ(dynamic_cast<CMkvString*>(leaves[2].ObjectPointer())->GetValue(), "A_X");
    EXPECT_FLOAT_EQ(dynamic_cast<CMkvFloat*>(leaves[3].ObjectPointer())->GetSingleValue(), 48000.0f);

    // A string claiming more than the file holds is refused, not allocated.
    RObject<CMemoryStream> shortStream(MkvTest::StreamOf(Bytes{'a', 'b'}));
    RObject<CMkvString> huge(
        new CMkvString(CMkvEbmlVariable(0x86), CMkvEbmlVariable(uint64_t{1} << 40, 8), 0));
    EXPECT_EQ(huge->Read(shortStream, nullptr), RESULT_END_OF_STREAM);
}

// Floats and dates as they stand in files: the data size decides how they read.
TEST(MkvLeaves, FloatsAndDatesAsRead) {
    const struct {
        Bytes bytes; // ID, size and data
        double value;
        int result;
        int64_t consumed;
        bool sizeMessage;
    } floats[] = {
        {{0xB5, 0x84, 0x47, 0x3B, 0x80, 0x00}, 48000.0, 4, 6, false},
        {{0xB5, 0x88, 0x40, 0xE7, 0x70, 0x00, 0, 0, 0, 0}, 48000.0, 8, 10, false},
        {{0x44, 0x89, 0x88, 0xBF, 0xF8, 0, 0, 0, 0, 0, 0}, -1.5, 8, 11, false},
        {{0xB5, 0x80}, 0.0, 8, 2, true},
        // A size other than 4 or 8 reads as 0 and moves past its data.
        {{0xB5, 0x85, 1, 2, 3, 4, 5}, 0.0, 5, 7, true},
        {{0xB5, 0x8A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.0, 0, 12, true},
    };
    for (const auto& c : floats) {
        RObject<CMemoryStream> stream(MkvTest::StreamOf(c.bytes));
        CMkvEbmlVariable id, size;
        id.Read(stream);
        size.Read(stream);
        MkvTest::MkvLog log;
        RObject<CMkvObject> leaf(CMkvObject::Create(id, size, stream->GetPosition()));
        auto* number = dynamic_cast<CMkvFloat*>(leaf.ObjectPointer());
        ASSERT_NE(number, nullptr);
        if (c.bytes.size() > 2) {
            EXPECT_EQ(number->Read(stream, nullptr), c.result);
        }
        EXPECT_EQ(stream->GetPosition(), c.consumed);
        EXPECT_EQ(number->GetDoubleValue(), c.value);
        EXPECT_EQ(log.Count("MUST HAVE LENGTH 4 OR 8"), c.sizeMessage ? 1 : 0);
    }

    // DateUTC is a signed count of nanoseconds from 2001, before it negative.
    const struct {
        Bytes data;
        int64_t value;
    } dates[] = {
        {{0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11}, 0x0A0B0C0D0E0F1011LL},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x38}, -200},
        {{0x80, 0, 0, 0, 0, 0, 0, 0}, INT64_MIN},
    };
    for (const auto& c : dates) {
        Bytes bytes = {0x44, 0x61, 0x88};
        bytes.insert(bytes.end(), c.data.begin(), c.data.end());
        RObject<CMemoryStream> stream(MkvTest::StreamOf(bytes));
        CMkvEbmlVariable id, size;
        id.Read(stream);
        size.Read(stream);
        RObject<CMkvObject> leaf(CMkvObject::Create(id, size, stream->GetPosition()));
        auto* date = dynamic_cast<CMkvSigned*>(leaf.ObjectPointer());
        ASSERT_NE(date, nullptr);
        EXPECT_EQ(date->Read(stream, nullptr), 0);
        EXPECT_EQ(date->GetValue(), c.value);
        RObject<CMkvSigned> again(new CMkvSigned(0x4461));
        again->SetValue(c.value);
        if (c.value == 0x0A0B0C0D0E0F1011LL || c.value == INT64_MIN) {
            EXPECT_EQ(Written(again), bytes);
        }
    }
}

TEST(MkvElement, SizingWritingAndRewriting) {
    RObject<CMkvCuePoint> empty(new CMkvCuePoint());
    EXPECT_EQ(Written(empty), (Bytes{0xBB})) << "not sized yet";
    empty->UpdateLength();
    EXPECT_EQ(Written(empty), (Bytes{0xBB, 0x80}));

    RObject<CMkvCuePoint> point(new CMkvCuePoint());
    RObject<CMkvUnsigned> time(new CMkvUnsigned(0xB3));
    time->SetValue(0x1234); // 4 bytes in all
    RObject<CMkvString> text(new CMkvString(0x4282));
    text->SetValue("webm"); // 7 bytes
    point->AddItem(time);
    point->AddItem(text);
    point->UpdateLength();
    EXPECT_EQ(point->GetLength(), 11);
    const Bytes first = Written(point);
    ASSERT_GE(first.size(), 2u);
    EXPECT_EQ(first[1], 0x8B);

    RObject<CMemoryStream> stream(new CMemoryStream());
    stream->Write(Bytes{9, 9, 9}.data(), 3);
    ASSERT_GE(point->Write(stream), 0);
    EXPECT_EQ(point->GetPosition(), 5);
    EXPECT_EQ(point->GetHeaderPosition(), 3);
    EXPECT_EQ(point->GetLengthPosition(), 4);
    const int64_t end = stream->GetPosition();
    time->SetValue(0x4321);
    ASSERT_GE(point->Rewrite(stream), 0);
    EXPECT_EQ(stream->GetPosition(), end) << "the same bytes in the same place";
    EXPECT_EQ(stream->GetData()[5 + 2], 0x43);
    EXPECT_EQ(stream->GetLength(), end);

    RObject<CMkvObject> found(point->GetItem(0x4282));
    EXPECT_EQ(found.ObjectPointer(), static_cast<CMkvObject*>(text.ObjectPointer()));
    EXPECT_EQ(point->GetItem(0x86), nullptr);
    RObject<CList<CMkvObject>> none(point->GetItems(0x86));
    EXPECT_EQ(none->GetCount(), 0);
}

struct ReadCase {
    const char* name;
    Bytes data;   // the master's data (its size is data.size() unless sizeOverride)
    int64_t size; // -1: unknown size; 0: data.size()
    Bytes after;  // bytes that follow the master in the stream
    int result;
    int children;
    int64_t endPosition;
    const char* message;
};

TEST(MkvElement, ReadingRecoversFromDamage) {
    const ReadCase cases[] = {
        {"child overrunning its parent",
         {0xD7, 0x94, 1, 2, 3, 4, 5, 6, 7, 8},
         0,
         {0xAA, 0xBB},
         0,
         0,
         10,
         "Child element is damaged. Skipping current element."},
        {"unknown child skipped", {0x55, 0xB0, 0x83, 1, 2, 3, 0xD7, 0x81, 0x05}, 0, {}, 0, 1, 9, nullptr},
        {"five-byte ID stepped over",
         {0x08, 0xD7, 0x81, 0x05},
         0,
         {0, 0, 0, 0},
         0,
         1,
         4,
         "Invalid Mkv header - Might be OK."},
        {"unknown size reads to the end",
         {0xD7, 0x81, 0x05, 0xD7, 0x81, 0x06},
         -1,
         {},
         RESULT_END_OF_STREAM,
         2,
         6,
         nullptr},
        {"empty", {}, 0, {0xD7}, 0, 0, 0, nullptr},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = c.data;
        bytes.insert(bytes.end(), c.after.begin(), c.after.end());
        RObject<CMemoryStream> stream(MkvTest::StreamOf(bytes));
        const CMkvEbmlVariable size =
            c.size < 0 ? CMkvEbmlVariable(~0ULL, 8) : CMkvEbmlVariable(c.data.size(), 1);
        RObject<CMkvTrackEntry> master(new CMkvTrackEntry(CMkvEbmlVariable(0xAE), size, 0));
        MkvTest::MkvLog log;
        EXPECT_EQ(master->Read(stream, nullptr), c.result);
        EXPECT_EQ(master->GetChildren()->GetCount(), c.children);
        EXPECT_EQ(stream->GetPosition(), c.endPosition);
        if (c.message != nullptr) {
            EXPECT_EQ(log.Count(c.message), 1) << log.Text();
        }
    }
    // A master of unknown size inside a parent fails the parent with it.
    const Bytes nested = {0xAE, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xD7, 0x81, 0x01};
    RObject<CMemoryStream> stream(MkvTest::StreamOf(nested));
    RObject<CMkvTracks> tracks(new CMkvTracks(CMkvEbmlVariable(0x1654AE6B), CMkvEbmlVariable(12, 1), 0));
    EXPECT_EQ(tracks->Read(stream, nullptr), RESULT_END_OF_STREAM);
    EXPECT_EQ(tracks->GetChildren()->GetCount(), 0);
}

TEST(MkvEbml, HeaderBytesForBothModes) {
    RObject<CMkvWriterProperties> properties(new CMkvWriterProperties());
    properties->SetMode(CMkvWriterProperties::WebM);
    RObject<CMkvEbml> webm(CMkvEbml::Create(properties));
    const Bytes webmBytes = {0x1A, 0x45, 0xDF, 0xA3, 0x9F, 0x42, 0x86, 0x81, 0x01, 0x42, 0xF7, 0x81,
                             0x01, 0x42, 0xF2, 0x81, 0x04, 0x42, 0xF3, 0x81, 0x08, 0x42, 0x82, 0x84,
                             0x77, 0x65, 0x62, 0x6D, 0x42, 0x87, 0x81, 0x02, 0x42, 0x85, 0x81, 0x02};
    EXPECT_EQ(Written(webm), webmBytes);

    properties->SetMode(CMkvWriterProperties::Matroska);
    RObject<CMkvEbml> matroska(CMkvEbml::Create(properties));
    const Bytes matroskaBytes = Written(matroska);
    ASSERT_EQ(matroskaBytes.size(), 40u);
    EXPECT_EQ(matroskaBytes[4], 0xA3);
    EXPECT_EQ(std::string(matroskaBytes.begin() + 24, matroskaBytes.begin() + 32), "matroska");

    // Read back, the header answers its fields.
    const MkvTest::ParsedFile parsed = MkvTest::Parse(matroskaBytes);
    ASSERT_NE(parsed.ebml, nullptr);
    RObject<CMkvString> docType(parsed.ebml->GetDocType());
    ASSERT_NE(docType, nullptr);
    EXPECT_STREQ(docType->GetValue(), "matroska");
    RObject<CMkvUnsigned> maxSize(parsed.ebml->GetEbmlMaxSizeLength());
    EXPECT_EQ(maxSize->GetValue(), 8u);

    // The newer DocType wins; the list keeps both.
    RObject<CMkvString> second(new CMkvString(0x4282));
    second->SetValue("webm");
    parsed.ebml->AddItem(second);
    RObject<CMkvString> latest(parsed.ebml->GetDocType());
    EXPECT_STREQ(latest->GetValue(), "webm");
    RObject<CList<CMkvObject>> both(parsed.ebml->GetItems(0x4282));
    EXPECT_EQ(both->GetCount(), 2);

    MkvTest::MkvLog log;
    properties->SetMode(0);
    RObject<CMkvEbml> unknown(CMkvEbml::Create(properties));
    EXPECT_EQ(log.Count("Unknown Mode \n"), 1);
}

} // namespace MkvElementsTest
