#include "ckChromaKey.h"

#include "ckParameters.h"
#include "ckUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <immintrin.h>
#include <vector>

namespace {

int floor_div(int a, int b) {
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

int clamp8(int v) {
    return std::min(std::max(v, -128), 127);
}

struct Chroma {
    int cb;
    int cr;
};

Chroma average2(Chroma a, Chroma b) {
    return {floor_div(a.cb + b.cb, 2), floor_div(a.cr + b.cr, 2)};
}

// (3a + b) / 4, rounded down.
Chroma weigh31(Chroma a, Chroma b) {
    return {floor_div(3 * a.cb + b.cb, 4), floor_div(3 * a.cr + b.cr, 4)};
}

// BT.601 chroma and luma of a 0xAARRGGBB word, without clamping.
void argb_ycbcr(uint32_t word, int& y, Chroma& c) {
    const double r = (word >> 16) & 0xFF, g = (word >> 8) & 0xFF, b = word & 0xFF;
    y = static_cast<int>(16.0 + 0.256788 * r + 0.504129 * g + 0.097906 * b);
    c.cb = static_cast<int>(128.0 - 0.148223 * r - 0.290993 * g + 0.439216 * b);
    c.cr = static_cast<int>(128.0 + 0.439216 * r - 0.367789 * g - 0.071427 * b);
    c.cb = std::min(std::max(c.cb, 0), 255);
    c.cr = std::min(std::max(c.cr, 0), 255);
}

int colour_clip(int t) {
    if (t <= -1024) return 0;
    if (t >= 262144) return 255;
    return t / 1024;
}

// Premultiplied ARGB of a luma and the corrected chroma of a table entry.
uint32_t colour_word(int y, uint32_t entry, int alpha) {
    const int cb = static_cast<int>((entry >> 16) & 0xFF) - 128, cr = static_cast<int>((entry >> 8) & 0xFF) - 128;
    const int yb = 1192 * y - 19072;
    const int r = colour_clip(yb + 1634 * cr), g = colour_clip(yb - 832 * cr - 401 * cb),
              b = colour_clip(yb + 2065 * cb);
    return static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(r * alpha / 255) << 16 |
           static_cast<uint32_t>(g * alpha / 255) << 8 | static_cast<uint32_t>(b * alpha / 255);
}

int entry_alpha(uint32_t entry) {
    return static_cast<int>(entry >> 24);
}

} // namespace

ckLookup::ckLookup() {
    std::memset(table, 0, sizeof table);
}

ckChromaKey_Abstract::~ckChromaKey_Abstract() = default;

ckChromaKey_Abstract* ckChromaKey_cpu::Factory() {
    return new ckChromaKey_fast;
}

void ckChromaKey::Param_Defaults(ckParameters& p) {
    p = ckParameters{};
    p.active = false;
    p.timestamp = 0;
    p.autoKeyColor = true;
    float y = 0, cb = 0, cr = 0;
    ckUtils::YCbCr_from_RGB(y, cb, cr, 100, 200, 100);
    p.keyCb = cb;
    p.keyCr = cr;
    p.acceptAngle = 60.0f;
    p.keyCutoff = 1.3f;
    p.autoEncoding = true;
    p.sourceEncoding = kCkEncoding422;
    p.sourceEncodingWidth = 0;
    p.edgeBlend = true;
    p.blackClip = 0;
    p.lumaClipHi = 225;
}

bool ckChromaKey::Lookup_Fill(ckParameters& p, ckLookup& lookup) {
    if (!Lookup_Key(p, lookup)) return false;
    Lookup_Antibleed_YUV(lookup, static_cast<int>(p.keyCb), static_cast<int>(p.keyCr));
    return true;
}

bool ckChromaKey::Lookup_Key(ckParameters& p, ckLookup& lookup) {
    lookup.filled = true;
    const float cb = p.keyCb - 128.0f, cr = p.keyCr - 128.0f;
    const float f = std::sqrt(cb * cb + cr * cr);
    if (f == 0.0f) {
        std::printf("bad distance?\n");
        return false;
    }
    const double angle = double(p.acceptAngle) * M_PI / 180.0;
    const int tg = static_cast<int>(static_cast<unsigned char>(static_cast<int>(16.0 * std::tan(angle))));
    const int ctg = static_cast<int>(static_cast<unsigned char>(static_cast<int>(16.0 / std::tan(angle))));
    const int okc = static_cast<int>(
        static_cast<unsigned char>(static_cast<int>(2.0 * double(p.keyCutoff) * 255.0 / double(f) - 256.0)));
    // A key on one chroma axis gives 128, kept as it is rather than wrapped.
    const int kb = static_cast<int>(128.0f * cb / f), kr = static_cast<int>(128.0f * cr / f);
    for (int U = 0; U < 256; ++U) {
        const int u = U - 128;
        for (int V = 0; V < 256; ++V) {
            const int v = V - 128;
            const int x = clamp8(floor_div(u * kb + v * kr, 128));
            const int z = clamp8(floor_div(v * kb - u * kr, 128));
            const int limit = std::min(floor_div(x * tg, 16), 127);
            int alpha = 255;
            if (std::abs(z) <= limit) {
                const int x1 = std::abs(clamp8(floor_div(z * ctg, 16)));
                const int d = std::max(x - x1, 0);
                const int pr = d * okc;
                alpha = pr <= 511 ? 255 - pr / 2 : 0;
            }
            lookup.table[U * 256 + V] = static_cast<uint32_t>(alpha) << 24;
        }
    }
    return true;
}

void ckChromaKey::Lookup_Antibleed_YUV(ckLookup& lookup, int keyCb, int keyCr) {
    uint32_t* table = lookup.table;
    if (keyCb < 128 && keyCr < 128) {
        for (int U = 0; U < 256; ++U)
            for (int V = 0; V < 256; ++V) {
                const float fu = float(U) / 256.0f, fv = float(V) / 256.0f;
                const float s = (fu * fu + fv * fv) / 2.0f;
                int cb = U, cr = V;
                if (s > 0.0f && s < 0.24f) {
                    const int add = static_cast<int>((0.24f - s) * 256.0f);
                    cb += add;
                    cr += add;
                }
                uint32_t& e = table[U * 256 + V];
                e = (e & 0xFF000000u) | static_cast<uint32_t>(cb & 0xFF) << 16 | static_cast<uint32_t>(cr & 0xFF) << 8;
            }
        return;
    }
    for (int U = 0; U < 256; ++U)
        for (int V = 0; V < 256; ++V) {
            int cb = U;
            if (U >= 129) {
                const int a = entry_alpha(table[std::min(U + 1, 255) * 256 + V]);
                if (a != 255) {
                    cb = U - floor_div((255 - a) * (3 * U - 384), 255);
                    if (cb < 128) cb = 128;
                }
            }
            uint32_t& e = table[U * 256 + V];
            e = (e & 0xFF000000u) | static_cast<uint32_t>(cb & 0xFF) << 16 | static_cast<uint32_t>(V) << 8;
        }
}

int ckChromaKey::DetectEncoding(int encoding, int64_t width, int64_t height, const void* pixels, int64_t rowBytes) {
    if (encoding == kCkEncodingARGB) return kCkEncodingARGB;
    if (!pixels || height <= 0 || width < 4) return kCkEncoding422;
    const auto* base = static_cast<const unsigned char*>(pixels);
    const int64_t first = std::max<int64_t>(height / 2 - 8, 0), last = std::min<int64_t>(height / 2 + 7, height - 1);
    for (int64_t row = first; row <= last; ++row) {
        const auto* words = reinterpret_cast<const uint32_t*>(base + row * rowBytes);
        for (int64_t group = 0; group < width / 4; ++group)
            if ((words[2 * group] & 0x00FF00FFu) != (words[2 * group + 1] & 0x00FF00FFu)) return kCkEncoding422;
    }
    return kCkEncoding411;
}

void ckChromaKey::FindColorForRect(int& cb, int& cr, int64_t left, int64_t top, int64_t right, int64_t bottom,
                                   int64_t width, int64_t height, const void* pixels, int64_t rowBytes,
                                   int encoding) {
    if (!pixels) return;
    const int64_t firstColumn = std::max<int64_t>(left, 1), lastColumn = std::min<int64_t>(right, width - 1);
    const int64_t firstRow = std::max<int64_t>(top, 1), lastRow = bottom < height ? bottom : height - 1;
    if (firstRow > lastRow || firstColumn > lastColumn) return;
    const auto* base = static_cast<const unsigned char*>(pixels);
    int64_t sumCb = 0, sumCr = 0, count = 0;
    for (int64_t row = firstRow; row <= lastRow; ++row) {
        const auto* words = reinterpret_cast<const uint32_t*>(base + row * rowBytes);
        for (int64_t column = firstColumn; column <= lastColumn; ++column) {
            if (encoding == kCkEncodingARGB) {
                const uint32_t w = words[column];
                float y, fcb, fcr;
                ckUtils::YCbCr_from_RGB(y, fcb, fcr, float((w >> 16) & 0xFF), float((w >> 8) & 0xFF),
                                        float(w & 0xFF));
                sumCb += static_cast<int>(fcb);
                sumCr += static_cast<int>(fcr);
            } else {
                const uint32_t w = words[column / 2];
                sumCb += w & 0xFF;
                sumCr += (w >> 16) & 0xFF;
            }
            ++count;
        }
    }
    cb = static_cast<int>(sumCb / count);
    cr = static_cast<int>(sumCr / count);
}

void ckChromaKey::Param_AutoConfigure(ckParameters& p, int64_t width, int64_t height, const void* pixels,
                                      int64_t rowBytes, int encoding) {
    if (!pixels || height <= 11 || width <= 23 || rowBytes == 0) return;
    if (p.autoEncoding) {
        encoding = DetectEncoding(encoding, width, height, pixels, rowBytes);
        p.sourceEncoding = encoding;
    }
    if (p.autoKeyColor) {
        int cb = static_cast<int>(p.keyCb), cr = static_cast<int>(p.keyCr);
        FindColorForRect(cb, cr, 8, 8, 12, 12, width, height, pixels, rowBytes, encoding);
        p.keyCb = float(cb);
        p.keyCr = float(cr);
        p.acceptAngle = 60.0f;
    }
}

void ckChromaKey_scalar::Process(const ckParameters& params, const ckLookup& lookup, int64_t width, int64_t height,
                                 const void* source, int64_t sourceRowBytes, void* destination,
                                 int64_t destinationRowBytes) {
    if (!source || !destination || width <= 0 || height <= 0) return;
    const int encoding = params.sourceEncoding;
    const bool argb = encoding == kCkEncodingARGB, is411 = encoding == kCkEncoding411,
               is422 = encoding == kCkEncoding422;
    const int64_t n = argb ? width : width / 2;
    if (n <= 0) return;
    const uint32_t* table = lookup.table;
    auto entry_of = [table](Chroma c) { return table[(c.cb & 0xFF) * 256 + (c.cr & 0xFF)]; };
    const int clipHigh = params.lumaClipHi;
    const bool blend = params.edgeBlend;
    // One row's chroma and luma per word; past the row's end the last word stands in.
    std::vector<Chroma> chroma(static_cast<size_t>(n) + 2);
    std::vector<int> luma0(static_cast<size_t>(n)), luma1(static_cast<size_t>(n));

    for (int64_t row = 0; row < height; ++row) {
        const auto* in = reinterpret_cast<const uint32_t*>(static_cast<const unsigned char*>(source) + row * sourceRowBytes);
        auto* out = reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(destination) + row * destinationRowBytes);
        for (int64_t k = 0; k < n; ++k) {
            const uint32_t w = in[k];
            if (argb) {
                argb_ycbcr(w, luma0[size_t(k)], chroma[size_t(k)]);
            } else {
                chroma[size_t(k)] = {static_cast<int>(w & 0xFF), static_cast<int>((w >> 16) & 0xFF)};
                luma0[size_t(k)] = static_cast<int>((w >> 8) & 0xFF);
                luma1[size_t(k)] = static_cast<int>(w >> 24);
            }
        }
        chroma[size_t(n)] = chroma[size_t(n) + 1] = chroma[size_t(n - 1)];

        Chroma previousFirst{}, previousPrevious{}; // of word k - 1: its first pixel's chroma, its previous chroma
        uint32_t previousLastEntry = 0;             // the entry of word k - 1's last pixel
        for (int64_t k = 0; k < n; ++k) {
            const int y0 = luma0[size_t(k)], y1 = luma1[size_t(k)];
            const Chroma ck = chroma[size_t(k)];
            const Chroma ck1 = chroma[size_t(k) + 1];
            Chroma first = ck, second = ck, next = ck1;
            if (is422) {
                second = average2(ck, ck1);
            } else if (is411) {
                if (k % 2 == 0) {
                    const Chroma ck2 = chroma[size_t(k) + 2];
                    second = weigh31(ck, ck2);
                    next = ck2;
                } else {
                    first = average2(ck, ck1);
                    second = weigh31(ck1, ck);
                }
            }
            Chroma previous;
            uint32_t previousEntry;
            if (k == 0) {
                previous = ck;
                previousEntry = entry_of(ck);
            } else {
                previous = (is411 && (k - 1) % 2 == 1) ? previousPrevious : previousFirst;
                previousEntry = previousLastEntry;
            }
            const uint32_t nextEntry = entry_of(next);

            const uint32_t firstEntry = entry_of(first);
            int alpha = entry_alpha(firstEntry);
            if (y0 > clipHigh) alpha = 255;
            int diff = entry_alpha(previousEntry) - alpha;
            if (diff == 0 && alpha > entry_alpha(nextEntry)) diff = alpha - entry_alpha(nextEntry);
            uint32_t colourEntry = firstEntry;
            if (blend && diff != 0) colourEntry = diff > 0 ? entry_of(previous) : nextEntry;
            if (argb) {
                out[k] = colour_word(y0, colourEntry, alpha);
                previousLastEntry = firstEntry;
            } else {
                out[2 * k] = colour_word(y0, colourEntry, alpha);
                const uint32_t secondEntry = entry_of(second);
                int alpha2 = entry_alpha(secondEntry);
                if (y1 > clipHigh) alpha2 = 255;
                int diff2 = entry_alpha(firstEntry) - entry_alpha(secondEntry);
                if (diff2 == 0 && alpha2 > entry_alpha(nextEntry)) diff2 = alpha2 - entry_alpha(nextEntry);
                uint32_t colour2 = secondEntry;
                if (blend && diff2 != 0) colour2 = diff2 > 0 ? entry_of(previous) : nextEntry;
                out[2 * k + 1] = colour_word(y1, colour2, alpha2);
                previousLastEntry = secondEntry;
            }
            previousPrevious = previous;
            previousFirst = first;
        }
    }
}

namespace {

// t / 255 for 0 <= t <= 255 * 255, without a division.
inline uint32_t div255(uint32_t t) {
    return (t + 1 + (t >> 8)) >> 8;
}

// colour_clip without branches: the same value for every t.
inline uint32_t colour_clip_fast(int t) {
    return static_cast<uint32_t>(std::min(std::max(t, 0), 262143)) >> 10;
}

// colour_word, with clear and opaque pixels taken apart.
inline uint32_t colour_word_fast(int y, uint32_t entry, uint32_t alpha) {
    if (alpha == 0) return 0;
    const int cb = static_cast<int>((entry >> 16) & 0xFF) - 128,
              cr = static_cast<int>((entry >> 8) & 0xFF) - 128;
    const int yb = 1192 * y - 19072;
    const uint32_t r = colour_clip_fast(yb + 1634 * cr), g = colour_clip_fast(yb - 832 * cr - 401 * cb),
                   b = colour_clip_fast(yb + 2065 * cb);
    if (alpha == 255) return 0xFF000000u | r << 16 | g << 8 | b;
    return alpha << 24 | div255(r * alpha) << 16 | div255(g * alpha) << 8 | div255(b * alpha);
}

// One 4:2:2 word from the entries around it: those of the previous word's
// first and second pixels, of this word's two pixels and of the next word.
inline void key_word_422(uint32_t w, uint32_t previousFirstEntry, uint32_t firstEntry, uint32_t nextEntry,
                         uint32_t previousLastEntry, uint32_t secondEntry, int clipHigh, bool blend,
                         uint32_t* out) {
    const int y0 = static_cast<int>((w >> 8) & 0xFF), y1 = static_cast<int>(w >> 24);
    const int firstAlpha = entry_alpha(firstEntry), secondAlpha = entry_alpha(secondEntry),
              nextAlpha = entry_alpha(nextEntry);

    const int alpha = y0 > clipHigh ? 255 : firstAlpha;
    int diff = entry_alpha(previousLastEntry) - alpha;
    if (diff == 0 && alpha > nextAlpha) diff = alpha - nextAlpha;
    uint32_t colourEntry = firstEntry;
    if (blend && diff != 0) colourEntry = diff > 0 ? previousFirstEntry : nextEntry;
    out[0] = colour_word_fast(y0, colourEntry, static_cast<uint32_t>(alpha));

    const int alpha2 = y1 > clipHigh ? 255 : secondAlpha;
    int diff2 = firstAlpha - secondAlpha;
    if (diff2 == 0 && alpha2 > nextAlpha) diff2 = alpha2 - nextAlpha;
    uint32_t colour2 = secondEntry;
    if (blend && diff2 != 0) colour2 = diff2 > 0 ? previousFirstEntry : nextEntry;
    out[1] = colour_word_fast(y1, colour2, static_cast<uint32_t>(alpha2));
}

// One pass over a row: each word's first pixel has the word's own chroma, its
// second the mean with the next word's; past the row's end the last word
// stands in.
void key_row_422(const uint32_t* in, uint32_t* out, int64_t n, const uint32_t* table, int clipHigh,
                 bool blend) {
    uint32_t w = in[0];
    uint32_t cb = w & 0xFF, cr = (w >> 16) & 0xFF;
    uint32_t firstEntry = table[cb * 256 + cr];
    uint32_t previousFirstEntry = firstEntry, previousLastEntry = firstEntry;
    for (int64_t k = 0; k < n; ++k) {
        const uint32_t w1 = k + 1 < n ? in[k + 1] : w;
        const uint32_t cb1 = w1 & 0xFF, cr1 = (w1 >> 16) & 0xFF;
        const uint32_t nextEntry = table[cb1 * 256 + cr1];
        const uint32_t secondEntry = table[((cb + cb1) >> 1) * 256 + ((cr + cr1) >> 1)];
        key_word_422(w, previousFirstEntry, firstEntry, nextEntry, previousLastEntry, secondEntry, clipHigh,
                     blend, out + 2 * k);
        previousLastEntry = secondEntry;
        previousFirstEntry = firstEntry;
        firstEntry = nextEntry;
        w = w1;
        cb = cb1;
        cr = cr1;
    }
}

// The table entries of a row: first[k + 1] is word k's first pixel,
// first[0] and first[n + 1] repeat the row's ends; second[k + 1] is word k's
// second pixel and second[0] the first pixel of word 0.
void row_entries_422(const uint32_t* in, int64_t n, const uint32_t* table, uint32_t* first,
                     uint32_t* second) {
    for (int64_t k = 0; k < n; ++k) {
        const uint32_t w = in[k], w1 = k + 1 < n ? in[k + 1] : w;
        const uint32_t cb = w & 0xFF, cr = (w >> 16) & 0xFF, cb1 = w1 & 0xFF, cr1 = (w1 >> 16) & 0xFF;
        first[k + 1] = table[cb * 256 + cr];
        second[k + 1] = table[((cb + cb1) >> 1) * 256 + ((cr + cr1) >> 1)];
    }
    first[0] = second[0] = first[1];
    first[n + 1] = first[n];
}

// colour_clip_fast and div255 of eight values.
__attribute__((target("avx2"))) inline __m256i clip_avx2(__m256i t) {
    return _mm256_srli_epi32(
        _mm256_min_epi32(_mm256_max_epi32(t, _mm256_setzero_si256()), _mm256_set1_epi32(262143)), 10);
}
__attribute__((target("avx2"))) inline __m256i premultiply_avx2(__m256i c, __m256i alpha) {
    const __m256i t = _mm256_mullo_epi32(c, alpha);
    return _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_add_epi32(t, _mm256_set1_epi32(1)), _mm256_srli_epi32(t, 8)), 8);
}

__attribute__((target("avx2"))) inline __m256i colour_words_avx2(__m256i y, __m256i entry, __m256i alpha) {
    const __m256i byte = _mm256_set1_epi32(0xFF), bias = _mm256_set1_epi32(128);
    const __m256i cb = _mm256_sub_epi32(_mm256_and_si256(_mm256_srli_epi32(entry, 16), byte), bias);
    const __m256i cr = _mm256_sub_epi32(_mm256_and_si256(_mm256_srli_epi32(entry, 8), byte), bias);
    const __m256i yb =
        _mm256_sub_epi32(_mm256_mullo_epi32(y, _mm256_set1_epi32(1192)), _mm256_set1_epi32(19072));
    const __m256i r = clip_avx2(_mm256_add_epi32(yb, _mm256_mullo_epi32(cr, _mm256_set1_epi32(1634))));
    const __m256i g =
        clip_avx2(_mm256_sub_epi32(_mm256_sub_epi32(yb, _mm256_mullo_epi32(cr, _mm256_set1_epi32(832))),
                                   _mm256_mullo_epi32(cb, _mm256_set1_epi32(401))));
    const __m256i b = clip_avx2(_mm256_add_epi32(yb, _mm256_mullo_epi32(cb, _mm256_set1_epi32(2065))));
    return _mm256_or_si256(
        _mm256_or_si256(_mm256_slli_epi32(alpha, 24), _mm256_slli_epi32(premultiply_avx2(r, alpha), 16)),
        _mm256_or_si256(_mm256_slli_epi32(premultiply_avx2(g, alpha), 8), premultiply_avx2(b, alpha)));
}

// key_word_422 for eight words at once, from the entries row_entries_422 gave;
// answers how many words it keyed (a multiple of eight).
__attribute__((target("avx2"))) int64_t key_words_422_avx2(const uint32_t* in, const uint32_t* first,
                                                           const uint32_t* second, uint32_t* out, int64_t n,
                                                           int clipHigh, bool blend) {
    const __m256i clip = _mm256_set1_epi32(clipHigh), opaque = _mm256_set1_epi32(255),
                  zero = _mm256_setzero_si256();
    const __m256i byte = _mm256_set1_epi32(0xFF);
    int64_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + k));
        const __m256i previousFirst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + k));
        const __m256i firstEntry = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + k + 1));
        const __m256i nextEntry = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + k + 2));
        const __m256i previousLast = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second + k));
        const __m256i secondEntry = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second + k + 1));
        const __m256i y0 = _mm256_and_si256(_mm256_srli_epi32(w, 8), byte), y1 = _mm256_srli_epi32(w, 24);
        const __m256i firstAlpha = _mm256_srli_epi32(firstEntry, 24),
                      secondAlpha = _mm256_srli_epi32(secondEntry, 24);
        const __m256i nextAlpha = _mm256_srli_epi32(nextEntry, 24);

        const __m256i alpha = _mm256_blendv_epi8(firstAlpha, opaque, _mm256_cmpgt_epi32(y0, clip));
        const __m256i diff = _mm256_sub_epi32(_mm256_srli_epi32(previousLast, 24), alpha);
        const __m256i alpha2 = _mm256_blendv_epi8(secondAlpha, opaque, _mm256_cmpgt_epi32(y1, clip));
        const __m256i diff2 = _mm256_sub_epi32(firstAlpha, secondAlpha);
        __m256i colour = firstEntry, colour2 = secondEntry;
        if (blend) {
            const __m256i towardsPrevious = _mm256_or_si256(
                _mm256_cmpgt_epi32(diff, zero),
                _mm256_and_si256(_mm256_cmpeq_epi32(diff, zero), _mm256_cmpgt_epi32(alpha, nextAlpha)));
            colour =
                _mm256_blendv_epi8(_mm256_blendv_epi8(firstEntry, nextEntry, _mm256_cmpgt_epi32(zero, diff)),
                                   previousFirst, towardsPrevious);
            const __m256i towardsPrevious2 = _mm256_or_si256(
                _mm256_cmpgt_epi32(diff2, zero),
                _mm256_and_si256(_mm256_cmpeq_epi32(diff2, zero), _mm256_cmpgt_epi32(alpha2, nextAlpha)));
            colour2 = _mm256_blendv_epi8(
                _mm256_blendv_epi8(secondEntry, nextEntry, _mm256_cmpgt_epi32(zero, diff2)), previousFirst,
                towardsPrevious2);
        }
        const __m256i c0 = colour_words_avx2(y0, colour, alpha), c1 = colour_words_avx2(y1, colour2, alpha2);
        const __m256i low = _mm256_unpacklo_epi32(c0, c1), high = _mm256_unpackhi_epi32(c0, c1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * k),
                            _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * k + 8),
                            _mm256_permute2x128_si256(low, high, 0x31));
    }
    return k;
}

} // namespace

ckChromaKey_fast::ckChromaKey_fast(bool vectors) : m_avx2(vectors && __builtin_cpu_supports("avx2")) {}

void ckChromaKey_fast::Process(const ckParameters& params, const ckLookup& lookup, int64_t width,
                               int64_t height, const void* source, int64_t sourceRowBytes, void* destination,
                               int64_t destinationRowBytes) {
    if (params.sourceEncoding != kCkEncoding422) {
        m_scalar.Process(params, lookup, width, height, source, sourceRowBytes, destination,
                         destinationRowBytes);
        return;
    }
    if (!source || !destination || width <= 0 || height <= 0) return;
    const int64_t n = width / 2;
    if (n <= 0) return;
    const uint32_t* table = lookup.table;
    const int clipHigh = params.lumaClipHi;
    const bool blend = params.edgeBlend;
    if (m_avx2) {
        m_first.resize(static_cast<size_t>(n) + 2);
        m_second.resize(static_cast<size_t>(n) + 1);
    }
    for (int64_t row = 0; row < height; ++row) {
        const auto* in = reinterpret_cast<const uint32_t*>(static_cast<const unsigned char*>(source) +
                                                           row * sourceRowBytes);
        auto* out =
            reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(destination) + row * destinationRowBytes);
        if (!m_avx2) {
            key_row_422(in, out, n, table, clipHigh, blend);
            continue;
        }
        uint32_t* first = m_first.data();
        uint32_t* second = m_second.data();
        row_entries_422(in, n, table, first, second);
        for (int64_t k = key_words_422_avx2(in, first, second, out, n, clipHigh, blend); k < n; ++k)
            key_word_422(in[k], first[k], first[k + 1], first[k + 2], second[k], second[k + 1], clipHigh,
                         blend, out + 2 * k);
    }
}
