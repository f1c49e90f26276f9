#include "Media/Mpeg4/CMpeg4AudioSpecificConfigData.h"

#include "CByteArray.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

constexpr int Frequencies[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                 22050, 16000, 12000, 11025, 8000,  7350};

// Most significant bit first, with the end checked.
class Bits {
public:
    Bits(const uint8_t* data, int length) : data(data), length(int64_t(length) * 8) {}
    bool Read(int count, int& value) {
        value = 0;
        if (position + count > length) return false;
        for (int i = 0; i < count; ++i, ++position)
            value = (value << 1) | ((data[position >> 3] >> (7 - (position & 7))) & 1);
        return true;
    }

private:
    const uint8_t* data;
    int64_t length;
    int64_t position = 0;
};

bool ReadObjectType(Bits& bits, int& type) {
    if (!bits.Read(5, type)) return false;
    if (type != 31) return true;
    int extra = 0;
    if (!bits.Read(6, extra)) return false;
    type = 32 + extra;
    return true;
}

bool ReadFrequency(Bits& bits, int& index, int& frequency) {
    if (!bits.Read(4, index)) return false;
    if (index == 15) return bits.Read(24, frequency);
    frequency = CMpeg4AudioSpecificConfigData::FrequencyOf(index);
    return frequency != 0;
}

} // namespace

int CMpeg4AudioSpecificConfigData::FrequencyOf(int index) {
    return index >= 0 && index < 13 ? Frequencies[index] : 0;
}

int CMpeg4AudioSpecificConfigData::Read(const uint8_t* data, int length) {
    if (data == nullptr || length <= 0) return RESULT_FORMAT_ERROR;
    Bits bits(data, length);
    int type = 0, index = 0, frequency = 0, channels = 0;
    if (!ReadObjectType(bits, type) || !ReadFrequency(bits, index, frequency) || !bits.Read(4, channels))
        return RESULT_FORMAT_ERROR;
    int extensionType = 0, extensionIndex = index, extensionFrequency = frequency;
    if (type == ObjectTypeSbr || type == ObjectTypePs) {
        extensionType = type;
        if (!ReadFrequency(bits, extensionIndex, extensionFrequency) || !ReadObjectType(bits, type))
            return RESULT_FORMAT_ERROR;
    }
    if (extensionType == 0 && (type == 1 || type == 2) && index != 15) {
        // SBR and PS may follow as the backward-compatible extension instead.
        CMpeg4AudioSpecificConfig full;
        RObject<CByteArray> array(new CByteArray(data, length));
        const int ext =
            full.Read(array.ObjectPointer()) == RESULT_OK ? full.GetExtensionAudioObjectType() : 0;
        if (ext == ObjectTypeSbr || ext == ObjectTypePs) {
            extensionType = ext;
            extensionIndex = full.GetExtensionSamplingFrequencyIndex();
            extensionFrequency = FrequencyOf(extensionIndex);
        }
    }
    bytes.assign(data, data + length);
    Assign(uint8_t(type), uint8_t(index), uint8_t(channels), uint8_t(extensionType), uint8_t(extensionIndex));
    objectType = type;
    samplingFrequencyIndex = index;
    samplingFrequency = frequency;
    channelConfiguration = channels;
    extensionObjectType = extensionType;
    extensionSamplingFrequencyIndex = extensionIndex;
    extensionSamplingFrequency = extensionFrequency;
    return RESULT_OK;
}

std::vector<uint8_t> CMpeg4AudioSpecificConfigData::Make(int objectType, int sampleRate, int channels) {
    int index = 15;
    for (int i = 0; i < 13; ++i)
        if (Frequencies[i] == sampleRate) index = i;
    // Channel configuration 7 is the eight-channel layout.
    const int configuration = channels == 8 ? 7 : (channels >= 1 && channels <= 6 ? channels : 0);
    uint64_t value = 0;
    int count = 0;
    auto put = [&](uint64_t v, int n) {
        value = (value << n) | (v & ((uint64_t(1) << n) - 1));
        count += n;
    };
    put(uint64_t(objectType), 5);
    put(uint64_t(index), 4);
    if (index == 15) put(uint64_t(sampleRate), 24);
    put(uint64_t(configuration), 4);
    put(0, 3); // frame length 1024, no core coder delay, no extension
    const int padded = (count + 7) / 8 * 8;
    value <<= padded - count;
    std::vector<uint8_t> out(size_t(padded / 8));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = uint8_t(value >> (8 * (out.size() - 1 - i)));
    return out;
}

} // namespace Orvelle::Kiv
