#pragma once

#include "Media/Filter/AudioDecompressors/CAudioDecompressor.h"

#include "Media/Filter/AudioCodecResults.h"
#include "Media/Filter/AudioDecompressors/AudioFormatLists.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CWindowsAudioFormat;

// The four-character code of a WAVE format tag: "ms" and the tag.
constexpr unsigned WaveFormatCode(uint16_t tag) {
    return (unsigned('m') << 24) | (unsigned('s') << 16) | tag;
}

// A block decoder of one WAVE codec: turns one input sample's bytes into
// interleaved 16-bit PCM. frameCapacity bounds what it may write.
class CWaveDecode : public CObject {
public:
    explicit CWaveDecode(CWindowsAudioFormat* format);
    ~CWaveDecode() override;

    // Writes PCM to output (frameCapacity frames at most) and the frames or
    // values it decoded to count; 0 or negative.
    virtual int Decode(int16_t* output, int frameCapacity, int& count, const uint8_t* input, int length) = 0;
    virtual void Reset() {}

protected:
    CWindowsAudioFormat* format;
};

// The shared shape of the decompressors of WAVEFORMATEX-described codecs:
// the format record comes from the input properties' decoder buffer, the
// output is 16-bit little-endian PCM.
class CWaveDecompressor : public CAudioDecompressor {
public:
    ~CWaveDecompressor() override;

    CValueList<unsigned int>* GetOutputFormats() const override;
    int CoreBegin() override;
    int CoreEnd() override;
    int CreateOutputProperties(unsigned int format, CAudioProperties*& out) const override;
    using CAudioDecompressor::Decompress;
    int Decompress(CAudioSample* input, CAudioSample*& output) override;

protected:
    // The parsed WAVEFORMATEX of the input properties (a reference for the caller).
    int ReadFormat(CWindowsAudioFormat*& out) const;
    // The decoder for the parsed format; null with a result for a missing codec extension.
    virtual int MakeDecoder(CWindowsAudioFormat* format, CWaveDecode*& out) = 0;

    CWaveDecode* decoder = nullptr;
};

} // namespace Orvelle::Kiv
