// The routes to packed RGB and to 8-bit Y'CbCr.

#include "Media/CLockedDataReference.h"
#include "Media/Filter/VideoConverters/CVideoFormatConverter.h"

namespace Orvelle::Kiv {

int CVideoFormatConverter::ConvertToPackedRGB(CLockedDataReference* input, CLockedDataReference* output) {
    Frame f;
    if (int result = MakeFrame(input, output, f); result < 0) return result;
    return Unrecognized("ConvertToPackedRGB", f.inId);
}

int CVideoFormatConverter::ConvertToPacked422YUV(CLockedDataReference* input, CLockedDataReference* output) {
    Frame f;
    if (int result = MakeFrame(input, output, f); result < 0) return result;
    return Unrecognized("ConvertToPacked422", f.inId);
}

int CVideoFormatConverter::ConvertToPlanar411YUV(CLockedDataReference* input, CLockedDataReference* output) {
    Frame f;
    if (int result = MakeFrame(input, output, f); result < 0) return result;
    return Unrecognized("ConvertToPlanar411YUV", f.inId);
}

int CVideoFormatConverter::ConvertToPlanar420YUV(CLockedDataReference* input, CLockedDataReference* output) {
    Frame f;
    if (int result = MakeFrame(input, output, f); result < 0) return result;
    return Unrecognized("ConvertToPlanar420YUV", f.inId);
}

int CVideoFormatConverter::ConvertToPlanar422YUV(CLockedDataReference* input, CLockedDataReference* output) {
    Frame f;
    if (int result = MakeFrame(input, output, f); result < 0) return result;
    return Unrecognized("ConvertToPlanar422YUV", f.inId);
}

int CVideoFormatConverter::ConvertToPlanar444YUV(CLockedDataReference* input, CLockedDataReference* output) {
    Frame f;
    if (int result = MakeFrame(input, output, f); result < 0) return result;
    return Unrecognized("ConvertToPlanar444YUV", f.inId);
}

int CVideoFormatConverter::ConvertToBiplanar420YUV(CLockedDataReference* input,
                                                   CLockedDataReference* output) {
    Frame f;
    if (int result = MakeFrame(input, output, f); result < 0) return result;
    return Unrecognized("ConvertToBiplanar420YUV", f.inId);
}

int CVideoFormatConverter::ConvertToPacked444YUV(CLockedDataReference* input, CLockedDataReference* output) {
    Frame f;
    if (int result = MakeFrame(input, output, f); result < 0) return result;
    return Unrecognized("ConvertToPacked444YUV", f.inId);
}

} // namespace Orvelle::Kiv
