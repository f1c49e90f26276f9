#pragma once

#include <cstdint>

// Audio value kernels: byte swaps, 24-bit containers, scalings with rounding
// to nearest (ties to even, as integer scale factors and float conversions
// round) and saturation, and ITU-T G.711 companding. Every kernel works on
// values in the machine's (little-endian) order; count is a number of values.

// Reverses the bytes of count values of width 2, 3, 4 or 8 bytes; src and
// dst may be the same. Answers 0, or -1 for another width.
int pkSwapBytes(const uint8_t* src, uint8_t* dst, int count, int width);

// 3-byte little-endian containers <-> 32-bit integers. Loading sign-extends
// bit 23; storing keeps the low 24 bits.
void pk24sTo32s(const uint8_t* src, int32_t* dst, int count);
void pk32sTo24s(const int32_t* src, uint8_t* dst, int count);

// dst = src << shift (shift 0..31, no saturation needed by the callers' ranges).
void pkLShift32s(const int32_t* src, int32_t* dst, int count, int shift);
void pk16sTo32s(const int16_t* src, int32_t* dst, int count, int shift);
// dst = sat(round(src / 2^shift)) to [lo, hi].
void pkRShiftSat32s(const int32_t* src, int32_t* dst, int count, int shift, int32_t lo, int32_t hi);
void pkRShiftSat32s16s(const int32_t* src, int16_t* dst, int count, int shift);
void pkRShiftSat16s8s(const int16_t* src, int8_t* dst, int count, int shift);

// dst = src * scale, computed in single or double precision.
void pk16sTo32f(const int16_t* src, float* dst, int count, float scale);
void pk16sTo64f(const int16_t* src, double* dst, int count, double scale);
void pk32sTo32f(const int32_t* src, float* dst, int count, float scale);
void pk32sTo64f(const int32_t* src, double* dst, int count, double scale);
void pk8sTo32f(const int8_t* src, float* dst, int count, float scale);
void pk8uTo32f(const uint8_t* src, float* dst, int count);
void pk32fTo64f(const float* src, double* dst, int count);
void pk64fTo32f(const double* src, float* dst, int count);

// dst = sat(round(src * scale)) to [lo, hi].
void pk32fTo32s(const float* src, int32_t* dst, int count, float scale, int64_t lo, int64_t hi);
void pk64fTo32s(const double* src, int32_t* dst, int count, double scale, int64_t lo, int64_t hi);
// The same to 16 bits; NaN gives 32767.
void pk32fTo16s(const float* src, int16_t* dst, int count, float scale);
void pk64fTo16s(const double* src, int16_t* dst, int count, double scale);
void pk32fTo8s(const float* src, int8_t* dst, int count, float scale);

// ITU-T G.711 (the G.191 reference expansion and compression).
void pkALawToLin(const uint8_t* src, int16_t* dst, int count);
void pkMuLawToLin(const uint8_t* src, int16_t* dst, int count);
void pkLinToALaw(const int16_t* src, uint8_t* dst, int count);
void pkLinToMuLaw(const int16_t* src, uint8_t* dst, int count);
int16_t pkALawExpand(uint8_t code);
int16_t pkMuLawExpand(uint8_t code);
uint8_t pkALawCompress(int16_t value);
uint8_t pkMuLawCompress(int16_t value);
