#pragma once

#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;

// Bit fields over a byte array, most significant bit of each byte first:
// bit p is bit 7 - p % 8 of byte p / 8. Reads stop at the length; writes may
// fill the whole array and extend the length. Also reads and writes
// Exp-Golomb codes. The bytes are taken exactly as they are.
//
// Every operation but the constructors, GetBuffer, GetLength, GetPosition,
// SetPosition and ToByteArray answers RESULT_NULL_POINTER without an array.
// A failed read or write leaves the position alone, except that an
// Exp-Golomb read keeps the bits it consumed before failing.
class CBitStream : public CObject {
public:
    // For writing: room for bits bits (rounded up to whole bytes, zeroed); length 0.
    explicit CBitStream(int bits);
    // For reading: the array shared, its length 8 bits per byte (an array of
    // more than 268,435,455 bytes is read only up to there).
    explicit CBitStream(CByteArray* array);
    ~CBitStream() override;

    // The array with a reference for the caller; null when there is none.
    CByteArray* GetBuffer();
    int GetLength() const { return length; }
    int GetPosition() const { return position; }
    // RESULT_ARGUMENT_OUT_OF_RANGE unless 0 <= bit < length.
    int SetPosition(int bit);
    // RESULT_ARGUMENT_OUT_OF_RANGE unless the new position is 0 or more and below the length.
    int Skip(int bits);
    // The index of the last 1 bit; RESULT_ERROR with -1 when every bit is 0.
    int GetStopPosition(int* index);

    // One bit; RESULT_ARGUMENT_OUT_OF_RANGE at the end.
    int Read(bool* bit);
    // count bits, most significant first; RESULT_ARGUMENT_OUT_OF_RANGE when
    // count is negative or wider than the value, or passes the length.
    int Read(int count, uint8_t* value);
    int Read(int count, uint16_t* value);
    int Read(int count, uint32_t* value);
    int Read(int count, uint64_t* value);
    // ue(v) into 8 or 32 bits; se(v).
    int Read(uint8_t* value);
    int Read(uint32_t* value);
    int Read(int32_t* value);

    // The low count (0 to 32) bits of value; RESULT_ARGUMENT_OUT_OF_RANGE when
    // they do not fit the array.
    int Write(int count, uint32_t value);
    int Write(bool bit);
    // ue(v) of any 32-bit value; se(v) of any 32-bit signed value.
    int Write(uint32_t value);
    int Write(int32_t value);

    // A copy of the (length + 7) / 8 bytes (one reference, the caller's).
    CByteArray* ToByteArray() const;

private:
    template <typename T> int ReadBits(int count, T* value);
    void Store(int at, int count, uint32_t value);
    int WriteExpGolomb(uint64_t value);
    int64_t Capacity() const;

    CByteArray* array = nullptr;
    unsigned char* data = nullptr;
    // Bytes of memory behind data.
    int byteCount = 0;
    int length = 0;
    int position = 0;
};

} // namespace Orvelle::Kiv
