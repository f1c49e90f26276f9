#include "Media/CSubtitleSample.h"

#include "ObjectReferences.h"

namespace Orvelle::Kiv {

CSubtitleSample::CSubtitleSample(const CSubtitleSample* source)
    : CMediaSample(FourCharCode("ssmp"), source), duration(source != nullptr ? source->duration : 0) {}

CSubtitleSample::CSubtitleSample(int duration)
    : CMediaSample(FourCharCode("ssmp"), nullptr), duration(duration) {}

void CSubtitleSample::ReclaimCleanUp() {
    duration = 0;
    CMediaSample::ReclaimCleanUp();
}

} // namespace Orvelle::Kiv
