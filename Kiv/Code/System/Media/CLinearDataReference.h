#pragma once

#include "Media/CMemoryDataReference.h"

namespace Orvelle::Kiv {

// Bytes in one run with a used length below an available length ('ldr ').
class CLinearDataReference : public CMemoryDataReference {
public:
    CLinearDataReference(uint32_t typeId, int usedLength);

    bool IsType(uint32_t type) override;

    int GetLength() const override { return usedLength; }
    // RESULT_ARGUMENT_OUT_OF_RANGE (length unchanged) when above the
    // available length or negative.
    int SetLength(int length) override;
    virtual int GetAvailableLength() const = 0;

protected:
    int usedLength;
};

} // namespace Orvelle::Kiv
