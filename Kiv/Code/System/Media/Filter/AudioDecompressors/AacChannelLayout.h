#pragma once

namespace Orvelle::Kiv {

class CAudioProperties;
class CMpeg4AudioSpecificConfigData;

// Output property: frames of decoder priming (4-byte integer).
inline constexpr const char* AudioPrimingProperty = "net.orvelle.audio.priming";

// The channel labels of an AAC channel configuration (1 to 7), in channel
// order; answers their count, 0 for a configuration without a table entry.
int AacChannelLabels(int configuration, int labels[8]);

// The channel configuration the decoders announce: an SBR or PS stream
// (only PS when psOnly) of fewer than three channels decodes as stereo.
int AacAnnouncedConfiguration(const CMpeg4AudioSpecificConfigData* config, bool psOnly);

// The AudioSpecificConfig with its bytes that the properties' MPEG-4 audio
// extension carries, with a reference for the caller; null when there is none.
CMpeg4AudioSpecificConfigData* AacConfigOf(const CAudioProperties* properties);

// Sets the channel count and labels of a configuration on properties;
// configuration 0 or an unknown one leaves them as they are.
int SetAacChannelLayout(CAudioProperties* properties, int configuration);

} // namespace Orvelle::Kiv
