#pragma once

#include <cstdint>

// Fixed-ratio polyphase resampling with a Kaiser-windowed sinc filter.
//
// The filter spans len input frames (len / 2 on each side of an output's
// position) and passes up to rollf times the Nyquist frequency of the lower
// of the two rates. A resampling call takes the input buffer src and the
// position time (in input frames, from src[0]); it makes one output frame
// for every position t = time, time + inRate / outRate, ... below
// (int)time + len, reading src[(int)t - len / 2 + 1 .. (int)t + len / 2], so
// the caller keeps len / 2 frames of history before time and after the last
// position. On return time is the position of the next output frame. Outputs
// are the filtered values times norm (each phase has unit gain at 0 Hz).
struct pkResampleSpec;

// A new spec for the reduced ratio of the two rates, or null for a rate
// below 1, a length that is not a positive even number, or no memory.
pkResampleSpec* pkResamplePolyphaseFixedInit(int inRate, int outRate, int len, float rollf, float alpha);
// An independent copy (per-channel state), or null.
pkResampleSpec* pkResamplePolyphaseFixedCopy(const pkResampleSpec* spec);
void pkResamplePolyphaseFixedFree(pkResampleSpec* spec);
// The filter length the filter table was made with.
int pkResamplePolyphaseFixedLength(const pkResampleSpec* spec);

// Answer 0, or -1 for a null argument or a negative len.
int pkResamplePolyphaseFixed_32f(const float* src, int len, float* dst, float norm, double* time, int* outLen,
                                 const pkResampleSpec* spec);
// As above; outputs are rounded to nearest and saturated to 16 bits.
int pkResamplePolyphaseFixed_16s(const int16_t* src, int len, int16_t* dst, float norm, double* time,
                                 int* outLen, const pkResampleSpec* spec);
// Channels buffers resampled from one position with one spec: each
// channel's outputs are the bits a call of the above on it alone gives, and
// the filter table is read once for every two channels.
int pkResamplePolyphaseFixedChannels_32f(const float* const* src, int channels, int len, float* const* dst,
                                         float norm, double* time, int* outLen, const pkResampleSpec* spec);
