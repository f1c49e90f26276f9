#include "Media/CAudioSample.h"

#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

CAudioSample::CAudioSample(const CAudioSample* source) : CMediaSample(FourCharCode("asmp"), source) {
    if (source == nullptr) return;
    packets = source->packets;
    frames = source->frames;
}

CAudioSample::CAudioSample(int packets, int frames)
    : CMediaSample(FourCharCode("asmp"), nullptr), packets(packets), frames(frames) {}

void CAudioSample::ReclaimCleanUp() {
    packets = 0;
    frames = 0;
    CMediaSample::ReclaimCleanUp();
}

int CAudioSample::GetDuration() const {
    // Counts come from stream headers; a product beyond int must not wrap
    // into a negative or small duration.
    const int64_t product = static_cast<int64_t>(packets) * frames;
    if (product > INT32_MAX) return INT32_MAX;
    if (product < INT32_MIN) return INT32_MIN;
    return static_cast<int>(product);
}

} // namespace Orvelle::Kiv
