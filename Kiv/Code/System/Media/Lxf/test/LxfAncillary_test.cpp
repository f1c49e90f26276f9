// The VBI area of an LXF video packet decoded into ancillary packets, from
// areas laid out as the format's tables give them.
#include "CByteArray.h"
#include "Media/CAudioProperties.h"
#include "Media/CBufferDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/Lxf/CLxfMetadata.h"
#include "Media/Metadata/CAncillaryMetadata.h"
#include "Media/CTimeCode.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

struct Packet {
    int line;
    int did, sdid;
    Bytes data;
    bool operator==(const Packet&) const = default;
};

// A header of the line bytes, filled to eight, then a segment of width bytes per line.
Bytes Area(const Bytes& lineBytes, const std::vector<Bytes>& segments, int width) {
    Bytes area = {static_cast<unsigned char>(lineBytes.size()), static_cast<unsigned char>(lineBytes.size())};
    area.insert(area.end(), lineBytes.begin(), lineBytes.end());
    area.resize((area.size() + 7) & ~size_t{7}, 0);
    for (const Bytes& segment : segments) {
        Bytes line = segment;
        line.resize(static_cast<size_t>(width), 0x10);
        area.insert(area.end(), line.begin(), line.end());
    }
    return area;
}

Bytes Flagged(int did, int sdid, const Bytes& data) {
    Bytes out = {0x00,
                 0xFF,
                 0xFF,
                 static_cast<unsigned char>(did),
                 static_cast<unsigned char>(sdid),
                 static_cast<unsigned char>(data.size())};
    out.insert(out.end(), data.begin(), data.end());
    out.push_back(0xEE);
    return out;
}

Bytes Join(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

RObject<CVideoProperties> Video(int width, int height) {
    RObject<CVideoProperties> video(new CVideoProperties());
    video->SetWidth(width, false);
    video->SetHeight(height, false);
    return video;
}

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
        EXPECT_EQ(RESULT_OK, ancillary->GetCurrentPacket(line, code, did, sdid, dc, raw, checksum));
        RObject<CByteArray> data(raw);
        EXPECT_EQ(0, code);
        Bytes bytes;
        for (int i = 0; data != nullptr && i < data->length; ++i)
            bytes.push_back(data->GetData()[i]);
        out.push_back({line, did, sdid, bytes});
    }
    return out;
}

int DecodeInto(CLxfAncillaryMetadata* element, const Bytes& area, int width, int height) {
    RObject<CByteArray> bytes(new CByteArray(area.data(), static_cast<int>(area.size())));
    element->CMetadataElement::SetDataReference(
        RObject<CBufferDataReference>(new CBufferDataReference(bytes)));
    return element->Decode(Video(width, height));
}

} // namespace

TEST(LxfAncillary, LinesOfTheAreaGiveTheirPackets) {
    const Bytes one = Flagged(0x50, 0x01, {1, 2, 3, 4});
    const Bytes two = Flagged(0x51, 0x07, {9});
    struct Case {
        const char* name;
        Bytes area;
        int width, height;
        std::vector<Packet> packets;
    } cases[] = {
        {"one packet at the segment's start",
         Area({0x0E}, {one}, 720),
         720,
         576,
         {{14, 0x50, 0x01, {1, 2, 3, 4}}}},
        {"second field of 486 lines", Area({0x8E}, {one}, 720), 720, 486, {{277, 0x50, 0x01, {1, 2, 3, 4}}}},
        {"second field of 1080 lines",
         Area({0x8E}, {one}, 720),
         720,
         1080,
         {{577, 0x50, 0x01, {1, 2, 3, 4}}}},
        {"second field of 576 lines", Area({0x8E}, {one}, 720), 720, 576, {{327, 0x50, 0x01, {1, 2, 3, 4}}}},
        {"second field of another height",
         Area({0x85}, {one}, 720),
         720,
         101,
         {{56, 0x50, 0x01, {1, 2, 3, 4}}}},
        {"two packets back to back, after other samples",
         Area({0x0E}, {Join(Bytes{0x10, 0x00, 0xFF}, Join(one, two))}, 720),
         720,
         576,
         {{14, 0x50, 0x01, {1, 2, 3, 4}}, {14, 0x51, 0x07, {9}}}},
        {"two lines",
         Area({0x09, 0x0A}, {two, one}, 64),
         64,
         576,
         {{9, 0x51, 0x07, {9}}, {10, 0x50, 0x01, {1, 2, 3, 4}}}},
        {"no lines", Area({}, {}, 720), 720, 576, {}},
        {"no width", Area({0x0E}, {one}, 720), 0, 576, {}},
        // Lengths that lie: more lines than the area holds, a packet running past it.
        {"lines beyond the area",
         Bytes{0x01, 0x20, 0x0E, 0, 0, 0, 0, 0, 0x00, 0xFF, 0xFF, 0x50},
         720,
         576,
         {}},
        {"table beyond the area", Bytes{0xF0, 0x03, 0x0E}, 720, 576, {}},
        {"count beyond the segment", Area({0x0E}, {Flagged(0x50, 0x01, Bytes(40, 7))}, 32), 32, 576, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CLxfAncillaryMetadata> element(new CLxfAncillaryMetadata());
        // Whatever the element held before is gone.
        ASSERT_EQ(RESULT_OK, DecodeInto(element, Area({0x07}, {two}, 16), 16, 576));
        ASSERT_EQ(1u, PacketsOf(element).size());
        EXPECT_EQ(RESULT_OK, DecodeInto(element, c.area, c.width, c.height));
        EXPECT_EQ(c.packets, PacketsOf(element));
    }
}

TEST(LxfAncillary, ElementTreeAndRefusals) {
    RObject<CLxfAncillaryMetadata> element(new CLxfAncillaryMetadata());
    RObject<CAudioProperties> audio(new CAudioProperties());
    EXPECT_EQ(RESULT_TYPE_MISMATCH, element->Decode(audio));
    EXPECT_EQ(RESULT_TYPE_MISMATCH, element->Decode(nullptr));
    // Nothing to decode is no error.
    EXPECT_EQ(RESULT_OK, element->Decode(Video(720, 576)));

    // A packet the list cannot take (bar data one byte long) ends the
    // decoding with its result; the packets before it stay.
    const Bytes area = Area({0x0E}, {Join(Flagged(0x50, 0x01, {1}), Flagged(0x41, 0x05, {9}))}, 720);
    EXPECT_EQ(RESULT_END_OF_STREAM, DecodeInto(element, area, 720, 576));
    EXPECT_EQ((std::vector<Packet>{{14, 0x50, 0x01, {1}}}), PacketsOf(element));

    // A field-1 caption packet comes out as its CEA-608 pair.
    const Bytes caption = Flagged(0x61, 0x02, {0x95, 0x94, 0x2C});
    ASSERT_EQ(RESULT_OK, DecodeInto(element, Area({0x15}, {caption}, 720), 720, 486));
    CMetadataElement* raw = nullptr;
    ASSERT_EQ(RESULT_OK, element->Extract(FourCharCode("anc "), raw));
    RObject<CMetadataElement> held(raw);
    EXPECT_NE(nullptr, raw);
    CMetadataElement* pairRaw = nullptr;
    ASSERT_GE(element->Extract(FourCharCode("c618"), pairRaw), 0);
    RObject<CMetadataElement> pair(pairRaw);
    ASSERT_NE(nullptr, pairRaw);
    uint8_t a = 0, b = 0;
    static_cast<CC608Metadata*>(pairRaw)->GetData(a, b);
    EXPECT_EQ(0x94, a);
    EXPECT_EQ(0x2C, b);

    RObject<CMetadataElement> bar(CMetadataElement::New(FourCharCode("bar ")));
    EXPECT_EQ(RESULT_NOT_IMPLEMENTED, element->SetElement(bar));
    RObject<CMetadataElement> fresh(CMetadataElement::New(FourCharCode("anc ")));
    ASSERT_EQ(RESULT_OK, element->Insert(fresh));
    RObject<CMetadataElement> now(element->GetElement());
    EXPECT_EQ(fresh.ObjectPointer(), now.ObjectPointer());
}

TEST(LxfAncillary, RecordsHoldThePacketsAndTheTimeCode) {
    RObject<CLxfAncillaryMetadata> element(new CLxfAncillaryMetadata());
    EXPECT_TRUE(element->IsDisplayOrder());
    const Bytes area = Area({0x0E}, {Flagged(0x50, 0x01, {1, 2, 3, 4})}, 720);
    ASSERT_EQ(RESULT_OK, DecodeInto(element, area, 720, 576));
    // Stored, the element is its 'anc ' record; read back it holds the same packets.
    CByteArray* raw = nullptr;
    ASSERT_EQ(RESULT_OK, element->Write(raw));
    RObject<CByteArray> body(raw);
    ASSERT_EQ(body->GetLength(), element->GetLength());
    EXPECT_EQ(Bytes(body->GetData(), body->GetData() + 4), (Bytes{'a', 'n', 'c', ' '}));
    RObject<CLxfAncillaryMetadata> back(new CLxfAncillaryMetadata());
    ASSERT_EQ(RESULT_OK, back->Read(body));
    EXPECT_EQ(PacketsOf(back), PacketsOf(element));

    RObject<CLxfTimeCodeMetadata> code(new CLxfTimeCodeMetadata(CTimeCode(25, 1, 25)));
    EXPECT_TRUE(code->IsDisplayOrder());
    RObject<CTimeCodeMetadata> vitc(new CTimeCodeMetadata(FourCharCode("vtc1")));
    vitc->SetTimeCode(0x10, 0x20, 0x30, 0x12);
    ASSERT_EQ(RESULT_OK, code->SetElement(vitc));
    RObject<CMetadataElement> held(code->GetElement());
    EXPECT_EQ(held.ObjectPointer(), static_cast<CMetadataElement*>(vitc.ObjectPointer()));
    // Asked for 'ltc ', a 'vtc1' element gives nothing; asked for itself, it comes out.
    CMetadataElement* out = nullptr;
    EXPECT_EQ(RESULT_OK, code->Extract(FourCharCode("ltc "), out));
    EXPECT_EQ(nullptr, out);
    ASSERT_EQ(RESULT_OK, code->Extract(FourCharCode("vtc1"), out));
    RObject<CMetadataElement> extracted(out);
    EXPECT_EQ(out, static_cast<CMetadataElement*>(vitc.ObjectPointer()));
    RObject<CMetadataElement> bar(CMetadataElement::New(FourCharCode("bar ")));
    EXPECT_EQ(RESULT_NOT_IMPLEMENTED, code->SetElement(bar));
    EXPECT_EQ(RESULT_NOT_IMPLEMENTED, code->Insert(bar));
    // Its record is labelled 'ltc ' and reads back as an 'ltc ' element of the same time.
    raw = nullptr;
    ASSERT_EQ(RESULT_OK, code->Write(raw));
    RObject<CByteArray> record(raw);
    EXPECT_EQ(Bytes(record->GetData(), record->GetData() + 8), (Bytes{'l', 't', 'c', ' ', 0, 0, 0, 9}));
    RObject<CLxfTimeCodeMetadata> again(new CLxfTimeCodeMetadata(CTimeCode(25, 1, 25)));
    ASSERT_EQ(RESULT_OK, again->Read(record));
    out = nullptr;
    ASSERT_EQ(RESULT_OK, again->Extract(FourCharCode("ltc "), out));
    RObject<CTimeCodeMetadata> ltc(dynamic_cast<CTimeCodeMetadata*>(out));
    ASSERT_NE(nullptr, ltc);
    uint8_t h = 0, m = 0, sec = 0, f = 0;
    ltc->GetTimeCode(h, m, sec, f);
    EXPECT_EQ((Bytes{h, m, sec, f}), (Bytes{0x10, 0x20, 0x30, 0x12}));
}
