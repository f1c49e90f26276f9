#pragma once

#include "Media/CDecoderSpecificProperties.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfig.h"

namespace Orvelle::Kiv {

class CByteArray;

// The MPEG-4 audio extension of audio properties: the stream's
// AudioSpecificConfig, shared with whoever else holds it.
class CMpeg4AudioProperties : public CDecoderSpecificProperties {
public:
    static constexpr uint32_t TypeId = FourCharCode("mp4a");

    // Keeps config (may be null) with a reference of its own.
    explicit CMpeg4AudioProperties(CMpeg4AudioSpecificConfig* config)
        : CDecoderSpecificProperties(TypeId), config(AddReference(config)) {}
    ~CMpeg4AudioProperties() override { ReleaseReference(config); }

    // A new extension over the AudioSpecificConfig the bytes hold; out is
    // written only on success.
    static int Create(CByteArray* bytes, CMpeg4AudioProperties*& out);

    // The configuration with a reference for the caller, or null.
    CMpeg4AudioSpecificConfig* GetAudioSpecificConfig() const { return AddReference(config); }

    // What the decoder puts out: SBR and parametric stereo raise the core's
    // rate to the extension's and make a mono core stereo. 0 without a
    // configuration.
    int GetChannelCount() const;
    int GetSamplingFrequency() const;

    // The AudioSpecificConfig as written; RESULT_NULL_POINTER without one.
    int GetDecoderSpecificInfo(CByteArray*& out) override;

private:
    CMpeg4AudioSpecificConfig* config;
};

} // namespace Orvelle::Kiv
