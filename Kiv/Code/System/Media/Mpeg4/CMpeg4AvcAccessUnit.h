#pragma once

#include "CList.h"
#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CMemoryStream;
class CMpeg4AvcNalUnit;
class CMpeg4AvcSeiMessage;
class CStream;

// The NAL units of one H.264 access unit, moved between the Annex B byte
// stream (start codes) and the length-prefixed sample form. The access unit
// delimiter is kept apart from the list and always written first.
class CMpeg4AvcAccessUnit : public CObject {
public:
    CMpeg4AvcAccessUnit();
    ~CMpeg4AvcAccessUnit() override;

    int64_t GetPosition() const;
    int GetLength() const { return length; }
    int SetLength(int value);

    CMpeg4AvcNalUnit* GetAccessUnitDelimiter() const;
    int SetAccessUnitDelimiter(CMpeg4AvcNalUnit* unit);

    int AddNalUnit(CMpeg4AvcNalUnit* unit);
    int AddNalUnits(CList<CMpeg4AvcNalUnit>* units);
    // The first listed unit of that type (reference added), or null.
    CMpeg4AvcNalUnit* GetNalUnit(unsigned char type) const;
    bool ContainsNalUnit(unsigned char type) const;
    CList<CMpeg4AvcNalUnit>* GetNalUnits() const;
    void ClearNalUnits();

    void ResetNalUnits();
    bool MoveNextNalUnit();
    CMpeg4AvcNalUnit* GetCurrentNalUnit() const;
    int GetCurrentNalUnit(CMpeg4AvcNalUnit*& out) const;

    int GetH264Length() const;
    int ReadH264(CByteArray* bytes, int end);
    int ReadH264(CMemoryStream* stream, int end);
    int ReadH264(CStream* stream, int count);
    int WriteH264(CByteArray* bytes) const;
    int WriteH264(CStream* stream) const;

    // Length prefixes of prefixSize bytes (0 to 4).
    int GetAvc1Length(int prefixSize) const;
    int ReadAvc1(int prefixSize, CByteArray* bytes, int end);
    int WriteAvc1(int prefixSize, CByteArray* bytes) const;

    // Adds the message to the first SEI unit ahead of the picture, or to a
    // new one placed before the first unit that is not a parameter set.
    // A unit of only parameter sets gets nothing.
    int InsertSeiMessage(CMpeg4AvcSeiMessage* message);
    // Drops the messages of that type and payload prefix from every SEI
    // unit; a unit left without messages is taken out of the list.
    int RemoveSeiMessages(unsigned char type, const unsigned char* prefix, int length);

    // Raises the NAL HRD rate of every SPS the unit carries.
    int AdjustNalHrdBitrate(double amount);

private:
    int length = 0;
    CMpeg4AvcNalUnit* delimiter = nullptr;
    CList<CMpeg4AvcNalUnit>* units;
};

// Writes access unit delimiter NAL units.
class CMpeg4AvcAccessUnitDelimiter : public CObject {
public:
    CMpeg4AvcAccessUnitDelimiter() : CObject(FourCharCode("aaud")) {}
    int SetPrimaryPictureType(unsigned char type);
    int Write(CMpeg4AvcNalUnit* unit) const;

private:
    unsigned char primaryPictureType = 0;
};

} // namespace Orvelle::Kiv
