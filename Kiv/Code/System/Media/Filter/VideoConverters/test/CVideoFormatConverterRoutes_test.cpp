// The 8-bit routes (RGB and Y'CbCr outputs) against a reference written from the
// formulas, one sample at a time, on a table of formats, sizes and crops.

#include "Media/Filter/VideoConverters/CVideoFormatConverter.h"

#include "ConverterTestSupport.h"
#include "Media/PropertyKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace Orvelle::Kiv;
using namespace converter_test;

namespace {

constexpr unsigned int k24 = 24, k32 = 32;

unsigned int Code(const std::string& text) {
    if (text == "24") return k24;
    if (text == "32") return k32;
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint8_t(text[3]);
}

// ---- the reference picture ----

enum Layout { L444, L422, L420, L411 };

struct Picture {
    bool rgb = false;
    int w = 0, h = 0;
    // RGB: R, G, B, A per pixel; Y'CbCr: Y per pixel, Cb and Cr per chroma sample.
    std::vector<int> r, g, b, a, y, cb, cr;
    Layout layout = L444;
    int cw = 0, ch = 0;
    bool alpha = false;       // A holds values (else 255)
    std::vector<int> extraCb; // 4:2:2 packed sources of odd width: the half pair's Cb, per row
};

int Shift(Layout l, bool vertical) {
    if (vertical) return l == L420 ? 1 : 0;
    return l == L411 ? 2 : (l == L444 ? 0 : 1);
}

void Shape(Picture& p, Layout l) {
    p.layout = l;
    p.cw = p.w >> Shift(l, false);
    p.ch = p.h >> Shift(l, true);
    p.cb.assign(size_t(p.cw) * p.ch, 0);
    p.cr.assign(size_t(p.cw) * p.ch, 0);
}

Layout LayoutOf(unsigned int f) {
    switch (f) {
    case F("I422"):
    case F("YV16"):
    case F("UYVY"):
    case F("YUYV"):
    case F("v210"):
    case F("v216"):
        return L422;
    case F("I420"):
    case F("YV12"):
    case F("NV12"):
    case F("NV21"):
        return L420;
    case F("I411"):
    case F("Y41B"):
        return L411;
    default:
        return L444;
    }
}

bool IsPlanar(unsigned int f) {
    switch (f) {
    case F("I444"):
    case F("YV24"):
    case F("I422"):
    case F("YV16"):
    case F("I420"):
    case F("YV12"):
    case F("I411"):
    case F("Y41B"):
        return true;
    default:
        return false;
    }
}

bool CrFirst(unsigned int f) {
    return f == F("YV24") || f == F("YV16") || f == F("YV12") || f == F("Y41B");
}

// RGB ids: byte positions of R, G, B, A (-1: none), bytes per pixel, bottom-up.
struct RgbShape {
    int at[4];
    int bytes;
    bool bottomUp;
};

bool RgbShapeOf(unsigned int f, RgbShape& s) {
    switch (f) {
    case k24:
        s = {{0, 1, 2, -1}, 3, false};
        return true;
    case F("24RR"):
        s = {{0, 1, 2, -1}, 3, true};
        return true;
    case F("24BG"):
        s = {{2, 1, 0, -1}, 3, false};
        return true;
    case F("24BR"):
        s = {{2, 1, 0, -1}, 3, true};
        return true;
    case k32:
        s = {{1, 2, 3, 0}, 4, false};
        return true;
    case F("BGRA"):
        s = {{2, 1, 0, 3}, 4, false};
        return true;
    case F("32BR"):
        s = {{2, 1, 0, 3}, 4, true};
        return true;
    case F("RGBA"):
        s = {{0, 1, 2, 3}, 4, false};
        return true;
    case F("32RR"):
        s = {{0, 1, 2, 3}, 4, true};
        return true;
    default:
        return false;
    }
}

unsigned int Flipped(unsigned int f, bool key) {
    if (!key) return f;
    switch (f) {
    case k24:
        return F("24RR");
    case F("24BG"):
        return F("24BR");
    case F("BGRA"):
        return F("32BR");
    case F("RGBA"):
        return F("32RR");
    default:
        return f;
    }
}

int Trunc8(float v) {
    v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
    return static_cast<int>(v);
}

float F32(const std::vector<uint8_t>& b, size_t at) {
    float v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

// The crop region of the input as a picture, in display order (top row first).
Picture Read(unsigned int f, const std::vector<uint8_t>& s, int stride, int iw, int ih, Crop c) {
    Picture p;
    p.w = iw - c.left - c.right, p.h = ih - c.top - c.bottom;
    const size_t n = size_t(p.w) * p.h;
    auto at = [&](int y, int bytes) { return size_t(c.top + y) * stride + size_t(c.left) * bytes; };
    RgbShape rs;
    if (RgbShapeOf(f, rs) || f == F("A46L") || f == F("L64A") || f == F("b64a")) {
        p.rgb = true;
        p.r.resize(n), p.g.resize(n), p.b.resize(n), p.a.assign(n, 255);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                int v[4];
                if (RgbShapeOf(f, rs)) {
                    const size_t q = at(rs.bottomUp ? p.h - 1 - y : y, rs.bytes) + size_t(x) * rs.bytes;
                    for (int k = 0; k < 4; ++k)
                        v[k] = rs.at[k] < 0 ? 255 : s[q + rs.at[k]];
                    p.alpha = rs.at[3] >= 0;
                } else { // 16-bit: the top byte of each value
                    const size_t q = at(y, 8) + size_t(x) * 8;
                    const int order[4] = {f == F("A46L") ? 2 : 1, f == F("A46L") ? 1 : 2,
                                          f == F("A46L") ? 0 : 3, f == F("A46L") ? 3 : 0};
                    for (int k = 0; k < 4; ++k)
                        v[k] = f == F("b64a") ? s[q + 2 * order[k]] : s[q + 2 * order[k] + 1];
                    p.alpha = true;
                }
                const size_t i = size_t(y) * p.w + x;
                p.r[i] = v[0], p.g[i] = v[1], p.b[i] = v[2], p.a[i] = v[3];
            }
        return p;
    }
    p.y.resize(n);
    Shape(p, LayoutOf(f));
    if (IsPlanar(f)) {
        const int hs = Shift(p.layout, false), vs = Shift(p.layout, true);
        const int icw = iw >> hs, ich = ih >> vs;
        const size_t cbAt = size_t(iw) * ih + (CrFirst(f) ? size_t(icw) * ich : 0);
        const size_t crAt = size_t(iw) * ih + (CrFirst(f) ? 0 : size_t(icw) * ich);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                p.y[size_t(y) * p.w + x] = s[size_t(c.top + y) * iw + c.left + x];
        for (int j = 0; j < p.ch; ++j)
            for (int i = 0; i < p.cw; ++i) {
                const size_t q = size_t(c.top / (1 << vs) + j) * icw + c.left / (1 << hs) + i;
                p.cb[size_t(j) * p.cw + i] = s[cbAt + q], p.cr[size_t(j) * p.cw + i] = s[crAt + q];
            }
        return p;
    }
    if (f == F("NV12") || f == F("NV21")) {
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                p.y[size_t(y) * p.w + x] = s[size_t(c.top + y) * iw + c.left + x];
        const bool nv21 = f == F("NV21");
        for (int j = 0; j < p.ch; ++j)
            for (int i = 0; i < p.cw; ++i) {
                const size_t q = size_t(iw) * ih + size_t(c.top / 2 + j) * iw + c.left + 2 * i;
                p.cb[size_t(j) * p.cw + i] = s[q + nv21], p.cr[size_t(j) * p.cw + i] = s[q + !nv21];
            }
        return p;
    }
    if (f == F("r4fl")) {
        p.alpha = true;
        p.a.resize(n);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                const size_t q = at(y, 16) + size_t(x) * 16, i = size_t(y) * p.w + x;
                p.a[i] = Trunc8(F32(s, q) * 255.0f);
                p.y[i] = Trunc8((F32(s, q + 4) + 0.0627451f) * 255.0f);
                p.cb[i] = Trunc8(F32(s, q + 8) * 255.0f), p.cr[i] = Trunc8(F32(s, q + 12) * 255.0f);
            }
        return p;
    }
    if (f == F("v308")) {
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                const size_t q = at(y, 3) + size_t(x) * 3, i = size_t(y) * p.w + x;
                p.cr[i] = s[q], p.y[i] = s[q + 1], p.cb[i] = s[q + 2];
            }
        return p;
    }
    // Packed 4:2:2: a stream of Cb Y Cr Y values per row from the region start.
    p.extraCb.assign(p.h, 0);
    for (int y = 0; y < p.h; ++y) {
        auto value = [&](int k) -> int {
            if (f == F("UYVY")) return s[at(y, 2) + k];
            if (f == F("YUYV")) return s[at(y, 2) + (k ^ 1)];
            if (f == F("v216")) return s[at(y, 4) + 2 * k + 1];
            // 'v210': stream value of the row, from the crop's pixel on, top 8 bits
            const size_t row = size_t(c.top + y) * stride;
            const int m = 2 * c.left + k;
            const uint32_t word = s[row + (m / 12) * 16 + ((m % 12) / 3) * 4] |
                                  s[row + (m / 12) * 16 + ((m % 12) / 3) * 4 + 1] << 8 |
                                  s[row + (m / 12) * 16 + ((m % 12) / 3) * 4 + 2] << 16 |
                                  uint32_t(s[row + (m / 12) * 16 + ((m % 12) / 3) * 4 + 3]) << 24;
            return ((word >> (10 * ((m % 12) % 3))) & 1023) >> 2;
        };
        for (int x = 0; x < p.w; ++x)
            p.y[size_t(y) * p.w + x] = value(2 * x + 1);
        for (int i = 0; i < p.cw; ++i)
            p.cb[size_t(y) * p.cw + i] = value(4 * i), p.cr[size_t(y) * p.cw + i] = value(4 * i + 2);
        if (p.w & 1) p.extraCb[y] = value(2 * (p.w - 1));
    }
    return p;
}

// ---- chroma steps ----

enum Mode { Copy, Double, Halve, Drop, Field };

std::vector<int> Fixed(const std::vector<int>& s, int sw, int sh, int dw, int dh, Mode hm, Mode vm) {
    std::vector<int> out(size_t(dw) * dh);
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            auto px = [&](int row) -> int {
                switch (hm) {
                case Double:
                    return s[size_t(row) * sw + std::min(x / 2, sw - 1)];
                case Halve:
                    return 2 * x + 1 < sw
                               ? (s[size_t(row) * sw + 2 * x] + s[size_t(row) * sw + 2 * x + 1] + 1) / 2
                               : s[size_t(row) * sw + std::min(2 * x, sw - 1)];
                case Drop:
                    return s[size_t(row) * sw + std::min(2 * x, sw - 1)];
                default:
                    return s[size_t(row) * sw + x];
                }
            };
            int v = 0;
            switch (vm) {
            case Double:
                v = px(std::min(y / 2, sh - 1));
                break;
            case Halve:
                v = 2 * y + 1 < sh ? (px(2 * y) + px(2 * y + 1) + 1) / 2 : px(std::min(2 * y, sh - 1));
                break;
            case Field: {
                const int f = sh > 1 ? (y & 1) : 0, n = y / 2, rows = (sh - f + 1) / 2;
                const int m = std::min(n / 2, rows - 1), far = (n & 1) ? m + 1 : m - 1;
                v = far >= 0 && far < rows ? (3 * px(2 * m + f) + px(2 * far + f) + 2) / 4 : px(2 * m + f);
                break;
            }
            default:
                v = px(y);
                break;
            }
            out[size_t(y) * dw + x] = v;
        }
    return out;
}

bool Interlaced(int fieldOrder) {
    return fieldOrder == 2 || fieldOrder == 3;
}

// The chroma of a Y'CbCr picture moved to the target layout, as the routes do it.
Picture ToLayout(const Picture& in, unsigned int from, unsigned int to, Layout target, int fieldOrder) {
    Picture out = in;
    if (in.layout == target && !(from == F("r4fl") && target != L444)) return out;
    Shape(out, target);
    out.extraCb.clear();
    bool resample = false;
    Mode hm = Copy, vm = Copy;
    const bool packed422In = from == F("UYVY") || from == F("YUYV") || from == F("v210") || from == F("v216");
    const bool packed422Out = to == F("UYVY") || to == F("YUYV");
    if (from == F("r4fl")) {
        hm = Drop; // the even pixel's chroma
        if (target == L420) vm = Halve;
    } else if (packed422Out) {
        if (in.layout == L411) hm = Double;
        if (in.layout == L420) vm = Interlaced(fieldOrder) && from != F("NV12") ? Field : Double;
        if (in.layout == L444) hm = Drop;
    } else if (packed422In) {
        if (target == L444) resample = true;
        if (target == L420) vm = Halve;
        if (target == L411) hm = Halve;
    } else if (in.layout == L444 || target == L444 || (in.layout == L420 && target == L411)) {
        resample = true;
    } else {
        if (in.layout == L411) hm = Double;
        if (target == L411) hm = Halve;
        if (in.layout == L420) vm = Double;
        if (target == L420) vm = Halve;
    }
    if (resample) {
        out.cb = LanczosByHand(in.cb, in.cw, in.ch, out.cw, out.ch);
        out.cr = LanczosByHand(in.cr, in.cw, in.ch, out.cw, out.ch);
    } else {
        out.cb = Fixed(in.cb, in.cw, in.ch, out.cw, out.ch, hm, vm);
        out.cr = Fixed(in.cr, in.cw, in.ch, out.cw, out.ch, hm, vm);
    }
    return out;
}

long Q16(double c) {
    return std::lround(c * 65536.0);
}

int Luma(int r, int g, int b) {
    return static_cast<int>(
        std::floor((Q16(0.257) * r + Q16(0.504) * g + Q16(0.098) * b + (16 << 16) + 32768) / 65536.0));
}

// Cb and Cr of the mean of n pixels with these channel sums.
std::pair<int, int> Chroma(long rs, long gs, long bs, int n) {
    const long bias = long(n) * ((128 << 16) + 32768);
    return {
        static_cast<int>((Q16(-0.148) * rs + Q16(-0.291) * gs + Q16(0.439) * bs + bias) / (long(n) << 16)),
        static_cast<int>((Q16(0.439) * rs + Q16(-0.368) * gs + Q16(-0.071) * bs + bias) / (long(n) << 16))};
}

Picture FromRGB(const Picture& in, Layout target, bool viaPairs) {
    Picture out;
    out.w = in.w, out.h = in.h;
    out.y.resize(size_t(in.w) * in.h);
    for (size_t i = 0; i < out.y.size(); ++i)
        out.y[i] = Luma(in.r[i], in.g[i], in.b[i]);
    if (viaPairs) { // 4:2:2 first, then halved across
        Picture half = FromRGB(in, L422, false);
        Shape(out, L411);
        out.cb = Fixed(half.cb, half.cw, half.ch, out.cw, out.ch, Halve, Copy);
        out.cr = Fixed(half.cr, half.cw, half.ch, out.cw, out.ch, Halve, Copy);
        return out;
    }
    Shape(out, target);
    const int gw = 1 << Shift(target, false), gh = 1 << Shift(target, true);
    for (int j = 0; j < out.ch; ++j)
        for (int i = 0; i < out.cw; ++i) {
            long rs = 0, gs = 0, bs = 0;
            for (int dy = 0; dy < gh; ++dy)
                for (int dx = 0; dx < gw; ++dx) {
                    const size_t q = size_t(j * gh + dy) * in.w + i * gw + dx;
                    rs += in.r[q], gs += in.g[q], bs += in.b[q];
                }
            const auto [cb, cr] = Chroma(rs, gs, bs, gw * gh);
            out.cb[size_t(j) * out.cw + i] = cb, out.cr[size_t(j) * out.cw + i] = cr;
        }
    if ((in.w & 1) && target == L422) { // a packed half pair takes its own pixel's chroma
        out.extraCb.resize(in.h);
        for (int y = 0; y < in.h; ++y) {
            const size_t q = size_t(y) * in.w + in.w - 1;
            out.extraCb[y] = Chroma(in.r[q], in.g[q], in.b[q], 1).first;
        }
    }
    return out;
}

int Clamp8(long v) {
    return static_cast<int>(std::clamp<long>(v, 0, 255));
}

Picture ToRGB(const Picture& in) {
    Picture out;
    out.rgb = true, out.w = in.w, out.h = in.h, out.alpha = in.alpha;
    const size_t n = size_t(in.w) * in.h;
    out.r.resize(n), out.g.resize(n), out.b.resize(n), out.a.assign(n, 255);
    const int hs = Shift(in.layout, false), vs = Shift(in.layout, true);
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) {
            const size_t c = size_t(std::min(y >> vs, in.ch - 1)) * in.cw + std::min(x >> hs, in.cw - 1);
            const size_t i = size_t(y) * in.w + x;
            const long l = Q16(1.164) * (in.y[i] - 16), cb = in.cb[c] - 128, cr = in.cr[c] - 128;
            auto shift = [](long v) { return static_cast<long>(std::floor((v + 32768) / 65536.0)); };
            out.r[i] = Clamp8(shift(l + Q16(1.596) * cr));
            out.g[i] = Clamp8(shift(l - Q16(0.813) * cr - Q16(0.392) * cb));
            out.b[i] = Clamp8(shift(l + Q16(2.017) * cb));
            if (in.alpha) out.a[i] = in.a[i];
        }
    return out;
}

// ---- writing the output frame ----

void Write(const Picture& p, unsigned int f, int stride, std::vector<uint8_t>& d) {
    const int w = p.w, h = p.h;
    RgbShape rs;
    if (RgbShapeOf(f, rs)) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t q = size_t(rs.bottomUp ? h - 1 - y : y) * stride + size_t(x) * rs.bytes;
                const size_t i = size_t(y) * w + x;
                const int v[4] = {p.r[i], p.g[i], p.b[i], p.alpha ? p.a[i] : 255};
                for (int k = 0; k < 4; ++k)
                    if (rs.at[k] >= 0) d[q + rs.at[k]] = uint8_t(v[k]);
            }
        return;
    }
    if (f == F("A46L") || f == F("L64A") || f == F("b64a")) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t q = size_t(y) * stride + size_t(x) * 8, i = size_t(y) * w + x;
                const int argb[4] = {p.a[i], p.r[i], p.g[i], p.b[i]};
                const int bgra[4] = {p.b[i], p.g[i], p.r[i], p.a[i]};
                for (int k = 0; k < 4; ++k) {
                    const int v = f == F("A46L") ? bgra[k] * 257 : (f == F("L64A") ? argb[k] * 257 : argb[k]);
                    d[q + 2 * k] = uint8_t(v), d[q + 2 * k + 1] = uint8_t(v >> 8);
                }
            }
        return;
    }
    if (f == F("UYVY") || f == F("YUYV")) {
        const int yAt = f == F("UYVY") ? 1 : 0, cAt = 1 - yAt;
        for (int y = 0; y < h; ++y) {
            const size_t row = size_t(y) * stride;
            for (int x = 0; x < w; ++x) {
                d[row + 2 * x + yAt] = uint8_t(p.y[size_t(y) * w + x]);
                const int pair = x / 2;
                int c;
                if (pair < p.cw)
                    c = (x & 1) ? p.cr[size_t(y) * p.cw + pair] : p.cb[size_t(y) * p.cw + pair];
                else
                    c = !p.extraCb.empty() ? p.extraCb[y] : p.cb[size_t(y) * p.cw + p.cw - 1];
                d[row + 2 * x + cAt] = uint8_t(c);
            }
        }
        return;
    }
    if (f == F("r4fl")) { // from 8-bit samples: A 1, Y / 255 - k, C / 255
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t q = size_t(y) * stride + size_t(x) * 16, i = size_t(y) * w + x;
                const float v[4] = {1.0f, float(p.y[i]) / 255.0f - 0.0627451f, float(p.cb[i]) / 255.0f,
                                    float(p.cr[i]) / 255.0f};
                std::memcpy(&d[q], v, 16);
            }
        return;
    }
    if (f == F("v308")) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t q = size_t(y) * stride + size_t(x) * 3, i = size_t(y) * w + x;
                d[q] = uint8_t(p.cr[i]), d[q + 1] = uint8_t(p.y[i]), d[q + 2] = uint8_t(p.cb[i]);
            }
        return;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            d[size_t(y) * w + x] = uint8_t(p.y[size_t(y) * w + x]);
    if (f == F("NV12") || f == F("NV21")) {
        const bool nv21 = f == F("NV21");
        for (int j = 0; j < p.ch; ++j)
            for (int i = 0; i < p.cw; ++i) {
                const size_t q = size_t(w) * h + size_t(j) * w + 2 * i;
                d[q + nv21] = uint8_t(p.cb[size_t(j) * p.cw + i]);
                d[q + !nv21] = uint8_t(p.cr[size_t(j) * p.cw + i]);
            }
        return;
    }
    const size_t first = size_t(w) * h, second = first + size_t(p.cw) * p.ch;
    for (size_t i = 0; i < p.cb.size(); ++i) {
        d[(CrFirst(f) ? second : first) + i] = uint8_t(p.cb[i]);
        d[(CrFirst(f) ? first : second) + i] = uint8_t(p.cr[i]);
    }
}

std::vector<uint8_t> Expected(unsigned int in, unsigned int out, const std::vector<uint8_t>& src,
                              int inStride, int iw, int ih, Crop c, int outStride, size_t outBytes,
                              int fieldOrder, bool bottomUp) {
    const unsigned int inId = Flipped(in, bottomUp), outId = Flipped(out, bottomUp);
    const int ow = iw - c.left - c.right, oh = ih - c.top - c.bottom;
    if (in == out &&
        (in == F("A46L") || in == F("L64A") || in == F("b64a") || in == F("NV12") || in == F("NV21"))) {
        // The region's bytes as they stand (16-bit values whole, and the interleaved
        // plane's rows of ow bytes).
        std::vector<uint8_t> d(outBytes, 0xCD);
        const int bytes = in == F("NV12") || in == F("NV21") ? 1 : 8;
        for (int y = 0; y < oh; ++y)
            std::copy_n(src.begin() + size_t(c.top + y) * inStride + size_t(c.left) * bytes,
                        size_t(ow) * bytes, d.begin() + size_t(y) * outStride);
        if (bytes == 1)
            for (int y = 0; y < oh / 2; ++y)
                std::copy_n(src.begin() + size_t(iw) * ih + size_t(c.top / 2 + y) * iw + c.left, ow,
                            d.begin() + size_t(ow) * oh + size_t(y) * ow);
        return d;
    }
    Picture p = Read(inId, src, inStride, iw, ih, c);
    RgbShape rs;
    const bool rgbOut = RgbShapeOf(outId, rs) || out == F("A46L") || out == F("L64A") || out == F("b64a");
    if (rgbOut) {
        if (!p.rgb) p = ToRGB(p);
    } else if (p.rgb) {
        const Layout target = LayoutOf(out);
        p = FromRGB(p, target, out == F("I411") || out == F("Y41B") ? in == k24 : false);
    } else {
        p = ToLayout(p, in, out, LayoutOf(out), fieldOrder);
    }
    std::vector<uint8_t> d(outBytes, 0xCD);
    Write(p, outId, outStride, d);
    return d;
}

// ---- running the converter ----

struct Case {
    std::string in, out;
    int w, h;
    Crop crop;
    int fieldOrder = 1;
    bool bottomUp = false;
};

std::string Name(const Case& c) {
    return c.in + "->" + c.out + " " + std::to_string(c.w) + "x" + std::to_string(c.h) + " crop " +
           std::to_string(c.crop.top) + "," + std::to_string(c.crop.bottom) + "," +
           std::to_string(c.crop.left) + "," + std::to_string(c.crop.right) + " field order " +
           std::to_string(c.fieldOrder) + (c.bottomUp ? " bottom-up" : "");
}

void Check(const Case& c, uint32_t seed) {
    SCOPED_TRACE(Name(c));
    const unsigned int in = Code(c.in), out = Code(c.out);
    RObject<GuardedConverter> converter(new GuardedConverter());
    RObject<CVideoProperties> properties = MakeProperties(in, c.w, c.h, c.fieldOrder);
    ASSERT_EQ(converter->SetInputProperties(properties), 0);
    converter->SetProperty(CVideoFormatConverter::CropTop, int32_t(c.crop.top));
    converter->SetProperty(CVideoFormatConverter::CropBottom, int32_t(c.crop.bottom));
    converter->SetProperty(CVideoFormatConverter::CropLeft, int32_t(c.crop.left));
    converter->SetProperty(CVideoFormatConverter::CropRight, int32_t(c.crop.right));
    if (c.bottomUp) converter->SetProperty(CodeBookProperty::VideoFormatConverterBottomUp, true);
    ASSERT_EQ(converter->SetOutputFormat(out), 0);
    ASSERT_EQ(converter->Begin(), 0);
    GuardedFrame input(properties->GetSampleLength(), 0);
    input.Randomise(seed);
    if (in == F("r4fl")) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> value(-0.1f, 1.1f);
        float* f = reinterpret_cast<float*>(input.data());
        for (size_t i = 0; i < input.size() / 4; ++i)
            f[i] = value(random);
    }
    RObject<CVideoSample> sample = WrapFrame(input, properties->GetStride());
    CVideoSample* result = nullptr;
    ASSERT_EQ(converter->Convert(sample, result), 0);
    ASSERT_NE(result, nullptr);
    result->Release();
    ASSERT_FALSE(converter->frames.empty());
    const CVideoProperties* op = converter->GetOutputProperties();
    const GuardedFrame& frame = *converter->frames.back();
    EXPECT_TRUE(frame.GuardsIntact());
    EXPECT_TRUE(input.GuardsIntact());
    const std::vector<uint8_t> got = frame.Contents();
    const std::vector<uint8_t> want = Expected(in, out, input.Contents(), properties->GetStride(), c.w, c.h,
                                               c.crop, op->GetStride(), got.size(), c.fieldOrder, c.bottomUp);
    size_t first = 0;
    while (first < want.size() && want[first] == got[first])
        ++first;
    EXPECT_EQ(first, want.size()) << "first difference at byte " << first << ": " << int(got[first])
                                  << " instead of " << int(want[first]);
}

// Every pair of the negotiation table that an 8-bit route serves, at an even
// size without crop and at odd sizes with odd crops.
const char* const kPairs[][2] = {
    {"r4fl", "24"},   {"r4fl", "24BG"}, {"r4fl", "RGBA"}, {"r4fl", "BGRA"}, {"r4fl", "YV24"},
    {"r4fl", "I444"}, {"r4fl", "YV16"}, {"r4fl", "I422"}, {"r4fl", "YV12"}, {"r4fl", "I420"},
    {"L64A", "32"},   {"b64a", "32"},   {"A46L", "BGRA"}, {"v216", "24"},   {"v216", "24BG"},
    {"v216", "24RR"}, {"v216", "24BR"}, {"v216", "RGBA"}, {"v216", "BGRA"}, {"v216", "32RR"},
    {"v216", "32BR"}, {"v216", "YV16"}, {"v216", "I422"}, {"I444", "YV24"}, {"I444", "v308"},
    {"I444", "24"},   {"I444", "YUYV"}, {"I444", "I422"}, {"I444", "YV16"}, {"I444", "I411"},
    {"I444", "Y41B"}, {"I444", "I420"}, {"I444", "YV12"}, {"YV24", "I444"}, {"YV24", "v308"},
    {"YV24", "24"},   {"YV24", "YUYV"}, {"YV24", "I420"}, {"v308", "I444"}, {"v308", "YV24"},
    {"v308", "24"},   {"v308", "24BG"}, {"v308", "24RR"}, {"v308", "24BR"}, {"v308", "RGBA"},
    {"v308", "BGRA"}, {"v308", "32RR"}, {"v308", "32BR"}, {"v308", "YUYV"}, {"v308", "UYVY"},
    {"v308", "I422"}, {"v308", "YV16"}, {"v308", "I420"}, {"v308", "YV12"}, {"v308", "I411"},
    {"v308", "Y41B"}, {"24BG", "24BR"}, {"24BG", "24"},   {"24BG", "BGRA"}, {"24BG", "RGBA"},
    {"24BG", "YUYV"}, {"24BG", "UYVY"}, {"24BG", "I422"}, {"24BG", "YV16"}, {"24BG", "I411"},
    {"24BG", "Y41B"}, {"24BG", "I420"}, {"24BG", "YV12"}, {"24", "24RR"},   {"24", "24BG"},
    {"24", "RGBA"},   {"24", "BGRA"},   {"24", "v308"},   {"24", "I444"},   {"24", "YUYV"},
    {"24", "I411"},   {"24", "Y41B"},   {"24", "I420"},   {"24", "YV12"},   {"BGRA", "32BR"},
    {"BGRA", "RGBA"}, {"BGRA", "32"},   {"BGRA", "A46L"}, {"BGRA", "24"},   {"BGRA", "24BG"},
    {"BGRA", "YUYV"}, {"BGRA", "UYVY"}, {"BGRA", "I422"}, {"BGRA", "YV16"}, {"BGRA", "I411"},
    {"BGRA", "Y41B"}, {"BGRA", "I420"}, {"BGRA", "YV12"}, {"RGBA", "32RR"}, {"RGBA", "BGRA"},
    {"RGBA", "32"},   {"RGBA", "24"},   {"RGBA", "24BG"}, {"RGBA", "I422"}, {"RGBA", "YV16"},
    {"RGBA", "I420"}, {"RGBA", "YV12"}, {"24BR", "24BG"}, {"24BR", "24RR"}, {"24BR", "32BR"},
    {"24BR", "32RR"}, {"24RR", "24"},   {"24RR", "24BR"}, {"24RR", "32BR"}, {"24RR", "32RR"},
    {"32BR", "BGRA"}, {"32BR", "32RR"}, {"32BR", "24BR"}, {"32BR", "24RR"}, {"32RR", "RGBA"},
    {"32RR", "32BR"}, {"32RR", "24BR"}, {"32RR", "24RR"}, {"32", "BGRA"},   {"32", "L64A"},
    {"32", "b64a"},   {"32", "YUYV"},   {"32", "UYVY"},   {"32", "I422"},   {"32", "YV16"},
    {"32", "I420"},   {"32", "YV12"},   {"v210", "24"},   {"v210", "24BG"}, {"v210", "RGBA"},
    {"v210", "BGRA"}, {"v210", "UYVY"}, {"v210", "I422"}, {"v210", "YV16"}, {"UYVY", "I422"},
    {"UYVY", "YV16"}, {"UYVY", "24"},   {"UYVY", "24BG"}, {"UYVY", "24RR"}, {"UYVY", "24BR"},
    {"UYVY", "RGBA"}, {"UYVY", "BGRA"}, {"UYVY", "32RR"}, {"UYVY", "32BR"}, {"UYVY", "I411"},
    {"UYVY", "Y41B"}, {"UYVY", "I420"}, {"UYVY", "YV12"}, {"YUYV", "UYVY"}, {"YUYV", "I444"},
    {"YUYV", "YV24"}, {"YUYV", "v308"}, {"YUYV", "24"},   {"YUYV", "24BG"}, {"YUYV", "BGRA"},
    {"YUYV", "RGBA"}, {"YUYV", "I411"}, {"YUYV", "Y41B"}, {"YUYV", "I420"}, {"YUYV", "YV12"},
    {"I422", "YV16"}, {"I422", "UYVY"}, {"I422", "YUYV"}, {"I422", "I444"}, {"I422", "YV24"},
    {"I422", "24"},   {"I422", "24RR"}, {"I422", "24BG"}, {"I422", "24BR"}, {"I422", "RGBA"},
    {"I422", "32RR"}, {"I422", "BGRA"}, {"I422", "32BR"}, {"I422", "I411"}, {"I422", "Y41B"},
    {"I422", "I420"}, {"I422", "YV12"}, {"YV16", "I422"}, {"YV16", "UYVY"}, {"YV16", "YUYV"},
    {"YV16", "I444"}, {"YV16", "24"},   {"YV16", "BGRA"}, {"YV16", "I420"}, {"I411", "Y41B"},
    {"I411", "I420"}, {"I411", "YV12"}, {"I411", "I422"}, {"I411", "YV16"}, {"I411", "UYVY"},
    {"I411", "YUYV"}, {"I411", "I444"}, {"I411", "YV24"}, {"I411", "v308"}, {"I411", "24"},
    {"I411", "24BG"}, {"I411", "BGRA"}, {"I411", "RGBA"}, {"Y41B", "I411"}, {"Y41B", "I420"},
    {"Y41B", "UYVY"}, {"Y41B", "v308"}, {"Y41B", "RGBA"}, {"I420", "YV12"}, {"I420", "NV12"},
    {"I420", "NV21"}, {"I420", "I411"}, {"I420", "Y41B"}, {"I420", "YUYV"}, {"I420", "UYVY"},
    {"I420", "I422"}, {"I420", "YV16"}, {"I420", "v308"}, {"I420", "I444"}, {"I420", "YV24"},
    {"I420", "24"},   {"I420", "24BG"}, {"I420", "BGRA"}, {"I420", "RGBA"}, {"YV12", "I420"},
    {"YV12", "NV12"}, {"YV12", "NV21"}, {"YV12", "I411"}, {"YV12", "UYVY"}, {"YV12", "I422"},
    {"YV12", "I444"}, {"YV12", "24"},   {"YV12", "RGBA"}, {"NV12", "I420"}, {"NV12", "YV12"},
    {"NV12", "UYVY"}, {"NV21", "YV12"}, {"NV21", "I420"},
};

TEST(CVideoFormatConverterRoutesTest, EveryPairMatchesTheReference) {
    uint32_t seed = 100;
    for (const auto& pair : kPairs) {
        Check({pair[0], pair[1], 24, 8, {}}, ++seed);
        Check({pair[0], pair[1], 37, 11, {3, 1, 5, 7}}, ++seed);
        Check({pair[0], pair[1], 30, 14, {2, 2, 4, 4}}, ++seed);
    }
}

// Rows longer than the kernels' pieces and vector steps, with ragged ends.
TEST(CVideoFormatConverterRoutesTest, WideFramesMatchTheReference) {
    uint32_t seed = 300;
    const char* const pairs[][2] = {{"I411", "I420"}, {"I420", "I411"}, {"I422", "I411"}, {"I444", "I422"},
                                    {"I420", "I444"}, {"UYVY", "I420"}, {"I420", "BGRA"}, {"I422", "24"},
                                    {"BGRA", "24BG"}, {"24", "BGRA"},   {"24", "I444"},   {"v210", "UYVY"}};
    for (const auto& pair : pairs) {
        Check({pair[0], pair[1], 1100, 6, {}}, ++seed);
        Check({pair[0], pair[1], 1283, 7, {1, 2, 9, 3}}, ++seed);
    }
    Check({"I420", "UYVY", 1100, 12, {}, 2}, ++seed);
}

TEST(CVideoFormatConverterRoutesTest, SameFormatWithACropCopiesTheRegion) {
    uint32_t seed = 500;
    for (const char* format :
         {"24",   "24BG", "BGRA", "RGBA", "32",   "A46L", "L64A", "b64a", "UYVY", "YUYV", "v308",
          "I444", "YV24", "I422", "YV16", "I420", "YV12", "I411", "Y41B", "NV12", "NV21"})
        Check({format, format, 41, 13, {2, 3, 4, 8}}, ++seed);
}

TEST(CVideoFormatConverterRoutesTest, BottomUpKeyFlipsTheRGBSide) {
    uint32_t seed = 700;
    const char* const pairs[][2] = {{"BGRA", "BGRA"}, {"24", "BGRA"},   {"24", "24BG"},   {"RGBA", "BGRA"},
                                    {"UYVY", "24"},   {"UYVY", "BGRA"}, {"I420", "BGRA"}, {"I422", "RGBA"},
                                    {"BGRA", "UYVY"}, {"24BG", "YUYV"}, {"v308", "BGRA"}, {"32", "BGRA"}};
    for (const auto& pair : pairs)
        Check({pair[0], pair[1], 22, 9, {1, 2, 0, 2}, 1, true}, ++seed);
}

TEST(CVideoFormatConverterRoutesTest, InterlacedI420InterpolatesChromaWithinEachField) {
    uint32_t seed = 900;
    for (int fieldOrder : {1, 2, 3})
        for (const char* out : {"UYVY", "YUYV"}) {
            Check({"I420", out, 24, 12, {}, fieldOrder}, ++seed);
            Check({"I420", out, 19, 7, {1, 0, 1, 0}, fieldOrder}, ++seed);
        }
}

TEST(CVideoFormatConverterRoutesTest, BottomUpInputsWithoutStepsAreNotSupported) {
    // With the key, 24 becomes '24RR', which the 4:4:4 packed route has no steps for.
    RObject<CVideoFormatConverter> converter(new CVideoFormatConverter());
    ASSERT_EQ(converter->SetInputProperties(MakeProperties(k24, 8, 4)), 0);
    converter->SetProperty(CodeBookProperty::VideoFormatConverterBottomUp, true);
    ASSERT_EQ(converter->SetOutputFormat(F("v308")), 0);
    ASSERT_EQ(converter->Begin(), 0);
    GuardedFrame frame(8 * 3 * 4, 1);
    RObject<CVideoSample> sample = WrapFrame(frame, 24);
    CVideoSample* out = nullptr;
    EXPECT_EQ(converter->Convert(sample, out), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(out, nullptr);
}

TEST(CVideoFormatConverterRoutesTest, Anchors) {
    // 'I420' to 'RGBA': red, green, blue in bytes 0, 1, 2 and alpha 255.
    RObject<GuardedConverter> converter(new GuardedConverter());
    ASSERT_EQ(converter->SetInputProperties(MakeProperties(F("I420"), 2, 2)), 0);
    ASSERT_EQ(converter->SetOutputFormat(F("RGBA")), 0);
    ASSERT_EQ(converter->Begin(), 0);
    GuardedFrame frame(6, 0);
    const uint8_t red[6] = {81, 81, 81, 81, 90, 240}; // Y x 4, Cb, Cr
    std::memcpy(frame.data(), red, 6);
    RObject<CVideoSample> sample = WrapFrame(frame, 2);
    CVideoSample* out = nullptr;
    ASSERT_EQ(converter->Convert(sample, out), 0);
    ReleaseReference(out);
    const std::vector<uint8_t> rgba = converter->frames.back()->Contents();
    EXPECT_EQ(std::vector<int>(rgba.begin(), rgba.begin() + 4), (std::vector<int>{254, 0, 0, 255}));
}

} // namespace
