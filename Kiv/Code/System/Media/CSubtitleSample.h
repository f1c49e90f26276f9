#pragma once

#include "Media/CMediaSample.h"

namespace Orvelle::Kiv {

// A subtitle cue ('ssmp').
class CSubtitleSample : public CMediaSample {
public:
    explicit CSubtitleSample(const CSubtitleSample* source);
    explicit CSubtitleSample(int duration);

    void ReclaimCleanUp() override;
    int GetDuration() const override { return duration; }
    int SetDuration(int value) {
        duration = value;
        return 0;
    }

private:
    int duration = 0;
};

} // namespace Orvelle::Kiv
