#pragma once

#include "Media/CAccessUnitDataReference.h"
#include "ObjectReferences.h"

namespace Orvelle::Kiv {

class CByteArray;
class CMpeg4VideoAccessUnit;

// A sample's MPEG-4 Part 2 picture held parsed ('mp4v'): its coding units
// in stream order. The bytes exist only while the reference is locked, so
// changing the access unit changes the sample.
class CMpeg4VideoDataReference : public CAccessUnitDataReference {
public:
    static constexpr uint32_t TypeId = FourCharCode("mp4v");

    // Holds the access unit (a reference added; null allowed).
    explicit CMpeg4VideoDataReference(CMpeg4VideoAccessUnit* unit);
    ~CMpeg4VideoDataReference() override;

    // Every unit of the first length bytes (all of them for a negative
    // length); out is set only on success.
    static int Create(CByteArray* bytes, int length, CMpeg4VideoDataReference*& out);
    static int Create(CByteArray* bytes, CMpeg4VideoDataReference*& out) { return Create(bytes, -1, out); }

    bool IsType(uint32_t type) override;
    // With a reference for the caller, or null.
    CMpeg4VideoAccessUnit* GetAccessUnit() const;

    // RESULT_NULL_POINTER, not locked, without an access unit.
    int Lock() override;
    int GetLength() const override;

    CMpeg4VideoDataReference(const CMpeg4VideoDataReference&) = delete;
    CMpeg4VideoDataReference& operator=(const CMpeg4VideoDataReference&) = delete;

private:
    CMpeg4VideoAccessUnit* unit;
};

} // namespace Orvelle::Kiv
