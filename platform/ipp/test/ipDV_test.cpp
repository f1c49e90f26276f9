#include "ipp/ipDV.h"
#include "ipp/ipFill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace Orvelle::ipp;

namespace {

const double kPi = std::acos(-1.0);

double K(int u) {
    return u == 0 ? std::sqrt(0.5) : 1.0;
}

// A deterministic test picture with edges and gradients, values -128..127.
int Pixel(int x, int y, int seed) {
    return ((x * 37 + y * 91 + seed * 13) % 256) - 128;
}

// The orthonormal forward 8x8 DCT, rounded to 16 bits.
void Forward8x8(const int* pixels, short* coefficients) {
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    sum += pixels[y * 8 + x] * std::cos(kPi * u * (2 * x + 1) / 16) *
                           std::cos(kPi * v * (2 * y + 1) / 16);
            coefficients[v * 8 + u] = static_cast<short>(std::lround(sum * K(u) * K(v) / 4));
        }
}

// The forward 2-4-8 DCT: field sums in rows 0..3, field differences in rows 4..7.
void Forward248(const int* pixels, short* coefficients) {
    for (int v = 0; v < 4; ++v)
        for (int u = 0; u < 8; ++u) {
            double sum = 0, difference = 0;
            for (int z = 0; z < 4; ++z)
                for (int x = 0; x < 8; ++x) {
                    const double basis =
                        std::cos(kPi * u * (2 * x + 1) / 16) * std::cos(kPi * v * (2 * z + 1) / 8);
                    sum += (pixels[(2 * z) * 8 + x] + pixels[(2 * z + 1) * 8 + x]) * basis;
                    difference += (pixels[(2 * z) * 8 + x] - pixels[(2 * z + 1) * 8 + x]) * basis;
                }
            const double scale = K(u) / 2 * K(v) / std::sqrt(2.0) / std::sqrt(2.0);
            coefficients[v * 8 + u] = static_cast<short>(std::lround(sum * scale));
            coefficients[(v + 4) * 8 + u] = static_cast<short>(std::lround(difference * scale));
        }
}

} // namespace

TEST(ipDVTest, InverseTransformsUndoTheForwardTransforms) {
    for (int seed = 0; seed < 4; ++seed) {
        int pixels[64];
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                pixels[y * 8 + x] = Pixel(x, y, seed) / 2; // keep away from clipping

        short coefficients[64];
        Forward8x8(pixels, coefficients);
        unsigned char picture[8 * 12];
        ipDCT8x8InvLSClip_16s8u_C1R(coefficients, picture, 12);
        short wide[64];
        ipDCT8x8Inv_16s_C1(coefficients, wide);
        for (int i = 0; i < 64; ++i) {
            EXPECT_LE(std::abs(picture[(i / 8) * 12 + i % 8] - (pixels[i] + 128)), 1) << seed << " " << i;
            EXPECT_LE(std::abs(wide[i] - pixels[i]), 1) << seed << " " << i;
        }

        Forward248(pixels, coefficients);
        ipDCT2x4x8Inv_16s_C1I(coefficients);
        for (int i = 0; i < 64; ++i)
            EXPECT_LE(std::abs(coefficients[i] - pixels[i]), 1) << seed << " " << i;
    }
}

TEST(ipDVTest, ResultsSaturate) {
    // Every coefficient at the limit sums to about seven times the 16-bit range at the corner.
    short coefficients[64];
    short out[64];
    unsigned char clipped[64];
    for (short limit : {short(32767), short(-32768)}) {
        for (short& c : coefficients)
            c = limit;
        ipDCT8x8Inv_16s_C1(coefficients, out);
        EXPECT_EQ(out[0], limit);
        ipDCT8x8InvLSClip_16s8u_C1R(coefficients, clipped, 8);
        EXPECT_EQ(clipped[0], limit > 0 ? 255 : 0);
        ipDCT2x4x8Inv_16s_C1I(coefficients);
        EXPECT_EQ(coefficients[0], limit);
    }
}

TEST(ipFillTest, FillsStayInsideTheirRows) {
    std::vector<unsigned char> buffer(4 * 10, 0xEE);
    ipSet_16u_C1R(0x8000, buffer.data(), 10, 3, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x) {
            const unsigned char expected = x >= 6 ? 0xEE : (x % 2 == 0 ? 0x00 : 0x80);
            EXPECT_EQ(buffer[y * 10 + x], expected) << x << "," << y;
        }
    ipSet_64u(0x0102030405060708ull, buffer.data(), 2);
    EXPECT_EQ(buffer[0], 0x08);
    EXPECT_EQ(buffer[7], 0x01);
    EXPECT_EQ(buffer[15], 0x01);
    EXPECT_EQ(buffer[16], 0xEE);
    ipSet_8u_C1R(7, buffer.data(), 10, 0, 4); // an empty row width writes nothing
    EXPECT_EQ(buffer[0], 0x08);
}
