#include "ipp/pkDeep.h"
#include "ipp/pkLanczos.h"
#include "ipp/pkYCbCr.h"

#include "pkLevelCheck.h"
#include "pkTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

TEST(pkDeepTest, EveryKernelGivesTheSameBytesAtEveryLevel) {
    for (int width = 1; width <= 41; width += 4) {
        SCOPED_TRACE(width);
        const int height = 3;
        Guarded src(size_t(width + 6) * 16 * height);
        src.Randomise(width);
        // Floats in a range that crosses both clamps.
        float* f = reinterpret_cast<float*>(src.data());
        for (size_t i = 0; i < src.size() / 4; ++i)
            f[i] = -0.2f + float(i % 97) / 70.0f;
        const int s16 = (width + 6) * 16;
        const pkSize size{width, height};
        SameAtEveryLevel(size_t(width) * 4 * height,
                         [&](uint8_t* d) { return pkR4flToV216(src.data(), s16, d, width * 4, size); });
        SameAtEveryLevel(size_t(width) * 8 * height,
                         [&](uint8_t* d) { return pkR4flToY416(src.data(), s16, d, width * 8, size); });
        SameAtEveryLevel(size_t(width) * 4 * height,
                         [&](uint8_t* d) { return pkR4flTo8(src.data(), s16, d, width * 4, size, 4); });
        src.Randomise(width + 1);
        SameAtEveryLevel(size_t(width) * 16 * height,
                         [&](uint8_t* d) { return pkY416ToR4fl(src.data(), s16, d, width * 16, size); });
        SameAtEveryLevel(size_t(width) * 16 * height,
                         [&](uint8_t* d) { return pkV216ToR4fl(src.data(), s16, d, width * 16, size); });
        SameAtEveryLevel(size_t(width + 5) / 6 * 16 * height, [&](uint8_t* d) {
            return pkPackV210(src.data(), s16, d, (width + 5) / 6 * 16, size);
        });
        for (int skip : {0, 5})
            SameAtEveryLevel(size_t(width) * 4 * height, [&](uint8_t* d) {
                return pkUnpackV210To16(src.data(), s16, skip, d, width * 4, size);
            });
        SameAtEveryLevel(size_t(width) * 2 * height,
                         [&](uint8_t* d) { return pkUnpackV210To8(src.data(), s16, 3, d, width * 2, size); });
        SameAtEveryLevel(size_t(width) * 2 * height,
                         [&](uint8_t* d) { return pkScale8To16(src.data(), s16, d, width * 2, size); });
        for (pkRGBOrder order : {pkOrderRGB, pkOrderBGR, pkOrderBGRA, pkOrderRGBA, pkOrderARGB})
            for (pk422Order to : {pkOrderUYVY, pkOrderYUYV})
                SameAtEveryLevel(size_t(width) * 2 * height, [&](uint8_t* d) {
                    // Read last row first, to cover negative steps.
                    return pkRGBToYCbCr422(src.data() + 2 * s16, -s16, order, d, width * 2, to, size);
                });
    }
}

// 8-bit planes to 'r4fl' pixels (one, luma less studio black, Cb, Cr, each over 255): the same
// bytes at every level, into rows that start on 32 bytes and rows that start on 16, for pictures
// small and large enough to be written past the caches; the gaps between rows left alone.
TEST(pkDeepTest, PlanesToR4flGiveTheSameFloatsAtEveryLevel) {
    struct Case {
        int width, height, gap;
    };
    for (const Case& c : {Case{1, 1, 0}, Case{7, 2, 16}, Case{8, 3, 0}, Case{41, 2, 16}, Case{300, 240, 0},
                          Case{301, 240, 16}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " gap " << c.gap);
        const size_t plane = size_t(c.width) * c.height;
        Guarded y(plane), cb(plane), cr(plane);
        y.Randomise(c.width), cb.Randomise(c.width + 1), cr.Randomise(c.width + 2);
        const uint8_t* planes[3] = {y.data(), cb.data(), cr.data()};
        const int steps[3] = {c.width, c.width, c.width};
        const int step = c.width * 16 + c.gap;
        std::vector<uint8_t> first;
        for (pkLevel level : AvailableLevels()) {
            LevelScope scope(level);
            Guarded out(size_t(step) * c.height + 32);
            uint8_t* dst = out.data() + (32 - reinterpret_cast<uintptr_t>(out.data()) % 32) % 32;
            ASSERT_EQ(pkPlanes8ToR4fl(planes, steps, dst, step, {c.width, c.height}), pkOk);
            for (int r = 0; r < c.height; ++r) {
                const uint8_t* row = dst + size_t(step) * r;
                for (int x = 0; x < c.width; ++x) {
                    float px[4];
                    std::memcpy(px, row + 16 * x, 16);
                    const size_t at = size_t(r) * c.width + x;
                    ASSERT_EQ(px[0], 1.0f) << LevelName(level) << " at " << x << "," << r;
                    ASSERT_NEAR(px[1], (y[at] - 16.0) / 255.0, 1e-6)
                        << LevelName(level) << " at " << x << "," << r;
                    ASSERT_EQ(px[2], float(cb[at]) / 255.0f) << LevelName(level) << " at " << x << "," << r;
                    ASSERT_EQ(px[3], float(cr[at]) / 255.0f) << LevelName(level) << " at " << x << "," << r;
                }
                for (int x = c.width * 16; x < step; ++x)
                    ASSERT_EQ(row[x], 0xCD) << LevelName(level) << " gap byte " << x << " of row " << r;
            }
            EXPECT_TRUE(out.GuardsIntact()) << LevelName(level);
            const std::vector<uint8_t> bytes(dst, dst + size_t(step) * c.height);
            if (first.empty())
                first = bytes;
            else
                EXPECT_EQ(bytes, first) << LevelName(level);
        }
    }
}

TEST(pkDeepTest, V210RoundTripsAndPadsThePartialGroupWithZeros) {
    const int width = 8; // one whole group and two pixels
    uint16_t in[16];
    for (int i = 0; i < 16; ++i)
        in[i] = static_cast<uint16_t>((100 + 57 * i) << 6);
    uint32_t words[8];
    std::memset(words, 0xFF, sizeof words);
    ASSERT_EQ(
        pkPackV210(reinterpret_cast<uint8_t*>(in), 32, reinterpret_cast<uint8_t*>(words), 32, {width, 1}),
        pkOk);
    EXPECT_EQ(words[0], 100u | 157u << 10 | 214u << 20);
    EXPECT_EQ(words[4], (100u + 57 * 12) | (100u + 57 * 13) << 10 | (100u + 57 * 14) << 20);
    EXPECT_EQ(words[5], 100u + 57 * 15) << "values past the row are 0";
    EXPECT_EQ(words[6], 0u);
    EXPECT_EQ(words[7], 0u);
    uint16_t back[16] = {};
    ASSERT_EQ(pkUnpackV210To16(reinterpret_cast<uint8_t*>(words), 32, 0, reinterpret_cast<uint8_t*>(back), 32,
                               {width, 1}),
              pkOk);
    EXPECT_EQ(std::vector<uint16_t>(back, back + 16), std::vector<uint16_t>(in, in + 16));
}

TEST(pkDeepTest, LanczosMatchesTheDefinitionAtEveryLevel) {
    struct Case {
        pkSize from, to;
    };
    for (const Case& c : {Case{{9, 5}, {9, 10}}, Case{{18, 7}, {9, 7}}, Case{{5, 3}, {19, 13}},
                          Case{{33, 17}, {8, 4}}, Case{{960, 4}, {480, 4}}, Case{{9, 3}, {18, 3}},
                          Case{{7, 2}, {28, 2}}, Case{{40, 3}, {10, 3}}, Case{{64, 5}, {128, 11}}}) {
        SCOPED_TRACE(std::to_string(c.from.width) + "x" + std::to_string(c.from.height) + " to " +
                     std::to_string(c.to.width) + "x" + std::to_string(c.to.height));
        Guarded src(size_t(c.from.width) * c.from.height);
        src.Randomise(c.from.width * 31 + c.to.height);
        int specSize = 0, bufferSize = 0;
        ASSERT_EQ(pkResizeLanczosGetSize(c.from, c.to, &specSize, &bufferSize), pkOk);
        std::vector<uint32_t> spec((specSize + 3) / 4);
        std::vector<uint8_t> buffer(bufferSize);
        ASSERT_EQ(pkResizeLanczosInit(c.from, c.to, spec.data(), specSize), pkOk);
        const std::vector<uint8_t> want =
            LanczosByHand(src.Contents(), c.from.width, c.from.height, c.to.width, c.to.height);
        SameAtEveryLevel(size_t(c.to.width) * c.to.height, [&](uint8_t* d) {
            const int status =
                pkResizeLanczos(src.data(), c.from.width, d, c.to.width, spec.data(), buffer.data());
            EXPECT_EQ(std::vector<uint8_t>(d, d + want.size()), want);
            return status;
        });
    }
}

} // namespace
