#include "Media/Mxf/CMxfMetadataSet.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CString.h"
#include "CValueList.h"
#include "Media/Mxf/CMxfMetadataItem.h"
#include "Media/Mxf/CMxfPrimer.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

CMxfMetadataSet::CMxfMetadataSet(uint32_t type, const MxfUL& key)
    : CMxfGroup(type, key), items(new CMxfMetadataItemList()) {}

CMxfMetadataSet::~CMxfMetadataSet() {
    if (primer != nullptr) primer->Release();
    items->Release();
}

int64_t CMxfMetadataSet::GetLength() {
    return items->GetSize();
}

bool CMxfMetadataSet::IsType(uint32_t type) {
    return type == kFamilyType || CMxfGroup::IsType(type);
}

int CMxfMetadataSet::GetLocalTags(CMxfPrimer* newPrimer) {
    CMxfPrimer* old = primer;
    primer = AddReference(newPrimer);
    if (old != nullptr) old->Release();
    return RESULT_OK;
}

int CMxfMetadataSet::AddLocalTags(CMxfPrimer* newPrimer) {
    return CMxfMetadataSet::GetLocalTags(newPrimer);
}

int CMxfMetadataSet::Initialize() {
    MxfUUID instance;
    instance.Generate();
    CMxfUUIDItem* item = new CMxfUUIDItem(kInstanceUidTag, instance);
    const int result = AddItem(item);
    item->Release();
    return result;
}

CMxfMetadataItem* CMxfMetadataSet::CreateItem(uint16_t tag, uint16_t) {
    if (tag == kGenerationUidTag || tag == kInstanceUidTag) return new CMxfUUIDItem(tag);
    return new CMxfDarkMetadataItem(tag);
}

int CMxfMetadataSet::ReadValue(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    while (reader->GetPosition() < reader->GetLength()) {
        // The item's tag and length in one read.
        unsigned char field[4];
        int result = reader->ReadBytes(field, 4);
        if (result < 0) return result;
        uint16_t tag = 0, length = 0;
        if (reader->GetByteOrder() == CBinary::BigEndian) {
            tag = static_cast<uint16_t>((field[0] << 8) | field[1]);
            length = static_cast<uint16_t>((field[2] << 8) | field[3]);
        } else {
            memcpy(&tag, field, 2);
            memcpy(&length, field + 2, 2);
        }
        CMxfMetadataItem* item = CreateItem(tag, length);
        if (item == nullptr) return RESULT_ARGUMENT_NULL;
        result = item->Read(reader, length);
        if (result >= 0) result = items->Add(item);
        item->Release();
        if (result < 0) return result;
    }
    return RESULT_OK;
}

int CMxfMetadataSet::WriteValue(CBinaryWriter* writer) {
    return items->Write(writer);
}

int CMxfMetadataSet::AddItem(CMxfMetadataItem* item) {
    if (item == nullptr) return RESULT_ARGUMENT_NULL;
    return items->Add(item);
}

CMxfMetadataItem* CMxfMetadataSet::GetItem(uint16_t tag) {
    return items->GetItem(tag);
}

template <typename Item> int CMxfMetadataSet::Find(uint16_t tag, Item*& item) {
    // The list keeps the item alive; the caller borrows it.
    CMxfMetadataItem* found = items->FindItem(tag);
    if (found == nullptr) return 1;
    if (found->GetType() != Item::kType) return RESULT_TYPE_MISMATCH;
    item = static_cast<Item*>(found);
    return RESULT_OK;
}

template <typename Item> int CMxfMetadataSet::FindOrAdd(uint16_t tag, Item*& item) {
    const int result = Find(tag, item);
    if (result != 1) return result;
    Item* created = new Item(tag);
    const int added = AddItem(created);
    created->Release();
    if (added < 0) return added;
    item = created;
    return RESULT_OK;
}

#define MXF_SCALAR_ACCESSORS(Getter, Setter, Item, T)                                                        \
    int CMxfMetadataSet::Getter(uint16_t tag, T& value) {                                                    \
        Item* item = nullptr;                                                                                \
        const int result = Find(tag, item);                                                                  \
        if (result == RESULT_OK) value = item->GetValue();                                                   \
        return result;                                                                                       \
    }                                                                                                        \
    int CMxfMetadataSet::Setter(uint16_t tag, T value) {                                                     \
        Item* item = nullptr;                                                                                \
        const int result = FindOrAdd(tag, item);                                                             \
        if (result < 0) return result;                                                                       \
        item->SetValue(value);                                                                               \
        return RESULT_OK;                                                                                    \
    }
MXF_SCALAR_ACCESSORS(GetBooleanItemValue, SetBooleanItemValue, CMxfBooleanItem, bool)
MXF_SCALAR_ACCESSORS(GetByteItemValue, SetByteItemValue, CMxfByteItem, unsigned char)
MXF_SCALAR_ACCESSORS(GetUInt16ItemValue, SetUInt16ItemValue, CMxfUInt16Item, unsigned short)
MXF_SCALAR_ACCESSORS(GetInt32ItemValue, SetInt32ItemValue, CMxfInt32Item, int)
MXF_SCALAR_ACCESSORS(GetUInt32ItemValue, SetUInt32ItemValue, CMxfUInt32Item, unsigned int)
MXF_SCALAR_ACCESSORS(GetInt64ItemValue, SetInt64ItemValue, CMxfInt64Item, long long)
MXF_SCALAR_ACCESSORS(GetTimestampItemValue, SetTimestampItemValue, CMxfTimestampItem, MxfTimestamp)
MXF_SCALAR_ACCESSORS(GetRationalItemValue, SetRationalItemValue, CMxfRationalItem, MxfRational)
MXF_SCALAR_ACCESSORS(GetULItemValue, SetULItemValue, CMxfULItem, MxfUL)
MXF_SCALAR_ACCESSORS(GetUUIDItemValue, SetUUIDItemValue, CMxfUUIDItem, MxfUUID)
MXF_SCALAR_ACCESSORS(GetUMIDItemValue, SetUMIDItemValue, CMxfUMIDItem, MxfUMID)
#undef MXF_SCALAR_ACCESSORS

int CMxfMetadataSet::SetInt16ItemValue(uint16_t tag, short value) {
    CMxfInt16Item* item = nullptr;
    const int result = FindOrAdd(tag, item);
    if (result < 0) return result;
    item->SetValue(value);
    return RESULT_OK;
}

int CMxfMetadataSet::GetDarkItemValue(uint16_t tag, CByteArray*& value) {
    CMxfDarkMetadataItem* item = nullptr;
    const int result = Find(tag, item);
    if (result == RESULT_OK) value = item->GetValue();
    return result;
}

int CMxfMetadataSet::SetDarkItemValue(uint16_t tag, CByteArray* value) {
    if (value != nullptr && value->GetLength() > 0xFFFF) return RESULT_ARGUMENT_OUT_OF_RANGE;
    CMxfDarkMetadataItem* item = nullptr;
    const int result = FindOrAdd(tag, item);
    if (result < 0) return result;
    item->SetValue(value);
    return RESULT_OK;
}

int CMxfMetadataSet::AddByteArrayItemValue(uint16_t tag, unsigned char value) {
    CMxfByteArrayItem* item = nullptr;
    const int result = FindOrAdd(tag, item);
    if (result < 0) return result;
    item->Add(value);
    return RESULT_OK;
}

int CMxfMetadataSet::GetInt32ArrayItemValue(uint16_t tag, int index, int& value) {
    CMxfInt32ArrayItem* item = nullptr;
    const int result = Find(tag, item);
    if (result == RESULT_OK) value = item->Get(index);
    return result;
}

int CMxfMetadataSet::AddInt32ArrayItemValue(uint16_t tag, int value) {
    CMxfInt32ArrayItem* item = nullptr;
    const int result = FindOrAdd(tag, item);
    if (result < 0) return result;
    item->Add(value);
    return RESULT_OK;
}

int CMxfMetadataSet::GetStringItemValue(uint16_t tag, CString*& value) {
    CMxfStringItem* item = nullptr;
    const int result = Find(tag, item);
    if (result == RESULT_OK) value = item->GetValue();
    return result;
}

int CMxfMetadataSet::GetStringItemValue(uint16_t tag, RObject<CString>& value) {
    CString* string = nullptr;
    const int result = GetStringItemValue(tag, string);
    if (result == RESULT_OK) value = string;
    return result;
}

int CMxfMetadataSet::SetStringItemValue(uint16_t tag, const char* value) {
    CMxfStringItem* item = nullptr;
    const int result = FindOrAdd(tag, item);
    if (result < 0) return result;
    item->SetValue(value);
    return RESULT_OK;
}

int CMxfMetadataSet::SetStringItemValue(uint16_t tag, CString* value) {
    CMxfStringItem* item = nullptr;
    const int result = FindOrAdd(tag, item);
    if (result < 0) return result;
    item->SetValue(value);
    return RESULT_OK;
}

int CMxfMetadataSet::GetULBatchItemValue(uint16_t tag, CValueList<MxfUL>* values) {
    if (values == nullptr) return RESULT_ARGUMENT_NULL;
    CMxfULBatchItem* item = nullptr;
    int result = Find(tag, item);
    if (result != RESULT_OK) return result;
    values->Clear();
    for (int i = 0; i < item->GetCount(); ++i) {
        result = values->AddValue(item->Get(i));
        if (result < 0) return result;
    }
    return RESULT_OK;
}

int CMxfMetadataSet::SetULBatchItemValue(uint16_t tag, CValueList<MxfUL>* values) {
    CMxfULBatchItem* item = nullptr;
    const int result = FindOrAdd(tag, item);
    if (result < 0) return result;
    item->Clear();
    return values != nullptr ? item->AddRange(values) : RESULT_OK;
}

int CMxfMetadataSet::GetUUIDBatchItemCount(uint16_t tag, int& count) {
    CMxfUUIDBatchItem* item = nullptr;
    const int result = Find(tag, item);
    if (result == 1) return RESULT_NULL_POINTER;
    if (result == RESULT_OK) count = item->GetCount();
    return result;
}

int CMxfMetadataSet::GetUUIDBatchItemValue(uint16_t tag, int index, MxfUUID& value) {
    CMxfUUIDBatchItem* item = nullptr;
    const int result = Find(tag, item);
    if (result == 1) return RESULT_NULL_POINTER;
    if (result < 0) return result;
    if (index < 0 || index >= item->GetCount()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    value = item->Get(index);
    return RESULT_OK;
}

int CMxfMetadataSet::AddUUIDBatchItemValue(uint16_t tag, MxfUUID value) {
    CMxfUUIDBatchItem* item = nullptr;
    const int result = FindOrAdd(tag, item);
    if (result < 0) return result;
    item->Add(value);
    return RESULT_OK;
}

MxfUUID CMxfMetadataSet::GetInstance() {
    MxfUUID instance;
    GetUUIDItemValue(kInstanceUidTag, instance);
    return instance;
}

} // namespace Orvelle::Kiv
