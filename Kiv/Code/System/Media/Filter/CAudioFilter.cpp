#include "Media/Filter/CAudioFilter.h"

#include "Media/Audio/AudioFormat.h"
#include "Media/CLinearDataReference.h"
#include "Media/CMetadata.h"
#include "ipp/ipFill.h"

namespace Orvelle::Kiv {

namespace {

// A byte count that must fit an int; -1 when it does not.
int CheckedLength(int64_t value) {
    return value < 0 || value > 0x7FFFFFFF ? -1 : static_cast<int>(value);
}

} // namespace

int CAudioFilter::GetAudioSampleFromPool(CAudioSamplePool* pool, int packets, int frames, int length,
                                         CAudioSample*& out) {
    out = nullptr;
    CAudioSample* sample = nullptr;
    const int result = GetLinearSample(pool, length, nullptr, nullptr, sample);
    if (result < 0) return result;
    sample->SetPackets(packets);
    sample->SetFrames(frames);
    sample->SetHint(0);
    sample->SetTrim(0);
    sample->SetMetadata(nullptr);
    out = sample;
    return RESULT_OK;
}

int CAudioFilter::GetAudioSampleFromPool(CAudioSamplePool* pool, int packets, int frames, int channels,
                                         unsigned int format, CAudioSample*& out) {
    out = nullptr;
    const int length =
        CheckedLength(int64_t(packets) * frames * channels * CAudioProperties::GetBytesPerSample(format));
    if (length < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return GetAudioSampleFromPool(pool, packets, frames, length, out);
}

int CAudioFilter::GetSilentSampleFromPool(CAudioSamplePool* pool, int count, int channels,
                                          unsigned int format, CAudioSample*& out) {
    out = nullptr;
    const int length = CheckedLength(int64_t(count) * channels * CAudioProperties::GetBytesPerSample(format));
    if (length < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    CAudioSample* sample = nullptr;
    int result = GetAudioSampleFromPool(pool, count, 1, length, sample);
    if (result < 0) return result;
    if (sample == nullptr) return RESULT_UNEXPECTED;
    CLinearDataReference* linear = LinearDataOf(sample);
    if (linear == nullptr) {
        sample->Release();
        return RESULT_UNEXPECTED;
    }
    result = linear->SetLength(length);
    if (result >= 0) {
        linear->Lock();
        ipp::ipSet_8u(0, linear->GetData(), length);
        linear->Unlock();
    }
    linear->Release();
    if (result < 0) {
        sample->Release();
        return result;
    }
    out = sample;
    return RESULT_OK;
}

int CAudioFilter::Evaluate(const CAudioProperties* properties) const {
    if (properties == nullptr) return 0;
    const unsigned int format = properties->GetFormat();
    return EvaluateFormat(format, AudioFormat::GetCategoricalFormat(format),
                          AudioFormat::GetCanonicalFormat(format));
}

int CAudioFilter::GetOutputSample(int packets, int frames, CAudioSample*& out) {
    out = nullptr;
    if (outputProperties == nullptr) return RESULT_FILTER_NO_OUTPUT_FORMAT;
    const int length = CheckedLength(int64_t(frames) * packets * outputProperties->GetChannels() *
                                     CAudioProperties::GetBytesPerSample(outputProperties->GetFormat()));
    if (length < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return GetAudioSampleFromPool(outputSamplePool, packets, frames, length, out);
}

int CAudioFilter::GetOutputSample(int packets, int frames, int length, CAudioSample*& out) {
    return GetAudioSampleFromPool(outputSamplePool, packets, frames, length, out);
}

int CAudioFilter::EnqueueSampleMetadata(CAudioSample* sample) {
    if (sample == nullptr) return RESULT_NULL_POINTER;
    CAudioSampleMetadata* record = NewFilterObject<CAudioSampleMetadata>(sample);
    if (record == nullptr) return RESULT_OUT_OF_MEMORY;
    const int result = metadataQueue->Enqueue(record);
    record->Release();
    return result;
}

int CAudioFilter::DequeueSampleMetadata(CAudioSample* sample) {
    if (sample == nullptr) return RESULT_NULL_POINTER;
    if (metadataQueue->GetCount() == 0) return 1;
    CAudioSampleMetadata* oldest = metadataQueue->Dequeue();
    if (oldest == nullptr) return RESULT_UNEXPECTED;
    CMetadata* kept = oldest->GetMetadata();
    bool copied = false;
    while (CAudioSampleMetadata* record = metadataQueue->Dequeue()) {
        CMetadata* collection = record->GetMetadata();
        if (kept == nullptr) {
            kept = collection;
        } else {
            if (collection != nullptr) {
                // The kept collection still belongs to an input sample: merge into a copy.
                if (!copied) {
                    CMetadata* copy = NewFilterObject<CMetadata>(kept);
                    if (copy != nullptr) {
                        kept->Release();
                        kept = copy;
                        copied = true;
                    }
                }
                if (copied) kept->Merge(collection);
            }
            ReleaseReference(collection);
        }
        record->Release();
    }
    int result = sample->SetTrim(oldest->GetTrim());
    if (result >= 0) result = sample->SetTime(oldest->GetTime());
    if (result >= 0) result = sample->SetHint(oldest->GetHint());
    if (result >= 0) result = sample->SetMetadata(kept);
    ReleaseReference(kept);
    oldest->Release();
    return result < 0 ? result : RESULT_OK;
}

int CAudioFilter::CopySampleMetadata(CAudioSample* target, CAudioSample* source) {
    return CopyCommonMetadata(target, source);
}

} // namespace Orvelle::Kiv
