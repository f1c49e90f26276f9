#pragma once

#include "zRecord.h"

// The pixel formats the system knows, as four-character codes, with their
// sizes. No state: every operation is static.
class moColourSpace {
public:
    static constexpr unsigned int k2vuy = z4CC("2vuy");
    static constexpr unsigned int kyuvs = z4CC("yuvs");
    static constexpr unsigned int krgb6 = z4CC("rgb6");
    static constexpr unsigned int kRGBA = z4CC("RGBA");
    static constexpr unsigned int krgb_ = z4CC("rgb ");
    static constexpr unsigned int krgba = z4CC("rgba");
    // Premultiplied ARGB words, as titles are built: the bytes of 'RGBA'.
    static constexpr unsigned int kabgr = z4CC("abgr");
    static constexpr unsigned int kYV12 = z4CC("YV12");
    static constexpr unsigned int kgry8 = z4CC("gry8");
    static constexpr unsigned int krgb8 = z4CC("rgb8");
    static constexpr unsigned int krgb2 = z4CC("rgb2");

    // 0 for a format outside the table.
    static int BitsPerPixel(int format);
    // True for '2vuy', 'YV12' and 'yuvs' only.
    static bool IsYUVFormat(int format);
    // Row size raised to a multiple of 64 bytes (128 with align128); 0 for a
    // format outside the table, and 0 when the size does not fit in 32 bits.
    static int BytesPerRow(int width, int format, bool align128);
    static int BytesPerRowComponent(int width, int bytesPerPixel, bool align128);
};
