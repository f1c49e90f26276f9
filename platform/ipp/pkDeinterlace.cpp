#include "ipp/pkDeinterlace.h"

#include "ipp/pkPrivate.h"

#include <immintrin.h>

#include <cstring>

namespace {

PK_INLINE int Abs(int v) {
    return v < 0 ? -v : v;
}
PK_INLINE int Min(int a, int b) {
    return a < b ? a : b;
}
PK_INLINE int Max(int a, int b) {
    return a > b ? a : b;
}

PK_INLINE void MedianRow(const uint8_t* __restrict above, const uint8_t* __restrict row,
                         const uint8_t* __restrict below, uint8_t* __restrict dst, int width, int threshold) {
    pkLoop<32>(width, [&](int x) PK_LAMBDA {
        const int a = above[x], v = row[x], b = below[x];
        const int m = Max(Min(a, b), Min(Max(a, b), v));
        dst[x] = static_cast<uint8_t>(Abs(v - m) > threshold ? m : v);
    });
}
__attribute__((noinline)) void MedianRowBase(const uint8_t* above, const uint8_t* row, const uint8_t* below,
                                             uint8_t* dst, int width, int threshold) {
    MedianRow(above, row, below, dst, width, threshold);
}

// 32 pixels a step in byte lanes: the median and the distances never leave 0..255.
__attribute__((target("avx2"), noinline)) void MedianRowAvx2(const uint8_t* above, const uint8_t* row,
                                                             const uint8_t* below, uint8_t* dst, int width,
                                                             int threshold) {
    const __m256i t = _mm256_set1_epi8(static_cast<char>(threshold > 255 ? 255 : threshold));
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + x));
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(below + x));
        const __m256i m = _mm256_max_epu8(_mm256_min_epu8(a, b), _mm256_min_epu8(_mm256_max_epu8(a, b), v));
        const __m256i distance = _mm256_sub_epi8(_mm256_max_epu8(v, m), _mm256_min_epu8(v, m));
        // distance > t exactly when distance - t (saturating) is not zero.
        const __m256i keep = _mm256_cmpeq_epi8(_mm256_subs_epu8(distance, t), _mm256_setzero_si256());
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), _mm256_blendv_epi8(m, v, keep));
    }
    MedianRow(above + x, row + x, below + x, dst + x, width - x, threshold);
}

struct Rows {
    const uint8_t* f0;
    const uint8_t* f1;
    const uint8_t* f2;
    const uint8_t* f3;
    const uint8_t* f2Above;
    const uint8_t* f3Above;
    const uint8_t* f2Below;
    const uint8_t* f3Below;
};

PK_INLINE void MotionRow(Rows r, uint8_t* __restrict dst, int width, int threshold, int protect) {
    const uint8_t* __restrict f0 = r.f0;
    const uint8_t* __restrict f1 = r.f1;
    const uint8_t* __restrict f2 = r.f2;
    const uint8_t* __restrict f3 = r.f3;
    const uint8_t* __restrict f2a = r.f2Above;
    const uint8_t* __restrict f3a = r.f3Above;
    const uint8_t* __restrict f2b = r.f2Below;
    const uint8_t* __restrict f3b = r.f3Below;
    pkLoop<32>(width, [&](int x) PK_LAMBDA {
        const int a = f3a[x], b = f3b[x];
        const int motion =
            Max(Max(Abs(f3[x] - f1[x]), Abs(f2[x] - f0[x])), Max(Abs(a - f2a[x]), Abs(b - f2b[x])));
        int still = f3[x];
        if (protect) still = Min(Max(still, Min(a, b) - threshold), Max(a, b) + threshold);
        dst[x] = static_cast<uint8_t>(motion > threshold ? (a + b + 1) >> 1 : still);
    });
}
__attribute__((noinline)) void MotionRowBase(Rows r, uint8_t* dst, int width, int threshold, int protect) {
    MotionRow(r, dst, width, threshold, protect);
}

__attribute__((target("avx2"))) inline __m256i Load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) inline __m256i Distance(__m256i a, __m256i b) {
    return _mm256_sub_epi8(_mm256_max_epu8(a, b), _mm256_min_epu8(a, b));
}

// 32 pixels a step in byte lanes. The clamp bounds saturate at 0 and 255, which
// changes nothing: the woven pixel lies in 0..255 already.
__attribute__((target("avx2"), noinline)) void MotionRowAvx2(Rows r, uint8_t* dst, int width, int threshold,
                                                             int protect) {
    const __m256i t = _mm256_set1_epi8(static_cast<char>(threshold > 255 ? 255 : threshold));
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i a = Load(r.f3Above + x), b = Load(r.f3Below + x), current = Load(r.f3 + x);
        const __m256i motion = _mm256_max_epu8(
            _mm256_max_epu8(Distance(current, Load(r.f1 + x)), Distance(Load(r.f2 + x), Load(r.f0 + x))),
            _mm256_max_epu8(Distance(a, Load(r.f2Above + x)), Distance(b, Load(r.f2Below + x))));
        __m256i still = current;
        if (protect)
            still = _mm256_min_epu8(_mm256_max_epu8(still, _mm256_subs_epu8(_mm256_min_epu8(a, b), t)),
                                    _mm256_adds_epu8(_mm256_max_epu8(a, b), t));
        const __m256i quiet = _mm256_cmpeq_epi8(_mm256_subs_epu8(motion, t), _mm256_setzero_si256());
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x),
                            _mm256_blendv_epi8(_mm256_avg_epu8(a, b), still, quiet));
    }
    const Rows rest{r.f0 + x,      r.f1 + x,      r.f2 + x,      r.f3 + x,
                    r.f2Above + x, r.f3Above + x, r.f2Below + x, r.f3Below + x};
    MotionRow(rest, dst + x, width - x, threshold, protect);
}

} // namespace

int pkDeinterlaceMedianThreshold(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size,
                                 int threshold, int fieldNumber, int copyBorder) {
    if (int status = pkCheckSize(size)) return status;
    if (int status = pkCheckImage(src, srcStep, size.width)) return status;
    if (int status = pkCheckImage(dst, dstStep, size.width)) return status;
    if ((fieldNumber != 0 && fieldNumber != 1) || (copyBorder != 0 && copyBorder != 1) || threshold < 0)
        return pkErrSize;
    const auto row = PK_PICK(MedianRow);
    for (int y = 0; y < size.height; ++y) {
        const uint8_t* in = pkRow(src, srcStep, y);
        uint8_t* out = pkRow(dst, dstStep, y);
        if ((y & 1) == fieldNumber) {
            std::memcpy(out, in, static_cast<size_t>(size.width));
        } else if (y == 0 || y == size.height - 1) {
            if (copyBorder) std::memcpy(out, in, static_cast<size_t>(size.width));
        } else {
            row(pkRow(src, srcStep, y - 1), in, pkRow(src, srcStep, y + 1), out, size.width, threshold);
        }
    }
    return pkOk;
}

int pkDeinterlaceMotionAdaptive(const uint8_t* const src[4], int srcStep, uint8_t* dst, int dstStep,
                                pkSize size, int threshold, int topFirst, int topField, int copyField,
                                int artifactProtection) {
    if (src == nullptr) return pkErrNull;
    if (int status = pkCheckSize(size, 1, 2)) return status;
    for (int k = 0; k < 4; ++k)
        if (int status = pkCheckImage(src[k], srcStep, size.width)) return status;
    if (int status = pkCheckImage(dst, dstStep, size.width)) return status;
    if ((topFirst & ~1) || (topField & ~1) || (copyField & ~1) || (artifactProtection & ~1) || threshold < 0)
        return pkErrSize;
    const int rebuilt = topField ? 1 : 0; // parity of the rows made anew
    const auto row = PK_PICK(MotionRow);
    for (int y = 0; y < size.height; ++y) {
        uint8_t* out = pkRow(dst, dstStep, y);
        if ((y & 1) != rebuilt) {
            if (copyField) std::memcpy(out, pkRow(src[3], srcStep, y), static_cast<size_t>(size.width));
            continue;
        }
        const int above = y > 0 ? y - 1 : y + 1;
        const int below = y + 1 < size.height ? y + 1 : y - 1;
        const Rows rows{pkRow(src[0], srcStep, y),     pkRow(src[1], srcStep, y),
                        pkRow(src[2], srcStep, y),     pkRow(src[3], srcStep, y),
                        pkRow(src[2], srcStep, above), pkRow(src[3], srcStep, above),
                        pkRow(src[2], srcStep, below), pkRow(src[3], srcStep, below)};
        row(rows, out, size.width, threshold, artifactProtection);
    }
    return pkOk;
}
