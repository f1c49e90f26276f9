// The system item of content packages: its packs byte for byte, the package
// rate and time code codings, and what a damaged package gives.
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/CTimeCode.h"
#include "Media/Mxf/CMxfEssenceContainer.h"
#include "Media/Mxf/CMxfMetadataItem.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfSystemItem.h"
#include "Media/Mxf/MxfLabels.h"
#include "MxfEssenceTestSupport.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Orvelle::Kiv;
using namespace MxfEssenceTest;

namespace {

// The item written into a partition with the grid.
std::vector<unsigned char> WriteItem(CMxfSdtiSystemItem* item, uint32_t kag, int times = 1) {
    RObject<CMxfPartition> partition(new CMxfPartition(MXF_CLOSED_COMPLETE_BODY_PARTITION));
    partition->SetKeyAlignmentGrid(kag);
    RObject<CMxfEssenceContainer> container(new CMxfUnitEssenceContainer());
    partition->SetEssenceContainer(container);
    RObject<CMemoryStream> out(new CMemoryStream());
    for (int i = 0; i < times; ++i)
        EXPECT_EQ(item->Write(out, partition), 0);
    EXPECT_EQ(container->GetSize(), out->GetLength());
    return Written(out);
}

std::vector<unsigned char> KeyOf(const MxfUL& label, unsigned char last) {
    std::vector<unsigned char> key(label.GetBytes(), label.GetBytes() + 16);
    key[15] = last;
    return key;
}

CTimeCode Code(int rateNumerator, int rateDenominator, int modulus, bool drop, int h, int m, int s, int f) {
    CTimeCode code(rateNumerator, rateDenominator, modulus, drop);
    CTimeCode::TimeCodeTime time{static_cast<uint8_t>(h), static_cast<uint8_t>(m), static_cast<uint8_t>(s),
                                 static_cast<uint8_t>(f)};
    code.FromTime(&time);
    return code;
}

TEST(MxfEssenceSystemItem, AFreshItemWritesBothPacksByteForByte) {
    RObject<CMxfSdtiSystemItem> item(new CMxfSdtiSystemItem());
    const std::vector<unsigned char> bytes = WriteItem(item, 1);
    std::vector<unsigned char> expected = KeyOf(MXF_SDTI_CP_SYSTEM_METADATA_ELEMENT, 0x00);
    expected.insert(expected.end(), {0x83, 0x00, 0x00, 0x39, 0x0E, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00});
    expected.insert(expected.end(), 16, 0x00);
    expected.push_back(0x82);
    expected.insert(expected.end(), 16, 0x00);
    expected.push_back(0x81);
    expected.insert(expected.end(), 16, 0x00);
    const std::vector<unsigned char> package = KeyOf(MXF_SDTI_CP_PACKAGE_METADATA_ELEMENT, 0x00);
    expected.insert(expected.end(), package.begin(), package.end());
    expected.insert(expected.end(), {0x83, 0x00, 0x00, 0x00});
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(item->GetSize(1), 97);

    // On a grid of 512 the packs are followed by a fill of 415 bytes.
    RObject<CMxfSdtiSystemItem> aligned(new CMxfSdtiSystemItem());
    const std::vector<unsigned char> padded = WriteItem(aligned, 512);
    ASSERT_EQ(padded.size(), 512u);
    EXPECT_EQ(std::vector<unsigned char>(padded.begin() + 97, padded.begin() + 113),
              KeyOf(MXF_FILL_V2, 0x00));
    EXPECT_EQ(std::vector<unsigned char>(padded.begin() + 113, padded.begin() + 117),
              (std::vector<unsigned char>{0x83, 0x00, 0x01, 0x8B})); // 395 value bytes

    // Every write takes the next continuity count.
    RObject<CMxfSdtiSystemItem> counted(new CMxfSdtiSystemItem());
    const std::vector<unsigned char> three = WriteItem(counted, 0, 3);
    ASSERT_EQ(three.size(), 3u * 97u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(three[i * 97 + 20 + 5], 0) << i;
        EXPECT_EQ(three[i * 97 + 20 + 6], i) << i;
    }
}

TEST(MxfEssenceSystemItem, PackageRatesCodeTheTwelveRatesAndTheirNtscForms) {
    struct Case {
        MxfRational rate;
        int result;
        uint8_t byte;
    } sets[] = {
        {{30000, 1001}, 0, 0x07},
        {{25, 1}, 0, 0x04},
        {{60000, 1001}, 0, 0x0D},
        {{24000, 1001}, 0, 0x03},
        {{50, 1}, 0, 0x0A},
        {{120, 1}, 0, 0x18},
        {{29, 1}, RESULT_NOT_SUPPORTED, 0x07},
        {{0, 0}, RESULT_NOT_SUPPORTED, 0x07},
        {{121, 1}, RESULT_NOT_SUPPORTED, 0x07},
    };
    for (const Case& c : sets) {
        RObject<CMxfSdtiSystemItem> item(new CMxfSdtiSystemItem());
        EXPECT_EQ(item->SetPackageRate(c.rate), c.result) << c.rate.numerator;
        EXPECT_EQ(item->GetSystemElement()->GetRateByte(), c.byte) << c.rate.numerator;
    }
    struct Back {
        uint8_t byte;
        MxfRational rate;
    } gets[] = {
        {0x0D, {60000, 1001}}, {0x00, {0, 1}}, {0x04, {25, 1}}, {0x1A, {0, 1}}, {0x19, {120000, 1001}}};
    for (const Back& b : gets) {
        // The byte is read from a pack, as a file would give it.
        RObject<CMxfSdtiSystemItem> item(new CMxfSdtiSystemItem());
        std::vector<unsigned char> bytes = WriteItem(item, 0);
        bytes[21] = b.byte;
        RObject<CMemoryStream> in(new CMemoryStream(static_cast<int>(bytes.size()), bytes.data()));
        ASSERT_EQ(item->Read(in, nullptr), 0);
        EXPECT_EQ(item->GetPackageRate().numerator, b.rate.numerator) << int(b.byte);
        EXPECT_EQ(item->GetPackageRate().denominator, b.rate.denominator) << int(b.byte);
    }
}

TEST(MxfEssenceSystemItem, TimeCodesTravelInTheUserStampInBcd) {
    RObject<CMxfSdtiSystemItem> item(new CMxfSdtiSystemItem());
    CTimeCode untouched = Code(25, 1, 25, false, 1, 2, 3, 4);
    EXPECT_EQ(item->GetTimeCode(untouched), 1);
    EXPECT_EQ(untouched.GetHours(), 1);

    ASSERT_EQ(item->SetPackageRate(MxfRational(25, 1)), 0);
    ASSERT_EQ(item->SetTimeCode(Code(25, 1, 25, false, 10, 20, 30, 24)), 0);
    std::vector<unsigned char> bytes = WriteItem(item, 0);
    EXPECT_EQ(bytes[20], 0x1E); // the stamp's bit joins the item bits
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 60, bytes.begin() + 65),
              (std::vector<unsigned char>{0x81, 0x24, 0x30, 0x20, 0x10}));
    RObject<CMxfSdtiSystemItem> read(new CMxfSdtiSystemItem());
    RObject<CMemoryStream> in(new CMemoryStream(static_cast<int>(bytes.size()), bytes.data()));
    ASSERT_EQ(read->Read(in, nullptr), 0);
    CTimeCode code;
    ASSERT_EQ(read->GetTimeCode(code), 0);
    EXPECT_EQ(code.GetHours(), 10);
    EXPECT_EQ(code.GetMinutes(), 20);
    EXPECT_EQ(code.GetSeconds(), 30);
    EXPECT_EQ(code.GetFrames(), 24);
    EXPECT_EQ(code.GetModulus(), 25);
    EXPECT_FALSE(code.IsDropFrame());

    // Above 40 frames per second the frame number is halved and its low bit
    // rides in the seconds byte.
    for (int frame : {59, 58, 1}) {
        RObject<CMxfSdtiSystemItem> fast(new CMxfSdtiSystemItem());
        ASSERT_EQ(fast->SetPackageRate(MxfRational(60000, 1001)), 0);
        ASSERT_EQ(fast->SetTimeCode(Code(60000, 1001, 60, true, 1, 2, 3, frame)), 0);
        std::vector<unsigned char> packed = WriteItem(fast, 0);
        EXPECT_EQ(packed[61], CTimeCode::BinaryToDecimal(static_cast<unsigned char>(frame / 2)) | 0x40)
            << frame;
        EXPECT_EQ(packed[62], 0x03 | ((frame & 1) != 0 ? 0x80 : 0)) << frame;
        RObject<CMxfSdtiSystemItem> back(new CMxfSdtiSystemItem());
        RObject<CMemoryStream> from(new CMemoryStream(static_cast<int>(packed.size()), packed.data()));
        ASSERT_EQ(back->Read(from, nullptr), 0);
        CTimeCode decoded;
        ASSERT_EQ(back->GetTimeCode(decoded), 0);
        EXPECT_EQ(decoded.GetFrames(), frame);
        EXPECT_EQ(decoded.GetSeconds(), 3);
        EXPECT_TRUE(decoded.IsDropFrame());
        EXPECT_EQ(decoded.GetModulus(), 60);
    }
}

TEST(MxfEssenceSystemItem, DamagedPackagesGiveErrors) {
    RObject<CMxfSdtiSystemItem> item(new CMxfSdtiSystemItem());
    const std::vector<unsigned char> good = WriteItem(item, 0);
    std::vector<unsigned char> fill = KeyOf(MXF_FILL_V2, 0x00);
    fill.insert(fill.end(), {0x83, 0x00, 0x00, 0x02, 0x00, 0x00});

    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        int result;
    };
    std::vector<Case> cases;
    cases.push_back({"whole", good, 0});
    std::vector<unsigned char> afterFill = fill;
    afterFill.insert(afterFill.end(), good.begin(), good.end());
    cases.push_back({"after one fill", afterFill, 0});
    std::vector<unsigned char> twoFills = fill;
    twoFills.insert(twoFills.end(), afterFill.begin(), afterFill.end());
    cases.push_back({"after two fills", twoFills, RESULT_ERROR});
    std::vector<unsigned char> wrongSecond = good;
    wrongSecond[77 + 13] = 0x05; // the package pack's key changed
    cases.push_back({"second key", wrongSecond, RESULT_ERROR});
    std::vector<unsigned char> shortPack(good.begin(), good.begin() + 20 + 40);
    shortPack[19] = 40; // a value of 40 bytes
    cases.push_back({"short value", shortPack, RESULT_END_OF_STREAM});
    cases.push_back({"cut in the value", std::vector<unsigned char>(good.begin(), good.begin() + 50),
                     RESULT_END_OF_STREAM});
    cases.push_back(
        {"cut in the key", std::vector<unsigned char>(good.begin(), good.begin() + 7), RESULT_END_OF_STREAM});
    std::vector<unsigned char> huge = good;
    huge[16] = 0x84;
    huge[17] = 0x01;
    cases.push_back({"16 MiB value", huge, kMxfObjectTooLarge});
    cases.push_back({"picture first", KeyOf(MXF_GC_MPEG_FRAME_PICTURE_ELEMENT, 0), RESULT_ERROR});

    for (Case& c : cases) {
        RObject<CMxfSdtiSystemItem> read(new CMxfSdtiSystemItem());
        RObject<CMemoryStream> in(new CMemoryStream(static_cast<int>(c.bytes.size()), c.bytes.data()));
        const int result = read->Read(in, nullptr);
        if (c.result == RESULT_END_OF_STREAM || c.result == kMxfObjectTooLarge) {
            EXPECT_LT(result, 0) << c.what;
        } else {
            EXPECT_EQ(result, c.result) << c.what;
        }
    }
}

// A system scheme 1 element's value: its rate item and a time code array.
std::vector<unsigned char> SchemeValue(bool withRate, int count, const unsigned char* first) {
    std::vector<unsigned char> v;
    if (withRate) v.insert(v.end(), {0x30, 0x01, 0x00, 0x08, 0, 0, 0, 50, 0, 0, 0, 1});
    v.insert(v.end(), {0x01, 0x02, 0x00, static_cast<unsigned char>(8 + 8 * count), 0, 0, 0,
                       static_cast<unsigned char>(count), 0, 0, 0, 8});
    for (int i = 0; i < count; ++i) {
        v.insert(v.end(), first, first + 4);
        v.insert(v.end(), 4, 0);
    }
    return v;
}

TEST(MxfEssenceSystemItem, SchemeOneElementsGiveTheirFirstTimeCode) {
    const unsigned char fast[] = {0x12 | 0x40, 0x80 | 0x59, 0x59,
                                  0x23}; // 23:59:59, frame 25 halved with the odd bit
    struct Case {
        bool withRate;
        int count;
        int result;
        int frames, modulus;
    } cases[] = {{true, 1, 0, 25, 50}, {false, 2, 0, 12, 30}, {true, 0, 1, -1, 0}};
    for (const Case& c : cases) {
        std::vector<unsigned char> value = SchemeValue(c.withRate, c.count, fast);
        RObject<CByteArray> bytes(new CByteArray(value.data(), static_cast<int>(value.size())));
        RObject<CMxfSystemScheme1Element> element(
            new CMxfSystemScheme1Element(MXF_GC_SYSTEM_SCHEME1_FIRST_ELEMENT));
        ASSERT_EQ(element->ReadValue(bytes), 0);
        EXPECT_EQ(element->GetTimeCodeCount(), c.count);
        CTimeCode code = Code(25, 1, 25, false, 1, 1, 1, 1);
        EXPECT_EQ(element->GetTimeCode(code), c.result);
        if (c.result != 0) {
            EXPECT_EQ(code.GetHours(), 1);
            continue;
        }
        EXPECT_EQ(code.GetHours(), 23);
        EXPECT_EQ(code.GetMinutes(), 59);
        EXPECT_EQ(code.GetSeconds(), 59);
        EXPECT_EQ(code.GetFrames(), c.frames);
        EXPECT_EQ(code.GetModulus(), c.modulus);
        EXPECT_TRUE(code.IsDropFrame());
    }
}

} // namespace
