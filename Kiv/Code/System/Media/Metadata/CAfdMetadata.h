#pragma once

#include "Media/Metadata/COrderedMetadataElement.h"

#include <cstdint>

namespace Orvelle::Kiv {

// Active format description ('afd '): one byte laid out as the AFD word of
// the ancillary form, the code in bits 6-3 and the coded frame's aspect
// ratio flag in bit 2. Bits 7, 1 and 0 are cleared when written.
class CAfdMetadata : public COrderedMetadataElement {
public:
    CAfdMetadata();

    uint8_t GetValue() const { return value; }
    int GetActiveFormat() const { return (value >> 3) & 0x0F; }
    // RESULT_ARGUMENT_OUT_OF_RANGE above 15, nothing changed; the other bits stay.
    int SetActiveFormat(int code);

    int GetLength() override { return 1; }
    using COrderedMetadataElement::Read;
    using COrderedMetadataElement::Write;
    // The byte as it comes.
    int Read(CBinaryReader* reader, int count) override;
    // Clears bits 7, 1 and 0 in the element, then writes the byte.
    int Write(CBinaryWriter* writer) override;

private:
    uint8_t value = 0;
};

} // namespace Orvelle::Kiv
