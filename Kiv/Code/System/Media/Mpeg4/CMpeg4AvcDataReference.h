#pragma once

#include "Media/CAccessUnitDataReference.h"
#include "ObjectReferences.h"

namespace Orvelle::Kiv {

class CByteArray;
class CMemoryDataReference;
class CMpeg4AvcAccessUnit;
class CMpeg4AvcDecoderConfiguration;

// A sample's H.264 access unit held parsed; its bytes (Annex B form) exist
// only while the reference is locked.
class CMpeg4AvcDataReference : public CAccessUnitDataReference {
public:
    static constexpr uint32_t TypeId = FourCharCode("h264");

    explicit CMpeg4AvcDataReference(CMpeg4AvcAccessUnit* unit);
    ~CMpeg4AvcDataReference() override;

    // Annex B bytes. out holds a reference even when parsing fails.
    static int Create(CByteArray* bytes, CMpeg4AvcDataReference*& out);
    static int Create(CByteArray* bytes, int length, CMpeg4AvcDataReference*& out);
    // 'avc1' (length prefixes of the record's size) or 'h264' (start codes),
    // aliases included; RESULT_NOT_SUPPORTED for any other format.
    static int Create(unsigned int format, CMpeg4AvcDecoderConfiguration* configuration, CByteArray* bytes,
                      CMpeg4AvcDataReference*& out);
    static int Create(unsigned int format, CMpeg4AvcDecoderConfiguration* configuration, CByteArray* bytes,
                      int length, CMpeg4AvcDataReference*& out);

    bool IsType(uint32_t type) override;
    CMpeg4AvcAccessUnit* GetAccessUnit() const;

    int Lock() override;
    int GetLength() const override;

    // The unit as 'avc1' or 'h264' bytes in a new buffer reference, with an
    // access unit delimiter and the record's first SPS and PPS put in front
    // when asked and the unit lacks them.
    int ToDataReference(unsigned int format, CMpeg4AvcDecoderConfiguration* configuration, bool addDelimiter,
                        bool addParameterSets, CMemoryDataReference*& out) const;

private:
    CMpeg4AvcAccessUnit* unit;
};

} // namespace Orvelle::Kiv
