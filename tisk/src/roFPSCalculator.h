#pragma once

class zCritical;

// Frame-rate meter over the last 31 samples of (time, first count, second count).
class roFPSCalculator {
public:
    roFPSCalculator();
    ~roFPSCalculator();
    roFPSCalculator(const roFPSCalculator&) = delete;
    roFPSCalculator& operator=(const roFPSCalculator&) = delete;

    void AddTimeSample(long long time, long long first, long long second);
    // (counts of the newest - counts of the oldest) / (time apart) x scale: 0, -22
    // without out, -2038 until the ring has been filled once.
    int CalculateFPSForAll(float scale, float* out);

private:
    struct Sample {
        long long time = 0, first = 0, second = 0;
    };
    static constexpr int kLastIndex = 30;
    Sample m_samples[kLastIndex + 1];
    int m_next = 0;
    bool m_wrapped = false;
    zCritical* m_lock;
};
