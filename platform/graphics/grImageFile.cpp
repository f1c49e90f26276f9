// Encoding images into files of the common types.
#include "grImage.h"

#include "grGifEncoder.h"
#include "grImagePrivate.h"
#include "grJpeg2000Encoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>

#include <cstdio>
#include <memory>

int grImageEncode(grImageRef image, grImageFileType type, std::string* out) {
    if (!image || !out || image->pixels.isNull()) return -1;
    // A copy that says 72 dpi, so a reader shows one point per pixel.
    QImage pixels = image->pixels.copy();
    if (pixels.isNull()) return -1;
    pixels.setDotsPerMeterX(kgr72DotsPerMeter);
    pixels.setDotsPerMeterY(kgr72DotsPerMeter);
    if (type == grImageFileGIF) return grEncodeGIF(pixels, out);
    if (type == grImageFileJPEG2000) return grEncodeJPEG2000(pixels, out);
    const char* format = nullptr;
    switch (type) {
    case grImageFilePNG:
        format = "png";
        break;
    case grImageFileJPEG:
        format = "jpeg";
        break;
    case grImageFileBMP:
        format = "bmp";
        break;
    default:
        return -1;
    }
    // These keep no alpha: the picture shows over black, as its premultiplied colour already says.
    // (The same bytes read as RGB32, whose alpha byte nobody reads.)
    if (type == grImageFileJPEG || type == grImageFileBMP) pixels.reinterpretAsFormat(QImage::Format_RGB32);
    QByteArray bytes;
    QBuffer sink(&bytes);
    sink.open(QIODevice::WriteOnly);
    QImageWriter writer(&sink, format);
    if (!writer.write(pixels)) return -1;
    out->assign(bytes.constData(), static_cast<size_t>(bytes.size()));
    return 0;
}

int grImageWriteToFile(grImageRef image, grImageFileType type, const char* path) {
    if (!path || !*path) return -1;
    std::string bytes;
    if (grImageEncode(image, type, &bytes) != 0) return -1;
    std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(path, "wb"), fclose);
    if (!file) return -1;
    if (fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return -1;
    return fclose(file.release()) == 0 ? 0 : -1;
}
