#pragma once

#include "CObject.h"

namespace Orvelle::Kiv {

// A transform that turns blocks of input into output, as digests and
// ciphers do.
class CCryptoTransform : public CObject {
public:
    CCryptoTransform() : CObject(0) {}
    ~CCryptoTransform() override = default;

    virtual bool CanReuseTransform() { return false; }
    virtual bool CanTransformMultipleBlocks() { return true; }
    virtual int GetInputBlockSize() = 0;
    virtual int GetOutputBlockSize() = 0;
    virtual int TransformBlock(const unsigned char* data, int length, unsigned char* out, int outLength) = 0;
    virtual int TransformFinalBlock(unsigned char* out, int outLength) = 0;
};

} // namespace Orvelle::Kiv
