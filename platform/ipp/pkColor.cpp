#include "ipp/pkColor.h"

#include "ipp/pkPrivate.h"

#include <immintrin.h>

#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixels are packed into 32-bit units little-endian");

namespace {

// The integer nearest c x 65536.
constexpr int Q16(double c) {
    return c < 0 ? -static_cast<int>(-c * 65536.0 + 0.5) : static_cast<int>(c * 65536.0 + 0.5);
}

// 601 coefficients, named for the 4:2:0 path, which converts BT.601 only.
constexpr int kY = Q16(1.164);
constexpr int kRCr = Q16(1.596);
constexpr int kGCr = Q16(0.813);
constexpr int kGCb = Q16(0.392);
constexpr int kBCb = Q16(2.017);
constexpr int kHalf = 1 << 15;

// One matrix's coefficients in both directions (each the integer nearest c x 65536).
struct Matrix {
    int y, rCr, gCr, gCb, bCb;                    // to RGB
    int yR, yG, yB, cbR, cbG, cbB, crR, crG, crB; // from RGB
};
constexpr Matrix k601{kY,         kRCr,        kGCr,        kGCb,       kBCb,       Q16(0.257),  Q16(0.504),
                      Q16(0.098), Q16(-0.148), Q16(-0.291), Q16(0.439), Q16(0.439), Q16(-0.368), Q16(-0.071)};
constexpr Matrix k709{Q16(1.164), Q16(1.793),  Q16(0.533),  Q16(0.213), Q16(2.112), Q16(0.183),  Q16(0.614),
                      Q16(0.062), Q16(-0.101), Q16(-0.338), Q16(0.439), Q16(0.439), Q16(-0.399), Q16(-0.040)};

// Offsets with the rounding half folded in: Y in 16 fraction bits, the chroma of a
// pair's sums in 17.
constexpr int kYOffset = (16 << 16) + kHalf;
constexpr int kCOffset = (128 << 17) + (1 << 16);

// Chroma terms of one Cb, Cr, each with the rounding half.
struct Chroma {
    int r, g, b;
};

template <const Matrix& K> PK_INLINE Chroma ChromaTerms(int cb, int cr) {
    cb -= 128;
    cr -= 128;
    return {K.rCr * cr + kHalf, kHalf - K.gCr * cr - K.gCb * cb, K.bCb * cb + kHalf};
}

template <const Matrix& K> PK_INLINE uint32_t PixelBGRA(int y, Chroma c, uint32_t alphaBits) {
    const int l = K.y * (y - 16);
    return pkClamp8((l + c.b) >> 16) | pkClamp8((l + c.g) >> 16) << 8 | pkClamp8((l + c.r) >> 16) << 16 |
           alphaBits;
}

PK_INLINE uint32_t PixelRGBA(int y, Chroma c, uint32_t alphaBits) {
    const int l = kY * (y - 16);
    return pkClamp8((l + c.r) >> 16) | pkClamp8((l + c.g) >> 16) << 8 | pkClamp8((l + c.b) >> 16) << 16 |
           alphaBits;
}

// The results below stay inside 16..240 for any input, so they need no clamp.
template <const Matrix& K> PK_INLINE uint32_t Luma(int r, int g, int b) {
    return static_cast<uint32_t>((K.yR * r + K.yG * g + K.yB * b + kYOffset) >> 16);
}

struct PairYCbCr {
    uint32_t y0, y1, cb, cr;
};

// Red and blue change places between B, G, R, A and R, G, B, A words: the same sums
// over the other byte.
template <const Matrix& K, bool RedFirst = false> PK_INLINE PairYCbCr FromBGRAPair(uint32_t p0, uint32_t p1) {
    constexpr int kRed = RedFirst ? 0 : 16, kBlue = RedFirst ? 16 : 0;
    const int b0 = (p0 >> kBlue) & 255, g0 = (p0 >> 8) & 255, r0 = (p0 >> kRed) & 255;
    const int b1 = (p1 >> kBlue) & 255, g1 = (p1 >> 8) & 255, r1 = (p1 >> kRed) & 255;
    const int rs = r0 + r1, gs = g0 + g1, bs = b0 + b1;
    return {Luma<K>(r0, g0, b0), Luma<K>(r1, g1, b1),
            static_cast<uint32_t>((K.cbR * rs + K.cbG * gs + K.cbB * bs + kCOffset) >> 17),
            static_cast<uint32_t>((K.crR * rs + K.crG * gs + K.crB * bs + kCOffset) >> 17)};
}

// ---- rows ----

template <const Matrix& K>
PK_INLINE void CbYCrToBGRARow(const uint8_t* __restrict src, uint8_t* __restrict dst, int pairs,
                              uint32_t alphaBits) {
    const pkU32* in = reinterpret_cast<const pkU32*>(src);
    pkU32* out = reinterpret_cast<pkU32*>(dst);
    pkLoop<16>(pairs, [&](int i) PK_LAMBDA {
        const uint32_t p = in[i];
        const Chroma c = ChromaTerms<K>(p & 255, (p >> 16) & 255);
        out[2 * i] = PixelBGRA<K>((p >> 8) & 255, c, alphaBits);
        out[2 * i + 1] = PixelBGRA<K>(p >> 24, c, alphaBits);
    });
}
PK_INLINE void CbYCrToBGRARow601(const uint8_t* src, uint8_t* dst, int pairs, uint32_t alphaBits) {
    CbYCrToBGRARow<k601>(src, dst, pairs, alphaBits);
}
PK_INLINE void CbYCrToBGRARow709(const uint8_t* src, uint8_t* dst, int pairs, uint32_t alphaBits) {
    CbYCrToBGRARow<k709>(src, dst, pairs, alphaBits);
}
PK_ROW_VARIANTS(CbYCrToBGRARow601, (const uint8_t* src, uint8_t* dst, int pairs, uint32_t alphaBits),
                (src, dst, pairs, alphaBits))
PK_ROW_VARIANTS(CbYCrToBGRARow709, (const uint8_t* src, uint8_t* dst, int pairs, uint32_t alphaBits),
                (src, dst, pairs, alphaBits))

template <const Matrix& K, bool RedFirst = false>
PK_INLINE void BGRAToCbYCrRow(const uint8_t* __restrict src, uint8_t* __restrict dst, int pairs) {
    const pkU32* in = reinterpret_cast<const pkU32*>(src);
    pkU32* out = reinterpret_cast<pkU32*>(dst);
    pkLoop<16>(pairs, [&](int i) PK_LAMBDA {
        const PairYCbCr v = FromBGRAPair<K, RedFirst>(in[2 * i], in[2 * i + 1]);
        out[i] = v.cb | v.y0 << 8 | v.cr << 16 | v.y1 << 24;
    });
}
PK_INLINE void BGRAToCbYCrRow601(const uint8_t* src, uint8_t* dst, int pairs) {
    BGRAToCbYCrRow<k601>(src, dst, pairs);
}
PK_INLINE void BGRAToCbYCrRow709(const uint8_t* src, uint8_t* dst, int pairs) {
    BGRAToCbYCrRow<k709>(src, dst, pairs);
}
PK_INLINE void RGBAToCbYCrRow601(const uint8_t* src, uint8_t* dst, int pairs) {
    BGRAToCbYCrRow<k601, true>(src, dst, pairs);
}
PK_INLINE void RGBAToCbYCrRow709(const uint8_t* src, uint8_t* dst, int pairs) {
    BGRAToCbYCrRow<k709, true>(src, dst, pairs);
}
PK_ROW_VARIANTS(BGRAToCbYCrRow601, (const uint8_t* src, uint8_t* dst, int pairs), (src, dst, pairs))
PK_ROW_VARIANTS(BGRAToCbYCrRow709, (const uint8_t* src, uint8_t* dst, int pairs), (src, dst, pairs))
PK_ROW_VARIANTS(RGBAToCbYCrRow601, (const uint8_t* src, uint8_t* dst, int pairs), (src, dst, pairs))
PK_ROW_VARIANTS(RGBAToCbYCrRow709, (const uint8_t* src, uint8_t* dst, int pairs), (src, dst, pairs))

PK_INLINE void BGRAToYCbCrRow(const uint8_t* __restrict src, uint8_t* __restrict dst, int pairs) {
    const pkU32* in = reinterpret_cast<const pkU32*>(src);
    pkU32* out = reinterpret_cast<pkU32*>(dst);
    pkLoop<16>(pairs, [&](int i) PK_LAMBDA {
        const PairYCbCr v = FromBGRAPair<k601>(in[2 * i], in[2 * i + 1]);
        out[i] = v.y0 | v.cb << 8 | v.y1 << 16 | v.cr << 24;
    });
}
PK_ROW_VARIANTS(BGRAToYCbCrRow, (const uint8_t* src, uint8_t* dst, int pairs), (src, dst, pairs))

PK_INLINE void Swap422Row(const uint8_t* __restrict src, uint8_t* __restrict dst, int pairs) {
    const pkU32* in = reinterpret_cast<const pkU32*>(src);
    pkU32* out = reinterpret_cast<pkU32*>(dst);
    pkLoop<16>(pairs, [&](int i) PK_LAMBDA {
        const uint32_t v = in[i];
        out[i] = ((v >> 8) & 0x00FF00FFu) | ((v << 8) & 0xFF00FF00u);
    });
}
PK_ROW_VARIANTS(Swap422Row, (const uint8_t* src, uint8_t* dst, int pairs), (src, dst, pairs))

PK_INLINE void InterleaveCbCrRow(const uint8_t* __restrict cb, const uint8_t* __restrict cr,
                                 uint8_t* __restrict dst, int count) {
    pkU16* out = reinterpret_cast<pkU16*>(dst);
    pkLoop<32>(count, [&](int i) PK_LAMBDA { out[i] = static_cast<uint16_t>(cb[i] | cr[i] << 8); });
}
PK_ROW_VARIANTS(InterleaveCbCrRow, (const uint8_t* cb, const uint8_t* cr, uint8_t* dst, int count),
                (cb, cr, dst, count))

// Two rows of Y sharing one row of chroma.
PK_INLINE void YCrCb420ToRGBARows(const uint8_t* __restrict y0, const uint8_t* __restrict y1,
                                  const uint8_t* __restrict cr, const uint8_t* __restrict cb,
                                  uint8_t* __restrict d0, uint8_t* __restrict d1, int blocks,
                                  uint32_t alphaBits) {
    const pkU16* in0 = reinterpret_cast<const pkU16*>(y0);
    const pkU16* in1 = reinterpret_cast<const pkU16*>(y1);
    pkU32* out0 = reinterpret_cast<pkU32*>(d0);
    pkU32* out1 = reinterpret_cast<pkU32*>(d1);
    pkLoop<32>(blocks, [&](int i) PK_LAMBDA {
        const Chroma c = ChromaTerms<k601>(cb[i], cr[i]);
        const uint32_t top = in0[i], bottom = in1[i];
        out0[2 * i] = PixelRGBA(top & 255, c, alphaBits);
        out0[2 * i + 1] = PixelRGBA(top >> 8, c, alphaBits);
        out1[2 * i] = PixelRGBA(bottom & 255, c, alphaBits);
        out1[2 * i + 1] = PixelRGBA(bottom >> 8, c, alphaBits);
    });
}

void YCrCb420ToRGBARowsBase(const uint8_t* y0, const uint8_t* y1, const uint8_t* cr, const uint8_t* cb,
                            uint8_t* d0, uint8_t* d1, int blocks, uint32_t alphaBits) {
    YCrCb420ToRGBARows(y0, y1, cr, cb, d0, d1, blocks, alphaBits);
}

// Eight pixels of a row from the luma bytes and the chroma terms spread to them
// (with -16 x kY folded in): the same sums as PixelRGBA, narrowed by saturating
// packs, which also clamp to 0..255, and put in R, G, B, A order by one shuffle.
__attribute__((target("avx2"))) inline __m256i RGBA8(const uint8_t* y, __m256i r, __m256i g, __m256i b,
                                                     __m256i alpha) {
    const __m256i order = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12,
                                           1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m256i l = _mm256_mullo_epi32(
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y))), _mm256_set1_epi32(kY));
    const __m256i rs = _mm256_srai_epi32(_mm256_add_epi32(l, r), 16);
    const __m256i gs = _mm256_srai_epi32(_mm256_add_epi32(l, g), 16);
    const __m256i bs = _mm256_srai_epi32(_mm256_add_epi32(l, b), 16);
    // Per 128-bit lane: R0-3 G0-3 B0-3 A0-3, then shuffled to R0 G0 B0 A0 R1 ...
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(rs, gs), _mm256_packs_epi32(bs, alpha));
    return _mm256_shuffle_epi8(bytes, order);
}

__attribute__((target("avx2"))) void YCrCb420ToRGBARowsAvx2(const uint8_t* y0, const uint8_t* y1,
                                                            const uint8_t* cr, const uint8_t* cb, uint8_t* d0,
                                                            uint8_t* d1, int blocks, uint32_t alphaBits) {
    const __m256i lowHalf = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i highHalf = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(alphaBits >> 24));
    // The chroma terms of ChromaTerms with -128 and -16 x kY folded into constants.
    const __m256i biasR = _mm256_set1_epi32(kHalf - 16 * kY - 128 * kRCr);
    const __m256i biasG = _mm256_set1_epi32(kHalf - 16 * kY + 128 * kGCr + 128 * kGCb);
    const __m256i biasB = _mm256_set1_epi32(kHalf - 16 * kY - 128 * kBCb);
    int i = 0;
    for (; i + 8 <= blocks; i += 8) {
        const __m256i u = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + i)));
        const __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + i)));
        const __m256i tr = _mm256_add_epi32(_mm256_mullo_epi32(v, _mm256_set1_epi32(kRCr)), biasR);
        const __m256i tg =
            _mm256_sub_epi32(_mm256_sub_epi32(biasG, _mm256_mullo_epi32(v, _mm256_set1_epi32(kGCr))),
                             _mm256_mullo_epi32(u, _mm256_set1_epi32(kGCb)));
        const __m256i tb = _mm256_add_epi32(_mm256_mullo_epi32(u, _mm256_set1_epi32(kBCb)), biasB);
        for (int half = 0; half < 2; ++half) {
            const __m256i spread = half ? highHalf : lowHalf;
            const __m256i r = _mm256_permutevar8x32_epi32(tr, spread);
            const __m256i g = _mm256_permutevar8x32_epi32(tg, spread);
            const __m256i b = _mm256_permutevar8x32_epi32(tb, spread);
            const int at = i + 4 * half;
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d0 + 8 * at), RGBA8(y0 + 2 * at, r, g, b, alpha));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d1 + 8 * at), RGBA8(y1 + 2 * at, r, g, b, alpha));
        }
    }
    YCrCb420ToRGBARows(y0 + 2 * i, y1 + 2 * i, cr + i, cb + i, d0 + 8 * i, d1 + 8 * i, blocks - i, alphaBits);
}

PK_INLINE void PlanarToYUY2Row(const uint8_t* __restrict y, const uint8_t* __restrict cb,
                               const uint8_t* __restrict cr, uint8_t* __restrict dst, int pairs) {
    const pkU16* luma = reinterpret_cast<const pkU16*>(y);
    pkU32* out = reinterpret_cast<pkU32*>(dst);
    pkLoop<32>(pairs, [&](int i) PK_LAMBDA {
        const uint32_t l = luma[i];
        out[i] = (l & 255) | uint32_t(cb[i]) << 8 | (l >> 8) << 16 | uint32_t(cr[i]) << 24;
    });
}
__attribute__((noinline)) void PlanarToYUY2RowBase(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                                   uint8_t* dst, int pairs, bool) {
    PlanarToYUY2Row(y, cb, cr, dst, pairs);
}

PK_INLINE void PlanarToUYVYRow(const uint8_t* __restrict y, const uint8_t* __restrict cb,
                               const uint8_t* __restrict cr, uint8_t* __restrict dst, int pairs) {
    const pkU16* luma = reinterpret_cast<const pkU16*>(y);
    pkU32* out = reinterpret_cast<pkU32*>(dst);
    pkLoop<32>(pairs, [&](int i) PK_LAMBDA {
        const uint32_t l = luma[i];
        out[i] = uint32_t(cb[i]) | (l & 255) << 8 | uint32_t(cr[i]) << 16 | (l >> 8) << 24;
    });
}
__attribute__((noinline)) void PlanarToUYVYRowBase(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                                   uint8_t* dst, int pairs, bool) {
    PlanarToUYVYRow(y, cb, cr, dst, pairs);
}

// Thirty-two pairs a step by byte unpacks: Cb beside Cr, then each pair of them beside its two
// luma bytes (after them for YUY2, before them for UYVY); the unpacks work within 128-bit
// lanes, so the luma goes in by lane halves and the results come out by lane halves. The
// rest as in the base build. A row of a large picture that starts on 32 bytes is written past
// the caches.
template <bool ChromaFirst>
__attribute__((target("avx2"))) inline void PlanarTo422PairsAvx2(const uint8_t* y, const uint8_t* cb,
                                                                 const uint8_t* cr, uint8_t* dst, int pairs,
                                                                 bool large) {
    const bool stream = large && pkAligned(dst, 32);
    int i = 0;
    for (; i + 32 <= pairs; i += 32) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cb + i));
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cr + i));
        const __m256i y0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + 2 * i));
        const __m256i y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + 2 * i + 32));
        // Chroma of pairs 0-7 | 16-23 and 8-15 | 24-31, with the luma of the same pairs.
        const __m256i low = _mm256_unpacklo_epi8(b, r), high = _mm256_unpackhi_epi8(b, r);
        const __m256i lumaLow = _mm256_permute2x128_si256(y0, y1, 0x20);
        const __m256i lumaHigh = _mm256_permute2x128_si256(y0, y1, 0x31);
        __m256i a, c, e, g; // pairs 0-3 | 16-19, 4-7 | 20-23, 8-11 | 24-27, 12-15 | 28-31
        if (ChromaFirst) {
            a = _mm256_unpacklo_epi8(low, lumaLow), c = _mm256_unpackhi_epi8(low, lumaLow);
            e = _mm256_unpacklo_epi8(high, lumaHigh), g = _mm256_unpackhi_epi8(high, lumaHigh);
        } else {
            a = _mm256_unpacklo_epi8(lumaLow, low), c = _mm256_unpackhi_epi8(lumaLow, low);
            e = _mm256_unpacklo_epi8(lumaHigh, high), g = _mm256_unpackhi_epi8(lumaHigh, high);
        }
        uint8_t* out = dst + 4 * i;
        pkStore32(out, _mm256_permute2x128_si256(a, c, 0x20), stream);
        pkStore32(out + 32, _mm256_permute2x128_si256(e, g, 0x20), stream);
        pkStore32(out + 64, _mm256_permute2x128_si256(a, c, 0x31), stream);
        pkStore32(out + 96, _mm256_permute2x128_si256(e, g, 0x31), stream);
    }
    if (ChromaFirst)
        PlanarToUYVYRow(y + 2 * i, cb + i, cr + i, dst + 4 * i, pairs - i);
    else
        PlanarToYUY2Row(y + 2 * i, cb + i, cr + i, dst + 4 * i, pairs - i);
}
__attribute__((target("avx2"), noinline)) void PlanarToYUY2RowAvx2(const uint8_t* y, const uint8_t* cb,
                                                                   const uint8_t* cr, uint8_t* dst, int pairs,
                                                                   bool large) {
    PlanarTo422PairsAvx2<false>(y, cb, cr, dst, pairs, large);
}
__attribute__((target("avx2"), noinline)) void PlanarToUYVYRowAvx2(const uint8_t* y, const uint8_t* cb,
                                                                   const uint8_t* cr, uint8_t* dst, int pairs,
                                                                   bool large) {
    PlanarTo422PairsAvx2<true>(y, cb, cr, dst, pairs, large);
}

// ---- argument checks ----

// A packed image pair where the source has srcBytes and the destination dstBytes per pixel.
int CheckPacked(const uint8_t* src, int srcStep, int srcBytes, const uint8_t* dst, int dstStep, int dstBytes,
                pkSize size) {
    if (src == nullptr || dst == nullptr) return pkErrNull;
    if (int status = pkCheckSize(size, 2, 1)) return status;
    if (int status = pkCheckImage(src, srcStep, int64_t(size.width) * srcBytes)) return status;
    return pkCheckImage(dst, dstStep, int64_t(size.width) * dstBytes);
}

// Three source planes (chroma rows of half the width) and the sizes a kernel needs.
int CheckPlanes(const uint8_t* const src[3], const int srcStep[3], pkSize size, int minHeight) {
    if (src == nullptr || srcStep == nullptr || src[0] == nullptr || src[1] == nullptr || src[2] == nullptr)
        return pkErrNull;
    if (int status = pkCheckSize(size, 2, minHeight)) return status;
    if (srcStep[0] < size.width || srcStep[1] < size.width / 2 || srcStep[2] < size.width / 2)
        return pkErrStride;
    return pkOk;
}

} // namespace

void pkPlanarToUYVYRowAvx2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* dst, int pairs,
                           bool large) {
    PlanarToUYVYRowAvx2(y, cb, cr, dst, pairs, large);
}

pkToRGBCoefficients pkToRGBCoefficientsOf(pkYCbCrMatrix matrix) {
    const Matrix& k = matrix == pkMatrix709 ? k709 : k601;
    return {k.y, k.rCr, k.gCr, k.gCb, k.bCb};
}

int pkCbYCr422ToBGRA(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size, uint8_t alpha,
                     pkYCbCrMatrix matrix) {
    if (matrix != pkMatrix601 && matrix != pkMatrix709) return pkErrMatrix;
    if (int status = CheckPacked(src, srcStep, 2, dst, dstStep, 4, size)) return status;
    const auto row = matrix == pkMatrix709 ? PK_PICK(CbYCrToBGRARow709) : PK_PICK(CbYCrToBGRARow601);
    for (int y = 0; y < size.height; ++y)
        row(pkRow(src, srcStep, y), pkRow(dst, dstStep, y), size.width / 2, uint32_t(alpha) << 24);
    return pkOk;
}

int pkBGRAToCbYCr422(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size,
                     pkYCbCrMatrix matrix) {
    if (matrix != pkMatrix601 && matrix != pkMatrix709) return pkErrMatrix;
    if (int status = CheckPacked(src, srcStep, 4, dst, dstStep, 2, size)) return status;
    const auto row = matrix == pkMatrix709 ? PK_PICK(BGRAToCbYCrRow709) : PK_PICK(BGRAToCbYCrRow601);
    for (int y = 0; y < size.height; ++y)
        row(pkRow(src, srcStep, y), pkRow(dst, dstStep, y), size.width / 2);
    return pkOk;
}

int pkRGBAToCbYCr422(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size,
                     pkYCbCrMatrix matrix) {
    if (matrix != pkMatrix601 && matrix != pkMatrix709) return pkErrMatrix;
    if (int status = CheckPacked(src, srcStep, 4, dst, dstStep, 2, size)) return status;
    const auto row = matrix == pkMatrix709 ? PK_PICK(RGBAToCbYCrRow709) : PK_PICK(RGBAToCbYCrRow601);
    for (int y = 0; y < size.height; ++y)
        row(pkRow(src, srcStep, y), pkRow(dst, dstStep, y), size.width / 2);
    return pkOk;
}

int pkBGRAToYCbCr422(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size) {
    if (int status = CheckPacked(src, srcStep, 4, dst, dstStep, 2, size)) return status;
    const auto row = PK_PICK(BGRAToYCbCrRow);
    for (int y = 0; y < size.height; ++y)
        row(pkRow(src, srcStep, y), pkRow(dst, dstStep, y), size.width / 2);
    return pkOk;
}

int pkSwap422(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size) {
    if (int status = CheckPacked(src, srcStep, 2, dst, dstStep, 2, size)) return status;
    const auto row = PK_PICK(Swap422Row);
    for (int y = 0; y < size.height; ++y)
        row(pkRow(src, srcStep, y), pkRow(dst, dstStep, y), size.width / 2);
    return pkOk;
}

int pkYCrCb420ToNV12(const uint8_t* const src[3], const int srcStep[3], uint8_t* dstY, int dstYStep,
                     uint8_t* dstCbCr, int dstCbCrStep, pkSize size) {
    if (int status = CheckPlanes(src, srcStep, size, 2)) return status;
    if (dstY == nullptr || dstCbCr == nullptr) return pkErrNull;
    const int blocks = size.width / 2;
    if (dstYStep < size.width || dstCbCrStep < blocks * 2) return pkErrStride;
    const int rows = size.height / 2 * 2;
    if (srcStep[0] == blocks * 2 && dstYStep == blocks * 2) {
        std::memcpy(dstY, src[0], static_cast<size_t>(blocks) * 2 * rows); // gap-free planes: one block
    } else {
        for (int y = 0; y < rows; ++y)
            std::memcpy(pkRow(dstY, dstYStep, y), pkRow(src[0], srcStep[0], y), blocks * 2);
    }
    const auto row = PK_PICK(InterleaveCbCrRow);
    for (int y = 0; y < rows / 2; ++y)
        row(pkRow(src[2], srcStep[2], y), pkRow(src[1], srcStep[1], y), pkRow(dstCbCr, dstCbCrStep, y),
            blocks);
    return pkOk;
}

int pkYCrCb420ToRGBA(const uint8_t* const src[3], const int srcStep[3], uint8_t* dst, int dstStep,
                     pkSize size, uint8_t alpha) {
    if (int status = CheckPlanes(src, srcStep, size, 2)) return status;
    if (int status = pkCheckImage(dst, dstStep, int64_t(size.width) * 4)) return status;
    const auto rows = PK_PICK(YCrCb420ToRGBARows);
    for (int y = 0; y < size.height / 2; ++y)
        rows(pkRow(src[0], srcStep[0], 2 * y), pkRow(src[0], srcStep[0], 2 * y + 1),
             pkRow(src[1], srcStep[1], y), pkRow(src[2], srcStep[2], y), pkRow(dst, dstStep, 2 * y),
             pkRow(dst, dstStep, 2 * y + 1), size.width / 2, uint32_t(alpha) << 24);
    return pkOk;
}

int pkYCbCr422ToYUY2(const uint8_t* const src[3], const int srcStep[3], uint8_t* dst, int dstStep,
                     pkSize size) {
    if (int status = CheckPlanes(src, srcStep, size, 1)) return status;
    if (int status = pkCheckImage(dst, dstStep, int64_t(size.width) * 2)) return status;
    const auto row = PK_PICK(PlanarToYUY2Row);
    const bool large = pkStreams(int64_t(size.width) * 2, size.height);
    for (int y = 0; y < size.height; ++y)
        row(pkRow(src[0], srcStep[0], y), pkRow(src[1], srcStep[1], y), pkRow(src[2], srcStep[2], y),
            pkRow(dst, dstStep, y), size.width / 2, large);
    pkStreamDone(large);
    return pkOk;
}

int pkYCbCr422ToUYVY(const uint8_t* const src[3], const int srcStep[3], uint8_t* dst, int dstStep,
                     pkSize size) {
    if (int status = CheckPlanes(src, srcStep, size, 1)) return status;
    if (int status = pkCheckImage(dst, dstStep, int64_t(size.width) * 2)) return status;
    const auto row = PK_PICK(PlanarToUYVYRow);
    const bool large = pkStreams(int64_t(size.width) * 2, size.height);
    for (int y = 0; y < size.height; ++y)
        row(pkRow(src[0], srcStep[0], y), pkRow(src[1], srcStep[1], y), pkRow(src[2], srcStep[2], y),
            pkRow(dst, dstStep, y), size.width / 2, large);
    pkStreamDone(large);
    return pkOk;
}
