#pragma once

#include "Media/Metadata/CMetadataElement.h"

namespace Orvelle::Kiv {

// An element of a kind this library does not interpret: its body is kept as
// opaque bytes and written back unchanged.
class CDarkMetadataElement : public CMetadataElement {
public:
    explicit CDarkMetadataElement(uint32_t typeId);
    ~CDarkMetadataElement() override;

    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    // Replaces the payload by a copy of the next count bytes.
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

    // The payload with a reference for the caller, or null.
    CByteArray* GetPayload() const;

private:
    CByteArray* payload = nullptr;
};

} // namespace Orvelle::Kiv
