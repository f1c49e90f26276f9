#include "Media/Filter/VideoDecompressors/CVideoDecompressor.h"

#include "Media/CInterlacedMetadata.h"

#include <chrono>
#include <thread>

namespace Orvelle::Kiv {

int CVideoDecompressor::WriteSample(CVideoSample* sample) {
    if (sample == nullptr || sample->HasDataReference()) return CVideoFilter::WriteSample(sample);
    // An empty frame becomes a black one at its time; the codec never sees it.
    CVideoSample* black = nullptr;
    int result = GetBlackOutputSample(black);
    if (result < 0) return result;
    result = CopySampleMetadata(black, sample);
    if (result >= 0) result = EnqueueOutputSample(black);
    black->Release();
    return result < 0 ? result : RESULT_OK;
}

int CVideoDecompressor::CoreWriteSample(CVideoSample* sample) {
    return CoreWriteThrough(
        sample, [this](CVideoSample* input, CVideoSample*& output) { return Decompress(input, output); });
}

void CVideoDecompressor::Drain() {
    DrainThrough(
        [this](CVideoSample*& output, int& pending) { return Decompress(nullptr, output, pending); });
}

int CVideoDecompressor::GetOutputSample(CVideoSample*& out) {
    int result = CVideoFilter::GetOutputSample(out);
    if (result < 0) return result;
    if (out == nullptr) return RESULT_UNEXPECTED;
    return out->SetPictureType(0);
}

int CVideoDecompressor::GetBlackOutputSample(CVideoSample*& out) {
    out = nullptr;
    const int result = GetBlackSampleFromPool(outputSamplePool, outputProperties, out);
    if (result < 0) return result;
    return out != nullptr ? RESULT_OK : RESULT_UNEXPECTED;
}

int CVideoDecompressor::CopySampleMetadata(CVideoSample* target, CVideoSample* source) {
    int result = CVideoFilter::CopySampleMetadata(target, source);
    if (result < 0) return result;
    result = target->SetTime(source->GetCompositionTime());
    if (result < 0) return result;
    return target->SetCompositionOffset(0);
}

int CVideoDecompressor::DequeueAndMergeSampleMetadata(CVideoSample* sample, int id) {
    int result = CVideoFilter::DequeueAndMergeSampleMetadata(sample, id);
    if (result < 0) return result;
    const int structure = sample->GetPictureStructure();
    if (structure == 1 || structure == 2) {
        // A single field: its partner was enqueued under the paired id.
        CVideoSampleMetadata* paired = metadataQueue->Dequeue(id ^ 1);
        if (paired == nullptr) return RESULT_UNEXPECTED;
        CMetadata* first = sample->GetMetadata();
        CMetadata* second = paired->GetMetadata();
        CInterlacedMetadata* joined = NewFilterObject<CInterlacedMetadata>(first, second);
        ReleaseReference(first);
        ReleaseReference(second);
        paired->Release();
        if (joined == nullptr) return RESULT_OUT_OF_MEMORY;
        joined->SetDuration(joined->GetDuration() * 2);
        result = sample->SetMetadata(joined);
        joined->Release();
        if (result < 0) return result;
        result = sample->SetDuration(sample->GetDuration() * 2);
        if (result < 0) return result;
        result = sample->SetPictureStructure(0);
        if (result < 0) return result;
    }
    result = sample->AdjustTime(sample->GetCompositionOffset());
    return result < 0 ? result : RESULT_OK;
}

int CVideoDecompressor::Decompress(CVideoSample* input, CVideoSample*& output, int& pending) {
    return DefaultStep(input, output, pending);
}

int CVideoDecompressor::Decompress(CVideoSample* input, CVideoSample*& output) {
    ReleaseReference(output);
    output = nullptr;
    int pending = 0;
    return Decompress(input, output, pending);
}

void CVideoDecompressor::WaitForOutput(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace Orvelle::Kiv
