#pragma once

#include <cstdint>

namespace Orvelle::Kiv {

// The DPX file header, for sizing pictures.
class CDpxDecompressor {
public:
    // Read in the byte order the magic gives.
    struct DpxHeader {
        // The first four bytes in the machine's order.
        uint32_t magic = 0;
        uint32_t imageOffset = 0;
        uint64_t version = 0;
        uint32_t fileSize = 0;
        uint16_t orientation = 0;
        uint16_t elementCount = 0;
        uint32_t pixelsPerLine = 0;
        uint32_t linesPerElement = 0;
        uint32_t dataSign = 0;
        uint8_t descriptor = 0;
        uint8_t transfer = 0;
        uint8_t colorimetric = 0;
        uint8_t bitSize = 0;
        uint16_t packing = 0;
        uint16_t encoding = 0;
        uint32_t dataOffset = 0;
    };

    // 0, the status of the first read that fails, or RESULT_NOT_SUPPORTED when
    // the file begins neither 'SDPX' (big-endian) nor 'XPDS' (little-endian).
    static int ReadHeader(const unsigned char* data, int length, DpxHeader& header);
};

} // namespace Orvelle::Kiv
