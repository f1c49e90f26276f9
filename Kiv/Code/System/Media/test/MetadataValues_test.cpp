// The metadata value handles: what they make, share and hand out.
#include "Media/MetadataValues.h"

#include "Media/Metadata/CAncillaryPacket.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

ByteArray ArrayOf(const Bytes& bytes) {
    return ByteArray(bytes.data(), static_cast<int>(bytes.size()));
}

// An ATC packet in DID form: DID, SDID, DC and sixteen words of 10:20:30:00.
const Bytes kTimeCodePacket = {0x60, 0x60, 0x10, 0x00, 0x00, 0x00, 0x30, 0x00, 0x30, 0x00,
                               0x20, 0x00, 0x20, 0x00, 0x10, 0x00, 0x10, 0x00, 0x00, 0x00};

} // namespace

TEST(MetadataValues, TimeCodeHandlesOfTheThreeKindsOnly) {
    for (uint32_t type : {FourCharCode("ltc "), FourCharCode("vtc1"), FourCharCode("vtc2")}) {
        TimeCodeMetadataElement code = TimeCodeMetadataElement::Create(type);
        ASSERT_FALSE(code == nullptr);
        EXPECT_EQ(type, code.GetType());
        ASSERT_EQ(RESULT_OK, code.SetTimeCode(0x10, 0x20, 0x30, 0x45));
        uint8_t h = 0, m = 0, s = 0, f = 0;
        code.GetTimeCode(h, m, s, f);
        EXPECT_EQ((Bytes{0x10, 0x20, 0x30, 0x45}), (Bytes{h, m, s, f}));
        // Its element view is the same object.
        const MetadataElement& element = code;
        EXPECT_TRUE(element == code);
    }
    EXPECT_TRUE(TimeCodeMetadataElement::Create(FourCharCode("abcd")) == nullptr);
    EXPECT_TRUE(TimeCodeMetadataElement::Create(FourCharCode("anc ")) == nullptr);
}

TEST(MetadataValues, CopiesShareTheElement) {
    AncillaryMetadata* first = new AncillaryMetadata(AncillaryMetadata::Create());
    ASSERT_FALSE(*first == nullptr);
    CAncillaryMetadata* held = *first;
    EXPECT_EQ(1, held->GetReferenceCount());
    AncillaryMetadata copy(*first);
    EXPECT_EQ(2, held->GetReferenceCount());
    delete first;
    EXPECT_EQ(1, held->GetReferenceCount());
    ASSERT_EQ(RESULT_OK, copy.AddPacketFromDid(9, 0, ArrayOf(kTimeCodePacket)));
    ASSERT_EQ(RESULT_OK, copy.AddPacket(10, 1, 0x45, 0x01, 2, ArrayOf({0xAB, 0xCD}), 0));
    Bytes adf = {0x00, 0xFF, 0xFF, 0x51, 0x07, 0x01, 0x09, 0x00};
    ASSERT_EQ(RESULT_OK, copy.AddPacketFromAdf(11, 2, ArrayOf(adf)));
    EXPECT_EQ(3, static_cast<CAncillaryMetadata*>(copy)->GetPacketCount());
    // A line-type code the list refuses is its answer.
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, copy.AddPacket(10, 7, 0x45, 0x01, 2, ArrayOf({1, 2}), 0));
    VbiElement lines = VbiElement::Create();
    EXPECT_EQ(FourCharCode("vbi "), lines.GetType());
}

TEST(MetadataValues, ExtractHandsOutTheInnerElement) {
    AncillaryMetadata ancillary = AncillaryMetadata::Create();
    ASSERT_EQ(RESULT_OK, ancillary.AddPacketFromDid(9, 0, ArrayOf(kTimeCodePacket)));
    const MetadataElement& element = ancillary;

    // 'ltc ' is the packet's own time-code element, one more reference for the handle.
    CMetadataElement* direct = nullptr;
    ASSERT_EQ(RESULT_OK, static_cast<CAncillaryMetadata*>(ancillary)->Extract(FourCharCode("ltc "), direct));
    ASSERT_NE(nullptr, direct);
    const int before = direct->GetReferenceCount();
    {
        MetadataElement out;
        ASSERT_EQ(RESULT_OK, element.Extract(FourCharCode("ltc "), out));
        EXPECT_TRUE(out == direct);
        EXPECT_EQ(before + 1, direct->GetReferenceCount());
    }
    EXPECT_EQ(before, direct->GetReferenceCount());
    direct->Release();

    // No field-1 caption packet: an empty handle and OK, whatever it held.
    MetadataElement out = TimeCodeMetadataElement::Create(FourCharCode("ltc "));
    ASSERT_EQ(RESULT_OK, element.Extract(FourCharCode("c608"), out));
    EXPECT_TRUE(out == nullptr);

    // A kind without Extract answers its error and leaves out alone.
    MetadataElement dark(CMetadataElement::New(FourCharCode("qqqq")));
    MetadataElement kept = TimeCodeMetadataElement::Create(FourCharCode("vtc1"));
    EXPECT_EQ(RESULT_NOT_SUPPORTED, dark.Extract(FourCharCode("ltc "), kept));
    ASSERT_FALSE(kept == nullptr);
    EXPECT_EQ(FourCharCode("vtc1"), kept.GetType());
}
