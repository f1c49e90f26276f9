#pragma once

#include "CList.h"
#include "CObject.h"

namespace Orvelle::Kiv {

class CByteArray;
class CMpegHevcNalUnit;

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
