#pragma once

#include "CGenericQueue.h"
#include "Media/Filter/CFilter.h"

namespace Orvelle::Kiv {

class CLinearDataReference;
class CMediaSample;

// The sample's linear ('ldr ') data reference with a reference for the caller, or null.
CLinearDataReference* LinearDataOf(CMediaSample* sample);
// A new buffer reference of length bytes; RESULT_OUT_OF_MEMORY when none can be made.
int NewBufferDataReference(int length, CLinearDataReference*& out);

// What the audio and video filter bases share: pools of empty samples for
// input and output, a queue of the metadata of the samples inside the codec,
// and the queue of finished samples that ReadSample hands out. Instantiated
// in the .cpp for the audio and the video side.
template <typename Context, typename Pool, typename MetadataQueue>
class CPooledFilter : public CFilter<Context, Context> {
public:
    using S = typename Context::SampleType;

    static constexpr int QueueCapacity = 64;

    CPooledFilter();
    ~CPooledFilter() override;

    // The output queue.
    int EnqueueOutputSample(S* sample);
    int GetPendingOutputSamples();
    int CoreReadSample(S*& out) override;
    void Flush() override;

    // Borrowed.
    Pool* GetOutputSamplePool() const { return outputSamplePool; }
    Pool* GetInputSamplePool() const { return inputSamplePool; }

protected:
    // Makes a linear reference of length bytes for a pooled sample; no
    // reference and a result of 0 when the side has no linear form for it.
    using LinearMaker = int (*)(const void* context, int length, CLinearDataReference*& out);

    // An empty sample from the pool; null when memory runs out.
    static S* TakeFromPool(Pool* pool);
    // A sample from the pool whose linear reference holds length bytes: its
    // own when that is long enough, else a new one from make (a buffer of its
    // own without a maker). RESULT_NOT_SUPPORTED when make gives none.
    static int GetLinearSample(Pool* pool, int length, LinearMaker make, const void* context, S*& out);
    // 128 when the input formats list the format, its categorical or its
    // canonical form; 0 otherwise.
    int EvaluateFormat(unsigned int format, unsigned int categorical, unsigned int canonical) const;
    // Copies the original, a copy of the metadata, the properties, time, hint and trim.
    static int CopyCommonMetadata(S* target, S* source);

    Pool* outputSamplePool;
    Pool* inputSamplePool;
    MetadataQueue* metadataQueue;
    CGenericQueue<S>* outputQueue;
};

} // namespace Orvelle::Kiv
