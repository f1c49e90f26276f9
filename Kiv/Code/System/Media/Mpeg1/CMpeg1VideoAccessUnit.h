#pragma once

#include "CObject.h"
#include "ObjectReferences.h"

#include <cstdint>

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
    // Every unit with its start code in list order; the first error ends it.
    // The array must hold GetLength() bytes.
    int Write(CByteArray* bytes);
    int Write(CStream* stream);

private:
    CList<CMpeg1VideoCodingUnit>* units;
};

} // namespace Orvelle::Kiv
