#pragma once

#include "CGenericQueue.h"
#include "CPool.h"
#include "Media/Filter/CMediaSampleMetadata.h"
#include "Media/Filter/CPooledFilter.h"

namespace Orvelle::Kiv {

// Reusable empty audio samples; never blocks.
class CAudioSamplePool : public CPool<CAudioSample> {
public:
    CAudioSample* New() override { return NewFilterObject<CAudioSample>(nullptr); }
};

extern template class CPooledFilter<CAudioFilterContext, CAudioSamplePool,
                                    CGenericQueue<CAudioSampleMetadata>>;

// Base of every audio codec and audio converter.
class CAudioFilter
    : public CPooledFilter<CAudioFilterContext, CAudioSamplePool, CGenericQueue<CAudioSampleMetadata>> {
public:
    static int GetAudioSampleFromPool(CAudioSamplePool* pool, int packets, int frames, int length,
                                      CAudioSample*& out);
    static int GetAudioSampleFromPool(CAudioSamplePool* pool, int packets, int frames, int channels,
                                      unsigned int format, CAudioSample*& out);
    static int GetSilentSampleFromPool(CAudioSamplePool* pool, int count, int channels, unsigned int format,
                                       CAudioSample*& out);

    int Evaluate(const CAudioProperties* properties) const override;

    virtual int GetOutputSample(int packets, int frames, CAudioSample*& out);
    virtual int GetOutputSample(int packets, int frames, int length, CAudioSample*& out);
    virtual int EnqueueSampleMetadata(CAudioSample* sample);
    virtual int DequeueSampleMetadata(CAudioSample* sample);
    virtual int CopySampleMetadata(CAudioSample* target, CAudioSample* source);

    int GetPendingSampleMetadata() const { return metadataQueue->GetCount(); }
};

} // namespace Orvelle::Kiv
