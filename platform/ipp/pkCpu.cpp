#include "ipp/pkCpu.h"

#include <atomic>

namespace {

pkLevel Detect() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? pkLevelAvx2 : pkLevelBaseline;
}

std::atomic<int>& Current() {
    static std::atomic<int> level{pkDetectedLevel()};
    return level;
}

} // namespace

pkLevel pkDetectedLevel() {
    static const pkLevel detected = Detect();
    return detected;
}

pkLevel pkCurrentLevel() {
    return static_cast<pkLevel>(Current().load(std::memory_order_relaxed));
}

pkLevel pkSetLevel(pkLevel level) {
    const pkLevel detected = pkDetectedLevel();
    const pkLevel chosen = level > detected ? detected : (level < pkLevelBaseline ? pkLevelBaseline : level);
    Current().store(chosen, std::memory_order_relaxed);
    return chosen;
}
