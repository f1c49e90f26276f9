#include "Media/Pavo/CPavoParameter.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CList.h"
#include "CString.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

namespace {

// A length field of a damaged file must not make us allocate what the
// stream cannot hold.
int CheckPavoLength(CBinaryReader* reader, int32_t length) {
    if (length < 0) return RESULT_FORMAT_ERROR;
    const int64_t total = reader->GetLength();
    const int64_t position = reader->GetPosition();
    if (total >= 0 && position >= 0 && length > total - position) return RESULT_END_OF_STREAM;
    return 0;
}

} // namespace

CPavoParameter::CPavoParameter() : CObject(0) {}

CPavoParameter::CPavoParameter(const char* name, CByteArray* value)
    : CObject(0), name(name != nullptr ? new CString(name) : nullptr), value(AddReference(value)) {}

CPavoParameter::~CPavoParameter() {
    ReleaseReference(name);
    ReleaseReference(value);
}

CString* CPavoParameter::GetName() const {
    return AddReference(name);
}

CByteArray* CPavoParameter::GetValue() const {
    return AddReference(value);
}

bool CPavoParameter::HasName(const char* text) const {
    const char* own = CString::GetChars(name);
    return own != nullptr && text != nullptr && std::strcmp(own, text) == 0;
}

int CPavoParameter::GetSize() const {
    const char* text = CString::GetChars(name);
    const int nameBytes = text != nullptr ? static_cast<int>(std::strlen(text)) + 1 : 0;
    return 8 + nameBytes + (value != nullptr ? value->length : 0);
}

int CPavoParameter::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int32_t nameLength = 0;
    int result = reader->ReadInt32(&nameLength);
    if (result < 0) return result;
    if ((result = CheckPavoLength(reader, nameLength)) < 0) return result;
    RObject<CString> readName;
    if (nameLength > 0) {
        RObject<CByteArray> bytes(new CByteArray(nameLength));
        if ((result = reader->ReadBytes(bytes)) < 0) return result;
        // The text ends at its zero byte (or at the field's end when a damaged file has none).
        readName = new CString(reinterpret_cast<const char*>(bytes->GetData()), nameLength);
    }
    int32_t valueLength = 0;
    if ((result = reader->ReadInt32(&valueLength)) < 0) return result;
    if ((result = CheckPavoLength(reader, valueLength)) < 0) return result;
    RObject<CByteArray> readValue(new CByteArray(valueLength));
    if (valueLength > 0 && (result = reader->ReadBytes(readValue)) < 0) return result;
    ReleaseReference(name);
    name = readName.SafeAcquire();
    ReleaseReference(value);
    value = readValue.SafeAcquire();
    return 0;
}

int CPavoParameter::Write(CBinaryWriter* writer) const {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    const char* text = CString::GetChars(name);
    const int nameBytes = text != nullptr ? static_cast<int>(std::strlen(text)) + 1 : 0;
    int result = writer->WriteInt32(static_cast<uint32_t>(nameBytes));
    if (result < 0) return result;
    if (nameBytes > 0 &&
        (result = writer->WriteBytes(reinterpret_cast<const unsigned char*>(text), nameBytes)) < 0)
        return result;
    const int valueBytes = value != nullptr ? value->length : 0;
    if ((result = writer->WriteInt32(static_cast<uint32_t>(valueBytes))) < 0) return result;
    if (valueBytes > 0 && (result = writer->WriteBytes(value)) < 0) return result;
    return 0;
}

CPavoParameter* CPavoParameter::Find(const CList<CPavoParameter>* list, const char* name) {
    const int count = list->GetCount();
    for (int i = 0; i < count; i++) {
        RObject<CPavoParameter> parameter(list->Get(i));
        if (parameter != nullptr && parameter->HasName(name)) return parameter.SafeAcquire();
    }
    return nullptr;
}

int CPavoParameter::GetSize(const CList<CPavoParameter>* list) {
    int size = 0;
    const int count = list->GetCount();
    for (int i = 0; i < count; i++) {
        RObject<CPavoParameter> parameter(list->Get(i));
        if (parameter != nullptr) size += parameter->GetSize();
    }
    return size;
}

int CPavoParameter::ReadList(CBinaryReader* reader, CList<CPavoParameter>* list) {
    list->Clear();
    int32_t count = 0;
    int result = reader->ReadInt32(&count);
    if (result < 0) return result;
    for (int32_t i = 0; i < count; i++) {
        RObject<CPavoParameter> parameter(new CPavoParameter());
        if ((result = parameter->Read(reader)) < 0) return result;
        list->Add(parameter);
    }
    return 0;
}

int CPavoParameter::WriteList(CBinaryWriter* writer, const CList<CPavoParameter>* list) {
    const int count = list->GetCount();
    int result = writer->WriteInt32(static_cast<uint32_t>(count));
    if (result < 0) return result;
    for (int i = 0; i < count; i++) {
        RObject<CPavoParameter> parameter(list->Get(i));
        if (parameter == nullptr) continue;
        if ((result = parameter->Write(writer)) < 0) return result;
    }
    return 0;
}

} // namespace Orvelle::Kiv
