#include "CByteArray.h"
#include "Media/CMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/Metadata/CAncillaryMetadata.h"
#include "Media/Metadata/CAncillaryPacket.h"
#include "Media/Metadata/CAvcIntraUserData.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "Media/Mpeg4/CMpeg4AvcSei.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

const Bytes kUuid = {0xF7, 0x49, 0x3E, 0xB3, 0xD4, 0x00, 0x47, 0x96,
                     0x86, 0x86, 0xC9, 0x70, 0x7B, 0x64, 0x37, 0x2A};

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes BytesOf(CByteArray* array) {
    if (array == nullptr) return {};
    return Bytes(array->GetData(), array->GetData() + array->GetLength());
}

Bytes Header(const char* indicator) {
    return Cat({kUuid, Bytes(indicator, indicator + 4)});
}

RObject<CMpeg4AvcSeiMessage> Message(const Bytes& payload, int type = 5) {
    RObject<CMpeg4AvcSeiMessage> message(new CMpeg4AvcSeiMessage());
    message->SetPayloadType(type);
    RObject<CByteArray> array(new CByteArray(payload.data(), static_cast<int>(payload.size())));
    message->SetPayload(array);
    return message;
}

RObject<CVideoProperties> Video(uint32_t format) {
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(format);
    return properties;
}

RObject<CMpeg4AvcAccessUnit> UnitWithSlice() {
    RObject<CMpeg4AvcAccessUnit> unit(new CMpeg4AvcAccessUnit());
    RObject<CMpeg4AvcNalUnit> slice(new CMpeg4AvcNalUnit());
    const unsigned char bytes[] = {0x65, 0x88, 0x84, 0x00};
    RObject<CByteArray> array(new CByteArray(bytes, 4));
    slice->SetBuffer(array);
    unit->AddNalUnit(slice);
    return unit;
}

// The payloads of the unit's type-5 messages, in order.
std::vector<Bytes> UserDataPayloads(CMpeg4AvcAccessUnit* unit) {
    std::vector<Bytes> found;
    RObject<CList<CMpeg4AvcNalUnit>> units(unit->GetNalUnits());
    for (int i = 0; i < units->GetCount(); ++i) {
        RObject<CMpeg4AvcNalUnit> nal(units->Get(i));
        if (nal == nullptr || nal->GetUnitType() != 6) continue;
        RObject<CMpeg4AvcSeiNalUnit> sei(new CMpeg4AvcSeiNalUnit());
        EXPECT_EQ(sei->Read(nal), 0);
        for (int m = 0; m < sei->GetCount(); ++m) {
            RObject<CMpeg4AvcSeiMessage> message(sei->Get(m));
            if (message->GetPayloadType() != 5) continue;
            RObject<CByteArray> payload(message->GetPayload());
            found.push_back(BytesOf(payload));
        }
    }
    return found;
}

RObject<CTimeCodeMetadata> HeldTimeCode(CAvcIntraUmidUserData* umid) {
    // The reference GetElement added passes to the result.
    CMetadataElement* held = umid->GetElement();
    auto* timeCode = dynamic_cast<CTimeCodeMetadata*>(held);
    if (timeCode == nullptr) ReleaseReference(held);
    return RObject<CTimeCodeMetadata>(timeCode);
}

Bytes TimeAndUser(CAvcIntraUmidUserData* umid) {
    RObject<CTimeCodeMetadata> timeCode = HeldTimeCode(umid);
    if (timeCode == nullptr) return {};
    uint8_t h = 0, m = 0, s = 0, f = 0;
    timeCode->GetTimeCode(h, m, s, f);
    uint8_t user[4] = {};
    timeCode->GetUserGroupData(user);
    return {h, m, s, f, user[0], user[1], user[2], user[3]};
}

RObject<CAvcIntraUmidUserData> Umid0102030411223344() {
    RObject<CAvcIntraUmidUserData> umid(new CAvcIntraUmidUserData());
    RObject<CTimeCodeMetadata> timeCode = HeldTimeCode(umid);
    EXPECT_EQ(timeCode->SetTimeCode(0x01, 0x02, 0x03, 0x04), 0);
    const uint8_t user[4] = {0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(timeCode->SetUserGroupData(user), 0);
    return umid;
}

struct PacketView {
    int line;
    int code;
    uint8_t did, sdid, dc;
    Bytes data;
    uint16_t checksum;
};

std::vector<PacketView> PacketsOf(CAvcIntraVancUserData* vanc) {
    std::vector<PacketView> all;
    RObject<CMetadataElement> held(vanc->GetElement());
    auto* ancillary = dynamic_cast<CAncillaryMetadata*>(held.ObjectPointer());
    if (ancillary == nullptr) return all;
    ancillary->ResetPackets();
    while (ancillary->MoveNextPacket()) {
        PacketView view{};
        CByteArray* words = nullptr;
        EXPECT_EQ(ancillary->GetCurrentPacket(view.line, view.code, view.did, view.sdid, view.dc, words,
                                              view.checksum),
                  0);
        RObject<CByteArray> owned(words);
        view.data = BytesOf(owned);
        all.push_back(view);
    }
    return all;
}

} // namespace

TEST(AvcIntraUserData, UmidPayloadLayoutAndReadBack) {
    RObject<CAvcIntraUmidUserData> umid = Umid0102030411223344();
    unsigned char payload[CAvcIntraUmidUserData::PayloadLength];
    umid->WritePayload(payload);
    const Bytes bytes(payload, payload + sizeof payload);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 20), Header("UMID"));
    EXPECT_EQ(Bytes(bytes.begin() + 20, bytes.begin() + 36),
              Bytes({0x13, 0xFF, 0x04, 0x03, 0xFF, 0x02, 0x01, 0xFF, 0x14, 0xFF, 0x11, 0x22, 0xFF, 0x33, 0x44, 0xFF}));
    const unsigned char tags[5] = {0x60, 0x63, 0x64, 0x62, 0x63};
    for (int i = 36; i < 512; ++i) {
        const bool tag = i < 76 && (i - 36) % 8 == 0;
        EXPECT_EQ(bytes[i], tag ? tags[(i - 36) / 8] : 0xFF) << "byte " << i;
    }

    RObject<CAvcIntraUmidUserData> back(new CAvcIntraUmidUserData());
    RObject<CMpeg4AvcSeiMessage> message = Message(bytes);
    ASSERT_EQ(back->Detach(nullptr, message.ObjectPointer()), 0);
    EXPECT_EQ(TimeAndUser(back), Bytes({0x01, 0x02, 0x03, 0x04, 0x11, 0x22, 0x33, 0x44}));
}

TEST(AvcIntraUserData, DamagedUmidPayloads) {
    Bytes good(512, 0xFF);
    {
        unsigned char payload[CAvcIntraUmidUserData::PayloadLength];
        Umid0102030411223344()->WritePayload(payload);
        good.assign(payload, payload + 512);
    }
    auto with = [&](int at, unsigned char value) {
        Bytes copy = good;
        copy[at] = value;
        return copy;
    };
    const Bytes untouched = {0x09, 0x08, 0x07, 0x06, 0xAA, 0xBB, 0xCC, 0xDD};
    const Bytes timeOnly = {0x01, 0x02, 0x03, 0x04, 0xAA, 0xBB, 0xCC, 0xDD};
    struct Case {
        const char* name;
        Bytes payload;
        int result;
        Bytes after;
    } cases[] = {
        {"time-code tag", with(20, 0x12), RESULT_UNEXPECTED, untouched},
        {"user-bits tag", with(28, 0x15), RESULT_UNEXPECTED, timeOnly},
        {"other UUID", with(3, 0x00), RESULT_NOT_SUPPORTED, untouched},
        {"other indicator", with(19, 'E'), RESULT_NOT_SUPPORTED, untouched},
        {"cut in the time code", Bytes(good.begin(), good.begin() + 25), RESULT_END_OF_STREAM, untouched},
        {"cut in the user bits", Bytes(good.begin(), good.begin() + 33), RESULT_END_OF_STREAM, timeOnly},
        {"empty", Bytes(), RESULT_END_OF_STREAM, untouched},
        {"only the blocks it reads", Bytes(good.begin(), good.begin() + 36), 0,
         Bytes({0x01, 0x02, 0x03, 0x04, 0x11, 0x22, 0x33, 0x44})},
    };
    for (const Case& c : cases) {
        RObject<CAvcIntraUmidUserData> umid(new CAvcIntraUmidUserData());
        RObject<CTimeCodeMetadata> timeCode = HeldTimeCode(umid);
        timeCode->SetTimeCode(0x09, 0x08, 0x07, 0x06);
        const uint8_t user[4] = {0xAA, 0xBB, 0xCC, 0xDD};
        timeCode->SetUserGroupData(user);
        RObject<CMpeg4AvcSeiMessage> message = Message(c.payload);
        EXPECT_EQ(umid->Detach(nullptr, message.ObjectPointer()), c.result) << c.name;
        EXPECT_EQ(TimeAndUser(umid), c.after) << c.name;
    }
}

TEST(AvcIntraUserData, VancRecordsWrittenAndRead) {
    RObject<CAvcIntraVancUserData> vanc(new CAvcIntraVancUserData());
    RObject<CMetadataElement> held(vanc->GetElement());
    auto* ancillary = dynamic_cast<CAncillaryMetadata*>(held.ObjectPointer());
    ASSERT_NE(ancillary, nullptr);
    RObject<CByteArray> three(new CByteArray(Bytes({0xA1, 0xA2, 0xA3}).data(), 3));
    ASSERT_EQ(ancillary->AddPacket(9, 0, 0x50, 0x01, 3, three, 0x2C5), 0);

    CByteArray* raw = nullptr;
    ASSERT_EQ(vanc->WritePayload(raw), 0);
    RObject<CByteArray> payload(raw);
    Bytes bytes = BytesOf(payload);
    ASSERT_EQ(bytes.size(), 30u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 20), Header("VANC"));
    EXPECT_EQ(bytes[20], 0x89);
    EXPECT_EQ(bytes[21], 0x10);
    // The last byte is the low eight bits of the packet's own checksum word.
    const std::vector<PacketView> written = PacketsOf(vanc);
    ASSERT_EQ(written.size(), 1u);
    const unsigned char checksum = static_cast<unsigned char>(written[0].checksum & 0xFF);
    EXPECT_EQ(Bytes(bytes.begin() + 23, bytes.end()), Bytes({0x50, 0x01, 0x03, 0xA1, 0xA2, 0xA3, checksum}));

    // A second packet on line 300, then read both back.
    RObject<CByteArray> two(new CByteArray(Bytes({0x10, 0x20}).data(), 2));
    ASSERT_EQ(ancillary->AddPacket(300, 0, 0x50, 0x01, 2, two, 0x1FE), 0);
    raw = nullptr;
    ASSERT_EQ(vanc->WritePayload(raw), 0);
    payload = raw;
    bytes = BytesOf(payload);
    ASSERT_EQ(bytes.size(), 39u);
    EXPECT_EQ(bytes[30], 0xAC);
    EXPECT_EQ(bytes[31], 0x12);

    RObject<CAvcIntraVancUserData> back(new CAvcIntraVancUserData());
    RObject<CMpeg4AvcSeiMessage> message = Message(bytes);
    ASSERT_EQ(back->Detach(nullptr, message.ObjectPointer()), 0);
    const std::vector<PacketView> packets = PacketsOf(back);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].line, 9);
    EXPECT_EQ(packets[0].code, 1);
    EXPECT_EQ(packets[0].did, 0x50);
    EXPECT_EQ(packets[0].sdid, 0x01);
    EXPECT_EQ(packets[0].data, Bytes({0xA1, 0xA2, 0xA3}));
    EXPECT_EQ(packets[0].checksum & 0xFF, checksum);
    EXPECT_EQ(packets[1].line, 300);
    EXPECT_EQ(packets[1].did, 0x50);
    EXPECT_EQ(packets[1].data, Bytes({0x10, 0x20}));
}

TEST(AvcIntraUserData, DamagedAndEndedVancPayloads) {
    const Bytes record = {0x89, 0x10, 0x00, 0x50, 0x01, 0x02, 0x10, 0x20, 0x77};
    struct Case {
        const char* name;
        Bytes payload;
        int result;
        size_t packets;
        int line;
    } cases[] = {
        {"end mark first", Cat({Header("VANC"), {0xFF, 0xFF, 0xFF}, record}), 0, 0, 0},
        {"end mark after a record", Cat({Header("VANC"), record, Bytes(40, 0xFF)}), 0, 1, 9},
        {"no records", Header("VANC"), 0, 0, 0},
        {"line flag clear", Cat({Header("VANC"), {0x09, 0x12}, Bytes(record.begin() + 2, record.end())}), 0, 1, 0},
        {"cut in the data", Cat({Header("VANC"), record, Bytes(record.begin(), record.begin() + 7)}),
         RESULT_END_OF_STREAM, 1, 9},
        {"cut in the header", Cat({Header("VANC"), {0x89}}), RESULT_END_OF_STREAM, 0, 0},
        // A caption packet too short for its kind: the packet's own error, earlier packets stay.
        {"packet its kind refuses", Cat({Header("VANC"), record, {0x89, 0x10, 0x00, 0x61, 0x01, 0x03, 1, 2, 3, 0}}),
         RESULT_END_OF_STREAM, 1, 9},
        {"other indicator", Cat({Header("UMID"), record}), RESULT_NOT_SUPPORTED, 0, 0},
        {"other UUID", Cat({Bytes(16, 0x00), {'V', 'A', 'N', 'C'}, record}), RESULT_NOT_SUPPORTED, 0, 0},
    };
    for (const Case& c : cases) {
        RObject<CAvcIntraVancUserData> vanc(new CAvcIntraVancUserData());
        RObject<CMpeg4AvcSeiMessage> message = Message(c.payload);
        EXPECT_EQ(vanc->Detach(nullptr, message.ObjectPointer()), c.result) << c.name;
        const std::vector<PacketView> packets = PacketsOf(vanc);
        EXPECT_EQ(packets.size(), c.packets) << c.name;
        if (!packets.empty()) EXPECT_EQ(packets[0].line, c.line) << c.name;
    }
}

TEST(AvcIntraUserData, AttachReplacesItsOwnMessagesOnAvcIntraOnly) {
    RObject<CAvcIntraUmidUserData> umid = Umid0102030411223344();
    RObject<CAvcIntraVancUserData> vanc(new CAvcIntraVancUserData());
    RObject<CMetadataElement> held(vanc->GetElement());
    RObject<CByteArray> one(new CByteArray(Bytes({0x33}).data(), 1));
    ASSERT_EQ(dynamic_cast<CAncillaryMetadata*>(held.ObjectPointer())->AddPacket(12, 0, 0x50, 0x01, 1, one, 0x99),
              0);

    // Other video formats are left alone.
    RObject<CVideoProperties> plain = Video(FourCharCode("avc1"));
    RObject<CMpeg4AvcAccessUnit> untouched = UnitWithSlice();
    EXPECT_EQ(umid->Attach(plain.ObjectPointer(), untouched.ObjectPointer()), 0);
    EXPECT_EQ(vanc->Attach(plain.ObjectPointer(), untouched.ObjectPointer()), 0);
    EXPECT_TRUE(UserDataPayloads(untouched).empty());
    RObject<CList<CMpeg4AvcNalUnit>> units(untouched->GetNalUnits());
    EXPECT_EQ(units->GetCount(), 1);

    RObject<CVideoProperties> properties = Video(FourCharCode("ai5 "));
    RObject<CMpeg4AvcAccessUnit> unit = UnitWithSlice();
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(umid->Attach(properties.ObjectPointer(), unit.ObjectPointer()), 0);
        ASSERT_EQ(vanc->Attach(properties.ObjectPointer(), unit.ObjectPointer()), 0);
    }
    std::vector<Bytes> payloads = UserDataPayloads(unit);
    ASSERT_EQ(payloads.size(), 2u);
    int umids = 0, vancs = 0;
    for (const Bytes& payload : payloads) {
        const Bytes head(payload.begin(), payload.begin() + 20);
        umids += head == Header("UMID");
        vancs += head == Header("VANC");
    }
    EXPECT_EQ(umids, 1);
    EXPECT_EQ(vancs, 1);

    // The splitter turns them back into the two kinds.
    RObject<CMetadata> metadata(new CMetadata());
    ASSERT_EQ(CSeiMetadata::Detach(properties.ObjectPointer(), unit.ObjectPointer(), metadata.ObjectPointer()), 0);
    RObject<CMetadataElement> gotUmid(metadata->GetElement(FourCharCode("avc1")));
    auto* umidBack = dynamic_cast<CAvcIntraUmidUserData*>(gotUmid.ObjectPointer());
    ASSERT_NE(umidBack, nullptr);
    EXPECT_EQ(TimeAndUser(umidBack), Bytes({0x01, 0x02, 0x03, 0x04, 0x11, 0x22, 0x33, 0x44}));
    RObject<CMetadataElement> gotVanc(metadata->GetElement(FourCharCode("avc2")));
    auto* vancBack = dynamic_cast<CAvcIntraVancUserData*>(gotVanc.ObjectPointer());
    ASSERT_NE(vancBack, nullptr);
    const std::vector<PacketView> packets = PacketsOf(vancBack);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].line, 12);
    EXPECT_EQ(packets[0].data, Bytes({0x33}));
}

TEST(AvcIntraUserData, SplitterChoosesByUuidAndIndicator) {
    struct Case {
        const char* name;
        Bytes payload;
        uint32_t type;
    } cases[] = {
        {"UMID", Cat({Header("UMID"), {0x13, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0x14, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF}}),
         FourCharCode("avc1")},
        {"VANC", Cat({Header("VANC"), {0xFF, 0xFF, 0xFF}}), FourCharCode("avc2")},
        {"other indicator", Header("XXXX"), FourCharCode("uid_")},
        {"short indicator", Cat({kUuid, {'U', 'M'}}), FourCharCode("uid_")},
    };
    RObject<CVideoProperties> properties = Video(FourCharCode("ai5 "));
    for (const Case& c : cases) {
        RObject<CMpeg4AvcSeiNalUnit> sei(new CMpeg4AvcSeiNalUnit());
        RObject<CMpeg4AvcSeiMessage> message = Message(c.payload);
        sei->Add(message);
        RObject<CMpeg4AvcNalUnit> nal(new CMpeg4AvcNalUnit());
        ASSERT_EQ(sei->Write(nal), 0);
        RObject<CMpeg4AvcAccessUnit> unit(new CMpeg4AvcAccessUnit());
        unit->AddNalUnit(nal);
        RObject<CMetadata> metadata(new CMetadata());
        ASSERT_EQ(CSeiMetadata::Detach(properties.ObjectPointer(), unit.ObjectPointer(), metadata.ObjectPointer()),
                  0)
            << c.name;
        ASSERT_EQ(metadata->GetElementCount(), 1) << c.name;
        RObject<CMetadataElement> element(metadata->GetElement(c.type));
        EXPECT_NE(element, nullptr) << c.name;
    }

    // A UMID message with a broken tag fails the split with the element's error.
    RObject<CMpeg4AvcSeiNalUnit> sei(new CMpeg4AvcSeiNalUnit());
    RObject<CMpeg4AvcSeiMessage> broken = Message(Cat({Header("UMID"), {0x00}}));
    sei->Add(broken);
    RObject<CMpeg4AvcNalUnit> nal(new CMpeg4AvcNalUnit());
    ASSERT_EQ(sei->Write(nal), 0);
    RObject<CMpeg4AvcAccessUnit> unit(new CMpeg4AvcAccessUnit());
    unit->AddNalUnit(nal);
    RObject<CMetadata> metadata(new CMetadata());
    EXPECT_EQ(CSeiMetadata::Detach(properties.ObjectPointer(), unit.ObjectPointer(), metadata.ObjectPointer()),
              RESULT_UNEXPECTED);
}

TEST(AvcIntraUserData, StoredFormsAndHeldElements) {
    RObject<CAvcIntraUmidUserData> umid = Umid0102030411223344();
    EXPECT_EQ(umid->GetLength(), 17);
    CByteArray* raw = nullptr;
    ASSERT_EQ(umid->Write(raw), 0);
    RObject<CByteArray> stored(raw);
    const Bytes form = BytesOf(stored);
    ASSERT_EQ(form.size(), 17u);
    EXPECT_EQ(Bytes(form.begin(), form.begin() + 8), Bytes({'l', 't', 'c', ' ', 0, 0, 0, 9}));
    RObject<CMetadataElement> copy(CMetadataElement::New(FourCharCode("avc1")));
    ASSERT_EQ(copy->Read(stored), 0);
    EXPECT_EQ(TimeAndUser(dynamic_cast<CAvcIntraUmidUserData*>(copy.ObjectPointer())),
              Bytes({0x01, 0x02, 0x03, 0x04, 0x11, 0x22, 0x33, 0x44}));
    Bytes otherType = form;
    otherType[0] = 'v';
    otherType[3] = '1';
    RObject<CByteArray> wrong(new CByteArray(otherType.data(), static_cast<int>(otherType.size())));
    EXPECT_EQ(copy->Read(wrong), RESULT_NOT_SUPPORTED);
    RObject<CByteArray> cut(new CByteArray(form.data(), 6));
    EXPECT_LT(copy->Read(cut), 0);

    // Held elements: only their own type replaces or comes out.
    RObject<CTimeCodeMetadata> vitc(new CTimeCodeMetadata(FourCharCode("vtc1")));
    EXPECT_EQ(umid->SetElement(vitc), RESULT_NOT_IMPLEMENTED);
    EXPECT_EQ(umid->Insert(nullptr), RESULT_NOT_IMPLEMENTED);
    CMetadataElement* out = nullptr;
    EXPECT_EQ(umid->Extract(FourCharCode("vtc1"), out), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(out, nullptr);
    RObject<CTimeCodeMetadata> ltc(new CTimeCodeMetadata(FourCharCode("ltc ")));
    ASSERT_EQ(umid->Insert(ltc), 0);
    ASSERT_EQ(umid->Extract(FourCharCode("ltc "), out), 0);
    RObject<CMetadataElement> extracted(out);
    EXPECT_EQ(extracted.ObjectPointer(), ltc.ObjectPointer());

    RObject<CAvcIntraVancUserData> vanc(new CAvcIntraVancUserData());
    RObject<CAncillaryMetadata> ancillary(new CAncillaryMetadata());
    RObject<CByteArray> one(new CByteArray(Bytes({0x44}).data(), 1));
    ASSERT_EQ(ancillary->AddPacket(21, 0, 0x50, 0x01, 1, one, 0x12), 0);
    EXPECT_EQ(vanc->SetElement(ltc), RESULT_NOT_SUPPORTED);
    ASSERT_EQ(vanc->SetElement(ancillary), 0);
    out = nullptr;
    ASSERT_EQ(vanc->Extract(FourCharCode("anc "), out), 0);
    RObject<CMetadataElement> gotAncillary(out);
    EXPECT_EQ(gotAncillary.ObjectPointer(), ancillary.ObjectPointer());
    EXPECT_EQ(vanc->GetLength(), 8 + ancillary->GetLength());
    raw = nullptr;
    ASSERT_EQ(vanc->Write(raw), 0);
    RObject<CByteArray> vancForm(raw);
    EXPECT_EQ(vancForm->GetLength(), vanc->GetLength());
    RObject<CMetadataElement> vancCopy(CMetadataElement::New(FourCharCode("avc2")));
    ASSERT_EQ(vancCopy->Read(vancForm), 0);
    const std::vector<PacketView> packets = PacketsOf(dynamic_cast<CAvcIntraVancUserData*>(vancCopy.ObjectPointer()));
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].line, 21);
    EXPECT_EQ(packets[0].data, Bytes({0x44}));
    RObject<CByteArray> wrongVanc(new CByteArray(form.data(), static_cast<int>(form.size())));
    EXPECT_EQ(vancCopy->Read(wrongVanc), RESULT_NOT_SUPPORTED);
}

namespace {

std::string RunPeer(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return output;
}

RObject<CMpeg4AvcAccessUnit> ReadUnit(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    RObject<CMpeg4AvcAccessUnit> unit(new CMpeg4AvcAccessUnit());
    RObject<CByteArray> array(new CByteArray(file.data(), static_cast<int>(file.size())));
    EXPECT_EQ(unit->ReadH264(array.ObjectPointer(), array->GetLength()), 0);
    return unit;
}

RObject<CMetadata> Split(CMpeg4AvcAccessUnit* unit, uint32_t format) {
    RObject<CVideoProperties> properties = Video(format);
    CMpeg4AvcProperties* rawAvc = nullptr;
    EXPECT_EQ(CMpeg4AvcProperties::Create(unit, rawAvc), 0);
    RObject<CMpeg4AvcProperties> avc(rawAvc);
    properties->AddExtension(avc);
    RObject<CMetadata> metadata(new CMetadata());
    EXPECT_EQ(CSeiMetadata::Detach(properties.ObjectPointer(), unit, metadata.ObjectPointer()), 0);
    return metadata;
}

} // namespace

// A real AVC-Intra encoder's frame: its blocks are split, ours replace them,
// and a peer still decodes the frame we wrote.
TEST(AvcIntraUserData, EncoderFrameSplitAndRewritten) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("avc_intra_user_data_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string source = (folder / "a.264").string();
    const std::string rewritten = (folder / "b.264").string();
    RunPeer("ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v 1 -pix_fmt yuv422p10le "
            "-c:v libx264 -x264-params avcintra-class=100 -flags +ildct -f h264 '" + source + "'");
    RObject<CMpeg4AvcAccessUnit> unit = ReadUnit(source);
    RObject<CMetadata> metadata = Split(unit, FourCharCode("ai1 "));
    RObject<CMetadataElement> umidElement(metadata->GetElement(FourCharCode("avc1")));
    auto* umid = dynamic_cast<CAvcIntraUmidUserData*>(umidElement.ObjectPointer());
    ASSERT_NE(umid, nullptr);
    EXPECT_EQ(TimeAndUser(umid), Bytes(8, 0));
    RObject<CMetadataElement> vancElement(metadata->GetElement(FourCharCode("avc2")));
    auto* vanc = dynamic_cast<CAvcIntraVancUserData*>(vancElement.ObjectPointer());
    ASSERT_NE(vanc, nullptr);
    EXPECT_TRUE(PacketsOf(vanc).empty());

    RObject<CTimeCodeMetadata> timeCode = HeldTimeCode(umid);
    ASSERT_EQ(timeCode->SetTimeCode(0x10, 0x20, 0x30, 0x12), 0);
    RObject<CMetadataElement> held(vanc->GetElement());
    RObject<CByteArray> words(new CByteArray(Bytes({1, 2, 3, 4}).data(), 4));
    ASSERT_EQ(dynamic_cast<CAncillaryMetadata*>(held.ObjectPointer())->AddPacket(10, 0, 0x50, 0x01, 4, words, 0), 0);
    RObject<CVideoProperties> properties = Video(FourCharCode("ai1 "));
    ASSERT_EQ(umid->Attach(properties.ObjectPointer(), unit.ObjectPointer()), 0);
    ASSERT_EQ(vanc->Attach(properties.ObjectPointer(), unit.ObjectPointer()), 0);
    {
        RObject<CByteArray> out(new CByteArray(unit->GetH264Length()));
        ASSERT_EQ(unit->WriteH264(out.ObjectPointer()), 0);
        std::ofstream file(rewritten, std::ios::binary);
        file.write(reinterpret_cast<const char*>(out->GetData()), out->GetLength());
    }
    const std::string frames =
        RunPeer("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                "-of csv=p=0 '" + rewritten + "'");
    EXPECT_EQ(frames, "1\n");

    RObject<CMpeg4AvcAccessUnit> again = ReadUnit(rewritten);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(UserDataPayloads(again).size(), 2u);
    RObject<CMetadata> back = Split(again, FourCharCode("ai1 "));
    RObject<CMetadataElement> umidBack(back->GetElement(FourCharCode("avc1")));
    auto* umidAgain = dynamic_cast<CAvcIntraUmidUserData*>(umidBack.ObjectPointer());
    ASSERT_NE(umidAgain, nullptr);
    EXPECT_EQ(TimeAndUser(umidAgain), Bytes({0x10, 0x20, 0x30, 0x12, 0, 0, 0, 0}));
    RObject<CMetadataElement> vancBack(back->GetElement(FourCharCode("avc2")));
    auto* vancAgain = dynamic_cast<CAvcIntraVancUserData*>(vancBack.ObjectPointer());
    ASSERT_NE(vancAgain, nullptr);
    const std::vector<PacketView> packets = PacketsOf(vancAgain);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].line, 10);
    EXPECT_EQ(packets[0].data, Bytes({1, 2, 3, 4}));
}
