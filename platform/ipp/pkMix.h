#pragma once

#include <cstdint>

// Mixing kernels: float planes summed from one channel of interleaved 16-bit or
// float frames, and planes put back into interleaved frames. Each value is the
// plain single-precision expression given, never fused into one rounding, so
// every level gives the bits of the scalar expression. Sources and
// destinations must not overlap.

// With x = float(src[i * channels + channel]) * scale, for i in [0, frames):
// acc[i] += gain * x, or acc[i] = 0.0f + gain * x when the run starts a sum.
void pkAddProduct16s32f(const int16_t* src, int channels, int channel, float scale, float gain, float* acc,
                        int frames, bool start);
// The same with x = src[i * channels + channel].
void pkAddProduct32f(const float* src, int channels, int channel, float gain, float* acc, int frames,
                     bool start);
// dst[i * channels + c] = planes[c * planeStep + i] for c in [0, channels), i in [0, frames).
void pkInterleave32f(const float* planes, int planeStep, int channels, float* dst, int frames);
// dst[i * channels + c] = sat(round(planes[c][i] * scale)) to 16 bits, rounding
// to nearest even; NaN gives 0.
void pkPlanes32fTo16s(const float* const* planes, int channels, int16_t* dst, int frames, float scale);

// One term of a stereo mix: channel `channel` (0 or 1) of interleaved stereo
// 16-bit frames, times gain.
struct pkStereoTerm {
    const int16_t* frames;
    int channel;
    float gain;
};
// Two output channels summed straight to interleaved 16 bits: for c in {0, 1}
// the sum starts at 0.0f and adds gain * (float(v) * scale) for each term of
// that channel in order, each product and sum rounded to float on its own, exactly as pkAddProduct16s32f
// builds planes; dst[2 * i + c] is then the sum converted as pkPlanes32fTo16s converts it.
void pkMixStereo16s(const pkStereoTerm* left, int leftCount, const pkStereoTerm* right, int rightCount,
                    float scale, int16_t* dst, int frames, float outScale);
