#pragma once

#include "CGenericQueue.h"
#include "CPool.h"
#include "Media/Filter/CFilter.h"
#include "Media/Filter/CMediaSampleMetadata.h"

namespace Orvelle::Kiv {

// Reusable empty audio samples; never blocks.
class CAudioSamplePool : public CPool<CAudioSample> {
public:
    CAudioSample* New() override { return NewFilterObject<CAudioSample>(nullptr); }
};

// Base of every audio codec and audio converter.
class CAudioFilter : public CAudioFilterInstance {
public:
    static constexpr int QueueCapacity = 64;

    CAudioFilter();
    ~CAudioFilter() override;

    static int GetAudioSampleFromPool(CAudioSamplePool* pool, int packets, int frames, int length,
                                      CAudioSample*& out);
    static int GetAudioSampleFromPool(CAudioSamplePool* pool, int packets, int frames, int channels,
                                      unsigned int format, CAudioSample*& out);
    static int GetSilentSampleFromPool(CAudioSamplePool* pool, int count, int channels, unsigned int format,
                                       CAudioSample*& out);

    int EnqueueOutputSample(CAudioSample* sample);
    int GetPendingOutputSamples();
    int CoreReadSample(CAudioSample*& out) override;
    void Flush() override;
    int Evaluate(const CAudioProperties* properties) const override;

    virtual int GetOutputSample(int packets, int frames, CAudioSample*& out);
    virtual int GetOutputSample(int packets, int frames, int length, CAudioSample*& out);
    virtual int EnqueueSampleMetadata(CAudioSample* sample);
    virtual int DequeueSampleMetadata(CAudioSample* sample);
    virtual int CopySampleMetadata(CAudioSample* target, CAudioSample* source);

    // Borrowed.
    CAudioSamplePool* GetOutputSamplePool() const { return outputSamplePool; }
    CAudioSamplePool* GetInputSamplePool() const { return inputSamplePool; }
    int GetPendingSampleMetadata() const { return metadataQueue->GetCount(); }

protected:
    CAudioSamplePool* outputSamplePool;
    CAudioSamplePool* inputSamplePool;
    CGenericQueue<CAudioSampleMetadata>* metadataQueue;
    CGenericQueue<CAudioSample>* outputQueue;
};

} // namespace Orvelle::Kiv
