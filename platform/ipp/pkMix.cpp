#include "ipp/pkMix.h"

#include "ipp/pkPrivate.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>
#include <immintrin.h>

// Strided loads need shuffles, which the cheapest cost model of -O2 never pays for.
#pragma GCC push_options
#pragma GCC optimize("vect-cost-model=dynamic")

namespace {

// acc[i] (+)= gain * value(i) over blocks the vectoriser takes whole.
template <bool Start, class Value>
PK_INLINE void SumRun(float* __restrict acc, float gain, int frames, Value value) {
    if constexpr (Start)
        pkLoop<16>(frames, [&](int i) PK_LAMBDA { acc[i] = 0.0f + gain * value(i); });
    else
        pkLoop<16>(frames, [&](int i) PK_LAMBDA { acc[i] += gain * value(i); });
}

template <bool Start>
PK_INLINE void AddProduct16sRun(const int16_t* __restrict src, int channels, int channel, float scale,
                                float gain, float* __restrict acc, int frames) {
    const auto scaled = [scale](int v) PK_LAMBDA { return float(v) * scale; };
    if (channels == 1) {
        SumRun<Start>(acc, gain, frames, [&](int i) PK_LAMBDA { return scaled(src[i]); });
    } else if (channels == 2) {
        // A stereo frame is one 32-bit word, the first channel in its low half:
        // contiguous words instead of every other value.
        const pkU32* words = reinterpret_cast<const pkU32*>(src);
        if (channel == 0)
            SumRun<Start>(acc, gain, frames, [&](int i) PK_LAMBDA {
                return scaled(static_cast<int32_t>(words[i] << 16) >> 16);
            });
        else
            SumRun<Start>(acc, gain, frames,
                          [&](int i) PK_LAMBDA { return scaled(static_cast<int32_t>(words[i]) >> 16); });
    } else {
        const int16_t* from = src + channel;
        SumRun<Start>(acc, gain, frames,
                      [&](int i) PK_LAMBDA { return scaled(from[static_cast<ptrdiff_t>(i) * channels]); });
    }
}

PK_INLINE void AddProduct16s(const int16_t* src, int channels, int channel, float scale, float gain,
                             float* acc, int frames, bool start) {
    if (start)
        AddProduct16sRun<true>(src, channels, channel, scale, gain, acc, frames);
    else
        AddProduct16sRun<false>(src, channels, channel, scale, gain, acc, frames);
}
PK_ROW_VARIANTS(AddProduct16s,
                (const int16_t* src, int channels, int channel, float scale, float gain, float* acc,
                 int frames, bool start),
                (src, channels, channel, scale, gain, acc, frames, start))

template <bool Start>
PK_INLINE void AddProduct32fRun(const float* __restrict src, int channels, int channel, float gain,
                                float* __restrict acc, int frames) {
    const float* from = src + channel;
    if (channels == 1)
        SumRun<Start>(acc, gain, frames, [&](int i) PK_LAMBDA { return from[i]; });
    else if (channels == 2)
        SumRun<Start>(acc, gain, frames, [&](int i) PK_LAMBDA { return from[2 * i]; });
    else
        SumRun<Start>(acc, gain, frames,
                      [&](int i) PK_LAMBDA { return from[static_cast<ptrdiff_t>(i) * channels]; });
}

PK_INLINE void AddProduct32f(const float* src, int channels, int channel, float gain, float* acc, int frames,
                             bool start) {
    if (start)
        AddProduct32fRun<true>(src, channels, channel, gain, acc, frames);
    else
        AddProduct32fRun<false>(src, channels, channel, gain, acc, frames);
}
PK_ROW_VARIANTS(AddProduct32f,
                (const float* src, int channels, int channel, float gain, float* acc, int frames, bool start),
                (src, channels, channel, gain, acc, frames, start))

PK_INLINE void Interleave(const float* __restrict planes, int planeStep, int channels, float* __restrict dst,
                          int frames) {
    if (channels == 2) {
        const float* __restrict left = planes;
        const float* __restrict right = planes + planeStep;
        pkLoop<16>(frames, [&](int i) PK_LAMBDA {
            dst[2 * i] = left[i];
            dst[2 * i + 1] = right[i];
        });
        return;
    }
    for (int c = 0; c < channels; ++c) {
        const float* __restrict plane = planes + static_cast<ptrdiff_t>(c) * planeStep;
        float* __restrict out = dst + c;
        pkLoop<16>(frames, [&](int i) PK_LAMBDA { out[static_cast<ptrdiff_t>(i) * channels] = plane[i]; });
    }
}
PK_ROW_VARIANTS(Interleave, (const float* planes, int planeStep, int channels, float* dst, int frames),
                (planes, planeStep, channels, dst, frames))

} // namespace

#pragma GCC pop_options

void pkAddProduct16s32f(const int16_t* src, int channels, int channel, float scale, float gain, float* acc,
                        int frames, bool start) {
    if (src == nullptr || acc == nullptr || frames <= 0 || channel < 0 || channel >= channels) return;
    PK_PICK(AddProduct16s)(src, channels, channel, scale, gain, acc, frames, start);
}

void pkAddProduct32f(const float* src, int channels, int channel, float gain, float* acc, int frames,
                     bool start) {
    if (src == nullptr || acc == nullptr || frames <= 0 || channel < 0 || channel >= channels) return;
    PK_PICK(AddProduct32f)(src, channels, channel, gain, acc, frames, start);
}

void pkInterleave32f(const float* planes, int planeStep, int channels, float* dst, int frames) {
    if (planes == nullptr || dst == nullptr || frames <= 0 || channels < 1) return;
    PK_PICK(Interleave)(planes, planeStep, channels, dst, frames);
}

namespace {

// Eight values to 16 bits: clamped in float, converted rounding to nearest
// even (the default MXCSR mode, as nearbyintf rounds), NaN masked to 0.
inline __m128i Eight16s(const float* src, __m128 factor) {
    const __m128 lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
    const __m128 a = _mm_mul_ps(_mm_loadu_ps(src), factor);
    const __m128 b = _mm_mul_ps(_mm_loadu_ps(src + 4), factor);
    const __m128i ia = _mm_and_si128(_mm_cvtps_epi32(_mm_max_ps(_mm_min_ps(a, hi), lo)),
                                     _mm_castps_si128(_mm_cmpord_ps(a, a)));
    const __m128i ib = _mm_and_si128(_mm_cvtps_epi32(_mm_max_ps(_mm_min_ps(b, hi), lo)),
                                     _mm_castps_si128(_mm_cmpord_ps(b, b)));
    return _mm_packs_epi32(ia, ib);
}

// One value as Eight16s converts it: rounding is monotonic and the bounds are whole, so
// rounding first and clamping after gives what clamping first gives.
inline int16_t One16s(float value, float scale) {
    const float v = value * scale;
    if (std::isnan(v)) return 0;
    const float r = std::nearbyintf(v);
    return r >= 32767.0f ? int16_t(32767) : (r <= -32768.0f ? int16_t(-32768) : int16_t(r));
}

// Eight frames of two channels to 16 bits as Eight16s converts them, in frame
// order: the pack leaves four frames of each channel per 128-bit lane, and a
// shuffle within each lane interleaves them.
__attribute__((target("avx2"))) inline __m256i PackStereoAvx2(__m256 left, __m256 right, __m256 factor) {
    const __m256 lo = _mm256_set1_ps(-32768.0f), hi = _mm256_set1_ps(32767.0f);
    const __m256i order = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9,
                                           2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    const __m256 a = _mm256_mul_ps(left, factor);
    const __m256 b = _mm256_mul_ps(right, factor);
    const __m256i ia = _mm256_and_si256(_mm256_cvtps_epi32(_mm256_max_ps(_mm256_min_ps(a, hi), lo)),
                                        _mm256_castps_si256(_mm256_cmp_ps(a, a, _CMP_ORD_Q)));
    const __m256i ib = _mm256_and_si256(_mm256_cvtps_epi32(_mm256_max_ps(_mm256_min_ps(b, hi), lo)),
                                        _mm256_castps_si256(_mm256_cmp_ps(b, b, _CMP_ORD_Q)));
    return _mm256_shuffle_epi8(_mm256_packs_epi32(ia, ib), order);
}

__attribute__((target("avx2"))) int Stereo16sAvx2(const float* left, const float* right, int16_t* dst,
                                                  int frames, float scale) {
    const __m256 factor = _mm256_set1_ps(scale);
    int i = 0;
    for (; i + 8 <= frames; i += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * static_cast<ptrdiff_t>(i)),
                            PackStereoAvx2(_mm256_loadu_ps(left + i), _mm256_loadu_ps(right + i), factor));
    return i;
}

// One channel's sums over sixteen frames from frame i, in two halves of eight:
// each term's channel widened from its half of the 32-bit frame words, scaled,
// weighted and added, every step rounded on its own. Folded, the scale is
// left out of the products (the caller has checked that this only moves every
// value by the same power of two).
template <bool Folded>
__attribute__((target("avx2"))) inline void SumSixteenAvx2(const pkStereoTerm* terms, int count, ptrdiff_t i,
                                                           __m256 scale, __m256& first, __m256& second) {
    const __m256i low = _mm256_set1_epi32(1);
    first = _mm256_setzero_ps();
    second = _mm256_setzero_ps();
    for (int t = 0; t < count; ++t) {
        const auto* at = reinterpret_cast<const __m256i*>(terms[t].frames + 2 * i);
        __m256i a = _mm256_loadu_si256(at);
        __m256i b = _mm256_loadu_si256(at + 1);
        if (terms[t].channel == 0) {
            // The low half times one plus the high half times zero.
            a = _mm256_madd_epi16(a, low);
            b = _mm256_madd_epi16(b, low);
        } else {
            a = _mm256_srai_epi32(a, 16);
            b = _mm256_srai_epi32(b, 16);
        }
        const __m256 gain = _mm256_set1_ps(terms[t].gain);
        __m256 x = _mm256_cvtepi32_ps(a);
        __m256 y = _mm256_cvtepi32_ps(b);
        if constexpr (!Folded) {
            x = _mm256_mul_ps(x, scale);
            y = _mm256_mul_ps(y, scale);
        }
        first = _mm256_add_ps(first, _mm256_mul_ps(x, gain));
        second = _mm256_add_ps(second, _mm256_mul_ps(y, gain));
    }
}

// Folded sums are already on the 16-bit scale and finite: no NaN to mask, and
// the pack saturates every value below -32768 (the conversion gives the
// lowest integer for those beyond its range), so only the top is clamped.
__attribute__((target("avx2"))) inline __m256i PackFoldedStereoAvx2(__m256 left, __m256 right) {
    const __m256 hi = _mm256_set1_ps(32767.0f);
    const __m256i order = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9,
                                           2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    const __m256i ia = _mm256_cvtps_epi32(_mm256_min_ps(left, hi));
    const __m256i ib = _mm256_cvtps_epi32(_mm256_min_ps(right, hi));
    return _mm256_shuffle_epi8(_mm256_packs_epi32(ia, ib), order);
}

template <bool Folded>
__attribute__((target("avx2"))) int MixStereo16sAvx2(const pkStereoTerm* left, int leftCount,
                                                     const pkStereoTerm* right, int rightCount, float scale,
                                                     int16_t* dst, int frames, float outScale) {
    const __m256 factor = _mm256_set1_ps(outScale), scaling = _mm256_set1_ps(scale);
    int i = 0;
    for (; i + 16 <= frames; i += 16) {
        __m256 l0, l1, r0, r1;
        SumSixteenAvx2<Folded>(left, leftCount, i, scaling, l0, l1);
        SumSixteenAvx2<Folded>(right, rightCount, i, scaling, r0, r1);
        auto* out = reinterpret_cast<__m256i*>(dst + 2 * static_cast<ptrdiff_t>(i));
        if constexpr (Folded) {
            _mm256_storeu_si256(out, PackFoldedStereoAvx2(l0, r0));
            _mm256_storeu_si256(out + 1, PackFoldedStereoAvx2(l1, r1));
        } else {
            _mm256_storeu_si256(out, PackStereoAvx2(l0, r0, factor));
            _mm256_storeu_si256(out + 1, PackStereoAvx2(l1, r1, factor));
        }
    }
    return i;
}

// Whether the mix may leave out scale and outScale: they are reciprocal powers
// of two, and every gain is 0 or so far from the ends of the float range that
// neither a product nor a sum of up to 256 terms leaves the normal range on
// either scale. Every value of the sums then differs only by that power of two,
// the rounding of each step included, and stays finite.
bool Foldable(const pkStereoTerm* left, int leftCount, const pkStereoTerm* right, int rightCount, float scale,
              float outScale) {
    int exponent = 0;
    if (!(std::fabs(scale) > 0.0f) || !std::isfinite(scale) || std::frexp(scale, &exponent) != 0.5f ||
        exponent < -40 || exponent > 40 || scale * outScale != 1.0f || leftCount + rightCount > 256)
        return false;
    for (int t = 0; t < leftCount + rightCount; ++t) {
        const float gain = std::fabs(t < leftCount ? left[t].gain : right[t - leftCount].gain);
        if (gain != 0.0f && !(gain >= 0x1p-60f && gain <= 0x1p60f)) return false;
    }
    return true;
}

// The scalar rule of one output value of the stereo mix.
inline int16_t MixStereoOne(const pkStereoTerm* terms, int count, ptrdiff_t i, float scale, float outScale) {
    float sum = 0.0f;
    for (int t = 0; t < count; ++t)
        sum += terms[t].gain * (float(terms[t].frames[2 * i + terms[t].channel]) * scale);
    return One16s(sum, outScale);
}

} // namespace

void pkPlanes32fTo16sScalar(const float* const* planes, int channels, int16_t* dst, int first, int frames,
                            float scale) {
    for (int i = first; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            dst[static_cast<ptrdiff_t>(i) * channels + c] = One16s(planes[c][i], scale);
}

void pkPlanes32fTo16s(const float* const* planes, int channels, int16_t* dst, int frames, float scale) {
    if (planes == nullptr || dst == nullptr || channels < 1 || frames <= 0) return;
    for (int c = 0; c < channels; ++c)
        if (planes[c] == nullptr) return;
    const __m128 factor = _mm_set1_ps(scale);
    int i = 0;
    if (channels == 2 && pkCurrentLevel() == pkLevelAvx2)
        i = Stereo16sAvx2(planes[0], planes[1], dst, frames, scale);
    if (channels == 2) {
        // Eight frames a step: both channels packed, then interleaved by unpacking.
        for (; i + 8 <= frames; i += 8) {
            const __m128i left = Eight16s(planes[0] + i, factor);
            const __m128i right = Eight16s(planes[1] + i, factor);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * static_cast<ptrdiff_t>(i)),
                             _mm_unpacklo_epi16(left, right));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * static_cast<ptrdiff_t>(i) + 8),
                             _mm_unpackhi_epi16(left, right));
        }
    } else {
        alignas(16) int16_t eight[8];
        for (; i + 8 <= frames; i += 8)
            for (int c = 0; c < channels; ++c) {
                _mm_store_si128(reinterpret_cast<__m128i*>(eight), Eight16s(planes[c] + i, factor));
                int16_t* out = dst + static_cast<ptrdiff_t>(i) * channels + c;
                for (int k = 0; k < 8; ++k)
                    out[k * channels] = eight[k];
            }
    }
    pkPlanes32fTo16sScalar(planes, channels, dst, i, frames, scale);
}

void pkMixStereo16s(const pkStereoTerm* left, int leftCount, const pkStereoTerm* right, int rightCount,
                    float scale, int16_t* dst, int frames, float outScale) {
    if (dst == nullptr || frames <= 0 || leftCount < 0 || rightCount < 0 ||
        (leftCount > 0 && left == nullptr) || (rightCount > 0 && right == nullptr))
        return;
    for (int t = 0; t < leftCount + rightCount; ++t) {
        const pkStereoTerm& term = t < leftCount ? left[t] : right[t - leftCount];
        if (term.frames == nullptr || term.channel < 0 || term.channel > 1) return;
    }
    int i = 0;
    if (pkCurrentLevel() == pkLevelAvx2) {
        i = Foldable(left, leftCount, right, rightCount, scale, outScale)
                ? MixStereo16sAvx2<true>(left, leftCount, right, rightCount, scale, dst, frames, outScale)
                : MixStereo16sAvx2<false>(left, leftCount, right, rightCount, scale, dst, frames, outScale);
    } else {
        // Planes of a few hundred frames at a time through the two steps above.
        constexpr int Run = 256;
        alignas(16) float planes[2][Run];
        const float* rows[2] = {planes[0], planes[1]};
        for (; i + Run <= frames; i += Run) {
            const pkStereoTerm* terms[2] = {left, right};
            const int counts[2] = {leftCount, rightCount};
            for (int c = 0; c < 2; ++c) {
                if (counts[c] == 0) std::fill_n(planes[c], Run, 0.0f);
                for (int t = 0; t < counts[c]; ++t)
                    pkAddProduct16s32f(terms[c][t].frames + 2 * static_cast<ptrdiff_t>(i), 2,
                                       terms[c][t].channel, scale, terms[c][t].gain, planes[c], Run, t == 0);
            }
            pkPlanes32fTo16s(rows, 2, dst + 2 * static_cast<ptrdiff_t>(i), Run, outScale);
        }
    }
    for (; i < frames; ++i) {
        dst[2 * static_cast<ptrdiff_t>(i)] = MixStereoOne(left, leftCount, i, scale, outScale);
        dst[2 * static_cast<ptrdiff_t>(i) + 1] = MixStereoOne(right, rightCount, i, scale, outScale);
    }
}
