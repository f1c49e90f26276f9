#include "Media/Filter/VideoCompressors/CVideoCompressor.h"

namespace Orvelle::Kiv {

int CVideoCompressor::WriteSample(CVideoSample* sample) {
    if (sample == nullptr || sample->HasDataReference()) return CVideoFilter::WriteSample(sample);
    // An empty frame is encoded as black in its place: its times, frame
    // number and metadata stay, only the pixels are black.
    CVideoSample* black = nullptr;
    int result = GetBlackSampleFromPool(inputSamplePool, inputProperties, black);
    if (result < 0) return result;
    if (black == nullptr || !black->HasDataReference()) {
        ReleaseReference(black);
        return RESULT_UNEXPECTED;
    }
    result = CVideoFilter::CopySampleMetadata(black, sample);
    if (result < 0) {
        black->Release();
        return result;
    }
    result = WriteSample(black);
    black->Release();
    return result < 0 ? result : RESULT_OK;
}

int CVideoCompressor::CoreWriteSample(CVideoSample* sample) {
    return CoreWriteThrough(
        sample, [this](CVideoSample* input, CVideoSample*& output) { return Compress(input, output); });
}

void CVideoCompressor::Drain() {
    DrainThrough([this](CVideoSample*& output, int& pending) {
        int variant = 0;
        return Compress(nullptr, 0, output, variant, pending);
    });
}

int CVideoCompressor::DequeueAndMergeSampleMetadata(CVideoSample* sample, int id) {
    const int result = CVideoFilter::DequeueAndMergeSampleMetadata(sample, id);
    return result < 0 ? result : RESULT_OK;
}

int CVideoCompressor::Compress(CVideoSample* input, int, CVideoSample*& output, int&, int& pending) {
    return DefaultStep(input, output, pending);
}

int CVideoCompressor::Compress(CVideoSample* input, CVideoSample*& output) {
    ReleaseReference(output);
    output = nullptr;
    int variant = 0;
    int pending = 0;
    const int result = Compress(input, 0, output, variant, pending);
    return result < 0 ? result : RESULT_OK;
}

} // namespace Orvelle::Kiv
