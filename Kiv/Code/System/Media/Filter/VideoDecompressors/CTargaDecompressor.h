#pragma once

#include <cstdint>

namespace Orvelle::Kiv {

// The Targa file header, for sizing pictures.
class CTargaDecompressor {
public:
    // The 18-byte header, little-endian.
    struct TargaHeader {
        uint8_t idLength = 0;
        uint8_t colorMapType = 0;
        uint8_t imageType = 0;
        uint16_t colorMapFirst = 0;
        uint16_t colorMapLength = 0;
        uint8_t colorMapEntrySize = 0;
        uint16_t xOrigin = 0;
        uint16_t yOrigin = 0;
        uint16_t width = 0;
        uint16_t height = 0;
        uint8_t pixelDepth = 0;
        uint8_t imageDescriptor = 0;
    };

    // 0, the status of the first read that fails, RESULT_NOT_SUPPORTED for an
    // image type other than 1, 2, 9 or 10, RESULT_OUT_OF_MEMORY without a reader.
    static int ReadHeader(const unsigned char* data, int length, TargaHeader& header);
};

} // namespace Orvelle::Kiv
