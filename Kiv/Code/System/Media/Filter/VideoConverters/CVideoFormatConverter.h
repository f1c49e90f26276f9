#pragma once

#include "Media/Filter/VideoConverters/CVideoConverter.h"
#include "RObject.h"

#include <cstdint>

// From ipp/pkYCbCr.h.
enum pkRGBOrder : int;
enum pkYCbCrLayout : int;

namespace Orvelle::Kiv {

class CFixedLengthByteArray;
class CLockedDataReference;

// Converts uncompressed frames from one pixel format to another, optionally
// cropped; never scales (the output is the crop region) and never deinterlaces.
// The output formats offered depend on the input format (GetOutputFormats); the
// work for one frame is done by the route of the output format.
class CVideoFormatConverter : public CVideoConverter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("vfc ");
    static constexpr const char* ComponentName = "Video Format Converter";

    // Crop margins in pixels (4-byte integers), counted in memory order.
    static const char* const CropTop;
    static const char* const CropBottom;
    static const char* const CropLeft;
    static const char* const CropRight;

    CVideoFormatConverter();
    ~CVideoFormatConverter() override;

    CValueList<unsigned int>* GetInputFormats() const override;
    CValueList<unsigned int>* GetOutputFormats() const override;
    int CoreBegin() override;
    int CoreEnd() override;
    int CreateOutputProperties(unsigned int format, CVideoProperties*& out) const override;
    using CVideoConverter::Convert;
    int Convert(CVideoSample* input, int flags, CVideoSample*& output, int& unused1, int& unused2) override;

    // The bottom-up twin of 24, '24BG', 'BGRA' and 'RGBA' when the bottom-up key
    // is set; every other id unchanged.
    unsigned int GetFlippedFormat(unsigned int format) const;
    // The plane layout of a planar input, each plane advanced to the crop region.
    int GetInputSamplePlanes(const unsigned char* data, unsigned int format, int width, int height,
                             unsigned char** planes, int* strides) const;

    // The routes, by output format; the references are the locked input and output.
    int ConvertToPackedRGB(CLockedDataReference* input, CLockedDataReference* output);
    int ConvertToPacked422YUV(CLockedDataReference* input, CLockedDataReference* output);
    int ConvertToPlanar411YUV(CLockedDataReference* input, CLockedDataReference* output);
    int ConvertToPlanar420YUV(CLockedDataReference* input, CLockedDataReference* output);
    int ConvertToPlanar422YUV(CLockedDataReference* input, CLockedDataReference* output);
    int ConvertToPlanar444YUV(CLockedDataReference* input, CLockedDataReference* output);
    int ConvertToBiplanar420YUV(CLockedDataReference* input, CLockedDataReference* output);
    int ConvertToPacked444YUV(CLockedDataReference* input, CLockedDataReference* output);
    int ConvertToPacked422UYVY_10(CLockedDataReference* input, CLockedDataReference* output);
    int ConvertToPacked422UYVY_16(CLockedDataReference* input, CLockedDataReference* output);
    int ConvertToPacked444AYUV_32f(CLockedDataReference* input, CLockedDataReference* output);
    int ConvertToPacked444AYUV_16(CLockedDataReference* input, CLockedDataReference* output);

    // What one route works on, taken from the two locked references.
    struct Frame {
        const unsigned char* in = nullptr;
        unsigned char* out = nullptr;
        int inStride = 0, outStride = 0;
        int iw = 0, ih = 0, ow = 0, oh = 0;
        int top = 0, bottom = 0, left = 0, right = 0;
        unsigned int inId = 0, outId = 0;
        int fieldOrder = 0;
        // Packed input: the first byte of the crop region.
        const unsigned char* Region(int bytesPerPixel) const;
    };

private:
    // A pooled scratch frame, back to its pool when it goes out of scope.
    struct Scratch {
        CFixedLengthByteArray* array = nullptr;
        Scratch() = default;
        Scratch(const Scratch&) = delete;
        Scratch& operator=(const Scratch&) = delete;
        ~Scratch();
        unsigned char* Data() const;
    };
    // A scratch frame of the format and size with its plane layout.
    int MakeScratch(unsigned int format, int width, int height, Scratch& scratch, unsigned char** planes,
                    int* strides);
    // Planar input to planar output of another (or the same) chroma scheme.
    int PlanarToPlanar(const char* route, const Frame& frame);
    int MakeFrame(CLockedDataReference* input, CLockedDataReference* output, Frame& frame) const;
    // Lanczos chroma resampling set up by CoreBegin; logs as the route when it fails.
    void Resample(const char* route, const unsigned char* src, int srcStep, unsigned char* dst, int dstStep);
    // The output planes of a planar output.
    int GetOutputPlanes(const Frame& frame, unsigned char** planes, int* strides) const;
    // 'v210' from the crop region unpacked to 8-bit 'UYVY' rows.
    static void UnpackV210(const char* route, const Frame& frame, unsigned char* dst, int dstStep);
    // 'v210' or 'v216' input as 8-bit 'UYVY' in a scratch frame (the output's size, two bytes a pixel).
    int ToUYVY(const char* route, const Frame& frame, Scratch& packed);
    // 'v308' input to the output planes: Y straight, chroma through a 4:4:4 scratch
    // frame; a failed split is logged at the level given.
    int V308ToPlanes(const char* route, const Frame& frame, unsigned char* const planes[3],
                     const int strides[3], int level = 1);
    // Packed RGB input to the output planes of the layout.
    static void RgbToPlanes(const char* route, const Frame& frame, int bytes, pkRGBOrder order,
                            unsigned char* const planes[3], const int strides[3], pkYCbCrLayout layout);
    static int Unrecognized(const char* route, unsigned int format);
    static void KitFailed(const char* route, const char* operation, int status, int level = 1);

    int32_t cropTop = 0;
    int32_t cropBottom = 0;
    int32_t cropLeft = 0;
    int32_t cropRight = 0;
    unsigned char* resampleBuffer = nullptr;
    unsigned char* resampleSpec = nullptr;
};

// Fills the handle with a new format converter, releasing what it held.
void CreateFormatConverter(RObject<CVideoConverter>& converter);

} // namespace Orvelle::Kiv
