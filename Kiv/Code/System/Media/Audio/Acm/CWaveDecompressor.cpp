#include "Media/Audio/Acm/CWaveDecompressor.h"

#include "CByteArray.h"
#include "Media/Audio/CWindowsAudioFormat.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CLockedDataReference.h"

#include <cstring>

namespace Orvelle::Kiv {

CWaveDecode::CWaveDecode(CWindowsAudioFormat* format) : CObject(0), format(AddReference(format)) {}

CWaveDecode::~CWaveDecode() {
    ReleaseReference(format);
}

CWaveDecompressor::~CWaveDecompressor() {
    ReleaseReference(decoder);
}

CValueList<unsigned int>* CWaveDecompressor::GetOutputFormats() const {
    return ListOf({FourCharCode("sowt")});
}

int CWaveDecompressor::ReadFormat(CWindowsAudioFormat*& out) const {
    out = nullptr;
    if (inputProperties == nullptr) return RESULT_FILTER_NO_INPUT_PROPERTIES;
    CDecoderBufferProperties* extension = inputProperties->GetExtension<CDecoderBufferProperties>();
    CByteArray* buffer = extension != nullptr ? extension->GetDecoderBuffer() : nullptr;
    ReleaseReference(extension);
    if (buffer == nullptr) return RESULT_FILTER_NO_CONFIGURATION;
    CWindowsAudioFormat* format = NewFilterObject<CWindowsAudioFormat>();
    if (format == nullptr) {
        buffer->Release();
        return RESULT_OUT_OF_MEMORY;
    }
    const int result = format->Read(buffer);
    buffer->Release();
    if (result < 0) {
        format->Release();
        return result;
    }
    out = format;
    return RESULT_OK;
}

int CWaveDecompressor::CreateOutputProperties(unsigned int format, CAudioProperties*& out) const {
    int result = CAudioDecompressor::CreateOutputProperties(format, out);
    if (result < 0) return result;
    if (inputProperties == nullptr) return RESULT_FILTER_NO_INPUT_PROPERTIES;
    CWindowsAudioFormat* wave = nullptr;
    if ((result = ReadFormat(wave)) < 0) return result;
    const int channels = wave->GetChannels();
    result = out->SetSampleRate(int(wave->GetSamplesPerSecond()));
    if (result >= 0) result = out->SetChannels(channels);
    for (int i = 0; result >= 0 && i < channels; ++i)
        result = out->SetChannelLabel(i, i + 1);
    wave->Release();
    return result < 0 ? result : RESULT_OK;
}

int CWaveDecompressor::CoreBegin() {
    ReleaseReference(decoder);
    decoder = nullptr;
    CWindowsAudioFormat* wave = nullptr;
    int result = ReadFormat(wave);
    if (result < 0) return result;
    // Channel counts the output cannot hold, and blocks of no bytes, are not decodable.
    if (wave->GetChannels() < 1 || wave->GetChannels() > CAudioProperties::MaximumChannels ||
        wave->GetBlockAlignment() < 1) {
        wave->Release();
        return RESULT_FORMAT_ERROR;
    }
    result = MakeDecoder(wave, decoder);
    wave->Release();
    return result;
}

int CWaveDecompressor::CoreEnd() {
    ReleaseReference(decoder);
    decoder = nullptr;
    return RESULT_OK;
}

int CWaveDecompressor::Decompress(CAudioSample* input, CAudioSample*& output) {
    ReleaseReference(output);
    output = nullptr;
    if (input == nullptr) return 1;
    if (decoder == nullptr || outputProperties == nullptr) return RESULT_UNEXPECTED;
    CLockedDataReference* source = input->GetLockedDataReference();
    if (source == nullptr || (source->GetLength() > 0 && source->GetData() == nullptr)) {
        ReleaseReference(source);
        return RESULT_ARGUMENT_NULL;
    }
    const int frames = input->GetDuration();
    CAudioSample* made = nullptr;
    int result = GetOutputSample(frames, 1, made);
    if (result >= 0) result = CopySampleMetadata(made, input);
    if (result >= 0 && !made->HasDataReference()) result = RESULT_NOT_IMPLEMENTED;
    CLockedDataReference* target = result >= 0 ? made->GetLockedDataReference() : nullptr;
    if (result >= 0 && (target == nullptr || (target->GetLength() > 0 && target->GetData() == nullptr)))
        result = RESULT_NULL_POINTER;
    if (result >= 0) {
        const int channels = outputProperties->GetChannels();
        int16_t* pcm = reinterpret_cast<int16_t*>(target->GetData());
        // Anything the blocks do not cover stays silent.
        if (target->GetLength() > 0) std::memset(pcm, 0, size_t(target->GetLength()));
        int count = 0;
        result = decoder->Decode(pcm, target->GetLength() / 2 / channels, count, source->GetData(),
                                 source->GetLength());
    }
    ReleaseReference(target);
    source->Release();
    if (result < 0) {
        ReleaseReference(made);
        return result;
    }
    output = made;
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
