#include "ipp/pkLanczos.h"

#include "ipp/pkPrivate.h"

#include <immintrin.h>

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
__attribute__((noinline)) void VerticalRowBase(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                                               const uint8_t* r3, const uint8_t* r4, const uint8_t* r5,
                                               const int16_t* w, uint8_t* dst, int width) {
    VerticalRow(r0, r1, r2, r3, r4, r5, w, dst, width);
}

// Sixteen 16-bit samples of a row.
__attribute__((target("avx2"))) inline __m256i Widen16(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// The products of two taps summed by pairs (exact in 32 bits): lanes of samples 0-3 and
// 8-11 (low) or 4-7 and 12-15 (high).
__attribute__((target("avx2"))) inline void TwoTaps(__m256i a, __m256i b, __m256i weights, __m256i& low,
                                                    __m256i& high) {
    low = _mm256_add_epi32(low, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), weights));
    high = _mm256_add_epi32(high, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), weights));
}

// Sixteen samples from their two sums, rounded, shifted and clamped as Sample does.
__attribute__((target("avx2"))) inline __m128i Samples16(__m256i low, __m256i high) {
    const __m256i round = _mm256_set1_epi32(kOne / 2);
    const __m256i words = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(low, round), kShift),
                                             _mm256_srai_epi32(_mm256_add_epi32(high, round), kShift));
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
    return _mm256_castsi256_si128(bytes);
}

__attribute__((target("avx2"))) inline __m256i WeightPair(int a, int b) {
    return _mm256_set1_epi32(
        static_cast<int>((static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16) | static_cast<uint16_t>(a)));
}

// Sixteen samples a step: the six weighted rows summed by pairs with 16-bit multiplies.
__attribute__((target("avx2"), noinline)) void VerticalRowAvx2(const uint8_t* r0, const uint8_t* r1,
                                                               const uint8_t* r2, const uint8_t* r3,
                                                               const uint8_t* r4, const uint8_t* r5,
                                                               const int16_t* w, uint8_t* dst, int width) {
    const __m256i w01 = WeightPair(w[0], w[1]), w23 = WeightPair(w[2], w[3]), w45 = WeightPair(w[4], w[5]);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m256i low = _mm256_setzero_si256(), high = _mm256_setzero_si256();
        TwoTaps(Widen16(r0 + x), Widen16(r1 + x), w01, low, high);
        TwoTaps(Widen16(r2 + x), Widen16(r3 + x), w23, low, high);
        TwoTaps(Widen16(r4 + x), Widen16(r5 + x), w45, low, high);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), Samples16(low, high));
    }
    VerticalRow(r0 + x, r1 + x, r2 + x, r3 + x, r4 + x, r5 + x, w, dst + x, width - x);
}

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
PK_PHASE(1, 4)

__attribute__((noinline)) void PhaseRow12Base(const uint8_t* src, uint8_t* dst, const Spec& s) {
    PhaseRow<1, 2>(src, dst, s);
}

// Doubling: sixteen source windows a step give sixteen samples of each phase, then
// interleaved; the rest as in the base build.
__attribute__((target("avx2"), noinline)) void PhaseRow12Avx2(const uint8_t* src, uint8_t* dst,
                                                              const Spec& s) {
    const int m0 = s.start / 2, m1 = s.end / 2;
    __m256i weights[2][3];
    for (int p = 0; p < 2; ++p)
        for (int k = 0; k < 3; ++k)
            weights[p][k] = WeightPair(s.weight[p][2 * k], s.weight[p][2 * k + 1]);
    int m = m0;
    for (; m + 16 <= m1; m += 16) {
        __m128i phase[2];
        for (int p = 0; p < 2; ++p) {
            const uint8_t* in = src + s.first[p] + m;
            __m256i low = _mm256_setzero_si256(), high = _mm256_setzero_si256();
            for (int k = 0; k < 3; ++k)
                TwoTaps(Widen16(in + 2 * k), Widen16(in + 2 * k + 1), weights[p][k], low, high);
            phase[p] = Samples16(low, high);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * m), _mm_unpacklo_epi8(phase[0], phase[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * m + 16), _mm_unpackhi_epi8(phase[0], phase[1]));
    }
    Spec rest = s;
    rest.start = 2 * m;
    PhaseRow<1, 2>(src, dst, rest);
}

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

namespace {

// One row of four interleaved channels: for each channel the sums of HorizontalRow,
// two taps a multiply-add, all four channels in one register.
void HorizontalRowC4(const uint8_t* src, const Tap* taps, uint8_t* dst, int width) {
    const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi32(kOne / 2);
    for (int x = 0; x < width; ++x) {
        const Tap& t = taps[x];
        __m128i sum = _mm_setzero_si128();
        for (int k = 0; k < kTaps; k += 2) {
            uint32_t a, b;
            int32_t pair;
            std::memcpy(&a, src + 4 * t.index[k], 4);
            std::memcpy(&b, src + 4 * t.index[k + 1], 4);
            std::memcpy(&pair, &t.weight[k], 4);
            const __m128i ab = _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(a)),
                                                                   _mm_cvtsi32_si128(static_cast<int>(b))),
                                                 zero);
            sum = _mm_add_epi32(sum, _mm_madd_epi16(ab, _mm_set1_epi32(pair)));
        }
        const __m128i words = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(sum, round), kShift), zero);
        const uint32_t pixel = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, zero)));
        std::memcpy(dst + 4 * x, &pixel, 4);
    }
}

// Two destination pixels a step, one in each 128-bit lane: where a pixel's six taps read
// consecutive source pixels, one 16-byte and one 8-byte load hold them all, and byte
// shuffles lay out the channel pairs of taps 0-1, 2-3 and 4-5 for the multiply-adds.
// Pixels whose taps were clamped at an edge go through HorizontalRowC4.
__attribute__((target("avx2"), noinline)) void HorizontalRowC4Avx2(const uint8_t* src, const Tap* taps,
                                                                   uint8_t* dst, int width) {
    // Words of pixel a channel c then pixel a + 1 channel c, for c = 0..3.
    const __m256i pairLow = _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1, 0, -1, 4,
                                             -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
    const __m256i pairHigh = _mm256_setr_epi8(8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1, 8,
                                              -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1);
    const __m256i round = _mm256_set1_epi32(kOne / 2);
    auto consecutive = [](const Tap& t) { return t.index[5] == t.index[0] + 5; };
    int x = 0;
    while (x < width) {
        if (x + 2 <= width && consecutive(taps[x]) && consecutive(taps[x + 1])) {
            const Tap& a = taps[x];
            const Tap& b = taps[x + 1];
            const uint8_t* pa = src + 4 * a.index[0];
            const uint8_t* pb = src + 4 * b.index[0];
            const __m256i first = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pa))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb)), 1);
            const __m256i last = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pa + 16))),
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pb + 16)), 1);
            // The six weights of each pixel as three 32-bit pairs (the 16-byte loads stay inside
            // the taps: the vertical ones follow the horizontal ones), broadcast in their lanes.
            const __m256i w = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a.weight))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.weight)), 1);
            __m256i sum =
                _mm256_madd_epi16(_mm256_shuffle_epi8(first, pairLow), _mm256_shuffle_epi32(w, 0x00));
            sum = _mm256_add_epi32(
                sum, _mm256_madd_epi16(_mm256_shuffle_epi8(first, pairHigh), _mm256_shuffle_epi32(w, 0x55)));
            sum = _mm256_add_epi32(
                sum, _mm256_madd_epi16(_mm256_shuffle_epi8(last, pairLow), _mm256_shuffle_epi32(w, 0xAA)));
            const __m256i words =
                _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(sum, round), kShift), sum);
            const __m256i bytes = _mm256_packus_epi16(words, words);
            const uint32_t pixelA = static_cast<uint32_t>(_mm256_cvtsi256_si32(bytes));
            const uint32_t pixelB =
                static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1)));
            std::memcpy(dst + 4 * x, &pixelA, 4);
            std::memcpy(dst + 4 * x + 4, &pixelB, 4);
            x += 2;
            continue;
        }
        HorizontalRowC4(src, taps + x, dst + 4 * x, 1);
        ++x;
    }
}

} // namespace

// Rows of the horizontal pass kept for the vertical one: more than a destination row's
// taps span, as the rows it reads start no earlier than the previous row's.
constexpr int kRingRows = 8;
static_assert(kRingRows > kTaps, "the ring must hold every row a destination row reads");

int pkResizeLanczosC4GetBufferSize(pkSize srcSize, pkSize dstSize, int* bufferSize) {
    if (bufferSize == nullptr) return pkErrNull;
    if (pkCheckSize(srcSize) || pkCheckSize(dstSize)) return pkErrSize;
    // The ring of horizontal rows, then one source row.
    const int64_t bytes = 4 * (int64_t(dstSize.width) * kRingRows + srcSize.width);
    if (bytes > 0x7FFFFFFF) return pkErrMemory;
    *bufferSize = static_cast<int>(bytes);
    return pkOk;
}

int pkResizeLanczosC4(pkRowSource source, void* context, uint8_t* dst, int dstStep, const void* spec,
                      uint8_t* buffer) {
    if (source == nullptr || spec == nullptr || buffer == nullptr || dst == nullptr) return pkErrNull;
    Spec header;
    std::memcpy(&header, spec, sizeof header);
    if (header.magic != kMagic) return pkErrMemory;
    const pkSize from = header.src, to = header.dst;
    if (dstStep < 4 * int64_t(to.width)) return pkErrStride;
    const Tap* xTaps = reinterpret_cast<const Tap*>(static_cast<const uint8_t*>(spec) + sizeof(Spec));
    const Tap* yTaps = xTaps + to.width;

    const auto horizontal = pkCurrentLevel() == pkLevelAvx2 ? HorizontalRowC4Avx2 : HorizontalRowC4;
    const int rowStep = 4 * to.width;
    uint8_t* line = buffer + int64_t(rowStep) * kRingRows;
    // Source row y through the horizontal pass into out.
    auto fetch = [&](int y, uint8_t* out) {
        if (from.width == to.width) {
            source(context, y, out);
        } else {
            source(context, y, line);
            horizontal(line, xTaps, out, to.width);
        }
    };
    if (from.height == to.height) {
        for (int y = 0; y < to.height; ++y)
            fetch(y, pkRow(dst, dstStep, y));
        return pkOk;
    }
    const auto row = PK_PICK(VerticalRow);
    auto ring = [&](int y) { return pkRow(buffer, rowStep, y % kRingRows); };
    int next = 0;
    for (int y = 0; y < to.height; ++y) {
        const Tap& t = yTaps[y];
        for (; next <= t.index[kTaps - 1]; ++next)
            fetch(next, ring(next));
        row(ring(t.index[0]), ring(t.index[1]), ring(t.index[2]), ring(t.index[3]), ring(t.index[4]),
            ring(t.index[5]), t.weight, pkRow(dst, dstStep, y), rowStep);
    }
    return pkOk;
}
