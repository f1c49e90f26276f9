#pragma once

#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBinaryReader;
class CByteArray;

// A BITMAPINFOHEADER as AVI streams describe their video: 40 bytes of fields
// and, when the header says it is longer, the bytes that follow as extra data.
// The compression is the four bytes in file order read as a code, so the
// numeric compression 1 reads as 0x01000000.
class CWindowsImageFormat : public CObject {
public:
    static constexpr int HeaderSize = 40;

    CWindowsImageFormat();
    ~CWindowsImageFormat() override;

    // Reads the header at the reader's position (the reader gives the byte
    // order). RESULT_FORMAT_ERROR for a header size below 40; a failed read
    // is returned. Nothing changes unless the whole header was read.
    int Read(CBinaryReader* reader);

    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    int GetPlanes() const { return planes; }
    int GetBitCount() const { return bitCount; }
    uint32_t GetCompression() const { return compression; }
    uint32_t GetImageSize() const { return imageSize; }
    int GetXPelsPerMeter() const { return xPelsPerMeter; }
    int GetYPelsPerMeter() const { return yPelsPerMeter; }
    uint32_t GetColorsUsed() const { return colorsUsed; }
    uint32_t GetColorsImportant() const { return colorsImportant; }
    // The bytes after the 40-byte header with a reference for the caller, or null.
    CByteArray* GetExtraData() const;

private:
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t imageSize = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t colorsUsed = 0;
    uint32_t colorsImportant = 0;
    CByteArray* extraData = nullptr;
};

} // namespace Orvelle::Kiv
