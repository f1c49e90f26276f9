#include "Media/Mxf/CMxfObjectList.h"

#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mxf/CMxfFill.h"
#include "Media/Mxf/CMxfGenericPackage.h"
#include "Media/Mxf/CMxfMetadataSet.h"
#include "Media/Mxf/CMxfPrimer.h"
#include "Result.h"

namespace Orvelle::Kiv {

int CMxfObjectList::AddFill(int64_t total) {
    if (total == 0) return RESULT_OK;
    if (total < 20) return RESULT_ARGUMENT_OUT_OF_RANGE;
    CMxfFill* fill = new CMxfFill(total);
    const int result = Add(fill);
    fill->Release();
    return result;
}

CMxfObject* CMxfObjectList::GetObject(uint32_t type) {
    for (CNode* node = GetHead(); node != nullptr; node = node->next)
        if (node->element != nullptr && node->element->IsType(type)) return AddReference(node->element);
    return nullptr;
}

CMxfObjectList* CMxfObjectList::GetObjects(uint32_t type) {
    CMxfObjectList* found = new CMxfObjectList();
    for (CNode* node = GetHead(); node != nullptr; node = node->next)
        if (node->element != nullptr && node->element->IsType(type)) found->Add(node->element);
    return found;
}

CMxfMetadataSet* CMxfObjectList::GetMetadataSet(uint32_t type, const MxfUUID& instance) {
    for (CNode* node = GetHead(); node != nullptr; node = node->next) {
        CMxfObject* object = node->element;
        if (object == nullptr || !object->IsType(type) || !object->IsType(CMxfMetadataSet::kFamilyType))
            continue;
        CMxfMetadataSet* set = static_cast<CMxfMetadataSet*>(object);
        if (set->GetInstance() == instance) return AddReference(set);
    }
    return nullptr;
}

CMxfGenericPackage* CMxfObjectList::GetPackage(uint32_t type, const MxfUMID& package) {
    for (CNode* node = GetHead(); node != nullptr; node = node->next) {
        CMxfObject* object = node->element;
        if (object == nullptr || !object->IsType(type) || !object->IsType(CMxfGenericPackage::kFamilyType))
            continue;
        CMxfGenericPackage* found = static_cast<CMxfGenericPackage*>(object);
        if (found->GetPackage() == package) return AddReference(found);
    }
    return nullptr;
}

int64_t CMxfObjectList::GetSize() {
    int64_t size = 0;
    for (CNode* node = GetHead(); node != nullptr; node = node->next)
        if (node->element != nullptr) size += node->element->GetSize();
    return size;
}

int CMxfObjectList::Read(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    if (stream->GetPosition() >= stream->GetLength()) return RESULT_OK;
    RObject<CMxfPrimer> primer;
    do {
        MxfUL key;
        int result = key.Read(stream);
        if (result < 0) return result;
        RObject<CMxfObject> object(CMxfObject::Create(key));
        if (object->IsType(CMxfPrimer::kType))
            primer = static_cast<CMxfPrimer*>(AddReference(object.ObjectPointer()));
        if (object->IsType(CMxfMetadataSet::kFamilyType)) {
            result = static_cast<CMxfMetadataSet*>(object.ObjectPointer())->GetLocalTags(primer);
            if (result < 0) return result;
        }
        result = object->Read(stream);
        if (result < 0) return result;
        Add(object);
    } while (stream->GetPosition() < stream->GetLength());
    return RESULT_OK;
}

int CMxfObjectList::Read(CByteArray* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    CMemoryStream memory(bytes);
    const int result = Read(&memory);
    return result < 0 ? result : RESULT_OK;
}

int CMxfObjectList::Write(CStream* stream) {
    for (CNode* node = GetHead(); node != nullptr; node = node->next) {
        if (node->element == nullptr) continue;
        const int result = node->element->Write(stream);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
