#include "Media/Audio/Acm/CG711Decompressor.h"

#include "ComponentCatalogue.h"
#include "Media/Audio/CWindowsAudioFormat.h"
#include "ipp/pkAudio.h"

#include <algorithm>

namespace Orvelle::Kiv {

namespace {

const bool registered =
    ComponentCatalogue::AddClass<CAudioDecompressor, CG711Decompressor>(ComponentKind::AudioDecompressor);

} // namespace

int CG711Decode::Decode(int16_t* output, int frameCapacity, int& count, const uint8_t* input, int length) {
    count = 0;
    const int channels = format->GetChannels();
    const int align = format->GetBlockAlignment();
    if (channels < 1 || align < 1) return RESULT_FORMAT_ERROR;
    // One value per byte, as many as the output holds.
    const int values = std::min(length, frameCapacity * channels);
    switch (format->GetFormat()) {
    case 7:
        pkMuLawToLin(input, output, values);
        break;
    case 6:
        pkALawToLin(input, output, values);
        break;
    default:
        return RESULT_ERROR;
    }
    count = length / align;
    return RESULT_OK;
}

CValueList<unsigned int>* CG711Decompressor::GetInputFormats() const {
    return ListOf({WaveFormatCode(0x0006), WaveFormatCode(0x0007), FourCharCode("g711")});
}

void CG711Decompressor::Flush() {
    CWaveDecompressor::Flush();
    if (decoder != nullptr) decoder->Reset();
}

int CG711Decompressor::MakeDecoder(CWindowsAudioFormat* format, CWaveDecode*& out) {
    out = NewFilterObject<CG711Decode>(format);
    return out != nullptr ? RESULT_OK : RESULT_OUT_OF_MEMORY;
}

} // namespace Orvelle::Kiv
