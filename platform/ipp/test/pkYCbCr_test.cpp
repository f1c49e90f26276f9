#include "ipp/pkYCbCr.h"

#include "pkLevelCheck.h"
#include "pkTestSupport.h"

#include <gtest/gtest.h>

#include <string>

// The values these kernels compute are checked sample by sample through the format
// converter's routes; here every level must agree, at widths that end anywhere in a
// vector block, odd heights included, with negative steps where the kernels take them.

namespace {

TEST(pkYCbCrTest, EveryLevelGivesTheSameBytes) {
    for (int width = 1; width <= 67; width += 3) {
        SCOPED_TRACE(width);
        const int height = 5, stride = width * 4 + 8;
        const pkSize size{width, height};
        Guarded src(size_t(stride) * height);
        src.Randomise(width);
        const uint8_t* last = src.data() + size_t(stride) * (height - 1);

        for (int layout = pkLayout444; layout <= pkLayoutCrYCb; ++layout) {
            if ((layout == pkLayout411 && width < 4) ||
                (layout != pkLayout444 && layout <= pkLayoutYUYV && width < 2))
                continue;
            const pkYCbCrImage image{{src.data(), src.data() + stride / 2, src.data() + stride / 4 * 3},
                                     {stride, stride, stride},
                                     static_cast<pkYCbCrLayout>(layout)};
            for (int order = pkOrderRGB; order <= pkOrderARGB; ++order)
                SameAtEveryLevel(size_t(width) * 4 * height, [&](uint8_t* d) {
                    return pkYCbCrToRGB(image, d + size_t(width) * 4 * (height - 1), -width * 4,
                                        static_cast<pkRGBOrder>(order), 200, size);
                });
        }
        for (int order = pkOrderRGB; order <= pkOrderARGB; ++order)
            for (int layout :
                 {pkLayout444, pkLayout422, pkLayout420, pkLayout411, pkLayoutYCbCr, pkLayoutCrYCb}) {
                if ((layout == pkLayout411 && width < 4) ||
                    ((layout == pkLayout422 || layout == pkLayout420) && width < 2))
                    continue;
                const size_t plane = size_t(width) * height;
                SameAtEveryLevel(plane * 3, [&](uint8_t* d) {
                    const pkYCbCrTarget target{{d, d + plane, d + 2 * plane},
                                               {width, width, width},
                                               static_cast<pkYCbCrLayout>(layout)};
                    if (layout == pkLayoutYCbCr || layout == pkLayoutCrYCb)
                        return pkRGBToYCbCr(
                            last, -stride, static_cast<pkRGBOrder>(order),
                            {{d, nullptr, nullptr}, {width * 3, 0, 0}, static_cast<pkYCbCrLayout>(layout)},
                            size);
                    return pkRGBToYCbCr(last, -stride, static_cast<pkRGBOrder>(order), target, size);
                });
            }
        if (width >= 2) {
            const size_t plane = size_t(width) * height;
            for (pk422Order order : {pkOrderUYVY, pkOrderYUYV}) {
                SameAtEveryLevel(plane * 3, [&](uint8_t* d) {
                    uint8_t* planes[3] = {d, d + plane, d + 2 * plane};
                    const int steps[3] = {width, width, width};
                    return pkSplit422(src.data(), stride, order, planes, steps, size);
                });
                SameAtEveryLevel(size_t(width) * 2 * height, [&](uint8_t* d) {
                    const uint8_t* planes[3] = {src.data(), src.data() + width, src.data() + 2 * width};
                    const int steps[3] = {stride, stride, stride};
                    return pkJoin422(planes, steps, d, width * 2, order, size);
                });
            }
        }
        const int from[3] = {1, 2, 0};
        SameAtEveryLevel(size_t(width) * 3 * height, [&](uint8_t* d) {
            uint8_t* planes[3] = {d, d + size_t(width) * height, d + size_t(width) * height * 2};
            const int steps[3] = {width, width, width};
            return pkSplitC3(src.data(), stride, from, planes, steps, size);
        });
        SameAtEveryLevel(size_t(width) * 3 * height, [&](uint8_t* d) {
            const uint8_t* planes[3] = {src.data(), src.data() + width, src.data() + 2 * width};
            const int steps[3] = {stride, stride, stride};
            return pkJoinC3(planes, steps, from, d, width * 3, size);
        });
        SameAtEveryLevel(size_t(width) * 2 * height, [&](uint8_t* d) {
            return pkSplitPairs(src.data(), stride, d, width, d + size_t(width) * height, width, size);
        });
        SameAtEveryLevel(size_t(width) * 2 * height, [&](uint8_t* d) {
            return pkJoinPairs(src.data(), stride, src.data() + width, stride, d, width * 2, size);
        });
        struct Resize {
            pkChromaMode h, v;
            pkSize to;
        };
        for (const Resize& r : {Resize{pkChromaDouble, pkChromaCopy, {2 * width, height}},
                                Resize{pkChromaHalve, pkChromaHalve, {width / 2, height / 2}},
                                Resize{pkChromaDrop, pkChromaDouble, {(width + 1) / 2, 2 * height + 1}},
                                Resize{pkChromaCopy, pkChromaField, {width, 2 * height}}}) {
            if (r.to.width < 1 || r.to.height < 1) continue;
            SameAtEveryLevel(size_t(r.to.width) * r.to.height, [&](uint8_t* d) {
                return pkResampleChroma(src.data(), stride, size, d, r.to.width, r.to, r.h, r.v);
            });
        }
        const int orders[][4] = {{2, 1, 0, 3}, {3, 2, 1, 0}, {-1, 0, 1, 2}, {2, 0, 1, -1}};
        for (const auto& order : orders)
            for (int sc : {3, 4})
                for (int dc : {3, 4}) {
                    bool fits = true;
                    for (int c = 0; c < dc; ++c)
                        fits = fits && order[c] < sc;
                    if (!fits) continue;
                    SameAtEveryLevel(size_t(width) * dc * height, [&](uint8_t* d) {
                        return pkSwapChannels(last, -stride, sc, d, width * dc, dc, order, 255, size);
                    });
                }
    }
}

TEST(pkYCbCrTest, RefusesBadArguments) {
    uint8_t src[64] = {}, dst[64] = {};
    const pkYCbCrImage image{{src, src, src}, {8, 8, 8}, pkLayout411};
    EXPECT_EQ(pkYCbCrToRGB(image, dst, 12, pkOrderRGB, 255, {3, 2}), pkErrSize) << "4:1:1 needs four pixels";
    EXPECT_EQ(pkYCbCrToRGB(image, dst, -8, pkOrderRGB, 255, {4, 2}), pkErrStride);
    const int order[4] = {0, 1, 5, 3};
    EXPECT_EQ(pkSwapChannels(src, 16, 4, dst, 16, 4, order, 0, {4, 2}), pkErrSize);
    EXPECT_EQ(pkResampleChroma(src, 8, {8, 2}, dst, 8, {5, 2}, pkChromaHalve, pkChromaCopy), pkErrSize);
    EXPECT_EQ(pkCopyRows(src, 4, dst, 8, 8, 2), pkErrStride);
    for (uint8_t b : dst)
        EXPECT_EQ(b, 0);
}

} // namespace
