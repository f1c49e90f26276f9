#include "Media/Filter/VideoCompressors/CJpegCompressor.h"

#include "ComponentCatalogue.h"
#include "Media/CLockedDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoDecompressors/DecompressorFormats.h"
#include "Media/PropertyKeys.h"
#include "RObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <immintrin.h>

namespace Orvelle::Kiv {

// ITU-T T.81 Annex K, tables K.1 to K.6.
const uint8_t CJpegCompressor::Y_Quantizer[64] = {
    16, 11,  10,  16, 24, 40, 51, 61, 12,  12,  14,  19,  26, 58, 60, 55,  14,  13,  16,  24, 40, 57,
    69, 56,  14,  17, 22, 29, 51, 87, 80,  62,  18,  22,  37, 56, 68, 109, 103, 77,  24,  35, 55, 64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98,  112, 100, 103, 99};
const uint8_t CJpegCompressor::C_Quantizer[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
const uint8_t CJpegCompressor::YDC_Codes[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const uint8_t CJpegCompressor::YDC_Symbols[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const uint8_t CJpegCompressor::CDC_Codes[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const uint8_t CJpegCompressor::CDC_Symbols[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const uint8_t CJpegCompressor::YAC_Codes[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
const uint8_t CJpegCompressor::YAC_Symbols[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22,
    0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33,
    0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34,
    0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55,
    0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76,
    0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96,
    0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5,
    0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4,
    0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1,
    0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
const uint8_t CJpegCompressor::CAC_Codes[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
const uint8_t CJpegCompressor::CAC_Symbols[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13,
    0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62,
    0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29,
    0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54,
    0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75,
    0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94,
    0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3,
    0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2,
    0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea,
    0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

namespace {

// Natural (row-major) position of each zig-zag index.
constexpr uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Row scale of the fast transform's outputs: s(0) = 1, s(k) = sqrt(2) cos(kπ/16).
constexpr float kAanScale[8] = {1.0f, 1.387039845f, 1.306562965f, 1.175875602f,
                                1.0f, 0.785694958f, 0.541196100f, 0.275899379f};

// The fast (Arai-Agui-Nakajima) 8-point DCT down each of the 8 columns of d
// at once (the loop over columns vectorises); outputs scaled by s(k) * 2√2.
__attribute__((always_inline)) inline void DctColumns(float* d) {
    for (int x = 0; x < 8; ++x) {
        const float tmp0 = d[x] + d[56 + x], tmp7 = d[x] - d[56 + x];
        const float tmp1 = d[8 + x] + d[48 + x], tmp6 = d[8 + x] - d[48 + x];
        const float tmp2 = d[16 + x] + d[40 + x], tmp5 = d[16 + x] - d[40 + x];
        const float tmp3 = d[24 + x] + d[32 + x], tmp4 = d[24 + x] - d[32 + x];
        const float tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
        d[x] = tmp10 + tmp11;
        d[32 + x] = tmp10 - tmp11;
        const float z1 = (tmp12 + tmp13) * 0.707106781f;
        d[16 + x] = tmp13 + z1;
        d[48 + x] = tmp13 - z1;
        const float odd10 = tmp4 + tmp5, odd11 = tmp5 + tmp6, odd12 = tmp6 + tmp7;
        const float z5 = (odd10 - odd12) * 0.382683433f;
        const float z2 = 0.541196100f * odd10 + z5;
        const float z4 = 1.306562965f * odd12 + z5;
        const float z3 = odd11 * 0.707106781f;
        const float z11 = tmp7 + z3, z13 = tmp7 - z3;
        d[40 + x] = z13 + z2;
        d[24 + x] = z13 - z2;
        d[8 + x] = z11 + z4;
        d[56 + x] = z11 - z4;
    }
}

// Where each zig-zag coefficient lies in the transposed block the transform leaves.
struct TransposedZigzag {
    uint8_t at[64];
    constexpr TransposedZigzag() : at{} {
        for (int k = 0; k < 64; ++k)
            at[k] = uint8_t((kZigzag[k] & 7) * 8 + (kZigzag[k] >> 3));
    }
};
constexpr TransposedZigzag kTransposed;

// The zig-zag order as lane moves of eight-float rows of the transposed block:
// output row `chunk` takes, in the lanes `lanes`, the lanes `index` of
// transposed row `row`.
struct ZigzagMoves {
    struct Move {
        int chunk, row;
        int32_t index[8], lanes[8];
    } move[64];
    int count;
    constexpr ZigzagMoves() : move{}, count(0) {
        for (int chunk = 0; chunk < 8; ++chunk)
            for (int row = 0; row < 8; ++row) {
                Move m{chunk, row, {}, {}};
                bool used = false;
                for (int lane = 0; lane < 8; ++lane) {
                    const int at = kTransposed.at[chunk * 8 + lane];
                    if (at >> 3 != row) continue;
                    m.index[lane] = at & 7;
                    m.lanes[lane] = -1;
                    used = true;
                }
                if (used) move[count++] = m;
            }
    }
};
constexpr ZigzagMoves kZigzagMoves;

// t = the transpose of d, eight rows of eight floats in AVX registers (data
// moves only, so the same floats as the plain loop).
__attribute__((target("avx2"), always_inline)) inline void Transpose8x8(const float* d, float* t) {
    __m256 r[8], u[8], v[8];
    for (int i = 0; i < 8; ++i)
        r[i] = _mm256_load_ps(d + 8 * i);
    for (int i = 0; i < 8; i += 2) {
        u[i] = _mm256_unpacklo_ps(r[i], r[i + 1]);
        u[i + 1] = _mm256_unpackhi_ps(r[i], r[i + 1]);
    }
    for (int i = 0; i < 8; i += 4) {
        v[i] = _mm256_shuffle_ps(u[i], u[i + 2], 0x44);
        v[i + 1] = _mm256_shuffle_ps(u[i], u[i + 2], 0xEE);
        v[i + 2] = _mm256_shuffle_ps(u[i + 1], u[i + 3], 0x44);
        v[i + 3] = _mm256_shuffle_ps(u[i + 1], u[i + 3], 0xEE);
    }
    for (int i = 0; i < 4; ++i) {
        _mm256_store_ps(t + 8 * i, _mm256_permute2f128_ps(v[i], v[i + 4], 0x20));
        _mm256_store_ps(t + 8 * (i + 4), _mm256_permute2f128_ps(v[i], v[i + 4], 0x31));
    }
}

// Level shift, forward DCT and quantisation of one block, out in zig-zag
// order; the reciprocals carry the transform's output scale. Built once per
// instruction set from these steps: without fused multiply-adds, the
// vectoriser's code for either gives the same floats as the scalar expressions.
__attribute__((always_inline)) inline void LevelShiftAndColumns(const uint8_t* block, int stride, float* d) {
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            d[y * 8 + x] = float(block[int64_t(y) * stride + x]) - 128.0f;
    DctColumns(d); // vertical frequencies
}

__attribute__((always_inline)) inline void Transpose8x8Plain(const float* d, float* t) {
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            t[x * 8 + y] = d[y * 8 + x];
}

// t as the transpose left it; t[u * 8 + v] ends as coefficient (v, u).
__attribute__((always_inline)) inline void RowsAndQuantise(float* t, const float* reciprocal, int16_t* out) {
    DctColumns(t); // horizontal frequencies
    // Quantised where the transform left them (the loop vectorises), rounded
    // half away from zero, then put in zig-zag order.
    int16_t q[64];
    for (int i = 0; i < 64; ++i) {
        const float value = t[i] * reciprocal[i];
        const int rounded = int(std::fabs(value) + 0.5f);
        q[i] = int16_t(value < 0 ? -rounded : rounded);
    }
#pragma GCC unroll 64
    for (int k = 0; k < 64; ++k)
        out[k] = q[kTransposed.at[k]];
}

using DctQuant = void (*)(const uint8_t*, int, const CJPEGEncoderQuantTable&, int16_t*);

DctQuant PickDctQuant() {
    return JpegBlock::HasAvx2() ? JpegBlock::DctQuantAvx2 : JpegBlock::DctQuantBase;
}

// One block of a plane, read in place when it lies inside the plane;
// positions past the edge repeat the last row or column.
void DctQuantFwd(const uint8_t* plane, int stride, int width, int height, int x0, int y0,
                 const CJPEGEncoderQuantTable& table, int16_t* out) {
    static const DctQuant pick = PickDctQuant();
    if (x0 + 8 <= width && y0 + 8 <= height) {
        pick(plane + int64_t(y0) * stride + x0, stride, table, out);
        return;
    }
    uint8_t block[64];
    for (int y = 0; y < 8; ++y) {
        const int sy = std::min(y0 + y, height - 1);
        for (int x = 0; x < 8; ++x)
            block[y * 8 + x] = plane[int64_t(sy) * stride + std::min(x0 + x, width - 1)];
    }
    pick(block, 8, table, out);
}

bool AcceptedSubsampling(int code) {
    switch (code) {
    case 0x11:
    case 0x12:
    case 0x21:
    case 0x22:
    case 0x41:
    case 0x44:
        return true;
    default:
        return false;
    }
}

int Category(int value) {
    const unsigned magnitude = unsigned(value < 0 ? -value : value);
    return magnitude == 0 ? 0 : 32 - __builtin_clz(magnitude);
}

// Whether one of the four bytes of a word is 0xFF.
bool HasFF(uint32_t word) {
    const uint32_t inverted = ~word;
    return ((inverted - 0x01010101u) & ~inverted & 0x80808080u) != 0;
}

} // namespace

namespace JpegBlock {

__attribute__((noinline)) void DctQuantBase(const uint8_t* block, int stride,
                                            const CJPEGEncoderQuantTable& table, int16_t* out) {
    alignas(32) float d[64], t[64];
    LevelShiftAndColumns(block, stride, d);
    Transpose8x8Plain(d, t);
    RowsAndQuantise(t, table.transposedReciprocal, out);
}

// The rows of the transposed block are put in zig-zag order with lane moves
// before they are quantised: the same products, rounded the same way, as the
// baseline build.
__attribute__((target("avx2"), noinline)) void
DctQuantAvx2(const uint8_t* block, int stride, const CJPEGEncoderQuantTable& table, int16_t* out) {
    alignas(32) float d[64], t[64];
    LevelShiftAndColumns(block, stride, d);
    Transpose8x8(d, t);
    DctColumns(t);
    __m256 rows[8], zigzag[8];
    for (int i = 0; i < 8; ++i) {
        rows[i] = _mm256_load_ps(t + 8 * i);
        zigzag[i] = _mm256_setzero_ps();
    }
#pragma GCC unroll 64
    for (int n = 0; n < kZigzagMoves.count; ++n) {
        const ZigzagMoves::Move& m = kZigzagMoves.move[n];
        const __m256 moved = _mm256_permutevar8x32_ps(
            rows[m.row], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m.index)));
        zigzag[m.chunk] = _mm256_blendv_ps(
            zigzag[m.chunk], moved,
            _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(m.lanes))));
    }
    const __m256 half = _mm256_set1_ps(0.5f), sign = _mm256_set1_ps(-0.0f);
    for (int j = 0; j < 8; j += 2) {
        __m256i rounded[2];
        for (int h = 0; h < 2; ++h) {
            const __m256 value =
                _mm256_mul_ps(zigzag[j + h], _mm256_loadu_ps(table.reciprocal + 8 * (j + h)));
            const __m256i magnitude = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_andnot_ps(sign, value), half));
            const __m256i negative =
                _mm256_castps_si256(_mm256_cmp_ps(value, _mm256_setzero_ps(), _CMP_LT_OQ));
            rounded[h] = _mm256_sub_epi32(_mm256_xor_si256(magnitude, negative), negative);
        }
        // Coefficients of 8-bit samples stay far inside 16 bits, so packing
        // does not saturate.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(rounded[0], rounded[1]), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * j), packed);
    }
}

bool HasAvx2() {
    return __builtin_cpu_supports("avx2");
}

} // namespace JpegBlock

int CJPEGEncoderQuantTable::Init(int tableId, const uint8_t* base, int scaleQuality) {
    initialised = false;
    if (base == nullptr || scaleQuality <= 0) return RESULT_ERROR;
    id = tableId & 0x0F;
    precision = (tableId >> 4) & 0x0F;
    const int scale = scaleQuality < 50 ? 5000 / scaleQuality : 200 - 2 * scaleQuality;
    for (int i = 0; i < 64; ++i) {
        const int value = (int(base[i]) * scale + 50) / 100;
        raw[i] = uint8_t(std::clamp(value, 1, 255));
        const int natural = kZigzag[i];
        reciprocal[i] = 1.0f / (float(raw[i]) * kAanScale[natural >> 3] * kAanScale[natural & 7] * 8.0f);
        transposedReciprocal[kTransposed.at[i]] = reciprocal[i];
    }
    initialised = true;
    return RESULT_OK;
}

int CJPEGEncoderHuffmanTable::Create() {
    if (spec == nullptr) spec = new (std::nothrow) Spec{};
    return spec != nullptr ? RESULT_OK : RESULT_OUT_OF_MEMORY;
}

void CJPEGEncoderHuffmanTable::Destroy() {
    delete spec;
    spec = nullptr;
}

int CJPEGEncoderHuffmanTable::Init(int tableId, int huffmanClass, const uint8_t* counts,
                                   const uint8_t* symbols) {
    if (spec == nullptr || counts == nullptr || symbols == nullptr) return RESULT_ERROR;
    id = tableId;
    tableClass = huffmanClass;
    std::memcpy(bits, counts, 16);
    valueCount = 0;
    for (int i = 0; i < 16; ++i)
        valueCount += bits[i];
    if (valueCount > 256) return RESULT_ERROR;
    std::memcpy(values, symbols, size_t(valueCount));
    std::memset(spec->length, 0, sizeof spec->length);
    // Canonical codes (T.81 Annex C).
    uint32_t code = 0;
    int k = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < bits[length - 1]; ++i, ++k) {
            if (code >= (1u << length)) return RESULT_ERROR;
            spec->code[values[k]] = uint16_t(code);
            spec->length[values[k]] = uint8_t(length);
            ++code;
        }
        code <<= 1;
    }
    return RESULT_OK;
}

int CJPEGEncoderHuffmanState::Emit(int keep) {
    while (bits - keep >= 8) {
        const uint8_t byte = uint8_t(buffer >> (bits - 8));
        bits -= 8;
        if (length + 2 > capacity) return RESULT_ARRAY_FULL;
        target[length++] = byte;
        if (byte == 0xFF) target[length++] = 0;
    }
    return RESULT_OK;
}

__attribute__((always_inline)) inline int CJPEGEncoderHuffmanState::Put(uint32_t code, int size) {
    buffer = (buffer << size) | (code & ((1u << size) - 1));
    bits += size;
    if (bits < 32) return RESULT_OK;
    // Four whole bytes: straight out when none of them is 0xFF.
    const uint32_t word = uint32_t(buffer >> (bits - 32));
    if (length + 8 <= capacity && !HasFF(word)) {
        target[length] = uint8_t(word >> 24);
        target[length + 1] = uint8_t(word >> 16);
        target[length + 2] = uint8_t(word >> 8);
        target[length + 3] = uint8_t(word);
        length += 4;
        bits -= 32;
        return RESULT_OK;
    }
    return Emit(bits & 7);
}

int CJPEGEncoderHuffmanState::EncodeBlock(const int16_t* zigzag, int& predictor,
                                          const CJPEGEncoderHuffmanTable& dc,
                                          const CJPEGEncoderHuffmanTable& ac) {
    const int difference = zigzag[0] - predictor;
    predictor = zigzag[0];
    int size = Category(difference);
    if (size > 11 || dc.spec->length[size] == 0) return RESULT_ERROR;
    // Each code goes out together with its extra bits (at most 27 bits).
    const uint32_t extra = uint32_t(difference < 0 ? difference - 1 : difference) & ((1u << size) - 1);
    int result = Put(uint32_t(dc.spec->code[size]) << size | extra, dc.spec->length[size] + size);
    // The coefficients that are not zero, one bit each from coefficient 1 on.
    uint64_t nonZero = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(zigzag + 16 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(zigzag + 16 * i + 8));
        const __m128i zeros = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
        nonZero |= uint64_t(uint16_t(~_mm_movemask_epi8(zeros))) << (16 * i);
    }
    nonZero &= ~uint64_t(1);
#else
    for (int k = 1; k < 64; ++k)
        nonZero |= uint64_t(zigzag[k] != 0) << k;
#endif
    int last = 0;
    while (nonZero != 0 && result >= 0) {
        const int k = __builtin_ctzll(nonZero);
        nonZero &= nonZero - 1;
        int run = k - last - 1;
        last = k;
        for (; run > 15 && result >= 0; run -= 16)
            result = Put(ac.spec->code[0xF0], ac.spec->length[0xF0]);
        const int value = zigzag[k];
        size = Category(value);
        if (size > 10) return RESULT_ERROR;
        const int symbol = run << 4 | size;
        const uint32_t bitsOf = uint32_t(value < 0 ? value - 1 : value) & ((1u << size) - 1);
        if (result >= 0)
            result = Put(uint32_t(ac.spec->code[symbol]) << size | bitsOf, ac.spec->length[symbol] + size);
    }
    if (result >= 0 && last < 63) result = Put(ac.spec->code[0], ac.spec->length[0]);
    return result;
}

int CJPEGEncoderHuffmanState::Flush() {
    const int pad = (8 - bits % 8) % 8;
    if (pad != 0) {
        buffer = (buffer << pad) | ((1u << pad) - 1);
        bits += pad;
    }
    return Emit(0);
}

CValueList<unsigned int>* CJpegCompressor::GetInputFormats() const {
    return FormatListOf({FourCharCode("I444"), FourCharCode("YV24"), FourCharCode("I422"),
                         FourCharCode("YV16"), FourCharCode("I440"), FourCharCode("I420"),
                         FourCharCode("YV12"), FourCharCode("I411"), FourCharCode("Y41B"),
                         FourCharCode("I410"), FourCharCode("YVU9")});
}

CValueList<unsigned int>* CJpegCompressor::GetOutputFormats() const {
    return FormatListOf({FourCharCode("jpeg")});
}

int CJpegCompressor::Evaluate(const CVideoProperties* properties) const {
    if (CVideoCompressor::Evaluate(properties) == 0) return 0;
    const int width = properties->GetWidth(), height = properties->GetHeight();
    int w = 0, h = 0;
    switch (properties->GetFormat()) {
    case FourCharCode("I444"):
    case FourCharCode("YV24"):
        w = 8, h = 8;
        break;
    case FourCharCode("I422"):
    case FourCharCode("YV16"):
        w = 16, h = 8;
        break;
    case FourCharCode("I440"):
        w = 8, h = 16;
        break;
    case FourCharCode("I420"):
    case FourCharCode("YV12"):
        w = 16, h = 16;
        break;
    case FourCharCode("I411"):
    case FourCharCode("Y41B"):
        w = 32, h = 8;
        break;
    case FourCharCode("I410"):
    case FourCharCode("YVU9"):
        w = 32, h = 32;
        break;
    default:
        return 0;
    }
    return width > 0 && height > 0 && width % w == 0 && height % h == 0 ? 128 : 0;
}

int CJpegCompressor::CoreBegin() {
    quality = 80;
    GetProperty(CodeBookProperty::JpegCompressorQuality, quality);
    int result = quant[0].Init(0x00, Y_Quantizer, quality);
    if (result >= 0) result = quant[1].Init(0x01, C_Quantizer, quality);
    const struct {
        int id, tableClass;
        const uint8_t *bits, *values;
    } tables[4] = {{0, 0, YDC_Codes, YDC_Symbols},
                   {1, 0, CDC_Codes, CDC_Symbols},
                   {0, 1, YAC_Codes, YAC_Symbols},
                   {1, 1, CAC_Codes, CAC_Symbols}};
    for (int i = 0; i < 4 && result >= 0; ++i) {
        result = huffman[0][i].Create();
        if (result >= 0)
            result = huffman[0][i].Init(tables[i].id, tables[i].tableClass, tables[i].bits, tables[i].values);
    }
    return result < 0 ? RESULT_ERROR : RESULT_OK;
}

int CJpegCompressor::WriteHeader(uint8_t* destination, int capacity, int codedLength, int width, int height,
                                 int& headerLength) const {
    headerLength = 0;
    const int subsampling = inputProperties != nullptr ? inputProperties->GetSubsampling() : 0;
    if (!AcceptedSubsampling(subsampling)) return RESULT_FORMAT_ERROR;
    if (destination == nullptr) return RESULT_ARGUMENT_NULL;
    if (capacity < HeaderLength) return RESULT_ARGUMENT_OUT_OF_RANGE;
    uint8_t* p = destination;
    auto put8 = [&p](unsigned v) { *p++ = uint8_t(v); };
    auto put16 = [&](unsigned v) {
        put8(v >> 8);
        put8(v);
    };
    auto put32 = [&](uint32_t v) {
        put16(v >> 16);
        put16(v & 0xFFFF);
    };
    const uint32_t fieldSize = uint32_t(HeaderLength + codedLength);
    put16(0xFFD8);
    put16(0xFFE0);
    put16(16);
    for (char c : {'J', 'F', 'I', 'F', '\0'})
        put8(uint8_t(c));
    put8(1), put8(1), put8(1);
    put16(72), put16(72);
    put8(0), put8(0);
    put16(0xFFE1);
    put16(42);
    put32(0);
    put32(FourCharCode("mjpg"));
    put32(fieldSize);
    put32(fieldSize);
    put32(0);
    put32(64), put32(198), put32(618), put32(637), put32(HeaderLength);
    put16(0xFFDB);
    put16(132);
    for (int t = 0; t < 2; ++t) {
        put8(unsigned(quant[t].precision << 4 | quant[t].id));
        std::memcpy(p, quant[t].raw, 64);
        p += 64;
    }
    put16(0xFFC4);
    put16(418);
    for (int i : {0, 2, 1, 3}) {
        const CJPEGEncoderHuffmanTable& table = huffman[0][i];
        put8(unsigned(table.tableClass << 4 | table.id));
        std::memcpy(p, table.bits, 16);
        p += 16;
        std::memcpy(p, table.values, size_t(table.valueCount));
        p += table.valueCount;
    }
    put16(0xFFC0);
    put16(17);
    put8(8);
    put16(unsigned(height));
    put16(unsigned(width));
    put8(3);
    put8(1), put8(unsigned(subsampling)), put8(0);
    put8(2), put8(0x11), put8(1);
    put8(3), put8(0x11), put8(1);
    put16(0xFFDA);
    put16(12);
    put8(3);
    put8(1), put8(0x00), put8(2), put8(0x11), put8(3), put8(0x11);
    put8(0), put8(63), put8(0);
    headerLength = int(p - destination);
    return headerLength == HeaderLength ? RESULT_OK : RESULT_UNEXPECTED;
}

int CJpegCompressor::Compress(CVideoSample* input, CVideoSample*& output) {
    ReleaseReference(output);
    output = nullptr;
    if (input == nullptr) return RESULT_OK;
    if (inputProperties == nullptr) return RESULT_FILTER_NO_INPUT_PROPERTIES;
    const int width = inputProperties->GetWidth(), height = inputProperties->GetHeight();
    const unsigned format = inputProperties->GetFormat();
    const int subsampling = inputProperties->GetSubsampling();
    if (!AcceptedSubsampling(subsampling)) return RESULT_FORMAT_ERROR;
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return RESULT_ARGUMENT_OUT_OF_RANGE;
    const int H = subsampling >> 4, V = subsampling & 0x0F;
    const int columns = (width + 8 * H - 1) / (8 * H), rows = (height + 8 * V - 1) / (8 * V);

    // The planes, checked against what the sample holds.
    RObject<CLockedDataReference> in(input->GetLockedDataReference());
    const uint8_t* data = in->GetData();
    if (data == nullptr) return RESULT_NULL_POINTER;
    uint8_t* planes[3] = {};
    int strides[3] = {};
    int chromaWidth = 0, chromaHeight = 0;
    if (format == FourCharCode("I440")) {
        chromaWidth = width, chromaHeight = height / 2;
        strides[0] = width, strides[1] = strides[2] = chromaWidth;
        planes[0] = const_cast<uint8_t*>(data);
        planes[1] = planes[0] + int64_t(width) * height;
        planes[2] = planes[1] + int64_t(chromaWidth) * chromaHeight;
    } else {
        const int result = GetSamplePlanes(data, format, width, height, planes, strides);
        if (result < 0) return result;
        chromaWidth = strides[1];
        chromaHeight = int((planes[2] > planes[1] ? planes[2] - planes[1] : planes[1] - planes[2]) /
                           std::max(1, chromaWidth));
    }
    if (chromaWidth <= 0 || chromaHeight <= 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (int64_t(width) * height + 2 * int64_t(chromaWidth) * chromaHeight > in->GetLength())
        return RESULT_ARGUMENT_OUT_OF_RANGE;

    // Room for the worst block (about 420 bytes with stuffing per 64 samples).
    const int64_t samples = int64_t(columns) * rows * 64 * (H * V + 2);
    const int64_t room = samples * 7 + 64;
    if (room > 0x7FFFFFFF - HeaderLength) return RESULT_ARGUMENT_OUT_OF_RANGE;
    CFixedLengthByteArray* scratch = nullptr;
    int result = CreateIntermediateBuffer(int(room), scratch);
    if (result < 0) return result;
    RObject<CFixedLengthByteArray> scratchHold(scratch);
    CJPEGEncoderHuffmanState state(scratch->GetData(), int(room));

    const CJPEGEncoderHuffmanTable& lumaDc = huffman[0][0];
    const CJPEGEncoderHuffmanTable& chromaDc = huffman[0][1];
    const CJPEGEncoderHuffmanTable& lumaAc = huffman[0][2];
    const CJPEGEncoderHuffmanTable& chromaAc = huffman[0][3];
    if (lumaDc.spec == nullptr || chromaAc.spec == nullptr) return RESULT_ERROR;
    int predictors[3] = {0, 0, 0};
    int16_t coefficients[64];
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            for (int v = 0; v < V; ++v)
                for (int h = 0; h < H; ++h) {
                    DctQuantFwd(planes[0], strides[0], width, height, 8 * (c * H + h), 8 * (r * V + v),
                                quant[0], coefficients);
                    if (state.EncodeBlock(coefficients, predictors[0], lumaDc, lumaAc) < 0) return -2;
                }
            for (int component = 1; component < 3; ++component) {
                DctQuantFwd(planes[component], strides[component], chromaWidth, chromaHeight, 8 * c, 8 * r,
                            quant[1], coefficients);
                if (state.EncodeBlock(coefficients, predictors[component], chromaDc, chromaAc) < 0) return -2;
            }
        }
    if (state.Flush() < 0) return -2;

    const int length = HeaderLength + state.Length();
    if ((result = GetOutputSample(length, output)) < 0) return result;
    RObject<CLockedDataReference> out(output->GetLockedDataReference());
    if (out->GetData() == nullptr || out->GetLength() < length) {
        ReleaseReference(output);
        output = nullptr;
        return RESULT_NOT_IMPLEMENTED;
    }
    int headerLength = 0;
    result = WriteHeader(out->GetData(), out->GetLength(), state.Length(), width, height, headerLength);
    if (result >= 0) {
        std::memcpy(out->GetData() + headerLength, scratch->GetData(), size_t(state.Length()));
        result = CopySampleMetadata(output, input);
    }
    if (result >= 0) result = output->SetPictureType(0);
    if (result < 0) {
        ReleaseReference(output);
        output = nullptr;
        return result;
    }
    return RESULT_OK;
}

namespace {
const bool jpegAdded =
    ComponentCatalogue::AddClass<CVideoCompressor, CJpegCompressor>(ComponentKind::VideoCompressor);
}

} // namespace Orvelle::Kiv
