#include "Media/CDecoderBufferProperties.h"

#include "CByteArray.h"
#include "Result.h"

namespace Orvelle::Kiv {

CDecoderBufferProperties::CDecoderBufferProperties(CByteArray* buffer)
    : CDecoderSpecificProperties(TypeId), buffer(AddReference(buffer)) {}

CDecoderBufferProperties::~CDecoderBufferProperties() {
    ReleaseReference(buffer);
}

CByteArray* CDecoderBufferProperties::GetDecoderBuffer() const {
    return AddReference(buffer);
}

int CDecoderBufferProperties::GetDecoderSpecificInfo(CByteArray*& out) {
    out = AddReference(buffer);
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
