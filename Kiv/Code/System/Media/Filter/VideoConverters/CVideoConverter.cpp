#include "Media/Filter/VideoConverters/CVideoConverter.h"

namespace Orvelle::Kiv {

int CVideoConverter::WriteSample(CVideoSample* sample) {
    if (sample == nullptr || sample->HasDataReference()) return CVideoFilter::WriteSample(sample);
    const int result = EnqueueOutputSample(sample);
    return result < 0 ? result : RESULT_OK;
}

int CVideoConverter::CoreWriteSample(CVideoSample* sample) {
    return CoreWriteThrough(
        sample, [this](CVideoSample* input, CVideoSample*& output) { return Convert(input, output); });
}

void CVideoConverter::Drain() {
    DrainThrough([this](CVideoSample*& output, int& pending) {
        int variant = 0;
        return Convert(nullptr, 0, output, variant, pending);
    });
}

int CVideoConverter::Convert(CVideoSample* input, int, CVideoSample*& output, int&, int& pending) {
    return DefaultStep(input, output, pending);
}

int CVideoConverter::Convert(CVideoSample* input, CVideoSample*& output) {
    ReleaseReference(output);
    output = nullptr;
    int variant = 0;
    int pending = 0;
    return Convert(input, 0, output, variant, pending);
}

} // namespace Orvelle::Kiv
