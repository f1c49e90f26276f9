#pragma once

#include "Media/CMemoryDataReference.h"

namespace Orvelle::Kiv {

// Pixels in rows of a stride ('pdr ').
class CPixelDataReference : public CMemoryDataReference {
public:
    explicit CPixelDataReference(uint32_t typeId);

    bool IsType(uint32_t type) override;

    // Bytes per row.
    virtual int GetStride() const = 0;
};

} // namespace Orvelle::Kiv
