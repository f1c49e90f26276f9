#pragma once

#include <vector>

// Tells howling (the programme's output picked up by its own input) from
// loud programme: blocks beyond full scale whose energy in the 2,250 to
// 2,985 Hz band gathers in single strong bins, judged over the last 8 blocks.
class roAudioFeedbackDetector {
public:
    static constexpr int kBlockFrames = 1470;
    static constexpr int kFirstBin = 150;
    static constexpr int kBins = 50;

    // Builds the table on first use and empties the history.
    void Reset();
    // True once at least 5 of the last 8 blocks were judged as feedback.
    bool Detect(const float* samples, int frames);
    // 1 when this block of float stereo frames looks like feedback.
    int detectInSample(const float* samples, int frames);

private:
    std::vector<float> m_table; // frame-major: kBins entries per frame
    int m_history[8] = {};
    int m_sum = 0;
    int m_position = 0;
};
