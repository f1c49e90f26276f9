#pragma once

#include "Media/CPixelDataReference.h"

namespace Orvelle::Kiv {

class CByteArray;

// Pixels with a stride in a byte array ('pbdr').
class CPixelBufferDataReference : public CPixelDataReference {
public:
    CPixelBufferDataReference(CByteArray* array, int stride);
    ~CPixelBufferDataReference() override;

    bool IsType(uint32_t type) override;

    // The array's length, 0 without one.
    int GetLength() const override;
    unsigned char* GetData() const override;
    int GetStride() const override { return stride; }

    CByteArray* GetBuffer() const;
    int SetBuffer(CByteArray* array);

private:
    CByteArray* array = nullptr;
    int stride;
};

} // namespace Orvelle::Kiv
