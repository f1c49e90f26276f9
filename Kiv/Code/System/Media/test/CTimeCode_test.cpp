#include "Media/CTimeCode.h"

#include "CString.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

using namespace Orvelle::Kiv;

namespace {

struct Digits {
    int hours, minutes, seconds, frames;
    bool operator==(const Digits&) const = default;
};

Digits DigitsOf(const CTimeCode& code) {
    return {code.GetHours(), code.GetMinutes(), code.GetSeconds(), code.GetFrames()};
}

std::string Text(CTimeCode& code) {
    char buffer[CTimeCode::TextLength];
    return code.ToString(buffer, ';');
}

// Drop-frame labels by the usual ten-minute decomposition, written
// independently of the library's iteration: 'drop' labels are skipped in
// every minute but each tenth.
Digits ReferenceDropFrame(int64_t frame, int modulus) {
    const int64_t drop = modulus / 30 * 2;
    const int64_t perTenMinutes = modulus * 600 - 9 * drop;
    const int64_t perMinute = modulus * 60 - drop;
    const int64_t tens = frame / perTenMinutes;
    const int64_t rest = frame % perTenMinutes;
    int64_t label = frame + 9 * drop * tens;
    if (rest > drop) label += drop * ((rest - drop) / perMinute);
    return {static_cast<int>(label / (modulus * 3600)), static_cast<int>(label / (modulus * 60) % 60),
            static_cast<int>(label / modulus % 60), static_cast<int>(label % modulus)};
}

TEST(CTimeCode, Construction) {
    const struct {
        const char* name;
        CTimeCode code;
        int64_t scale, duration;
        int modulus;
        bool drop;
    } rows[] = {
        {"default", CTimeCode(), 10000000, 0, 0, false},
        {"int 25", CTimeCode(25), 25, 1, 25, false},
        {"scale", CTimeCode(int64_t{30000}, int64_t{1001}, 30), 30000, 1001, 30, false},
        {"scale drop", CTimeCode(int64_t{60000}, int64_t{1001}, 60, true), 60000, 1001, 60, true},
        {"29.97", CTimeCode(29.97, true), 30000, 1001, 30, true},
        {"23.976", CTimeCode(23.976, false), 24000, 1001, 24, false},
        {"59.94", CTimeCode(59.94, true), 60000, 1001, 60, true},
        {"25.0", CTimeCode(25.0, false), 25, 1, 25, false},
        {"50.0", CTimeCode(50.0, false), 50, 1, 50, false},
        {"NaN", CTimeCode(std::nan(""), false), 0, 1, 0, false},
        {"negative", CTimeCode(-25.0, false), -25, 1, -25, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.scale, row.code.GetTimeScale().GetTimeScale());
        EXPECT_EQ(row.duration, row.code.GetDuration());
        EXPECT_EQ(row.modulus, row.code.GetModulus());
        EXPECT_EQ(row.drop, row.code.IsDropFrame());
        EXPECT_EQ(0, row.code.GetTotalFrames());
        EXPECT_EQ((Digits{0, 0, 0, 0}), DigitsOf(row.code));
    }

    // Initialize starts over: count and digits go back to zero.
    CTimeCode code(25);
    code.FromFrames(1234);
    code.Initialize(29.97, true);
    EXPECT_EQ(0, code.GetTotalFrames());
    EXPECT_EQ(30, code.GetModulus());
    EXPECT_DOUBLE_EQ(30000.0 / 1001.0, code.GetFrameRate());
    EXPECT_DOUBLE_EQ(0.0, CTimeCode().GetFrameRate());

    // A rate too large for the fields is clamped, and counting still works.
    CTimeCode huge(1e300, false);
    EXPECT_EQ(std::numeric_limits<int32_t>::max(), huge.GetModulus());
    huge.FromFrames(std::numeric_limits<int32_t>::max());
    EXPECT_EQ(std::numeric_limits<int32_t>::max(), huge.GetTotalFrames());
}

// Every frame of a day at 29.97 and 59.94 drop frame: the labels match the
// ten-minute decomposition, and the labels count back to the same frame.
TEST(CTimeCode, DropFrameLabelsForAWholeDay) {
    for (const double rate : {29.97, 59.94}) {
        CTimeCode code(rate, true);
        CTimeCode back(rate, true);
        const int modulus = code.GetModulus();
        const int perDay = static_cast<int>(code.GetMidnightValue());
        int mismatches = 0;
        for (int frame = 0; frame < perDay && mismatches < 5; ++frame) {
            code.FromFrames(frame);
            const Digits digits = DigitsOf(code);
            if (!(digits == ReferenceDropFrame(frame, modulus))) {
                ADD_FAILURE() << rate << " frame " << frame << " labelled " << digits.hours << ":"
                              << digits.minutes << ":" << digits.seconds << ";" << digits.frames;
                ++mismatches;
            }
            CTimeCode::TimeCodeTime time{};
            code.ToTime(&time);
            back.FromTime(&time);
            if (back.GetTotalFrames() != frame) {
                ADD_FAILURE() << rate << " frame " << frame << " counted back as " << back.GetTotalFrames();
                ++mismatches;
            }
        }
    }
}

TEST(CTimeCode, DropFrameLandmarks) {
    const struct {
        double rate;
        int total;
        int wrapped;
        const char* text;
    } rows[] = {
        {29.97, 1799, 1799, "00:00:59;29"},       {29.97, 1800, 1800, "00:01:00;02"},
        {29.97, 17982, 17982, "00:10:00;00"},     {29.97, 107892, 107892, "01:00:00;00"},
        {29.97, 2589407, 2589407, "23:59:59;29"}, {29.97, 2589408, 0, "00:00:00;00"},
        {29.97, -1, 2589407, "23:59:59;29"},      {59.94, 3599, 3599, "00:00:59;59"},
        {59.94, 3600, 3600, "00:01:00;04"},       {59.94, 35964, 35964, "00:10:00;00"},
        {59.94, -1, 5178815, "23:59:59;59"},      {59.94, 5178816, 0, "00:00:00;00"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.rate) + " " + std::to_string(row.total));
        CTimeCode code(row.rate, true);
        code = row.total;
        EXPECT_EQ(row.wrapped, code.GetTotalFrames());
        EXPECT_EQ(row.text, Text(code));
    }
}

TEST(CTimeCode, FramesPerDay) {
    const struct {
        CTimeCode code;
        int64_t expected;
    } rows[] = {
        {CTimeCode(29.97, true), 2589408},
        {CTimeCode(59.94, true), 5178816},
        {CTimeCode(29.97, false), 2592000},
        {CTimeCode(25.0, true), 2160000}, // no drop-frame counting below 30
        {CTimeCode(int64_t{120000}, int64_t{1001}, 120, true), 120 * 86400 - 4 * 2592},
        {CTimeCode(), 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.expected, row.code.GetMidnightValue()) << row.code.GetModulus();
}

// Drop-frame counting at other multiples of 30 stays consistent in both directions.
TEST(CTimeCode, DropFrameCountsBackAtHigherRates) {
    for (const int modulus : {50, 90, 120}) {
        CTimeCode code(int64_t{modulus * 1000}, int64_t{1001}, modulus, true);
        CTimeCode back(code);
        const int perDay = static_cast<int>(code.GetMidnightValue());
        for (int frame = 0; frame < perDay; frame += 997) {
            code.FromFrames(frame);
            CTimeCode::TimeCodeTime time{};
            code.ToTime(&time);
            back.FromTime(&time);
            ASSERT_EQ(frame, back.GetTotalFrames()) << modulus;
        }
    }
}

TEST(CTimeCode, DropFlagBelowThirtyCountsLikeNonDrop) {
    for (const int modulus : {1, 24, 25, 29}) {
        CTimeCode drop(int64_t{modulus}, int64_t{1}, modulus, true);
        CTimeCode plain(int64_t{modulus}, int64_t{1}, modulus, false);
        for (const int frame : {0, modulus * 60, modulus * 600 + 7, modulus * 86399}) {
            drop.FromFrames(frame);
            plain.FromFrames(frame);
            EXPECT_EQ(DigitsOf(plain), DigitsOf(drop)) << modulus << " " << frame;
        }
        EXPECT_TRUE(drop.IsDropFrame());
    }
}

TEST(CTimeCode, ModulusZeroKeepsItsDigits) {
    // Counting needs a rate: without one the digits stay as they are set, and
    // a drop flag neither divides by zero nor wraps.
    for (const bool drop : {false, true}) {
        CTimeCode code(int64_t{10000000}, int64_t{0}, 0, drop);
        const CTimeCode::TimeCodeTime time{1, 2, 3, 4};
        EXPECT_EQ(RESULT_OK, code.FromTime(&time));
        EXPECT_EQ(4, code.GetTotalFrames());
        code.FromFrames(100);
        EXPECT_EQ((Digits{1, 2, 3, 4}), DigitsOf(code));
        code.FromFrames(-5);
        EXPECT_EQ(-5, code.GetTotalFrames());
        EXPECT_EQ(RESULT_OK, code.FromString("01:00:00;00"));
        EXPECT_EQ(0, code.GetTotalFrames());
        code.AddSeconds(3600);
        EXPECT_EQ(0, code.GetTotalFrames());
    }
}

TEST(CTimeCode, ParsesText) {
    CTimeCode dropCode(29.97, false);
    EXPECT_EQ(RESULT_OK, dropCode.FromString("00:01:00;00"));
    EXPECT_TRUE(dropCode.IsDropFrame());
    EXPECT_EQ(1800, dropCode.GetTotalFrames()); // the frame labelled 00:01:00;02
    EXPECT_EQ(RESULT_OK, dropCode.FromString("00:01:00;02"));
    EXPECT_EQ(1800, dropCode.GetTotalFrames());
    EXPECT_EQ(RESULT_OK, dropCode.FromString("00:10:00;00"));
    EXPECT_EQ(17982, dropCode.GetTotalFrames());

    CTimeCode pal(25);
    EXPECT_EQ(RESULT_OK, pal.FromString("01:00:00:00"));
    EXPECT_EQ(90000, pal.GetTotalFrames());
    EXPECT_FALSE(pal.IsDropFrame());
    EXPECT_EQ(RESULT_OK, pal.FromString("01:00:00;00"));
    EXPECT_TRUE(pal.IsDropFrame());
    EXPECT_EQ(90000, pal.GetTotalFrames());

    // Any character separates hours, minutes and seconds.
    EXPECT_EQ(RESULT_OK, pal.FromString("10.20.30:05"));
    EXPECT_EQ(((10 * 60 + 20) * 60 + 30) * 25 + 5, pal.GetTotalFrames());

    // The flag stays when asked, whatever the separator.
    CTimeCode kept(29.97, true);
    EXPECT_EQ(RESULT_OK, kept.FromString("00:10:00:00", true));
    EXPECT_TRUE(kept.IsDropFrame());
    EXPECT_EQ(17982, kept.GetTotalFrames());

    RObject<CString> text(new CString("00:00:01:05"));
    EXPECT_EQ(RESULT_OK, pal.FromString(text));
    EXPECT_EQ(30, pal.GetTotalFrames());
    EXPECT_FALSE(pal.IsDropFrame());
}

TEST(CTimeCode, RefusesTextItCannotRead) {
    CTimeCode code(25);
    code.FromFrames(90000 + 25 * 62 + 3); // 01:01:02:03
    EXPECT_EQ(RESULT_ARGUMENT_NULL, code.FromString(static_cast<const char*>(nullptr)));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, code.FromString(static_cast<const CString*>(nullptr)));
    EXPECT_EQ((Digits{1, 1, 2, 3}), DigitsOf(code));

    EXPECT_EQ(RESULT_FORMAT_ERROR, code.FromString("garbage"));
    EXPECT_EQ((Digits{1, 1, 2, 3}), DigitsOf(code));
    EXPECT_EQ(90000 + 25 * 62 + 3, code.GetTotalFrames());

    // What was read is kept and counted.
    EXPECT_EQ(RESULT_FORMAT_ERROR, code.FromString("05:06"));
    EXPECT_EQ((Digits{5, 6, 2, 3}), DigitsOf(code));
    EXPECT_EQ(((5 * 60 + 6) * 60 + 2) * 25 + 3, code.GetTotalFrames());
}

TEST(CTimeCode, WritesText) {
    CTimeCode drop(29.97, true);
    drop = 1800;
    char buffer[CTimeCode::TextLength];
    EXPECT_EQ(buffer, drop.ToString(buffer, '.'));
    EXPECT_STREQ("00:01:00.02", buffer);
    const char* own = drop.ToString(nullptr, ';');
    EXPECT_STREQ("00:01:00;02", own);
    EXPECT_EQ(own, drop.ToString(nullptr, ';')); // the code's own buffer

    RObject<CString> text(drop.ToString(';'));
    EXPECT_STREQ("00:01:00;02", text->GetChars());

    // A non-drop code always writes ':'.
    CTimeCode pal(25);
    pal = 90000 + 24;
    EXPECT_STREQ("01:00:00:24", pal.ToString(buffer, ';'));

    // Three-digit fields fit: the text never runs past its buffer.
    CTimeCode raw;
    const CTimeCode::TimeCodeTime time{255, 255, 255, 255};
    raw.FromTime(&time);
    EXPECT_STREQ("255:255:255:255", raw.ToString(buffer, ';'));
    RObject<CString> rawText(raw.ToString(';'));
    EXPECT_STREQ("255:255:255:255", rawText->GetChars());
}

TEST(CTimeCode, BinaryCodedDecimal) {
    const struct {
        unsigned char binary, decimal;
    } rows[] = {{0, 0x00}, {9, 0x09}, {10, 0x10}, {23, 0x23}, {59, 0x59}, {99, 0x99}};
    for (const auto& row : rows) {
        EXPECT_EQ(row.decimal, CTimeCode::BinaryToDecimal(row.binary)) << int(row.binary);
        EXPECT_EQ(row.binary, CTimeCode::DecimalToBinary(row.decimal)) << int(row.binary);
    }

    CTimeCode pal(25);
    const unsigned char hour[4] = {0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(RESULT_OK, pal.FromDecimal(hour));
    EXPECT_EQ(90000, pal.GetTotalFrames());
    const CTimeCode::TimeCodeTime bcd{0x00, 0x00, 0x10, 0x12};
    EXPECT_EQ(RESULT_OK, pal.FromDecimal(&bcd));
    EXPECT_EQ(262, pal.GetTotalFrames());

    CTimeCode drop(29.97, true);
    drop = -1;
    CTimeCode::TimeCodeTime out{};
    EXPECT_EQ(RESULT_OK, drop.ToDecimal(&out));
    EXPECT_EQ((Digits{0x23, 0x59, 0x59, 0x29}), (Digits{out.hours, out.minutes, out.seconds, out.frames}));

    EXPECT_EQ(RESULT_ARGUMENT_NULL, pal.FromDecimal(static_cast<const unsigned char*>(nullptr)));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, pal.FromDecimal(static_cast<const CTimeCode::TimeCodeTime*>(nullptr)));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, pal.ToDecimal(nullptr));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, pal.FromTime(nullptr));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, pal.ToTime(nullptr));
}

TEST(CTimeCode, ToTimeCopiesTheStoredDigits) {
    // Digits set from outside are counted but not rewritten; ToTime hands
    // them back as they are, ToDecimal recounts first.
    CTimeCode pal(25);
    const CTimeCode::TimeCodeTime odd{0, 0, 0, 30};
    pal.FromTime(&odd);
    EXPECT_EQ(30, pal.GetTotalFrames());
    CTimeCode::TimeCodeTime out{};
    pal.ToTime(&out);
    EXPECT_EQ((Digits{0, 0, 0, 30}), (Digits{out.hours, out.minutes, out.seconds, out.frames}));
    pal.ToDecimal(&out);
    EXPECT_EQ((Digits{0, 0, 1, 5}), (Digits{out.hours, out.minutes, out.seconds, out.frames}));
}

TEST(CTimeCode, Arithmetic) {
    CTimeCode drop(29.97, true);
    drop = 1799;
    CTimeCode next = drop + 1;
    EXPECT_EQ(1799, drop.GetTotalFrames());
    EXPECT_EQ("00:01:00;02", Text(next));
    CTimeCode previous = drop - 1;
    EXPECT_EQ("00:00:59;28", Text(previous));

    CTimeCode code(29.97, true);
    EXPECT_EQ(0, (code++).GetTotalFrames());
    EXPECT_EQ(1, code.GetTotalFrames());
    EXPECT_EQ(2, (++code).GetTotalFrames());
    EXPECT_EQ(2, (code--).GetTotalFrames());
    EXPECT_EQ(0, (--code).GetTotalFrames());
    EXPECT_EQ(2589407, (--code).GetTotalFrames()); // one before midnight
    code += 2;
    EXPECT_EQ(1, code.GetTotalFrames());
    code -= 3;
    EXPECT_EQ(2589406, code.GetTotalFrames());

    CTimeCode a(25), b(30);
    a = 100;
    b = 40;
    EXPECT_EQ(140, (a + b).GetTotalFrames());
    EXPECT_EQ(60, (a - b).GetTotalFrames());
    EXPECT_EQ(25, (a - b).GetModulus()); // the left operand's rate

    // The count lives in 32 bits: beyond them it wraps instead of being undefined.
    CTimeCode raw;
    raw = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(std::numeric_limits<int32_t>::min(), (raw + 1).GetTotalFrames());
    EXPECT_EQ(std::numeric_limits<int32_t>::max(), (raw + 1 - 1).GetTotalFrames());
    // One wrap each way at midnight, not a modulo.
    drop.FromFrames(std::numeric_limits<int32_t>::max());
    EXPECT_EQ(std::numeric_limits<int32_t>::max() - 2589408, drop.GetTotalFrames());
    drop.FromFrames(std::numeric_limits<int32_t>::min());
    EXPECT_EQ(std::numeric_limits<int32_t>::min() + 2589408, drop.GetTotalFrames());
}

TEST(CTimeCode, AddSeconds) {
    const struct {
        CTimeCode code;
        int seconds;
        int expected;
    } rows[] = {
        {CTimeCode(25), 3600, 90000},         {CTimeCode(25), -1, 2160000 - 25},
        {CTimeCode(29.97, true), 600, 17982}, {CTimeCode(29.97, true), 3600, 107892},
        {CTimeCode(29.97, true), 60, 1798},   {CTimeCode(59.94, true), 3600, 215784},
        {CTimeCode(29.97, false), 60, 1800},
    };
    for (auto row : rows) {
        row.code.AddSeconds(row.seconds);
        EXPECT_EQ(row.expected, row.code.GetTotalFrames()) << row.code.GetModulus() << " " << row.seconds;
    }
}

TEST(CTimeCode, ComparisonsLookAtTheCountOnly) {
    CTimeCode pal(25), ntsc(29.97, true);
    pal = 500;
    ntsc = 500;
    EXPECT_TRUE(pal == ntsc);
    EXPECT_FALSE(pal != ntsc);
    EXPECT_TRUE(pal <= ntsc);
    EXPECT_TRUE(pal >= ntsc);
    ntsc = 501;
    EXPECT_TRUE(pal < ntsc);
    EXPECT_TRUE(ntsc > pal);
    EXPECT_FALSE(pal > ntsc);
    EXPECT_TRUE(pal == 500);
    EXPECT_TRUE(pal != 499);
    EXPECT_TRUE(pal < 501);
    EXPECT_TRUE(pal <= 500);
    EXPECT_TRUE(pal > 499);
    EXPECT_TRUE(pal >= 500);
}

TEST(CTimeCode, TimeInScaleUnits) {
    CTimeCode ntsc(29.97, true);
    ntsc = 30;
    EXPECT_EQ(30030, ntsc.GetTime());
    EXPECT_EQ(1001, ntsc.GetTime(1000));
    EXPECT_EQ(10010000, ntsc.GetTime(10000000));

    // Durations too long for the product are clamped.
    CTimeCode slow(int64_t{1}, std::numeric_limits<int64_t>::max(), 1);
    slow = 2;
    EXPECT_EQ(std::numeric_limits<int64_t>::max(), slow.GetTime());
}

TEST(CTimeCode, ValueLayoutIsStable) {
    // Codes are hashed over their bytes: equal values have equal bytes.
    CTimeCode a(29.97, true), b(29.97, true);
    a = 1234;
    b = 1234;
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof(CTimeCode)));
}

} // namespace
