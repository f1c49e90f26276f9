#include "Media/Gxf/CGxfValue.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "Console.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t kValueType = FourCharCode("gxfv");

// The length byte of a fixed-size value: it must be the size.
int ReadFixedLength(CBinaryReader* reader, int size, const char* className) {
    uint8_t length = 0;
    const int result = reader->ReadByte(&length);
    if (result < 0) return result;
    if (length != size) {
        Console::SystemLog(1, "%s::Read: length mismatch '%d'\n", className, length);
        return RESULT_ERROR;
    }
    return 0;
}

} // namespace

CGxfValue::CGxfValue(uint32_t typeId, uint8_t tag) : CObject(typeId), tag(tag) {}

int CGxfValue::WriteHeader(CBinaryWriter* writer) {
    int result = writer->WriteByte(tag);
    if (result < 0) return result;
    result = writer->WriteByte(static_cast<uint8_t>(GetLength()));
    return result < 0 ? result : 0;
}

int CGxfValue::Read(CBinaryReader* reader, CGxfValue*& out) {
    out = nullptr;
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    uint8_t tag = 0;
    int result = reader->ReadByte(&tag);
    if (result < 0) return result;
    CGxfValue* value = nullptr;
    if (tag == 0x40 || (tag >= 0x48 && tag <= 0x4C) || tag == 0x4F)
        value = new CGxfStringValue(tag);
    else if ((tag >= 0x41 && tag <= 0x46) || tag == 0x4E)
        value = new CGxfUInt32Value(tag);
    else if (tag == 0x47)
        value = new CGxfUInt64Value(tag);
    else if (tag == 0x4D)
        value = new CGxfBinaryValue(tag);
    else if (tag >= 0x50 && tag <= 0x52)
        value = new CGxfInt32Value(tag);
    else
        value = new CGxfDarkValue(tag);
    out = value;
    result = value->Read(reader);
    return result < 0 ? result : 0;
}

// --- text ---

CGxfStringValue::CGxfStringValue(uint8_t tag, const char* text) : CGxfValue(kValueType, tag) {
    if (text != nullptr) SetText(text, static_cast<int>(std::strlen(text)));
}

CGxfStringValue::~CGxfStringValue() {
    delete[] text;
}

void CGxfStringValue::SetText(const char* bytes, int count) {
    delete[] text;
    // The length byte leaves room for 254 characters and the zero.
    if (count > 254) count = 254;
    text = new char[count + 1];
    std::memcpy(text, bytes, static_cast<size_t>(count));
    text[count] = 0;
}

int CGxfStringValue::GetLength() {
    return text == nullptr ? 0 : static_cast<uint8_t>(std::strlen(text) + 1);
}

int CGxfStringValue::Read(CBinaryReader* reader) {
    uint8_t length = 0;
    int result = reader->ReadByte(&length);
    if (result < 0) return result;
    delete[] text;
    text = nullptr;
    if (length == 0) return 0;
    unsigned char bytes[255];
    result = reader->ReadBytes(bytes, length);
    if (result < 0) return result;
    const void* zero = std::memchr(bytes, 0, length);
    SetText(reinterpret_cast<const char*>(bytes),
            zero != nullptr ? static_cast<int>(static_cast<const unsigned char*>(zero) - bytes) : length);
    return 0;
}

int CGxfStringValue::Write(CBinaryWriter* writer) {
    int result = WriteHeader(writer);
    if (result < 0 || text == nullptr) return result;
    result = writer->WriteBytes(reinterpret_cast<const unsigned char*>(text), GetLength());
    return result < 0 ? result : 0;
}

// --- numbers ---

CGxfUInt32Value::CGxfUInt32Value(uint8_t tag, uint32_t value) : CGxfValue(kValueType, tag), value(value) {}

int CGxfUInt32Value::Read(CBinaryReader* reader) {
    int result = ReadFixedLength(reader, 4, "CGxfUInt32Value");
    if (result < 0) return result;
    result = reader->ReadInt32(&value);
    return result < 0 ? result : 0;
}

int CGxfUInt32Value::Write(CBinaryWriter* writer) {
    int result = WriteHeader(writer);
    if (result < 0) return result;
    result = writer->WriteInt32(value);
    return result < 0 ? result : 0;
}

CGxfInt32Value::CGxfInt32Value(uint8_t tag, int32_t value) : CGxfValue(kValueType, tag), value(value) {}

int CGxfInt32Value::Read(CBinaryReader* reader) {
    int result = ReadFixedLength(reader, 4, "CGxfInt32Value");
    if (result < 0) return result;
    result = reader->ReadInt32(&value);
    return result < 0 ? result : 0;
}

int CGxfInt32Value::Write(CBinaryWriter* writer) {
    int result = WriteHeader(writer);
    if (result < 0) return result;
    result = writer->WriteInt32(static_cast<uint32_t>(value));
    return result < 0 ? result : 0;
}

CGxfUInt64Value::CGxfUInt64Value(uint8_t tag, uint64_t value) : CGxfValue(kValueType, tag), value(value) {}

int CGxfUInt64Value::Read(CBinaryReader* reader) {
    int result = ReadFixedLength(reader, 8, "CGxfUInt64Value");
    if (result < 0) return result;
    result = reader->ReadInt64(&value);
    return result < 0 ? result : 0;
}

int CGxfUInt64Value::Write(CBinaryWriter* writer) {
    int result = WriteHeader(writer);
    if (result < 0) return result;
    result = writer->WriteInt64(value);
    return result < 0 ? result : 0;
}

CGxfBinaryValue::CGxfBinaryValue(uint8_t tag, const uint8_t* source) : CGxfValue(kValueType, tag) {
    if (source != nullptr) std::memcpy(bytes, source, sizeof bytes);
}

int CGxfBinaryValue::Read(CBinaryReader* reader) {
    int result = ReadFixedLength(reader, 8, "CGxfBinaryValue");
    if (result < 0) return result;
    result = reader->ReadBytes(bytes, 8);
    return result < 0 ? result : 0;
}

int CGxfBinaryValue::Write(CBinaryWriter* writer) {
    int result = WriteHeader(writer);
    if (result < 0) return result;
    result = writer->WriteBytes(bytes, 8);
    return result < 0 ? result : 0;
}

// --- unknown tags ---

CGxfDarkValue::CGxfDarkValue(uint8_t tag) : CGxfValue(kValueType, tag) {}

CGxfDarkValue::~CGxfDarkValue() {
    ReleaseReference(data);
}

int CGxfDarkValue::GetLength() {
    return data != nullptr ? data->GetLength() : 0;
}

int CGxfDarkValue::Read(CBinaryReader* reader) {
    uint8_t length = 0;
    int result = reader->ReadByte(&length);
    if (result < 0) return result;
    ReleaseReference(data);
    data = nullptr;
    if (length == 0) return 0;
    unsigned char bytes[255];
    result = reader->ReadBytes(bytes, length);
    if (result < 0) return result;
    data = new CByteArray(bytes, length);
    return 0;
}

int CGxfDarkValue::Write(CBinaryWriter* writer) {
    int result = WriteHeader(writer);
    if (result < 0 || data == nullptr) return result;
    result = writer->WriteBytes(data->GetData(), data->GetLength());
    return result < 0 ? result : 0;
}

} // namespace Orvelle::Kiv
