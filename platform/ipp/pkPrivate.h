#pragma once

// Building blocks of the kernels' source files (not part of the kernels' interface).

#include "ipp/pkCpu.h"
#include "ipp/pkTypes.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#define PK_INLINE inline __attribute__((always_inline))
// Loop bodies must be inlined before the vectoriser runs.
#define PK_LAMBDA __attribute__((always_inline))

// A row function built twice from one always-inlined body: NameAvx2 for processors
// with AVX2 and NameBase for the x86-64 baseline. The vectoriser compiles the same
// loops for either instruction set, so both give identical bytes.
#define PK_ROW_VARIANTS(name, params, args)                                                                  \
    __attribute__((target("avx2"), noinline)) void name##Avx2 params {                                       \
        name args;                                                                                           \
    }                                                                                                        \
    __attribute__((noinline)) void name##Base params {                                                       \
        name args;                                                                                           \
    }

// Picks the build of a row function for the current level.
#define PK_PICK(name) (pkCurrentLevel() == pkLevelAvx2 ? name##Avx2 : name##Base)

// Unaligned, alias-safe views of pixel memory as 16- and 32-bit units.
typedef uint16_t pkU16 __attribute__((may_alias, aligned(1)));
typedef uint32_t pkU32 __attribute__((may_alias, aligned(1)));

// Runs body(i) for i in [0, n): blocks of a fixed count first, whose loop the
// vectoriser takes whole even under its cheapest cost model, then the rest one by one.
template <int Block, class Body> PK_INLINE void pkLoop(int n, Body body) {
    int i = 0;
    for (; i + Block <= n; i += Block) {
        // Kept as a loop, so that -O3's complete unrolling does not hand it to the
        // weaker straight-line vectoriser.
#pragma GCC unroll 1
        for (int j = 0; j < Block; ++j)
            body(i + j);
    }
    for (; i < n; ++i)
        body(i);
}

// A value taken to 0..255 (callers shift first).
PK_INLINE uint32_t pkClamp8(int v) {
    v = v < 0 ? 0 : v;
    v = v > 255 ? 255 : v;
    return static_cast<uint32_t>(v);
}

// Checks one image: not null, and a step that holds rowBytes (which callers work
// out in 64 bits, so no product of 32-bit arguments overflows).
PK_INLINE int pkCheckImage(const void* data, int step, int64_t rowBytes) {
    if (data == nullptr) return pkErrNull;
    if (step < rowBytes) return pkErrStride;
    return pkOk;
}

PK_INLINE int pkCheckSize(pkSize size, int minWidth = 1, int minHeight = 1) {
    return size.width < minWidth || size.height < minHeight ? pkErrSize : pkOk;
}

template <class T> PK_INLINE T* pkRow(T* base, int step, int y) {
    return base + static_cast<ptrdiff_t>(step) * y;
}

// Output pictures of this many bytes or more are written with non-temporal stores by the
// kernels that have them: a picture that size is out of the core's caches before anyone
// reads it again, and a store past the caches does not first read in the line it fills.
constexpr int64_t pkStreamBytes = int64_t(1) << 20;

PK_INLINE bool pkStreams(int64_t rowBytes, int rows) {
    return rowBytes * rows >= pkStreamBytes;
}

PK_INLINE bool pkAligned(const void* p, uintptr_t bytes) {
    return (reinterpret_cast<uintptr_t>(p) & (bytes - 1)) == 0;
}

// One 32-byte store: non-temporal where asked (the address then aligned), else plain.
__attribute__((target("avx2"))) PK_INLINE void pkStore32(uint8_t* p, __m256i v, bool stream) {
    if (stream)
        _mm256_stream_si256(reinterpret_cast<__m256i*>(p), v);
    else
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Orders a kernel's non-temporal stores before whatever the caller does next (another thread
// taking the picture among it).
PK_INLINE void pkStreamDone(bool streamed) {
    if (streamed) _mm_sfence();
}

// One row of 8-bit planes (luma, and chroma at half its width) as '2vuy' pairs, 32 pairs a step
// with AVX2 (only where the processor has it), the rest as the scalar row does; a large picture's
// row that starts on 32 bytes is written past the caches (the caller ends with pkStreamDone).
void pkPlanarToUYVYRowAvx2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* dst, int pairs,
                           bool large);

// Plain scalar references of SIMD conversions, beside the kernels they stand for: each gives the
// bytes every SIMD build gives, and does the kernel's tail. The tests hold the kernels to them.
// pk32fTo16s, NaN and values above 32767 giving 32767.
void pk32fTo16sScalar(const float* src, int16_t* dst, int count, float scale);
// Frames [first, frames) of pkPlanes32fTo16s, NaN giving 0.
void pkPlanes32fTo16sScalar(const float* const* planes, int channels, int16_t* dst, int first, int frames,
                            float scale);
