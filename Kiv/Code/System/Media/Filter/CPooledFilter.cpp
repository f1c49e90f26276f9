#include "Media/Filter/CPooledFilter.h"

#include "CByteArray.h"
#include "Media/CBufferDataReference.h"
#include "Media/CLinearDataReference.h"
#include "Media/CMetadata.h"
#include "Media/Filter/CAudioFilter.h"
#include "Media/Filter/CVideoFilter.h"

namespace Orvelle::Kiv {

CLinearDataReference* LinearDataOf(CMediaSample* sample) {
    CMediaSampleDataReference* reference = sample->GetDataReference();
    if (reference == nullptr) return nullptr;
    CLinearDataReference* linear =
        reference->IsType(FourCharCode("ldr ")) ? dynamic_cast<CLinearDataReference*>(reference) : nullptr;
    if (linear == nullptr) reference->Release();
    return linear;
}

int NewBufferDataReference(int length, CLinearDataReference*& out) {
    out = nullptr;
    CByteArray* array = NewFilterObject<CByteArray>(length);
    if (array == nullptr) return RESULT_OUT_OF_MEMORY;
    out = NewFilterObject<CBufferDataReference>(array);
    array->Release();
    return out != nullptr ? RESULT_OK : RESULT_OUT_OF_MEMORY;
}

template <typename Context, typename Pool, typename MetadataQueue>
CPooledFilter<Context, Pool, MetadataQueue>::CPooledFilter()
    : outputSamplePool(new Pool()), inputSamplePool(new Pool()),
      metadataQueue(new MetadataQueue(QueueCapacity)), outputQueue(new CGenericQueue<S>(QueueCapacity)) {}

template <typename Context, typename Pool, typename MetadataQueue>
CPooledFilter<Context, Pool, MetadataQueue>::~CPooledFilter() {
    ReleaseReference(outputSamplePool);
    ReleaseReference(inputSamplePool);
    ReleaseReference(metadataQueue);
    ReleaseReference(outputQueue);
}

template <typename Context, typename Pool, typename MetadataQueue>
int CPooledFilter<Context, Pool, MetadataQueue>::EnqueueOutputSample(S* sample) {
    if (sample == nullptr) return RESULT_NULL_POINTER;
    CObject::CAutoLock lock(outputQueue);
    return outputQueue->Enqueue(sample);
}

template <typename Context, typename Pool, typename MetadataQueue>
int CPooledFilter<Context, Pool, MetadataQueue>::GetPendingOutputSamples() {
    CObject::CAutoLock lock(outputQueue);
    return outputQueue->GetCount();
}

template <typename Context, typename Pool, typename MetadataQueue>
int CPooledFilter<Context, Pool, MetadataQueue>::CoreReadSample(S*& out) {
    ReleaseReference(out);
    out = nullptr;
    CObject::CAutoLock lock(outputQueue);
    out = outputQueue->Dequeue();
    return out != nullptr ? RESULT_OK : 1;
}

template <typename Context, typename Pool, typename MetadataQueue>
void CPooledFilter<Context, Pool, MetadataQueue>::Flush() {
    CFilter<Context, Context>::Flush();
    outputQueue->Clear();
    metadataQueue->Clear();
}

template <typename Context, typename Pool, typename MetadataQueue>
typename CPooledFilter<Context, Pool, MetadataQueue>::S*
CPooledFilter<Context, Pool, MetadataQueue>::TakeFromPool(Pool* pool) {
    try {
        return pool->Get();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

template <typename Context, typename Pool, typename MetadataQueue>
int CPooledFilter<Context, Pool, MetadataQueue>::GetLinearSample(Pool* pool, int length, LinearMaker make,
                                                                 const void* context, S*& out) {
    out = nullptr;
    if (pool == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    S* sample = TakeFromPool(pool);
    if (sample == nullptr) return RESULT_OUT_OF_MEMORY;
    int result = RESULT_OK;
    CLinearDataReference* linear = LinearDataOf(sample);
    if (linear == nullptr || linear->GetAvailableLength() < length) {
        ReleaseReference(linear);
        linear = nullptr;
        result = make != nullptr ? make(context, length, linear) : NewBufferDataReference(length, linear);
        // A side with no linear form for the sample refuses rather than hand out none.
        if (result >= 0 && linear == nullptr) result = RESULT_NOT_SUPPORTED;
        if (result >= 0) result = sample->SetDataReference(linear);
    }
    if (result >= 0) result = linear->SetLength(length);
    ReleaseReference(linear);
    if (result < 0) {
        sample->Release();
        return result;
    }
    out = sample;
    return RESULT_OK;
}

template <typename Context, typename Pool, typename MetadataQueue>
int CPooledFilter<Context, Pool, MetadataQueue>::EvaluateFormat(unsigned int format, unsigned int categorical,
                                                                unsigned int canonical) const {
    CValueList<unsigned int>* formats = this->GetInputFormats();
    if (formats == nullptr) return 0;
    const bool held = formats->ContainsValue(format) || formats->ContainsValue(categorical) ||
                      formats->ContainsValue(canonical);
    formats->Release();
    return held ? 128 : 0;
}

template <typename Context, typename Pool, typename MetadataQueue>
int CPooledFilter<Context, Pool, MetadataQueue>::CopyCommonMetadata(S* target, S* source) {
    if (target == nullptr || source == nullptr) return RESULT_ARGUMENT_NULL;
    CMediaSample* original = source->GetOriginal();
    int result = target->SetOriginal(original);
    ReleaseReference(original);
    if (result < 0) return result;
    CMetadata* metadata = source->GetMetadata();
    CMetadata* copy = nullptr;
    if (metadata != nullptr) {
        copy = NewFilterObject<CMetadata>(metadata);
        metadata->Release();
        if (copy == nullptr) return RESULT_OUT_OF_MEMORY;
    }
    result = target->SetMetadata(copy);
    ReleaseReference(copy);
    if (result < 0) return result;
    if ((result = target->SetProperties(source)) < 0) return result;
    if ((result = target->SetTime(source->GetTime())) < 0) return result;
    if ((result = target->SetHint(source->GetHint())) < 0) return result;
    target->SetTrim(source->GetTrim());
    return RESULT_OK;
}

template class CPooledFilter<CAudioFilterContext, CAudioSamplePool, CGenericQueue<CAudioSampleMetadata>>;
template class CPooledFilter<CVideoFilterContext, CVideoSamplePool, CVideoSampleMetadataQueue>;

} // namespace Orvelle::Kiv
