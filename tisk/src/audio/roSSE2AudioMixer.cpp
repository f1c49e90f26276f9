#include "roSSE2AudioMixer.h"

#include <algorithm>

#include <emmintrin.h>

namespace {

// Lanes hold L R L R: the larger of the two left and the two right lanes.
inline void stereo_max(__m128 v, float& left, float& right) {
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    left = std::max(lanes[0], lanes[2]);
    right = std::max(lanes[1], lanes[3]);
}

// Eight 16-bit samples as two vectors of floats (low four, high four).
inline void widen(__m128i s, __m128& lo, __m128& hi) {
    lo = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(s, s), 16));
    hi = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(s, s), 16));
}

// Rounded to nearest and saturated to 16 bits; clamped first so that the
// conversion to 32 bits cannot overflow into the wrong sign.
inline __m128i narrow(__m128 lo, __m128 hi) {
    const __m128 top = _mm_set1_ps(32767.0f), bottom = _mm_set1_ps(-32768.0f);
    lo = _mm_max_ps(_mm_min_ps(lo, top), bottom);
    hi = _mm_max_ps(_mm_min_ps(hi, top), bottom);
    return _mm_packs_epi32(_mm_cvtps_epi32(lo), _mm_cvtps_epi32(hi));
}

// A 16-bit peak: truncated, within the 16-bit range, positive.
inline float peak16(float v) {
    const int t = static_cast<int>(std::min(v, 32767.0f));
    return static_cast<float>(t < 0 ? -t : t);
}

} // namespace

void roSSE2AudioMixer::Mix16Stereoto16Stereo(const short* in, short* out, int frames, float g0, float g1,
                                             float* peakL, float* peakR) {
    const int groups = frames > 0 ? frames / 4 : 0;
    const float step = groups > 0 ? (g1 - g0) / static_cast<float>(groups) : 0.0f;
    __m128 peak = _mm_setzero_ps();
    float g = g0;
    for (int k = 0; k < groups; ++k, g += step) {
        const __m128 gain = _mm_set1_ps(g);
        __m128i* o = reinterpret_cast<__m128i*>(out + 8 * k);
        __m128 lo, hi;
        widen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * k)), lo, hi);
        lo = _mm_mul_ps(lo, gain);
        hi = _mm_mul_ps(hi, gain);
        peak = _mm_max_ps(peak, _mm_max_ps(lo, hi));
        _mm_storeu_si128(o, _mm_adds_epi16(_mm_loadu_si128(o), narrow(lo, hi)));
    }
    float left, right;
    stereo_max(peak, left, right);
    if (peakL) *peakL = peak16(left);
    if (peakR) *peakR = peak16(right);
    const int done = groups * 4;
    if (frames > done)
        roAudioMixer::Mix16Stereoto16Stereo(in + 2 * done, out + 2 * done, frames - done, g1, g1, nullptr,
                                            nullptr);
}

void roSSE2AudioMixer::MixInt16StereotoFloatStereo(const short* in, float* out, int frames, float g0,
                                                   float g1, float* peakL, float* peakR) {
    const int groups = frames > 0 ? frames / 4 : 0;
    const float step = groups > 0 ? (g1 - g0) / static_cast<float>(groups) : 0.0f;
    const __m128 unit = _mm_set1_ps(1.0f / 32767.0f);
    __m128 peak = _mm_setzero_ps();
    float g = g0;
    for (int k = 0; k < groups; ++k, g += step) {
        const __m128 gain = _mm_mul_ps(_mm_set1_ps(g), unit);
        float* o = out + 8 * k;
        __m128 lo, hi;
        widen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * k)), lo, hi);
        lo = _mm_mul_ps(lo, gain);
        hi = _mm_mul_ps(hi, gain);
        peak = _mm_max_ps(peak, _mm_max_ps(lo, hi));
        _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), lo));
        _mm_storeu_ps(o + 4, _mm_add_ps(_mm_loadu_ps(o + 4), hi));
    }
    float left, right;
    stereo_max(peak, left, right);
    if (peakL) *peakL = left;
    if (peakR) *peakR = right;
    const int done = groups * 4;
    if (frames > done)
        roAudioMixer::MixInt16StereotoFloatStereo(in + 2 * done, out + 2 * done, frames - done, g1, g1,
                                                  nullptr, nullptr);
}

void roSSE2AudioMixer::ConvertFloatStereoToInt16Stereo(const float* in, short* out, int frames) {
    if (!in || !out || frames <= 0) return;
    const int groups = frames / 4;
    const __m128 scale = _mm_set1_ps(32767.0f);
    for (int k = 0; k < groups; ++k) {
        const __m128 lo = _mm_mul_ps(_mm_loadu_ps(in + 8 * k), scale);
        const __m128 hi = _mm_mul_ps(_mm_loadu_ps(in + 8 * k + 4), scale);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * k), narrow(lo, hi));
    }
    const int done = groups * 4;
    if (frames > done)
        roAudioMixer::ConvertFloatStereoToInt16Stereo(in + 2 * done, out + 2 * done, frames - done);
}

void roSSE2AudioMixer::Calculate16StereoAudioPeak(const short* samples, int frames, float* left,
                                                  float* right) {
    const int groups = frames > 0 ? frames / 8 : 0;
    __m128i peak = _mm_setzero_si128();
    for (int k = 0; k < groups; ++k) {
        const __m128i* p = reinterpret_cast<const __m128i*>(samples + 16 * k);
        peak = _mm_max_epi16(peak, _mm_max_epi16(_mm_loadu_si128(p), _mm_loadu_si128(p + 1)));
    }
    alignas(16) short lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), peak);
    short l = 0, r = 0;
    for (int i = 0; i < 8; i += 2) {
        l = std::max(l, lanes[i]);
        r = std::max(r, lanes[i + 1]);
    }
    if (left) *left = l / 32768.0f;
    if (right) *right = r / 32768.0f;
}

void roSSE2AudioMixer::Calculate32StereoAudioPeak(const float* samples, int frames, float* left,
                                                  float* right) {
    const int groups = frames > 0 ? frames / 4 : 0;
    __m128 peak = _mm_setzero_ps();
    for (int k = 0; k < groups; ++k)
        peak = _mm_max_ps(peak, _mm_max_ps(_mm_loadu_ps(samples + 8 * k), _mm_loadu_ps(samples + 8 * k + 4)));
    float l, r;
    stereo_max(peak, l, r);
    if (left) *left = l;
    if (right) *right = r;
}
