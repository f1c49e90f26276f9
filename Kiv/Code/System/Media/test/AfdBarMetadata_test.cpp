#include "Media/Metadata/CAfdBarMetadata.h"

#include "CByteArray.h"
#include "CList.h"
#include "Media/Metadata/CAfdMetadata.h"
#include "Media/Metadata/CBarMetadata.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Body(CMetadataElement* element) {
    CByteArray* raw = nullptr;
    EXPECT_GE(element->Write(raw), 0);
    RObject<CByteArray> body = raw;
    if (body == nullptr) return {};
    return Bytes(body->GetData(), body->GetData() + body->length);
}

int ReadBytes(CMetadataElement* element, const Bytes& bytes) {
    RObject<CByteArray> array = new CByteArray(bytes.data(), static_cast<int>(bytes.size()));
    return element->Read(array.ObjectPointer());
}

TEST(AfdMetadata, CodeSitsInBitsSixToThreeAndWritingClearsTheRest) {
    RObject<CAfdMetadata> afd = new CAfdMetadata();
    EXPECT_EQ(afd->GetValue(), 0);
    ASSERT_EQ(ReadBytes(afd, {0xFF}), RESULT_OK);
    EXPECT_EQ(afd->GetActiveFormat(), 15);
    EXPECT_EQ(Body(afd), Bytes({0x7C}));
    EXPECT_EQ(afd->GetValue(), 0x7C);

    ASSERT_EQ(ReadBytes(afd, {0xFF}), RESULT_OK);
    ASSERT_EQ(afd->SetActiveFormat(9), RESULT_OK);
    EXPECT_EQ(afd->GetValue(), 0xCF);
    EXPECT_EQ(Body(afd), Bytes({0x4C}));
    EXPECT_EQ(afd->SetActiveFormat(16), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(afd->GetActiveFormat(), 9);
    EXPECT_EQ(ReadBytes(afd, {}), RESULT_END_OF_STREAM);
}

TEST(BarMetadata, PairsAreWrittenMarkedAndReadBackByTheirFlags) {
    struct Case {
        const char* name;
        uint8_t flags;
        uint16_t top, bottom, left, right;
        Bytes written;
    };
    const Case cases[] = {
        {"top and bottom", 0xC0, 0x0010, 0x01D0, 0, 0, {0xC0, 0xC0, 0x10, 0xC1, 0xD0}},
        {"left and right", 0x30, 0, 0, 0x00F0, 0x0690, {0x30, 0xC0, 0xF0, 0xC6, 0x90}},
        {"all four", 0xF0, 1, 2, 3, 4, {0xF0, 0xC0, 0x01, 0xC0, 0x02, 0xC0, 0x03, 0xC0, 0x04}},
        {"no bar", 0x0F, 0, 0, 0, 0, {0x0F, 0x00, 0x00, 0x00, 0x00}},
        // Flags outside the paired rule: a pair goes with either of its flags,
        // so the length still matches what is written and read.
        {"top only", 0x80, 0x0010, 0x0020, 0, 0, {0x80, 0xC0, 0x10, 0xC0, 0x20}},
        {"right only", 0x14, 0, 0, 0x0005, 0x0700, {0x14, 0xC0, 0x05, 0xC7, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CBarMetadata> bar = new CBarMetadata();
        bar->SetBars(c.flags, c.top, c.bottom, c.left, c.right);
        EXPECT_EQ(bar->GetLength(), static_cast<int>(c.written.size()));
        EXPECT_EQ(Body(bar), c.written);

        RObject<CBarMetadata> back = new CBarMetadata();
        ASSERT_EQ(ReadBytes(back, c.written), RESULT_OK);
        EXPECT_EQ(back->GetFlags(), c.flags);
        EXPECT_EQ(Body(back), c.written);
        uint16_t t, b, l, r;
        bar->GetBars(t, b, l, r);
        uint16_t t2, b2, l2, r2;
        back->GetBars(t2, b2, l2, r2);
        EXPECT_EQ(t2, t);
        EXPECT_EQ(b2, b);
        EXPECT_EQ(l2, l);
        EXPECT_EQ(r2, r);
    }
    // The written values keep their markers.
    RObject<CBarMetadata> bar = new CBarMetadata();
    bar->SetBars(0xC0, 0x0010, 0x01D0, 0, 0);
    Body(bar);
    uint16_t t, b, l, r;
    bar->GetBars(t, b, l, r);
    EXPECT_EQ(t, 0xC010);
    EXPECT_EQ(b, 0xC1D0);

    RObject<CBarMetadata> cut = new CBarMetadata();
    EXPECT_EQ(ReadBytes(cut, {0xC0, 0xC0, 0x10, 0xC1}), RESULT_END_OF_STREAM);
}

TEST(AfdBarMetadata, EightBytePayloadWithOrWithoutItsElements) {
    RObject<CMetadataElement> made = CMetadataElement::New(FourCharCode("afdb"));
    auto* pair = dynamic_cast<CAfdBarMetadata*>(made.ObjectPointer());
    ASSERT_NE(pair, nullptr);
    RObject<CAfdMetadata> afd = pair->GetAfd();
    afd->SetActiveFormat(8);
    EXPECT_EQ(Body(pair), Bytes({0x40, 0, 0, 0, 0, 0, 0, 0}));
    RObject<CBarMetadata> bar = pair->GetBar();
    EXPECT_TRUE(pair->RemoveElement(bar.ObjectPointer()));
    EXPECT_EQ(pair->GetBar(), nullptr);
    EXPECT_EQ(Body(pair), Bytes({0x40, 0, 0, 0, 0, 0, 0, 0}));

    // Elements move in and out by kind.
    RObject<CBarMetadata> letterbox = new CBarMetadata();
    letterbox->SetBars(0xC0, 72, 504, 0, 0);
    ASSERT_EQ(pair->Insert(letterbox.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(Body(pair), Bytes({0x40, 0, 0, 0xC0, 0xC0, 72, 0xC1, 0xF8}));
    CMetadataElement* out = nullptr;
    ASSERT_EQ(pair->Extract(FourCharCode("bar "), out), RESULT_OK);
    RObject<CMetadataElement> extracted = out;
    EXPECT_EQ(extracted.ObjectPointer(), static_cast<CMetadataElement*>(letterbox.ObjectPointer()));
    CMetadataElement* untouched = pair;
    EXPECT_EQ(pair->Extract(FourCharCode("c708"), untouched), RESULT_OK);
    EXPECT_EQ(untouched, static_cast<CMetadataElement*>(pair));
    RObject<CList<CMetadataElement>> elements = pair->GetElements();
    EXPECT_EQ(elements->GetCount(), 2);
    EXPECT_EQ(pair->AddElement(nullptr), RESULT_NOT_SUPPORTED);
    RObject<CMetadataElement> foreign = CMetadataElement::New(FourCharCode("c618"));
    EXPECT_EQ(pair->AddElement(foreign), RESULT_NOT_SUPPORTED);

    // Read back from the payload into new elements.
    RObject<CAfdBarMetadata> back = new CAfdBarMetadata();
    ASSERT_EQ(ReadBytes(back, {0x4C, 0, 0, 0x30, 0xC0, 0xF0, 0xC6, 0x90}), RESULT_OK);
    RObject<CAfdMetadata> backAfd = back->GetAfd();
    EXPECT_EQ(backAfd->GetActiveFormat(), 9);
    RObject<CBarMetadata> backBar = back->GetBar();
    EXPECT_EQ(backBar->GetFlags(), 0x30);
    EXPECT_EQ(Body(back), Bytes({0x4C, 0, 0, 0x30, 0xC0, 0xF0, 0xC6, 0x90}));

    // All four bars: the payload holds one pair, so the top and bottom go.
    RObject<CBarMetadata> four = new CBarMetadata();
    four->SetBars(0xF0, 1, 2, 3, 4);
    back->AddElement(four.ObjectPointer());
    const Bytes written = Body(back);
    EXPECT_EQ(written, Bytes({0x4C, 0, 0, 0xC0, 0xC0, 1, 0xC0, 2}));
    EXPECT_EQ(static_cast<int>(written.size()), back->GetLength());

    // Without an AFD element nothing is written.
    RObject<CAfdMetadata> held = back->GetAfd();
    back->RemoveElement(held.ObjectPointer());
    CByteArray* raw = nullptr;
    EXPECT_EQ(back->Write(raw), RESULT_UNEXPECTED);
    EXPECT_EQ(raw, nullptr);
}

} // namespace
