#include "roAudioFeedbackDetector.h"

#include <algorithm>
#include <cmath>

void roAudioFeedbackDetector::Reset() {
    if (m_table.empty()) {
        m_table.resize(static_cast<size_t>(kBlockFrames) * kBins);
        const double pi = std::acos(-1.0);
        for (int j = 0; j < kBlockFrames; ++j)
            for (int k = 0; k < kBins; ++k)
                m_table[static_cast<size_t>(j) * kBins + k] = static_cast<float>(
                    std::cos((2.0 * j + 1.0) * (kFirstBin + k) * pi / (2.0 * kBlockFrames)));
    }
    std::fill(std::begin(m_history), std::end(m_history), 0);
    m_sum = 0;
    m_position = 0;
}

bool roAudioFeedbackDetector::Detect(const float* samples, int frames) {
    if (m_table.empty()) Reset();
    const int verdict = detectInSample(samples, frames);
    m_sum += verdict - m_history[m_position];
    m_history[m_position] = verdict;
    m_position = (m_position + 1) % 8;
    return m_sum > 4;
}

int roAudioFeedbackDetector::detectInSample(const float* samples, int frames) {
    if (!samples || frames <= 0) return 0;
    if (m_table.empty()) Reset();
    // The table covers one block; longer blocks are judged on their first one.
    frames = std::min(frames, kBlockFrames);
    float peak = 0.0f;
    for (int i = 0; i < 2 * frames; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    if (!(peak > 1.1f)) return 0;

    double left[kBins] = {}, right[kBins] = {};
    for (int j = 0; j < frames; ++j) {
        const float* row = &m_table[static_cast<size_t>(j) * kBins];
        const double l = samples[2 * j], r = samples[2 * j + 1];
        for (int k = 0; k < kBins; ++k) {
            left[k] += l * row[k];
            right[k] += r * row[k];
        }
    }
    const double scale = std::sqrt(2.0 / frames);
    int strong = 0;
    for (int k = 1; k < kBins; ++k)
        if (left[k] * scale > 1.0 || right[k] * scale > 1.0) ++strong;
    return strong >= 2 ? 1 : 0;
}
