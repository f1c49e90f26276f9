#include "ipp/pkLanczos.h"

#include "ipp/pkPrivate.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int kTaps = 6;
constexpr int kShift = 14;
constexpr int kOne = 1 << kShift;
constexpr uint32_t kMagic = 0x4C7A6E33; // "Lzn3"

// Where each destination sample of one axis reads, with its weights.
struct Tap {
    int32_t index[kTaps];
    int16_t weight[kTaps];
};

struct Spec {
    uint32_t magic;
    pkSize src;
    pkSize dst;
};

double Lanczos3(double t) {
    if (t == 0.0) return 1.0;
    if (t <= -3.0 || t >= 3.0) return 0.0;
    const double a = M_PI * t, b = a / 3.0;
    return std::sin(a) / a * (std::sin(b) / b);
}

void MakeTaps(int srcLength, int dstLength, Tap* taps) {
    const double scale = double(srcLength) / double(dstLength);
    for (int d = 0; d < dstLength; ++d) {
        const double s = (d + 0.5) * scale - 0.5;
        const int first = static_cast<int>(std::floor(s)) - 2;
        double w[kTaps], sum = 0.0;
        for (int k = 0; k < kTaps; ++k)
            sum += w[k] = Lanczos3(s - (first + k));
        int total = 0, largest = 0;
        for (int k = 0; k < kTaps; ++k) {
            const int q = static_cast<int>(std::lround(w[k] / sum * kOne));
            taps[d].weight[k] = static_cast<int16_t>(q);
            total += q;
            if (q > taps[d].weight[largest]) largest = k;
            const int i = first + k;
            taps[d].index[k] = i < 0 ? 0 : (i >= srcLength ? srcLength - 1 : i);
        }
        taps[d].weight[largest] = static_cast<int16_t>(taps[d].weight[largest] + kOne - total);
    }
}

int64_t SpecBytes(pkSize dst) {
    return int64_t(sizeof(Spec)) + (int64_t(dst.width) + dst.height) * int64_t(sizeof(Tap));
}

PK_INLINE uint8_t Sample(int sum) {
    return static_cast<uint8_t>(pkClamp8((sum + kOne / 2) >> kShift));
}

// One destination row from six source rows.
PK_INLINE void VerticalRow(const uint8_t* __restrict r0, const uint8_t* __restrict r1,
                           const uint8_t* __restrict r2, const uint8_t* __restrict r3,
                           const uint8_t* __restrict r4, const uint8_t* __restrict r5, const int16_t* w,
                           uint8_t* __restrict dst, int width) {
    const int w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3], w4 = w[4], w5 = w[5];
    pkLoop<32>(width, [&](int x) PK_LAMBDA {
        dst[x] = Sample(w0 * r0[x] + w1 * r1[x] + w2 * r2[x] + w3 * r3[x] + w4 * r4[x] + w5 * r5[x]);
    });
}
PK_ROW_VARIANTS(VerticalRow,
                (const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, const uint8_t* r3,
                 const uint8_t* r4, const uint8_t* r5, const int16_t* w, uint8_t* dst, int width),
                (r0, r1, r2, r3, r4, r5, w, dst, width))

PK_INLINE void HorizontalRow(const uint8_t* __restrict src, const Tap* __restrict taps,
                             uint8_t* __restrict dst, int width) {
    for (int x = 0; x < width; ++x) {
        const Tap& t = taps[x];
        int sum = 0;
        for (int k = 0; k < kTaps; ++k)
            sum += t.weight[k] * src[t.index[k]];
        dst[x] = Sample(sum);
    }
}
PK_ROW_VARIANTS(HorizontalRow, (const uint8_t* src, const Tap* taps, uint8_t* dst, int width),
                (src, taps, dst, width))

} // namespace

int pkResizeLanczosGetSize(pkSize srcSize, pkSize dstSize, int* specSize, int* bufferSize) {
    if (specSize == nullptr || bufferSize == nullptr) return pkErrNull;
    if (pkCheckSize(srcSize) || pkCheckSize(dstSize)) return pkErrSize;
    const int64_t spec = SpecBytes(dstSize);
    const int64_t buffer = int64_t(dstSize.width) * srcSize.height;
    if (spec > 0x7FFFFFFF || buffer > 0x7FFFFFFF) return pkErrMemory;
    *specSize = static_cast<int>(spec);
    *bufferSize = static_cast<int>(buffer);
    return pkOk;
}

int pkResizeLanczosInit(pkSize srcSize, pkSize dstSize, void* spec, int specSize) {
    if (spec == nullptr) return pkErrNull;
    if (pkCheckSize(srcSize) || pkCheckSize(dstSize)) return pkErrSize;
    if (specSize < SpecBytes(dstSize)) return pkErrMemory;
    Spec header{kMagic, srcSize, dstSize};
    std::memcpy(spec, &header, sizeof header);
    Tap* taps = reinterpret_cast<Tap*>(static_cast<uint8_t*>(spec) + sizeof(Spec));
    MakeTaps(srcSize.width, dstSize.width, taps);
    MakeTaps(srcSize.height, dstSize.height, taps + dstSize.width);
    return pkOk;
}

int pkResizeLanczos(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, const void* spec,
                    uint8_t* buffer) {
    if (spec == nullptr || buffer == nullptr || src == nullptr || dst == nullptr) return pkErrNull;
    Spec header;
    std::memcpy(&header, spec, sizeof header);
    if (header.magic != kMagic) return pkErrMemory;
    const pkSize from = header.src, to = header.dst;
    if (srcStep < from.width || dstStep < to.width) return pkErrStride;
    // The taps sit right after the header, which keeps them aligned for Tap.
    const Tap* xTaps = reinterpret_cast<const Tap*>(static_cast<const uint8_t*>(spec) + sizeof(Spec));
    const Tap* yTaps = xTaps + to.width;

    // Horizontal pass: from.height rows of to.width samples into the buffer.
    const uint8_t* rows = src;
    int rowStep = srcStep;
    if (from.width != to.width) {
        const auto row = PK_PICK(HorizontalRow);
        for (int y = 0; y < from.height; ++y)
            row(pkRow(src, srcStep, y), xTaps, buffer + int64_t(y) * to.width, to.width);
        rows = buffer;
        rowStep = to.width;
    }
    if (from.height == to.height) {
        for (int y = 0; y < to.height; ++y)
            std::memcpy(pkRow(dst, dstStep, y), pkRow(rows, rowStep, y), to.width);
        return pkOk;
    }
    const auto row = PK_PICK(VerticalRow);
    for (int y = 0; y < to.height; ++y) {
        const Tap& t = yTaps[y];
        row(pkRow(rows, rowStep, t.index[0]), pkRow(rows, rowStep, t.index[1]),
            pkRow(rows, rowStep, t.index[2]), pkRow(rows, rowStep, t.index[3]),
            pkRow(rows, rowStep, t.index[4]), pkRow(rows, rowStep, t.index[5]), t.weight,
            pkRow(dst, dstStep, y), to.width);
    }
    return pkOk;
}
