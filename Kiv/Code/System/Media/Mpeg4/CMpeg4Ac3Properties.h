#pragma once

#include "Media/CDecoderSpecificProperties.h"
#include "Media/Mpeg4/CMpeg4Ac3SpecificBox.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <cstdint>

namespace Orvelle::Kiv {

// The AC-3 extension of audio properties: the stream's AC-3 specific box,
// shared.
class CMpeg4Ac3Properties : public CDecoderSpecificProperties {
public:
    static constexpr uint32_t TypeId = FourCharCode("ac-3");

    explicit CMpeg4Ac3Properties(CMpeg4Ac3SpecificBox* box)
        : CDecoderSpecificProperties(TypeId), box(AddReference(box)) {}
    ~CMpeg4Ac3Properties() override { ReleaseReference(box); }
    CMpeg4Ac3Properties(const CMpeg4Ac3Properties&) = delete;
    CMpeg4Ac3Properties& operator=(const CMpeg4Ac3Properties&) = delete;

    // With a reference for the caller; null when the properties came without a box.
    CMpeg4Ac3SpecificBox* GetAc3SpecificBox() const { return AddReference(box); }

    // The box's three payload bytes.
    int GetDecoderSpecificInfo(CByteArray*& out) override {
        return box != nullptr ? box->GetDecoderSpecificInfo(out) : RESULT_NULL_POINTER;
    }

private:
    CMpeg4Ac3SpecificBox* box;
};

} // namespace Orvelle::Kiv
