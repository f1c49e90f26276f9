#include "KivcoreVideoUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

using Orvelle::Kiv::KivcoreVideoUtil;

namespace {

// Bytes between two guard bands, so a write past either end is seen.
class Buffer {
public:
    static constexpr size_t kGuard = 64;

    explicit Buffer(size_t size, uint8_t fill = 0xCD) : bytes(size + 2 * kGuard, fill), length(size) {
        std::fill_n(bytes.begin(), kGuard, 0xA7);
        std::fill_n(bytes.end() - kGuard, kGuard, 0xA7);
    }
    uint8_t* data() { return bytes.data() + kGuard; }
    uint8_t& operator[](size_t i) { return bytes[kGuard + i]; }
    std::vector<uint8_t> Contents() const {
        return std::vector<uint8_t>(bytes.begin() + kGuard, bytes.begin() + kGuard + length);
    }
    std::vector<uint8_t> Bytes(size_t from, size_t count) const {
        return std::vector<uint8_t>(bytes.begin() + kGuard + from, bytes.begin() + kGuard + from + count);
    }
    bool GuardsIntact() const {
        return std::all_of(bytes.begin(), bytes.begin() + kGuard, [](uint8_t b) { return b == 0xA7; }) &&
               std::all_of(bytes.end() - kGuard, bytes.end(), [](uint8_t b) { return b == 0xA7; });
    }
    bool Untouched() const { return GuardsIntact() && Contents() == std::vector<uint8_t>(length, 0xCD); }
    void Randomise(uint32_t seed) {
        std::mt19937 random(seed);
        for (size_t i = 0; i < length; ++i)
            (*this)[i] = static_cast<uint8_t>(random());
    }

private:
    std::vector<uint8_t> bytes;
    size_t length;
};

std::vector<int> Ints(const std::vector<uint8_t>& bytes) {
    return std::vector<int>(bytes.begin(), bytes.end());
}

TEST(KivcoreVideoUtilTest, PackedConversionsUseTheirByteOrders) {
    // One red and one grey pair of '2vuy': red is Cb 90, Y 81, Cr 240.
    Buffer src(8), rgb(16 + 4);
    const uint8_t pairs[8] = {90, 81, 240, 81, 128, 126, 128, 235};
    std::memcpy(src.data(), pairs, 8);
    // The trailing integers are not read: any values do.
    EXPECT_EQ(KivcoreVideoUtil::Convert2VUYToRGB32(src.data(), 8, 4, 1, rgb.data(), 20, -7, 123456), 0);
    EXPECT_EQ(Ints(rgb.Contents()), (std::vector<int>{0,   0,   254, 255, 0,   0,   254,  255,  128,  128,
                                                      128, 255, 255, 255, 255, 255, 0xCD, 0xCD, 0xCD, 0xCD}));

    // Back from B, G, R, A: the alpha bytes do not matter.
    Buffer bgra(16), uyvy(8), yuy2(8);
    const uint8_t pixels[16] = {0, 0, 255, 0, 0, 0, 255, 99, 255, 255, 255, 1, 255, 255, 255, 255};
    std::memcpy(bgra.data(), pixels, 16);
    EXPECT_EQ(KivcoreVideoUtil::ConvertRGB32To2VUY(bgra.data(), 16, 4, 1, uyvy.data(), 8), 0);
    EXPECT_EQ(KivcoreVideoUtil::ConvertRGB32ToYUY2(bgra.data(), 16, 4, 1, yuy2.data(), 8), 0);
    EXPECT_EQ(Ints(uyvy.Contents()), (std::vector<int>{90, 82, 240, 82, 128, 235, 128, 235}));
    EXPECT_EQ(Ints(yuy2.Contents()), (std::vector<int>{82, 90, 82, 240, 235, 128, 235, 128}));
    EXPECT_TRUE(rgb.GuardsIntact() && uyvy.GuardsIntact() && yuy2.GuardsIntact());
}

TEST(KivcoreVideoUtilTest, SourceAlphaDoesNotChangeTheConversion) {
    const int width = 38, height = 5, rowBytes = width * 4 + 12;
    Buffer a(rowBytes * height), b(rowBytes * height);
    a.Randomise(11);
    for (size_t i = 0; i < size_t(rowBytes * height); ++i)
        b[i] = i % 4 == 3 ? uint8_t(i * 31) : a[i];
    for (auto convert : {KivcoreVideoUtil::ConvertRGB32To2VUY, KivcoreVideoUtil::ConvertRGB32ToYUY2}) {
        Buffer outA(width * 2 * height), outB(width * 2 * height);
        EXPECT_EQ(convert(a.data(), rowBytes, width, height, outA.data(), width * 2, 0, 0), 0);
        EXPECT_EQ(convert(b.data(), rowBytes, width, height, outB.data(), width * 2, 0, 0), 0);
        EXPECT_EQ(outA.Contents(), outB.Contents());
    }
}

TEST(KivcoreVideoUtilTest, SwappingTwiceGivesBackTheInput) {
    const int width = 50, height = 7, rowBytes = 104;
    Buffer src(rowBytes * height), once(rowBytes * height), twice(rowBytes * height);
    src.Randomise(2);
    EXPECT_EQ(KivcoreVideoUtil::Convert2VUYToYUY2(src.data(), rowBytes, width, height, once.data(), rowBytes),
              0);
    EXPECT_EQ(
        KivcoreVideoUtil::Convert2VUYToYUY2(once.data(), rowBytes, width, height, twice.data(), rowBytes), 0);
    EXPECT_EQ(once[0], src[1]);
    EXPECT_EQ(once[1], src[0]);
    for (int y = 0; y < height; ++y) {
        EXPECT_EQ(twice.Bytes(y * rowBytes, width * 2), src.Bytes(y * rowBytes, width * 2));
        EXPECT_EQ(twice.Bytes(y * rowBytes + width * 2, 4), std::vector<uint8_t>(4, 0xCD)); // row padding
    }
}

// A 6 x 5 YV12 frame with a row size of 8: Y 8 x 5, then V and U of 4 x 2 each.
struct Frame420 {
    static constexpr int kWidth = 6, kHeight = 5, kRowBytes = 8;
    static constexpr int kYSize = kRowBytes * kHeight, kChromaSize = (kRowBytes / 2) * (kHeight / 2);
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kYSize + 2 * kChromaSize);

    explicit Frame420(uint32_t seed) {
        std::mt19937 random(seed);
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(random());
    }
    uint8_t Y(int x, int y) const { return bytes[y * kRowBytes + x]; }
    uint8_t Second(int x, int y) const { return bytes[kYSize + y * (kRowBytes / 2) + x]; }
    uint8_t Last(int x, int y) const { return bytes[kYSize + kChromaSize + y * (kRowBytes / 2) + x]; }
    // The same picture with its two chroma planes exchanged.
    std::vector<uint8_t> Exchanged() const {
        std::vector<uint8_t> other = bytes;
        std::copy(bytes.begin() + kYSize, bytes.begin() + kYSize + kChromaSize,
                  other.begin() + kYSize + kChromaSize);
        std::copy(bytes.begin() + kYSize + kChromaSize, bytes.end(), other.begin() + kYSize);
        return other;
    }
};

TEST(KivcoreVideoUtilTest, YV12AndI420ToNV12) {
    const Frame420 frame(5);
    const int dstRowBytes = 10;
    // The CbCr plane starts height (5) rows after the Y plane and has 2 rows.
    Buffer yv12(dstRowBytes * 7), i420(dstRowBytes * 7);
    EXPECT_EQ(KivcoreVideoUtil::ConvertYV12ToNV12(frame.bytes.data(), Frame420::kRowBytes, yv12.data(),
                                                  dstRowBytes, Frame420::kWidth, Frame420::kHeight),
              0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < Frame420::kWidth; ++x)
            EXPECT_EQ(yv12[y * dstRowBytes + x], frame.Y(x, y));
    EXPECT_EQ(yv12.Bytes(4 * dstRowBytes, dstRowBytes),
              std::vector<uint8_t>(dstRowBytes, 0xCD)); // odd last row
    for (int y = 0; y < 2; ++y)
        for (int k = 0; k < 3; ++k) {
            // YV12: V (Cr) follows Y, U (Cb) is last; NV12 puts Cb first.
            EXPECT_EQ(yv12[(5 + y) * dstRowBytes + 2 * k], frame.Last(k, y));
            EXPECT_EQ(yv12[(5 + y) * dstRowBytes + 2 * k + 1], frame.Second(k, y));
        }

    const std::vector<uint8_t> exchanged = frame.Exchanged();
    EXPECT_EQ(KivcoreVideoUtil::ConvertI420ToNV12(exchanged.data(), Frame420::kRowBytes, i420.data(),
                                                  dstRowBytes, Frame420::kWidth, Frame420::kHeight),
              0);
    EXPECT_EQ(i420.Contents(), yv12.Contents());
    EXPECT_TRUE(yv12.GuardsIntact() && i420.GuardsIntact());
}

TEST(KivcoreVideoUtilTest, YV12ToRGB32TakesVFirstAndWritesRGBA) {
    // 4 x 2, row size 4: Y plane, V (Cr 240) then U (Cb 90): red.
    const uint8_t frame[8 + 2 + 2] = {81, 81, 81, 81, 81, 81, 81, 81, 240, 128, 90, 128};
    Buffer rgba(4 * 4 * 2);
    EXPECT_EQ(KivcoreVideoUtil::ConvertYV12ToRGB32(frame, 4, rgba.data(), 16, 4, 2), 0);
    for (int p = 0; p < 8; ++p) {
        const bool left = p % 4 < 2;
        EXPECT_EQ(Ints(rgba.Bytes(p * 4, 4)),
                  left ? (std::vector<int>{254, 0, 0, 255}) : (std::vector<int>{76, 76, 76, 255}))
            << "pixel " << p;
    }
}

TEST(KivcoreVideoUtilTest, YV16ToPacked) {
    // 4 x 2, row size 4: Y plane, V plane (2 x 2), U plane (2 x 2).
    const uint8_t frame[8 + 4 + 4] = {1, 2, 3, 4, 5, 6, 7, 8, 50, 51, 52, 53, 90, 91, 92, 93};
    Buffer yuyv(16), uyvy(16);
    EXPECT_EQ(KivcoreVideoUtil::ConvertYV16ToYUYV(frame, 4, yuyv.data(), 8, 4, 2), 0);
    EXPECT_EQ(KivcoreVideoUtil::ConvertYV16ToUYVY(frame, 4, uyvy.data(), 8, 4, 2), 0);
    EXPECT_EQ(Ints(yuyv.Contents()),
              (std::vector<int>{1, 90, 2, 50, 3, 91, 4, 51, 5, 92, 6, 52, 7, 93, 8, 53}));
    EXPECT_EQ(Ints(uyvy.Contents()),
              (std::vector<int>{90, 1, 50, 2, 91, 3, 51, 4, 92, 5, 52, 6, 93, 7, 53, 8}));
}

TEST(KivcoreVideoUtilTest, CopiesTakeTheirRowLengths) {
    struct Case {
        const char* what;
        int (*copy)(const void*, int, int, int, void*, int);
        int width, copiedBytes;
    };
    const Case cases[] = {
        {"RGB32", KivcoreVideoUtil::FastCopyRGB32, 5, 20},
        {"YUV, odd width", KivcoreVideoUtil::FastCopyYUV, 7, 12},
        {"YUV, even width", KivcoreVideoUtil::FastCopyYUV, 8, 16},
        {"bytes", KivcoreVideoUtil::FastCopyWithStride, 13, 13},
    };
    for (const Case& c : cases) {
        const int height = 3, srcRowBytes = 24, dstRowBytes = 28;
        Buffer src(srcRowBytes * height), dst(dstRowBytes * height);
        src.Randomise(c.width);
        EXPECT_EQ(c.copy(src.data(), c.width, height, srcRowBytes, dst.data(), dstRowBytes), 0);
        for (int y = 0; y < height; ++y) {
            EXPECT_EQ(dst.Bytes(y * dstRowBytes, c.copiedBytes), src.Bytes(y * srcRowBytes, c.copiedBytes))
                << c.what;
            EXPECT_EQ(dst.Bytes(y * dstRowBytes + c.copiedBytes, dstRowBytes - c.copiedBytes),
                      std::vector<uint8_t>(dstRowBytes - c.copiedBytes, 0xCD))
                << c.what;
        }
        EXPECT_TRUE(dst.GuardsIntact());
    }

    Buffer src(40), dst(40);
    src.Randomise(1);
    EXPECT_EQ(KivcoreVideoUtil::FastCopy(src.data(), dst.data(), 33), 0);
    EXPECT_EQ(dst.Bytes(0, 33), src.Bytes(0, 33));
    EXPECT_EQ(dst[33], 0xCD);
    EXPECT_EQ(KivcoreVideoUtil::FastMemZero(dst.data() + 1, 30), 0);
    EXPECT_EQ(dst[0], src[0]);
    EXPECT_EQ(dst.Bytes(1, 30), std::vector<uint8_t>(30, 0));
    EXPECT_EQ(dst[31], src[31]);
    EXPECT_TRUE(dst.GuardsIntact());
}

TEST(KivcoreVideoUtilTest, MemSet16) {
    Buffer dst(21);
    EXPECT_EQ(KivcoreVideoUtil::FastMemSet16(dst.data() + 1, int16_t(0x1080), 10), 0);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(dst[1 + 2 * i], 0x80);
        EXPECT_EQ(dst[2 + 2 * i], 0x10);
    }
    EXPECT_EQ(dst[0], 0xCD);
    EXPECT_TRUE(dst.GuardsIntact());

    Buffer untouched(8);
    EXPECT_EQ(KivcoreVideoUtil::FastMemSet16(untouched.data(), 7, 0), 1);
    EXPECT_EQ(KivcoreVideoUtil::FastMemSet16(untouched.data(), 7, -3), 1);
    EXPECT_EQ(KivcoreVideoUtil::FastMemSet16(nullptr, 7, 4), 1);
    EXPECT_TRUE(untouched.Untouched());
}

TEST(KivcoreVideoUtilTest, FillAlphaKeepsTheColourBytes) {
    const int width = 19, height = 4, rowBytes = 80;
    Buffer image(rowBytes * height);
    image.Randomise(8);
    const std::vector<uint8_t> before = image.Contents();
    EXPECT_EQ(KivcoreVideoUtil::FastRGB32FillAlpha(image.data(), width, height, rowBytes), 0);
    for (int i = 0; i < rowBytes * height; ++i) {
        const bool alpha = i % rowBytes < width * 4 && i % 4 == 3;
        EXPECT_EQ(image[i], alpha ? 255 : before[i]) << i;
    }
    EXPECT_TRUE(image.GuardsIntact());
}

TEST(KivcoreVideoUtilTest, FlipSwapsTheRowsOfATwoRowImage) {
    const uint8_t src[2 * 8] = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18};
    Buffer dst(16, 0xEE);
    EXPECT_EQ(KivcoreVideoUtil::FastFlipHorizontalRGB32(src, 2, 2, 8, dst.data(), 8), 0);
    // Pixels stay in place within a row; the destination's fourth bytes are not written.
    EXPECT_EQ(Ints(dst.Contents()),
              (std::vector<int>{11, 12, 13, 0xEE, 15, 16, 17, 0xEE, 1, 2, 3, 0xEE, 5, 6, 7, 0xEE}));
    EXPECT_TRUE(dst.GuardsIntact());
}

TEST(KivcoreVideoUtilTest, ScalingUsesTheGivenFactors) {
    const uint8_t row[2] = {0, 255};
    Buffer doubled(4);
    EXPECT_EQ(KivcoreVideoUtil::FastScalePlanarLinear(row, 2, 1, 2, doubled.data(), 4, 1, 4, 2.0, 1.0), 0);
    EXPECT_EQ(Ints(doubled.Contents()), (std::vector<int>{0, 64, 191, 255}));

    // Factors of 1 into a larger destination: only what lies over the source is written.
    Buffer src(3 * 4 * 2), dst(6 * 4 * 4);
    src.Randomise(3);
    EXPECT_EQ(KivcoreVideoUtil::FastScaleRGB32Linear(src.data(), 3, 2, 12, dst.data(), 6, 4, 24, 1.0, 1.0),
              0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 24; ++x) {
            const bool written = y < 2 && x < 12 && x % 4 != 3;
            EXPECT_EQ(dst[y * 24 + x], written ? src[y * 12 + x] : 0xCD) << x << "," << y;
        }

    // destination / source fills the destination; the fourth bytes stay as they were.
    Buffer flat(8 * 4 * 8, 90), filled(13 * 4 * 11);
    EXPECT_EQ(KivcoreVideoUtil::FastScaleRGB32Linear(flat.data(), 8, 8, 32, filled.data(), 13, 11, 52,
                                                     13.0 / 8, 11.0 / 8),
              0);
    for (int i = 0; i < 13 * 4 * 11; ++i)
        EXPECT_EQ(filled[i], i % 4 == 3 ? 0xCD : 90) << i;
    EXPECT_TRUE(dst.GuardsIntact() && filled.GuardsIntact());
}

TEST(KivcoreVideoUtilTest, AlignedMemory) {
    void* p = KivcoreVideoUtil::Ipp_Malloc(1000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
    std::memset(p, 0, 1000);
    KivcoreVideoUtil::Ipp_Free(p);
    EXPECT_EQ(KivcoreVideoUtil::Ipp_Malloc(0), nullptr);
    KivcoreVideoUtil::Ipp_Free(nullptr);
}

// Bad arguments: the documented answer, and the destination exactly as it was.
TEST(KivcoreVideoUtilTest, BadArgumentsWriteNothing) {
    Buffer src(4096);
    src.Randomise(4);
    const uint8_t* s = src.data();
    struct Shape {
        const char* what;
        bool nullSource, nullDestination;
        int width, height, srcRowBytes, dstRowBytes;
    };
    const Shape shapes[] = {
        {"null source", true, false, 8, 4, 64, 64},
        {"null destination", false, true, 8, 4, 64, 64},
        {"zero width", false, false, 0, 4, 64, 64},
        {"zero height", false, false, 8, 0, 64, 64},
        {"negative width", false, false, -8, 4, 64, 64},
        {"negative height", false, false, 8, -4, 64, 64},
        {"source rows too short", false, false, 8, 4, 3, 64},
        {"destination rows too short", false, false, 8, 4, 64, 3},
        {"negative row size", false, false, 8, 4, -64, 64},
        {"huge width", false, false, 0x7FFFFFFF, 4, 64, 64},
    };
    using Packed = int (*)(const void*, int, int, int, void*, int, int, int);
    using Planar = int (*)(const void*, int, void*, int, int, int);
    using Copy = int (*)(const void*, int, int, int, void*, int);
    const Packed packed[] = {KivcoreVideoUtil::Convert2VUYToRGB32, KivcoreVideoUtil::ConvertRGB32To2VUY,
                             KivcoreVideoUtil::ConvertRGB32ToYUY2, KivcoreVideoUtil::Convert2VUYToYUY2};
    const Planar planar[] = {KivcoreVideoUtil::ConvertYV12ToNV12, KivcoreVideoUtil::ConvertI420ToNV12,
                             KivcoreVideoUtil::ConvertYV12ToRGB32, KivcoreVideoUtil::ConvertYV16ToYUYV,
                             KivcoreVideoUtil::ConvertYV16ToUYVY};
    const Copy copies[] = {KivcoreVideoUtil::FastCopyRGB32, KivcoreVideoUtil::FastCopyYUV,
                           KivcoreVideoUtil::FastCopyWithStride};
    for (const Shape& c : shapes) {
        const void* in = c.nullSource ? nullptr : s;
        Buffer dst(4096);
        void* out = c.nullDestination ? nullptr : dst.data();
        for (Packed f : packed)
            EXPECT_EQ(f(in, c.srcRowBytes, c.width, c.height, out, c.dstRowBytes, 0, 0), 0);
        for (Planar f : planar)
            EXPECT_EQ(f(in, c.srcRowBytes, out, c.dstRowBytes, c.width, c.height), 0);
        for (Copy f : copies)
            EXPECT_EQ(f(in, c.width, c.height, c.srcRowBytes, out, c.dstRowBytes), 0);
        EXPECT_EQ(KivcoreVideoUtil::FastScalePlanarLinear(in, c.width, c.height, c.srcRowBytes, out, c.width,
                                                          c.height, c.dstRowBytes, 1.0, 1.0),
                  0);
        EXPECT_EQ(KivcoreVideoUtil::FastScaleRGB32Linear(in, c.width, c.height, c.srcRowBytes, out, c.width,
                                                         c.height, c.dstRowBytes, 1.0, 1.0),
                  0);
        // The flip reads the destination's fourth bytes; its refusals answer 1.
        EXPECT_EQ(KivcoreVideoUtil::FastFlipHorizontalRGB32(in, c.width, c.height, c.srcRowBytes, out,
                                                            c.dstRowBytes),
                  1)
            << c.what;
        EXPECT_TRUE(dst.Untouched()) << c.what;

        Buffer image(4096);
        if (!c.nullDestination) {
            const bool fits = c.width > 0 && c.height > 0 && int64_t(c.width) * 4 <= c.dstRowBytes;
            EXPECT_EQ(KivcoreVideoUtil::FastRGB32FillAlpha(image.data(), c.width, c.height, c.dstRowBytes),
                      fits ? 0 : 1)
                << c.what;
            EXPECT_EQ(image.Untouched(), !fits) << c.what;
        }
    }
    Buffer dst(64);
    EXPECT_EQ(KivcoreVideoUtil::FastCopy(nullptr, dst.data(), 10), 0);
    EXPECT_EQ(KivcoreVideoUtil::FastCopy(s, nullptr, 10), 0);
    EXPECT_EQ(KivcoreVideoUtil::FastCopy(s, dst.data(), -10), 0);
    EXPECT_EQ(KivcoreVideoUtil::FastMemZero(nullptr, 10), 0);
    EXPECT_EQ(KivcoreVideoUtil::FastMemZero(dst.data(), -1), 0);
    EXPECT_EQ(KivcoreVideoUtil::FastRGB32FillAlpha(nullptr, 4, 4, 16), 1);
    // Scale factors that are not positive numbers.
    EXPECT_EQ(KivcoreVideoUtil::FastScalePlanarLinear(s, 8, 8, 8, dst.data(), 8, 8, 8, 0.0, 1.0), 0);
    EXPECT_EQ(KivcoreVideoUtil::FastScaleRGB32Linear(s, 4, 4, 16, dst.data(), 4, 4, 16, 1.0, -1.0), 0);
    EXPECT_TRUE(dst.Untouched());
}

} // namespace
