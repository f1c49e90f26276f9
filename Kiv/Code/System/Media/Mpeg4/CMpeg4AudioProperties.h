#pragma once

#include "Media/CDecoderSpecificProperties.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfig.h"

namespace Orvelle::Kiv {

// The MPEG-4 audio extension of audio properties: the stream's
// AudioSpecificConfig, shared with whoever else holds it.
class CMpeg4AudioProperties : public CDecoderSpecificProperties {
public:
    static constexpr uint32_t TypeId = FourCharCode("mp4a");

    // Keeps config (may be null) with a reference of its own.
    explicit CMpeg4AudioProperties(CMpeg4AudioSpecificConfig* config)
        : CDecoderSpecificProperties(TypeId), config(AddReference(config)) {}
    ~CMpeg4AudioProperties() override { ReleaseReference(config); }

    // The configuration with a reference for the caller, or null.
    CMpeg4AudioSpecificConfig* GetAudioSpecificConfig() const { return AddReference(config); }

private:
    CMpeg4AudioSpecificConfig* config;
};

} // namespace Orvelle::Kiv
