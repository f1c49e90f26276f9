// The routes to the deep formats: 'v210', 'v216', 'r4fl' and 'y416'.

#include "CFixedLengthByteArray.h"
#include "Media/CLockedDataReference.h"
#include "Media/Filter/VideoConverters/CVideoFormatConverter.h"
#include "ipp/pkCopy.h"
#include "ipp/pkDeep.h"
#include "ipp/pkYCbCr.h"

#include <cstring>

namespace Orvelle::Kiv {

namespace {

constexpr unsigned int F(const char (&text)[5]) {
    return FourCharCode(text);
}

} // namespace

int CVideoFormatConverter::ConvertToPacked422UYVY_10(CLockedDataReference* input,
                                                     CLockedDataReference* output) {
    static const char* const kRoute = "ConvertToPacked422UYVY_10";
    Frame f;
    if (int result = MakeFrame(input, output, f); result < 0) return result;
    const int groups = (f.ow + 5) / 6;
    const int written = groups * 16;
    int status = pkOk;
    switch (f.inId) {
    case F("v210"):
        // Whole groups: a left margin inside a group keeps the group's first pixels.
        status = pkCopyC1(f.in + static_cast<std::ptrdiff_t>(f.top) * f.inStride + (f.left / 6) * 16,
                          f.inStride, f.out, f.outStride, {written, f.oh});
        if (status != pkOk) KitFailed(kRoute, "pkCopyC1", status);
        break;
    case F("v216"):
        status = pkPackV210(f.Region(4), f.inStride, f.out, f.outStride, {f.ow, f.oh});
        if (status != pkOk) KitFailed(kRoute, "pkPackV210", status);
        break;
    default:
        return Unrecognized(kRoute, f.inId);
    }
    // Row padding is written as zeros, as other writers of the format do.
    if (status == pkOk && f.outStride > written)
        for (int y = 0; y < f.oh; ++y)
            std::memset(f.out + static_cast<std::ptrdiff_t>(y) * f.outStride + written, 0,
                        static_cast<size_t>(f.outStride - written));
    return RESULT_OK;
}

int CVideoFormatConverter::ConvertToPacked422UYVY_16(CLockedDataReference* input,
                                                     CLockedDataReference* output) {
    static const char* const kRoute = "ConvertToPacked422UYVY_16";
    Frame f;
    if (int result = MakeFrame(input, output, f); result < 0) return result;
    int status = pkOk;
    switch (f.inId) {
    case F("v216"):
        if ((status = pkCopyC1(f.Region(4), f.inStride, f.out, f.outStride, {f.ow * 4, f.oh})) != pkOk)
            KitFailed(kRoute, "pkCopyC1", status);
        return RESULT_OK;
    case F("24BG"):
    case F("24BR"): {
        // 8-bit '2vuy' first, then widened onto 16 bits.
        Scratch scratch;
        if (int result = CreateIntermediateBuffer(F("v216"), f.iw, f.ih, scratch.array); result < 0)
            return result;
        const int rows = f.inId == F("24BR") ? -f.inStride : f.inStride;
        const unsigned char* start = f.inId == F("24BR")
                                         ? f.Region(3) + static_cast<std::ptrdiff_t>(f.oh - 1) * f.inStride
                                         : f.Region(3);
        if ((status = pkRGBToYCbCr422(start, rows, pkOrderBGR, scratch.Data(), f.ow * 2, pkOrderUYVY,
                                      {f.ow, f.oh})) != pkOk)
            KitFailed(kRoute, "pkRGBToYCbCr422", status);
        if ((status = pkScale8To16(scratch.Data(), f.ow * 2, f.out, f.outStride, {f.ow * 2, f.oh})) != pkOk)
            KitFailed(kRoute, "pkScale8To16", status);
        return RESULT_OK;
    }
    case F("r4fl"):
        if ((status = pkR4flToV216(f.Region(16), f.inStride, f.out, f.outStride, {f.ow, f.oh})) != pkOk)
            KitFailed(kRoute, "pkR4flToV216", status);
        return RESULT_OK;
    case F("v210"): {
        const unsigned char* start =
            f.in + static_cast<std::ptrdiff_t>(f.top) * f.inStride + (f.left / 6) * 16;
        if ((status = pkUnpackV210To16(start, f.inStride, f.left % 6, f.out, f.outStride, {f.ow, f.oh})) !=
            pkOk)
            KitFailed(kRoute, "pkUnpackV210To16", status);
        return RESULT_OK;
    }
    default:
        return Unrecognized(kRoute, f.inId);
    }
}

int CVideoFormatConverter::ConvertToPacked444AYUV_32f(CLockedDataReference* input,
                                                      CLockedDataReference* output) {
    static const char* const kRoute = "ConvertToPacked444AYUV_32f";
    Frame f;
    if (int result = MakeFrame(input, output, f); result < 0) return result;
    int status = pkOk;
    switch (f.inId) {
    case F("r4fl"):
        if ((status = pkCopyC1(f.Region(16), f.inStride, f.out, f.outStride, {f.ow * 16, f.oh})) != pkOk)
            KitFailed(kRoute, "pkCopyC1", status);
        return RESULT_OK;
    case F("I420"):
    case F("YV12"):
    case F("I422"):
    case F("YV16"): {
        unsigned char* planes[3];
        int strides[3];
        if (int result = GetInputSamplePlanes(f.in, f.inId, f.iw, f.ih, planes, strides); result < 0)
            return result;
        Scratch scratch;
        if (int result = CreateIntermediateBuffer(F("I444"), f.ow, f.oh, scratch.array); result < 0)
            return result;
        unsigned char* full[3] = {planes[0], scratch.Data(),
                                  scratch.Data() + static_cast<std::ptrdiff_t>(f.ow) * f.oh};
        Resample(kRoute, planes[1], strides[1], full[1], f.ow);
        Resample(kRoute, planes[2], strides[2], full[2], f.ow);
        const int steps[3] = {strides[0], f.ow, f.ow};
        if ((status = pkPlanes8ToR4fl(full, steps, f.out, f.outStride, {f.ow, f.oh})) != pkOk)
            KitFailed(kRoute, "pkPlanes8ToR4fl", status);
        return RESULT_OK;
    }
    case F("v216"):
        if ((status = pkV216ToR4fl(f.Region(4), f.inStride, f.out, f.outStride, {f.ow, f.oh})) != pkOk)
            KitFailed(kRoute, "pkV216ToR4fl", status);
        return RESULT_OK;
    case F("y416"):
        if ((status = pkY416ToR4fl(f.Region(8), f.inStride, f.out, f.outStride, {f.ow, f.oh})) != pkOk)
            KitFailed(kRoute, "pkY416ToR4fl", status);
        return RESULT_OK;
    default:
        return Unrecognized(kRoute, f.inId);
    }
}

int CVideoFormatConverter::ConvertToPacked444AYUV_16(CLockedDataReference* input,
                                                     CLockedDataReference* output) {
    static const char* const kRoute = "ConvertToPacked444AYUV_16";
    Frame f;
    if (int result = MakeFrame(input, output, f); result < 0) return result;
    int status = pkOk;
    switch (f.inId) {
    case F("y416"):
        if ((status = pkCopyC1(f.Region(8), f.inStride, f.out, f.outStride, {f.ow * 8, f.oh})) != pkOk)
            KitFailed(kRoute, "pkCopyC1", status);
        return RESULT_OK;
    case F("r4fl"):
        if ((status = pkR4flToY416(f.Region(16), f.inStride, f.out, f.outStride, {f.ow, f.oh})) != pkOk)
            KitFailed(kRoute, "pkR4flToY416", status);
        return RESULT_OK;
    default:
        return Unrecognized(kRoute, f.inId);
    }
}

} // namespace Orvelle::Kiv
