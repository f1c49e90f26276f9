#pragma once

#include "Media/CAccessUnitDataReference.h"
#include "ObjectReferences.h"

namespace Orvelle::Kiv {

class CByteArray;
class CMemoryDataReference;
class CMpegHevcAccessUnit;
class CMpegHevcDecoderConfiguration;

// A sample's H.265 access unit held parsed; its bytes (Annex B form) exist
// only while the reference is locked.
class CMpegHevcDataReference : public CAccessUnitDataReference {
public:
    static constexpr uint32_t TypeId = FourCharCode("h265");

    explicit CMpegHevcDataReference(CMpegHevcAccessUnit* unit);
    ~CMpegHevcDataReference() override;

    // Annex B bytes. out holds a reference even when parsing fails.
    static int Create(CByteArray* bytes, CMpegHevcDataReference*& out);
    static int Create(CByteArray* bytes, int length, CMpegHevcDataReference*& out);
    // 'hvc1' (length prefixes of the record's size) or 'h265' (start codes),
    // aliases included; RESULT_NOT_SUPPORTED for any other format.
    static int Create(unsigned int format, CMpegHevcDecoderConfiguration* configuration, CByteArray* bytes,
                      CMpegHevcDataReference*& out);
    static int Create(unsigned int format, CMpegHevcDecoderConfiguration* configuration, CByteArray* bytes,
                      int length, CMpegHevcDataReference*& out);

    bool IsType(uint32_t type) override;
    CMpegHevcAccessUnit* GetAccessUnit() const;

    int Lock() override;
    int GetLength() const override;

    // The unit as 'hvc1' or 'h265' bytes in a new buffer reference, with an
    // access unit delimiter and the record's first VPS, SPS and PPS put in
    // front when asked and the unit lacks them.
    int ToDataReference(unsigned int format, CMpegHevcDecoderConfiguration* configuration, bool addDelimiter,
                        bool addParameterSets, CMemoryDataReference*& out) const;

private:
    CMpegHevcAccessUnit* unit;
};

} // namespace Orvelle::Kiv
