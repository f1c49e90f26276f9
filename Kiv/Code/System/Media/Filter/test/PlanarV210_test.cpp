// Planar 4:2:2 rows packed straight into v210 words give the bytes of packing
// them through a row of 16-bit words and the pixel library's packer.
#include "Media/Filter/VideoDecompressors/PlanarV210.h"
#include "ipp/pkCpu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

template <typename T> struct Planes { std::vector<T> luma, cb, cr; };

// Random samples of depth bits; with noise, words carry bits above the depth too.
template <typename T> Planes<T> Random(int width, int depth, bool noise, uint32_t seed) {
    std::mt19937 random(seed);
    const unsigned top = noise ? (1u << (8 * sizeof(T))) - 1 : (1u << depth) - 1;
    std::uniform_int_distribution<unsigned> sample(0, top);
    Planes<T> planes;
    const int chroma = (width + 1) / 2;
    for (int x = 0; x < width; ++x)
        planes.luma.push_back(T(sample(random)));
    for (int x = 0; x < chroma; ++x) {
        planes.cb.push_back(T(sample(random)));
        planes.cr.push_back(T(sample(random)));
    }
    return planes;
}

template <typename T> std::vector<uint8_t> Packed(const Planes<T>& p, int width, int depth, V210Build build) {
    // Bytes past the row stay as they were.
    std::vector<uint8_t> out(size_t((width + 5) / 6 * 16) + 16, 0xA5);
    EXPECT_TRUE(PlanarRowToV210(p.luma.data(), p.cb.data(), p.cr.data(), out.data(), width, depth, build));
    return out;
}

std::vector<V210Build> Builds() {
    std::vector<V210Build> builds{V210Build::Plain, V210Build::Picked};
    if (pkDetectedLevel() >= pkLevelAvx2) builds.push_back(V210Build::Avx2);
    return builds;
}

template <typename T> void CompareAll(const std::vector<int>& depths) {
    for (int depth : depths)
        for (int width : {1, 2, 3, 5, 6, 7, 11, 12, 13, 17, 48, 1280, 1919, 1920})
            for (bool noise : {false, true}) {
                SCOPED_TRACE("depth " + std::to_string(depth) + ", width " + std::to_string(width) +
                             (noise ? ", bits above the depth" : ""));
                const Planes<T> planes = Random<T>(width, depth, noise, uint32_t(width * 131 + depth));
                const std::vector<uint8_t> reference = Packed(planes, width, depth, V210Build::Reference);
                for (V210Build build : Builds())
                    EXPECT_EQ(Packed(planes, width, depth, build), reference) << "build " << int(build);
            }
}

TEST(PlanarV210, DirectRowsMatchTheStreamAndPacker) {
    CompareAll<uint16_t>({10, 12, 16});
    CompareAll<uint8_t>({8});
}

TEST(PlanarV210, KnownGroupAndAnEmptyRow) {
    // Six pixels of 10 bits: Cb0 Y0 Cr0 | Y1 Cb1 Y2 | Cr1 Y3 Cb2 | Y4 Cr2 Y5.
    const uint16_t luma[6] = {100, 101, 102, 103, 104, 105}, cb[3] = {200, 201, 202}, cr[3] = {300, 301, 302};
    uint8_t out[16];
    for (V210Build build : Builds()) {
        ASSERT_TRUE(PlanarRowToV210(luma, cb, cr, out, 6, 10, build));
        const uint32_t expected[4] = {200u | 100u << 10 | 300u << 20, 101u | 201u << 10 | 102u << 20,
                                      301u | 103u << 10 | 202u << 20, 104u | 302u << 10 | 105u << 20};
        EXPECT_EQ(0, std::memcmp(out, expected, 16)) << "build " << int(build);
        EXPECT_FALSE(PlanarRowToV210(luma, cb, cr, out, 0, 10, build));
    }
    EXPECT_FALSE(PlanarRowToV210(luma, cb, cr, out, 0, 10, V210Build::Reference));
}

} // namespace
