#pragma once

#include "Media/Filter/VideoDecompressors/CVideoDecompressor.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

// Photoshop pictures: the composite image, raw or PackBits, into 'RGBA' or
// 24-bit RGB. Its header reader also sizes pictures for the still-image reader.
class CPsdDecompressor : public CVideoDecompressor {
public:
    static constexpr uint32_t ComponentID = FourCharCode("PSD ");
    static constexpr const char* ComponentName = "PSD decompressor";

    // The file header, read big-endian from offset 0.
    struct PsdHeader {
        uint32_t signature = 0;
        uint16_t version = 0;
        uint16_t channels = 0;
        uint32_t height = 0;
        uint32_t width = 0;
        uint16_t depth = 0;
        uint16_t colorMode = 0;
        uint32_t colorModeDataLength = 0;
        uint32_t imageResourcesLength = 0;
        uint32_t layerAndMaskLength = 0;
        uint32_t layerInfoLength = 0;
        int16_t layerCount = 0;
        // Channels of the last layer record, or of the composite without layers.
        int decodeChannels = 0;
    };

    // 0, the status of the first read that fails, or RESULT_NOT_SUPPORTED for
    // another signature. A version other than 1 answers 0 with the rest unread.
    static int ReadHeader(const unsigned char* data, int length, PsdHeader& header);

    CValueList<unsigned int>* GetInputFormats() const override;
    CValueList<unsigned int>* GetOutputFormats() const override;
    int CoreBegin() override { return RESULT_OK; }
    int CoreEnd() override { return RESULT_OK; }

    using CVideoDecompressor::Decompress;
    int Decompress(CVideoSample* input, CVideoSample*& output, int& pending) override;
};

} // namespace Orvelle::Kiv
