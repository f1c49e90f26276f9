#include "grImage.h"

#include "grImagePrivate.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <cmath>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

bool grImageSizeIsSane(int width, int height, long long rowBytes) {
    if (width <= 0 || height <= 0 || width > kgrMaxSide || height > kgrMaxSide) return false;
    if (rowBytes < static_cast<long long>(width) * 4 || rowBytes % 4 != 0) return false;
    return rowBytes * height <= kgrMaxBytes;
}

namespace {

grImageRef wrap(QImage&& pixels) {
    if (pixels.isNull()) return nullptr;
    if (pixels.format() != QImage::Format_ARGB32_Premultiplied)
        pixels = pixels.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (pixels.isNull()) return nullptr;
    grImage* image = new grImage;
    image->pixels = std::move(pixels);
    image->pointWidth = static_cast<float>(image->pixels.width());
    image->pointHeight = static_cast<float>(image->pixels.height());
    return image;
}

// Points from pixels and a resolution: files made at a multiple of 72 dpi
// keep their physical size, any other resolution shows one point per pixel.
float points_for(int pixels, int dotsPerMeter) {
    int dpi = static_cast<int>(std::lround(dotsPerMeter * 0.0254));
    if (dpi <= 72 || dpi % 72 != 0) return static_cast<float>(pixels);
    return static_cast<float>(pixels) * 72.0f / static_cast<float>(dpi);
}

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

// A JPEG decoded straight into premultiplied ARGB (opaque, so premultiplied
// is plain): libjpeg is reentrant, so pictures can be decoded on any thread
// without the toolkit's image plug-ins. Null when the data is no JPEG we can
// read; colour spaces libjpeg cannot turn into RGB set `unsupported`.
grImageRef decode_jpeg(const void* bytes, size_t length, bool& unsupported) {
    unsupported = false;
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpeg_fail;
    errors.manager.emit_message = jpeg_quiet;
    // Declared before the jump point so that a failure frees what was made.
    QImage* volatile pixels = nullptr;
    if (setjmp(errors.back)) {
        jpeg_destroy_decompress(&info);
        delete pixels;
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, static_cast<const unsigned char*>(bytes), static_cast<unsigned long>(length));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&info);
        unsupported = true;
        return nullptr;
    }
    const int width = static_cast<int>(info.image_width), height = static_cast<int>(info.image_height);
    if (!grSizeIsSane(width, height, static_cast<long long>(width) * 4)) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    // Host-order 0xAARRGGBB is B, G, R, A in memory on little-endian hosts.
    info.out_color_space = JCS_EXT_BGRA;
    pixels = new QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    if (pixels->isNull()) {
        jpeg_destroy_decompress(&info);
        delete pixels;
        return nullptr;
    }
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels->scanLine(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    grImageRef image = wrap(std::move(*pixels));
    delete pixels;
    return image;
}

} // namespace

grJPEGRowsResult grImageDecodeJPEGIntoRows(const void* bytes, size_t length, unsigned width, unsigned height,
                                           unsigned char** rows, grJPEGPixelOrder order) {
    if (!bytes || length == 0 || !rows) return grJPEGRowsRefused;
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpeg_fail;
    errors.manager.emit_message = jpeg_quiet;
    if (setjmp(errors.back)) {
        jpeg_destroy_decompress(&info);
        return grJPEGRowsRefused;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, static_cast<const unsigned char*>(bytes), static_cast<unsigned long>(length));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return grJPEGRowsRefused;
    }
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&info);
        return grJPEGRowsUnsupported;
    }
    if (info.image_width != width || info.image_height != height) {
        jpeg_destroy_decompress(&info);
        return grJPEGRowsRefused;
    }
    info.out_color_space = order == grJPEGOrderARGB   ? JCS_EXT_ARGB
                           : order == grJPEGOrderRGBA ? JCS_EXT_RGBA
                                                      : JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, rows + info.output_scanline, info.output_height - info.output_scanline);
    // A broken marker after the picture is found only here, once every row is written.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return grJPEGRowsDone;
}

grImageRef grImageCreateWithPixels(void* pixels, int width, int height, int rowBytes,
                                   grReleaseFunction release, void* info) {
    grImage* image = new grImage;
    image->release = release;
    image->releaseInfo = info;
    if (pixels && grSizeIsSane(width, height, rowBytes))
        image->pixels =
            QImage(static_cast<uchar*>(pixels), width, height, rowBytes, QImage::Format_ARGB32_Premultiplied);
    if (image->pixels.isNull()) {
        delete image;
        return nullptr;
    }
    image->pointWidth = static_cast<float>(width);
    image->pointHeight = static_cast<float>(height);
    return image;
}

grImageRef grImageCreate(int width, int height) {
    if (!grSizeIsSane(width, height, static_cast<long long>(width) * 4)) return nullptr;
    QImage pixels(width, height, QImage::Format_ARGB32_Premultiplied);
    if (pixels.isNull()) return nullptr;
    pixels.fill(0);
    return wrap(std::move(pixels));
}

grImageRef grImageCreateCopy(grImageRef image) {
    if (!image || image->pixels.isNull()) return nullptr;
    grImageRef copy = wrap(image->pixels.copy());
    if (!copy) return nullptr;
    copy->pointWidth = image->pointWidth;
    copy->pointHeight = image->pointHeight;
    copy->interpolate = image->interpolate;
    return copy;
}

grImageRef grImageCreateFromFile(const char* path) {
    if (!path || !*path) return nullptr;
    QImageReader reader(QString::fromUtf8(path));
    reader.setAutoTransform(true);
    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull()) return nullptr;
    if (!grSizeIsSane(decoded.width(), decoded.height(), static_cast<long long>(decoded.width()) * 4))
        return nullptr;
    int dpmX = decoded.dotsPerMeterX();
    int dpmY = decoded.dotsPerMeterY();
    grImageRef image = wrap(std::move(decoded));
    if (!image) return nullptr;
    image->pointWidth = points_for(image->pixels.width(), dpmX);
    image->pointHeight = points_for(image->pixels.height(), dpmY);
    return image;
}

grImageRef grImageCreateFromData(const void* bytes, size_t length) {
    if (!bytes || length == 0 || length > static_cast<size_t>(kgrMaxBytes)) return nullptr;
    QByteArray copy(static_cast<const char*>(bytes), static_cast<qsizetype>(length));
    QBuffer source(&copy);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    reader.setAutoTransform(true);
    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull()) return nullptr;
    if (!grSizeIsSane(decoded.width(), decoded.height(), static_cast<long long>(decoded.width()) * 4))
        return nullptr;
    return wrap(std::move(decoded));
}

grImageRef grImageCreateFromJPEGData(const void* bytes, size_t length) {
    if (!bytes || length == 0 || length > static_cast<size_t>(kgrMaxBytes)) return nullptr;
    bool unsupported = false;
    if (grImageRef image = decode_jpeg(bytes, length, unsupported)) {
        image->interpolate = false;
        return image;
    }
    if (!unsupported) return nullptr;
    // CMYK pictures go through the toolkit's reader, which converts them.
    QByteArray copy(static_cast<const char*>(bytes), static_cast<qsizetype>(length));
    QBuffer source(&copy);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source, "jpeg");
    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull()) return nullptr;
    if (!grSizeIsSane(decoded.width(), decoded.height(), static_cast<long long>(decoded.width()) * 4))
        return nullptr;
    grImageRef image = wrap(std::move(decoded));
    if (image) image->interpolate = false;
    return image;
}

grImageRef grImageRetain(grImageRef image) {
    if (image) image->refs.fetch_add(1, std::memory_order_relaxed);
    return image;
}

void grImageRelease(grImageRef image) {
    if (image && image->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete image;
}

int grImageGetWidth(grImageRef image) {
    return image ? image->pixels.width() : 0;
}

int grImageGetHeight(grImageRef image) {
    return image ? image->pixels.height() : 0;
}

void grImageGetSize(grImageRef image, float* width, float* height) {
    if (width) *width = image ? image->pointWidth : 0;
    if (height) *height = image ? image->pointHeight : 0;
}

void grImageSetSize(grImageRef image, float width, float height) {
    if (!image) return;
    image->pointWidth = width;
    image->pointHeight = height;
}

void grImageSetShouldInterpolate(grImageRef image, bool interpolate) {
    if (image) image->interpolate = interpolate;
}

unsigned char* grImageGetPixels(grImageRef image, int* rowBytes) {
    if (rowBytes) *rowBytes = image ? static_cast<int>(image->pixels.bytesPerLine()) : 0;
    // Never detaches: the image is the only holder of its QImage.
    return image ? image->pixels.bits() : nullptr;
}
