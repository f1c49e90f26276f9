#pragma once

#include <cstdint>

// Mixing kernels: float planes accumulated from strided 16-bit or float
// channels, and planes put back into interleaved frames. Each value is the
// plain single-precision expression given, never fused into one rounding, so
// every level gives the same bits as the scalar expression. Source and
// destination must not overlap.

// acc[i] += gain * (float(src[i * stride]) * scale) for i in [0, frames).
void pkAddProduct16s32f(const int16_t* src, int stride, float scale, float gain, float* acc, int frames);
// acc[i] += gain * src[i * stride] for i in [0, frames).
void pkAddProduct32f(const float* src, int stride, float gain, float* acc, int frames);
// dst[i * channels + c] = planes[c * planeStep + i] for c in [0, channels), i in [0, frames).
void pkInterleave32f(const float* planes, int planeStep, int channels, float* dst, int frames);
