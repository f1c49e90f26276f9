#include "Media/Mpeg4/CMpeg4AudioSpecificConfig.h"

#include "CBitStream.h"
#include "CByteArray.h"
#include "Console.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

constexpr int Frequencies[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                 22050, 16000, 12000, 11025, 8000,  7350};
constexpr int Sbr = 5;
constexpr int Ps = 29;
constexpr uint32_t SbrSync = 0x2B7;
constexpr uint32_t PsSync = 0x548;

int FrequencyOf(unsigned char index) {
    return index < 13 ? Frequencies[index] : 0;
}

int IndexOf(int frequency) {
    for (int i = 0; i < 13; ++i)
        if (Frequencies[i] == frequency) return i;
    return -1;
}

int Remaining(CBitStream* bits) {
    return bits->GetLength() - bits->GetPosition();
}

int ReadObjectType(CBitStream* bits, unsigned char& type) {
    const int result = bits->Read(5, &type);
    if (result < 0) return result;
    if (type == 31) {
        Console::SystemLog(
            4, "CMpeg4AudioSpecificConfig::Read: audio object type extension (31) not supported\n");
        return RESULT_NOT_SUPPORTED;
    }
    return RESULT_OK;
}

int ReadIndex(CBitStream* bits, unsigned char& index) {
    const int result = bits->Read(4, &index);
    if (result < 0) return result;
    if (index == 15) {
        Console::SystemLog(
            4, "CMpeg4AudioSpecificConfig::Read: sampling frequency index extension (15) not supported\n");
        return RESULT_NOT_SUPPORTED;
    }
    return RESULT_OK;
}

int Skip(CBitStream* bits, int count) {
    uint32_t dropped = 0;
    while (count > 0) {
        const int step = count > 32 ? 32 : count;
        const int result = bits->Read(step, &dropped);
        if (result < 0) return result;
        count -= step;
    }
    return RESULT_OK;
}

// The program_config_element; only one front single or pair element, or
// two front elements, name a channel configuration.
int ReadProgramConfigElement(CBitStream* bits, unsigned char& configuration) {
    uint32_t front = 0, side = 0, back = 0, lfe = 0, assoc = 0, cc = 0, flag = 0;
    int result = Skip(bits, 4 + 2 + 4);
    if (result >= 0) result = bits->Read(4, &front);
    if (result >= 0) result = bits->Read(4, &side);
    if (result >= 0) result = bits->Read(4, &back);
    if (result >= 0) result = bits->Read(2, &lfe);
    if (result >= 0) result = bits->Read(3, &assoc);
    if (result >= 0) result = bits->Read(4, &cc);
    for (int mixdown = 0; mixdown < 2 && result >= 0; ++mixdown) {
        result = bits->Read(1, &flag);
        if (result >= 0 && flag != 0) result = Skip(bits, 4);
    }
    if (result >= 0) result = bits->Read(1, &flag);
    if (result >= 0 && flag != 0) result = Skip(bits, 3);
    if (result >= 0)
        result = Skip(bits, static_cast<int>(5 * (front + side + back) + 4 * (lfe + assoc) + 5 * cc));
    while (result >= 0 && bits->GetPosition() % 8 != 0)
        result = Skip(bits, 1);
    uint32_t comment = 0;
    if (result >= 0) result = bits->Read(8, &comment);
    if (result >= 0) result = Skip(bits, static_cast<int>(8 * comment));
    if (result < 0) return result;
    if (side == 0 && back == 0 && lfe == 0) {
        if (front == 1) configuration = 1;
        if (front == 2) configuration = 2;
    }
    return RESULT_OK;
}

int ReadGaSpecificConfig(CBitStream* bits, unsigned char& configuration) {
    uint32_t frameLength = 0, dependsOnCore = 0, extension = 0;
    int result = bits->Read(1, &frameLength);
    if (result >= 0) result = bits->Read(1, &dependsOnCore);
    if (result >= 0 && dependsOnCore != 0) result = Skip(bits, 14);
    if (result >= 0) result = bits->Read(1, &extension);
    if (result >= 0 && configuration == 0) result = ReadProgramConfigElement(bits, configuration);
    if (result < 0) return result;
    if (configuration == 0) {
        Console::SystemLog(1, "CMpeg4AudioGASpecificConfig::Read: channelConfiguration == 0 not supported\n");
        return RESULT_NOT_SUPPORTED;
    }
    if (extension != 0) {
        uint32_t extension3 = 0;
        if ((result = bits->Read(1, &extension3)) < 0) return result;
        if (extension3 != 0) {
            Console::SystemLog(1, "CMpeg4AudioGASpecificConfig::Read: extensionFlag3 == 1 not supported\n");
            return RESULT_NOT_SUPPORTED;
        }
    }
    return RESULT_OK;
}

} // namespace

int CMpeg4AudioSpecificConfig::SetAudioObjectType(unsigned char type) {
    if (type == 1 || type == 2) {
        audioObjectType = type;
        return RESULT_OK;
    }
    if (type == Sbr || type == Ps) {
        audioObjectType = 2;
        extensionAudioObjectType = type;
        return RESULT_OK;
    }
    return RESULT_NOT_SUPPORTED;
}

int CMpeg4AudioSpecificConfig::SetSamplingFrequencyIndex(unsigned char index) {
    if (index > 12) return RESULT_ARGUMENT_OUT_OF_RANGE;
    samplingFrequencyIndex = index;
    return RESULT_OK;
}

int CMpeg4AudioSpecificConfig::GetSamplingFrequency() const {
    return FrequencyOf(samplingFrequencyIndex);
}

int CMpeg4AudioSpecificConfig::SetSamplingFrequency(int frequency) {
    const int index = IndexOf(frequency);
    if (index < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    samplingFrequencyIndex = static_cast<unsigned char>(index);
    return RESULT_OK;
}

int CMpeg4AudioSpecificConfig::SetChannelConfiguration(unsigned char configuration) {
    if (configuration < 1 || configuration > 7) return RESULT_ARGUMENT_OUT_OF_RANGE;
    channelConfiguration = configuration;
    return RESULT_OK;
}

int CMpeg4AudioSpecificConfig::GetChannelCount() const {
    if (channelConfiguration >= 1 && channelConfiguration <= 6) return channelConfiguration;
    return channelConfiguration == 7 ? 8 : 0;
}

int CMpeg4AudioSpecificConfig::SetChannelCount(int count) {
    if (count >= 1 && count <= 6)
        channelConfiguration = static_cast<unsigned char>(count);
    else if (count == 8)
        channelConfiguration = 7;
    else
        return RESULT_NOT_SUPPORTED;
    return RESULT_OK;
}

int CMpeg4AudioSpecificConfig::SetExtensionAudioObjectType(unsigned char type) {
    if (type != Sbr && type != Ps) return RESULT_NOT_SUPPORTED;
    extensionAudioObjectType = type;
    return RESULT_OK;
}

int CMpeg4AudioSpecificConfig::SetExtensionSamplingFrequencyIndex(unsigned char index) {
    if (index > 12) return RESULT_ARGUMENT_OUT_OF_RANGE;
    extensionSamplingFrequencyIndex = index;
    return RESULT_OK;
}

int CMpeg4AudioSpecificConfig::GetExtensionSamplingFrequency() const {
    return FrequencyOf(extensionSamplingFrequencyIndex);
}

int CMpeg4AudioSpecificConfig::SetExtensionSamplingFrequency(int frequency) {
    const int index = IndexOf(frequency);
    if (index < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    extensionSamplingFrequencyIndex = static_cast<unsigned char>(index);
    return RESULT_OK;
}

int CMpeg4AudioSpecificConfig::GetLength() const {
    if (audioObjectType != 1 && audioObjectType != 2) return RESULT_NOT_SUPPORTED;
    return extensionAudioObjectType == Ps ? 7 : extensionAudioObjectType == Sbr ? 5 : 2;
}

int CMpeg4AudioSpecificConfig::Read(CByteArray* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CBitStream> bits(new CBitStream(bytes));
    return Read(bits.ObjectPointer(), true);
}

int CMpeg4AudioSpecificConfig::Read(CBitStream* bits, bool extension) {
    if (bits == nullptr) return RESULT_ARGUMENT_NULL;
    int result = ReadObjectType(bits, audioObjectType);
    if (result >= 0) result = ReadIndex(bits, samplingFrequencyIndex);
    if (result >= 0) result = bits->Read(4, &channelConfiguration);
    if (result < 0) return result;
    extensionAudioObjectType = 0;
    if (audioObjectType == Sbr || audioObjectType == Ps) {
        // Explicit, hierarchical signalling: the extension comes first.
        extensionAudioObjectType = audioObjectType;
        if ((result = ReadIndex(bits, extensionSamplingFrequencyIndex)) < 0) return result;
        if ((result = ReadObjectType(bits, audioObjectType)) < 0) return result;
    }
    if (audioObjectType != 1 && audioObjectType != 2) {
        Console::SystemLog(1, "CMpeg4AudioSpecificConfig::Read: audioObjectType %d not supported\n",
                           audioObjectType);
        return RESULT_NOT_SUPPORTED;
    }
    if ((result = ReadGaSpecificConfig(bits, channelConfiguration)) < 0) return result;
    if (!extension || extensionAudioObjectType == Sbr || Remaining(bits) < 16) return RESULT_OK;
    uint32_t sync = 0;
    if ((result = bits->Read(11, &sync)) < 0) return result;
    if (sync != SbrSync) return RESULT_OK;
    if ((result = ReadObjectType(bits, extensionAudioObjectType)) < 0) return result;
    if (extensionAudioObjectType != Sbr) return RESULT_OK;
    uint32_t present = 0;
    if ((result = bits->Read(1, &present)) < 0) return result;
    if (present == 0) {
        extensionAudioObjectType = 0;
        return RESULT_OK;
    }
    if ((result = ReadIndex(bits, extensionSamplingFrequencyIndex)) < 0) return result;
    if (Remaining(bits) < 12) return RESULT_OK;
    if ((result = bits->Read(11, &sync)) < 0) return result;
    if (sync != PsSync) {
        Console::SystemLog(4, "CMpeg4AudioSpecificConfig::Read: sync extension (%x) not supported\n", sync);
        return RESULT_NOT_SUPPORTED;
    }
    if ((result = bits->Read(1, &present)) < 0) return result;
    if (present != 0) extensionAudioObjectType = Ps;
    return RESULT_OK;
}

int CMpeg4AudioSpecificConfig::Write(CByteArray* bytes) const {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    const int length = GetLength();
    if (length >= 0 && bytes->length < length) return RESULT_ARGUMENT_OUT_OF_RANGE;
    bytes->Clear();
    RObject<CBitStream> bits(new CBitStream(bytes));
    int result = bits->Write(5, audioObjectType);
    if (result >= 0) result = bits->Write(4, samplingFrequencyIndex);
    if (result >= 0) result = bits->Write(4, channelConfiguration);
    if (result < 0) return result;
    if (length < 0) return length;
    // frameLengthFlag, dependsOnCoreCoder and extensionFlag, all 0.
    if ((result = bits->Write(3, 0)) < 0) return result;
    if (extensionAudioObjectType == Sbr || extensionAudioObjectType == Ps) {
        result = bits->Write(11, SbrSync);
        if (result >= 0) result = bits->Write(5, Sbr);
        if (result >= 0) result = bits->Write(1, 1);
        if (result >= 0) result = bits->Write(4, extensionSamplingFrequencyIndex);
        if (result >= 0 && extensionAudioObjectType == Ps) {
            result = bits->Write(11, PsSync);
            if (result >= 0) result = bits->Write(1, 1);
        }
    }
    return result < 0 ? result : RESULT_OK;
}

} // namespace Orvelle::Kiv
