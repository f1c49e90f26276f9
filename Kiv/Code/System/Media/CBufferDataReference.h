#pragma once

#include "Media/CLinearDataReference.h"

namespace Orvelle::Kiv {

class CByteArray;

// Bytes in a byte array ('bdr ').
class CBufferDataReference : public CLinearDataReference {
public:
    // Used length = the array's length (0 without an array).
    explicit CBufferDataReference(CByteArray* array);
    // Used length as given; it is not checked against the array here, but
    // GetLength never answers more than the array holds.
    CBufferDataReference(CByteArray* array, int usedLength);
    ~CBufferDataReference() override;

    bool IsType(uint32_t type) override;

    int GetLength() const override;
    unsigned char* GetData() const override;
    int GetAvailableLength() const override;

    // The array with a reference for the caller, or null.
    CByteArray* GetBuffer() const;
    // Holds the new array; the used length stays as it was.
    int SetBuffer(CByteArray* array);

private:
    CByteArray* array = nullptr;
};

} // namespace Orvelle::Kiv
