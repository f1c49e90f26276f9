#include "ipp/pkYCbCr.h"

#include "pkLevelCheck.h"
#include "pkTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// Pictures of megabytes, as the converters hand the kernels: every kernel runs at odd and
// even widths, with padded rows, on destinations that start on 64 bytes and 2 and 16 bytes
// past it, and every level must give the same bytes, the padding between rows left as it was.
class Aligned {
public:
    Aligned(size_t size, size_t offset)
        : block(static_cast<uint8_t*>(std::aligned_alloc(64, (size + offset + 63) / 64 * 64))),
          offset(offset), size(size) {
        std::memset(block.get(), 0x5A, size + offset);
    }
    uint8_t* data() const { return block.get() + offset; }
    std::vector<uint8_t> Contents() const { return std::vector<uint8_t>(data(), data() + size); }

private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> block;
    size_t offset, size;
};

TEST(pkYCbCrTest, LargePicturesGiveTheSameBytesAtEveryLevel) {
    constexpr int kHeight = 450, kPad = 96;
    struct Case {
        const char* name;
        int dstRowBytes; // of a width of 1000 pixels
        std::function<int(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int width)> run;
    };
    const Case cases[] = {
        {"Join422 UYVY", 2,
         [](const uint8_t* s, int ss, uint8_t* d, int ds, int w) {
             const uint8_t* planes[3] = {s, s + ss / 2, s + ss / 4 * 3};
             const int steps[3] = {ss, ss, ss};
             return pkJoin422(planes, steps, d, ds, pkOrderUYVY, {w, kHeight});
         }},
        {"I422 to RGB", 3,
         [](const uint8_t* s, int ss, uint8_t* d, int ds, int w) {
             const pkYCbCrImage image{{s, s + ss / 2, s + ss / 4 * 3}, {ss, ss, ss}, pkLayout422};
             return pkYCbCrToRGB(image, d, ds, pkOrderRGB, 255, {w, kHeight});
         }},
        {"I420 to RGBA", 4,
         [](const uint8_t* s, int ss, uint8_t* d, int ds, int w) {
             const pkYCbCrImage image{{s, s + ss / 2, s + ss / 4 * 3}, {ss, ss, ss}, pkLayout420};
             return pkYCbCrToRGB(image, d, ds, pkOrderRGBA, 200, {w, kHeight});
         }},
        {"I444 to BGR", 3,
         [](const uint8_t* s, int ss, uint8_t* d, int ds, int w) {
             const pkYCbCrImage image{{s, s + ss / 4, s + ss / 2}, {ss, ss, ss}, pkLayout444};
             return pkYCbCrToRGB(image, d, ds, pkOrderBGR, 255, {w, kHeight});
         }},
        {"BGRA to RGBA", 4,
         [](const uint8_t* s, int ss, uint8_t* d, int ds, int w) {
             const int order[4] = {2, 1, 0, 3};
             return pkSwapChannels(s, ss, 4, d, ds, 4, order, 255, {w, kHeight});
         }},
        {"RGB to ARGB", 4,
         [](const uint8_t* s, int ss, uint8_t* d, int ds, int w) {
             const int order[4] = {-1, 0, 1, 2};
             return pkSwapChannels(s, ss, 3, d, ds, 4, order, 255, {w, kHeight});
         }},
        {"Join422 YUY2", 2,
         [](const uint8_t* s, int ss, uint8_t* d, int ds, int w) {
             const uint8_t* planes[3] = {s, s + ss / 2, s + ss / 4 * 3};
             const int steps[3] = {ss, ss, ss};
             return pkJoin422(planes, steps, d, ds, pkOrderYUYV, {w, kHeight});
         }},
    };
    for (const Case& c : cases)
        for (int width : {1283, 1920, 2049})
            for (size_t offset : {size_t(0), size_t(2), size_t(16)}) {
                SCOPED_TRACE(std::string(c.name) + " width " + std::to_string(width) + " offset " +
                             std::to_string(offset));
                const int srcStep = width * 4 + kPad, dstStep = width * c.dstRowBytes + kPad;
                Guarded src(size_t(srcStep) * kHeight);
                src.Randomise(uint32_t(width));
                std::vector<uint8_t> first;
                for (pkLevel level : AvailableLevels()) {
                    LevelScope scope(level);
                    Aligned dst(size_t(dstStep) * kHeight, offset);
                    ASSERT_EQ(c.run(src.data(), srcStep, dst.data(), dstStep, width), pkOk)
                        << LevelName(level);
                    if (first.empty())
                        first = dst.Contents();
                    else
                        EXPECT_TRUE(dst.Contents() == first) << LevelName(level);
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
