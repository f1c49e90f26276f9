#include "ipp/ipDVSparse.h"

#include "ipp/pkCpu.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

// The kernels must give the same doubles as the full transforms: no product is
// fused into a sum, whatever the target.
#pragma GCC optimize("fp-contract=off")
// The row vectors are passed only between inlined helpers of this file.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace Orvelle::ipp {

namespace {

// A sum that starts at +0 is unchanged by adding ±0, so leaving out the products
// of coefficient rows that are zero throughout gives the same doubles as the
// full sums, term order kept.
struct SparseTables {
    double c8[8][8];
    double c4[4][4];
    SparseTables() {
        const double pi = std::acos(-1.0);
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 8; ++x)
                c8[u][x] = (u == 0 ? std::sqrt(0.5) : 1.0) * 0.5 * std::cos(pi * u * (2 * x + 1) / 16.0);
        for (int v = 0; v < 4; ++v)
            for (int z = 0; z < 4; ++z)
                c4[v][z] =
                    (v == 0 ? std::sqrt(0.5) : 1.0) * std::sqrt(0.5) * std::cos(pi * v * (2 * z + 1) / 8.0);
    }
};

const SparseTables& Tables() {
    static const SparseTables tables;
    return tables;
}

// The horizontal pass: rows[v] for every coefficient row; a bit per row that is not zero.
[[gnu::always_inline]] inline unsigned RowPass(const short* in, double rows[64]) {
    const SparseTables& t = Tables();
    unsigned live = 0;
    for (int v = 0; v < 8; ++v) {
        const short* row = in + 8 * v;
        int any = 0;
        for (int u = 0; u < 8; ++u)
            any |= row[u];
        if (any == 0) {
            for (int x = 0; x < 8; ++x)
                rows[8 * v + x] = 0.0;
            continue;
        }
        live |= 1u << v;
        double sum[8] = {};
        for (int u = 0; u < 8; ++u) {
            const double coefficient = row[u];
            for (int x = 0; x < 8; ++x)
                sum[x] += t.c8[u][x] * coefficient;
        }
        for (int x = 0; x < 8; ++x)
            rows[8 * v + x] = sum[x];
    }
    return live;
}

[[gnu::always_inline]] inline void Inverse8x8(const short* in, double out[64]) {
    const SparseTables& t = Tables();
    double rows[64];
    const unsigned live = RowPass(in, rows);
    // Row by row of frequencies into all outputs: each output still sums its
    // terms in frequency order.
    for (int i = 0; i < 64; ++i)
        out[i] = 0.0;
    for (int v = 0; v < 8; ++v) {
        if (!(live >> v & 1)) continue;
        const double* row = rows + 8 * v;
        for (int y = 0; y < 8; ++y) {
            const double weight = t.c8[v][y];
            for (int x = 0; x < 8; ++x)
                out[y * 8 + x] += weight * row[x];
        }
    }
}

// Round to nearest even as nearbyint does in the default rounding mode: adding
// 1.5 × 2^52 leaves no fraction bits, for any magnitude below 2^51 (the
// transforms' results stay far below 2^24).
[[gnu::always_inline]] inline double Nearest(double value) {
    constexpr double shifter = 6755399441055744.0;
    return (value + shifter) - shifter;
}

[[gnu::always_inline]] inline short Saturate16(double value) {
    const double rounded = Nearest(value);
    if (rounded > 32767.0) return 32767;
    if (rounded < -32768.0) return -32768;
    return static_cast<short>(rounded);
}

// cos(k π / 16) / 2 with c(0) = √½ / 2, as the fast transform takes them.
struct FloatCosines {
    float c[8];
    FloatCosines() {
        const double pi = std::acos(-1.0);
        for (int k = 0; k < 8; ++k)
            c[k] = float((k == 0 ? std::sqrt(0.5) : std::cos(k * pi / 16.0)) * 0.5);
    }
};

const float* Cosines() {
    static const FloatCosines cosines;
    return cosines.c;
}

// A row of eight doubles side by side, as two vectors of four: each lane's
// arithmetic is the scalar arithmetic, so the sums below give the doubles the
// loops above give, bit for bit, whatever registers hold the row.
typedef double Double4 __attribute__((vector_size(32)));
typedef int Levels4 __attribute__((vector_size(16)));

struct PairRow {
    Double4 low, high;
};

[[gnu::always_inline]] inline PairRow operator+(PairRow a, PairRow b) {
    return {a.low + b.low, a.high + b.high};
}
[[gnu::always_inline]] inline PairRow operator-(PairRow a, PairRow b) {
    return {a.low - b.low, a.high - b.high};
}
[[gnu::always_inline]] inline PairRow operator*(double a, PairRow b) {
    return {a * b.low, a * b.high};
}
[[gnu::always_inline]] inline PairRow operator*(PairRow a, double b) {
    return {a.low * b, a.high * b};
}
[[gnu::always_inline]] inline PairRow& operator+=(PairRow& a, PairRow b) {
    a = a + b;
    return a;
}

// Rows read straight from doubles in memory (a copy through the stack would
// stall on its narrower stores).
typedef double Double4InMemory __attribute__((vector_size(32), aligned(8), may_alias));

template <typename Row> Row LoadRow(const double* values);
template <> [[gnu::always_inline]] inline PairRow LoadRow<PairRow>(const double* values) {
    return {*reinterpret_cast<const Double4InMemory*>(values),
            *reinterpret_cast<const Double4InMemory*>(values + 4)};
}

// A row as one vector of eight, for processors with 512-bit registers.
typedef double Double8 __attribute__((vector_size(64)));
typedef double Double8InMemory __attribute__((vector_size(64), aligned(8), may_alias));
typedef long long Long8 __attribute__((vector_size(64)));
typedef int Levels8 __attribute__((vector_size(32)));

template <> [[gnu::always_inline]] inline Double8 LoadRow<Double8>(const double* values) {
    return *reinterpret_cast<const Double8InMemory*>(values);
}

struct VectorTables {
    alignas(64) double c8[8][8];
    double c4[4][4];
    VectorTables() {
        const SparseTables& t = Tables();
        std::memcpy(c8, t.c8, sizeof c8);
        std::memcpy(c4, t.c4, sizeof c4);
    }
};

const VectorTables& Vectors() {
    static const VectorTables tables;
    return tables;
}

// RowPass with each row's sums kept in a vector, term order kept, so the sums
// are the same doubles. Rows that are zero throughout are left unset; the bits
// returned tell which rows were set.
template <typename Row> [[gnu::always_inline]] inline unsigned RowPassVectors(const short* in, Row rows[8]) {
    const VectorTables& t = Vectors();
    unsigned live = 0;
    for (int v = 0; v < 8; ++v) {
        const short* row = in + 8 * v;
        uint64_t first, second;
        std::memcpy(&first, row, 8);
        std::memcpy(&second, row + 4, 8);
        if ((first | second) == 0) continue;
        live |= 1u << v;
        Row sum = {};
        for (int u = 0; u < 8; ++u)
            sum += LoadRow<Row>(t.c8[u]) * double(row[u]);
        rows[v] = sum;
    }
    return live;
}

typedef long long Long4 __attribute__((vector_size(32)));

// Nearest as above, then the level shift and the clip to 0..255, four at a time.
// value + 1.5 × 2^52 is 1.5 × 2^52 + n for the nearest integer n, so n is the low
// half of its bits (|n| stays far below 2^31); the shift and the clip are then
// the same on integers as on the doubles.
template <typename Vector, typename Levels, typename Bits = Long4>
[[gnu::always_inline]] inline Levels Clip(Vector value) {
    constexpr double shifter = 6755399441055744.0;
    const Bits bits = reinterpret_cast<Bits>(value + shifter);
    Levels level = __builtin_convertvector(bits, Levels) + 128;
    const Levels zero = {};
    const Levels top = zero + 255;
    level = level < zero ? zero : level;
    level = level > top ? top : level;
    return level;
}

// A row of levels into 8 ints.
[[gnu::always_inline]] inline void Levels(PairRow value, int* out) {
    const Levels4 low = Clip<Double4, Levels4>(value.low), high = Clip<Double4, Levels4>(value.high);
    std::memcpy(out, &low, sizeof low);
    std::memcpy(out + 4, &high, sizeof high);
}

[[gnu::always_inline]] inline void Levels(Double8 value, int* out) {
    const Levels8 levels = Clip<Double8, Levels8, Long8>(value);
    std::memcpy(out, &levels, sizeof levels);
}

// Eight lines of eight levels as bytes, rows stride bytes apart.
[[gnu::always_inline]] inline void StoreLines(const int words[64], unsigned char* target, int stride) {
    unsigned char bytes[64];
    for (int i = 0; i < 64; ++i)
        bytes[i] = static_cast<unsigned char>(words[i]);
    for (int y = 0; y < 8; ++y)
        std::memcpy(target + y * stride, bytes + 8 * y, 8);
}

template <typename Row>
[[gnu::always_inline]] inline void Sparse8x8ToBytes(const short* coefficients, unsigned char* target,
                                                    int stride) {
    const VectorTables& t = Vectors();
    Row rows[8];
    const unsigned live = RowPassVectors(coefficients, rows);
    // Each output sums the live rows in frequency order, as Inverse8x8 does; the
    // rows are taken one after another so that the eight sums are independent.
    Row out[8] = {};
    for (unsigned bits = live; bits != 0; bits &= bits - 1) {
        const int v = __builtin_ctz(bits);
        const Row row = rows[v];
        for (int y = 0; y < 8; ++y)
            out[y] += t.c8[v][y] * row;
    }
    int levels[64];
    for (int y = 0; y < 8; ++y)
        Levels(out[y], levels + 8 * y);
    StoreLines(levels, target, stride);
}

template <typename Row>
[[gnu::always_inline]] inline void Sparse2x4x8ToBytes(const short* coefficients, unsigned char* target,
                                                      int stride) {
    const VectorTables& t = Vectors();
    const double butterfly = std::sqrt(0.5);
    Row rows[8];
    const unsigned live = RowPassVectors(coefficients, rows);
    int levels[64];
    for (int z = 0; z < 4; ++z) {
        Row sum = {}, difference = {};
        for (int v = 0; v < 4; ++v) {
            const double weight = t.c4[v][z];
            if (live >> v & 1) sum += weight * rows[v];
            if (live >> (v + 4) & 1) difference += weight * rows[v + 4];
        }
        // Saturating to 16 bits before the clip to 0..255 changes nothing.
        Levels(butterfly * (sum + difference), levels + 16 * z);
        Levels(butterfly * (sum - difference), levels + 16 * z + 8);
    }
    StoreLines(levels, target, stride);
}

} // namespace

namespace {

typedef float Float8 __attribute__((vector_size(32)));
typedef short Short8 __attribute__((vector_size(16)));
typedef int Int8 __attribute__((vector_size(32)));

// Eight 8-point inverse transforms side by side: lane l of in[k] is input k of
// transform l, lane l of out[n] its output n. Each lane's arithmetic is the fast
// transform's (ipDCT8x8InvFastLSClip_16s8u_C1R), term for term.
template <class V> [[gnu::always_inline]] inline void LanesOf(const V in[8], V out[8], const float* cosines) {
    const float c0 = cosines[0], c1 = cosines[1], c2 = cosines[2], c3 = cosines[3];
    const float c5 = cosines[5], c6 = cosines[6], c7 = cosines[7];
    const V x0 = in[0], x1 = in[1], x2 = in[2], x3 = in[3];
    const V x4 = in[4], x5 = in[5], x6 = in[6], x7 = in[7];
    const V a = c0 * (x0 + x4), b = c0 * (x0 - x4);
    const V d = c2 * x2 + c6 * x6, e = c6 * x2 - c2 * x6;
    const V e0 = a + d, e3 = a - d, e1 = b + e, e2 = b - e;
    const V o0 = c1 * x1 + c3 * x3 + c5 * x5 + c7 * x7;
    const V o1 = c3 * x1 - c7 * x3 - c1 * x5 - c5 * x7;
    const V o2 = c5 * x1 - c1 * x3 + c7 * x5 + c3 * x7;
    const V o3 = c7 * x1 - c5 * x3 + c3 * x5 - c1 * x7;
    out[0] = e0 + o0;
    out[7] = e0 - o0;
    out[1] = e1 + o1;
    out[6] = e1 - o1;
    out[2] = e2 + o2;
    out[5] = e2 - o2;
    out[3] = e3 + o3;
    out[4] = e3 - o3;
}

[[gnu::always_inline]] inline void LanesVectors(const Float8 in[8], Float8 out[8], const float* cosines) {
    LanesOf(in, out, cosines);
}

// out[j][i] = in[i][j].
[[gnu::always_inline]] inline void Transpose(const Float8 in[8], Float8 out[8]) {
    Float8 t[8], u[8];
    for (int i = 0; i < 8; i += 2) {
        t[i] = __builtin_shufflevector(in[i], in[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[i + 1] = __builtin_shufflevector(in[i], in[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (int i = 0; i < 8; i += 4) {
        u[i] = __builtin_shufflevector(t[i], t[i + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        u[i + 1] = __builtin_shufflevector(t[i], t[i + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        u[i + 2] = __builtin_shufflevector(t[i + 1], t[i + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        u[i + 3] = __builtin_shufflevector(t[i + 1], t[i + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (int i = 0; i < 4; ++i) {
        out[i] = __builtin_shufflevector(u[i], u[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        out[i + 4] = __builtin_shufflevector(u[i], u[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

} // namespace

namespace {

// The fast transform of rows of coefficients already as floats, into bytes.
[[gnu::always_inline]] inline void FastLanesToBytes(Float8 rows[8], unsigned char* target, int stride) {
    const float* c = Cosines();
    Float8 columns[8], transposed[8], out[8];
    Transpose(rows, columns);
    LanesVectors(columns, transposed, c);
    Transpose(transposed, rows);
    LanesVectors(rows, out, c);
    // Clamped first, converted after: whole vectors, then one 8-byte row at a time.
    const Float8 zero = {};
    const Float8 top = zero + 255.0f;
    int levels[64];
    for (int y = 0; y < 8; ++y) {
        Float8 value = out[y] + 128.5f;
        value = value < zero ? zero : value;
        value = value > top ? top : value;
        const Int8 whole = __builtin_convertvector(value, Int8);
        std::memcpy(levels + 8 * y, &whole, sizeof whole);
    }
    unsigned char bytes[64];
    for (int i = 0; i < 64; ++i)
        bytes[i] = static_cast<unsigned char>(levels[i]);
    for (int y = 0; y < 8; ++y)
        std::memcpy(target + y * stride, bytes + 8 * y, 8);
}

typedef unsigned short Weights8 __attribute__((vector_size(16)));

} // namespace

// Eight lanes fill one AVX register; the lanes' arithmetic is the same either way
// (no fused multiply-add is allowed into either version). The first pass takes
// the rows as lanes, so the block goes through it transposed and back.
[[gnu::target_clones("avx2", "default")]] void
ipDCT8x8InvFastLanesLSClip_16s8u_C1R(const short* coefficients, unsigned char* target, int stride) {
    Float8 rows[8];
    for (int v = 0; v < 8; ++v) {
        Short8 row;
        std::memcpy(&row, coefficients + 8 * v, sizeof row);
        rows[v] = __builtin_convertvector(row, Float8);
    }
    FastLanesToBytes(rows, target, stride);
}

// The dequantised words are made as ipDequantizeDV100_16s_C1I makes them, 16-bit
// wrap-around included, and go to the transform without being stored.
[[gnu::target_clones("avx2", "default")]] void ipDequantizeDCT8x8InvFastLanesDV100LSClip_16s8u_C1R(
    const short* block, int step, const uint16_t* rasterWeights, unsigned char* target, int stride) {
    Float8 rows[8];
    for (int v = 0; v < 8; ++v) {
        Short8 row;
        Weights8 weights;
        std::memcpy(&row, block + 8 * v, sizeof row);
        std::memcpy(&weights, rasterWeights + 8 * v, sizeof weights);
        const Int8 products =
            __builtin_convertvector(row, Int8) * step * __builtin_convertvector(weights, Int8);
        // The low 16 bits as a signed word, left in 32-bit lanes.
        Int8 words = (((products + 16) >> 5) << 16) >> 16;
        if (v == 0) words[0] = static_cast<short>(block[0] * 4);
        rows[v] = __builtin_convertvector(words, Float8);
    }
    FastLanesToBytes(rows, target, stride);
}

namespace {

// Two blocks side by side in 16 lanes, for processors with 512-bit registers:
// lanes 0-7 are the first block's, 8-15 the second's, and each lane's arithmetic
// is the eight-lane transform's, term for term, so the bytes are the same.
typedef float Floats16 __attribute__((vector_size(64)));
typedef short Shorts16 __attribute__((vector_size(32)));
typedef int Ints16 __attribute__((vector_size(64)));
typedef unsigned short Weights16 __attribute__((vector_size(32)));
typedef unsigned char Bytes16 __attribute__((vector_size(16)));

[[gnu::target("avx512f"), gnu::always_inline]] inline void
LanesVectors16(const Floats16 in[8], Floats16 out[8], const float* cosines) {
    LanesOf(in, out, cosines);
}

// Transpose of each half: the eight-lane shuffles with each half's lanes.
[[gnu::target("avx512f"), gnu::always_inline]] inline void Transpose16(const Floats16 in[8],
                                                                       Floats16 out[8]) {
    Floats16 t[8], u[8];
    for (int i = 0; i < 8; i += 2) {
        t[i] = __builtin_shufflevector(in[i], in[i + 1], 0, 16, 1, 17, 4, 20, 5, 21, 8, 24, 9, 25, 12, 28, 13,
                                       29);
        t[i + 1] = __builtin_shufflevector(in[i], in[i + 1], 2, 18, 3, 19, 6, 22, 7, 23, 10, 26, 11, 27, 14,
                                           30, 15, 31);
    }
    for (int i = 0; i < 8; i += 4) {
        u[i] =
            __builtin_shufflevector(t[i], t[i + 2], 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12, 13, 28, 29);
        u[i + 1] = __builtin_shufflevector(t[i], t[i + 2], 2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27, 14, 15,
                                           30, 31);
        u[i + 2] = __builtin_shufflevector(t[i + 1], t[i + 3], 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12,
                                           13, 28, 29);
        u[i + 3] = __builtin_shufflevector(t[i + 1], t[i + 3], 2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27, 14,
                                           15, 30, 31);
    }
    for (int i = 0; i < 4; ++i) {
        out[i] =
            __builtin_shufflevector(u[i], u[i + 4], 0, 1, 2, 3, 16, 17, 18, 19, 8, 9, 10, 11, 24, 25, 26, 27);
        out[i + 4] = __builtin_shufflevector(u[i], u[i + 4], 4, 5, 6, 7, 20, 21, 22, 23, 12, 13, 14, 15, 28,
                                             29, 30, 31);
    }
}

[[gnu::target("avx512f")]] void DequantizeDCTPairWide(const short* const blocks[2], const int steps[2],
                                                      const uint16_t* const rasterWeights[2],
                                                      unsigned char* const targets[2], const int strides[2]) {
    Floats16 rows[8];
    const Ints16 step = {steps[0], steps[0], steps[0], steps[0], steps[0], steps[0], steps[0], steps[0],
                         steps[1], steps[1], steps[1], steps[1], steps[1], steps[1], steps[1], steps[1]};
    const Ints16 dcLanes = {-1, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0};
    const Ints16 dc = {static_cast<short>(blocks[0][0] * 4), 0, 0, 0, 0, 0, 0, 0,
                       static_cast<short>(blocks[1][0] * 4), 0, 0, 0, 0, 0, 0, 0};
    // Row v of both blocks in one register, without a round trip through memory.
    const auto both = [](const void* first, const void* second) __attribute__((target("avx512f"))) {
        return _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(first))),
            _mm_loadu_si128(static_cast<const __m128i*>(second)), 1);
    };
    for (int v = 0; v < 8; ++v) {
        const Shorts16 row = reinterpret_cast<Shorts16>(both(blocks[0] + 8 * v, blocks[1] + 8 * v));
        const Weights16 weights =
            reinterpret_cast<Weights16>(both(rasterWeights[0] + 8 * v, rasterWeights[1] + 8 * v));
        const Ints16 products =
            __builtin_convertvector(row, Ints16) * step * __builtin_convertvector(weights, Ints16);
        // As the eight-lane version: the low 16 bits as a signed word, the DC times 4.
        Ints16 words = (((products + 16) >> 5) << 16) >> 16;
        if (v == 0) words = (words & ~dcLanes) | (dc & dcLanes);
        rows[v] = __builtin_convertvector(words, Floats16);
    }
    const float* c = Cosines();
    Floats16 columns[8], transposed[8], out[8];
    Transpose16(rows, columns);
    LanesVectors16(columns, transposed, c);
    Transpose16(transposed, rows);
    LanesVectors16(rows, out, c);
    // Clamped first, converted after, as the eight-lane version does.
    const Floats16 none = {};
    const Floats16 top = none + 255.0f;
    for (int y = 0; y < 8; ++y) {
        Floats16 value = out[y] + 128.5f;
        value = value < none ? none : value;
        value = value > top ? top : value;
        const __m128i bytes = reinterpret_cast<__m128i>(
            __builtin_convertvector(__builtin_convertvector(value, Ints16), Bytes16));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(targets[0] + y * strides[0]), bytes);
        _mm_storeh_pd(reinterpret_cast<double*>(targets[1] + y * strides[1]), _mm_castsi128_pd(bytes));
    }
}

bool Wide();

} // namespace

void ipDequantizeDCT8x8InvFastLanesDV100LSClipPair_16s8u_C1R(const short* const blocks[2], const int steps[2],
                                                             const uint16_t* const rasterWeights[2],
                                                             unsigned char* const targets[2],
                                                             const int strides[2]) {
    if (Wide()) {
        DequantizeDCTPairWide(blocks, steps, rasterWeights, targets, strides);
        return;
    }
    for (int i = 0; i < 2; ++i)
        ipDequantizeDCT8x8InvFastLanesDV100LSClip_16s8u_C1R(blocks[i], steps[i], rasterWeights[i], targets[i],
                                                            strides[i]);
}

[[gnu::target_clones("avx2", "default")]] void ipDCT8x8InvSparse_16s_C1(const short* coefficients,
                                                                        short* target) {
    double out[64];
    Inverse8x8(coefficients, out);
    for (int i = 0; i < 64; ++i)
        target[i] = Saturate16(out[i]);
}

namespace {

[[gnu::target_clones("avx2", "default")]] void Sparse8x8Pairs(const short* coefficients,
                                                              unsigned char* target, int stride) {
    Sparse8x8ToBytes<PairRow>(coefficients, target, stride);
}

[[gnu::target_clones("avx2", "default")]] void Sparse2x4x8Pairs(const short* coefficients,
                                                                unsigned char* target, int stride) {
    Sparse2x4x8ToBytes<PairRow>(coefficients, target, stride);
}

// Sparse8x8ToBytes with a whole row to a register, all of them and the eight
// sums kept in registers: the same products and sums in the same order.
[[gnu::target("avx512f")]] void Sparse8x8Wide(const short* coefficients, unsigned char* target, int stride) {
    const VectorTables& t = Vectors();
    __m512d rows[8];
    unsigned live = 0;
    for (int v = 0; v < 8; ++v) {
        const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + 8 * v));
        if (_mm_testz_si128(row, row)) continue;
        live |= 1u << v;
        alignas(64) double values[8];
        _mm512_store_pd(values, _mm512_maskz_cvtepi32_pd(0xFF, _mm256_cvtepi16_epi32(row)));
        __m512d sum = _mm512_setzero_pd();
        for (int u = 0; u < 8; ++u)
            sum = _mm512_add_pd(sum, _mm512_mul_pd(_mm512_load_pd(t.c8[u]), _mm512_set1_pd(values[u])));
        rows[v] = sum;
    }
    __m512d out0 = _mm512_setzero_pd(), out1 = out0, out2 = out0, out3 = out0, out4 = out0, out5 = out0,
            out6 = out0, out7 = out0;
    for (unsigned bits = live; bits != 0; bits &= bits - 1) {
        const int v = __builtin_ctz(bits);
        const __m512d row = rows[v];
        const double* weights = t.c8[v];
        out0 = _mm512_add_pd(out0, _mm512_mul_pd(_mm512_set1_pd(weights[0]), row));
        out1 = _mm512_add_pd(out1, _mm512_mul_pd(_mm512_set1_pd(weights[1]), row));
        out2 = _mm512_add_pd(out2, _mm512_mul_pd(_mm512_set1_pd(weights[2]), row));
        out3 = _mm512_add_pd(out3, _mm512_mul_pd(_mm512_set1_pd(weights[3]), row));
        out4 = _mm512_add_pd(out4, _mm512_mul_pd(_mm512_set1_pd(weights[4]), row));
        out5 = _mm512_add_pd(out5, _mm512_mul_pd(_mm512_set1_pd(weights[5]), row));
        out6 = _mm512_add_pd(out6, _mm512_mul_pd(_mm512_set1_pd(weights[6]), row));
        out7 = _mm512_add_pd(out7, _mm512_mul_pd(_mm512_set1_pd(weights[7]), row));
    }
    // Clip's steps on 64-bit lanes: value + 1.5 × 2^52 has the bits of
    // 1.5 × 2^52 plus the nearest integer n, so taking those bits away less 128
    // leaves n + 128 exactly, which is clipped to 0..255 (at the bottom by a
    // maximum, at the top by the saturating narrowing to bytes).
    const __m512d shifter = _mm512_set1_pd(6755399441055744.0);
    const __m512i offset = _mm512_set1_epi64(0x4338000000000000LL - 128), zero = _mm512_setzero_si512();
    // (The masked forms with every lane set: the plain ones read undefined registers.)
    const auto line = [&](__m512d value, unsigned char* to) {
        const __m512i level = _mm512_sub_epi64(_mm512_castpd_si512(_mm512_add_pd(value, shifter)), offset);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to),
                         _mm512_maskz_cvtusepi64_epi8(0xFF, _mm512_maskz_max_epi64(0xFF, level, zero)));
    };
    line(out0, target);
    line(out1, target + stride);
    line(out2, target + 2 * stride);
    line(out3, target + 3 * stride);
    line(out4, target + 4 * stride);
    line(out5, target + 5 * stride);
    line(out6, target + 6 * stride);
    line(out7, target + 7 * stride);
}

[[gnu::target("avx512f")]] void Sparse2x4x8Wide(const short* coefficients, unsigned char* target,
                                                int stride) {
    Sparse2x4x8ToBytes<Double8>(coefficients, target, stride);
}

// The AVX2 kernels: the transforms of Inverse8x8 and ipDCT2x4x8InvSparse_16s_C1I
// with each row of sums in two registers of four doubles, every product and sum
// the reference's, in its order. Every row up to the last one that is not zero
// throughout is transformed, without a test per row: the rows of a zero row are
// +0 (a sum that starts at +0 never becomes -0), so its terms leave the sums as
// they are, as in the full transforms.

// Each weight of the second passes in the four lanes of a register.
struct BroadcastTables {
    alignas(32) double c8[8][8][4]; // [v][y]: c8[v][y]
    alignas(32) double c4[4][4][4]; // [v][z]: c4[v][z]
    BroadcastTables() {
        const SparseTables& t = Tables();
        for (int v = 0; v < 8; ++v)
            for (int y = 0; y < 8; ++y)
                for (int lane = 0; lane < 4; ++lane)
                    c8[v][y][lane] = t.c8[v][y];
        for (int v = 0; v < 4; ++v)
            for (int z = 0; z < 4; ++z)
                for (int lane = 0; lane < 4; ++lane)
                    c4[v][z][lane] = t.c4[v][z];
    }
};

const BroadcastTables& Broadcasts() {
    static const BroadcastTables tables;
    return tables;
}

// How many coefficient rows from the first up to the last one that is not zero throughout.
[[gnu::always_inline]] inline int RowsInUse(const short* coefficients) {
    unsigned live = 0;
    for (int v = 0; v < 8; ++v) {
        uint64_t first, second;
        std::memcpy(&first, coefficients + 8 * v, 8);
        std::memcpy(&second, coefficients + 8 * v + 4, 8);
        live |= unsigned((first | second) != 0) << v;
    }
    return live == 0 ? 0 : 32 - __builtin_clz(live);
}

// A row of coefficients as doubles, dequantised as ipDequantizeDV_16s_C1I
// dequantises (16-bit wrap-around included) when there are factors.
template <bool Dequantise>
[[gnu::target("avx2"), gnu::always_inline]] inline void RowValues(const short* row, const int16_t* factors,
                                                                  double values[8]) {
    __m256i words = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)));
    if (Dequantise) {
        const __m256i by = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(factors)));
        const __m256i product = _mm256_add_epi32(_mm256_mullo_epi32(words, by), _mm256_set1_epi32(128));
        // Bits 8-23 of the rounded product, sign-extended: the product >> 8 cut to 16 bits.
        words = _mm256_srai_epi32(_mm256_slli_epi32(product, 8), 16);
    }
    _mm256_store_pd(values, _mm256_cvtepi32_pd(_mm256_castsi256_si128(words)));
    _mm256_store_pd(values + 4, _mm256_cvtepi32_pd(_mm256_extracti128_si256(words, 1)));
}

// The first pass of rows 0..count-1: rows[v][x] = Σ_u c8[u][x] · in[v][u], from +0 in u order.
template <bool Dequantise>
[[gnu::target("avx2"), gnu::always_inline]] inline void
RowPassAvx2(const short* coefficients, const int16_t* factors, int count, double rows[8][8]) {
    const VectorTables& t = Vectors();
    for (int v = 0; v < count; ++v) {
        alignas(32) double values[8];
        RowValues<Dequantise>(coefficients + 8 * v, factors + 8 * v, values);
        // The first term alone: +0 plus a product that is not -0 (no coefficient
        // is) is the product. The weights of u = 0 are √½ / 2 · cos 0 for every x,
        // one double, so both halves of the row get the same product.
        __m256d low = _mm256_mul_pd(_mm256_load_pd(t.c8[0]), _mm256_broadcast_sd(values)), high = low;
        for (int u = 1; u < 8; ++u) {
            const __m256d coefficient = _mm256_broadcast_sd(values + u);
            low = _mm256_add_pd(low, _mm256_mul_pd(_mm256_load_pd(t.c8[u]), coefficient));
            high = _mm256_add_pd(high, _mm256_mul_pd(_mm256_load_pd(t.c8[u] + 4), coefficient));
        }
        _mm256_store_pd(rows[v], low);
        _mm256_store_pd(rows[v] + 4, high);
    }
}

// Two output lines as bytes: each value rounded as nearbyint rounds (the
// conversion takes the same rounding mode), saturated to 16 bits, shifted by 128
// and clipped to 0..255 (the same bytes as clipping the shifted doubles: the
// values stay far inside 32 bits).
[[gnu::target("avx2"), gnu::always_inline]] inline void StoreTwoLines(__m256d firstLow, __m256d firstHigh,
                                                                      __m256d secondLow, __m256d secondHigh,
                                                                      unsigned char* first,
                                                                      unsigned char* second) {
    const __m128i shift = _mm_set1_epi16(128);
    const __m128i a =
        _mm_adds_epi16(_mm_packs_epi32(_mm256_cvtpd_epi32(firstLow), _mm256_cvtpd_epi32(firstHigh)), shift);
    const __m128i b =
        _mm_adds_epi16(_mm_packs_epi32(_mm256_cvtpd_epi32(secondLow), _mm256_cvtpd_epi32(secondHigh)), shift);
    const __m128i bytes = _mm_packus_epi16(a, b);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(first), bytes);
    _mm_storeh_pd(reinterpret_cast<double*>(second), _mm_castsi128_pd(bytes));
}

// A row that is zero throughout only once dequantised is still transformed:
// its sums are +0, which leave the sums they are added to as they are.
template <bool Dequantise>
[[gnu::target("avx2")]] void Sparse8x8Avx2(const short* coefficients, const int16_t* factors,
                                           unsigned char* target, int stride) {
    const BroadcastTables& b = Broadcasts();
    const int count = RowsInUse(coefficients);
    alignas(32) double rows[8][8];
    RowPassAvx2<Dequantise>(coefficients, factors, count, rows);
    // Four output lines at a time, each summing the rows in frequency order. The
    // first term is where each sum starts (+0 plus it is it: no row is -0 and the
    // weights of v = 0 are positive), and is one product for every line, as
    // those weights are one double.
    const __m256d first = _mm256_load_pd(b.c8[0][0]);
    const __m256d firstLow = count > 0 ? _mm256_mul_pd(first, _mm256_load_pd(rows[0])) : _mm256_setzero_pd();
    const __m256d firstHigh =
        count > 0 ? _mm256_mul_pd(first, _mm256_load_pd(rows[0] + 4)) : _mm256_setzero_pd();
    for (int group = 0; group < 8; group += 4) {
        __m256d low[4], high[4];
        for (int y = 0; y < 4; ++y) {
            low[y] = firstLow;
            high[y] = firstHigh;
        }
        for (int v = 1; v < count; ++v) {
            const __m256d rowLow = _mm256_load_pd(rows[v]), rowHigh = _mm256_load_pd(rows[v] + 4);
            for (int y = 0; y < 4; ++y) {
                const __m256d weight = _mm256_load_pd(b.c8[v][group + y]);
                low[y] = _mm256_add_pd(low[y], _mm256_mul_pd(weight, rowLow));
                high[y] = _mm256_add_pd(high[y], _mm256_mul_pd(weight, rowHigh));
            }
        }
        unsigned char* line = target + group * stride;
        StoreTwoLines(low[0], high[0], low[1], high[1], line, line + stride);
        StoreTwoLines(low[2], high[2], low[3], high[3], line + 2 * stride, line + 3 * stride);
    }
}

template <bool Dequantise>
[[gnu::target("avx2")]] void Sparse2x4x8Avx2(const short* coefficients, const int16_t* factors,
                                             unsigned char* target, int stride) {
    const BroadcastTables& b = Broadcasts();
    const int count = RowsInUse(coefficients);
    alignas(32) double rows[8][8];
    RowPassAvx2<Dequantise>(coefficients, factors, count, rows);
    const int sums = count < 4 ? count : 4, differences = count > 4 ? count - 4 : 0;
    const __m256d butterfly = _mm256_set1_pd(std::sqrt(0.5));
    // Two vertical frequencies z at a time: lines 2z and 2z + 1.
    for (int group = 0; group < 4; group += 2) {
        __m256d sumLow[2], sumHigh[2], differenceLow[2], differenceHigh[2];
        for (int z = 0; z < 2; ++z)
            sumLow[z] = sumHigh[z] = differenceLow[z] = differenceHigh[z] = _mm256_setzero_pd();
        for (int v = 0; v < sums; ++v) {
            const __m256d rowLow = _mm256_load_pd(rows[v]), rowHigh = _mm256_load_pd(rows[v] + 4);
            for (int z = 0; z < 2; ++z) {
                const __m256d weight = _mm256_load_pd(b.c4[v][group + z]);
                sumLow[z] = _mm256_add_pd(sumLow[z], _mm256_mul_pd(weight, rowLow));
                sumHigh[z] = _mm256_add_pd(sumHigh[z], _mm256_mul_pd(weight, rowHigh));
            }
        }
        for (int v = 0; v < differences; ++v) {
            const __m256d rowLow = _mm256_load_pd(rows[v + 4]), rowHigh = _mm256_load_pd(rows[v + 4] + 4);
            for (int z = 0; z < 2; ++z) {
                const __m256d weight = _mm256_load_pd(b.c4[v][group + z]);
                differenceLow[z] = _mm256_add_pd(differenceLow[z], _mm256_mul_pd(weight, rowLow));
                differenceHigh[z] = _mm256_add_pd(differenceHigh[z], _mm256_mul_pd(weight, rowHigh));
            }
        }
        for (int z = 0; z < 2; ++z) {
            unsigned char* line = target + 2 * (group + z) * stride;
            StoreTwoLines(_mm256_mul_pd(butterfly, _mm256_add_pd(sumLow[z], differenceLow[z])),
                          _mm256_mul_pd(butterfly, _mm256_add_pd(sumHigh[z], differenceHigh[z])),
                          _mm256_mul_pd(butterfly, _mm256_sub_pd(sumLow[z], differenceLow[z])),
                          _mm256_mul_pd(butterfly, _mm256_sub_pd(sumHigh[z], differenceHigh[z])), line,
                          line + stride);
        }
    }
}

// 512-bit rows where the processor has them and the kernels run at their top level.
bool Wide() {
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0;
    }();
    return supported && pkCurrentLevel() == pkLevelAvx2;
}

} // namespace

void ipDCT8x8InvSparseLSClip_16s8u_C1R(const short* coefficients, unsigned char* target, int stride) {
    if (Wide())
        Sparse8x8Wide(coefficients, target, stride);
    else if (pkCurrentLevel() == pkLevelAvx2)
        Sparse8x8Avx2<false>(coefficients, nullptr, target, stride);
    else
        Sparse8x8Pairs(coefficients, target, stride);
}

[[gnu::target_clones("avx2", "default")]] void ipDCT2x4x8InvSparse_16s_C1I(short* coefficients) {
    const SparseTables& t = Tables();
    const double butterfly = std::sqrt(0.5);
    double rows[64];
    const unsigned live = RowPass(coefficients, rows);
    double out[64];
    for (int z = 0; z < 4; ++z) {
        double sum[8] = {}, difference[8] = {};
        for (int v = 0; v < 4; ++v) {
            const double weight = t.c4[v][z];
            if (live >> v & 1)
                for (int x = 0; x < 8; ++x)
                    sum[x] += weight * rows[v * 8 + x];
            if (live >> (v + 4) & 1)
                for (int x = 0; x < 8; ++x)
                    difference[x] += weight * rows[(v + 4) * 8 + x];
        }
        for (int x = 0; x < 8; ++x) {
            out[(2 * z) * 8 + x] = butterfly * (sum[x] + difference[x]);
            out[(2 * z + 1) * 8 + x] = butterfly * (sum[x] - difference[x]);
        }
    }
    for (int i = 0; i < 64; ++i)
        coefficients[i] = Saturate16(out[i]);
}

void ipDCT2x4x8InvSparseLSClip_16s8u_C1R(const short* coefficients, unsigned char* target, int stride) {
    if (Wide())
        Sparse2x4x8Wide(coefficients, target, stride);
    else if (pkCurrentLevel() == pkLevelAvx2)
        Sparse2x4x8Avx2<false>(coefficients, nullptr, target, stride);
    else
        Sparse2x4x8Pairs(coefficients, target, stride);
}

// The AVX2 kernels dequantise each row as they read it; elsewhere the block is
// dequantised into a copy first.
void ipDequantizeDCT8x8InvSparseLSClip_16s8u_C1R(const short* block, const int16_t* rasterFactors,
                                                 unsigned char* target, int stride) {
    if (!Wide() && pkCurrentLevel() == pkLevelAvx2) {
        Sparse8x8Avx2<true>(block, rasterFactors, target, stride);
        return;
    }
    alignas(32) short copy[64];
    std::memcpy(copy, block, sizeof copy);
    ipDequantizeDV_16s_C1I(copy, rasterFactors);
    ipDCT8x8InvSparseLSClip_16s8u_C1R(copy, target, stride);
}

void ipDequantizeDCT2x4x8InvSparseLSClip_16s8u_C1R(const short* block, const int16_t* rasterFactors,
                                                   unsigned char* target, int stride) {
    if (!Wide() && pkCurrentLevel() == pkLevelAvx2) {
        Sparse2x4x8Avx2<true>(block, rasterFactors, target, stride);
        return;
    }
    alignas(32) short copy[64];
    std::memcpy(copy, block, sizeof copy);
    ipDequantizeDV_16s_C1I(copy, rasterFactors);
    ipDCT2x4x8InvSparseLSClip_16s8u_C1R(copy, target, stride);
}

void ipDequantizeDCTInvSparseLSClipBlocks_16s8u_C1R(const short* blocks, int count,
                                                    const unsigned char* modes248,
                                                    const int16_t* const rasterFactors[],
                                                    unsigned char* const targets[], const int strides[]) {
    if (!Wide() && pkCurrentLevel() == pkLevelAvx2) {
        for (int i = 0; i < count; ++i)
            if (modes248[i])
                Sparse2x4x8Avx2<true>(blocks + 64 * i, rasterFactors[i], targets[i], strides[i]);
            else
                Sparse8x8Avx2<true>(blocks + 64 * i, rasterFactors[i], targets[i], strides[i]);
        return;
    }
    for (int i = 0; i < count; ++i)
        if (modes248[i])
            ipDequantizeDCT2x4x8InvSparseLSClip_16s8u_C1R(blocks + 64 * i, rasterFactors[i], targets[i],
                                                          strides[i]);
        else
            ipDequantizeDCT8x8InvSparseLSClip_16s8u_C1R(blocks + 64 * i, rasterFactors[i], targets[i],
                                                        strides[i]);
}

// Branch-free, so that it vectorises: a zero coefficient stays (0 + 16) >> 5 = 0.
[[gnu::target_clones("avx2", "default")]] void
ipDequantizeDV100_16s_C1I(short* __restrict block, int step, const uint16_t* __restrict rasterWeights) {
    block[0] = static_cast<short>(block[0] * 4);
    for (int i = 1; i < 64; ++i)
        block[i] = static_cast<short>((block[i] * step * rasterWeights[i] + 16) >> 5);
}

// A zero coefficient stays (0 + 128) >> 8 = 0.
[[gnu::target_clones("avx2", "default")]] void
ipDequantizeDV_16s_C1I(short* __restrict block, const int16_t* __restrict rasterFactors) {
    for (int i = 0; i < 64; ++i)
        block[i] = static_cast<short>((block[i] * rasterFactors[i] + 128) >> 8);
}

} // namespace Orvelle::ipp
