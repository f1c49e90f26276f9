#pragma once

#include "Media/Metadata/COrderedMetadataElement.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CMetadataDeformatter;

// One CEA-608 byte pair of one field: 'c618' field 1, 'c628' field 2, 'c608'
// field not stated. A flag byte (bit 7 valid, bits 0-4 the line) and the two
// bytes as carried, parity included. A new element is a valid null pair on line 21.
class CC608Metadata : public COrderedMetadataElement {
public:
    explicit CC608Metadata(uint32_t typeId);

    bool IsValid() const { return (flags & 0x80) != 0; }
    int SetValid(bool valid);
    int GetLine() const { return flags & 0x1F; }
    // RESULT_ARGUMENT_OUT_OF_RANGE from 32 up, nothing changed.
    int SetLine(int line);

    void GetData(uint8_t& first, uint8_t& second) const;
    int SetData(uint8_t first, uint8_t second);

    // Body: the flag byte and the two data bytes.
    int GetLength() override { return 3; }
    using COrderedMetadataElement::Read;
    using COrderedMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

    // Registers how CEA-608 pairs are taken out of the elements that carry them.
    static int AddDeformatterActions(CMetadataDeformatter* deformatter);

private:
    uint8_t flags = 0x95;
    uint8_t data[2] = {0x80, 0x80};
};

} // namespace Orvelle::Kiv
