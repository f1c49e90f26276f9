#include "Media/Asset/CVideoAssetSample.h"

#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

CVideoAssetSample::~CVideoAssetSample() {
    ReleaseReference(videoSample);
    ReleaseReference(properties);
}

int CVideoAssetSample::SetVideoSample(CVideoProperties* videoProperties, CVideoSample* sample, int number,
                                      int index, bool) {
    const int64_t scale = videoProperties != nullptr ? videoProperties->GetTimeScale() : 0;
    const int64_t at = sample != nullptr ? sample->GetCompositionTime() : 0;
    SetTime(scale >= 1 ? static_cast<double>(at) / static_cast<double>(scale) : static_cast<double>(at));
    SetTrackIndex(index);
    SetFormat(videoProperties != nullptr ? videoProperties->GetFormat() : 0);
    frameNumber = number;
    CVideoProperties* heldProperties = AddReference(videoProperties);
    ReleaseReference(properties);
    properties = heldProperties;
    CVideoSample* heldSample = AddReference(sample);
    ReleaseReference(videoSample);
    videoSample = heldSample;
    return 0;
}

int CVideoAssetSample::GetVideoSample(CVideoSample*& out) const {
    out = AddReference(videoSample);
    return 0;
}

int64_t CVideoAssetSample::GetTime() const {
    return videoSample != nullptr ? videoSample->GetCompositionTime() : 0;
}

int64_t CVideoAssetSample::GetDuration() const {
    return videoSample != nullptr ? videoSample->GetDuration() : 0;
}

CVideoProperties* CVideoAssetSample::GetProperties() const {
    return AddReference(properties);
}

} // namespace Orvelle::Kiv
