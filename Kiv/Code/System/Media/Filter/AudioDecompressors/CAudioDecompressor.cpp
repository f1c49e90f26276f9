#include "Media/Filter/AudioDecompressors/CAudioDecompressor.h"

namespace Orvelle::Kiv {

int CAudioDecompressor::Begin() {
    const int result = CAudioFilter::Begin();
    if (result < 0) return result;
    decodedFrameCount = 0;
    decoderDelay = inputProperties != nullptr ? int64_t(inputProperties->GetDecodeDelay()) : 0;
    return result;
}

void CAudioDecompressor::Flush() {
    CAudioFilter::Flush();
    decodedFrameCount = 0;
}

int CAudioDecompressor::WriteSample(CAudioSample* sample) {
    if (sample == nullptr || sample->HasDataReference()) return CAudioFilter::WriteSample(sample);
    // An empty packet becomes silence at its time; the codec never sees it.
    CAudioSample* silent = nullptr;
    int result = GetSilentOutputSample(sample->GetDuration(), silent);
    if (result < 0) return result;
    if (silent == nullptr) return RESULT_UNEXPECTED;
    result = CopySampleMetadata(silent, sample);
    if (result >= 0) result = EnqueueOutputSample(silent);
    silent->Release();
    return result < 0 ? result : RESULT_OK;
}

int CAudioDecompressor::GetSilentOutputSample(int count, CAudioSample*& out) {
    out = nullptr;
    if (outputProperties == nullptr) return RESULT_UNEXPECTED;
    return GetSilentSampleFromPool(outputSamplePool, count, outputProperties->GetChannels(),
                                   outputProperties->GetFormat(), out);
}

int CAudioDecompressor::CoreWriteSample(CAudioSample* sample) {
    return CoreWriteThrough(
        sample, [this](CAudioSample* input, CAudioSample*& output) { return Decompress(input, output); });
}

int CAudioDecompressor::CoreReadSample(CAudioSample*& out) {
    for (;;) {
        int result = CAudioFilter::CoreReadSample(out);
        if (result < 0) return result;
        if (out == nullptr) return 1;
        const int duration = out->GetDuration();
        const bool drop = decodedFrameCount < decoderDelay && duration < 0;
        decodedFrameCount += duration;
        if (!drop) return RESULT_OK;
        out->Release();
        out = nullptr;
    }
}

void CAudioDecompressor::Drain() {
    DrainThrough(
        [this](CAudioSample*& output, int& pending) { return Decompress(nullptr, output, pending); });
}

int CAudioDecompressor::Decompress(CAudioSample* input, CAudioSample*& output, int& pending) {
    return DefaultStep(input, output, pending);
}

int CAudioDecompressor::Decompress(CAudioSample* input, CAudioSample*& output) {
    ReleaseReference(output);
    output = nullptr;
    int pending = 0;
    return Decompress(input, output, pending);
}

} // namespace Orvelle::Kiv
