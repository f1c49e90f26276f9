#pragma once

#include "CObject.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CMemoryStream;
class CStream;
template <typename T> class CList;

// One start-code unit of MPEG-4 Part 2 video: the start code value and the
// body bytes up to the next 00 00 01 (there is no four-byte form).
class CMpeg4VideoCodingUnit : public CObject {
public:
    static constexpr uint32_t TypeId = FourCharCode("m4cu");

    CMpeg4VideoCodingUnit();
    ~CMpeg4VideoCodingUnit() override;

    // The next unit from the memory stream's position up to its length (or end).
    // Result 0 and no unit while no complete unit is there (atEnd: the data ends there).
    static int Read(CMemoryStream* stream, bool atEnd, CMpeg4VideoCodingUnit*& out);
    static int Read(CMemoryStream* stream, int end, bool atEnd, CMpeg4VideoCodingUnit*& out);
    // A unit of count bytes (start code included) at position.
    static int Read(CStream* stream, long long position, int count, CMpeg4VideoCodingUnit*& out);
    // count bytes at the stream's position: RESULT_IO_ERROR unless they open with a start code.
    int Read(CStream* stream, int count);
    // 00 00 01, the type and the body; the position becomes the stream's.
    int Write(CStream* stream);

    unsigned char GetUnitType() const { return unitType; }
    int64_t GetPosition() const { return position; }
    // With a reference for the caller; null without a body.
    CByteArray* GetBody() const;
    int GetLength() const;

private:
    unsigned char unitType = 0;
    int64_t position = -1;
    CByteArray* body = nullptr;
};

// The coding units of one MPEG-4 Part 2 access unit, in stream order.
class CMpeg4VideoAccessUnit : public CObject {
public:
    static constexpr uint32_t TypeId = FourCharCode("m4au");

    CMpeg4VideoAccessUnit();
    ~CMpeg4VideoAccessUnit() override;

    int AddCodingUnit(CMpeg4VideoCodingUnit* unit);
    // With a reference for the caller.
    CList<CMpeg4VideoCodingUnit>* GetCodingUnits() const;
    // 4 + body bytes over the units.
    int GetLength() const;
    // Empties the list and reads units to the end of the data.
    int Read(CMemoryStream* stream);
    int Read(CByteArray* bytes, int length);
    int Write(CByteArray* bytes) const;
    int Write(CStream* stream) const;

private:
    CList<CMpeg4VideoCodingUnit>* units;
};

} // namespace Orvelle::Kiv
