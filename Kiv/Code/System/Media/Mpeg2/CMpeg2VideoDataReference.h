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
    // length); out is set only on success.
    static int Create(CByteArray* bytes, int length, CMpeg2VideoDataReference*& out);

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
