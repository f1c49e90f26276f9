#pragma once

#include "CPoolObject.h"

namespace Orvelle::Kiv {

class CByteArray;

// A pooled byte array of a fixed length: its bytes are kept while it rests in
// its pool and reused by the next user.
class CFixedLengthByteArray : public CPoolObject {
public:
    explicit CFixedLengthByteArray(int length);
    ~CFixedLengthByteArray() override;

    unsigned char* GetData();
    int GetLength() const;

    // The array itself, borrowed.
    CByteArray* GetByteArray() const { return array; }

private:
    CByteArray* array;
};

} // namespace Orvelle::Kiv
