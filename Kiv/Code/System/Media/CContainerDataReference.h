#pragma once

#include "Media/CMediaSampleDataReference.h"

#include <cstdint>

namespace Orvelle::Kiv {

// A sample still in its container file: a position and a length, no bytes
// ('cdr '). The container reader loads it into an in-memory reference.
class CContainerDataReference : public CMediaSampleDataReference {
public:
    CContainerDataReference(int64_t position, int length);
    CContainerDataReference(uint32_t typeId, int64_t position, int length);

    bool IsType(uint32_t type) override;

    int64_t GetPosition() const { return position; }
    int GetLength() const override { return length; }
    // Always null: the bytes are in the file.
    unsigned char* GetData() const override { return nullptr; }

private:
    int64_t position;
    int length;
};

} // namespace Orvelle::Kiv
