#include "Media/Metadata/CMetadataElement.h"

#include "CByteArray.h"
#include "CList.h"
#include "CQueue.h"
#include "Media/CBufferDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CTimeCode.h"
#include "Media/CVideoSample.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/Metadata/CC708Caption.h"
#include "Media/Metadata/CC708Metadata.h"
#include "Media/Metadata/CCdpMetadata.h"
#include "Media/Metadata/CCdpSection.h"
#include "Media/Metadata/CDarkMetadataElement.h"
#include "Media/Metadata/CMetadataDeformatter.h"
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

std::string TypeName(uint32_t type) {
    return std::string{static_cast<char>(type >> 24), static_cast<char>(type >> 16),
                       static_cast<char>(type >> 8), static_cast<char>(type)};
}

CMetadataElement* TimeCode(uint32_t type, uint8_t frames) {
    auto* element = new CTimeCodeMetadata(type);
    element->SetTimeCode(1, 2, 3, frames);
    return element;
}

// A container-style element that hands out a time code whose frames byte
// tells which carrier it came from.
class CTimeCodeCarrier : public COrderedMetadataElement {
public:
    CTimeCodeCarrier(uint32_t type, uint8_t marker) : COrderedMetadataElement(type), marker(marker) {}
    int GetLength() override { return 0; }
    int Extract(uint32_t typeId, CMetadataElement*& out) override {
        ++extractions;
        if (typeId == FourCharCode("ltc ") || typeId == FourCharCode("vtc1")) out = TimeCode(typeId, marker);
        return RESULT_OK;
    }
    uint8_t marker;
    int extractions = 0;
};

uint8_t FramesByte(CMetadata* metadata, uint32_t type) {
    RObject<CMetadataElement> element = metadata->GetElement(type);
    auto* timeCode = dynamic_cast<CTimeCodeMetadata*>(element.ObjectPointer());
    if (timeCode == nullptr) return 0xEE;
    uint8_t h, m, s, f;
    timeCode->GetTimeCode(h, m, s, f);
    return f;
}

CMetadataElement* CdpWithTriplets(int count) {
    auto* cdp = new CCdpMetadata();
    RObject<CC708Metadata> block = new CC708Metadata();
    for (int k = 0; k < count; ++k) {
        RObject<CC708Caption> caption = CC708Caption::CreateNull(k % 4);
        block->AddCaption(caption.ObjectPointer());
    }
    cdp->SetFrameRateCode(5);
    cdp->SetSequenceCount(0x1234);
    cdp->AddElement(block.ObjectPointer());
    return cdp;
}

TEST(MetadataElementModel, RecordsOfEveryBuiltKindRoundTripThroughTheCollection) {
    struct Case {
        const char* type;
        bool ordered;
        Bytes body; // read into the element first, then expected back
    };
    const Case cases[] = {
        {"ltc ", true, {0x15, 0x44, 0x03, 0x02, 0x01, 0x12, 0x34, 0x56, 0x78}},
        {"vtc2", true, {0x10, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"c618", true, {0x95, 0x94, 0x2C}},
        {"c628", true, {0x15, 0x80, 0x80}},
        {"c708", true, {0xC2, 0xFF, 0xFC, 0x94, 0x2C, 0xFE, 0x01, 0x02}},
        {"cdp ", true, {0x05, 0x00, 0x07, 0x00, 0x07, 0x43, // rate, counters, flags
                        'c',  'd',  'p',  't',  0,    0,    0, 4,  1,    2,    3,    4, // time code section
                        'c',  'd',  'p',  '7',  0,    0,    0, 13,                      // cc_data section
                        'c',  '7',  '0',  '8',  0,    0,    0, 5,  0xC1, 0xFF, 0xFC, 0x80, 0x80}},
        {"qqqq", false, {1, 2, 3, 4, 5}},
        {"dvd ", false, {}},
    };
    for (const Case& c : cases) {
        const uint32_t type = FourCharCode(reinterpret_cast<const char(&)[5]>(*c.type));
        SCOPED_TRACE(c.type);
        RObject<CMetadataElement> element = CMetadataElement::New(type);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->GetType(), type);
        RObject<CByteArray> body = new CByteArray(c.body.data(), static_cast<int>(c.body.size()));
        ASSERT_EQ(element->Read(body.ObjectPointer()), RESULT_OK);
        EXPECT_EQ(element->GetLength(), static_cast<int>(c.body.size()));
        EXPECT_EQ(Body(element), c.body);
        EXPECT_EQ(element->SetDisplayOrder(true) == RESULT_OK, c.ordered);

        RObject<CMetadata> metadata = new CMetadata();
        ASSERT_EQ(metadata->AddElement(element), RESULT_OK);
        RObject<CByteArray> form = metadata->ToByteArray();
        ASSERT_NE(form, nullptr);
        // 'meta', its length, then this element's record: type, length, body.
        const Bytes bytes = BytesOf(form);
        ASSERT_EQ(bytes.size(), 16 + c.body.size());
        EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), c.type);
        const uint32_t length = (bytes[12] << 24) | (bytes[13] << 16) | (bytes[14] << 8) | bytes[15];
        EXPECT_EQ(length, c.body.size());

        RObject<CMetadata> back = CMetadata::FromByteArray(form);
        ASSERT_NE(back, nullptr);
        RObject<CMetadataElement> read = back->GetElement(type);
        ASSERT_NE(read, nullptr);
        EXPECT_NE(read.ObjectPointer(), element.ObjectPointer());
        EXPECT_EQ(typeid(*read.ObjectPointer()), typeid(*element.ObjectPointer()));
        EXPECT_EQ(Body(read), c.body);
    }
}

TEST(MetadataElementModel, BaseOperationsAnswerWhatKindsWithoutThemAnswer) {
    RObject<CMetadataElement> element = CMetadataElement::New(FourCharCode("ltc "));
    RObject<CMetadataElement> other = CMetadataElement::New(FourCharCode("c618"));
    EXPECT_EQ(element->GetElement(), nullptr);
    EXPECT_EQ(element->GetElements(), nullptr);
    EXPECT_EQ(element->SetElement(other), RESULT_NOT_IMPLEMENTED);
    EXPECT_EQ(element->AddElement(other), RESULT_NOT_IMPLEMENTED);
    EXPECT_FALSE(element->RemoveElement(other));
    EXPECT_EQ(element->Insert(other), RESULT_NOT_SUPPORTED);
    CMetadataElement* out = other.ObjectPointer();
    EXPECT_EQ(element->Extract(FourCharCode("c618"), out), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(out, other.ObjectPointer());

    RObject<CVideoSample> sample = new CVideoSample(0, 1001, 0);
    EXPECT_EQ(element->Attach(nullptr, sample), 1);
    EXPECT_EQ(element->Detach(nullptr, sample), RESULT_NOT_IMPLEMENTED);
    EXPECT_EQ(element->Encode(nullptr), RESULT_OK);
    EXPECT_EQ(element->Decode(nullptr), RESULT_OK);
    EXPECT_EQ(element->GetSourceType(), 0u);
    EXPECT_EQ(element->SetSourceType(FourCharCode("movt")), RESULT_OK);
    EXPECT_EQ(element->GetSourceType(), FourCharCode("movt"));
}

TEST(MetadataElementModel, DataReferenceIsHeldCountedAndAskedByKind) {
    RObject<CByteArray> payload = new CByteArray(4);
    RObject<CBufferDataReference> buffer = new CBufferDataReference(payload);
    RObject<CMetadataElement> element = CMetadataElement::New(FourCharCode("qqqq"));
    EXPECT_EQ(element->GetDataReference<CBufferDataReference>(FourCharCode("bdr ")), nullptr);

    const int before = buffer->GetReferenceCount();
    ASSERT_EQ(element->SetDataReference(buffer), RESULT_OK);
    EXPECT_EQ(buffer->GetReferenceCount(), before + 1);
    // Setting the same reference again keeps one count for the element.
    ASSERT_EQ(element->SetDataReference(buffer), RESULT_OK);
    EXPECT_EQ(buffer->GetReferenceCount(), before + 1);

    RObject<CBufferDataReference> asBuffer =
        element->GetDataReference<CBufferDataReference>(FourCharCode("bdr "));
    EXPECT_EQ(asBuffer.ObjectPointer(), buffer.ObjectPointer());
    EXPECT_EQ(element->GetDataReference<CBufferDataReference>(FourCharCode("cdr ")), nullptr);
    asBuffer = nullptr;

    ASSERT_EQ(element->SetDataReference(nullptr), RESULT_OK);
    EXPECT_EQ(buffer->GetReferenceCount(), before);
    element->SetDataReference(buffer);
    element = nullptr; // the element's end releases what it held
    EXPECT_EQ(buffer->GetReferenceCount(), before);
}

TEST(MetadataElementModel, ElementsAttachedToASampleTravelWithItsCopies) {
    RObject<CVideoSample> sample = new CVideoSample(0, 1001, 0);
    RObject<CMetadata> metadata = new CMetadata();
    RObject<CMetadataElement> timeCode = TimeCode(FourCharCode("ltc "), 4);
    RObject<CMetadataElement> cdp = CdpWithTriplets(2);
    metadata->AddElement(timeCode);
    metadata->AddElement(cdp);
    sample->SetMetadata(metadata);

    RObject<CVideoSample> copy = new CVideoSample(sample.ObjectPointer());
    RObject<CMetadata> copied = copy->GetMetadata();
    ASSERT_NE(copied, nullptr);
    RObject<CMetadataElement> shared = copied->GetElement(FourCharCode("cdp "));
    EXPECT_EQ(shared.ObjectPointer(), cdp.ObjectPointer());

    // The collection offers every element; these kinds write nothing into the payload.
    EXPECT_EQ(metadata->Attach(nullptr, sample), RESULT_OK);
    EXPECT_TRUE(metadata->RemoveElement(timeCode));
    EXPECT_FALSE(metadata->ContainsElement(FourCharCode("ltc ")));
    // A CDP follows display order, so splitting puts it with the display-order elements.
    CMetadata* decode = nullptr;
    CMetadata* display = nullptr;
    ASSERT_EQ(copied->Split(decode, display), RESULT_OK);
    RObject<CMetadata> decodeOrder = decode;
    RObject<CMetadata> displayOrder = display;
    EXPECT_TRUE(displayOrder->ContainsElement(FourCharCode("cdp ")));
    EXPECT_FALSE(decodeOrder->ContainsElement(FourCharCode("cdp ")));
}

TEST(MetadataDeformatter, TimeCodeActionsTakeTheFirstSourcePresent) {
    RObject<CMetadataDeformatter> deformatter = new CMetadataDeformatter();
    EXPECT_EQ(deformatter->GetType(), FourCharCode("defo"));
    ASSERT_EQ(CTimeCodeMetadata::AddDeformatterActions(deformatter), RESULT_OK);
    EXPECT_EQ(deformatter->GetActionCount(), 9);

    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint8_t>> carriers; // type, marker
        bool ltcPresent;
        uint8_t ltc, vtc1; // expected frames bytes; 0xEE none
        uint32_t ltcSource;
    };
    const Case cases[] = {
        {"movt only", {{FourCharCode("movt"), 7}}, false, 7, 0xEE, FourCharCode("movt")},
        {"ltc already there", {{FourCharCode("movt"), 7}}, true, 0x55, 0xEE, 0},
        {"mxft before gxft",
         {{FourCharCode("gxft"), 2}, {FourCharCode("mxft"), 1}},
         false,
         1,
         0xEE,
         FourCharCode("mxft")},
        {"system item and picture timing",
         {{FourCharCode("pic "), 9}, {FourCharCode("mxfs"), 8}, {FourCharCode("esi "), 6}},
         false,
         6,
         8,
         FourCharCode("esi ")},
        {"nothing to take", {{FourCharCode("zzzz"), 3}}, false, 0xEE, 0xEE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CVideoSample> sample = new CVideoSample(0, 1001, 0);
        RObject<CMetadata> metadata = new CMetadata();
        sample->SetMetadata(metadata);
        bool firstOrdered = true;
        for (const auto& carrier : c.carriers) {
            RObject<CTimeCodeCarrier> element = new CTimeCodeCarrier(carrier.first, carrier.second);
            element->SetDisplayOrder(firstOrdered);
            firstOrdered = false;
            metadata->AddElement(element);
        }
        if (c.ltcPresent) {
            RObject<CMetadataElement> own = TimeCode(FourCharCode("ltc "), 0x55);
            metadata->AddElement(own);
        }
        ASSERT_EQ(deformatter->ExecuteActions(sample), RESULT_OK);
        EXPECT_EQ(FramesByte(metadata, FourCharCode("ltc ")), c.ltc);
        EXPECT_EQ(FramesByte(metadata, FourCharCode("vtc1")), c.vtc1);
        RObject<CMetadataElement> ltc = metadata->GetElement(FourCharCode("ltc "));
        if (ltc != nullptr) {
            EXPECT_EQ(ltc->GetSourceType(), c.ltcSource);
            if (c.ltcSource != 0) {
                RObject<CMetadataElement> source = metadata->GetElement(c.ltcSource);
                EXPECT_EQ(ltc->IsDisplayOrder(), source->IsDisplayOrder());
            }
        }
    }
}

TEST(MetadataDeformatter, AFailingSourceStopsTheRunAndLaterActionsDoNotRun) {
    RObject<CMetadataDeformatter> deformatter = new CMetadataDeformatter();
    // A dark element answers extraction with RESULT_NOT_SUPPORTED.
    deformatter->AddAction(FourCharCode("ltc "), FourCharCode("mxft"));
    deformatter->AddAction(FourCharCode("vtc1"), FourCharCode("movt"));

    RObject<CVideoSample> sample = new CVideoSample(0, 1001, 0);
    RObject<CMetadata> metadata = new CMetadata();
    sample->SetMetadata(metadata);
    RObject<CMetadataElement> dark = CMetadataElement::New(FourCharCode("mxft"));
    RObject<CTimeCodeCarrier> carrier = new CTimeCodeCarrier(FourCharCode("movt"), 3);
    metadata->AddElement(dark);
    metadata->AddElement(carrier);

    EXPECT_EQ(deformatter->ExecuteActions(sample), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(carrier->extractions, 0);
    EXPECT_FALSE(metadata->ContainsElement(FourCharCode("vtc1")));
    // Step does not queue a sample whose actions failed.
    EXPECT_EQ(deformatter->Step(sample), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(deformatter->GetOutputQueue()->GetCount(), 0);

    // Samples without metadata, and no sample at all, pass untouched.
    RObject<CVideoSample> bare = new CVideoSample(0, 1001, 0);
    EXPECT_EQ(deformatter->ExecuteActions(bare), RESULT_OK);
    EXPECT_EQ(deformatter->ExecuteActions(nullptr), RESULT_OK);
}

TEST(MetadataDeformatter, CaptionsComeOutOfAPacketAndTheQueueFillsAt256) {
    RObject<CMetadataDeformatter> deformatter = new CMetadataDeformatter();
    ASSERT_EQ(CC608Metadata::AddDeformatterActions(deformatter), RESULT_OK);
    EXPECT_EQ(deformatter->GetActionCount(), 18);
    ASSERT_EQ(CC708Metadata::AddDeformatterActions(deformatter), RESULT_OK);
    EXPECT_EQ(deformatter->GetActionCount(), 24);
    deformatter->AddAction(FourCharCode("c708"), FourCharCode("cdp "));

    RObject<CVideoSample> sample = new CVideoSample(0, 1001, 0);
    RObject<CMetadata> metadata = new CMetadata();
    sample->SetMetadata(metadata);
    RObject<CMetadataElement> cdp = CdpWithTriplets(3);
    metadata->AddElement(cdp);
    ASSERT_EQ(deformatter->Step(sample), RESULT_OK);
    RObject<CMetadataElement> c708 = metadata->GetElement(FourCharCode("c708"));
    ASSERT_NE(c708, nullptr);
    EXPECT_EQ(static_cast<CC708Metadata*>(c708.ObjectPointer())->GetCaptionCount(), 3);
    EXPECT_EQ(c708->GetSourceType(), FourCharCode("cdp "));
    EXPECT_TRUE(c708->IsDisplayOrder());

    CQueue* queue = deformatter->GetOutputQueue();
    EXPECT_EQ(queue->GetCount(), 1);
    for (int k = 1; k < 256; ++k)
        ASSERT_EQ(deformatter->Step(sample), RESULT_OK) << k;
    EXPECT_EQ(deformatter->Step(sample), RESULT_ARRAY_FULL);
    EXPECT_EQ(queue->GetCount(), 256);
    RObject<CObject> first = queue->Dequeue();
    EXPECT_EQ(first.ObjectPointer(), static_cast<CObject*>(sample.ObjectPointer()));
}

} // namespace

namespace {

// Random and mutated bodies for every kind the factory builds: reading never
// crashes, and whatever reads writes exactly GetLength() bytes, which read
// again give the same bytes (the record form's length governs the next record).
TEST(MetadataElementModel, AnyBodyThatReadsWritesItsOwnLengthAndRereadsTheSame) {
    const uint32_t types[] = {FourCharCode("ltc "), FourCharCode("vtc1"), FourCharCode("c618"),
                              FourCharCode("c708"), FourCharCode("cdp "), FourCharCode("afd "),
                              FourCharCode("bar "), FourCharCode("afdb"), FourCharCode("anc "),
                              FourCharCode("qqqq")};
    const Bytes seed = {0x05, 0x00, 0x07, 0x00, 0x07, 0x43, 'c', 'd', 'p',  '7',  0,    0,    0,   13,
                        'c',  '7',  '0',  '8',  0,    0,    0,   5,   0xC1, 0xFF, 0xFC, 0x80, 0x80};
    uint32_t state = 12345;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state >> 24;
    };
    for (uint32_t type : types) {
        SCOPED_TRACE(TypeName(type));
        int read = 0;
        for (int round = 0; round < 3000; ++round) {
            Bytes body;
            if (round % 2 == 0) {
                body = seed;
                for (int flips = 1 + next() % 3; flips > 0; --flips)
                    body[next() % body.size()] = static_cast<unsigned char>(next());
                body.resize(next() % (body.size() + 1));
            } else {
                body.resize(next() % 40);
                for (unsigned char& b : body)
                    b = static_cast<unsigned char>(next());
            }
            RObject<CMetadataElement> element = CMetadataElement::New(type);
            RObject<CByteArray> array = new CByteArray(body.data(), static_cast<int>(body.size()));
            if (element->Read(array.ObjectPointer()) < 0) continue;
            ++read;
            CByteArray* raw = nullptr;
            const int written = element->Write(raw);
            RObject<CByteArray> out = raw;
            if (written < 0) continue; // a kind may refuse to write what it cannot carry
            ASSERT_EQ(out->length, element->GetLength());
            RObject<CMetadataElement> again = CMetadataElement::New(type);
            ASSERT_GE(again->Read(out.ObjectPointer()), 0);
            ASSERT_EQ(Body(again), BytesOf(out));
        }
        EXPECT_GT(read, 0);
    }
}

} // namespace
