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
