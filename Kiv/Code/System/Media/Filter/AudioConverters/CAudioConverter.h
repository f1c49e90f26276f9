#pragma once

#include "Media/Filter/CAudioFilter.h"
#include "Media/Filter/CCodecFilter.h"

namespace Orvelle::Kiv {

// Base of the audio converters: the filter's sample interface over a convert
// step; empty samples pass through unchanged.
class CAudioConverter : public CCodecFilter<CAudioFilter> {
public:
    int WriteSample(CAudioSample* sample) override;
    int CoreWriteSample(CAudioSample* sample) override;
    void Drain() override;

    // The full step (see the video compressor base); track names the input track.
    virtual int Convert(CAudioSample* input, int track, CAudioSample*& output, int& variant, int& pending);
    // One input, at most one output: 0 with an output, 1 without, or negative.
    virtual int Convert(CAudioSample* input, CAudioSample*& output);
};

} // namespace Orvelle::Kiv
