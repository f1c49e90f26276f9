// The engine's picture kernels against references written out here, libswscale
// where it computes the same thing, and guard bytes around every buffer.
#include "ipp/pkCpu.h"
#include "ipp/pkLanczos.h"
#include "moColourSpace.h"
#include "moMediaRecord.h"
#include "moYCbCrMatrix.h"
#include "roImageOperations.h"
#include "zRect.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

// Rows of a picture with guard bands before and after; the data starts 64-byte aligned.
class GuardedPicture {
public:
    static constexpr size_t kGuard = 64;
    static constexpr uint8_t kGuardByte = 0xA7;

    GuardedPicture(int rowBytes, int rows, uint8_t fill = 0x5C)
        : m_rowBytes(rowBytes), m_size(static_cast<size_t>(rowBytes) * rows) {
        m_block = static_cast<uint8_t*>(std::aligned_alloc(64, (m_size + 2 * kGuard + 63) / 64 * 64));
        std::fill_n(m_block, kGuard, kGuardByte);
        std::fill_n(m_block + kGuard, m_size, fill);
        std::fill_n(m_block + kGuard + m_size, kGuard, kGuardByte);
    }
    ~GuardedPicture() { std::free(m_block); }
    GuardedPicture(const GuardedPicture&) = delete;
    GuardedPicture& operator=(const GuardedPicture&) = delete;

    uint8_t* data() { return m_block + kGuard; }
    uint8_t* row(int r) { return data() + static_cast<size_t>(m_rowBytes) * r; }
    int rowBytes() const { return m_rowBytes; }
    std::vector<uint8_t> bytes() const { return {m_block + kGuard, m_block + kGuard + m_size}; }
    void Randomise(uint32_t seed) {
        std::mt19937 random(seed);
        for (size_t i = 0; i < m_size; ++i)
            m_block[kGuard + i] = static_cast<uint8_t>(random());
    }
    bool GuardsIntact() const {
        for (size_t i = 0; i < kGuard; ++i)
            if (m_block[i] != kGuardByte || m_block[kGuard + m_size + i] != kGuardByte) return false;
        return true;
    }

private:
    uint8_t* m_block;
    int m_rowBytes;
    size_t m_size;
};

std::unique_ptr<roImageOperations> MakeMac() {
    return std::make_unique<roImageOperations_mac>();
}
std::unique_ptr<roImageOperations> MakeVector() {
    return std::make_unique<roImageOperations_sse2>();
}

moMediaRecord Format(unsigned int colour, int width, int height, int rowBytes) {
    moMediaRecord f(static_cast<int>(kMoVideo));
    f.SetInt32(kMoWidth, width);
    f.SetInt32(kMoHeight, height);
    f.SetInt32(kMoColourSpace, static_cast<int>(colour));
    f.SetInt32(kMoBytesPerRow, rowBytes);
    return f;
}

// BT.601 video range to B, G, R in 64-bit arithmetic (the converter's formula).
void Reference2vuyToBGRA(int y, int cb, int cr, uint8_t out[4]) {
    auto q = [](double c) { return static_cast<int64_t>(std::llround(c * 65536.0)); };
    auto clamp = [](int64_t v) {
        return static_cast<uint8_t>(std::min<int64_t>(255, std::max<int64_t>(0, v)));
    };
    const int64_t yy = q(1.164) * (y - 16), u = cb - 128, v = cr - 128;
    out[2] = clamp((yy + q(1.596) * v + 32768) >> 16);
    out[1] = clamp((yy - q(0.813) * v - q(0.392) * u + 32768) >> 16);
    out[0] = clamp((yy + q(2.017) * u + 32768) >> 16);
    out[3] = 255;
}

TEST(TiskImageOperations, FactoryPicksTheVectorClassOnThisProcessor) {
    std::unique_ptr<roImageOperations> ops(roImageOperations::Factory());
    ASSERT_NE(dynamic_cast<roImageOperations_sse2*>(ops.get()), nullptr);
    EXPECT_TRUE(ops->IsVectorAccelerated());
    EXPECT_FALSE(MakeMac()->IsVectorAccelerated());
}

TEST(TiskImageOperations, PlanesSplitAndJoinLikeLibswscale) {
    // Odd widths: a lone last pixel is neither read nor written.
    for (int w : {2, 31, 64, 130}) {
        for (auto make : {MakeMac, MakeVector}) {
            const int h = 5;
            GuardedPicture src(2 * w + 12, h), y(w + 5, h, 0), cr(w / 2 + 3, h, 0), cb(w / 2 + 7, h, 0);
            src.Randomise(static_cast<uint32_t>(w));
            auto ops = make();
            ASSERT_EQ(ops->ConvertYUV422ToPlanar(src.data(), w, h, src.rowBytes(), y.data(), cr.data(),
                                                 cb.data(), y.rowBytes(), cr.rowBytes(), cb.rowBytes()),
                      0);
            EXPECT_TRUE(y.GuardsIntact() && cr.GuardsIntact() && cb.GuardsIntact());

            // libswscale's UYVY to planar 4:2:2 moves the same bytes.
            const int even = w & ~1;
            std::vector<uint8_t> sy(static_cast<size_t>(even) * h), su(even / 2 * h), sv(even / 2 * h);
            SwsContext* sws = sws_getContext(even, h, AV_PIX_FMT_UYVY422, even, h, AV_PIX_FMT_YUV422P,
                                             SWS_POINT | SWS_BITEXACT, nullptr, nullptr, nullptr);
            ASSERT_NE(sws, nullptr);
            const uint8_t* in[1] = {src.data()};
            const int inStride[1] = {src.rowBytes()};
            uint8_t* out[3] = {sy.data(), su.data(), sv.data()};
            const int outStride[3] = {even, even / 2, even / 2};
            sws_scale(sws, in, inStride, 0, h, out, outStride);
            sws_freeContext(sws);
            for (int r = 0; r < h; ++r)
                for (int x = 0; x < even; ++x) {
                    ASSERT_EQ(y.row(r)[x], sy[r * even + x]) << w << " row " << r << " x " << x;
                    if (x < even / 2) {
                        ASSERT_EQ(cb.row(r)[x], su[r * even / 2 + x]);
                        ASSERT_EQ(cr.row(r)[x], sv[r * even / 2 + x]);
                    }
                }
            if (w & 1) {
                EXPECT_EQ(y.row(0)[w - 1], 0);
            }

            GuardedPicture back(2 * w + 8, h, 0);
            ASSERT_EQ(ops->ConvertPlanarToYUV422(y.data(), cr.data(), cb.data(), y.rowBytes(), cr.rowBytes(),
                                                 cb.rowBytes(), back.data(), w, h, back.rowBytes()),
                      0);
            EXPECT_TRUE(back.GuardsIntact());
            for (int r = 0; r < h; ++r) {
                EXPECT_TRUE(std::equal(back.row(r), back.row(r) + 2 * even, src.row(r))) << w << " row " << r;
                EXPECT_EQ(back.row(r)[2 * even], 0) << "bytes past the pairs stay untouched";
            }
        }
    }
    EXPECT_EQ(MakeVector()->ConvertYUV422ToPlanar(nullptr, 2, 1, 4, nullptr, nullptr, nullptr, 2, 1, 1), -22);
}

TEST(TiskImageOperations, ScaleFormatConvertsThroughTheScaler) {
    const int w = 64, h = 8;
    const int yuvRow = 2 * w + 64, rgbRow = 4 * w + 32;
    GuardedPicture src(yuvRow, h);
    src.Randomise(7);
    for (auto make : {MakeMac, MakeVector}) {
        GuardedPicture out(rgbRow, h, 0);
        auto ops = make();
        ASSERT_EQ(ops->ScaleFormat(src.data(), Format(moColourSpace::k2vuy, w, h, yuvRow), out.data(),
                                   Format(moColourSpace::krgb_, w, h, rgbRow)),
                  0);
        EXPECT_TRUE(out.GuardsIntact());
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x) {
                const uint8_t* pair = src.row(r) + 4 * (x / 2);
                uint8_t want[4];
                Reference2vuyToBGRA(pair[x % 2 ? 3 : 1], pair[0], pair[2], want);
                ASSERT_TRUE(std::equal(want, want + 4, out.row(r) + 4 * x)) << "row " << r << " x " << x;
            }
        // Back to '2vuy' at equal size goes through the planes unchanged.
        GuardedPicture yuv(yuvRow, h, 0), direct(yuvRow, h, 0);
        ASSERT_EQ(ops->ScaleFormat(out.data(), Format(moColourSpace::krgb_, w, h, rgbRow), yuv.data(),
                                   Format(moColourSpace::k2vuy, w, h, yuvRow)),
                  0);
        ops->ConvertRGB32ToYUV422(out.data(), w, h, rgbRow, direct.data(), yuvRow);
        EXPECT_EQ(yuv.bytes(), direct.bytes());
        EXPECT_TRUE(yuv.GuardsIntact());
        EXPECT_EQ(ops->ScaleFormat(nullptr, Format(moColourSpace::k2vuy, w, h, yuvRow), out.data(),
                                   Format(moColourSpace::krgb_, w, h, rgbRow)),
                  -22);
        EXPECT_EQ(ops->ScaleFormat(src.data(), Format(moColourSpace::k2vuy, -4, h, yuvRow), out.data(),
                                   Format(moColourSpace::krgb_, w, h, rgbRow)),
                  -22);
        EXPECT_EQ(ops->ScaleFormat(src.data(), Format(moColourSpace::kyuvs, w, h, yuvRow), out.data(),
                                   Format(moColourSpace::krgb_, w, h, rgbRow)),
                  -2039);
    }
    EXPECT_EQ(roImageOperations().ScaleFormat(src.data(), Format(moColourSpace::k2vuy, w, h, yuvRow), nullptr,
                                              Format(moColourSpace::k2vuy, w, h, yuvRow)),
              -28);
}

// Pictures are coded with the Y'CbCr side's matrix: BT.709 when its format names
// it or it is HD, else BT.601. 75% magenta is Y 63, Cb 193, Cr 204 in 709 and
// Y 84, Cb 184, Cr 198 in 601.
TEST(TiskImageOperations, ScaleFormatUsesTheMatrixOfTheYCbCrSide) {
    struct Case {
        const char* what;
        int h;
        unsigned tag;
        int y, cb, cr;
    };
    const Case cases[] = {{"HD", 720, 0, 63, 193, 204},
                          {"named 709", 8, moYCbCrMatrix::k709, 63, 193, 204},
                          {"SD", 8, 0, 84, 184, 198},
                          {"named 601", 720, moYCbCrMatrix::k601, 84, 184, 198}};
    const int w = 16;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto ops = MakeVector();
        moMediaRecord rgb = Format(moColourSpace::krgb_, w, c.h, 4 * w);
        moMediaRecord yuv = Format(moColourSpace::k2vuy, w, c.h, 2 * w);
        if (c.tag != 0) yuv.SetInt32(kMoYCbCrMatrix, static_cast<int>(c.tag));
        std::vector<uint8_t> magenta(static_cast<size_t>(4) * w * c.h),
            coded(static_cast<size_t>(2) * w * c.h), back(magenta.size());
        for (size_t i = 0; i < magenta.size(); i += 4)
            magenta[i] = 191, magenta[i + 1] = 0, magenta[i + 2] = 191, magenta[i + 3] = 255;
        ASSERT_EQ(ops->ScaleFormat(magenta.data(), rgb, coded.data(), yuv), 0);
        EXPECT_NEAR(coded[1], c.y, 1);
        EXPECT_NEAR(coded[0], c.cb, 1);
        EXPECT_NEAR(coded[2], c.cr, 1);
        ASSERT_EQ(ops->ScaleFormat(coded.data(), yuv, back.data(), rgb), 0);
        const size_t centre = (static_cast<size_t>(c.h / 2) * w + w / 2) * 4;
        EXPECT_NEAR(back[centre + 2], 191, 2);
        EXPECT_NEAR(back[centre + 1], 0, 2);
        EXPECT_NEAR(back[centre], 191, 2);
    }
}

// Four-channel pixels scaled channel by channel, each as a plane of its own through the
// Lanczos kernel: rows of 4 x dw bytes at the given step.
void ScaledByPlanes(const uint8_t* src, int w, int h, int step, uint8_t* dst, int dw, int dh, int dstStep) {
    int specSize = 0, bufferSize = 0;
    ASSERT_EQ(pkResizeLanczosGetSize({w, h}, {dw, dh}, &specSize, &bufferSize), pkOk);
    std::vector<uint8_t> spec(size_t(specSize) + 64), buffer(size_t(bufferSize) + 1);
    uint8_t* aligned = spec.data() + (64 - reinterpret_cast<uintptr_t>(spec.data()) % 64) % 64;
    ASSERT_EQ(pkResizeLanczosInit({w, h}, {dw, dh}, aligned, specSize), pkOk);
    std::vector<uint8_t> from(size_t(w) * h), to(size_t(dw) * dh);
    for (int c = 0; c < 4; ++c) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                from[size_t(y) * w + x] = src[size_t(y) * step + 4 * x + c];
        ASSERT_EQ(pkResizeLanczos(from.data(), w, to.data(), dw, aligned, buffer.data()), pkOk);
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x)
                dst[size_t(y) * dstStep + 4 * x + c] = to[size_t(y) * dw + x];
    }
}

// ScaleRGB4 gives each channel the bytes of its own plane scaled alone.
TEST(TiskImageOperations, ScaleRGB4ScalesEachChannelAsItsOwnPlane) {
    struct Case {
        int w, h, dw, dh;
    };
    const Case cases[] = {{61, 37, 40, 25}, {17, 9, 35, 20}, {33, 20, 33, 13}, {33, 20, 21, 20},
                          {15, 7, 15, 7},   {1, 1, 3, 2},    {96, 54, 64, 36}, {40, 3, 80, 9}};
    std::vector<pkLevel> levels = {pkDetectedLevel()};
    if (levels[0] != pkLevelBaseline) levels.push_back(pkLevelBaseline);
    for (pkLevel level : levels) {
        pkSetLevel(level);
        roImageOperations_sse2 ops;
        for (const Case& c : cases) {
            const int srcRow = 4 * c.w + 8, outRow = 4 * c.dw + 4;
            GuardedPicture src(srcRow, c.h), got(outRow, c.dh, 0), want(outRow, c.dh, 0);
            src.Randomise(static_cast<uint32_t>(c.w * 17 + c.dh));
            ScaledByPlanes(src.data(), c.w, c.h, srcRow, want.data(), c.dw, c.dh, outRow);
            ASSERT_EQ(ops.ScaleRGB4(src.data(), c.w, c.h, srcRow, got.data(), c.dw, c.dh, outRow), 0);
            EXPECT_EQ(got.bytes(), want.bytes())
                << c.w << "x" << c.h << " to " << c.dw << "x" << c.dh << " at level " << level;
            EXPECT_TRUE(got.GuardsIntact());
        }
    }
    pkSetLevel(pkDetectedLevel());
}

// Scaling '2vuy' into 'rgb ' gives the bytes of converting the whole picture and then
// scaling each channel as a plane, at odd sizes, either way, and with one axis kept.
TEST(TiskImageOperations, ScaleFormatToRGBMatchesConvertingThenScaling) {
    struct Case {
        int w, h, dw, dh;
    };
    const Case cases[] = {{61, 37, 40, 25}, {17, 9, 35, 20},  {33, 20, 33, 13}, {33, 20, 21, 20},
                          {15, 7, 15, 7},   {64, 32, 32, 16}, {10, 6, 20, 12},  {3, 1, 3, 5},
                          {2, 9, 1, 2},     {96, 54, 64, 36}};
    // Each instruction-set level the processor has, the baseline last.
    std::vector<pkLevel> levels = {pkDetectedLevel()};
    if (levels[0] != pkLevelBaseline) levels.push_back(pkLevelBaseline);
    // One object of each class through all the sizes, so that what it keeps between calls
    // must follow the sizes.
    for (pkLevel level : levels) {
        const std::unique_ptr<roImageOperations> objects[2] = {MakeMac(), MakeVector()};
        for (const Case& c : cases) {
            pkSetLevel(level);
            const int yuvRow = 2 * c.w + 6, rgbRow = 4 * c.w, outRow = 4 * c.dw + 12;
            GuardedPicture src(yuvRow, c.h);
            src.Randomise(static_cast<uint32_t>(c.w * 131 + c.h));
            for (const auto& ops : objects) {
                GuardedPicture rgb(rgbRow, c.h, 0), want(outRow, c.dh, 0), got(outRow, c.dh, 0);
                ops->ConvertYUV422ToRGB32(src.data(), c.w, c.h, yuvRow, rgb.data(), rgbRow);
                // A lone last column has no pair to convert with: it repeats the pixel before it.
                if (c.w % 2 != 0)
                    for (int r = 0; r < c.h; ++r)
                        std::copy_n(rgb.row(r) + 4 * (c.w - 2), 4, rgb.row(r) + 4 * (c.w - 1));
                ScaledByPlanes(rgb.data(), c.w, c.h, rgbRow, want.data(), c.dw, c.dh, outRow);
                ASSERT_EQ(ops->ScaleFormat(src.data(), Format(moColourSpace::k2vuy, c.w, c.h, yuvRow),
                                           got.data(), Format(moColourSpace::krgb_, c.dw, c.dh, outRow)),
                          0)
                    << c.w << "x" << c.h << " to " << c.dw << "x" << c.dh;
                EXPECT_EQ(got.bytes(), want.bytes())
                    << c.w << "x" << c.h << " to " << c.dw << "x" << c.dh << " at level " << level;
                EXPECT_TRUE(got.GuardsIntact());
                // A null destination lands in the output buffer.
                ASSERT_EQ(ops->ScaleFormat(src.data(), Format(moColourSpace::k2vuy, c.w, c.h, yuvRow),
                                           nullptr, Format(moColourSpace::krgb_, c.dw, c.dh, outRow)),
                          0);
                ASSERT_NE(ops->GetImageBuffer(), nullptr);
                const uint8_t* held = static_cast<const uint8_t*>(ops->GetImageBuffer());
                for (int r = 0; r < c.dh; ++r)
                    EXPECT_TRUE(std::equal(held + static_cast<size_t>(outRow) * r,
                                           held + static_cast<size_t>(outRow) * r + 4 * c.dw, want.row(r)))
                        << "row " << r;
                EXPECT_EQ(ops->ScaleFormat(src.data(), Format(moColourSpace::k2vuy, c.w, c.h, yuvRow),
                                           got.data(),
                                           Format(moColourSpace::krgb_, c.dw, c.dh, 4 * c.dw - 1)),
                          -22)
                    << "a destination stride shorter than a row";
            }
        }
    }
    pkSetLevel(pkDetectedLevel());
    GuardedPicture src(2 * 9, 4), out(4 * 5, 3, 0);
    src.Randomise(11);
    for (auto make : {MakeMac, MakeVector})
        EXPECT_EQ(make()->ScaleFormat(src.data(), Format(moColourSpace::k2vuy, 1, 4, 18), out.data(),
                                      Format(moColourSpace::krgb_, 5, 3, 20)),
                  -22)
            << "one column is not a whole pixel pair";
}

TEST(TiskImageOperations, ScaleRGB4ChecksItsArgumentsAndOwnsItsOutputBuffer) {
    roImageOperations_mac ops;
    GuardedPicture src(4 * 16, 16);
    src.Randomise(3);
    EXPECT_EQ(ops.ScaleRGB4(src.data(), 16, 16, 64, nullptr, 8, 0, 32), -22);
    EXPECT_EQ(ops.GetImageBuffer(), nullptr);
    EXPECT_EQ(ops.ScaleRGB4(nullptr, 16, 16, 64, nullptr, 8, 8, 32), -22);
    EXPECT_EQ(ops.ScaleRGB4(src.data(), 16, 16, 63, nullptr, 8, 8, 32), -22) << "a stride shorter than a row";

    // Equal sizes copy; a null destination lands in the output buffer.
    ASSERT_EQ(ops.ScaleRGB4(src.data(), 16, 16, 64, nullptr, 16, 16, 64), 0);
    ASSERT_NE(ops.GetImageBuffer(), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(ops.GetImageBuffer()),
                                   static_cast<uint8_t*>(ops.GetImageBuffer()) + 64 * 16),
              src.bytes());

    // A flat colour stays flat at any size, every channel on its own.
    GuardedPicture flat(4 * 40, 30);
    for (int i = 0; i < 40 * 30; ++i) {
        const uint8_t px[4] = {12, 200, 77, 255};
        std::copy(px, px + 4, flat.data() + 4 * i);
    }
    for (auto [dw, dh] : {std::pair{17, 9}, std::pair{80, 61}, std::pair{40, 15}}) {
        GuardedPicture out(4 * dw + 4, dh, 0);
        ASSERT_EQ(ops.ScaleRGB4(flat.data(), 40, 30, 160, out.data(), dw, dh, out.rowBytes()), 0);
        EXPECT_TRUE(out.GuardsIntact());
        for (int r = 0; r < dh; ++r)
            for (int x = 0; x < dw; ++x)
                ASSERT_EQ(out.row(r)[4 * x + 1], 200) << dw << "x" << dh << " at " << x << "," << r;
        EXPECT_EQ(out.row(0)[4 * dw], 0);
    }
    EXPECT_EQ(roImageOperations().DoubleRGB4(src.data(), 16, 16, 64, nullptr, 128), -28);
}

TEST(TiskImageOperations, HalvingTakesEverySecondSampleOnTheVectorClass) {
    const int w = 1920, h = 1080, dw = 960, dh = 540;
    GuardedPicture src(2 * w, h), out(2 * dw, dh, 0);
    src.Randomise(11);
    ASSERT_EQ(MakeVector()->ScaleYUV422(src.data(), w, h, src.rowBytes(), out.data(), dw, dh, out.rowBytes()),
              0);
    EXPECT_TRUE(out.GuardsIntact());
    for (int d = 0; d < dh; ++d) {
        const uint8_t* s = src.row(2 * d);
        const uint8_t* o = out.row(d);
        for (int j = 0; j < dw / 2; ++j) {
            // Destination pair j takes luma 4j and 4j + 2 and chroma pair 2j of the source.
            ASSERT_EQ(o[4 * j + 1], s[8 * j + 1]) << d << "," << j;
            ASSERT_EQ(o[4 * j + 3], s[8 * j + 5]) << d << "," << j;
            ASSERT_EQ(o[4 * j + 0], s[8 * j + 0]) << d << "," << j;
            ASSERT_EQ(o[4 * j + 2], s[8 * j + 2]) << d << "," << j;
        }
    }
    // The class without vectors filters instead, so a flat picture stays flat but
    // a random one does not keep its samples.
    GuardedPicture filtered(2 * dw, dh, 0);
    ASSERT_EQ(MakeMac()->ScaleYUV422(src.data(), w, h, src.rowBytes(), filtered.data(), dw, dh, 2 * dw), 0);
    EXPECT_NE(filtered.bytes(), out.bytes());
}

TEST(TiskImageOperations, DeinterlaceAveragesRowsByClass) {
    struct Case {
        std::unique_ptr<roImageOperations> (*make)();
        int offset; // from a 16-byte boundary
        uint8_t average, lastRow;
    };
    // 9 + 4 = 13 >> 1 = 6 truncating, 7 rounding; the vector kernel repeats the
    // average in the last row, the scalar one leaves it.
    const Case cases[] = {{MakeMac, 0, 6, 0xEE}, {MakeVector, 0, 7, 7}, {MakeVector, 4, 6, 0xEE}};
    for (const Case& c : cases) {
        const int w = 24; // 48 bytes: not a whole number of 32-byte blocks
        GuardedPicture src(64, 2), dst(64 + 16, 2, 0xEE);
        std::fill_n(src.row(0), 2 * w, 9);
        std::fill_n(src.row(1), 2 * w, 4);
        c.make()->Deinterlace_YUV422(src.data(), dst.data() + c.offset, w, 2, 64, 80);
        for (int i = 0; i < 2 * w; ++i) {
            ASSERT_EQ(dst.row(0)[c.offset + i], c.average) << i;
            ASSERT_EQ(dst.row(1)[c.offset + i], c.lastRow) << i;
        }
        EXPECT_EQ(dst.row(0)[c.offset + 2 * w], 0xEE);
        EXPECT_TRUE(dst.GuardsIntact());
    }
    // One row has nothing to average with: the vector kernel copies it.
    GuardedPicture one(64, 1), out(64, 1, 0);
    std::fill_n(one.data(), 64, 42);
    MakeVector()->Deinterlace_YUV422(one.data(), out.data(), 32, 1, 64, 64);
    EXPECT_EQ(out.bytes(), one.bytes());
}

TEST(TiskImageOperations, FillsInEachClassesByteOrder) {
    const uint32_t colour = 0x44332211; // A 0x44, B 0x33, G 0x22, R 0x11
    GuardedPicture base(4 * 3 + 4, 2, 0), mac(4 * 3 + 4, 2, 0);
    roImageOperations().FillRGB32(base.data(), 3, 2, base.rowBytes(), colour);
    MakeMac()->FillRGB32(mac.data(), 3, 2, mac.rowBytes(), colour);
    const uint8_t rgba[4] = {0x11, 0x22, 0x33, 0x44}, argb[4] = {0x44, 0x11, 0x22, 0x33};
    for (int r = 0; r < 2; ++r) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_TRUE(std::equal(rgba, rgba + 4, base.row(r) + 4 * x));
            EXPECT_TRUE(std::equal(argb, argb + 4, mac.row(r) + 4 * x));
        }
        EXPECT_EQ(base.row(r)[12], 0);
    }
    EXPECT_TRUE(base.GuardsIntact() && mac.GuardsIntact());
}

TEST(TiskImageOperations, CopyBufferFlipsRowByRow) {
    GuardedPicture src(16, 4), dst(16, 4, 0), flipped(20, 4, 0);
    src.Randomise(5);
    roImageOperations ops;
    ops.CopyBuffer(src.data(), 16, 4, 4, 4, dst.data(), 16, false);
    EXPECT_EQ(dst.bytes(), src.bytes());
    ops.CopyBuffer(src.data(), 16, 3, 4, 4, dst.data(), 16, true);
    for (int r = 0; r < 4; ++r) {
        EXPECT_TRUE(std::equal(dst.row(r), dst.row(r) + 12, src.row(3 - r))) << r;
        EXPECT_EQ(dst.row(r)[12], src.row(r)[12]) << "only w x bytesPerPixel of each row";
    }
    ops.CopyBuffer(src.data(), 16, 4, 4, 4, flipped.data(), 20, false);
    for (int r = 0; r < 4; ++r)
        EXPECT_TRUE(std::equal(flipped.row(r), flipped.row(r) + 16, src.row(r)));
    EXPECT_TRUE(dst.GuardsIntact() && flipped.GuardsIntact());
}

uint32_t Word(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

TEST(TiskImageOperations, SimpleBlitBlendsByAlpha) {
    struct Case {
        uint32_t over, under, want;
    };
    // Half alpha: 128 / 255 of the source; trunc(200 x 0.50196 + 100 x 0.49804) = 150,
    // and 255 x (1 - 128 / 255) is just below 127 in single precision.
    const Case cases[] = {{Word(0, 9, 9, 9), Word(3, 10, 20, 30), Word(255, 10, 20, 30)},
                          {Word(255, 1, 2, 3), Word(0, 10, 20, 30), Word(255, 1, 2, 3)},
                          {Word(128, 200, 0, 255), Word(7, 100, 255, 0), Word(255, 150, 126, 128)}};
    for (const Case& c : cases) {
        // A 2 x 2 source taken from (1, 1) of a 4 x 3 picture onto (2, 1) of a 5 x 3 one.
        std::vector<uint32_t> src(4 * 3, 0xDEADBEEF), dst(5 * 3, c.under);
        for (int r = 1; r <= 2; ++r)
            for (int x = 1; x <= 2; ++x)
                src[r * 4 + x] = c.over;
        roImageOperations().SimpleBlit(src.data(), 16, 0, 0, zRect(1, 1, 2, 2), dst.data(), 20, 0, 0,
                                       zRect(2, 1, 9, 9));
        for (int r = 0; r < 3; ++r)
            for (int x = 0; x < 5; ++x) {
                const bool inside = r >= 1 && x >= 2 && x <= 3;
                EXPECT_EQ(dst[r * 5 + x], inside ? c.want : c.under)
                    << std::hex << c.over << " at " << x << r;
            }
    }
    // An empty source rectangle draws nothing.
    std::vector<uint32_t> src(4, Word(255, 1, 1, 1)), dst(4, 0);
    roImageOperations().SimpleBlit(src.data(), 8, 0, 0, zRect(1, 1, 0, 0), dst.data(), 8, 0, 0, zRect());
    EXPECT_EQ(dst, std::vector<uint32_t>(4, 0));
}

TEST(TiskImageOperations, BlitOnYUVUsesStudioRange) {
    struct Case {
        uint32_t p0, p1;
        uint8_t under[4], want[4]; // Cb Y0 Cr Y1
    };
    // White: Y = 234.99998 truncates to 234; black: Y 16, chroma 128. A transparent
    // pixel keeps its luma; the pair's chroma blends with the mean alpha.
    const Case cases[] = {
        {Word(255, 255, 255, 255), Word(255, 0, 0, 0), {1, 2, 3, 4}, {128, 234, 128, 16}},
        {Word(0, 255, 255, 255), Word(0, 0, 0, 0), {1, 2, 3, 4}, {1, 2, 3, 4}},
        {Word(255, 0, 0, 0), Word(0, 0, 0, 0), {100, 50, 200, 60}, {114, 16, 164, 60}},
    };
    for (const Case& c : cases) {
        const uint32_t src[2] = {c.p0, c.p1};
        GuardedPicture dst(8, 2, 0x33);
        std::copy(c.under, c.under + 4, dst.row(1) + 2);
        roImageOperations().SimpleBlit_ARGB_on_YUV422(src, 8, 2, 1, zRect(), dst.data(), 8, 0, 0,
                                                      zRect(1, 1, 1, 1));
        EXPECT_TRUE(std::equal(c.want, c.want + 4, dst.row(1) + 2))
            << int(dst.row(1)[2]) << " " << int(dst.row(1)[3]) << " " << int(dst.row(1)[4]) << " "
            << int(dst.row(1)[5]);
        EXPECT_EQ(dst.row(1)[0], 0x33);
        EXPECT_EQ(dst.row(1)[6], 0x33);
        EXPECT_TRUE(dst.GuardsIntact());
    }
}

} // namespace

namespace {

// A plain separable three-lobe Lanczos resampling in double precision, edges
// repeated, each axis's weights normalised, one rounding at the end.
std::vector<double> LanczosWeights(int srcLength, int dstLength, int d, int& first) {
    const double s = (d + 0.5) * srcLength / dstLength - 0.5;
    first = static_cast<int>(std::floor(s)) - 2;
    std::vector<double> w(6);
    double sum = 0;
    for (int k = 0; k < 6; ++k) {
        const double t = s - (first + k);
        double v = 1.0;
        if (t != 0.0)
            v = std::fabs(t) >= 3.0
                    ? 0.0
                    : std::sin(M_PI * t) / (M_PI * t) * std::sin(M_PI * t / 3) / (M_PI * t / 3);
        sum += w[k] = v;
    }
    for (double& v : w)
        v /= sum;
    return w;
}

std::vector<uint8_t> ReferenceResample(const uint8_t* src, int w, int h, int step, int dw, int dh) {
    std::vector<double> rows(size_t(dw) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < dw; ++x) {
            int first = 0;
            const std::vector<double> wt = LanczosWeights(w, dw, x, first);
            double sum = 0;
            for (int k = 0; k < 6; ++k)
                sum += wt[k] * src[size_t(y) * step + std::clamp(first + k, 0, w - 1)];
            // The kernel keeps its horizontal pass in 8 bits, overshoot clipped.
            rows[size_t(y) * dw + x] = w == dw ? src[size_t(y) * step + x] : std::clamp(sum, 0.0, 255.0);
        }
    std::vector<uint8_t> out(size_t(dw) * dh);
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            int first = 0;
            const std::vector<double> wt = LanczosWeights(h, dh, y, first);
            double sum = 0;
            for (int k = 0; k < 6; ++k)
                sum += wt[k] * rows[size_t(std::clamp(first + k, 0, h - 1)) * dw + x];
            if (h == dh) sum = rows[size_t(y) * dw + x];
            out[size_t(y) * dw + x] = static_cast<uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
        }
    return out;
}

// A picture with smooth areas, hard edges and noise, different per channel.
uint8_t KnownSample(int x, int y, int c) {
    const int smooth = (x * 7 + y * 3 + c * 40) % 256;
    const bool block = ((x / 5) + (y / 3) + c) % 2 != 0;
    const int noise = static_cast<int>((x * 2654435761u + y * 40503u + c * 977u) >> 28);
    return static_cast<uint8_t>(std::clamp(block ? smooth : 255 - smooth + noise, 0, 255));
}

struct ScaleSizes {
    int w, h, dw, dh;
};
const ScaleSizes kScaleSizes[] = {
    {40, 30, 20, 15}, {17, 9, 51, 27}, {37, 23, 23, 37}, {64, 1, 16, 1}, {1, 12, 3, 5}, {33, 33, 33, 20},
};

// The kernel's documented roundings (weights to 1/16384, the horizontal pass to
// 8 bits) keep every sample within 1 of the exact resampling.
constexpr int kScaleTolerance = 1;

} // namespace

// Planes and pixels come out as a plain resampling of the same pictures would give them.
TEST(TiskImageOperations, ScalePlanarAndRgbaFollowAPlainLanczosResampling) {
    for (const ScaleSizes& s : kScaleSizes) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " to " << s.dw << "x" << s.dh);
        const int step = 4 * s.w + 12, dstStep = 4 * s.dw + 8;
        std::vector<uint8_t> pixels(size_t(step) * s.h), plane(size_t(s.w + 3) * s.h);
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) {
                for (int c = 0; c < 4; ++c)
                    pixels[size_t(y) * step + 4 * x + c] = KnownSample(x, y, c);
                plane[size_t(y) * (s.w + 3) + x] = KnownSample(x, y, 1);
            }
        roImageOperations_mac ops;
        std::vector<uint8_t> planeOut(size_t(s.dw + 5) * s.dh, 0xEE), pixelsOut(size_t(dstStep) * s.dh, 0xEE);
        const roImageBuffer planeSrc{plane.data(), unsigned(s.h), unsigned(s.w), size_t(s.w + 3)};
        const roImageBuffer planeDst{planeOut.data(), unsigned(s.dh), unsigned(s.dw), size_t(s.dw + 5)};
        ASSERT_EQ(ops.scale_planar(planeSrc, planeDst, nullptr, 0), kroScaleNoError);
        const std::vector<uint8_t> wantPlane = ReferenceResample(plane.data(), s.w, s.h, s.w + 3, s.dw, s.dh);
        for (int y = 0; y < s.dh; ++y) {
            for (int x = 0; x < s.dw; ++x)
                ASSERT_NEAR(planeOut[size_t(y) * (s.dw + 5) + x], wantPlane[size_t(y) * s.dw + x],
                            kScaleTolerance)
                    << "plane at " << x << "," << y;
            for (int x = s.dw; x < s.dw + 5; ++x)
                ASSERT_EQ(planeOut[size_t(y) * (s.dw + 5) + x], 0xEE);
        }

        // The four channels, with a work space of the size the scaler asks for.
        const roImageBuffer src{pixels.data(), unsigned(s.h), unsigned(s.w), size_t(step)};
        const roImageBuffer dst{pixelsOut.data(), unsigned(s.dh), unsigned(s.dw), size_t(dstStep)};
        std::vector<uint8_t> temp(roImageOperations_mac::scale_buffer_size(src, dst, 4));
        ASSERT_FALSE(temp.empty());
        ASSERT_EQ(ops.scale_rgba(src, dst, temp.data(), 0), kroScaleNoError);
        std::vector<uint8_t> channel(size_t(s.w) * s.h);
        for (int c = 0; c < 4; ++c) {
            for (int y = 0; y < s.h; ++y)
                for (int x = 0; x < s.w; ++x)
                    channel[size_t(y) * s.w + x] = pixels[size_t(y) * step + 4 * x + c];
            const std::vector<uint8_t> want = ReferenceResample(channel.data(), s.w, s.h, s.w, s.dw, s.dh);
            for (int y = 0; y < s.dh; ++y)
                for (int x = 0; x < s.dw; ++x)
                    ASSERT_NEAR(pixelsOut[size_t(y) * dstStep + 4 * x + c], want[size_t(y) * s.dw + x],
                                kScaleTolerance)
                        << "channel " << c << " at " << x << "," << y;
        }
        for (int y = 0; y < s.dh; ++y)
            for (int b = 4 * s.dw; b < dstStep; ++b)
                ASSERT_EQ(pixelsOut[size_t(y) * dstStep + b], 0xEE);
    }
}

// Each axis keeps its filter while its own scale stays, whatever the sizes.
TEST(TiskImageOperations, ResampleFiltersAreRemadeOnlyWhenTheirScaleChanges) {
    struct Step {
        unsigned w, h, dw, dh;
        unsigned horizontal, vertical; // serial of each filter after the call
    };
    const Step steps[] = {
        {40, 30, 20, 15, 1, 2},  // first call: both made
        {40, 30, 20, 15, 1, 2},  // same sizes: both kept
        {80, 60, 40, 30, 1, 2},  // other sizes, same scales: both kept
        {80, 60, 40, 60, 1, 3},  // vertical scale 1: only the vertical filter
        {80, 60, 160, 60, 4, 3}, // horizontal scale 2: only the horizontal one
        {40, 30, 20, 15, 5, 6},  // both back to a half
    };
    roImageOperations_mac ops;
    EXPECT_EQ(ops.horizontal_filter(), nullptr);
    EXPECT_EQ(ops.vertical_filter(), nullptr);
    for (const bool throughScaler : {false, true}) {
        roImageOperations_mac fresh;
        unsigned offset = 0;
        for (const Step& s : steps) {
            SCOPED_TRACE(testing::Message() << (throughScaler ? "scale_planar " : "check ") << s.w << "x"
                                            << s.h << " to " << s.dw << "x" << s.dh);
            std::vector<uint8_t> from(size_t(s.w) * s.h, 77), to(size_t(s.dw) * s.dh);
            const roImageBuffer src{from.data(), s.h, s.w, s.w}, dst{to.data(), s.dh, s.dw, s.dw};
            if (throughScaler)
                ASSERT_EQ(fresh.scale_planar(src, dst, nullptr, 0), kroScaleNoError);
            else
                fresh.check_resample_filters(src, dst, 0);
            ASSERT_NE(fresh.horizontal_filter(), nullptr);
            ASSERT_NE(fresh.vertical_filter(), nullptr);
            EXPECT_EQ(fresh.horizontal_filter()->serial, s.horizontal + offset);
            EXPECT_EQ(fresh.vertical_filter()->serial, s.vertical + offset);
            EXPECT_FLOAT_EQ(fresh.horizontal_filter()->scale, float(s.dw) / float(s.w));
            EXPECT_FLOAT_EQ(fresh.vertical_filter()->scale, float(s.dh) / float(s.h));
            if (throughScaler) {
                for (uint8_t v : to)
                    ASSERT_EQ(v, 77); // a flat picture stays flat
            }
        }
    }
}

// Bad pictures are refused with the scaler's errors and leave the destination alone.
TEST(TiskImageOperations, ScalePlanarAndRgbaRefuseBadPictures) {
    std::vector<uint8_t> from(4 * 16 * 8, 9), to(4 * 8 * 4, 0xEE);
    struct Case {
        const char* what;
        roImageBuffer src, dst;
        long planar, rgba;
    };
    const roImageBuffer goodSrc{from.data(), 8, 16, 64}, goodDst{to.data(), 4, 8, 32};
    const Case cases[] = {
        {"null source",
         {nullptr, 8, 16, 64},
         goodDst,
         kroScaleNullPointerArgument,
         kroScaleNullPointerArgument},
        {"null destination",
         goodSrc,
         {nullptr, 4, 8, 32},
         kroScaleNullPointerArgument,
         kroScaleNullPointerArgument},
        {"zero source width",
         {from.data(), 8, 0, 64},
         goodDst,
         kroScaleInvalidParameter,
         kroScaleInvalidParameter},
        {"zero source height",
         {from.data(), 0, 16, 64},
         goodDst,
         kroScaleInvalidParameter,
         kroScaleInvalidParameter},
        {"zero destination width",
         goodSrc,
         {to.data(), 4, 0, 32},
         kroScaleInvalidParameter,
         kroScaleInvalidParameter},
        {"zero destination height",
         goodSrc,
         {to.data(), 0, 8, 32},
         kroScaleInvalidParameter,
         kroScaleInvalidParameter},
        {"huge width",
         {from.data(), 8, 0x80000000u, 64},
         goodDst,
         kroScaleInvalidParameter,
         kroScaleInvalidParameter},
        {"source rows of 15 bytes",
         {from.data(), 8, 16, 15},
         goodDst,
         kroScaleRoiLargerThanInputBuffer,
         kroScaleRoiLargerThanInputBuffer},
        {"source rows of 16 bytes",
         {from.data(), 8, 16, 16},
         goodDst,
         kroScaleNoError,
         kroScaleRoiLargerThanInputBuffer},
        {"source rows of 63 bytes",
         {from.data(), 8, 16, 63},
         goodDst,
         kroScaleNoError,
         kroScaleRoiLargerThanInputBuffer},
        {"destination rows of 7 bytes",
         goodSrc,
         {to.data(), 4, 8, 7},
         kroScaleRoiLargerThanInputBuffer,
         kroScaleRoiLargerThanInputBuffer},
        {"destination rows of 31 bytes",
         goodSrc,
         {to.data(), 4, 8, 31},
         kroScaleNoError,
         kroScaleRoiLargerThanInputBuffer},
        {"exact rows", goodSrc, goodDst, kroScaleNoError, kroScaleNoError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        roImageOperations_mac ops;
        std::fill(to.begin(), to.end(), 0xEE);
        EXPECT_EQ(ops.scale_planar(c.src, c.dst, nullptr, 0), c.planar);
        if (c.planar != kroScaleNoError) {
            for (uint8_t v : to)
                ASSERT_EQ(v, 0xEE);
        }
        std::fill(to.begin(), to.end(), 0xEE);
        EXPECT_EQ(ops.scale_rgba(c.src, c.dst, nullptr, 0), c.rgba);
        if (c.rgba != kroScaleNoError) {
            for (uint8_t v : to)
                ASSERT_EQ(v, 0xEE);
        } else {
            for (uint8_t v : to)
                ASSERT_EQ(v, 9);
        }
    }
    EXPECT_EQ(roImageOperations_mac::scale_buffer_size({from.data(), 8, 0, 64}, goodDst, 1), 0u);
}
