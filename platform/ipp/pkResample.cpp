#include "ipp/pkResample.h"

#include "ipp/pkCpu.h"

#include <immintrin.h>

#include <cmath>
#include <memory>
#include <new>
#include <numeric>
#include <vector>

// Phases above this count share a table of this many, interpolated linearly:
// unusual rate pairs would otherwise need a table per output position.
static constexpr int kMaxTablePhases = 1024;

struct pkResampleSpec {
    int len = 0;
    int half = 0;
    int64_t up = 1;   // output rate over the common divisor: phases per input frame
    int64_t down = 1; // input rate over the common divisor: phase advance per output
    int tablePhases = 0;
    // (tablePhases + 1) rows of len taps; the extra row is phase 1.0. The
    // table starts on a cache line and is shared by copies (it never changes
    // after Init).
    std::shared_ptr<float> table;
    const float* taps = nullptr;
};

namespace {

double BesselI0(double x) {
    // Power series; converges fast for the alphas used here.
    double sum = 1, term = 1;
    for (int k = 1; k < 64; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

// The time as a whole frame and a phase out of spec.up.
void SplitTime(double time, int64_t up, int64_t& frame, int64_t& phase) {
    frame = int64_t(std::floor(time));
    phase = std::llround((time - double(frame)) * double(up));
    if (phase >= up) {
        ++frame;
        phase -= up;
    }
}

template <typename T> float Load(T v) {
    return float(v);
}

// Four groups of eight running sums: sum j of group r adds the products of
// taps 32i + 8r + j. Independent sums keep the adder busy, and the fixed
// grouping lets the AVX2 build below give the same bits.
template <typename T> float Dot(const T* src, const float* taps, int len) {
    float acc[32] = {};
    int k = 0;
    for (; k + 32 <= len; k += 32)
        for (int j = 0; j < 32; ++j)
            acc[j] += Load(src[k + j]) * taps[k + j];
    float sum = 0;
    for (; k < len; ++k)
        sum += Load(src[k]) * taps[k];
    float t[8];
    for (int j = 0; j < 8; ++j)
        t[j] = (acc[j] + acc[8 + j]) + (acc[16 + j] + acc[24 + j]);
    return sum + ((t[0] + t[4]) + (t[1] + t[5])) + ((t[2] + t[6]) + (t[3] + t[7]));
}

// The same sums, a group of eight per register.
__attribute__((target("avx2"))) inline __m256 Load8(const float* p) {
    return _mm256_loadu_ps(p);
}
__attribute__((target("avx2"))) inline __m256 Load8(const int16_t* p) {
    return _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
}

template <typename T>
__attribute__((target("avx2"))) float DotAvx2(const T* src, const float* taps, int len) {
    __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    int k = 0;
    for (; k + 32 <= len; k += 32) {
        a0 = _mm256_add_ps(a0, _mm256_mul_ps(Load8(src + k), _mm256_loadu_ps(taps + k)));
        a1 = _mm256_add_ps(a1, _mm256_mul_ps(Load8(src + k + 8), _mm256_loadu_ps(taps + k + 8)));
        a2 = _mm256_add_ps(a2, _mm256_mul_ps(Load8(src + k + 16), _mm256_loadu_ps(taps + k + 16)));
        a3 = _mm256_add_ps(a3, _mm256_mul_ps(Load8(src + k + 24), _mm256_loadu_ps(taps + k + 24)));
    }
    float sum = 0;
    for (; k < len; ++k)
        sum += Load(src[k]) * taps[k];
    float t[8];
    _mm256_storeu_ps(t, _mm256_add_ps(_mm256_add_ps(a0, a1), _mm256_add_ps(a2, a3)));
    return sum + ((t[0] + t[4]) + (t[1] + t[5])) + ((t[2] + t[6]) + (t[3] + t[7]));
}

// Two channels' windows against one row of taps: each channel's sums are
// DotAvx2's to the bit, and the taps are loaded once for both.
template <typename T>
__attribute__((target("avx2"))) void Dot2Avx2(const T* x, const T* y, const float* taps, int len, float& a,
                                              float& b) {
    __m256 x0 = _mm256_setzero_ps(), x1 = x0, x2 = x0, x3 = x0, y0 = x0, y1 = x0, y2 = x0, y3 = x0;
    int k = 0;
    for (; k + 32 <= len; k += 32) {
        __m256 t0 = _mm256_loadu_ps(taps + k), t1 = _mm256_loadu_ps(taps + k + 8);
        __m256 t2 = _mm256_loadu_ps(taps + k + 16), t3 = _mm256_loadu_ps(taps + k + 24);
        // Held in registers for both channels rather than loaded again for each.
        asm("" : "+x"(t0), "+x"(t1), "+x"(t2), "+x"(t3));
        x0 = _mm256_add_ps(x0, _mm256_mul_ps(Load8(x + k), t0));
        y0 = _mm256_add_ps(y0, _mm256_mul_ps(Load8(y + k), t0));
        x1 = _mm256_add_ps(x1, _mm256_mul_ps(Load8(x + k + 8), t1));
        y1 = _mm256_add_ps(y1, _mm256_mul_ps(Load8(y + k + 8), t1));
        x2 = _mm256_add_ps(x2, _mm256_mul_ps(Load8(x + k + 16), t2));
        y2 = _mm256_add_ps(y2, _mm256_mul_ps(Load8(y + k + 16), t2));
        x3 = _mm256_add_ps(x3, _mm256_mul_ps(Load8(x + k + 24), t3));
        y3 = _mm256_add_ps(y3, _mm256_mul_ps(Load8(y + k + 24), t3));
    }
    float sx = 0, sy = 0;
    for (; k < len; ++k) {
        sx += Load(x[k]) * taps[k];
        sy += Load(y[k]) * taps[k];
    }
    float t[8], u[8];
    _mm256_storeu_ps(t, _mm256_add_ps(_mm256_add_ps(x0, x1), _mm256_add_ps(x2, x3)));
    _mm256_storeu_ps(u, _mm256_add_ps(_mm256_add_ps(y0, y1), _mm256_add_ps(y2, y3)));
    a = sx + ((t[0] + t[4]) + (t[1] + t[5])) + ((t[2] + t[6]) + (t[3] + t[7]));
    b = sy + ((u[0] + u[4]) + (u[1] + u[5])) + ((u[2] + u[6]) + (u[3] + u[7]));
}

template <typename T> float DotAt(bool avx2, const T* src, const float* taps, int len) {
    return avx2 ? DotAvx2(src, taps, len) : Dot(src, taps, len);
}
inline float Store(float v, float*) {
    return v;
}
inline int16_t Store(float v, int16_t*) {
    const float r = std::nearbyintf(v);
    return r >= 32767.0f ? int16_t(32767) : (r <= -32768.0f ? int16_t(-32768) : int16_t(r));
}

// Resamples channels buffers from one position: every channel's outputs are
// what a call of its own would give.
template <typename T>
int Resample(const T* const* src, int channels, int len, T* const* dst, float norm, double* time, int* outLen,
             const pkResampleSpec* spec) {
    if (src == nullptr || dst == nullptr || time == nullptr || outLen == nullptr || spec == nullptr ||
        len < 0 || channels < 1)
        return -1;
    for (int c = 0; c < channels; ++c)
        if (src[c] == nullptr || dst[c] == nullptr) return -1;
    int64_t frame, phase;
    SplitTime(*time, spec->up, frame, phase);
    const int64_t end = int64_t(*time) + len;
    const bool direct = spec->tablePhases == spec->up;
    const bool avx2 = pkCurrentLevel() == pkLevelAvx2;
    // The advance per output as whole frames and a phase remainder, so the
    // loop needs no division.
    const int64_t step = spec->down / spec->up;
    const int64_t stepPhase = spec->down % spec->up;
    int count = 0;
    while (frame < end) {
        const int64_t first = frame - spec->half + 1;
        if (direct) {
            const float* taps = spec->taps + size_t(phase) * spec->len;
            int c = 0;
            if (avx2)
                for (; c + 2 <= channels; c += 2) {
                    float a, b;
                    Dot2Avx2(src[c] + first, src[c + 1] + first, taps, spec->len, a, b);
                    dst[c][count] = Store(a * norm, dst[c]);
                    dst[c + 1][count] = Store(b * norm, dst[c + 1]);
                }
            for (; c < channels; ++c)
                dst[c][count] = Store(DotAt(avx2, src[c] + first, taps, spec->len) * norm, dst[c]);
        } else {
            // Between two table rows.
            const double position = double(phase) * spec->tablePhases / double(spec->up);
            const int row = int(position);
            const float weight = float(position - row);
            for (int c = 0; c < channels; ++c) {
                const T* window = src[c] + first;
                const float a = DotAt(avx2, window, spec->taps + size_t(row) * spec->len, spec->len);
                const float b = DotAt(avx2, window, spec->taps + size_t(row + 1) * spec->len, spec->len);
                dst[c][count] = Store((a + (b - a) * weight) * norm, dst[c]);
            }
        }
        ++count;
        frame += step;
        phase += stepPhase;
        if (phase >= spec->up) {
            phase -= spec->up;
            ++frame;
        }
    }
    *outLen = count;
    *time = double(frame) + double(phase) / double(spec->up);
    return 0;
}

template <typename T>
int Resample(const T* src, int len, T* dst, float norm, double* time, int* outLen,
             const pkResampleSpec* spec) {
    return Resample(&src, 1, len, &dst, norm, time, outLen, spec);
}

} // namespace

pkResampleSpec* pkResamplePolyphaseFixedInit(int inRate, int outRate, int len, float rollf, float alpha) {
    if (inRate < 1 || outRate < 1 || len < 2 || (len & 1) != 0) return nullptr;
    pkResampleSpec* spec = new (std::nothrow) pkResampleSpec();
    if (spec == nullptr) return nullptr;
    const int64_t divisor = std::gcd(int64_t(inRate), int64_t(outRate));
    spec->len = len;
    spec->half = len / 2;
    spec->up = outRate / divisor;
    spec->down = inRate / divisor;
    spec->tablePhases = int(spec->up <= kMaxTablePhases ? spec->up : kMaxTablePhases);
    // Cut-off in cycles per input frame.
    const double cutoff = 0.5 * double(rollf) * std::min(1.0, double(outRate) / double(inRate));
    const double window = BesselI0(alpha);
    const size_t size = size_t(spec->tablePhases + 1) * len;
    float* memory = new (std::align_val_t(64), std::nothrow) float[size]();
    if (memory == nullptr) {
        delete spec;
        return nullptr;
    }
    try {
        // On failure reset frees the memory itself.
        spec->table.reset(memory, [](float* p) { operator delete[](p, std::align_val_t(64)); });
    } catch (const std::bad_alloc&) {
        delete spec;
        return nullptr;
    }
    spec->taps = memory;
    for (int p = 0; p <= spec->tablePhases; ++p) {
        const double fraction = double(p) / spec->tablePhases;
        float* row = memory + size_t(p) * len;
        double sum = 0;
        for (int k = 0; k < len; ++k) {
            // Distance of input frame (int)t - half + 1 + k from the position t.
            const double x = double(k - spec->half + 1) - fraction;
            const double arg = 2 * M_PI * cutoff * x;
            const double sinc = std::abs(x) < 1e-12 ? 1.0 : std::sin(arg) / arg;
            const double r = x / spec->half;
            const double kaiser = std::abs(r) >= 1 ? 0.0 : BesselI0(alpha * std::sqrt(1 - r * r)) / window;
            const double tap = 2 * cutoff * sinc * kaiser;
            row[k] = float(tap);
            sum += tap;
        }
        for (int k = 0; k < len; ++k)
            row[k] = float(row[k] / sum);
    }
    return spec;
}

pkResampleSpec* pkResamplePolyphaseFixedCopy(const pkResampleSpec* spec) {
    if (spec == nullptr) return nullptr;
    try {
        return new pkResampleSpec(*spec);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void pkResamplePolyphaseFixedFree(pkResampleSpec* spec) {
    delete spec;
}

int pkResamplePolyphaseFixedLength(const pkResampleSpec* spec) {
    return spec != nullptr ? spec->len : 0;
}

int pkResamplePolyphaseFixed_32f(const float* src, int len, float* dst, float norm, double* time, int* outLen,
                                 const pkResampleSpec* spec) {
    return Resample(src, len, dst, norm, time, outLen, spec);
}

int pkResamplePolyphaseFixed_16s(const int16_t* src, int len, int16_t* dst, float norm, double* time,
                                 int* outLen, const pkResampleSpec* spec) {
    return Resample(src, len, dst, norm, time, outLen, spec);
}

int pkResamplePolyphaseFixedChannels_32f(const float* const* src, int channels, int len, float* const* dst,
                                         float norm, double* time, int* outLen, const pkResampleSpec* spec) {
    return Resample(src, channels, len, dst, norm, time, outLen, spec);
}
