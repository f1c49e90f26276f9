#include "Media/Filter/AudioConverters/CConverterTrack.h"

namespace Orvelle::Kiv {

CConverterTrack::CConverterTrack(const CAudioProperties* properties) {
    CAudioFilterInstance::SetInputProperties(properties);
}

int CConverterTrack::Evaluate(const CAudioProperties*) const {
    return 128;
}

} // namespace Orvelle::Kiv
