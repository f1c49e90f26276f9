#pragma once

#include "Media/Filter/CCodecFilter.h"
#include "Media/Filter/CVideoFilter.h"

namespace Orvelle::Kiv {

// Base of every video encoder: the filter's sample interface over a compress
// step, black frames for empty input samples; encoders reorder frames.
class CVideoCompressor : public CCodecFilter<CVideoFilter> {
public:
    bool ChangesTemporalOrder() const override { return true; }
    int WriteSample(CVideoSample* sample) override;
    int CoreWriteSample(CVideoSample* sample) override;
    void Drain() override;
    int DequeueAndMergeSampleMetadata(CVideoSample* sample, int id) override;

    // The full step: input null at the end of input; pending negative on entry
    // reads without writing; result 0 with an output, 1 without, or negative.
    virtual int Compress(CVideoSample* input, int track, CVideoSample*& output, int& variant, int& pending);
    // One input, at most one output; never 1 (a missing output is a null output).
    virtual int Compress(CVideoSample* input, CVideoSample*& output);
};

} // namespace Orvelle::Kiv
