#include "Media/Metadata/CTimeCodeMetadata.h"

#include "CByteArray.h"
#include "Media/CTimeCode.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

struct Rate {
    int64_t scale, duration;
    int modulus;
    bool drop;
};

constexpr Rate Ntsc{30000, 1001, 30, false};
constexpr Rate NtscDrop{30000, 1001, 30, true};
constexpr Rate Pal{25, 1, 25, false};
constexpr Rate Fifty{50, 1, 50, false};
constexpr Rate Sixty{60, 1, 60, false};
constexpr Rate SixtyDrop{60000, 1001, 60, true};

CTimeCode Label(const Rate& rate, int h, int m, int s, int f) {
    CTimeCode value(rate.scale, rate.duration, rate.modulus, rate.drop);
    const CTimeCode::TimeCodeTime time{static_cast<uint8_t>(h), static_cast<uint8_t>(m),
                                       static_cast<uint8_t>(s), static_cast<uint8_t>(f)};
    value.FromTime(&time);
    return value;
}

std::vector<uint8_t> TimeBytes(const CTimeCodeMetadata& element) {
    uint8_t h, m, s, f;
    element.GetTimeCode(h, m, s, f);
    return {f, s, m, h};
}

// Labels and their stored bytes (frames, seconds, minutes, hours), with the
// frame count that SMPTE 12M counting gives the label.
TEST(TimeCodeMetadata, TimeCodesStoreAsSmpteBytesAndComeBackAtTheirFrameCount) {
    struct Case {
        const char* name;
        Rate rate;
        int h, m, s, f;
        std::vector<uint8_t> bytes;
        int totalFrames;
    };
    const Case cases[] = {
        {"30 non-drop", Ntsc, 1, 2, 3, 4, {0x04, 0x03, 0x02, 0x01}, ((1 * 60 + 2) * 60 + 3) * 30 + 4},
        {"30 drop ten minutes", NtscDrop, 10, 0, 0, 2, {0x42, 0x00, 0x00, 0x10}, 1078922},
        {"30 drop last label of minute 0", NtscDrop, 0, 0, 59, 29, {0x69, 0x59, 0x00, 0x00}, 1799},
        {"30 drop first label of minute 1", NtscDrop, 0, 1, 0, 2, {0x42, 0x00, 0x01, 0x00}, 1800},
        {"30 drop minute 10 keeps label 00", NtscDrop, 0, 10, 0, 0, {0x40, 0x00, 0x10, 0x00}, 17982},
        {"30 drop last label of the day", NtscDrop, 23, 59, 59, 29, {0x69, 0x59, 0x59, 0x23}, 2589407},
        {"25", Pal, 23, 59, 59, 24, {0x24, 0x59, 0x59, 0x23}, 2159999},
        {"60 frame 59", Sixty, 0, 0, 0, 59, {0x29, 0x80, 0x00, 0x00}, 59},
        {"60 frame 58", Sixty, 0, 0, 0, 58, {0x29, 0x00, 0x00, 0x00}, 58},
        {"50 frame 1", Fifty, 0, 0, 10, 1, {0x00, 0x90, 0x00, 0x00}, 501},
        {"60 drop first label of minute 1", SixtyDrop, 0, 1, 0, 4, {0x42, 0x00, 0x01, 0x00}, 3600},
        {"60 drop frame 3 after minute 1", SixtyDrop, 0, 1, 0, 5, {0x42, 0x80, 0x01, 0x00}, 3601},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CTimeCode label = Label(c.rate, c.h, c.m, c.s, c.f);
        ASSERT_EQ(label.GetTotalFrames(), c.totalFrames);

        RObject<CTimeCodeMetadata> element = new CTimeCodeMetadata(FourCharCode("ltc "));
        // Flag bits set beforehand are cleared by storing a value.
        element->SetTimeCode(0xFF, 0xFF, 0xFF, 0xFF);
        ASSERT_EQ(element->SetTimeCode(label), RESULT_OK);
        EXPECT_EQ(TimeBytes(*element), c.bytes);

        const CTimeCode back = element->GetTimeCode(c.rate.scale, c.rate.duration, c.rate.modulus);
        EXPECT_EQ(back.GetTotalFrames(), c.totalFrames);
        EXPECT_EQ(back.IsDropFrame(), c.rate.drop);
        EXPECT_EQ(back.GetHours(), c.h);
        EXPECT_EQ(back.GetMinutes(), c.m);
        EXPECT_EQ(back.GetSeconds(), c.s);
        EXPECT_EQ(back.GetFrames(), c.f);
    }
}

TEST(TimeCodeMetadata, ReadingMasksTheFlagBitsAndTakesDropFrameFromTheFramesByte) {
    RObject<CTimeCodeMetadata> element = new CTimeCodeMetadata(FourCharCode("vtc1"));
    // Binary-group flags in bit 7 of minutes and bits 6-7 of hours; the drop
    // flag is set though the caller asks for a non-drop rate.
    element->SetTimeCode(0xC1, 0x82, 0x03, 0x44);
    const CTimeCode value = element->GetTimeCode(30000, 1001, 30);
    EXPECT_TRUE(value.IsDropFrame());
    EXPECT_EQ(value.GetHours(), 1);
    EXPECT_EQ(value.GetMinutes(), 2);
    EXPECT_EQ(value.GetSeconds(), 3);
    EXPECT_EQ(value.GetFrames(), 4);
    // Below a modulus of 40, bit 7 of the seconds is not part of the frames.
    element->SetTimeCode(0x00, 0x00, 0x80, 0x05);
    EXPECT_EQ(element->GetTimeCode(25, 1, 25).GetTotalFrames(), 5);
    EXPECT_EQ(element->GetTimeCode(50, 1, 50).GetTotalFrames(), 11);
}

TEST(TimeCodeMetadata, CodewordAndBodyKeepTheLineApart) {
    RObject<CTimeCodeMetadata> element = new CTimeCodeMetadata(FourCharCode("vtc2"));
    const uint8_t body[9] = {0xF5, 0x29, 0x80, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78};
    RObject<CByteArray> bytes = new CByteArray(body, 9);
    ASSERT_EQ(element->CMetadataElement::Read(bytes.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(element->GetVitcLine(), 21);
    CByteArray* raw = nullptr;
    ASSERT_EQ(element->WriteSmpte12M(raw), RESULT_OK);
    RObject<CByteArray> codeword = raw;
    ASSERT_EQ(codeword->length, 8);
    RObject<CTimeCodeMetadata> copy = new CTimeCodeMetadata(FourCharCode("ltc "));
    ASSERT_EQ(copy->ReadSmpte12M(codeword.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(TimeBytes(*copy), TimeBytes(*element));
    uint8_t a[4], b[4];
    element->GetUserGroupData(a);
    copy->GetUserGroupData(b);
    EXPECT_EQ(std::vector<uint8_t>(a, a + 4), std::vector<uint8_t>(b, b + 4));
    EXPECT_EQ(copy->GetVitcLine(), 0);
    EXPECT_EQ(copy->GetTimeCode(60, 1, 60).GetFrames(), 59);
}

} // namespace
