#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "CValueList.h"
#include "Media/Mxf/CMxfDarkObject.h"
#include "Media/Mxf/CMxfElement.h"
#include "Media/Mxf/CMxfFill.h"
#include "Media/Mxf/CMxfIndexTableSegment.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfPrimer.h"
#include "Media/Mxf/CMxfRandomIndex.h"
#include "Media/Mxf/MxfLabels.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <set>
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

Bytes Written(CMxfObject* object) {
    CMemoryStream stream;
    EXPECT_GE(object->Write(&stream), 0);
    return Contents(stream);
}

// The bytes a value type writes through a big-endian writer.
template <typename T> Bytes WrittenValue(const T& value) {
    CMemoryStream stream;
    CBinaryWriter writer(&stream, CBinary::BigEndian);
    EXPECT_GE(value.Write(&writer), 0);
    return Contents(stream);
}

// Parses a group's value held in bytes.
int ReadValueOf(CMxfGroup* group, const Bytes& value) {
    CByteArray* array = new CByteArray(value.data(), static_cast<int>(value.size()));
    const int result = group->ReadValue(array);
    array->Release();
    return result;
}

MxfUL Label(const std::string& dotted) {
    MxfUL label;
    for (int i = 0; i < 16; ++i)
        label.SetByte(i + 1, static_cast<unsigned char>(std::stoi(dotted.substr(3 * i, 2), nullptr, 16)));
    return label;
}

TEST(MxfTypes, LabelBytesOutsideOneToSixteenAreNeitherReadNorWritten) {
    MxfUL label(MXF_PRIMER);
    EXPECT_EQ(label.GetByte(1), 0x06);
    EXPECT_EQ(label.GetByte(16), 0x00);
    EXPECT_EQ(label.GetByte(0), 0);
    EXPECT_EQ(label.GetByte(17), 0);
    label.SetByte(0, 0x55);
    label.SetByte(17, 0x55);
    EXPECT_EQ(label, MXF_PRIMER);
    label.SetByte(16, 0x55);
    EXPECT_NE(label, MXF_PRIMER);
}

TEST(MxfTypes, OnlyThePatternsFFBytesAreWildcards) {
    const MxfUL pattern = Label("06.0e.2b.34.01.01.01.ff.03.01.02.10.01.00.00.00");
    const MxfUL v1 = Label("06.0e.2b.34.01.01.01.01.03.01.02.10.01.00.00.00");
    const MxfUL v2 = Label("06.0e.2b.34.01.01.01.02.03.01.02.10.01.00.00.00");
    EXPECT_TRUE(pattern.Matches(v1));
    EXPECT_TRUE(pattern.Matches(v2));
    EXPECT_FALSE(v1.Matches(pattern));
    EXPECT_FALSE(v2.Matches(pattern));
    EXPECT_FALSE(pattern.Matches(Label("06.0e.2b.34.01.01.01.02.03.01.02.10.02.00.00.00")));
}

TEST(MxfTypes, TheWordwiseMatchAnswersAsTheBytewiseRule) {
    // Bytes drawn from values at the edges of the word arithmetic (0x00,
    // 0x7F, 0x80, 0xFE, 0xFF) so that both answers come up, then every pair
    // of labels in the static tag table, which differ in few bytes.
    const unsigned char values[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
    uint32_t seed = 1;
    int matched = 0, refused = 0;
    for (int n = 0; n < 200000; ++n) {
        MxfUL pattern, label;
        for (int i = 1; i <= 16; ++i) {
            seed = seed * 1103515245u + 12345u;
            const unsigned char p = values[(seed >> 16) % 6];
            seed = seed * 1103515245u + 12345u;
            // Mostly the pattern's byte, else any of the values.
            const unsigned char l = (seed >> 16) % 8 != 0 ? p : values[(seed >> 20) % 6];
            pattern.SetByte(i, p);
            label.SetByte(i, l);
        }
        const bool expected = pattern.MatchesBytewise(label);
        ASSERT_EQ(pattern.Matches(label), expected) << n;
        (expected ? matched : refused)++;
    }
    EXPECT_GT(matched, 1000);
    EXPECT_GT(refused, 1000);
    for (int i = 0; i < kMxfStaticLocalTagCount; ++i)
        for (int j = 0; j < kMxfStaticLocalTagCount; ++j) {
            const MxfUL& p = *kMxfStaticLocalTags[i].label;
            const MxfUL& l = *kMxfStaticLocalTags[j].label;
            ASSERT_EQ(p.Matches(l), p.MatchesBytewise(l)) << i << " " << j;
        }
    // One differing byte in each place, in either half of the label.
    const MxfUL base = Label("06.0e.2b.34.01.01.01.02.03.01.02.10.01.00.00.00");
    for (int i = 1; i <= 16; ++i) {
        MxfUL other = base;
        other.SetByte(i, static_cast<unsigned char>(base.GetByte(i) ^ 0x80));
        EXPECT_FALSE(base.Matches(other)) << i;
        MxfUL wild = base;
        wild.SetByte(i, 0xFF);
        EXPECT_TRUE(wild.Matches(other)) << i;
    }
}

TEST(MxfTypes, ToStringNeedsFortyEightCharactersAndLeavesAShortBufferAlone) {
    char buffer[64];
    memset(buffer, 'x', sizeof buffer);
    EXPECT_STREQ(MXF_ZERO_UL.ToString(buffer, 47), "RESULT_ARGUMENT_OUT_OF_RANGE");
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_STREQ(MXF_ZERO_UL.ToString(nullptr, 64), "RESULT_ARGUMENT_NULL");
    EXPECT_EQ(MXF_ZERO_UL.ToString(buffer, 48), buffer);
    EXPECT_STREQ(buffer, "00.00.00.00.00.00.00.00.00.00.00.00.00.00.00.00");
    EXPECT_STREQ(MXF_RANDOM_INDEX.ToString(buffer, 48), "06.0e.2b.34.02.05.01.01.0d.01.02.01.01.11.01.00");
}

TEST(MxfTypes, GeneratedUuidsCarryVersionAndVariantAndNeverAWildcardByte) {
    std::set<Bytes> seen;
    for (int i = 0; i < 2000; ++i) {
        MxfUUID uuid;
        uuid.Generate();
        for (int n = 1; n <= 16; ++n)
            ASSERT_NE(uuid.GetByte(n), 0xFF);
        ASSERT_GE(uuid.GetByte(7), 0x10);
        ASSERT_LE(uuid.GetByte(7), 0x1F);
        ASSERT_GE(uuid.GetByte(9), 0x80);
        ASSERT_LE(uuid.GetByte(9), 0xBF);
        seen.insert(Bytes(uuid.GetBytes(), uuid.GetBytes() + 16));
    }
    EXPECT_EQ(seen.size(), 2000u);
}

TEST(MxfTypes, ANewUmidIsABasicUmidWithItsOwnMaterialNumber) {
    MxfUMID a, b;
    EXPECT_EQ(KeyBytes(a.GetLabel()), (Bytes{0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0F,
                                             0x12, 0x13, 0x76, 0x42, 0x81}));
    EXPECT_NE(a.GetMaterial(), b.GetMaterial());
    EXPECT_NE(a, b);
    // Label parts compare with the left operand as the pattern.
    MxfUMID pattern = a;
    MxfUL wild = a.GetLabel();
    wild.SetByte(14, 0xFF);
    pattern.Set(wild, a.GetMaterial());
    EXPECT_TRUE(pattern == a);
    EXPECT_FALSE(a == pattern);
    b.Set(a.GetLabel(), a.GetMaterial());
    b.Generate();
    EXPECT_EQ(Bytes(b.GetLabel().GetBytes(), b.GetLabel().GetBytes() + 13),
              Bytes(a.GetLabel().GetBytes(), a.GetLabel().GetBytes() + 13));
    EXPECT_NE(b.GetMaterial(), a.GetMaterial());
}

TEST(MxfTypes, ValuesWriteBigEndianAndReadBack) {
    EXPECT_EQ(WrittenValue(MxfRational(25, 1)), (Bytes{0, 0, 0, 0x19, 0, 0, 0, 1}));
    EXPECT_EQ(WrittenValue(MxfTimestamp(2013, 5, 7, 10, 20, 30)),
              (Bytes{0x07, 0xDD, 5, 7, 0x0A, 0x14, 0x1E, 0}));
    MxfVersion version;
    version.major = 1;
    version.minor = 0x0203;
    version.release = 0xFFFF;
    EXPECT_EQ(WrittenValue(version), (Bytes{0, 1, 2, 3, 0, 0, 0, 0, 0xFF, 0xFF}));

    Bytes bytes = WrittenValue(MxfRational(-30000, 1001));
    CMemoryStream stream(static_cast<int>(bytes.size()), bytes.data());
    CBinaryReader reader(&stream, CBinary::BigEndian);
    MxfRational back;
    EXPECT_GE(back.Read(&reader), 0);
    EXPECT_EQ(back.numerator, -30000);
    EXPECT_EQ(back.denominator, 1001);
    EXPECT_EQ(back.Read(&reader), RESULT_END_OF_STREAM);
}

TEST(MxfTypes, ALabelCutShortReadsAsEndOfStream) {
    unsigned char ten[10] = {};
    CMemoryStream stream(10, ten);
    MxfUL label;
    EXPECT_EQ(label.Read(&stream), RESULT_END_OF_STREAM);
    unsigned char sixteen[16] = {6, 0x0e, 0x2b, 0x34};
    CMemoryStream whole(16, sixteen);
    EXPECT_EQ(label.Read(&whole), 16);
    EXPECT_EQ(label.GetByte(4), 0x34);
}

TEST(MxfKlv, LengthFieldSizes) {
    const struct {
        int64_t value;
        int size;
    } cases[] = {{0, 1},
                 {127, 1},
                 {128, 2},
                 {255, 2},
                 {256, 3},
                 {65535, 3},
                 {65536, 4},
                 {16777215, 4},
                 {16777216, 5},
                 {int64_t{1} << 32, 6},
                 {int64_t{1} << 40, 7},
                 {int64_t{1} << 48, 8},
                 {(int64_t{1} << 56) - 1, 8},
                 {int64_t{1} << 56, 9},
                 {INT64_MAX, 9}};
    for (const auto& c : cases)
        EXPECT_EQ(CMxfObject::GetLengthSize(c.value), c.size) << c.value;
}

TEST(MxfKlv, LengthFieldsWriteInTheAskedSizeOrNotAtAll) {
    const struct {
        int size;
        int64_t value;
        int result;
        Bytes bytes;
    } cases[] = {
        {4, 5, 0, {0x83, 0, 0, 5}},
        {1, 100, 0, {100}},
        {2, 200, 0, {0x81, 200}},
        {9, 0, 0, {0x88, 0, 0, 0, 0, 0, 0, 0, 0}},
        {9, INT64_MAX, 0, {0x88, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {1, 200, RESULT_ARGUMENT_OUT_OF_RANGE, {}},
        {4, -1, RESULT_ARGUMENT_OUT_OF_RANGE, {}},
        {10, 1, RESULT_ARGUMENT_OUT_OF_RANGE, {}},
        {0, 0, RESULT_ARGUMENT_OUT_OF_RANGE, {}},
        {4, 16777216, RESULT_ARGUMENT_OUT_OF_RANGE, {}},
    };
    for (const auto& c : cases) {
        CMemoryStream stream;
        EXPECT_EQ(CMxfObject::WriteLength(&stream, c.size, c.value), c.result) << c.size << " " << c.value;
        EXPECT_EQ(Contents(stream), c.bytes) << c.size << " " << c.value;
    }
}

TEST(MxfKlv, LengthFieldsReadInEveryFormAndRefuseTooLongOrCutShortOnes) {
    const struct {
        Bytes bytes;
        int result;
        int64_t value;
    } cases[] = {
        {{0x83, 0, 1, 0}, 4, 256},
        {{0x80}, 1, 0},
        {{0x7F}, 1, 127},
        {{0x81, 0xFF}, 2, 255},
        {{0x88, 0, 0, 0, 1, 0, 0, 0, 0}, 9, int64_t{1} << 32},
        {{0x89, 0, 0, 0, 0, 0, 0, 0, 0, 0}, RESULT_ERROR, -7},
        {{0xFF}, RESULT_ERROR, -7},
        {{0x83, 0, 1}, RESULT_END_OF_STREAM, -7},
        {{}, RESULT_END_OF_STREAM, -7},
    };
    for (const auto& c : cases) {
        Bytes bytes = c.bytes;
        CMemoryStream stream(static_cast<int>(bytes.size()), bytes.data());
        int size = -7;
        int64_t value = -7;
        EXPECT_EQ(CMxfObject::ReadLength(&stream, size, value), c.result);
        EXPECT_EQ(value, c.value);
        if (c.result > 0) {
            EXPECT_EQ(size, c.result);
        }
    }
}

TEST(MxfKlv, CreateTriesThePatternsInOrder) {
    const struct {
        MxfUL key;
        uint32_t type;
    } cases[] = {
        {MXF_FILL_V1, CMxfFill::kType},
        {MXF_FILL_V2, CMxfFill::kType},
        {MXF_PRIMER, CMxfPrimer::kType},
        {MXF_CLOSED_COMPLETE_HEADER_PARTITION, CMxfPartition::kType},
        {MXF_CLOSED_COMPLETE_FOOTER_PARTITION, CMxfPartition::kType},
        // Never handed to Create by the readers, but its key falls in the partition pattern.
        {MXF_RANDOM_INDEX, CMxfPartition::kType},
        {MXF_INDEX_TABLE_SEGMENT, CMxfIndexTableSegment::kType},
        {MXF_GC_MPEG_FRAME_PICTURE_ELEMENT, 0},
        {Label("06.0e.2b.34.02.53.01.02.0d.01.02.01.01.10.01.00"), 0},
    };
    for (const auto& c : cases) {
        RObject<CMxfObject> object(CMxfObject::Create(c.key));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetType(), c.type);
        EXPECT_EQ(object->GetKey(), c.key);
        EXPECT_EQ(object->GetPosition(), -1);
    }
}

TEST(MxfKlv, FillItemsOfAGivenSizeAndTheListsFillRule) {
    RObject<CMxfObjectList> list(new CMxfObjectList());
    EXPECT_EQ(list->AddFill(0), 0);
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->AddFill(19), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(list->AddFill(20), 0);
    EXPECT_EQ(list->AddFill(100), 0);
    EXPECT_EQ(list->GetSize(), 120);
    CMemoryStream stream;
    EXPECT_EQ(list->Write(&stream), 0);
    const Bytes expected = Concat(
        {KeyBytes(MXF_FILL_V2), {0x83, 0, 0, 0}, KeyBytes(MXF_FILL_V2), {0x83, 0, 0, 0x50}, Bytes(80, 0)});
    EXPECT_EQ(Contents(stream), expected);
}

TEST(MxfKlv, LargeFillItemsAreZerosToTheirLastByte) {
    // Room reserved for an index or for header metadata: fills of many
    // kilobytes, written over what the stream held before.
    // Short fills go out in one piece with their key and length: the lengths
    // around that limit are written as the long ones are.
    for (const int64_t total : {int64_t{20 + 1}, int64_t{20 + 255}, int64_t{20 + 256}, int64_t{20 + 257},
                                int64_t{4116}, int64_t{4117}, int64_t{20 + 3 * 4096 + 5}, int64_t{100000}}) {
        CMemoryStream stream;
        const Bytes dirty(static_cast<size_t>(total) + 3, 0xAB);
        ASSERT_EQ(stream.Write(dirty.data(), static_cast<int>(dirty.size())), static_cast<int>(dirty.size()));
        ASSERT_EQ(stream.Seek(0, CStream::Begin), 0);
        RObject<CMxfFill> fill(new CMxfFill(total));
        EXPECT_EQ(fill->Write(&stream), 0) << total;
        EXPECT_EQ(stream.GetPosition(), total) << total;
        const uint64_t value = static_cast<uint64_t>(total - 20);
        const Bytes expected =
            Concat({KeyBytes(MXF_FILL_V2),
                    {0x83, static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 8),
                     static_cast<unsigned char>(value)},
                    Bytes(static_cast<size_t>(value), 0),
                    Bytes(3, 0xAB)});
        EXPECT_TRUE(Contents(stream) == expected) << total;
    }
}

// A group whose value is count bytes counting up from seed, or one that
// cannot be built.
class CPatternGroup : public CMxfGroup {
public:
    CPatternGroup(int count, unsigned char seed, bool fails = false)
        : CMxfGroup(0, MXF_FILL_V2), count(count), seed(seed), fails(fails) {}
    int64_t GetLength() override { return count; }
    int Read(CStream*) override { return RESULT_NOT_SUPPORTED; }
    int ReadValue(CBinaryReader*) override { return RESULT_NOT_SUPPORTED; }
    int WriteValue(CBinaryWriter* writer) override {
        if (fails) return RESULT_ERROR;
        for (int i = 0; i < count; ++i) {
            const int result = writer->WriteByte(static_cast<unsigned char>(seed + i));
            if (result < 0) return result;
        }
        return RESULT_OK;
    }
    using CMxfGroup::WriteValue;

private:
    int count;
    unsigned char seed;
    bool fails;
};

Bytes Pattern(int count, unsigned char seed) {
    Bytes bytes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<unsigned char>(seed + i);
    return bytes;
}

Bytes FourByteLength(int64_t value) {
    return {0x83, static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 8),
            static_cast<unsigned char>(value)};
}

TEST(MxfKlv, GroupsAndElementsWriteKeyLengthAndValueWhereverTheyStart) {
    // Small values are built behind their key and length, larger ones apart:
    // the bytes and the recorded position are the same on either side of it.
    const Bytes before{9, 8, 7};
    for (const int count : {0, 1, 200, 511, 512, 513, 5000}) {
        CMemoryStream stream;
        ASSERT_EQ(stream.Write(before.data(), 3), 3);
        RObject<CPatternGroup> group(new CPatternGroup(count, static_cast<unsigned char>(count)));
        EXPECT_EQ(group->Write(&stream), 0) << count;
        EXPECT_EQ(group->GetPosition(), 3) << count;
        EXPECT_TRUE(Contents(stream) == Concat({before, KeyBytes(MXF_FILL_V2), FourByteLength(count),
                                                Pattern(count, static_cast<unsigned char>(count))}))
            << count;
    }
    for (const int lengthSize : {1, 4, 8, 9}) {
        const int count = lengthSize == 1 ? 100 : 1000;
        CMemoryStream stream;
        ASSERT_EQ(stream.Write(before.data(), 3), 3);
        RObject<CMxfElement> element(new CMxfElement(MXF_FILL_V2));
        ASSERT_EQ(element->SetLengthSize(lengthSize), 0);
        RObject<CByteArray> value(new CByteArray(Pattern(count, 5).data(), count));
        element->SetBuffer(value);
        ASSERT_EQ(element->SetLength(count), 0);
        EXPECT_EQ(element->Write(&stream), 0) << lengthSize;
        EXPECT_EQ(element->GetPosition(), 3) << lengthSize;
        CMemoryStream field;
        ASSERT_EQ(CMxfObject::WriteLength(&field, lengthSize, count), 0);
        EXPECT_TRUE(Contents(stream) ==
                    Concat({before, KeyBytes(MXF_FILL_V2), Contents(field), Pattern(count, 5)}))
            << lengthSize;
    }
}

TEST(MxfKlv, AGroupWhoseValueCannotBeBuiltWritesNothing) {
    for (const int count : {10, 5000}) {
        CMemoryStream stream;
        RObject<CPatternGroup> group(new CPatternGroup(count, 0, true));
        EXPECT_EQ(group->Write(&stream), RESULT_ERROR) << count;
        EXPECT_EQ(stream.GetLength(), 0) << count;
    }
}

TEST(MxfKlv, AnUnknownKlvBetweenSetsIsKeptInPlaceAndWrittenBackWithAFourByteLength) {
    const MxfUL unknown = Label("06.0e.2b.34.01.02.01.01.0d.01.03.01.15.01.05.00");
    Bytes dark(20);
    for (int i = 0; i < 20; ++i)
        dark[static_cast<size_t>(i)] = static_cast<unsigned char>(i + 1);
    const Bytes segment = Concat({KeyBytes(MXF_INDEX_TABLE_SEGMENT), {0x08, 0x3F, 0x06, 0, 4, 0, 0, 0, 2}});
    Bytes file = Concat({segment, KeyBytes(unknown), {0x14}, dark, segment});
    CMemoryStream stream(static_cast<int>(file.size()), file.data());
    RObject<CMxfObjectList> list(new CMxfObjectList());
    ASSERT_EQ(list->Read(&stream), 0);
    ASSERT_EQ(list->GetCount(), 3);
    RObject<CMxfObject> middle(list->Get(1));
    EXPECT_EQ(middle->GetKey(), unknown);
    EXPECT_EQ(middle->GetLength(), 20);
    EXPECT_EQ(Written(middle), Concat({KeyBytes(unknown), {0x83, 0, 0, 0x14}, dark}));
    RObject<CMxfIndexTableSegment> last(static_cast<CMxfIndexTableSegment*>(list->Get(2)));
    unsigned int sid = 0;
    EXPECT_EQ(last->GetIndexStream(sid), 0);
    EXPECT_EQ(sid, 2u);
    RObject<CMxfObject> found(list->GetObject(CMxfIndexTableSegment::kType));
    RObject<CMxfObject> first(list->Get(0));
    EXPECT_EQ(found.ObjectPointer(), first.ObjectPointer());
    RObject<CMxfObjectList> segments(list->GetObjects(CMxfIndexTableSegment::kType));
    EXPECT_EQ(segments->GetCount(), 2);
}

TEST(MxfKlv, AFinalFillRunningPastTheEndOfTheHeaderEndsTheReadQuietly) {
    Bytes bytes = Concat({KeyBytes(MXF_FILL_V2), {0x83, 0, 0x10, 0}, Bytes(12, 0)});
    CByteArray* array = new CByteArray(bytes.data(), static_cast<int>(bytes.size()));
    RObject<CMxfObjectList> list(new CMxfObjectList());
    EXPECT_EQ(list->Read(array), 0);
    EXPECT_EQ(list->GetCount(), 1);
    array->Release();
}

TEST(MxfKlv, BadLengthsAreRefusedBeforeAnythingIsAllocated) {
    const MxfUL unknown = Label("06.0e.2b.34.01.02.01.01.0d.01.03.01.15.01.05.00");
    const struct {
        MxfUL key;
        Bytes tail;
        int result;
    } cases[] = {
        // Nine-byte length fields and larger.
        {unknown, {0x89, 0, 0, 0, 0, 0, 0, 0, 0, 1}, RESULT_ERROR},
        // A length with its top bit set, for groups, fill and unknown KLVs.
        {unknown, {0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0}, kMxfObjectTooLarge},
        {MXF_PRIMER, {0x88, 0x80, 0, 0, 0, 0, 0, 0, 0}, kMxfObjectTooLarge},
        {MXF_FILL_V2, {0x88, 0x80, 0, 0, 0, 0, 0, 0, 0}, kMxfObjectTooLarge},
        {MXF_FILL_V2, {0x84, 0x40, 0, 0, 0}, kMxfObjectTooLarge},
        {MXF_CLOSED_COMPLETE_HEADER_PARTITION, {0x84, 0x01, 0, 0, 0}, kMxfObjectTooLarge},
        {unknown, {0x83, 0xFF, 0xFF, 0xFF, 1, 2, 3}, RESULT_END_OF_STREAM},
        {MXF_CLOSED_COMPLETE_HEADER_PARTITION, {0x83, 0x0F, 0xFF, 0xFF, 0, 1}, RESULT_END_OF_STREAM},
        // A length running past the end, and a pack value cut short inside its fields.
        {MXF_CLOSED_COMPLETE_HEADER_PARTITION, {0x81, 0x58, 0, 1, 0, 2}, RESULT_END_OF_STREAM},
        {MXF_CLOSED_COMPLETE_HEADER_PARTITION, {0x06, 0, 1, 0, 2, 0, 0}, RESULT_END_OF_STREAM},
        {MXF_PRIMER, {0x83}, RESULT_END_OF_STREAM},
        {MXF_PRIMER, {}, RESULT_END_OF_STREAM},
    };
    for (const auto& c : cases) {
        Bytes file = Concat({KeyBytes(c.key), c.tail});
        CMemoryStream stream(static_cast<int>(file.size()), file.data());
        RObject<CMxfObjectList> list(new CMxfObjectList());
        EXPECT_EQ(list->Read(&stream), c.result) << c.tail.size();
        EXPECT_EQ(list->GetCount(), 0);
    }
    // A key cut short.
    Bytes shortKey(10, 6);
    CMemoryStream stream(10, shortKey.data());
    RObject<CMxfObjectList> list(new CMxfObjectList());
    EXPECT_EQ(list->Read(&stream), RESULT_END_OF_STREAM);
}

TEST(MxfLabels, PatternsMatchTheirFamiliesAndNothingElse) {
    MxfUL vc3OtherVersion = MXF_GC_VC3_FRAME_ESSENCE_CONTAINER;
    vc3OtherVersion.SetByte(8, 0x01);
    MxfUL vc3OtherLast = MXF_GC_VC3_FRAME_ESSENCE_CONTAINER;
    vc3OtherLast.SetByte(16, 0x01);
    MxfUL atomOther = MXF_OPERATIONAL_PATTERN_ATOM_MULTIPLE_ESSENCE;
    atomOther.SetByte(8, 0x05);
    atomOther.SetByte(14, 0x7E);
    const struct {
        const MxfUL& pattern;
        MxfUL label;
        bool matches;
    } cases[] = {
        {MXF_ANY_HEADER_PARTITION, MXF_OPEN_INCOMPLETE_HEADER_PARTITION, true},
        {MXF_ANY_HEADER_PARTITION, MXF_CLOSED_INCOMPLETE_HEADER_PARTITION, true},
        {MXF_ANY_HEADER_PARTITION, MXF_OPEN_COMPLETE_HEADER_PARTITION, true},
        {MXF_ANY_HEADER_PARTITION, MXF_CLOSED_COMPLETE_HEADER_PARTITION, true},
        {MXF_ANY_HEADER_PARTITION, MXF_CLOSED_COMPLETE_BODY_PARTITION, false},
        {MXF_ANY_HEADER_PARTITION, MXF_CLOSED_COMPLETE_FOOTER_PARTITION, false},
        {MXF_ANY_BODY_PARTITION, MXF_CLOSED_COMPLETE_BODY_PARTITION, true},
        {MXF_ANY_FOOTER_PARTITION, MXF_CLOSED_COMPLETE_FOOTER_PARTITION, true},
        {MXF_ANY_PARTITION, MXF_PRIMER, true},
        {MXF_ANY_PARTITION, MXF_RANDOM_INDEX, true},
        {MXF_GC_VC3_ANY_FRAME_ESSENCE_CONTAINER, MXF_GC_VC3_FRAME_ESSENCE_CONTAINER, true},
        {MXF_GC_VC3_ANY_FRAME_ESSENCE_CONTAINER, vc3OtherVersion, true},
        {MXF_GC_VC3_ANY_FRAME_ESSENCE_CONTAINER, vc3OtherLast, false},
        {MXF_GC_VC3_ANY_FRAME_ESSENCE_CONTAINER, MXF_GC_VC3_CLIP_ESSENCE_CONTAINER, false},
        {MXF_ANY_OPERATIONAL_PATTERN_ATOM, MXF_OPERATIONAL_PATTERN_ATOM_SINGLE_ESSENCE, true},
        {MXF_ANY_OPERATIONAL_PATTERN_ATOM, MXF_OPERATIONAL_PATTERN_ATOM_MULTIPLE_ESSENCE, true},
        {MXF_ANY_OPERATIONAL_PATTERN_ATOM, atomOther, true},
        {MXF_ANY_OPERATIONAL_PATTERN_ATOM, MXF_OPERATIONAL_PATTERN_1A_MULTITRACK, false},
        {MXF_ANY_FILL, MXF_FILL_V1, true},
        {MXF_ANY_FILL, MXF_FILL_V2, true},
    };
    for (const auto& c : cases) {
        char p[48], l[48];
        EXPECT_EQ(c.pattern.Matches(c.label), c.matches)
            << c.pattern.ToString(p, 48) << " " << c.label.ToString(l, 48);
    }
    // A few values as the files carry them.
    EXPECT_EQ(KeyBytes(MXF_GC_MPEG_ES_VIDEO_STREAM_0_FRAME_ESSENCE_CONTAINER),
              KeyBytes(Label("06.0e.2b.34.04.01.01.02.0d.01.03.01.02.04.60.01")));
    EXPECT_EQ(KeyBytes(MXF_INDEX_ENTRY_ARRAY_ID),
              KeyBytes(Label("06.0e.2b.34.01.01.01.05.04.04.04.02.05.00.00.00")));
    EXPECT_EQ(KeyBytes(MXF_INDEX_TABLE_SEGMENT),
              KeyBytes(Label("06.0e.2b.34.02.53.01.01.0d.01.02.01.01.10.01.00")));
    EXPECT_EQ(kMxfStaticLocalTagCount, 113);
    EXPECT_EQ(kMxfStaticLocalTags[0].tag, 0x0102);
    EXPECT_EQ(kMxfStaticLocalTags[112].tag, 0x6101);
}

// Header and index bytes with every byte changed in turn, and with random
// changes, are refused or read, never overrun: the reads stay inside the
// value and nothing is allocated beyond it.
TEST(MxfKlv, DamagedHeaderAndIndexBytesAreReadOrRefused) {
    RObject<CMxfPrimer> primer(new CMxfPrimer());
    primer->Add(MXF_INSTANCE_UID_ID, 0x3C0A);
    primer->Add(MXF_SLICE_COUNT_ID, 0x3F08);
    RObject<CMxfIndexTableSegment> segment(new CMxfIndexTableSegment());
    segment->Initialize();
    segment->SetSliceCount(1);
    segment->AddDeltaEntry({0, 0, 0});
    RObject<CMxfIndexEntryArrayItem> array;
    segment->GetIndexEntryArray(array);
    array->SetSliceCount(1);
    for (int i = 0; i < 4; ++i)
        array->AddEntry(MxfIndexEntry());
    RObject<CMxfPartition> partition(new CMxfPartition(MXF_CLOSED_COMPLETE_FOOTER_PARTITION));
    RObject<CMxfRandomIndex> rip(new CMxfRandomIndex());
    rip->AddPartition(partition);
    const Bytes good = Concat({Written(partition), Written(primer), Written(segment), Written(rip)});

    unsigned int seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    int refused = 0, read = 0;
    auto parse = [&](Bytes bytes) {
        CMemoryStream stream(static_cast<int>(bytes.size()), bytes.data());
        RObject<CMxfObjectList> list(new CMxfObjectList());
        const int result = list->Read(&stream);
        EXPECT_LE(stream.GetPosition(), static_cast<int64_t>(bytes.size()) + (int64_t{1} << 30));
        (result < 0 ? refused : read)++;
        CMemoryStream whole(static_cast<int>(bytes.size()), bytes.data());
        RObject<CMxfRandomIndex> back(new CMxfRandomIndex());
        back->ReadFromEnd(&whole);
        EXPECT_LE(back->GetPartitionCount(), static_cast<int>(bytes.size()) / 12);
    };
    for (size_t i = 0; i < good.size(); ++i) {
        for (unsigned char value : {0x00, 0x7F, 0x80, 0xFF}) {
            Bytes bytes = good;
            bytes[i] = value;
            parse(bytes);
        }
    }
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes = good;
        const int changes = 1 + static_cast<int>(next() % 6);
        for (int c = 0; c < changes; ++c)
            bytes[next() % bytes.size()] = static_cast<unsigned char>(next());
        bytes.resize(bytes.size() - next() % 40);
        parse(bytes);
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(read, 0);
}

TEST(MxfPrimer, ANewPrimerIsTwentyEightBytes) {
    RObject<CMxfPrimer> primer(new CMxfPrimer());
    EXPECT_EQ(primer->GetLength(), 8);
    EXPECT_EQ(Written(primer), Concat({KeyBytes(MXF_PRIMER), {0x83, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0x12}}));
}

TEST(MxfPrimer, TheFirstTagGivenToALabelStaysAndDynamicTagsCountOn) {
    RObject<CMxfPrimer> primer(new CMxfPrimer());
    EXPECT_EQ(primer->Add(MXF_STORED_WIDTH_ID, 0x3203), 0);
    EXPECT_EQ(primer->Add(MXF_STORED_WIDTH_ID, 0x3203), 0);
    EXPECT_EQ(primer->Add(MXF_STORED_WIDTH_ID, 0x9999), 0);
    EXPECT_EQ(primer->GetEntryCount(), 1);
    uint16_t tag = 0;
    EXPECT_EQ(primer->Get(MXF_STORED_WIDTH_ID, tag), 0);
    EXPECT_EQ(tag, 0x3203);

    const MxfUL a = Label("06.0e.2b.34.01.01.01.0e.04.01.06.06.01.0e.00.00");
    const MxfUL b = Label("06.0e.2b.34.01.01.01.0e.04.01.06.06.01.0f.00.00");
    const MxfUL c = Label("06.0e.2b.34.01.01.01.0e.04.01.06.06.01.10.00.00");
    const MxfUL d = Label("06.0e.2b.34.01.01.01.0e.04.01.06.06.01.11.00.00");
    for (const MxfUL* label : {&a, &b, &c, &a, &d})
        EXPECT_EQ(primer->Add(*label), 0);
    const struct {
        const MxfUL* label;
        uint16_t tag;
    } expected[] = {{&a, 0x8000}, {&b, 0x8001}, {&c, 0x8002}, {&d, 0x8004}};
    for (const auto& e : expected) {
        EXPECT_EQ(primer->Get(*e.label, tag), 0);
        EXPECT_EQ(tag, e.tag);
        MxfUL back;
        EXPECT_EQ(primer->Get(e.tag, back), 0);
        EXPECT_EQ(back, *e.label);
    }
    MxfUL none;
    EXPECT_EQ(primer->Get(uint16_t{0x8003}, none), RESULT_ERROR);
    tag = 77;
    EXPECT_EQ(primer->Get(MXF_CODEC_ID, tag), 0);
    EXPECT_EQ(tag, 0);
}

TEST(MxfPrimer, TheStaticTableRoundTripsThroughTheFileForm) {
    RObject<CMxfPrimer> primer(new CMxfPrimer());
    ASSERT_EQ(primer->AddStaticTags(), 0);
    ASSERT_EQ(primer->GetEntryCount(), 113);
    EXPECT_EQ(primer->GetLength(), 8 + 18 * 113);
    uint16_t tag = 0;
    primer->Get(MXF_INSTANCE_UID_ID, tag);
    EXPECT_EQ(tag, 0x3C0A);
    primer->Get(MXF_DM_FRAMEWORK_ID, tag);
    EXPECT_EQ(tag, 0x6101);
    const Bytes bytes = Written(primer);
    ASSERT_EQ(bytes.size(), 28u + 18 * 113);
    // The first entry: tag 0x0102 and the generation label.
    EXPECT_EQ(Bytes(bytes.begin() + 28, bytes.begin() + 30), (Bytes{0x01, 0x02}));
    EXPECT_EQ(Bytes(bytes.begin() + 30, bytes.begin() + 46), KeyBytes(MXF_GENERATION_ID));

    Bytes copy(bytes);
    CMemoryStream stream(static_cast<int>(copy.size()), copy.data());
    RObject<CMxfObjectList> list(new CMxfObjectList());
    ASSERT_EQ(list->Read(&stream), 0);
    RObject<CMxfPrimer> back(static_cast<CMxfPrimer*>(list->GetObject(CMxfPrimer::kType)));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Written(back), bytes);
}

TEST(MxfPrimer, TheStaticTableIsTheOneBuiltTagByTag) {
    // Built here one label at a time as Add takes them.
    RObject<CMxfPrimer> expected(new CMxfPrimer());
    for (int i = 0; i < kMxfStaticLocalTagCount; ++i)
        ASSERT_EQ(expected->Add(*kMxfStaticLocalTags[i].label, kMxfStaticLocalTags[i].tag), 0);
    const Bytes table = Written(expected);
    for (int round = 0; round < 2; ++round) {
        RObject<CMxfPrimer> primer(new CMxfPrimer());
        ASSERT_EQ(primer->AddStaticTags(), 0);
        EXPECT_EQ(Written(primer), table) << round;
    }
    // A primer that has entries already keeps them first, and the first tag
    // given to a label stays.
    RObject<CMxfPrimer> given(new CMxfPrimer());
    ASSERT_EQ(given->Add(MXF_INSTANCE_UID_ID, 0x7777), 0);
    ASSERT_EQ(given->Add(MXF_CODEC_ID), 0);
    ASSERT_EQ(given->AddStaticTags(), 0);
    RObject<CMxfPrimer> oneByOne(new CMxfPrimer());
    ASSERT_EQ(oneByOne->Add(MXF_INSTANCE_UID_ID, 0x7777), 0);
    ASSERT_EQ(oneByOne->Add(MXF_CODEC_ID), 0);
    for (int i = 0; i < kMxfStaticLocalTagCount; ++i)
        ASSERT_EQ(oneByOne->Add(*kMxfStaticLocalTags[i].label, kMxfStaticLocalTags[i].tag), 0);
    EXPECT_EQ(Written(given), Written(oneByOne));
    uint16_t tag = 0;
    EXPECT_EQ(given->Get(MXF_INSTANCE_UID_ID, tag), 0);
    EXPECT_EQ(tag, 0x7777);
}

TEST(MxfPrimer, TheSharedStaticTableAnswersAsTheOneBuiltTagByTag) {
    // The reference holds the static tags as its own entries, found one by one.
    RObject<CMxfPrimer> reference(new CMxfPrimer());
    for (int i = 0; i < kMxfStaticLocalTagCount; ++i)
        ASSERT_EQ(reference->Add(*kMxfStaticLocalTags[i].label, kMxfStaticLocalTags[i].tag), 0);
    RObject<CMxfPrimer> primer(new CMxfPrimer());
    ASSERT_EQ(primer->AddStaticTags(), 0);

    // Every static label, each with its last byte, then its last six bytes,
    // made wildcards; labels just beside one in byte order; one all wildcards.
    std::vector<MxfUL> patterns;
    for (int i = 0; i < kMxfStaticLocalTagCount; ++i) {
        const MxfUL label = *kMxfStaticLocalTags[i].label;
        patterns.push_back(label);
        MxfUL last = label;
        last.SetByte(16, 0xFF);
        patterns.push_back(last);
        MxfUL tail = label;
        for (int n = 11; n <= 16; ++n)
            tail.SetByte(n, 0xFF);
        patterns.push_back(tail);
        MxfUL above = label;
        above.SetByte(16, static_cast<unsigned char>(label.GetByte(16) + 1));
        patterns.push_back(above);
    }
    patterns.push_back(Label("ff.ff.ff.ff.ff.ff.ff.ff.ff.ff.ff.ff.ff.ff.ff.ff"));
    patterns.push_back(Label("00.00.00.00.00.00.00.00.00.00.00.00.00.00.00.00"));
    for (size_t i = 0; i < patterns.size(); ++i) {
        uint16_t expected = 1, found = 2;
        EXPECT_EQ(reference->Get(patterns[i], expected), 0);
        EXPECT_EQ(primer->Get(patterns[i], found), 0);
        EXPECT_EQ(found, expected) << i;
    }

    // Labels added later follow the table, each once, with the tag the
    // reference gives; a pattern finds a table entry before a later one.
    const MxfUL fresh = Label("06.0e.2b.34.01.01.01.0e.04.01.06.06.01.0e.00.00");
    const MxfUL other = Label("06.0e.2b.34.01.01.01.0e.04.01.06.06.01.0f.00.00");
    for (CMxfPrimer* p : {reference.ObjectPointer(), primer.ObjectPointer()}) {
        for (const MxfUL* label : {&fresh, &MXF_CODEC_ID, &other, &fresh, kMxfStaticLocalTags[3].label})
            ASSERT_EQ(p->Add(*label), 0);
        ASSERT_EQ(p->Add(MXF_INSTANCE_UID_ID, 0x7777), 0);
    }
    EXPECT_EQ(primer->GetEntryCount(), reference->GetEntryCount());
    EXPECT_EQ(Written(primer), Written(reference));
    const MxfUL later[] = {fresh,
                           other,
                           MXF_CODEC_ID,
                           MXF_INSTANCE_UID_ID,
                           Label("06.0e.2b.34.01.01.01.0e.04.01.06.06.01.ff.00.00"),
                           Label("06.0e.2b.34.01.01.01.ff.ff.ff.ff.ff.ff.ff.ff.ff")};
    for (size_t i = 0; i < std::size(later); ++i) {
        uint16_t expected = 1, found = 2;
        reference->Get(later[i], expected);
        primer->Get(later[i], found);
        EXPECT_EQ(found, expected) << i;
    }
    for (int i = 0; i < reference->GetEntryCount(); ++i) {
        MxfUL expected, found;
        EXPECT_EQ(reference->Get(reference->GetEntry(i).tag, expected), 0);
        EXPECT_EQ(primer->Get(reference->GetEntry(i).tag, found), 0);
        EXPECT_EQ(found, expected) << i;
    }
}

TEST(MxfPrimer, ReadPrimersKeepEveryEntryAndRefuseOtherEntrySizes) {
    RObject<CMxfPrimer> primer(new CMxfPrimer());
    const Bytes two = Concat({{0, 0, 0, 2, 0, 0, 0, 18, 0x80, 0x01},
                              KeyBytes(MXF_CODEC_ID),
                              {0x80, 0x02},
                              KeyBytes(MXF_CODEC_ID)});
    EXPECT_GE(ReadValueOf(primer, two), 0);
    EXPECT_EQ(primer->GetEntryCount(), 2);
    uint16_t tag = 0;
    primer->Get(MXF_CODEC_ID, tag);
    EXPECT_EQ(tag, 0x8001);

    RObject<CMxfPrimer> refused(new CMxfPrimer());
    Bytes twenty = two;
    twenty[7] = 20;
    EXPECT_EQ(ReadValueOf(refused, twenty), RESULT_ERROR);
    EXPECT_EQ(refused->GetEntryCount(), 0);

    // A count far beyond the value stops at its end.
    RObject<CMxfPrimer> cut(new CMxfPrimer());
    Bytes huge = two;
    huge[0] = 0x7F;
    EXPECT_EQ(ReadValueOf(cut, huge), RESULT_END_OF_STREAM);
    EXPECT_EQ(cut->GetEntryCount(), 2);
}

TEST(MxfPartition, ANewPartitionWritesItsDefaults) {
    RObject<CMxfPartition> partition(new CMxfPartition(MXF_CLOSED_COMPLETE_HEADER_PARTITION));
    EXPECT_EQ(partition->GetKind(), 2);
    EXPECT_EQ(partition->GetLength(), 88);
    const Bytes expected = Concat({KeyBytes(MXF_CLOSED_COMPLETE_HEADER_PARTITION),
                                   {0x83, 0, 0, 88, 0, 1, 0, 2, 0, 0, 2, 0},
                                   Bytes(40 + 4 + 8 + 4, 0),
                                   KeyBytes(MXF_OPERATIONAL_PATTERN_1A_MULTITRACK),
                                   {0, 0, 0, 0, 0, 0, 0, 0x10}});
    EXPECT_EQ(Written(partition), expected);
}

TEST(MxfPartition, FieldsAndLabelsRoundTrip) {
    RObject<CMxfPartition> partition(new CMxfPartition(MXF_CLOSED_COMPLETE_BODY_PARTITION));
    RObject<CMxfPartition> previous(new CMxfPartition(MXF_CLOSED_COMPLETE_HEADER_PARTITION));
    previous->SetThisPartition(4096);
    partition->SetPreviousPartition(previous);
    EXPECT_EQ(partition->GetPreviousPartition(), 4096);
    partition->SetPreviousPartition(nullptr);
    EXPECT_EQ(partition->GetPreviousPartition(), 0);
    partition->SetPreviousPartition(previous);
    partition->SetKeyAlignmentGrid(1048576);
    EXPECT_EQ(partition->GetKeyAlignmentGrid(), 1048576u);
    partition->SetKeyAlignmentGrid(1048577);
    EXPECT_EQ(partition->GetKeyAlignmentGrid(), 1048576u);
    partition->SetThisPartition(0x123456789A);
    partition->SetHeaderByteCount(7);
    partition->SetIndexByteCount(8);
    partition->SetIndexStream(9);
    partition->SetBodyOffset(10);
    partition->SetBodyStream(11);
    partition->SetOperationalPattern(MXF_OPERATIONAL_PATTERN_ATOM_SINGLE_ESSENCE);
    RObject<CValueList<MxfUL>> labels(new CValueList<MxfUL>());
    labels->AddValue(MXF_GC_MPEG_ES_VIDEO_STREAM_0_FRAME_ESSENCE_CONTAINER);
    labels->AddValue(MXF_GC_BWF_FRAME_ESSENCE_CONTAINER);
    EXPECT_EQ(partition->SetEssenceContainers(labels), 0);
    EXPECT_EQ(partition->GetLength(), 120);
    const Bytes bytes = Written(partition);
    ASSERT_EQ(bytes.size(), 140u);
    EXPECT_EQ(Bytes(bytes.begin() + 100, bytes.begin() + 108), (Bytes{0, 0, 0, 2, 0, 0, 0, 0x10}));

    Bytes copy(bytes);
    CMemoryStream stream(static_cast<int>(copy.size()), copy.data());
    RObject<CMxfObjectList> list(new CMxfObjectList());
    ASSERT_EQ(list->Read(&stream), 0);
    RObject<CMxfPartition> back(static_cast<CMxfPartition*>(list->GetObject(CMxfPartition::kType)));
    EXPECT_EQ(back->GetKind(), 3);
    EXPECT_EQ(back->GetThisPartition(), 0x123456789A);
    EXPECT_EQ(back->GetPreviousPartition(), 4096);
    EXPECT_EQ(back->GetIndexStream(), 9u);
    EXPECT_EQ(back->GetBodyOffset(), 10);
    EXPECT_EQ(back->GetBodyStream(), 11u);
    EXPECT_EQ(back->GetOperationalPattern(), MXF_OPERATIONAL_PATTERN_ATOM_SINGLE_ESSENCE);
    RObject<CValueList<MxfUL>> read(back->GetEssenceContainers());
    ASSERT_EQ(read->GetCount(), 2);
    MxfUL second;
    read->GetValue(1, second);
    EXPECT_EQ(second, MXF_GC_BWF_FRAME_ESSENCE_CONTAINER);
    EXPECT_EQ(Written(back), bytes);
}

TEST(MxfPartition, TheLabelSizeFieldPlaysNoPart) {
    RObject<CMxfPartition> partition(new CMxfPartition(MXF_CLOSED_COMPLETE_HEADER_PARTITION));
    RObject<CValueList<MxfUL>> labels(new CValueList<MxfUL>());
    labels->AddValue(MXF_GC_BWF_FRAME_ESSENCE_CONTAINER);
    partition->SetEssenceContainers(labels);
    Bytes bytes = Written(partition);
    bytes[20 + 87] = 20;
    RObject<CMxfPartition> back(new CMxfPartition(MXF_CLOSED_COMPLETE_HEADER_PARTITION));
    EXPECT_GE(ReadValueOf(back, Bytes(bytes.begin() + 20, bytes.end())), 0);
    RObject<CValueList<MxfUL>> read(back->GetEssenceContainers());
    ASSERT_EQ(read->GetCount(), 1);
    // A count beyond the value's labels ends at its end.
    bytes[20 + 83] = 0x40;
    RObject<CMxfPartition> cut(new CMxfPartition(MXF_CLOSED_COMPLETE_HEADER_PARTITION));
    EXPECT_EQ(ReadValueOf(cut, Bytes(bytes.begin() + 20, bytes.end())), RESULT_END_OF_STREAM);
}

TEST(MxfPartition, NextPartitionLinksHoldTheirReference) {
    RObject<CMxfPartition> first(new CMxfPartition(MXF_CLOSED_COMPLETE_HEADER_PARTITION));
    CMxfPartition* second = new CMxfPartition(MXF_CLOSED_COMPLETE_FOOTER_PARTITION);
    first->SetNextPartition(second);
    EXPECT_EQ(second->GetReferenceCount(), 2);
    RObject<CMxfPartition> next(first->GetNextPartition());
    EXPECT_EQ(next.ObjectPointer(), second);
    first->SetNextPartition(nullptr);
    EXPECT_EQ(second->GetReferenceCount(), 2);
    second->Release();
}

TEST(MxfRandomIndex, PacksWriteTheirEntriesAndOverallLength) {
    RObject<CMxfRandomIndex> empty(new CMxfRandomIndex());
    EXPECT_EQ(Written(empty), Concat({KeyBytes(MXF_RANDOM_INDEX), {0x83, 0, 0, 4, 0, 0, 0, 0x18}}));

    RObject<CMxfRandomIndex> pack(new CMxfRandomIndex());
    RObject<CMxfPartition> header(new CMxfPartition(MXF_CLOSED_COMPLETE_HEADER_PARTITION));
    RObject<CMxfPartition> body(new CMxfPartition(MXF_CLOSED_COMPLETE_BODY_PARTITION));
    body->SetBodyStream(1);
    body->SetThisPartition(65536);
    pack->AddPartition(header);
    pack->AddPartition(body);
    EXPECT_EQ(pack->GetPartitionCount(), 2);
    EXPECT_EQ(pack->GetOffset(1), 65536);
    EXPECT_EQ(pack->GetOffset(-1), -1);
    EXPECT_EQ(pack->GetOffset(2), -1);
    EXPECT_EQ(Written(pack), Concat({KeyBytes(MXF_RANDOM_INDEX),
                                     {0x83, 0, 0, 28},
                                     Bytes(12, 0),
                                     {0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0},
                                     {0, 0, 0, 0x30}}));
}

TEST(MxfRandomIndex, ValueLengthsThatCannotHoldWholeEntriesAreRefused) {
    const struct {
        size_t length;
        int result;
        int entries;
    } cases[] = {
        {17, RESULT_ERROR, 0},       {4, 0, 0}, {16, 0, 1}, {3, RESULT_ERROR, 0}, {1, RESULT_ERROR, 0},
        {0, RESULT_END_OF_STREAM, 0}};
    for (const auto& c : cases) {
        RObject<CMxfRandomIndex> pack(new CMxfRandomIndex());
        EXPECT_EQ(ReadValueOf(pack, Bytes(c.length, 0)), c.result) << c.length;
        EXPECT_EQ(pack->GetPartitionCount(), c.entries) << c.length;
    }
}

TEST(MxfRandomIndex, TheTrailingLengthMustLeadToThePack) {
    RObject<CMxfRandomIndex> pack(new CMxfRandomIndex());
    RObject<CMxfPartition> footer(new CMxfPartition(MXF_CLOSED_COMPLETE_FOOTER_PARTITION));
    footer->SetThisPartition(100);
    pack->AddPartition(footer);
    const Bytes rip = Written(pack);
    ASSERT_EQ(rip.size(), 36u);
    const Bytes good = Concat({Bytes(100, 0), rip});
    {
        Bytes file = good;
        CMemoryStream stream(static_cast<int>(file.size()), file.data());
        RObject<CMxfRandomIndex> back(new CMxfRandomIndex());
        ASSERT_EQ(back->ReadFromEnd(&stream), 0);
        EXPECT_EQ(back->GetPartitionCount(), 1);
        EXPECT_EQ(back->GetOffset(0), 100);
        EXPECT_EQ(back->GetPosition(), 100);
    }
    const struct {
        uint32_t overall;
        int result;
    } cases[] = {{0xFFFFFFFF, RESULT_ERROR}, {200, RESULT_ERROR}, {23, RESULT_ERROR},
                 {0, RESULT_ERROR},          {48, RESULT_ERROR},  {37, RESULT_ERROR}};
    for (const auto& c : cases) {
        Bytes file = good;
        const size_t end = file.size();
        file[end - 4] = static_cast<unsigned char>(c.overall >> 24);
        file[end - 3] = static_cast<unsigned char>(c.overall >> 16);
        file[end - 2] = static_cast<unsigned char>(c.overall >> 8);
        file[end - 1] = static_cast<unsigned char>(c.overall);
        CMemoryStream stream(static_cast<int>(file.size()), file.data());
        RObject<CMxfRandomIndex> back(new CMxfRandomIndex());
        EXPECT_EQ(back->ReadFromEnd(&stream), c.result) << c.overall;
        EXPECT_EQ(back->GetPartitionCount(), 0);
    }
    Bytes tiny(10, 0);
    CMemoryStream stream(10, tiny.data());
    RObject<CMxfRandomIndex> back(new CMxfRandomIndex());
    EXPECT_EQ(back->ReadFromEnd(&stream), RESULT_ERROR);
}

} // namespace
