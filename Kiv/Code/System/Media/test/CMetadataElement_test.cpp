#include "Media/Metadata/CMetadataElement.h"

#include "CByteArray.h"
#include "Media/Metadata/CAncillaryMetadata.h"
#include "Media/Metadata/CAncillaryPacket.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/Metadata/CDarkMetadataElement.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Mpeg4/CMovMetadata.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

CByteArray* ArrayOf(const Bytes& bytes) {
    return new CByteArray(bytes.data(), static_cast<int>(bytes.size()));
}

Bytes BytesOf(CByteArray* array) {
    if (array == nullptr) return {};
    return Bytes(array->GetData(), array->GetData() + array->length);
}

Bytes Body(CMetadataElement* element) {
    CByteArray* raw = nullptr;
    EXPECT_GE(element->Write(raw), 0);
    RObject<CByteArray> body = raw;
    return BytesOf(body);
}

TEST(CMetadataElement, FactoryMakesTheClassOfEachType) {
    enum Kind { TimeCode, Caption, Ancillary, QuickTime608, QuickTime708, Dark };
    struct Case {
        const char* type;
        Kind kind;
    };
    // Packet and VBI line records stand inside their lists' records, which
    // read them themselves; met in a collection they stay dark.
    const Case cases[] = {
        {"ltc ", TimeCode}, {"vtc1", TimeCode},  {"vtc2", TimeCode},     {"c618", Caption},
        {"c628", Caption},  {"anc ", Ancillary}, {"mov6", QuickTime608}, {"movc", QuickTime708},
        {"qqqq", Dark},     {"dvd ", Dark},      {"anc_", Dark},         {"anc6", Dark},
        {"anca", Dark},     {"ancc", Dark},      {"anct", Dark},         {"vbi_", Dark},
        {"vbi6", Dark},     {"vbit", Dark},      {"movt", Dark},         {"lxfa", Dark},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const uint32_t type = FourCharCode(reinterpret_cast<const char(&)[5]>(*c.type));
        RObject<CMetadataElement> element = CMetadataElement::New(type);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->GetType(), type);
        CMetadataElement* e = element.ObjectPointer();
        EXPECT_EQ(dynamic_cast<CTimeCodeMetadata*>(e) != nullptr, c.kind == TimeCode);
        EXPECT_EQ(dynamic_cast<CC608Metadata*>(e) != nullptr, c.kind == Caption);
        EXPECT_EQ(dynamic_cast<CAncillaryMetadata*>(e) != nullptr, c.kind == Ancillary);
        EXPECT_EQ(dynamic_cast<CMovC608Metadata*>(e) != nullptr, c.kind == QuickTime608);
        EXPECT_EQ(dynamic_cast<CMovCdpMetadata*>(e) != nullptr, c.kind == QuickTime708);
        EXPECT_EQ(dynamic_cast<CAncillaryPacket*>(e), nullptr);
        EXPECT_EQ(dynamic_cast<CDarkMetadataElement*>(e) != nullptr, c.kind == Dark);
    }
}

TEST(CMetadataElement, DarkElementKeepsItsBodyAsBytes) {
    RObject<CMetadataElement> element = CMetadataElement::New(FourCharCode("qqqq"));
    EXPECT_EQ(element->GetLength(), 0);
    EXPECT_EQ(Body(element), Bytes());

    const Bytes five = {1, 2, 3, 4, 5};
    RObject<CByteArray> bytes = ArrayOf(five);
    ASSERT_EQ(element->Read(bytes.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(element->GetLength(), 5);
    EXPECT_EQ(Body(element), five);
    // A copy: changing the source afterwards does not change the element.
    bytes->GetData()[0] = 9;
    EXPECT_EQ(Body(element), five);

    // Dark elements do not follow display order and cannot be told to.
    EXPECT_EQ(element->SetDisplayOrder(true), RESULT_NOT_SUPPORTED);
    EXPECT_FALSE(element->IsDisplayOrder());
}

TEST(CMetadataElement, BaseMergeOnlyChecksTheKind) {
    RObject<CMetadataElement> first = CMetadataElement::New(FourCharCode("afd "));
    RObject<CMetadataElement> second = CMetadataElement::New(FourCharCode("afd "));
    RObject<CMetadataElement> bar = CMetadataElement::New(FourCharCode("bar "));
    RObject<CByteArray> a = ArrayOf({0x24});
    RObject<CByteArray> b = ArrayOf({0x44});
    first->Read(a.ObjectPointer());
    second->Read(b.ObjectPointer());
    EXPECT_EQ(first->Merge(second.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(Body(first), Bytes({0x24}));
    EXPECT_EQ(first->Merge(bar.ObjectPointer()), RESULT_TYPE_MISMATCH);
    EXPECT_EQ(first->Merge(nullptr), RESULT_TYPE_MISMATCH);
}

TEST(CTimeCodeMetadata, CodewordCarriesTimeAndUserBytes) {
    struct Case {
        const char* name;
        Bytes codeword;
        Bytes time, user; // frames, seconds, minutes, hours; groups 1-4
    };
    const Case cases[] = {
        {"zero", Bytes(8, 0x00), {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"ones", Bytes(8, 0xFF), {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}},
        // 01:02:03;04 drop frame; user groups 1, 3, 5, 7, 9, 11, 13, 15.
        {"mixed",
         {0x14, 0x34, 0x53, 0x70, 0x92, 0xB0, 0xD1, 0xF0},
         {0x44, 0x03, 0x02, 0x01},
         {0x31, 0x75, 0xB9, 0xFD}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CTimeCodeMetadata> element = new CTimeCodeMetadata(FourCharCode("ltc "));
        RObject<CByteArray> codeword = ArrayOf(c.codeword);
        ASSERT_EQ(element->ReadSmpte12M(codeword.ObjectPointer()), RESULT_OK);
        uint8_t h, m, s, f;
        element->GetTimeCode(h, m, s, f);
        EXPECT_EQ(Bytes({f, s, m, h}), c.time);
        uint8_t user[4];
        element->GetUserGroupData(user);
        EXPECT_EQ(Bytes(user, user + 4), c.user);

        CByteArray* raw = nullptr;
        ASSERT_EQ(element->WriteSmpte12M(raw), RESULT_OK);
        RObject<CByteArray> written = raw;
        EXPECT_EQ(BytesOf(written), c.codeword);
    }
}

TEST(CTimeCodeMetadata, BodyKeepsEveryBitAndCodewordLeavesTheLine) {
    const Bytes body = {0xF5, 0xC4, 0x83, 0x82, 0xC1, 0x12, 0x34, 0x56, 0x78};
    RObject<CMetadataElement> element = CMetadataElement::New(FourCharCode("vtc1"));
    RObject<CByteArray> bytes = ArrayOf(body);
    ASSERT_EQ(element->Read(bytes.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(Body(element), body);
    auto* timeCode = static_cast<CTimeCodeMetadata*>(element.ObjectPointer());
    EXPECT_EQ(timeCode->GetVitcLine(), 21);

    RObject<CByteArray> zero = ArrayOf(Bytes(8, 0));
    ASSERT_EQ(timeCode->ReadSmpte12M(zero.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(Body(element), Bytes({0xF5, 0, 0, 0, 0, 0, 0, 0, 0}));

    // Too short to be a codeword: refused, nothing read beyond the array.
    RObject<CByteArray> shortWord = ArrayOf(Bytes(7, 0xFF));
    EXPECT_EQ(timeCode->ReadSmpte12M(shortWord.ObjectPointer()), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(Body(element), Bytes({0xF5, 0, 0, 0, 0, 0, 0, 0, 0}));

    RObject<CByteArray> cut = ArrayOf({1, 2, 3});
    EXPECT_EQ(element->Read(cut.ObjectPointer()), RESULT_END_OF_STREAM);
}

TEST(CC608Metadata, NewPairIsAValidNullOnLine21) {
    RObject<CC608Metadata> pair = new CC608Metadata(FourCharCode("c628"));
    EXPECT_EQ(Body(pair), Bytes({0x95, 0x80, 0x80}));
    EXPECT_TRUE(pair->IsValid());
    EXPECT_EQ(pair->GetLine(), 21);
    EXPECT_EQ(pair->SetLine(32), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(pair->SetLine(9), RESULT_OK);
    pair->SetValid(false);
    pair->SetData(0x94, 0x2C);
    EXPECT_EQ(Body(pair), Bytes({0x09, 0x94, 0x2C}));

    RObject<CMetadataElement> copy = CMetadataElement::New(FourCharCode("c628"));
    RObject<CByteArray> body = ArrayOf({0x09, 0x94, 0x2C});
    ASSERT_EQ(copy->Read(body.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(Body(copy), Bytes({0x09, 0x94, 0x2C}));
}

Bytes AdfPacket(CAncillaryMetadata* ancillary, int index, int* line = nullptr, int* code = nullptr) {
    ancillary->ResetPackets();
    for (int i = 0; i <= index; ++i)
        EXPECT_TRUE(ancillary->MoveNextPacket());
    int l = 0, c = 0;
    CByteArray* raw = nullptr;
    EXPECT_EQ(ancillary->GetCurrentAdfPacket(l, c, raw), RESULT_OK);
    RObject<CByteArray> packet = raw;
    if (line != nullptr) *line = l;
    if (code != nullptr) *code = c;
    return BytesOf(packet);
}

TEST(CAncillaryMetadata, ChecksumIsTheNineBitParitySum) {
    struct Case {
        const char* name;
        Bytes did; // DID, SDID, DC and the user data words
        uint16_t checksum;
    };
    const Case cases[] = {
        {"CEA-608 field 1 on line 21", {0x61, 0x02, 0x03, 0x8C, 0x94, 0x2C}, 0x2B2},
        {"AFD and bar data of zeros", {0x41, 0x05, 0x08, 0, 0, 0, 0, 0, 0, 0, 0}, 0x14E},
        {"no user data", {0x12, 0x34, 0x00}, 0x146},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes adf = {0x00, 0xFF, 0xFF};
        adf.insert(adf.end(), c.did.begin(), c.did.end());
        adf.push_back(0x00); // a wrong checksum: the packet computes its own
        RObject<CByteArray> bytes = ArrayOf(adf);
        RObject<CAncillaryMetadata> ancillary = new CAncillaryMetadata();
        ASSERT_EQ(ancillary->AddAdfPacket(9, 1, bytes.ObjectPointer()), RESULT_OK);

        ancillary->ResetPackets();
        ASSERT_TRUE(ancillary->MoveNextPacket());
        CAncillaryPacket* raw = nullptr;
        ASSERT_EQ(ancillary->GetCurrentPacket(raw), RESULT_OK);
        RObject<CAncillaryPacket> packet = raw;
        uint8_t did, sdid, dc;
        uint16_t checksum = 0;
        CByteArray* rawWords = nullptr;
        ASSERT_EQ(packet->GetPacket(did, sdid, dc, rawWords, checksum), RESULT_OK);
        RObject<CByteArray> words = rawWords;
        EXPECT_EQ(checksum, c.checksum);

        Bytes expected = c.did;
        expected.push_back(static_cast<unsigned char>(c.checksum & 0xFF));
        CByteArray* rawDid = nullptr;
        ASSERT_EQ(packet->GetPacketFromDid(rawDid), RESULT_OK);
        RObject<CByteArray> didForm = rawDid;
        EXPECT_EQ(BytesOf(didForm), expected);
        expected.insert(expected.begin(), {0x00, 0xFF, 0xFF});
        EXPECT_EQ(AdfPacket(ancillary, 0), expected);
    }
    EXPECT_EQ(CAncillaryPacket::AddParity(0x61), 0x161);
    EXPECT_EQ(CAncillaryPacket::AddParity(0x41), 0x241);
    EXPECT_EQ(CAncillaryPacket::AddParity(0x00), 0x200);
}

TEST(CAncillaryMetadata, RefusesBadPlacesAndBadPackets) {
    // A packet of no known kind, so that any data count is accepted.
    const Bytes packet = {0x00, 0xFF, 0xFF, 0x12, 0x34, 0x00, 0x46};
    struct Case {
        const char* name;
        int line, code;
        Bytes bytes;
        int result;
    };
    const Case cases[] = {
        {"highest line and code", 16383, 3, packet, RESULT_OK},
        {"line too high", 16384, 0, packet, RESULT_ARGUMENT_OUT_OF_RANGE},
        {"negative line", -1, 0, packet, RESULT_ARGUMENT_OUT_OF_RANGE},
        {"code too high", 9, 4, packet, RESULT_ARGUMENT_OUT_OF_RANGE},
        {"no data flag", 9, 0, {0x00, 0xFF, 0xFE, 0x12, 0x34, 0x00, 0x46}, RESULT_UNEXPECTED},
        {"cut in the words", 9, 0, {0x00, 0xFF, 0xFF, 0x61, 0x02, 0x05, 0x01}, RESULT_END_OF_STREAM},
        {"cut before the checksum", 9, 0, {0x00, 0xFF, 0xFF, 0x61, 0x02, 0x00}, RESULT_END_OF_STREAM},
        {"flag only", 9, 0, {0x00, 0xFF}, RESULT_END_OF_STREAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CAncillaryMetadata> ancillary = new CAncillaryMetadata();
        RObject<CByteArray> bytes = ArrayOf(c.bytes);
        EXPECT_EQ(ancillary->AddAdfPacket(c.line, c.code, bytes.ObjectPointer()), c.result);
        EXPECT_EQ(ancillary->GetPacketCount(), c.result == RESULT_OK ? 1 : 0);
    }
    RObject<CAncillaryMetadata> ancillary = new CAncillaryMetadata();
    RObject<CByteArray> bytes = ArrayOf(packet);
    ASSERT_EQ(ancillary->AddAdfPacket(16383, 3, bytes.ObjectPointer()), RESULT_OK);
    int line = 0, code = 0;
    EXPECT_EQ(AdfPacket(ancillary, 0, &line, &code), packet);
    EXPECT_EQ(line, 16383);
    EXPECT_EQ(code, 3);
    // The record body starts with the flags word and the line word 0xFFFF.
    const Bytes body = Body(ancillary);
    ASSERT_GE(body.size(), 12u);
    EXPECT_EQ(Bytes(body.begin() + 8, body.begin() + 12), Bytes({0x00, 0x00, 0xFF, 0xFF}));

    EXPECT_EQ(ancillary->AddAdfPacket(9, 0, nullptr), RESULT_ARGUMENT_NULL);
    // The cursor past the last packet is on no packet.
    ancillary->ResetPackets();
    EXPECT_TRUE(ancillary->MoveNextPacket());
    EXPECT_FALSE(ancillary->MoveNextPacket());
    CByteArray* none = nullptr;
    EXPECT_EQ(ancillary->GetCurrentAdfPacket(line, code, none), RESULT_NULL_POINTER);
    EXPECT_EQ(none, nullptr);
}

TEST(CAncillaryMetadata, RecordsRoundTripAndForeignRecordsAreRefused) {
    RObject<CAncillaryMetadata> ancillary = new CAncillaryMetadata();
    RObject<CByteArray> first = ArrayOf({0x00, 0xFF, 0xFF, 0x61, 0x02, 0x03, 0x8C, 0x94, 0x2C, 0xB2});
    RObject<CByteArray> second = ArrayOf({0x00, 0xFF, 0xFF, 0x12, 0x34, 0x00, 0x46});
    ASSERT_EQ(ancillary->AddAdfPacket(21, 1, first.ObjectPointer()), RESULT_OK);
    ASSERT_EQ(ancillary->AddAdfPacket(1000, 2, second.ObjectPointer()), RESULT_OK);
    EXPECT_TRUE(ancillary->IsDisplayOrder());

    const Bytes body = Body(ancillary);
    EXPECT_EQ(static_cast<int>(body.size()), ancillary->GetLength());
    RObject<CMetadataElement> copy = CMetadataElement::New(FourCharCode("anc "));
    RObject<CByteArray> bytes = ArrayOf(body);
    ASSERT_EQ(copy->Read(bytes.ObjectPointer()), RESULT_OK);
    auto* reread = static_cast<CAncillaryMetadata*>(copy.ObjectPointer());
    ASSERT_EQ(reread->GetPacketCount(), 2);
    int line = 0, code = 0;
    EXPECT_EQ(AdfPacket(reread, 0, &line, &code), BytesOf(first));
    EXPECT_EQ(line, 21);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(AdfPacket(reread, 1, &line, &code), BytesOf(second));
    EXPECT_EQ(line, 1000);
    EXPECT_EQ(code, 2);

    // A record of a kind without a packet class: refused, the packets before it stay.
    Bytes foreign = body;
    foreign.insert(foreign.end(), {'x', 'y', 'z', 'w', 0, 0, 0, 0});
    RObject<CByteArray> foreignBytes = ArrayOf(foreign);
    EXPECT_EQ(copy->Read(foreignBytes.ObjectPointer()), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(reread->GetPacketCount(), 2);

    // A dark packet that claims more user data words than a data count allows.
    Bytes tooMany = {'a', 'n', 'c', '_', 0, 0, 0, 10, 0, 0, 0x40, 0x09, 0x12, 0x34, 0, 0, 1, 0};
    RObject<CByteArray> tooManyBytes = ArrayOf(tooMany);
    EXPECT_EQ(copy->Read(tooManyBytes.ObjectPointer()), RESULT_FORMAT_ERROR);
    // A record longer than the data.
    Bytes cut = Bytes(body.begin(), body.begin() + 12);
    RObject<CByteArray> cutBytes = ArrayOf(cut);
    EXPECT_EQ(copy->Read(cutBytes.ObjectPointer()), RESULT_END_OF_STREAM);
}

} // namespace
