#include "Media/CContainerDataReference.h"

#include "ObjectReferences.h"

namespace Orvelle::Kiv {

CContainerDataReference::CContainerDataReference(int64_t position, int length)
    : CContainerDataReference(FourCharCode("cdr "), position, length) {}

CContainerDataReference::CContainerDataReference(uint32_t typeId, int64_t position, int length)
    : CMediaSampleDataReference(typeId), position(position), length(length) {}

bool CContainerDataReference::IsType(uint32_t type) {
    return type == FourCharCode("cdr ") || CMediaSampleDataReference::IsType(type);
}

} // namespace Orvelle::Kiv
