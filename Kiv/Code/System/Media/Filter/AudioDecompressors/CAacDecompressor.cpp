#include "Media/Filter/AudioDecompressors/CAacDecompressor.h"

#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/Audio/AudioFormat.h"
#include "Media/CLockedDataReference.h"
#include "Media/Filter/AudioDecompressors/AudioFormatLists.h"
#include "Media/Filter/AudioCodecResults.h"
#include "Media/Filter/AudioDecompressors/AacChannelLayout.h"
#include "Media/Mpeg4/CMpeg4AudioProperties.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfigData.h"
#include "Media/PropertyKeys.h"
#include "audiocodecs/acCodec.h"

#include <algorithm>
#include <string>

namespace Orvelle::Kiv {

namespace {

// An HE-AAC frame; AAC-LC frames hold 1024 and MPEG audio frames at most 1152.
constexpr int kLargestFrame = 2048;

const bool aacRegistered =
    ComponentCatalogue::AddClass<CAudioDecompressor, CAacDecompressor>(ComponentKind::AudioDecompressor);
const bool coreAudioRegistered = ComponentCatalogue::AddClass<CAudioDecompressor, CCoreAudioDecompressor>(
    ComponentKind::AudioDecompressor);

// The labels the decoder's output is put in, from the announced configuration.
void OrderChannels(acDecoder* decoder, int configuration) {
    int labels[8];
    const int count = AacChannelLabels(configuration, labels);
    if (count > 0) acDecoderSetChannelOrder(decoder, labels, count);
}

std::string FourChars(unsigned code) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const char c = char(code >> (24 - 8 * i));
        text[size_t(i)] = c >= 32 && c < 127 ? c : '?';
    }
    return text;
}

} // namespace

// --- the library's AAC decoder

CAacDecompressor::~CAacDecompressor() {
    acDecoderClose(decoder);
}

CValueList<unsigned int>* CAacDecompressor::GetInputFormats() const {
    return ListOf({FourCharCode("mp4a")});
}

CValueList<unsigned int>* CAacDecompressor::GetOutputFormats() const {
    return ListOf({FourCharCode("sowt")});
}

int CAacDecompressor::CreateOutputProperties(unsigned int format, CAudioProperties*& out) const {
    if (inputProperties == nullptr) return RESULT_FILTER_NO_INPUT_PROPERTIES;
    int result = CAudioDecompressor::CreateOutputProperties(format, out);
    if (result < 0) return result;
    int32_t priming = 0;
    CMpeg4AudioSpecificConfigData* config = AacConfigOf(inputProperties);
    if (config != nullptr) {
        const int extension = config->GetExtensionObjectType();
        if (extension == CMpeg4AudioSpecificConfigData::ObjectTypePs) priming = 480;
        // SBR and PS streams decode at their extension's rate.
        const int rate =
            extension != 0 ? config->GetExtensionSamplingFrequency() : config->GetSamplingFrequency();
        result = out->SetSampleRate(rate);
        if (result >= 0) result = SetAacChannelLayout(out, AacAnnouncedConfiguration(config, true));
        config->Release();
        if (result < 0) return result;
    }
    return out->SetProperty(AudioPrimingProperty, priming);
}

int CAacDecompressor::CoreBegin() {
    acDecoderClose(decoder);
    decoder = nullptr;
    CMpeg4AudioSpecificConfigData* config = AacConfigOf(inputProperties);
    if (config == nullptr || config->GetBytes().empty()) {
        ReleaseReference(config);
        return RESULT_FILTER_NO_CONFIGURATION;
    }
    decoder = acDecoderOpen(acCodec::Aac, config->GetBytes().data(), int(config->GetBytes().size()));
    const int configuration = AacAnnouncedConfiguration(config, true);
    config->Release();
    if (decoder == nullptr) return RESULT_ERROR;
    OrderChannels(decoder, configuration);
    return RESULT_OK;
}

int CAacDecompressor::CoreEnd() {
    acDecoderClose(decoder);
    decoder = nullptr;
    return RESULT_OK;
}

int CAacDecompressor::CoreWriteSample(CAudioSample* input) {
    if (input == nullptr) return RESULT_ARGUMENT_NULL;
    if (decoder == nullptr || outputProperties == nullptr) return RESULT_UNEXPECTED;
    if (!HasMemoryReference(input)) return RESULT_NOT_IMPLEMENTED;
    int result = EnqueueSampleMetadata(input);
    if (result < 0) return result;
    CLockedDataReference* locked = input->GetLockedDataReference();
    if (locked == nullptr) return RESULT_OUT_OF_MEMORY;
    const uint8_t* data = locked->GetData();
    const int length = data != nullptr ? locked->GetLength() : 0;
    const int channels = outputProperties->GetChannels();
    int64_t time = input->GetTime();
    const int hint = input->GetHint();
    bool failed = false;
    for (int at = 0; at < length && result >= 0;) {
        CAudioSample* out = nullptr;
        // Room for an HE-AAC frame: 2048 frames.
        if ((result = GetOutputSample(1, 2048, out)) < 0) break;
        CLockedDataReference* target = out->GetLockedDataReference();
        int consumed = 0;
        acFrameInfo info;
        const int status = target != nullptr && target->GetData() != nullptr
                               ? acDecodeFrame(decoder, data + at, length - at, consumed, false,
                                               target->GetData(), target->GetLength(), info)
                               : -1;
        if (status < 0 || (status == 0 && info.channels != channels)) failed = true;
        if (status == 0 && info.channels == channels) {
            target->SetLength(info.frames * channels * 2);
            DequeueSampleMetadata(out);
            out->SetPackets(1);
            out->SetFrames(info.frames);
            out->SetTime(time);
            out->SetHint(hint);
            result = EnqueueOutputSample(out);
            time += info.frames;
        }
        ReleaseReference(target);
        out->Release();
        // A call that takes nothing would never finish the sample.
        if (consumed <= 0) break;
        at += consumed;
    }
    locked->Release();
    if (result < 0) return result;
    return failed ? RESULT_ERROR : RESULT_OK;
}

// --- the system's audio converter

CCoreAudioDecompressor::~CCoreAudioDecompressor() {
    acDecoderClose(decoder);
}

CValueList<unsigned int>* CCoreAudioDecompressor::GetInputFormats() const {
    return ListOf({FourCharCode("mp4a"), FourCharCode("mpga")});
}

CValueList<unsigned int>* CCoreAudioDecompressor::GetOutputFormats() const {
    return ListOf({FourCharCode("sowt")});
}

int CCoreAudioDecompressor::Evaluate(const CAudioProperties* properties) const {
    const int score = CAudioDecompressor::Evaluate(properties);
    const bool mpeg = properties != nullptr &&
                      (properties->GetFormat() == FourCharCode("mpga") ||
                       AudioFormat::GetCanonicalFormat(properties->GetFormat()) == FourCharCode("mpga"));
    if (score == 0 || !mpeg) return score;
    uint8_t layer = 0;
    properties->GetProperty(AudioProperty::MpegLayer, layer);
    return layer == 1 || layer == 3 ? 128 : 0;
}

int CCoreAudioDecompressor::CreateOutputProperties(unsigned int format, CAudioProperties*& out) const {
    if (inputProperties == nullptr) return RESULT_FILTER_NO_INPUT_PROPERTIES;
    int result = CAudioDecompressor::CreateOutputProperties(format, out);
    if (result < 0) return result;
    CMpeg4AudioSpecificConfigData* config = AacConfigOf(inputProperties);
    if (config == nullptr) return RESULT_OK;
    const int configuration = AacAnnouncedConfiguration(config, false);
    result = SetAacChannelLayout(out, configuration);
    if (result >= 0 && out->GetChannels() <= 2) {
        const int rate = config->GetExtensionObjectType() != 0 ? config->GetExtensionSamplingFrequency()
                                                               : config->GetSamplingFrequency();
        result = out->SetSampleRate(rate);
    }
    config->Release();
    return result < 0 ? result : RESULT_OK;
}

int CCoreAudioDecompressor::CoreBegin() {
    acDecoderClose(decoder);
    decoder = nullptr;
    converterFormat = 0;
    const unsigned input = inputProperties->GetFormat();
    const bool mpeg =
        input == FourCharCode("mpga") || AudioFormat::GetCanonicalFormat(input) == FourCharCode("mpga");
    if (mpeg) {
        uint8_t layer = 0;
        inputProperties->GetProperty(AudioProperty::MpegLayer, layer);
        if (layer == 2) return RESULT_NOT_SUPPORTED;
        if (layer == 3)
            converterFormat = FourCharCode(".mp1");
        else if (layer == 1)
            converterFormat = FourCharCode(".mp3");
        else
            return RESULT_FORMAT_ERROR;
        decoder = acDecoderOpen(layer == 3 ? acCodec::MpegLayer1 : acCodec::MpegLayer3, nullptr, 0);
    } else {
        CMpeg4AudioSpecificConfigData* config = AacConfigOf(inputProperties);
        converterFormat = FourCharCode("aac ");
        if (config != nullptr && config->GetChannelConfiguration() <= 2) {
            if (config->GetExtensionObjectType() == CMpeg4AudioSpecificConfigData::ObjectTypeSbr)
                converterFormat = FourCharCode("aach");
            if (config->GetExtensionObjectType() == CMpeg4AudioSpecificConfigData::ObjectTypePs)
                converterFormat = FourCharCode("aacp");
        }
        const uint8_t* bytes =
            config != nullptr && !config->GetBytes().empty() ? config->GetBytes().data() : nullptr;
        decoder = acDecoderOpen(acCodec::Aac, bytes, config != nullptr ? int(config->GetBytes().size()) : 0);
        if (decoder == nullptr && bytes != nullptr) {
            // A configuration the converter refuses is not fatal: it may still find one in the stream.
            Console::SystemLog(
                1,
                "CCoreAudioDecompressor::Begin: Cannot set decoder specific magic cookie, result = "
                "0x%08lx ('%s')\n",
                0x21636B69ul, "!cki");
            decoder = acDecoderOpen(acCodec::Aac, nullptr, 0);
        }
        if (decoder != nullptr) OrderChannels(decoder, AacAnnouncedConfiguration(config, false));
        ReleaseReference(config);
    }
    return decoder != nullptr ? RESULT_OK : RESULT_FORMAT_ERROR;
}

int CCoreAudioDecompressor::CoreEnd() {
    acDecoderClose(decoder);
    decoder = nullptr;
    return RESULT_OK;
}

int CCoreAudioDecompressor::Decompress(CAudioSample* input, CAudioSample*& output) {
    ReleaseReference(output);
    output = nullptr;
    if (input == nullptr) {
        acDecoderReset(decoder);
        return RESULT_OK;
    }
    if (decoder == nullptr || outputProperties == nullptr) return RESULT_UNEXPECTED;
    const bool parametric =
        converterFormat == FourCharCode("aach") || converterFormat == FourCharCode("aacp");
    const int duration = input->GetDuration();
    if (!parametric && duration <= 0) return RESULT_FILTER_NO_DECODED_PACKET;
    // Room for a whole decoded frame: the container may give a packet fewer frames than it
    // decodes to (the last one, padded by its encoder), and the reader trims the rest.
    const int frames = std::max(duration, kLargestFrame);
    CAudioSample* made = nullptr;
    int result = GetOutputSample(frames, 1, made);
    if (result < 0) return result;
    CLockedDataReference* source = input->GetLockedDataReference();
    CLockedDataReference* target = made->GetLockedDataReference();
    const uint8_t* data = source != nullptr ? source->GetData() : nullptr;
    const int length = data != nullptr ? source->GetLength() : 0;
    uint8_t* pcm = target != nullptr ? target->GetData() : nullptr;
    const int channels = outputProperties->GetChannels();
    const int frameBytes = channels * 2;
    int produced = 0;
    int status = 0;
    for (int at = 0; at < length && pcm != nullptr;) {
        int consumed = 0;
        acFrameInfo info;
        status = acDecodeFrame(decoder, data + at, length - at, consumed, false,
                               pcm + size_t(produced) * frameBytes, (frames - produced) * frameBytes, info);
        if (status < 0) break;
        if (status == 0) {
            if (info.channels != channels) {
                status = -1;
                break;
            }
            produced += info.frames;
        }
        if (consumed <= 0) break;
        at += consumed;
    }
    ReleaseReference(source);
    if (status < 0) {
        Console::SystemLog(
            1,
            "CCoreAudioDecompressor::Decompress: AudioConverterFillComplexBuffer returned 0x%08lx ('%s')\n",
            static_cast<unsigned long>(uint32_t(status)), FourChars(uint32_t(status)).c_str());
        ReleaseReference(target);
        made->Release();
        return RESULT_ERROR;
    }
    if (produced == 0) {
        ReleaseReference(target);
        made->Release();
        return RESULT_FILTER_NO_DECODED_PACKET;
    }
    target->SetLength(produced * frameBytes);
    target->Release();
    made->SetPackets(produced);
    made->SetFrames(1);
    result = CopySampleMetadata(made, input);
    if (result < 0) {
        made->Release();
        return result;
    }
    output = made;
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
