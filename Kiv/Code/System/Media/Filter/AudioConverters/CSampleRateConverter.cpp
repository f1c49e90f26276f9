#include "Media/Filter/AudioConverters/CSampleRateConverter.h"

#include "ComponentCatalogue.h"
#include "Media/CLockedDataReference.h"
#include "Media/Filter/AudioConverters/CIppsResamplingApi.h"
#include "Media/PropertyKeys.h"

#include <algorithm>

namespace Orvelle::Kiv {

namespace {

const bool registered =
    ComponentCatalogue::AddClass<CAudioConverter, CSampleRateConverter>(ComponentKind::AudioConverter);

bool Resamplable(unsigned format) {
    return format == FourCharCode("23lf") || format == FourCharCode("sowt");
}

} // namespace

CSampleRateConverter::CSampleRateConverter() = default;

CSampleRateConverter::~CSampleRateConverter() {
    ReleaseReference(resampler);
}

CValueList<unsigned int>* CSampleRateConverter::GetInputFormats() const {
    CValueList<unsigned int>* list = NewFilterObject<CValueList<unsigned int>>();
    if (list != nullptr &&
        (list->AddValue(FourCharCode("23lf")) < 0 || list->AddValue(FourCharCode("sowt")) < 0)) {
        list->Release();
        return nullptr;
    }
    return list;
}

CValueList<unsigned int>* CSampleRateConverter::GetOutputFormats() const {
    CValueList<unsigned int>* list = NewFilterObject<CValueList<unsigned int>>();
    const unsigned input = inputProperties != nullptr ? inputProperties->GetFormat() : 0;
    if (list != nullptr && Resamplable(input) && list->AddValue(input) < 0) {
        list->Release();
        return nullptr;
    }
    return list;
}

int CSampleRateConverter::CreateOutputProperties(unsigned int format, CAudioProperties*& out) const {
    int result = CAudioConverter::CreateOutputProperties(format, out);
    if (result < 0) return result;
    int32_t rate = out->GetSampleRate();
    result = GetProperty(CodeBookProperty::AudioConverter::SampleRate, rate);
    if (result < 0) return result;
    return out->SetSampleRate(rate);
}

int CSampleRateConverter::CoreBegin() {
    ReleaseReference(resampler);
    resampler = nullptr;
    if (inputProperties == nullptr || outputProperties == nullptr) return RESULT_FORMAT_ERROR;
    const int inputRate = inputProperties->GetSampleRate();
    const int outputRate = outputProperties->GetSampleRate();
    const int channels = outputProperties->GetChannels();
    const unsigned format = outputProperties->GetFormat();
    if (!Resamplable(format)) return RESULT_FORMAT_ERROR;
    // Rates and channel counts the buffers cannot be sized for.
    if (inputRate < 1 || outputRate < 1 || channels < 1 || channels > CIppsResamplingApi::MaximumChannels ||
        channels != inputProperties->GetChannels())
        return RESULT_FORMAT_ERROR;
    resampler = NewResamplingApi(format, channels);
    if (resampler == nullptr) return RESULT_OUT_OF_MEMORY;
    const int result = resampler->Init(inputRate, outputRate);
    if (result < 0) {
        ReleaseReference(resampler);
        resampler = nullptr;
        return result;
    }
    inputFramesConsumed = 0;
    outputFramesProduced = 0;
    return RESULT_OK;
}

int CSampleRateConverter::CoreEnd() {
    ReleaseReference(resampler);
    resampler = nullptr;
    return RESULT_OK;
}

void CSampleRateConverter::Flush() {
    CAudioConverter::Flush();
    if (resampler != nullptr) resampler->Flush();
}

int CSampleRateConverter::QueueResampled() {
    CAudioSample* out = nullptr;
    int result = resampler->GetAudioSample(outputSamplePool, out);
    if (result < 0) return result;
    if (out->GetDuration() > 0) {
        outputFramesProduced += out->GetDuration();
        result = EnqueueOutputSample(out);
    }
    out->Release();
    return result < 0 ? result : RESULT_OK;
}

int CSampleRateConverter::CoreWriteSample(CAudioSample* sample) {
    if (sample == nullptr) return RESULT_ARGUMENT_NULL;
    if (inputProperties == nullptr || outputProperties == nullptr) return RESULT_FORMAT_ERROR;
    const int inputRate = inputProperties->GetSampleRate();
    if (inputRate == outputProperties->GetSampleRate()) {
        const int result = EnqueueOutputSample(sample);
        return result < 0 ? result : RESULT_OK;
    }
    if (resampler == nullptr) return RESULT_FORMAT_ERROR;
    int front = 0, back = 0;
    sample->GetCompositionTrim(front, back);
    const int duration = sample->GetDuration();
    const int last = duration - back;
    if (front < 0 || front >= last) return RESULT_OK;
    CLockedDataReference* locked = sample->GetLockedDataReference();
    if (locked == nullptr) return RESULT_OUT_OF_MEMORY;
    const int64_t needed = int64_t(duration) * inputProperties->GetBytesPerFrame();
    const uint8_t* data = locked->GetData();
    int result = RESULT_OK;
    if (data == nullptr || locked->GetLength() < needed) result = RESULT_FORMAT_ERROR;
    for (int first = front; result >= 0 && first < last; first += inputRate) {
        const int count = std::min(inputRate, last - first);
        inputFramesConsumed += count;
        result = resampler->Convert(data, first, count);
        if (result >= 0) result = QueueResampled();
    }
    locked->Release();
    return result < 0 ? result : RESULT_OK;
}

void CSampleRateConverter::Drain() {
    if (resampler == nullptr || outputProperties == nullptr || inputProperties == nullptr) return;
    const int64_t inputRate = inputProperties->GetSampleRate();
    const int64_t outputRate = outputProperties->GetSampleRate();
    if (outputRate * inputFramesConsumed <= inputRate * outputFramesProduced) return;
    if (resampler->Flush() >= 0) QueueResampled();
}

} // namespace Orvelle::Kiv
