#pragma once

#include "Media/Filter/CVideoFilter.h"

namespace Orvelle::Kiv {

// One encoding made by a fan-out encoder, seen as a filter of its own.
class CCompressorVariant : public CVideoFilter {
public:
    // The next encoded sample, waiting until one is there.
    virtual int GetSample(CVideoSample*& sample) = 0;
    // How many encoded samples are waiting.
    virtual int GetSampleCount() = 0;
};

} // namespace Orvelle::Kiv
