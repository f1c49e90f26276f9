#include "codecs/cdPixels.h"

#include "corevideo/pxFormat.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

namespace cdPixels {

namespace {

uint32_t Word(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutWord(uint8_t* p, uint32_t w) {
    p[0] = uint8_t(w);
    p[1] = uint8_t(w >> 8);
    p[2] = uint8_t(w >> 16);
    p[3] = uint8_t(w >> 24);
}

uint16_t At(const uint8_t* plane, int stride, int x, int y) {
    const uint8_t* p = plane + static_cast<std::ptrdiff_t>(y) * stride + 2 * x;
    return uint16_t(p[0] | p[1] << 8);
}

void Set(uint8_t* plane, int stride, int x, int y, unsigned value) {
    uint8_t* p = plane + static_cast<std::ptrdiff_t>(y) * stride + 2 * x;
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}

} // namespace

// Pixel formats swscale writes or reads directly.
AVPixelFormat DirectFormat(uint32_t pixelFormat) {
    switch (pixelFormat) {
    case pxFormat2vuy:
        return AV_PIX_FMT_UYVY422;
    case pxFormatYuvs:
        return AV_PIX_FMT_YUYV422;
    case pxFormatBGRA:
        return AV_PIX_FMT_BGRA;
    case pxFormatRGBA:
        return AV_PIX_FMT_RGBA;
    case pxFormat32ARGB:
        return AV_PIX_FMT_ARGB;
    case pxFormat24RGB:
        return AV_PIX_FMT_RGB24;
    default:
        return AV_PIX_FMT_NONE;
    }
}

// The planar format the packed 10- and 16-bit formats are made from.
AVPixelFormat PlanarFormat(uint32_t pixelFormat) {
    switch (pixelFormat) {
    case pxFormatV210:
        return AV_PIX_FMT_YUV422P10LE;
    case pxFormatV410:
        return AV_PIX_FMT_YUV444P10LE;
    case pxFormatY416:
        return AV_PIX_FMT_YUV444P16LE;
    default:
        return AV_PIX_FMT_NONE;
    }
}

// Packs planar 16-bit words (a frame of PlanarFormat) into the buffer's rows.
void Pack(const AVFrame* planar, uint32_t pixelFormat, uint8_t* rows, int bytesPerRow, int width,
          int height) {
    for (int y = 0; y < height; ++y) {
        uint8_t* row = rows + static_cast<std::ptrdiff_t>(y) * bytesPerRow;
        if (pixelFormat == pxFormatV210) {
            const int chromaWidth = (width + 1) / 2;
            for (int x = 0; x < width; x += 6) {
                unsigned luma[6], cb[3], cr[3];
                for (int i = 0; i < 6; ++i)
                    luma[i] = At(planar->data[0], planar->linesize[0], x + i < width ? x + i : width - 1, y);
                for (int i = 0; i < 3; ++i) {
                    const int cx = x / 2 + i < chromaWidth ? x / 2 + i : chromaWidth - 1;
                    cb[i] = At(planar->data[1], planar->linesize[1], cx, y);
                    cr[i] = At(planar->data[2], planar->linesize[2], cx, y);
                }
                uint8_t* group = row + (x / 6) * 16;
                PutWord(group, cb[0] | luma[0] << 10 | cr[0] << 20);
                PutWord(group + 4, luma[1] | cb[1] << 10 | luma[2] << 20);
                PutWord(group + 8, cr[1] | luma[3] << 10 | cb[2] << 20);
                PutWord(group + 12, luma[4] | cr[2] << 10 | luma[5] << 20);
            }
            // The rest of a line of 48 pixels: zeros, not what the memory held before.
            const int written = (width + 5) / 6 * 16;
            const int line = std::min((width + 47) / 48 * 128, bytesPerRow);
            if (line > written) std::memset(row + written, 0, size_t(line - written));
        } else if (pixelFormat == pxFormatV410) {
            for (int x = 0; x < width; ++x)
                PutWord(row + 4 * x, At(planar->data[1], planar->linesize[1], x, y) << 2 |
                                         unsigned(At(planar->data[0], planar->linesize[0], x, y)) << 12 |
                                         unsigned(At(planar->data[2], planar->linesize[2], x, y)) << 22);
        } else {
            for (int x = 0; x < width; ++x) {
                uint8_t* p = row + 8 * x;
                const unsigned values[4] = {0xFFFF, At(planar->data[0], planar->linesize[0], x, y),
                                            At(planar->data[1], planar->linesize[1], x, y),
                                            At(planar->data[2], planar->linesize[2], x, y)};
                for (int i = 0; i < 4; ++i) {
                    p[2 * i] = uint8_t(values[i]);
                    p[2 * i + 1] = uint8_t(values[i] >> 8);
                }
            }
        }
    }
}

// The inverse: the buffer's rows into planar 16-bit words.
void Unpack(const uint8_t* rows, int bytesPerRow, uint32_t pixelFormat, AVFrame* planar, int width,
            int height) {
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = rows + static_cast<std::ptrdiff_t>(y) * bytesPerRow;
        if (pixelFormat == pxFormatV210) {
            for (int x = 0; x < width; x += 6) {
                const uint8_t* group = row + (x / 6) * 16;
                unsigned s[12];
                for (int w = 0; w < 4; ++w) {
                    const uint32_t word = Word(group + 4 * w);
                    s[3 * w] = word & 0x3FF;
                    s[3 * w + 1] = (word >> 10) & 0x3FF;
                    s[3 * w + 2] = (word >> 20) & 0x3FF;
                }
                // s: Cb0 Y0 Cr0 Y1 Cb2 Y2 Cr2 Y3 Cb4 Y4 Cr4 Y5
                const unsigned luma[6] = {s[1], s[3], s[5], s[7], s[9], s[11]};
                const unsigned cb[3] = {s[0], s[4], s[8]}, cr[3] = {s[2], s[6], s[10]};
                for (int i = 0; i < 6 && x + i < width; ++i)
                    Set(planar->data[0], planar->linesize[0], x + i, y, luma[i]);
                for (int i = 0; i < 3 && x + 2 * i < width; ++i) {
                    Set(planar->data[1], planar->linesize[1], x / 2 + i, y, cb[i]);
                    Set(planar->data[2], planar->linesize[2], x / 2 + i, y, cr[i]);
                }
            }
        } else if (pixelFormat == pxFormatV410) {
            for (int x = 0; x < width; ++x) {
                const uint32_t word = Word(row + 4 * x);
                Set(planar->data[1], planar->linesize[1], x, y, (word >> 2) & 0x3FF);
                Set(planar->data[0], planar->linesize[0], x, y, (word >> 12) & 0x3FF);
                Set(planar->data[2], planar->linesize[2], x, y, (word >> 22) & 0x3FF);
            }
        } else {
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = row + 8 * x;
                Set(planar->data[0], planar->linesize[0], x, y, unsigned(p[2] | p[3] << 8));
                Set(planar->data[1], planar->linesize[1], x, y, unsigned(p[4] | p[5] << 8));
                Set(planar->data[2], planar->linesize[2], x, y, unsigned(p[6] | p[7] << 8));
            }
        }
    }
}

Converter::~Converter() {
    sws_freeContext(context);
}

bool Converter::Convert(const uint8_t* const source[4], const int sourceStrides[4], AVPixelFormat from,
                        uint8_t* const target[4], const int targetStrides[4], AVPixelFormat to, int width,
                        int height) {
    // swscale asserts on a format it does not know.
    if (sws_isSupportedInput(from) <= 0 || sws_isSupportedOutput(to) <= 0 || width <= 0 || height <= 0)
        return false;
    context = sws_getCachedContext(context, width, height, from, width, height, to, SWS_BICUBIC, nullptr,
                                   nullptr, nullptr);
    if (context == nullptr) return false;
    return sws_scale(context, source, sourceStrides, 0, height, target, targetStrides) == height;
}

} // namespace cdPixels
