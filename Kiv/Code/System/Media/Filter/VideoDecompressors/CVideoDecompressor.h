#pragma once

#include "Media/Filter/CCodecFilter.h"
#include "Media/Filter/CVideoFilter.h"

namespace Orvelle::Kiv {

// Base of every video decoder: the filter's sample interface over a
// decompress step, black frames for empty input samples, each frame's timing
// and metadata restored after decoding and field pictures joined to frames.
class CVideoDecompressor : public CCodecFilter<CVideoFilter> {
public:
    bool ChangesTemporalOrder() const override { return true; }
    int WriteSample(CVideoSample* sample) override;
    int CoreWriteSample(CVideoSample* sample) override;
    void Drain() override;
    using CVideoFilter::GetOutputSample;
    int GetOutputSample(CVideoSample*& out) override;
    int DequeueAndMergeSampleMetadata(CVideoSample* sample, int id) override;
    int CopySampleMetadata(CVideoSample* target, CVideoSample* source) override;

    // The full step (see the compressor base).
    virtual int Decompress(CVideoSample* input, CVideoSample*& output, int& pending);
    // One input, at most one output: 0 with an output, 1 without, or negative.
    virtual int Decompress(CVideoSample* input, CVideoSample*& output);

    // Whether pictures of input already taken are still being made (by a
    // decoder working on threads of its own): a caller waiting for one then
    // waits on, rather than taking the decoder for stuck.
    virtual bool IsBusy() const { return false; }
    // Waits up to milliseconds for such a decoder to finish a frame since the
    // last wait returned (at once when one did meanwhile); without threads of
    // its own, just the time.
    virtual void WaitForOutput(int milliseconds);

    // A black frame for the output properties; RESULT_UNEXPECTED when none is made.
    int GetBlackOutputSample(CVideoSample*& out);
};

} // namespace Orvelle::Kiv
