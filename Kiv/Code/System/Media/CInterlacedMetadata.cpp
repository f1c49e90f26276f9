#include "Media/CInterlacedMetadata.h"

#include "Media/Metadata/CMetadataElement.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t TypeInterlaced = FourCharCode("mint");

void Replace(CMetadata*& field, CMetadata* value) {
    CMetadata* previous = field;
    field = AddReference(value);
    ReleaseReference(previous);
}

// Merges source into the field, making the field when it has none.
int MergeField(CMetadata*& field, CMetadata* source) {
    if (field == nullptr) field = new CMetadata(nullptr);
    return field->Merge(source);
}

// Adds every element of the collection in order.
int AddAll(CMetadata* target, CMetadata* source) {
    if (source == nullptr) return RESULT_OK;
    for (int i = 0; i < source->GetElementCount(); ++i) {
        RObject<CMetadataElement> element = source->GetElementAt(i);
        const int result = target->AddElement(element.ObjectPointer());
        if (result < 0) return result;
    }
    return RESULT_OK;
}

} // namespace

CInterlacedMetadata::CInterlacedMetadata() : CMetadata(TypeInterlaced, nullptr) {}

CInterlacedMetadata::CInterlacedMetadata(CMetadata* first, CMetadata* second)
    : CMetadata(TypeInterlaced, nullptr), field1(AddReference(first)), field2(AddReference(second)) {}

CInterlacedMetadata::~CInterlacedMetadata() {
    ReleaseReference(field1);
    ReleaseReference(field2);
}

CMetadata* CInterlacedMetadata::GetField1() const {
    return AddReference(field1);
}

CMetadata* CInterlacedMetadata::GetField2() const {
    return AddReference(field2);
}

int CInterlacedMetadata::SetField1(CMetadata* field) {
    Replace(field1, field);
    return RESULT_OK;
}

int CInterlacedMetadata::SetField2(CMetadata* field) {
    Replace(field2, field);
    return RESULT_OK;
}

int CInterlacedMetadata::Merge(CMetadata* other) {
    int result = CMetadata::Merge(other);
    if (result < 0) return result;
    auto* interlaced = dynamic_cast<CInterlacedMetadata*>(other);
    if (interlaced == nullptr || other->GetType() != TypeInterlaced) return RESULT_OK;
    RObject<CMetadata> otherField1 = interlaced->GetField1();
    RObject<CMetadata> otherField2 = interlaced->GetField2();
    if ((result = MergeField(field1, otherField1.ObjectPointer())) < 0) return result;
    return MergeField(field2, otherField2.ObjectPointer());
}

int CInterlacedMetadata::MergeFields() {
    while (GetElementCount() > 0) {
        RObject<CMetadataElement> element = GetElementAt(0);
        if (!RemoveElement(element.ObjectPointer())) return RESULT_UNEXPECTED;
    }
    const int result = AddAll(this, field1);
    if (result < 0) return result;
    return AddAll(this, field2);
}

} // namespace Orvelle::Kiv
