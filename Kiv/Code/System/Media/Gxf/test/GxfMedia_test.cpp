// GXF time code and ancillary media packets, built byte by byte.
#include "CBinaryReader.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/CBufferDataReference.h"
#include "Media/Gxf/CGxfMedia.h"
#include "Media/Gxf/CGxfMetadata.h"
#include "Media/Metadata/CAncillaryMetadata.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "GxfAncillaryRecords.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Orvelle::Kiv;
using Bytes = std::vector<unsigned char>;
using namespace GxfTest;

namespace {

CByteArray* ArrayOf(const Bytes& bytes) {
    return new CByteArray(bytes.data(), static_cast<int>(bytes.size()));
}

// Time digits in the low nibbles, user bits in the high ones, frame units first.
void PutEntry(Bytes& data, int k, int hours, int minutes, int seconds, int frames, int user) {
    const int digits[8] = {frames % 10,  frames / 10,  seconds % 10, seconds / 10,
                           minutes % 10, minutes / 10, hours % 10,   hours / 10};
    for (int i = 0; i < 8; i++)
        data[static_cast<size_t>(k * 8 + i)] = static_cast<unsigned char>(digits[i] | (user & 0xF) << 4);
}

Bytes TimeCodeData(unsigned char bitmap) {
    Bytes data(4096, 0);
    for (int k = 0; k < 504; k++)
        PutEntry(data, k, 10, 20, 30, k / 2 % 25, k % 16);
    std::memset(&data[4032], bitmap, 63);
    return data;
}

void Put32LE(Bytes& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; i++)
        out[at + static_cast<size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
}

void PutFour(Bytes& out, size_t at, const char* code) {
    std::memcpy(&out[at], code, 4);
}

struct Packet {
    int line, code, did, sdid;
    Bytes data;
    bool operator==(const Packet&) const = default;
};

std::vector<Packet> PacketsOf(CMetadataElement* element) {
    std::vector<Packet> out;
    RObject<CMetadataElement> held(element->GetElement());
    auto* ancillary = dynamic_cast<CAncillaryMetadata*>(held.ObjectPointer());
    if (ancillary == nullptr) return out;
    ancillary->ResetPackets();
    while (ancillary->MoveNextPacket()) {
        int line = 0, code = 0;
        uint8_t did = 0, sdid = 0, dc = 0;
        CByteArray* raw = nullptr;
        uint16_t checksum = 0;
        EXPECT_EQ(ancillary->GetCurrentPacket(line, code, did, sdid, dc, raw, checksum), 0);
        RObject<CByteArray> data(raw);
        Bytes bytes;
        for (int i = 0; data != nullptr && i < data->GetLength(); ++i)
            bytes.push_back(data->GetData()[i]);
        out.push_back({line, code, did, sdid, bytes});
    }
    return out;
}

int DecodeRecords(CGxfAncillaryMetadata* element, const Bytes& records) {
    RObject<CByteArray> bytes(ArrayOf(records));
    element->SetDataReference(RObject<CBufferDataReference>(new CBufferDataReference(bytes)));
    return element->Decode(nullptr);
}

Bytes AncillaryData(uint32_t formatIndex, uint32_t fieldLength, int elements, int fieldsPerElement) {
    Bytes data(52 + static_cast<size_t>(elements) * fieldLength * static_cast<size_t>(fieldsPerElement), 0);
    PutFour(data, 0, "RIFF");
    Put32LE(data, 4, 0xFFF8);
    PutFour(data, 8, "rcrd");
    PutFour(data, 12, "desc");
    Put32LE(data, 16, 20);
    Put32LE(data, 20, 2);
    Put32LE(data, 24, 10);
    Put32LE(data, 28, fieldLength);
    Put32LE(data, 32, 0x10000);
    Put32LE(data, 36, formatIndex);
    PutFour(data, 40, "LIST");
    Put32LE(data, 44, 0xFFD0);
    PutFour(data, 48, "fld ");
    // Record k holds one packet whose DID is k.
    const uint32_t listSize = fieldLength - 20;
    for (int k = 0; k < elements * fieldsPerElement; ++k) {
        const Bytes record =
            FieldRecord(0, {{9, 1, 1, {static_cast<uint16_t>(0x200 | k), 0x200, 0x200}}}, listSize);
        std::copy(record.begin(), record.end(), data.begin() + 52 + static_cast<ptrdiff_t>(k) * fieldLength);
    }
    return data;
}

} // namespace

TEST(GxfTimeCodeMedia, EntriesTheirDigitsAndTheValidityBitmap) {
    RObject<CByteArray> all(ArrayOf(TimeCodeData(0xFF)));
    RObject<CGxfTimeCodeMedia> media(new CGxfTimeCodeMedia());
    ASSERT_EQ(media->Read(all), 0);
    int index = 0;
    int count = 0;
    while (RObject<CGxfTimeCodeMetadata>(media->GetNextElement(index, 1)) != nullptr)
        ++count;
    EXPECT_EQ(count, 504);

    // Entry 7: frame 3 of 10:20:30, user nibble 7, second field.
    index = 7;
    RObject<CGxfTimeCodeMetadata> entry(media->GetNextElement(index, 2));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(index, 9);
    RObject<CTimeCodeMetadata> ltc(static_cast<CTimeCodeMetadata*>(entry->GetElement()));
    uint8_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    ltc->GetTimeCode(hours, minutes, seconds, frames);
    EXPECT_EQ(hours, 0x10);
    EXPECT_EQ(minutes, 0x20);
    EXPECT_EQ(seconds, 0x30 | 0x80);
    EXPECT_EQ(frames, 0x03);
    uint8_t user[4] = {};
    ltc->GetUserGroupData(user);
    EXPECT_EQ(user[0], 0x77);
    index = 6;
    RObject<CGxfTimeCodeMetadata> first(media->GetNextElement(index, 2));
    RObject<CTimeCodeMetadata> firstLtc(static_cast<CTimeCodeMetadata*>(first->GetElement()));
    firstLtc->GetTimeCode(hours, minutes, seconds, frames);
    EXPECT_EQ(seconds, 0x30);

    // Entry 0 marked invalid: a walk from 0 in frame steps finds entry 2.
    Bytes data = TimeCodeData(0xFF);
    data[4032] = 0xFE;
    RObject<CByteArray> dropped(ArrayOf(data));
    ASSERT_EQ(media->Read(dropped), 0);
    index = 0;
    RObject<CGxfTimeCodeMetadata> second(media->GetNextElement(index, 2));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(index, 4);
    RObject<CTimeCodeMetadata> secondLtc(static_cast<CTimeCodeMetadata*>(second->GetElement()));
    secondLtc->GetTimeCode(hours, minutes, seconds, frames);
    EXPECT_EQ(frames, 0x01);

    index = 503;
    RObject<CGxfTimeCodeMetadata> last(media->GetNextElement(index, 2));
    EXPECT_NE(last, nullptr);
    EXPECT_EQ(index, 505);
    EXPECT_EQ(media->GetNextElement(index, 2), nullptr);

    // Nothing valid: the walk ends without an entry.
    RObject<CByteArray> none(ArrayOf(TimeCodeData(0x00)));
    ASSERT_EQ(media->Read(none), 0);
    index = 0;
    EXPECT_EQ(media->GetNextElement(index, 2), nullptr);

    Bytes shortData = TimeCodeData(0xFF);
    shortData.resize(4095);
    RObject<CByteArray> cut(ArrayOf(shortData));
    EXPECT_EQ(media->Read(cut), RESULT_END_OF_STREAM);
}

TEST(GxfAncillaryMedia, FormatsElementsAndRefusedHeaders) {
    RObject<CByteArray> data(ArrayOf(AncillaryData(9, 6340, 5, 2)));
    RObject<CGxfAncillaryMedia> media(new CGxfAncillaryMedia());
    ASSERT_EQ(media->Read(data), 0);
    EXPECT_EQ(media->GetFormatIndex(), 9);
    EXPECT_EQ(media->GetFieldLength(), 6340);
    EXPECT_EQ(media->GetFieldCount(), 2);
    EXPECT_EQ(media->GetElementCount(), 5);
    RObject<CGxfAncillaryMetadata> third(media->GetElement(3));
    ASSERT_NE(third, nullptr);
    // Element 3 begins at 52 + 3 x 12680: its fields are field records 6 and 7.
    const std::vector<Packet> packets = PacketsOf(third);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].did, 6);
    EXPECT_EQ(packets[1].did, 7);
    EXPECT_EQ(third->GetFieldCount(), 2);
    EXPECT_EQ(media->GetElement(5), nullptr);
    EXPECT_EQ(media->GetElement(-1), nullptr);
    int index = 4;
    RObject<CGxfAncillaryMetadata> next(media->GetNextElement(index));
    EXPECT_NE(next, nullptr);
    EXPECT_EQ(index, 5);
    EXPECT_EQ(media->GetNextElement(index), nullptr);
    EXPECT_EQ(index, 5);

    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
    } refused[] = {{"version 3", 20, 3},
                   {"field length of another format", 28, 4676},
                   {"format index 21", 36, 21},
                   {"size", 4, 0xFFF0},
                   {"list size", 44, 0xFFD4}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        Bytes bad = AncillaryData(9, 6340, 5, 2);
        Put32LE(bad, c.at, c.value);
        RObject<CByteArray> array(ArrayOf(bad));
        EXPECT_EQ(media->Read(array), RESULT_ERROR);
    }
    Bytes badCode = AncillaryData(9, 6340, 5, 2);
    PutFour(badCode, 48, "fldx");
    RObject<CByteArray> array(ArrayOf(badCode));
    EXPECT_EQ(media->Read(array), RESULT_ERROR);
    // A packet cut inside its elements keeps those read before.
    Bytes cut = AncillaryData(15, 4676, 14, 1);
    cut.resize(52 + 4676 * 3 + 10);
    RObject<CByteArray> cutArray(ArrayOf(cut));
    EXPECT_EQ(media->Read(cutArray), RESULT_END_OF_STREAM);
    EXPECT_NE(RObject<CGxfAncillaryMetadata>(media->GetElement(2)), nullptr);
}

TEST(GxfAncillaryMetadata, FieldRecordsGiveTheirPackets) {
    // Of each word only the low byte counts.
    const std::vector<uint16_t> words = {0x0250, 0x0101, 0x0203, 0x0194, 0x022C, 0x0180};
    const Packet packet{14, 1, 0x50, 0x01, {0x94, 0x2C, 0x80}};
    struct Case {
        const char* name;
        int fieldCount;
        Bytes records;
        int result;
        std::vector<Packet> packets;
    } cases[] = {
        {"a packet line", 1, FieldRecord(1, {{14, 0, 1, words}}), 0, {packet}},
        {"line type from A and B",
         1,
         FieldRecord(1, {{0x10009, 1, 0, words}}),
         0,
         {{9, 2, 0x50, 0x01, {0x94, 0x2C, 0x80}}}},
        {"a line of samples adds nothing",
         1,
         FieldRecord(1, {{15, 1, 1, {}}, {14, 0, 1, words}}),
         0,
         {packet}},
        {"field number 0 stands for either field",
         2,
         Join(FieldRecord(0, {{14, 0, 1, words}}), FieldRecord(0, {})),
         0,
         {packet}},
        {"the second record of a frame may say 2",
         2,
         Join(FieldRecord(1, {}), FieldRecord(2, {{14, 0, 1, words}})),
         0,
         {packet}},
        {"a first record saying 2 is refused",
         2,
         Join(FieldRecord(2, {}), FieldRecord(2, {})),
         RESULT_ERROR,
         {}},
        {"a list of 4660 bytes is refused", 1, FieldRecord(1, {}, 4660), RESULT_ERROR, {}},
        {"the larger list size", 1, FieldRecord(1, {{14, 0, 1, words}}, 6320), 0, {packet}},
        {"a record without its pad runs out",
         1,
         FieldRecord(1, {{14, 0, 1, words}}, 4656, false),
         RESULT_END_OF_STREAM,
         {packet}},
        {"two fields asked of one record",
         2,
         FieldRecord(1, {{14, 0, 1, words}}),
         RESULT_END_OF_STREAM,
         {packet}},
        {"no fields, nothing read", 0, FieldRecord(1, {{14, 0, 1, words}}), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CGxfAncillaryMetadata> element(new CGxfAncillaryMetadata(c.fieldCount));
        EXPECT_EQ(DecodeRecords(element, c.records), c.result);
        EXPECT_EQ(PacketsOf(element), c.packets);
        EXPECT_TRUE(element->IsDisplayOrder());
    }
}

TEST(GxfAncillaryMetadata, CaptionsComeOutOfTheHeldPacketsAndTheRecordKeepsThem) {
    RObject<CGxfAncillaryMetadata> element(new CGxfAncillaryMetadata(1));
    ASSERT_EQ(DecodeRecords(element, FieldRecord(1, {{21, 0, 1, CaptionWords(0x94, 0x2C)}})), 0);
    CMetadataElement* raw = nullptr;
    ASSERT_EQ(element->Extract(FourCharCode("c618"), raw), 0);
    RObject<CC608Metadata> pair(dynamic_cast<CC608Metadata*>(raw));
    ASSERT_NE(pair, nullptr);
    uint8_t a = 0, b = 0;
    pair->GetData(a, b);
    EXPECT_EQ((Bytes{a, b}), (Bytes{0x94, 0x2C}));
    raw = nullptr;
    ASSERT_EQ(element->Extract(FourCharCode("anc "), raw), 0);
    RObject<CMetadataElement> held(raw);
    RObject<CMetadataElement> same(element->GetElement());
    EXPECT_EQ(raw, same.ObjectPointer());

    // Stored, it is the 'anc ' record; read back, it gives the same packets.
    CByteArray* written = nullptr;
    ASSERT_EQ(element->Write(written), 0);
    RObject<CByteArray> body(written);
    ASSERT_EQ(body->GetLength(), element->GetLength());
    EXPECT_EQ(Bytes(body->GetData(), body->GetData() + 4), (Bytes{'a', 'n', 'c', ' '}));
    RObject<CGxfAncillaryMetadata> back(new CGxfAncillaryMetadata(1));
    ASSERT_EQ(back->Read(body), 0);
    EXPECT_EQ(PacketsOf(back), PacketsOf(element));

    // Only an 'anc ' element takes the held one's place.
    RObject<CMetadataElement> other(new CTimeCodeMetadata(FourCharCode("ltc ")));
    EXPECT_EQ(element->SetElement(other), RESULT_NOT_IMPLEMENTED);
    RObject<CAncillaryMetadata> fresh(new CAncillaryMetadata());
    ASSERT_EQ(element->Insert(fresh), 0);
    RObject<CMetadataElement> now(element->GetElement());
    EXPECT_EQ(now.ObjectPointer(), static_cast<CMetadataElement*>(fresh.ObjectPointer()));
}

TEST(GxfTimeCodeMetadata, EntriesTheirFieldMarkAndTheRecord) {
    const Bytes codeword = {0x05, 0x02, 0x04, 0x03, 0x06, 0x01, 0x00, 0x01};
    for (bool second : {false, true}) {
        SCOPED_TRACE(second);
        RObject<CGxfTimeCodeMetadata> element(new CGxfTimeCodeMetadata());
        // A mark left from before is the field flag's to set or clear.
        const Bytes marked = {0x05, 0x02, 0x04, 0x0B, 0x06, 0x01, 0x00, 0x01};
        RObject<CByteArray> bytes(ArrayOf(second ? codeword : marked));
        RObject<CMemoryStream> stream(new CMemoryStream(bytes));
        CBinaryReader reader(stream, CBinary::LittleEndian);
        ASSERT_EQ(element->Import(&reader, second), 0);
        CMetadataElement* raw = nullptr;
        ASSERT_EQ(element->Extract(FourCharCode("ltc "), raw), 0);
        RObject<CTimeCodeMetadata> ltc(dynamic_cast<CTimeCodeMetadata*>(raw));
        ASSERT_NE(ltc, nullptr);
        uint8_t time[4] = {};
        ltc->GetTimeCode(time[0], time[1], time[2], time[3]);
        EXPECT_EQ(Bytes(time, time + 4),
                  (Bytes{0x10, 0x16, static_cast<uint8_t>(second ? 0xB4 : 0x34), 0x25}));
        uint8_t user[4] = {1, 1, 1, 1};
        ltc->GetUserGroupData(user);
        EXPECT_EQ(Bytes(user, user + 4), Bytes(4, 0));
        raw = nullptr;
        EXPECT_EQ(element->Extract(FourCharCode("vtc1"), raw), 0);
        EXPECT_EQ(raw, nullptr);
        EXPECT_TRUE(element->IsDisplayOrder());
    }
    // The record is the held time code's, labelled 'ltc '; a short entry changes nothing.
    RObject<CGxfTimeCodeMetadata> element(new CGxfTimeCodeMetadata());
    CByteArray* written = nullptr;
    ASSERT_EQ(element->Write(written), 0);
    RObject<CByteArray> body(written);
    EXPECT_EQ(body->GetLength(), 8 + 9);
    EXPECT_EQ(Bytes(body->GetData(), body->GetData() + 8), (Bytes{'l', 't', 'c', ' ', 0, 0, 0, 9}));
    RObject<CByteArray> cut(ArrayOf({1, 2, 3}));
    RObject<CMemoryStream> stream(new CMemoryStream(cut));
    CBinaryReader reader(stream, CBinary::LittleEndian);
    EXPECT_EQ(element->Import(&reader, false), RESULT_END_OF_STREAM);
    RObject<CMetadataElement> code(new CTimeCodeMetadata(FourCharCode("vtc1")));
    EXPECT_EQ(element->SetElement(code), RESULT_NOT_IMPLEMENTED);
    EXPECT_EQ(element->Insert(code), RESULT_NOT_IMPLEMENTED);
}
