#include "Media/Metadata/CMetadataElementList.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CList.h"
#include "Media/ByteReads.h"
#include "Media/Metadata/CMetadataElement.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

CMetadataElementList::CMetadataElementList() : list(new CList<CMetadataElement>()) {}

CMetadataElementList::~CMetadataElementList() {
    ReleaseReference(list);
}

CList<CMetadataElement>* CMetadataElementList::Copy() const {
    auto* copy = new CList<CMetadataElement>();
    copy->AddRange(list);
    return copy;
}

int CMetadataElementList::GetCount() const {
    return list->GetCount();
}

CMetadataElement* CMetadataElementList::Get(int index) const {
    if (index < 0 || index >= list->GetCount()) return nullptr;
    return list->Get(index);
}

int CMetadataElementList::Add(CMetadataElement* element) {
    if (element == nullptr) return RESULT_ARGUMENT_NULL;
    return list->Add(element) < 0 ? RESULT_ERROR : RESULT_OK;
}

bool CMetadataElementList::Remove(CMetadataElement* element) {
    if (element == nullptr) return false;
    for (int i = 0; i < list->GetCount(); ++i) {
        RObject<CMetadataElement> child = list->Get(i);
        if (child.ObjectPointer() != element) continue;
        list->Remove(i);
        return true;
    }
    return false;
}

CMetadataElement* CMetadataElementList::First(uint32_t type) const {
    for (int i = 0; i < list->GetCount(); ++i) {
        CMetadataElement* child = list->Get(i);
        if (child != nullptr && child->GetType() == type) return child;
        ReleaseReference(child);
    }
    return nullptr;
}

void CMetadataElementList::Clear() {
    list->Clear();
}

int CMetadataElementList::GetLength() const {
    int length = 0;
    for (int i = 0; i < list->GetCount(); ++i) {
        RObject<CMetadataElement> child = list->Get(i);
        length += 8 + child->GetLength();
    }
    return length;
}

int CMetadataElementList::Write(CBinaryWriter* writer) const {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    for (int i = 0; i < list->GetCount(); ++i) {
        RObject<CMetadataElement> child = list->Get(i);
        const int result = WriteRecord(writer, child.ObjectPointer());
        if (result < 0) return result;
    }
    return RESULT_OK;
}

int CMetadataElementList::Read(CBinaryReader* reader, int count, Maker make) {
    if (reader == nullptr || make == nullptr) return RESULT_ARGUMENT_NULL;
    list->Clear();
    while (count > 0) {
        uint32_t type = 0;
        int32_t length = 0;
        int result = ReadHeader(reader, type, length);
        if (result < 0) return result;
        RObject<CMetadataElement> child(make(type));
        if (child == nullptr) return RESULT_NOT_SUPPORTED;
        if ((result = ReadBody(reader, length, child.ObjectPointer())) < 0) return result;
        if ((result = Add(child.ObjectPointer())) < 0) return result;
        count -= 8 + length;
    }
    return RESULT_OK;
}

int CMetadataElementList::WriteRecord(CBinaryWriter* writer, CMetadataElement* element) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    if (element == nullptr) return RESULT_OK;
    int result = writer->WriteFour(element->GetType());
    if (result >= 0) result = writer->WriteInt32(static_cast<uint32_t>(element->GetLength()));
    if (result >= 0) result = element->Write(writer);
    return result < 0 ? result : RESULT_OK;
}

int CMetadataElementList::ReadHeader(CBinaryReader* reader, uint32_t& type, int32_t& length) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int result = reader->ReadFour(&type);
    if (result >= 0) result = reader->ReadInt32(&length);
    return result < 0 ? result : RESULT_OK;
}

int CMetadataElementList::ReadBody(CBinaryReader* reader, int32_t length, CMetadataElement* element) {
    if (length < 0) return RESULT_FORMAT_ERROR;
    CByteArray* raw = nullptr;
    int result = ByteReads::ReadNewArray(reader, length, raw);
    if (result < 0) return result;
    RObject<CByteArray> body = raw;
    result = element->Read(body.ObjectPointer());
    return result < 0 ? result : RESULT_OK;
}

} // namespace Orvelle::Kiv
