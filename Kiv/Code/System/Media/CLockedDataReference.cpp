#include "Media/CLockedDataReference.h"

#include "Media/CPixelDataReference.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

CLockedDataReference::CLockedDataReference(CMediaSampleDataReference* reference)
    : CObject(0), reference(AddReference(reference)) {
    if (this->reference != nullptr) this->reference->Lock();
}

CLockedDataReference::~CLockedDataReference() {
    if (reference != nullptr) {
        reference->Unlock();
        reference->Release();
    }
}

int CLockedDataReference::GetLength() const {
    return reference != nullptr ? reference->GetLength() : 0;
}

int CLockedDataReference::SetLength(int length) {
    return reference != nullptr ? reference->SetLength(length) : RESULT_NULL_POINTER;
}

unsigned char* CLockedDataReference::GetData() const {
    return reference != nullptr ? reference->GetData() : nullptr;
}

int CLockedDataReference::GetStride() const {
    if (reference == nullptr || !reference->IsType(FourCharCode("pdr "))) return 0;
    auto* pixels = dynamic_cast<CPixelDataReference*>(reference);
    return pixels != nullptr ? pixels->GetStride() : 0;
}

} // namespace Orvelle::Kiv
