#include "Media/Filter/AudioCompressors/CAudioCompressor.h"

namespace Orvelle::Kiv {

int CAudioCompressor::WriteSample(CAudioSample* sample) {
    if (sample == nullptr || sample->HasDataReference()) return CAudioFilter::WriteSample(sample);
    CAudioSample* silent = nullptr;
    int result = GetSilentInputSample(sample->GetDuration(), silent);
    if (result < 0) return result;
    if (silent == nullptr || !silent->HasDataReference()) {
        ReleaseReference(silent);
        return RESULT_UNEXPECTED;
    }
    result = WriteSample(silent);
    silent->Release();
    return result < 0 ? result : RESULT_OK;
}

int CAudioCompressor::GetSilentInputSample(int count, CAudioSample*& out) {
    out = nullptr;
    if (inputProperties == nullptr) return RESULT_UNEXPECTED;
    return GetSilentSampleFromPool(inputSamplePool, count, inputProperties->GetChannels(),
                                   inputProperties->GetFormat(), out);
}

int CAudioCompressor::CoreWriteSample(CAudioSample* sample) {
    return CoreWriteThrough(
        sample, [this](CAudioSample* input, CAudioSample*& output) { return Compress(input, output); });
}

void CAudioCompressor::Drain() {
    DrainThrough([this](CAudioSample*& output, int& pending) {
        int variant = 0;
        return Compress(nullptr, 0, output, variant, pending);
    });
}

int CAudioCompressor::Compress(CAudioSample* input, int, CAudioSample*& output, int&, int& pending) {
    return DefaultStep(input, output, pending);
}

int CAudioCompressor::Compress(CAudioSample* input, CAudioSample*& output) {
    ReleaseReference(output);
    output = nullptr;
    int variant = 0;
    int pending = 0;
    return Compress(input, 0, output, variant, pending);
}

} // namespace Orvelle::Kiv
