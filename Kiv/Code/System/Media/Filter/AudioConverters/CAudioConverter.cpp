#include "Media/Filter/AudioConverters/CAudioConverter.h"

namespace Orvelle::Kiv {

int CAudioConverter::WriteSample(CAudioSample* sample) {
    if (sample == nullptr || sample->HasDataReference()) return CAudioFilter::WriteSample(sample);
    const int result = EnqueueOutputSample(sample);
    return result < 0 ? result : RESULT_OK;
}

int CAudioConverter::CoreWriteSample(CAudioSample* sample) {
    return CoreWriteThrough(
        sample, [this](CAudioSample* input, CAudioSample*& output) { return Convert(input, output); });
}

void CAudioConverter::Drain() {
    DrainThrough([this](CAudioSample*& output, int& pending) {
        int variant = 0;
        return Convert(nullptr, 0, output, variant, pending);
    });
}

int CAudioConverter::Convert(CAudioSample* input, int, CAudioSample*& output, int&, int& pending) {
    return DefaultStep(input, output, pending);
}

int CAudioConverter::Convert(CAudioSample* input, CAudioSample*& output) {
    ReleaseReference(output);
    output = nullptr;
    int variant = 0;
    int pending = 0;
    return Convert(input, 0, output, variant, pending);
}

} // namespace Orvelle::Kiv
