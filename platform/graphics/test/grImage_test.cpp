// Images: reading files of several kinds and resolutions, bad files, encoding.
#include "graphics/grImage.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kData = std::string(HALVANE_TEST_DATA) + "/";

struct ImageHolder {
    explicit ImageHolder(grImageRef i = nullptr) : image(i) {}
    ~ImageHolder() { grImageRelease(image); }
    ImageHolder(const ImageHolder&) = delete;
    ImageHolder& operator=(const ImageHolder&) = delete;
    grImageRef image;
};

uint32_t pixel(grImageRef image, int x, int y) {
    int rowBytes = 0;
    unsigned char* p = grImageGetPixels(image, &rowBytes);
    uint32_t word;
    memcpy(&word, p + static_cast<size_t>(y) * rowBytes + x * 4, 4);
    return word;
}

QImage decode(const std::string& bytes, const char* format = nullptr) {
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    return reader.read().convertToFormat(QImage::Format_ARGB32);
}

void release_counter(void* info) {
    ++*static_cast<int*>(info);
}

} // namespace

TEST(grImage, FilesShowTheirPixelsPremultipliedTopRowFirst) {
    ImageHolder file(grImageCreateFromFile((kData + "rgba_4x2.png").c_str()));
    ASSERT_NE(file.image, nullptr);
    ASSERT_EQ(grImageGetWidth(file.image), 4);
    ASSERT_EQ(grImageGetHeight(file.image), 2);
    EXPECT_EQ(pixel(file.image, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(pixel(file.image, 1, 0), 0xFF00FF00u);
    EXPECT_EQ(pixel(file.image, 2, 0), 0xFF0000FFu);
    // Half-transparent red is stored premultiplied; transparent is all zero.
    EXPECT_EQ(pixel(file.image, 0, 1), 0x80800000u);
    EXPECT_EQ(pixel(file.image, 1, 1), 0x00000000u);
    // In memory: blue, green, red, alpha.
    int rowBytes = 0;
    const unsigned char* bytes = grImageGetPixels(file.image, &rowBytes);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[2], 0xFF);
    EXPECT_EQ(bytes[3], 0xFF);
}

TEST(grImage, TIFFFilesRead) {
    // Written by ffmpeg; needs the image format plug-ins (qt6-image-formats-plugins).
    ImageHolder file(grImageCreateFromFile((kData + "green_5x3.tiff").c_str()));
    ASSERT_NE(file.image, nullptr);
    EXPECT_EQ(pixel(file.image, 4, 2), 0xFF20A040u);
}

TEST(grImage, PointSizeFollowsTheFileResolution) {
    struct Case {
        const char* file;
        int pixelsWide, pixelsHigh;
        float pointsWide, pointsHigh;
    } cases[] = {
        {"retina_8x6_144dpi.png", 8, 6, 4, 3}, // a multiple of 72 dpi keeps its physical size
        {"plain_6x4_96dpi.png", 6, 4, 6, 4},   // any other resolution: one point a pixel
        {"rgba_4x2.png", 4, 2, 4, 2},          // none given
        {"blue_16x8.jpg", 16, 8, 16, 8},       {"green_5x3.tiff", 5, 3, 5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ImageHolder file(grImageCreateFromFile((kData + c.file).c_str()));
        ASSERT_NE(file.image, nullptr);
        float w = 0, h = 0;
        grImageGetSize(file.image, &w, &h);
        EXPECT_EQ(grImageGetWidth(file.image), c.pixelsWide);
        EXPECT_EQ(grImageGetHeight(file.image), c.pixelsHigh);
        EXPECT_FLOAT_EQ(w, c.pointsWide);
        EXPECT_FLOAT_EQ(h, c.pointsHigh);
    }
}

TEST(grImage, BadFilesGiveNoImage) {
    const char* bad[] = {"missing.png", "empty.png", "not_an_image.png", "corrupt.png", "truncated.png", ""};
    for (const char* name : bad) {
        SCOPED_TRACE(name);
        std::string path = kData + name; // "" names the folder itself
        EXPECT_EQ(grImageCreateFromFile(path.c_str()), nullptr);
    }
    EXPECT_EQ(grImageCreateFromFile(nullptr), nullptr);
    EXPECT_EQ(grImageCreateFromFile(""), nullptr);
    // A JPEG cut inside its picture data still shows what arrived, at full size.
    ImageHolder partial(grImageCreateFromFile((kData + "truncated.jpg").c_str()));
    ASSERT_NE(partial.image, nullptr);
    EXPECT_EQ(grImageGetWidth(partial.image), 64);
    EXPECT_EQ(grImageGetHeight(partial.image), 48);
}

TEST(grImage, JPEGDataDecodesOnlyJPEG) {
    std::vector<std::pair<std::string, bool>> cases = {
        {"blue_16x8.jpg", true}, {"rgba_4x2.png", false}, {"truncated.png", false}, {"corrupt.png", false}};
    for (const auto& [name, decodes] : cases) {
        SCOPED_TRACE(name);
        FILE* f = fopen((kData + name).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::vector<unsigned char> bytes(4096);
        bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
        fclose(f);
        ImageHolder decoded(grImageCreateFromJPEGData(bytes.data(), bytes.size()));
        EXPECT_EQ(decoded.image != nullptr, decodes);
        if (decoded.image) {
            EXPECT_EQ(grImageGetWidth(decoded.image), 16);
            // 0x3366CC, within what JPEG keeps of it.
            uint32_t p = pixel(decoded.image, 8, 4);
            EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 0x33, 6);
            EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 0x66, 6);
            EXPECT_NEAR(static_cast<int>(p & 0xFF), 0xCC, 6);
        }
    }
    EXPECT_EQ(grImageCreateFromJPEGData(nullptr, 10), nullptr);
    EXPECT_EQ(grImageCreateFromJPEGData("x", 0), nullptr);
}

// Grey pictures come out as opaque grey, and decoding needs nothing of the
// main thread: decoder threads each get their own pictures at once.
TEST(grImage, JPEGDataDecodesGreyPicturesAndOnManyThreads) {
    QImage grey(24, 10, QImage::Format_Grayscale8);
    grey.fill(0x80);
    QByteArray greyJpeg;
    QBuffer sink(&greyJpeg);
    sink.open(QIODevice::WriteOnly);
    ASSERT_TRUE(grey.save(&sink, "JPEG", 95));
    ImageHolder decoded(grImageCreateFromJPEGData(greyJpeg.constData(), size_t(greyJpeg.size())));
    ASSERT_NE(decoded.image, nullptr);
    EXPECT_EQ(grImageGetWidth(decoded.image), 24);
    EXPECT_EQ(grImageGetHeight(decoded.image), 10);
    const uint32_t p = pixel(decoded.image, 12, 5);
    EXPECT_EQ(p >> 24, 0xFFu);
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(static_cast<int>((p >> shift) & 0xFF), 0x80, 3);

    FILE* f = fopen((kData + "blue_16x8.jpg").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<unsigned char> bytes(4096);
    bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
    fclose(f);
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                ImageHolder one(grImageCreateFromJPEGData(bytes.data(), bytes.size()));
                if (one.image && (pixel(one.image, 3, 3) & 0xFF) > 0xC0) ++good;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(good.load(), 8 * 50);
}

TEST(grImage, WrappedPixelsAreSharedAndReleasedOnce) {
    std::vector<uint32_t> memory(6 * 4, 0xFF112233u);
    int released = 0;
    grImageRef image = grImageCreateWithPixels(memory.data(), 5, 4, 6 * 4, release_counter, &released);
    ASSERT_NE(image, nullptr);
    memory[6 * 2 + 3] = 0xFFABCDEFu; // the image shows the memory itself
    EXPECT_EQ(pixel(image, 3, 2), 0xFFABCDEFu);
    grImageRetain(image);
    grImageRelease(image);
    EXPECT_EQ(released, 0);
    grImageRelease(image);
    EXPECT_EQ(released, 1);

    // Refused sizes still release what they were given.
    struct Bad {
        int w, h, rowBytes;
    } bad[] = {{0, 4, 24}, {5, 0, 24}, {-1, 4, 24}, {5, 4, 16}, {5, 4, 22}, {40000, 1, 160000}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(testing::Message() << b.w << "x" << b.h << " rowBytes " << b.rowBytes);
        released = 0;
        EXPECT_EQ(grImageCreateWithPixels(memory.data(), b.w, b.h, b.rowBytes, release_counter, &released),
                  nullptr);
        EXPECT_EQ(released, 1);
    }
    released = 0;
    EXPECT_EQ(grImageCreateWithPixels(nullptr, 5, 4, 24, release_counter, &released), nullptr);
    EXPECT_EQ(released, 1);
}

TEST(grImage, EncodedFilesDecodeToTheSamePixels) {
    ImageHolder file(grImageCreateFromFile((kData + "rgba_4x2.png").c_str()));
    ASSERT_NE(file.image, nullptr);
    // What each format gives back for the pixels of rgba_4x2.png. The
    // half-transparent red: PNG un-premultiplies it, GIF makes it opaque (at
    // least half opaque), BMP shows it over black. Transparent: alpha 0 where
    // the format keeps alpha, black where it does not.
    const uint32_t opaque[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu, 0xFF808080u, 0xFF000000u};
    struct Case {
        grImageFileType type;
        const char* format;
        const char* magic;
        uint32_t halfRed;
        uint32_t clear;
    } cases[] = {{grImageFilePNG, "png", "\x89PNG", 0x80FF0000u, 0x00000000u},
                 {grImageFileGIF, "gif", "GIF89a", 0xFFFF0000u, 0x00000000u},
                 {grImageFileBMP, "bmp", "BM", 0xFF800000u, 0xFF000000u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        std::string bytes;
        ASSERT_EQ(grImageEncode(file.image, c.type, &bytes), 0);
        ASSERT_EQ(bytes.compare(0, strlen(c.magic), c.magic), 0);
        QImage back = decode(bytes, c.format);
        ASSERT_EQ(back.width(), 4);
        ASSERT_EQ(back.height(), 2);
        EXPECT_EQ(back.pixel(0, 0), opaque[0]);
        EXPECT_EQ(back.pixel(1, 0), opaque[1]);
        EXPECT_EQ(back.pixel(2, 0), opaque[2]);
        EXPECT_EQ(back.pixel(3, 0), opaque[3]);
        EXPECT_EQ(back.pixel(2, 1), opaque[4]);
        EXPECT_EQ(back.pixel(3, 1), opaque[5]);
        EXPECT_EQ(back.pixel(0, 1), c.halfRed);
        if (c.clear == 0)
            EXPECT_EQ(back.pixel(1, 1) >> 24, 0u);
        else
            EXPECT_EQ(back.pixel(1, 1), c.clear);
    }
    // A written PNG says 72 dpi.
    std::string png;
    ASSERT_EQ(grImageEncode(file.image, grImageFilePNG, &png), 0);
    EXPECT_NE(png.find("pHYs\x00\x00\x0B\x13", 0, 8), std::string::npos);

    // JPEG keeps the colours near.
    std::string jpeg;
    ASSERT_EQ(grImageEncode(file.image, grImageFileJPEG, &jpeg), 0);
    EXPECT_EQ(static_cast<unsigned char>(jpeg[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(jpeg[1]), 0xD8);
    EXPECT_EQ(decode(jpeg).width(), 4);
    std::string none = "untouched";
    EXPECT_EQ(grImageEncode(nullptr, grImageFilePNG, &none), -1);
}

TEST(grImage, GIFOfManyColoursStaysClose) {
    // 64 x 64 with 4096 colours: reduced to the colour cube, no channel off by more than half a step.
    ImageHolder image(grImageCreate(64, 64));
    ASSERT_NE(image.image, nullptr);
    int rowBytes = 0;
    unsigned char* p = grImageGetPixels(image.image, &rowBytes);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint32_t word = 0xFF000000u | ((x * 4) << 16) | ((y * 4) << 8) | (((x + y) * 2) & 0xFF);
            memcpy(p + static_cast<size_t>(y) * rowBytes + x * 4, &word, 4);
        }
    std::string gif;
    ASSERT_EQ(grImageEncode(image.image, grImageFileGIF, &gif), 0);
    QImage back = decode(gif, "gif");
    ASSERT_EQ(back.size(), QSize(64, 64));
    int worst = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint32_t a = pixel(image.image, x, y);
            uint32_t b = back.pixel(x, y);
            for (int shift = 0; shift < 24; shift += 8)
                worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                                 static_cast<int>((b >> shift) & 0xFF)));
        }
    EXPECT_LE(worst, 26);
    EXPECT_GT(gif.size(), 800u); // the picture data is there, not just a header
}

TEST(grImage, WritesFiles) {
    char folder[] = "/tmp/grImage_test_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string path = std::string(folder) + "/out.png";
    ImageHolder file(grImageCreateFromFile((kData + "nine_3x3.png").c_str()));
    ASSERT_EQ(grImageWriteToFile(file.image, grImageFilePNG, path.c_str()), 0);
    ImageHolder back(grImageCreateFromFile(path.c_str()));
    ASSERT_NE(back.image, nullptr);
    EXPECT_EQ(pixel(back.image, 2, 2), 0xFF000080u);
    EXPECT_EQ(
        grImageWriteToFile(file.image, grImageFilePNG, (std::string(folder) + "/no/such/dir.png").c_str()),
        -1);
    remove(path.c_str());
    rmdir(folder);
}
