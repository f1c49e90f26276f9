#include "Media/CLinearDataReference.h"

#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

CLinearDataReference::CLinearDataReference(uint32_t typeId, int usedLength)
    : CMemoryDataReference(typeId), usedLength(usedLength < 0 ? 0 : usedLength) {}

bool CLinearDataReference::IsType(uint32_t type) {
    return type == FourCharCode("ldr ") || CMemoryDataReference::IsType(type);
}

int CLinearDataReference::SetLength(int length) {
    if (length < 0 || GetAvailableLength() < length) return RESULT_ARGUMENT_OUT_OF_RANGE;
    usedLength = length;
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
