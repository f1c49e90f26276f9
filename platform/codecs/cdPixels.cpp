#include "codecs/cdPixels.h"

#include "corevideo/pxFormat.h"
#include "ipp/pkPrivate.h"

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace cdPixels {

namespace {

void PutWord(uint8_t* p, uint32_t w) {
    p[0] = uint8_t(w);
    p[1] = uint8_t(w >> 8);
    p[2] = uint8_t(w >> 16);
    p[3] = uint8_t(w >> 24);
}

// Planar YCbCr to '2vuy' and to 4:2:2 10-bit planes with the bytes of swscale's
// bicubic scaler at one size: every plane goes through 15-bit samples (8-bit input
// << 7, 10-bit input << 5), a horizontal pass where the chroma width changes
// (weights of 1/16384) and a vertical one where its height changes (weights of
// 1/4096), each rounded as swscale rounds. Whole rows a call: plain loops for the
// vectoriser, SSE2 multiply-adds, and AVX2 where the processor has it.

// The weights of one axis, built as swscale builds its bicubic filter (B = 0,
// C = 0.6) with positions at the sample centres: the same integer steps, the same
// trimming of near-zero taps, edges folded in, then normalised to `one` with the
// rounding error carried from tap to tap.
struct Taps {
    int size = 0;
    std::vector<int> first;      // first source sample of each destination sample
    std::vector<int16_t> weight; // size weights of each destination sample
};

int Log2(unsigned v) {
    int n = 0;
    for (v |= 1; v > 1; v >>= 1)
        ++n;
    return n;
}

int64_t RoundedDiv(int64_t a, int64_t b) {
    return (a >= 0 ? a + (b >> 1) : a - (b >> 1)) / b;
}

Taps MakeTaps(int64_t step, int srcLength, int dstLength, int align, int one, int srcPos, int dstPos) {
    const int64_t fone = int64_t(1) << (54 - std::min(Log2(unsigned(srcLength / dstLength)), 8));
    int size = 1;
    std::vector<int> first(size_t(dstLength), 0);
    std::vector<int64_t> filter;
    if (std::llabs(step - 0x10000) < 10 && srcPos == dstPos) {
        filter.assign(size_t(dstLength), fone);
        for (int i = 0; i < dstLength; ++i)
            first[size_t(i)] = i;
    } else {
        constexpr int kSizeFactor = 4;
        size = step <= 1 << 16 ? 1 + kSizeFactor : 1 + (kSizeFactor * srcLength + dstLength - 1) / dstLength;
        size = std::max(std::min(size, srcLength - 2), 1);
        filter.assign(size_t(dstLength) * size_t(size), 0);
        const int64_t b = 0, c = static_cast<int64_t>(0.6 * (1 << 24));
        int64_t centre = ((dstPos * step) >> 7) - ((srcPos * int64_t(0x10000)) >> 7);
        for (int i = 0; i < dstLength; ++i) {
            int xx = static_cast<int>((centre - (size - 2) * (int64_t(1) << 16)) / (1 << 17));
            first[size_t(i)] = xx;
            for (int j = 0; j < size; ++j, ++xx) {
                int64_t d = std::llabs(int64_t(xx) * (1 << 17) - centre) << 13;
                if (step > 1 << 16) d = d * dstLength / srcLength;
                int64_t coeff = 0;
                if (d < int64_t(1) << 31) {
                    const int64_t dd = (d * d) >> 30, ddd = (dd * d) >> 30;
                    if (d < int64_t(1) << 30)
                        coeff = (12 * (1 << 24) - 9 * b - 6 * c) * ddd +
                                (-18 * (1 << 24) + 12 * b + 6 * c) * dd +
                                (6 * (1 << 24) - 2 * b) * (int64_t(1) << 30);
                    else
                        coeff = (-b - 6 * c) * ddd + (6 * b + 30 * c) * dd + (-12 * b - 48 * c) * d +
                                (8 * b + 24 * c) * (int64_t(1) << 30);
                }
                filter[size_t(i) * size_t(size) + size_t(j)] = coeff / ((int64_t(1) << 54) / fone);
            }
            centre += 2 * step;
        }
    }

    // Near-zero taps trimmed from the left (keeping the first samples in order) and counted on the right.
    const double cutOff = 0.002 * double(fone);
    int minSize = 0;
    for (int i = dstLength - 1; i >= 0; --i) {
        int64_t* f = filter.data() + size_t(i) * size_t(size);
        int keep = size;
        int64_t sum = 0;
        for (int j = 0; j < size; ++j) {
            sum += std::llabs(f[0]);
            if (double(sum) > cutOff) break;
            if (i < dstLength - 1 && first[size_t(i)] >= first[size_t(i) + 1]) break;
            for (int k = 1; k < size; ++k)
                f[k - 1] = f[k];
            f[size - 1] = 0;
            ++first[size_t(i)];
        }
        sum = 0;
        for (int j = size - 1; j > 0; --j) {
            sum += std::llabs(f[j]);
            if (double(sum) > cutOff) break;
            --keep;
        }
        minSize = std::max(minSize, keep);
    }
    if (minSize == 1 && align == 2) align = 1;
    const int outSize = (minSize + align - 1) & ~(align - 1);
    std::vector<int64_t> trimmed(size_t(dstLength) * size_t(outSize), 0);
    for (int i = 0; i < dstLength; ++i)
        for (int j = 0; j < outSize && j < size; ++j)
            trimmed[size_t(i) * size_t(outSize) + size_t(j)] = filter[size_t(i) * size_t(size) + size_t(j)];

    // Taps outside the source folded onto its edge samples.
    for (int i = 0; i < dstLength; ++i) {
        int64_t* f = trimmed.data() + size_t(i) * size_t(outSize);
        int& pos = first[size_t(i)];
        if (pos < 0) {
            for (int j = 1; j < outSize; ++j) {
                const int left = std::max(j + pos, 0);
                f[left] += f[j];
                f[j] = 0;
            }
            pos = 0;
        }
        if (pos + outSize > srcLength) {
            const int shift = pos + std::min(outSize - srcLength, 0);
            int64_t acc = 0;
            for (int j = outSize - 1; j >= 0; --j)
                if (pos + j >= srcLength) {
                    acc += f[j];
                    f[j] = 0;
                }
            for (int j = outSize - 1; j >= 0; --j)
                f[j] = j < shift ? 0 : f[j - shift];
            pos -= shift;
            f[srcLength - 1 - pos] += acc;
        }
    }

    Taps taps;
    taps.size = outSize;
    taps.first = std::move(first);
    taps.weight.assign(size_t(dstLength) * size_t(outSize), 0);
    for (int i = 0; i < dstLength; ++i) {
        const int64_t* f = trimmed.data() + size_t(i) * size_t(outSize);
        int64_t sum = 0, error = 0;
        for (int j = 0; j < outSize; ++j)
            sum += f[j];
        sum = (sum + one / 2) / one;
        if (sum == 0) sum = 1;
        for (int j = 0; j < outSize; ++j) {
            const int64_t v = f[j] + error;
            const int64_t w = RoundedDiv(v, sum);
            taps.weight[size_t(i) * size_t(outSize) + size_t(j)] = static_cast<int16_t>(w);
            error = v - w * sum;
        }
    }
    return taps;
}

// Where swscale puts chroma samples of a subsampled axis: at the centre of the
// samples they cover, in 1/256 of the subsampled step.
int ChromaPosition(int subsample) {
    return ((128 << subsample) - 128 + 128) >> subsample;
}

int64_t Step(int srcLength, int dstLength) {
    return ((int64_t(srcLength) << 16) + (dstLength >> 1)) / dstLength;
}

// Loops built for AVX2 and for the baseline, picked when the program loads.
#define CD_CLONES __attribute__((target_clones("avx2", "default")))

// One source row as 15-bit samples.
CD_CLONES void Widen8(const uint8_t* __restrict src, int16_t* __restrict dst, int n) {
    pkLoop<32>(n, [&](int x) PK_LAMBDA { dst[x] = int16_t(src[x] << 7); });
}
// A 10-bit sample as 15 bits: the 16-bit word read signed, times 32, saturated, as the
// scaler's vector code has it (which matters only for words above ten bits).
PK_INLINE int Sample15(uint16_t word) {
    return std::clamp(int16_t(word) * 32, -32768, 32767);
}
PK_INLINE int Signed(uint8_t v) {
    return v;
}
PK_INLINE int Signed(uint16_t v) {
    return int16_t(v);
}

CD_CLONES void Widen10(const uint8_t* src8, int16_t* __restrict dst, int n) {
    const pkU16* __restrict src = reinterpret_cast<const pkU16*>(src8);
    pkLoop<16>(n, [&](int x) PK_LAMBDA { dst[x] = int16_t(Sample15(src[x])); });
}

// Weights of taps 2k and 2k + 1 of each destination sample as one 32-bit unit, by k then sample.
std::vector<int32_t> PairWeights(const Taps& taps, int n) {
    std::vector<int32_t> pairs(size_t(taps.size / 2) * size_t(n));
    for (int k = 0; k < taps.size / 2; ++k)
        for (int x = 0; x < n; ++x) {
            const int16_t* w = taps.weight.data() + size_t(x) * size_t(taps.size) + 2 * size_t(k);
            pairs[size_t(k) * size_t(n) + size_t(x)] =
                int32_t(uint32_t(uint16_t(w[0])) | uint32_t(uint16_t(w[1])) << 16);
        }
    return pairs;
}

// Eight samples' taps as 16-bit pairs: sample x + i reads first[x] + 2i + j and the one after.
PK_INLINE void PairsAt(const uint8_t* p, __m128i& low, __m128i& high) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    low = _mm_unpacklo_epi8(v, _mm_setzero_si128());
    high = _mm_unpackhi_epi8(v, _mm_setzero_si128());
}
PK_INLINE void PairsAt(const uint16_t* p, __m128i& low, __m128i& high) {
    low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
}

// Which blocks of eight destination samples read every second source sample, all inside the row,
// and so can go two taps a multiply-add.
std::vector<char> RegularBlocks(const Taps& taps, int srcLength, int n) {
    std::vector<char> regular(size_t(n / 8), 0);
    const int* first = taps.first.data();
    for (int b = 0; b < n / 8; ++b) {
        const int x = 8 * b;
        bool ok = taps.size % 2 == 0 && first[x] + taps.size + 13 < srcLength;
        for (int i = 1; i < 8; ++i)
            ok = ok && first[x + i] == first[x] + 2 * i;
        regular[size_t(b)] = ok;
    }
    return regular;
}

// Eight destination samples of the horizontal pass from x on: two taps a multiply-add where
// the block is regular, else one by one.
template <class T>
PK_INLINE void Block8(const T* __restrict src, const Taps& taps, const int32_t* pairs, const char* regular,
                      int shift, int16_t* __restrict dst, int n, int x) {
    const int size = taps.size;
    const int* first = taps.first.data();
    if (x + 8 <= n && regular[x / 8]) {
        const __m128i count = _mm_cvtsi32_si128(shift);
        __m128i low = _mm_setzero_si128(), high = _mm_setzero_si128();
        for (int k = 0; k < size / 2; ++k) {
            __m128i a, b;
            PairsAt(src + first[x] + 2 * k, a, b);
            const int32_t* pw = pairs + size_t(k) * size_t(n) + size_t(x);
            low =
                _mm_add_epi32(low, _mm_madd_epi16(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(pw))));
            high = _mm_add_epi32(
                high, _mm_madd_epi16(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(pw + 4))));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x),
                         _mm_packs_epi32(_mm_sra_epi32(low, count), _mm_sra_epi32(high, count)));
        return;
    }
    const int16_t* w = taps.weight.data();
    for (int i = x; i < x + 8 && i < n; ++i) {
        const T* in = src + first[i];
        int sum = 0;
        for (int j = 0; j < size; ++j)
            sum += Signed(in[j]) * w[i * size + j];
        dst[i] = int16_t(std::clamp(sum >> shift, -32768, 32767));
    }
}

// The horizontal pass of a chroma row into 15-bit samples: shift 7 for 8-bit input, 9 for 10-bit.
template <class T>
void Horizontal(const T* __restrict src, const Taps& taps, const int32_t* pairs, const char* regular,
                int shift, int16_t* __restrict dst, int n) {
    for (int x = 0; x < n; x += 8)
        Block8(src, taps, pairs, regular, shift, dst, n, x);
}

// Sixteen samples' taps as 16-bit pairs.
__attribute__((target("avx2"))) inline void PairsAt16(const uint8_t* p, __m256i& low, __m256i& high) {
    low = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    high = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
}
__attribute__((target("avx2"))) inline void PairsAt16(const uint16_t* p, __m256i& low, __m256i& high) {
    low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 16));
}

// The same sums sixteen samples a step where two regular blocks follow each other.
template <class T>
__attribute__((target("avx2"))) void HorizontalAvx2(const T* __restrict src, const Taps& taps,
                                                    const int32_t* pairs, const char* regular, int shift,
                                                    int16_t* __restrict dst, int n) {
    const int size = taps.size;
    const int* first = taps.first.data();
    const __m128i count = _mm_cvtsi32_si128(shift);
    int x = 0;
    while (x < n) {
        if (x + 16 <= n && regular[x / 8] && regular[x / 8 + 1] && first[x + 8] == first[x] + 16) {
            __m256i low = _mm256_setzero_si256(), high = _mm256_setzero_si256();
            for (int k = 0; k < size / 2; ++k) {
                __m256i a, b;
                PairsAt16(src + first[x] + 2 * k, a, b);
                const int32_t* pw = pairs + size_t(k) * size_t(n) + size_t(x);
                low = _mm256_add_epi32(
                    low, _mm256_madd_epi16(a, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pw))));
                high = _mm256_add_epi32(
                    high, _mm256_madd_epi16(b, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pw + 8))));
            }
            const __m256i words =
                _mm256_packs_epi32(_mm256_sra_epi32(low, count), _mm256_sra_epi32(high, count));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), _mm256_permute4x64_epi64(words, 0xD8));
            x += 16;
            continue;
        }
        Block8(src, taps, pairs, regular, shift, dst, n, x);
        x += 8;
    }
}

PK_INLINE uint8_t Clip8(int v) {
    return uint8_t(pkClamp8(v));
}

// A vertical chroma sample from its 15-bit rows: (2^18 + sum) >> 19 as the general output does,
// or, for two taps summing to one, the nearer row or both averaged as the two-row output does.
void Vertical(const int16_t* const* rows, const int16_t* w, int size, uint8_t* __restrict dst, int n,
              int32_t* __restrict sums) {
    const int16_t* __restrict r0 = rows[0];
    if (size == 1) {
        const int w0 = w[0];
        pkLoop<16>(n, [&](int x) PK_LAMBDA { dst[x] = Clip8(((1 << 18) + r0[x] * w0) >> 19); });
        return;
    }
    const int16_t* __restrict r1 = rows[1];
    if (size == 2 && w[0] + w[1] == 4096 && unsigned(w[1]) <= 4096u) {
        if (w[1] < 2048)
            pkLoop<16>(n, [&](int x) PK_LAMBDA { dst[x] = Clip8((r0[x] + 64) >> 7); });
        else
            pkLoop<16>(n, [&](int x) PK_LAMBDA { dst[x] = Clip8((r0[x] + r1[x] + 128) >> 8); });
        return;
    }
    if (size == 4) {
        const int16_t* __restrict r2 = rows[2];
        const int16_t* __restrict r3 = rows[3];
        const int w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3];
        // Two taps a multiply-add on 16-bit pairs, exact in 32 bits.
        const __m128i w01 = _mm_set1_epi32(int(uint32_t(uint16_t(w0)) | uint32_t(uint16_t(w1)) << 16));
        const __m128i w23 = _mm_set1_epi32(int(uint32_t(uint16_t(w2)) | uint32_t(uint16_t(w3)) << 16));
        const __m128i round = _mm_set1_epi32(1 << 18);
        int x = 0;
        for (; x + 16 <= n; x += 16) {
            __m128i words[2];
            for (int half = 0; half < 2; ++half) {
                const int at = x + 8 * half;
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + at));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + at));
                const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r2 + at));
                const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r3 + at));
                const __m128i low =
                    _mm_add_epi32(_mm_add_epi32(round, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w01)),
                                  _mm_madd_epi16(_mm_unpacklo_epi16(c, d), w23));
                const __m128i high =
                    _mm_add_epi32(_mm_add_epi32(round, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), w01)),
                                  _mm_madd_epi16(_mm_unpackhi_epi16(c, d), w23));
                words[half] = _mm_packs_epi32(_mm_srai_epi32(low, 19), _mm_srai_epi32(high, 19));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(words[0], words[1]));
        }
        dst += x, r0 += x, r1 += x, r2 += x, r3 += x, n -= x;
        pkLoop<16>(n, [&](int x) PK_LAMBDA {
            dst[x] = Clip8(((1 << 18) + r0[x] * w0 + r1[x] * w1 + r2[x] * w2 + r3[x] * w3) >> 19);
        });
        return;
    }
    const int w0 = w[0];
    pkLoop<16>(n, [&](int x) PK_LAMBDA { sums[x] = (1 << 18) + r0[x] * w0; });
    for (int j = 1; j < size; ++j) {
        const int16_t* __restrict r = rows[j];
        const int wj = w[j];
        pkLoop<16>(n, [&](int x) PK_LAMBDA { sums[x] += r[x] * wj; });
    }
    pkLoop<16>(n, [&](int x) PK_LAMBDA { dst[x] = Clip8(sums[x] >> 19); });
}

// Luma: 8-bit samples stay as they are; 10-bit ones become (15-bit sample + 64) >> 7.
void Luma10(const uint8_t* src8, uint8_t* __restrict dst, int n) {
    // (Sample15 + 64) >> 7 taken to 0..255 is (sample + 2) >> 2 on signed words, saturated.
    int x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m128i* in = reinterpret_cast<const __m128i*>(src8 + 2 * x);
        const __m128i two = _mm_set1_epi16(2);
        const __m128i a = _mm_srai_epi16(_mm_adds_epi16(_mm_loadu_si128(in), two), 2);
        const __m128i b = _mm_srai_epi16(_mm_adds_epi16(_mm_loadu_si128(in + 1), two), 2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(a, b));
    }
    const pkU16* src = reinterpret_cast<const pkU16*>(src8);
    for (; x < n; ++x)
        dst[x] = Clip8((Sample15(src[x]) + 64) >> 7);
}

// Cb Y Cr Y from the three rows.
void Interleave(const uint8_t* __restrict y, const uint8_t* __restrict cb, const uint8_t* __restrict cr,
                uint8_t* __restrict dst, int pairs) {
    // Cb Cr pairs, then each pair byte beside its luma byte.
    int i = 0;
    for (; i + 16 <= pairs; i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + i));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + i));
        const __m128i y0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 2 * i));
        const __m128i y1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 2 * i + 16));
        const __m128i low = _mm_unpacklo_epi8(b, r), high = _mm_unpackhi_epi8(b, r);
        __m128i* out = reinterpret_cast<__m128i*>(dst + 4 * i);
        _mm_storeu_si128(out, _mm_unpacklo_epi8(low, y0));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi8(low, y0));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi8(high, y1));
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi8(high, y1));
    }
    for (; i < pairs; ++i) {
        dst[4 * i] = cb[i];
        dst[4 * i + 1] = y[2 * i];
        dst[4 * i + 2] = cr[i];
        dst[4 * i + 3] = y[2 * i + 1];
    }
}

// Planar 10-bit output: one tap is (sample + 16) >> 5, more taps (2^16 + sum) >> 17, both
// taken to 0..1023.
PK_INLINE uint16_t Clip10(int v) {
    return uint16_t(v < 0 ? 0 : v > 1023 ? 1023 : v);
}

CD_CLONES void Vertical10(const int16_t* const* rows, const int16_t* w, int size, pkU16* __restrict dst,
                          int n, int32_t* __restrict sums) {
    const int16_t* __restrict r0 = rows[0];
    if (size == 1) {
        pkLoop<16>(n, [&](int x) PK_LAMBDA { dst[x] = Clip10((r0[x] + 16) >> 5); });
        return;
    }
    const int w0 = w[0];
    pkLoop<16>(n, [&](int x) PK_LAMBDA { sums[x] = (1 << 16) + r0[x] * w0; });
    for (int j = 1; j < size; ++j) {
        const int16_t* __restrict r = rows[j];
        const int wj = w[j];
        pkLoop<16>(n, [&](int x) PK_LAMBDA { sums[x] += r[x] * wj; });
    }
    pkLoop<16>(n, [&](int x) PK_LAMBDA { dst[x] = Clip10(sums[x] >> 17); });
}

CD_CLONES void Luma8To10(const uint8_t* __restrict src, pkU16* __restrict dst, int n) {
    pkLoop<16>(n, [&](int x) PK_LAMBDA { dst[x] = uint16_t(src[x] << 2); });
}

CD_CLONES void Luma10To10(const uint8_t* src8, pkU16* __restrict dst, int n) {
    const pkU16* __restrict src = reinterpret_cast<const pkU16*>(src8);
    pkLoop<16>(n, [&](int x) PK_LAMBDA { dst[x] = Clip10((Sample15(src[x]) + 16) >> 5); });
}

// '2vuy' into 4:2:2 10-bit planes: every sample times four, as the scaler's 15-bit samples
// come out at ten bits.
CD_CLONES void SplitUyvyTo10(const uint8_t* __restrict src, pkU16* __restrict y, pkU16* __restrict cb,
                             pkU16* __restrict cr, int width) {
    const int pairs = width / 2;
    pkLoop<16>(pairs, [&](int i) PK_LAMBDA {
        cb[i] = uint16_t(src[4 * i] << 2);
        y[2 * i] = uint16_t(src[4 * i + 1] << 2);
        cr[i] = uint16_t(src[4 * i + 2] << 2);
        y[2 * i + 1] = uint16_t(src[4 * i + 3] << 2);
    });
    if (width % 2 != 0) {
        cb[pairs] = uint16_t(src[4 * pairs] << 2);
        y[2 * pairs] = uint16_t(src[4 * pairs + 1] << 2);
        cr[pairs] = uint16_t(src[4 * pairs + 2] << 2);
    }
}

// Four-tap vertical sums of sixteen samples with AVX2: the rows by pairs, in lane order,
// (round + sum) >> shift, back to sixteen 16-bit samples in their order.
__attribute__((target("avx2"))) inline __m256i FourTaps16(const int16_t* const* r, int x, __m256i w01,
                                                          __m256i w23, __m256i round, int shift) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r[0] + x));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r[1] + x));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r[2] + x));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r[3] + x));
    const __m256i low =
        _mm256_add_epi32(_mm256_add_epi32(round, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w01)),
                         _mm256_madd_epi16(_mm256_unpacklo_epi16(c, d), w23));
    const __m256i high =
        _mm256_add_epi32(_mm256_add_epi32(round, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w01)),
                         _mm256_madd_epi16(_mm256_unpackhi_epi16(c, d), w23));
    const __m128i count = _mm_cvtsi32_si128(shift);
    return _mm256_packs_epi32(_mm256_sra_epi32(low, count), _mm256_sra_epi32(high, count));
}

__attribute__((target("avx2"))) inline __m256i TapPair(const int16_t* w) {
    return _mm256_set1_epi32(int(uint32_t(uint16_t(w[0])) | uint32_t(uint16_t(w[1])) << 16));
}

// Vertical and Vertical10 for four taps, thirty-two and sixteen samples a step; the rest
// as there.
__attribute__((target("avx2"))) void Vertical4Avx2(const int16_t* const* rows, const int16_t* w,
                                                   uint8_t* __restrict dst, int n, int32_t* sums) {
    const __m256i w01 = TapPair(w), w23 = TapPair(w + 2), round = _mm256_set1_epi32(1 << 18);
    int x = 0;
    for (; x + 32 <= n; x += 32) {
        const __m256i first = FourTaps16(rows, x, w01, w23, round, 19);
        const __m256i second = FourTaps16(rows, x + 16, w01, w23, round, 19);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x),
                            _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8));
    }
    const int16_t* rest[4] = {rows[0] + x, rows[1] + x, rows[2] + x, rows[3] + x};
    Vertical(rest, w, 4, dst + x, n - x, sums);
}

__attribute__((target("avx2"))) void Vertical10By4Avx2(const int16_t* const* rows, const int16_t* w,
                                                       pkU16* __restrict dst, int n, int32_t* sums) {
    const __m256i w01 = TapPair(w), w23 = TapPair(w + 2), round = _mm256_set1_epi32(1 << 16);
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi16(1023);
    int x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m256i v = FourTaps16(rows, x, w01, w23, round, 17);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x),
                            _mm256_min_epi16(_mm256_max_epi16(v, zero), top));
    }
    const int16_t* rest[4] = {rows[0] + x, rows[1] + x, rows[2] + x, rows[3] + x};
    Vertical10(rest, w, 4, dst + x, n - x, sums);
}

void Vertical10Avx2(const int16_t* const* rows, const int16_t* w, int, pkU16* dst, int n, int32_t* sums) {
    Vertical10By4Avx2(rows, w, dst, n, sums);
}

// Vertical straight from 8-bit chroma rows at the output width: their 15-bit samples are the
// bytes times 128, so (2^18 + sum) >> 19 is (2^11 + byte sum) >> 12 and the two-row output's
// nearer row and mean are the byte and the rounded byte mean; no widened rows needed.
CD_CLONES void Vertical8(const uint8_t* const* rows, const int16_t* w, int size, uint8_t* __restrict dst,
                         int n, int32_t* __restrict sums) {
    const uint8_t* __restrict r0 = rows[0];
    if (size == 1) {
        const int w0 = w[0];
        pkLoop<16>(n, [&](int x) PK_LAMBDA { dst[x] = Clip8((2048 + r0[x] * w0) >> 12); });
        return;
    }
    const uint8_t* __restrict r1 = rows[1];
    if (size == 2 && w[0] + w[1] == 4096 && unsigned(w[1]) <= 4096u) {
        if (w[1] < 2048)
            std::memcpy(dst, r0, size_t(n));
        else
            pkLoop<16>(n, [&](int x) PK_LAMBDA { dst[x] = uint8_t((r0[x] + r1[x] + 1) >> 1); });
        return;
    }
    const int w0 = w[0];
    pkLoop<16>(n, [&](int x) PK_LAMBDA { sums[x] = 2048 + r0[x] * w0; });
    for (int j = 1; j < size; ++j) {
        const uint8_t* __restrict r = rows[j];
        const int wj = w[j];
        pkLoop<16>(n, [&](int x) PK_LAMBDA { sums[x] += r[x] * wj; });
    }
    pkLoop<16>(n, [&](int x) PK_LAMBDA { dst[x] = Clip8(sums[x] >> 12); });
}

// Four taps of sixteen bytes a row, as sixteen 16-bit results.
__attribute__((target("avx2"))) inline __m256i FourByteTaps16(const uint8_t* const* r, int x, __m256i w01,
                                                              __m256i w23, __m256i round) {
    const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r[0] + x)));
    const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r[1] + x)));
    const __m256i c = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r[2] + x)));
    const __m256i d = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r[3] + x)));
    const __m256i low =
        _mm256_add_epi32(_mm256_add_epi32(round, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w01)),
                         _mm256_madd_epi16(_mm256_unpacklo_epi16(c, d), w23));
    const __m256i high =
        _mm256_add_epi32(_mm256_add_epi32(round, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w01)),
                         _mm256_madd_epi16(_mm256_unpackhi_epi16(c, d), w23));
    return _mm256_packs_epi32(_mm256_srai_epi32(low, 12), _mm256_srai_epi32(high, 12));
}

// Vertical8 for four taps, thirty-two samples a step; the rest as there.
__attribute__((target("avx2"))) void Vertical8By4Avx2(const uint8_t* const* rows, const int16_t* w,
                                                      uint8_t* __restrict dst, int n, int32_t* sums) {
    const __m256i w01 = TapPair(w), w23 = TapPair(w + 2), round = _mm256_set1_epi32(2048);
    int x = 0;
    for (; x + 32 <= n; x += 32) {
        const __m256i first = FourByteTaps16(rows, x, w01, w23, round);
        const __m256i second = FourByteTaps16(rows, x + 16, w01, w23, round);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x),
                            _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8));
    }
    const uint8_t* rest[4] = {rows[0] + x, rows[1] + x, rows[2] + x, rows[3] + x};
    Vertical8(rest, w, 4, dst + x, n - x, sums);
}

// Vertical8 for four taps by multiply-adds of byte pairs, without widening the rows: each
// weight split as 64 h + l (0 <= l < 64), so that sum = 64 H + L with H the sum of the bytes
// times h and L (0 to 64260, as unsigned 16 bits) that of the bytes times l, and
// (2048 + sum) >> 12 = (H + (L >> 6) + 32) >> 6 exactly. Only where no 16-bit sum of the h
// parts can overflow (ByteTapsFit); the rest as in Vertical8.
bool ByteTapsFit(const int16_t* w) {
    int spread = 0;
    for (int j = 0; j < 4; ++j) {
        const int high = w[j] >> 6;
        if (high < -128 || high > 127) return false;
        spread += std::abs(high);
    }
    return 255 * spread + (64260 >> 6) + 32 <= 32767;
}

__attribute__((target("avx2"))) inline __m256i BytePair(int first, int second) {
    return _mm256_set1_epi16(int16_t(uint16_t(uint8_t(first)) | uint16_t(uint8_t(second)) << 8));
}

// The split weights of four taps as byte pairs for the multiply-adds of Vertical8By4PairsAvx2.
struct ByteTaps {
    __m256i high01, high23, low01, low23;
};

__attribute__((target("avx2"))) inline ByteTaps SplitByteTaps(const int16_t* w) {
    return {BytePair(w[0] >> 6, w[1] >> 6), BytePair(w[2] >> 6, w[3] >> 6), BytePair(w[0] & 63, w[1] & 63),
            BytePair(w[2] & 63, w[3] & 63)};
}

// Thirty-two samples from the byte pairs of rows 0 and 1 (ab) and 2 and 3 (cd), as the low and
// high unpacks of thirty-two bytes of each row give them.
__attribute__((target("avx2"))) inline __m256i ByteTaps32(const __m256i ab[2], const __m256i cd[2],
                                                          const ByteTaps& t) {
    // (x + 32) >> 6 as a rounding multiply by 2^9, which takes no add and goes to the multipliers
    // rather than the shifters; exact here, where x + 32 cannot leave 16 bits (ByteTapsFit).
    const __m256i round6 = _mm256_set1_epi16(1 << 9);
    __m256i out[2];
    for (int h = 0; h < 2; ++h) {
        const __m256i high =
            _mm256_add_epi16(_mm256_maddubs_epi16(ab[h], t.high01), _mm256_maddubs_epi16(cd[h], t.high23));
        const __m256i low =
            _mm256_add_epi16(_mm256_maddubs_epi16(ab[h], t.low01), _mm256_maddubs_epi16(cd[h], t.low23));
        out[h] = _mm256_mulhrs_epi16(_mm256_add_epi16(high, _mm256_srli_epi16(low, 6)), round6);
    }
    // Each lane's low and high unpacks hold its samples 0-7 and 8-15: packed back in order.
    return _mm256_packus_epi16(out[0], out[1]);
}

// The byte pairs of thirty-two samples of four rows from x on.
__attribute__((target("avx2"))) inline void BytePairs32(const uint8_t* const* rows, int x, __m256i ab[2],
                                                        __m256i cd[2]) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[0] + x));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[1] + x));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[2] + x));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[3] + x));
    ab[0] = _mm256_unpacklo_epi8(a, b), ab[1] = _mm256_unpackhi_epi8(a, b);
    cd[0] = _mm256_unpacklo_epi8(c, d), cd[1] = _mm256_unpackhi_epi8(c, d);
}

__attribute__((target("avx2"))) void Vertical8By4PairsAvx2(const uint8_t* const* rows, const int16_t* w,
                                                           uint8_t* __restrict dst, int n, int32_t* sums) {
    const ByteTaps taps = SplitByteTaps(w);
    int x = 0;
    for (; x + 32 <= n; x += 32) {
        __m256i ab[2], cd[2];
        BytePairs32(rows, x, ab, cd);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), ByteTaps32(ab, cd, taps));
    }
    const uint8_t* rest[4] = {rows[0] + x, rows[1] + x, rows[2] + x, rows[3] + x};
    Vertical8(rest, w, 4, dst + x, n - x, sums);
}

// Thirty-two pairs a step, as the picture library's own '2vuy' interleave does.
void InterleaveAvx2(const uint8_t* __restrict y, const uint8_t* __restrict cb, const uint8_t* __restrict cr,
                    uint8_t* __restrict dst, int pairs, bool large) {
    pkPlanarToUYVYRowAvx2(y, cb, cr, dst, pairs, large);
}

// One or two '2vuy' rows whose chroma comes from the same four rows of each 8-bit plane at the
// output width (rows[p]), each with its own split weights (weights[r]) and its own luma row of an
// even width: the four rows' byte pairs are unpacked once for both output rows, the chroma goes
// straight into the interleave, and nothing is stored between. Whole blocks of thirty-two pairs;
// answers how many pairs it did.
template <int Count, bool Stream>
__attribute__((target("avx2"))) int
UyvyBlocksAvx2(const uint8_t* const luma[2], const uint8_t* const* const rows[2],
               const int16_t* const weights[2], uint8_t* const dst[2], int pairs) {
    ByteTaps taps[Count];
    const uint8_t* lumaRow[Count];
    uint8_t* out[Count];
    for (int r = 0; r < Count; ++r) {
        taps[r] = SplitByteTaps(weights[r]);
        lumaRow[r] = luma[r];
        out[r] = dst[r];
    }
    const uint8_t* const cb[4] = {rows[0][0], rows[0][1], rows[0][2], rows[0][3]};
    const uint8_t* const cr[4] = {rows[1][0], rows[1][1], rows[1][2], rows[1][3]};
    int i = 0;
    for (; i + 32 <= pairs; i += 32) {
        __m256i chroma[Count][2]; // [row][Cb, Cr]
        __m256i ab[2], cd[2];
        BytePairs32(cb, i, ab, cd);
        for (int r = 0; r < Count; ++r)
            chroma[r][0] = ByteTaps32(ab, cd, taps[r]);
        BytePairs32(cr, i, ab, cd);
        for (int r = 0; r < Count; ++r)
            chroma[r][1] = ByteTaps32(ab, cd, taps[r]);
        for (int r = 0; r < Count; ++r) {
            // As InterleaveAvx2.
            const __m256i y0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lumaRow[r] + 2 * i));
            const __m256i y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lumaRow[r] + 2 * i + 32));
            const __m256i low = _mm256_unpacklo_epi8(chroma[r][0], chroma[r][1]);
            const __m256i high = _mm256_unpackhi_epi8(chroma[r][0], chroma[r][1]);
            const __m256i lumaLow = _mm256_permute2x128_si256(y0, y1, 0x20);
            const __m256i lumaHigh = _mm256_permute2x128_si256(y0, y1, 0x31);
            const __m256i a = _mm256_unpacklo_epi8(low, lumaLow), c = _mm256_unpackhi_epi8(low, lumaLow);
            const __m256i e = _mm256_unpacklo_epi8(high, lumaHigh), g = _mm256_unpackhi_epi8(high, lumaHigh);
            uint8_t* at = out[r] + 4 * i;
            pkStore32(at, _mm256_permute2x128_si256(a, c, 0x20), Stream);
            pkStore32(at + 32, _mm256_permute2x128_si256(e, g, 0x20), Stream);
            pkStore32(at + 64, _mm256_permute2x128_si256(a, c, 0x31), Stream);
            pkStore32(at + 96, _mm256_permute2x128_si256(e, g, 0x31), Stream);
        }
    }
    return i;
}

// UyvyBlocksAvx2 for count (one or two) rows, written past the caches where the picture is large
// and the rows start on 32 bytes; the last pairs go through Vertical8 and Interleave (work holds
// two chroma rows of them).
__attribute__((target("avx2"))) void UyvyRowsAvx2(const uint8_t* const luma[2],
                                                  const uint8_t* const* const rows[2],
                                                  const int16_t* const weights[2], int count,
                                                  uint8_t* const dst[2], int pairs, bool large, uint8_t* work,
                                                  int32_t* sums) {
    const bool stream = large && pkAligned(dst[0], 32) && pkAligned(dst[1], 32);
    const int i =
        count == 2
            ? (stream ? UyvyBlocksAvx2<2, true> : UyvyBlocksAvx2<2, false>)(luma, rows, weights, dst, pairs)
            : (stream ? UyvyBlocksAvx2<1, true> : UyvyBlocksAvx2<1, false>)(luma, rows, weights, dst, pairs);
    if (i == pairs) return;
    for (int r = 0; r < count; ++r) {
        uint8_t* chroma[2] = {work, work + (pairs - i)};
        for (int p = 0; p < 2; ++p) {
            const uint8_t* rest[4] = {rows[p][0] + i, rows[p][1] + i, rows[p][2] + i, rows[p][3] + i};
            Vertical8(rest, weights[r], 4, chroma[p], pairs - i, sums);
        }
        Interleave(luma[r] + 2 * i, chroma[0], chroma[1], dst[r] + 4 * i, pairs - i);
    }
}

// One 'yuvs' row (Y0 Cb Y1 Cr) of 4:2:2 8-bit rows; an odd width's last pair holds its last luma
// sample twice.
void InterleaveYuyv(const uint8_t* __restrict y, const uint8_t* __restrict cb, const uint8_t* __restrict cr,
                    uint8_t* __restrict dst, int width) {
    const int pairs = width / 2;
    for (int i = 0; i < pairs; ++i) {
        dst[4 * i] = y[2 * i];
        dst[4 * i + 1] = cb[i];
        dst[4 * i + 2] = y[2 * i + 1];
        dst[4 * i + 3] = cr[i];
    }
    if (width % 2 != 0) {
        uint8_t* last = dst + 4 * pairs;
        last[0] = last[2] = y[width - 1];
        last[1] = cb[pairs];
        last[3] = cr[pairs];
    }
}

struct PlanarLayout {
    int xShift, yShift, depth;
};

bool Layout(AVPixelFormat format, PlanarLayout& layout) {
    switch (format) {
    case AV_PIX_FMT_YUV420P:
        layout = {1, 1, 8};
        return true;
    case AV_PIX_FMT_YUV422P:
        layout = {1, 0, 8};
        return true;
    case AV_PIX_FMT_YUV444P:
        layout = {0, 0, 8};
        return true;
    case AV_PIX_FMT_YUV420P10LE:
        layout = {1, 1, 10};
        return true;
    case AV_PIX_FMT_YUV422P10LE:
        layout = {1, 0, 10};
        return true;
    case AV_PIX_FMT_YUV444P10LE:
        layout = {0, 0, 10};
        return true;
    default:
        return false;
    }
}

} // namespace

// The chroma filters and work rows of one picture size and source layout.
struct Converter::Planar {
    AVPixelFormat from = AV_PIX_FMT_NONE, to = AV_PIX_FMT_NONE;
    int width = 0, height = 0;
    PlanarLayout layout{};
    int chromaWidth = 0, chromaHeight = 0, outChroma = 0;
    bool horizontal = false;
    Taps across, down;
    std::vector<int32_t> pairs; // across's weights by pairs of taps
    std::vector<char> regular;  // across's blocks of eight that take the vector loop
    std::vector<int16_t> ring;  // down.size rows of each chroma plane
    std::vector<int> ringRow;   // which source row each ring slot holds
    std::vector<uint8_t> out;   // the luma, Cb and Cr rows of one output row
    std::vector<int32_t> sums;  // the general vertical pass's sums

    Planar(AVPixelFormat format, AVPixelFormat target, const PlanarLayout& l, int w, int h)
        : from(format), to(target), width(w), height(h), layout(l) {
        chromaWidth = (w + (1 << l.xShift) - 1) >> l.xShift;
        chromaHeight = (h + (1 << l.yShift) - 1) >> l.yShift;
        outChroma = (w + 1) / 2;
        horizontal = chromaWidth != outChroma || l.xShift != 1;
        if (horizontal) {
            across = MakeTaps(Step(chromaWidth, outChroma), chromaWidth, outChroma, 4, 1 << 14,
                              ChromaPosition(l.xShift), ChromaPosition(1));
            pairs = PairWeights(across, outChroma);
            regular = RegularBlocks(across, chromaWidth, outChroma);
        }
        down = MakeTaps(Step(chromaHeight, h), chromaHeight, h, 2, 1 << 12, ChromaPosition(l.yShift),
                        ChromaPosition(0));
        ring.assign(size_t(2) * size_t(down.size) * size_t(outChroma), 0);
        ringRow.assign(size_t(2) * size_t(down.size), -1);
        out.assign(size_t(w) + 1 + 2 * size_t(outChroma), 0);
        sums.assign(size_t(outChroma), 0);
    }

    // Chroma row r of plane p (0 Cb, 1 Cr) as 15-bit samples at the output width.
    const int16_t* Row(const uint8_t* const source[4], const int strides[4], int p, int r) {
        const size_t slot = size_t(p) * size_t(down.size) + size_t(r % down.size);
        int16_t* row = ring.data() + slot * size_t(outChroma);
        if (ringRow[slot] == r) return row;
        ringRow[slot] = r;
        const uint8_t* in = source[1 + p] + static_cast<std::ptrdiff_t>(r) * strides[1 + p];
        if (!horizontal)
            layout.depth == 8 ? Widen8(in, row, outChroma) : Widen10(in, row, outChroma);
        else if (layout.depth == 8)
            (pkCurrentLevel() == pkLevelAvx2
                 ? HorizontalAvx2<uint8_t>
                 : Horizontal<uint8_t>)(in, across, pairs.data(), regular.data(), 7, row, outChroma);
        else
            (pkCurrentLevel() == pkLevelAvx2 ? HorizontalAvx2<uint16_t>
                                             : Horizontal<uint16_t>)(reinterpret_cast<const uint16_t*>(in),
                                                                     across, pairs.data(), regular.data(), 9,
                                                                     row, outChroma);
        return row;
    }

    // Whether the vertical taps fit the row table of Convert.
    bool Usable() const { return down.size <= kMaxTaps; }
    static constexpr int kMaxTaps = 8;

    void Convert(const uint8_t* const source[4], const int strides[4], uint8_t* const target[4],
                 const int targetStrides[4]) {
        if (to == AV_PIX_FMT_UYVY422)
            ToUyvy(source, strides, target[0], targetStrides[0]);
        else
            To422p10(source, strides, target, targetStrides);
    }

    void To422p10(const uint8_t* const source[4], const int strides[4], uint8_t* const target[4],
                  const int targetStrides[4]) {
        std::fill(ringRow.begin(), ringRow.end(), -1);
        const int16_t* rows[kMaxTaps];
        for (int y = 0; y < height; ++y) {
            const uint8_t* in = source[0] + static_cast<std::ptrdiff_t>(y) * strides[0];
            pkU16* luma =
                reinterpret_cast<pkU16*>(target[0] + static_cast<std::ptrdiff_t>(y) * targetStrides[0]);
            if (layout.depth == 8)
                Luma8To10(in, luma, width);
            else
                Luma10To10(in, luma, width);
            const int16_t* w = down.weight.data() + size_t(y) * size_t(down.size);
            for (int p = 0; p < 2; ++p) {
                for (int j = 0; j < down.size; ++j)
                    rows[j] = Row(source, strides, p, down.first[size_t(y)] + j);
                (down.size == 4 && pkCurrentLevel() == pkLevelAvx2 ? Vertical10Avx2 : Vertical10)(
                    rows, w, down.size,
                    reinterpret_cast<pkU16*>(target[1 + p] +
                                             static_cast<std::ptrdiff_t>(y) * targetStrides[1 + p]),
                    outChroma, sums.data());
            }
        }
    }

    void ToUyvy(const uint8_t* const source[4], const int strides[4], uint8_t* target, int stride) {
        std::fill(ringRow.begin(), ringRow.end(), -1);
        uint8_t* luma = out.data();
        uint8_t* const chromaRows[2] = {luma + width + 1, luma + width + 1 + outChroma};
        const uint8_t* chroma[2] = {chromaRows[0], chromaRows[1]};
        bool direct = !horizontal && down.size == 1;
        for (int y = 0; direct && y < height; ++y)
            direct = down.first[size_t(y)] == y && down.weight[size_t(y)] == 4096;
        // 8-bit chroma at the output width goes down straight from the picture's rows.
        const bool bytes = !horizontal && layout.depth == 8;
        const bool avx2 = pkCurrentLevel() == pkLevelAvx2;
        const bool large = pkStreams(int64_t(outChroma) * 4, height);
        // 8-bit chroma by four taps under an even width: the rows straight from the planes, two
        // at a time where they read the same chroma rows.
        const bool fused = bytes && !direct && down.size == 4 && avx2 && width % 2 == 0;
        const int16_t* rows[2][kMaxTaps];
        const uint8_t* byteRows[kMaxTaps];
        for (int y = 0; y < height; ++y) {
            const uint8_t* in = source[0] + static_cast<std::ptrdiff_t>(y) * strides[0];
            if (fused && ByteTapsFit(down.weight.data() + size_t(y) * 4)) {
                const int16_t* w = down.weight.data() + size_t(y) * 4;
                const int first = down.first[size_t(y)];
                const int count =
                    y + 1 < height && down.first[size_t(y) + 1] == first && ByteTapsFit(w + 4) ? 2 : 1;
                const uint8_t* planeRows[2][4];
                for (int p = 0; p < 2; ++p)
                    for (int j = 0; j < 4; ++j)
                        planeRows[p][j] =
                            source[1 + p] + static_cast<std::ptrdiff_t>(first + j) * strides[1 + p];
                const uint8_t* const* const rowsOf[2] = {planeRows[0], planeRows[1]};
                const uint8_t* lumaRows[2] = {in, count == 2 ? in + strides[0] : in};
                const int16_t* const weights[2] = {w, count == 2 ? w + 4 : w};
                uint8_t* row = target + static_cast<std::ptrdiff_t>(y) * stride;
                uint8_t* const targets[2] = {row, count == 2 ? row + stride : row};
                UyvyRowsAvx2(lumaRows, rowsOf, weights, count, targets, outChroma, large, chromaRows[0],
                             sums.data());
                y += count - 1;
                continue;
            }
            // 8-bit luma of an even width is read in place; an odd width's last pair
            // repeats its luma sample.
            const uint8_t* lumaRow = luma;
            if (layout.depth == 8 && width % 2 == 0)
                lumaRow = in;
            else if (layout.depth == 8)
                std::memcpy(luma, in, size_t(width));
            else
                Luma10(in, luma, width);
            luma[width] = lumaRow[width - 1];
            const int16_t* w = down.weight.data() + size_t(y) * size_t(down.size);
            for (int p = 0; p < 2; ++p) {
                if (bytes && !direct) {
                    for (int j = 0; j < down.size; ++j)
                        byteRows[j] = source[1 + p] +
                                      static_cast<std::ptrdiff_t>(down.first[size_t(y)] + j) * strides[1 + p];
                    if (down.size == 4 && avx2)
                        (ByteTapsFit(w) ? Vertical8By4PairsAvx2 : Vertical8By4Avx2)(
                            byteRows, w, chromaRows[p], outChroma, sums.data());
                    else
                        Vertical8(byteRows, w, down.size, chromaRows[p], outChroma, sums.data());
                    continue;
                }
                if (direct) {
                    // Chroma rows at the output's size and one tap of one: the luma's arithmetic.
                    const uint8_t* c = source[1 + p] + static_cast<std::ptrdiff_t>(y) * strides[1 + p];
                    if (layout.depth == 8)
                        chroma[p] = c;
                    else
                        Luma10(c, chromaRows[p], outChroma);
                    continue;
                }
                for (int j = 0; j < down.size; ++j)
                    rows[p][j] = Row(source, strides, p, down.first[size_t(y)] + j);
                if (down.size == 4 && pkCurrentLevel() == pkLevelAvx2)
                    Vertical4Avx2(rows[p], w, chromaRows[p], outChroma, sums.data());
                else
                    Vertical(rows[p], w, down.size, chromaRows[p], outChroma, sums.data());
            }
            uint8_t* row = target + static_cast<std::ptrdiff_t>(y) * stride;
            if (avx2)
                InterleaveAvx2(lumaRow, chroma[0], chroma[1], row, outChroma, large);
            else
                Interleave(lumaRow, chroma[0], chroma[1], row, outChroma);
        }
        pkStreamDone(avx2 && large);
    }
};

// Pixel formats swscale writes or reads directly.
AVPixelFormat DirectFormat(uint32_t pixelFormat) {
    switch (pixelFormat) {
    case pxFormat2vuy:
        return AV_PIX_FMT_UYVY422;
    case pxFormatYuvs:
        return AV_PIX_FMT_YUYV422;
    case pxFormatBGRA:
        return AV_PIX_FMT_BGRA;
    case pxFormatRGBA:
        return AV_PIX_FMT_RGBA;
    case pxFormat32ARGB:
        return AV_PIX_FMT_ARGB;
    case pxFormat24RGB:
        return AV_PIX_FMT_RGB24;
    default:
        return AV_PIX_FMT_NONE;
    }
}

// The planar format the packed 10- and 16-bit formats are made from.
AVPixelFormat PlanarFormat(uint32_t pixelFormat) {
    switch (pixelFormat) {
    case pxFormatV210:
        return AV_PIX_FMT_YUV422P10LE;
    case pxFormatV410:
        return AV_PIX_FMT_YUV444P10LE;
    case pxFormatY416:
        return AV_PIX_FMT_YUV444P16LE;
    default:
        return AV_PIX_FMT_NONE;
    }
}

namespace {

const pkU16* Words(const AVFrame* planar, int plane, int y) {
    return reinterpret_cast<const pkU16*>(planar->data[plane] +
                                          static_cast<std::ptrdiff_t>(y) * planar->linesize[plane]);
}
pkU16* Words(AVFrame* planar, int plane, int y) {
    return reinterpret_cast<pkU16*>(planar->data[plane] +
                                    static_cast<std::ptrdiff_t>(y) * planar->linesize[plane]);
}

// Cb Y Cr / Y Cb Y / Cr Y Cb / Y Cr Y in four little-endian words, three 10-bit fields each.
PK_INLINE void PutGroup(uint8_t* group, const unsigned luma[6], const unsigned cb[3], const unsigned cr[3]) {
    PutWord(group, cb[0] | luma[0] << 10 | cr[0] << 20);
    PutWord(group + 4, luma[1] | cb[1] << 10 | luma[2] << 20);
    PutWord(group + 8, cr[1] | luma[3] << 10 | cb[2] << 20);
    PutWord(group + 12, luma[4] | cr[2] << 10 | luma[5] << 20);
}

// Six pixels a group in four words of three fields: the first fields (Cb0 Y1 Cr1 Y4), the
// second (Y0 Cb1 Y3 Cr2) and the third (Cr0 Y2 Cb2 Y5) gathered by byte shuffles from the
// group's luma words and its chroma words side by side (luma 0-7; Cb 0-3 then Cr 4-7), for
// single groups with 128-bit registers at the start and the end. Two groups a step with 256-bit
// registers (lane one a group on) as kV210PairShuffles has it; the rest as in PackV210Row.
alignas(16) const int8_t kV210PackShuffles[6][16] = {
    {-1, -1, -1, -1, 2, 3, -1, -1, -1, -1, -1, -1, 8, 9, -1, -1},   // first fields from luma
    {0, 1, -1, -1, -1, -1, -1, -1, 10, 11, -1, -1, -1, -1, -1, -1}, // ... from chroma
    {0, 1, -1, -1, -1, -1, -1, -1, 6, 7, -1, -1, -1, -1, -1, -1},   // second fields from luma
    {-1, -1, -1, -1, 2, 3, -1, -1, -1, -1, -1, -1, 12, 13, -1, -1}, // ... from chroma
    {-1, -1, -1, -1, 4, 5, -1, -1, -1, -1, -1, -1, 10, 11, -1, -1}, // third fields from luma
    {8, 9, -1, -1, -1, -1, -1, -1, 4, 5, -1, -1, -1, -1, -1, -1},   // ... from chroma
};

__attribute__((target("avx2"))) inline __m128i PackV210Group(__m128i luma, __m128i chroma,
                                                             const __m128i* shuffles) {
    const __m128i a =
        _mm_or_si128(_mm_shuffle_epi8(luma, shuffles[0]), _mm_shuffle_epi8(chroma, shuffles[1]));
    const __m128i b =
        _mm_or_si128(_mm_shuffle_epi8(luma, shuffles[2]), _mm_shuffle_epi8(chroma, shuffles[3]));
    const __m128i c =
        _mm_or_si128(_mm_shuffle_epi8(luma, shuffles[4]), _mm_shuffle_epi8(chroma, shuffles[5]));
    return _mm_or_si128(a, _mm_or_si128(_mm_slli_epi32(b, 10), _mm_slli_epi32(c, 20)));
}

// The two-group step splits each word f0 | f1 << 10 | f2 << 20 into 16-bit halves: the low half
// is f0 | f1 << 10 and the high half f1 >> 6 | f2 << 4, each cut to 16 bits as the plain loop's
// 32-bit word cuts its fields. So one register holds f0 beside f2 (the outer fields) and is
// multiplied by 1 and 16 (a shift of the high halves alone, on the multiplier rather than the
// shuffle units), another holds f1 with a zero high half and is shifted by 10 as a 32-bit unit,
// and an or gives the words: two byte shuffles a register, and no masks.
//
// The loads take no lane insertions where one unaligned load serves both groups: the luma load
// starts two words before group g, which puts its Y0 at word 2 of lane zero and group g + 1's at
// word 0 of lane one; the Cb load starts five words before, which puts the groups' Cb at words
// 5-7 and 0-2. Cr comes in two halves, group g's at words 0-2 of lane zero and group g + 1's at
// words 4-6 of lane one, and a dword blend takes lane zero's dwords 0, 1 and lane one's 2, 3 from
// it and the rest from Cb. The loads reach five words before the first group, so the steps start
// at the third group.
struct V210PairShuffles {
    alignas(32) int8_t bytes[4][32]; // outer fields from luma, from chroma; f1 from luma, from chroma
};

// A sample of a group: plane (0 luma, 1 Cb, 2 Cr) and its index in the group.
struct V210Sample {
    int plane, index;
};

// Words: Cb0 Y0 Cr0 / Y1 Cb1 Y2 / Cr1 Y3 Cb2 / Y4 Cr2 Y5, fields from bit 0, 10, 20.
constexpr V210Sample kV210Fields[4][3] = {
    {{1, 0}, {0, 0}, {2, 0}}, {{0, 1}, {1, 1}, {0, 2}}, {{2, 1}, {0, 3}, {1, 2}}, {{0, 4}, {2, 2}, {0, 5}}};

constexpr V210PairShuffles V210PairShufflesOf() {
    V210PairShuffles s{};
    for (auto& table : s.bytes)
        for (int8_t& b : table)
            b = -1;
    for (int lane = 0; lane < 2; ++lane) {
        // Where the step's loads put each plane's first sample of the lane's group.
        const int first[3] = {lane == 0 ? 2 : 0, lane == 0 ? 5 : 0, lane == 0 ? 0 : 4};
        for (int word = 0; word < 4; ++word)
            for (int field = 0; field < 3; ++field) {
                const V210Sample sample = kV210Fields[word][field];
                const int table = (field == 1 ? 2 : 0) + (sample.plane == 0 ? 0 : 1);
                const int half = 2 * word + (field == 2 ? 1 : 0);
                const int from = 2 * (first[sample.plane] + sample.index);
                s.bytes[table][16 * lane + 2 * half] = int8_t(from);
                s.bytes[table][16 * lane + 2 * half + 1] = int8_t(from + 1);
            }
    }
    return s;
}

constexpr V210PairShuffles kV210PairShuffles = V210PairShufflesOf();

__attribute__((target("avx2"))) inline __m128i Load128(const pkU16* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Groups g and g + 1 as eight words.
__attribute__((target("avx2"))) inline __m256i PackV210Pair(const pkU16* y, const pkU16* cb, const pkU16* cr,
                                                            int g, const __m256i* shuffles) {
    const __m256i luma = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + 6 * g - 2));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cb + 3 * g - 5));
    const __m256i r =
        _mm256_inserti128_si256(_mm256_castsi128_si256(Load128(cr + 3 * g)), Load128(cr + 3 * g - 1), 1);
    const __m256i chroma = _mm256_blend_epi32(r, b, 0x3C);
    const __m256i outer =
        _mm256_or_si256(_mm256_shuffle_epi8(luma, shuffles[0]), _mm256_shuffle_epi8(chroma, shuffles[1]));
    const __m256i middle =
        _mm256_or_si256(_mm256_shuffle_epi8(luma, shuffles[2]), _mm256_shuffle_epi8(chroma, shuffles[3]));
    return _mm256_or_si256(_mm256_mullo_epi16(outer, _mm256_set1_epi32(16 << 16 | 1)),
                           _mm256_slli_epi32(middle, 10));
}

// Group g alone. Not inlined: its six tables would otherwise stay in registers through the
// two-group loop, which needs all sixteen.
__attribute__((target("avx2"), noinline)) void PackV210One(const pkU16* y, const pkU16* cb, const pkU16* cr,
                                                           uint8_t* row, int g) {
    __m128i shuffles[6];
    for (int i = 0; i < 6; ++i)
        shuffles[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(kV210PackShuffles[i]));
    const __m128i chroma = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + 3 * g)),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + 3 * g)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 16 * g),
                     PackV210Group(Load128(y + 6 * g), chroma, shuffles));
}

__attribute__((target("avx2"))) int PackV210GroupsAvx2(const pkU16* y, const pkU16* cb, const pkU16* cr,
                                                       uint8_t* row, int width) {
    __m256i wide[4];
    for (int i = 0; i < 4; ++i)
        wide[i] = _mm256_load_si256(reinterpret_cast<const __m256i*>(kV210PairShuffles.bytes[i]));
    const int chromaWidth = (width + 1) / 2;
    auto single = [&](int g) { return 6 * g + 8 <= width && 3 * g + 4 <= chromaWidth; };
    // Where groups g and g + 1 load inside the rows.
    auto pair = [&](int g) { return 6 * g + 14 <= width && 3 * g + 11 <= chromaWidth; };
    int g = 0;
    for (; g < 2 && single(g); ++g)
        PackV210One(y, cb, cr, row, g);
    if (g == 2) {
        // Two steps a turn of the loop, whose own counting then costs half as much.
        for (; pair(g + 2); g += 4) {
            const __m256i first = PackV210Pair(y, cb, cr, g, wide);
            const __m256i second = PackV210Pair(y, cb, cr, g + 2, wide);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 16 * g), first);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 16 * g + 32), second);
        }
        for (; pair(g); g += 2)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 16 * g), PackV210Pair(y, cb, cr, g, wide));
    }
    for (; single(g); ++g)
        PackV210One(y, cb, cr, row, g);
    return g;
}

CD_CLONES void PackV210Row(const pkU16* __restrict y, const pkU16* __restrict cb, const pkU16* __restrict cr,
                           uint8_t* row, int width) {
    const int whole = width / 6;
    const int done = pkCurrentLevel() == pkLevelAvx2 ? PackV210GroupsAvx2(y, cb, cr, row, width) : 0;
    pkU32* __restrict out = reinterpret_cast<pkU32*>(row + 16 * done);
    pkLoop<4>(whole - done, [&](int i) PK_LAMBDA {
        const int g = done + i;
        const pkU16* l = y + 6 * g;
        const pkU16* b = cb + 3 * g;
        const pkU16* r = cr + 3 * g;
        out[4 * i] = uint32_t(b[0]) | uint32_t(l[0]) << 10 | uint32_t(r[0]) << 20;
        out[4 * i + 1] = uint32_t(l[1]) | uint32_t(b[1]) << 10 | uint32_t(l[2]) << 20;
        out[4 * i + 2] = uint32_t(r[1]) | uint32_t(l[3]) << 10 | uint32_t(b[2]) << 20;
        out[4 * i + 3] = uint32_t(l[4]) | uint32_t(r[2]) << 10 | uint32_t(l[5]) << 20;
    });
    // A last partial group repeats the row's last samples.
    if (whole * 6 < width) {
        const int x = whole * 6, chromaWidth = (width + 1) / 2;
        unsigned luma[6], b[3], r[3];
        for (int i = 0; i < 6; ++i)
            luma[i] = y[std::min(x + i, width - 1)];
        for (int i = 0; i < 3; ++i) {
            const int cx = std::min(x / 2 + i, chromaWidth - 1);
            b[i] = cb[cx];
            r[i] = cr[cx];
        }
        PutGroup(row + 16 * whole, luma, b, r);
    }
}

CD_CLONES void PackV410Row(const pkU16* __restrict y, const pkU16* __restrict cb, const pkU16* __restrict cr,
                           uint8_t* row, int width) {
    pkU32* __restrict out = reinterpret_cast<pkU32*>(row);
    pkLoop<8>(width, [&](int x) PK_LAMBDA {
        out[x] = uint32_t(cb[x]) << 2 | uint32_t(y[x]) << 12 | uint32_t(cr[x]) << 22;
    });
}

CD_CLONES void PackY416Row(const pkU16* __restrict y, const pkU16* __restrict cb, const pkU16* __restrict cr,
                           uint8_t* row, int width) {
    pkU16* __restrict out = reinterpret_cast<pkU16*>(row);
    pkLoop<8>(width, [&](int x) PK_LAMBDA {
        out[4 * x] = 0xFFFF;
        out[4 * x + 1] = y[x];
        out[4 * x + 2] = cb[x];
        out[4 * x + 3] = cr[x];
    });
}

// Sixteen groups (96 pixels, 64 words) a step, where the row has them. Each register holds
// eight samples, one a 32-bit lane: every 128-bit lane takes a window of four words (one load
// where the two windows lie side by side, two where they do not), and a byte shuffle puts the
// two bytes that hold each sample's field in the low half of its 32-bit lane, the high half
// zero. A multiply moves each field to the top of its 16 bits, so that after two registers are
// packed into sixteen 16-bit samples one shift brings all of them down. Luma registers take
// samples 16u..16u + 3 and 16u + 8..16u + 11 or the four after each, so that the pack leaves
// them in the order of the row. Chroma registers take Cb c, c + 1, Cr c, c + 1 in one lane
// and Cb c + 8, c + 9, Cr c + 8, c + 9 in the other; four of them (c, c + 2, c + 4, c + 6),
// packed in twos, hold sixteen Cb and sixteen Cr samples as 32-bit pairs, which two pair
// shuffles part. Nothing moves across lanes, and every store is whole and inside the step.
// The table below is that layout worked out once; the tests compare every level with
// the sample-by-sample loop at every ten-bit value.
struct V210Register {
    int low, high;                  // the first word of each lane's window
    alignas(32) int8_t bytes[32];   // each sample's two bytes in its lane's window, as byte shuffles
    alignas(32) int16_t scales[16]; // what moves each field to the top of its 16 bits
};

// words: each sample's word in its lane's window; shifts: the bit its field begins at.
constexpr V210Register V210RegisterOf(int low, int high, const int (&words)[8], const int (&shifts)[8]) {
    V210Register r{low, high, {}, {}};
    for (int k = 0; k < 8; ++k) {
        // The two bytes that hold the field, in the low half of the sample's 32-bit lane,
        // the field then at bit 0, 2 or 4 of them; the high half zero.
        const int first = 4 * words[k] + shifts[k] / 8;
        r.bytes[4 * k] = int8_t(first);
        r.bytes[4 * k + 1] = int8_t(first + 1);
        r.bytes[4 * k + 2] = r.bytes[4 * k + 3] = -1;
        r.scales[2 * k] = int16_t(1 << (6 - shifts[k] % 8));
        r.scales[2 * k + 1] = 0;
    }
    return r;
}

// Words: Cb0 Y0 Cr0 / Y1 Cb1 Y2 / Cr1 Y3 Cb2 / Y4 Cr2 Y5 a group, fields from bit 0, 10, 20.
constexpr V210Register kV210Registers[24] = {
    V210RegisterOf(0, 4, {0, 1, 1, 2, 1, 2, 3, 3}, {10, 0, 20, 10, 20, 10, 0, 20}),   // luma 0..3, 8..11
    V210RegisterOf(3, 7, {0, 0, 1, 2, 1, 2, 2, 3}, {0, 20, 10, 0, 10, 0, 20, 10}),    // luma 4..7, 12..15
    V210RegisterOf(11, 15, {0, 0, 1, 2, 1, 2, 2, 3}, {0, 20, 10, 0, 10, 0, 20, 10}),  // luma 16..19, 24..27
    V210RegisterOf(13, 19, {0, 1, 2, 2, 0, 0, 1, 2}, {20, 10, 0, 20, 0, 20, 10, 0}),  // luma 20..23, 28..31
    V210RegisterOf(21, 27, {0, 1, 2, 2, 0, 0, 1, 2}, {20, 10, 0, 20, 0, 20, 10, 0}),  // luma 32..35, 40..43
    V210RegisterOf(24, 28, {0, 1, 1, 2, 1, 2, 3, 3}, {10, 0, 20, 10, 20, 10, 0, 20}), // luma 36..39, 44..47
    V210RegisterOf(32, 36, {0, 1, 1, 2, 1, 2, 3, 3}, {10, 0, 20, 10, 20, 10, 0, 20}), // luma 48..51, 56..59
    V210RegisterOf(35, 39, {0, 0, 1, 2, 1, 2, 2, 3}, {0, 20, 10, 0, 10, 0, 20, 10}),  // luma 52..55, 60..63
    V210RegisterOf(43, 47, {0, 0, 1, 2, 1, 2, 2, 3}, {0, 20, 10, 0, 10, 0, 20, 10}),  // luma 64..67, 72..75
    V210RegisterOf(45, 51, {0, 1, 2, 2, 0, 0, 1, 2}, {20, 10, 0, 20, 0, 20, 10, 0}),  // luma 68..71, 76..79
    V210RegisterOf(53, 59, {0, 1, 2, 2, 0, 0, 1, 2}, {20, 10, 0, 20, 0, 20, 10, 0}),  // luma 80..83, 88..91
    V210RegisterOf(56, 60, {0, 1, 1, 2, 1, 2, 3, 3}, {10, 0, 20, 10, 20, 10, 0, 20}), // luma 84..87, 92..95
    V210RegisterOf(0, 10, {0, 1, 0, 2, 0, 2, 1, 2}, {0, 10, 20, 0, 20, 0, 10, 20}),   // chroma 0, 8
    V210RegisterOf(2, 13, {0, 2, 1, 2, 0, 1, 1, 2}, {20, 0, 10, 20, 10, 20, 0, 10}),  // chroma 2, 10
    V210RegisterOf(5, 16, {0, 1, 1, 2, 0, 1, 0, 2}, {10, 20, 0, 10, 0, 10, 20, 0}),   // chroma 4, 12
    V210RegisterOf(8, 18, {0, 1, 0, 2, 0, 2, 1, 2}, {0, 10, 20, 0, 20, 0, 10, 20}),   // chroma 6, 14
    V210RegisterOf(21, 32, {0, 1, 1, 2, 0, 1, 0, 2}, {10, 20, 0, 10, 0, 10, 20, 0}),  // chroma 16, 24
    V210RegisterOf(24, 34, {0, 1, 0, 2, 0, 2, 1, 2}, {0, 10, 20, 0, 20, 0, 10, 20}),  // chroma 18, 26
    V210RegisterOf(26, 37, {0, 2, 1, 2, 0, 1, 1, 2}, {20, 0, 10, 20, 10, 20, 0, 10}), // chroma 20, 28
    V210RegisterOf(29, 40, {0, 1, 1, 2, 0, 1, 0, 2}, {10, 20, 0, 10, 0, 10, 20, 0}),  // chroma 22, 30
    V210RegisterOf(42, 53, {0, 2, 1, 2, 0, 1, 1, 2}, {20, 0, 10, 20, 10, 20, 0, 10}), // chroma 32, 40
    V210RegisterOf(45, 56, {0, 1, 1, 2, 0, 1, 0, 2}, {10, 20, 0, 10, 0, 10, 20, 0}),  // chroma 34, 42
    V210RegisterOf(48, 58, {0, 1, 0, 2, 0, 2, 1, 2}, {0, 10, 20, 0, 20, 0, 10, 20}),  // chroma 36, 44
    V210RegisterOf(50, 60, {0, 2, 1, 2, 1, 2, 2, 3}, {20, 0, 10, 20, 10, 20, 0, 10}), // chroma 38, 46
};

// The register's eight fields, each at the top of the low 16 bits of its 32-bit lane.
__attribute__((target("avx2"))) inline __m256i V210Samples(const uint8_t* step, const V210Register& r) {
    const uint8_t* low = step + 4 * r.low;
    const __m256i windows =
        r.high == r.low + 4
            ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(low))
            : _mm256_inserti128_si256(
                  _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(step + 4 * r.high)), 1);
    const __m256i pairs =
        _mm256_shuffle_epi8(windows, _mm256_load_si256(reinterpret_cast<const __m256i*>(r.bytes)));
    return _mm256_mullo_epi16(pairs, _mm256_load_si256(reinterpret_cast<const __m256i*>(r.scales)));
}

// Two registers' fields as sixteen 16-bit samples (the pack cannot saturate: the high halves
// are zero).
__attribute__((target("avx2"))) inline __m256i V210Pack(__m256i first, __m256i second) {
    return _mm256_srli_epi16(_mm256_packus_epi32(first, second), 6);
}

// Answers how many groups it did: a multiple of sixteen.
__attribute__((target("avx2"))) int UnpackV210SixteensAvx2(const uint8_t* row, pkU16* y, pkU16* cb, pkU16* cr,
                                                           int width) {
    int g = 0;
    for (; 6 * g + 96 <= width; g += 16) {
        const uint8_t* step = row + 16 * g;
#pragma GCC unroll 6
        for (int u = 0; u < 6; ++u)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + 6 * g + 16 * u),
                                V210Pack(V210Samples(step, kV210Registers[2 * u]),
                                         V210Samples(step, kV210Registers[2 * u + 1])));
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k) {
            const V210Register* r = kV210Registers + 12 + 4 * k;
            // 32-bit lanes: Cb c, c + 1 / Cr c, c + 1 / Cb c + 2, c + 3 / Cr c + 2, c + 3, and
            // the four pairs after them; each 128-bit lane eight chroma samples on from the first.
            const __m256i first = V210Pack(V210Samples(step, r[0]), V210Samples(step, r[1]));
            const __m256i second = V210Pack(V210Samples(step, r[2]), V210Samples(step, r[3]));
            const __m256 a = _mm256_castsi256_ps(first), b = _mm256_castsi256_ps(second);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(cb + 3 * g + 16 * k),
                                _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(cr + 3 * g + 16 * k),
                                _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
        }
    }
    return g;
}

// The inverse of PackV210GroupsAvx2: the three fields of the group's four words, as 16-bit
// first and second fields and third fields, shuffled into six luma and three Cb and Cr
// samples. Each store runs a few samples past its groups, which the next groups write
// again; groups whose stores stay inside the rows. Answers how many groups it did. (The stores past
// a group hold zeros or samples of the next, and every sample they reach is written again
// by a later group or by the last partial one.)
__attribute__((target("avx2"))) int UnpackV210GroupsAvx2(const uint8_t* row, pkU16* y, pkU16* cb, pkU16* cr,
                                                         int width) {
    // Words of firstSecond: Cb0 Y1 Cr1 Y4 Y0 Cb1 Y3 Cr2; of third: Cr0 Y2 Cb2 Y5 (twice).
    const __m128i lumaFromFirst = _mm_setr_epi8(8, 9, 2, 3, -1, -1, 12, 13, 6, 7, -1, -1, -1, -1, -1, -1);
    const __m128i lumaFromThird = _mm_setr_epi8(-1, -1, -1, -1, 2, 3, -1, -1, -1, -1, 6, 7, -1, -1, -1, -1);
    const __m128i cbFromFirst = _mm_setr_epi8(0, 1, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i cbFromThird = _mm_setr_epi8(-1, -1, -1, -1, 4, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i crFromFirst = _mm_setr_epi8(-1, -1, 4, 5, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i crFromThird = _mm_setr_epi8(0, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i mask = _mm_set1_epi32(0x3FF);
    const int chromaWidth = (width + 1) / 2;
    int g = UnpackV210SixteensAvx2(row, y, cb, cr, width);
    // Two groups a step, one a 128-bit lane: each word's first field beside its second as
    // 16-bit halves and its third alone, without packing, shuffled into each lane's six luma
    // samples and its three Cb samples beside its three Cr samples (bytes 0-5 and 8-13); then
    // the lanes' samples are gathered across lanes, so that each plane takes one store.
    const __m256i lumaFromPairs = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(2, 3, 4, 5, -1, -1, 10, 11, 12, 13, -1, -1, -1, -1, -1, -1));
    const __m256i lumaFromThirds = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(-1, -1, -1, -1, 4, 5, -1, -1, -1, -1, 12, 13, -1, -1, -1, -1));
    const __m256i chromaFromPairs =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 1, 6, 7, -1, -1, -1, -1, -1, -1, 8, 9, 14, 15, -1, -1));
    const __m256i chromaFromThirds = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(-1, -1, -1, -1, 8, 9, -1, -1, 0, 1, -1, -1, -1, -1, -1, -1));
    // Luma: each lane's first three dwords, lane zero's first. Chroma: the lanes' Cb dwords
    // to lane zero and their Cr dwords to lane one, then each lane's six words closed up.
    const __m256i lumaAcross = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    const __m256i chromaAcross = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    const __m256i chromaClosed =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1));
    const __m256i low = _mm256_set1_epi32(0x3FF), high = _mm256_set1_epi32(0x3FF << 16);
    // The stores run four luma and two chroma samples past the two groups, into what the next
    // step (or the groups after the loop) writes.
    for (; 6 * g + 16 <= width && 3 * g + 8 <= chromaWidth; g += 2) {
        const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 16 * g));
        const __m256i pairs = _mm256_or_si256(_mm256_and_si256(words, low),
                                              _mm256_and_si256(_mm256_slli_epi32(words, 6), high));
        const __m256i thirds = _mm256_and_si256(_mm256_srli_epi32(words, 20), low);
        const __m256i luma = _mm256_or_si256(_mm256_shuffle_epi8(pairs, lumaFromPairs),
                                             _mm256_shuffle_epi8(thirds, lumaFromThirds));
        const __m256i chroma = _mm256_or_si256(_mm256_shuffle_epi8(pairs, chromaFromPairs),
                                               _mm256_shuffle_epi8(thirds, chromaFromThirds));
        const __m256i planes =
            _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(chroma, chromaAcross), chromaClosed);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + 6 * g),
                            _mm256_permutevar8x32_epi32(luma, lumaAcross));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cb + 3 * g), _mm256_castsi256_si128(planes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cr + 3 * g), _mm256_extracti128_si256(planes, 1));
    }
    for (; 6 * g + 8 <= width && 3 * g + 4 <= chromaWidth; ++g) {
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16 * g));
        const __m128i first = _mm_and_si128(words, mask);
        const __m128i second = _mm_and_si128(_mm_srli_epi32(words, 10), mask);
        const __m128i third = _mm_and_si128(_mm_srli_epi32(words, 20), mask);
        const __m128i firstSecond = _mm_packs_epi32(first, second), thirds = _mm_packs_epi32(third, third);
        const __m128i luma = _mm_or_si128(_mm_shuffle_epi8(firstSecond, lumaFromFirst),
                                          _mm_shuffle_epi8(thirds, lumaFromThird));
        const __m128i b =
            _mm_or_si128(_mm_shuffle_epi8(firstSecond, cbFromFirst), _mm_shuffle_epi8(thirds, cbFromThird));
        const __m128i r =
            _mm_or_si128(_mm_shuffle_epi8(firstSecond, crFromFirst), _mm_shuffle_epi8(thirds, crFromThird));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + 6 * g), luma);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + 3 * g), b);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + 3 * g), r);
    }
    return g;
}

CD_CLONES void UnpackV210Row(const uint8_t* row, pkU16* __restrict y, pkU16* __restrict cb,
                             pkU16* __restrict cr, int width) {
    const pkU32* __restrict in = reinterpret_cast<const pkU32*>(row);
    const int whole = width / 6;
    const int done = pkCurrentLevel() == pkLevelAvx2 ? UnpackV210GroupsAvx2(row, y, cb, cr, width) : 0;
    // Words: Cb0 Y0 Cr0 / Y1 Cb2 Y2 / Cr2 Y3 Cb4 / Y4 Cr4 Y5, ten bits each from the bottom.
    pkLoop<4>(whole - done, [&](int i) PK_LAMBDA {
        const int g = done + i;
        const uint32_t w0 = in[4 * g], w1 = in[4 * g + 1], w2 = in[4 * g + 2], w3 = in[4 * g + 3];
        pkU16* l = y + 6 * g;
        l[0] = uint16_t((w0 >> 10) & 0x3FF);
        l[1] = uint16_t(w1 & 0x3FF);
        l[2] = uint16_t((w1 >> 20) & 0x3FF);
        l[3] = uint16_t((w2 >> 10) & 0x3FF);
        l[4] = uint16_t(w3 & 0x3FF);
        l[5] = uint16_t((w3 >> 20) & 0x3FF);
        cb[3 * g] = uint16_t(w0 & 0x3FF);
        cb[3 * g + 1] = uint16_t((w1 >> 10) & 0x3FF);
        cb[3 * g + 2] = uint16_t((w2 >> 20) & 0x3FF);
        cr[3 * g] = uint16_t((w0 >> 20) & 0x3FF);
        cr[3 * g + 1] = uint16_t(w2 & 0x3FF);
        cr[3 * g + 2] = uint16_t((w3 >> 10) & 0x3FF);
    });
    // A last partial group: only the samples inside the row.
    const int x = whole * 6;
    if (x < width) {
        unsigned s[12];
        for (int w = 0; w < 4; ++w) {
            const uint32_t word = in[4 * whole + w];
            s[3 * w] = word & 0x3FF;
            s[3 * w + 1] = (word >> 10) & 0x3FF;
            s[3 * w + 2] = (word >> 20) & 0x3FF;
        }
        const unsigned luma[6] = {s[1], s[3], s[5], s[7], s[9], s[11]};
        const unsigned b[3] = {s[0], s[4], s[8]}, r[3] = {s[2], s[6], s[10]};
        for (int i = 0; i < 6 && x + i < width; ++i)
            y[x + i] = uint16_t(luma[i]);
        for (int i = 0; i < 3 && x + 2 * i < width; ++i) {
            cb[x / 2 + i] = uint16_t(b[i]);
            cr[x / 2 + i] = uint16_t(r[i]);
        }
    }
}

CD_CLONES void UnpackV410Row(const uint8_t* row, pkU16* __restrict y, pkU16* __restrict cb,
                             pkU16* __restrict cr, int width) {
    const pkU32* __restrict in = reinterpret_cast<const pkU32*>(row);
    pkLoop<8>(width, [&](int x) PK_LAMBDA {
        const uint32_t word = in[x];
        cb[x] = uint16_t((word >> 2) & 0x3FF);
        y[x] = uint16_t((word >> 12) & 0x3FF);
        cr[x] = uint16_t((word >> 22) & 0x3FF);
    });
}

void UnpackY416Row(const uint8_t* row, pkU16* __restrict y, pkU16* __restrict cb, pkU16* __restrict cr,
                   int width) {
    // Eight pixels a step: the four-word pixels transposed by two rounds of interleaving.
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m128i* in = reinterpret_cast<const __m128i*>(row + 8 * x);
        const __m128i p0 = _mm_loadu_si128(in), p1 = _mm_loadu_si128(in + 1), p2 = _mm_loadu_si128(in + 2),
                      p3 = _mm_loadu_si128(in + 3);
        const __m128i t0 = _mm_unpacklo_epi16(p0, p1), t1 = _mm_unpackhi_epi16(p0, p1);
        const __m128i t2 = _mm_unpacklo_epi16(p2, p3), t3 = _mm_unpackhi_epi16(p2, p3);
        const __m128i ay0 = _mm_unpacklo_epi16(t0, t1), br0 = _mm_unpackhi_epi16(t0, t1);
        const __m128i ay1 = _mm_unpacklo_epi16(t2, t3), br1 = _mm_unpackhi_epi16(t2, t3);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + x), _mm_unpackhi_epi64(ay0, ay1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cb + x), _mm_unpacklo_epi64(br0, br1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cr + x), _mm_unpackhi_epi64(br0, br1));
    }
    const pkU16* in = reinterpret_cast<const pkU16*>(row);
    for (; x < width; ++x) {
        y[x] = in[4 * x + 1];
        cb[x] = in[4 * x + 2];
        cr[x] = in[4 * x + 3];
    }
}

} // namespace

// Packs planar 16-bit words (a frame of PlanarFormat) into the buffer's rows.
void Pack(const AVFrame* planar, uint32_t pixelFormat, uint8_t* rows, int bytesPerRow, int width,
          int height) {
    for (int y = 0; y < height; ++y) {
        uint8_t* row = rows + static_cast<std::ptrdiff_t>(y) * bytesPerRow;
        const pkU16 *luma = Words(planar, 0, y), *cb = Words(planar, 1, y), *cr = Words(planar, 2, y);
        if (pixelFormat == pxFormatV210) {
            PackV210Row(luma, cb, cr, row, width);
            // The rest of a line of 48 pixels: zeros, not what the memory held before.
            const int written = (width + 5) / 6 * 16;
            const int line = std::min((width + 47) / 48 * 128, bytesPerRow);
            if (line > written) std::memset(row + written, 0, size_t(line - written));
        } else if (pixelFormat == pxFormatV410) {
            PackV410Row(luma, cb, cr, row, width);
        } else {
            PackY416Row(luma, cb, cr, row, width);
        }
    }
}

// The inverse: the buffer's rows into planar 16-bit words.
void Unpack(const uint8_t* rows, int bytesPerRow, uint32_t pixelFormat, AVFrame* planar, int width,
            int height) {
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = rows + static_cast<std::ptrdiff_t>(y) * bytesPerRow;
        pkU16 *luma = Words(planar, 0, y), *cb = Words(planar, 1, y), *cr = Words(planar, 2, y);
        if (pixelFormat == pxFormatV210)
            UnpackV210Row(row, luma, cb, cr, width);
        else if (pixelFormat == pxFormatV410)
            UnpackV410Row(row, luma, cb, cr, width);
        else
            UnpackY416Row(row, luma, cb, cr, width);
    }
}

Converter::~Converter() {
    sws_freeContext(context);
    sws_freeContext(column);
    av_frame_free(&scratch);
    delete planar;
}

bool Converter::Convert(const uint8_t* const source[4], const int sourceStrides[4], AVPixelFormat from,
                        uint8_t* const target[4], const int targetStrides[4], AVPixelFormat to, int width,
                        int height) {
    // Our own rows for planar YCbCr to '2vuy' and to 4:2:2 10-bit planes (v210's), with swscale's bytes.
    PlanarLayout layout;
    // 4:2:2 8-bit to '2vuy' too: swscale's own copy is a plain interleave, which ours is, but at
    // an odd width it reads past the luma row, leaves the last pixel unwritten or writes past
    // the row; ours ends the row with the last luma sample twice, as the other sources' rows do.
    const bool own = (to == AV_PIX_FMT_UYVY422 || (to == AV_PIX_FMT_YUV422P10LE && from != to)) &&
                     Layout(from, layout) && width > 0 && height > 0 && target[0] != nullptr &&
                     (to == AV_PIX_FMT_UYVY422 || (target[1] != nullptr && target[2] != nullptr));
    if (own) {
        if (planar == nullptr || planar->from != from || planar->to != to || planar->width != width ||
            planar->height != height) {
            delete planar;
            planar = nullptr;
            planar = new Planar(from, to, layout, width, height);
        }
        if (planar->Usable()) {
            planar->Convert(source, sourceStrides, target, targetStrides);
            return true;
        }
    }
    // 4:2:2 8-bit to 'yuvs' is a plain interleave as well, on our own rows for the same reason
    // (swscale's copy writes up to 32 bytes past a row and leaves the last pixel of some odd
    // widths unwritten).
    if (from == AV_PIX_FMT_YUV422P && to == AV_PIX_FMT_YUYV422 && width > 0 && height > 0 &&
        source[0] != nullptr && source[1] != nullptr && source[2] != nullptr && target[0] != nullptr) {
        for (int y = 0; y < height; ++y) {
            auto in = [&](int p) { return source[p] + static_cast<std::ptrdiff_t>(y) * sourceStrides[p]; };
            InterleaveYuyv(in(0), in(1), in(2), target[0] + static_cast<std::ptrdiff_t>(y) * targetStrides[0],
                           width);
        }
        return true;
    }
    if (from == AV_PIX_FMT_UYVY422 && to == AV_PIX_FMT_YUV422P10LE && width > 0 && height > 0 &&
        source[0] != nullptr && target[0] != nullptr && target[1] != nullptr && target[2] != nullptr) {
        for (int y = 0; y < height; ++y) {
            auto row = [&](int p) {
                return reinterpret_cast<pkU16*>(target[p] +
                                                static_cast<std::ptrdiff_t>(y) * targetStrides[p]);
            };
            SplitUyvyTo10(source[0] + static_cast<std::ptrdiff_t>(y) * sourceStrides[0], row(0), row(1),
                          row(2), width);
        }
        return true;
    }
    // swscale asserts on a format it does not know.
    if (sws_isSupportedInput(from) <= 0 || sws_isSupportedOutput(to) <= 0 || width <= 0 || height <= 0)
        return false;
    const int planes = av_pix_fmt_count_planes(to);
    for (int p = 0; p < planes; ++p)
        if (target[p] == nullptr || (from == to && source[p] == nullptr)) return false;
    uint8_t* rows[4] = {target[0], target[1], target[2], target[3]};
    int strides[4] = {targetStrides[0], targetStrides[1], targetStrides[2], targetStrides[3]};
    if (from == to) {
        const uint8_t* in[4] = {source[0], source[1], source[2], source[3]};
        av_image_copy(rows, strides, in, sourceStrides, to, width, height);
        return true;
    }
    // swscale's vector loops run past the ends of rows (by up to a vector, or a byte past a row of
    // 32-bit pixels made from 24-bit ones): inside the picture the next row or the row's padding
    // takes that, past its last row nothing may. The last rows go into a picture of our own, laid
    // out as libavutil lays out its own, and from there into the caller's rows: for packed rows
    // written top down only the last few (swscale takes the source in two slices, in order, and
    // answers how many rows each gave), other pictures whole.
    if (scratch == nullptr || scratch->format != to || scratch->width != width || scratch->height != height) {
        av_frame_free(&scratch);
        scratch = av_frame_alloc();
        if (scratch == nullptr) return false;
        scratch->format = to;
        scratch->width = width;
        scratch->height = height;
        if (av_frame_get_buffer(scratch, 0) < 0) {
            av_frame_free(&scratch);
            return false;
        }
    }
    context = sws_getCachedContext(context, width, height, from, width, height, to, SWS_BICUBIC, nullptr,
                                   nullptr, nullptr);
    if (context == nullptr) return false;
    constexpr int kLastRows = 16;
    const AVPixFmtDescriptor* in = av_pix_fmt_desc_get(from);
    // The second slice begins on a whole chroma row and a pair of rows, which some loops take at once.
    const int step = std::max(2, 1 << in->log2_chroma_h);
    const int split = planes == 1 && strides[0] > 0 ? std::max(0, (height - kLastRows) / step * step) : 0;
    int done = 0;
    if (split > 0 && (done = sws_scale(context, source, sourceStrides, 0, split, rows, strides)) < 0)
        return false;
    const uint8_t* rest[4] = {source[0], source[1], source[2], source[3]};
    for (int p = 0; p < av_pix_fmt_count_planes(from); ++p) {
        const int shift = p == 1 || p == 2 ? in->log2_chroma_h : 0;
        if (rest[p] != nullptr) rest[p] += static_cast<std::ptrdiff_t>(split >> shift) * sourceStrides[p];
    }
    const int made =
        sws_scale(context, rest, sourceStrides, split, height - split, scratch->data, scratch->linesize);
    if (made < 0 || done + made != height) return false;
    if (done == 0) {
        const uint8_t* picture[4] = {scratch->data[0], scratch->data[1], scratch->data[2], scratch->data[3]};
        av_image_copy(rows, strides, picture, scratch->linesize, to, width, height);
    } else {
        av_image_copy_plane(rows[0] + static_cast<std::ptrdiff_t>(done) * strides[0], strides[0],
                            scratch->data[0] + static_cast<std::ptrdiff_t>(done) * scratch->linesize[0],
                            scratch->linesize[0], av_image_get_linesize(to, width, 0), height - done);
    }
    // swscale's own rows from 8-bit planar 4:2:0 and 4:2:2 to alpha-first 32-bit and to 48-bit RGB
    // take the pixels in pairs and leave the last of an odd width unwritten (at even heights, which
    // alone take those rows): that pixel is the first of a picture two pixels wide, the last
    // column twice over its own chroma, through the same rows.
    const bool pairs = from == AV_PIX_FMT_YUV420P || from == AV_PIX_FMT_YUVJ420P ||
                       from == AV_PIX_FMT_YUV422P || from == AV_PIX_FMT_YUVJ422P ||
                       from == AV_PIX_FMT_YUVA420P;
    if (pairs && (to == AV_PIX_FMT_ARGB || to == AV_PIX_FMT_ABGR || to == AV_PIX_FMT_RGB48LE) &&
        width % 2 != 0 && height % 2 == 0) {
        column = sws_getCachedContext(column, 2, height, from, 2, height, to, SWS_BICUBIC, nullptr, nullptr,
                                      nullptr);
        if (column == nullptr) return false;
        const int chroma = height >> in->log2_chroma_h;
        // Room past the last row for swscale's vector loops, which read and write past rows.
        constexpr size_t kSlack = 64;
        std::vector<uint8_t> luma(2 * size_t(height) + kSlack), cb(size_t(chroma) + kSlack),
            cr(size_t(chroma) + kSlack), alpha(from == AV_PIX_FMT_YUVA420P ? 2 * size_t(height) + kSlack : 0);
        auto at = [&](int p, int y, int x) {
            return source[p][static_cast<std::ptrdiff_t>(y) * sourceStrides[p] + x];
        };
        for (int y = 0; y < height; ++y) {
            luma[2 * size_t(y)] = luma[2 * size_t(y) + 1] = at(0, y, width - 1);
            if (!alpha.empty()) alpha[2 * size_t(y)] = alpha[2 * size_t(y) + 1] = at(3, y, width - 1);
        }
        for (int y = 0; y < chroma; ++y) {
            cb[size_t(y)] = at(1, y, width / 2);
            cr[size_t(y)] = at(2, y, width / 2);
        }
        const int bytes = av_get_padded_bits_per_pixel(av_pix_fmt_desc_get(to)) / 8;
        std::vector<uint8_t> made(2 * size_t(bytes) * size_t(height) + kSlack);
        const uint8_t* pair[4] = {luma.data(), cb.data(), cr.data(), alpha.empty() ? nullptr : alpha.data()};
        const int pairStrides[4] = {2, 1, 1, alpha.empty() ? 0 : 2};
        uint8_t* const out[4] = {made.data(), nullptr, nullptr, nullptr};
        const int outStrides[4] = {2 * bytes, 0, 0, 0};
        if (sws_scale(column, pair, pairStrides, 0, height, out, outStrides) != height) return false;
        for (int y = 0; y < height; ++y)
            std::memcpy(rows[0] + static_cast<std::ptrdiff_t>(y) * strides[0] +
                            static_cast<std::ptrdiff_t>(width - 1) * bytes,
                        made.data() + size_t(y) * 2 * size_t(bytes), size_t(bytes));
    }
    // swscale's packed 4:2:2 to 4:2:0 takes rows in pairs, averaging their chroma, and leaves the
    // chroma row of an odd height's last row unwritten: that row paired with itself, its own.
    if ((from == AV_PIX_FMT_UYVY422 || from == AV_PIX_FMT_YUYV422) && to == AV_PIX_FMT_YUV420P &&
        height % 2 != 0) {
        const uint8_t* last = source[0] + static_cast<std::ptrdiff_t>(height - 1) * sourceStrides[0];
        const int cb = from == AV_PIX_FMT_UYVY422 ? 0 : 1;
        uint8_t* u = rows[1] + static_cast<std::ptrdiff_t>(height / 2) * strides[1];
        uint8_t* v = rows[2] + static_cast<std::ptrdiff_t>(height / 2) * strides[2];
        for (int i = 0; i < (width + 1) / 2; ++i) {
            u[i] = last[4 * i + cb];
            v[i] = last[4 * i + cb + 2];
        }
    }
    return true;
}

} // namespace cdPixels
