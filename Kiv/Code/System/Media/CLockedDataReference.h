#pragma once

#include "CObject.h"

namespace Orvelle::Kiv {

class CMediaSampleDataReference;

// Keeps one data reference locked for its own lifetime: the bytes it hands
// out are valid until the view is released.
class CLockedDataReference : public CObject {
public:
    // Holds and locks the reference; a null reference gives an empty view.
    explicit CLockedDataReference(CMediaSampleDataReference* reference);
    ~CLockedDataReference() override;

    int GetLength() const;
    // RESULT_NULL_POINTER for an empty view.
    int SetLength(int length);
    unsigned char* GetData() const;
    // Bytes per row when the reference holds pixels, else 0.
    int GetStride() const;

    // The locked reference (no reference added), or null.
    CMediaSampleDataReference* GetDataReference() const { return reference; }

private:
    CMediaSampleDataReference* reference = nullptr;
};

} // namespace Orvelle::Kiv
