#include "ipp/pkDeinterlace.h"

#include "pkTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

// A bar moving right over a still gradient, woven from two fields: the odd rows
// show the bar `shift` pixels further than the even rows (the next field).
std::vector<uint8_t> MovingFrame(int w, int h, int t) {
    std::vector<uint8_t> f(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int at = 3 * t + (y & 1) * 2;
            const bool bar = x >= at && x < at + 4;
            f[size_t(y) * w + x] = static_cast<uint8_t>(bar ? 235 : 16 + (x * 7 + y * 3) % 60);
        }
    return f;
}

int Median3(int a, int b, int c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// The filter written out per pixel.
std::vector<uint8_t> HandMedian(const std::vector<uint8_t>& s, int w, int h, int threshold) {
    std::vector<uint8_t> d(s.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = s[y * w + x];
            if ((y & 1) == 0 || y == h - 1) {
                d[y * w + x] = static_cast<uint8_t>(v);
                continue;
            }
            const int m = Median3(s[(y - 1) * w + x], v, s[(y + 1) * w + x]);
            d[y * w + x] = static_cast<uint8_t>(std::abs(v - m) > threshold ? m : v);
        }
    return d;
}

std::vector<uint8_t> HandMotion(const std::array<std::vector<uint8_t>, 4>& f, int w, int h, int threshold,
                                int topField) {
    std::vector<uint8_t> d(f[3].size());
    auto at = [&](int k, int y, int x) -> int {
        if (y < 0) y = 1;
        if (y >= h) y = h - 2;
        return f[k][size_t(y) * w + x];
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool kept = (y & 1) == (topField ? 0 : 1);
            if (kept) {
                d[y * w + x] = f[3][y * w + x];
                continue;
            }
            const int a = at(3, y - 1, x), b = at(3, y + 1, x);
            const int motion =
                std::max({std::abs(at(3, y, x) - at(1, y, x)), std::abs(at(2, y, x) - at(0, y, x)),
                          std::abs(a - at(2, y - 1, x)), std::abs(b - at(2, y + 1, x))});
            const int still = std::clamp(at(3, y, x), std::min(a, b) - threshold, std::max(a, b) + threshold);
            d[y * w + x] = static_cast<uint8_t>(motion > threshold ? (a + b + 1) / 2 : still);
        }
    return d;
}

class pkDeinterlaceTest : public testing::TestWithParam<pkLevel> {
protected:
    LevelScope level{GetParam()};
};

TEST_P(pkDeinterlaceTest, MedianMatchesTheFilterByHand) {
    for (auto [w, h] : {std::pair{40, 9}, std::pair{37, 10}, std::pair{3, 3}}) {
        SCOPED_TRACE(w);
        const std::vector<uint8_t> src = MovingFrame(w, h, 2);
        Guarded dst(size_t(w) * h);
        ASSERT_EQ(pkDeinterlaceMedianThreshold(src.data(), w, dst.data(), w, {w, h}, 8, 0, 1), pkOk);
        EXPECT_EQ(dst.Contents(), HandMedian(src, w, h, 8));
        EXPECT_TRUE(dst.GuardsIntact());
    }
    // The moving bar's comb is taken out: odd rows no longer show it where the even rows do not.
    const std::vector<uint8_t> src = MovingFrame(40, 8, 2);
    std::vector<uint8_t> dst(src.size());
    ASSERT_EQ(pkDeinterlaceMedianThreshold(src.data(), 40, dst.data(), 40, {40, 8}, 8, 0, 1), pkOk);
    EXPECT_NE(dst[3 * 40 + 11], 235) << "the odd row's bar edge follows its neighbours";
}

TEST_P(pkDeinterlaceTest, MotionAdaptiveMatchesTheFilterByHand) {
    for (auto [w, h] : {std::pair{40, 10}, std::pair{35, 9}, std::pair{8, 2}})
        for (int topField : {0, 1}) {
            SCOPED_TRACE(std::to_string(w) + " top field " + std::to_string(topField));
            std::array<std::vector<uint8_t>, 4> frames;
            for (int t = 0; t < 4; ++t)
                frames[t] = MovingFrame(w, h, t);
            const uint8_t* planes[4] = {frames[0].data(), frames[1].data(), frames[2].data(),
                                        frames[3].data()};
            Guarded dst(size_t(w) * h);
            ASSERT_EQ(
                pkDeinterlaceMotionAdaptive(planes, w, dst.data(), w, {w, h}, 12, !topField, topField, 1, 1),
                pkOk);
            EXPECT_EQ(dst.Contents(), HandMotion(frames, w, h, 12, topField));
            EXPECT_TRUE(dst.GuardsIntact());
        }
    // Still pictures are woven unchanged; a moving bar is interpolated.
    const std::vector<uint8_t> still = MovingFrame(40, 8, 0);
    const uint8_t* same[4] = {still.data(), still.data(), still.data(), still.data()};
    std::vector<uint8_t> dst(still.size());
    ASSERT_EQ(pkDeinterlaceMotionAdaptive(same, 40, dst.data(), 40, {40, 8}, 12, 1, 0, 1, 0), pkOk);
    EXPECT_EQ(dst, still);
}

// Noise crosses both sides of every threshold and the saturating bounds.
TEST_P(pkDeinterlaceTest, NoiseMatchesTheFilterByHand) {
    const int w = 67, h = 9;
    std::array<std::vector<uint8_t>, 4> frames;
    for (int t = 0; t < 4; ++t) {
        Guarded noise(size_t(w) * h);
        noise.Randomise(40 + t);
        frames[t] = noise.Contents();
        // Half the pixels close to the frame before, so that still pixels occur.
        for (size_t i = 0; t > 0 && i < frames[t].size(); i += 2)
            frames[t][i] = static_cast<uint8_t>(std::clamp(frames[t - 1][i] + int(i % 7) - 3, 0, 255));
    }
    Guarded median(size_t(w) * h), motion(size_t(w) * h);
    ASSERT_EQ(pkDeinterlaceMedianThreshold(frames[3].data(), w, median.data(), w, {w, h}, 8, 0, 1), pkOk);
    EXPECT_EQ(median.Contents(), HandMedian(frames[3], w, h, 8));
    const uint8_t* planes[4] = {frames[0].data(), frames[1].data(), frames[2].data(), frames[3].data()};
    ASSERT_EQ(pkDeinterlaceMotionAdaptive(planes, w, motion.data(), w, {w, h}, 12, 1, 0, 1, 1), pkOk);
    EXPECT_EQ(motion.Contents(), HandMotion(frames, w, h, 12, 0));
}

TEST_P(pkDeinterlaceTest, RefusesBadArguments) {
    std::vector<uint8_t> a(64), b(64);
    EXPECT_EQ(pkDeinterlaceMedianThreshold(a.data(), 4, b.data(), 8, {8, 8}, 8, 0, 1), pkErrStride);
    EXPECT_EQ(pkDeinterlaceMedianThreshold(a.data(), 8, b.data(), 8, {8, 8}, 8, 2, 1), pkErrSize);
    const uint8_t* planes[4] = {a.data(), a.data(), nullptr, a.data()};
    EXPECT_EQ(pkDeinterlaceMotionAdaptive(planes, 8, b.data(), 8, {8, 8}, 12, 1, 0, 1, 1), pkErrNull);
    EXPECT_EQ(b, std::vector<uint8_t>(64)) << "nothing written";
}

INSTANTIATE_TEST_SUITE_P(Levels, pkDeinterlaceTest, testing::ValuesIn(AvailableLevels()),
                         [](const testing::TestParamInfo<pkLevel>& info) { return LevelName(info.param); });

} // namespace
