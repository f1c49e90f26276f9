// GXF VBI lines and CEA-608 pairs in MPEG-2 picture user data, from units
// laid out as the syntax tables give them.
#include "CByteArray.h"
#include "CList.h"
#include "Media/CAudioProperties.h"
#include "Media/CBufferDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/Metadata/CGxfUserData.h"
#include "Media/Metadata/CMpeg2UserData.h"
#include "Media/Metadata/CVbiMetadata.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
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

RObject<CVideoProperties> Video(int height) {
    RObject<CVideoProperties> video(new CVideoProperties());
    video->SetWidth(720, false);
    video->SetHeight(height, false);
    return video;
}

Bytes Body(CMetadataElement* element) {
    CByteArray* raw = nullptr;
    EXPECT_EQ(RESULT_OK, element->Write(raw));
    RObject<CByteArray> held(raw);
    return raw == nullptr ? Bytes() : Bytes(raw->GetData(), raw->GetData() + raw->length);
}

// A GXF VBI line element holding a caption line on that frame line, given through its stored form.
RObject<CGxfVbiLineUserData> CaptionLine(int frameLine) {
    RObject<CVbiC608Line> caption(new CVbiC608Line(525, true, frameLine, 720, 4));
    RObject<CC608Metadata> pair(new CC608Metadata(FourCharCode("c618")));
    pair->SetData(0x94, 0x2C);
    EXPECT_EQ(RESULT_OK, caption->SetElement(pair));
    const Bytes body = Body(caption);
    Bytes record = {'v',
                    'b',
                    'i',
                    '6',
                    0,
                    0,
                    static_cast<unsigned char>(body.size() >> 8),
                    static_cast<unsigned char>(body.size())};
    record.insert(record.end(), body.begin(), body.end());
    RObject<CGxfVbiLineUserData> line(new CGxfVbiLineUserData());
    RObject<CByteArray> array(new CByteArray(record.data(), static_cast<int>(record.size())));
    EXPECT_EQ(RESULT_OK, line->Read(array));
    return line;
}

Bytes LineUnit(int relative, int format, unsigned char fill = 0x40) {
    Bytes unit = {0x73,
                  0x52,
                  0x21,
                  0x06,
                  0x85,
                  0x53,
                  static_cast<unsigned char>(relative >> 8),
                  static_cast<unsigned char>(relative),
                  static_cast<unsigned char>(format)};
    unit.insert(unit.end(), 720, fill);
    return unit;
}

} // namespace

TEST(GxfUserData, VbiLinesAreWrittenAndReadWithTheirFieldLine) {
    struct Case {
        const char* name;
        int frameLine;
        Bytes head;
        int absolute;
    } cases[] = {
        {"field 1", 21, {0x73, 0x52, 0x21, 0x06, 0x85, 0x53, 0x00, 0x15, 0x05}, 21},
        {"field 2", 284, {0x73, 0x52, 0x21, 0x06, 0x85, 0x53, 0x00, 0x15, 0x06}, 284},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CGxfVbiLineUserData> line(CaptionLine(c.frameLine));
        RObject<CMpeg2VideoCodingUnit> unit(new CMpeg2VideoCodingUnit());
        ASSERT_EQ(RESULT_OK, line->Attach(Video(486), unit));
        EXPECT_EQ(CMpeg2UserData::UserDataStartCode, unit->GetUnitType());
        const Bytes bytes = BufferOf(unit);
        ASSERT_EQ(729u, bytes.size());
        EXPECT_EQ(c.head, Bytes(bytes.begin(), bytes.begin() + 9));
        EXPECT_EQ(bytes.end(), std::find(bytes.begin() + 9, bytes.end(), 0x00));
        EXPECT_EQ(bytes.end(), std::find(bytes.begin() + 9, bytes.end(), 0xFF));
        // The caption bytes lead the samples.
        EXPECT_EQ((Bytes{0x94, 0x2C, 0x01}), Bytes(bytes.begin() + 9, bytes.begin() + 12));

        // Through the user-data splitter: one 'gxfv' element holding the line.
        CMetadataElement* raw = nullptr;
        ASSERT_EQ(RESULT_OK, CMpeg2UserData::Detach(Video(486), unit, raw));
        RObject<CMetadataElement> back(raw);
        ASSERT_NE(nullptr, dynamic_cast<CGxfVbiLineUserData*>(raw));
        RObject<CMetadataElement> held(back->GetElement());
        auto* vbi = dynamic_cast<CVbiLine*>(held.ObjectPointer());
        ASSERT_NE(nullptr, vbi);
        EXPECT_EQ(c.absolute, vbi->GetLineNumber());
        EXPECT_EQ(4, vbi->GetPixelFormat());
        EXPECT_EQ(720, vbi->GetLineWidth());
        EXPECT_EQ(525, vbi->GetLineSystem());
    }
    // A height without a line system, and a line never given.
    RObject<CMpeg2VideoCodingUnit> unit(new CMpeg2VideoCodingUnit());
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, CaptionLine(21)->Attach(Video(333), unit));
    RObject<CGxfVbiLineUserData> empty(new CGxfVbiLineUserData());
    EXPECT_EQ(RESULT_NULL_POINTER, empty->Attach(Video(486), unit));
    EXPECT_TRUE(BufferOf(unit).empty());
}

TEST(GxfUserData, DamagedAndForeignUnits) {
    Bytes wrongSignature = LineUnit(21, 5);
    wrongSignature[5] = 0x54;
    Bytes wrongIdentifier = LineUnit(21, 5);
    wrongIdentifier[3] = 0x05;
    struct Case {
        const char* name;
        Bytes unit;
        int height;
        int result;
    } cases[] = {
        {"signature 85 54", wrongSignature, 486, RESULT_ERROR},
        {"identifier 73 52 21 05", wrongIdentifier, 486, RESULT_NOT_SUPPORTED},
        {"height without lines", LineUnit(21, 5), 333, RESULT_ARGUMENT_OUT_OF_RANGE},
        {"a whole line of another format", LineUnit(12, 0), 576, RESULT_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CGxfVbiLineUserData> line(new CGxfVbiLineUserData());
        EXPECT_EQ(c.result, line->Detach(Video(c.height), UnitOf(c.unit)));
    }
    Bytes cut = LineUnit(21, 5);
    cut.resize(300);
    RObject<CGxfVbiLineUserData> line(new CGxfVbiLineUserData());
    EXPECT_EQ(RESULT_END_OF_STREAM, line->Detach(Video(486), UnitOf(cut)));
    RObject<CGxfC608UserData> pairs(new CGxfC608UserData());
    EXPECT_EQ(RESULT_NOT_SUPPORTED, pairs->Detach(nullptr, UnitOf({0x73, 0x52, 0x21, 0x06, 0, 0, 0, 0})));
    EXPECT_EQ(RESULT_END_OF_STREAM, pairs->Detach(nullptr, UnitOf({0x73, 0x52, 0x21, 0x07, 0x84, 0x89})));
}

TEST(GxfUserData, CaptionPairsInNibbleForm) {
    RObject<CMetadataElement> made(CMetadataElement::New(CGxfC608UserData::TypeId));
    auto* pairs = dynamic_cast<CGxfC608UserData*>(made.ObjectPointer());
    ASSERT_NE(nullptr, pairs);
    EXPECT_TRUE(pairs->IsDisplayOrder());
    RObject<CC608Metadata> first(new CC608Metadata(FourCharCode("c618")));
    first->SetData(0x94, 0x2C);
    ASSERT_EQ(RESULT_OK, pairs->AddElement(first));
    RObject<CMpeg2VideoCodingUnit> unit(new CMpeg2VideoCodingUnit());
    ASSERT_EQ(RESULT_OK, pairs->Attach(nullptr, unit));
    EXPECT_EQ((Bytes{0x73, 0x52, 0x21, 0x07, 0x84, 0x89, 0x8C, 0x82, 0x40, 0x40, 0x40, 0x40}),
              BufferOf(unit));

    struct Case {
        const char* name;
        Bytes unit;
        uint8_t first[2], second[2];
    } cases[] = {
        {"field 2 absent", BufferOf(unit), {0x94, 0x2C}, {0x00, 0x00}},
        {"a nibble byte without its top bit",
         {0x73, 0x52, 0x21, 0x07, 0x04, 0x89, 0x8C, 0x82, 0x81, 0x88, 0x80, 0x80},
         {0x90, 0x2C},
         {0x81, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CGxfC608UserData> read(new CGxfC608UserData());
        ASSERT_EQ(RESULT_OK, read->Detach(nullptr, UnitOf(c.unit)));
        for (const char* type : {"c618", "c628"}) {
            CMetadataElement* raw = nullptr;
            ASSERT_EQ(RESULT_OK, read->Extract(FourCharCode(type[2] == '1' ? "c618" : "c628"), raw));
            RObject<CMetadataElement> held(raw);
            auto* pair = dynamic_cast<CC608Metadata*>(raw);
            ASSERT_NE(nullptr, pair);
            EXPECT_TRUE(pair->IsValid());
            uint8_t a = 0, b = 0;
            pair->GetData(a, b);
            const uint8_t* want = type[2] == '1' ? c.first : c.second;
            EXPECT_EQ(want[0], a);
            EXPECT_EQ(want[1], b);
        }
        // Stored form: both fields come back.
        RObject<CMetadataElement> copy(CMetadataElement::New(CGxfC608UserData::TypeId));
        const Bytes body = Body(read);
        EXPECT_EQ(2u * (8 + 3), body.size());
        RObject<CByteArray> array(new CByteArray(body.data(), static_cast<int>(body.size())));
        ASSERT_EQ(RESULT_OK, copy->Read(array));
        EXPECT_EQ(body, Body(copy));
    }
    CMetadataElement* none = nullptr;
    EXPECT_EQ(1, pairs->Extract(FourCharCode("c708"), none));
    EXPECT_EQ(nullptr, none);
}

TEST(GxfUserData, APictureGathersItsLinesInOneElement) {
    // Three VBI line units, a caption unit and a slice.
    Bytes picture;
    const Bytes units[] = {LineUnit(10, 5, 0x20),
                           LineUnit(11, 5, 0x30),
                           LineUnit(12, 6, 0x40),
                           {0x73, 0x52, 0x21, 0x07, 0x84, 0x89, 0x8C, 0x82, 0x40, 0x40, 0x40, 0x40}};
    for (const Bytes& unit : units) {
        picture.insert(picture.end(), {0x00, 0x00, 0x01, 0xB2});
        picture.insert(picture.end(), unit.begin(), unit.end());
    }
    picture.insert(picture.end(), {0x00, 0x00, 0x01, 0x01, 0x12, 0x34});
    RObject<CMpeg2VideoAccessUnit> access(new CMpeg2VideoAccessUnit());
    ASSERT_EQ(RESULT_OK, access->Read(picture.data(), static_cast<int>(picture.size()), false));

    RObject<CMetadata> metadata(new CMetadata());
    ASSERT_EQ(RESULT_OK, CMpeg2UserData::Detach(Video(576), access, metadata));
    RObject<CMetadataElement> gathered(metadata->GetElement(FourCharCode("gxfv")));
    ASSERT_NE(nullptr, gathered.ObjectPointer());
    RObject<CList<CMetadataElement>> lines(gathered->GetElements());
    ASSERT_EQ(3, lines->GetCount());
    const int expected[] = {10, 11, 12 + 313};
    for (int i = 0; i < 3; ++i) {
        RObject<CMetadataElement> line(lines->Get(i));
        RObject<CMetadataElement> held(line->GetElement());
        EXPECT_EQ(expected[i], static_cast<CVbiLine*>(held.ObjectPointer())->GetLineNumber());
    }
    RObject<CMetadataElement> captions(metadata->GetElement(CGxfC608UserData::TypeId));
    EXPECT_NE(nullptr, captions.ObjectPointer());

    // The stored form of the gathered lines.
    const Bytes body = Body(gathered);
    RObject<CMetadataElement> copy(CMetadataElement::New(FourCharCode("gxfv")));
    RObject<CByteArray> array(new CByteArray(body.data(), static_cast<int>(body.size())));
    ASSERT_EQ(RESULT_OK, copy->Read(array));
    EXPECT_EQ(body, Body(copy));
    const Bytes foreign = {0x73, 0x52, 0x21, 0x07, 0, 0, 0, 0};
    RObject<CByteArray> foreignArray(new CByteArray(foreign.data(), static_cast<int>(foreign.size())));
    EXPECT_EQ(RESULT_NOT_SUPPORTED, copy->Read(foreignArray));

    // A whole sample: its bytes are parsed first, then the properties must be video.
    RObject<CVideoSample> sample(new CVideoSample(0, 1, 0));
    RObject<CByteArray> bytes(new CByteArray(picture.data(), static_cast<int>(picture.size())));
    sample->SetDataReference(RObject<CBufferDataReference>(new CBufferDataReference(bytes)));
    RObject<CGxfVbiMetadata> split(new CGxfVbiMetadata());
    RObject<CAudioProperties> audio(new CAudioProperties());
    EXPECT_EQ(RESULT_TYPE_MISMATCH, split->Detach(audio, sample));
    ASSERT_EQ(RESULT_OK, split->Detach(Video(576), sample));
    RObject<CList<CMetadataElement>> splitLines(split->GetElements());
    EXPECT_EQ(3, splitLines->GetCount());
    RObject<CMetadataElement> other(CMetadataElement::New(FourCharCode("afd ")));
    EXPECT_EQ(RESULT_NOT_SUPPORTED, split->AddElement(other));
}
