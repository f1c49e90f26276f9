#pragma once

#include "Media/Filter/VideoCompressors/CCompressorVariant.h"
#include "Media/Filter/VideoCompressors/CVideoCompressor.h"

namespace Orvelle::Kiv {

// An encoder that makes several encodings (variants) of one input.
class CVideoFanOutCompressor : public CVideoCompressor {
public:
    // The number of variants added so far.
    virtual int GetVariantCount() = 0;
    // A new variant configured from the output properties, counted, in variant.
    virtual int AddVariant(CCompressorVariant*& variant) const = 0;
    // RESULT_INDEX_OUT_OF_RANGE outside 0 ... count - 1.
    virtual int GetVariantSample(int index, CVideoSample*& sample) = 0;
    // 0 for an index out of range.
    virtual int GetVariantSampleCount(int index) = 0;
};

} // namespace Orvelle::Kiv
