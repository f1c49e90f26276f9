#include "Media/CTimeScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

using Orvelle::Kiv::CTimeScale;

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

TEST(CTimeScale, Construction) {
    EXPECT_EQ(10000000, CTimeScale().GetTimeScale());
    EXPECT_EQ(90000, CTimeScale(int64_t{90000}).GetTimeScale());
    EXPECT_EQ(48000, CTimeScale(48000).GetTimeScale());

    // A rate becomes hundredths, rounded up.
    const struct {
        double rate;
        int64_t expected;
    } rates[] = {
        {29.97, 2997}, {23.976, 2398}, {25.0, 2500}, {59.94, 5994}, {0.001, 1}, {-2.5, -250}, {0.0, 0},
    };
    for (const auto& row : rates)
        EXPECT_EQ(row.expected, CTimeScale(row.rate).GetTimeScale()) << row.rate;

    // Rates that have no hundredths in 64 bits are clamped, not undefined.
    EXPECT_EQ(0, CTimeScale(std::nan("")).GetTimeScale());
    EXPECT_EQ(kMax, CTimeScale(1e300).GetTimeScale());
    EXPECT_EQ(kMin, CTimeScale(-1e300).GetTimeScale());
}

TEST(CTimeScale, RoundDropsFractionsUpToOneHalf) {
    const struct {
        double quotient;
        int64_t expected;
    } rows[] = {
        {0.0, 0},
        {0.5, 0},
        {0.5000001, 1},
        {1.5, 1},
        {2.5, 2},
        {2.6, 3},
        {-0.5, 0},
        {-1.7, -1},
        {-2.5, -2},
        {1e15, 1000000000000000},
        {-1e15, -1000000000000000},
        {1e19, kMax},
        {-1e19, kMin},
        {9223372036854775808.0, kMax},
        {-9223372036854775808.0, kMin},
        {std::numeric_limits<double>::infinity(), kMax},
        {-std::numeric_limits<double>::infinity(), kMin},
        {std::nan(""), 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.expected, CTimeScale::Round(row.quotient)) << row.quotient;
}

TEST(CTimeScale, Conversions) {
    const CTimeScale s30(30), s4(4), s10(10), s5(5), s30000(30000), s48000(48000), s90000(90000), s3(3);
    const CTimeScale s1000(1000);

    EXPECT_EQ(500, s30.ToTime(15, int64_t{1000}));
    EXPECT_EQ(500, s30.ToTime(15, &s1000));
    EXPECT_EQ(0, s4.ToTime(1, int64_t{2}));     // 0.5
    EXPECT_EQ(1, s4.ToTime(3, int64_t{2}));     // 1.5
    EXPECT_EQ(3, s5.ToTime(13, int64_t{1}));    // 2.6
    EXPECT_EQ(-1, s10.ToTime(-17, int64_t{1})); // -1.7
    EXPECT_EQ(0, s30.ToTime(0, int64_t{1000}));

    // Whole frames of 1001 units at 30000: 7407 units is 7.3996 frames.
    EXPECT_EQ(7007, s30000.ToTime(7407, 30000, 1001));
    EXPECT_EQ(8008, s30000.ToTime(7600, 30000, 1001)); // 7.592 frames
    EXPECT_EQ(0, s30000.ToTime(0, 30000, 1001));

    EXPECT_EQ(15, s30.FromTime(500, int64_t{1000}));
    EXPECT_EQ(15, s30.FromTime(500, &s1000));

    EXPECT_EQ(333, s30000.ToTicks(1));
    EXPECT_EQ(6666667, s3.ToTicks(2));
    EXPECT_EQ(90000, s90000.FromTicks(10000000));
    EXPECT_EQ(-333, s30000.ToTicks(-1));

    EXPECT_EQ(33, s30000.ToMilliseconds(1001));
    EXPECT_EQ(48000, s48000.FromMilliseconds(1000));
    EXPECT_EQ(48, s48000.FromMilliseconds(1));

    EXPECT_DOUBLE_EQ(0.5, s90000.ToSeconds(45000));
    EXPECT_DOUBLE_EQ(-1.001, s30000.ToSeconds(-30030));
    EXPECT_EQ(72000, s48000.FromSeconds(1.5));
}

TEST(CTimeScale, ProductsBeyond64BitsStayExact) {
    // 3e15 units of 100 ns (about ten years) at 90 kHz: the product 2.7e20
    // does not fit in 64 bits, the result does.
    const CTimeScale ticks;
    const CTimeScale khz90(90000);
    EXPECT_EQ(27000000000000, ticks.ToTime(3000000000000000, int64_t{90000}));
    EXPECT_EQ(27000000000000, khz90.FromTime(3000000000000000, int64_t{10000000}));
    EXPECT_EQ(27000000000000, khz90.FromTicks(3000000000000000));
    // 1e8 seconds in whole frames of 1001/30000: the product 3e19 overflows too.
    EXPECT_EQ(2997002997LL * 1001, ticks.ToTime(1000000000000000, 30000, 1001));

    // Results beyond 64 bits are clamped to the range.
    const CTimeScale one(1);
    EXPECT_EQ(kMax, one.ToTime(kMax, kMax));
    EXPECT_EQ(kMin, one.ToTime(kMin, kMax));
    EXPECT_EQ(kMax, one.ToTime(kMax, 3, 2));
    EXPECT_EQ(kMin, one.ToTime(kMin, 3, 2));
    EXPECT_EQ(kMax, CTimeScale(int64_t{1000000000}).FromTicks(kMax));
    EXPECT_EQ(kMax, one.FromSeconds(1e300));
    EXPECT_EQ(kMax, CTimeScale(kMax).FromMilliseconds(kMax));
    EXPECT_EQ(kMin, CTimeScale(kMax).FromMilliseconds(kMin));
}

TEST(CTimeScale, ZeroScalesAndQuantaGiveZero) {
    const CTimeScale zero(0);
    EXPECT_EQ(0, zero.ToTime(5, int64_t{1000}));
    EXPECT_EQ(0, zero.ToTime(5, 1000, 10));
    EXPECT_EQ(0, zero.ToTicks(5));
    EXPECT_EQ(0, zero.ToMilliseconds(5));
    EXPECT_DOUBLE_EQ(0.0, zero.ToSeconds(5));

    const CTimeScale s30(30);
    EXPECT_EQ(0, s30.FromTime(5, int64_t{0}));
    EXPECT_EQ(0, s30.FromTime(5, &zero));
    EXPECT_EQ(0, s30.ToTime(5, 30, 0));
    EXPECT_EQ(0, s30.ToTime(5, static_cast<const CTimeScale*>(nullptr)));
    EXPECT_EQ(0, s30.FromTime(5, static_cast<const CTimeScale*>(nullptr)));

    // Negative scales are arithmetic like any other.
    EXPECT_EQ(-500, CTimeScale(-30).ToTime(15, int64_t{1000}));
}

} // namespace
