#include "roFPSCalculator.h"

#include "zAutoCritical.h"
#include "zCritical.h"

#include <cstdint>

roFPSCalculator::roFPSCalculator() : m_lock(zCritical::Factory(1)) {}

roFPSCalculator::~roFPSCalculator() {
    delete m_lock;
}

void roFPSCalculator::AddTimeSample(long long time, long long first, long long second) {
    zAutoCritical hold(m_lock);
    if (m_next > kLastIndex) {
        m_next = 0;
        m_wrapped = true;
    }
    m_samples[m_next++] = {time, first, second};
}

int roFPSCalculator::CalculateFPSForAll(float scale, float* out) {
    if (out == nullptr) return -22;
    zAutoCritical hold(m_lock);
    if (!m_wrapped) return -2038;
    const Sample& newest = m_samples[m_next == 0 ? kLastIndex : m_next - 1];
    const Sample& oldest = m_samples[m_next > kLastIndex ? 0 : m_next];
    const auto counts = static_cast<int32_t>(static_cast<uint32_t>(newest.first + newest.second) -
                                             static_cast<uint32_t>(oldest.first + oldest.second));
    const long long span = newest.time - oldest.time;
    *out = span != 0 ? static_cast<float>(counts) / static_cast<float>(span) * scale : 0.0f;
    return 0;
}
