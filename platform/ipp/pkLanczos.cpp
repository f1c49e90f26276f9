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
    // Horizontal ratios of a whole number (down by `down` or up by `up`, the other 1)
    // have one set of weights per phase; the samples from `start` to `end` read no
    // clamped index and go through the phase loops, the rest through the taps.
    int down, up, start, end;
    int first[4]; // source index of tap 0 for destination phase p (sample p)
    int16_t weight[4][kTaps];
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

// The header, then the taps of both axes.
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

// Whole-number ratios: sample x = up * m + p reads source first[p] + down * m + k
// with the phase's weights, the same sums as HorizontalRow.
template <int Down, int Up>
PK_INLINE void PhaseRow(const uint8_t* __restrict src, uint8_t* __restrict dst, const Spec& s) {
    const int m0 = s.start / Up, m1 = s.end / Up;
    for (int p = 0; p < Up; ++p) {
        const uint8_t* in = src + s.first[p];
        const int w0 = s.weight[p][0], w1 = s.weight[p][1], w2 = s.weight[p][2], w3 = s.weight[p][3],
                  w4 = s.weight[p][4], w5 = s.weight[p][5];
        pkLoop<16>(m1 - m0, [&](int i) PK_LAMBDA {
            const int m = m0 + i;
            const uint8_t* q = in + Down * m;
            dst[Up * m + p] = Sample(w0 * q[0] + w1 * q[1] + w2 * q[2] + w3 * q[3] + w4 * q[4] + w5 * q[5]);
        });
    }
}

#define PK_PHASE(down, up)                                                                                   \
    PK_INLINE void PhaseRow##down##up(const uint8_t* src, uint8_t* dst, const Spec& s) {                     \
        PhaseRow<down, up>(src, dst, s);                                                                     \
    }                                                                                                        \
    PK_ROW_VARIANTS(PhaseRow##down##up, (const uint8_t* src, uint8_t* dst, const Spec& s), (src, dst, s))
PK_PHASE(2, 1)
PK_PHASE(4, 1)
PK_PHASE(1, 2)
PK_PHASE(1, 4)

using PhaseFn = void (*)(const uint8_t*, uint8_t*, const Spec&);

PhaseFn PickPhase(const Spec& s) {
    if (s.down == 2 && s.up == 1) return PK_PICK(PhaseRow21);
    if (s.down == 4 && s.up == 1) return PK_PICK(PhaseRow41);
    if (s.down == 1 && s.up == 2) return PK_PICK(PhaseRow12);
    if (s.down == 1 && s.up == 4) return PK_PICK(PhaseRow14);
    return nullptr;
}

// The phase set-up of a whole-number ratio (left empty, start = end = 0, otherwise).
void MakePhases(int srcLength, int dstLength, const Tap* taps, Spec& s) {
    s.down = s.up = 1;
    s.start = s.end = 0;
    if (srcLength % dstLength == 0 && srcLength / dstLength <= 4 && srcLength > dstLength)
        s.down = srcLength / dstLength;
    else if (dstLength % srcLength == 0 && dstLength / srcLength <= 4 && dstLength > srcLength)
        s.up = dstLength / srcLength;
    if ((s.down != 2 && s.down != 4 && s.up != 2 && s.up != 4) || dstLength < 2 * s.up) {
        s.down = s.up = 1;
        return;
    }
    for (int p = 0; p < s.up; ++p)
        for (int k = 0; k < kTaps; ++k)
            s.weight[p][k] = taps[p].weight[k];
    int start = 0, end = dstLength;
    // Phase p at period m reads raw index r = f_p + down * m + k, with f_p the raw first
    // index of period 0; it is unclamped when 0 <= r and r + 5 < srcLength.
    int rawFirst[4];
    for (int p = 0; p < s.up; ++p) {
        const double scale = double(srcLength) / double(dstLength);
        rawFirst[p] = static_cast<int>(std::floor((p + 0.5) * scale - 0.5)) - 2;
        s.first[p] = rawFirst[p];
    }
    while (start < end) {
        const int m = start / s.up, p = start % s.up;
        if (rawFirst[p] + s.down * m >= 0) break;
        ++start;
    }
    start = (start + s.up - 1) / s.up * s.up;
    while (end > start) {
        const int m = (end - 1) / s.up, p = (end - 1) % s.up;
        if (rawFirst[p] + s.down * m + kTaps - 1 < srcLength) break;
        --end;
    }
    end = end / s.up * s.up;
    if (end <= start) start = end = 0;
    s.start = start;
    s.end = end;
}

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
    Tap* taps = reinterpret_cast<Tap*>(static_cast<uint8_t*>(spec) + sizeof(Spec));
    MakeTaps(srcSize.width, dstSize.width, taps);
    MakeTaps(srcSize.height, dstSize.height, taps + dstSize.width);
    Spec header{};
    header.magic = kMagic, header.src = srcSize, header.dst = dstSize;
    MakePhases(srcSize.width, dstSize.width, taps, header);
    std::memcpy(spec, &header, sizeof header);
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
        const PhaseFn phases = PickPhase(header);
        for (int y = 0; y < from.height; ++y) {
            const uint8_t* in = pkRow(src, srcStep, y);
            uint8_t* out = buffer + int64_t(y) * to.width;
            if (phases != nullptr && header.end > header.start) {
                // The clamped edges through the taps, the run between through the phases.
                row(in, xTaps, out, header.start);
                phases(in, out, header);
                row(in, xTaps + header.end, out + header.end, to.width - header.end);
            } else {
                row(in, xTaps, out, to.width);
            }
        }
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
