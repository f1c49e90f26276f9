#include "Media/Metadata/COrderedMetadataElement.h"

#include "Result.h"

namespace Orvelle::Kiv {

COrderedMetadataElement::COrderedMetadataElement(uint32_t typeId) : CMetadataElement(typeId) {}

int COrderedMetadataElement::SetDisplayOrder(bool value) {
    displayOrder = value;
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
