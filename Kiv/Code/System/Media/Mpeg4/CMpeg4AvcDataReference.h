#pragma once

#include "Media/Mpeg4/CNalDataReference.h"
#include "ObjectReferences.h"

namespace Orvelle::Kiv {

class CMpeg4AvcAccessUnit;
class CMpeg4AvcDecoderConfiguration;

// A sample's H.264 access unit held parsed: 'avc1' samples with the avcC
// record's length prefixes, 'h264' with start codes. ToDataReference puts
// the record's first SPS and PPS in front.
class CMpeg4AvcDataReference
    : public CNalDataReference<CMpeg4AvcDataReference, CMpeg4AvcAccessUnit, CMpeg4AvcDecoderConfiguration> {
public:
    static constexpr uint32_t TypeId = FourCharCode("h264");

    explicit CMpeg4AvcDataReference(CMpeg4AvcAccessUnit* unit) : CNalDataReference(unit) {}
};

} // namespace Orvelle::Kiv
