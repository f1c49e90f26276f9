#pragma once

#include "Media/Filter/CAudioFilter.h"
#include "Media/Filter/CCodecFilter.h"

#include <cstdint>

namespace Orvelle::Kiv {

// Base of every audio decoder: the filter's sample interface over a
// decompress step, silence for empty input samples, and the count of decoded
// frames against the decoder delay.
class CAudioDecompressor : public CCodecFilter<CAudioFilter> {
public:
    int Begin() override;
    int WriteSample(CAudioSample* sample) override;
    void Flush() override;
    int CoreWriteSample(CAudioSample* sample) override;
    int CoreReadSample(CAudioSample*& out) override;
    void Drain() override;

    // The full step (see the video compressor base).
    virtual int Decompress(CAudioSample* input, CAudioSample*& output, int& pending);
    // One input, at most one output: 0 with an output, 1 without, or negative.
    virtual int Decompress(CAudioSample* input, CAudioSample*& output);

    // Silence of count frames in the output properties' channels and format.
    int GetSilentOutputSample(int count, CAudioSample*& out);

    int64_t GetDecodedFrameCount() const { return decodedFrameCount; }
    int64_t GetDecoderDelay() const { return decoderDelay; }

protected:
    int64_t decodedFrameCount = 0;
    int64_t decoderDelay = 0;
};

} // namespace Orvelle::Kiv
