#pragma once

#include "Media/Audio/Acm/CWaveDecompressor.h"

namespace Orvelle::Kiv {

class CBinaryReader;
class CImaAdpcmExtension;

// One channel's IMA ADPCM state within a block.
class CImaAdpcmDecodeChannel : public CObject {
public:
    explicit CImaAdpcmDecodeChannel(int channels) : CObject(0), channels(channels) {}

    // Reads the block header and writes its predictor at first.
    int Initialize(CBinaryReader* reader, int16_t* first);
    // Reads 4 bytes and writes 8 values one frame apart.
    int Decode(CBinaryReader* reader);

private:
    int channels;
    int stepIndex = 0;
    int predictor = 0;
    int16_t* position = nullptr;
};

// IMA ADPCM in the Microsoft block layout (format tag 0x0011).
class CImaAdpcmDecode : public CWaveDecode {
public:
    static constexpr int MaximumChannels = 8;

    CImaAdpcmDecode(CWindowsAudioFormat* format, CImaAdpcmExtension* extension);
    ~CImaAdpcmDecode() override;
    int Decode(int16_t* output, int frameCapacity, int& count, const uint8_t* input, int length) override;

private:
    CImaAdpcmExtension* extension;
};

class CImaAdpcmDecompressor : public CWaveDecompressor {
public:
    static constexpr uint32_t ComponentID = FourCharCode("IMA ");
    static constexpr const char* ComponentName = "Microsoft IMA ADPCM Audio Decompressor";

    CValueList<unsigned int>* GetInputFormats() const override;

protected:
    int MakeDecoder(CWindowsAudioFormat* format, CWaveDecode*& out) override;
};

} // namespace Orvelle::Kiv
