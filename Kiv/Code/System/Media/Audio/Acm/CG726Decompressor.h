#pragma once

#include "Media/Audio/Acm/CWaveDecompressor.h"

namespace Orvelle::Kiv {

// The state of the ITU-T G.726 ADPCM decoder.
struct G726State {
    int32_t yl;
    int16_t yu, dms, dml, ap;
    int16_t a[2], b[6], pk[2], dq[6], sr[2];
    int8_t td;
};

// Resets the state; decodes one code of bits bits (2 to 5) to an A-law byte.
void G726Reset(G726State& state);
uint8_t G726DecodeALaw(G726State& state, int code, int bits);

// G.726 codes, most significant bit first, decoded to A-law and expanded to 16-bit PCM.
class CG726Decode : public CWaveDecode {
public:
    CG726Decode(CWindowsAudioFormat* format, int bits);
    int Decode(int16_t* output, int frameCapacity, int& count, const uint8_t* input, int length) override;
    void Reset() override { reset = true; }

private:
    int bits;
    bool reset = true;
    G726State state{};
};

class CG726Decompressor : public CWaveDecompressor {
public:
    static constexpr uint32_t ComponentID = FourCharCode("G726");
    static constexpr const char* ComponentName = "Microsoft G.726 Audio Decompressor";

    CValueList<unsigned int>* GetInputFormats() const override;
    void Flush() override;

protected:
    int MakeDecoder(CWindowsAudioFormat* format, CWaveDecode*& out) override;
};

} // namespace Orvelle::Kiv
