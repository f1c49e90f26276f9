#pragma once

#include <cstdint>

namespace Orvelle::Kiv {

// Frame-buffer conversions, copies, fills and scaling for programs and plug-ins,
// on the media library's own vectorised pixel kernels. All samples are 8 bits;
// row sizes are in bytes.
//
// Layouts: '2vuy' and UYVY are packed 4:2:2 as Cb Y0 Cr Y1, YUY2 and YUYV as
// Y0 Cb Y1 Cr. YV12 is one buffer of the Y plane (height rows of the row size),
// then V, then U (height / 2 rows of half the row size each); I420 has U before V;
// YV16 is Y, V, U with chroma planes of height rows. NV12 is the Y plane and,
// height rows later, one plane of Cb, Cr pairs, both with the destination row size.
//
// Colour arithmetic is BT.601 video range in 16-bit fixed point, rounded to the
// nearest value and clamped; from RGB, a pair's chroma comes from the mean of its
// two pixels. 4:2:2 work is done on whole pixel pairs and 4:2:0 work on whole 2x2
// blocks: an odd last column or row is not written.
//
// The conversions, copies and scalers answer 0 whatever happens; bad arguments
// (null buffers, sizes of 0 or less, a row size smaller than a row) leave the
// destination untouched. FastMemSet16, FastRGB32FillAlpha and
// FastFlipHorizontalRGB32 answer 1 for such arguments.
class KivcoreVideoUtil {
public:
    // ---- packed conversions; the two trailing integers are not read ----

    // '2vuy' to 32-bit B, G, R, A with every alpha byte 255.
    static int Convert2VUYToRGB32(const void* source, int sourceRowBytes, int width, int height,
                                  void* destination, int destinationRowBytes, int unused1 = 0,
                                  int unused2 = 0);
    // 32-bit B, G, R, A to '2vuy'; alpha is not read.
    static int ConvertRGB32To2VUY(const void* source, int sourceRowBytes, int width, int height,
                                  void* destination, int destinationRowBytes, int unused1 = 0,
                                  int unused2 = 0);
    // 32-bit B, G, R, A to YUY2; alpha is not read.
    static int ConvertRGB32ToYUY2(const void* source, int sourceRowBytes, int width, int height,
                                  void* destination, int destinationRowBytes, int unused1 = 0,
                                  int unused2 = 0);
    // '2vuy' to YUY2 (the bytes of every 16-bit unit exchanged; the same in reverse).
    static int Convert2VUYToYUY2(const void* source, int sourceRowBytes, int width, int height,
                                 void* destination, int destinationRowBytes, int unused1 = 0,
                                 int unused2 = 0);

    // ---- planar conversions; the source row size is that of the Y plane ----

    static int ConvertYV12ToNV12(const void* source, int sourceRowBytes, void* destination,
                                 int destinationRowBytes, int width, int height);
    static int ConvertI420ToNV12(const void* source, int sourceRowBytes, void* destination,
                                 int destinationRowBytes, int width, int height);
    // YV12 to 32-bit R, G, B, A with every alpha byte 255.
    static int ConvertYV12ToRGB32(const void* source, int sourceRowBytes, void* destination,
                                  int destinationRowBytes, int width, int height);
    static int ConvertYV16ToYUYV(const void* source, int sourceRowBytes, void* destination,
                                 int destinationRowBytes, int width, int height);
    static int ConvertYV16ToUYVY(const void* source, int sourceRowBytes, void* destination,
                                 int destinationRowBytes, int width, int height);

    // ---- copies and fills ----

    static int FastCopy(const void* source, void* destination, int byteCount);
    // width four-byte pixels of each row.
    static int FastCopyRGB32(const void* source, int width, int height, int sourceRowBytes, void* destination,
                             int destinationRowBytes);
    // A packed 4:2:2 image as width / 2 four-byte units a row (an odd last pixel is not copied).
    static int FastCopyYUV(const void* source, int width, int height, int sourceRowBytes, void* destination,
                           int destinationRowBytes);
    // rowLength bytes of each row.
    static int FastCopyWithStride(const void* source, int rowLength, int height, int sourceRowBytes,
                                  void* destination, int destinationRowBytes);
    static int FastMemZero(void* destination, int byteCount);
    // The value count times; 0, or 1 when the arguments are refused.
    static int FastMemSet16(void* destination, int16_t value, int count);
    // Sets the fourth byte of every pixel to 255, the others unchanged; 0 or 1 as above.
    static int FastRGB32FillAlpha(void* image, int width, int height, int rowBytes);
    // The image upside down (first row last); the destination's fourth bytes are
    // not written; 0 or 1 as above.
    static int FastFlipHorizontalRGB32(const void* source, int width, int height, int sourceRowBytes,
                                       void* destination, int destinationRowBytes);

    // Memory aligned for the pixel kernels; null for a count of 0 or less.
    static void* Ipp_Malloc(int byteCount);
    static void Ipp_Free(void* pointer);

    // ---- linear scaling with the given factors (destination / source for a full fill) ----

    static int FastScalePlanarLinear(const void* source, int sourceWidth, int sourceHeight,
                                     int sourceRowBytes, void* destination, int destinationWidth,
                                     int destinationHeight, int destinationRowBytes, double xFactor,
                                     double yFactor);
    // The destination's fourth bytes are not written.
    static int FastScaleRGB32Linear(const void* source, int sourceWidth, int sourceHeight, int sourceRowBytes,
                                    void* destination, int destinationWidth, int destinationHeight,
                                    int destinationRowBytes, double xFactor, double yFactor);
};

} // namespace Orvelle::Kiv
