#include "roRPC_Decoder.h"

#include "graphics/grImage.h"
#include "zRecord.h"
#include "zThread.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

roRPC_Decoder* roRPC_Decoder::Factory() {
    return new roRPC_Decoder_cg;
}

void roRPC_Decoder_qt::InitializeOnThread() {
    m_threadID = zThread::CurrentThreadID();
}

namespace {

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to the decoder with the library's state left for cleanup.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

void jpeg_fail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->back, 1);
}

void jpeg_quiet(j_common_ptr, int) {}

// What the image library takes: tiles of at most 2^30 bytes and pictures of
// at most 2^15 pixels a side and 2^30 bytes.
constexpr uint64_t kMaxTileBytes = uint64_t(1) << 30;
constexpr unsigned kMaxTileSide = 1u << 15;

enum class Direct { Done, Refused, Other };

// Decodes the tile straight into the destination rows, bottom row first, in
// the byte order libjpeg writes for the colour space; a JPEG is opaque, so
// alpha is 255 as the image library gives it. Pictures libjpeg cannot turn
// into RGB itself (CMYK, YCCK) are left to the image library.
Direct decode_direct(unsigned char* out, unsigned width, unsigned height, unsigned rowBytes,
                     J_COLOR_SPACE space, const void* jpeg, unsigned size, std::vector<JSAMPROW>& rows) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpeg_fail;
    errors.manager.emit_message = jpeg_quiet;
    if (setjmp(errors.back)) {
        jpeg_destroy_decompress(&info);
        return Direct::Refused;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, static_cast<const unsigned char*>(jpeg), static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return Direct::Refused;
    }
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&info);
        return Direct::Other;
    }
    if (info.image_width != width || info.image_height != height) {
        jpeg_destroy_decompress(&info);
        return Direct::Refused;
    }
    info.out_color_space = space;
    for (unsigned y = 0; y < height; ++y)
        rows[y] = out + size_t(height - 1 - y) * rowBytes;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, rows.data() + info.output_scanline,
                            info.output_height - info.output_scanline);
    // A broken marker after the picture is found only here, once every row
    // is in place: the tile is still refused, as before, though drawn.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return Direct::Done;
}

} // namespace

int roRPC_Decoder_cg::DecodeJPEG(void* destination, unsigned width, unsigned height, unsigned rowBytes,
                                 unsigned colourSpace, const void* jpeg, unsigned size) {
    // Byte positions of A, R, G, B in a destination pixel.
    int a, r, g, b;
    J_COLOR_SPACE space;
    if (colourSpace == z4CC("BGRA")) {
        b = 0, g = 1, r = 2, a = 3, space = JCS_EXT_BGRA;
    } else if (colourSpace == z4CC("ARGB")) {
        a = 0, r = 1, g = 2, b = 3, space = JCS_EXT_ARGB;
    } else if (colourSpace == z4CC("RGBA")) {
        r = 0, g = 1, b = 2, a = 3, space = JCS_EXT_RGBA;
    } else {
        return -50;
    }
    if (!destination || width == 0 || height == 0 || uint64_t(width) * 4 > rowBytes) return -50;
    if (!jpeg || size == 0) return -39;
    if (size > kMaxTileBytes || width > kMaxTileSide || height > kMaxTileSide ||
        uint64_t(width) * 4 * height > kMaxTileBytes)
        return -39;
    if (m_rows.size() < height) m_rows.resize(height);
    auto* out = static_cast<unsigned char*>(destination);
    switch (decode_direct(out, width, height, rowBytes, space, jpeg, size, m_rows)) {
    case Direct::Done:
        return 0;
    case Direct::Refused:
        return -39;
    case Direct::Other:
        break;
    }
    grImageRef image = grImageCreateFromJPEGData(jpeg, size);
    if (!image) return -39;
    if (grImageGetWidth(image) != int(width) || grImageGetHeight(image) != int(height)) {
        grImageRelease(image);
        return -39;
    }
    int sourceRowBytes = 0;
    const unsigned char* source = grImageGetPixels(image, &sourceRowBytes);
    for (unsigned y = 0; y < height; ++y) {
        // Host-order 0xAARRGGBB; a JPEG is opaque, so premultiplied is plain.
        const auto* in = reinterpret_cast<const uint32_t*>(source + size_t(y) * sourceRowBytes);
        unsigned char* row = out + size_t(height - 1 - y) * rowBytes;
        for (unsigned x = 0; x < width; ++x) {
            const uint32_t p = in[x];
            unsigned char* d = row + size_t(x) * 4;
            d[a] = static_cast<unsigned char>(p >> 24);
            d[r] = static_cast<unsigned char>(p >> 16);
            d[g] = static_cast<unsigned char>(p >> 8);
            d[b] = static_cast<unsigned char>(p);
        }
    }
    grImageRelease(image);
    return 0;
}
