#pragma once

#include "Media/Filter/AudioConverters/CAudioConverter.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

// Changes the coding of interleaved PCM: width, signedness of 8-bit values,
// integer or float, byte order, and G.711 laws. Channels and rate stay.
class CAudioFormatConverter : public CAudioConverter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("afc ");
    static constexpr const char* ComponentName = "Audio Format Converter";

    CAudioFormatConverter();
    ~CAudioFormatConverter() override;

    CValueList<unsigned int>* GetInputFormats() const override;
    CValueList<unsigned int>* GetOutputFormats() const override;
    int CoreBegin() override;
    int CoreEnd() override;

    using CAudioConverter::Convert;
    int Convert(CAudioSample* input, CAudioSample*& output) override;

protected:
    int ConvertFromLaw(CAudioSample* input, CAudioSample*& output);
    int ConvertFromInt8(CAudioSample* input, CAudioSample*& output);
    int ConvertFromUInt8(CAudioSample* input, CAudioSample*& output);
    int ConvertFromInt16(CAudioSample* input, CAudioSample*& output);
    int ConvertFromInt20(CAudioSample* input, CAudioSample*& output);
    int ConvertFromInt24(CAudioSample* input, CAudioSample*& output);
    int ConvertFromInt32(CAudioSample* input, CAudioSample*& output);
    int ConvertFromFloat32(CAudioSample* input, CAudioSample*& output);
    int ConvertFromFloat64(CAudioSample* input, CAudioSample*& output);
    int SwapBytes(CAudioSample* input, CAudioSample*& output);
    int ConvertToLittleEndian(CAudioSample* input, CAudioSample*& output);

private:
    // 20- and 24-bit values in three bytes.
    int ConvertFrom3Bytes(CAudioSample* input, CAudioSample*& output, int bits);
    // The frame every routine but SwapBytes shares: little-endian input,
    // output sample, optional 32-bit scratch, the body, the target byte order.
    template <typename Body>
    int Run(CAudioSample* input, CAudioSample*& output, bool onePacket, bool needsScratch, int inputWidth,
            Body body);

    CAudioSamplePool* scratchPool;
};

} // namespace Orvelle::Kiv
