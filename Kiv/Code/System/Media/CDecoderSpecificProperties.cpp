#include "Media/CDecoderSpecificProperties.h"

#include "Result.h"

namespace Orvelle::Kiv {

bool CDecoderSpecificProperties::IsType(uint32_t type) {
    return type == TypeId || type == GetType();
}

int CDecoderSpecificProperties::GetDecoderSpecificInfo(CByteArray*& /*out*/) {
    return RESULT_NOT_IMPLEMENTED;
}

} // namespace Orvelle::Kiv
