#pragma once

#include <cstdint>

namespace Orvelle::Kiv {

// Finds the time that a medium's time stamps leave free between the samples
// it delivers: frames missing from a cut or a dropped signal, which the
// readers of transport and program streams keep as empty samples so that
// sound and picture keep their times. A step back, or one further than a gap
// can be, is a discontinuity: the samples then follow each other as they come.
class CMpeg2TimestampGaps {
public:
    // Starts over for a medium of the time scale and duration (0: unknown).
    void Begin(int64_t timeScale, int64_t declared);
    // The gap (in the time scale) due before a sample of the duration about
    // to be delivered, by its presentation stamp (below 0: none), decoding
    // stamp and composition offset (in the time scale); 0 for none.
    int64_t Before(long long pts, long long dts, int compositionOffset, int64_t duration);
    // Counts time delivered: samples and the gaps put before them.
    void Delivered(int64_t duration) { elapsed += duration; }

private:
    int64_t timeScale = 0;
    int64_t declared = 0;
    // The delivered samples' durations, gaps included.
    int64_t elapsed = 0;
    // Where a sample's time stamps last placed it (90 kHz, -1 before the
    // first), by its decoding stamp and by its presentation less its
    // composition offset; the time delivered since in the time scale; and
    // how much time (90 kHz) the stamps have left out so far.
    struct Clock {
        long long stamp = -1;
        int64_t since = 0;
        long long missing = 0;
    };
    Clock clocks[2];
    // The gaps found so far (90 kHz).
    long long inserted = 0;
};

} // namespace Orvelle::Kiv
