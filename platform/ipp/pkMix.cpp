#include "ipp/pkMix.h"

#include "ipp/pkPrivate.h"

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
