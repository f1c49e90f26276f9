#pragma once

#include "CList.h"
#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CMpegHevcNalUnit;
class CMpegHevcSeiMessage;

// The NAL units of one H.265 access unit, moved between the Annex B byte
// stream (start codes) and the length-prefixed sample form. The access unit
// delimiter is kept apart from the list and always written first.
class CMpegHevcAccessUnit : public CObject {
public:
    CMpegHevcAccessUnit();
    ~CMpegHevcAccessUnit() override;

    CMpegHevcNalUnit* GetAccessUnitDelimiter() const;
    int SetAccessUnitDelimiter(CMpegHevcNalUnit* unit);

    // A delimiter becomes the unit's own when it has none yet.
    int AddNalUnit(CMpegHevcNalUnit* unit);
    // The first listed unit of that type (reference added), or null.
    CMpegHevcNalUnit* GetNalUnit(unsigned char type) const;
    bool ContainsNalUnit(unsigned char type) const;
    // The list itself, reference added.
    CList<CMpegHevcNalUnit>* GetNalUnits() const;
    void ClearNalUnits();
    int AddNalUnits(CList<CMpegHevcNalUnit>* list);
    // A listed unit of a slice type (below 32).
    bool ContainsVideoCodingLayer() const;

    void ResetNalUnits();
    bool MoveNextNalUnit();
    // The current unit with a reference for the caller, or null.
    CMpegHevcNalUnit* GetCurrentNalUnit() const;
    int GetCurrentNalUnit(CMpegHevcNalUnit*& out) const;

    // The delimiter's position, else the first listed unit's, else -1.
    int64_t GetPosition() const;
    // Bytes the access unit covers in its source.
    int GetLength() const { return length; }
    int SetLength(int value);

    // Adds the message to the first prefix SEI unit ahead of the picture, or
    // to a new one placed before the first unit that is not a parameter set
    // or delimiter. A unit of only parameter sets gets nothing.
    int InsertSeiMessage(CMpegHevcSeiMessage* message);
    // Drops the messages of that type and payload prefix from every prefix
    // SEI unit; a unit left without messages is taken out of the list.
    int RemoveSeiMessages(unsigned char type, const unsigned char* prefix, int length);
    // H.265 parameter sets are passed through unchanged.
    int AdjustNalHrdBitrate(double) { return 0; }

    int GetH265Length() const;
    int ReadH265(CByteArray* bytes, int end);
    int WriteH265(CByteArray* bytes) const;

    // Length prefixes of prefixSize bytes (1 to 4).
    int GetHvc1Length(int prefixSize) const;
    int ReadHvc1(int prefixSize, CByteArray* bytes, int end);
    int WriteHvc1(int prefixSize, CByteArray* bytes) const;

private:
    template <typename Visit> int ForEach(Visit visit) const;

    CMpegHevcNalUnit* delimiter = nullptr;
    CList<CMpegHevcNalUnit>* units;
    int length = 0;
};

// Writes access unit delimiter NAL units.
class CMpegHevcAccessUnitDelimiter : public CObject {
public:
    CMpegHevcAccessUnitDelimiter() : CObject(FourCharCode("haud")) {}
    int SetPictureType(unsigned char type);
    int Write(CMpegHevcNalUnit* unit) const;

private:
    unsigned char pictureType = 2;
};

} // namespace Orvelle::Kiv
