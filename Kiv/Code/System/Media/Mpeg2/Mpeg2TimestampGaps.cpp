#include "Media/Mpeg2/Mpeg2TimestampGaps.h"

#include "Media/Mpeg2/Mpeg2ElementaryStream.h"

#include <algorithm>

namespace Orvelle::Kiv {

void CMpeg2TimestampGaps::Begin(int64_t scale, int64_t duration) {
    *this = CMpeg2TimestampGaps();
    timeScale = scale;
    declared = duration;
}

int64_t CMpeg2TimestampGaps::Before(long long pts, long long dts, int compositionOffset, int64_t duration) {
    // A step longer than this is taken for a new time base (a splice, a
    // source switched upstream) that the stream failed to signal.
    constexpr long long kLongestGap = 10 * 90000;
    if (pts < 0 || timeScale <= 0) {
        for (Clock& clock : clocks)
            clock.since += duration;
        return 0;
    }
    // Two readings of when the sample is decoded: its decoding time stamp,
    // and its presentation time less the composition offset its picture's
    // coding gives. A multiplexer may send no decoding stamps or change its
    // reordering delay in a cut, and after a cut the pictures' numbering
    // may place them late until the next group of pictures; what both
    // readings say is missing is a gap.
    const long long stamps[2] = {dts & 0x1FFFFFFFFLL,
                                 (pts - compositionOffset * 90000LL / timeScale) & 0x1FFFFFFFFLL};
    const long long slack = duration * 90000 / timeScale;
    for (int i = 0; i < 2; ++i) {
        Clock& clock = clocks[i];
        if (clock.stamp >= 0) {
            const long long expected = (clock.stamp + clock.since * 90000 / timeScale) & 0x1FFFFFFFFLL;
            const long long step = CMpeg2MediaSample::SubtractTimestamp(stamps[i], expected);
            // A step back takes back at most a sample: stamps that run
            // behind the samples' durations do not hide a later gap.
            if (step > kLongestGap || step < -kLongestGap)
                clock.missing = inserted;
            else
                clock.missing = std::max(clock.missing + step, inserted - slack);
        }
        clock.stamp = stamps[i];
        clock.since = duration;
    }
    const long long due = std::min(clocks[0].missing, clocks[1].missing) - inserted;
    const int64_t ticks = due > 0 ? due * timeScale / 90000 : 0;
    // Less than half a sample is the rounding of the stamps.
    if (2 * ticks <= duration) return 0;
    if (declared > 0 && elapsed + ticks >= declared) {
        // Further than the medium lasts: a discontinuity after all.
        for (Clock& clock : clocks)
            clock.missing = inserted;
        return 0;
    }
    inserted += due;
    return ticks;
}

} // namespace Orvelle::Kiv
