#pragma once

// Shared by the kernel tests: guarded buffers and the instruction-set levels to run at.

#include "ipp/pkCpu.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

// Bytes with guard bands on both sides; a kernel that writes past either end of
// the data shows up as a changed guard.
class Guarded {
public:
    static constexpr size_t kGuard = 64;
    static constexpr uint8_t kGuardByte = 0xA7;

    explicit Guarded(size_t size, uint8_t fill = 0xCD) : bytes(size + 2 * kGuard, fill), length(size) {
        std::fill_n(bytes.begin(), kGuard, kGuardByte);
        std::fill_n(bytes.end() - kGuard, kGuard, kGuardByte);
    }

    uint8_t* data() { return bytes.data() + kGuard; }
    const uint8_t* data() const { return bytes.data() + kGuard; }
    size_t size() const { return length; }
    uint8_t& operator[](size_t i) { return bytes[kGuard + i]; }
    uint8_t operator[](size_t i) const { return bytes[kGuard + i]; }

    bool GuardsIntact() const {
        for (size_t i = 0; i < kGuard; ++i)
            if (bytes[i] != kGuardByte || bytes[kGuard + length + i] != kGuardByte) return false;
        return true;
    }

    void Randomise(uint32_t seed) {
        std::mt19937 random(seed);
        for (size_t i = 0; i < length; ++i)
            bytes[kGuard + i] = static_cast<uint8_t>(random());
    }

    std::vector<uint8_t> Contents() const {
        return std::vector<uint8_t>(bytes.begin() + kGuard, bytes.begin() + kGuard + length);
    }

private:
    std::vector<uint8_t> bytes;
    size_t length;
};

// Inputs of the float to 16-bit conversions at a scale of 32768: values across and past the
// range, exact ties (k + 0.5) / 32768 from beyond one end to beyond the other, the ends and the
// values just inside them, zeros of both signs, denormals, infinities, NaNs of both signs, and
// raw bit patterns, which reach every exponent.
inline std::vector<float> ConversionFloats(size_t count, uint32_t seed) {
    using limits = std::numeric_limits<float>;
    const float specials[] = {limits::infinity(),
                              -limits::infinity(),
                              limits::quiet_NaN(),
                              -limits::quiet_NaN(),
                              limits::signaling_NaN(),
                              limits::denorm_min(),
                              -limits::denorm_min(),
                              1e-40f,
                              -1e-40f,
                              limits::min(),
                              limits::max(),
                              -limits::max(),
                              0.0f,
                              -0.0f,
                              1.0f,
                              -1.0f,
                              32767.0f / 32768,
                              32767.5f / 32768,
                              std::nextafter(32767.5f / 32768, 0.0f),
                              -32768.5f / 32768,
                              std::nextafter(-32768.5f / 32768, 0.0f),
                              -32767.5f / 32768};
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> wide(-1.5f, 1.5f);
    std::vector<float> values(count);
    for (float& v : values) {
        switch (random() % 4) {
        case 0:
            v = specials[random() % std::size(specials)];
            break;
        case 1:
            v = (float(int(random() % 65540) - 32770) + 0.5f) / 32768;
            break;
        case 2:
            v = wide(random);
            break;
        default: {
            const uint32_t bits = random();
            std::memcpy(&v, &bits, 4);
        }
        }
    }
    return values;
}

// The 6-tap Lanczos weights of one output position from the definition, in
// doubles, quantised to 14 bits with the rounding put on the largest tap.
inline void LanczosWeightsByHand(int from, int to, int d, int* index, int* q) {
    const double s = (d + 0.5) * from / to - 0.5;
    const int first = static_cast<int>(std::floor(s)) - 2;
    double w[6], sum = 0;
    for (int k = 0; k < 6; ++k) {
        const double t = s - (first + k);
        w[k] = t == 0 ? 1.0
                      : (std::fabs(t) >= 3
                             ? 0.0
                             : std::sin(M_PI * t) * std::sin(M_PI * t / 3) / (M_PI * M_PI * t * t / 3));
        sum += w[k];
    }
    int total = 0, largest = 0;
    for (int k = 0; k < 6; ++k) {
        q[k] = static_cast<int>(std::lround(w[k] / sum * 16384));
        total += q[k];
        if (q[k] > q[largest]) largest = k;
        index[k] = std::clamp(first + k, 0, from - 1);
    }
    q[largest] += 16384 - total;
}

// The resampler written out from the definition: 8-bit samples, the rows
// first, then the columns; a pass of equal sizes copies.
template <typename T>
std::vector<T> LanczosByHand(const std::vector<T>& src, int sw, int sh, int dw, int dh) {
    auto clamp8 = [](long v) { return static_cast<T>(std::clamp<long>((v + 8192) >> 14, 0, 255)); };
    std::vector<T> mid(size_t(dw) * sh), out(size_t(dw) * dh);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < dw; ++x) {
            int index[6], q[6];
            LanczosWeightsByHand(sw, dw, x, index, q);
            long sum = 0;
            for (int k = 0; k < 6; ++k)
                sum += long(q[k]) * src[size_t(y) * sw + index[k]];
            mid[size_t(y) * dw + x] = sw == dw ? src[size_t(y) * sw + x] : clamp8(sum);
        }
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            int index[6], q[6];
            LanczosWeightsByHand(sh, dh, y, index, q);
            long sum = 0;
            for (int k = 0; k < 6; ++k)
                sum += long(q[k]) * mid[size_t(index[k]) * dw + x];
            out[size_t(y) * dw + x] = sh == dh ? mid[size_t(y) * dw + x] : clamp8(sum);
        }
    return out;
}

// Every level this processor can run, the baseline first.
inline std::vector<pkLevel> AvailableLevels() {
    std::vector<pkLevel> levels{pkLevelBaseline};
    if (pkDetectedLevel() >= pkLevelAvx2) levels.push_back(pkLevelAvx2);
    return levels;
}

inline std::string LevelName(pkLevel level) {
    return level == pkLevelAvx2 ? "Avx2" : "Baseline";
}

// Runs a test at one level and restores the detected one afterwards.
class LevelScope {
public:
    explicit LevelScope(pkLevel level) { pkSetLevel(level); }
    ~LevelScope() { pkSetLevel(pkDetectedLevel()); }
    LevelScope(const LevelScope&) = delete;
    LevelScope& operator=(const LevelScope&) = delete;
};
