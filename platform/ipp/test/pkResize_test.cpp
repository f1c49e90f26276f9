#include "ipp/pkCopy.h"
#include "ipp/pkResize.h"

#include "pkTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The documented mapping for one axis: source index and weight in 1/256, or false
// when the destination position's centre lies outside the source.
bool RefMap(int d, double factor, double shift, int length, int& index, int& weight) {
    const double centre = (d + 0.5 - shift) / factor;
    if (centre < 0 || centre >= length) return false;
    const double s = centre - 0.5;
    index = static_cast<int>(std::floor(s));
    weight = static_cast<int>(std::lround((s - index) * 256));
    if (weight == 256) index += 1, weight = 0;
    if (index < 0) index = 0, weight = 0;
    if (index >= length - 1) index = length - 1, weight = 0;
    return true;
}

// Four taps straight from the source, rounded once.
int RefSample(const uint8_t* src, int step, int channels, int x, int wx, int y, int wy, int c) {
    auto at = [&](int xx, int yy) -> int64_t { return src[yy * step + xx * channels + c]; };
    const int x1 = wx ? x + 1 : x, y1 = wy ? y + 1 : y;
    const int64_t sum = at(x, y) * (256 - wx) * (256 - wy) + at(x1, y) * wx * (256 - wy) +
                        at(x, y1) * (256 - wx) * wy + at(x1, y1) * wx * wy;
    return static_cast<int>((sum + 32768) >> 16);
}

struct Work {
    explicit Work(pkSize src, pkSize dst, int channels) {
        int size = 0;
        EXPECT_EQ(pkResizeLinearBufferSize(src, dst, channels, &size), pkOk);
        buffer = std::make_unique<Guarded>(size);
    }
    std::unique_ptr<Guarded> buffer;
};

class pkResizeTest : public testing::TestWithParam<pkLevel> {
protected:
    LevelScope level{GetParam()};
};

TEST_P(pkResizeTest, TwoPixelsDoubledInterpolateBetweenCentres) {
    const uint8_t src[2] = {0, 255};
    Work work({2, 1}, {4, 1}, 1);
    uint8_t dst[4] = {};
    ASSERT_EQ(pkResizeLinear(src, {2, 1}, 2, dst, 4, {4, 1}, 2.0, 1.0, 0, 0, 1, work.buffer->data()), pkOk);
    // Centres 0.5/2 - 0.5 = -0.25 (edge), 0.25, 0.75, 1.25 (edge).
    EXPECT_EQ(std::vector<int>(dst, dst + 4), (std::vector<int>{0, 64, 191, 255}));
    EXPECT_TRUE(work.buffer->GuardsIntact());
}

TEST_P(pkResizeTest, MatchesTheFourTapArithmetic) {
    struct Case {
        int sw, sh, dw, dh;
        double fx, fy, shiftX, shiftY;
        int channels;
    };
    const Case cases[] = {
        {40, 30, 27, 20, 27.0 / 40, 20.0 / 30, 0, 0, 1},
        {40, 30, 93, 71, 93.0 / 40, 71.0 / 30, 0, 0, 1},
        {33, 17, 33, 17, 1.0, 1.0, 0, 0, 4},
        {37, 21, 50, 13, 50.0 / 37, 13.0 / 21, 0, 0, 4},
        {64, 48, 40, 60, 0.3, 1.7, 0, 0, 4},
        {20, 20, 60, 60, 2.5, 2.5, 3.25, -1.5, 1},
        {1, 1, 5, 3, 5.0, 3.0, 0, 0, 4},
        {70, 2, 19, 9, 19.0 / 70, 4.5, 0, 0, 1},
        // Eight outputs spanning exactly eight source columns.
        {80, 12, 72, 12, 0.9, 1.0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        const int srcStep = c.sw * c.channels + 5, dstStep = c.dw * c.channels + 7;
        Guarded src(srcStep * c.sh), dst(dstStep * c.dh);
        src.Randomise(c.sw * 100 + c.dw);
        Work work({c.sw, c.sh}, {c.dw, c.dh}, c.channels);
        ASSERT_EQ(pkResizeLinear(src.data(), {c.sw, c.sh}, srcStep, dst.data(), dstStep, {c.dw, c.dh}, c.fx,
                                 c.fy, c.shiftX, c.shiftY, c.channels, work.buffer->data()),
                  pkOk);
        for (int dy = 0; dy < c.dh; ++dy) {
            int y, wy;
            const bool rowIn = RefMap(dy, c.fy, c.shiftY, c.sh, y, wy);
            for (int dx = 0; dx < c.dw; ++dx) {
                int x, wx;
                const bool in = rowIn && RefMap(dx, c.fx, c.shiftX, c.sw, x, wx);
                for (int ch = 0; ch < c.channels; ++ch) {
                    const int got = dst[dy * dstStep + dx * c.channels + ch];
                    const bool written = in && ch < 3;
                    const int want =
                        written ? RefSample(src.data(), srcStep, c.channels, x, wx, y, wy, ch) : 0xCD;
                    ASSERT_EQ(got, want) << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh << " at "
                                         << dx << "," << dy << " channel " << ch;
                }
            }
            for (int pad = c.dw * c.channels; pad < dstStep; ++pad)
                ASSERT_EQ(dst[dy * dstStep + pad], 0xCD);
        }
        EXPECT_TRUE(dst.GuardsIntact() && work.buffer->GuardsIntact());
    }
}

TEST_P(pkResizeTest, UnitFactorsCopyAndSmallFactorsFillOnlyWhatLiesOverTheSource) {
    const int sw = 9, sh = 7;
    Guarded src(sw * sh), dst(20 * 16);
    src.Randomise(4);
    Work work({sw, sh}, {20, 16}, 1);
    ASSERT_EQ(pkResizeLinear(src.data(), {sw, sh}, sw, dst.data(), 20, {20, 16}, 1.0, 1.0, 0, 0, 1,
                             work.buffer->data()),
              pkOk);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(dst[y * 20 + x], x < sw && y < sh ? src[y * sw + x] : 0xCD) << x << "," << y;
}

TEST_P(pkResizeTest, ConstantPicturesStayConstant) {
    Guarded src(31 * 4 * 9, 77), dst(50 * 4 * 40);
    Work work({31, 9}, {50, 40}, 4);
    ASSERT_EQ(pkResizeLinear(src.data(), {31, 9}, 31 * 4, dst.data(), 50 * 4, {50, 40}, 50.0 / 31, 40.0 / 9,
                             0, 0, 4, work.buffer->data()),
              pkOk);
    for (size_t i = 0; i < dst.size(); ++i)
        ASSERT_EQ(dst[i], i % 4 == 3 ? 0xCD : 77) << i;
}

INSTANTIATE_TEST_SUITE_P(Levels, pkResizeTest, testing::ValuesIn(AvailableLevels()),
                         [](const auto& info) { return LevelName(info.param); });

TEST(pkResizeArguments, BadArgumentsAreRefusedWithoutWriting) {
    Guarded src(64 * 4), dst(64 * 4);
    src.Randomise(1);
    Work work({8, 8}, {8, 8}, 4);
    uint8_t* buffer = work.buffer->data();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        int status;
        int got;
    };
    const uint8_t* s = src.data();
    uint8_t* d = dst.data();
    const Case cases[] = {
        {"null source", pkErrNull, pkResizeLinear(nullptr, {8, 8}, 32, d, 32, {8, 8}, 1, 1, 0, 0, 4, buffer)},
        {"null destination", pkErrNull,
         pkResizeLinear(s, {8, 8}, 32, nullptr, 32, {8, 8}, 1, 1, 0, 0, 4, buffer)},
        {"zero source width", pkErrSize, pkResizeLinear(s, {0, 8}, 32, d, 32, {8, 8}, 1, 1, 0, 0, 4, buffer)},
        {"zero destination height", pkErrSize,
         pkResizeLinear(s, {8, 8}, 32, d, 32, {8, 0}, 1, 1, 0, 0, 4, buffer)},
        {"three channels", pkErrSize, pkResizeLinear(s, {8, 8}, 32, d, 32, {8, 8}, 1, 1, 0, 0, 3, buffer)},
        {"short source step", pkErrStride,
         pkResizeLinear(s, {8, 8}, 31, d, 32, {8, 8}, 1, 1, 0, 0, 4, buffer)},
        {"short destination step", pkErrStride,
         pkResizeLinear(s, {8, 8}, 32, d, 31, {8, 8}, 1, 1, 0, 0, 4, buffer)},
        {"zero factor", pkErrFactor, pkResizeLinear(s, {8, 8}, 32, d, 32, {8, 8}, 0, 1, 0, 0, 4, buffer)},
        {"negative factor", pkErrFactor,
         pkResizeLinear(s, {8, 8}, 32, d, 32, {8, 8}, 1, -2, 0, 0, 4, buffer)},
        {"NaN factor", pkErrFactor, pkResizeLinear(s, {8, 8}, 32, d, 32, {8, 8}, nan, 1, 0, 0, 4, buffer)},
        {"infinite factor", pkErrFactor,
         pkResizeLinear(s, {8, 8}, 32, d, 32, {8, 8}, 1, inf, 0, 0, 4, buffer)},
        {"NaN shift", pkErrFactor, pkResizeLinear(s, {8, 8}, 32, d, 32, {8, 8}, 1, 1, nan, 0, 4, buffer)},
        {"no work buffer", pkErrMemory, pkResizeLinear(s, {8, 8}, 32, d, 32, {8, 8}, 1, 1, 0, 0, 4, nullptr)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.status) << c.what;
    EXPECT_EQ(dst.Contents(), std::vector<uint8_t>(dst.size(), 0xCD));

    int size = -1;
    EXPECT_EQ(pkResizeLinearBufferSize({8, 8}, {8, 8}, 1, nullptr), pkErrNull);
    EXPECT_EQ(pkResizeLinearBufferSize({8, 0}, {8, 8}, 1, &size), pkErrSize);
    EXPECT_EQ(pkResizeLinearBufferSize({8, 8}, {8, 8}, 2, &size), pkErrSize);
    EXPECT_EQ(pkResizeLinearBufferSize({0x7FFFFFFF, 1}, {8, 8}, 4, &size), pkErrMemory);
    EXPECT_EQ(size, -1);
}

// A picture that lies wholly outside the destination leaves it as it was.
TEST(pkResizeArguments, NoOverlapWritesNothing) {
    Guarded src(16), dst(16);
    src.Randomise(3);
    Work work({4, 4}, {4, 4}, 1);
    EXPECT_EQ(
        pkResizeLinear(src.data(), {4, 4}, 4, dst.data(), 4, {4, 4}, 1, 1, 100, 0, 1, work.buffer->data()),
        pkOk);
    EXPECT_EQ(dst.Contents(), std::vector<uint8_t>(16, 0xCD));
}

} // namespace
