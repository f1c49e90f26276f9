#include "CArray.h"
#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "CValue.h"
#include "CValueList.h"
#include "Media/Mxf/CMxfIndexTableSegment.h"
#include "Media/Mxf/CMxfMetadataItem.h"
#include "Media/Mxf/CMxfMetadataSet.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/MxfLabels.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Contents(CMemoryStream& stream) {
    return Bytes(stream.GetData(), stream.GetData() + stream.GetLength());
}

Bytes KeyBytes(const MxfUL& key) {
    return Bytes(key.GetBytes(), key.GetBytes() + 16);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes WrittenItem(CMxfMetadataItem* item) {
    CMemoryStream stream;
    CBinaryWriter writer(&stream, CBinary::BigEndian);
    EXPECT_GE(item->Write(&writer), 0);
    return Contents(stream);
}

// Reads an item from its value bytes with the given local length; answers
// the result and how many bytes the read took.
struct ItemRead {
    int result;
    int64_t consumed;
};
ItemRead ReadItem(CMxfMetadataItem* item, Bytes value, uint16_t length) {
    CMemoryStream stream(static_cast<int>(value.size()), value.data());
    CBinaryReader reader(&stream, CBinary::BigEndian);
    const int result = item->Read(&reader, length);
    return {result, stream.GetPosition()};
}

// A plain local set of the base class, as an unknown set's reader would hold it.
class PlainSet : public CMxfMetadataSet {
public:
    PlainSet() : CMxfMetadataSet(0x74657374, MXF_PREFACE_METADATA_SET) {}
};

int ReadSetValue(CMxfGroup* set, const Bytes& value) {
    CByteArray* array = new CByteArray(value.data(), static_cast<int>(value.size()));
    const int result = set->ReadValue(array);
    array->Release();
    return result;
}

Bytes WrittenObject(CMxfObject* object) {
    CMemoryStream stream;
    EXPECT_GE(object->Write(&stream), 0);
    return Contents(stream);
}

TEST(MxfItems, StringsAreSixteenBitUnitsWithATerminatorOrNothing) {
    RObject<CMxfStringItem> item(new CMxfStringItem(0x3C01));
    EXPECT_EQ(WrittenItem(item), (Bytes{0x3C, 0x01, 0, 0}));
    item->SetValue("");
    EXPECT_EQ(WrittenItem(item), (Bytes{0x3C, 0x01, 0, 2, 0, 0}));
    item->SetValue("AB");
    EXPECT_EQ(WrittenItem(item), (Bytes{0x3C, 0x01, 0, 6, 0, 0x41, 0, 0x42, 0, 0}));

    RObject<CMxfStringItem> read(new CMxfStringItem(0x3C01));
    EXPECT_EQ(ReadItem(read, {0xAC, 0x00, 0x00, 0x41, 0, 0}, 6).result, 0);
    RObject<CString> text(read->GetValue());
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->GetLength(), 2);
    EXPECT_EQ(static_cast<uint32_t>(text->GetWChars()[0]), 0xAC00u);
    EXPECT_EQ(static_cast<uint32_t>(text->GetWChars()[1]), 0x41u);
}

TEST(MxfItems, AHangulUnitReadsAsItsCharacterAndIsWrittenAgain) {
    RObject<CMxfStringItem> read(new CMxfStringItem(0x4402));
    const ItemRead r = ReadItem(read, {0xAC, 0x00, 0x00, 0x00, 0x99}, 5);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.consumed, 4); // an odd length leaves its last byte
    RObject<CString> text(read->GetValue());
    ASSERT_EQ(text->GetLength(), 1);
    EXPECT_EQ(static_cast<uint32_t>(text->GetWChars()[0]), 0xAC00u);
    EXPECT_EQ(WrittenItem(read), (Bytes{0x44, 0x02, 0, 4, 0xAC, 0x00, 0, 0}));
}

TEST(MxfItems, FixedLengthLabelsAndVersionsCheckTheirLocalLength) {
    RObject<CMxfULItem> ul(new CMxfULItem(0x3B09));
    ItemRead r = ReadItem(ul, Bytes(16, 0x11), 0);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.consumed, 0);
    EXPECT_EQ(ul->GetValue(), MXF_ZERO_UL);
    EXPECT_EQ(ReadItem(ul, Bytes(16, 0x11), 15).result, RESULT_ERROR);
    r = ReadItem(ul, KeyBytes(MXF_OPERATIONAL_PATTERN_1A_MULTITRACK), 16);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(ul->GetValue(), MXF_OPERATIONAL_PATTERN_1A_MULTITRACK);
    RObject<CMxfUUIDItem> uuid(new CMxfUUIDItem(0x3C0A));
    EXPECT_EQ(ReadItem(uuid, Bytes(20, 1), 20).result, RESULT_ERROR);

    RObject<CMxfVersionItem> version(new CMxfVersionItem(0x3C07));
    r = ReadItem(version, Bytes(12, 1), 12);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.consumed, 12);
    EXPECT_EQ(version->GetValue().major, 0);
    EXPECT_EQ(ReadItem(version, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5}, 10).result, 0);
    EXPECT_EQ(version->GetValue().release, 5);

    RObject<CMxfBooleanItem> flag(new CMxfBooleanItem(0x3D02));
    EXPECT_EQ(ReadItem(flag, {0x02}, 1).result, 0);
    EXPECT_TRUE(flag->GetValue());
    EXPECT_EQ(WrittenItem(flag), (Bytes{0x3D, 0x02, 0, 1, 1}));
}

TEST(MxfItems, ArraysAndBatchesCheckTheirElementSizes) {
    RObject<CMxfByteArrayItem> bytes(new CMxfByteArrayItem(0x1));
    ItemRead r = ReadItem(bytes, {0, 0, 0, 0, 0, 0, 0, 7}, 8);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.consumed, 8);
    RObject<CMxfTimecodeArrayItem> timecodes(new CMxfTimecodeArrayItem(0x2));
    EXPECT_EQ(ReadItem(timecodes, {0, 0, 0, 0, 0, 0, 0, 7}, 8).result, RESULT_ERROR);
    RObject<CMxfInt32ArrayItem> ints(new CMxfInt32ArrayItem(0x3));
    EXPECT_EQ(ReadItem(ints, {0, 0, 0, 1, 0, 0, 0, 2, 0, 0}, 10).result, RESULT_ERROR);
    EXPECT_EQ(ReadItem(ints, {0, 0, 0, 2, 0, 0, 0, 4, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 9}, 16).result, 0);
    EXPECT_EQ(ints->Get(0), -2);
    EXPECT_EQ(ints->Get(1), 9);
    EXPECT_EQ(ints->Get(2), 0);
    // A count beyond the bytes stops at their end.
    RObject<CMxfInt32ArrayItem> cut(new CMxfInt32ArrayItem(0x3));
    EXPECT_EQ(ReadItem(cut, {0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 4, 0, 0, 0, 1}, 12).result,
              RESULT_END_OF_STREAM);

    const Bytes three =
        Concat({{0, 0, 0, 3, 0, 0, 0, 16}, KeyBytes(MXF_PRIMER), KeyBytes(MXF_RANDOM_INDEX), {0xEE}});
    RObject<CMxfULBatchItem> batch(new CMxfULBatchItem(0x3B0A));
    r = ReadItem(batch, three, 40);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.consumed, 40);
    EXPECT_EQ(batch->GetCount(), 2);
    EXPECT_EQ(batch->Get(1), MXF_RANDOM_INDEX);
    EXPECT_EQ(batch->Get(2), MXF_ZERO_UL);
    Bytes one = three;
    one[3] = 1;
    RObject<CMxfULBatchItem> single(new CMxfULBatchItem(0x3B0A));
    r = ReadItem(single, one, 40);
    EXPECT_EQ(r.consumed, 40);
    EXPECT_EQ(single->GetCount(), 1);
    Bytes wrongSize = three;
    wrongSize[7] = 15;
    EXPECT_EQ(ReadItem(single, wrongSize, 40).result, RESULT_ERROR);
    // A batch shorter than its own count and size ends at its local length.
    RObject<CMxfUUIDBatchItem> stub(new CMxfUUIDBatchItem(0x1901));
    r = ReadItem(stub, three, 4);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.consumed, 4);
    EXPECT_EQ(stub->GetCount(), 0);
}

TEST(MxfItems, ValuesBeyondTheSixteenBitLengthAreNotWritten) {
    RObject<CMxfUUIDBatchItem> batch(new CMxfUUIDBatchItem(0x1901));
    for (int i = 0; i < 4095; ++i)
        batch->Add(MxfUUID());
    EXPECT_EQ(WrittenItem(batch).size(), 4u + 8 + 16 * 4095);
    batch->Add(MxfUUID());
    CMemoryStream stream;
    CBinaryWriter writer(&stream, CBinary::BigEndian);
    EXPECT_EQ(batch->Write(&writer), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(stream.GetLength(), 0);

    RObject<PlainSet> set(new PlainSet());
    set->AddItem(batch);
    CMemoryStream out;
    EXPECT_EQ(set->Write(&out), RESULT_ARGUMENT_OUT_OF_RANGE);

    RObject<CMxfStringItem> text(new CMxfStringItem(0x4402));
    text->SetValue(std::string(40000, 'x').c_str());
    CMemoryStream strings;
    CBinaryWriter stringWriter(&strings, CBinary::BigEndian);
    EXPECT_EQ(text->Write(&stringWriter), RESULT_ARGUMENT_OUT_OF_RANGE);
}

TEST(MxfItems, EveryKindOfItemIsWrittenBigEndianFieldByField) {
    const MxfUL label(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x02, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x04,
                      0x60, 0x01);
    const MxfUUID uuid(0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87, 0x78, 0x69, 0x5A, 0x4B, 0x3C, 0x2D,
                       0x1E, 0x0F);
    const Bytes labelBytes = KeyBytes(label);
    const Bytes uuidBytes(uuid.GetBytes(), uuid.GetBytes() + 16);
    MxfTimestamp stamp(2026, 12, 31, 23, 59, 58);
    stamp.quarterMilliseconds = 250;
    MxfUMID umid;
    umid.Set(label, uuid);
    MxfVersion version;
    version.major = 1;
    version.minor = 0x0203;
    version.patch = 0xFFFE;
    version.build = 4;
    version.release = 0x8005;

    // Strings and arrays on both sides of the size a single write takes.
    auto text = [](int units) {
        RObject<CMxfStringItem> item(new CMxfStringItem(0x4402));
        item->SetValue(std::string(static_cast<size_t>(units), 'q').c_str());
        return item;
    };
    auto textBytes = [](int units) {
        const int size = 2 * units + 2;
        Bytes b = {0x44, 0x02, static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)};
        for (int i = 0; i < units; ++i)
            b.insert(b.end(), {0, 'q'});
        b.insert(b.end(), {0, 0});
        return b;
    };
    auto batch = [&](int count) {
        RObject<CMxfUUIDBatchItem> item(new CMxfUUIDBatchItem(0x1901));
        for (int i = 0; i < count; ++i)
            item->Add(uuid);
        return item;
    };
    auto batchBytes = [&](int count) {
        const int size = 8 + 16 * count;
        Bytes b = {0x19,
                   0x01,
                   static_cast<unsigned char>(size >> 8),
                   static_cast<unsigned char>(size),
                   0,
                   0,
                   0,
                   static_cast<unsigned char>(count),
                   0,
                   0,
                   0,
                   16};
        for (int i = 0; i < count; ++i)
            b.insert(b.end(), uuidBytes.begin(), uuidBytes.end());
        return b;
    };
    RObject<CMxfInt32ArrayItem> numbers(new CMxfInt32ArrayItem(0x3F0B));
    for (int v : {-2, 0x01020304})
        numbers->Add(v);
    RObject<CMxfByteArrayItem> bytes(new CMxfByteArrayItem(0x3F0C));
    for (unsigned char v : {0x00, 0x7F, 0xFE})
        bytes->Add(v);

    const struct {
        const char* name;
        RObject<CMxfMetadataItem> item;
        Bytes expected;
    } cases[] = {
        {"boolean", new CMxfBooleanItem(0x3D02, true), {0x3D, 0x02, 0, 1, 1}},
        {"byte", new CMxfByteItem(0x3301, 0xAB), {0x33, 0x01, 0, 1, 0xAB}},
        {"int16", new CMxfInt16Item(0x1111, -2), {0x11, 0x11, 0, 2, 0xFF, 0xFE}},
        {"uint16", new CMxfUInt16Item(0x2222, 0x1234), {0x22, 0x22, 0, 2, 0x12, 0x34}},
        {"int32", new CMxfInt32Item(0x3333, -3), {0x33, 0x33, 0, 4, 0xFF, 0xFF, 0xFF, 0xFD}},
        {"uint32", new CMxfUInt32Item(0x4444, 0x89ABCDEFu), {0x44, 0x44, 0, 4, 0x89, 0xAB, 0xCD, 0xEF}},
        {"int64",
         new CMxfInt64Item(0x5555, -0x0102030405060708LL),
         {0x55, 0x55, 0, 8, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0xF8, 0xF8}},
        {"timestamp",
         new CMxfTimestampItem(0x6666, stamp),
         {0x66, 0x66, 0, 8, 0x07, 0xEA, 12, 31, 23, 59, 58, 250}},
        {"rational",
         new CMxfRationalItem(0x7777, MxfRational(30000, -1001)),
         {0x77, 0x77, 0, 8, 0x00, 0x00, 0x75, 0x30, 0xFF, 0xFF, 0xFC, 0x17}},
        {"label",
         [&] {
             RObject<CMxfULItem> item(new CMxfULItem(0x0201));
             item->SetValue(label);
             return RObject<CMxfMetadataItem>(item);
         }(),
         Concat({{0x02, 0x01, 0, 16}, labelBytes})},
        {"uuid", new CMxfUUIDItem(0x3C0A, uuid), Concat({{0x3C, 0x0A, 0, 16}, uuidBytes})},
        {"umid",
         [&] {
             RObject<CMxfUMIDItem> item(new CMxfUMIDItem(0x4401));
             item->SetValue(umid);
             return RObject<CMxfMetadataItem>(item);
         }(),
         Concat({{0x44, 0x01, 0, 32}, labelBytes, uuidBytes})},
        {"version",
         [&] {
             RObject<CMxfVersionItem> item(new CMxfVersionItem(0x3C03));
             item->SetValue(version);
             return RObject<CMxfMetadataItem>(item);
         }(),
         {0x3C, 0x03, 0, 10, 0, 1, 0x02, 0x03, 0xFF, 0xFE, 0, 4, 0x80, 0x05}},
        {"int32 array", numbers, {0x3F, 0x0B, 0,    16,   0,    0,    0, 2, 0, 0,
                                  0,    4,    0xFF, 0xFF, 0xFF, 0xFE, 1, 2, 3, 4}},
        {"byte array", bytes, {0x3F, 0x0C, 0, 11, 0, 0, 0, 3, 0, 0, 0, 1, 0x00, 0x7F, 0xFE}},
        {"empty batch", batch(0), batchBytes(0)},
        {"batch of 15", batch(15), batchBytes(15)},
        {"batch of 16", batch(16), batchBytes(16)},
        {"empty string", text(0), textBytes(0)},
        {"string of 125", text(125), textBytes(125)},
        {"string of 126", text(126), textBytes(126)},
        {"no string", new CMxfStringItem(0x4402), {0x44, 0x02, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WrittenItem(c.item), c.expected) << c.name;
        // A stream that takes fewer bytes than the item has refuses it.
        Bytes room(c.expected.size() - 1);
        CMemoryStream cut(static_cast<int>(room.size()), room.data());
        CBinaryWriter writer(&cut, CBinary::BigEndian);
        EXPECT_LT(c.item->Write(&writer), 0) << c.name;
    }
}

TEST(MxfMetadataSet, UnknownTagsBecomeDarkItemsWrittenBackUnchanged) {
    const Bytes value = Concat({{0x3C, 0x0A, 0, 0x10}, Bytes(16, 0x5A), {0x12, 0x34, 0, 2, 0xAB, 0xCD}});
    RObject<PlainSet> set(new PlainSet());
    ASSERT_EQ(ReadSetValue(set, value), 0);
    EXPECT_EQ(set->GetLength(), 26);
    EXPECT_EQ(set->GetInstance(), MxfUUID(0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A,
                                          0x5A, 0x5A, 0x5A, 0x5A, 0x5A));
    CByteArray* dark = nullptr;
    ASSERT_EQ(set->GetDarkItemValue(0x1234, dark), 0);
    EXPECT_EQ(Bytes(dark->GetData(), dark->GetData() + dark->GetLength()), (Bytes{0xAB, 0xCD}));
    dark->Release();
    unsigned int number = 77;
    EXPECT_EQ(set->GetUInt32ItemValue(0x1234, number), RESULT_TYPE_MISMATCH);
    EXPECT_EQ(set->GetUInt32ItemValue(0x4321, number), 1);
    EXPECT_EQ(number, 77u);
    EXPECT_EQ(set->SetUInt32ItemValue(0x1234, 5), RESULT_TYPE_MISMATCH);
    EXPECT_EQ(WrittenObject(set), Concat({KeyBytes(MXF_PREFACE_METADATA_SET), {0x83, 0, 0, 26}, value}));

    RObject<PlainSet> empty(new PlainSet());
    EXPECT_EQ(ReadSetValue(empty, {}), 0);
    EXPECT_EQ(empty->GetLength(), 0);
    EXPECT_EQ(empty->GetInstance(), MxfUUID());
    // An item cut short fails the set; the items before it stay.
    RObject<PlainSet> cut(new PlainSet());
    EXPECT_EQ(ReadSetValue(cut, Concat({{0x3C, 0x0A, 0, 0x10}, Bytes(16, 1), {0x3C, 0x0A, 0, 0x10, 1, 2}})),
              RESULT_END_OF_STREAM);
    EXPECT_EQ(cut->GetLength(), 20);
}

TEST(MxfMetadataSet, SettersAppendOnceAndAnInitializedSetHoldsItsInstance) {
    RObject<PlainSet> set(new PlainSet());
    ASSERT_EQ(set->Initialize(), 0);
    EXPECT_EQ(set->GetLength(), 20);
    const Bytes written = WrittenObject(set);
    ASSERT_EQ(written.size(), 40u);
    EXPECT_EQ(Bytes(written.begin() + 20, written.begin() + 24), (Bytes{0x3C, 0x0A, 0, 0x10}));
    EXPECT_NE(set->GetInstance(), MxfUUID());

    EXPECT_EQ(set->SetUInt16ItemValue(0x3D0A, 4), 0);
    EXPECT_EQ(set->SetUInt16ItemValue(0x3D0A, 6), 0);
    EXPECT_EQ(set->GetLength(), 26);
    unsigned short value = 0;
    EXPECT_EQ(set->GetUInt16ItemValue(0x3D0A, value), 0);
    EXPECT_EQ(value, 6);
    MxfUUID uuid;
    EXPECT_EQ(set->GetUUIDBatchItemValue(0x1901, -1, uuid), RESULT_NULL_POINTER);
    EXPECT_EQ(set->AddUUIDBatchItemValue(0x1901, set->GetInstance()), 0);
    EXPECT_EQ(set->GetUUIDBatchItemValue(0x1901, -1, uuid), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(set->GetUUIDBatchItemValue(0x1901, 0, uuid), 0);
    EXPECT_EQ(uuid, set->GetInstance());
    EXPECT_EQ(set->SetStringItemValue(0x3C01, "Halvane"), 0);
    RObject<CString> name;
    EXPECT_EQ(set->GetStringItemValue(0x3C01, name), 0);
    EXPECT_STREQ(name->GetChars(), "Halvane");

    // The whole set reads back through a header list to the same bytes.
    Bytes bytes = WrittenObject(set);
    RObject<PlainSet> back(new PlainSet());
    ASSERT_EQ(ReadSetValue(back, Bytes(bytes.begin() + 20, bytes.end())), 0);
    EXPECT_EQ(back->GetInstance(), set->GetInstance());
    EXPECT_EQ(WrittenObject(back), bytes);
}

TEST(MxfIndexTable, AnInitializedSegmentWritesItsItemsInOrder) {
    RObject<CMxfIndexTableSegment> segment(new CMxfIndexTableSegment());
    ASSERT_EQ(segment->Initialize(), 0);
    EXPECT_TRUE(segment->IsType(CMxfMetadataSet::kFamilyType));
    segment->SetEditRate(MxfRational(25, 1));
    segment->SetDuration(3);
    segment->SetIndexStream(2);
    segment->SetBodyStream(1);
    segment->SetSliceCount(1);
    EXPECT_EQ(segment->AddDeltaEntry({0, 0, 0}), 0);
    EXPECT_EQ(segment->AddDeltaEntry({-1, 1, 4}), 0);
    RObject<CMxfIndexEntryArrayItem> array;
    ASSERT_EQ(segment->GetIndexEntryArray(array), 0);
    ASSERT_EQ(array->SetSliceCount(1), 0);
    EXPECT_EQ(array->GetSizeOfIndexEntry(), 15);
    for (int i = 0; i < 3; ++i) {
        MxfIndexEntry entry;
        entry.TemporalOffset = static_cast<int8_t>(i - 1);
        entry.KeyFrameOffset = static_cast<int8_t>(-i);
        entry.Flags = i == 0 ? 0xC0 : 0x22;
        entry.StreamOffset = 1000 * i;
        entry.SliceOffset[0] = 100 + i;
        EXPECT_EQ(array->AddEntry(entry), 0);
    }
    const Bytes bytes = WrittenObject(segment);
    // Instance UID, then rate, start, duration, byte count, index SID, body SID, slices, delta and index
    // arrays.
    const std::vector<uint16_t> order = {0x3C0A, 0x3F0B, 0x3F0C, 0x3F0D, 0x3F05,
                                         0x3F06, 0x3F07, 0x3F08, 0x3F09, 0x3F0A};
    size_t at = 20;
    for (uint16_t tag : order) {
        ASSERT_LT(at + 4, bytes.size());
        EXPECT_EQ((bytes[at] << 8) | bytes[at + 1], tag);
        at += 4 + static_cast<size_t>((bytes[at + 2] << 8) | bytes[at + 3]);
    }
    EXPECT_EQ(at, bytes.size());
    // The index entries: 15 bytes each after count and size.
    const Bytes last(bytes.end() - 15, bytes.end());
    EXPECT_EQ(last, (Bytes{0x01, 0xFE, 0x22, 0, 0, 0, 0, 0, 0, 0x07, 0xD0, 0, 0, 0, 102}));

    RObject<CMxfObjectList> list(new CMxfObjectList());
    Bytes copy(bytes);
    CMemoryStream stream(static_cast<int>(copy.size()), copy.data());
    ASSERT_EQ(list->Read(&stream), 0);
    RObject<CMxfIndexTableSegment> back(static_cast<CMxfIndexTableSegment*>(list->Get(0)));
    ASSERT_EQ(back->GetType(), CMxfIndexTableSegment::kType);
    int count = 0;
    EXPECT_EQ(back->GetIndexEntryCount(count), 0);
    EXPECT_EQ(count, 3);
    MxfIndexEntry entry;
    EXPECT_EQ(back->GetIndexEntryValue(2, entry), 0);
    EXPECT_EQ(entry.StreamOffset, 2000);
    EXPECT_EQ(entry.SliceOffset[0], 102u);
    EXPECT_EQ(entry.ReorderOffset, -128);
    EXPECT_EQ(back->GetIndexEntryValue(3, entry), RESULT_ARGUMENT_OUT_OF_RANGE);
    MxfDeltaEntry delta;
    EXPECT_EQ(back->GetDeltaEntryValue(1, delta), 0);
    EXPECT_EQ(delta.PosTableIndex, -1);
    EXPECT_EQ(delta.ElementDelta, 4u);
    EXPECT_EQ(back->GetDeltaEntryValue(-1, delta), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(WrittenObject(back), bytes);
    bool answer = true;
    EXPECT_EQ(back->IsReordered(answer), 0);
    EXPECT_FALSE(answer);
}

TEST(MxfIndexTable, EntriesReadWholeAgreeWithEntriesReadOneByOne) {
    // Written big-endian, the array is decoded from one read of its bytes;
    // little-endian, a field at a time: both give back every field.
    RObject<CMxfIndexEntryArrayItem> item(new CMxfIndexEntryArrayItem(0x3F0A, 2, 2));
    for (int i = 0; i < 40; ++i) {
        MxfIndexEntry entry;
        entry.TemporalOffset = static_cast<int8_t>(i * 7 - 128);
        entry.KeyFrameOffset = static_cast<int8_t>(-i);
        entry.Flags = static_cast<uint8_t>(0xFF - i * 5);
        entry.StreamOffset = (int64_t{0x7123456789} << 16) + i * 977;
        entry.SliceOffset[0] = 0xFEDCBA98u - static_cast<uint32_t>(i);
        entry.SliceOffset[1] = static_cast<uint32_t>(i) << 24 | 0x123456u;
        entry.PosTable[0] = MxfRational(-i * 1000, 1001);
        entry.PosTable[1] = MxfRational(i, -7 - i);
        ASSERT_EQ(item->AddEntry(entry), 0);
    }
    for (CBinary::ByteOrder order : {CBinary::BigEndian, CBinary::LittleEndian}) {
        RObject<CMemoryStream> memory(new CMemoryStream());
        {
            CBinaryWriter writer(memory, order);
            ASSERT_EQ(item->Write(&writer), 0);
        }
        ASSERT_EQ(memory->GetLength(), 4 + 8 + 40 * (11 + 8 + 16));
        ASSERT_EQ(memory->Seek(4, CStream::Begin), 0);
        CBinaryReader reader(memory, order);
        RObject<CMxfIndexEntryArrayItem> back(new CMxfIndexEntryArrayItem(0x3F0A, 2, 2));
        ASSERT_EQ(back->Read(&reader, static_cast<uint16_t>(memory->GetLength() - 4)), 0) << order;
        EXPECT_EQ(reader.GetPosition(), memory->GetLength()) << order;
        ASSERT_EQ(back->GetCount(), 40) << order;
        for (int i = 0; i < 40; ++i) {
            const MxfIndexEntry& a = item->Get(i);
            const MxfIndexEntry& b = back->Get(i);
            EXPECT_EQ(b.ReorderOffset, MxfIndexEntry::kNotReordered);
            EXPECT_EQ(b.TemporalOffset, a.TemporalOffset) << order << " " << i;
            EXPECT_EQ(b.KeyFrameOffset, a.KeyFrameOffset) << order << " " << i;
            EXPECT_EQ(b.Flags, a.Flags) << order << " " << i;
            EXPECT_EQ(b.StreamOffset, a.StreamOffset) << order << " " << i;
            for (int s = 0; s < 2; ++s)
                EXPECT_EQ(b.SliceOffset[s], a.SliceOffset[s]) << order << " " << i;
            for (int p = 0; p < 2; ++p) {
                EXPECT_EQ(b.PosTable[p].numerator, a.PosTable[p].numerator) << order << " " << i;
                EXPECT_EQ(b.PosTable[p].denominator, a.PosTable[p].denominator) << order << " " << i;
            }
        }
    }
    // Entries cut short are refused as before.
    RObject<CMemoryStream> cut(new CMemoryStream());
    {
        CBinaryWriter writer(cut, CBinary::BigEndian);
        ASSERT_EQ(item->Write(&writer), 0);
    }
    RObject<CMemoryStream> shorter(new CMemoryStream(static_cast<int>(cut->GetLength() - 5), cut->GetData()));
    ASSERT_EQ(shorter->Seek(4, CStream::Begin), 0);
    CBinaryReader reader(shorter, CBinary::BigEndian);
    RObject<CMxfIndexEntryArrayItem> back(new CMxfIndexEntryArrayItem(0x3F0A, 2, 2));
    EXPECT_EQ(back->Read(&reader, 0), RESULT_END_OF_STREAM);
    EXPECT_EQ(back->GetCount(), 39);
}

TEST(MxfIndexTable, EntrySizesThatDoNotFitTheSliceCountAreRefused) {
    // Slice count 1 read before the array, but entries of 11 bytes.
    const Bytes value = {0x3F, 0x08, 0,  1, 1, 0x3F, 0x0A, 0, 19, 0, 0, 0, 1, 0,
                         0,    0,    11, 0, 0, 0,    0,    0, 0,  0, 0, 0, 0, 0};
    RObject<CMxfIndexTableSegment> segment(new CMxfIndexTableSegment());
    EXPECT_EQ(ReadSetValue(segment, value), RESULT_ERROR);
    // Slice count after the array: the array is read with none, so 11 bytes fit.
    const Bytes after = {0x3F, 0x0A, 0, 19, 0, 0, 0, 1, 0, 0,    0,    11, 0, 0,
                         0,    0,    0, 0,  0, 0, 0, 0, 0, 0x3F, 0x08, 0,  1, 1};
    RObject<CMxfIndexTableSegment> late(new CMxfIndexTableSegment());
    EXPECT_EQ(ReadSetValue(late, after), 0);
    // More slices than an entry holds.
    Bytes many = value;
    many[4] = 25;
    many[16] = static_cast<unsigned char>(11 + 4 * 25);
    RObject<CMxfIndexTableSegment> wide(new CMxfIndexTableSegment());
    EXPECT_EQ(ReadSetValue(wide, many), RESULT_ARGUMENT_OUT_OF_RANGE);
    RObject<CMxfIndexEntryArrayItem> item(new CMxfIndexEntryArrayItem(0x3F0A));
    EXPECT_EQ(item->SetSliceCount(24), 0);
    EXPECT_EQ(item->SetSliceCount(25), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(item->GetSliceCount(), 24);
}

TEST(MxfIndexTable, LookupsCreateMissingArraysAndAnswerReorderingAndFieldIndexing) {
    RObject<CMxfIndexTableSegment> segment(new CMxfIndexTableSegment());
    int count = -1;
    EXPECT_EQ(segment->GetIndexEntryCount(count), 0);
    EXPECT_EQ(count, 0);
    RObject<CMxfMetadataItem> created(segment->GetItem(CMxfIndexTableSegment::kIndexEntryArrayTag));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetType(), CMxfIndexEntryArrayItem::kType);
    bool answer = false;
    EXPECT_EQ(segment->IsReordered(answer), 0);
    EXPECT_TRUE(answer);

    bool field = true;
    EXPECT_EQ(segment->IsFieldIndexed(field), 1);
    EXPECT_TRUE(field);
    segment->SetDuration(25);
    RObject<CMxfIndexEntryArrayItem> array;
    segment->GetIndexEntryArray(array);
    for (int i = 0; i < 49; ++i)
        array->AddEntry(MxfIndexEntry());
    EXPECT_EQ(segment->IsFieldIndexed(field), 0);
    EXPECT_FALSE(field);
    array->AddEntry(MxfIndexEntry());
    EXPECT_EQ(segment->IsFieldIndexed(field), 0);
    EXPECT_TRUE(field);

    // An index entry array too short for its own count and size fails the segment.
    RObject<CMxfIndexTableSegment> cut(new CMxfIndexTableSegment());
    EXPECT_EQ(ReadSetValue(cut, {0x3F, 0x0A, 0, 0}), RESULT_END_OF_STREAM);
    // A tag held by an item of another class.
    RObject<CMxfIndexTableSegment> other(new CMxfIndexTableSegment());
    ASSERT_EQ(ReadSetValue(other, {0x3F, 0x0A, 0, 1, 7}), RESULT_END_OF_STREAM);
    other->AddItem(RObject<CMxfMetadataItem>(new CMxfByteItem(0x3F0A)));
    EXPECT_EQ(other->GetIndexEntryCount(count), RESULT_TYPE_MISMATCH);
    EXPECT_EQ(CMxfIndexTableSegment::GetSizeOfIndexTable(1, 0, 3, 10000), 197145);
    EXPECT_EQ(CMxfIndexTableSegment::GetSizeOfIndexTable(0, 0, 0, 0), 5957 * 11 + 162);
}

TEST(MxfIndexTable, ReorderedOnceEveryEntryHasItsOffset) {
    RObject<CMxfIndexTableSegment> segment(new CMxfIndexTableSegment());
    RObject<CMxfIndexEntryArrayItem> array;
    segment->GetIndexEntryArray(array);
    MxfIndexEntry entry;
    array->AddEntry(entry);
    entry.ReorderOffset = 0;
    array->AddEntry(entry);
    bool answer = true;
    EXPECT_EQ(segment->IsReordered(answer), 0);
    EXPECT_FALSE(answer);
    array->Get(0).ReorderOffset = 1;
    EXPECT_EQ(segment->IsReordered(answer), 0);
    EXPECT_TRUE(answer);
    // Once true the segment does not look again.
    array->Get(1).ReorderOffset = MxfIndexEntry::kNotReordered;
    EXPECT_EQ(segment->IsReordered(answer), 0);
    EXPECT_TRUE(answer);
    RObject<CArray<CValue<MxfIndexEntry>>> entries(array->ToArray());
    EXPECT_EQ(entries->GetCount(), 2);
}

} // namespace
