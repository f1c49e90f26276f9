#include "Media/CPixelBufferDataReference.h"

#include "CByteArray.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

CPixelBufferDataReference::CPixelBufferDataReference(CByteArray* array, int stride)
    : CPixelDataReference(FourCharCode("pbdr")), array(AddReference(array)), stride(stride) {}

CPixelBufferDataReference::~CPixelBufferDataReference() {
    ReleaseReference(array);
}

bool CPixelBufferDataReference::IsType(uint32_t type) {
    return type == FourCharCode("pbdr") || CPixelDataReference::IsType(type);
}

int CPixelBufferDataReference::GetLength() const {
    return array != nullptr ? array->GetLength() : 0;
}

unsigned char* CPixelBufferDataReference::GetData() const {
    if (!IsLocked() || array == nullptr) return nullptr;
    return array->GetData();
}

CByteArray* CPixelBufferDataReference::GetBuffer() const {
    return AddReference(array);
}

int CPixelBufferDataReference::SetBuffer(CByteArray* value) {
    CByteArray* previous = array;
    array = AddReference(value);
    ReleaseReference(previous);
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
