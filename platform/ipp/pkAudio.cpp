#include "ipp/pkAudio.h"

#include "ipp/pkCpu.h"
#include "ipp/pkPrivate.h"

// The plain loops below are written for the vectoriser, which -O2 runs only for the cheapest cases.
#pragma GCC optimize("tree-vectorize")

#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

// round(x / 2^shift) with ties to even, in 64 bits so no shift overflows.
inline int64_t RoundShift(int64_t x, int shift) {
    if (shift <= 0) return x;
    const int64_t q = x >> shift; // floor
    const int64_t rem = x & ((int64_t(1) << shift) - 1);
    const int64_t half = int64_t(1) << (shift - 1);
    return (rem > half || (rem == half && (q & 1))) ? q + 1 : q;
}

template <typename T> inline T Clamp(int64_t v, int64_t lo, int64_t hi) {
    return static_cast<T>(v < lo ? lo : (v > hi ? hi : v));
}

// Round to nearest even, then saturate; NaN becomes 0.
template <typename T> inline T RoundSat(double v, int64_t lo, int64_t hi) {
    if (std::isnan(v)) return 0;
    const double r = std::nearbyint(v);
    if (r <= double(lo)) return static_cast<T>(lo);
    if (r >= double(hi)) return static_cast<T>(hi);
    return static_cast<T>(int64_t(r));
}

} // namespace

int pkSwapBytes(const uint8_t* src, uint8_t* dst, int count, int width) {
    switch (width) {
    case 2:
        for (int i = 0; i < count; ++i) {
            const uint8_t a = src[2 * i], b = src[2 * i + 1];
            dst[2 * i] = b;
            dst[2 * i + 1] = a;
        }
        return 0;
    case 3:
        for (int i = 0; i < count; ++i) {
            const uint8_t a = src[3 * i], b = src[3 * i + 1], c = src[3 * i + 2];
            dst[3 * i] = c;
            dst[3 * i + 1] = b;
            dst[3 * i + 2] = a;
        }
        return 0;
    case 4:
        for (int i = 0; i < count; ++i) {
            uint32_t v;
            std::memcpy(&v, src + 4 * i, 4);
            v = __builtin_bswap32(v);
            std::memcpy(dst + 4 * i, &v, 4);
        }
        return 0;
    case 8:
        for (int i = 0; i < count; ++i) {
            uint64_t v;
            std::memcpy(&v, src + 8 * i, 8);
            v = __builtin_bswap64(v);
            std::memcpy(dst + 8 * i, &v, 8);
        }
        return 0;
    default:
        return -1;
    }
}

void pk24sTo32s(const uint8_t* src, int32_t* dst, int count) {
    for (int i = 0; i < count; ++i) {
        const uint32_t v =
            uint32_t(src[3 * i]) | uint32_t(src[3 * i + 1]) << 8 | uint32_t(src[3 * i + 2]) << 16;
        // Bit 23 is the sign: shift it to the top and back.
        dst[i] = static_cast<int32_t>(v << 8) >> 8;
    }
}

void pk32sTo24s(const int32_t* src, uint8_t* dst, int count) {
    for (int i = 0; i < count; ++i) {
        const uint32_t v = static_cast<uint32_t>(src[i]);
        dst[3 * i] = uint8_t(v);
        dst[3 * i + 1] = uint8_t(v >> 8);
        dst[3 * i + 2] = uint8_t(v >> 16);
    }
}

void pkLShift32s(const int32_t* src, int32_t* dst, int count, int shift) {
    for (int i = 0; i < count; ++i)
        dst[i] = static_cast<int32_t>(static_cast<uint32_t>(src[i]) << shift);
}

void pk16sTo32s(const int16_t* src, int32_t* dst, int count, int shift) {
    for (int i = 0; i < count; ++i)
        dst[i] = static_cast<int32_t>(static_cast<uint32_t>(int32_t(src[i])) << shift);
}

void pkRShiftSat32s(const int32_t* src, int32_t* dst, int count, int shift, int32_t lo, int32_t hi) {
    for (int i = 0; i < count; ++i)
        dst[i] = Clamp<int32_t>(RoundShift(src[i], shift), lo, hi);
}

void pkRShiftSat32s16s(const int32_t* src, int16_t* dst, int count, int shift) {
    for (int i = 0; i < count; ++i)
        dst[i] = Clamp<int16_t>(RoundShift(src[i], shift), INT16_MIN, INT16_MAX);
}

void pkRShiftSat16s8s(const int16_t* src, int8_t* dst, int count, int shift) {
    for (int i = 0; i < count; ++i)
        dst[i] = Clamp<int8_t>(RoundShift(src[i], shift), INT8_MIN, INT8_MAX);
}

namespace {

void To32fBaseline(const int16_t* src, float* dst, int count, float scale) {
    for (int i = 0; i < count; ++i)
        dst[i] = float(src[i]) * scale;
}

// The same widening, conversion and one product per value, eight at a time.
__attribute__((target("avx2"))) void To32fAvx2(const int16_t* src, float* dst, int count, float scale) {
    const __m256 factor = _mm256_set1_ps(scale);
    int i = 0;
    // Up to the first 32-byte boundary of the output one at a time: stores
    // that straddle cache lines cost more than the loads.
    for (; i < count && (reinterpret_cast<uintptr_t>(dst + i) & 31) != 0; ++i)
        dst[i] = float(src[i]) * scale;
    for (; i + 16 <= count; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 8));
        _mm256_storeu_ps(dst + i, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(a)), factor));
        _mm256_storeu_ps(dst + i + 8, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(b)), factor));
    }
    To32fBaseline(src + i, dst + i, count - i, scale);
}

} // namespace

void pk16sTo32f(const int16_t* src, float* dst, int count, float scale) {
    if (pkCurrentLevel() == pkLevelAvx2)
        To32fAvx2(src, dst, count, scale);
    else
        To32fBaseline(src, dst, count, scale);
}

void pk16sTo64f(const int16_t* src, double* dst, int count, double scale) {
    for (int i = 0; i < count; ++i)
        dst[i] = double(src[i]) * scale;
}

void pk32sTo32f(const int32_t* src, float* dst, int count, float scale) {
    for (int i = 0; i < count; ++i)
        dst[i] = float(src[i]) * scale;
}

void pk32sTo64f(const int32_t* src, double* dst, int count, double scale) {
    for (int i = 0; i < count; ++i)
        dst[i] = double(src[i]) * scale;
}

void pk8sTo32f(const int8_t* src, float* dst, int count, float scale) {
    for (int i = 0; i < count; ++i)
        dst[i] = float(src[i]) * scale;
}

void pk8uTo32f(const uint8_t* src, float* dst, int count) {
    for (int i = 0; i < count; ++i)
        dst[i] = (float(src[i]) - 128.0f) / 128.0f;
}

void pk32fTo64f(const float* src, double* dst, int count) {
    for (int i = 0; i < count; ++i)
        dst[i] = src[i];
}

void pk64fTo32f(const double* src, float* dst, int count) {
    for (int i = 0; i < count; ++i)
        dst[i] = static_cast<float>(src[i]);
}

void pk32fTo32s(const float* src, int32_t* dst, int count, float scale, int64_t lo, int64_t hi) {
    // Scales are powers of two, so the product is exact in double.
    for (int i = 0; i < count; ++i)
        dst[i] = RoundSat<int32_t>(double(src[i]) * double(scale), lo, hi);
}

void pk64fTo32s(const double* src, int32_t* dst, int count, double scale, int64_t lo, int64_t hi) {
    for (int i = 0; i < count; ++i)
        dst[i] = RoundSat<int32_t>(src[i] * scale, lo, hi);
}

// The scalar reference of the conversions below, value for value. The clamp is written as
// minps and maxps compute it: a comparison that fails takes the bound, so NaN comes out of
// the minimum as 32767. The rounding is to nearest even, as cvtps2dq rounds under the
// default MXCSR mode.
void pk32fTo16sScalar(const float* src, int16_t* dst, int count, float scale) {
    for (int i = 0; i < count; ++i) {
        float v = src[i] * scale;
        v = v < 32767.0f ? v : 32767.0f;
        v = v > -32768.0f ? v : -32768.0f;
        dst[i] = int16_t(std::nearbyintf(v));
    }
}

namespace {

void To16sBaseline(const float* src, int16_t* dst, int count, float scale) {
    int i = 0;
#if defined(__SSE2__)
    // Clamp in float, convert rounding to nearest even (the default MXCSR mode),
    // and pack: four values per step.
    const __m128 factor = _mm_set1_ps(scale), lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
    for (; i + 8 <= count; i += 8) {
        const __m128 a = _mm_max_ps(_mm_min_ps(_mm_mul_ps(_mm_loadu_ps(src + i), factor), hi), lo);
        const __m128 b = _mm_max_ps(_mm_min_ps(_mm_mul_ps(_mm_loadu_ps(src + i + 4), factor), hi), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b)));
    }
#endif
    pk32fTo16sScalar(src + i, dst + i, count - i, scale);
}

// The same conversion and saturating pack, sixteen values per step; the pack works within
// 128-bit lanes, so the quarters are put back in order. Only the top of the clamp is needed:
// a value below -32768 (minus infinity too) converts to a 32-bit integer below it or to the
// integer indefinite, INT32_MIN, which the pack saturates to -32768 as the clamp would; NaN
// and values above 32767 come out of the minimum as 32767, as they do from both bounds.
__attribute__((target("avx2"))) void To16sAvx2(const float* src, int16_t* dst, int count, float scale) {
    const __m256 factor = _mm256_set1_ps(scale), hi = _mm256_set1_ps(32767.0f);
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256 a = _mm256_min_ps(_mm256_mul_ps(_mm256_loadu_ps(src + i), factor), hi);
        const __m256 b = _mm256_min_ps(_mm256_mul_ps(_mm256_loadu_ps(src + i + 8), factor), hi);
        const __m256i packed = _mm256_packs_epi32(_mm256_cvtps_epi32(a), _mm256_cvtps_epi32(b));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_permute4x64_epi64(packed, 0xD8));
    }
    To16sBaseline(src + i, dst + i, count - i, scale);
}

} // namespace

void pk32fTo16s(const float* src, int16_t* dst, int count, float scale) {
    if (pkCurrentLevel() == pkLevelAvx2)
        To16sAvx2(src, dst, count, scale);
    else
        To16sBaseline(src, dst, count, scale);
}

void pk64fTo16s(const double* src, int16_t* dst, int count, double scale) {
    for (int i = 0; i < count; ++i)
        dst[i] = RoundSat<int16_t>(src[i] * scale, INT16_MIN, INT16_MAX);
}

void pk32fTo8s(const float* src, int8_t* dst, int count, float scale) {
    for (int i = 0; i < count; ++i)
        dst[i] = RoundSat<int8_t>(double(src[i]) * double(scale), INT8_MIN, INT8_MAX);
}

int16_t pkALawExpand(uint8_t code) {
    int ix = (code ^ 0x55) & 0x7F;
    const int exponent = ix >> 4;
    int mantissa = ix & 0x0F;
    if (exponent > 0) mantissa += 16; // the leading one
    mantissa = (mantissa << 4) + 8;   // left-justified, half a step added
    if (exponent > 1) mantissa <<= exponent - 1;
    return static_cast<int16_t>(code > 127 ? mantissa : -mantissa);
}

int16_t pkMuLawExpand(uint8_t code) {
    const int sign = code < 0x80 ? -1 : 1;
    const int inverted = ~code & 0xFF;
    const int exponent = (inverted >> 4) & 0x07;
    const int mantissa = inverted & 0x0F;
    const int step = 4 << (exponent + 1);
    return static_cast<int16_t>(sign * ((0x80 << exponent) + step * mantissa + step / 2 - 4 * 33));
}

uint8_t pkALawCompress(int16_t value) {
    int ix = value < 0 ? (~int(value)) >> 4 : int(value) >> 4;
    if (ix > 15) {
        int exponent = 1;
        while (ix > 16 + 15) {
            ix >>= 1;
            ++exponent;
        }
        ix -= 16;
        ix += exponent << 4;
    }
    if (value >= 0) ix |= 0x80;
    return static_cast<uint8_t>(ix ^ 0x55);
}

uint8_t pkMuLawCompress(int16_t value) {
    int magnitude = (value < 0 ? (~int(value)) >> 2 : int(value) >> 2) + 33;
    if (magnitude > 0x1FFF) magnitude = 0x1FFF;
    int segment = 1;
    for (int i = magnitude >> 6; i != 0; i >>= 1)
        ++segment;
    const int high = 8 - segment;
    const int low = 0x0F - ((magnitude >> segment) & 0x0F);
    int code = (high << 4) | low;
    if (value >= 0) code |= 0x80;
    return static_cast<uint8_t>(code);
}

namespace {

// Expansion tables of the 256 codes, made from the formulas above on first use.
struct LawTables {
    int16_t alaw[256];
    int16_t mulaw[256];
    LawTables() {
        for (int c = 0; c < 256; ++c) {
            alaw[c] = pkALawExpand(uint8_t(c));
            mulaw[c] = pkMuLawExpand(uint8_t(c));
        }
    }
};

const LawTables& Tables() {
    static const LawTables tables;
    return tables;
}

} // namespace

void pkALawToLin(const uint8_t* src, int16_t* dst, int count) {
    const int16_t* table = Tables().alaw;
    for (int i = 0; i < count; ++i)
        dst[i] = table[src[i]];
}

void pkMuLawToLin(const uint8_t* src, int16_t* dst, int count) {
    const int16_t* table = Tables().mulaw;
    for (int i = 0; i < count; ++i)
        dst[i] = table[src[i]];
}

void pkLinToALaw(const int16_t* src, uint8_t* dst, int count) {
    for (int i = 0; i < count; ++i)
        dst[i] = pkALawCompress(src[i]);
}

void pkLinToMuLaw(const int16_t* src, uint8_t* dst, int count) {
    for (int i = 0; i < count; ++i)
        dst[i] = pkMuLawCompress(src[i]);
}
