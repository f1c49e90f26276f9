#pragma once

#include "Media/CDecoderSpecificProperties.h"
#include "Media/Mpeg4/CMpeg4VisualObjectSequence.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

// The MPEG-4 Part 2 extension of video properties: the stream's visual
// object sequence, shared.
class CMpeg4VideoProperties : public CDecoderSpecificProperties {
public:
    static constexpr uint32_t TypeId = FourCharCode("mp4v");

    explicit CMpeg4VideoProperties(CMpeg4VisualObjectSequence* sequence)
        : CDecoderSpecificProperties(TypeId), sequence(AddReference(sequence)) {}
    ~CMpeg4VideoProperties() override { ReleaseReference(sequence); }
    CMpeg4VideoProperties(const CMpeg4VideoProperties&) = delete;
    CMpeg4VideoProperties& operator=(const CMpeg4VideoProperties&) = delete;

    // With a reference for the caller; null when the properties came without one.
    CMpeg4VisualObjectSequence* GetVisualObjectSequence() const { return AddReference(sequence); }

    // The sequence as it writes itself now; RESULT_NULL_POINTER without one.
    int GetDecoderSpecificInfo(CByteArray*& out) override;

private:
    CMpeg4VisualObjectSequence* sequence;
};

} // namespace Orvelle::Kiv
