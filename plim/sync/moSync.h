// Audio/video sync measurement from a test signal: a DTMF tone burst and a
// green flash emitted together.
#pragma once

#include "zRefCount.h"

#include <cstdint>

// Finds DTMF keys in blocks of sound with a Goertzel filter per key frequency.
class moSyncDTMF {
public:
    static constexpr int kFrequencies = 8;
    static const double kFreqDTMF[kFrequencies];
    static const char kAsciiDTMF[17];

    // Feeds the left channel of every frame. The time (ms) of the frame that
    // completed the first block holding a key, or 0 when none did.
    double AudioStereoPCM16(double blockTime, int sampleRate, const int16_t* samples, int frames);
    // Block length (rate / 8000) x 92 samples; the filters start afresh.
    void changeSampleRate(int sampleRate);
    // One sample into every filter; the key found when it ends a block, else 0.
    char processSample(int16_t sample);
    // The key the last block's powers show, or 0.
    char detectDTMF() const;

    int BlockLength() const { return m_blockLength; }
    double Power(int index) const { return m_power[index]; }

private:
    int m_sampleRate = -1;
    int m_blockLength = 0;
    int m_counter = 0;
    double m_s1[kFrequencies] = {};
    double m_s2[kFrequencies] = {};
    double m_power[kFrequencies] = {};
    double m_coefficient[kFrequencies] = {};
};

// Looks for the flash: a strongly green patch at the centre of a frame.
class moSyncVideo {
public:
    // '2vuy' frames only; others never show the flash. The 9 x 9 patch must
    // lie inside the frame and its rows inside rowBytes.
    static bool FrameSyncOn(double time, int width, int height, uint32_t pixelFormat, int rowBytes,
                            const uint8_t* pixels, uint32_t unused);
};

// Pairs each flash with the tone onset before or after it (within half a
// second) and posts the difference to an observer: a 'sync' record with the
// double "diff_ms" = flash onset - tone onset (positive: the video lags).
class moSync : public zRefCount {
public:
    // Observer 0: measurements are kept but nobody is told.
    explicit moSync(int observerID);

    void AudioStereoPCM16(double blockTime, int sampleRate, const int16_t* samples, int frames);
    void VideoFrame(double frameTime, int width, int height, uint32_t pixelFormat, int rowBytes,
                    const uint8_t* pixels, uint32_t unused);

    double ToneOnset() const { return m_toneOnset; }
    double FlashOnset() const { return m_flashOnset; }
    double LastReported() const { return m_lastReported; }

private:
    moSyncDTMF m_dtmf;
    moSyncVideo m_video;
    int m_observerID;
    double m_toneOnset = 0;
    double m_quietSince = 0;
    double m_flashOnset = 0;
    double m_lastReported = 0;
    bool m_flashing = false;
};
