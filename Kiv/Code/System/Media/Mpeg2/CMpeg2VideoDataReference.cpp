#include "Media/Mpeg2/CMpeg2VideoDataReference.h"

#include "CByteArray.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

CMpeg2VideoDataReference::CMpeg2VideoDataReference(CMpeg2VideoAccessUnit* unit)
    : CMpeg2VideoDataReference(TypeId, unit) {}

CMpeg2VideoDataReference::CMpeg2VideoDataReference(uint32_t typeId, CMpeg2VideoAccessUnit* unit)
    : CAccessUnitDataReference(typeId), unit(AddReference(unit)) {}

CMpeg2VideoDataReference::~CMpeg2VideoDataReference() {
    ReleaseReference(unit);
}

int CMpeg2VideoDataReference::Create(CByteArray* bytes, int length, CMpeg2VideoDataReference*& out) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 0 || length > bytes->length) length = bytes->length;
    RObject<CMpeg2VideoAccessUnit> parsed = new CMpeg2VideoAccessUnit();
    const int result = parsed->Read(bytes, length, false);
    if (result < 0) return result;
    out = new CMpeg2VideoDataReference(parsed.ObjectPointer());
    return RESULT_OK;
}

bool CMpeg2VideoDataReference::IsType(uint32_t type) {
    return type == TypeId || CAccessUnitDataReference::IsType(type);
}

CMpeg2VideoAccessUnit* CMpeg2VideoDataReference::GetAccessUnit() const {
    return AddReference(unit);
}

int CMpeg2VideoDataReference::Lock() {
    if (unit == nullptr) return RESULT_NULL_POINTER;
    const int locked = CAccessUnitDataReference::Lock();
    if (locked < 0) return locked;
    RObject<CByteArray> bytes = new CByteArray(unit->GetWrittenLength());
    unit->Write(bytes->GetData());
    SetAssembled(bytes.ObjectPointer());
    return RESULT_OK;
}

int CMpeg2VideoDataReference::GetLength() const {
    if (IsLocked() && GetData() != nullptr) return CAccessUnitDataReference::GetLength();
    return unit != nullptr ? unit->GetWrittenLength() : 0;
}

CMpeg1VideoDataReference::CMpeg1VideoDataReference(CMpeg2VideoAccessUnit* unit)
    : CMpeg2VideoDataReference(TypeId, unit) {}

bool CMpeg1VideoDataReference::IsType(uint32_t type) {
    // An MPEG-1 picture is not taken for an MPEG-2 one.
    return type == TypeId || CAccessUnitDataReference::IsType(type);
}

} // namespace Orvelle::Kiv
