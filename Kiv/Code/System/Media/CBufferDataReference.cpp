#include "Media/CBufferDataReference.h"

#include "CByteArray.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

CBufferDataReference::CBufferDataReference(CByteArray* array)
    : CBufferDataReference(array, array != nullptr ? array->GetLength() : 0) {}

CBufferDataReference::CBufferDataReference(CByteArray* array, int usedLength)
    : CLinearDataReference(FourCharCode("bdr "), usedLength), array(AddReference(array)) {}

CBufferDataReference::~CBufferDataReference() {
    ReleaseReference(array);
}

bool CBufferDataReference::IsType(uint32_t type) {
    return type == FourCharCode("bdr ") || CLinearDataReference::IsType(type);
}

int CBufferDataReference::GetLength() const {
    // A used length given at construction, or kept across SetBuffer with a
    // shorter array, is never answered beyond the bytes that exist.
    const int available = GetAvailableLength();
    return usedLength < available ? usedLength : available;
}

unsigned char* CBufferDataReference::GetData() const {
    if (!IsLocked() || array == nullptr) return nullptr;
    return array->GetData();
}

int CBufferDataReference::GetAvailableLength() const {
    return array != nullptr ? array->GetLength() : 0;
}

CByteArray* CBufferDataReference::GetBuffer() const {
    return AddReference(array);
}

int CBufferDataReference::SetBuffer(CByteArray* value) {
    CByteArray* previous = array;
    array = AddReference(value);
    ReleaseReference(previous);
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
