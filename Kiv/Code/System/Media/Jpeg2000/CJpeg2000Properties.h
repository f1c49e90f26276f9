#pragma once

#include "Media/CDecoderSpecificProperties.h"
#include "Media/Jpeg2000/CJpeg2000SizeMarker.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <cstdint>

namespace Orvelle::Kiv {

// The JPEG 2000 extension of video properties: the codestream's SIZ marker,
// shared.
class CJpeg2000Properties : public CDecoderSpecificProperties {
public:
    static constexpr uint32_t TypeId = FourCharCode("jp2k");

    explicit CJpeg2000Properties(CJpeg2000SizeMarker* marker)
        : CDecoderSpecificProperties(TypeId), marker(AddReference(marker)) {}
    ~CJpeg2000Properties() override { ReleaseReference(marker); }
    CJpeg2000Properties(const CJpeg2000Properties&) = delete;
    CJpeg2000Properties& operator=(const CJpeg2000Properties&) = delete;

    // With a reference for the caller; null when the properties came without a marker.
    CJpeg2000SizeMarker* GetMarker() const { return AddReference(marker); }

    // The marker segment's body.
    int GetDecoderSpecificInfo(CByteArray*& out) override {
        return marker != nullptr ? marker->GetDecoderSpecificInfo(out) : RESULT_NULL_POINTER;
    }

private:
    CJpeg2000SizeMarker* marker;
};

} // namespace Orvelle::Kiv
