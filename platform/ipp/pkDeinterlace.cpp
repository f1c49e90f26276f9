#include "ipp/pkDeinterlace.h"

#include "ipp/pkPrivate.h"

#include <cstring>

namespace {

PK_INLINE int Abs(int v) {
    return v < 0 ? -v : v;
}
PK_INLINE int Min(int a, int b) {
    return a < b ? a : b;
}
PK_INLINE int Max(int a, int b) {
    return a > b ? a : b;
}

PK_INLINE void MedianRow(const uint8_t* __restrict above, const uint8_t* __restrict row,
                         const uint8_t* __restrict below, uint8_t* __restrict dst, int width, int threshold) {
    pkLoop<32>(width, [&](int x) PK_LAMBDA {
        const int a = above[x], v = row[x], b = below[x];
        const int m = Max(Min(a, b), Min(Max(a, b), v));
        dst[x] = static_cast<uint8_t>(Abs(v - m) > threshold ? m : v);
    });
}
PK_ROW_VARIANTS(MedianRow,
                (const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* dst, int width,
                 int threshold),
                (above, row, below, dst, width, threshold))

struct Rows {
    const uint8_t* f0;
    const uint8_t* f1;
    const uint8_t* f2;
    const uint8_t* f3;
    const uint8_t* f2Above;
    const uint8_t* f3Above;
    const uint8_t* f2Below;
    const uint8_t* f3Below;
};

PK_INLINE void MotionRow(Rows r, uint8_t* __restrict dst, int width, int threshold, int protect) {
    const uint8_t* __restrict f0 = r.f0;
    const uint8_t* __restrict f1 = r.f1;
    const uint8_t* __restrict f2 = r.f2;
    const uint8_t* __restrict f3 = r.f3;
    const uint8_t* __restrict f2a = r.f2Above;
    const uint8_t* __restrict f3a = r.f3Above;
    const uint8_t* __restrict f2b = r.f2Below;
    const uint8_t* __restrict f3b = r.f3Below;
    pkLoop<32>(width, [&](int x) PK_LAMBDA {
        const int a = f3a[x], b = f3b[x];
        const int motion =
            Max(Max(Abs(f3[x] - f1[x]), Abs(f2[x] - f0[x])), Max(Abs(a - f2a[x]), Abs(b - f2b[x])));
        int still = f3[x];
        if (protect) still = Min(Max(still, Min(a, b) - threshold), Max(a, b) + threshold);
        dst[x] = static_cast<uint8_t>(motion > threshold ? (a + b + 1) >> 1 : still);
    });
}
PK_ROW_VARIANTS(MotionRow, (Rows r, uint8_t* dst, int width, int threshold, int protect),
                (r, dst, width, threshold, protect))

} // namespace

int pkDeinterlaceMedianThreshold(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size,
                                 int threshold, int fieldNumber, int copyBorder) {
    if (int status = pkCheckSize(size)) return status;
    if (int status = pkCheckImage(src, srcStep, size.width)) return status;
    if (int status = pkCheckImage(dst, dstStep, size.width)) return status;
    if ((fieldNumber != 0 && fieldNumber != 1) || (copyBorder != 0 && copyBorder != 1) || threshold < 0)
        return pkErrSize;
    const auto row = PK_PICK(MedianRow);
    for (int y = 0; y < size.height; ++y) {
        const uint8_t* in = pkRow(src, srcStep, y);
        uint8_t* out = pkRow(dst, dstStep, y);
        if ((y & 1) == fieldNumber) {
            std::memcpy(out, in, static_cast<size_t>(size.width));
        } else if (y == 0 || y == size.height - 1) {
            if (copyBorder) std::memcpy(out, in, static_cast<size_t>(size.width));
        } else {
            row(pkRow(src, srcStep, y - 1), in, pkRow(src, srcStep, y + 1), out, size.width, threshold);
        }
    }
    return pkOk;
}

int pkDeinterlaceMotionAdaptive(const uint8_t* const src[4], int srcStep, uint8_t* dst, int dstStep,
                                pkSize size, int threshold, int topFirst, int topField, int copyField,
                                int artifactProtection) {
    if (src == nullptr) return pkErrNull;
    if (int status = pkCheckSize(size, 1, 2)) return status;
    for (int k = 0; k < 4; ++k)
        if (int status = pkCheckImage(src[k], srcStep, size.width)) return status;
    if (int status = pkCheckImage(dst, dstStep, size.width)) return status;
    if ((topFirst & ~1) || (topField & ~1) || (copyField & ~1) || (artifactProtection & ~1) || threshold < 0)
        return pkErrSize;
    const int rebuilt = topField ? 1 : 0; // parity of the rows made anew
    const auto row = PK_PICK(MotionRow);
    for (int y = 0; y < size.height; ++y) {
        uint8_t* out = pkRow(dst, dstStep, y);
        if ((y & 1) != rebuilt) {
            if (copyField) std::memcpy(out, pkRow(src[3], srcStep, y), static_cast<size_t>(size.width));
            continue;
        }
        const int above = y > 0 ? y - 1 : y + 1;
        const int below = y + 1 < size.height ? y + 1 : y - 1;
        const Rows rows{pkRow(src[0], srcStep, y),     pkRow(src[1], srcStep, y),
                        pkRow(src[2], srcStep, y),     pkRow(src[3], srcStep, y),
                        pkRow(src[2], srcStep, above), pkRow(src[3], srcStep, above),
                        pkRow(src[2], srcStep, below), pkRow(src[3], srcStep, below)};
        row(rows, out, size.width, threshold, artifactProtection);
    }
    return pkOk;
}
