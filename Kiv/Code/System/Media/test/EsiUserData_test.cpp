// Elementary-stream editing information in MPEG-2 user data: units laid out
// as the standard's section tables give them.
#include "CByteArray.h"
#include "CList.h"
#include "Media/CVideoProperties.h"
#include "Media/Metadata/CAncillaryMetadata.h"
#include "Media/Metadata/CAncillaryPacket.h"
#include "Media/Metadata/CEsiUserData.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <functional>

#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes BufferOf(CMpeg2VideoCodingUnit* unit) {
    RObject<CByteArray> bytes = unit->GetBuffer();
    return bytes == nullptr ? Bytes() : Bytes(bytes->GetData(), bytes->GetData() + bytes->length);
}

RObject<CMpeg2VideoCodingUnit> UnitOf(const Bytes& bytes) {
    return RObject<CMpeg2VideoCodingUnit>(new CMpeg2VideoCodingUnit(
        CMpeg2UserData::UserDataStartCode, bytes.data(), static_cast<int>(bytes.size())));
}

// 10:20:30:04 with user groups 12 34 56 78: frames, seconds, 1, minutes, hours, 1, groups 1-2, 1, groups 3-4,
// 1, 0000.
const Bytes kTimeCode = {0x04, 0x30, 0x90, 0x08, 0x44, 0x8D, 0x2A, 0xCF, 0x10};

Bytes Payload(CEsiSection* section) {
    auto* value = dynamic_cast<CEsiValueSection*>(section);
    if (value == nullptr) return {};
    CByteArray* raw = nullptr;
    EXPECT_EQ(RESULT_OK, value->GetPayload(raw));
    RObject<CByteArray> held(raw);
    return Bytes(raw->GetData(), raw->GetData() + raw->length);
}

RObject<CEsiUserData> Detached(const Bytes& unit, int expected = RESULT_OK) {
    RObject<CEsiUserData> esi(new CEsiUserData());
    EXPECT_EQ(expected, esi->Detach(nullptr, UnitOf(unit)));
    return esi;
}

} // namespace

TEST(EsiUserData, SectionsOfAUnit) {
    Bytes withTimeCode = {0x00, 0x01, 0x03};
    withTimeCode.insert(withTimeCode.end(), kTimeCode.begin(), kTimeCode.end());
    RObject<CEsiUserData> esi(Detached(withTimeCode));
    ASSERT_EQ(1, esi->GetSectionCount());
    RObject<CEsiSection> section(esi->GetSection(0));
    EXPECT_EQ(FourCharCode("est1"), section->GetType());
    for (uint32_t type : {FourCharCode("ltc "), FourCharCode("vtc1")}) {
        CMetadataElement* raw = nullptr;
        ASSERT_EQ(RESULT_OK, esi->Extract(type, raw));
        RObject<CMetadataElement> code(raw);
        ASSERT_NE(nullptr, raw);
        uint8_t h, m, s, f;
        static_cast<CTimeCodeMetadata*>(raw)->GetTimeCode(h, m, s, f);
        EXPECT_EQ((Bytes{0x10, 0x20, 0x30, 0x04}), (Bytes{h, m, s, f}));
        uint8_t user[4];
        static_cast<CTimeCodeMetadata*>(raw)->GetUserGroupData(user);
        EXPECT_EQ((Bytes{0x12, 0x34, 0x56, 0x78}), Bytes(user, user + 4));
    }
    CMetadataElement* none = nullptr;
    ASSERT_EQ(RESULT_OK, esi->Extract(FourCharCode("vtc2"), none));
    EXPECT_EQ(nullptr, none);
    // Written again, the same bytes.
    RObject<CMpeg2VideoCodingUnit> unit(new CMpeg2VideoCodingUnit());
    ASSERT_EQ(RESULT_OK, esi->Attach(nullptr, unit));
    EXPECT_EQ(withTimeCode, BufferOf(unit));
    uint32_t named = 0;
    ASSERT_EQ(RESULT_OK, CMpeg2UserData::GetTypeFromCodingUnit(unit, named));
    EXPECT_EQ(FourCharCode("esi "), named);

    struct Case {
        const char* name;
        Bytes unit;
        int result;
        std::vector<Bytes> payloads;
    } cases[] = {
        {"picture order of two bytes", {0x00, 0x01, 0x05, 0x85, 0x12}, RESULT_OK, {{0x85, 0x12}}},
        {"picture order of one byte", {0x00, 0x01, 0x05, 0x05}, RESULT_OK, {{0x05}}},
        {"an unknown ID ends the parse", {0x00, 0x01, 0x02, 0x07, 0x09, 0x33}, RESULT_OK, {{0x07}}},
        {"V phase, control flags, user data",
         {0x00, 0x01, 0x01, 0xFF, 0xFE, 0x80, 0x5A, 0xFF, 0xDE, 0xAD},
         RESULT_OK,
         {{0xFF, 0xFE}, {0x5A}, {0xDE, 0xAD}}},
        {"video index without words",
         {0x00, 0x01, 0x06, 0x12, 0x34, 0x00, 0x80},
         RESULT_OK,
         {{0x12, 0x34, 0x00, 0x80}}},
        {"a section past the unit's end",
         {0x00, 0x01, 0x02, 0x07, 0x01, 0x12},
         RESULT_END_OF_STREAM,
         {{0x07}}},
        {"a time code past the unit's end", {0x00, 0x01, 0x03, 0x04, 0x30}, RESULT_END_OF_STREAM, {}},
        {"a video index claiming more words than there are",
         {0x00, 0x01, 0x06, 0x12, 0x34, 0x40, 0x80},
         RESULT_END_OF_STREAM,
         {}},
        {"another identifier", {0x00, 0x02, 0x02, 0x07}, RESULT_NOT_SUPPORTED, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CEsiUserData> read(Detached(c.unit, c.result));
        ASSERT_EQ(static_cast<int>(c.payloads.size()), read->GetSectionCount());
        for (int i = 0; i < read->GetSectionCount(); ++i) {
            RObject<CEsiSection> s(read->GetSection(i));
            EXPECT_EQ(c.payloads[static_cast<size_t>(i)], Payload(s));
        }
    }
}

TEST(EsiUserData, WordsInMarkerFormAndAncillaryPackets) {
    // Two words of 22 bits round trip through the marker form.
    const Bytes words = {0xAB, 0xCD, 0xEF, 0x12, 0x34, 0x56};
    RObject<CByteArray> payload(new CByteArray(words.data(), static_cast<int>(words.size())));
    CByteArray* marked = nullptr;
    ASSERT_EQ(RESULT_OK, CEsiSection::InsertMarkers(payload, 2, marked));
    RObject<CByteArray> markedHeld(marked);
    ASSERT_EQ(CEsiSection::MarkedLength(2), marked->length);
    EXPECT_EQ(0x80, marked->GetData()[0] & 0x80);
    CByteArray* back = nullptr;
    ASSERT_EQ(RESULT_OK, CEsiSection::RemoveMarkers(marked, back));
    RObject<CByteArray> backHeld(back);
    ASSERT_GE(back->length, 5);
    // 44 bits: the first five bytes and the top half of the sixth.
    EXPECT_EQ(Bytes(words.begin(), words.begin() + 5), Bytes(back->GetData(), back->GetData() + 5));
    EXPECT_EQ(words[5] & 0xF0, back->GetData()[5] & 0xF0);

    // A packet of DC 0: three words, nine marker-form bytes, thirteen payload bytes.
    CAncillaryPacket* raw = nullptr;
    const Bytes adf = {0x00, 0xFF, 0xFF, 0x45, 0x01, 0x00, 0x00};
    RObject<CByteArray> adfArray(new CByteArray(adf.data(), static_cast<int>(adf.size())));
    ASSERT_EQ(RESULT_OK, CAncillaryPacket::CreateFromAdf(adfArray, raw));
    RObject<CAncillaryPacket> packet(raw);
    ASSERT_EQ(RESULT_OK, packet->SetLineNumber(12));
    RObject<CEsiAncillaryDataSection> section(new CEsiAncillaryDataSection());
    EXPECT_EQ(5, section->GetSectionLength());
    EXPECT_EQ(RESULT_NOT_SUPPORTED,
              section->SetElement(RObject<CMetadataElement>(CMetadataElement::New(FourCharCode("ltc ")))));
    ASSERT_EQ(RESULT_OK, section->SetElement(packet));
    EXPECT_EQ(13, section->GetSectionLength());

    // Through a unit and back: the packet and its line.
    RObject<CEsiUserData> esi(new CEsiUserData());
    RObject<CByteArray> record;
    {
        // The stored form carries the section; read back it gives the same unit.
        Bytes stored = {'e', 's', 'a', 'd', 0, 0, 0, 0};
        CByteArray* body = nullptr;
        ASSERT_EQ(RESULT_OK, section->Write(body));
        RObject<CByteArray> bodyHeld(body);
        stored[7] = static_cast<unsigned char>(body->length);
        stored.insert(stored.end(), body->GetData(), body->GetData() + body->length);
        RObject<CByteArray> array(new CByteArray(stored.data(), static_cast<int>(stored.size())));
        ASSERT_EQ(RESULT_OK, esi->Read(array));
    }
    ASSERT_EQ(1, esi->GetSectionCount());
    RObject<CMpeg2VideoCodingUnit> unit(new CMpeg2VideoCodingUnit());
    ASSERT_EQ(RESULT_OK, esi->Attach(nullptr, unit));
    EXPECT_EQ(2u + 1 + 13, BufferOf(unit).size());
    RObject<CEsiUserData> read(Detached(BufferOf(unit)));
    CMetadataElement* out = nullptr;
    ASSERT_EQ(RESULT_OK, read->Extract(FourCharCode("anc "), out));
    RObject<CMetadataElement> ancillary(out);
    ASSERT_NE(nullptr, out);
    auto* list = static_cast<CAncillaryMetadata*>(out);
    ASSERT_EQ(1, list->GetPacketCount());
    list->ResetPackets();
    ASSERT_TRUE(list->MoveNextPacket());
    int line = 0, code = 0;
    CByteArray* packetAdf = nullptr;
    ASSERT_EQ(RESULT_OK, list->GetCurrentAdfPacket(line, code, packetAdf));
    RObject<CByteArray> packetHeld(packetAdf);
    EXPECT_EQ(12, line);
    CByteArray* originalRaw = nullptr;
    ASSERT_EQ(RESULT_OK, packet->GetPacketFromAdf(originalRaw));
    RObject<CByteArray> original(originalRaw);
    EXPECT_EQ(Bytes(original->GetData(), original->GetData() + original->length),
              Bytes(packetAdf->GetData(), packetAdf->GetData() + packetAdf->length));
}

// A writer may spend more words on a packet than it needs: the words the
// section names are what it takes, and the sections after it still count.
TEST(EsiUserData, AnAncillarySectionWithSpareWordsKeepsWhatFollows) {
    const Bytes adf = {0x00, 0xFF, 0xFF, 0x45, 0x01, 0x00, 0x00};
    for (int words : {3, 4, 6}) {
        SCOPED_TRACE(words);
        Bytes payload(adf);
        payload.resize(static_cast<size_t>((words * 22 + 7) >> 3), 0);
        RObject<CByteArray> payloadArray(new CByteArray(payload.data(), static_cast<int>(payload.size())));
        CByteArray* markedRaw = nullptr;
        ASSERT_EQ(RESULT_OK, CEsiSection::InsertMarkers(payloadArray, words, markedRaw));
        RObject<CByteArray> marked(markedRaw);
        Bytes unit = {0x00, 0x01, 0x07, 0x00, 0x0C, 0x00, static_cast<unsigned char>(words)};
        unit.insert(unit.end(), marked->GetData(), marked->GetData() + marked->length);
        unit.insert(unit.end(), {0x02, 0x12});

        RObject<CEsiUserData> read(Detached(unit));
        ASSERT_EQ(2, read->GetSectionCount());
        RObject<CEsiSection> ancillary(read->GetSection(0));
        EXPECT_EQ(FourCharCode("esad"), ancillary->GetType());
        RObject<CMetadataElement> packet(ancillary->GetElement());
        ASSERT_NE(nullptr, packet);
        EXPECT_EQ(12, static_cast<CAncillaryPacket*>(packet.ObjectPointer())->GetLineNumber());
        RObject<CEsiSection> phase(read->GetSection(1));
        EXPECT_EQ(FourCharCode("eshp"), phase->GetType());
        EXPECT_EQ((Bytes{0x12}), Payload(phase));
    }
}

TEST(EsiUserData, ElementsOfferedAndTheStoredForm) {
    RObject<CMetadataElement> made(CMetadataElement::New(FourCharCode("esi ")));
    auto* esi = dynamic_cast<CEsiUserData*>(made.ObjectPointer());
    ASSERT_NE(nullptr, esi);
    RObject<CMetadataElement> c618(CMetadataElement::New(FourCharCode("c618")));
    EXPECT_EQ(RESULT_NOT_SUPPORTED, esi->AddElement(c618));
    RObject<CTimeCodeMetadata> code(new CTimeCodeMetadata(FourCharCode("ltc ")));
    code->SetTimeCode(0x01, 0x02, 0x03, 0x04);
    ASSERT_EQ(RESULT_OK, esi->AddElement(code));
    ASSERT_EQ(1, esi->GetSectionCount());
    RObject<CEsiSection> section(esi->GetSection(0));
    EXPECT_EQ(0x03, section->GetSectionId());
    RObject<CMetadataElement> shared(section->GetElement());
    EXPECT_EQ(static_cast<CMetadataElement*>(code.ObjectPointer()), shared.ObjectPointer());
    RObject<CMetadataElement> ancillary(CMetadataElement::New(FourCharCode("anc ")));
    EXPECT_EQ(RESULT_NOT_SUPPORTED, esi->Insert(ancillary));

    // An H-phase section before the time code: 00 01 02 12 03 and nine bytes.
    Bytes unitBytes = {0x00, 0x01, 0x02, 0x12, 0x03};
    unitBytes.insert(unitBytes.end(), kTimeCode.begin(), kTimeCode.end());
    RObject<CEsiUserData> read(Detached(unitBytes));
    ASSERT_EQ(2, read->GetSectionCount());
    RObject<CMpeg2VideoCodingUnit> unit(new CMpeg2VideoCodingUnit());
    ASSERT_EQ(RESULT_OK, read->Attach(nullptr, unit));
    EXPECT_EQ(unitBytes, BufferOf(unit));

    CByteArray* raw = nullptr;
    ASSERT_EQ(RESULT_OK, read->Write(raw));
    RObject<CByteArray> stored(raw);
    EXPECT_EQ(read->GetLength(), stored->length);
    RObject<CMetadataElement> copy(CMetadataElement::New(FourCharCode("esi ")));
    ASSERT_EQ(RESULT_OK, copy->Read(stored));
    RObject<CMpeg2VideoCodingUnit> again(new CMpeg2VideoCodingUnit());
    ASSERT_EQ(RESULT_OK, static_cast<CEsiUserData*>(copy.ObjectPointer())->Attach(nullptr, again));
    EXPECT_EQ(unitBytes, BufferOf(again));
    RObject<CEsiSection> timeCodeSection(read->GetSection(1));
    EXPECT_TRUE(read->RemoveElement(RObject<CMetadataElement>(timeCodeSection->GetElement())));
    EXPECT_EQ(1, read->GetSectionCount());

    const Bytes foreign = {'x', 'x', 'x', 'x', 0, 0, 0, 1, 0};
    RObject<CByteArray> foreignArray(new CByteArray(foreign.data(), static_cast<int>(foreign.size())));
    EXPECT_EQ(RESULT_NOT_SUPPORTED, copy->Read(foreignArray));
}

TEST(EsiUserData, EachSectionIdMakesItsOwnKind) {
    const struct {
        uint8_t id;
        uint32_t type;
        std::function<bool(CEsiSection*)> is;
    } kinds[] = {
        {0x01, FourCharCode("esvp"),
         [](CEsiSection* s) { return dynamic_cast<CEsiVPhaseSection*>(s) != nullptr; }},
        {0x02, FourCharCode("eshp"),
         [](CEsiSection* s) { return dynamic_cast<CEsiHPhaseSection*>(s) != nullptr; }},
        {0x03, FourCharCode("est1"),
         [](CEsiSection* s) { return dynamic_cast<CEsiTimeCodeSection*>(s) != nullptr; }},
        {0x04, FourCharCode("est2"),
         [](CEsiSection* s) { return dynamic_cast<CEsiTimeCodeSection*>(s) != nullptr; }},
        {0x05, FourCharCode("espo"),
         [](CEsiSection* s) { return dynamic_cast<CEsiPictureOrderSection*>(s) != nullptr; }},
        {0x06, FourCharCode("esvi"),
         [](CEsiSection* s) { return dynamic_cast<CEsiVideoIndexSection*>(s) != nullptr; }},
        {0x07, FourCharCode("esad"),
         [](CEsiSection* s) { return dynamic_cast<CEsiAncillaryDataSection*>(s) != nullptr; }},
        {0x08, FourCharCode("eshd"),
         [](CEsiSection* s) { return dynamic_cast<CEsiHistoryDataSection*>(s) != nullptr; }},
        {0x80, FourCharCode("escf"),
         [](CEsiSection* s) { return dynamic_cast<CEsiControlFlagsSection*>(s) != nullptr; }},
        {0xFF, FourCharCode("esud"),
         [](CEsiSection* s) { return dynamic_cast<CEsiUserDataSection*>(s) != nullptr; }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(int(kind.id));
        RObject<CEsiSection> made(CEsiSection::Create(kind.id));
        ASSERT_NE(nullptr, made.ObjectPointer());
        EXPECT_EQ(kind.type, made->GetType());
        EXPECT_EQ(kind.id, made->GetSectionId());
        EXPECT_TRUE(kind.is(made.ObjectPointer()));
        RObject<CEsiSection> byType(CEsiSection::CreateOfType(kind.type));
        ASSERT_NE(nullptr, byType.ObjectPointer());
        EXPECT_TRUE(kind.is(byType.ObjectPointer()));
    }
    for (uint8_t id : {0x00, 0x09, 0x7F, 0x81, 0xFE})
        EXPECT_EQ(nullptr, RObject<CEsiSection>(CEsiSection::Create(id)).ObjectPointer()) << int(id);
}
