#pragma once

#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBinaryReader;
class CBinaryWriter;
class CC608Metadata;

// One cc_data triplet: the marker byte (bits 7-3 marker 11111, bit 2
// cc_valid, bits 1-0 cc_type: 0 and 1 CEA-608 fields 1 and 2, 2 DTVCC data,
// 3 DTVCC start) and the two data bytes. A default triplet is F8 80 80.
class CC708Caption : public CObject {
public:
    CC708Caption();
    // The pair of a CEA-608 element: type 0 for a 'c618' element and 1 for
    // any other, its valid flag and its bytes. Null gives the default triplet.
    explicit CC708Caption(const CC608Metadata* pair);

    // A new padding triplet (the caller's reference): FC|type 80 80 for the
    // CEA-608 types, F8|(type&3) 00 00 (not valid) for the others.
    static CC708Caption* CreateNull(int type);

    int GetCaptionType() const { return marker & 0x03; }
    void SetCaptionType(int type);
    bool IsValid() const { return (marker & 0x04) != 0; }
    void SetValid(bool valid);
    uint8_t GetMarker() const { return marker; }
    void GetData(uint8_t& first, uint8_t& second) const;
    void SetData(uint8_t first, uint8_t second);
    // A valid CEA-608 pair (cc_valid and type 0 or 1).
    bool IsValid608() const { return IsValid() && GetCaptionType() < 2; }

    // Marker, data 1, data 2, as they come.
    int Read(CBinaryReader* reader);
    int Write(CBinaryWriter* writer) const;

private:
    uint8_t marker = 0xF8;
    uint8_t data[2] = {0x80, 0x80};
};

} // namespace Orvelle::Kiv
