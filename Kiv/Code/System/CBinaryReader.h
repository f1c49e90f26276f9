#pragma once

#include "CBinary.h"
#include "CObject.h"
#include "CStream.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class _Guid;

// Reads fixed-width fields from a stream in a byte order. Every read asks the
// stream once for exactly its width and answers that width; a short read is
// RESULT_END_OF_STREAM and a stream error is passed back. The out-value is
// stored only when the read succeeds. Without a stream every read answers
// RESULT_NULL_POINTER; a null out-pointer RESULT_ARGUMENT_NULL.
class CBinaryReader : public CObject {
public:
    // Little-endian.
    explicit CBinaryReader(CStream* stream);
    CBinaryReader(CStream* stream, CBinary::ByteOrder order);
    ~CBinaryReader() override;

    CBinary::ByteOrder GetByteOrder() const { return order; }

    // The stream's, or -1 without one.
    int64_t GetLength();
    int64_t GetPosition();
    int Seek(int64_t offset, CStream::SeekOrigin origin, int64_t* newPosition = nullptr);
    // A seek from the current position.
    int Skip(int64_t count);

    int ReadByte(uint8_t* value);
    int ReadByte(int8_t* value);
    int ReadInt16(uint16_t* value);
    int ReadInt16(int16_t* value);
    int ReadInt32(uint32_t* value);
    int ReadInt32(int32_t* value);
    // A field of the given type, zero-extended; FieldTypeNone stores the
    // default and reads nothing. Answers the bytes read; an unknown type
    // leaves the value 0 and answers 0.
    int ReadInt32(uint32_t* value, CBinary::FieldType type, uint32_t defaultValue);
    int ReadInt32(int32_t* value, CBinary::FieldType type, int32_t defaultValue);
    // A four-character code, first character in the most significant byte,
    // whatever the reader's order.
    int ReadFour(uint32_t* value);
    int ReadInt64(uint64_t* value);
    int ReadInt64(int64_t* value);
    int ReadInt64(unsigned long long* value);
    int ReadInt64(long long* value);
    int ReadFloat32(float* value);
    int ReadFloat64(double* value);
    // The three integer fields in the reader's order, the last eight bytes as they are.
    int ReadGuid(_Guid* value);
    // count bytes as they are; RESULT_ARGUMENT_OUT_OF_RANGE for a negative count.
    int ReadBytes(unsigned char* data, int count);
    // The array's length of bytes through the stream's array read (a memory
    // stream shares its storage instead of copying); 0 at once for an empty array.
    int ReadBytes(CByteArray* array);

private:
    // Reads exactly count (at most 16) bytes into bytes.
    int ReadExact(unsigned char* bytes, int count);
    template <typename T> int ReadSwapped(T* value);
    template <typename T> int ReadField(T* value, CBinary::FieldType type, T defaultValue);

    CStream* stream;
    CBinary::ByteOrder order;
};

} // namespace Orvelle::Kiv
