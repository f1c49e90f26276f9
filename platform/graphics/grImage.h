#pragma once

#include <cstddef>
#include <string>

// Images of the graphics layer: reference-counted pictures of 32-bit pixels,
// each pixel the little-endian word 0xAARRGGBB with premultiplied colour, top
// row first. An image has a pixel size and a size in points; they differ for
// files made at a multiple of 72 dpi above 72 (a 144-dpi file shows one point
// per two pixels). An image either owns its pixels or shows pixels someone
// else keeps alive (released through a callback).
struct grImage;
typedef grImage* grImageRef;

typedef void (*grReleaseFunction)(void* info);

// Shows `pixels` (rowBytes a row, at least width * 4) without copying them;
// `release` (when given) runs with `info` once the last reference goes,
// also when the creation fails. Null for a zero, negative or overflowing size.
grImageRef grImageCreateWithPixels(void* pixels, int width, int height, int rowBytes,
                                   grReleaseFunction release, void* info);
// An image of its own, every pixel transparent black. Null for a bad size.
grImageRef grImageCreate(int width, int height);
// An image of its own holding a copy of another's pixels and sizes.
grImageRef grImageCreateCopy(grImageRef image);
// Whether width x height pixels with rowBytes a row are a size images and
// contexts take: both sides from 1 to 32768, rows of whole 32-bit words of at
// least width * 4 bytes, at most 1 GiB in all.
bool grImageSizeIsSane(int width, int height, long long rowBytes);
// Decodes an image file of any format the layer reads. The point size follows
// the file's resolution: pixels * 72 / dpi when the resolution is a multiple
// of 72, else the pixel size. Null when the file is missing or not an image.
grImageRef grImageCreateFromFile(const char* path);
// Decodes the bytes of an image file of any format the layer reads (a copy
// is decoded). Null when they are not an image.
grImageRef grImageCreateFromData(const void* bytes, size_t length);
// Decodes JPEG bytes only (a copy is decoded). Null when they are not one.
grImageRef grImageCreateFromJPEGData(const void* bytes, size_t length);

// Byte orders of the 4-byte pixels grImageDecodeJPEGIntoRows writes (alpha 255).
enum grJPEGPixelOrder : int { grJPEGOrderBGRA, grJPEGOrderARGB, grJPEGOrderRGBA };
enum grJPEGRowsResult : int {
    grJPEGRowsDone,
    grJPEGRowsRefused,     // not a JPEG, not of the size asked, or broken (rows may be partly written)
    grJPEGRowsUnsupported, // a colour space the decoder cannot turn into RGB itself (CMYK, YCCK)
};
// Decodes JPEG bytes of exactly width x height pixels straight into rows[0 .. height - 1],
// each of at least width * 4 bytes, in the given order.
grJPEGRowsResult grImageDecodeJPEGIntoRows(const void* bytes, size_t length, unsigned width, unsigned height,
                                           unsigned char** rows, grJPEGPixelOrder order);

grImageRef grImageRetain(grImageRef image);
void grImageRelease(grImageRef image); // null is ignored

int grImageGetWidth(grImageRef image); // pixels; 0 for null
int grImageGetHeight(grImageRef image);
// The size in points (0 for null).
void grImageGetSize(grImageRef image, float* width, float* height);
void grImageSetSize(grImageRef image, float width, float height);
// Whether drawing the image scaled smooths it (on when made).
void grImageSetShouldInterpolate(grImageRef image, bool interpolate);
// The first pixel and the bytes of a row; null and 0 for null.
unsigned char* grImageGetPixels(grImageRef image, int* rowBytes);

// Encoded file types.
enum grImageFileType : int {
    grImageFilePNG = 0,
    grImageFileJPEG = 1,
    grImageFileGIF = 2,
    grImageFileBMP = 3,
    grImageFileJPEG2000 = 4,
};

// Encodes the image's pixels (written at 72 dpi). 0, or -1 when the type
// cannot be written here or the bytes cannot be made.
int grImageEncode(grImageRef image, grImageFileType type, std::string* out);
// Encodes and writes the file (not atomically): 0, or -1.
int grImageWriteToFile(grImageRef image, grImageFileType type, const char* path);
