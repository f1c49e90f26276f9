#include "ipp/pkCopy.h"

#include "ipp/pkPrivate.h"
#include "ipp/pkYCbCr.h"

#include <cstdlib>
#include <cstring>

namespace {

PK_INLINE void Set16Run(uint8_t* __restrict dst, int count, uint16_t value) {
    pkU16* out = reinterpret_cast<pkU16*>(dst);
    pkLoop<32>(count, [&](int i) PK_LAMBDA { out[i] = value; });
}
PK_ROW_VARIANTS(Set16Run, (uint8_t * dst, int count, uint16_t value), (dst, count, value))

PK_INLINE void OrRow(uint8_t* image, int pixels, uint32_t bits) {
    pkU32* px = reinterpret_cast<pkU32*>(image);
    pkLoop<16>(pixels, [&](int i) PK_LAMBDA { px[i] = px[i] | bits; });
}
PK_ROW_VARIANTS(OrRow, (uint8_t * image, int pixels, uint32_t bits), (image, pixels, bits))

// The colour bytes of each pixel from the source, the fourth byte from the destination.
PK_INLINE void CopyColourRow(const uint8_t* __restrict src, uint8_t* __restrict dst, int pixels) {
    const pkU32* in = reinterpret_cast<const pkU32*>(src);
    pkU32* out = reinterpret_cast<pkU32*>(dst);
    pkLoop<16>(pixels, [&](int i) PK_LAMBDA { out[i] = (in[i] & 0x00FFFFFFu) | (out[i] & 0xFF000000u); });
}
PK_ROW_VARIANTS(CopyColourRow, (const uint8_t* src, uint8_t* dst, int pixels), (src, dst, pixels))

// ---- block copies ----
//
// The library moves blocks from a few KiB up to the size of the core's cache with the
// processor's string move, which runs some thirty times slower when the target lies 1 to 63
// bytes past the source modulo the 4 KiB page: the loads wait on earlier stores whose low
// twelve address bits say they might overlap. Two pictures of a whole number of pages side by
// side on the heap lie 16 bytes apart so, and rows of equal strides keep the distance for the
// whole picture. There the copy goes 64 bytes a step instead, each step's block loaded before
// the block before it is stored, so that no load comes after a store to the same place in the page.

// Targets this many bytes past the source, or fewer, modulo the page take the block loop.
constexpr uintptr_t kNearBytes = 63;
constexpr uintptr_t kPageBytes = 4096;

PK_INLINE bool TargetJustPast(const uint8_t* src, const uint8_t* dst) {
    const uintptr_t ahead =
        (reinterpret_cast<uintptr_t>(dst) - reinterpret_cast<uintptr_t>(src)) & (kPageBytes - 1);
    return ahead != 0 && ahead <= kNearBytes;
}

// The plain path, and the tail of the block loops: the library's copy.
PK_INLINE void CopyBlockPlain(const uint8_t* src, uint8_t* dst, size_t len) {
    if (len > 0) std::memcpy(dst, src, len);
}

// The block loops copy whole steps of 64 bytes (len at least 64) and answer the bytes done.
__attribute__((noinline)) size_t CopyJustPastBase(const uint8_t* src, uint8_t* dst, size_t len) {
    const __m128i* in = reinterpret_cast<const __m128i*>(src);
    __m128i* out = reinterpret_cast<__m128i*>(dst);
    __m128i a = _mm_loadu_si128(in), b = _mm_loadu_si128(in + 1), c = _mm_loadu_si128(in + 2),
            d = _mm_loadu_si128(in + 3);
    size_t done = 64;
    for (; done + 64 <= len; done += 64) {
        in = reinterpret_cast<const __m128i*>(src + done);
        const __m128i e = _mm_loadu_si128(in), f = _mm_loadu_si128(in + 1), g = _mm_loadu_si128(in + 2),
                      h = _mm_loadu_si128(in + 3);
        out = reinterpret_cast<__m128i*>(dst + done - 64);
        _mm_storeu_si128(out, a);
        _mm_storeu_si128(out + 1, b);
        _mm_storeu_si128(out + 2, c);
        _mm_storeu_si128(out + 3, d);
        a = e, b = f, c = g, d = h;
    }
    out = reinterpret_cast<__m128i*>(dst + done - 64);
    _mm_storeu_si128(out, a);
    _mm_storeu_si128(out + 1, b);
    _mm_storeu_si128(out + 2, c);
    _mm_storeu_si128(out + 3, d);
    return done;
}

__attribute__((target("avx2"), noinline)) size_t CopyJustPastAvx2(const uint8_t* src, uint8_t* dst,
                                                                  size_t len) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32));
    size_t done = 64;
    for (; done + 64 <= len; done += 64) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + done));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + done + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + done - 64), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + done - 32), b);
        a = c, b = d;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + done - 64), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + done - 32), b);
    return done;
}

} // namespace

void pkCopyBlock(const uint8_t* src, uint8_t* dst, size_t len) {
    size_t done = 0;
    if (len >= 64 && TargetJustPast(src, dst))
        done = pkCurrentLevel() == pkLevelAvx2 ? CopyJustPastAvx2(src, dst, len)
                                               : CopyJustPastBase(src, dst, len);
    CopyBlockPlain(src + done, dst + done, len - done);
}

int pkCopy(const uint8_t* src, uint8_t* dst, int len) {
    if (src == nullptr || dst == nullptr) return pkErrNull;
    if (len < 1) return pkErrSize;
    const size_t bytes = static_cast<size_t>(len);
    // Ranges apart (whole frames among them) take the block copy; overlapping ones the library's move.
    const uintptr_t from = reinterpret_cast<uintptr_t>(src), to = reinterpret_cast<uintptr_t>(dst);
    if (to - from >= bytes && from - to >= bytes)
        pkCopyBlock(src, dst, bytes);
    else
        std::memmove(dst, src, bytes);
    return pkOk;
}

int pkZero(uint8_t* dst, int len) {
    if (dst == nullptr) return pkErrNull;
    if (len < 1) return pkErrSize;
    std::memset(dst, 0, static_cast<size_t>(len));
    return pkOk;
}

int pkSet16(uint16_t value, uint8_t* dst, int count) {
    if (dst == nullptr) return pkErrNull;
    if (count < 1) return pkErrSize;
    if ((value >> 8) == (value & 255)) {
        std::memset(dst, value & 255, static_cast<size_t>(count) * 2);
        return pkOk;
    }
    PK_PICK(Set16Run)(dst, count, value);
    return pkOk;
}

int pkCopyC1(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size) {
    if (src == nullptr || dst == nullptr) return pkErrNull;
    if (int status = pkCheckSize(size)) return status;
    if (int status = pkCheckImage(src, srcStep, size.width)) return status;
    if (int status = pkCheckImage(dst, dstStep, size.width)) return status;
    return pkCopyRows(src, srcStep, dst, dstStep, size.width, size.height);
}

int pkCopyC4(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size) {
    if (src == nullptr || dst == nullptr) return pkErrNull;
    if (int status = pkCheckSize(size)) return status;
    const int64_t rowBytes = int64_t(size.width) * 4;
    if (int status = pkCheckImage(src, srcStep, rowBytes)) return status;
    if (int status = pkCheckImage(dst, dstStep, rowBytes)) return status;
    return pkCopyRows(src, srcStep, dst, dstStep, static_cast<int>(rowBytes), size.height);
}

int pkOrC4I(const uint8_t value[4], uint8_t* image, int step, pkSize size) {
    if (value == nullptr || image == nullptr) return pkErrNull;
    if (int status = pkCheckSize(size)) return status;
    if (int status = pkCheckImage(image, step, int64_t(size.width) * 4)) return status;
    uint32_t bits;
    std::memcpy(&bits, value, 4);
    const auto row = PK_PICK(OrRow);
    for (int y = 0; y < size.height; ++y)
        row(pkRow(image, step, y), size.width, bits);
    return pkOk;
}

int pkMirrorRowsAC4(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size) {
    if (src == nullptr || dst == nullptr) return pkErrNull;
    if (int status = pkCheckSize(size)) return status;
    const int64_t rowBytes = int64_t(size.width) * 4;
    if (int status = pkCheckImage(src, srcStep, rowBytes)) return status;
    if (int status = pkCheckImage(dst, dstStep, rowBytes)) return status;
    const auto row = PK_PICK(CopyColourRow);
    for (int y = 0; y < size.height; ++y)
        row(pkRow(src, srcStep, y), pkRow(dst, dstStep, size.height - 1 - y), size.width);
    return pkOk;
}

void* pkMalloc(int len) {
    if (len < 1) return nullptr;
    void* block = nullptr;
    return posix_memalign(&block, 64, static_cast<size_t>(len)) == 0 ? block : nullptr;
}

void pkFree(void* block) {
    std::free(block);
}
