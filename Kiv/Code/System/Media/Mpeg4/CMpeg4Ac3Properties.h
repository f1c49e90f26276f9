#pragma once

#include "Media/CDecoderSpecificProperties.h"
#include "Media/Mpeg4/CMpeg4Ac3SpecificBox.h"

#include <cstdint>

namespace Orvelle::Kiv {

// The AC-3 extension of audio properties: the stream's AC-3 specific box.
class CMpeg4Ac3Properties : public CDecoderSpecificProperties {
public:
    static constexpr uint32_t TypeId = FourCharCode("dac3");

    explicit CMpeg4Ac3Properties(const CMpeg4Ac3SpecificBox* box)
        : CDecoderSpecificProperties(TypeId), hasBox(box != nullptr),
          box(box != nullptr ? *box : CMpeg4Ac3SpecificBox()) {}

    // Null when the properties came without a box.
    const CMpeg4Ac3SpecificBox* GetSpecificBox() const { return hasBox ? &box : nullptr; }

private:
    bool hasBox;
    CMpeg4Ac3SpecificBox box;
};

} // namespace Orvelle::Kiv
