#include "CBinaryReader.h"

#include "CByteArray.h"
#include "ObjectReferences.h"
#include "Result.h"
#include "_Guid.h"

#include <algorithm>
#include <cstring>

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t kTypeReader = FourCharCode("binr");

} // namespace

CBinaryReader::CBinaryReader(CStream* stream) : CBinaryReader(stream, CBinary::LittleEndian) {}

CBinaryReader::CBinaryReader(CStream* stream, CBinary::ByteOrder order)
    : CObject(kTypeReader), stream(AddReference(stream)), order(order) {}

CBinaryReader::~CBinaryReader() {
    ReleaseReference(stream);
}

int64_t CBinaryReader::GetLength() {
    return stream != nullptr ? stream->GetLength() : -1;
}

int64_t CBinaryReader::GetPosition() {
    return stream != nullptr ? stream->GetPosition() : -1;
}

int CBinaryReader::Seek(int64_t offset, CStream::SeekOrigin origin, int64_t* newPosition) {
    if (stream == nullptr) return RESULT_NULL_POINTER;
    return stream->Seek(offset, origin, newPosition);
}

int CBinaryReader::Skip(int64_t count) {
    if (stream == nullptr) return RESULT_NULL_POINTER;
    return stream->Seek(count, CStream::Current, nullptr);
}

int CBinaryReader::ReadExact(unsigned char* bytes, int count) {
    if (stream == nullptr) return RESULT_NULL_POINTER;
    const int got = stream->Read(bytes, count);
    if (got < 0) return got;
    return got == count ? count : RESULT_END_OF_STREAM;
}

template <typename T> int CBinaryReader::ReadSwapped(T* value) {
    if (value == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned char bytes[sizeof(T)];
    const int result = ReadExact(bytes, sizeof(T));
    if (result < 0) return result;
    if (order == CBinary::BigEndian) std::reverse(bytes, bytes + sizeof(T));
    memcpy(value, bytes, sizeof(T));
    return result;
}

int CBinaryReader::ReadByte(uint8_t* value) {
    return ReadSwapped(value);
}
int CBinaryReader::ReadByte(int8_t* value) {
    return ReadSwapped(value);
}
int CBinaryReader::ReadInt16(uint16_t* value) {
    return ReadSwapped(value);
}
int CBinaryReader::ReadInt16(int16_t* value) {
    return ReadSwapped(value);
}
int CBinaryReader::ReadInt32(uint32_t* value) {
    return ReadSwapped(value);
}
int CBinaryReader::ReadInt32(int32_t* value) {
    return ReadSwapped(value);
}
int CBinaryReader::ReadInt64(uint64_t* value) {
    return ReadSwapped(value);
}
int CBinaryReader::ReadInt64(int64_t* value) {
    return ReadSwapped(value);
}
int CBinaryReader::ReadInt64(unsigned long long* value) {
    return ReadSwapped(value);
}
int CBinaryReader::ReadInt64(long long* value) {
    return ReadSwapped(value);
}
int CBinaryReader::ReadFloat32(float* value) {
    return ReadSwapped(value);
}
int CBinaryReader::ReadFloat64(double* value) {
    return ReadSwapped(value);
}

int CBinaryReader::ReadFour(uint32_t* value) {
    if (value == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned char bytes[4];
    const int result = ReadExact(bytes, 4);
    if (result < 0) return result;
    *value = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    return result;
}

template <typename T> int CBinaryReader::ReadField(T* value, CBinary::FieldType type, T defaultValue) {
    if (value == nullptr) return RESULT_ARGUMENT_NULL;
    *value = 0;
    int width = 0;
    switch (type) {
    case CBinary::FieldTypeNone:
        *value = defaultValue;
        return RESULT_OK;
    case CBinary::FieldType8:
        width = 1;
        break;
    case CBinary::FieldType16:
        width = 2;
        break;
    case CBinary::FieldType24:
        width = 3;
        break;
    case CBinary::FieldType32:
        width = 4;
        break;
    default:
        return RESULT_OK;
    }
    unsigned char bytes[4];
    const int result = ReadExact(bytes, width);
    if (result < 0) return result;
    uint32_t field = 0;
    for (int i = 0; i < width; ++i) {
        const int index = order == CBinary::BigEndian ? i : width - 1 - i;
        field = field << 8 | bytes[index];
    }
    *value = static_cast<T>(field);
    return result;
}

int CBinaryReader::ReadInt32(uint32_t* value, CBinary::FieldType type, uint32_t defaultValue) {
    return ReadField(value, type, defaultValue);
}

int CBinaryReader::ReadInt32(int32_t* value, CBinary::FieldType type, int32_t defaultValue) {
    return ReadField(value, type, defaultValue);
}

int CBinaryReader::ReadGuid(_Guid* value) {
    if (value == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned char bytes[16];
    const int result = ReadExact(bytes, 16);
    if (result < 0) return result;
    if (order == CBinary::BigEndian) {
        std::reverse(bytes, bytes + 4);
        std::reverse(bytes + 4, bytes + 6);
        std::reverse(bytes + 6, bytes + 8);
    }
    *value = _Guid(bytes);
    return result;
}

int CBinaryReader::ReadBytes(unsigned char* data, int count) {
    if (data == nullptr) return RESULT_ARGUMENT_NULL;
    if (count < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (stream == nullptr) return RESULT_NULL_POINTER;
    const int got = stream->Read(data, count);
    if (got < 0) return got;
    return got == count ? count : RESULT_END_OF_STREAM;
}

int CBinaryReader::ReadBytes(CByteArray* array) {
    if (array == nullptr) return RESULT_ARGUMENT_NULL;
    if (array->length == 0) return 0;
    if (stream == nullptr) return RESULT_NULL_POINTER;
    const int got = stream->Read(array);
    if (got < 0) return got;
    return got == array->length ? got : RESULT_END_OF_STREAM;
}

} // namespace Orvelle::Kiv
