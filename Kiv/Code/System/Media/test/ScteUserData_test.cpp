#include "CByteArray.h"
#include "CList.h"
#include "Media/CVideoProperties.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/Metadata/CDarkMetadataElement.h"
#include "Media/Metadata/CScteUserData.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

// Bytes from a string of 0 and 1 (other characters are spacing), zero-filled to size bytes.
Bytes FromBits(const std::string& bits, size_t size) {
    Bytes out(size, 0);
    size_t at = 0;
    for (char c : bits) {
        if (c != '0' && c != '1') continue;
        if (c == '1') out[at / 8] |= static_cast<unsigned char>(0x80 >> (at % 8));
        ++at;
    }
    return out;
}

Bytes BufferOf(CMpeg2VideoCodingUnit* unit) {
    RObject<CByteArray> bytes = unit->GetBuffer();
    return bytes == nullptr ? Bytes() : Bytes(bytes->GetData(), bytes->GetData() + bytes->length);
}

RObject<CMpeg2VideoCodingUnit> UnitOf(const Bytes& bytes) {
    return RObject<CMpeg2VideoCodingUnit>(new CMpeg2VideoCodingUnit(
        CMpeg2UserData::UserDataStartCode, bytes.data(), static_cast<int>(bytes.size())));
}

RObject<CC608Metadata> Pair(const char (&type)[5], int line, uint8_t a, uint8_t b) {
    RObject<CC608Metadata> pair(new CC608Metadata(FourCharCode(type)));
    EXPECT_EQ(RESULT_OK, pair->SetLine(line));
    EXPECT_EQ(RESULT_OK, pair->SetData(a, b));
    return pair;
}

RObject<CVideoProperties> WithFieldOrder(int order) {
    RObject<CVideoProperties> properties(new CVideoProperties());
    EXPECT_GE(properties->SetFieldOrder(order), 0);
    return properties;
}

struct PairSeen {
    uint32_t type;
    int line;
    uint8_t a, b;
    bool operator==(const PairSeen&) const = default;
};

std::vector<PairSeen> PairsOf(CMetadataElement* element) {
    std::vector<PairSeen> seen;
    RObject<CList<CMetadataElement>> children(element->GetElements());
    for (int i = 0; i < children->GetCount(); ++i) {
        RObject<CMetadataElement> child(children->Get(i));
        auto* pair = dynamic_cast<CC608Metadata*>(child.ObjectPointer());
        if (pair == nullptr) continue;
        PairSeen s{pair->GetType(), pair->GetLine(), 0, 0};
        pair->GetData(s.a, s.b);
        seen.push_back(s);
    }
    return seen;
}

} // namespace

TEST(Scte20UserData, EntriesAreBitPackedAndReadBack) {
    RObject<CMetadataElement> made(CMetadataElement::New(FourCharCode("sc20")));
    auto* scte = dynamic_cast<CScteUserData*>(made.ObjectPointer());
    ASSERT_NE(nullptr, scte);
    EXPECT_EQ(FourCharCode("sc20"), scte->GetType());
    ASSERT_EQ(RESULT_OK, scte->AddElement(Pair("c618", 21, 0x94, 0x2C)));
    EXPECT_EQ(7, scte->GetNativeLength());

    RObject<CMpeg2VideoCodingUnit> unit(new CMpeg2VideoCodingUnit());
    ASSERT_EQ(RESULT_OK, scte->Attach(WithFieldOrder(0), unit));
    EXPECT_EQ(CMpeg2UserData::UserDataStartCode, unit->GetUnitType());
    // 03 81, cc_count 1, priority 0, field 1, line 21 - 10, both bytes bit-reversed, marker, no NRT video.
    EXPECT_EQ(FromBits("00000011 10000001 00001 00 01 01011 00101001 00110100 1 0000", 13), BufferOf(unit));

    struct Case {
        const char* name;
        int fieldOrder;
        uint32_t type;
    } cases[] = {{"top field first", 0, FourCharCode("c618")},
                 {"bottom field first", 3, FourCharCode("c628")},
                 {"no properties", -1, FourCharCode("c618")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CMpeg2VideoCodingUnit> written(new CMpeg2VideoCodingUnit());
        RObject<CVideoProperties> properties;
        if (c.fieldOrder >= 0) properties = WithFieldOrder(c.fieldOrder);
        ASSERT_EQ(RESULT_OK, scte->Attach(properties, written));
        // Through the splitter of MPEG-2 user data, as a reader meets the unit.
        CMetadataElement* raw = nullptr;
        ASSERT_EQ(RESULT_OK,
                  CMpeg2UserData::Detach(RObject<CVideoProperties>(new CVideoProperties()), written, raw));
        RObject<CMetadataElement> back(raw);
        ASSERT_NE(nullptr, back.ObjectPointer());
        EXPECT_EQ(FourCharCode("sc20"), back->GetType());
        EXPECT_EQ((std::vector<PairSeen>{{c.type, 21, 0x94, 0x2C}}), PairsOf(back));
        CMetadataElement* extracted = nullptr;
        ASSERT_EQ(RESULT_OK, back->Extract(c.type, extracted));
        RObject<CMetadataElement> held(extracted);
        EXPECT_NE(nullptr, extracted);
    }

    // Two pairs: (25 + 52 + 7) / 8 bytes, and six zero bytes after them.
    ASSERT_EQ(RESULT_OK, scte->AddElement(Pair("c628", 21, 0x20, 0x41)));
    EXPECT_EQ(10, scte->GetNativeLength());
    ASSERT_EQ(RESULT_OK, scte->Attach(WithFieldOrder(0), unit));
    const Bytes two = BufferOf(unit);
    ASSERT_EQ(16u, two.size());
    EXPECT_EQ(0x10, two[2]);
    EXPECT_EQ(Bytes(6, 0), Bytes(two.end() - 6, two.end()));
    RObject<CScteUserData> read(new CScteUserData());
    ASSERT_EQ(RESULT_OK, read->Detach(nullptr, unit));
    EXPECT_EQ((std::vector<PairSeen>{{FourCharCode("c618"), 21, 0x94, 0x2C},
                                     {FourCharCode("c628"), 21, 0x20, 0x41}}),
              PairsOf(read));
}

TEST(Scte20UserData, DamagedAndForeignUnits) {
    struct Case {
        const char* name;
        Bytes bytes;
        int result;
        size_t pairs;
    };
    const Case cases[] = {
        {"another identifier", {0x03, 0x82, 0x08, 0x00}, RESULT_NOT_SUPPORTED, 0},
        {"cut in the identifier", {0x03}, RESULT_ARGUMENT_OUT_OF_RANGE, 0},
        // Three entries promised, one present.
        {"fewer entries than counted", FromBits("00000011 10000001 00011 00 01 01011 00101001 00110100 1", 7),
         RESULT_ARGUMENT_OUT_OF_RANGE, 1},
        // Line offset 27 gives line 37, which a CEA-608 element cannot hold.
        {"line beyond 31", FromBits("00000011 10000001 00001 00 01 11011 00101001 00110100 1 0000", 13),
         RESULT_ARGUMENT_OUT_OF_RANGE, 0},
        // Field numbers 0 and 3 are dropped.
        {"fields 0 and 3",
         FromBits(
             "00000011 10000001 00010 00 00 01011 00101001 00110100 1 00 11 01011 00101001 00110100 1 0000",
             16),
         RESULT_OK, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CScteUserData> scte(new CScteUserData());
        EXPECT_EQ(c.result, scte->Detach(nullptr, UnitOf(c.bytes)));
        EXPECT_EQ(c.pairs, PairsOf(scte).size());
    }

    // A line below 10 keeps only its low five bits, and the reader refuses what comes back.
    RObject<CScteUserData> low(new CScteUserData());
    ASSERT_EQ(RESULT_OK, low->AddElement(Pair("c618", 5, 0x94, 0x2C)));
    RObject<CMpeg2VideoCodingUnit> unit(new CMpeg2VideoCodingUnit());
    ASSERT_EQ(RESULT_OK, low->Attach(WithFieldOrder(0), unit));
    RObject<CScteUserData> back(new CScteUserData());
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, back->Detach(nullptr, unit));

    // Only CEA-608 pairs are children.
    RObject<CScteUserData> scte(new CScteUserData());
    RObject<CMetadataElement> other(CMetadataElement::New(FourCharCode("afd ")));
    EXPECT_EQ(RESULT_NOT_SUPPORTED, scte->AddElement(other));
    EXPECT_EQ(RESULT_NOT_SUPPORTED, scte->AddElement(nullptr));
    RObject<CC608Metadata> pair(Pair("c618", 21, 1, 2));
    ASSERT_EQ(RESULT_OK, scte->Insert(pair));
    EXPECT_FALSE(scte->RemoveElement(Pair("c618", 21, 1, 2)));
    EXPECT_TRUE(scte->RemoveElement(pair));
    EXPECT_TRUE(PairsOf(scte).empty());
}

TEST(Scte20UserData, NonRealTimeVideoBitsSurviveAReadAndWrite) {
    // One pair, then non_real_time_video_count 1 and bits of its data.
    const Bytes unitBytes =
        FromBits("00000011 10000001 00001 00 01 01011 00101001 00110100 1 0001 10110011 01011100 1110", 12);
    RObject<CScteUserData> scte(new CScteUserData());
    ASSERT_EQ(RESULT_OK, scte->Detach(nullptr, UnitOf(unitBytes)));
    ASSERT_EQ(1u, PairsOf(scte).size());
    CMetadataElement* raw = nullptr;
    ASSERT_EQ(RESULT_OK, scte->Extract(CScteUserData::NonRealTimeVideoType, raw));
    RObject<CMetadataElement> nonRealTime(raw);
    ASSERT_NE(nullptr, raw);
    EXPECT_NE(nullptr, dynamic_cast<CDarkMetadataElement*>(raw));

    // Written again, the bits from the count on come back where they were.
    RObject<CMpeg2VideoCodingUnit> unit(new CMpeg2VideoCodingUnit());
    ASSERT_EQ(RESULT_OK, scte->Attach(WithFieldOrder(0), unit));
    const Bytes written = BufferOf(unit);
    ASSERT_GE(written.size(), unitBytes.size());
    EXPECT_EQ(Bytes(unitBytes.begin(), unitBytes.begin() + 9), Bytes(written.begin(), written.begin() + 9));
    RObject<CScteUserData> again(new CScteUserData());
    ASSERT_EQ(RESULT_OK, again->Detach(nullptr, unit));
    EXPECT_EQ(PairsOf(scte), PairsOf(again));
    CMetadataElement* rawAgain = nullptr;
    ASSERT_EQ(RESULT_OK, again->Extract(CScteUserData::NonRealTimeVideoType, rawAgain));
    RObject<CMetadataElement> nonRealTimeAgain(rawAgain);
    ASSERT_NE(nullptr, rawAgain);
}

TEST(Scte20UserData, StoredFormKeepsTheChildren) {
    RObject<CScteUserData> scte(new CScteUserData());
    ASSERT_EQ(RESULT_OK, scte->AddElement(Pair("c618", 21, 0x94, 0x2C)));
    ASSERT_EQ(RESULT_OK, scte->AddElement(Pair("c628", 20, 0x80, 0x80)));
    EXPECT_EQ(2 * (8 + 3), scte->GetLength());
    CByteArray* raw = nullptr;
    ASSERT_EQ(RESULT_OK, scte->Write(raw));
    RObject<CByteArray> stored(raw);
    const Bytes bytes(stored->GetData(), stored->GetData() + stored->length);
    EXPECT_EQ((Bytes{'c', '6', '1', '8', 0, 0, 0, 3}), Bytes(bytes.begin(), bytes.begin() + 8));

    RObject<CMetadataElement> back(CMetadataElement::New(FourCharCode("sc20")));
    ASSERT_EQ(RESULT_OK, back->Read(stored));
    EXPECT_EQ(PairsOf(scte), PairsOf(back));

    struct Case {
        const char* name;
        Bytes bytes;
        int result;
    } cases[] = {
        {"unknown child", {'x', 'y', 'z', 'w', 0, 0, 0, 0}, RESULT_ERROR},
        {"length beyond the body",
         {'c', '6', '1', '8', 0, 0, 0x10, 0, 0x95, 0x80, 0x80},
         RESULT_END_OF_STREAM},
        {"negative length",
         {'c', '6', '1', '8', 0xFF, 0xFF, 0xFF, 0xFD, 0x95, 0x80, 0x80},
         RESULT_ARGUMENT_OUT_OF_RANGE},
        {"cut in a record head", {'c', '6', '1'}, RESULT_END_OF_STREAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CMetadataElement> element(CMetadataElement::New(FourCharCode("sc20")));
        RObject<CByteArray> array(new CByteArray(c.bytes.data(), static_cast<int>(c.bytes.size())));
        EXPECT_EQ(c.result, element->Read(array));
    }
    // A record longer than its child reads the child and goes on after the whole record.
    const Bytes padded = {'c',  '6', '1', '8', 0,   0, 0, 5, 0x95, 0x12, 0x34, 0xEE,
                          0xEE, 'c', '6', '2', '8', 0, 0, 0, 3,    0x94, 0x56, 0x78};
    RObject<CMetadataElement> element(CMetadataElement::New(FourCharCode("sc20")));
    RObject<CByteArray> array(new CByteArray(padded.data(), static_cast<int>(padded.size())));
    ASSERT_EQ(RESULT_OK, element->Read(array));
    EXPECT_EQ((std::vector<PairSeen>{{FourCharCode("c618"), 21, 0x12, 0x34},
                                     {FourCharCode("c628"), 20, 0x56, 0x78}}),
              PairsOf(element));
}

TEST(Scte21UserData, PairsAreWrittenAsCaptionTriples) {
    RObject<CMetadataElement> made(CMetadataElement::New(FourCharCode("sc21")));
    auto* scte = dynamic_cast<CScte21UserData*>(made.ObjectPointer());
    ASSERT_NE(nullptr, scte);
    ASSERT_EQ(RESULT_OK, scte->AddElement(Pair("c618", 21, 0x94, 0x2C)));
    ASSERT_EQ(RESULT_OK, scte->AddElement(Pair("c628", 21, 0x20, 0x41)));
    RObject<CMpeg2VideoCodingUnit> unit(new CMpeg2VideoCodingUnit());
    ASSERT_EQ(RESULT_OK, scte->Attach(nullptr, unit));
    EXPECT_EQ((Bytes{0x47, 0x41, 0x39, 0x34, 0x03, 0xC2, 0xFF, 0xFC, 0x94, 0x2C, 0xFD, 0x20, 0x41, 0xFF}),
              BufferOf(unit));
    uint32_t named = 0;
    ASSERT_EQ(RESULT_OK, CMpeg2UserData::GetTypeFromCodingUnit(unit, named));
    EXPECT_EQ(FourCharCode("sc21"), named);
    EXPECT_EQ(RESULT_NOT_IMPLEMENTED, scte->Detach(nullptr, unit));
    EXPECT_EQ(RESULT_NOT_IMPLEMENTED, scte->GetLength());
}
