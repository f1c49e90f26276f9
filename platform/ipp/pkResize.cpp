#include "ipp/pkResize.h"

#include "ipp/pkPrivate.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int64_t kAlign = 64;
// Pairs past the last source column: the AVX2 row reads windows of 16 from any column.
constexpr int kPairsPadding = 16;

int64_t RoundUp(int64_t n) {
    return (n + kAlign - 1) / kAlign * kAlign;
}

// The work buffer: per destination column the source index (times the channel
// count) and weight, then one row of vertically blended samples in 1/256 steps.
// One channel keeps that row as pairs (sample k in the low half, sample k + 1 in
// the high half, 0 past the last column), so each output pixel reads one unit;
// four channels keep plain samples with one pixel of zeros after the last.
struct Layout {
    int64_t weights, row, total;
};

Layout LayoutFor(pkSize srcSize, pkSize dstSize, int channels) {
    Layout layout;
    layout.weights = RoundUp(int64_t(dstSize.width) * 4);
    layout.row = layout.weights + RoundUp(int64_t(dstSize.width) * 2);
    const int64_t rowBytes = channels == 1 ? (int64_t(srcSize.width) + kPairsPadding) * 4
                                           : (int64_t(srcSize.width) + 1) * channels * 2;
    layout.total = layout.row + RoundUp(rowBytes);
    return layout;
}

// The source position and weight of destination position d, or false when its
// centre falls outside the source.
bool Map(int d, double factor, double shift, int srcLength, int& index, int& weight) {
    const double centre = (d + 0.5 - shift) / factor;
    if (!(centre >= 0.0 && centre < srcLength)) return false;
    const double s = centre - 0.5;
    double whole = std::floor(s);
    int w = static_cast<int>((s - whole) * 256.0 + 0.5);
    if (w == 256) {
        whole += 1.0;
        w = 0;
    }
    int i = static_cast<int>(whole);
    if (i < 0) {
        i = 0;
        w = 0;
    } else if (i >= srcLength - 1) {
        i = srcLength - 1;
        w = 0;
    }
    index = i;
    weight = w;
    return true;
}

// ---- one channel ----

// Pairs [begin, end) of two source rows blended with weight/256 of the second; the
// caller keeps end + 1 within the row.
PK_INLINE void BlendPairs(const uint8_t* __restrict r0, const uint8_t* __restrict r1,
                          uint32_t* __restrict pairs, int begin, int end, int weight) {
    // The blends fit 16 bits, so the vectoriser works on sixteen-bit lanes.
    const uint16_t keep = static_cast<uint16_t>(256 - weight), w = static_cast<uint16_t>(weight);
    pkU16* halves = reinterpret_cast<pkU16*>(pairs + begin);
    const uint8_t* a = r0 + begin;
    const uint8_t* b = r1 + begin;
    pkLoop<32>(end - begin, [&](int k) PK_LAMBDA {
        halves[2 * k] = static_cast<uint16_t>(a[k] * keep + b[k] * w);
        halves[2 * k + 1] = static_cast<uint16_t>(a[k + 1] * keep + b[k + 1] * w);
    });
}
PK_ROW_VARIANTS(BlendPairs,
                (const uint8_t* r0, const uint8_t* r1, uint32_t* pairs, int begin, int end, int weight),
                (r0, r1, pairs, begin, end, weight))

PK_INLINE uint8_t FromPair(uint32_t pair, uint32_t w) {
    return static_cast<uint8_t>(((pair & 0xFFFF) * (256 - w) + (pair >> 16) * w + 32768) >> 16);
}

PK_INLINE void HorizontalC1(const uint32_t* __restrict pairs, const int32_t* __restrict index,
                            const uint16_t* __restrict weight, uint8_t* __restrict dst, int count) {
    for (int d = 0; d < count; ++d)
        dst[d] = FromPair(pairs[index[d]], weight[d]);
}

void HorizontalC1Base(const uint32_t* pairs, const int32_t* index, const uint16_t* weight, uint8_t* dst,
                      int count) {
    HorizontalC1(pairs, index, weight, dst, count);
}

// The pairs of eight outputs: from one window of eight source columns (enlarging),
// two windows (reducing to a half or more), or a gather beyond that.
__attribute__((target("avx2"))) inline __m256i PairsOf8(const uint32_t* pairs, const int32_t* index) {
    const int base = index[0];
    const int span = index[7] - base;
    const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index));
    const __m256i offset = _mm256_sub_epi32(at, _mm256_set1_epi32(base));
    const __m256i* window = reinterpret_cast<const __m256i*>(pairs + base);
    if (span < 8) return _mm256_permutevar8x32_epi32(_mm256_loadu_si256(window), offset);
    if (span < 16) {
        // The permutation reads the low three bits of each offset, so one vector serves both windows.
        const __m256i a = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(window), offset);
        const __m256i b = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(window + 1), offset);
        return _mm256_blendv_epi8(a, b, _mm256_cmpgt_epi32(offset, _mm256_set1_epi32(7)));
    }
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(pairs), at, 4);
}

// (low x (256 - w) + high x w + 32768) >> 16 of eight pairs, with one multiplication.
__attribute__((target("avx2"))) inline __m256i Interpolate8(__m256i p, const uint16_t* weight) {
    const __m256i w = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weight)));
    const __m256i lo = _mm256_and_si256(p, _mm256_set1_epi32(0xFFFF));
    const __m256i hi = _mm256_srli_epi32(p, 16);
    const __m256i sum =
        _mm256_add_epi32(_mm256_slli_epi32(lo, 8), _mm256_mullo_epi32(_mm256_sub_epi32(hi, lo), w));
    return _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(32768)), 16);
}

__attribute__((target("avx2"))) void HorizontalC1Avx2(const uint32_t* pairs, const int32_t* index,
                                                      const uint16_t* weight, uint8_t* dst, int count) {
    // After the packs each lane holds outputs 0-3, 8-11 (twice) and 4-7, 12-15 (twice).
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5);
    int d = 0;
    for (; d + 16 <= count; d += 16) {
        const __m256i a = Interpolate8(PairsOf8(pairs, index + d), weight + d);
        const __m256i b = Interpolate8(PairsOf8(pairs, index + d + 8), weight + d + 8);
        const __m256i words = _mm256_packus_epi32(a, b);
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words), order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + d), _mm256_castsi256_si128(bytes));
    }
    HorizontalC1(pairs, index + d, weight + d, dst + d, count - d);
}

// ---- four channels, the fourth left alone ----

PK_INLINE void BlendRows(const uint8_t* __restrict r0, const uint8_t* __restrict r1, uint16_t* __restrict out,
                         int count, int weight) {
    const int keep = 256 - weight;
    pkLoop<32>(count,
               [&](int k) PK_LAMBDA { out[k] = static_cast<uint16_t>(r0[k] * keep + r1[k] * weight); });
}
PK_ROW_VARIANTS(BlendRows, (const uint8_t* r0, const uint8_t* r1, uint16_t* out, int count, int weight),
                (r0, r1, out, count, weight))

PK_INLINE void HorizontalAC4(const uint16_t* __restrict row, const int32_t* __restrict index,
                             const uint16_t* __restrict weight, uint8_t* __restrict dst, int count) {
    for (int d = 0; d < count; ++d) {
        const uint16_t* a = row + index[d];
        const uint32_t w = weight[d], keep = 256 - w;
        uint8_t* out = dst + 4 * d;
        out[0] = static_cast<uint8_t>((a[0] * keep + a[4] * w + 32768) >> 16);
        out[1] = static_cast<uint8_t>((a[1] * keep + a[5] * w + 32768) >> 16);
        out[2] = static_cast<uint8_t>((a[2] * keep + a[6] * w + 32768) >> 16);
    }
}
PK_ROW_VARIANTS(HorizontalAC4,
                (const uint16_t* row, const int32_t* index, const uint16_t* weight, uint8_t* dst, int count),
                (row, index, weight, dst, count))

bool ValidFactor(double f) {
    return std::isfinite(f) && f > 0.0;
}

} // namespace

int pkResizeLinearBufferSize(pkSize srcSize, pkSize dstSize, int channels, int* size) {
    if (size == nullptr) return pkErrNull;
    if (pkCheckSize(srcSize) || pkCheckSize(dstSize) || (channels != 1 && channels != 4)) return pkErrSize;
    const Layout layout = LayoutFor(srcSize, dstSize, channels);
    if (layout.total > INT32_MAX) return pkErrMemory;
    *size = static_cast<int>(layout.total);
    return pkOk;
}

int pkResizeLinear(const uint8_t* src, pkSize srcSize, int srcStep, uint8_t* dst, int dstStep, pkSize dstSize,
                   double xFactor, double yFactor, double xShift, double yShift, int channels,
                   uint8_t* buffer) {
    if (src == nullptr || dst == nullptr) return pkErrNull;
    if (pkCheckSize(srcSize) || pkCheckSize(dstSize) || (channels != 1 && channels != 4)) return pkErrSize;
    if (int status = pkCheckImage(src, srcStep, int64_t(srcSize.width) * channels)) return status;
    if (int status = pkCheckImage(dst, dstStep, int64_t(dstSize.width) * channels)) return status;
    if (!ValidFactor(xFactor) || !ValidFactor(yFactor) || !std::isfinite(xShift) || !std::isfinite(yShift))
        return pkErrFactor;
    if (buffer == nullptr) return pkErrMemory;
    const Layout layout = LayoutFor(srcSize, dstSize, channels);
    if (layout.total > INT32_MAX) return pkErrMemory;

    int32_t* index = reinterpret_cast<int32_t*>(buffer);
    uint16_t* weight = reinterpret_cast<uint16_t*>(buffer + layout.weights);

    // Columns: the written ones form one run, as the mapping rises with dx.
    int first = -1, end = -1;
    for (int dx = 0; dx < dstSize.width && end < 0; ++dx) {
        int i, w;
        if (!Map(dx, xFactor, xShift, srcSize.width, i, w)) {
            if (first >= 0) end = dx;
            continue;
        }
        if (first < 0) first = dx;
        index[dx] = i * channels;
        weight[dx] = static_cast<uint16_t>(w);
    }
    if (first < 0) return pkOk; // nothing of the destination lies over the source
    if (end < 0) end = dstSize.width;
    const int count = end - first;

    if (channels == 1) {
        uint32_t* pairs = reinterpret_cast<uint32_t*>(buffer + layout.row);
        const int last = srcSize.width - 1;
        // Pairs [begin, stop] are read; the last column's pair has no right neighbour.
        const int begin = index[first], stop = index[end - 1];
        std::memset(pairs + last, 0, sizeof(uint32_t) * (kPairsPadding + 1));
        const auto blend = PK_PICK(BlendPairs);
        const auto horizontal = pkCurrentLevel() == pkLevelAvx2 ? HorizontalC1Avx2 : HorizontalC1Base;
        for (int dy = 0; dy < dstSize.height; ++dy) {
            int y, wy;
            if (!Map(dy, yFactor, yShift, srcSize.height, y, wy)) continue;
            const uint8_t* r0 = pkRow(src, srcStep, y);
            const uint8_t* r1 = wy ? pkRow(src, srcStep, y + 1) : r0;
            blend(r0, r1, pairs, begin, std::min(stop + 1, last), wy);
            if (stop == last) pairs[last] = uint32_t(r0[last] * (256 - wy) + r1[last] * wy);
            horizontal(pairs, index + first, weight + first, pkRow(dst, dstStep, dy) + first, count);
        }
        return pkOk;
    }

    uint16_t* row = reinterpret_cast<uint16_t*>(buffer + layout.row);
    // The pixel right of each index is read even with weight 0; past the last column that is the padding.
    const int blendBegin = index[first];
    const int blendEnd = std::min(index[end - 1] + 2 * channels, srcSize.width * channels);
    std::memset(row + int64_t(srcSize.width) * channels, 0, sizeof(uint16_t) * channels);
    const auto blend = PK_PICK(BlendRows);
    const auto horizontal = PK_PICK(HorizontalAC4);
    for (int dy = 0; dy < dstSize.height; ++dy) {
        int y, wy;
        if (!Map(dy, yFactor, yShift, srcSize.height, y, wy)) continue;
        const uint8_t* r0 = pkRow(src, srcStep, y);
        const uint8_t* r1 = wy ? pkRow(src, srcStep, y + 1) : r0;
        blend(r0 + blendBegin, r1 + blendBegin, row + blendBegin, blendEnd - blendBegin, wy);
        horizontal(row, index + first, weight + first, pkRow(dst, dstStep, dy) + int64_t(first) * channels,
                   count);
    }
    return pkOk;
}
