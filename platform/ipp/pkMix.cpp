#include "ipp/pkMix.h"

#include "ipp/pkPrivate.h"

namespace {

// Strides of 1 and 2 (mono and stereo sources) are constants to the vectoriser;
// others are gathered at run time.
template <int Stride, class T, class Value>
PK_INLINE void AddProductRun(const T* __restrict src, int stride, float gain, float* __restrict acc,
                             int frames, Value value) {
    const int step = Stride > 0 ? Stride : stride;
    pkLoop<16>(frames,
               [&](int i) PK_LAMBDA { acc[i] += gain * value(src[static_cast<ptrdiff_t>(i) * step]); });
}

template <class T, class Value>
PK_INLINE void AddProductAny(const T* src, int stride, float gain, float* acc, int frames, Value value) {
    if (stride == 1)
        AddProductRun<1>(src, stride, gain, acc, frames, value);
    else if (stride == 2)
        AddProductRun<2>(src, stride, gain, acc, frames, value);
    else
        AddProductRun<0>(src, stride, gain, acc, frames, value);
}

PK_INLINE void AddProduct16s(const int16_t* src, int stride, float scale, float gain, float* acc,
                             int frames) {
    AddProductAny(src, stride, gain, acc, frames, [scale](int16_t v) PK_LAMBDA { return float(v) * scale; });
}
PK_ROW_VARIANTS(AddProduct16s,
                (const int16_t* src, int stride, float scale, float gain, float* acc, int frames),
                (src, stride, scale, gain, acc, frames))

PK_INLINE void AddProduct32f(const float* src, int stride, float gain, float* acc, int frames) {
    AddProductAny(src, stride, gain, acc, frames, [](float v) PK_LAMBDA { return v; });
}
PK_ROW_VARIANTS(AddProduct32f, (const float* src, int stride, float gain, float* acc, int frames),
                (src, stride, gain, acc, frames))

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

void pkAddProduct16s32f(const int16_t* src, int stride, float scale, float gain, float* acc, int frames) {
    if (src == nullptr || acc == nullptr || frames <= 0 || stride < 1) return;
    PK_PICK(AddProduct16s)(src, stride, scale, gain, acc, frames);
}

void pkAddProduct32f(const float* src, int stride, float gain, float* acc, int frames) {
    if (src == nullptr || acc == nullptr || frames <= 0 || stride < 1) return;
    PK_PICK(AddProduct32f)(src, stride, gain, acc, frames);
}

void pkInterleave32f(const float* planes, int planeStep, int channels, float* dst, int frames) {
    if (planes == nullptr || dst == nullptr || frames <= 0 || channels < 1) return;
    PK_PICK(Interleave)(planes, planeStep, channels, dst, frames);
}
