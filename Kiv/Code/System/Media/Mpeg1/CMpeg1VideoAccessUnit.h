#pragma once

#include "CObject.h"
#include "ObjectReferences.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CByteArray;
class CMemoryStream;
class CStream;
template <typename T> class CList;

// One start-code unit of an MPEG-1 video stream (ISO/IEC 11172-2): the start
// code's last byte and the bytes behind it up to the next start code.
class CMpeg1VideoCodingUnit : public CObject {
public:
    static constexpr uint32_t TypeId = FourCharCode("m1cu");

    static constexpr unsigned char PictureStartCode = 0x00;
    static constexpr unsigned char SliceStartCode = 0x01;
    static constexpr unsigned char UserDataStartCode = 0xB2;
    static constexpr unsigned char SequenceHeaderCode = 0xB3;
    static constexpr unsigned char SequenceEndCode = 0xB7;
    static constexpr unsigned char GroupStartCode = 0xB8;

    CMpeg1VideoCodingUnit();
    // Shares the buffer (a reference added).
    CMpeg1VideoCodingUnit(unsigned char unitType, CByteArray* buffer);
    ~CMpeg1VideoCodingUnit() override;

    // The scanner: the unit from the first start code at or after the
    // stream's position up to the next one, within the first length bytes.
    // 0 with out null when no unit is complete yet (the position unchanged);
    // with noMoreData the last unit runs to the end. out gets a new unit.
    static int Read(CMemoryStream* stream, int64_t length, bool noMoreData, CMpeg1VideoCodingUnit*& out);
    static int Read(CMemoryStream* stream, bool noMoreData, CMpeg1VideoCodingUnit*& out);
    // A new unit of length bytes (start code included) at offset.
    static int Read(CStream* stream, int64_t offset, int length, CMpeg1VideoCodingUnit*& out);
    // length bytes at the stream's position: 00 00 01, the type, the buffer;
    // RESULT_IO_ERROR when the start code or the bytes are not there.
    int Read(CStream* stream, int length);
    int Write(CStream* stream) const;

    int64_t GetPosition() const { return position; }
    // RESULT_ARGUMENT_OUT_OF_RANGE for a negative position.
    int SetPosition(int64_t value);
    unsigned char GetUnitType() const { return unitType; }
    void SetUnitType(unsigned char value) { unitType = value; }
    // The bytes after the start code with a reference for the caller; null when none.
    CByteArray* GetBuffer() const;
    int SetBuffer(CByteArray* value);
    // The unit's bytes with their start code: 4 + the buffer's length.
    int GetLength() const;

private:
    int64_t position = -1;
    unsigned char unitType = 0;
    CByteArray* buffer = nullptr;
};

// The start-code units of one MPEG-1 picture and the headers that lead into
// it, in stream order. Every lookup walks the list with the list's own
// cursor and restarts it, so a lookup in the middle of a walk with
// MoveNextCodingUnit starts that walk again.
//
// Reading from bytes keeps the slices as those bytes (their start codes
// noted) and makes unit objects of them only when a caller walks the list,
// asks for a unit of a type only they hold or adds a unit: counting, the
// length, lookups of other types and writing the picture out need none.
class CMpeg1VideoAccessUnit : public CObject {
public:
    static constexpr uint32_t TypeId = FourCharCode("m1au");

    CMpeg1VideoAccessUnit();
    ~CMpeg1VideoAccessUnit() override;

    // The first unit's position; -1 when there is none.
    int64_t GetPosition();
    // The first unit of the type with a reference for the caller, or null.
    CMpeg1VideoCodingUnit* GetCodingUnit(unsigned char unitType);
    bool ContainsCodingUnit(unsigned char unitType);
    void ResetCodingUnits();
    bool MoveNextCodingUnit();
    // With a reference for the caller; null before the first or after the last unit.
    CMpeg1VideoCodingUnit* GetCurrentCodingUnit();
    int AddCodingUnit(CMpeg1VideoCodingUnit* unit);
    int GetCount() const;
    // Bytes of every unit with its start code.
    int GetLength();

    // Clears the list and takes every unit of the bytes; with headersOnly it
    // stops before the first slice, which is not kept.
    int Read(CByteArray* bytes, int length, bool headersOnly);
    int Read(CMemoryStream* stream, bool headersOnly);
    int Read(CStream* stream, int length, bool headersOnly);
    // As Read(bytes, length, false) where a scanner has already found every
    // start code: starts holds, in order, the offset of each 00 00 01 in the
    // first length bytes. RESULT_ARGUMENT_OUT_OF_RANGE, nothing kept, for an
    // offset that is not one.
    int Read(CByteArray* bytes, int length, const int* starts, int count);
    // length bytes read at the stream's position, then as above.
    int Read(CStream* stream, int length, const int* starts, int count);
    // Clears the list and takes the units of another, sharing its units'
    // objects and the bytes of its slices, in its order.
    int ShareUnitsOf(CMpeg1VideoAccessUnit* other);
    // Every unit with its start code in list order; the first error ends it.
    // The array must hold GetLength() bytes.
    int Write(CByteArray* bytes);
    int Write(CStream* stream);

private:
    // Clears everything, then takes the units at offsets (start codes in the
    // first length bytes): the headers as objects, the first slice on as the
    // bytes. With share the array is kept as it is, else the slices are copied.
    int Build(CByteArray* bytes, int length, const std::vector<int>& offsets, bool share);
    void ClearTail();
    // Makes the slices' unit objects at the end of the list, once.
    void Settle();
    bool TailHolds(unsigned char unitType) const;

    CList<CMpeg1VideoCodingUnit>* units;
    // The slices' bytes; tailStarts are the offsets of their start codes in
    // it, the last running to tailEnd. tailBase is the array's offset in the
    // bytes read, for the units' positions.
    CByteArray* tail = nullptr;
    std::vector<int> tailStarts;
    int tailEnd = 0;
    int64_t tailBase = 0;
};

} // namespace Orvelle::Kiv
