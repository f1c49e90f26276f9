#include "ipp/pkMix.h"

#include "ipp/pkPrivate.h"

#include <cmath>
#include <emmintrin.h>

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

inline int16_t One16s(float value, float scale) {
    const float v = value * scale;
    if (std::isnan(v)) return 0;
    const float r = std::nearbyintf(v);
    return r >= 32767.0f ? int16_t(32767) : (r <= -32768.0f ? int16_t(-32768) : int16_t(r));
}

// Eight values of each of two planes to 16 bits as Eight16s does, in frame
// order: the pack leaves four frames of each channel per 128-bit lane, and a
// shuffle within each lane interleaves them.
__attribute__((target("avx2"))) int Stereo16sAvx2(const float* left, const float* right, int16_t* dst,
                                                  int frames, float scale) {
    const __m256 factor = _mm256_set1_ps(scale), lo = _mm256_set1_ps(-32768.0f),
                 hi = _mm256_set1_ps(32767.0f);
    const __m256i order = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9,
                                           2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    int i = 0;
    for (; i + 8 <= frames; i += 8) {
        const __m256 a = _mm256_mul_ps(_mm256_loadu_ps(left + i), factor);
        const __m256 b = _mm256_mul_ps(_mm256_loadu_ps(right + i), factor);
        const __m256i ia = _mm256_and_si256(_mm256_cvtps_epi32(_mm256_max_ps(_mm256_min_ps(a, hi), lo)),
                                            _mm256_castps_si256(_mm256_cmp_ps(a, a, _CMP_ORD_Q)));
        const __m256i ib = _mm256_and_si256(_mm256_cvtps_epi32(_mm256_max_ps(_mm256_min_ps(b, hi), lo)),
                                            _mm256_castps_si256(_mm256_cmp_ps(b, b, _CMP_ORD_Q)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * static_cast<ptrdiff_t>(i)),
                            _mm256_shuffle_epi8(_mm256_packs_epi32(ia, ib), order));
    }
    return i;
}

} // namespace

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
    for (; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            dst[static_cast<ptrdiff_t>(i) * channels + c] = One16s(planes[c][i], scale);
}
