#pragma once

#include "Media/Filter/CCodecFilter.h"
#include "Media/Filter/CVideoFilter.h"

namespace Orvelle::Kiv {

// Base of the video converters: the filter's sample interface over a convert
// step; empty samples pass through unchanged.
class CVideoConverter : public CCodecFilter<CVideoFilter> {
public:
    int WriteSample(CVideoSample* sample) override;
    int CoreWriteSample(CVideoSample* sample) override;
    void Drain() override;

    // The full step (see the compressor base); track names the input track.
    virtual int Convert(CVideoSample* input, int track, CVideoSample*& output, int& variant, int& pending);
    // One input, at most one output: 0 with an output, 1 without, or negative.
    virtual int Convert(CVideoSample* input, CVideoSample*& output);
};

} // namespace Orvelle::Kiv
