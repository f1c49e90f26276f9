#pragma once

#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBitStream;
class CByteArray;

// The GASpecificConfig of an AAC configuration. It keeps nothing: what it
// reads is checked and dropped, and it writes the plain 1024-sample form.
class Mpeg4AudioGASpecificConfig {
public:
    // Reads at the position; a channel configuration of 0 is replaced from
    // the program_config_element or refused (RESULT_NOT_SUPPORTED).
    int Read(CBitStream* bits, uint8_t& channelConfiguration, uint8_t audioObjectType) const;
    // Sets configuration 1 or 2 for one or two front elements and nothing
    // else; every other layout leaves it alone.
    int ReadProgramConfigElement(CBitStream* bits, uint8_t& channelConfiguration) const;
    // Three zero bits: 1024-sample frames, no core coder, no extension.
    int Write(CBitStream* bits, uint8_t audioObjectType, uint8_t channelConfiguration) const;
    int GetLength(uint8_t audioObjectType, uint8_t channelConfiguration) const;
};

// An MPEG-4 audio stream's AudioSpecificConfig for AAC Main or LC, with
// SBR (extension type 5) or SBR and PS (29). It is written in one form: the
// two bytes followed by the backward-compatible extension when there is
// one. The decoder delay in sample frames is only stored and handed out.
class CMpeg4AudioSpecificConfig : public CObject {
public:
    static constexpr int DefaultDecodeDelay = 2112;

    CMpeg4AudioSpecificConfig() : CObject(0) {}

    // The frequency of a sampling frequency index; 0 above 12.
    static int FrequencyOfIndex(int index);

    uint8_t GetAudioObjectType() const { return audioObjectType; }
    // 1 or 2; 5 and 29 give type 2 with that extension.
    int SetAudioObjectType(uint8_t value);
    uint8_t GetSamplingFrequencyIndex() const { return samplingFrequencyIndex; }
    int SetSamplingFrequencyIndex(uint8_t value);
    int GetSamplingFrequency() const { return FrequencyOfIndex(samplingFrequencyIndex); }
    // Only the table's frequencies, exactly.
    int SetSamplingFrequency(int hertz);
    uint8_t GetChannelConfiguration() const { return channelConfiguration; }
    int SetChannelConfiguration(uint8_t value);
    // 1-6 for configurations 1-6, 8 for configuration 7, else 0.
    int GetChannelCount() const;
    int SetChannelCount(int count);
    uint8_t GetExtensionAudioObjectType() const { return extensionAudioObjectType; }
    // 5 or 29 only.
    int SetExtensionAudioObjectType(uint8_t value);
    uint8_t GetExtensionSamplingFrequencyIndex() const { return extensionSamplingFrequencyIndex; }
    int SetExtensionSamplingFrequencyIndex(uint8_t value);
    int GetExtensionSamplingFrequency() const { return FrequencyOfIndex(extensionSamplingFrequencyIndex); }
    int SetExtensionSamplingFrequency(int hertz);
    int GetDecodeDelay() const { return decodeDelay; }
    int SetDecodeDelay(int value) {
        decodeDelay = value;
        return 0;
    }

    // The bytes Write puts out: 2, 5 with SBR, 7 with PS.
    int GetLength(int* length) const;
    // A whole configuration, the backward-compatible extension included.
    int Read(CByteArray* bytes);
    // At the reader's position; extension says whether trailing bits may
    // hold the backward-compatible extension (not so inside LATM).
    int Read(CBitStream* bits, bool extension);
    // From the first bit of bytes, which must be GetLength bytes long.
    int Write(CByteArray* bytes) const;
    // Learns implicit SBR from one raw AAC frame: when the frame decodes at
    // another rate than the core's, the extension type becomes 5 at that rate.
    int SetExtension(CByteArray* frame);

protected:
    // For a subclass that parsed the fields itself.
    void Assign(uint8_t type, uint8_t index, uint8_t channels, uint8_t extensionType,
                uint8_t extensionIndex) {
        audioObjectType = type;
        samplingFrequencyIndex = index;
        channelConfiguration = channels;
        extensionAudioObjectType = extensionType;
        extensionSamplingFrequencyIndex = extensionIndex;
    }

private:
    uint8_t audioObjectType = 0;
    uint8_t samplingFrequencyIndex = 0;
    uint8_t channelConfiguration = 0;
    int decodeDelay = DefaultDecodeDelay;
    uint8_t extensionAudioObjectType = 0;
    uint8_t extensionSamplingFrequencyIndex = 0;
    Mpeg4AudioGASpecificConfig gaSpecificConfig;
};

} // namespace Orvelle::Kiv
