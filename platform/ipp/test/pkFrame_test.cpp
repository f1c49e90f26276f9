// The picture-processor kernels: the four-channel Lanczos resize against the
// plane kernel run on each channel, the fill, the triangle deinterlace
// against its formula, and the refusals that leave the target untouched.
#include "ipp/pkFrame.h"
#include "ipp/pkLanczos.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> PlaneResize(const std::vector<uint8_t>& plane, pkSize from, pkSize to) {
    int specSize = 0, bufferSize = 0;
    EXPECT_EQ(pkResizeLanczosGetSize(from, to, &specSize, &bufferSize), pkOk);
    std::vector<uint32_t> spec(static_cast<size_t>(specSize + 3) / 4);
    EXPECT_EQ(pkResizeLanczosInit(from, to, spec.data(), specSize), pkOk);
    std::vector<uint8_t> buffer(static_cast<size_t>(bufferSize));
    std::vector<uint8_t> out(static_cast<size_t>(to.width) * to.height);
    EXPECT_EQ(pkResizeLanczos(plane.data(), from.width, out.data(), to.width, spec.data(), buffer.data()),
              pkOk);
    return out;
}

} // namespace

TEST(PkFrame, LanczosOfFourChannelsIsThePlaneKernelPerChannel) {
    struct Case {
        pkSize from, to;
    };
    for (const Case& c : {Case{{37, 21}, {64, 48}}, Case{{64, 48}, {17, 30}}, Case{{16, 16}, {16, 9}}}) {
        SCOPED_TRACE(std::to_string(c.from.width) + "x" + std::to_string(c.from.height));
        const int srcStep = c.from.width * 4 + 12;
        const int dstStep = c.to.width * 4 + 8;
        std::vector<uint8_t> src(static_cast<size_t>(srcStep) * c.from.height, 0);
        for (int y = 0; y < c.from.height; y++)
            for (int x = 0; x < c.from.width * 4; x++)
                src[static_cast<size_t>(y) * srcStep + x] =
                    static_cast<uint8_t>((x * 29 + y * 71 + x * y) & 0xFF);
        std::vector<uint8_t> dst(static_cast<size_t>(dstStep) * c.to.height, 0xEE);
        ASSERT_EQ(pkResizeLanczosC4(src.data(), srcStep, c.from, dst.data(), dstStep, c.to), pkOk);
        for (int channel = 0; channel < 4; channel++) {
            std::vector<uint8_t> plane(static_cast<size_t>(c.from.width) * c.from.height);
            for (int y = 0; y < c.from.height; y++)
                for (int x = 0; x < c.from.width; x++)
                    plane[static_cast<size_t>(y) * c.from.width + x] =
                        src[static_cast<size_t>(y) * srcStep + 4 * x + channel];
            const std::vector<uint8_t> expected = PlaneResize(plane, c.from, c.to);
            for (int y = 0; y < c.to.height; y++)
                for (int x = 0; x < c.to.width; x++)
                    ASSERT_EQ(dst[static_cast<size_t>(y) * dstStep + 4 * x + channel],
                              expected[static_cast<size_t>(y) * c.to.width + x])
                        << channel << " " << x << "," << y;
            // The row padding is not written.
            for (int y = 0; y < c.to.height; y++)
                ASSERT_EQ(dst[static_cast<size_t>(y) * dstStep + dstStep - 1], 0xEE);
        }
    }
}

TEST(PkFrame, FillTriangleAndAverage) {
    std::vector<uint8_t> image(3 * 20, 0);
    ASSERT_EQ(pkSetC4(0x11223344u, image.data(), 20, pkSize{4, 3}), pkOk);
    for (int y = 0; y < 3; y++) {
        for (int x = 0; x < 4; x++) {
            uint32_t v = 0;
            memcpy(&v, image.data() + y * 20 + 4 * x, 4);
            EXPECT_EQ(v, 0x11223344u);
        }
        for (int k = 16; k < 20; k++)
            EXPECT_EQ(image[static_cast<size_t>(y) * 20 + k], 0);
    }

    const int w = 5, h = 4;
    std::vector<uint8_t> src(w * h);
    for (int i = 0; i < w * h; i++)
        src[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 13);
    for (int centre : {128, 256, 64}) {
        std::vector<uint8_t> dst(w * h);
        ASSERT_EQ(pkDeinterlaceTriangle(src.data(), w, dst.data(), w, pkSize{w, h}, centre), pkOk);
        const int side = (256 - centre) / 2;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const int above = src[static_cast<size_t>((y > 0 ? y - 1 : y) * w + x)];
                const int below = src[static_cast<size_t>((y + 1 < h ? y + 1 : y) * w + x)];
                const int row = src[static_cast<size_t>(y * w + x)];
                EXPECT_EQ(dst[static_cast<size_t>(y * w + x)],
                          (above * side + row * (256 - 2 * side) + below * side + 128) >> 8);
            }
    }
    const uint8_t a[3] = {0, 255, 10}, b[3] = {1, 255, 13};
    uint8_t mean[3] = {};
    ASSERT_EQ(pkAverage(a, b, mean, 3), pkOk);
    EXPECT_EQ(mean[0], 1);
    EXPECT_EQ(mean[1], 255);
    EXPECT_EQ(mean[2], 12);

    // Refusals write nothing.
    std::vector<uint8_t> untouched(16, 7);
    EXPECT_EQ(pkSetC4(0, untouched.data(), 8, pkSize{4, 2}), pkErrStride);
    EXPECT_EQ(pkSetC4(0, nullptr, 16, pkSize{4, 1}), pkErrNull);
    EXPECT_EQ(pkDeinterlaceTriangle(src.data(), w, untouched.data(), w, pkSize{w, 0}, 128), pkErrSize);
    EXPECT_EQ(pkResizeLanczosC4(src.data(), 4, pkSize{2, 2}, untouched.data(), 16, pkSize{4, 1}),
              pkErrStride);
    for (uint8_t v : untouched)
        EXPECT_EQ(v, 7);
}
