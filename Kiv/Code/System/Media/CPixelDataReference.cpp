#include "Media/CPixelDataReference.h"

#include "ObjectReferences.h"

namespace Orvelle::Kiv {

CPixelDataReference::CPixelDataReference(uint32_t typeId) : CMemoryDataReference(typeId) {}

bool CPixelDataReference::IsType(uint32_t type) {
    return type == FourCharCode("pdr ") || CMemoryDataReference::IsType(type);
}

} // namespace Orvelle::Kiv
