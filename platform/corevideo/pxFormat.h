#pragma once

#include <cstddef>
#include <cstdint>

// Pixel formats of the pixel-buffer layer, named by four-character codes
// (first character in the most significant byte), and the memory layout of
// a picture in each: its planes, their sizes and their rows.

constexpr uint32_t pxFourCC(const char (&text)[5]) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(text[3]));
}

enum : uint32_t {
    pxFormatBGRA = pxFourCC("BGRA"), // 8-bit B, G, R, A
    pxFormatRGBA = pxFourCC("RGBA"), // 8-bit R, G, B, A
    pxFormat2vuy = pxFourCC("2vuy"), // 4:2:2, bytes Cb Y0 Cr Y1
    pxFormatYuvs = pxFourCC("yuvs"), // 4:2:2, bytes Y0 Cb Y1 Cr
    pxFormatV210 = pxFourCC("v210"), // 4:2:2 10-bit, 6 pixels in 16 bytes, rows of 48 pixels in 128 bytes
    pxFormat420v = pxFourCC("420v"), // 4:2:0 two planes: Y, then CbCr pairs (video range)
    pxFormat420f = pxFourCC("420f"), // the same, full range
    pxFormatX420 = pxFourCC("x420"), // the same with 16-bit samples holding 10 bits (video range)
    pxFormatY420 = pxFourCC("y420"), // 4:2:0 three planes: Y, Cb, Cr (video range)
    pxFormatF420 = pxFourCC("f420"), // the same, full range
    pxFormatV410 = pxFourCC("v410"), // 4:4:4 10-bit, a 32-bit word per pixel: Cb, Y, Cr from bit 2 up
    pxFormatY416 = pxFourCC("y416"), // 4:4:4:4 16-bit words A, Y, Cb, Cr per pixel
    pxFormat32ARGB = 32,             // 8-bit A, R, G, B
    pxFormat24RGB = 24,              // 8-bit R, G, B
};

// Results of the layer: 0, or one of these.
enum : int {
    pxOK = 0,
    pxErrInvalidArgument = -1,
    pxErrUnsupportedFormat = -2,
    pxErrAllocationFailed = -3,
    pxErrNotLocked = -4,
    pxErrPoolExhausted = -5,
    pxErrNotFound = -6,
};

// The largest picture side and the largest picture (all planes, bytes):
// anything larger is refused as an impossible size.
constexpr int pxMaximumSide = 16384;
constexpr int64_t pxMaximumDataSize = 0x7FFFFFFF;

constexpr int pxMaximumPlanes = 3;

struct pxPlaneLayout {
    int width;       // samples across (pixels of the plane)
    int height;      // rows
    int bytesPerRow; // stride
    size_t offset;   // from the first byte of the picture
};

struct pxLayout {
    int planeCount; // 1 for packed formats
    pxPlaneLayout planes[pxMaximumPlanes];
    size_t dataSize; // all planes with their rows
};

bool pxFormatIsKnown(uint32_t format);
bool pxFormatIsPlanar(uint32_t format);
// 0 for an unknown format.
int pxFormatGetPlaneCount(uint32_t format);
// The fewest bytes a row of the plane needs at this picture width; 0 for an
// unknown format, plane or bad width.
int64_t pxFormatGetMinimumBytesPerRow(uint32_t format, int plane, int width);

// The layout of a width x height picture whose rows are padded to a multiple
// of rowAlignment bytes (a power of two; 1 packs them). Planes follow each
// other, each starting on the alignment. pxErrUnsupportedFormat for an
// unknown format; pxErrInvalidArgument for a side outside 1..pxMaximumSide,
// a bad alignment or a picture above pxMaximumDataSize.
int pxFormatGetLayout(uint32_t format, int width, int height, int rowAlignment, pxLayout* out);
