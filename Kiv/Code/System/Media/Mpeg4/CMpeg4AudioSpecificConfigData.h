#pragma once

#include "Media/Mpeg4/CMpeg4AudioSpecificConfig.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

// An AudioSpecificConfig with its bytes and the fields the AAC codecs read:
// object type, sampling frequency, channel configuration and the SBR or PS
// extension (explicitly signalled, hierarchical form).
class CMpeg4AudioSpecificConfigData : public CMpeg4AudioSpecificConfig {
public:
    static constexpr int ObjectTypeSbr = 5;
    static constexpr int ObjectTypePs = 29;

    CMpeg4AudioSpecificConfigData() = default;

    // Parses the bytes; RESULT_FORMAT_ERROR when they end early or name no frequency.
    int Read(const uint8_t* bytes, int length);
    // The two-byte (or longer, for an unlisted rate) configuration of a plain object.
    static std::vector<uint8_t> Make(int objectType, int sampleRate, int channels);
    // The frequency of a sampling frequency index; 0 outside the table.
    static int FrequencyOf(int index);

    const std::vector<uint8_t>& GetBytes() const { return bytes; }
    int GetObjectType() const { return objectType; }
    int GetSamplingFrequencyIndex() const { return samplingFrequencyIndex; }
    int GetSamplingFrequency() const { return samplingFrequency; }
    int GetChannelConfiguration() const { return channelConfiguration; }
    // 5 (SBR), 29 (PS) or 0.
    int GetExtensionObjectType() const { return extensionObjectType; }
    int GetExtensionSamplingFrequencyIndex() const { return extensionSamplingFrequencyIndex; }
    int GetExtensionSamplingFrequency() const { return extensionSamplingFrequency; }

private:
    std::vector<uint8_t> bytes;
    int objectType = 0;
    int samplingFrequencyIndex = 0;
    int samplingFrequency = 0;
    int channelConfiguration = 0;
    int extensionObjectType = 0;
    int extensionSamplingFrequencyIndex = 0;
    int extensionSamplingFrequency = 0;
};

} // namespace Orvelle::Kiv
