// JPEG 2000 pictures written here, decoded by OpenJPEG's own tool and by
// ffmpeg: every pixel comes back as it was written.
#include "graphics/grImage.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct ImageHolder {
    explicit ImageHolder(grImageRef i = nullptr) : image(i) {}
    ~ImageHolder() { grImageRelease(image); }
    ImageHolder(const ImageHolder&) = delete;
    ImageHolder& operator=(const ImageHolder&) = delete;
    grImageRef image;
};

struct Folder {
    Folder() {
        char pattern[] = "/tmp/grj2k.XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made) path = made;
    }
    ~Folder() {
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
    std::string path;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Premultiplied pixels of every kind: opaque, half and nearly transparent, and clear.
void Paint(grImageRef image, int width, int height) {
    int rowBytes = 0;
    unsigned char* bytes = grImageGetPixels(image, &rowBytes);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t alpha = (x % 4 == 0) ? 255 : (x % 4 == 1) ? 128 : (x % 4 == 2) ? 3 : 0;
            const uint32_t red = (x * 255 / width) * alpha / 255;
            const uint32_t green = (y * 255 / height) * alpha / 255;
            const uint32_t blue = ((x + y) * 37 % 256) * alpha / 255;
            const uint32_t word = alpha << 24 | red << 16 | green << 8 | blue;
            memcpy(bytes + static_cast<size_t>(y) * rowBytes + 4 * x, &word, 4);
        }
}

} // namespace

TEST(grJpeg2000, PicturesDecodeWithOtherDecodersToTheirPixels) {
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    struct Case {
        int width, height;
    } cases[] = {{37, 23}, {1, 1}, {300, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ImageHolder image(grImageCreate(c.width, c.height));
        ASSERT_NE(image.image, nullptr);
        Paint(image.image, c.width, c.height);
        // What the picture holds, as straight red, green, blue and alpha bytes.
        int rowBytes = 0;
        const unsigned char* bytes = grImageGetPixels(image.image, &rowBytes);
        const QImage held(bytes, c.width, c.height, rowBytes, QImage::Format_ARGB32_Premultiplied);
        const QImage straight = held.convertToFormat(QImage::Format_RGBA8888);
        std::string expected;
        for (int y = 0; y < c.height; ++y)
            expected.append(reinterpret_cast<const char*>(straight.constScanLine(y)), 4 * c.width);

        std::string coded;
        ASSERT_EQ(grImageEncode(image.image, grImageFileJPEG2000, &coded), 0);
        // A codestream: SOC, then SIZ.
        ASSERT_GE(coded.size(), 4u);
        EXPECT_EQ(coded.substr(0, 4), std::string("\xFF\x4F\xFF\x51", 4));
        const std::string file = folder.path + "/picture.j2k";
        ASSERT_EQ(grImageWriteToFile(image.image, grImageFileJPEG2000, file.c_str()), 0);
        EXPECT_EQ(ReadAll(file), coded);

        const std::string png = folder.path + "/opj.png";
        std::remove(png.c_str());
        ASSERT_EQ(std::system(
                      ("opj_decompress -quiet -i '" + file + "' -o '" + png + "' > /dev/null 2>&1").c_str()),
                  0);
        const QImage fromOpenJpeg =
            QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGBA8888);
        ASSERT_EQ(fromOpenJpeg.width(), c.width);
        ASSERT_EQ(fromOpenJpeg.height(), c.height);
        std::string decoded;
        for (int y = 0; y < c.height; ++y)
            decoded.append(reinterpret_cast<const char*>(fromOpenJpeg.constScanLine(y)), 4 * c.width);
        EXPECT_EQ(decoded, expected);

        const std::string raw = folder.path + "/ffmpeg.rgba";
        ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -i '" + file + "' -f rawvideo -pix_fmt rgba '" +
                               raw + "' > /dev/null 2>&1")
                                  .c_str()),
                  0);
        EXPECT_EQ(ReadAll(raw), expected);
    }
    std::string untouched = "untouched";
    EXPECT_EQ(grImageEncode(nullptr, grImageFileJPEG2000, &untouched), -1);
    EXPECT_EQ(untouched, "untouched");
}
