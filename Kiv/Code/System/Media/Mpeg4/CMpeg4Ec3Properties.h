#pragma once

#include "Media/CDecoderSpecificProperties.h"
#include "Media/Mpeg4/CMpeg4Ac3SpecificBox.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <cstdint>

namespace Orvelle::Kiv {

// The E-AC-3 extension of audio properties: the stream's E-AC-3 specific
// box, shared.
class CMpeg4Ec3Properties : public CDecoderSpecificProperties {
public:
    static constexpr uint32_t TypeId = FourCharCode("ec-3");

    explicit CMpeg4Ec3Properties(CMpeg4Ec3SpecificBox* box)
        : CDecoderSpecificProperties(TypeId), box(AddReference(box)) {}
    ~CMpeg4Ec3Properties() override { ReleaseReference(box); }

    // With a reference for the caller; null when the properties came without a box.
    CMpeg4Ec3SpecificBox* GetEc3SpecificBox() const { return AddReference(box); }

    // The box's own decoder-specific bytes.
    int GetDecoderSpecificInfo(CByteArray*& out) override {
        return box != nullptr ? box->GetDecoderSpecificInfo(out) : RESULT_NULL_POINTER;
    }

private:
    CMpeg4Ec3SpecificBox* box;
};

} // namespace Orvelle::Kiv
