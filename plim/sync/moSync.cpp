#include "moSync.h"

#include "zObserverHandler.h"
#include "zRecord.h"

#include <cmath>

const double moSyncDTMF::kFreqDTMF[kFrequencies] = {697, 770, 852, 941, 1209, 1336, 1477, 1633};
const char moSyncDTMF::kAsciiDTMF[17] = "123A456B789C*0#D";

void moSyncDTMF::changeSampleRate(int sampleRate) {
    m_sampleRate = sampleRate;
    m_blockLength = sampleRate / 8000 * 92;
    m_counter = 0;
    for (int k = 0; k < kFrequencies; ++k) {
        m_s1[k] = m_s2[k] = m_power[k] = 0;
        m_coefficient[k] = 2.0 * std::cos(2.0 * M_PI * kFreqDTMF[k] / sampleRate);
    }
}

char moSyncDTMF::processSample(int16_t sample) {
    // The signed value: a sound's level, not its sign, decides what is heard.
    const double x = sample;
    for (int k = 0; k < kFrequencies; ++k) {
        const double s = m_coefficient[k] * m_s1[k] - m_s2[k] + x;
        m_s2[k] = m_s1[k];
        m_s1[k] = s;
    }
    if (++m_counter < m_blockLength) return 0;
    for (int k = 0; k < kFrequencies; ++k) {
        m_power[k] = m_s1[k] * m_s1[k] + m_s2[k] * m_s2[k] - m_coefficient[k] * m_s1[k] * m_s2[k];
        m_s1[k] = m_s2[k] = 0;
    }
    m_counter = 0;
    return detectDTMF();
}

char moSyncDTMF::detectDTMF() const {
    int row = 0, column = 4;
    for (int k = 1; k < 4; ++k)
        if (m_power[k] > m_power[row]) row = k;
    for (int k = 5; k < 8; ++k)
        if (m_power[k] > m_power[column]) column = k;
    const double rowPower = m_power[row], columnPower = m_power[column];
    if (rowPower < 400000 || columnPower < 400000) return 0;
    if (columnPower > 2.5 * rowPower || rowPower > 6.3 * columnPower) return 0;
    const double larger = std::max(rowPower, columnPower);
    const double threshold = larger * (larger > 1.0e9 ? 0.158 : 0.01);
    int above = 0;
    for (int k = 0; k < kFrequencies; ++k)
        if (m_power[k] > threshold) ++above;
    if (above > 2) return 0;
    return kAsciiDTMF[row * 4 + (column - 4)];
}

double moSyncDTMF::AudioStereoPCM16(double blockTime, int sampleRate, const int16_t* samples, int frames) {
    if (sampleRate < 8000 || !samples || frames <= 0) return 0;
    if (sampleRate != m_sampleRate) changeSampleRate(sampleRate);
    for (int i = 0; i < frames; ++i)
        if (processSample(samples[2 * i]) != 0) return blockTime + i * 1000.0 / sampleRate;
    return 0;
}

bool moSyncVideo::FrameSyncOn(double, int width, int height, uint32_t pixelFormat, int rowBytes,
                              const uint8_t* pixels, uint32_t) {
    if (pixelFormat != z4CC("2vuy") || !pixels) return false;
    const int cx = width / 2, cy = height / 2;
    // The patch and the macropixels it reads must lie in the frame.
    if (cx - 4 < 0 || cy - 4 < 0 || cx + 4 >= width || cy + 4 >= height || ((cx + 4) / 2) * 4 + 4 > rowBytes)
        return false;
    long long sumR = 0, sumG = 0, sumB = 0;
    for (int y = cy - 4; y <= cy + 4; ++y) {
        const uint8_t* row = pixels + static_cast<long long>(y) * rowBytes;
        for (int x = cx - 4; x <= cx + 4; ++x) {
            const uint8_t* macro = row + (x / 2) * 4;
            const int u = macro[0], v = macro[2];
            const int luma = (x & 1) ? macro[3] : macro[1];
            const double yy = (luma - 16) * 1.1643;
            sumR += static_cast<int>(yy + 1.5958 * (v - 128));
            sumG += static_cast<int>(yy - 0.39173 * (u - 128) - 0.8129 * (v - 128));
            sumB += static_cast<int>(yy + 2.017 * (u - 128));
        }
    }
    const long long r = sumR / 81, g = sumG / 81, b = sumB / 81;
    return g - r >= 64 && b <= 128;
}

moSync::moSync(int observerID) : m_observerID(observerID) {}

void moSync::AudioStereoPCM16(double blockTime, int sampleRate, const int16_t* samples, int frames) {
    const double tone = m_dtmf.AudioStereoPCM16(blockTime, sampleRate, samples, frames);
    if (tone == 0) {
        if (m_quietSince == 0) m_quietSince = blockTime;
    } else if (m_quietSince != 0 && tone - m_quietSince > 400) {
        m_toneOnset = tone;
        m_quietSince = 0;
    }
}

void moSync::VideoFrame(double frameTime, int width, int height, uint32_t pixelFormat, int rowBytes,
                        const uint8_t* pixels, uint32_t unused) {
    const bool flash = m_video.FrameSyncOn(frameTime, width, height, pixelFormat, rowBytes, pixels, unused);
    if (flash && !m_flashing) m_flashOnset = frameTime;
    m_flashing = flash;
    if (m_flashOnset != m_lastReported && std::fabs(m_flashOnset - m_toneOnset) < 500) {
        m_lastReported = m_flashOnset;
        if (m_observerID != 0) {
            zRecord* report = new zRecord;
            report->SetInt32(zRecord::kWhatID, static_cast<int>(z4CC("sync")));
            report->SetDouble("diff_ms", m_flashOnset - m_toneOnset);
            zObserverHandler::PostNotification(m_observerID, report, 0);
        }
    }
}
