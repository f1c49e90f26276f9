#include "ipp/pkYCbCr.h"

#include "ipp/pkPrivate.h"

namespace {

constexpr int Q16(double c) {
    return c < 0 ? -static_cast<int>(-c * 65536.0 + 0.5) : static_cast<int>(c * 65536.0 + 0.5);
}

constexpr int kYR = Q16(0.257), kYG = Q16(0.504), kYB = Q16(0.098);
constexpr int kCbR = Q16(-0.148), kCbG = Q16(-0.291), kCbB = Q16(0.439);
constexpr int kCrR = Q16(0.439), kCrG = Q16(-0.368), kCrB = Q16(-0.071);

// Channel positions and pixel size of each RGB order.
template <int Order> struct Layout;
template <> struct Layout<pkOrderRGB> { static constexpr int r = 0, g = 1, b = 2, bytes = 3; };
template <> struct Layout<pkOrderBGR> { static constexpr int r = 2, g = 1, b = 0, bytes = 3; };
template <> struct Layout<pkOrderBGRA> { static constexpr int r = 2, g = 1, b = 0, bytes = 4; };
template <> struct Layout<pkOrderRGBA> { static constexpr int r = 0, g = 1, b = 2, bytes = 4; };
template <> struct Layout<pkOrderARGB> { static constexpr int r = 1, g = 2, b = 3, bytes = 4; };

PK_INLINE uint8_t Luma(int r, int g, int b) {
    return static_cast<uint8_t>((kYR * r + kYG * g + kYB * b + (16 << 16) + (1 << 15)) >> 16);
}

// Chroma of n pixels from their channel sums; shift = log2(n) when n is a power of two.
template <int Shift> PK_INLINE uint8_t ChromaSum(int c0, int c1, int c2, int rs, int gs, int bs) {
    return static_cast<uint8_t>((c0 * rs + c1 * gs + c2 * bs + (128 << (16 + Shift)) + (1 << (15 + Shift))) >>
                                (16 + Shift));
}

template <int Order, int Dst>
PK_INLINE void To422Row(const uint8_t* __restrict src, uint8_t* __restrict dst, int width) {
    using L = Layout<Order>;
    constexpr int yAt = Dst == pkOrderUYVY ? 1 : 0, cAt = Dst == pkOrderUYVY ? 0 : 1;
    const int pairs = width / 2;
    pkLoop<16>(pairs, [&](int i) PK_LAMBDA {
        const uint8_t* p = src + 2 * L::bytes * i;
        const int r0 = p[L::r], g0 = p[L::g], b0 = p[L::b];
        const int r1 = p[L::bytes + L::r], g1 = p[L::bytes + L::g], b1 = p[L::bytes + L::b];
        const int rs = r0 + r1, gs = g0 + g1, bs = b0 + b1;
        uint8_t* o = dst + 4 * i;
        o[yAt] = Luma(r0, g0, b0);
        o[yAt + 2] = Luma(r1, g1, b1);
        o[cAt] = ChromaSum<1>(kCbR, kCbG, kCbB, rs, gs, bs);
        o[cAt + 2] = ChromaSum<1>(kCrR, kCrG, kCrB, rs, gs, bs);
    });
    if (width & 1) {
        const uint8_t* p = src + 2 * L::bytes * pairs;
        uint8_t* o = dst + 4 * pairs;
        o[yAt] = Luma(p[L::r], p[L::g], p[L::b]);
        o[cAt] = ChromaSum<0>(kCbR, kCbG, kCbB, p[L::r], p[L::g], p[L::b]);
    }
}

#define PK_422_ROWS(order)                                                                                   \
    PK_INLINE void To422Row##order##UYVY(const uint8_t* s, uint8_t* d, int w) {                              \
        To422Row<pkOrder##order, pkOrderUYVY>(s, d, w);                                                      \
    }                                                                                                        \
    PK_ROW_VARIANTS(To422Row##order##UYVY, (const uint8_t* s, uint8_t* d, int w), (s, d, w))                 \
    PK_INLINE void To422Row##order##YUYV(const uint8_t* s, uint8_t* d, int w) {                              \
        To422Row<pkOrder##order, pkOrderYUYV>(s, d, w);                                                      \
    }                                                                                                        \
    PK_ROW_VARIANTS(To422Row##order##YUYV, (const uint8_t* s, uint8_t* d, int w), (s, d, w))
PK_422_ROWS(RGB)
PK_422_ROWS(BGR)
PK_422_ROWS(BGRA)
PK_422_ROWS(RGBA)
PK_422_ROWS(ARGB)

using RowFn = void (*)(const uint8_t*, uint8_t*, int);

RowFn Pick422(pkRGBOrder order, pk422Order dst) {
    const bool uyvy = dst == pkOrderUYVY;
    switch (order) {
    case pkOrderRGB:
        return uyvy ? PK_PICK(To422RowRGBUYVY) : PK_PICK(To422RowRGBYUYV);
    case pkOrderBGR:
        return uyvy ? PK_PICK(To422RowBGRUYVY) : PK_PICK(To422RowBGRYUYV);
    case pkOrderBGRA:
        return uyvy ? PK_PICK(To422RowBGRAUYVY) : PK_PICK(To422RowBGRAYUYV);
    case pkOrderRGBA:
        return uyvy ? PK_PICK(To422RowRGBAUYVY) : PK_PICK(To422RowRGBAYUYV);
    case pkOrderARGB:
        return uyvy ? PK_PICK(To422RowARGBUYVY) : PK_PICK(To422RowARGBYUYV);
    }
    return nullptr;
}

int Bytes(pkRGBOrder order) {
    return order == pkOrderRGB || order == pkOrderBGR ? 3 : 4;
}

// A step whose size holds the row; negative steps read or write upward.
int CheckSigned(const void* data, int step, int64_t rowBytes) {
    if (data == nullptr) return pkErrNull;
    const int64_t size = step < 0 ? -int64_t(step) : step;
    return size < rowBytes ? pkErrStride : pkOk;
}

} // namespace

int pkRGBToYCbCr422(const uint8_t* src, int srcStep, pkRGBOrder srcOrder, uint8_t* dst, int dstStep,
                    pk422Order dstOrder, pkSize size) {
    if (srcOrder < pkOrderRGB || srcOrder > pkOrderARGB ||
        (dstOrder != pkOrderUYVY && dstOrder != pkOrderYUYV))
        return pkErrSize;
    if (int status = pkCheckSize(size)) return status;
    if (int status = CheckSigned(src, srcStep, int64_t(size.width) * Bytes(srcOrder))) return status;
    if (int status = CheckSigned(dst, dstStep, (int64_t(size.width) + 1) / 2 * 4 - (size.width & 1) * 2))
        return status;
    const RowFn row = Pick422(srcOrder, dstOrder);
    for (int y = 0; y < size.height; ++y)
        row(pkRow(src, srcStep, y), pkRow(dst, dstStep, y), size.width);
    return pkOk;
}
