#pragma once

#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBitStream;
class CByteArray;

// An MPEG-4 audio stream's AudioSpecificConfig for AAC Main and LC, with
// SBR (extension type 5) or SBR and parametric stereo (29). It is written
// in the backward-compatible form only. The decoder delay in sample frames
// is only stored and handed out (2112 for a new configuration).
class CMpeg4AudioSpecificConfig : public CObject {
public:
    static constexpr int DefaultDecodeDelay = 2112;

    CMpeg4AudioSpecificConfig() : CObject(0) {}

    int GetDecodeDelay() const { return decodeDelay; }
    int SetDecodeDelay(int value) {
        decodeDelay = value;
        return 0;
    }

    unsigned char GetAudioObjectType() const { return audioObjectType; }
    // 1 and 2 as they are; 5 and 29 give type 2 with that extension;
    // RESULT_NOT_SUPPORTED for others.
    int SetAudioObjectType(unsigned char type);
    unsigned char GetSamplingFrequencyIndex() const { return samplingFrequencyIndex; }
    // RESULT_ARGUMENT_OUT_OF_RANGE above 12.
    int SetSamplingFrequencyIndex(unsigned char index);
    // 0 for an index without a frequency.
    int GetSamplingFrequency() const;
    // Only the frequencies of the table; RESULT_ARGUMENT_OUT_OF_RANGE for others.
    int SetSamplingFrequency(int frequency);
    unsigned char GetChannelConfiguration() const { return channelConfiguration; }
    // 1 to 7; RESULT_ARGUMENT_OUT_OF_RANGE for others.
    int SetChannelConfiguration(unsigned char configuration);
    // Configuration 7 is eight channels; 0 for a configuration without a count.
    int GetChannelCount() const;
    // 1 to 6 and 8; RESULT_NOT_SUPPORTED for others.
    int SetChannelCount(int count);
    unsigned char GetExtensionAudioObjectType() const { return extensionAudioObjectType; }
    // 5 or 29; RESULT_NOT_SUPPORTED for others.
    int SetExtensionAudioObjectType(unsigned char type);
    unsigned char GetExtensionSamplingFrequencyIndex() const { return extensionSamplingFrequencyIndex; }
    int SetExtensionSamplingFrequencyIndex(unsigned char index);
    int GetExtensionSamplingFrequency() const;
    int SetExtensionSamplingFrequency(int frequency);

    // Bytes Write gives: 2, 5 with SBR, 7 with parametric stereo;
    // RESULT_NOT_SUPPORTED for an object type other than 1 or 2.
    int GetLength() const;
    // A whole configuration with its backward-compatible extension.
    int Read(CByteArray* bytes);
    // At the stream's position; extension says whether trailing bits may
    // hold the backward-compatible extension. A refused read keeps the
    // fields it filled.
    int Read(CBitStream* bits, bool extension);
    // From bit 0 of an array already GetLength() bytes long.
    int Write(CByteArray* bytes) const;

private:
    int decodeDelay = DefaultDecodeDelay;
    unsigned char audioObjectType = 0;
    unsigned char samplingFrequencyIndex = 0;
    unsigned char channelConfiguration = 0;
    unsigned char extensionAudioObjectType = 0;
    unsigned char extensionSamplingFrequencyIndex = 0;
};

} // namespace Orvelle::Kiv
