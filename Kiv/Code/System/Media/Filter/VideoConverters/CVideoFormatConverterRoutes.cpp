// The routes to packed RGB and to 8-bit Y'CbCr.

#include "CFixedLengthByteArray.h"
#include "Media/CLockedDataReference.h"
#include "Media/Filter/VideoConverters/CVideoFormatConverter.h"
#include "ipp/pkDeep.h"
#include "ipp/pkYCbCr.h"

namespace Orvelle::Kiv {

namespace {

constexpr unsigned int F(const char (&text)[5]) {
    return FourCharCode(text);
}
constexpr unsigned int k24 = 24, k32 = 32;

// The planar layout of a planar id; -1 for others.
int PlanarLayout(unsigned int format) {
    switch (format) {
    case F("I444"):
    case F("YV24"):
        return pkLayout444;
    case F("I422"):
    case F("YV16"):
        return pkLayout422;
    case F("I420"):
    case F("YV12"):
        return pkLayout420;
    case F("I411"):
    case F("Y41B"):
        return pkLayout411;
    default:
        return -1;
    }
}

// The chroma plane size of a planar layout at a frame size.
pkSize ChromaOf(int layout, int width, int height) {
    switch (layout) {
    case pkLayout422:
        return {width / 2, height};
    case pkLayout420:
        return {width / 2, height / 2};
    case pkLayout411:
        return {width / 4, height};
    default:
        return {width, height};
    }
}

// 8-bit RGB ids: channel order and whether rows are stored bottom row first.
struct RgbId {
    pkRGBOrder order;
    bool bottomUp;
};

bool RgbOf(unsigned int format, RgbId& id) {
    switch (format) {
    case k24:
        id = {pkOrderRGB, false};
        return true;
    case F("24RR"):
        id = {pkOrderRGB, true};
        return true;
    case F("24BG"):
        id = {pkOrderBGR, false};
        return true;
    case F("24BR"):
        id = {pkOrderBGR, true};
        return true;
    case k32:
        id = {pkOrderARGB, false};
        return true;
    case F("BGRA"):
        id = {pkOrderBGRA, false};
        return true;
    case F("32BR"):
        id = {pkOrderBGRA, true};
        return true;
    case F("RGBA"):
        id = {pkOrderRGBA, false};
        return true;
    case F("32RR"):
        id = {pkOrderRGBA, true};
        return true;
    default:
        return false;
    }
}

int Bytes(pkRGBOrder order) {
    return order == pkOrderRGB || order == pkOrderBGR ? 3 : 4;
}

// Where R, G, B and A sit in a pixel of the order (-1: none).
void Channels(pkRGBOrder order, int (&at)[4]) {
    switch (order) {
    case pkOrderRGB:
        at[0] = 0, at[1] = 1, at[2] = 2, at[3] = -1;
        break;
    case pkOrderBGR:
        at[0] = 2, at[1] = 1, at[2] = 0, at[3] = -1;
        break;
    case pkOrderBGRA:
        at[0] = 2, at[1] = 1, at[2] = 0, at[3] = 3;
        break;
    case pkOrderRGBA:
        at[0] = 0, at[1] = 1, at[2] = 2, at[3] = 3;
        break;
    case pkOrderARGB:
        at[0] = 1, at[1] = 2, at[2] = 3, at[3] = 0;
        break;
    }
}

// A rows-first view of an image: its first row and the step to the next, the
// last row first when flipped.
struct Rows {
    const unsigned char* first;
    int step;
};

Rows View(const unsigned char* start, int stride, int height, bool flipped) {
    return flipped ? Rows{start + static_cast<std::ptrdiff_t>(height - 1) * stride, -stride}
                   : Rows{start, stride};
}

struct OutRows {
    unsigned char* first;
    int step;
};

OutRows View(unsigned char* start, int stride, int height, bool flipped) {
    return flipped ? OutRows{start + static_cast<std::ptrdiff_t>(height - 1) * stride, -stride}
                   : OutRows{start, stride};
}

} // namespace

CVideoFormatConverter::Scratch::~Scratch() {
    ReleaseReference(array);
}

unsigned char* CVideoFormatConverter::Scratch::Data() const {
    return array->GetData();
}

int CVideoFormatConverter::MakeScratch(unsigned int format, int width, int height, Scratch& scratch,
                                       unsigned char** planes, int* strides) {
    const int result = CreateIntermediateBuffer(format, width, height, scratch.array);
    if (result < 0) return result;
    if (planes == nullptr) return RESULT_OK;
    return GetSamplePlanes(scratch.Data(), format, width, height, planes, strides);
}

void CVideoFormatConverter::UnpackV210(const char* route, const Frame& f, unsigned char* dst, int dstStep) {
    // Six pixels a 16-byte group: the crop starts within the group of its left column.
    const unsigned char* start = f.in + static_cast<std::ptrdiff_t>(f.top) * f.inStride + (f.left / 6) * 16;
    const int status = pkUnpackV210To8(start, f.inStride, f.left % 6, dst, dstStep, {f.ow, f.oh});
    if (status != pkOk) KitFailed(route, "pkUnpackV210To8", status);
}

int CVideoFormatConverter::ToUYVY(const char* route, const Frame& f, Scratch& packed) {
    if (int result = MakeScratch(F("UYVY"), f.ow, f.oh, packed, nullptr, nullptr); result < 0) return result;
    if (f.inId == F("v210")) {
        UnpackV210(route, f, packed.Data(), f.ow * 2);
    } else if (const int status =
                   pkScale16To8(f.Region(4), f.inStride, packed.Data(), f.ow * 2, {f.ow * 2, f.oh});
               status != pkOk) {
        KitFailed(route, "pkScale16To8", status);
    }
    return RESULT_OK;
}

int CVideoFormatConverter::V308ToPlanes(const char* route, const Frame& f, unsigned char* const out[3],
                                        const int outStrides[3], int level) {
    Scratch scratch;
    unsigned char* c[3];
    int s[3];
    if (int result = MakeScratch(F("I444"), f.ow, f.oh, scratch, c, s); result < 0) return result;
    c[0] = out[0], s[0] = outStrides[0];
    const int from[3] = {1, 2, 0};
    if (const int status = pkSplitC3(f.Region(3), f.inStride, from, c, s, {f.ow, f.oh}); status != pkOk)
        KitFailed(route, "pkSplitC3", status, level);
    Resample(route, c[1], s[1], out[1], outStrides[1]);
    Resample(route, c[2], s[2], out[2], outStrides[2]);
    return RESULT_OK;
}

void CVideoFormatConverter::RgbToPlanes(const char* route, const Frame& f, int bytes, pkRGBOrder order,
                                        unsigned char* const out[3], const int outStrides[3],
                                        pkYCbCrLayout layout) {
    const pkYCbCrTarget target{
        {out[0], out[1], out[2]}, {outStrides[0], outStrides[1], outStrides[2]}, layout};
    if (const int status = pkRGBToYCbCr(f.Region(bytes), f.inStride, order, target, {f.ow, f.oh});
        status != pkOk)
        KitFailed(route, "pkRGBToYCbCr", status);
}

int CVideoFormatConverter::PlanarToPlanar(const char* route, const Frame& f) {
    const int from = PlanarLayout(f.inId), to = PlanarLayout(GetOutputFormat());
    unsigned char* in[3];
    unsigned char* out[3];
    int inStrides[3], outStrides[3];
    if (int result = GetInputSamplePlanes(f.in, f.inId, f.iw, f.ih, in, inStrides); result < 0) return result;
    if (int result = GetOutputPlanes(f, out, outStrides); result < 0) return result;
    int status = pkCopyRows(in[0], inStrides[0], out[0], outStrides[0], f.ow, f.oh);
    if (status != pkOk) KitFailed(route, "pkCopyRows", status);
    const pkSize source = ChromaOf(from, f.ow, f.oh), target = ChromaOf(to, f.ow, f.oh);
    // The fixed steps between 4:1:1, 4:2:0 and 4:2:2; everything to or from 4:4:4,
    // and 4:2:0 to 4:1:1, is resampled.
    pkChromaMode horizontal = pkChromaCopy, vertical = pkChromaCopy;
    bool resample = false;
    if (from == to) {
    } else if (from == pkLayout444 || to == pkLayout444 || (from == pkLayout420 && to == pkLayout411)) {
        resample = true;
    } else {
        if (from == pkLayout411) horizontal = pkChromaDouble;
        if (to == pkLayout411) horizontal = pkChromaHalve;
        if (from == pkLayout420) vertical = pkChromaDouble;
        if (to == pkLayout420) vertical = pkChromaHalve;
    }
    for (int p = 1; p < 3; ++p) {
        if (resample) {
            Resample(route, in[p], inStrides[p], out[p], outStrides[p]);
        } else if (source.width > 0 && source.height > 0) {
            status = pkResampleChroma(in[p], inStrides[p], source, out[p], outStrides[p], target, horizontal,
                                      vertical);
            if (status != pkOk) KitFailed(route, "pkResampleChroma", status);
        }
    }
    return RESULT_OK;
}

// ---- 8-bit Y'CbCr outputs ----

int CVideoFormatConverter::ConvertToPacked422YUV(CLockedDataReference* input, CLockedDataReference* output) {
    static const char* const kRoute = "ConvertToPacked422";
    Frame f;
    if (int result = MakeFrame(input, output, f); result < 0) return result;
    const pk422Order order = f.outId == F("UYVY") ? pkOrderUYVY : pkOrderYUYV;
    const pkSize size{f.ow, f.oh};
    int status = pkOk;
    RgbId rgb{};
    if (f.inId == f.outId) {
        if ((status = pkCopyRows(f.Region(2), f.inStride, f.out, f.outStride, f.ow * 2, f.oh)) != pkOk)
            KitFailed(kRoute, "pkCopyRows", status);
        return RESULT_OK;
    }
    if (RgbOf(f.inId, rgb)) {
        // Bottom-up inputs are read last row first, so the output stands upright.
        const Rows rows = View(f.Region(Bytes(rgb.order)), f.inStride, f.oh, rgb.bottomUp);
        if ((status = pkRGBToYCbCr422(rows.first, rows.step, rgb.order, f.out, f.outStride, order, size)) !=
            pkOk)
            KitFailed(kRoute, "pkRGBToYCbCr422", status);
        return RESULT_OK;
    }
    switch (f.inId) {
    case F("UYVY"):
    case F("YUYV"):
        if ((status = pkSwapBytes16(f.Region(2), f.inStride, f.out, f.outStride, {f.ow, f.oh})) != pkOk)
            KitFailed(kRoute, "pkSwapBytes16", status);
        return RESULT_OK;
    case F("v210"): {
        UnpackV210(kRoute, f, f.out, f.outStride);
        if (order == pkOrderYUYV &&
            (status = pkSwapBytes16(f.out, f.outStride, f.out, f.outStride, {f.ow, f.oh})) != pkOk)
            KitFailed(kRoute, "pkSwapBytes16", status);
        return RESULT_OK;
    }
    default:
        break;
    }
    // Planar 4:2:2 first (the input's own Y, chroma brought to 4:2:2), then packed.
    unsigned char* planes[3];
    int strides[3];
    Scratch chroma;
    unsigned char* c422[3];
    int c422Strides[3];
    if (int result = MakeScratch(F("I422"), f.ow, f.oh, chroma, c422, c422Strides); result < 0) return result;
    const pkSize half{f.ow / 2, f.oh};
    auto chromaFrom = [&](unsigned char* const from[3], const int fromStrides[3], pkSize fromSize,
                          pkChromaMode horizontal, pkChromaMode vertical) {
        for (int p = 1; p < 3; ++p)
            if ((status = pkResampleChroma(from[p], fromStrides[p], fromSize, c422[p], c422Strides[p], half,
                                           horizontal, vertical)) != pkOk)
                KitFailed(kRoute, "pkResampleChroma", status);
    };
    switch (f.inId) {
    case F("I411"):
    case F("Y41B"):
    case F("I420"):
    case F("YV12"):
    case F("I444"):
    case F("YV24"): {
        if (int result = GetInputSamplePlanes(f.in, f.inId, f.iw, f.ih, planes, strides); result < 0)
            return result;
        const int layout = PlanarLayout(f.inId);
        const bool interlaced = f.fieldOrder == 2 || f.fieldOrder == 3;
        if (layout == pkLayout411)
            chromaFrom(planes, strides, ChromaOf(layout, f.ow, f.oh), pkChromaDouble, pkChromaCopy);
        else if (layout == pkLayout420)
            chromaFrom(planes, strides, ChromaOf(layout, f.ow, f.oh), pkChromaCopy,
                       interlaced ? pkChromaField : pkChromaDouble);
        else
            chromaFrom(planes, strides, ChromaOf(layout, f.ow, f.oh), pkChromaDrop, pkChromaCopy);
        c422[0] = planes[0], c422Strides[0] = strides[0];
        break;
    }
    case F("I422"):
    case F("YV16"):
        if (int result = GetInputSamplePlanes(f.in, f.inId, f.iw, f.ih, c422, c422Strides); result < 0)
            return result;
        break;
    case F("NV12"): {
        if (int result = GetInputSamplePlanes(f.in, f.inId, f.iw, f.ih, planes, strides); result < 0)
            return result;
        Scratch split;
        unsigned char* c420[3];
        int c420Strides[3];
        if (int result = MakeScratch(F("I420"), f.ow, f.oh, split, c420, c420Strides); result < 0)
            return result;
        const pkSize quarter{f.ow / 2, f.oh / 2};
        if ((status = pkSplitPairs(planes[1], strides[1], c420[1], c420Strides[1], c420[2], c420Strides[2],
                                   quarter)) != pkOk)
            KitFailed(kRoute, "pkSplitPairs", status);
        chromaFrom(c420, c420Strides, quarter, pkChromaCopy, pkChromaDouble);
        c422[0] = planes[0], c422Strides[0] = strides[0];
        break;
    }
    case F("v308"): {
        Scratch full;
        unsigned char* c444[3];
        int c444Strides[3];
        if (int result = MakeScratch(F("I444"), f.ow, f.oh, full, c444, c444Strides); result < 0)
            return result;
        const int from[3] = {1, 2, 0};
        if ((status = pkSplitC3(f.Region(3), f.inStride, from, c444, c444Strides, size)) != pkOk)
            KitFailed(kRoute, "pkSplitC3", status);
        chromaFrom(c444, c444Strides, size, pkChromaDrop, pkChromaCopy);
        // The luma goes straight on from the scratch frame.
        const unsigned char* source[3] = {c444[0], c422[1], c422[2]};
        const int steps[3] = {c444Strides[0], c422Strides[1], c422Strides[2]};
        if ((status = pkJoin422(source, steps, f.out, f.outStride, order, size)) != pkOk)
            KitFailed(kRoute, "pkJoin422", status);
        return RESULT_OK;
    }
    default:
        return Unrecognized(kRoute, f.inId);
    }
    const unsigned char* source[3] = {c422[0], c422[1], c422[2]};
    if ((status = pkJoin422(source, c422Strides, f.out, f.outStride, order, size)) != pkOk)
        KitFailed(kRoute, "pkJoin422", status);
    return RESULT_OK;
}

int CVideoFormatConverter::ConvertToPlanar411YUV(CLockedDataReference* input, CLockedDataReference* output) {
    static const char* const kRoute = "ConvertToPlanar411YUV";
    Frame f;
    if (int result = MakeFrame(input, output, f); result < 0) return result;
    if (PlanarLayout(f.inId) >= 0) return PlanarToPlanar(kRoute, f);
    unsigned char* out[3];
    int outStrides[3];
    if (int result = GetOutputPlanes(f, out, outStrides); result < 0) return result;
    const pkSize size{f.ow, f.oh}, half{f.ow / 2, f.oh}, quarter{f.ow / 4, f.oh};
    int status = pkOk;
    // Through 4:2:2: the output's Y, the chroma in a scratch frame, then halved across.
    auto via422 = [&](auto fill) -> int {
        Scratch scratch;
        unsigned char* c[3];
        int s[3];
        if (int result = MakeScratch(F("I422"), f.ow, f.oh, scratch, c, s); result < 0) return result;
        c[0] = out[0], s[0] = outStrides[0];
        fill(c, s);
        for (int p = 1; p < 3; ++p)
            if (quarter.width > 0 &&
                (status = pkResampleChroma(c[p], s[p], half, out[p], outStrides[p], quarter, pkChromaHalve,
                                           pkChromaCopy)) != pkOk)
                KitFailed(kRoute, "pkResampleChroma", status);
        return RESULT_OK;
    };
    switch (f.inId) {
    case k24:
        return via422(
            [&](unsigned char* c[3], int s[3]) { RgbToPlanes(kRoute, f, 3, pkOrderRGB, c, s, pkLayout422); });
    case F("24BG"):
    case F("BGRA"): {
        const bool bgr = f.inId == F("24BG");
        RgbToPlanes(kRoute, f, bgr ? 3 : 4, bgr ? pkOrderBGR : pkOrderBGRA, out, outStrides, pkLayout411);
        return RESULT_OK;
    }
    case F("UYVY"):
    case F("YUYV"):
        return via422([&](unsigned char* c[3], int s[3]) {
            if ((status = pkSplit422(f.Region(2), f.inStride, f.inId == F("UYVY") ? pkOrderUYVY : pkOrderYUYV,
                                     c, s, size)) != pkOk)
                KitFailed(kRoute, "pkSplit422", status);
        });
    case F("v308"):
        return V308ToPlanes(kRoute, f, out, outStrides, 2);
    default:
        return Unrecognized(kRoute, f.inId);
    }
}

int CVideoFormatConverter::ConvertToPlanar420YUV(CLockedDataReference* input, CLockedDataReference* output) {
    static const char* const kRoute = "ConvertToPlanar420YUV";
    Frame f;
    if (int result = MakeFrame(input, output, f); result < 0) return result;
    if (PlanarLayout(f.inId) >= 0) return PlanarToPlanar(kRoute, f);
    unsigned char* out[3];
    int outStrides[3];
    if (int result = GetOutputPlanes(f, out, outStrides); result < 0) return result;
    const pkSize size{f.ow, f.oh}, half{f.ow / 2, f.oh}, quarter{f.ow / 2, f.oh / 2};
    int status = pkOk;
    RgbId rgb{};
    if (RgbOf(f.inId, rgb) && !rgb.bottomUp) {
        RgbToPlanes(kRoute, f, Bytes(rgb.order), rgb.order, out, outStrides, pkLayout420);
        return RESULT_OK;
    }
    // Through 4:2:2: the output's Y, the chroma in a scratch frame, then halved down.
    auto via422 = [&](auto fill) -> int {
        Scratch scratch;
        unsigned char* c[3];
        int s[3];
        if (int result = MakeScratch(F("I422"), f.ow, f.oh, scratch, c, s); result < 0) return result;
        c[0] = out[0], s[0] = outStrides[0];
        if (int result = fill(c, s); result < 0) return result;
        for (int p = 1; p < 3; ++p)
            if (quarter.height > 0 &&
                (status = pkResampleChroma(c[p], s[p], half, out[p], outStrides[p], quarter, pkChromaCopy,
                                           pkChromaHalve)) != pkOk)
                KitFailed(kRoute, "pkResampleChroma", status);
        return RESULT_OK;
    };
    switch (f.inId) {
    case F("UYVY"):
    case F("YUYV"):
        return via422([&](unsigned char* c[3], int s[3]) {
            if ((status = pkSplit422(f.Region(2), f.inStride, f.inId == F("UYVY") ? pkOrderUYVY : pkOrderYUYV,
                                     c, s, size)) != pkOk)
                KitFailed(kRoute, "pkSplit422", status);
            return RESULT_OK;
        });
    case F("r4fl"):
        return via422([&](unsigned char* c[3], int s[3]) {
            if ((status = pkR4flToPlanes8(f.Region(16), f.inStride, c, s, size, 1)) != pkOk)
                KitFailed(kRoute, "pkR4flToPlanes8", status);
            return RESULT_OK;
        });
    case F("v210"):
        return via422([&](unsigned char* c[3], int s[3]) {
            Scratch packed;
            if (int result = ToUYVY(kRoute, f, packed); result < 0) return result;
            if ((status = pkSplit422(packed.Data(), f.ow * 2, pkOrderUYVY, c, s, size)) != pkOk)
                KitFailed(kRoute, "pkSplit422", status);
            return RESULT_OK;
        });
    case F("NV12"):
    case F("NV21"): {
        unsigned char* planes[3];
        int strides[3];
        if (int result = GetInputSamplePlanes(f.in, f.inId, f.iw, f.ih, planes, strides); result < 0)
            return result;
        if ((status = pkCopyRows(planes[0], strides[0], out[0], outStrides[0], f.ow, f.oh)) != pkOk)
            KitFailed(kRoute, "pkCopyRows", status);
        const bool nv21 = f.inId == F("NV21");
        if ((status = pkSplitPairs(planes[1], strides[1], out[nv21 ? 2 : 1], outStrides[nv21 ? 2 : 1],
                                   out[nv21 ? 1 : 2], outStrides[nv21 ? 1 : 2], quarter)) != pkOk)
            KitFailed(kRoute, "pkSplitPairs", status);
        return RESULT_OK;
    }
    case F("v308"):
        return V308ToPlanes(kRoute, f, out, outStrides);
    default:
        return Unrecognized(kRoute, f.inId);
    }
}

int CVideoFormatConverter::ConvertToPlanar422YUV(CLockedDataReference* input, CLockedDataReference* output) {
    static const char* const kRoute = "ConvertToPlanar422YUV";
    Frame f;
    if (int result = MakeFrame(input, output, f); result < 0) return result;
    if (PlanarLayout(f.inId) >= 0) return PlanarToPlanar(kRoute, f);
    unsigned char* out[3];
    int outStrides[3];
    if (int result = GetOutputPlanes(f, out, outStrides); result < 0) return result;
    const pkSize size{f.ow, f.oh};
    int status = pkOk;
    RgbId rgb{};
    if (RgbOf(f.inId, rgb) && !rgb.bottomUp) {
        RgbToPlanes(kRoute, f, Bytes(rgb.order), rgb.order, out, outStrides, pkLayout422);
        return RESULT_OK;
    }
    // Packed 8-bit 4:2:2 straight into the planes.
    auto split = [&](const unsigned char* packed, int step, pk422Order order) {
        if ((status = pkSplit422(packed, step, order, out, outStrides, size)) != pkOk)
            KitFailed(kRoute, "pkSplit422", status);
    };
    switch (f.inId) {
    case F("UYVY"):
        split(f.Region(2), f.inStride, pkOrderUYVY);
        return RESULT_OK;
    case F("r4fl"):
        if ((status = pkR4flToPlanes8(f.Region(16), f.inStride, out, outStrides, size, 1)) != pkOk)
            KitFailed(kRoute, "pkR4flToPlanes8", status);
        return RESULT_OK;
    case F("v210"):
    case F("v216"): {
        Scratch packed;
        if (int result = ToUYVY(kRoute, f, packed); result < 0) return result;
        split(packed.Data(), f.ow * 2, pkOrderUYVY);
        return RESULT_OK;
    }
    case F("v308"):
        return V308ToPlanes(kRoute, f, out, outStrides);
    default:
        return Unrecognized(kRoute, f.inId);
    }
}

int CVideoFormatConverter::ConvertToPlanar444YUV(CLockedDataReference* input, CLockedDataReference* output) {
    static const char* const kRoute = "ConvertToPlanar444YUV";
    Frame f;
    if (int result = MakeFrame(input, output, f); result < 0) return result;
    if (PlanarLayout(f.inId) >= 0) return PlanarToPlanar(kRoute, f);
    unsigned char* out[3];
    int outStrides[3];
    if (int result = GetOutputPlanes(f, out, outStrides); result < 0) return result;
    const pkSize size{f.ow, f.oh};
    int status = pkOk;
    switch (f.inId) {
    case k24:
        RgbToPlanes(kRoute, f, 3, pkOrderRGB, out, outStrides, pkLayout444);
        return RESULT_OK;
    case F("YUYV"): {
        Scratch scratch;
        unsigned char* c[3];
        int s[3];
        if (int result = MakeScratch(F("I422"), f.ow, f.oh, scratch, c, s); result < 0) return result;
        c[0] = out[0], s[0] = outStrides[0];
        if ((status = pkSplit422(f.Region(2), f.inStride, pkOrderYUYV, c, s, size)) != pkOk)
            KitFailed(kRoute, "pkSplit422", status);
        Resample(kRoute, c[1], s[1], out[1], outStrides[1]);
        Resample(kRoute, c[2], s[2], out[2], outStrides[2]);
        return RESULT_OK;
    }
    case F("r4fl"):
        if ((status = pkR4flToPlanes8(f.Region(16), f.inStride, out, outStrides, size, 0)) != pkOk)
            KitFailed(kRoute, "pkR4flToPlanes8", status);
        return RESULT_OK;
    case F("v308"): {
        const int from[3] = {1, 2, 0};
        if ((status = pkSplitC3(f.Region(3), f.inStride, from, out, outStrides, size)) != pkOk)
            KitFailed(kRoute, "pkSplitC3", status);
        return RESULT_OK;
    }
    default:
        return Unrecognized(kRoute, f.inId);
    }
}

int CVideoFormatConverter::ConvertToBiplanar420YUV(CLockedDataReference* input,
                                                   CLockedDataReference* output) {
    static const char* const kRoute = "ConvertToBiplanar420YUV";
    Frame f;
    if (int result = MakeFrame(input, output, f); result < 0) return result;
    unsigned char* in[3];
    int inStrides[3];
    if (f.inId != F("NV12") && f.inId != F("NV21") && PlanarLayout(f.inId) != pkLayout420)
        return Unrecognized(kRoute, f.inId);
    if (int result = GetInputSamplePlanes(f.in, f.inId, f.iw, f.ih, in, inStrides); result < 0) return result;
    unsigned char* pairs = f.out + static_cast<std::ptrdiff_t>(f.oh) * f.outStride;
    int status = pkCopyRows(in[0], inStrides[0], f.out, f.outStride, f.ow, f.oh);
    bool failed = status != pkOk;
    if (status != pkOk) KitFailed(kRoute, "pkCopyRows", status);
    if (f.inId == F("NV12") || f.inId == F("NV21")) {
        if (f.oh / 2 > 0 &&
            (status = pkCopyRows(in[1], inStrides[1], pairs, f.outStride, f.ow, f.oh / 2)) != pkOk) {
            KitFailed(kRoute, "pkCopyRows", status);
            failed = true;
        }
    } else {
        const int first = f.outId == F("NV21") ? 2 : 1;
        if ((status = pkJoinPairs(in[first], inStrides[first], in[3 - first], inStrides[3 - first], pairs,
                                  f.outStride, {f.ow / 2, f.oh / 2})) != pkOk) {
            KitFailed(kRoute, "pkJoinPairs", status);
            failed = true;
        }
    }
    return failed ? RESULT_ERROR : RESULT_OK;
}

int CVideoFormatConverter::ConvertToPacked444YUV(CLockedDataReference* input, CLockedDataReference* output) {
    static const char* const kRoute = "ConvertToPacked444YUV";
    Frame f;
    if (int result = MakeFrame(input, output, f); result < 0) return result;
    const pkSize size{f.ow, f.oh};
    int status = pkOk;
    const int crYCb[3] = {2, 0, 1}; // channel c of 'v308' from plane crYCb[c] of Y, Cb, Cr
    auto join = [&](unsigned char* const planes[3], const int strides[3]) {
        const unsigned char* source[3] = {planes[0], planes[1], planes[2]};
        if ((status = pkJoinC3(source, strides, crYCb, f.out, f.outStride, size)) != pkOk)
            KitFailed(kRoute, "pkJoinC3", status, 2);
    };
    unsigned char* in[3];
    int inStrides[3];
    switch (f.inId) {
    case F("v308"):
        if ((status = pkCopyRows(f.Region(3), f.inStride, f.out, f.outStride, f.ow * 3, f.oh)) != pkOk)
            KitFailed(kRoute, "pkCopyRows", status);
        return RESULT_OK;
    case k24: {
        const pkYCbCrTarget target{{f.out, nullptr, nullptr}, {f.outStride, 0, 0}, pkLayoutCrYCb};
        if ((status = pkRGBToYCbCr(f.Region(3), f.inStride, pkOrderRGB, target, size)) != pkOk)
            KitFailed(kRoute, "pkRGBToYCbCr", status);
        return RESULT_OK;
    }
    case F("I444"):
    case F("YV24"):
        if (int result = GetInputSamplePlanes(f.in, f.inId, f.iw, f.ih, in, inStrides); result < 0)
            return result;
        join(in, inStrides);
        return RESULT_OK;
    case F("I411"):
    case F("Y41B"):
    case F("I420"):
    case F("YV12"): {
        if (int result = GetInputSamplePlanes(f.in, f.inId, f.iw, f.ih, in, inStrides); result < 0)
            return result;
        Scratch scratch;
        unsigned char* c[3];
        int s[3];
        if (int result = MakeScratch(F("I444"), f.ow, f.oh, scratch, c, s); result < 0) return result;
        Resample(kRoute, in[1], inStrides[1], c[1], s[1]);
        Resample(kRoute, in[2], inStrides[2], c[2], s[2]);
        c[0] = in[0], s[0] = inStrides[0];
        join(c, s);
        return RESULT_OK;
    }
    case F("YUYV"): {
        Scratch half, full;
        unsigned char* h[3];
        unsigned char* c[3];
        int hs[3], s[3];
        if (int result = MakeScratch(F("I422"), f.ow, f.oh, half, h, hs); result < 0) return result;
        if (int result = MakeScratch(F("I444"), f.ow, f.oh, full, c, s); result < 0) return result;
        if ((status = pkSplit422(f.Region(2), f.inStride, pkOrderYUYV, h, hs, size)) != pkOk)
            KitFailed(kRoute, "pkSplit422", status);
        Resample(kRoute, h[1], hs[1], c[1], s[1]);
        Resample(kRoute, h[2], hs[2], c[2], s[2]);
        c[0] = h[0], s[0] = hs[0];
        join(c, s);
        return RESULT_OK;
    }
    default:
        return Unrecognized(kRoute, f.inId);
    }
}

// ---- RGB outputs ----

int CVideoFormatConverter::ConvertToPackedRGB(CLockedDataReference* input, CLockedDataReference* output) {
    static const char* const kRoute = "ConvertToPackedRGB";
    if (input == nullptr || output == nullptr) return RESULT_NULL_POINTER;
    Frame f;
    if (int result = MakeFrame(input, output, f); result < 0) return result;
    const pkSize size{f.ow, f.oh};
    int status = pkOk;
    RgbId in{}, out{};
    const bool rgbIn = RgbOf(f.inId, in), rgbOut = RgbOf(f.outId, out);

    // 16-bit formats: only to and from the 8-bit formats of the same channel order.
    const bool deepIn = f.inId == F("A46L") || f.inId == F("L64A") || f.inId == F("b64a");
    const bool deepOut = f.outId == F("A46L") || f.outId == F("L64A") || f.outId == F("b64a");
    if (deepIn && f.inId == f.outId) {
        if ((status = pkCopyRows(f.Region(8), f.inStride, f.out, f.outStride, f.ow * 8, f.oh)) != pkOk)
            KitFailed(kRoute, "pkCopyRows", status);
        return RESULT_OK;
    }
    if (deepOut) {
        const bool pairs = rgbIn && !in.bottomUp &&
                           ((f.outId == F("A46L") && in.order == pkOrderBGRA) ||
                            (f.outId != F("A46L") && in.order == pkOrderARGB));
        if (!pairs) return Unrecognized(kRoute, f.inId);
        const pkSize values{f.ow * 4, f.oh};
        status = f.outId == F("b64a") ? pkWiden8To16(f.Region(4), f.inStride, f.out, f.outStride, values)
                                      : pkScale8To16(f.Region(4), f.inStride, f.out, f.outStride, values);
        if (status != pkOk) KitFailed(kRoute, f.outId == F("b64a") ? "pkWiden8To16" : "pkScale8To16", status);
        return RESULT_OK;
    }
    if (!rgbOut) return Unrecognized(kRoute, f.inId);
    const OutRows target = View(f.out, f.outStride, f.oh, out.bottomUp);
    if (deepIn) {
        const bool pairs = (f.inId == F("A46L") && out.order == pkOrderBGRA) ||
                           (f.inId != F("A46L") && out.order == pkOrderARGB);
        if (!pairs) return Unrecognized(kRoute, f.inId);
        const pkSize values{f.ow * 4, f.oh};
        if (f.inId == F("b64a")) {
            // Big-endian values: swapped into a scratch frame first.
            Scratch scratch;
            if (int result = MakeScratch(F("L64A"), f.ow, f.oh, scratch, nullptr, nullptr); result < 0)
                return result;
            if ((status = pkSwapBytes16(f.Region(8), f.inStride, scratch.Data(), f.ow * 8, values)) != pkOk)
                KitFailed(kRoute, "pkSwapBytes16", status);
            if ((status = pkScale16To8(scratch.Data(), f.ow * 8, target.first, target.step, values)) != pkOk)
                KitFailed(kRoute, "pkScale16To8", status);
        } else if ((status = pkScale16To8(f.Region(8), f.inStride, target.first, target.step, values)) !=
                   pkOk) {
            KitFailed(kRoute, "pkScale16To8", status);
        }
        return RESULT_OK;
    }
    if (rgbIn) {
        // Rows flip when exactly one side is stored bottom row first.
        const Rows source = View(f.Region(Bytes(in.order)), f.inStride, f.oh, in.bottomUp != out.bottomUp);
        const OutRows plain{f.out, f.outStride};
        if (in.order == out.order) {
            if ((status = pkCopyRows(source.first, source.step, plain.first, plain.step,
                                     f.ow * Bytes(in.order), f.oh)) != pkOk)
                KitFailed(kRoute, "pkCopyRows", status);
            return RESULT_OK;
        }
        int from[4], to[4], order[4] = {-1, -1, -1, -1};
        Channels(in.order, from);
        Channels(out.order, to);
        for (int channel = 0; channel < 4; ++channel)
            if (to[channel] >= 0) order[to[channel]] = from[channel];
        if ((status = pkSwapChannels(source.first, source.step, Bytes(in.order), plain.first, plain.step,
                                     Bytes(out.order), order, 255, size)) != pkOk)
            KitFailed(kRoute, "pkSwapChannels", status);
        return RESULT_OK;
    }

    // Y'CbCr inputs: one conversion from the input's layout, written upside down for
    // the bottom-up outputs.
    auto convert = [&](const pkYCbCrImage& image) {
        if ((status = pkYCbCrToRGB(image, target.first, target.step, out.order, 255, size)) != pkOk)
            KitFailed(kRoute, "pkYCbCrToRGB", status);
        return RESULT_OK;
    };
    auto packed = [&](const unsigned char* start, int step, pkYCbCrLayout layout) {
        return convert(pkYCbCrImage{{start, nullptr, nullptr}, {step, 0, 0}, layout});
    };
    switch (f.inId) {
    case F("UYVY"):
        return packed(f.Region(2), f.inStride, pkLayoutUYVY);
    case F("YUYV"):
        return packed(f.Region(2), f.inStride, pkLayoutYUYV);
    case F("v308"):
        return packed(f.Region(3), f.inStride, pkLayoutCrYCb);
    case F("I411"):
    case F("Y41B"):
    case F("I420"):
    case F("YV12"):
    case F("I422"):
    case F("YV16"):
    case F("I444"):
    case F("YV24"): {
        unsigned char* planes[3];
        int strides[3];
        if (int result = GetInputSamplePlanes(f.in, f.inId, f.iw, f.ih, planes, strides); result < 0)
            return result;
        return convert(pkYCbCrImage{{planes[0], planes[1], planes[2]},
                                    {strides[0], strides[1], strides[2]},
                                    static_cast<pkYCbCrLayout>(PlanarLayout(f.inId))});
    }
    case F("v210"):
    case F("v216"): {
        Scratch scratch;
        if (int result = ToUYVY(kRoute, f, scratch); result < 0) return result;
        return packed(scratch.Data(), f.ow * 2, pkLayoutUYVY);
    }
    case F("r4fl"): {
        const bool alpha = Bytes(out.order) == 4;
        Scratch scratch;
        if (int result = MakeScratch(alpha ? F("BGRA") : F("24BG"), f.ow, f.oh, scratch, nullptr, nullptr);
            result < 0)
            return result;
        const int step = f.ow * (alpha ? 4 : 3);
        if ((status = pkR4flTo8(f.Region(16), f.inStride, scratch.Data(), step, size, alpha ? 4 : 3)) != pkOk)
            KitFailed(kRoute, "pkR4flTo8", status);
        return packed(scratch.Data(), step, alpha ? pkLayoutYCbCrA : pkLayoutYCbCr);
    }
    default:
        return Unrecognized(kRoute, f.inId);
    }
}

} // namespace Orvelle::Kiv
