#pragma once

#include "Media/CDecoderSpecificProperties.h"
#include "Media/Mpeg4/CMpeg4AlacSpecificBox.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <cstdint>

namespace Orvelle::Kiv {

// The ALAC extension of audio properties: the stream's ALAC specific box,
// shared.
class CMpeg4AlacProperties : public CDecoderSpecificProperties {
public:
    static constexpr uint32_t TypeId = FourCharCode("alac");

    explicit CMpeg4AlacProperties(CMpeg4AlacSpecificBox* box)
        : CDecoderSpecificProperties(TypeId), box(AddReference(box)) {}
    ~CMpeg4AlacProperties() override { ReleaseReference(box); }

    // With a reference for the caller; null when the properties came without a box.
    CMpeg4AlacSpecificBox* GetAlacSpecificBox() const { return AddReference(box); }

    // The box's own decoder-specific bytes.
    int GetDecoderSpecificInfo(CByteArray*& out) override {
        return box != nullptr ? box->GetDecoderSpecificInfo(out) : RESULT_NULL_POINTER;
    }

private:
    CMpeg4AlacSpecificBox* box;
};

} // namespace Orvelle::Kiv
