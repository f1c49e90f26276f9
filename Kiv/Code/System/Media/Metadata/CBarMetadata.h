#pragma once

#include "Media/Metadata/COrderedMetadataElement.h"

#include <cstdint>

namespace Orvelle::Kiv {

// Bar data ('bar '): which bars are present (flags bit 7 top, 6 bottom,
// 5 left, 4 right; bits 3-0 carried as read) and where they end or start:
// the line ending the top bar, the line starting the bottom bar, the pixel
// ending the left bar and the pixel starting the right bar. Each value is
// 14 bits under two marker bits, set when written.
//
// Body: the flags, then top and bottom when that pair is flagged, then left
// and right when that pair is flagged, or two zero values when no bar is.
// A pair counts as flagged when either of its flags is set, so that reading,
// writing and the length always agree.
class CBarMetadata : public COrderedMetadataElement {
public:
    CBarMetadata();

    uint8_t GetFlags() const { return flags; }
    void GetBars(uint16_t& top, uint16_t& bottom, uint16_t& left, uint16_t& right) const;
    // Stores the flags and the values as given (markers are added when written).
    void SetBars(uint8_t flags, uint16_t top, uint16_t bottom, uint16_t left, uint16_t right);

    bool HasTopBottom() const { return (flags & 0xC0) != 0; }
    bool HasLeftRight() const { return (flags & 0x30) != 0; }

    int GetLength() override;
    using COrderedMetadataElement::Read;
    using COrderedMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    // Marks the values written (| 0xC000) and keeps them marked.
    int Write(CBinaryWriter* writer) override;

private:
    uint8_t flags = 0;
    uint16_t top = 0;
    uint16_t bottom = 0;
    uint16_t left = 0;
    uint16_t right = 0;
};

} // namespace Orvelle::Kiv
