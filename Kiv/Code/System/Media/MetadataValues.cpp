#include "Media/MetadataValues.h"

#include "Result.h"

namespace Orvelle::Kiv {

int MetadataElement::Extract(uint32_t type, MetadataElement& out) const {
    CMetadataElement* found = nullptr;
    const int result = typed->Extract(type, found);
    if (result < 0) {
        ReleaseReference(found);
        return result;
    }
    out = found;
    return RESULT_OK;
}

TimeCodeMetadataElement TimeCodeMetadataElement::Create(uint32_t type) {
    switch (type) {
    case FourCharCode("ltc "):
    case FourCharCode("vtc1"):
    case FourCharCode("vtc2"):
        return TimeCodeMetadataElement(new CTimeCodeMetadata(type));
    default:
        return TimeCodeMetadataElement();
    }
}

} // namespace Orvelle::Kiv
