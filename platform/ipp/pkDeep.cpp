#include "ipp/pkDeep.h"

#include "ipp/pkPrivate.h"

#include <immintrin.h>

#include <cmath>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "deep formats are little-endian in memory");

namespace {

constexpr float kBlack = 0.0627451f; // studio black, 16 / 255

typedef float pkF32 __attribute__((may_alias, aligned(1)));

// A checked pair of images; widths in units of srcUnit and dstUnit bytes.
int CheckPair(const uint8_t* src, int srcStep, int64_t srcRow, const uint8_t* dst, int dstStep,
              int64_t dstRow, pkSize size) {
    if (src == nullptr || dst == nullptr) return pkErrNull;
    if (int status = pkCheckSize(size)) return status;
    if (int status = pkCheckImage(src, srcStep, srcRow)) return status;
    return pkCheckImage(dst, dstStep, dstRow);
}

// ---- v210 ----

PK_INLINE uint32_t Word(uint32_t a, uint32_t b, uint32_t c) {
    return (a >> 6) | (b >> 6) << 10 | (c >> 6) << 20;
}

PK_INLINE void PackV210Row(const uint8_t* __restrict src, uint8_t* __restrict dst, int groups) {
    const pkU16* in = reinterpret_cast<const pkU16*>(src);
    pkU32* out = reinterpret_cast<pkU32*>(dst);
    pkLoop<8>(groups, [&](int g) PK_LAMBDA {
        const pkU16* v = in + 12 * g;
        out[4 * g] = Word(v[0], v[1], v[2]);
        out[4 * g + 1] = Word(v[3], v[4], v[5]);
        out[4 * g + 2] = Word(v[6], v[7], v[8]);
        out[4 * g + 3] = Word(v[9], v[10], v[11]);
    });
}
PK_ROW_VARIANTS(PackV210Row, (const uint8_t* src, uint8_t* dst, int groups), (src, dst, groups))

// Twelve values of a group in stream order, each shifted by Shift (left when
// positive, right when negative).
template <int Shift, class T> PK_INLINE void UnpackGroup(const pkU32* w, T* out) {
    auto put = [&](int i, uint32_t v) PK_LAMBDA {
        v &= 1023;
        out[i] = static_cast<T>(Shift >= 0 ? v << Shift : v >> -Shift);
    };
    put(0, w[0]), put(1, w[0] >> 10), put(2, w[0] >> 20);
    put(3, w[1]), put(4, w[1] >> 10), put(5, w[1] >> 20);
    put(6, w[2]), put(7, w[2] >> 10), put(8, w[2] >> 20);
    put(9, w[3]), put(10, w[3] >> 10), put(11, w[3] >> 20);
}

template <int Shift, class T>
PK_INLINE void UnpackV210Row(const uint8_t* __restrict src, T* __restrict dst, int groups) {
    const pkU32* in = reinterpret_cast<const pkU32*>(src);
    pkLoop<8>(groups, [&](int g) PK_LAMBDA { UnpackGroup<Shift>(in + 4 * g, dst + 12 * g); });
}

PK_INLINE void Unpack16Row(const uint8_t* src, uint8_t* dst, int groups) {
    UnpackV210Row<6>(src, reinterpret_cast<pkU16*>(dst), groups);
}
__attribute__((noinline)) void Unpack16RowBase(const uint8_t* src, uint8_t* dst, int groups) {
    Unpack16Row(src, dst, groups);
}

// One group a step: the three 10-bit fields of the four words taken apart in 32-bit
// lanes, then put in stream order by byte shuffles (16 + 8 bytes out).
__attribute__((target("avx2"), noinline)) void Unpack16RowAvx2(const uint8_t* src, uint8_t* dst, int groups) {
    const __m128i field = _mm_set1_epi32(1023);
    const __m128i abLow = _mm_setr_epi8(0, 1, 2, 3, -1, -1, 4, 5, 6, 7, -1, -1, 8, 9, 10, 11);
    const __m128i cLow = _mm_setr_epi8(-1, -1, -1, -1, 0, 1, -1, -1, -1, -1, 4, 5, -1, -1, -1, -1);
    const __m128i abHigh = _mm_setr_epi8(-1, -1, 12, 13, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i cHigh = _mm_setr_epi8(8, 9, -1, -1, -1, -1, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    for (int g = 0; g < groups; ++g) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16 * g));
        const __m128i a = _mm_slli_epi32(_mm_and_si128(w, field), 6);
        const __m128i b = _mm_slli_epi32(_mm_and_si128(_mm_srli_epi32(w, 10), field), 6);
        const __m128i c = _mm_slli_epi32(_mm_and_si128(_mm_srli_epi32(w, 20), field), 6);
        const __m128i ab = _mm_or_si128(a, _mm_slli_epi32(b, 16)); // a, b of each word as 16-bit halves
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 24 * g),
                         _mm_or_si128(_mm_shuffle_epi8(ab, abLow), _mm_shuffle_epi8(c, cLow)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 24 * g + 16),
                         _mm_or_si128(_mm_shuffle_epi8(ab, abHigh), _mm_shuffle_epi8(c, cHigh)));
    }
}
PK_INLINE void Unpack8Row(const uint8_t* src, uint8_t* dst, int groups) {
    UnpackV210Row<-2>(src, dst, groups);
}
PK_ROW_VARIANTS(Unpack8Row, (const uint8_t* src, uint8_t* dst, int groups), (src, dst, groups))

// Unpacks `width` pixels (2 x width values of valueBytes each) of one row that
// starts `skip` pixels into its first group: whole groups straight into dst when
// the row is aligned, the edges through a temporary group.
template <class Row>
void UnpackRow(Row row, const uint8_t* src, int skip, uint8_t* dst, int width, int valueBytes,
               void (*group)(const pkU32*, uint8_t*)) {
    uint8_t temp[12 * 2];
    int done = 0; // pixels written
    if (skip != 0) {
        group(reinterpret_cast<const pkU32*>(src), temp);
        const int take = width < 6 - skip ? width : 6 - skip;
        std::memcpy(dst, temp + 2 * skip * valueBytes, static_cast<size_t>(2 * take * valueBytes));
        done = take;
        src += 16;
    }
    const int whole = (width - done) / 6;
    row(src, dst + 2 * done * valueBytes, whole);
    src += 16 * whole;
    done += 6 * whole;
    if (done < width) {
        group(reinterpret_cast<const pkU32*>(src), temp);
        std::memcpy(dst + 2 * done * valueBytes, temp, static_cast<size_t>(2 * (width - done) * valueBytes));
    }
}

void Group16(const pkU32* w, uint8_t* out) {
    UnpackGroup<6>(w, reinterpret_cast<pkU16*>(out));
}
void Group8(const pkU32* w, uint8_t* out) {
    UnpackGroup<-2>(w, out);
}

int CheckV210Source(const uint8_t* src, int srcStep, int skip, pkSize size) {
    if (skip < 0 || skip > 5) return pkErrSize;
    return pkCheckImage(src, srcStep, (int64_t(skip) + size.width + 5) / 6 * 16);
}

// The checks and the rows of an unpacker to valueBytes a value (two values a pixel).
template <class Row>
int RunUnpack(Row row, void (*group)(const pkU32*, uint8_t*), int valueBytes, const uint8_t* src, int srcStep,
              int skip, uint8_t* dst, int dstStep, pkSize size) {
    if (src == nullptr || dst == nullptr) return pkErrNull;
    if (int status = pkCheckSize(size)) return status;
    if (int status = CheckV210Source(src, srcStep, skip, size)) return status;
    if (int status = pkCheckImage(dst, dstStep, int64_t(size.width) * 2 * valueBytes)) return status;
    for (int y = 0; y < size.height; ++y)
        UnpackRow(row, pkRow(src, srcStep, y), skip, pkRow(dst, dstStep, y), size.width, valueBytes, group);
    return pkOk;
}

// ---- scales ----

PK_INLINE void Scale16To8Row(const uint8_t* __restrict src, uint8_t* __restrict dst, int count) {
    const pkU16* in = reinterpret_cast<const pkU16*>(src);
    pkLoop<32>(count, [&](int i) PK_LAMBDA { dst[i] = static_cast<uint8_t>(in[i] >> 8); });
}
PK_ROW_VARIANTS(Scale16To8Row, (const uint8_t* src, uint8_t* dst, int count), (src, dst, count))

PK_INLINE void Scale8To16Row(const uint8_t* __restrict src, uint8_t* __restrict dst, int count) {
    pkU16* out = reinterpret_cast<pkU16*>(dst);
    pkLoop<32>(count, [&](int i) PK_LAMBDA { out[i] = static_cast<uint16_t>(src[i] * 257); });
}
PK_ROW_VARIANTS(Scale8To16Row, (const uint8_t* src, uint8_t* dst, int count), (src, dst, count))

PK_INLINE void Widen8To16Row(const uint8_t* __restrict src, uint8_t* __restrict dst, int count) {
    pkU16* out = reinterpret_cast<pkU16*>(dst);
    pkLoop<32>(count, [&](int i) PK_LAMBDA { out[i] = src[i]; });
}
PK_ROW_VARIANTS(Widen8To16Row, (const uint8_t* src, uint8_t* dst, int count), (src, dst, count))

// In place is allowed, so no restrict here.
PK_INLINE void SwapBytes16Row(const uint8_t* src, uint8_t* dst, int count) {
    const pkU16* in = reinterpret_cast<const pkU16*>(src);
    pkU16* out = reinterpret_cast<pkU16*>(dst);
    pkLoop<16>(count, [&](int i) PK_LAMBDA {
        const uint16_t v = in[i];
        out[i] = static_cast<uint16_t>(v >> 8 | v << 8);
    });
}
PK_ROW_VARIANTS(SwapBytes16Row, (const uint8_t* src, uint8_t* dst, int count), (src, dst, count))

template <class Row>
int RunScale(Row row, const uint8_t* src, int srcStep, int srcUnit, uint8_t* dst, int dstStep, int dstUnit,
             pkSize size) {
    if (int status = CheckPair(src, srcStep, int64_t(size.width) * srcUnit, dst, dstStep,
                               int64_t(size.width) * dstUnit, size))
        return status;
    for (int y = 0; y < size.height; ++y)
        row(pkRow(src, srcStep, y), pkRow(dst, dstStep, y), size.width);
    return pkOk;
}

// ---- float ----

PK_INLINE int Trunc8(float v) {
    v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
    return static_cast<int>(v);
}

PK_INLINE int Trunc16(float v) {
    v = v < 0.0f ? 0.0f : (v > 65535.0f ? 65535.0f : v);
    return static_cast<int>(v);
}

PK_INLINE void R4flTo8Row(const uint8_t* __restrict src, uint8_t* __restrict dst, int width, int channels) {
    const pkF32* in = reinterpret_cast<const pkF32*>(src);
    if (channels == 4) {
        pkLoop<8>(width, [&](int x) PK_LAMBDA {
            const pkF32* p = in + 4 * x;
            dst[4 * x] = static_cast<uint8_t>(Trunc8((p[1] + kBlack) * 255.0f));
            dst[4 * x + 1] = static_cast<uint8_t>(Trunc8(p[2] * 255.0f));
            dst[4 * x + 2] = static_cast<uint8_t>(Trunc8(p[3] * 255.0f));
            dst[4 * x + 3] = static_cast<uint8_t>(Trunc8(p[0] * 255.0f));
        });
    } else {
        pkLoop<8>(width, [&](int x) PK_LAMBDA {
            const pkF32* p = in + 4 * x;
            dst[3 * x] = static_cast<uint8_t>(Trunc8((p[1] + kBlack) * 255.0f));
            dst[3 * x + 1] = static_cast<uint8_t>(Trunc8(p[2] * 255.0f));
            dst[3 * x + 2] = static_cast<uint8_t>(Trunc8(p[3] * 255.0f));
        });
    }
}
PK_ROW_VARIANTS(R4flTo8Row, (const uint8_t* src, uint8_t* dst, int width, int channels),
                (src, dst, width, channels))

PK_INLINE void R4flToPlanesRow(const uint8_t* __restrict src, uint8_t* __restrict y, uint8_t* __restrict cb,
                               uint8_t* __restrict cr, int width, int chromaShift) {
    const pkF32* in = reinterpret_cast<const pkF32*>(src);
    pkLoop<8>(width, [&](int x) PK_LAMBDA {
        y[x] = static_cast<uint8_t>(Trunc8((in[4 * x + 1] + kBlack) * 255.0f));
    });
    const int step = 1 << chromaShift, count = width >> chromaShift;
    pkLoop<8>(count, [&](int c) PK_LAMBDA {
        const pkF32* p = in + 4 * step * c;
        cb[c] = static_cast<uint8_t>(Trunc8(p[2] * 255.0f));
        cr[c] = static_cast<uint8_t>(Trunc8(p[3] * 255.0f));
    });
}
PK_ROW_VARIANTS(R4flToPlanesRow,
                (const uint8_t* src, uint8_t* y, uint8_t* cb, uint8_t* cr, int width, int chromaShift),
                (src, y, cb, cr, width, chromaShift))

PK_INLINE void R4flToV216Row(const uint8_t* __restrict src, uint8_t* __restrict dst, int width) {
    const pkF32* in = reinterpret_cast<const pkF32*>(src);
    pkU16* out = reinterpret_cast<pkU16*>(dst);
    auto y16 = [](float v) PK_LAMBDA { return static_cast<uint16_t>(Trunc16((v + kBlack) * 65535.0f)); };
    auto c16 = [](float v) PK_LAMBDA { return static_cast<uint16_t>(Trunc16(v * 65535.0f)); };
    const int pairs = width / 2;
    pkLoop<8>(pairs, [&](int i) PK_LAMBDA {
        const pkF32* p = in + 8 * i;
        out[4 * i] = c16(p[2]);
        out[4 * i + 1] = y16(p[1]);
        out[4 * i + 2] = c16(p[3]);
        out[4 * i + 3] = y16(p[5]);
    });
    if (width & 1) {
        const pkF32* p = in + 8 * pairs;
        out[4 * pairs] = c16(p[2]);
        out[4 * pairs + 1] = y16(p[1]);
    }
}
PK_ROW_VARIANTS(R4flToV216Row, (const uint8_t* src, uint8_t* dst, int width), (src, dst, width))

PK_INLINE uint16_t Round16(float v) {
    v = std::nearbyint(v);
    v = v < 0.0f ? 0.0f : (v > 65535.0f ? 65535.0f : v);
    return static_cast<uint16_t>(static_cast<int>(v));
}

PK_INLINE void R4flToY416Row(const uint8_t* __restrict src, uint8_t* __restrict dst, int width) {
    const pkF32* in = reinterpret_cast<const pkF32*>(src);
    pkU16* out = reinterpret_cast<pkU16*>(dst);
    pkLoop<8>(width, [&](int x) PK_LAMBDA {
        const pkF32* p = in + 4 * x;
        out[4 * x] = Round16(p[0] * 65535.0f);
        const int y = Round16(p[1] * 65535.0f) + 4080;
        out[4 * x + 1] = static_cast<uint16_t>(y > 65535 ? 65535 : y);
        out[4 * x + 2] = Round16(p[2] * 65535.0f);
        out[4 * x + 3] = Round16(p[3] * 65535.0f);
    });
}
PK_ROW_VARIANTS(R4flToY416Row, (const uint8_t* src, uint8_t* dst, int width), (src, dst, width))

PK_INLINE void Y416ToR4flRow(const uint8_t* __restrict src, uint8_t* __restrict dst, int width) {
    const pkU16* in = reinterpret_cast<const pkU16*>(src);
    pkF32* out = reinterpret_cast<pkF32*>(dst);
    pkLoop<8>(width, [&](int x) PK_LAMBDA {
        out[4 * x] = float(in[4 * x]) / 65535.0f;
        out[4 * x + 1] = float(in[4 * x + 1]) / 65535.0f - kBlack;
        out[4 * x + 2] = float(in[4 * x + 2]) / 65535.0f;
        out[4 * x + 3] = float(in[4 * x + 3]) / 65535.0f;
    });
}
PK_ROW_VARIANTS(Y416ToR4flRow, (const uint8_t* src, uint8_t* dst, int width), (src, dst, width))

PK_INLINE void V216ToR4flRow(const uint8_t* __restrict src, uint8_t* __restrict dst, int width) {
    const pkU16* in = reinterpret_cast<const pkU16*>(src);
    pkF32* out = reinterpret_cast<pkF32*>(dst);
    const int pairs = width / 2;
    pkLoop<8>(pairs, [&](int i) PK_LAMBDA {
        const float cb = float(in[4 * i]) / 65535.0f, cr = float(in[4 * i + 2]) / 65535.0f;
        pkF32* p = out + 8 * i;
        p[0] = 1.0f, p[1] = float(in[4 * i + 1]) / 65535.0f - kBlack, p[2] = cb, p[3] = cr;
        p[4] = 1.0f, p[5] = float(in[4 * i + 3]) / 65535.0f - kBlack, p[6] = cb, p[7] = cr;
    });
    if (width & 1) {
        pkF32* p = out + 8 * pairs;
        const int cr = pairs > 0 ? in[4 * pairs - 2] : 0;
        p[0] = 1.0f, p[1] = float(in[4 * pairs + 1]) / 65535.0f - kBlack;
        p[2] = float(in[4 * pairs]) / 65535.0f, p[3] = float(cr) / 65535.0f;
    }
}
PK_ROW_VARIANTS(V216ToR4flRow, (const uint8_t* src, uint8_t* dst, int width), (src, dst, width))

PK_INLINE void Planes8ToR4flRow(const uint8_t* __restrict y, const uint8_t* __restrict cb,
                                const uint8_t* __restrict cr, uint8_t* __restrict dst, int width) {
    pkF32* out = reinterpret_cast<pkF32*>(dst);
    pkLoop<8>(width, [&](int x) PK_LAMBDA {
        out[4 * x] = 1.0f;
        out[4 * x + 1] = float(y[x]) / 255.0f - kBlack;
        out[4 * x + 2] = float(cb[x]) / 255.0f;
        out[4 * x + 3] = float(cr[x]) / 255.0f;
    });
}
__attribute__((noinline)) void Planes8ToR4flRowBase(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                                    uint8_t* dst, int width, bool) {
    Planes8ToR4flRow(y, cb, cr, dst, width);
}

// Eight 8-bit samples as floats divided by scale.
__attribute__((target("avx2"))) inline __m256 R4flSamples(const uint8_t* p, __m256 scale) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes)), scale);
}

// Eight pixels a step: the channels converted as in the base build (a division, then the black
// level off luma), then put into pixels by unpacks and lane swaps. A row of a large picture that
// starts on 32 bytes goes past the caches: at sixteen bytes a pixel, a picture is many times
// what the caches hold. The rest as in the base build.
__attribute__((target("avx2"), noinline)) void Planes8ToR4flRowAvx2(const uint8_t* y, const uint8_t* cb,
                                                                    const uint8_t* cr, uint8_t* dst,
                                                                    int width, bool large) {
    const bool stream = large && pkAligned(dst, 32);
    const __m256 scale = _mm256_set1_ps(255.0f), black = _mm256_set1_ps(kBlack), one = _mm256_set1_ps(1.0f);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256 l = _mm256_sub_ps(R4flSamples(y + x, scale), black), b = R4flSamples(cb + x, scale),
                     r = R4flSamples(cr + x, scale);
        // 1 Y and Cb Cr of pixels 0 1 | 4 5 and 2 3 | 6 7, then each pixel whole: 0 | 4, 1 | 5 ...
        const __m256 lumaLow = _mm256_unpacklo_ps(one, l), lumaHigh = _mm256_unpackhi_ps(one, l);
        const __m256 chromaLow = _mm256_unpacklo_ps(b, r), chromaHigh = _mm256_unpackhi_ps(b, r);
        const __m256 p0 = _mm256_shuffle_ps(lumaLow, chromaLow, 0x44),
                     p1 = _mm256_shuffle_ps(lumaLow, chromaLow, 0xEE);
        const __m256 p2 = _mm256_shuffle_ps(lumaHigh, chromaHigh, 0x44);
        const __m256 p3 = _mm256_shuffle_ps(lumaHigh, chromaHigh, 0xEE);
        uint8_t* out = dst + 16 * x;
        pkStore32(out, _mm256_castps_si256(_mm256_permute2f128_ps(p0, p1, 0x20)), stream);
        pkStore32(out + 32, _mm256_castps_si256(_mm256_permute2f128_ps(p2, p3, 0x20)), stream);
        pkStore32(out + 64, _mm256_castps_si256(_mm256_permute2f128_ps(p0, p1, 0x31)), stream);
        pkStore32(out + 96, _mm256_castps_si256(_mm256_permute2f128_ps(p2, p3, 0x31)), stream);
    }
    Planes8ToR4flRow(y + x, cb + x, cr + x, dst + 16 * x, width - x);
}

} // namespace

int pkPackV210(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size) {
    const int groups = (size.width + 5) / 6;
    if (int status =
            CheckPair(src, srcStep, int64_t(size.width) * 4, dst, dstStep, int64_t(groups) * 16, size))
        return status;
    const auto row = PK_PICK(PackV210Row);
    const int whole = size.width / 6, rest = size.width - 6 * whole;
    for (int y = 0; y < size.height; ++y) {
        const uint8_t* in = pkRow(src, srcStep, y);
        uint8_t* out = pkRow(dst, dstStep, y);
        row(in, out, whole);
        if (rest != 0) {
            uint8_t group[24] = {};
            std::memcpy(group, in + 24 * whole, static_cast<size_t>(rest) * 4);
            PackV210RowBase(group, out + 16 * whole, 1);
        }
    }
    return pkOk;
}

int pkUnpackV210To16(const uint8_t* src, int srcStep, int skip, uint8_t* dst, int dstStep, pkSize size) {
    return RunUnpack(PK_PICK(Unpack16Row), Group16, 2, src, srcStep, skip, dst, dstStep, size);
}

int pkUnpackV210To8(const uint8_t* src, int srcStep, int skip, uint8_t* dst, int dstStep, pkSize size) {
    return RunUnpack(PK_PICK(Unpack8Row), Group8, 1, src, srcStep, skip, dst, dstStep, size);
}

int pkScale16To8(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size) {
    return RunScale(PK_PICK(Scale16To8Row), src, srcStep, 2, dst, dstStep, 1, size);
}

int pkScale8To16(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size) {
    return RunScale(PK_PICK(Scale8To16Row), src, srcStep, 1, dst, dstStep, 2, size);
}

int pkWiden8To16(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size) {
    return RunScale(PK_PICK(Widen8To16Row), src, srcStep, 1, dst, dstStep, 2, size);
}

int pkSwapBytes16(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size) {
    return RunScale(PK_PICK(SwapBytes16Row), src, srcStep, 2, dst, dstStep, 2, size);
}

int pkR4flTo8(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size, int channels) {
    if (channels != 3 && channels != 4) return pkErrSize;
    if (int status = CheckPair(src, srcStep, int64_t(size.width) * 16, dst, dstStep,
                               int64_t(size.width) * channels, size))
        return status;
    const auto row = PK_PICK(R4flTo8Row);
    for (int y = 0; y < size.height; ++y)
        row(pkRow(src, srcStep, y), pkRow(dst, dstStep, y), size.width, channels);
    return pkOk;
}

int pkR4flToPlanes8(const uint8_t* src, int srcStep, uint8_t* const dst[3], const int dstStep[3], pkSize size,
                    int chromaShift) {
    if (dst == nullptr || dstStep == nullptr || dst[0] == nullptr || dst[1] == nullptr || dst[2] == nullptr)
        return pkErrNull;
    if (chromaShift != 0 && chromaShift != 1) return pkErrSize;
    if (int status = CheckPair(src, srcStep, int64_t(size.width) * 16, dst[0], dstStep[0], size.width, size))
        return status;
    if (dstStep[1] < (size.width >> chromaShift) || dstStep[2] < (size.width >> chromaShift))
        return pkErrStride;
    const auto row = PK_PICK(R4flToPlanesRow);
    for (int y = 0; y < size.height; ++y)
        row(pkRow(src, srcStep, y), pkRow(dst[0], dstStep[0], y), pkRow(dst[1], dstStep[1], y),
            pkRow(dst[2], dstStep[2], y), size.width, chromaShift);
    return pkOk;
}

int pkR4flToV216(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size) {
    return RunScale(PK_PICK(R4flToV216Row), src, srcStep, 16, dst, dstStep, 4, size);
}

int pkR4flToY416(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size) {
    return RunScale(PK_PICK(R4flToY416Row), src, srcStep, 16, dst, dstStep, 8, size);
}

int pkY416ToR4fl(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size) {
    return RunScale(PK_PICK(Y416ToR4flRow), src, srcStep, 8, dst, dstStep, 16, size);
}

int pkV216ToR4fl(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size) {
    return RunScale(PK_PICK(V216ToR4flRow), src, srcStep, 4, dst, dstStep, 16, size);
}

int pkPlanes8ToR4fl(const uint8_t* const src[3], const int srcStep[3], uint8_t* dst, int dstStep,
                    pkSize size) {
    if (src == nullptr || srcStep == nullptr || src[0] == nullptr || src[1] == nullptr || src[2] == nullptr)
        return pkErrNull;
    if (int status = CheckPair(src[0], srcStep[0], size.width, dst, dstStep, int64_t(size.width) * 16, size))
        return status;
    if (srcStep[1] < size.width || srcStep[2] < size.width) return pkErrStride;
    const auto row = PK_PICK(Planes8ToR4flRow);
    const bool large = pkStreams(int64_t(size.width) * 16, size.height);
    for (int y = 0; y < size.height; ++y)
        row(pkRow(src[0], srcStep[0], y), pkRow(src[1], srcStep[1], y), pkRow(src[2], srcStep[2], y),
            pkRow(dst, dstStep, y), size.width, large);
    pkStreamDone(large);
    return pkOk;
}
