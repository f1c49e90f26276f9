#include "Media/CAccessUnitDataReference.h"

#include "CByteArray.h"
#include "ObjectReferences.h"

namespace Orvelle::Kiv {

CAccessUnitDataReference::CAccessUnitDataReference(uint32_t typeId) : CMemoryDataReference(typeId) {}

CAccessUnitDataReference::~CAccessUnitDataReference() {
    ReleaseReference(assembled);
}

bool CAccessUnitDataReference::IsType(uint32_t type) {
    return type == FourCharCode("audr") || CMemoryDataReference::IsType(type);
}

int CAccessUnitDataReference::GetLength() const {
    return assembled != nullptr ? assembled->GetLength() : 0;
}

unsigned char* CAccessUnitDataReference::GetData() const {
    if (!IsLocked() || assembled == nullptr) return nullptr;
    return assembled->GetData();
}

void CAccessUnitDataReference::Unlock() {
    // Dropped while the monitor is still ours, so no other locker sees a half-gone array.
    CByteArray* previous = assembled;
    assembled = nullptr;
    ReleaseReference(previous);
    CMemoryDataReference::Unlock();
}

void CAccessUnitDataReference::SetAssembled(CByteArray* bytes) {
    CByteArray* previous = assembled;
    assembled = AddReference(bytes);
    ReleaseReference(previous);
}

} // namespace Orvelle::Kiv
