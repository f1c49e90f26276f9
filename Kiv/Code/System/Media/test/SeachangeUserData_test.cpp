// Broadcast-server line records: VBI and VANC lines laid out as the server's
// tables give them, their packets read into ancillary elements and written back.
#include "CByteArray.h"
#include "CList.h"
#include "Media/Metadata/CAncillaryMetadata.h"
#include "Media/Metadata/CAncillaryPacket.h"
#include "Media/Metadata/CSeachangeUserData.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;
using Words = std::vector<uint16_t>;

// Bits most significant first into bytes, the last byte padded with zeros.
struct Bits {
    Bytes bytes;
    int used = 0;
    void Put(int count, uint32_t value) {
        for (int i = count - 1; i >= 0; --i) {
            if (used % 8 == 0) bytes.push_back(0);
            if ((value >> i) & 1) bytes.back() |= static_cast<unsigned char>(0x80 >> (used % 8));
            ++used;
        }
    }
};

// An ancillary packet behind its flag: DID, SDID, DC, data, checksum.
Bytes Adf(uint8_t did, uint8_t sdid, const Bytes& data) {
    Bytes out = {0x00, 0xFF, 0xFF, did, sdid, static_cast<unsigned char>(data.size())};
    out.insert(out.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (size_t i = 3; i < out.size(); ++i)
        sum += CAncillaryPacket::AddParity(out[i]);
    out.push_back(static_cast<unsigned char>(sum & 0xFF));
    return out;
}

// 8-bit lines: per pair channel 0, channel 1 and a marker bit.
Bytes PackVbi(const Words& first, const Words& second) {
    Bits bits;
    for (size_t i = 0; i < first.size(); ++i) {
        bits.Put(8, first[i]);
        bits.Put(8, second[i]);
        bits.Put(1, 1);
    }
    return bits.bytes;
}

// 10-bit lines: blocks of 16 pairs, the top eight bits of each pair, then
// the low two bits of all of them in four groups of two bytes.
Bytes PackAnc(const Words& first, const Words& second) {
    Bits bits;
    for (size_t block = 0; block < first.size(); block += 16) {
        unsigned char low[8] = {};
        for (size_t i = 0; i < 16; ++i) {
            bits.Put(8, first[block + i] >> 2);
            bits.Put(8, second[block + i] >> 2);
            bits.Put(1, 1);
            low[i / 2] |= static_cast<unsigned char>(((first[block + i] & 3) << (4 * (i % 2))) |
                                                     ((second[block + i] & 3) << (4 * (i % 2) + 2)));
        }
        for (int g = 0; g < 4; ++g) {
            bits.Put(8, low[2 * g]);
            bits.Put(8, low[2 * g + 1]);
            bits.Put(1, 1);
        }
    }
    return bits.bytes;
}

// The 10-bit words of a packet's bytes: the flag as 000 3FF 3FF, the rest with parity.
void PutWords(Words& channel, size_t at, const Bytes& adf) {
    for (size_t i = 0; i < adf.size(); ++i)
        channel[at + i] = i == 0 ? 0x000 : i < 3 ? 0x3FF : CAncillaryPacket::AddParity(adf[i]);
}

void PutBytes(Words& channel, size_t at, const Bytes& adf) {
    for (size_t i = 0; i < adf.size(); ++i)
        channel[at + i] = adf[i];
}

struct Line {
    uint16_t number;
    Bytes packed;
};

Bytes Record(const std::vector<Line>& lines, uint16_t byteCount, uint8_t version = 1) {
    Bytes out = {version, static_cast<unsigned char>(lines.size())};
    for (const Line& line : lines) {
        out.push_back(static_cast<unsigned char>(line.number >> 8));
        out.push_back(static_cast<unsigned char>(line.number));
        out.push_back(static_cast<unsigned char>(byteCount >> 8));
        out.push_back(static_cast<unsigned char>(byteCount));
        out.insert(out.end(), line.packed.begin(), line.packed.end());
    }
    return out;
}

RObject<CByteArray> ArrayOf(const Bytes& bytes) {
    return RObject<CByteArray>(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
}

Bytes Written(CMetadataElement* element) {
    CByteArray* raw = nullptr;
    EXPECT_EQ(RESULT_OK, element->Write(raw));
    RObject<CByteArray> bytes(raw);
    return bytes == nullptr ? Bytes() : Bytes(bytes->GetData(), bytes->GetData() + bytes->length);
}

struct Seen {
    int line, code;
    uint8_t did, sdid;
    Bytes data;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> PacketsOf(CMetadataElement* element) {
    std::vector<Seen> out;
    RObject<CMetadataElement> held(element->GetElement());
    if (held == nullptr) return out;
    RObject<CList<CMetadataElement>> list(held->GetElements());
    for (int i = 0; i < list->GetCount(); ++i) {
        RObject<CMetadataElement> child(list->Get(i));
        auto* packet = dynamic_cast<CAncillaryPacket*>(child.ObjectPointer());
        if (packet == nullptr) continue;
        CByteArray* raw = nullptr;
        EXPECT_EQ(RESULT_OK, packet->GetUserDataWords(raw));
        RObject<CByteArray> words(raw);
        out.push_back(
            {packet->GetLineNumber(), packet->GetLineType(), packet->GetDataIdentifier(),
             packet->GetDataBlockNumber(),
             words == nullptr ? Bytes() : Bytes(words->GetData(), words->GetData() + words->length)});
    }
    return out;
}

const Bytes PacketA = Adf(0x51, 0x01, {0x10, 0x20, 0x30});
const Bytes PacketB = Adf(0x52, 0x02, {0xAA});
const Bytes PacketC = Adf(0x53, 0x03, {0x01, 0x02, 0x03, 0x04, 0x05});

// Line 9: two packets in channel 0; line 10: one in channel 1.
Bytes VbiFixture() {
    Words first9(720, 0), second9(720, 0), first10(720, 0), second10(720, 0);
    PutBytes(first9, 0, PacketA);
    PutBytes(first9, PacketA.size(), PacketB);
    PutBytes(second10, 0, PacketC);
    return Record({{9, PackVbi(first9, second9)}, {10, PackVbi(first10, second10)}}, 1440);
}

const std::vector<Seen> FixturePackets = {
    {9, 1, 0x51, 0x01, {0x10, 0x20, 0x30}},
    {9, 1, 0x52, 0x02, {0xAA}},
    {10, 0, 0x53, 0x03, {0x01, 0x02, 0x03, 0x04, 0x05}},
};

} // namespace

TEST(SeachangeUserData, VbiLinesGiveTheirPacketsAndAreWrittenBackByteForByte) {
    const Bytes fixture = VbiFixture();
    ASSERT_EQ(3070u, fixture.size());
    RObject<CMetadataElement> element(CMetadataElement::New(FourCharCode("scvb")));
    ASSERT_NE(nullptr, dynamic_cast<CSeachangeVbiUserData*>(element.ObjectPointer()));
    ASSERT_EQ(RESULT_OK, element->Read(ArrayOf(fixture)));
    EXPECT_EQ(FixturePackets, PacketsOf(element.ObjectPointer()));
    EXPECT_EQ(3070, element->GetLength());
    EXPECT_EQ(fixture, Written(element.ObjectPointer()));
    EXPECT_FALSE(element->IsDisplayOrder());
}

TEST(SeachangeUserData, VancLinesOfTenBitSamplesKeepTheirWidth) {
    // 32 pairs: 80 line bytes, packed into 85.
    Words first(32, 0x200), second(32, 0x200);
    PutWords(first, 2, PacketA);
    PutWords(second, 20, PacketB);
    const Bytes fixture = Record({{12, PackAnc(first, second)}}, 80);
    ASSERT_EQ(2u + 4u + 85u, fixture.size());

    RObject<CMetadataElement> element(CMetadataElement::New(FourCharCode("scan")));
    auto* anc = dynamic_cast<CSeachangeAncUserData*>(element.ObjectPointer());
    ASSERT_NE(nullptr, anc);
    EXPECT_EQ(0, anc->GetStoredLineWidth());
    ASSERT_EQ(RESULT_OK, element->Read(ArrayOf(fixture)));
    EXPECT_EQ(32, anc->GetStoredLineWidth());
    EXPECT_EQ((std::vector<Seen>{{12, 1, 0x51, 0x01, {0x10, 0x20, 0x30}}, {12, 0, 0x52, 0x02, {0xAA}}}),
              PacketsOf(element.ObjectPointer()));
    EXPECT_EQ(91, element->GetLength());
    // Written back the packets start each channel: the samples move, the packets stay.
    Words movedFirst(32, 0x200), movedSecond(32, 0x200);
    PutWords(movedFirst, 0, PacketA);
    PutWords(movedSecond, 0, PacketB);
    EXPECT_EQ(Record({{12, PackAnc(movedFirst, movedSecond)}}, 80), Written(element.ObjectPointer()));

    // A width of another line is refused; so is one that packs into no whole bytes.
    RObject<CSeachangeAncUserData> fixed(new CSeachangeAncUserData());
    ASSERT_EQ(RESULT_OK, fixed->SetLineWidth(64));
    EXPECT_EQ(1, fixed->Read(ArrayOf(fixture)));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, fixed->SetLineWidth(48));
}

TEST(SeachangeUserData, BadRecordsEndTheReadOrLoseOnlyTheBadPacket) {
    const Bytes good = VbiFixture();
    Bytes version = good;
    version[0] = 2;
    Bytes byteCount = good;
    byteCount[5] = 0xA1;
    const Bytes cut(good.begin(), good.begin() + 1000);
    Bytes overcounted(good.begin(), good.begin() + 1536);
    overcounted[1] = 2;

    Words checksum(720, 0), parityless(720, 0), overrun(720, 0), empty(720, 0);
    Bytes badSum = PacketA;
    badSum.back() ^= 0x01;
    PutBytes(checksum, 0, badSum);
    PutBytes(checksum, badSum.size(), PacketB);
    // A packet whose count runs past the end of the line.
    Bytes longPacket = Adf(0x51, 0x01, Bytes(20, 0x11));
    PutBytes(overrun, 720 - 10, Bytes(longPacket.begin(), longPacket.begin() + 10));

    struct Case {
        const char* name;
        Bytes record;
        int result;
        std::vector<Seen> packets;
    } cases[] = {
        {"another version", version, 1, {}},
        {"another byte count", byteCount, 1, {}},
        {"a line cut short", cut, 1, {}},
        {"more lines counted than given",
         overcounted,
         1,
         {{9, 1, 0x51, 0x01, {0x10, 0x20, 0x30}}, {9, 1, 0x52, 0x02, {0xAA}}}},
        {"nothing at all", {}, 1, {}},
        {"a wrong checksum drops that packet",
         Record({{9, PackVbi(checksum, empty)}}, 1440),
         0,
         {{9, 1, 0x52, 0x02, {0xAA}}}},
        {"a packet past the line's end", Record({{9, PackVbi(overrun, empty)}}, 1440), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CMetadataElement> element(CMetadataElement::New(FourCharCode("scvb")));
        EXPECT_EQ(c.result, element->Read(ArrayOf(c.record)));
        EXPECT_EQ(c.packets, PacketsOf(element.ObjectPointer()));
    }

    // A data word whose parity bits are wrong drops its packet.
    Words first(32, 0x200), second(32, 0x200);
    PutWords(first, 0, PacketA);
    first[6] ^= 0x100;
    RObject<CMetadataElement> anc(CMetadataElement::New(FourCharCode("scan")));
    EXPECT_EQ(RESULT_OK, anc->Read(ArrayOf(Record({{12, PackAnc(first, second)}}, 80))));
    EXPECT_TRUE(PacketsOf(anc.ObjectPointer()).empty());
}

TEST(SeachangeUserData, WritingRefusesPacketsTheRecordCannotCarry) {
    RObject<CMetadataElement> element(CMetadataElement::New(FourCharCode("scvb")));
    ASSERT_EQ(RESULT_OK, element->Read(ArrayOf(VbiFixture())));
    RObject<CMetadataElement> held(element->GetElement());
    auto* ancillary = dynamic_cast<CAncillaryMetadata*>(held.ObjectPointer());
    ASSERT_NE(nullptr, ancillary);
    const Bytes fixture = VbiFixture();

    // A packet of the horizontal space is not carried at all.
    RObject<CByteArray> data(ArrayOf({1, 2}));
    ASSERT_EQ(RESULT_OK, ancillary->AddPacket(11, 2, 0x41, 0x07, 2, data, 0));
    EXPECT_EQ(3070, element->GetLength());
    EXPECT_EQ(fixture, Written(element.ObjectPointer()));

    // Packets on 32 distinct lines, on line 0, or more than a channel holds.
    RObject<CMetadataElement> many(CMetadataElement::New(FourCharCode("scvb")));
    ASSERT_EQ(RESULT_OK, many->Read(ArrayOf(fixture)));
    RObject<CMetadataElement> manyHeld(many->GetElement());
    auto* lines = static_cast<CAncillaryMetadata*>(manyHeld.ObjectPointer());
    for (int line = 20; line < 50; ++line)
        ASSERT_EQ(RESULT_OK, lines->AddPacket(line, 1, 0x51, 0x01, 2, data, 0));
    CByteArray* out = nullptr;
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, many->Write(out));
    EXPECT_EQ(nullptr, out);

    RObject<CMetadataElement> zero(CMetadataElement::New(FourCharCode("scvb")));
    ASSERT_EQ(RESULT_OK, zero->Read(ArrayOf(fixture)));
    RObject<CMetadataElement> zeroHeld(zero->GetElement());
    ASSERT_EQ(
        RESULT_OK,
        static_cast<CAncillaryMetadata*>(zeroHeld.ObjectPointer())->AddPacket(0, 1, 0x51, 0x01, 2, data, 0));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, zero->Write(out));

    RObject<CMetadataElement> full(CMetadataElement::New(FourCharCode("scvb")));
    ASSERT_EQ(RESULT_OK, full->Read(ArrayOf(fixture)));
    RObject<CMetadataElement> fullHeld(full->GetElement());
    RObject<CByteArray> big(ArrayOf(Bytes(255, 0x11)));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(RESULT_OK, static_cast<CAncillaryMetadata*>(fullHeld.ObjectPointer())
                                 ->AddPacket(10, 1, 0x51, 0x01, 255, big, 0));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, full->Write(out));
}

TEST(SeachangeUserData, TheKindsHoldOneAncillaryElementAndNoUserDataForm) {
    for (uint32_t type : {FourCharCode("scvb"), FourCharCode("scan")}) {
        RObject<CMetadataElement> element(CMetadataElement::New(type));
        ASSERT_EQ(type, element->GetType());
        EXPECT_EQ(nullptr, RObject<CMetadataElement>(element->GetElement()).ObjectPointer());
        EXPECT_EQ(2, element->GetLength());
        EXPECT_EQ((Bytes{1, 0}), Written(element.ObjectPointer()));
        RObject<CMetadataElement> other(CMetadataElement::New(FourCharCode("anc ")));
        EXPECT_EQ(RESULT_NOT_IMPLEMENTED, element->SetElement(other));
        EXPECT_EQ(RESULT_NOT_IMPLEMENTED, element->Insert(other));

        // A picture is left as it was.
        RObject<CMpeg2VideoCodingUnit> unit(
            new CMpeg2VideoCodingUnit(CMpeg2UserData::UserDataStartCode, Bytes{0x43, 0x43}.data(), 2));
        auto* kind = static_cast<CMpeg2UserData*>(element.ObjectPointer());
        EXPECT_EQ(RESULT_OK, kind->Attach(static_cast<CVideoProperties*>(nullptr), unit));
        EXPECT_EQ(RESULT_OK, kind->Detach(static_cast<CVideoProperties*>(nullptr), unit));
        RObject<CByteArray> bytes(unit->GetBuffer());
        EXPECT_EQ(2, bytes->length);
        RObject<CMpeg2VideoAccessUnit> picture(new CMpeg2VideoAccessUnit());
        EXPECT_EQ(1, kind->Attach(static_cast<CMediaProperties*>(nullptr), picture.ObjectPointer()));
        EXPECT_EQ(0, picture->GetCount());
    }
    RObject<CMetadataElement> element(CMetadataElement::New(FourCharCode("scvb")));
    ASSERT_EQ(RESULT_OK, element->Read(ArrayOf(VbiFixture())));
    CMetadataElement* found = nullptr;
    ASSERT_EQ(RESULT_OK, element->Extract(FourCharCode("anc "), found));
    RObject<CMetadataElement> held(found);
    RObject<CMetadataElement> same(element->GetElement());
    EXPECT_EQ(same.ObjectPointer(), found);
    CMetadataElement* none = nullptr;
    EXPECT_EQ(RESULT_OK, element->Extract(FourCharCode("c608"), none));
    EXPECT_EQ(nullptr, none);
}
