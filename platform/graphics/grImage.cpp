#include "grImage.h"

#include "grImagePrivate.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <cmath>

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

} // namespace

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

grImageRef grImageCreateFromJPEGData(const void* bytes, size_t length) {
    if (!bytes || length == 0 || length > static_cast<size_t>(kgrMaxBytes)) return nullptr;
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
