#include "ipp/pkColor.h"

#include "pkTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// ---- the documented arithmetic, one sample at a time in 64 bits ----

int64_t Q16(double c) {
    return std::llround(c * 65536.0);
}

int Round(int64_t numerator, int shift) {
    return static_cast<int>(std::floor(static_cast<double>(numerator + (int64_t(1) << (shift - 1))) /
                                       static_cast<double>(int64_t(1) << shift)));
}

int Clamp(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// The decimal coefficients of one matrix, as documented.
struct RefMatrix {
    double y, rCr, gCr, gCb, bCb;
    double yR, yG, yB, cbR, cbG, cbB, crR, crG, crB;
};
const RefMatrix kRef601{1.164, 1.596,  0.813,  0.392, 2.017, 0.257,  0.504,
                        0.098, -0.148, -0.291, 0.439, 0.439, -0.368, -0.071};
const RefMatrix kRef709{1.164, 1.793,  0.533,  0.213, 2.112, 0.183,  0.614,
                        0.062, -0.101, -0.338, 0.439, 0.439, -0.399, -0.040};

std::array<int, 3> RefRGB(int y, int cb, int cr, const RefMatrix& m = kRef601) {
    const int64_t l = Q16(m.y) * (y - 16);
    return {Clamp(Round(l + Q16(m.rCr) * (cr - 128), 16)),
            Clamp(Round(l - Q16(m.gCr) * (cr - 128) - Q16(m.gCb) * (cb - 128), 16)),
            Clamp(Round(l + Q16(m.bCb) * (cb - 128), 16))};
}

struct Yuv {
    int y0, y1, cb, cr;
};

// p = {R, G, B}
Yuv RefYuv(std::array<int, 3> p0, std::array<int, 3> p1, const RefMatrix& m = kRef601) {
    auto luma = [&m](std::array<int, 3> p) {
        return Round(Q16(m.yR) * p[0] + Q16(m.yG) * p[1] + Q16(m.yB) * p[2] + (int64_t(16) << 16), 16);
    };
    const int64_t r = p0[0] + p1[0], g = p0[1] + p1[1], b = p0[2] + p1[2];
    return {luma(p0), luma(p1),
            Round(Q16(m.cbR) * r + Q16(m.cbG) * g + Q16(m.cbB) * b + (int64_t(128) << 17), 17),
            Round(Q16(m.crR) * r + Q16(m.crG) * g + Q16(m.crB) * b + (int64_t(128) << 17), 17)};
}

// The formulas with the decimal coefficients, unrounded.
std::array<double, 3> ExactRGB(int y, int cb, int cr) {
    const double l = 1.164 * (y - 16);
    return {l + 1.596 * (cr - 128), l - 0.813 * (cr - 128) - 0.392 * (cb - 128), l + 2.017 * (cb - 128)};
}

class pkColorTest : public testing::TestWithParam<pkLevel> {
protected:
    LevelScope level{GetParam()};
};

// Every Y, Cb and Cr: rows hold one chroma pair each, pairs of Y (2k, 2k+1) across.
TEST_P(pkColorTest, CbYCrToBGRAMatchesTheArithmeticForEveryInput) {
    constexpr int kWidth = 256, kRows = 4096;
    std::vector<uint8_t> src(kWidth * 2 * kRows), dst(kWidth * 4 * kRows);
    int worstMisses = 0;
    for (int chunk = 0; chunk < 65536 / kRows; ++chunk) {
        for (int row = 0; row < kRows; ++row) {
            const int chroma = chunk * kRows + row;
            for (int k = 0; k < kWidth / 2; ++k) {
                uint8_t* p = &src[(row * kWidth / 2 + k) * 4];
                p[0] = chroma & 255, p[1] = 2 * k, p[2] = chroma >> 8, p[3] = 2 * k + 1;
            }
        }
        ASSERT_EQ(pkCbYCr422ToBGRA(src.data(), kWidth * 2, dst.data(), kWidth * 4, {kWidth, kRows}, 0x5A),
                  pkOk);
        for (int row = 0; row < kRows; ++row) {
            const int cb = (chunk * kRows + row) & 255, cr = (chunk * kRows + row) >> 8;
            for (int y = 0; y < 256; ++y) {
                const uint8_t* px = &dst[(row * kWidth + y) * 4];
                const auto want = RefRGB(y, cb, cr);
                const auto exact = ExactRGB(y, cb, cr);
                bool ok = px[0] == want[2] && px[1] == want[1] && px[2] == want[0] && px[3] == 0x5A;
                // The fixed-point coefficients stay within half a step of the decimal ones.
                for (int c = 0; c < 3; ++c)
                    ok = ok && std::fabs(px[2 - c] - std::clamp(exact[c], 0.0, 255.0)) <= 0.51;
                if (!ok && ++worstMisses <= 5)
                    ADD_FAILURE() << "Y " << y << " Cb " << cb << " Cr " << cr << ": B G R A " << int(px[0])
                                  << " " << int(px[1]) << " " << int(px[2]) << " " << int(px[3]);
            }
        }
    }
    EXPECT_EQ(worstMisses, 0);
}

// Every Y with a grid of chroma pairs (every third value, both ends included)
// through the 4:2:0 path: each chroma pair covers 64 blocks whose top rows hold
// Y 0..127 and bottom rows 128..255.
TEST_P(pkColorTest, PlanarToRGBAMatchesTheArithmeticOverTheRange) {
    std::vector<int> grid;
    for (int c = 0; c < 256; c += 3)
        grid.push_back(c);
    const int combos = static_cast<int>(grid.size() * grid.size()), width = 256, height = combos;
    std::vector<uint8_t> luma(width * height), cr(width / 2 * height / 2), cb(width / 2 * height / 2);
    for (int j = 0; j < height / 2; ++j)
        for (int k = 0; k < width / 2; ++k) {
            const int combo = 2 * j + k / 64, m = k % 64;
            cb[j * width / 2 + k] = grid[combo % grid.size()];
            cr[j * width / 2 + k] = grid[combo / grid.size()];
            for (int dx = 0; dx < 2; ++dx) {
                luma[(2 * j) * width + 2 * k + dx] = 2 * m + dx;
                luma[(2 * j + 1) * width + 2 * k + dx] = 128 + 2 * m + dx;
            }
        }
    const uint8_t* planes[3] = {luma.data(), cr.data(), cb.data()};
    const int steps[3] = {width, width / 2, width / 2};
    std::vector<uint8_t> rgba(width * 4 * height);
    ASSERT_EQ(pkYCrCb420ToRGBA(planes, steps, rgba.data(), width * 4, {width, height}, 0x81), pkOk);
    int misses = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int c = (y / 2) * width / 2 + x / 2;
            const auto want = RefRGB(luma[y * width + x], cb[c], cr[c]);
            const uint8_t* px = &rgba[(y * width + x) * 4];
            if ((px[0] != want[0] || px[1] != want[1] || px[2] != want[2] || px[3] != 0x81) && ++misses <= 5)
                ADD_FAILURE() << "Y " << int(luma[y * width + x]) << " Cb " << int(cb[c]) << " Cr "
                              << int(cr[c]);
        }
    EXPECT_EQ(misses, 0);
}

TEST_P(pkColorTest, ToRGBAnchors) {
    struct Case {
        int y, cb, cr, r, g, b;
    };
    const Case cases[] = {
        {16, 128, 128, 0, 0, 0},        {235, 128, 128, 255, 255, 255}, {126, 128, 128, 128, 128, 128},
        {81, 90, 240, 254, 0, 0},       {145, 54, 34, 0, 255, 1},       {41, 240, 110, 0, 0, 255},
        {200, 100, 180, 255, 183, 158}, {60, 200, 60, 0, 78, 196},
    };
    for (const Case& c : cases) {
        const uint8_t pair[4] = {uint8_t(c.cb), uint8_t(c.y), uint8_t(c.cr), uint8_t(c.y)};
        uint8_t out[8] = {};
        ASSERT_EQ(pkCbYCr422ToBGRA(pair, 4, out, 8, {2, 1}, 255), pkOk);
        EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{c.b, c.g, c.r, 255}))
            << c.y << "," << c.cb;
        EXPECT_EQ(std::memcmp(out, out + 4, 4), 0);

        // The same numbers through the 4:2:0 path, as R, G, B, A.
        const uint8_t luma[4] = {uint8_t(c.y), uint8_t(c.y), uint8_t(c.y), uint8_t(c.y)};
        const uint8_t cr = uint8_t(c.cr), cb = uint8_t(c.cb);
        const uint8_t* planes[3] = {luma, &cr, &cb};
        const int steps[3] = {2, 1, 1};
        uint8_t rgba[16] = {};
        ASSERT_EQ(pkYCrCb420ToRGBA(planes, steps, rgba, 8, {2, 2}, 7), pkOk);
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(std::vector<int>(rgba + 4 * p, rgba + 4 * p + 4), (std::vector<int>{c.r, c.g, c.b, 7}));
    }
}

struct RgbPair {
    std::array<int, 3> p0, p1;
    int y0, y1, cb, cr;
};

TEST_P(pkColorTest, FromRGBAnchors) {
    const RgbPair cases[] = {
        {{255, 255, 255}, {255, 255, 255}, 235, 235, 128, 128},
        {{0, 0, 0}, {0, 0, 0}, 16, 16, 128, 128},
        {{255, 0, 0}, {255, 0, 0}, 82, 82, 90, 240},
        {{0, 255, 0}, {0, 0, 255}, 145, 41, 147, 72},
        {{255, 0, 0}, {0, 0, 0}, 82, 16, 109, 184},
        // The chroma comes from the exact mean of the pair: a mean rounded down
        // would give Cb 129, one rounded up Cr 119.
        {{208, 118, 172}, {14, 143, 83}, 146, 100, 130, 120},
    };
    for (const RgbPair& c : cases) {
        uint8_t bgra[8];
        for (int p = 0; p < 2; ++p) {
            const auto& px = p ? c.p1 : c.p0;
            bgra[4 * p] = px[2], bgra[4 * p + 1] = px[1], bgra[4 * p + 2] = px[0], bgra[4 * p + 3] = 0x33;
        }
        uint8_t uyvy[4], yuy2[4];
        ASSERT_EQ(pkBGRAToCbYCr422(bgra, 8, uyvy, 4, {2, 1}), pkOk);
        ASSERT_EQ(pkBGRAToYCbCr422(bgra, 8, yuy2, 4, {2, 1}), pkOk);
        EXPECT_EQ(std::vector<int>(uyvy, uyvy + 4), (std::vector<int>{c.cb, c.y0, c.cr, c.y1}));
        EXPECT_EQ(std::vector<int>(yuy2, yuy2 + 4), (std::vector<int>{c.y0, c.cb, c.y1, c.cr}));
    }
}

// Widths that end in every position of the vector blocks, random pixels.
TEST_P(pkColorTest, PackedConversionsMatchTheArithmeticAtEveryWidth) {
    for (int width = 2; width <= 75; ++width) {
        const int height = 3;
        Guarded bgra(width * 4 * height), uyvy(width * 2 * height), yuy2(width * 2 * height),
            back(width * 4 * height), uyvy709(width * 2 * height), back709(width * 4 * height);
        bgra.Randomise(width);
        ASSERT_EQ(pkBGRAToCbYCr422(bgra.data(), width * 4, uyvy.data(), width * 2, {width, height}), pkOk);
        ASSERT_EQ(pkBGRAToYCbCr422(bgra.data(), width * 4, yuy2.data(), width * 2, {width, height}), pkOk);
        ASSERT_EQ(pkCbYCr422ToBGRA(uyvy.data(), width * 2, back.data(), width * 4, {width, height}, 255),
                  pkOk);
        ASSERT_EQ(
            pkBGRAToCbYCr422(bgra.data(), width * 4, uyvy709.data(), width * 2, {width, height}, pkMatrix709),
            pkOk);
        ASSERT_EQ(pkCbYCr422ToBGRA(uyvy709.data(), width * 2, back709.data(), width * 4, {width, height}, 255,
                                   pkMatrix709),
                  pkOk);
        for (int y = 0; y < height; ++y) {
            for (int k = 0; k < width / 2; ++k) {
                const uint8_t* p = &bgra[(y * width + 2 * k) * 4];
                const Yuv want = RefYuv({p[2], p[1], p[0]}, {p[6], p[5], p[4]});
                const Yuv want709 = RefYuv({p[2], p[1], p[0]}, {p[6], p[5], p[4]}, kRef709);
                const uint8_t* u = &uyvy[(y * width + 2 * k) * 2];
                const uint8_t* v = &yuy2[(y * width + 2 * k) * 2];
                const uint8_t* u709 = &uyvy709[(y * width + 2 * k) * 2];
                ASSERT_EQ(std::vector<int>(u, u + 4), (std::vector<int>{want.cb, want.y0, want.cr, want.y1}))
                    << "width " << width << " row " << y << " pair " << k;
                ASSERT_EQ(std::vector<int>(v, v + 4), (std::vector<int>{want.y0, want.cb, want.y1, want.cr}));
                ASSERT_EQ(std::vector<int>(u709, u709 + 4),
                          (std::vector<int>{want709.cb, want709.y0, want709.cr, want709.y1}))
                    << "709, width " << width << " row " << y << " pair " << k;
                for (int i = 0; i < 2; ++i) {
                    const auto rgb = RefRGB(i ? want.y1 : want.y0, want.cb, want.cr);
                    const uint8_t* b = &back[(y * width + 2 * k + i) * 4];
                    ASSERT_EQ(std::vector<int>(b, b + 4), (std::vector<int>{rgb[2], rgb[1], rgb[0], 255}));
                    const auto rgb709 = RefRGB(i ? want709.y1 : want709.y0, want709.cb, want709.cr, kRef709);
                    const uint8_t* b709 = &back709[(y * width + 2 * k + i) * 4];
                    ASSERT_EQ(std::vector<int>(b709, b709 + 4),
                              (std::vector<int>{rgb709[2], rgb709[1], rgb709[0], 255}));
                }
            }
            if (width % 2) {
                // The odd last column is left alone.
                const size_t last = y * width + width - 1;
                EXPECT_EQ(uyvy[last * 2], 0xCD);
                EXPECT_EQ(yuy2[last * 2 + 1], 0xCD);
                EXPECT_EQ(back[last * 4 + 3], 0xCD);
                EXPECT_EQ(uyvy709[last * 2], 0xCD);
                EXPECT_EQ(back709[last * 4 + 3], 0xCD);
            }
        }
        EXPECT_TRUE(uyvy.GuardsIntact() && yuy2.GuardsIntact() && back.GuardsIntact());
        EXPECT_TRUE(uyvy709.GuardsIntact() && back709.GuardsIntact());
    }
}

// R, G, B, A bytes code as B, G, R, A bytes do with red and blue exchanged: both matrices,
// widths that end in every position of the vector blocks, the odd last column untouched.
TEST_P(pkColorTest, RGBAOrderCodesAsBGRAWithRedAndBlueExchanged) {
    for (const pkYCbCrMatrix matrix : {pkMatrix601, pkMatrix709}) {
        for (int width = 2; width <= 75; ++width) {
            const int height = 3;
            Guarded rgba(width * 4 * height), bgra(width * 4 * height), got(width * 2 * height),
                want(width * 2 * height);
            rgba.Randomise(width + 100 * matrix);
            for (size_t i = 0; i < rgba.size(); i += 4) {
                bgra[i] = rgba[i + 2], bgra[i + 1] = rgba[i + 1], bgra[i + 2] = rgba[i];
                bgra[i + 3] = rgba[i + 3];
            }
            ASSERT_EQ(
                pkRGBAToCbYCr422(rgba.data(), width * 4, got.data(), width * 2, {width, height}, matrix),
                pkOk);
            ASSERT_EQ(
                pkBGRAToCbYCr422(bgra.data(), width * 4, want.data(), width * 2, {width, height}, matrix),
                pkOk);
            ASSERT_EQ(got.Contents(), want.Contents()) << "matrix " << matrix << ", width " << width;
            EXPECT_TRUE(got.GuardsIntact());
        }
        // A pure red and a pure blue pair: exchanging them would give other chroma.
        const uint8_t red[8] = {255, 0, 0, 255, 255, 0, 0, 255};
        uint8_t coded[4], reference[4];
        const uint8_t redAsBGRA[8] = {0, 0, 255, 255, 0, 0, 255, 255};
        ASSERT_EQ(pkRGBAToCbYCr422(red, 8, coded, 4, {2, 1}, matrix), pkOk);
        ASSERT_EQ(pkBGRAToCbYCr422(redAsBGRA, 8, reference, 4, {2, 1}, matrix), pkOk);
        EXPECT_EQ(std::vector<int>(coded, coded + 4), std::vector<int>(reference, reference + 4));
        EXPECT_GT(coded[2], 200) << "red gives a high Cr";
    }
}

// 75% colour bars as the BT.601 and BT.709 (SMPTE RP 219) tables give them in
// 8-bit Y'CbCr: each decodes to 191 / 0 RGB and each RGB bar codes back to the
// table, within the tables' own rounding. A 709 bar read with the 601 matrix
// misses by tens of code values, so a matrix left unused fails here.
TEST_P(pkColorTest, SeventyFivePercentBarsMatchTheStandardTables) {
    struct Bar {
        const char* name;
        int r, g, b;
        int y601, cb601, cr601;
        int y709, cb709, cr709;
    };
    const Bar bars[] = {
        {"white", 191, 191, 191, 180, 128, 128, 180, 128, 128},
        {"yellow", 191, 191, 0, 162, 44, 142, 168, 44, 136},
        {"cyan", 0, 191, 191, 131, 156, 44, 145, 147, 44},
        {"green", 0, 191, 0, 112, 72, 58, 133, 63, 52},
        {"magenta", 191, 0, 191, 84, 184, 198, 63, 193, 204},
        {"red", 191, 0, 0, 65, 100, 212, 51, 109, 212},
        {"blue", 0, 0, 191, 35, 212, 114, 28, 212, 120},
        {"black", 0, 0, 0, 16, 128, 128, 16, 128, 128},
    };
    auto near = [](const uint8_t* bgra, const Bar& bar) {
        return std::abs(bgra[2] - bar.r) <= 2 && std::abs(bgra[1] - bar.g) <= 2 &&
               std::abs(bgra[0] - bar.b) <= 2;
    };
    for (const Bar& bar : bars) {
        for (pkYCbCrMatrix matrix : {pkMatrix601, pkMatrix709}) {
            const bool hd = matrix == pkMatrix709;
            const int y = hd ? bar.y709 : bar.y601, cb = hd ? bar.cb709 : bar.cb601,
                      cr = hd ? bar.cr709 : bar.cr601;
            const uint8_t pair[4] = {uint8_t(cb), uint8_t(y), uint8_t(cr), uint8_t(y)};
            uint8_t out[8] = {};
            ASSERT_EQ(pkCbYCr422ToBGRA(pair, 4, out, 8, {2, 1}, 255, matrix), pkOk);
            EXPECT_TRUE(near(out, bar) && near(out + 4, bar))
                << bar.name << (hd ? " 709" : " 601") << ": R G B " << int(out[2]) << " " << int(out[1])
                << " " << int(out[0]);

            const uint8_t bgra[8] = {uint8_t(bar.b), uint8_t(bar.g), uint8_t(bar.r), 255,
                                     uint8_t(bar.b), uint8_t(bar.g), uint8_t(bar.r), 255};
            uint8_t coded[4] = {};
            ASSERT_EQ(pkBGRAToCbYCr422(bgra, 8, coded, 4, {2, 1}, matrix), pkOk);
            EXPECT_LE(std::abs(coded[1] - y), 1) << bar.name << (hd ? " 709" : " 601");
            EXPECT_LE(std::abs(coded[0] - cb), 1) << bar.name << (hd ? " 709" : " 601");
            EXPECT_LE(std::abs(coded[2] - cr), 1) << bar.name << (hd ? " 709" : " 601");
            EXPECT_EQ(coded[1], coded[3]);
        }
    }
    // The two tables really differ: HD magenta read as SD is far too bright in red and blue.
    const uint8_t magenta709[4] = {193, 63, 204, 63};
    uint8_t wrong[8] = {};
    ASSERT_EQ(pkCbYCr422ToBGRA(magenta709, 4, wrong, 8, {2, 1}, 255, pkMatrix601), pkOk);
    EXPECT_FALSE(near(wrong, bars[4]));
}

TEST(pkColorArguments, UnknownMatrixIsRefusedWithoutWriting) {
    Guarded src(16), dst(32);
    src.Randomise(3);
    const auto bad = static_cast<pkYCbCrMatrix>(7);
    EXPECT_EQ(pkCbYCr422ToBGRA(src.data(), 8, dst.data(), 16, {4, 2}, 255, bad), pkErrMatrix);
    EXPECT_EQ(pkBGRAToCbYCr422(dst.data(), 16, src.data(), 8, {4, 2}, bad), pkErrMatrix);
    EXPECT_EQ(pkRGBAToCbYCr422(dst.data(), 16, src.data(), 8, {4, 2}, bad), pkErrMatrix);
    EXPECT_EQ(dst.Contents(), std::vector<uint8_t>(32, 0xCD));
    EXPECT_TRUE(dst.GuardsIntact() && src.GuardsIntact());
}

TEST_P(pkColorTest, AlphaOfTheSourceIsNotRead) {
    const int width = 64, height = 4;
    Guarded a(width * 4 * height), b(width * 4 * height);
    a.Randomise(1);
    for (size_t i = 0; i < a.size(); ++i)
        b[i] = (i % 4 == 3) ? uint8_t(~a[i]) : a[i];
    std::vector<uint8_t> outA(width * 2 * height), outB(width * 2 * height);
    using Kernel = int (*)(const uint8_t*, int, uint8_t*, int, pkSize);
    const Kernel kernels[] = {[](const uint8_t* s, int ss, uint8_t* d, int ds, pkSize z) {
                                  return pkBGRAToCbYCr422(s, ss, d, ds, z);
                              },
                              [](const uint8_t* s, int ss, uint8_t* d, int ds, pkSize z) {
                                  return pkRGBAToCbYCr422(s, ss, d, ds, z);
                              },
                              pkBGRAToYCbCr422};
    for (Kernel convert : kernels) {
        ASSERT_EQ(convert(a.data(), width * 4, outA.data(), width * 2, {width, height}), pkOk);
        ASSERT_EQ(convert(b.data(), width * 4, outB.data(), width * 2, {width, height}), pkOk);
        EXPECT_EQ(outA, outB);
    }
}

TEST_P(pkColorTest, Swap422ExchangesTheBytesOfEveryUnit) {
    const int width = 41, height = 3, step = 90;
    Guarded src(step * height), dst(step * height), again(step * height);
    src.Randomise(9);
    ASSERT_EQ(pkSwap422(src.data(), step, dst.data(), step, {width, height}), pkOk);
    ASSERT_EQ(pkSwap422(dst.data(), step, again.data(), step, {width, height}), pkOk);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < step; ++x) {
            const size_t i = y * step + x;
            if (x < width / 2 * 4) {
                EXPECT_EQ(dst[i], src[i ^ 1]);
                EXPECT_EQ(again[i], src[i]);
            } else {
                EXPECT_EQ(dst[i], 0xCD) << "byte " << x << " of row " << y; // odd column and row padding
            }
        }
    }
    EXPECT_TRUE(dst.GuardsIntact() && again.GuardsIntact());
}

// A 5 x 3 picture (odd both ways) in a 6-byte Y step and 3-byte chroma steps.
TEST_P(pkColorTest, PlanarToNV12InterleavesCbFirstAndWritesWholeBlocks) {
    const uint8_t luma[18] = {1, 2, 3, 4, 5, 0, 6, 7, 8, 9, 10, 0, 11, 12, 13, 14, 15, 0};
    const uint8_t cr[3] = {200, 201, 0}, cb[3] = {100, 101, 0};
    const uint8_t* planes[3] = {luma, cr, cb};
    const int steps[3] = {6, 3, 3};
    Guarded y(6 * 3), cbcr(6 * 1);
    ASSERT_EQ(pkYCrCb420ToNV12(planes, steps, y.data(), 6, cbcr.data(), 6, {5, 3}), pkOk);
    const std::vector<uint8_t> wantY = {1, 2,    3,    4,    0xCD, 0xCD, 6,    7,    8,
                                        9, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD};
    EXPECT_EQ(y.Contents(), wantY);
    EXPECT_EQ(cbcr.Contents(), (std::vector<uint8_t>{100, 200, 101, 201, 0xCD, 0xCD}));
    EXPECT_TRUE(y.GuardsIntact() && cbcr.GuardsIntact());
}

TEST_P(pkColorTest, PlanarToNV12AtEveryWidth) {
    for (int width = 2; width <= 70; ++width) {
        const int height = 4, cw = width / 2;
        Guarded luma(width * height), cr(cw * height / 2), cb(cw * height / 2);
        luma.Randomise(width), cr.Randomise(width + 100), cb.Randomise(width + 200);
        const uint8_t* planes[3] = {luma.data(), cr.data(), cb.data()};
        const int steps[3] = {width, cw, cw};
        Guarded y(width * height), cbcr(cw * 2 * height / 2);
        ASSERT_EQ(pkYCrCb420ToNV12(planes, steps, y.data(), width, cbcr.data(), cw * 2, {width, height}),
                  pkOk);
        for (int x = 0; x < width; ++x)
            for (int r = 0; r < height; ++r)
                ASSERT_EQ(y[r * width + x], x < cw * 2 ? luma[r * width + x] : 0xCD);
        for (int r = 0; r < height / 2; ++r)
            for (int k = 0; k < cw; ++k) {
                ASSERT_EQ(cbcr[r * cw * 2 + 2 * k], cb[r * cw + k]);
                ASSERT_EQ(cbcr[r * cw * 2 + 2 * k + 1], cr[r * cw + k]);
            }
        EXPECT_TRUE(y.GuardsIntact() && cbcr.GuardsIntact());
    }
}

TEST_P(pkColorTest, PlanarToRGBAUsesOneChromaPairPerBlock) {
    for (int width : {2, 3, 17, 32, 33, 66}) {
        const int height = 5, cw = width / 2; // the odd last row is not written
        Guarded luma(width * height), cr(cw * 2), cb(cw * 2), dst(width * 4 * height);
        luma.Randomise(width), cr.Randomise(width + 1), cb.Randomise(width + 2);
        const uint8_t* planes[3] = {luma.data(), cr.data(), cb.data()};
        const int steps[3] = {width, cw, cw};
        ASSERT_EQ(pkYCrCb420ToRGBA(planes, steps, dst.data(), width * 4, {width, height}, 0xEE), pkOk);
        for (int r = 0; r < height; ++r)
            for (int x = 0; x < width; ++x) {
                const uint8_t* px = &dst[(r * width + x) * 4];
                if (r >= 4 || x >= cw * 2) {
                    ASSERT_EQ(std::vector<int>(px, px + 4), (std::vector<int>{0xCD, 0xCD, 0xCD, 0xCD}));
                    continue;
                }
                const auto rgb = RefRGB(luma[r * width + x], cb[r / 2 * cw + x / 2], cr[r / 2 * cw + x / 2]);
                ASSERT_EQ(std::vector<int>(px, px + 4), (std::vector<int>{rgb[0], rgb[1], rgb[2], 0xEE}))
                    << "width " << width << " at " << x << "," << r;
            }
        EXPECT_TRUE(dst.GuardsIntact());
    }
}

TEST_P(pkColorTest, Planar422ToPackedOrders) {
    for (int width : {2, 5, 34, 67, 64, 129, 198}) {
        const int height = 3, cw = width / 2;
        Guarded luma(width * height), cb(cw * height), cr(cw * height);
        luma.Randomise(width), cb.Randomise(width + 1), cr.Randomise(width + 2);
        const uint8_t* planes[3] = {luma.data(), cb.data(), cr.data()};
        const int steps[3] = {width, cw, cw};
        Guarded yuy2(width * 2 * height), uyvy(width * 2 * height);
        ASSERT_EQ(pkYCbCr422ToYUY2(planes, steps, yuy2.data(), width * 2, {width, height}), pkOk);
        ASSERT_EQ(pkYCbCr422ToUYVY(planes, steps, uyvy.data(), width * 2, {width, height}), pkOk);
        for (int r = 0; r < height; ++r) {
            for (int k = 0; k < cw; ++k) {
                const int y0 = luma[r * width + 2 * k], y1 = luma[r * width + 2 * k + 1];
                const int u = cb[r * cw + k], v = cr[r * cw + k];
                const size_t at = (r * width + 2 * k) * 2;
                ASSERT_EQ(std::vector<int>(&yuy2[at], &yuy2[at] + 4), (std::vector<int>{y0, u, y1, v}));
                ASSERT_EQ(std::vector<int>(&uyvy[at], &uyvy[at] + 4), (std::vector<int>{u, y0, v, y1}));
            }
            if (width % 2) {
                EXPECT_EQ(yuy2[(r * width + width - 1) * 2], 0xCD);
            }
        }
        EXPECT_TRUE(yuy2.GuardsIntact() && uyvy.GuardsIntact());
    }
}

// A picture large enough to be written past the caches, into rows that start on 32 bytes and
// into rows that start on 16 only: the same bytes as the definition, and the gaps between the
// rows left alone.
TEST_P(pkColorTest, LargePlanar422ToPackedGivesTheSameBytes) {
    const int width = 1030, height = 520, cw = width / 2;
    Guarded luma(size_t(width) * height), cb(size_t(cw) * height), cr(size_t(cw) * height);
    luma.Randomise(3), cb.Randomise(4), cr.Randomise(5);
    const uint8_t* planes[3] = {luma.data(), cb.data(), cr.data()};
    const int steps[3] = {width, cw, cw};
    for (const int step : {width * 2 + 12 + 32, width * 2 + 12 + 16}) {
        for (const bool uyvy : {false, true}) {
            SCOPED_TRACE(testing::Message() << "step " << step << (uyvy ? " UYVY" : " YUY2"));
            Guarded out(size_t(step) * height + 32);
            const size_t skew = (32 - reinterpret_cast<uintptr_t>(out.data()) % 32) % 32;
            uint8_t* dst = out.data() + skew;
            ASSERT_EQ(uyvy ? pkYCbCr422ToUYVY(planes, steps, dst, step, {width, height})
                           : pkYCbCr422ToYUY2(planes, steps, dst, step, {width, height}),
                      pkOk);
            for (int r = 0; r < height; ++r) {
                const uint8_t* row = dst + size_t(step) * r;
                for (int k = 0; k < cw; ++k) {
                    const int y0 = luma[size_t(r) * width + 2 * k], y1 = luma[size_t(r) * width + 2 * k + 1];
                    const int u = cb[size_t(r) * cw + k], v = cr[size_t(r) * cw + k];
                    const std::vector<int> want =
                        uyvy ? std::vector<int>{u, y0, v, y1} : std::vector<int>{y0, u, y1, v};
                    ASSERT_EQ(std::vector<int>(row + 4 * k, row + 4 * k + 4), want)
                        << "row " << r << " pair " << k;
                }
                for (int x = width * 2; x < step; ++x)
                    ASSERT_EQ(row[x], 0xCD) << "row " << r << " gap byte " << x;
            }
            EXPECT_TRUE(out.GuardsIntact());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, pkColorTest, testing::ValuesIn(AvailableLevels()),
                         [](const auto& info) { return LevelName(info.param); });

// ---- bad arguments: the status, and not one byte written ----

struct BadPacked {
    const char* what;
    bool nullSrc, nullDst;
    int width, height, srcStep, dstStep, status;
};

TEST(pkColorArguments, PackedKernelsRejectBadArgumentsWithoutWriting) {
    // A 4 x 2 image: source steps of 16 (BGRA) hold both kinds of source row.
    const BadPacked cases[] = {
        {"null source", true, false, 4, 2, 16, 16, pkErrNull},
        {"null destination", false, true, 4, 2, 16, 16, pkErrNull},
        {"zero width", false, false, 0, 2, 16, 16, pkErrSize},
        {"single column", false, false, 1, 2, 16, 16, pkErrSize},
        {"zero height", false, false, 4, 0, 16, 16, pkErrSize},
        {"negative height", false, false, 4, -3, 16, 16, pkErrSize},
        {"negative width", false, false, -4, 2, 16, 16, pkErrSize},
        {"source step short of a row", false, false, 4, 2, 7, 16, pkErrStride},
        {"destination step short of a row", false, false, 4, 2, 16, 7, pkErrStride},
        {"negative step", false, false, 4, 2, -16, 16, pkErrStride},
    };
    using Kernel = int (*)(const uint8_t*, int, uint8_t*, int, pkSize);
    auto toBGRA = [](const uint8_t* s, int ss, uint8_t* d, int ds, pkSize z) {
        return pkCbYCr422ToBGRA(s, ss, d, ds, z, 255);
    };
    auto fromBGRA = [](const uint8_t* s, int ss, uint8_t* d, int ds, pkSize z) {
        return pkBGRAToCbYCr422(s, ss, d, ds, z);
    };
    auto fromRGBA = [](const uint8_t* s, int ss, uint8_t* d, int ds, pkSize z) {
        return pkRGBAToCbYCr422(s, ss, d, ds, z);
    };
    const Kernel kernels[] = {fromBGRA, fromRGBA, pkBGRAToYCbCr422, pkSwap422, toBGRA};
    for (const BadPacked& c : cases) {
        for (Kernel kernel : kernels) {
            Guarded src(64), dst(64);
            src.Randomise(5);
            EXPECT_EQ(kernel(c.nullSrc ? nullptr : src.data(), c.srcStep, c.nullDst ? nullptr : dst.data(),
                             c.dstStep, {c.width, c.height}),
                      c.status)
                << c.what;
            EXPECT_EQ(dst.Contents(), std::vector<uint8_t>(64, 0xCD)) << c.what;
            EXPECT_TRUE(dst.GuardsIntact());
        }
    }
}

TEST(pkColorArguments, PlanarKernelsRejectBadArgumentsWithoutWriting) {
    Guarded luma(64), c1(32), c2(32), dst(256), dst2(64);
    struct Case {
        const char* what;
        int which; // plane to null (-1 none)
        int width, height, yStep, cStep, dstStep, status;
    };
    const Case cases[] = {
        {"null Y plane", 0, 4, 2, 4, 2, 16, pkErrNull},
        {"null second plane", 1, 4, 2, 4, 2, 16, pkErrNull},
        {"null third plane", 2, 4, 2, 4, 2, 16, pkErrNull},
        {"single column", -1, 1, 2, 4, 2, 16, pkErrSize},
        {"zero height", -1, 4, 0, 4, 2, 16, pkErrSize},
        {"Y step short", -1, 4, 2, 3, 2, 16, pkErrStride},
        {"chroma step short", -1, 4, 2, 4, 1, 16, pkErrStride},
        {"destination step short", -1, 4, 2, 4, 2, 3, pkErrStride},
    };
    for (const Case& c : cases) {
        const uint8_t* planes[3] = {luma.data(), c1.data(), c2.data()};
        if (c.which >= 0) planes[c.which] = nullptr;
        const int steps[3] = {c.yStep, c.cStep, c.cStep};
        const pkSize size{c.width, c.height};
        EXPECT_EQ(pkYCrCb420ToRGBA(planes, steps, dst.data(), c.dstStep, size, 1), c.status) << c.what;
        EXPECT_EQ(pkYCbCr422ToYUY2(planes, steps, dst.data(), c.dstStep, size), c.status) << c.what;
        EXPECT_EQ(pkYCbCr422ToUYVY(planes, steps, dst.data(), c.dstStep, size), c.status) << c.what;
        EXPECT_EQ(pkYCrCb420ToNV12(planes, steps, dst.data(), c.dstStep, dst2.data(), c.dstStep, size),
                  c.status)
            << c.what;
        EXPECT_EQ(dst.Contents(), std::vector<uint8_t>(256, 0xCD)) << c.what;
        EXPECT_EQ(dst2.Contents(), std::vector<uint8_t>(64, 0xCD)) << c.what;
    }
    const uint8_t* planes[3] = {luma.data(), c1.data(), c2.data()};
    const int steps[3] = {4, 2, 2};
    EXPECT_EQ(pkYCrCb420ToNV12(planes, steps, dst.data(), 4, nullptr, 4, {4, 2}), pkErrNull);
    EXPECT_EQ(pkYCrCb420ToNV12(planes, steps, dst.data(), 4, dst2.data(), 4, {4, 1}), pkErrSize);
    EXPECT_EQ(pkYCrCb420ToRGBA(planes, steps, nullptr, 16, {4, 2}, 1), pkErrNull);
    EXPECT_EQ(pkYCrCb420ToRGBA(nullptr, steps, dst.data(), 16, {4, 2}, 1), pkErrNull);
    EXPECT_EQ(dst.Contents(), std::vector<uint8_t>(256, 0xCD));
}

} // namespace
