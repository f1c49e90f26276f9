#pragma once

#include "Media/Filter/CAudioFilter.h"
#include "Media/Filter/CCodecFilter.h"

namespace Orvelle::Kiv {

// Base of every audio encoder: the filter's sample interface over a compress
// step; empty input samples are encoded as silence.
class CAudioCompressor : public CCodecFilter<CAudioFilter> {
public:
    int WriteSample(CAudioSample* sample) override;
    int CoreWriteSample(CAudioSample* sample) override;
    void Drain() override;

    // The full step (see the video compressor base).
    virtual int Compress(CAudioSample* input, int track, CAudioSample*& output, int& variant, int& pending);
    // One input, at most one output: 0 with an output, 1 without, or negative.
    virtual int Compress(CAudioSample* input, CAudioSample*& output);

    // Silence of count frames in the input properties' channels and format.
    int GetSilentInputSample(int count, CAudioSample*& out);
};

} // namespace Orvelle::Kiv
