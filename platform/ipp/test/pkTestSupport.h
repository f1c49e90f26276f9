#pragma once

// Shared by the kernel tests: guarded buffers and the instruction-set levels to run at.

#include "ipp/pkCpu.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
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
