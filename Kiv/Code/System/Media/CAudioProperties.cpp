#include "Media/CAudioProperties.h"

#include "CString.h"
#include "FourString.h"
#include "Media/Audio/AudioFormat.h"
#include "Media/Mpeg4/CMpeg4AudioProperties.h"
#include "Media/PropertyKeys.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t F(const char (&text)[5]) {
    return FourCharCode(text);
}

// The uncompressed sample formats and their bits per sample (the bytes come
// from GetBytesPerSample); 0 for every other code.
int UncompressedBits(unsigned format) {
    switch (format) {
    case F("in20"):
    case F("02ni"):
        return 20;
    case F("in24"):
    case F("42ni"):
        return 24;
    case F("in32"):
    case F("23ni"):
    case F("fl32"):
    case F("23lf"):
        return 32;
    case F("fl64"):
    case F("46lf"):
        return 64;
    case F("alaw"):
    case F("ulaw"):
    case F("int8"):
    case F("raw "):
        return 8;
    case F("twos"):
    case F("sowt"):
        return 16;
    default:
        return 0;
    }
}

bool IsSlot(int index) {
    return index >= 0 && index < CAudioProperties::MaximumChannels;
}

} // namespace

const PropertyAccessor CAudioProperties::Accessors[] = {
    {"mpeg2.format_identifier", "MPEG-2 Format Identifier", &CMediaProperties::GetMpeg2FormatIdentifier},
    {"mpeg2.ts.pid", "Transport Stream PID", &IProperties::GetUInt16},
    {"lpcm.transport", "LPCM Transport", &CAudioProperties::GetLpcmTransport},
    {"mpga.layer", "MPEG Audio Layer", &CAudioProperties::GetMpegLayer},
    {"mpeg2.audio_type", "MPEG-2 Audio Type", &CAudioProperties::GetMpeg2AudioType},
    {"mp4a.object_type", "AAC Profile", &CAudioProperties::GetMpeg4ObjectType},
    {"mp4a.transport", "AAC Transport", &CAudioProperties::GetMpeg4Transport},
    {"wav.bext.loudness_value", "BWF Program Loudness", &CAudioProperties::GetWavLoudnessValue},
    {"wav.bext.loudness_range", "BWF Loudness Range", &CAudioProperties::GetWavLoudnessRange},
    {"wav.bext.max_true_peak_level", "BWF True Peak Level", &CAudioProperties::GetWavMaxTruePeakLevel},
    {"wav.bext.max_momentary_loudness", "BWF Momentary Loudness", &CAudioProperties::GetWavLoudnessValue},
    {"wav.bext.max_shortterm_loudness", "BWF Short Term Loudness", &CAudioProperties::GetWavLoudnessValue},
    {nullptr, nullptr, nullptr},
};

CAudioProperties::CAudioProperties(const CAudioProperties* source) : CMediaProperties(TypeId, source) {
    if (source == nullptr) return;
    sampleRate = source->sampleRate;
    channels = source->channels;
    const int used = std::clamp(channels, 0, MaximumChannels);
    std::copy_n(source->channelLabels, used, channelLabels);
    std::copy_n(source->channelCodings, used, channelCodings);
    bitsPerSample = source->GetBitsPerSample();
    bytesPerFrame = source->GetBytesPerFrame();
    framesPerPacket = source->GetFramesPerPacket();
    bytesPerPacket = source->GetBytesPerPacket();
}

const PropertyAccessor* CAudioProperties::GetPropertyAccessors() const {
    return Accessors;
}

int64_t CAudioProperties::GetBitRate() const {
    const int bytes = GetBytesPerSample();
    if (bytes == 0) return CMediaProperties::GetBitRate();
    return static_cast<int64_t>(channels) * bytes * sampleRate * 8;
}

int CAudioProperties::GetChannelLabel(int index, int& label) const {
    if (!IsSlot(index)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    label = channelLabels[index];
    return RESULT_OK;
}

int CAudioProperties::GetChannelCoding(int index, unsigned& coding) const {
    if (!IsSlot(index)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    coding = channelCodings[index];
    return RESULT_OK;
}

int CAudioProperties::GetBitsPerSample() const {
    return GetBitsPerSample(bitsPerSample);
}

int CAudioProperties::GetBitsPerSample(int fallback) const {
    const int bits = UncompressedBits(GetFormat());
    return bits != 0 ? bits : fallback;
}

int CAudioProperties::GetBytesPerFrame() const {
    const int bytes = GetBytesPerSample();
    return bytes != 0 ? channels * bytes : bytesPerFrame;
}

int CAudioProperties::GetFramesPerPacket() const {
    const unsigned format = GetFormat();
    if (UncompressedBits(format) != 0) return 1;
    switch (format) {
    case F("WMA1"):
    case F("WMA2"):
    case F("WMAL"):
    case F("WMAP"):
        return 8192;
    case F("ac-3"):
    case F("ec-3"):
        return 1536;
    case F("mp4a"):
        return 1024;
    default:
        return framesPerPacket;
    }
}

int CAudioProperties::GetBytesPerPacket() const {
    const int bytes = GetBytesPerSample();
    return bytes != 0 ? channels * bytes : bytesPerPacket;
}

int CAudioProperties::GetBytesPerSample() const {
    return GetBytesPerSample(GetFormat());
}

int CAudioProperties::GetBytesPerSample(unsigned format) {
    switch (UncompressedBits(format)) {
    case 20:
    case 24:
        return 3;
    case 32:
        return 4;
    case 64:
        return 8;
    case 8:
        return 1;
    case 16:
        return 2;
    default:
        return 0;
    }
}

unsigned CAudioProperties::GetDecodeDelay() const {
    const unsigned canonical = AudioFormat::GetCanonicalFormat(GetFormat());
    if (canonical != F("ADTS") && canonical != F("mp4a") && canonical != F("mpga")) return 0;
    RObject<CMpeg4AudioProperties> extension(GetExtension<CMpeg4AudioProperties>());
    if (extension == nullptr) return 0;
    RObject<CMpeg4AudioSpecificConfig> config(extension->GetAudioSpecificConfig());
    if (config == nullptr) return 0;
    return static_cast<unsigned>(config->GetDecodeDelay());
}

int CAudioProperties::SetSampleRate(int value) {
    sampleRate = value;
    return RESULT_OK;
}

int CAudioProperties::SetChannels(int value) {
    if (static_cast<unsigned>(value) > MaximumChannels) return RESULT_ARGUMENT_OUT_OF_RANGE;
    channels = value;
    return RESULT_OK;
}

int CAudioProperties::SetChannelLabel(int index, int label) {
    if (!IsSlot(index)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    channelLabels[index] = label;
    return RESULT_OK;
}

int CAudioProperties::SetChannelCoding(int index, unsigned coding) {
    if (!IsSlot(index)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    channelCodings[index] = coding;
    return RESULT_OK;
}

int CAudioProperties::SetBitsPerSample(int value) {
    if (static_cast<unsigned>(value) > MaximumBitsPerSample) return RESULT_ARGUMENT_OUT_OF_RANGE;
    bitsPerSample = value;
    return RESULT_OK;
}

int CAudioProperties::SetBytesPerFrame(int value) {
    if (value < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    bytesPerFrame = value;
    return RESULT_OK;
}

int CAudioProperties::SetBytesPerPacket(int value) {
    if (value < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    bytesPerPacket = value;
    return RESULT_OK;
}

int CAudioProperties::SetFramesPerPacket(int value) {
    if (value < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    framesPerPacket = value;
    return RESULT_OK;
}

int CAudioProperties::GetLpcmTransport(const IProperties* properties, const char* /*key*/, CString*& out) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned int code = 0;
    const int result = properties->GetFourProperty(AudioProperty::LpcmTransport, code);
    if (result < 0) return result;
    const char* name = nullptr;
    switch (code) {
    case F("AES3"):
        name = "SMPTE 382M AES";
        break;
    case F("AIFF"):
        name = "Audio Interchange Format";
        break;
    case F("AVMS"):
        name = "Avid MediaStream LPCM";
        break;
    case F("BSSD"):
        name = "SMPTE 302M";
        break;
    case F("BWF "):
        name = "SMPTE 382M Broadcast Wave";
        break;
    case F("DVDF"):
        name = "DVD LPCM";
        break;
    case F("HDMV"):
        name = "Blu-ray LPCM";
        break;
    case F("VELA"):
        name = "Vela Argus LPCM";
        break;
    default:
        out = new CString(FourString(code));
        return RESULT_OK;
    }
    out = new CString(name);
    return RESULT_OK;
}

int CAudioProperties::GetMpegLayer(const IProperties* properties, const char* /*key*/, CString*& out) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned char value = 0;
    const int result = properties->GetProperty(AudioProperty::MpegLayer, value);
    if (result < 0) return result;
    // The header's layer field counts down: 1 is Layer 3.
    switch (value) {
    case 1:
        out = new CString("Layer 3");
        break;
    case 2:
        out = new CString("Layer 2");
        break;
    case 3:
        out = new CString("Layer 1");
        break;
    default:
        out = CString::WithFormat("%d", value);
        break;
    }
    return RESULT_OK;
}

int CAudioProperties::GetMpeg2AudioType(const IProperties* properties, const char* /*key*/, CString*& out) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned char value = 0;
    const int result = properties->GetProperty(AudioProperty::Mpeg2AudioType, value);
    if (result < 0) return result;
    switch (value) {
    case 0:
        out = new CString("Undefined");
        break;
    case 1:
        out = new CString("Clean Effects");
        break;
    case 2:
        out = new CString("Hearing Impaired");
        break;
    case 3:
        out = new CString("Visually Impaired Commentary");
        break;
    default:
        out = CString::WithFormat("%d", value);
        break;
    }
    return RESULT_OK;
}

int CAudioProperties::GetMpeg4ObjectType(const IProperties* properties, const char* /*key*/, CString*& out) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned char value = 0;
    const int result = properties->GetProperty(AudioProperty::Mpeg4ObjectType, value);
    if (result < 0) return result;
    switch (value) {
    case 1:
        out = new CString("Main");
        break;
    case 2:
        out = new CString("Low Complexity (LC)");
        break;
    case 5:
        out = new CString("High-Efficiency (HEv1)");
        break;
    case 29:
        out = new CString("High-Efficiency (HEv2)");
        break;
    default:
        out = CString::WithFormat("%d", value);
        break;
    }
    return RESULT_OK;
}

int CAudioProperties::GetMpeg4Transport(const IProperties* properties, const char* /*key*/, CString*& out) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned int code = 0;
    const int result = properties->GetFourProperty(AudioProperty::Mpeg4Transport, code);
    if (result < 0) return result;
    if (code == F("LOAS"))
        out = new CString("Low-Overhead Audio Stream (LOAS)");
    else if (code == F("ADTS"))
        out = new CString("Audio Data Transport Stream (ADTS)");
    else
        out = new CString(FourString(code));
    return RESULT_OK;
}

namespace {

// The broadcast-wave loudness fields hold hundredths.
int FormatHundredths(const IProperties* properties, const char* key, const char* format, CString*& out) {
    if (properties == nullptr || key == nullptr) return RESULT_ARGUMENT_NULL;
    int16_t value = 0;
    const int result = properties->GetProperty(key, value);
    if (result < 0) return result;
    out = CString::WithFormat(format, value / 100.0);
    return RESULT_OK;
}

} // namespace

int CAudioProperties::GetWavLoudnessValue(const IProperties* properties, const char* key, CString*& out) {
    return FormatHundredths(properties, key, "%.2f LUFS", out);
}

int CAudioProperties::GetWavLoudnessRange(const IProperties* properties, const char* /*key*/, CString*& out) {
    return FormatHundredths(properties, AudioProperty::WavLoudnessRange, "%.2f LU", out);
}

int CAudioProperties::GetWavMaxTruePeakLevel(const IProperties* properties, const char* /*key*/,
                                             CString*& out) {
    return FormatHundredths(properties, AudioProperty::WavMaxTruePeakLevel, "%.2f dBFS", out);
}

} // namespace Orvelle::Kiv
