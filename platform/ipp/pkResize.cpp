#include "ipp/pkResize.h"

#include "ipp/pkPrivate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int64_t kAlign = 64;

int64_t RoundUp(int64_t n) {
    return (n + kAlign - 1) / kAlign * kAlign;
}

// Where the parts of the work buffer start: per destination column the source index
// (already times the channel count) and weight, then one row of vertically blended
// samples (in 1/256 steps) with room for one more pixel, read with weight 0 at the
// right edge.
struct Layout {
    int64_t weights, row, total;
};

Layout LayoutFor(pkSize srcSize, pkSize dstSize, int channels) {
    Layout layout;
    layout.weights = RoundUp(int64_t(dstSize.width) * 4);
    layout.row = layout.weights + RoundUp(int64_t(dstSize.width) * 2);
    layout.total = layout.row + RoundUp((int64_t(srcSize.width) + 1) * channels * 2);
    return layout;
}

// One axis: which destination positions are written and, for each, the source index and weight.
struct Axis {
    int first = 0, end = 0; // written destination positions [first, end)
};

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

PK_INLINE void BlendRows(const uint8_t* __restrict r0, const uint8_t* __restrict r1, uint16_t* __restrict out,
                         int count, int weight) {
    const int keep = 256 - weight;
    pkLoop<32>(count, [&](int k) PK_LAMBDA { out[k] = static_cast<uint16_t>(r0[k] * keep + r1[k] * weight); });
}
PK_ROW_VARIANTS(BlendRows, (const uint8_t* r0, const uint8_t* r1, uint16_t* out, int count, int weight),
                (r0, r1, out, count, weight))

PK_INLINE void HorizontalC1(const uint16_t* __restrict row, const int32_t* __restrict index,
                            const uint16_t* __restrict weight, uint8_t* __restrict dst, int count) {
    pkLoop<16>(count, [&](int d) PK_LAMBDA {
        const int i = index[d];
        const uint32_t w = weight[d];
        dst[d] = static_cast<uint8_t>((row[i] * (256 - w) + row[i + 1] * w + 32768) >> 16);
    });
}
PK_ROW_VARIANTS(HorizontalC1,
                (const uint16_t* row, const int32_t* index, const uint16_t* weight, uint8_t* dst, int count),
                (row, index, weight, dst, count))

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
                   double xFactor, double yFactor, double xShift, double yShift, int channels, uint8_t* buffer) {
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
    uint16_t* row = reinterpret_cast<uint16_t*>(buffer + layout.row);

    // Columns: the written ones form one run, as the mapping rises with dx.
    int first = -1, end = -1;
    for (int dx = 0; dx < dstSize.width; ++dx) {
        int i, w;
        if (!Map(dx, xFactor, xShift, srcSize.width, i, w)) {
            if (first >= 0 && end < 0) end = dx;
            continue;
        }
        if (first < 0) first = dx;
        index[dx] = i * channels;
        weight[dx] = static_cast<uint16_t>(w);
    }
    if (first < 0) return pkOk; // nothing of the destination lies over the source
    if (end < 0) end = dstSize.width;

    // Only the source columns the written run reads are blended (the pixel right of
    // each index is read even with weight 0; past the last column that is the padding).
    const int blendBegin = index[first];
    const int blendEnd = std::min(index[end - 1] + 2 * channels, srcSize.width * channels);
    std::memset(row + int64_t(srcSize.width) * channels, 0, sizeof(uint16_t) * channels);

    const auto blend = PK_PICK(BlendRows);
    const auto horizontal = channels == 1 ? PK_PICK(HorizontalC1) : PK_PICK(HorizontalAC4);
    for (int dy = 0; dy < dstSize.height; ++dy) {
        int y, wy;
        if (!Map(dy, yFactor, yShift, srcSize.height, y, wy)) continue;
        const uint8_t* r0 = pkRow(src, srcStep, y);
        const uint8_t* r1 = wy ? pkRow(src, srcStep, y + 1) : r0;
        blend(r0 + blendBegin, r1 + blendBegin, row + blendBegin, blendEnd - blendBegin, wy);
        horizontal(row, index + first, weight + first, pkRow(dst, dstStep, dy) + int64_t(first) * channels,
                   end - first);
    }
    return pkOk;
}
