#include "ipp/pkPicture.h"

#include "pkTestSupport.h"

#include <gtest/gtest.h>

namespace {

class pkPictureTest : public testing::TestWithParam<pkLevel> {
protected:
    LevelScope level{GetParam()};
};

TEST_P(pkPictureTest, HalvingKeepsTheFirstOfEveryPairOnEverySecondRow) {
    for (auto [w, h] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{64, 4}, std::pair{131, 9}}) {
        const int srcStep = w + 5, outW = (w + 1) / 2, dstStep = outW + 3, outH = (h + 1) / 2;
        Guarded src(static_cast<size_t>(srcStep) * h), dst(static_cast<size_t>(dstStep) * outH);
        src.Randomise(static_cast<uint32_t>(w * h));
        ASSERT_EQ(pkHalvePlane(src.data(), srcStep, {w, h}, dst.data(), dstStep), pkOk);
        for (int d = 0; d < outH; ++d) {
            for (int x = 0; x < outW; ++x)
                ASSERT_EQ(dst[d * dstStep + x], src[2 * d * srcStep + 2 * x])
                    << w << "x" << h << " " << x << "," << d;
            EXPECT_EQ(dst[d * dstStep + outW], 0xCD);
        }
        EXPECT_TRUE(dst.GuardsIntact());
    }
    uint8_t byte = 0;
    EXPECT_EQ(pkHalvePlane(&byte, 3, {4, 1}, &byte, 2), pkErrStride);
    EXPECT_EQ(pkHalvePlane(nullptr, 4, {4, 1}, &byte, 2), pkErrNull);
}

TEST_P(pkPictureTest, RowAveragesTruncateOrRound) {
    for (bool rounding : {false, true}) {
        for (int bytes : {1, 31, 32, 33, 200}) {
            const int h = 4, step = bytes + 3;
            Guarded src(static_cast<size_t>(step) * h), dst(static_cast<size_t>(step) * h);
            src.Randomise(static_cast<uint32_t>(bytes));
            ASSERT_EQ(pkAverageRows(src.data(), step, dst.data(), step, bytes, h, rounding), pkOk);
            for (int r = 0; r < h; ++r)
                for (int i = 0; i < bytes; ++i) {
                    const int a = src[r * step + i];
                    const int b = r + 1 < h ? src[(r + 1) * step + i] : 0;
                    int want;
                    if (r + 1 < h)
                        want = (a + b + (rounding ? 1 : 0)) / 2;
                    else if (rounding)
                        want = (src[(r - 1) * step + i] + a + 1) / 2;
                    else
                        want = 0xCD;
                    ASSERT_EQ(dst[r * step + i], want)
                        << rounding << " " << bytes << " row " << r << " at " << i;
                }
            EXPECT_TRUE(dst.GuardsIntact());
        }
    }
}

TEST_P(pkPictureTest, FourPlanesRoundTrip) {
    const int w = 37, h = 5, step = 4 * w + 8, planeStep = w + 2;
    Guarded src(static_cast<size_t>(step) * h), back(static_cast<size_t>(step) * h);
    std::vector<Guarded> planes;
    for (int c = 0; c < 4; ++c)
        planes.emplace_back(static_cast<size_t>(planeStep) * h);
    src.Randomise(9);
    uint8_t* const out[4] = {planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data()};
    const uint8_t* const in[4] = {out[0], out[1], out[2], out[3]};
    const int steps[4] = {planeStep, planeStep, planeStep, planeStep};
    ASSERT_EQ(pkSplitC4(src.data(), step, out, steps, {w, h}), pkOk);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(planes[c][3 * planeStep + 11], src[3 * step + 4 * 11 + c]);
        EXPECT_TRUE(planes[c].GuardsIntact());
    }
    ASSERT_EQ(pkJoinC4(in, steps, back.data(), step, {w, h}), pkOk);
    for (int r = 0; r < h; ++r) {
        EXPECT_TRUE(
            std::equal(back.data() + r * step, back.data() + r * step + 4 * w, src.data() + r * step));
        EXPECT_EQ(back[r * step + 4 * w], 0xCD);
    }
    EXPECT_TRUE(back.GuardsIntact());
}

TEST_P(pkPictureTest, BlitsFollowTheirFormulas) {
    // Independent double-precision reference of the luma blend for opaque and half alpha.
    const uint32_t words[2] = {0xFF204080u, 0x80FF0000u};
    uint8_t under[4] = {90, 100, 110, 120};
    Guarded dst(4);
    std::copy(under, under + 4, dst.data());
    ASSERT_EQ(pkBlitAlphaOn422(reinterpret_cast<const uint8_t*>(words), 8, dst.data(), 4, {2, 1}), pkOk);
    const double y0 = 0.256788 * 0x20 + 0.504129 * 0x40 + 0.097906 * 0x80 + 16;
    EXPECT_EQ(dst[1], static_cast<int>(y0));
    const double y1 = 0.256788 * 255 + 16, a1 = 128.0 / 255;
    EXPECT_NEAR(dst[3], y1 * a1 + 120 * (1 - a1), 1.0);
    EXPECT_TRUE(dst.GuardsIntact());
    EXPECT_EQ(pkBlitAlphaOn422(reinterpret_cast<const uint8_t*>(words), 8, dst.data(), 4, {1, 1}), pkErrSize);

    Guarded fill(3 * 8);
    ASSERT_EQ(pkFillWord(0x11223344u, fill.data(), 8, {1, 3}), pkOk);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(fill[r * 8], 0x44);
        EXPECT_EQ(fill[r * 8 + 3], 0x11);
        EXPECT_EQ(fill[r * 8 + 4], 0xCD);
    }
    EXPECT_TRUE(fill.GuardsIntact());
}

INSTANTIATE_TEST_SUITE_P(Levels, pkPictureTest, testing::ValuesIn(AvailableLevels()),
                         [](const auto& info) { return LevelName(info.param); });

} // namespace
