#pragma once

#include "CBinary.h"
#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CStream;
class _Guid;

// Writes fixed-width fields to a stream in a byte order. Every field goes to
// the stream in one write and answers its width; a short write is
// RESULT_END_OF_STREAM and a stream error is passed back. Without a stream
// every write answers RESULT_NULL_POINTER.
class CBinaryWriter : public CObject {
public:
    CBinaryWriter(CStream* stream, CBinary::ByteOrder order);
    ~CBinaryWriter() override;

    CBinary::ByteOrder GetByteOrder() const { return order; }

    // The stream's position, -1 without a stream.
    int64_t GetPosition();

    int WriteByte(uint8_t value);
    int WriteInt16(uint16_t value);
    int WriteInt32(uint32_t value);
    // The low bytes of the value that the field type names; nothing (0) for
    // FieldTypeNone, RESULT_NOT_SUPPORTED for an unknown type.
    int WriteInt32(uint32_t value, CBinary::FieldType type);
    // A four-character code, most significant byte first whatever the order.
    int WriteFour(uint32_t value);
    int WriteInt64(uint64_t value);
    int WriteFloat32(float value);
    int WriteFloat64(double value);
    // The three integer fields in the writer's order, the last eight bytes as they are.
    int WriteGuid(const _Guid& value);
    // 0 for a count of 0 (even with null data); RESULT_ARGUMENT_NULL for null
    // data, RESULT_ARGUMENT_OUT_OF_RANGE for a negative count.
    int WriteBytes(const unsigned char* data, int count);
    // 0 for a null or empty array.
    int WriteBytes(CByteArray* array);

private:
    int WriteExact(const unsigned char* bytes, int count);
    // Lays out the low width bytes of value in the writer's order and writes them.
    int WriteOrdered(uint64_t value, int width);

    CStream* stream;
    CBinary::ByteOrder order;
};

} // namespace Orvelle::Kiv
