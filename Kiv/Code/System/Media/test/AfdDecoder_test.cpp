// The active format of a frame found in each form it is carried in, and
// carriage bytes that are cut short, mislabelled or absent.
#include "Media/Metadata/CAfdDecoder.h"

#include "CByteArray.h"
#include "Media/CMetadata.h"
#include "Media/Metadata/CA53UserData.h"
#include "Media/Metadata/CA72UserData.h"
#include "Media/Metadata/CAfdBarMetadata.h"
#include "Media/Metadata/CAfdMetadata.h"
#include "Media/Metadata/CAncillaryMetadata.h"
#include "Media/Metadata/CBarMetadata.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Format = CAfdDecoder::ACTIVE_FORMAT_TYPE;
constexpr Format kUntouched = -7;

CAfdMetadata* Afd(int code) {
    CAfdMetadata* afd = new CAfdMetadata();
    EXPECT_EQ(afd->SetActiveFormat(code), RESULT_OK);
    return afd;
}

Format Decoded(CMetadataElement* element) {
    Format format = kUntouched;
    return CAfdDecoder::Decode(element, format) ? format : kUntouched;
}

TEST(AfdDecoder, FindsTheCodeInEveryElementThatCarriesIt) {
    RObject<CAfdMetadata> plain = Afd(CAfdDecoder::Centre4x3);
    EXPECT_EQ(Decoded(plain), CAfdDecoder::Centre4x3);

    RObject<CAfdBarMetadata> afdBar = new CAfdBarMetadata();
    RObject<CAfdMetadata> inBar = Afd(CAfdDecoder::Centre16x9);
    ASSERT_EQ(afdBar->AddElement(inBar), RESULT_OK);
    EXPECT_EQ(Decoded(afdBar), CAfdDecoder::Centre16x9);

    RObject<CAncillaryMetadata> anc = new CAncillaryMetadata();
    RObject<CAfdMetadata> inAnc = Afd(CAfdDecoder::Centre14x9);
    ASSERT_GE(anc->Insert(inAnc), 0);
    EXPECT_EQ(Decoded(anc), CAfdDecoder::Centre14x9);
    // A packet as it comes off the wire: DID 0x41, SDID 0x05, AFD word first.
    RObject<CAncillaryMetadata> wire = new CAncillaryMetadata();
    const uint8_t words[8] = {0x74, 0, 0, 0, 0, 0, 0, 0};
    RObject<CByteArray> userData = new CByteArray(words, 8);
    ASSERT_GE(wire->AddPacket(9, 0, 0x41, 0x05, 8, userData.ObjectPointer(), 0), 0);
    EXPECT_EQ(Decoded(wire), CAfdDecoder::Centre16x9Protect14x9);

    RObject<CA53AfdUserData> a53 = new CA53AfdUserData();
    RObject<CAfdMetadata> inA53 = Afd(CAfdDecoder::FullFrame);
    ASSERT_EQ(a53->SetElement(inA53), RESULT_OK);
    EXPECT_EQ(Decoded(a53), CAfdDecoder::FullFrame);

    RObject<CA72AfdUserData> a72 = new CA72AfdUserData();
    RObject<CAfdMetadata> inA72 = Afd(CAfdDecoder::Centre16x9Protect4x3);
    ASSERT_GE(a72->Insert(inA72), 0);
    EXPECT_EQ(Decoded(a72), CAfdDecoder::Centre16x9Protect4x3);
}

TEST(AfdDecoder, ElementsWithoutAnActiveFormatLeaveTheFormatAlone) {
    EXPECT_EQ(Decoded(nullptr), kUntouched);
    RObject<CBarMetadata> bar = new CBarMetadata();
    EXPECT_EQ(Decoded(bar), kUntouched);
    RObject<CAncillaryMetadata> anc = new CAncillaryMetadata();
    EXPECT_EQ(Decoded(anc), kUntouched);
    RObject<CAfdBarMetadata> afdBar = new CAfdBarMetadata();
    RObject<CAfdMetadata> afd = Afd(3);
    afdBar->AddElement(afd);
    ASSERT_TRUE(afdBar->RemoveElement(afd));
    EXPECT_EQ(Decoded(afdBar), kUntouched);
}

TEST(AfdDecoder, AFramesCollectionAnswersItsFirstCarrier) {
    RObject<CMetadata> metadata = new CMetadata();
    Format format = kUntouched;
    EXPECT_FALSE(CAfdDecoder::Decode(metadata.ObjectPointer(), format));
    EXPECT_FALSE(CAfdDecoder::Decode(static_cast<const CMetadata*>(nullptr), format));
    EXPECT_EQ(format, kUntouched);

    RObject<CBarMetadata> bar = new CBarMetadata();
    RObject<CA53AfdUserData> a53 = new CA53AfdUserData();
    RObject<CAfdMetadata> inA53 = Afd(CAfdDecoder::Box16x9Top);
    a53->SetElement(inA53);
    ASSERT_GE(metadata->AddElement(bar), 0);
    ASSERT_GE(metadata->AddElement(a53), 0);
    ASSERT_TRUE(CAfdDecoder::Decode(metadata.ObjectPointer(), format));
    EXPECT_EQ(format, CAfdDecoder::Box16x9Top);
}

TEST(AfdDecoder, RawUserDataAndAncillaryPayloads) {
    struct Case {
        const char* what;
        bool ancillary;
        std::vector<uint8_t> bytes;
        Format expected; // kUntouched: nothing decoded
    };
    const Case cases[] = {
        {"A/53 with AFD 8", false, {'D', 'T', 'G', '1', 0x41, 0xF8}, 8},
        {"A/53 code in the low four bits only", false, {'D', 'T', 'G', '1', 0x41, 0x0D}, 13},
        {"A/53 flag without AFD", false, {'D', 'T', 'G', '1', 0x01}, kUntouched},
        {"A/53 flag set but the code byte missing", false, {'D', 'T', 'G', '1', 0x41}, kUntouched},
        {"A/53 other identifier", false, {'G', 'A', '9', '4', 0x41, 0xF8}, kUntouched},
        {"A/53 identifier cut short", false, {'D', 'T', 'G'}, kUntouched},
        {"A/53 nothing", false, {}, kUntouched},
        {"ST 2016-3 AFD 8", true, {0x40, 0, 0, 0, 0, 0, 0, 0}, 8},
        {"ST 2016-3 AFD 9 with the aspect ratio bit", true, {0x4C, 0, 0, 0x30, 0, 0x10, 0, 0x20}, 9},
        {"ST 2016-3 cut short", true, {0x40, 0, 0, 0, 0, 0, 0}, kUntouched},
        {"ST 2016-3 nothing", true, {}, kUntouched},
        {"ST 2016-3 far too long", true, std::vector<uint8_t>(4096, 0x40), kUntouched},
    };
    for (const Case& c : cases) {
        Format format = kUntouched;
        const uint8_t* bytes = c.bytes.empty() ? nullptr : c.bytes.data();
        const bool found = c.ancillary ? CAfdDecoder::DecodeAncillaryData(bytes, c.bytes.size(), format)
                                       : CAfdDecoder::DecodeUserData(bytes, c.bytes.size(), format);
        EXPECT_EQ(found, c.expected != kUntouched) << c.what;
        EXPECT_EQ(format, c.expected) << c.what;
    }
}

TEST(AfdDecoder, OnlyTheTableCodesAreDefined) {
    std::vector<Format> defined;
    for (Format f = -1; f <= 16; ++f)
        if (CAfdDecoder::IsDefined(f)) defined.push_back(f);
    EXPECT_EQ(defined, (std::vector<Format>{2, 3, 4, 8, 9, 10, 11, 13, 14, 15}));
}

} // namespace
