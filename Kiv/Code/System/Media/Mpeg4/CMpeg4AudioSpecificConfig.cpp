#include "Media/Mpeg4/CMpeg4AudioSpecificConfig.h"

#include "CBitStream.h"
#include "CByteArray.h"
#include "Console.h"
#include "RObject.h"
#include "Result.h"
#include "audiocodecs/acCodec.h"

#include <memory>

namespace Orvelle::Kiv {

namespace {

constexpr int Frequencies[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                 22050, 16000, 12000, 11025, 8000,  7350};
constexpr int SyncExtension = 0x2B7;
constexpr int SyncExtensionPs = 0x548;
// A decoded frame of the most samples (2048 with SBR) and channels (8) this
// configuration describes, as 16-bit samples.
constexpr int DecodedFrameBytes = 32768;

int IndexOfFrequency(int hertz) {
    for (int i = 0; i < 13; ++i)
        if (Frequencies[i] == hertz) return i;
    return -1;
}

int ReadObjectType(CBitStream* bits, uint8_t& type) {
    int result = bits->Read(5, &type);
    if (result != RESULT_OK) return result;
    if (type == 31) {
        Console::SystemLog(
            4, "CMpeg4AudioSpecificConfig::Read: audio object type extension (31) not supported\n");
        return RESULT_NOT_SUPPORTED;
    }
    return RESULT_OK;
}

int ReadFrequencyIndex(CBitStream* bits, uint8_t& index) {
    int result = bits->Read(4, &index);
    if (result != RESULT_OK) return result;
    if (index == 15) {
        Console::SystemLog(
            4, "CMpeg4AudioSpecificConfig::Read: sampling frequency index extension (15) not supported\n");
        return RESULT_NOT_SUPPORTED;
    }
    return RESULT_OK;
}

// Reads count bits and drops them.
int Drop(CBitStream* bits, int count) {
    uint32_t value = 0;
    return bits->Read(count, &value);
}

int Flag(CBitStream* bits, bool& flag) {
    return bits->Read(&flag);
}

struct DecoderCloser {
    void operator()(acDecoder* decoder) const { acDecoderClose(decoder); }
};

} // namespace

// ---- GASpecificConfig

int Mpeg4AudioGASpecificConfig::Read(CBitStream* bits, uint8_t& channelConfiguration, uint8_t type) const {
    if (bits == nullptr) return RESULT_ARGUMENT_NULL;
    bool dependsOnCoreCoder = false, extensionFlag = false;
    int result = Drop(bits, 1);
    if (result == RESULT_OK) result = Flag(bits, dependsOnCoreCoder);
    if (result == RESULT_OK && dependsOnCoreCoder) result = Drop(bits, 14);
    if (result == RESULT_OK) result = Flag(bits, extensionFlag);
    if (result != RESULT_OK) return result;
    if (channelConfiguration == 0) {
        result = ReadProgramConfigElement(bits, channelConfiguration);
        if (result != RESULT_OK) return result;
        if (channelConfiguration == 0) {
            Console::SystemLog(
                1, "CMpeg4AudioGASpecificConfig::Read: channelConfiguration == 0 not supported\n");
            return RESULT_NOT_SUPPORTED;
        }
    }
    if (type == 6 || type == 20) {
        result = Drop(bits, 3);
        if (result != RESULT_OK) return result;
    }
    if (!extensionFlag) return RESULT_OK;
    if (type == 22) {
        result = Drop(bits, 5);
        if (result == RESULT_OK) result = Drop(bits, 11);
    } else if (type == 17 || type == 19 || type == 20 || type == 23) {
        result = Drop(bits, 3);
    }
    bool extensionFlag3 = false;
    if (result == RESULT_OK) result = Flag(bits, extensionFlag3);
    if (result != RESULT_OK) return result;
    if (extensionFlag3) {
        Console::SystemLog(1, "CMpeg4AudioGASpecificConfig::Read: extensionFlag3 == 1 not supported\n");
        return RESULT_NOT_SUPPORTED;
    }
    return RESULT_OK;
}

int Mpeg4AudioGASpecificConfig::ReadProgramConfigElement(CBitStream* bits,
                                                         uint8_t& channelConfiguration) const {
    if (bits == nullptr) return RESULT_ARGUMENT_NULL;
    uint8_t front = 0, side = 0, back = 0, lfe = 0, assoc = 0, coupling = 0;
    int result = Drop(bits, 4 + 2 + 4); // element_instance_tag, object_type, sampling_frequency_index
    if (result == RESULT_OK) result = bits->Read(4, &front);
    if (result == RESULT_OK) result = bits->Read(4, &side);
    if (result == RESULT_OK) result = bits->Read(4, &back);
    if (result == RESULT_OK) result = bits->Read(2, &lfe);
    if (result == RESULT_OK) result = bits->Read(3, &assoc);
    if (result == RESULT_OK) result = bits->Read(4, &coupling);
    // The mono and stereo mixdowns, each a flag with an element number, then
    // the matrix mixdown flag with its index and pseudo surround bit.
    for (int i = 0; i < 3 && result == RESULT_OK; ++i) {
        bool present = false;
        result = Flag(bits, present);
        if (result == RESULT_OK && present) result = Drop(bits, i < 2 ? 4 : 3);
    }
    for (int i = 0; i < front + side + back && result == RESULT_OK; ++i)
        result = Drop(bits, 5); // is_cpe, tag_select
    for (int i = 0; i < lfe + assoc && result == RESULT_OK; ++i)
        result = Drop(bits, 4);
    for (int i = 0; i < coupling && result == RESULT_OK; ++i)
        result = Drop(bits, 5); // is_ind_sw, tag_select
    while (result == RESULT_OK && bits->GetPosition() % 8 != 0)
        result = Drop(bits, 1);
    uint8_t commentBytes = 0;
    if (result == RESULT_OK) result = bits->Read(8, &commentBytes);
    for (int i = 0; i < commentBytes && result == RESULT_OK; ++i)
        result = Drop(bits, 8);
    if (result != RESULT_OK) return result;
    if (side == 0 && back == 0 && lfe == 0) {
        if (front == 1) channelConfiguration = 1;
        if (front == 2) channelConfiguration = 2;
    }
    return RESULT_OK;
}

int Mpeg4AudioGASpecificConfig::Write(CBitStream* bits, uint8_t, uint8_t) const {
    if (bits == nullptr) return RESULT_ARGUMENT_NULL;
    return bits->Write(3, 0);
}

int Mpeg4AudioGASpecificConfig::GetLength(uint8_t, uint8_t) const {
    return 3;
}

// ---- AudioSpecificConfig

int CMpeg4AudioSpecificConfig::FrequencyOfIndex(int index) {
    return index >= 0 && index < 13 ? Frequencies[index] : 0;
}

int CMpeg4AudioSpecificConfig::SetAudioObjectType(uint8_t value) {
    if (value == 1 || value == 2) {
        audioObjectType = value;
    } else if (value == 5 || value == 29) {
        audioObjectType = 2;
        extensionAudioObjectType = value;
    } else {
        return RESULT_NOT_SUPPORTED;
    }
    return RESULT_OK;
}

int CMpeg4AudioSpecificConfig::SetSamplingFrequencyIndex(uint8_t value) {
    if (value > 12) return RESULT_ARGUMENT_OUT_OF_RANGE;
    samplingFrequencyIndex = value;
    return RESULT_OK;
}

int CMpeg4AudioSpecificConfig::SetSamplingFrequency(int hertz) {
    const int index = IndexOfFrequency(hertz);
    if (index < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    samplingFrequencyIndex = uint8_t(index);
    return RESULT_OK;
}

int CMpeg4AudioSpecificConfig::SetChannelConfiguration(uint8_t value) {
    if (value < 1 || value > 7) return RESULT_ARGUMENT_OUT_OF_RANGE;
    channelConfiguration = value;
    return RESULT_OK;
}

int CMpeg4AudioSpecificConfig::GetChannelCount() const {
    if (channelConfiguration >= 1 && channelConfiguration <= 6) return channelConfiguration;
    return channelConfiguration == 7 ? 8 : 0;
}

int CMpeg4AudioSpecificConfig::SetChannelCount(int count) {
    if (count >= 1 && count <= 6)
        channelConfiguration = uint8_t(count);
    else if (count == 8)
        channelConfiguration = 7;
    else
        return RESULT_NOT_SUPPORTED;
    return RESULT_OK;
}

int CMpeg4AudioSpecificConfig::SetExtensionAudioObjectType(uint8_t value) {
    if (value != 5 && value != 29) return RESULT_NOT_SUPPORTED;
    extensionAudioObjectType = value;
    return RESULT_OK;
}

int CMpeg4AudioSpecificConfig::SetExtensionSamplingFrequencyIndex(uint8_t value) {
    if (value > 12) return RESULT_ARGUMENT_OUT_OF_RANGE;
    extensionSamplingFrequencyIndex = value;
    return RESULT_OK;
}

int CMpeg4AudioSpecificConfig::SetExtensionSamplingFrequency(int hertz) {
    const int index = IndexOfFrequency(hertz);
    if (index < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    extensionSamplingFrequencyIndex = uint8_t(index);
    return RESULT_OK;
}

int CMpeg4AudioSpecificConfig::GetLength(int* length) const {
    if (length == nullptr) return RESULT_ARGUMENT_NULL;
    if (audioObjectType != 1 && audioObjectType != 2) return RESULT_NOT_SUPPORTED;
    *length = extensionAudioObjectType == 29 ? 7 : extensionAudioObjectType == 5 ? 5 : 2;
    return RESULT_OK;
}

int CMpeg4AudioSpecificConfig::Read(CByteArray* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CBitStream> bits(new CBitStream(bytes));
    return Read(bits.ObjectPointer(), true);
}

int CMpeg4AudioSpecificConfig::Read(CBitStream* bits, bool extension) {
    if (bits == nullptr) return RESULT_ARGUMENT_NULL;
    int result = ReadObjectType(bits, audioObjectType);
    if (result == RESULT_OK) result = ReadFrequencyIndex(bits, samplingFrequencyIndex);
    if (result == RESULT_OK) result = bits->Read(4, &channelConfiguration);
    if (result != RESULT_OK) return result;
    extensionAudioObjectType = 0;
    if (audioObjectType == 5 || audioObjectType == 29) {
        extensionAudioObjectType = audioObjectType;
        result = ReadFrequencyIndex(bits, extensionSamplingFrequencyIndex);
        if (result == RESULT_OK) result = ReadObjectType(bits, audioObjectType);
        if (result != RESULT_OK) return result;
    }
    if (audioObjectType != 1 && audioObjectType != 2) {
        Console::SystemLog(1, "CMpeg4AudioSpecificConfig::Read: audioObjectType %d not supported\n",
                           audioObjectType);
        return RESULT_NOT_SUPPORTED;
    }
    result = gaSpecificConfig.Read(bits, channelConfiguration, audioObjectType);
    if (result != RESULT_OK || !extension) return result;

    if (extensionAudioObjectType == 5 || bits->GetLength() - bits->GetPosition() < 16) return RESULT_OK;
    uint16_t sync = 0;
    result = bits->Read(11, &sync);
    if (result != RESULT_OK || sync != SyncExtension) return result;
    result = ReadObjectType(bits, extensionAudioObjectType);
    if (result != RESULT_OK || extensionAudioObjectType != 5) return result;
    bool sbrPresent = false;
    result = Flag(bits, sbrPresent);
    if (result != RESULT_OK) return result;
    if (!sbrPresent) {
        extensionAudioObjectType = 0;
        return RESULT_OK;
    }
    result = ReadFrequencyIndex(bits, extensionSamplingFrequencyIndex);
    if (result != RESULT_OK || bits->GetLength() - bits->GetPosition() < 12) return result;
    result = bits->Read(11, &sync);
    if (result != RESULT_OK) return result;
    if (sync != SyncExtensionPs) {
        Console::SystemLog(4, "CMpeg4AudioSpecificConfig::Read: sync extension (%x) not supported\n", sync);
        return RESULT_NOT_SUPPORTED;
    }
    bool psPresent = false;
    result = Flag(bits, psPresent);
    if (result == RESULT_OK && psPresent) extensionAudioObjectType = 29;
    return result;
}

int CMpeg4AudioSpecificConfig::Write(CByteArray* bytes) const {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CBitStream> bits(new CBitStream(bytes));
    CBitStream* out = bits.ObjectPointer();
    int result = out->Write(5, audioObjectType);
    if (result == RESULT_OK) result = out->Write(4, samplingFrequencyIndex);
    if (result == RESULT_OK) result = out->Write(4, channelConfiguration);
    if (result != RESULT_OK) return result;
    if (audioObjectType != 1 && audioObjectType != 2) return RESULT_NOT_SUPPORTED;
    result = gaSpecificConfig.Write(out, audioObjectType, channelConfiguration);
    if (result == RESULT_OK && (extensionAudioObjectType == 5 || extensionAudioObjectType == 29)) {
        result = out->Write(11, SyncExtension);
        if (result == RESULT_OK) result = out->Write(5, 5);
        if (result == RESULT_OK) result = out->Write(true);
        if (result == RESULT_OK) result = out->Write(4, extensionSamplingFrequencyIndex);
        if (result == RESULT_OK && extensionAudioObjectType == 29) {
            result = out->Write(11, SyncExtensionPs);
            if (result == RESULT_OK) result = out->Write(true);
        }
    }
    if (result == RESULT_OK && out->GetPosition() % 8 != 0)
        result = out->Write(8 - out->GetPosition() % 8, 0);
    return result;
}

int CMpeg4AudioSpecificConfig::SetExtension(CByteArray* frame) {
    if (frame == nullptr) return RESULT_ARGUMENT_NULL;
    int length = 0;
    if (GetLength(&length) != RESULT_OK) return RESULT_OK;
    RObject<CByteArray> config(new CByteArray(nullptr, length));
    if (Write(config.ObjectPointer()) != RESULT_OK) return RESULT_OK;
    std::unique_ptr<acDecoder, DecoderCloser> decoder(acDecoderOpen(acCodec::Aac, config->GetData(), length));
    if (decoder == nullptr) return RESULT_OK;
    std::unique_ptr<unsigned char[]> output(new unsigned char[DecodedFrameBytes]);
    int consumed = 0;
    acFrameInfo info;
    if (acDecodeFrame(decoder.get(), frame->GetData(), frame->GetLength(), consumed, false, output.get(),
                      DecodedFrameBytes, info) != 0)
        return RESULT_OK;
    // The decoder doubles its output rate for a frame that carries SBR.
    if (info.sampleRate <= 0 || info.sampleRate == GetSamplingFrequency()) return RESULT_OK;
    extensionAudioObjectType = 5;
    const int index = IndexOfFrequency(info.sampleRate);
    if (index < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    extensionSamplingFrequencyIndex = uint8_t(index);
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
