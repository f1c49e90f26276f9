#include "Media/CMetadata.h"

#include "CByteArray.h"
#include "Media/CAtom.h"
#include "Media/CAtomParser.h"
#include "Media/CBufferDataReference.h"
#include "Media/CInterlacedMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Metadata/CAncillaryMetadata.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/Metadata/CMetadataElement.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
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

std::string Text(uint32_t type) {
    return {static_cast<char>(type >> 24), static_cast<char>(type >> 16), static_cast<char>(type >> 8),
            static_cast<char>(type)};
}

// The element types of a collection in order, read through its own walk.
std::vector<std::string> Types(CMetadata* metadata) {
    std::vector<std::string> types;
    metadata->ResetElements();
    while (metadata->MoveNextElement()) {
        RObject<CMetadataElement> element = metadata->GetCurrentElement();
        types.push_back(element != nullptr ? Text(element->GetType()) : "null");
    }
    return types;
}

Bytes Body(CMetadataElement* element) {
    CByteArray* raw = nullptr;
    EXPECT_GE(element->Write(raw), 0);
    RObject<CByteArray> body = raw;
    return BytesOf(body);
}

CMetadataElement* Dark(uint32_t type, const Bytes& body) {
    CMetadataElement* element = CMetadataElement::New(type);
    RObject<CByteArray> bytes = ArrayOf(body);
    element->Read(bytes.ObjectPointer());
    return element;
}

CC608Metadata* Caption(uint32_t type, uint8_t first, uint8_t second) {
    auto* caption = new CC608Metadata(type);
    caption->SetData(first, second);
    caption->SetDisplayOrder(true);
    return caption;
}

CTimeCodeMetadata* TimeCode(uint32_t type, uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames) {
    auto* timeCode = new CTimeCodeMetadata(type);
    timeCode->SetTimeCode(hours, minutes, seconds, frames);
    timeCode->SetDisplayOrder(true);
    return timeCode;
}

TEST(CMetadata, OneElementPerTypeWithMergeOnAdd) {
    RObject<CMetadata> metadata = new CMetadata();
    EXPECT_EQ(metadata->GetType(), FourCharCode("mfrm"));
    RObject<CTimeCodeMetadata> first = TimeCode(FourCharCode("ltc "), 1, 2, 3, 4);
    RObject<CTimeCodeMetadata> second = TimeCode(FourCharCode("ltc "), 5, 6, 7, 8);
    RObject<CC608Metadata> caption = Caption(FourCharCode("c618"), 0x94, 0x2C);
    EXPECT_EQ(metadata->AddElement(first.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(metadata->AddElement(caption.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(metadata->AddElement(second.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(metadata->AddElement(nullptr), RESULT_OK);
    EXPECT_EQ(Types(metadata), std::vector<std::string>({"ltc ", "c618"}));
    RObject<CMetadataElement> held = metadata->GetElement(FourCharCode("ltc "));
    EXPECT_EQ(held.ObjectPointer(), first.ObjectPointer());
    EXPECT_TRUE(metadata->ContainsElement(FourCharCode("c618")));
    EXPECT_FALSE(metadata->ContainsElement(FourCharCode("c628")));
    EXPECT_EQ(metadata->GetElement(FourCharCode("c628")), nullptr);

    // Removal goes by type: another object of a held type removes the held one.
    RObject<CC608Metadata> other = Caption(FourCharCode("c618"), 0, 0);
    EXPECT_TRUE(metadata->RemoveElement(other.ObjectPointer()));
    EXPECT_FALSE(metadata->RemoveElement(other.ObjectPointer()));
    EXPECT_EQ(Types(metadata), std::vector<std::string>({"ltc "}));
    EXPECT_EQ(caption->GetReferenceCount(), 1);

    // The walk is on no element before the first step and after the last.
    CMetadataElement* current = nullptr;
    metadata->ResetElements();
    EXPECT_EQ(metadata->GetCurrentElement(current), RESULT_NULL_POINTER);
    EXPECT_TRUE(metadata->MoveNextElement());
    EXPECT_FALSE(metadata->MoveNextElement());
    EXPECT_FALSE(metadata->MoveNextElement());
    EXPECT_EQ(metadata->GetCurrentElement(), nullptr);
}

TEST(CMetadata, CopySharesElementsAndCopiesBagAndDuration) {
    RObject<CMetadata> source = new CMetadata();
    source->SetDuration(400);
    const unsigned char value[2] = {7, 8};
    source->SetProperty("key", 2, value);
    RObject<CMetadataElement> element = Dark(FourCharCode("qqqq"), {1});
    source->AddElement(element.ObjectPointer());
    source->SetLocalCopy(true);

    RObject<CMetadata> copy = new CMetadata(source.ObjectPointer());
    EXPECT_EQ(copy->GetDuration(), 400);
    EXPECT_FALSE(copy->IsLocalCopy());
    unsigned char read[2] = {};
    EXPECT_EQ(copy->GetProperty("key", 2, read), 2);
    EXPECT_EQ(read[1], 8);
    RObject<CMetadataElement> shared = copy->GetElement(FourCharCode("qqqq"));
    EXPECT_EQ(shared.ObjectPointer(), element.ObjectPointer());
    // The copy's dictionary is its own.
    copy->RemoveElement(element.ObjectPointer());
    EXPECT_TRUE(source->ContainsElement(FourCharCode("qqqq")));

    RObject<CMetadata> empty = new CMetadata(nullptr);
    EXPECT_EQ(empty->GetDuration(), 0);
    EXPECT_EQ(empty->GetElementCount(), 0);
}

TEST(CMetadata, ByteFormRoundTrips) {
    RObject<CMetadata> empty = new CMetadata();
    RObject<CByteArray> emptyBytes = empty->ToByteArray();
    EXPECT_EQ(BytesOf(emptyBytes), Bytes({'m', 'e', 't', 'a', 0, 0, 0, 0}));
    RObject<CMetadata> emptyBack = CMetadata::FromByteArray(emptyBytes.ObjectPointer());
    ASSERT_NE(emptyBack, nullptr);
    EXPECT_EQ(emptyBack->GetElementCount(), 0);

    RObject<CMetadata> metadata = new CMetadata();
    RObject<CTimeCodeMetadata> timeCode = TimeCode(FourCharCode("ltc "), 0x10, 0x20, 0x30, 0x42);
    RObject<CC608Metadata> caption = Caption(FourCharCode("c628"), 0x15, 0x26);
    RObject<CMetadataElement> dark = Dark(FourCharCode("qqqq"), {1, 2, 3, 4, 5});
    RObject<CAncillaryMetadata> ancillary = new CAncillaryMetadata();
    RObject<CByteArray> packet = ArrayOf({0x00, 0xFF, 0xFF, 0x12, 0x34, 0x01, 0x77, 0x00});
    ASSERT_EQ(ancillary->AddAdfPacket(12, 1, packet.ObjectPointer()), RESULT_OK);
    for (CMetadataElement* e : {static_cast<CMetadataElement*>(timeCode.ObjectPointer()),
                                static_cast<CMetadataElement*>(caption.ObjectPointer()), dark.ObjectPointer(),
                                static_cast<CMetadataElement*>(ancillary.ObjectPointer())})
        metadata->AddElement(e);

    RObject<CByteArray> bytes = metadata->ToByteArray();
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes->length, metadata->GetLength() + 8);
    EXPECT_EQ(metadata->GetLength(), (9 + 8) + (3 + 8) + (5 + 8) + ancillary->GetLength() + 8);
    // The first record is laid out big-endian: type, length, body.
    EXPECT_EQ(Bytes(bytes->GetData() + 8, bytes->GetData() + 17),
              Bytes({'l', 't', 'c', ' ', 0, 0, 0, 9, 0}));

    RObject<CMetadata> back = CMetadata::FromByteArray(bytes.ObjectPointer());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetType(), FourCharCode("mfrm"));
    EXPECT_EQ(Types(back), std::vector<std::string>({"ltc ", "c628", "qqqq", "anc "}));
    for (uint32_t type : {FourCharCode("ltc "), FourCharCode("c628"), FourCharCode("qqqq"), FourCharCode("anc ")}) {
        SCOPED_TRACE(Text(type));
        RObject<CMetadataElement> original = metadata->GetElement(type);
        RObject<CMetadataElement> copy = back->GetElement(type);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy.ObjectPointer(), original.ObjectPointer());
        EXPECT_EQ(Body(copy), Body(original));
    }
}

TEST(CMetadata, BadByteFormsGiveNull) {
    RObject<CMetadata> metadata = new CMetadata();
    RObject<CMetadataElement> dark = Dark(FourCharCode("qqqq"), {1, 2, 3});
    metadata->AddElement(dark.ObjectPointer());
    RObject<CByteArray> good = metadata->ToByteArray();
    const Bytes valid = BytesOf(good);

    struct Case {
        const char* name;
        Bytes bytes;
    };
    Bytes wrongTag = valid;
    wrongTag[0] = 'M';
    Bytes cut = Bytes(valid.begin(), valid.end() - 1);
    Bytes negative = valid;
    negative[12] = 0xFF; // the element length becomes negative
    Bytes huge = valid;
    huge[12] = 0x7F; // the element length far beyond the data
    Bytes headerOnly = {'m', 'e', 't', 'a'};
    const Case cases[] = {
        {"wrong tag", wrongTag}, {"cut in the body", cut}, {"negative element length", negative},
        {"element longer than the data", huge}, {"no body length", headerOnly}, {"nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CByteArray> bytes = ArrayOf(c.bytes);
        EXPECT_EQ(CMetadata::FromByteArray(bytes.ObjectPointer()), nullptr);
    }
    EXPECT_EQ(CMetadata::FromByteArray(nullptr), nullptr);

    // A body length that promises less than the records: the records decide.
    Bytes shortLength = valid;
    shortLength[7] = 1;
    RObject<CByteArray> shortBytes = ArrayOf(shortLength);
    RObject<CMetadata> back = CMetadata::FromByteArray(shortBytes.ObjectPointer());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Types(back), std::vector<std::string>({"qqqq"}));
}

// An element that declares one length and writes another.
class CLyingElement : public COrderedMetadataElement {
public:
    CLyingElement() : COrderedMetadataElement(FourCharCode("lies")) {}
    int GetLength() override { return 4; }
    using COrderedMetadataElement::Write;
    int Write(CBinaryWriter*) override { return RESULT_OK; }
};

TEST(CMetadata, ElementWritingOtherThanItsLengthFails) {
    RObject<CMetadata> metadata = new CMetadata();
    RObject<CLyingElement> liar = new CLyingElement();
    metadata->AddElement(liar.ObjectPointer());
    EXPECT_EQ(metadata->ToByteArray(), nullptr);
}

#include "Media/COrderedMetadataElementAlias.inc"

} // namespace
