#include "CBinaryWriter.h"

#include "CByteArray.h"
#include "CStream.h"
#include "ObjectReferences.h"
#include "Result.h"
#include "_Guid.h"

#include <algorithm>
#include <cstring>

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t kTypeWriter = FourCharCode("binw");

} // namespace

CBinaryWriter::CBinaryWriter(CStream* stream, CBinary::ByteOrder order)
    : CObject(kTypeWriter), stream(AddReference(stream)), order(order) {}

CBinaryWriter::~CBinaryWriter() {
    ReleaseReference(stream);
}

int64_t CBinaryWriter::GetPosition() {
    return stream != nullptr ? stream->GetPosition() : -1;
}

int CBinaryWriter::WriteExact(const unsigned char* bytes, int count) {
    if (stream == nullptr) return RESULT_NULL_POINTER;
    const int written = stream->Write(bytes, count);
    if (written < 0) return written;
    return written == count ? count : RESULT_END_OF_STREAM;
}

int CBinaryWriter::WriteOrdered(uint64_t value, int width) {
    unsigned char bytes[8];
    for (int i = 0; i < width; ++i) {
        const int index = order == CBinary::BigEndian ? width - 1 - i : i;
        bytes[index] = static_cast<unsigned char>(value >> (8 * i));
    }
    return WriteExact(bytes, width);
}

int CBinaryWriter::WriteByte(uint8_t value) {
    if (stream == nullptr) return RESULT_NULL_POINTER;
    const int result = stream->WriteByte(value);
    if (result < 0) return result;
    return result == 0 ? RESULT_END_OF_STREAM : 1;
}

int CBinaryWriter::WriteInt16(uint16_t value) {
    return WriteOrdered(value, 2);
}

int CBinaryWriter::WriteInt32(uint32_t value) {
    return WriteOrdered(value, 4);
}

int CBinaryWriter::WriteInt32(uint32_t value, CBinary::FieldType type) {
    switch (type) {
    case CBinary::FieldTypeNone:
        return RESULT_OK;
    case CBinary::FieldType8:
        return WriteOrdered(value, 1);
    case CBinary::FieldType16:
        return WriteOrdered(value, 2);
    case CBinary::FieldType24:
        return WriteOrdered(value, 3);
    case CBinary::FieldType32:
        return WriteOrdered(value, 4);
    }
    return RESULT_NOT_SUPPORTED;
}

int CBinaryWriter::WriteFour(uint32_t value) {
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
        static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    return WriteExact(bytes, 4);
}

int CBinaryWriter::WriteInt64(uint64_t value) {
    return WriteOrdered(value, 8);
}

int CBinaryWriter::WriteFloat32(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return WriteOrdered(bits, 4);
}

int CBinaryWriter::WriteFloat64(double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    return WriteOrdered(bits, 8);
}

int CBinaryWriter::WriteGuid(const _Guid& value) {
    unsigned char bytes[16];
    value.ToByteArray(bytes);
    if (order == CBinary::BigEndian) {
        std::reverse(bytes, bytes + 4);
        std::reverse(bytes + 4, bytes + 6);
        std::reverse(bytes + 6, bytes + 8);
    }
    return WriteExact(bytes, 16);
}

int CBinaryWriter::WriteBytes(const unsigned char* data, int count) {
    if (count == 0) return 0;
    if (data == nullptr) return RESULT_ARGUMENT_NULL;
    if (count < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return WriteExact(data, count);
}

int CBinaryWriter::WriteBytes(CByteArray* array) {
    if (array == nullptr || array->length == 0) return 0;
    if (stream == nullptr) return RESULT_NULL_POINTER;
    const int written = stream->Write(array);
    if (written < 0) return written;
    return written == array->length ? written : RESULT_END_OF_STREAM;
}

} // namespace Orvelle::Kiv
