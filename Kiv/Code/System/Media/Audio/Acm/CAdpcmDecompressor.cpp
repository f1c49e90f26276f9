#include "Media/Audio/Acm/CAdpcmDecompressor.h"

#include "ComponentCatalogue.h"
#include "Media/Audio/CWindowsAudioFormat.h"

#include <algorithm>

namespace Orvelle::Kiv {

namespace {

const bool registered =
    ComponentCatalogue::AddClass<CAudioDecompressor, CAdpcmDecompressor>(ComponentKind::AudioDecompressor);

constexpr int Adaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                768, 614, 512, 409, 307, 230, 230, 230};

// Little-endian reads inside one block; the caller checked the block's size.
int16_t Read16(const uint8_t* p) {
    return int16_t(p[0] | p[1] << 8);
}

} // namespace

CAdpcmDecode::CAdpcmDecode(CWindowsAudioFormat* format, CAdpcmExtension* extension)
    : CWaveDecode(format), extension(AddReference(extension)) {}

CAdpcmDecode::~CAdpcmDecode() {
    ReleaseReference(extension);
}

int16_t CAdpcmDecode::DecodeSample(ChannelState& state, int nibble) {
    // Integer division rounds toward zero, as the format's reference does.
    int prediction = (state.sample1 * state.coefficients[0] + state.sample2 * state.coefficients[1]) / 256;
    prediction += ((nibble & 8) ? nibble - 16 : nibble) * state.delta;
    const int16_t value = int16_t(std::clamp(prediction, -32768, 32767));
    const int product = Adaptation[nibble] * state.delta;
    state.delta = product < 4096 ? int16_t(16) : int16_t(std::min(product / 256, 32767));
    state.sample2 = state.sample1;
    state.sample1 = value;
    return value;
}

int CAdpcmDecode::Decode(int16_t* output, int frameCapacity, int& count, const uint8_t* input, int length) {
    count = 0;
    const int channels = format->GetChannels();
    const int align = format->GetBlockAlignment();
    const int perBlock = extension->GetSamplesPerBlock();
    if (channels < 1 || channels > 2 || perBlock < 2) return RESULT_FORMAT_ERROR;
    // Header of 7 bytes per channel, then one nibble per value.
    const int64_t needed = 7 * channels + (int64_t(perBlock - 2) * channels + 1) / 2;
    if (align < needed) return RESULT_FORMAT_ERROR;
    const int blocks = length / align;
    for (int b = 0; b < blocks; ++b) {
        if (int64_t(b + 1) * perBlock > frameCapacity) break;
        const uint8_t* p = input + size_t(b) * align;
        int16_t* out = output + size_t(b) * perBlock * channels;
        for (int c = 0; c < channels; ++c) {
            const int index = p[c];
            if (index >= extension->GetPredictorCount()) return RESULT_ERROR;
            states[c].coefficients = extension->GetPredictor(index);
        }
        p += channels;
        for (int c = 0; c < channels; ++c, p += 2)
            states[c].delta = Read16(p);
        for (int c = 0; c < channels; ++c, p += 2)
            states[c].sample1 = Read16(p);
        for (int c = 0; c < channels; ++c, p += 2)
            states[c].sample2 = Read16(p);
        for (int c = 0; c < channels; ++c) {
            out[c] = states[c].sample2;
            out[channels + c] = states[c].sample1;
        }
        int16_t* next = out + 2 * channels;
        const int values = (perBlock - 2) * channels;
        for (int v = 0; v < values; v += 2, ++p) {
            // High nibble first: the left channel in stereo.
            *next++ = DecodeSample(states[0], *p >> 4);
            if (v + 1 < values) *next++ = DecodeSample(states[channels - 1], *p & 0x0F);
        }
        count += perBlock;
    }
    return RESULT_OK;
}

CValueList<unsigned int>* CAdpcmDecompressor::GetInputFormats() const {
    return ListOf({WaveFormatCode(0x0002)});
}

int CAdpcmDecompressor::MakeDecoder(CWindowsAudioFormat* format, CWaveDecode*& out) {
    out = nullptr;
    CAdpcmExtension* extension = format->GetExtension<CAdpcmExtension>();
    if (extension == nullptr) return RESULT_FILTER_NO_CONFIGURATION;
    out = NewFilterObject<CAdpcmDecode>(format, extension);
    extension->Release();
    return out != nullptr ? RESULT_OK : RESULT_OUT_OF_MEMORY;
}

} // namespace Orvelle::Kiv
