#include "Media/Filter/VideoDecompressors/PlanarV210.h"

#include "ipp/pkCpu.h"
#include "ipp/pkDeep.h"

#include <immintrin.h>

#include <cstring>
#include <vector>

namespace Orvelle::Kiv {

namespace {

// A sample as the packer takes it: shifted up to 16 bits, then its top ten bits.
template <typename T> inline uint32_t Ten(T sample, int up) {
    return uint32_t(uint16_t(unsigned(sample) << up)) >> 6;
}

// Whole groups of six pixels: four words each.
template <typename T>
inline void Groups(const T* __restrict l, const T* __restrict cb, const T* __restrict cr,
                   uint8_t* __restrict out, int groups, int up) {
    for (int g = 0; g < groups; ++g) {
        const T* y = l + 6 * g;
        const T* b = cb + 3 * g;
        const T* r = cr + 3 * g;
        const uint32_t words[4] = {
            Ten(b[0], up) | Ten(y[0], up) << 10 | Ten(r[0], up) << 20,
            Ten(y[1], up) | Ten(b[1], up) << 10 | Ten(y[2], up) << 20,
            Ten(r[1], up) | Ten(y[3], up) << 10 | Ten(b[2], up) << 20,
            Ten(y[4], up) | Ten(r[2], up) << 10 | Ten(y[5], up) << 20,
        };
        std::memcpy(out + 16 * g, words, 16);
    }
}

// Ten-bit samples, the common case, with the shift known to the compiler.
template <typename T>
inline void AnyGroups(const T* l, const T* cb, const T* cr, uint8_t* out, int groups, int up) {
    if (up == 6)
        Groups(l, cb, cr, out, groups, 6);
    else
        Groups(l, cb, cr, out, groups, up);
}

template <typename T>
__attribute__((noinline)) void GroupsPlain(const T* l, const T* cb, const T* cr, uint8_t* out, int groups,
                                           int up) {
    AnyGroups(l, cb, cr, out, groups, up);
}

// Words: two groups a step, each in one 128-bit lane. The samples are brought to their top
// ten bits in 16-bit lanes (a mask where they have ten bits), then byte shuffles put each
// word's first and second value side by side as the two halves of a 32-bit lane and its third
// value alone; a multiply-add of the halves by 1 and 1024 joins the first two, a shift puts the
// third above them.
template <bool TenBits>
__attribute__((target("avx2"))) inline void GroupPairsAvx2(const uint16_t* l, const uint16_t* cb,
                                                           const uint16_t* cr, uint8_t* out, int& g,
                                                           int groups, int up, int width) {
    const __m128i count = _mm_cvtsi32_si128(up);
    auto ten = [&](__m256i v) __attribute__((target("avx2"))) {
        if constexpr (TenBits)
            return _mm256_and_si256(v, _mm256_set1_epi16(0x3FF));
        else
            return _mm256_srli_epi16(_mm256_sll_epi16(v, count), 6);
    };
    // Per 32-bit lane: luma Y0..Y7 of the group in the first register, Cb0..Cb3 Cr0..Cr3 in
    // the second; words Cb0 Y0 Cr0 / Y1 Cb1 Y2 / Cr1 Y3 Cb2 / Y4 Cr2 Y5.
    const __m256i pairsLuma =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(-1, -1, 0, 1, 2, 3, -1, -1, -1, -1, 6, 7, 8, 9, -1, -1));
    const __m256i pairsChroma = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(0, 1, -1, -1, -1, -1, 2, 3, 10, 11, -1, -1, -1, -1, 12, 13));
    const __m256i thirdLuma = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(-1, -1, -1, -1, 4, 5, -1, -1, -1, -1, -1, -1, 10, 11, -1, -1));
    const __m256i thirdChroma = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(8, 9, -1, -1, -1, -1, -1, -1, 4, 5, -1, -1, -1, -1, -1, -1));
    const __m256i join = _mm256_set1_epi32(1 | 1024 << 16);
    const int chromaWidth = (width + 1) / 2;
    // The loads read eight luma and four chroma samples a group: only inside the row.
    for (; g + 2 <= groups && 6 * (g + 1) + 8 <= width && 3 * (g + 1) + 4 <= chromaWidth; g += 2) {
        const __m256i luma = ten(_mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(l + 6 * g))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(l + 6 * g + 6)), 1));
        const __m128i chroma0 =
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + 3 * g)),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + 3 * g)));
        const __m128i chroma1 =
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + 3 * g + 3)),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + 3 * g + 3)));
        const __m256i chroma = ten(_mm256_inserti128_si256(_mm256_castsi128_si256(chroma0), chroma1, 1));
        // Ten-bit halves: the multiply-add is exact and leaves bits 20 up clear.
        const __m256i pairs = _mm256_madd_epi16(
            _mm256_or_si256(_mm256_shuffle_epi8(luma, pairsLuma), _mm256_shuffle_epi8(chroma, pairsChroma)),
            join);
        const __m256i third =
            _mm256_or_si256(_mm256_shuffle_epi8(luma, thirdLuma), _mm256_shuffle_epi8(chroma, thirdChroma));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16 * g),
                            _mm256_or_si256(pairs, _mm256_slli_epi32(third, 20)));
    }
}

__attribute__((target("avx2"), noinline)) void GroupsAvx2(const uint16_t* l, const uint16_t* cb,
                                                          const uint16_t* cr, uint8_t* out, int groups,
                                                          int up, int width) {
    int g = 0;
    if (up == 6)
        GroupPairsAvx2<true>(l, cb, cr, out, g, groups, up, width);
    else
        GroupPairsAvx2<false>(l, cb, cr, out, g, groups, up, width);
    AnyGroups(l + 6 * g, cb + 3 * g, cr + 3 * g, out + 16 * g, groups - g, up);
}

// Byte samples have no vector build of their own.
__attribute__((target("avx2"), noinline)) void
GroupsAvx2(const uint8_t* l, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int groups, int up, int) {
    AnyGroups(l, cb, cr, out, groups, up);
}

// The pixels after the whole groups: Cb Y Cr Y in stream order, zeros past the row.
template <typename T> void Tail(const T* l, const T* cb, const T* cr, uint8_t* out, int width, int up) {
    const int first = width / 6 * 6, rest = width - first;
    if (rest == 0) return;
    uint32_t values[12] = {};
    for (int k = 0; k < 2 * rest; ++k) {
        const int pair = first / 2 + k / 4;
        const T sample = k % 4 == 0 ? cb[pair] : k % 4 == 2 ? cr[pair] : l[2 * pair + (k % 4 == 3 ? 1 : 0)];
        values[k] = Ten(sample, up);
    }
    uint32_t words[4];
    for (int w = 0; w < 4; ++w)
        words[w] = values[3 * w] | values[3 * w + 1] << 10 | values[3 * w + 2] << 20;
    std::memcpy(out + first / 6 * 16, words, 16);
}

// Through the 16-bit Cb Y Cr Y row and the library's packer.
template <typename T> bool Reference(const T* l, const T* cb, const T* cr, uint8_t* out, int width, int up) {
    if (width < 1) return false;
    std::vector<uint16_t> stream(size_t(width + 6) * 2, 0);
    uint16_t* s = stream.data();
    for (int x = 0; x + 1 < width; x += 2) {
        s[2 * x] = uint16_t(cb[x >> 1] << up);
        s[2 * x + 1] = uint16_t(l[x] << up);
        s[2 * x + 2] = uint16_t(cr[x >> 1] << up);
        s[2 * x + 3] = uint16_t(l[x + 1] << up);
    }
    if (width & 1) {
        s[2 * (width - 1)] = uint16_t(cb[(width - 1) >> 1] << up);
        s[2 * (width - 1) + 1] = uint16_t(l[width - 1] << up);
    }
    const int rowBytes = (width + 5) / 6 * 16;
    return pkPackV210(reinterpret_cast<const uint8_t*>(s), int(stream.size() * 2), out, rowBytes,
                      {width, 1}) == pkOk;
}

template <typename T>
bool Pack(const T* l, const T* cb, const T* cr, uint8_t* out, int width, int depth, V210Build build) {
    const int up = 16 - depth;
    if (build == V210Build::Reference) return Reference(l, cb, cr, out, width, up);
    if (width < 1) return false;
    if (build == V210Build::Picked)
        build = pkCurrentLevel() == pkLevelAvx2 ? V210Build::Avx2 : V210Build::Plain;
    if (build == V210Build::Avx2)
        GroupsAvx2(l, cb, cr, out, width / 6, up, width);
    else
        GroupsPlain(l, cb, cr, out, width / 6, up);
    Tail(l, cb, cr, out, width, up);
    return true;
}

} // namespace

bool PlanarRowToV210(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int width,
                     int depth, V210Build build) {
    return Pack(luma, cb, cr, out, width, depth, build);
}

bool PlanarRowToV210(const uint16_t* luma, const uint16_t* cb, const uint16_t* cr, uint8_t* out, int width,
                     int depth, V210Build build) {
    return Pack(luma, cb, cr, out, width, depth, build);
}

} // namespace Orvelle::Kiv
