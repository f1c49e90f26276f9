#pragma once

#include "Media/Mpeg4/CNalDataReference.h"
#include "ObjectReferences.h"

namespace Orvelle::Kiv {

class CMpegHevcAccessUnit;
class CMpegHevcDecoderConfiguration;

// A sample's H.265 access unit held parsed: 'hvc1' samples with the hvcC
// record's length prefixes, 'h265' with start codes. ToDataReference puts
// the record's first VPS, SPS and PPS in front.
class CMpegHevcDataReference
    : public CNalDataReference<CMpegHevcDataReference, CMpegHevcAccessUnit, CMpegHevcDecoderConfiguration> {
public:
    static constexpr uint32_t TypeId = FourCharCode("h265");

    explicit CMpegHevcDataReference(CMpegHevcAccessUnit* unit) : CNalDataReference(unit) {}
};

} // namespace Orvelle::Kiv
