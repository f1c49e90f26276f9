#pragma once

#include "Media/Audio/Acm/CWaveDecompressor.h"

namespace Orvelle::Kiv {

// ITU-T G.711 expansion: format tag 7 is µ-law, 6 A-law.
class CG711Decode : public CWaveDecode {
public:
    using CWaveDecode::CWaveDecode;
    int Decode(int16_t* output, int frameCapacity, int& count, const uint8_t* input, int length) override;
};

class CG711Decompressor : public CWaveDecompressor {
public:
    static constexpr uint32_t ComponentID = FourCharCode("G711");
    static constexpr const char* ComponentName = "Microsoft G.711 Audio Decompressor";

    CValueList<unsigned int>* GetInputFormats() const override;
    void Flush() override;

protected:
    int MakeDecoder(CWindowsAudioFormat* format, CWaveDecode*& out) override;
};

} // namespace Orvelle::Kiv
