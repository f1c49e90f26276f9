#include "KivcoreVideoUtil.h"

#include "ipp/pkColor.h"
#include "ipp/pkCopy.h"
#include "ipp/pkResize.h"

#include <cstddef>
#include <memory>

namespace Orvelle::Kiv {

namespace {

const uint8_t* In(const void* p) {
    return static_cast<const uint8_t*>(p);
}

uint8_t* Out(void* p) {
    return static_cast<uint8_t*>(p);
}

// The three planes of a planar buffer in the order the kernels take them.
struct Planes {
    const uint8_t* plane[3];
    int step[3];
};

// Plane addresses are computed only for a buffer with a usable row size and
// height; anything else is refused by the kernels anyway.
bool Usable(const void* buffer, int rowBytes, int height) {
    return buffer != nullptr && rowBytes > 0 && height > 0;
}

// 4:2:0: after Y, a plane of height / 2 rows, then the last; which of them goes
// second is the caller's choice.
Planes Planes420(const void* source, int rowBytes, int height, bool lastSecond) {
    const uint8_t* y = In(source);
    const uint8_t* afterY = y + ptrdiff_t(rowBytes) * height;
    const uint8_t* last = afterY + ptrdiff_t(rowBytes / 2) * (height / 2);
    return {{y, lastSecond ? last : afterY, lastSecond ? afterY : last},
            {rowBytes, rowBytes / 2, rowBytes / 2}};
}

// YV16: Y, V, U with chroma planes of height rows; the kernels take Y, U, V.
Planes PlanesYV16(const void* source, int rowBytes, int height) {
    const uint8_t* y = In(source);
    const uint8_t* v = y + ptrdiff_t(rowBytes) * height;
    const uint8_t* u = v + ptrdiff_t(rowBytes / 2) * height;
    return {{y, u, v}, {rowBytes, rowBytes / 2, rowBytes / 2}};
}

int ToNV12(const Planes& planes, void* destination, int destinationRowBytes, int width, int height) {
    if (!Usable(destination, destinationRowBytes, height)) return 0;
    uint8_t* y = Out(destination);
    pkYCrCb420ToNV12(planes.plane, planes.step, y, destinationRowBytes,
                     y + ptrdiff_t(destinationRowBytes) * height, destinationRowBytes, {width, height});
    return 0;
}

int Reported(int status) {
    return status == pkOk ? 0 : 1;
}

struct WorkBuffer {
    void operator()(uint8_t* p) const { pkFree(p); }
};

int Scale(const void* source, int sourceWidth, int sourceHeight, int sourceRowBytes, void* destination,
          int destinationWidth, int destinationHeight, int destinationRowBytes, double xFactor,
          double yFactor, int channels) {
    const pkSize srcSize{sourceWidth, sourceHeight}, dstSize{destinationWidth, destinationHeight};
    int size = 0;
    if (pkResizeLinearBufferSize(srcSize, dstSize, channels, &size) != pkOk) return 0;
    // The work buffer lives for this call only.
    std::unique_ptr<uint8_t, WorkBuffer> buffer(static_cast<uint8_t*>(pkMalloc(size)));
    if (!buffer) return 0;
    pkResizeLinear(In(source), srcSize, sourceRowBytes, Out(destination), destinationRowBytes, dstSize,
                   xFactor, yFactor, 0.0, 0.0, channels, buffer.get());
    return 0;
}

} // namespace

int KivcoreVideoUtil::Convert2VUYToRGB32(const void* source, int sourceRowBytes, int width, int height,
                                         void* destination, int destinationRowBytes, int, int) {
    pkCbYCr422ToBGRA(In(source), sourceRowBytes, Out(destination), destinationRowBytes, {width, height}, 255);
    return 0;
}

int KivcoreVideoUtil::ConvertRGB32To2VUY(const void* source, int sourceRowBytes, int width, int height,
                                         void* destination, int destinationRowBytes, int, int) {
    pkBGRAToCbYCr422(In(source), sourceRowBytes, Out(destination), destinationRowBytes, {width, height});
    return 0;
}

int KivcoreVideoUtil::ConvertRGB32ToYUY2(const void* source, int sourceRowBytes, int width, int height,
                                         void* destination, int destinationRowBytes, int, int) {
    pkBGRAToYCbCr422(In(source), sourceRowBytes, Out(destination), destinationRowBytes, {width, height});
    return 0;
}

int KivcoreVideoUtil::Convert2VUYToYUY2(const void* source, int sourceRowBytes, int width, int height,
                                        void* destination, int destinationRowBytes, int, int) {
    pkSwap422(In(source), sourceRowBytes, Out(destination), destinationRowBytes, {width, height});
    return 0;
}

int KivcoreVideoUtil::ConvertYV12ToNV12(const void* source, int sourceRowBytes, void* destination,
                                        int destinationRowBytes, int width, int height) {
    if (!Usable(source, sourceRowBytes, height)) return 0;
    return ToNV12(Planes420(source, sourceRowBytes, height, false), destination, destinationRowBytes, width,
                  height);
}

int KivcoreVideoUtil::ConvertI420ToNV12(const void* source, int sourceRowBytes, void* destination,
                                        int destinationRowBytes, int width, int height) {
    if (!Usable(source, sourceRowBytes, height)) return 0;
    return ToNV12(Planes420(source, sourceRowBytes, height, true), destination, destinationRowBytes, width,
                  height);
}

int KivcoreVideoUtil::ConvertYV12ToRGB32(const void* source, int sourceRowBytes, void* destination,
                                         int destinationRowBytes, int width, int height) {
    if (!Usable(source, sourceRowBytes, height)) return 0;
    const Planes planes = Planes420(source, sourceRowBytes, height, false);
    pkYCrCb420ToRGBA(planes.plane, planes.step, Out(destination), destinationRowBytes, {width, height}, 255);
    return 0;
}

int KivcoreVideoUtil::ConvertYV16ToYUYV(const void* source, int sourceRowBytes, void* destination,
                                        int destinationRowBytes, int width, int height) {
    if (!Usable(source, sourceRowBytes, height)) return 0;
    const Planes planes = PlanesYV16(source, sourceRowBytes, height);
    pkYCbCr422ToYUY2(planes.plane, planes.step, Out(destination), destinationRowBytes, {width, height});
    return 0;
}

int KivcoreVideoUtil::ConvertYV16ToUYVY(const void* source, int sourceRowBytes, void* destination,
                                        int destinationRowBytes, int width, int height) {
    if (!Usable(source, sourceRowBytes, height)) return 0;
    const Planes planes = PlanesYV16(source, sourceRowBytes, height);
    pkYCbCr422ToUYVY(planes.plane, planes.step, Out(destination), destinationRowBytes, {width, height});
    return 0;
}

int KivcoreVideoUtil::FastCopy(const void* source, void* destination, int byteCount) {
    pkCopy(In(source), Out(destination), byteCount);
    return 0;
}

int KivcoreVideoUtil::FastCopyRGB32(const void* source, int width, int height, int sourceRowBytes,
                                    void* destination, int destinationRowBytes) {
    pkCopyC4(In(source), sourceRowBytes, Out(destination), destinationRowBytes, {width, height});
    return 0;
}

int KivcoreVideoUtil::FastCopyYUV(const void* source, int width, int height, int sourceRowBytes,
                                  void* destination, int destinationRowBytes) {
    pkCopyC4(In(source), sourceRowBytes, Out(destination), destinationRowBytes, {width / 2, height});
    return 0;
}

int KivcoreVideoUtil::FastCopyWithStride(const void* source, int rowLength, int height, int sourceRowBytes,
                                         void* destination, int destinationRowBytes) {
    pkCopyC1(In(source), sourceRowBytes, Out(destination), destinationRowBytes, {rowLength, height});
    return 0;
}

int KivcoreVideoUtil::FastMemZero(void* destination, int byteCount) {
    pkZero(Out(destination), byteCount);
    return 0;
}

int KivcoreVideoUtil::FastMemSet16(void* destination, int16_t value, int count) {
    return Reported(pkSet16(static_cast<uint16_t>(value), Out(destination), count));
}

int KivcoreVideoUtil::FastRGB32FillAlpha(void* image, int width, int height, int rowBytes) {
    static const uint8_t kAlpha[4] = {0, 0, 0, 0xFF};
    return Reported(pkOrC4I(kAlpha, Out(image), rowBytes, {width, height}));
}

int KivcoreVideoUtil::FastFlipHorizontalRGB32(const void* source, int width, int height, int sourceRowBytes,
                                              void* destination, int destinationRowBytes) {
    return Reported(
        pkMirrorRowsAC4(In(source), sourceRowBytes, Out(destination), destinationRowBytes, {width, height}));
}

void* KivcoreVideoUtil::Ipp_Malloc(int byteCount) {
    return pkMalloc(byteCount);
}

void KivcoreVideoUtil::Ipp_Free(void* pointer) {
    pkFree(pointer);
}

int KivcoreVideoUtil::FastScalePlanarLinear(const void* source, int sourceWidth, int sourceHeight,
                                            int sourceRowBytes, void* destination, int destinationWidth,
                                            int destinationHeight, int destinationRowBytes, double xFactor,
                                            double yFactor) {
    return Scale(source, sourceWidth, sourceHeight, sourceRowBytes, destination, destinationWidth,
                 destinationHeight, destinationRowBytes, xFactor, yFactor, 1);
}

int KivcoreVideoUtil::FastScaleRGB32Linear(const void* source, int sourceWidth, int sourceHeight,
                                           int sourceRowBytes, void* destination, int destinationWidth,
                                           int destinationHeight, int destinationRowBytes, double xFactor,
                                           double yFactor) {
    return Scale(source, sourceWidth, sourceHeight, sourceRowBytes, destination, destinationWidth,
                 destinationHeight, destinationRowBytes, xFactor, yFactor, 4);
}

} // namespace Orvelle::Kiv
