#include "Media/Mpeg4/CMpeg4VideoDataReference.h"

#include "CByteArray.h"
#include "Media/Mpeg4/CMpeg4VideoAccessUnit.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

CMpeg4VideoDataReference::CMpeg4VideoDataReference(CMpeg4VideoAccessUnit* unit)
    : CAccessUnitDataReference(TypeId), unit(AddReference(unit)) {}

CMpeg4VideoDataReference::~CMpeg4VideoDataReference() {
    ReleaseReference(unit);
}

int CMpeg4VideoDataReference::Create(CByteArray* bytes, int length, CMpeg4VideoDataReference*& out) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 0 || length > bytes->GetLength()) length = bytes->GetLength();
    RObject<CMpeg4VideoAccessUnit> parsed(new CMpeg4VideoAccessUnit());
    const int result = parsed->Read(bytes, length);
    if (result < 0) return result;
    out = new CMpeg4VideoDataReference(parsed.ObjectPointer());
    return RESULT_OK;
}

bool CMpeg4VideoDataReference::IsType(uint32_t type) {
    return type == TypeId || CAccessUnitDataReference::IsType(type);
}

CMpeg4VideoAccessUnit* CMpeg4VideoDataReference::GetAccessUnit() const {
    return AddReference(unit);
}

int CMpeg4VideoDataReference::Lock() {
    if (unit == nullptr) return RESULT_NULL_POINTER;
    const int locked = CAccessUnitDataReference::Lock();
    if (locked < 0) return locked;
    RObject<CByteArray> bytes(new CByteArray(unit->GetLength()));
    const int result = unit->Write(bytes.ObjectPointer());
    // The lock stays taken either way; Unlock releases it.
    SetAssembled(bytes.ObjectPointer());
    return result < 0 ? result : RESULT_OK;
}

int CMpeg4VideoDataReference::GetLength() const {
    if (IsLocked() && GetData() != nullptr) return CAccessUnitDataReference::GetLength();
    return unit != nullptr ? unit->GetLength() : 0;
}

} // namespace Orvelle::Kiv
