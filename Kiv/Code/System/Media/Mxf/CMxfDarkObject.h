#pragma once
// A KLV whose key the library does not know, held as bytes and written back
// unchanged (with a 4-byte length field).
#include "Media/Mxf/CMxfObject.h"

namespace Orvelle::Kiv {

class CMxfDarkObject : public CMxfObject {
public:
    explicit CMxfDarkObject(const MxfUL& key);
    ~CMxfDarkObject() override;

    int64_t GetLength() override;
    int Read(CStream* stream) override;
    int Write(CStream* stream) override;

    // The value (a reference for the caller), null when there is none.
    CByteArray* GetValue() const;

private:
    CByteArray* value = nullptr;
};

} // namespace Orvelle::Kiv
