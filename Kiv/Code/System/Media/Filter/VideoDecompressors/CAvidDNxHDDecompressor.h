#pragma once

#include "Media/Filter/VideoDecompressors/CVideoDecompressor.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAvidDNxHDDecoderApi;

// VC-3 (DNxHD and DNxHR) frames into 4:2:2 YUV or RGB pictures.
class CAvidDNxHDDecompressor : public CVideoDecompressor {
public:
    static constexpr uint32_t ComponentID = FourCharCode("ADNH");
    static constexpr const char* ComponentName = "Avid DNxHD";

    ~CAvidDNxHDDecompressor() override;

    CValueList<unsigned int>* GetInputFormats() const override;
    CValueList<unsigned int>* GetOutputFormats() const override;
    int CreateOutputProperties(unsigned int format, CVideoProperties*& out) const override;
    int CoreBegin() override;
    int CoreEnd() override;

    using CVideoDecompressor::Decompress;
    int Decompress(CVideoSample* input, CVideoSample*& output) override;

private:
    CAvidDNxHDDecoderApi* api = nullptr;
};

} // namespace Orvelle::Kiv
