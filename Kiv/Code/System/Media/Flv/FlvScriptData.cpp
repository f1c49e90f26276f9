#include "Media/Flv/FlvScriptData.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CString.h"
#include "Console.h"
#include "ObjectReferences.h"
#include "Result.h"
#include "_DateTime.h"
#include "_DateTimeOffset.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Orvelle::Kiv {

namespace {

// How deep the values being read on this thread are nested.
thread_local int flvReadDepth = 0;

class FlvDepthScope {
public:
    FlvDepthScope() { ++flvReadDepth; }
    ~FlvDepthScope() { --flvReadDepth; }
    FlvDepthScope(const FlvDepthScope&) = delete;
    FlvDepthScope& operator=(const FlvDepthScope&) = delete;
};

// The last tick of 9999-12-31, the calendar's end.
constexpr int64_t kFlvLastTick = 3155378975999999999;

} // namespace

// --- value ---

CFlvScriptDataValue::CFlvScriptDataValue(uint8_t dataType) : CObject(0), dataType(dataType) {}

const char* CFlvScriptDataValue::ToString() {
    return "";
}

int CFlvScriptDataValue::ReadValue(CBinaryReader* reader, CFlvScriptDataValue*& out) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    uint8_t type = 0;
    const int read = reader->ReadByte(&type);
    if (read < 0) return read;
    out = nullptr;
    switch (type) {
    case Number:
        out = new CFlvScriptDataDouble();
        break;
    case Boolean:
        out = new CFlvScriptDataBoolean();
        break;
    case String:
    case MovieClip:
        out = new CFlvScriptDataString(type);
        break;
    case Object:
        out = new CFlvScriptDataObjectArray();
        break;
    case EcmaArray:
        out = new CFlvScriptDataEcmaVariableArray();
        break;
    case ObjectEnd:
        return read;
    case StrictArray:
        out = new CFlvScriptDataStrictVariableArray();
        break;
    case Date:
        out = new CFlvScriptDataDate();
        break;
    default:
        return RESULT_ERROR;
    }
    if (flvReadDepth >= MaximumDepth) return RESULT_FORMAT_ERROR;
    FlvDepthScope scope;
    return out->Read(reader);
}

// --- number ---

CFlvScriptDataDouble::CFlvScriptDataDouble(double value) : CFlvScriptDataValue(Number), value(value) {}

int CFlvScriptDataDouble::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    const int result = reader->ReadFloat64(&value);
    return result < 0 ? result : 0;
}

int CFlvScriptDataDouble::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    const int result = writer->WriteFloat64(value);
    return result < 0 ? result : 0;
}

const char* CFlvScriptDataDouble::ToString() {
    snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// --- boolean ---

CFlvScriptDataBoolean::CFlvScriptDataBoolean(uint8_t value) : CFlvScriptDataValue(Boolean), value(value) {}

int CFlvScriptDataBoolean::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    const int result = reader->ReadByte(&value);
    return result < 0 ? result : 0;
}

int CFlvScriptDataBoolean::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    const int result = writer->WriteByte(value);
    return result < 0 ? result : 0;
}

const char* CFlvScriptDataBoolean::ToString() {
    return value != 0 ? "true" : "false";
}

// --- string ---

CFlvScriptDataString::CFlvScriptDataString(uint8_t dataType) : CFlvScriptDataValue(dataType) {}

CFlvScriptDataString::CFlvScriptDataString(const char* value) : CFlvScriptDataValue(String) {
    if (value == nullptr) return;
    text = new CString(value);
    const size_t length = strlen(value);
    bytes = new CByteArray(reinterpret_cast<const unsigned char*>(value),
                           length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(length));
}

CFlvScriptDataString::~CFlvScriptDataString() {
    ReleaseReference(bytes);
    ReleaseReference(text);
}

int CFlvScriptDataString::GetSize() {
    return 2 + (bytes != nullptr ? bytes->length : 0);
}

int CFlvScriptDataString::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    uint16_t length = 0;
    int result = reader->ReadInt16(&length);
    if (result < 0) return result;
    ReleaseReference(bytes);
    bytes = new CByteArray(length);
    if ((result = reader->ReadBytes(bytes)) < 0) return result;
    ReleaseReference(text);
    text = length > 0 ? new CString(reinterpret_cast<const char*>(bytes->GetData()), length) : new CString();
    return 0;
}

int CFlvScriptDataString::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    const int length = bytes != nullptr ? bytes->length : 0;
    if (length > 0xFFFF) return RESULT_ARGUMENT_OUT_OF_RANGE;
    int result = writer->WriteInt16(static_cast<uint16_t>(length));
    if (result >= 0 && length > 0) result = writer->WriteBytes(bytes);
    return result < 0 ? result : 0;
}

const char* CFlvScriptDataString::ToString() {
    return text != nullptr ? text->GetChars() : "";
}

// --- date ---

CFlvScriptDataDate::CFlvScriptDataDate(double dateTime, int16_t localOffset)
    : CFlvScriptDataValue(Date), dateTime(dateTime), localOffset(localOffset) {}

int CFlvScriptDataDate::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int result = reader->ReadFloat64(&dateTime);
    if (result >= 0) result = reader->ReadInt16(&localOffset);
    return result < 0 ? result : 0;
}

int CFlvScriptDataDate::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = writer->WriteFloat64(dateTime);
    if (result >= 0) result = writer->WriteInt16(static_cast<uint16_t>(localOffset));
    return result < 0 ? result : 0;
}

const char* CFlvScriptDataDate::ToString() {
    // The clock time in ticks from 1970, computed in doubles and held to the
    // calendar so that no file value can overflow the conversion.
    const double offsetTicks = localOffset * 60.0 * _DateTime::TicksPerSecond;
    double sinceEpoch = dateTime * 10000.0 + offsetTicks;
    const auto first = static_cast<double>(-_DateTime::TicksOf1970);
    const auto last = static_cast<double>(kFlvLastTick - _DateTime::TicksOf1970);
    int64_t ticks = 0;
    if (std::isnan(sinceEpoch) || sinceEpoch <= first)
        ticks = 0;
    else if (sinceEpoch >= last)
        ticks = kFlvLastTick;
    else
        ticks = _DateTime::TicksOf1970 + static_cast<int64_t>(sinceEpoch);
    const _DateTimeOffset instant(ticks, static_cast<int64_t>(offsetTicks));
    char buffer[_DateTimeOffset::ISO8601Length + 1] = {};
    instant.ToISO8601String(buffer);
    snprintf(text, sizeof text, "%s", buffer);
    return text;
}

// --- entries ---

CFlvScriptDataEntries::~CFlvScriptDataEntries() {
    for (int i = 0; i < count; i++) {
        ReleaseReference(names[i]);
        ReleaseReference(values[i]);
    }
}

CFlvScriptDataString* CFlvScriptDataEntries::GetName(int index) const {
    return index >= 0 && index < count ? names[index] : nullptr;
}

CFlvScriptDataValue* CFlvScriptDataEntries::GetValue(int index) const {
    return index >= 0 && index < count ? values[index] : nullptr;
}

CFlvScriptDataValue* CFlvScriptDataEntries::Find(const char* name) const {
    if (name == nullptr) return nullptr;
    for (int i = 0; i < count; i++) {
        if (names[i] != nullptr && CString::EqualsIgnoreCase(names[i]->GetText(), name))
            return AddReference(values[i]);
    }
    return nullptr;
}

bool CFlvScriptDataEntries::Add(CFlvScriptDataString* name, CFlvScriptDataValue* value) {
    if (count >= Capacity) return false;
    names[count] = AddReference(name);
    values[count] = AddReference(value);
    count++;
    return true;
}

int CFlvScriptDataEntries::GetSize() const {
    int size = 0;
    for (int i = 0; i < count; i++) {
        if (names[i] != nullptr) size += names[i]->GetSize();
        if (values[i] != nullptr) size += 1 + values[i]->GetSize();
    }
    return size;
}

int CFlvScriptDataEntries::Write(CBinaryWriter* writer) const {
    for (int i = 0; i < count; i++) {
        int result = 0;
        if (names[i] != nullptr && (result = names[i]->Write(writer)) < 0) return result;
        if (values[i] == nullptr) continue;
        if ((result = writer->WriteByte(values[i]->GetDataType())) < 0) return result;
        if ((result = values[i]->Write(writer)) < 0) return result;
    }
    return 0;
}

int CFlvScriptDataEntries::ReadProperties(CBinaryReader* reader) {
    for (;;) {
        auto* name = new CFlvScriptDataString();
        int result = name->Read(reader);
        CFlvScriptDataValue* value = nullptr;
        if (result >= 0) result = CFlvScriptDataValue::ReadValue(reader, value);
        if (result >= 0 && value != nullptr) Add(name, value);
        name->Release();
        ReleaseReference(value);
        if (result < 0) return result;
        if (value == nullptr) return 0;
    }
}

int CFlvScriptDataEntries::WriteEnd(CBinaryWriter* writer) {
    int result = writer->WriteInt16(static_cast<uint16_t>(0));
    if (result >= 0) result = writer->WriteByte(CFlvScriptDataValue::ObjectEnd);
    return result < 0 ? result : 0;
}

// --- object ---

CFlvScriptDataObjectArray::CFlvScriptDataObjectArray() : CFlvScriptDataValue(Object) {}

int CFlvScriptDataObjectArray::GetSize() {
    return 3 + entries.GetSize();
}

int CFlvScriptDataObjectArray::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    return entries.ReadProperties(reader);
}

int CFlvScriptDataObjectArray::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    const int result = entries.Write(writer);
    return result < 0 ? result : CFlvScriptDataEntries::WriteEnd(writer);
}

// --- arrays ---

CFlvScriptDataVariableArray::CFlvScriptDataVariableArray(uint8_t dataType) : CFlvScriptDataValue(dataType) {}

int CFlvScriptDataVariableArray::GetSize() {
    return 4 + entries.GetSize();
}

int CFlvScriptDataVariableArray::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    const int result = writer->WriteInt32(static_cast<uint32_t>(entries.GetCount()));
    return result < 0 ? result : entries.Write(writer);
}

int CFlvScriptDataVariableArray::AddValue(const char* name, CFlvScriptDataValue* value) {
    if (entries.GetCount() >= CFlvScriptDataEntries::Capacity) return RESULT_ARRAY_FULL;
    auto* held = new CFlvScriptDataString(name != nullptr ? name : "");
    entries.Add(held, value);
    held->Release();
    return 0;
}

CFlvScriptDataEcmaVariableArray::CFlvScriptDataEcmaVariableArray() : CFlvScriptDataVariableArray(EcmaArray) {}

int CFlvScriptDataEcmaVariableArray::GetSize() {
    return CFlvScriptDataVariableArray::GetSize() + 3;
}

int CFlvScriptDataEcmaVariableArray::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    uint32_t approximateCount = 0;
    int result = reader->ReadInt32(&approximateCount);
    if (result < 0) return result;
    if ((result = entries.ReadProperties(reader)) < 0) return result;
    // The texts are made only when the log will show them.
    const int shown = Console::GetSystemConsole()->GetLevel() >= 5 ? entries.GetCount() : 0;
    for (int i = 0; i < shown; i++) {
        Console::SystemLog(5, "CFlvScriptDataEcmaVariableArray::Read: name: %s, value: %s\n",
                           entries.GetName(i)->ToString(), entries.GetValue(i)->ToString());
    }
    return 0;
}

int CFlvScriptDataEcmaVariableArray::Write(CBinaryWriter* writer) {
    const int result = CFlvScriptDataVariableArray::Write(writer);
    return result < 0 ? result : CFlvScriptDataEntries::WriteEnd(writer);
}

CFlvScriptDataStrictVariableArray::CFlvScriptDataStrictVariableArray()
    : CFlvScriptDataVariableArray(StrictArray) {}

int CFlvScriptDataStrictVariableArray::GetSize() {
    return 4 + entries.GetSize();
}

int CFlvScriptDataStrictVariableArray::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    uint32_t count = 0;
    int result = reader->ReadInt32(&count);
    if (result < 0) return result;
    for (uint32_t i = 0; i < count; i++) {
        CFlvScriptDataValue* value = nullptr;
        result = ReadValue(reader, value);
        // An end marker in the list holds no value.
        if (result >= 0 && value != nullptr) entries.Add(nullptr, value);
        ReleaseReference(value);
        if (result < 0) return result;
    }
    return 0;
}

int CFlvScriptDataStrictVariableArray::Write(CBinaryWriter* writer) {
    return CFlvScriptDataVariableArray::Write(writer);
}

// --- tag ---

CFlvScriptDataTag::CFlvScriptDataTag() : CFlvTag(ScriptDataTagType) {}

CFlvScriptDataTag::CFlvScriptDataTag(const char* method)
    : CFlvTag(ScriptDataTagType), name(new CFlvScriptDataString(method)),
      arguments(new CFlvScriptDataEcmaVariableArray()) {}

CFlvScriptDataTag::~CFlvScriptDataTag() {
    ReleaseReference(name);
    ReleaseReference(arguments);
}

int CFlvScriptDataTag::GetDataSize() {
    int size = 0;
    if (name != nullptr) size += 1 + name->GetSize();
    if (arguments != nullptr) size += 1 + arguments->GetSize();
    return size;
}

int CFlvScriptDataTag::ReadData(CBinaryReader* reader) {
    ReleaseReference(name);
    name = nullptr;
    int result = CFlvScriptDataValue::ReadValue(reader, name);
    if (result < 0) return result;
    ReleaseReference(arguments);
    arguments = nullptr;
    return CFlvScriptDataValue::ReadValue(reader, arguments);
}

int CFlvScriptDataTag::WriteData(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    for (CFlvScriptDataValue* value : {name, arguments}) {
        if (value == nullptr) continue;
        int result = writer->WriteByte(value->GetDataType());
        if (result >= 0) result = value->Write(writer);
        if (result < 0) return result;
    }
    return 0;
}

bool CFlvScriptDataTag::IsMethod(const char* method) const {
    if (name == nullptr || name->GetDataType() != CFlvScriptDataValue::String || method == nullptr)
        return false;
    return CString::EqualsIgnoreCase(static_cast<CFlvScriptDataString*>(name)->GetText(), method);
}

CFlvScriptDataValue* CFlvScriptDataTag::GetArgument(const char* key) const {
    if (arguments == nullptr) return nullptr;
    const uint8_t type = arguments->GetDataType();
    if (type != CFlvScriptDataValue::EcmaArray && type != CFlvScriptDataValue::StrictArray) return nullptr;
    return static_cast<CFlvScriptDataVariableArray*>(arguments)->GetValue(key);
}

int CFlvScriptDataTag::AddArgument(const char* key, double value) {
    if (arguments == nullptr) return RESULT_NULL_POINTER;
    const uint8_t type = arguments->GetDataType();
    if (type != CFlvScriptDataValue::EcmaArray && type != CFlvScriptDataValue::StrictArray)
        return RESULT_NOT_SUPPORTED;
    auto* number = new CFlvScriptDataDouble(value);
    const int result = static_cast<CFlvScriptDataVariableArray*>(arguments)->AddValue(key, number);
    number->Release();
    return result;
}

} // namespace Orvelle::Kiv
