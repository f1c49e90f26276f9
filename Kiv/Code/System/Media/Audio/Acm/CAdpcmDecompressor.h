#pragma once

#include "Media/Audio/Acm/CWaveDecompressor.h"

namespace Orvelle::Kiv {

class CAdpcmExtension;

// Microsoft ADPCM (format tag 0x0002), mono or stereo.
class CAdpcmDecode : public CWaveDecode {
public:
    struct ChannelState {
        const int16_t* coefficients = nullptr;
        int16_t delta = 0;
        int16_t sample1 = 0;
        int16_t sample2 = 0;
    };

    CAdpcmDecode(CWindowsAudioFormat* format, CAdpcmExtension* extension);
    ~CAdpcmDecode() override;
    int Decode(int16_t* output, int frameCapacity, int& count, const uint8_t* input, int length) override;
    static int16_t DecodeSample(ChannelState& state, int nibble);

private:
    CAdpcmExtension* extension;
    ChannelState states[2];
};

class CAdpcmDecompressor : public CWaveDecompressor {
public:
    static constexpr uint32_t ComponentID = FourCharCode("DPCM");
    static constexpr const char* ComponentName = "Microsoft ADPCM Audio Decompressor";

    CValueList<unsigned int>* GetInputFormats() const override;

protected:
    int MakeDecoder(CWindowsAudioFormat* format, CWaveDecode*& out) override;
};

} // namespace Orvelle::Kiv
