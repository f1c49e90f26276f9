// Vendor MPEG-2 user data: units laid out as the vendors' tables give them,
// read into the library's elements and written back.
#include "CByteArray.h"
#include "CList.h"
#include "Media/CVideoProperties.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/Metadata/CC708Caption.h"
#include "Media/Metadata/CC708Metadata.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Metadata/CVbiMetadata.h"
#include "Media/Metadata/CVendorUserData.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstring>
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

RObject<CC608Metadata> Pair(uint32_t type, uint8_t a, uint8_t b) {
    RObject<CC608Metadata> pair(new CC608Metadata(type));
    pair->SetData(a, b);
    return pair;
}

struct Seen {
    uint32_t type;
    uint8_t a, b;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> PairsOf(CMetadataElement* element) {
    std::vector<Seen> out;
    RObject<CList<CMetadataElement>> list(element->GetElements());
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
        RObject<CMetadataElement> child(list->Get(i));
        auto* pair = dynamic_cast<CC608Metadata*>(child.ObjectPointer());
        if (pair == nullptr) continue;
        Seen s{pair->GetType(), 0, 0};
        pair->GetData(s.a, s.b);
        EXPECT_EQ(21, pair->GetLine());
        out.push_back(s);
    }
    return out;
}

Bytes Body(CMetadataElement* element) {
    CByteArray* raw = nullptr;
    EXPECT_EQ(RESULT_OK, element->Write(raw));
    RObject<CByteArray> held(raw);
    return raw == nullptr ? Bytes() : Bytes(raw->GetData(), raw->GetData() + raw->length);
}

// Written to its stored form and read back by a new element of the factory.
RObject<CMetadataElement> StoredAndBack(CMetadataElement* element) {
    const Bytes body = Body(element);
    EXPECT_EQ(static_cast<size_t>(element->GetLength()), body.size());
    RObject<CMetadataElement> back(CMetadataElement::New(element->GetType()));
    RObject<CByteArray> array(new CByteArray(body.data(), static_cast<int>(body.size())));
    EXPECT_EQ(RESULT_OK, back->Read(array));
    EXPECT_EQ(body, Body(back));
    return back;
}

constexpr uint32_t F1 = FourCharCode("c618");
constexpr uint32_t F2 = FourCharCode("c628");

} // namespace

TEST(OmneonUserData, TimeCodeAndCaptionsAsNibblesAndPairs) {
    RObject<CMetadataElement> made(CMetadataElement::New(FourCharCode("neon")));
    auto* omneon = dynamic_cast<COmneonUserData*>(made.ObjectPointer());
    ASSERT_NE(nullptr, omneon);
    RObject<CTimeCodeMetadata> code(new CTimeCodeMetadata(FourCharCode("ltc ")));
    code->SetTimeCode(0x01, 0x02, 0x03, 0x04);
    ASSERT_EQ(RESULT_OK, omneon->AddElement(code));
    EXPECT_EQ(17, omneon->GetNativeLength());
    RObject<CMpeg2VideoCodingUnit> unit(new CMpeg2VideoCodingUnit());
    ASSERT_EQ(RESULT_OK, omneon->Attach(nullptr, unit));
    const Bytes expected = {0x00, 0xD0, 0x28, 0x01, 0x04, 0x01, 0x03, 0x01, 0x02,
                            0x01, 0x01, 0x01, 0xAA, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(expected, BufferOf(unit));
    uint32_t named = 0;
    ASSERT_EQ(RESULT_OK, CMpeg2UserData::GetTypeFromCodingUnit(unit, named));
    EXPECT_EQ(FourCharCode("neon"), named);

    // Through the splitter of MPEG-2 user data.
    CMetadataElement* raw = nullptr;
    ASSERT_EQ(RESULT_OK,
              CMpeg2UserData::Detach(RObject<CVideoProperties>(new CVideoProperties()), unit, raw));
    RObject<CMetadataElement> back(raw);
    ASSERT_NE(nullptr, dynamic_cast<COmneonUserData*>(raw));
    CMetadataElement* found = nullptr;
    ASSERT_EQ(RESULT_OK, back->Extract(FourCharCode("ltc "), found));
    RObject<CMetadataElement> ltc(found);
    uint8_t h, m, s, f;
    static_cast<CTimeCodeMetadata*>(found)->GetTimeCode(h, m, s, f);
    EXPECT_EQ((Bytes{0x01, 0x02, 0x03, 0x04}), (Bytes{h, m, s, f}));
    EXPECT_TRUE(PairsOf(back).empty());
    CMetadataElement* none = nullptr;
    EXPECT_EQ(1, back->Extract(F1, none));

    // A zero data byte goes as 0x80.
    ASSERT_EQ(RESULT_OK, omneon->AddElement(Pair(F1, 0x14, 0x00)));
    ASSERT_EQ(RESULT_OK, omneon->Attach(nullptr, unit));
    const Bytes withCaption = BufferOf(unit);
    EXPECT_EQ((Bytes{0x14, 0x80, 0xFF, 0xFF}), Bytes(withCaption.begin() + 13, withCaption.end()));
    RObject<COmneonUserData> read(new COmneonUserData());
    ASSERT_EQ(RESULT_OK, read->Detach(nullptr, unit));
    EXPECT_EQ((std::vector<Seen>{{F1, 0x14, 0x80}}), PairsOf(read));
    RObject<CMetadataElement> stored(StoredAndBack(read));
    EXPECT_EQ(PairsOf(read), PairsOf(stored));
    RObject<CMetadataElement> other(CMetadataElement::New(FourCharCode("afd ")));
    EXPECT_EQ(RESULT_NOT_SUPPORTED, omneon->AddElement(other));
}

TEST(OmneonUserData, VbiLinesOfBothFields) {
    RObject<COmneonUserData> omneon(new COmneonUserData());
    RObject<CVbiMetadata> vbi(new CVbiMetadata());
    for (int line : {21, 264}) {
        RObject<CByteArray> samples(new CByteArray(720));
        memset(samples->GetData(), line == 21 ? 0x10 : 0x20, 720);
        ASSERT_EQ(RESULT_OK, vbi->AddVbiLine(samples, 525, true, line, 720, 4));
    }
    ASSERT_EQ(RESULT_OK, omneon->AddElement(vbi));
    EXPECT_EQ(26 + 2 * 720, omneon->GetNativeLength());
    RObject<CMpeg2VideoCodingUnit> unit(new CMpeg2VideoCodingUnit());
    ASSERT_EQ(RESULT_OK, omneon->Attach(nullptr, unit));
    const Bytes bytes = BufferOf(unit);
    ASSERT_EQ(static_cast<size_t>(26 + 2 * 720), bytes.size());
    // Header, mask bit 21 (bytes 01 and 01 flagged, 20), 81, the flags.
    EXPECT_EQ((Bytes{0x09, 0x01, 0x02, 0xFF, 0x01, 0x01, 0x20, 0x81, 0xBF}),
              Bytes(bytes.begin() + 17, bytes.begin() + 26));

    RObject<COmneonUserData> read(new COmneonUserData());
    ASSERT_EQ(RESULT_OK, read->Detach(nullptr, unit));
    CMetadataElement* raw = nullptr;
    ASSERT_EQ(RESULT_OK, read->Extract(FourCharCode("vbi "), raw));
    RObject<CMetadataElement> lines(raw);
    RObject<CList<CMetadataElement>> list(lines->GetElements());
    ASSERT_EQ(2, list->GetCount());
    RObject<CMetadataElement> first(list->Get(0)), second(list->Get(1));
    EXPECT_EQ(21, static_cast<CVbiLine*>(first.ObjectPointer())->GetLineNumber());
    EXPECT_EQ(264, static_cast<CVbiLine*>(second.ObjectPointer())->GetLineNumber());

    // Lines the mask announces but the unit does not hold.
    Bytes cut = bytes;
    cut.resize(26 + 720 + 100);
    RObject<COmneonUserData> shortRead(new COmneonUserData());
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, shortRead->Detach(nullptr, UnitOf(cut)));
    struct Case {
        const char* name;
        Bytes unit;
        int result;
    } cases[] = {
        {"foreign identifier",
         {0x00, 0xD0, 0x28, 0x02, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF},
         RESULT_NOT_SUPPORTED},
        {"cut in the fixed part", {0x00, 0xD0, 0x28, 0x01, 1, 1, 1}, RESULT_END_OF_STREAM},
        {"cut in the VBI header", Bytes(bytes.begin(), bytes.begin() + 20), RESULT_END_OF_STREAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<COmneonUserData> element(new COmneonUserData());
        EXPECT_EQ(c.result, element->Detach(nullptr, UnitOf(c.unit)));
    }
}

TEST(DvdUserData, EntriesWithTheirValidMarkers) {
    RObject<CDvdUserData> dvd(new CDvdUserData());
    RObject<CMetadataElement> held(dvd->GetElement());
    auto* block = static_cast<CC708Metadata*>(held.ObjectPointer());
    RObject<CC708Caption> valid(new CC708Caption());
    valid->SetValid(true);
    valid->SetData(0x94, 0x2C);
    RObject<CC708Caption> invalid(new CC708Caption());
    invalid->SetValid(false);
    invalid->SetData(0x80, 0x80);
    ASSERT_GE(block->AddCaption(valid), 0);
    ASSERT_GE(block->AddCaption(invalid), 0);
    RObject<CMpeg2VideoCodingUnit> unit(new CMpeg2VideoCodingUnit());
    ASSERT_EQ(RESULT_OK, dvd->Attach(nullptr, unit));
    EXPECT_EQ((Bytes{0x43, 0x43, 0x00, 0x00, 0x82, 0xFF, 0x94, 0x2C, 0xFE, 0x80, 0x80}), BufferOf(unit));

    CMetadataElement* raw = nullptr;
    ASSERT_EQ(RESULT_OK,
              CMpeg2UserData::Detach(RObject<CVideoProperties>(new CVideoProperties()), unit, raw));
    RObject<CMetadataElement> back(raw);
    ASSERT_NE(nullptr, dynamic_cast<CDvdUserData*>(raw));
    CMetadataElement* found = nullptr;
    ASSERT_EQ(RESULT_OK, back->Extract(FourCharCode("c708"), found));
    RObject<CMetadataElement> captions(found);
    auto* read = static_cast<CC708Metadata*>(found);
    ASSERT_EQ(2, read->GetCaptionCount());
    RObject<CC708Caption> firstRead(read->GetCaption(0)), secondRead(read->GetCaption(1));
    EXPECT_TRUE(firstRead->IsValid());
    EXPECT_FALSE(secondRead->IsValid());
    uint8_t a = 0, b = 0;
    firstRead->GetData(a, b);
    EXPECT_EQ((Bytes{0x94, 0x2C}), (Bytes{a, b}));
    EXPECT_EQ(RESULT_ERROR,
              static_cast<CDvdUserData*>(raw)->Detach(nullptr, UnitOf({0x43, 0x44, 0, 0, 0x81})));
    EXPECT_EQ(RESULT_END_OF_STREAM,
              static_cast<CDvdUserData*>(raw)->Detach(nullptr, UnitOf({0x43, 0x43, 0, 0, 0x82, 0xFF, 0x94})));
}

TEST(DivicomUserData, GroupsAlternateBetweenTheFields) {
    struct Case {
        const char* name;
        Bytes unit;
        std::vector<Seen> pairs;
    } cases[] = {
        {"two groups",
         {0x02, 0x0A, 0x94, 0x2C, 0x02, 0x09, 0x80, 0x80},
         {{F1, 0x94, 0x2C}, {F2, 0x80, 0x80}}},
        {"stops at another lead byte", {0x02, 0x09, 0x94, 0x2C, 0x01, 0x09, 0x80, 0x80}, {{F1, 0x94, 0x2C}}},
        {"stops at another field byte", {0x02, 0x09, 0x94, 0x2C, 0x02, 0x0B, 0x80, 0x80}, {{F1, 0x94, 0x2C}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMetadataElement* raw = nullptr;
        ASSERT_EQ(RESULT_OK, CMpeg2UserData::Detach(RObject<CVideoProperties>(new CVideoProperties()),
                                                    UnitOf(c.unit), raw));
        RObject<CMetadataElement> read(raw);
        ASSERT_NE(nullptr, dynamic_cast<CDivicomUserData*>(raw));
        EXPECT_EQ(c.pairs, PairsOf(read));
        RObject<CMetadataElement> stored(StoredAndBack(read));
        EXPECT_EQ(c.pairs, PairsOf(stored));
    }
    RObject<CDivicomUserData> cut(new CDivicomUserData());
    EXPECT_EQ(RESULT_END_OF_STREAM, cut->Detach(nullptr, UnitOf({0x02, 0x09, 0x94})));

    RObject<CDivicomUserData> divicom(new CDivicomUserData());
    ASSERT_EQ(RESULT_OK, divicom->AddElement(Pair(F2, 0x20, 0x41)));
    ASSERT_EQ(RESULT_OK, divicom->AddElement(Pair(F1, 0x94, 0x2C)));
    RObject<CMpeg2VideoCodingUnit> unit(new CMpeg2VideoCodingUnit());
    ASSERT_EQ(RESULT_OK, divicom->Attach(nullptr, unit));
    EXPECT_EQ((Bytes{0x02, 0x0A, 0x20, 0x41, 0x02, 0x09, 0x94, 0x2C}), BufferOf(unit));
    RObject<CMetadataElement> bar(CMetadataElement::New(FourCharCode("bar ")));
    EXPECT_EQ(RESULT_NOT_SUPPORTED, divicom->AddElement(bar));
    // A stored form naming another kind is refused.
    const Bytes foreign = {'b', 'a', 'r', ' ', 0, 0, 0, 0};
    RObject<CByteArray> array(new CByteArray(foreign.data(), static_cast<int>(foreign.size())));
    EXPECT_EQ(RESULT_NOT_SUPPORTED, divicom->Read(array));
}
