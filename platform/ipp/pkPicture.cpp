#include "ipp/pkPicture.h"

#include "ipp/pkPrivate.h"

#include <cstring>

namespace {

PK_INLINE void HalveRow(const uint8_t* src, uint8_t* dst, int count) {
    pkLoop<32>(count, [&](int i) PK_LAMBDA { dst[i] = src[2 * i]; });
}
PK_ROW_VARIANTS(HalveRow, (const uint8_t* src, uint8_t* dst, int count), (src, dst, count))

PK_INLINE void AverageRow(const uint8_t* a, const uint8_t* b, uint8_t* dst, int count, int bias) {
    pkLoop<32>(count, [&](int i) PK_LAMBDA { dst[i] = static_cast<uint8_t>((a[i] + b[i] + bias) >> 1); });
}
PK_ROW_VARIANTS(AverageRow, (const uint8_t* a, const uint8_t* b, uint8_t* dst, int count, int bias),
                (a, b, dst, count, bias))

PK_INLINE void SplitC4Row(const uint8_t* src, uint8_t* d0, uint8_t* d1, uint8_t* d2, uint8_t* d3, int count) {
    pkLoop<16>(count, [&](int i) PK_LAMBDA {
        d0[i] = src[4 * i];
        d1[i] = src[4 * i + 1];
        d2[i] = src[4 * i + 2];
        d3[i] = src[4 * i + 3];
    });
}
PK_ROW_VARIANTS(SplitC4Row,
                (const uint8_t* src, uint8_t* d0, uint8_t* d1, uint8_t* d2, uint8_t* d3, int count),
                (src, d0, d1, d2, d3, count))

PK_INLINE void JoinC4Row(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, const uint8_t* s3,
                         uint8_t* dst, int count) {
    pkLoop<16>(count, [&](int i) PK_LAMBDA {
        dst[4 * i] = s0[i];
        dst[4 * i + 1] = s1[i];
        dst[4 * i + 2] = s2[i];
        dst[4 * i + 3] = s3[i];
    });
}
PK_ROW_VARIANTS(JoinC4Row,
                (const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, const uint8_t* s3, uint8_t* dst,
                 int count),
                (s0, s1, s2, s3, dst, count))

PK_INLINE uint32_t Word(const uint8_t* p) {
    return *reinterpret_cast<const pkU32*>(p);
}

float Blend(float value, float alpha, uint32_t under) {
    return value * alpha + static_cast<float>(under) * (1.0f - alpha);
}

struct StudioYCbCr {
    double y, cb, cr;
};

StudioYCbCr ToStudio(uint32_t word) {
    const double r = (word >> 16) & 0xFF, g = (word >> 8) & 0xFF, b = word & 0xFF;
    return {0.256788 * r + 0.504129 * g + 0.097906 * b + 16.0,
            -0.148223 * r - 0.290993 * g + 0.439216 * b + 128.0,
            0.439216 * r - 0.367789 * g - 0.071427 * b + 128.0};
}

uint8_t Low8(float v) {
    return static_cast<uint8_t>(static_cast<int>(v) & 0xFF);
}

} // namespace

int pkHalvePlane(const uint8_t* src, int srcStep, pkSize srcSize, uint8_t* dst, int dstStep) {
    if (int e = pkCheckSize(srcSize)) return e;
    const int outWidth = (srcSize.width + 1) / 2;
    if (int e = pkCheckImage(src, srcStep, srcSize.width)) return e;
    if (int e = pkCheckImage(dst, dstStep, outWidth)) return e;
    const auto row = PK_PICK(HalveRow);
    for (int d = 0; 2 * d < srcSize.height; ++d)
        row(pkRow(src, srcStep, 2 * d), pkRow(dst, dstStep, d), outWidth);
    return pkOk;
}

int pkAverageRows(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int rowBytes, int height,
                  bool rounding) {
    if (rowBytes < 1 || height < 1) return pkErrSize;
    if (int e = pkCheckImage(src, srcStep, rowBytes)) return e;
    if (int e = pkCheckImage(dst, dstStep, rowBytes)) return e;
    const auto row = PK_PICK(AverageRow);
    for (int r = 0; r + 1 < height; ++r)
        row(pkRow(src, srcStep, r), pkRow(src, srcStep, r + 1), pkRow(dst, dstStep, r), rowBytes,
            rounding ? 1 : 0);
    if (!rounding) return pkOk;
    const uint8_t* last = height == 1 ? src : pkRow(dst, dstStep, height - 2);
    std::memmove(pkRow(dst, dstStep, height - 1), last, static_cast<size_t>(rowBytes));
    return pkOk;
}

int pkSplitC4(const uint8_t* src, int srcStep, uint8_t* const dst[4], const int dstStep[4], pkSize size) {
    if (dst == nullptr || dstStep == nullptr) return pkErrNull;
    if (int e = pkCheckSize(size)) return e;
    if (int e = pkCheckImage(src, srcStep, int64_t(size.width) * 4)) return e;
    for (int c = 0; c < 4; ++c)
        if (int e = pkCheckImage(dst[c], dstStep[c], size.width)) return e;
    const auto row = PK_PICK(SplitC4Row);
    for (int y = 0; y < size.height; ++y)
        row(pkRow(src, srcStep, y), pkRow(dst[0], dstStep[0], y), pkRow(dst[1], dstStep[1], y),
            pkRow(dst[2], dstStep[2], y), pkRow(dst[3], dstStep[3], y), size.width);
    return pkOk;
}

int pkJoinC4(const uint8_t* const src[4], const int srcStep[4], uint8_t* dst, int dstStep, pkSize size) {
    if (src == nullptr || srcStep == nullptr) return pkErrNull;
    if (int e = pkCheckSize(size)) return e;
    if (int e = pkCheckImage(dst, dstStep, int64_t(size.width) * 4)) return e;
    for (int c = 0; c < 4; ++c)
        if (int e = pkCheckImage(src[c], srcStep[c], size.width)) return e;
    const auto row = PK_PICK(JoinC4Row);
    for (int y = 0; y < size.height; ++y)
        row(pkRow(src[0], srcStep[0], y), pkRow(src[1], srcStep[1], y), pkRow(src[2], srcStep[2], y),
            pkRow(src[3], srcStep[3], y), pkRow(dst, dstStep, y), size.width);
    return pkOk;
}

int pkFillWord(uint32_t word, uint8_t* dst, int dstStep, pkSize size) {
    if (int e = pkCheckSize(size)) return e;
    if (int e = pkCheckImage(dst, dstStep, int64_t(size.width) * 4)) return e;
    for (int y = 0; y < size.height; ++y) {
        auto* row = reinterpret_cast<pkU32*>(pkRow(dst, dstStep, y));
        for (int x = 0; x < size.width; ++x)
            row[x] = word;
    }
    return pkOk;
}

int pkBlitAlphaOverWords(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size) {
    if (int e = pkCheckSize(size)) return e;
    if (int e = pkCheckImage(src, srcStep, int64_t(size.width) * 4)) return e;
    if (int e = pkCheckImage(dst, dstStep, int64_t(size.width) * 4)) return e;
    for (int y = 0; y < size.height; ++y) {
        const uint8_t* s = pkRow(src, srcStep, y);
        uint8_t* d = pkRow(dst, dstStep, y);
        for (int x = 0; x < size.width; ++x) {
            const uint32_t over = Word(s + 4 * x), under = Word(d + 4 * x);
            const float a = static_cast<float>(over >> 24) / 255.0f;
            uint32_t out = 0xFF000000u;
            for (int shift = 0; shift <= 16; shift += 8) {
                const float v = Blend(static_cast<float>((over >> shift) & 0xFF), a, (under >> shift) & 0xFF);
                out |= (static_cast<uint32_t>(v) & 0xFF) << shift;
            }
            *reinterpret_cast<pkU32*>(d + 4 * x) = out;
        }
    }
    return pkOk;
}

int pkBlitAlphaOn422(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size) {
    if (int e = pkCheckSize(size, 2)) return e;
    const int pairs = size.width / 2;
    if (int e = pkCheckImage(src, srcStep, int64_t(size.width) * 4)) return e;
    if (int e = pkCheckImage(dst, dstStep, int64_t(pairs) * 4)) return e;
    for (int y = 0; y < size.height; ++y) {
        const uint8_t* s = pkRow(src, srcStep, y);
        uint8_t* d = pkRow(dst, dstStep, y);
        for (int j = 0; j < pairs; ++j, s += 8, d += 4) {
            const uint32_t p0 = Word(s), p1 = Word(s + 4);
            const float a0 = static_cast<float>(p0 >> 24) / 255.0f;
            const float a1 = static_cast<float>(p1 >> 24) / 255.0f;
            const float am = (a0 + a1) * 0.5f;
            const StudioYCbCr c0 = ToStudio(p0), c1 = ToStudio(p1);
            const float cb =
                static_cast<float>((static_cast<double>(static_cast<float>(c0.cb)) + c1.cb) * 0.5);
            const float cr =
                static_cast<float>((static_cast<double>(static_cast<float>(c0.cr)) + c1.cr) * 0.5);
            d[0] = Low8(Blend(cb, am, d[0]));
            d[1] = Low8(Blend(static_cast<float>(c0.y), a0, d[1]));
            d[2] = Low8(Blend(cr, am, d[2]));
            d[3] = Low8(Blend(static_cast<float>(c1.y), a1, d[3]));
        }
    }
    return pkOk;
}
