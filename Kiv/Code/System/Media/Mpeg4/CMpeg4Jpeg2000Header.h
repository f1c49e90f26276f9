#pragma once

#include "Media/Mpeg4/CMpeg4Box.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CJpeg2000SizeMarker;

// 'ihdr': the image size, component count and depth of a JP2 header.
class CMpeg4Jpeg2000ImageHeader : public CMpeg4Box {
public:
    // HEIGHT and WIDTH 0, NC 1, BPC 8, C 7, UnkC 1, IPR 0.
    CMpeg4Jpeg2000ImageHeader();
    CMpeg4Jpeg2000ImageHeader(int64_t position, uint32_t size);

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    // One tile covering the image, every component of depth BPC, not subsampled.
    int GetProperties(CJpeg2000SizeMarker* marker);
    // The image size, component count and (when all components share it) depth.
    int SetProperties(CJpeg2000SizeMarker* marker);

    uint32_t GetHeight() const { return height; }
    uint32_t GetWidth() const { return width; }
    uint16_t GetComponentCount() const { return componentCount; }
    // The components' common Ssiz; 0 for components of differing depths.
    uint8_t GetBitsPerComponent() const { return bitsPerComponent; }
    uint8_t GetCompression() const { return compression; }
    uint8_t GetUnknownColorSpace() const { return unknownColorSpace; }
    uint8_t GetIntellectualProperty() const { return intellectualProperty; }

private:
    uint32_t height = 0;
    uint32_t width = 0;
    uint16_t componentCount = 1;
    uint8_t bitsPerComponent = 8;
    uint8_t compression = 7;
    uint8_t unknownColorSpace = 1;
    uint8_t intellectualProperty = 0;
};

// 'colr': how the colour space is given; this layer knows the enumerated one.
class CMpeg4Jpeg2000ColorSpecification : public CMpeg4Box {
public:
    static constexpr uint32_t EnumeratedSrgb = 16;
    static constexpr uint32_t EnumeratedSycc = 18;

    // METH 1 (enumerated), PREC 0, APPROX 0, sYCC.
    CMpeg4Jpeg2000ColorSpecification();
    CMpeg4Jpeg2000ColorSpecification(int64_t position, uint32_t size);

    uint32_t GetSize() override;
    // A restricted ICC profile (METH 2) gives RESULT_NOT_IMPLEMENTED after the
    // first three bytes, on reading and on writing.
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    uint8_t GetMethod() const { return method; }
    uint8_t GetPrecedence() const { return precedence; }
    uint8_t GetApproximation() const { return approximation; }
    uint32_t GetEnumeratedColorSpace() const { return enumeratedColorSpace; }
    void SetEnumeratedColorSpace(uint32_t value) { enumeratedColorSpace = value; }

private:
    uint8_t method = 1;
    uint8_t precedence = 0;
    uint8_t approximation = 0;
    uint32_t enumeratedColorSpace = EnumeratedSycc;
};

// 'jp2h': the JP2 header of a Motion JPEG 2000 sample description, an image
// header and a colour specification.
class CMpeg4Jpeg2000Header : public CMpeg4Box {
public:
    // With a new image header and colour specification.
    CMpeg4Jpeg2000Header();
    // For reading: the children come from the file.
    CMpeg4Jpeg2000Header(int64_t position, uint32_t size);
    ~CMpeg4Jpeg2000Header() override;

    uint32_t GetSize() override;
    // Children other than 'ihdr' and 'colr' are passed over.
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    // The image header's; RESULT_NULL_POINTER without one.
    int GetProperties(CJpeg2000SizeMarker* marker);
    int SetProperties(CJpeg2000SizeMarker* marker);
    // The chroma subsampling code of video properties: 0 (none) makes the
    // colour space sRGB; other codes keep it. RESULT_NULL_POINTER without a
    // colour specification.
    int SetColor(int subsampling);

    // Borrowed; null when a box read had none.
    CMpeg4Jpeg2000ImageHeader* GetImageHeader() const { return imageHeader; }
    CMpeg4Jpeg2000ColorSpecification* GetColorSpecification() const { return colorSpecification; }

private:
    CMpeg4Jpeg2000ImageHeader* imageHeader = nullptr;
    CMpeg4Jpeg2000ColorSpecification* colorSpecification = nullptr;
};

} // namespace Orvelle::Kiv
