#pragma once

#include "Media/CAccessUnitDataReference.h"
#include "ObjectReferences.h"

namespace Orvelle::Kiv {

class CByteArray;
class CMpeg2VideoAccessUnit;

// A sample's MPEG-2 video picture held parsed ('mp2v'); its bytes exist only
// while the reference is locked, so changing the access unit changes the sample.
class CMpeg2VideoDataReference : public CAccessUnitDataReference {
public:
    static constexpr uint32_t TypeId = FourCharCode("mp2v");

    // Holds the access unit (a reference added).
    explicit CMpeg2VideoDataReference(CMpeg2VideoAccessUnit* unit);
    ~CMpeg2VideoDataReference() override;

    // Every unit of the first length bytes (all of them for a negative
    // length); out is set only on success. Bytes that open with the D-10
    // picture element key are a KLV element: only its value, as long as its
    // BER length says, is the picture (RESULT_END_OF_STREAM when the bytes
    // end before it does).
    static int Create(CByteArray* bytes, int length, CMpeg2VideoDataReference*& out);
    static int Create(CByteArray* bytes, CMpeg2VideoDataReference*& out) { return Create(bytes, -1, out); }

    // The picture as a D-10 frame of a D-10 format ('mx3n', 'mx3p', 'mx4n',
    // 'mx4p', 'mx5n', 'mx5p'): the picture element (key, 4-byte BER length,
    // the picture) and a KLV fill up to the next multiple of 512 above the
    // format's frame size + 40, in a new buffer reference (the caller's).
    // RESULT_NOT_SUPPORTED for another format, RESULT_ARGUMENT_OUT_OF_RANGE
    // for a picture too large for the frame; out is set only on success.
    int ToDataReference(uint32_t format, CMemoryDataReference*& out) const;

    bool IsType(uint32_t type) override;
    // With a reference for the caller.
    CMpeg2VideoAccessUnit* GetAccessUnit() const;

    int Lock() override;
    int GetLength() const override;

protected:
    CMpeg2VideoDataReference(uint32_t typeId, CMpeg2VideoAccessUnit* unit);

private:
    CMpeg2VideoAccessUnit* unit;
};

// The same for an MPEG-1 picture ('mp1v').
class CMpeg1VideoDataReference : public CMpeg2VideoDataReference {
public:
    static constexpr uint32_t TypeId = FourCharCode("mp1v");

    explicit CMpeg1VideoDataReference(CMpeg2VideoAccessUnit* unit);
    bool IsType(uint32_t type) override;
};

} // namespace Orvelle::Kiv
