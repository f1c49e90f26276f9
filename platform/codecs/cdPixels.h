#pragma once

// Picture conversions shared by the video layers on libavcodec: our own rows from
// planar YCbCr to '2vuy' and to 4:2:2 10-bit planes (with the bytes swscale's
// bicubic scaler gives), swscale for the other formats it knows, our own packing
// for the 10- and 16-bit packed ones.
// Include only where libavcodec is used already.

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <cstdint>

struct SwsContext;

namespace cdPixels {

// The libavcodec format a pixel format ('2vuy', 'yuvs', 'BGRA', 'RGBA', 32, 24)
// is written or read as directly; AV_PIX_FMT_NONE for the others.
AVPixelFormat DirectFormat(uint32_t pixelFormat);
// The planar 16-bit format a packed one ('v210', 'v410', 'y416') is made from.
AVPixelFormat PlanarFormat(uint32_t pixelFormat);
// Packs planar words (a picture of PlanarFormat) into rows, and back.
void Pack(const AVFrame* planar, uint32_t pixelFormat, uint8_t* rows, int bytesPerRow, int width, int height);
void Unpack(const uint8_t* rows, int bytesPerRow, uint32_t pixelFormat, AVFrame* planar, int width,
            int height);

// A converter between two pictures of one size, kept between pictures.
class Converter {
public:
    Converter() = default;
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool Convert(const uint8_t* const source[4], const int sourceStrides[4], AVPixelFormat from,
                 uint8_t* const target[4], const int targetStrides[4], AVPixelFormat to, int width,
                 int height);

private:
    struct Planar;
    SwsContext* context = nullptr;
    SwsContext* column = nullptr; // the last pixel of odd rows swscale leaves unwritten
    Planar* planar = nullptr;     // our own rows from planar pictures, kept like the context
    AVFrame* scratch = nullptr;   // swscale's last rows (or whole picture) for the caller's rows
};

} // namespace cdPixels
