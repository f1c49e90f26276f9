#include "ipp/pkYCbCr.h"

#include "ipp/pkCopy.h"
#include "ipp/pkPrivate.h"

#include <immintrin.h>

#include <cstring>

namespace {

constexpr int Q16(double c) {
    return c < 0 ? -static_cast<int>(-c * 65536.0 + 0.5) : static_cast<int>(c * 65536.0 + 0.5);
}

constexpr int kHalf = 1 << 15;
static_assert(Q16(1.164) - 65536 < 32768, "the luma multiply-add needs kY - 65536 in 16 bits");
constexpr int kY = Q16(1.164), kRCr = Q16(1.596), kGCr = Q16(0.813), kGCb = Q16(0.392), kBCb = Q16(2.017);
constexpr int kYR = Q16(0.257), kYG = Q16(0.504), kYB = Q16(0.098);
constexpr int kCbR = Q16(-0.148), kCbG = Q16(-0.291), kCbB = Q16(0.439);
constexpr int kCrR = Q16(0.439), kCrG = Q16(-0.368), kCrB = Q16(-0.071);

// Channel positions and pixel size of each RGB order (a = -1: no alpha).
template <int Order> struct Rgb;
template <> struct Rgb<pkOrderRGB> { static constexpr int r = 0, g = 1, b = 2, a = -1, bytes = 3; };
template <> struct Rgb<pkOrderBGR> { static constexpr int r = 2, g = 1, b = 0, a = -1, bytes = 3; };
template <> struct Rgb<pkOrderBGRA> { static constexpr int r = 2, g = 1, b = 0, a = 3, bytes = 4; };
template <> struct Rgb<pkOrderRGBA> { static constexpr int r = 0, g = 1, b = 2, a = 3, bytes = 4; };
template <> struct Rgb<pkOrderARGB> { static constexpr int r = 1, g = 2, b = 3, a = 0, bytes = 4; };

int RgbBytes(int order) {
    return order == pkOrderRGB || order == pkOrderBGR ? 3 : 4;
}

// A step whose size holds the row; negative steps go upward.
int CheckSigned(const void* data, int step, int64_t rowBytes) {
    if (data == nullptr) return pkErrNull;
    const int64_t size = step < 0 ? -int64_t(step) : step;
    return size < rowBytes ? pkErrStride : pkOk;
}

// ---- Y'CbCr to RGB ----

struct Terms {
    int r, g, b;
};

PK_INLINE Terms ChromaTerms(int cb, int cr) {
    cb -= 128;
    cr -= 128;
    return {kRCr * cr + kHalf, kHalf - kGCr * cr - kGCb * cb, kBCb * cb + kHalf};
}

// One pixel as a 32-bit word in the order's byte positions (little-endian).
template <int Order> PK_INLINE uint32_t Pixel(int y, Terms t, uint32_t alphaBits) {
    using L = Rgb<Order>;
    const int l = kY * (y - 16);
    return pkClamp8((l + t.r) >> 16) << (8 * L::r) | pkClamp8((l + t.g) >> 16) << (8 * L::g) |
           pkClamp8((l + t.b) >> 16) << (8 * L::b) | alphaBits;
}

template <int Order> PK_INLINE uint32_t AlphaBits(int alpha) {
    if constexpr (Rgb<Order>::a >= 0)
        return uint32_t(alpha) << (8 * Rgb<Order>::a);
    else
        return 0;
}

// Stores pixel x of a row: a whole word for four-byte orders, three bytes otherwise.
template <int Order> PK_INLINE void Store(uint8_t* dst, int x, uint32_t pixel) {
    if constexpr (Rgb<Order>::bytes == 4) {
        reinterpret_cast<pkU32*>(dst)[x] = pixel;
    } else {
        dst[3 * x] = static_cast<uint8_t>(pixel);
        dst[3 * x + 1] = static_cast<uint8_t>(pixel >> 8);
        dst[3 * x + 2] = static_cast<uint8_t>(pixel >> 16);
    }
}

// Four three-byte pixels as three words.
template <int Order>
PK_INLINE void Store4(uint8_t* dst, int x, uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3) {
    if constexpr (Rgb<Order>::bytes == 4) {
        pkU32* out = reinterpret_cast<pkU32*>(dst) + x;
        out[0] = p0, out[1] = p1, out[2] = p2, out[3] = p3;
    } else {
        pkU32* out = reinterpret_cast<pkU32*>(dst + 3 * x);
        out[0] = p0 | p1 << 24;
        out[1] = p1 >> 8 | p2 << 16;
        out[2] = p2 >> 16 | p3 << 8;
    }
}

// Pixels per chroma sample along a row, and where packed layouts keep their bytes.
template <int Layout> struct Src {
    static constexpr int group =
        Layout == pkLayout422 || Layout == pkLayout420 || Layout == pkLayoutUYVY || Layout == pkLayoutYUYV
            ? 2
            : (Layout == pkLayout411 ? 4 : 1);
};

template <int Layout, int Order>
PK_INLINE void ToRGBRow(const uint8_t* __restrict y, const uint8_t* __restrict cb,
                        const uint8_t* __restrict cr, uint8_t* __restrict dst, int width, int alpha) {
    constexpr int G = Src<Layout>::group;
    const uint32_t alphaBits = AlphaBits<Order>(alpha);
    if constexpr (Layout == pkLayoutUYVY || Layout == pkLayoutYUYV) {
        constexpr int yAt = Layout == pkLayoutUYVY ? 8 : 0, cbAt = Layout == pkLayoutUYVY ? 0 : 8;
        const pkU32* in = reinterpret_cast<const pkU32*>(y);
        const int quads = width / 4;
        pkLoop<8>(quads, [&](int i) PK_LAMBDA {
            const uint32_t a = in[2 * i], b = in[2 * i + 1];
            const Terms ta = ChromaTerms((a >> cbAt) & 255, (a >> (cbAt + 16)) & 255);
            const Terms tb = ChromaTerms((b >> cbAt) & 255, (b >> (cbAt + 16)) & 255);
            Store4<Order>(dst, 4 * i, Pixel<Order>((a >> yAt) & 255, ta, alphaBits),
                          Pixel<Order>((a >> (yAt + 16)) & 255, ta, alphaBits),
                          Pixel<Order>((b >> yAt) & 255, tb, alphaBits),
                          Pixel<Order>((b >> (yAt + 16)) & 255, tb, alphaBits));
        });
        const int pairs = width / 2;
        for (int i = 2 * quads; i < pairs; ++i) {
            const uint32_t a = in[i];
            const Terms t = ChromaTerms((a >> cbAt) & 255, (a >> (cbAt + 16)) & 255);
            Store<Order>(dst, 2 * i, Pixel<Order>((a >> yAt) & 255, t, alphaBits));
            Store<Order>(dst, 2 * i + 1, Pixel<Order>((a >> (yAt + 16)) & 255, t, alphaBits));
        }
        if ((width & 1) && pairs > 0) {
            const uint32_t a = in[pairs - 1];
            const Terms t = ChromaTerms((a >> cbAt) & 255, (a >> (cbAt + 16)) & 255);
            Store<Order>(dst, width - 1, Pixel<Order>(y[4 * pairs + yAt / 8], t, alphaBits));
        }
    } else if constexpr (Layout == pkLayoutYCbCr || Layout == pkLayoutYCbCrA || Layout == pkLayoutCrYCb) {
        constexpr int S = Layout == pkLayoutYCbCrA ? 4 : 3;
        constexpr int yAt = Layout == pkLayoutCrYCb ? 1 : 0, cbAt = Layout == pkLayoutCrYCb ? 2 : 1,
                      crAt = Layout == pkLayoutCrYCb ? 0 : 2;
        const int quads = width / 4;
        pkLoop<8>(quads, [&](int i) PK_LAMBDA {
            uint32_t p[4];
            for (int k = 0; k < 4; ++k) {
                const uint8_t* q = y + S * (4 * i + k);
                const uint32_t bits = Layout == pkLayoutYCbCrA ? AlphaBits<Order>(q[3]) : alphaBits;
                p[k] = Pixel<Order>(q[yAt], ChromaTerms(q[cbAt], q[crAt]), bits);
            }
            Store4<Order>(dst, 4 * i, p[0], p[1], p[2], p[3]);
        });
        for (int x = 4 * quads; x < width; ++x) {
            const uint8_t* q = y + S * x;
            const uint32_t bits = Layout == pkLayoutYCbCrA ? AlphaBits<Order>(q[3]) : alphaBits;
            Store<Order>(dst, x, Pixel<Order>(q[yAt], ChromaTerms(q[cbAt], q[crAt]), bits));
        }
    } else {
        // Four pixels at a time: one, two or four chroma samples each.
        const int quads = width / 4;
        if constexpr (G == 1) {
            pkLoop<8>(quads, [&](int i) PK_LAMBDA {
                const int x = 4 * i;
                Store4<Order>(dst, x, Pixel<Order>(y[x], ChromaTerms(cb[x], cr[x]), alphaBits),
                              Pixel<Order>(y[x + 1], ChromaTerms(cb[x + 1], cr[x + 1]), alphaBits),
                              Pixel<Order>(y[x + 2], ChromaTerms(cb[x + 2], cr[x + 2]), alphaBits),
                              Pixel<Order>(y[x + 3], ChromaTerms(cb[x + 3], cr[x + 3]), alphaBits));
            });
        } else if constexpr (G == 2) {
            pkLoop<8>(quads, [&](int i) PK_LAMBDA {
                const int x = 4 * i;
                const Terms t0 = ChromaTerms(cb[2 * i], cr[2 * i]),
                            t1 = ChromaTerms(cb[2 * i + 1], cr[2 * i + 1]);
                Store4<Order>(dst, x, Pixel<Order>(y[x], t0, alphaBits),
                              Pixel<Order>(y[x + 1], t0, alphaBits), Pixel<Order>(y[x + 2], t1, alphaBits),
                              Pixel<Order>(y[x + 3], t1, alphaBits));
            });
        } else {
            pkLoop<8>(quads, [&](int i) PK_LAMBDA {
                const int x = 4 * i;
                const Terms t = ChromaTerms(cb[i], cr[i]);
                Store4<Order>(dst, x, Pixel<Order>(y[x], t, alphaBits), Pixel<Order>(y[x + 1], t, alphaBits),
                              Pixel<Order>(y[x + 2], t, alphaBits), Pixel<Order>(y[x + 3], t, alphaBits));
            });
        }
        const int last = (width >> (G == 1 ? 0 : (G == 2 ? 1 : 2))) - 1;
        for (int x = 4 * quads; x < width; ++x) {
            const int c = x / G < last ? x / G : last;
            Store<Order>(dst, x, Pixel<Order>(y[x], ChromaTerms(cb[c], cr[c]), alphaBits));
        }
    }
}

using ToRGBFn = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int, int);

constexpr bool IsPlanarLayout(int layout) {
    return layout >= pkLayout444 && layout <= pkLayout411;
}

// ---- the planar rows with AVX2: eight pixels a step, the same sums in 32-bit lanes ----

// The byte shuffle that puts R, G, B, A (as packed below: R0-3 G0-3 B0-3 A0-3 per lane)
// in the order's positions; three-byte orders get their four pixels in the first 12
// bytes of each lane.
template <int Order> __attribute__((target("avx2"))) inline __m256i OrderMask() {
    using L = Rgb<Order>;
    constexpr int B = L::bytes;
    alignas(32) int8_t mask[32];
    for (int i = 0; i < 32; ++i)
        mask[i] = -1;
    for (int lane = 0; lane < 2; ++lane)
        for (int p = 0; p < 4; ++p) {
            int8_t* m = mask + 16 * lane + B * p;
            m[L::r] = static_cast<int8_t>(p);
            m[L::g] = static_cast<int8_t>(4 + p);
            m[L::b] = static_cast<int8_t>(8 + p);
            if constexpr (L::a >= 0) m[L::a] = static_cast<int8_t>(12 + p);
        }
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(mask));
}

// Eight pixels from their luma bytes and their chroma terms (with the -128 offsets,
// -16 x kY and the rounding half folded in), stored in the order.
template <int Order>
__attribute__((target("avx2"))) inline void EightPixels(const uint8_t* y, __m256i tr, __m256i tg, __m256i tb,
                                                        __m256i a, __m256i order, uint8_t* dst) {
    // kY x y as (y << 16) + (kY - 65536) x y: the second product by a 16-bit multiply-add,
    // y sitting in the low half of each lane with a zero above it.
    const __m256i luma = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y)));
    const __m256i l =
        _mm256_add_epi32(_mm256_slli_epi32(luma, 16), _mm256_madd_epi16(luma, _mm256_set1_epi32(kY - 65536)));
    const __m256i r = _mm256_srai_epi32(_mm256_add_epi32(l, tr), 16);
    const __m256i g = _mm256_srai_epi32(_mm256_add_epi32(l, tg), 16);
    const __m256i b = _mm256_srai_epi32(_mm256_add_epi32(l, tb), 16);
    // Saturating packs clamp to 0..255 as pkClamp8 does.
    const __m256i bytes =
        _mm256_shuffle_epi8(_mm256_packus_epi16(_mm256_packs_epi32(r, g), _mm256_packs_epi32(b, a)), order);
    if constexpr (Rgb<Order>::bytes == 4) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), bytes);
    } else {
        // Twelve bytes a lane, moved together: 32 bytes stored, 8 past the 24 that
        // count; the caller leaves room.
        const __m256i packed = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), packed);
    }
}

// Chroma terms of eight chroma samples.
struct TermsAvx2 {
    __m256i r, g, b;
};

__attribute__((target("avx2"))) inline TermsAvx2 Terms8(__m256i u, __m256i v) {
    const __m256i half = _mm256_set1_epi32(kHalf - 16 * kY);
    return {_mm256_add_epi32(_mm256_mullo_epi32(v, _mm256_set1_epi32(kRCr)),
                             _mm256_set1_epi32(kHalf - 16 * kY - 128 * kRCr)),
            _mm256_sub_epi32(_mm256_sub_epi32(_mm256_set1_epi32(kHalf - 16 * kY + 128 * kGCr + 128 * kGCb),
                                              _mm256_mullo_epi32(v, _mm256_set1_epi32(kGCr))),
                             _mm256_mullo_epi32(u, _mm256_set1_epi32(kGCb))),
            _mm256_add_epi32(_mm256_mullo_epi32(u, _mm256_set1_epi32(kBCb)),
                             _mm256_add_epi32(half, _mm256_set1_epi32(-128 * kBCb)))};
}

// Converts whole steps of pixels (8 chroma samples a step); answers how many pixels it did.
template <int G, int Order>
__attribute__((target("avx2"))) inline int
PlanarToRGBAvx2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* dst, int width, int alpha) {
    constexpr int B = Rgb<Order>::bytes, step = 8 * G;
    const __m256i order = OrderMask<Order>();
    const __m256i a = _mm256_set1_epi32(alpha);
    // Three-byte rows write 8 bytes past the last pixel of a step: leave three pixels.
    const int end = B == 4 ? width - step : width - step - 3;
    int x = 0;
    for (; x <= end; x += step) {
        const TermsAvx2 t =
            Terms8(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + x / G))),
                   _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + x / G))));
        for (int k = 0; k < G; ++k) {
            // The chroma of pixels x + 8k .. x + 8k + 7 spread from the terms.
            __m256i index;
            if constexpr (G == 1)
                index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
            else if constexpr (G == 2)
                index = k == 0 ? _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3)
                               : _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
            else
                index =
                    _mm256_setr_epi32(2 * k, 2 * k, 2 * k, 2 * k, 2 * k + 1, 2 * k + 1, 2 * k + 1, 2 * k + 1);
            EightPixels<Order>(y + x + 8 * k, _mm256_permutevar8x32_epi32(t.r, index),
                               _mm256_permutevar8x32_epi32(t.g, index),
                               _mm256_permutevar8x32_epi32(t.b, index), a, order, dst + B * (x + 8 * k));
        }
    }
    return x;
}

// Two rows of 4:2:0 sharing their chroma row: the terms are made once for both.
template <int Order>
__attribute__((target("avx2"), noinline)) void Rows420Avx2(const uint8_t* y0, const uint8_t* y1,
                                                           const uint8_t* cb, const uint8_t* cr, uint8_t* d0,
                                                           uint8_t* d1, int width, int alpha) {
    constexpr int B = Rgb<Order>::bytes;
    const __m256i order = OrderMask<Order>();
    const __m256i a = _mm256_set1_epi32(alpha);
    const __m256i low = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3),
                  high = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    const int end = B == 4 ? width - 16 : width - 19;
    int x = 0;
    for (; x <= end; x += 16) {
        const TermsAvx2 t =
            Terms8(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + x / 2))),
                   _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + x / 2))));
        for (int k = 0; k < 2; ++k) {
            const __m256i index = k == 0 ? low : high;
            const __m256i r = _mm256_permutevar8x32_epi32(t.r, index),
                          g = _mm256_permutevar8x32_epi32(t.g, index),
                          b = _mm256_permutevar8x32_epi32(t.b, index);
            EightPixels<Order>(y0 + x + 8 * k, r, g, b, a, order, d0 + B * (x + 8 * k));
            EightPixels<Order>(y1 + x + 8 * k, r, g, b, a, order, d1 + B * (x + 8 * k));
        }
    }
    if (x < width) {
        ToRGBRow<pkLayout420, Order>(y0 + x, cb + x / 2, cr + x / 2, d0 + B * x, width - x, alpha);
        ToRGBRow<pkLayout420, Order>(y1 + x, cb + x / 2, cr + x / 2, d1 + B * x, width - x, alpha);
    }
}

using Rows420Fn = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, uint8_t*,
                           int, int);

Rows420Fn PickRows420(int order) {
    switch (order) {
    case pkOrderRGB:
        return Rows420Avx2<pkOrderRGB>;
    case pkOrderBGR:
        return Rows420Avx2<pkOrderBGR>;
    case pkOrderBGRA:
        return Rows420Avx2<pkOrderBGRA>;
    case pkOrderRGBA:
        return Rows420Avx2<pkOrderRGBA>;
    default:
        return Rows420Avx2<pkOrderARGB>;
    }
}

template <int Layout, int Order>
__attribute__((target("avx2"), noinline)) void
ToRGBAvx2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* dst, int width, int alpha) {
    if constexpr (IsPlanarLayout(Layout)) {
        // The vector steps cover whole groups (steps of eight pixels); the rest, with
        // the edge rule, goes as in the base build.
        constexpr int G = Src<Layout>::group;
        const int done = PlanarToRGBAvx2<G, Order>(y, cb, cr, dst, width, alpha);
        if (done < width)
            ToRGBRow<Layout, Order>(y + done, cb + done / G, cr + done / G, dst + Rgb<Order>::bytes * done,
                                    width - done, alpha);
    } else {
        ToRGBRow<Layout, Order>(y, cb, cr, dst, width, alpha);
    }
}
template <int Layout, int Order>
__attribute__((noinline)) void ToRGBBase(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* dst,
                                         int width, int alpha) {
    ToRGBRow<Layout, Order>(y, cb, cr, dst, width, alpha);
}

template <int Layout> ToRGBFn PickToRGB(int order, bool avx) {
    switch (order) {
    case pkOrderRGB:
        return avx ? ToRGBAvx2<Layout, pkOrderRGB> : ToRGBBase<Layout, pkOrderRGB>;
    case pkOrderBGR:
        return avx ? ToRGBAvx2<Layout, pkOrderBGR> : ToRGBBase<Layout, pkOrderBGR>;
    case pkOrderBGRA:
        return avx ? ToRGBAvx2<Layout, pkOrderBGRA> : ToRGBBase<Layout, pkOrderBGRA>;
    case pkOrderRGBA:
        return avx ? ToRGBAvx2<Layout, pkOrderRGBA> : ToRGBBase<Layout, pkOrderRGBA>;
    default:
        return avx ? ToRGBAvx2<Layout, pkOrderARGB> : ToRGBBase<Layout, pkOrderARGB>;
    }
}

ToRGBFn PickToRGB(int layout, int order) {
    const bool avx = pkCurrentLevel() == pkLevelAvx2;
    switch (layout) {
    case pkLayout444:
        return PickToRGB<pkLayout444>(order, avx);
    case pkLayout422:
        return PickToRGB<pkLayout422>(order, avx);
    case pkLayout420:
        return PickToRGB<pkLayout420>(order, avx);
    case pkLayout411:
        return PickToRGB<pkLayout411>(order, avx);
    case pkLayoutUYVY:
        return PickToRGB<pkLayoutUYVY>(order, avx);
    case pkLayoutYUYV:
        return PickToRGB<pkLayoutYUYV>(order, avx);
    case pkLayoutYCbCr:
        return PickToRGB<pkLayoutYCbCr>(order, avx);
    case pkLayoutYCbCrA:
        return PickToRGB<pkLayoutYCbCrA>(order, avx);
    default:
        return PickToRGB<pkLayoutCrYCb>(order, avx);
    }
}

// Chroma width, height and horizontal, vertical shifts of a planar layout.
void ChromaShape(int layout, pkSize size, int& cw, int& ch, int& hs, int& vs) {
    hs = layout == pkLayout411 ? 2 : (layout == pkLayout444 ? 0 : 1);
    vs = layout == pkLayout420 ? 1 : 0;
    cw = size.width >> hs;
    ch = size.height >> vs;
}

bool IsPlanar(int layout) {
    return layout >= pkLayout444 && layout <= pkLayout411;
}

int PackedBytes(int layout, int width) {
    switch (layout) {
    case pkLayoutUYVY:
    case pkLayoutYUYV:
        return 2 * width;
    case pkLayoutYCbCrA:
        return 4 * width;
    default:
        return 3 * width;
    }
}

// ---- RGB to Y'CbCr ----

PK_INLINE uint8_t Luma(int r, int g, int b) {
    return static_cast<uint8_t>((kYR * r + kYG * g + kYB * b + (16 << 16) + kHalf) >> 16);
}

// Chroma of n = 1 << Shift pixels from their channel sums.
template <int Shift> PK_INLINE uint8_t ChromaOf(int c0, int c1, int c2, int rs, int gs, int bs) {
    return static_cast<uint8_t>((c0 * rs + c1 * gs + c2 * bs + (128 << (16 + Shift)) + (1 << (15 + Shift))) >>
                                (16 + Shift));
}

template <int Order> PK_INLINE void LumaRow(const uint8_t* __restrict src, uint8_t* __restrict y, int width) {
    using L = Rgb<Order>;
    pkLoop<16>(width, [&](int x) PK_LAMBDA {
        const uint8_t* p = src + L::bytes * x;
        y[x] = Luma(p[L::r], p[L::g], p[L::b]);
    });
}

// Chroma of groups of G pixels over one or two rows (second null: one row).
template <int Order, int G>
PK_INLINE void ChromaRow(const uint8_t* __restrict row0, const uint8_t* __restrict row1,
                         uint8_t* __restrict cb, uint8_t* __restrict cr, int width) {
    using L = Rgb<Order>;
    const int groups = width / G;
    auto sums = [&](const uint8_t* p, int count, int& rs, int& gs, int& bs) PK_LAMBDA {
        for (int k = 0; k < count; ++k)
            rs += p[L::bytes * k + L::r], gs += p[L::bytes * k + L::g], bs += p[L::bytes * k + L::b];
    };
    constexpr int shift = G == 1 ? 0 : (G == 2 ? 1 : 2);
    if (row1 != nullptr) {
        pkLoop<8>(groups, [&](int c) PK_LAMBDA {
            int rs = 0, gs = 0, bs = 0;
            sums(row0 + L::bytes * G * c, G, rs, gs, bs);
            sums(row1 + L::bytes * G * c, G, rs, gs, bs);
            cb[c] = ChromaOf<shift + 1>(kCbR, kCbG, kCbB, rs, gs, bs);
            cr[c] = ChromaOf<shift + 1>(kCrR, kCrG, kCrB, rs, gs, bs);
        });
    } else {
        pkLoop<8>(groups, [&](int c) PK_LAMBDA {
            int rs = 0, gs = 0, bs = 0;
            sums(row0 + L::bytes * G * c, G, rs, gs, bs);
            cb[c] = ChromaOf<shift>(kCbR, kCbG, kCbB, rs, gs, bs);
            cr[c] = ChromaOf<shift>(kCrR, kCrG, kCrB, rs, gs, bs);
        });
    }
}

template <int Order>
PK_INLINE void Packed444Row(const uint8_t* __restrict src, uint8_t* __restrict dst, int width, int yAt,
                            int cbAt, int crAt) {
    using L = Rgb<Order>;
    pkLoop<16>(width, [&](int x) PK_LAMBDA {
        const uint8_t* p = src + L::bytes * x;
        const int r = p[L::r], g = p[L::g], b = p[L::b];
        dst[3 * x + yAt] = Luma(r, g, b);
        dst[3 * x + cbAt] = ChromaOf<0>(kCbR, kCbG, kCbB, r, g, b);
        dst[3 * x + crAt] = ChromaOf<0>(kCrR, kCrG, kCrB, r, g, b);
    });
}

// One output row band of the conversion from RGB: the luma of rows (one or two),
// the chroma of the band's groups.
struct FromRGBRows {
    const uint8_t* row0;
    const uint8_t* row1; // null for a band of one row
    uint8_t* y0;
    uint8_t* y1;
    uint8_t* cb;
    uint8_t* cr;
    int width;
    int group; // pixels per chroma sample along the row
};

template <int Order> PK_INLINE void FromRGBBand(const FromRGBRows& b) {
    LumaRow<Order>(b.row0, b.y0, b.width);
    if (b.row1 != nullptr) LumaRow<Order>(b.row1, b.y1, b.width);
    switch (b.group) {
    case 1:
        ChromaRow<Order, 1>(b.row0, b.row1, b.cb, b.cr, b.width);
        break;
    case 2:
        ChromaRow<Order, 2>(b.row0, b.row1, b.cb, b.cr, b.width);
        break;
    default:
        ChromaRow<Order, 4>(b.row0, b.row1, b.cb, b.cr, b.width);
        break;
    }
}

template <int Order> __attribute__((target("avx2"), noinline)) void FromRGBBandAvx2(const FromRGBRows& b) {
    FromRGBBand<Order>(b);
}
template <int Order> __attribute__((noinline)) void FromRGBBandBase(const FromRGBRows& b) {
    FromRGBBand<Order>(b);
}
template <int Order>
__attribute__((target("avx2"), noinline)) void Packed444Avx2(const uint8_t* s, uint8_t* d, int w, int yAt,
                                                             int cbAt, int crAt) {
    Packed444Row<Order>(s, d, w, yAt, cbAt, crAt);
}
template <int Order>
__attribute__((noinline)) void Packed444Base(const uint8_t* s, uint8_t* d, int w, int yAt, int cbAt,
                                             int crAt) {
    Packed444Row<Order>(s, d, w, yAt, cbAt, crAt);
}

// (c0 R + c1 G + c2 B + bias) >> 16 in 32-bit lanes.
__attribute__((target("avx2"))) inline __m256i WeightedSum(__m256i r, __m256i g, __m256i b, int c0, int c1,
                                                           int c2, __m256i bias) {
    return _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(r, _mm256_set1_epi32(c0)),
                                          _mm256_mullo_epi32(g, _mm256_set1_epi32(c1))),
                         _mm256_add_epi32(_mm256_mullo_epi32(b, _mm256_set1_epi32(c2)), bias)),
        16);
}

// Eight pixels of full-resolution Y'CbCr a step with AVX2, for 4:4:4 planes (packed
// false) or three-byte packed pixels with Y, Cb, Cr at yAt, cbAt, crAt. Answers how many
// pixels it did; the same sums as LumaRow and ChromaOf<0>.
template <int Order>
__attribute__((target("avx2"), noinline)) int From444Avx2(const uint8_t* src, uint8_t* y, uint8_t* cb,
                                                          uint8_t* cr, int width, bool packed, int yAt,
                                                          int cbAt, int crAt) {
    using L = Rgb<Order>;
    constexpr int B = L::bytes;
    alignas(32) int8_t masks[3][32];
    for (int c = 0; c < 3; ++c)
        for (int lane = 0; lane < 2; ++lane)
            for (int p = 0; p < 4; ++p) {
                int8_t* m = masks[c] + 16 * lane + 4 * p;
                m[0] = static_cast<int8_t>(B * p + (c == 0 ? L::r : (c == 1 ? L::g : L::b)));
                m[1] = m[2] = m[3] = -1;
            }
    const __m256i rMask = _mm256_load_si256(reinterpret_cast<const __m256i*>(masks[0]));
    const __m256i gMask = _mm256_load_si256(reinterpret_cast<const __m256i*>(masks[1]));
    const __m256i bMask = _mm256_load_si256(reinterpret_cast<const __m256i*>(masks[2]));
    alignas(32) int8_t order[32];
    for (int lane = 0; lane < 2; ++lane) {
        for (int i = 0; i < 16; ++i)
            order[16 * lane + i] = -1;
        for (int p = 0; p < 4; ++p) {
            order[16 * lane + 3 * p + yAt] = static_cast<int8_t>(p);
            order[16 * lane + 3 * p + cbAt] = static_cast<int8_t>(4 + p);
            order[16 * lane + 3 * p + crAt] = static_cast<int8_t>(8 + p);
        }
    }
    const __m256i pixelOrder = _mm256_load_si256(reinterpret_cast<const __m256i*>(order));
    const __m256i yBias = _mm256_set1_epi32((16 << 16) + kHalf),
                  cBias = _mm256_set1_epi32((128 << 16) + kHalf);
    // Three-byte sources are read 32 bytes at a time (8 past the 24 used) and packed
    // targets written likewise: leave three pixels.
    const int end = B == 3 || packed ? width - 11 : width - 8;
    int x = 0;
    for (; x <= end; x += 8) {
        __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + B * x));
        if constexpr (B == 3) px = _mm256_permutevar8x32_epi32(px, _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0));
        const __m256i r = _mm256_shuffle_epi8(px, rMask), g = _mm256_shuffle_epi8(px, gMask),
                      b = _mm256_shuffle_epi8(px, bMask);
        const __m256i vy = WeightedSum(r, g, b, kYR, kYG, kYB, yBias),
                      vcb = WeightedSum(r, g, b, kCbR, kCbG, kCbB, cBias),
                      vcr = WeightedSum(r, g, b, kCrR, kCrG, kCrB, cBias);
        // Per lane: Y0-3 Cb0-3 Cr0-3 and four zeros.
        const __m256i bytes =
            _mm256_packus_epi16(_mm256_packs_epi32(vy, vcb), _mm256_packs_epi32(vcr, _mm256_setzero_si256()));
        if (packed) {
            const __m256i pixels = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(bytes, pixelOrder),
                                                               _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + 3 * x), pixels);
        } else {
            const __m256i planes =
                _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(y + x), _mm256_castsi256_si128(planes));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + x),
                             _mm_srli_si128(_mm256_castsi256_si128(planes), 8));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + x), _mm256_extracti128_si256(planes, 1));
        }
    }
    return x;
}

template <int Order> int FromRGB(const uint8_t* src, int srcStep, const pkYCbCrTarget& dst, pkSize size) {
    const bool avx = pkCurrentLevel() == pkLevelAvx2;
    if (dst.layout == pkLayoutYCbCr || dst.layout == pkLayoutCrYCb) {
        const auto row = avx ? Packed444Avx2<Order> : Packed444Base<Order>;
        const bool v308 = dst.layout == pkLayoutCrYCb;
        const int yAt = v308 ? 1 : 0, cbAt = v308 ? 2 : 1, crAt = v308 ? 0 : 2;
        for (int y = 0; y < size.height; ++y) {
            const uint8_t* in = pkRow(src, srcStep, y);
            uint8_t* out = pkRow(dst.plane[0], dst.step[0], y);
            const int done =
                avx ? From444Avx2<Order>(in, out, nullptr, nullptr, size.width, true, yAt, cbAt, crAt) : 0;
            row(in + Rgb<Order>::bytes * done, out + 3 * done, size.width - done, yAt, cbAt, crAt);
        }
        return pkOk;
    }
    if (dst.layout == pkLayout444 && avx) {
        for (int y = 0; y < size.height; ++y) {
            const uint8_t* in = pkRow(src, srcStep, y);
            uint8_t* py = pkRow(dst.plane[0], dst.step[0], y);
            uint8_t* pcb = pkRow(dst.plane[1], dst.step[1], y);
            uint8_t* pcr = pkRow(dst.plane[2], dst.step[2], y);
            const int done = From444Avx2<Order>(in, py, pcb, pcr, size.width, false, 0, 0, 0);
            const int bytes = Rgb<Order>::bytes;
            FromRGBRows b{in + bytes * done, nullptr,    py + done,         nullptr,
                          pcb + done,        pcr + done, size.width - done, 1};
            if (done < size.width) FromRGBBandAvx2<Order>(b);
        }
        return pkOk;
    }
    const auto band = avx ? FromRGBBandAvx2<Order> : FromRGBBandBase<Order>;
    int cw, ch, hs, vs;
    ChromaShape(dst.layout, size, cw, ch, hs, vs);
    const int group = 1 << hs;
    for (int c = 0; c < ch; ++c) {
        const int y = c << vs;
        const bool two = vs == 1;
        FromRGBRows b{pkRow(src, srcStep, y),
                      two ? pkRow(src, srcStep, y + 1) : nullptr,
                      pkRow(dst.plane[0], dst.step[0], y),
                      two ? pkRow(dst.plane[0], dst.step[0], y + 1) : nullptr,
                      pkRow(dst.plane[1], dst.step[1], c),
                      pkRow(dst.plane[2], dst.step[2], c),
                      size.width,
                      group};
        band(b);
    }
    // A last row without a partner (odd height of 4:2:0) has its luma only: the chroma
    // plane has height / 2 rows.
    if ((size.height & 1) && vs == 1)
        for (int x = 0; x < size.width; ++x) {
            const uint8_t* p = pkRow(src, srcStep, size.height - 1) + Rgb<Order>::bytes * x;
            pkRow(dst.plane[0], dst.step[0], size.height - 1)[x] =
                Luma(p[Rgb<Order>::r], p[Rgb<Order>::g], p[Rgb<Order>::b]);
        }
    return pkOk;
}

// ---- 4:2:2 packed from RGB ----

template <int Order, int Dst>
PK_INLINE void To422Row(const uint8_t* __restrict src, uint8_t* __restrict dst, int width) {
    using L = Rgb<Order>;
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
        o[cAt] = ChromaOf<1>(kCbR, kCbG, kCbB, rs, gs, bs);
        o[cAt + 2] = ChromaOf<1>(kCrR, kCrG, kCrB, rs, gs, bs);
    });
    if (width & 1) {
        const uint8_t* p = src + 2 * L::bytes * pairs;
        uint8_t* o = dst + 4 * pairs;
        o[yAt] = Luma(p[L::r], p[L::g], p[L::b]);
        o[cAt] = ChromaOf<0>(kCbR, kCbG, kCbB, p[L::r], p[L::g], p[L::b]);
    }
}

using RowFn = void (*)(const uint8_t*, uint8_t*, int);

template <int Order, int Dst>
__attribute__((target("avx2"), noinline)) void To422Avx2(const uint8_t* s, uint8_t* d, int w) {
    To422Row<Order, Dst>(s, d, w);
}
template <int Order, int Dst> __attribute__((noinline)) void To422Base(const uint8_t* s, uint8_t* d, int w) {
    To422Row<Order, Dst>(s, d, w);
}
template <int Order> RowFn Pick422(int dst, bool avx) {
    if (dst == pkOrderUYVY) return avx ? To422Avx2<Order, pkOrderUYVY> : To422Base<Order, pkOrderUYVY>;
    return avx ? To422Avx2<Order, pkOrderYUYV> : To422Base<Order, pkOrderYUYV>;
}

// ---- re-layout ----

PK_INLINE void Split422Row(const uint8_t* __restrict src, uint8_t* __restrict y, uint8_t* __restrict cb,
                           uint8_t* __restrict cr, int width, int yAt, int cAt) {
    const int pairs = width / 2;
    pkLoop<16>(pairs, [&](int i) PK_LAMBDA {
        const uint8_t* p = src + 4 * i;
        y[2 * i] = p[yAt];
        y[2 * i + 1] = p[yAt + 2];
        cb[i] = p[cAt];
        cr[i] = p[cAt + 2];
    });
    if (width & 1) y[width - 1] = src[4 * pairs + yAt];
}
__attribute__((noinline)) void Split422RowBase(const uint8_t* src, uint8_t* y, uint8_t* cb, uint8_t* cr,
                                               int width, int yAt, int cAt) {
    Split422Row(src, y, cb, cr, width, yAt, cAt);
}

// Thirty-two pixels a step, then sixteen: each 16-byte quarter sorted into its Y, Cb and
// Cr bytes by one shuffle (eight Y, four Cb, four Cr), the quarters then joined in order.
__attribute__((target("avx2"), noinline)) void Split422RowAvx2(const uint8_t* src, uint8_t* y, uint8_t* cb,
                                                               uint8_t* cr, int width, int yAt, int cAt) {
    const __m128i sort = yAt == 1 ? _mm_setr_epi8(1, 3, 5, 7, 9, 11, 13, 15, 0, 4, 8, 12, 2, 6, 10, 14)
                                  : _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 5, 9, 13, 3, 7, 11, 15);
    (void)cAt;
    const __m256i sort2 = _mm256_broadcastsi128_si256(sort);
    // The high unpack holds, by 32-bit word, Cb and Cr of quarters 0 2 0 2 | 1 3 1 3 as
    // Cb Cb Cr Cr | Cb Cb Cr Cr: picked back as the Cb of quarters 0 to 3, then their Cr.
    const __m256i chromaOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i a =
            _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * x)), sort2);
        const __m256i b = _mm256_shuffle_epi8(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * x + 32)), sort2);
        // Luma of quarters 0 2 | 1 3, put back as 0 1 2 3.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + x),
                            _mm256_permute4x64_epi64(_mm256_unpacklo_epi64(a, b), 0xD8));
        const __m256i chroma = _mm256_permutevar8x32_epi32(_mm256_unpackhi_epi32(a, b), chromaOrder);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cb + x / 2), _mm256_castsi256_si128(chroma));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cr + x / 2), _mm256_extracti128_si256(chroma, 1));
    }
    for (; x + 16 <= width; x += 16) {
        const __m128i a =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * x)), sort);
        const __m128i b =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * x + 16)), sort);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + x), _mm_unpacklo_epi64(a, b));
        const __m128i chroma = _mm_unpackhi_epi32(a, b); // Cb a, Cb b, Cr a, Cr b
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + x / 2), chroma);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + x / 2), _mm_unpackhi_epi64(chroma, chroma));
    }
    Split422Row(src + 2 * x, y + x, cb + x / 2, cr + x / 2, width - x, yAt, cAt);
}

PK_INLINE void Join422Row(const uint8_t* __restrict y, const uint8_t* __restrict cb,
                          const uint8_t* __restrict cr, uint8_t* __restrict dst, int width, int yAt,
                          int cAt) {
    const int pairs = width / 2;
    pkLoop<16>(pairs, [&](int i) PK_LAMBDA {
        uint8_t* p = dst + 4 * i;
        p[yAt] = y[2 * i];
        p[yAt + 2] = y[2 * i + 1];
        p[cAt] = cb[i];
        p[cAt + 2] = cr[i];
    });
    if ((width & 1) && pairs > 0) {
        dst[4 * pairs + yAt] = y[width - 1];
        dst[4 * pairs + cAt] = cb[pairs - 1];
    }
}
__attribute__((noinline)) void Join422RowBase(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                              uint8_t* dst, int width, int yAt, int cAt) {
    Join422Row(y, cb, cr, dst, width, yAt, cAt);
}

// Sixteen pixels a step by byte interleaves.
__attribute__((target("avx2"), noinline)) void Join422RowAvx2(const uint8_t* y, const uint8_t* cb,
                                                              const uint8_t* cr, uint8_t* dst, int width,
                                                              int yAt, int cAt) {
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x));
        const __m128i chroma =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + x / 2)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + x / 2)));
        const __m128i lo = yAt == 1 ? _mm_unpacklo_epi8(chroma, luma) : _mm_unpacklo_epi8(luma, chroma);
        const __m128i hi = yAt == 1 ? _mm_unpackhi_epi8(chroma, luma) : _mm_unpackhi_epi8(luma, chroma);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * x), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * x + 16), hi);
    }
    // The rest (and an odd last pixel) as in the base build; an odd last pixel takes
    // the last chroma sample of the whole row.
    if (x < width) {
        if (x > 0 && width - x == 1) {
            dst[2 * x + (yAt == 1 ? 1 : 0)] = y[x];
            dst[2 * x + (yAt == 1 ? 0 : 1)] = cb[x / 2 - 1];
        } else {
            Join422Row(y + x, cb + x / 2, cr + x / 2, dst + 2 * x, width - x, yAt, cAt);
        }
    }
}

PK_INLINE void SplitC3Row(const uint8_t* __restrict src, uint8_t* __restrict d0, uint8_t* __restrict d1,
                          uint8_t* __restrict d2, int width, int f0, int f1, int f2) {
    pkLoop<16>(width, [&](int x) PK_LAMBDA {
        d0[x] = src[3 * x + f0];
        d1[x] = src[3 * x + f1];
        d2[x] = src[3 * x + f2];
    });
}
PK_ROW_VARIANTS(SplitC3Row,
                (const uint8_t* src, uint8_t* d0, uint8_t* d1, uint8_t* d2, int width, int f0, int f1,
                 int f2),
                (src, d0, d1, d2, width, f0, f1, f2))

PK_INLINE void JoinC3Row(const uint8_t* __restrict s0, const uint8_t* __restrict s1,
                         const uint8_t* __restrict s2, uint8_t* __restrict dst, int width) {
    pkLoop<16>(width, [&](int x) PK_LAMBDA {
        dst[3 * x] = s0[x];
        dst[3 * x + 1] = s1[x];
        dst[3 * x + 2] = s2[x];
    });
}
PK_ROW_VARIANTS(JoinC3Row, (const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, uint8_t* dst, int width),
                (s0, s1, s2, dst, width))

PK_INLINE void SplitPairsRow(const uint8_t* __restrict src, uint8_t* __restrict d0, uint8_t* __restrict d1,
                             int count) {
    pkLoop<32>(count, [&](int i) PK_LAMBDA {
        d0[i] = src[2 * i];
        d1[i] = src[2 * i + 1];
    });
}
__attribute__((noinline)) void SplitPairsRowBase(const uint8_t* src, uint8_t* d0, uint8_t* d1, int count) {
    SplitPairsRow(src, d0, d1, count);
}

// Thirty-two pairs a step: the even and odd bytes of each 128-bit lane sorted apart by one
// shuffle, then the lanes' halves put in order. The rest as in the base build.
__attribute__((target("avx2"), noinline)) void SplitPairsRowAvx2(const uint8_t* src, uint8_t* d0, uint8_t* d1,
                                                                 int count) {
    const __m256i sort =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15));
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i a =
            _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * i)), sort);
        const __m256i b =
            _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * i + 32)), sort);
        // By 64-bit word: first bytes of quarters 0 2 | 1 3 in the low unpack, second bytes in the high.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d0 + i),
                            _mm256_permute4x64_epi64(_mm256_unpacklo_epi64(a, b), 0xD8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d1 + i),
                            _mm256_permute4x64_epi64(_mm256_unpackhi_epi64(a, b), 0xD8));
    }
    SplitPairsRow(src + 2 * i, d0 + i, d1 + i, count - i);
}

PK_INLINE void JoinPairsRow(const uint8_t* __restrict s0, const uint8_t* __restrict s1,
                            uint8_t* __restrict dst, int count) {
    pkLoop<32>(count, [&](int i) PK_LAMBDA {
        dst[2 * i] = s0[i];
        dst[2 * i + 1] = s1[i];
    });
}
PK_ROW_VARIANTS(JoinPairsRow, (const uint8_t* s0, const uint8_t* s1, uint8_t* dst, int count),
                (s0, s1, dst, count))

// Vertical mixes of chroma rows.
PK_INLINE void MeanRow(const uint8_t* __restrict a, const uint8_t* __restrict b, uint8_t* __restrict dst,
                       int count) {
    pkLoop<32>(count, [&](int i) PK_LAMBDA { dst[i] = static_cast<uint8_t>((a[i] + b[i] + 1) >> 1); });
}
PK_ROW_VARIANTS(MeanRow, (const uint8_t* a, const uint8_t* b, uint8_t* dst, int count), (a, b, dst, count))

PK_INLINE void NearFarRow(const uint8_t* __restrict a, const uint8_t* __restrict b, uint8_t* __restrict dst,
                          int count) {
    pkLoop<32>(count, [&](int i) PK_LAMBDA { dst[i] = static_cast<uint8_t>((3 * a[i] + b[i] + 2) >> 2); });
}
PK_ROW_VARIANTS(NearFarRow, (const uint8_t* a, const uint8_t* b, uint8_t* dst, int count), (a, b, dst, count))

// Horizontal steps of one row.
PK_INLINE void DoubleRow(const uint8_t* __restrict src, uint8_t* __restrict dst, int count, int srcCount) {
    const int whole = srcCount * 2 < count ? srcCount : count / 2;
    pkLoop<32>(whole, [&](int i) PK_LAMBDA {
        dst[2 * i] = src[i];
        dst[2 * i + 1] = src[i];
    });
    for (int d = 2 * whole; d < count; ++d)
        dst[d] = src[srcCount - 1];
}
PK_ROW_VARIANTS(DoubleRow, (const uint8_t* src, uint8_t* dst, int count, int srcCount),
                (src, dst, count, srcCount))

PK_INLINE void HalveRow(const uint8_t* __restrict src, uint8_t* __restrict dst, int count, int srcCount) {
    const int whole = srcCount / 2 < count ? srcCount / 2 : count;
    pkLoop<32>(whole, [&](int i) PK_LAMBDA {
        dst[i] = static_cast<uint8_t>((src[2 * i] + src[2 * i + 1] + 1) >> 1);
    });
    for (int d = whole; d < count; ++d)
        dst[d] = src[2 * d < srcCount ? 2 * d : srcCount - 1];
}
PK_ROW_VARIANTS(HalveRow, (const uint8_t* src, uint8_t* dst, int count, int srcCount),
                (src, dst, count, srcCount))

PK_INLINE void DropRow(const uint8_t* __restrict src, uint8_t* __restrict dst, int count, int srcCount) {
    const int whole = (srcCount + 1) / 2 < count ? (srcCount + 1) / 2 : count;
    pkLoop<32>(whole, [&](int i) PK_LAMBDA { dst[i] = src[2 * i]; });
    for (int d = whole; d < count; ++d)
        dst[d] = src[srcCount - 1];
}
PK_ROW_VARIANTS(DropRow, (const uint8_t* src, uint8_t* dst, int count, int srcCount),
                (src, dst, count, srcCount))

// ---- channel swaps ----

template <int SC, int DC, int O0, int O1, int O2, int O3>
PK_INLINE void SwapRow(const uint8_t* __restrict src, uint8_t* __restrict dst, int width, int fill) {
    pkLoop<16>(width, [&](int x) PK_LAMBDA {
        const uint8_t* p = src + SC * x;
        uint8_t* q = dst + DC * x;
        q[0] = O0 < 0 ? uint8_t(fill) : p[O0];
        q[1] = O1 < 0 ? uint8_t(fill) : p[O1];
        q[2] = O2 < 0 ? uint8_t(fill) : p[O2];
        if constexpr (DC == 4) q[3] = O3 < 0 ? uint8_t(fill) : p[O3];
    });
}
using SwapFn = void (*)(const uint8_t*, uint8_t*, int, int);
template <int SC, int DC, int O0, int O1, int O2, int O3>
__attribute__((target("avx2"), noinline)) void SwapAvx2(const uint8_t* s, uint8_t* d, int w, int fill) {
    SwapRow<SC, DC, O0, O1, O2, O3>(s, d, w, fill);
}
template <int SC, int DC, int O0, int O1, int O2, int O3>
__attribute__((noinline)) void SwapBase(const uint8_t* s, uint8_t* d, int w, int fill) {
    SwapRow<SC, DC, O0, O1, O2, O3>(s, d, w, fill);
}

struct SwapEntry {
    int sc, dc, order[4];
    SwapFn avx2, base;
};

#define PK_SWAP(sc, dc, o0, o1, o2, o3)                                                                      \
    SwapEntry {                                                                                              \
        sc, dc, {o0, o1, o2, o3}, SwapAvx2<sc, dc, o0, o1, o2, o3>, SwapBase<sc, dc, o0, o1, o2, o3>         \
    }

// The orders the converter uses; any other runs through the plain loop.
const SwapEntry kSwaps[] = {
    PK_SWAP(3, 3, 2, 1, 0, 0),  PK_SWAP(3, 3, 0, 1, 2, 0),  PK_SWAP(3, 4, 2, 1, 0, -1),
    PK_SWAP(3, 4, 0, 1, 2, -1), PK_SWAP(3, 4, -1, 0, 1, 2), PK_SWAP(3, 4, -1, 2, 1, 0),
    PK_SWAP(4, 4, 2, 1, 0, 3),  PK_SWAP(4, 4, 3, 2, 1, 0),  PK_SWAP(4, 4, 3, 0, 1, 2),
    PK_SWAP(4, 4, 1, 2, 3, 0),  PK_SWAP(4, 4, 0, 1, 2, 3),  PK_SWAP(4, 3, 2, 1, 0, 0),
    PK_SWAP(4, 3, 0, 1, 2, 0),  PK_SWAP(4, 3, 1, 2, 3, 0),  PK_SWAP(4, 3, 3, 2, 1, 0),
};

// Eight pixels a step with one byte shuffle per lane: source pixels of three bytes are
// first spread to four-byte slots (loads of 32 bytes, 8 past the 24 used), three-byte
// targets squeezed after (stores of 32 bytes, 8 past the 24 that count); either way
// three pixels are left to the plain loops. Answers how many pixels it did.
__attribute__((target("avx2"), noinline)) int SwapAvx2(const uint8_t* src, int sc, uint8_t* dst, int dc,
                                                       const int order[4], int fill, int width) {
    alignas(32) int8_t mask[32];
    int fillBits = 0;
    for (int lane = 0; lane < 2; ++lane)
        for (int p = 0; p < 4; ++p)
            for (int c = 0; c < 4; ++c) {
                const int from = c < dc ? order[c] : -1;
                // Source pixels sit in four-byte slots after the spread below.
                mask[16 * lane + 4 * p + c] = static_cast<int8_t>(from < 0 ? -1 : 4 * p + from);
            }
    for (int c = 0; c < dc; ++c)
        if (order[c] < 0) fillBits |= (fill & 255) << (8 * c);
    const __m256i shuffle = _mm256_load_si256(reinterpret_cast<const __m256i*>(mask));
    const __m256i fillVector = _mm256_set1_epi32(fillBits);
    const __m256i spread3 = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2,
                                             -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i squeeze = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2,
                                             4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int x = 0;
    if (sc == 4 && dc == 4) {
        // Four-byte pixels on both sides: sixteen a step, no spreading or squeezing.
        for (; x + 16 <= width; x += 16) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * x));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * x + 32));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x),
                                _mm256_or_si256(_mm256_shuffle_epi8(a, shuffle), fillVector));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x + 32),
                                _mm256_or_si256(_mm256_shuffle_epi8(b, shuffle), fillVector));
        }
        return x;
    }
    const int end = sc == 3 || dc == 3 ? width - 11 : width - 8;
    for (; x <= end; x += 8) {
        __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + sc * x));
        if (sc == 3)
            px = _mm256_shuffle_epi8(
                _mm256_permutevar8x32_epi32(px, _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0)), spread3);
        __m256i out = _mm256_or_si256(_mm256_shuffle_epi8(px, shuffle), fillVector);
        if (dc == 3)
            out = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(out, squeeze),
                                              _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + dc * x), out);
    }
    return x;
}

void SwapPlain(const uint8_t* src, int sc, uint8_t* dst, int dc, const int order[4], int width, int fill) {
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < dc; ++c)
            dst[dc * x + c] = order[c] < 0 ? uint8_t(fill) : src[sc * x + order[c]];
}

} // namespace

int pkYCbCrToRGB(const pkYCbCrImage& src, uint8_t* dst, int dstStep, pkRGBOrder dstOrder, uint8_t alpha,
                 pkSize size) {
    if (dstOrder < pkOrderRGB || dstOrder > pkOrderARGB || src.layout < pkLayout444 ||
        src.layout > pkLayoutCrYCb)
        return pkErrSize;
    if (int status = pkCheckSize(size)) return status;
    if (int status = CheckSigned(dst, dstStep, int64_t(size.width) * RgbBytes(dstOrder))) return status;
    int cw = 0, ch = 0, hs = 0, vs = 0;
    if (IsPlanar(src.layout)) {
        ChromaShape(src.layout, size, cw, ch, hs, vs);
        if (cw < 1 || ch < 1) return pkErrSize;
        if (int status = CheckSigned(src.plane[0], src.step[0], size.width)) return status;
        if (int status = CheckSigned(src.plane[1], src.step[1], cw)) return status;
        if (int status = CheckSigned(src.plane[2], src.step[2], cw)) return status;
    } else {
        if ((src.layout == pkLayoutUYVY || src.layout == pkLayoutYUYV) && size.width < 2) return pkErrSize;
        if (int status = CheckSigned(src.plane[0], src.step[0], PackedBytes(src.layout, size.width)))
            return status;
    }
    const ToRGBFn row = PickToRGB(src.layout, dstOrder);
    int first = 0;
    if (src.layout == pkLayout420 && pkCurrentLevel() == pkLevelAvx2) {
        // Row pairs of one chroma row each; an odd last row goes on its own below.
        const Rows420Fn rows = PickRows420(dstOrder);
        for (; first + 1 < size.height && (first >> 1) < ch; first += 2)
            rows(pkRow(src.plane[0], src.step[0], first), pkRow(src.plane[0], src.step[0], first + 1),
                 pkRow(src.plane[1], src.step[1], first >> 1), pkRow(src.plane[2], src.step[2], first >> 1),
                 pkRow(dst, dstStep, first), pkRow(dst, dstStep, first + 1), size.width, alpha);
    }
    for (int y = first; y < size.height; ++y) {
        const int c = (y >> vs) < ch ? (y >> vs) : ch - 1;
        row(pkRow(src.plane[0], src.step[0], y),
            IsPlanar(src.layout) ? pkRow(src.plane[1], src.step[1], c) : nullptr,
            IsPlanar(src.layout) ? pkRow(src.plane[2], src.step[2], c) : nullptr, pkRow(dst, dstStep, y),
            size.width, alpha);
    }
    return pkOk;
}

int pkRGBToYCbCr(const uint8_t* src, int srcStep, pkRGBOrder srcOrder, const pkYCbCrTarget& dst,
                 pkSize size) {
    if (srcOrder < pkOrderRGB || srcOrder > pkOrderARGB) return pkErrSize;
    if (!IsPlanar(dst.layout) && dst.layout != pkLayoutYCbCr && dst.layout != pkLayoutCrYCb) return pkErrSize;
    if (int status = pkCheckSize(size)) return status;
    if (int status = CheckSigned(src, srcStep, int64_t(size.width) * RgbBytes(srcOrder))) return status;
    if (IsPlanar(dst.layout)) {
        int cw, ch, hs, vs;
        ChromaShape(dst.layout, size, cw, ch, hs, vs);
        if (cw < 1 || ch < 1) return pkErrSize;
        if (int status = CheckSigned(dst.plane[0], dst.step[0], size.width)) return status;
        if (int status = CheckSigned(dst.plane[1], dst.step[1], cw)) return status;
        if (int status = CheckSigned(dst.plane[2], dst.step[2], cw)) return status;
    } else if (int status = CheckSigned(dst.plane[0], dst.step[0], int64_t(size.width) * 3)) {
        return status;
    }
    switch (srcOrder) {
    case pkOrderRGB:
        return FromRGB<pkOrderRGB>(src, srcStep, dst, size);
    case pkOrderBGR:
        return FromRGB<pkOrderBGR>(src, srcStep, dst, size);
    case pkOrderBGRA:
        return FromRGB<pkOrderBGRA>(src, srcStep, dst, size);
    case pkOrderRGBA:
        return FromRGB<pkOrderRGBA>(src, srcStep, dst, size);
    default:
        return FromRGB<pkOrderARGB>(src, srcStep, dst, size);
    }
}

int pkRGBToYCbCr422(const uint8_t* src, int srcStep, pkRGBOrder srcOrder, uint8_t* dst, int dstStep,
                    pk422Order dstOrder, pkSize size) {
    if (srcOrder < pkOrderRGB || srcOrder > pkOrderARGB ||
        (dstOrder != pkOrderUYVY && dstOrder != pkOrderYUYV))
        return pkErrSize;
    if (int status = pkCheckSize(size)) return status;
    if (int status = CheckSigned(src, srcStep, int64_t(size.width) * RgbBytes(srcOrder))) return status;
    if (int status = CheckSigned(dst, dstStep, int64_t(size.width) * 2)) return status;
    const bool avx = pkCurrentLevel() == pkLevelAvx2;
    RowFn row = nullptr;
    switch (srcOrder) {
    case pkOrderRGB:
        row = Pick422<pkOrderRGB>(dstOrder, avx);
        break;
    case pkOrderBGR:
        row = Pick422<pkOrderBGR>(dstOrder, avx);
        break;
    case pkOrderBGRA:
        row = Pick422<pkOrderBGRA>(dstOrder, avx);
        break;
    case pkOrderRGBA:
        row = Pick422<pkOrderRGBA>(dstOrder, avx);
        break;
    default:
        row = Pick422<pkOrderARGB>(dstOrder, avx);
        break;
    }
    for (int y = 0; y < size.height; ++y)
        row(pkRow(src, srcStep, y), pkRow(dst, dstStep, y), size.width);
    return pkOk;
}

int pkSplit422(const uint8_t* src, int srcStep, pk422Order order, uint8_t* const dst[3], const int dstStep[3],
               pkSize size) {
    if (dst == nullptr || dstStep == nullptr || dst[0] == nullptr || dst[1] == nullptr || dst[2] == nullptr)
        return pkErrNull;
    if (int status = pkCheckSize(size, 2)) return status;
    if (int status = CheckSigned(src, srcStep, int64_t(size.width) * 2)) return status;
    if (CheckSigned(dst[0], dstStep[0], size.width) || CheckSigned(dst[1], dstStep[1], size.width / 2) ||
        CheckSigned(dst[2], dstStep[2], size.width / 2))
        return pkErrStride;
    const auto row = PK_PICK(Split422Row);
    const int yAt = order == pkOrderUYVY ? 1 : 0, cAt = order == pkOrderUYVY ? 0 : 1;
    for (int y = 0; y < size.height; ++y)
        row(pkRow(src, srcStep, y), pkRow(dst[0], dstStep[0], y), pkRow(dst[1], dstStep[1], y),
            pkRow(dst[2], dstStep[2], y), size.width, yAt, cAt);
    return pkOk;
}

int pkJoin422(const uint8_t* const src[3], const int srcStep[3], uint8_t* dst, int dstStep, pk422Order order,
              pkSize size) {
    if (src == nullptr || srcStep == nullptr || src[0] == nullptr || src[1] == nullptr || src[2] == nullptr)
        return pkErrNull;
    if (int status = pkCheckSize(size, 2)) return status;
    if (int status = CheckSigned(dst, dstStep, int64_t(size.width) * 2)) return status;
    if (CheckSigned(src[0], srcStep[0], size.width) || CheckSigned(src[1], srcStep[1], size.width / 2) ||
        CheckSigned(src[2], srcStep[2], size.width / 2))
        return pkErrStride;
    const auto row = PK_PICK(Join422Row);
    const int yAt = order == pkOrderUYVY ? 1 : 0, cAt = order == pkOrderUYVY ? 0 : 1;
    for (int y = 0; y < size.height; ++y)
        row(pkRow(src[0], srcStep[0], y), pkRow(src[1], srcStep[1], y), pkRow(src[2], srcStep[2], y),
            pkRow(dst, dstStep, y), size.width, yAt, cAt);
    return pkOk;
}

int pkSplitC3(const uint8_t* src, int srcStep, const int from[3], uint8_t* const dst[3], const int dstStep[3],
              pkSize size) {
    if (from == nullptr || dst == nullptr || dstStep == nullptr) return pkErrNull;
    if (int status = pkCheckSize(size)) return status;
    if (int status = CheckSigned(src, srcStep, int64_t(size.width) * 3)) return status;
    for (int p = 0; p < 3; ++p) {
        if (from[p] < 0 || from[p] > 2) return pkErrSize;
        if (int status = CheckSigned(dst[p], dstStep[p], size.width)) return status;
    }
    const auto row = PK_PICK(SplitC3Row);
    for (int y = 0; y < size.height; ++y)
        row(pkRow(src, srcStep, y), pkRow(dst[0], dstStep[0], y), pkRow(dst[1], dstStep[1], y),
            pkRow(dst[2], dstStep[2], y), size.width, from[0], from[1], from[2]);
    return pkOk;
}

int pkJoinC3(const uint8_t* const src[3], const int srcStep[3], const int from[3], uint8_t* dst, int dstStep,
             pkSize size) {
    if (from == nullptr || src == nullptr || srcStep == nullptr) return pkErrNull;
    if (int status = pkCheckSize(size)) return status;
    if (int status = CheckSigned(dst, dstStep, int64_t(size.width) * 3)) return status;
    for (int c = 0; c < 3; ++c) {
        if (from[c] < 0 || from[c] > 2) return pkErrSize;
        if (int status = CheckSigned(src[from[c]], srcStep[from[c]], size.width)) return status;
    }
    const auto row = PK_PICK(JoinC3Row);
    for (int y = 0; y < size.height; ++y)
        row(pkRow(src[from[0]], srcStep[from[0]], y), pkRow(src[from[1]], srcStep[from[1]], y),
            pkRow(src[from[2]], srcStep[from[2]], y), pkRow(dst, dstStep, y), size.width);
    return pkOk;
}

int pkSplitPairs(const uint8_t* src, int srcStep, uint8_t* dst0, int dst0Step, uint8_t* dst1, int dst1Step,
                 pkSize size) {
    if (int status = pkCheckSize(size)) return status;
    if (CheckSigned(src, srcStep, int64_t(size.width) * 2) || CheckSigned(dst0, dst0Step, size.width) ||
        CheckSigned(dst1, dst1Step, size.width))
        return src && dst0 && dst1 ? pkErrStride : pkErrNull;
    const auto row = PK_PICK(SplitPairsRow);
    for (int y = 0; y < size.height; ++y)
        row(pkRow(src, srcStep, y), pkRow(dst0, dst0Step, y), pkRow(dst1, dst1Step, y), size.width);
    return pkOk;
}

int pkJoinPairs(const uint8_t* src0, int src0Step, const uint8_t* src1, int src1Step, uint8_t* dst,
                int dstStep, pkSize size) {
    if (int status = pkCheckSize(size)) return status;
    if (CheckSigned(dst, dstStep, int64_t(size.width) * 2) || CheckSigned(src0, src0Step, size.width) ||
        CheckSigned(src1, src1Step, size.width))
        return src0 && src1 && dst ? pkErrStride : pkErrNull;
    const auto row = PK_PICK(JoinPairsRow);
    for (int y = 0; y < size.height; ++y)
        row(pkRow(src0, src0Step, y), pkRow(src1, src1Step, y), pkRow(dst, dstStep, y), size.width);
    return pkOk;
}

int pkResampleChroma(const uint8_t* src, int srcStep, pkSize srcSize, uint8_t* dst, int dstStep,
                     pkSize dstSize, pkChromaMode horizontal, pkChromaMode vertical) {
    if (int status = pkCheckSize(srcSize)) return status;
    if (int status = pkCheckSize(dstSize)) return status;
    if (int status = CheckSigned(src, srcStep, srcSize.width)) return status;
    if (int status = CheckSigned(dst, dstStep, dstSize.width)) return status;
    auto fits = [](pkChromaMode mode, int from, int to, bool allowField) {
        switch (mode) {
        case pkChromaCopy:
            return from == to;
        case pkChromaDouble:
            return to == 2 * from || to == 2 * from + 1;
        case pkChromaHalve:
        case pkChromaDrop:
            return to == from / 2 || to == (from + 1) / 2;
        case pkChromaField:
            return allowField && (to == 2 * from || to == 2 * from + 1);
        }
        return false;
    };
    if (!fits(horizontal, srcSize.width, dstSize.width, false) ||
        !fits(vertical, srcSize.height, dstSize.height, true))
        return pkErrSize;
    const auto mean = PK_PICK(MeanRow);
    const auto nearFar = PK_PICK(NearFarRow);
    const auto twice = PK_PICK(DoubleRow);
    const auto halve = PK_PICK(HalveRow);
    const auto drop = PK_PICK(DropRow);
    const int sh = srcSize.height, sw = srcSize.width;
    enum Mix { One, Mean, NearFar };
    for (int y = 0; y < dstSize.height; ++y) {
        // The source row of this destination row: one row, or two mixed.
        const uint8_t* a = nullptr;
        const uint8_t* b = nullptr;
        Mix mix = One;
        switch (vertical) {
        case pkChromaCopy:
            a = pkRow(src, srcStep, y);
            break;
        case pkChromaDouble:
            a = pkRow(src, srcStep, (y >> 1) < sh ? y >> 1 : sh - 1);
            break;
        case pkChromaHalve:
        case pkChromaDrop:
            if (vertical == pkChromaHalve && 2 * y + 1 < sh) {
                a = pkRow(src, srcStep, 2 * y), b = pkRow(src, srcStep, 2 * y + 1), mix = Mean;
            } else {
                a = pkRow(src, srcStep, 2 * y < sh ? 2 * y : sh - 1);
            }
            break;
        case pkChromaField: {
            const int f = sh > 1 ? (y & 1) : 0, n = y >> 1;
            const int rows = (sh - f + 1) / 2; // chroma rows of this field
            int m = n >> 1;
            if (m > rows - 1) m = rows - 1;
            const int far = (n & 1) ? m + 1 : m - 1;
            a = pkRow(src, srcStep, 2 * m + f);
            if (far >= 0 && far < rows) b = pkRow(src, srcStep, 2 * far + f), mix = NearFar;
            break;
        }
        }
        uint8_t* out = pkRow(dst, dstStep, y);
        if (horizontal == pkChromaCopy) {
            if (mix == Mean)
                mean(a, b, out, sw);
            else if (mix == NearFar)
                nearFar(a, b, out, sw);
            else
                std::memcpy(out, a, static_cast<size_t>(sw));
            continue;
        }
        // Both axes at work: the mixed row goes through a small buffer a piece at a
        // time (pieces of an even length, so that no pair is split).
        constexpr int kPiece = 256;
        uint8_t piece[kPiece];
        for (int off = 0; off < sw; off += kPiece) {
            const int length = sw - off < kPiece ? sw - off : kPiece;
            const bool last = off + length == sw;
            const uint8_t* row = a + off;
            if (mix != One) {
                (mix == Mean ? mean : nearFar)(a + off, b + off, piece, length);
                row = piece;
            }
            switch (horizontal) {
            case pkChromaDouble:
                twice(row, out + 2 * off, last ? dstSize.width - 2 * off : 2 * length, length);
                break;
            case pkChromaHalve:
                halve(row, out + off / 2, last ? dstSize.width - off / 2 : length / 2, length);
                break;
            default:
                drop(row, out + off / 2, last ? dstSize.width - off / 2 : length / 2, length);
                break;
            }
        }
    }
    return pkOk;
}

int pkSwapChannels(const uint8_t* src, int srcStep, int srcChannels, uint8_t* dst, int dstStep,
                   int dstChannels, const int order[4], uint8_t fill, pkSize size) {
    if (order == nullptr) return pkErrNull;
    if ((srcChannels != 3 && srcChannels != 4) || (dstChannels != 3 && dstChannels != 4)) return pkErrSize;
    if (int status = pkCheckSize(size)) return status;
    if (int status = CheckSigned(src, srcStep, int64_t(size.width) * srcChannels)) return status;
    if (int status = CheckSigned(dst, dstStep, int64_t(size.width) * dstChannels)) return status;
    for (int c = 0; c < dstChannels; ++c)
        if (order[c] < -1 || order[c] >= srcChannels) return pkErrSize;
    SwapFn fast = nullptr;
    for (const SwapEntry& e : kSwaps) {
        if (e.sc != srcChannels || e.dc != dstChannels) continue;
        bool same = true;
        for (int c = 0; c < dstChannels; ++c)
            same = same && e.order[c] == order[c];
        if (same) {
            fast = pkCurrentLevel() == pkLevelAvx2 ? e.avx2 : e.base;
            break;
        }
    }
    const bool avx = pkCurrentLevel() == pkLevelAvx2;
    for (int y = 0; y < size.height; ++y) {
        const uint8_t* in = pkRow(src, srcStep, y);
        uint8_t* out = pkRow(dst, dstStep, y);
        const int done = avx ? SwapAvx2(in, srcChannels, out, dstChannels, order, fill, size.width) : 0;
        in += srcChannels * done, out += dstChannels * done;
        if (fast != nullptr)
            fast(in, out, size.width - done, fill);
        else
            SwapPlain(in, srcChannels, out, dstChannels, order, size.width - done, fill);
    }
    return pkOk;
}

int pkCopyRows(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int rowBytes, int height) {
    if (rowBytes < 1 || height < 1) return pkErrSize;
    if (int status = CheckSigned(src, srcStep, rowBytes)) return status;
    if (int status = CheckSigned(dst, dstStep, rowBytes)) return status;
    // Gap-free planes on both sides are one block.
    if (srcStep == rowBytes && dstStep == rowBytes) {
        pkCopyBlock(src, dst, static_cast<size_t>(rowBytes) * static_cast<size_t>(height));
        return pkOk;
    }
    for (int y = 0; y < height; ++y)
        pkCopyBlock(pkRow(src, srcStep, y), pkRow(dst, dstStep, y), static_cast<size_t>(rowBytes));
    return pkOk;
}
