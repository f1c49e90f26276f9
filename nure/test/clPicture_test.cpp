// Pictures: sizes, pixel format, forms, files, drawing, colour adjustment, slicing, shadows.
#include "clDrawContext.h"
#include "clFont.h"
#include "clPicture.h"
#include "picture_test_support.h"

#include "graphics/grContext.h"
#include "graphics/grImage.h"

#include "zBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace picture_test;

namespace {

// Every pixel of a picture, locked and unlocked around the read.
std::vector<uint32_t> Pixels(clPicture& picture, int* width = nullptr, int* height = nullptr) {
    unsigned* p = nullptr;
    unsigned rowBytes = 0;
    std::vector<uint32_t> out;
    if (picture.LockPixels(&p, &rowBytes) != 0) return out;
    int w = 0, h = 0;
    picture.GetPixelSize(&w, &h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.push_back(PixelAt(p, rowBytes, x, y));
    picture.UnlockPixels();
    if (width) *width = w;
    if (height) *height = h;
    return out;
}

uint32_t PixelOf(clPicture& picture, int x, int y) {
    int w = 0;
    std::vector<uint32_t> all = Pixels(picture, &w);
    size_t i = static_cast<size_t>(y) * w + x;
    return i < all.size() ? all[i] : 0xDEADBEEFu;
}

void Fill(clPicture& picture, uint32_t word) {
    unsigned* p = nullptr;
    unsigned rowBytes = 0;
    ASSERT_EQ(picture.LockPixels(&p, &rowBytes), 0);
    int w = 0, h = 0;
    picture.GetPixelSize(&w, &h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            memcpy(reinterpret_cast<unsigned char*>(p) + static_cast<size_t>(y) * rowBytes + x * 4, &word, 4);
    picture.UnlockPixels();
}

// The smallest rectangle holding every pixel that passes the test; invalid when none does.
template <class Test> zRect InkBounds(clPicture& picture, Test test) {
    int w = 0, h = 0;
    std::vector<uint32_t> all = Pixels(picture, &w, &h);
    zRect ink(w, h, -1, -1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (test(all[static_cast<size_t>(y) * w + x])) {
                ink.left = std::min(ink.left, x);
                ink.top = std::min(ink.top, y);
                ink.right = std::max(ink.right, x);
                ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

zRect InkBounds(clPicture& picture) {
    return InkBounds(picture, [](uint32_t p) { return p != 0; });
}

clFont WhiteFont(int size, unsigned char justification = 0) {
    clFont font;
    font.SetRequiredUTF8("DejaVu Sans", "", size);
    font.SetGlyphColor(zColor(255, 255, 255));
    font.SetJustification(justification);
    return font;
}

int Channel(uint32_t p, int shift) {
    return static_cast<int>((p >> shift) & 0xFF);
}

std::string ReadAll(const std::string& path) {
    std::string bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    fclose(f);
    return bytes;
}

} // namespace

TEST(clPicture, CreateSizesPixelsByTheScale) {
    struct Case {
        int width, height, rowBytes;
        float scale;
        int result, pixelsWide, pixelsHigh, stride, pointsWide, pointsHigh;
    } cases[] = {
        {10, 10, 0, 2.0f, 0, 20, 20, 80, 10, 10},     {3, 2, 0, 1.0f, 0, 3, 2, 12, 3, 2},
        {4, 4, 64, 1.0f, 0, 4, 4, 64, 4, 4},          {5, 5, 0, 1.5f, 0, 7, 7, 32, 4, 4},
        {4, 4, 8, 1.0f, -1, 0, 0, 0, 0, 0},           {4, 4, 18, 1.0f, -1, 0, 0, 0, 0, 0},
        {0, 5, 0, 1.0f, -1, 0, 0, 0, 0, 0},           {5, -1, 0, 1.0f, -1, 0, 0, 0, 0, 0},
        {5, 5, -4, 1.0f, -1, 0, 0, 0, 0, 0},          {5, 5, 0, 0.0f, -1, 0, 0, 0, 0, 0},
        {5, 5, 0, -1.0f, -1, 0, 0, 0, 0, 0},          {1, 1, 0, 0.5f, -1, 0, 0, 0, 0, 0},
        {100000, 100000, 0, 1.0f, -1, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " rowBytes " << c.rowBytes << " scale " << c.scale);
        clPicture picture;
        ASSERT_EQ(picture.Create(c.width, c.height, c.rowBytes, nullptr, c.scale), c.result);
        int w = -1, h = -1;
        picture.GetPixelSize(&w, &h);
        EXPECT_EQ(w, c.pixelsWide);
        EXPECT_EQ(h, c.pixelsHigh);
        unsigned* p = nullptr;
        unsigned stride = 0;
        EXPECT_EQ(picture.LockPixels(&p, &stride), c.result);
        if (c.result == 0) {
            EXPECT_EQ(stride, static_cast<unsigned>(c.stride));
            EXPECT_EQ(p[0], 0u); // a block of its own starts transparent
            picture.UnlockPixels();
        }
        EXPECT_EQ(picture.Width(), c.pointsWide);
        EXPECT_EQ(picture.Height(), c.pointsHigh);
    }
}

TEST(clPicture, ARefusedCreateKeepsThePicture) {
    clPicture picture;
    ASSERT_EQ(picture.Create(4, 4, 0, nullptr, 1.0f), 0);
    Fill(picture, 0xFF123456u);
    EXPECT_EQ(picture.Create(4, 4, 4, nullptr, 1.0f), -1);
    EXPECT_EQ(picture.Width(), 4);
    EXPECT_EQ(PixelOf(picture, 3, 3), 0xFF123456u);
}

TEST(clPicture, DrawsIntoTheCallersPixelsAsBlueGreenRedAlpha) {
    // 6 x 4 pixels, rows of 32 bytes (two words of padding that must stay untouched).
    std::vector<unsigned char> memory(32 * 4, 0xEE);
    for (int y = 0; y < 4; ++y)
        memset(memory.data() + y * 32, 0, 24);
    clPicture picture;
    ASSERT_EQ(picture.Create(6, 4, 32, memory.data(), 1.0f), 0);
    // Inclusive rectangle: columns 1..3, rows 2..3.
    ASSERT_EQ(picture.DrawColor(zColor(255, 128, 0), zRect(1, 2, 3, 3), false), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const unsigned char* px = memory.data() + y * 32 + x * 4;
            bool inside = x >= 1 && x <= 3 && y >= 2;
            EXPECT_EQ(px[0], 0);                // blue
            EXPECT_EQ(px[1], inside ? 128 : 0); // green
            EXPECT_EQ(px[2], inside ? 255 : 0); // red
            EXPECT_EQ(px[3], inside ? 255 : 0); // alpha
        }
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(memory[y * 32 + 24], 0xEE) << "padding of row " << y;

    // Half-transparent colour over transparent pixels is stored premultiplied.
    ASSERT_EQ(picture.DrawColor(zColor(255, 0, 0, 128), zRect(0, 0, 0, 0), false), 0);
    EXPECT_EQ(memory[3], 128);
    EXPECT_NEAR(memory[2], 128, 1);
    // An empty rectangle, or a picture with nothing in it, draws nothing.
    EXPECT_EQ(picture.DrawColor(zColor(9, 9, 9), zRect(5, 0, 4, 0), false), 0);
    EXPECT_EQ(memory[4 * 4], 0);
    clPicture empty;
    EXPECT_EQ(empty.DrawColor(zColor(), zRect(0, 0, 1, 1), false), -1);
}

TEST(clPicture, DrawingAtScaleTwoCoversTwoPixelsAPoint) {
    clPicture picture;
    ASSERT_EQ(picture.Create(4, 4, 0, nullptr, 2.0f), 0);
    ASSERT_EQ(picture.DrawColor(zColor(255, 255, 255), zRect(1, 1, 1, 1), false), 0);
    EXPECT_EQ(PixelOf(picture, 2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(PixelOf(picture, 3, 3), 0xFFFFFFFFu);
    EXPECT_EQ(PixelOf(picture, 1, 1), 0u);
    EXPECT_EQ(PixelOf(picture, 4, 4), 0u);
}

TEST(clPicture, FilesReadInPointsAndTurnIntoPixels) {
    clPicture file;
    ASSERT_EQ(file.ReadFromFile(DataPath("rgba_4x2.png").c_str()), 0);
    int w = 0, h = 0;
    EXPECT_EQ(file.GetBounds(&w, &h), 0);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    std::vector<uint32_t> expected = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu,
                                      0x80800000u, 0x00000000u, 0xFF808080u, 0xFF000000u};
    EXPECT_EQ(Pixels(file), expected);

    // 8 x 6 pixels at 144 dpi are 4 x 3 points, and pixels at scale 1 are made at that size.
    clPicture retina;
    ASSERT_EQ(retina.ReadFromFile(DataPath("retina_8x6_144dpi.png").c_str()), 0);
    EXPECT_EQ(retina.Width(), 4);
    EXPECT_EQ(retina.Height(), 3);
    int pw = 0, ph = 0;
    std::vector<uint32_t> pixels = Pixels(retina, &pw, &ph);
    EXPECT_EQ(pw, 4);
    EXPECT_EQ(ph, 3);
    for (uint32_t p : pixels)
        EXPECT_EQ(p, 0xFF0A141Eu);
}

TEST(clPicture, BadFilesLeaveAnEmptyPicture) {
    const char* names[] = {"missing.png", "empty.png", "not_an_image.png", "corrupt.png", "truncated.png"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        clPicture picture;
        ASSERT_EQ(picture.Create(3, 3, 0, nullptr, 1.0f), 0);
        EXPECT_EQ(picture.ReadFromFile(DataPath(name).c_str()), -1);
        EXPECT_EQ(picture.Width(), 0);
        EXPECT_EQ(picture.Height(), 0);
        unsigned* p = nullptr;
        EXPECT_EQ(picture.LockPixels(&p, nullptr), -1);
        EXPECT_EQ(picture.DrawColor(zColor(), zRect(0, 0, 1, 1), false), -1);
        EXPECT_EQ(picture.BorrowDrawContext(), nullptr);
        TempFolder folder;
        EXPECT_EQ(picture.WriteToFile(folder.Path("out.png").c_str()), -1);
    }
    clPicture none;
    EXPECT_EQ(none.ReadFromFile(nullptr), -1);
    EXPECT_EQ(none.ReadFromFile(HALVANE_TEST_DATA), -1); // a folder
}

TEST(clPicture, ReadingAFileReplacesThePixelsOfBefore) {
    clPicture picture;
    ASSERT_EQ(picture.Create(10, 10, 0, nullptr, 1.0f), 0);
    Fill(picture, 0xFF00FF00u);
    ASSERT_EQ(picture.ReadFromFile(DataPath("nine_3x3.png").c_str()), 0);
    int w = 0, h = 0;
    std::vector<uint32_t> pixels = Pixels(picture, &w, &h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 3);
    ASSERT_EQ(pixels.size(), 9u);
    EXPECT_EQ(pixels[0], 0xFFFF0000u);
    EXPECT_EQ(pixels[8], 0xFF000080u);
}

TEST(clPicture, WrittenFilesTakeTheirTypeFromTheExactExtension) {
    ASSERT_TRUE(HaveTool("ffprobe")) << "ffprobe (package ffmpeg) is needed";
    ASSERT_TRUE(HaveTool("python3")) << "python3 is needed";
    clPicture picture;
    ASSERT_EQ(picture.ReadFromFile(DataPath("rgba_4x2.png").c_str()), 0);
    TempFolder folder;
    struct Case {
        const char* name;
        const char* magic;
        const char* codec; // what ffprobe makes of it (checked once a kind)
    } cases[] = {{"a.jpg", "\xFF\xD8\xFF", "mjpeg"}, {"a.jpeg", "\x89PNG", nullptr},
                 {"a.gif", "GIF8", "gif"},           {"a.png", "\x89PNG", "png"},
                 {"a.JPG", "\x89PNG", nullptr},      {"noextension", "\x89PNG", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = folder.Path(c.name);
        ASSERT_EQ(picture.WriteToFile(path.c_str()), 0);
        EXPECT_EQ(FileHead(path, strlen(c.magic)), c.magic);
        if (!c.codec) continue;
        int status = 0;
        std::string probe = RunCommand(
            "ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" + path + "'",
            &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(probe, std::string(c.codec) + ",4,2\n");
    }

    // The PNG holds the colours un-premultiplied, and says 72 dpi.
    int status = 0;
    std::string decoded =
        RunCommand("python3 '" + DataPath("png_pixels.py") + "' '" + folder.Path("a.png") + "'", &status);
    ASSERT_EQ(status, 0) << decoded;
    EXPECT_EQ(decoded, "4 2 2835\n"
                       "ff0000ff 00ff00ff 0000ffff ffffffff\n"
                       "ff000080 00000000 808080ff 000000ff\n");

    // The JPEG keeps the opaque colours within what JPEG keeps.
    clPicture back;
    ASSERT_EQ(back.ReadFromFile(folder.Path("a.jpg").c_str()), 0);
    uint32_t white = PixelOf(back, 3, 0);
    EXPECT_GT(Channel(white, 0) + Channel(white, 8) + Channel(white, 16), 3 * 180);

    EXPECT_EQ(picture.WriteToFile(folder.Path("missing/dir.png").c_str()), -1);
    EXPECT_EQ(picture.WriteToFile(nullptr), -1);
}

TEST(clPicture, BuffersTakeTheirTypeFromTheTypeName) {
    clPicture picture;
    ASSERT_EQ(picture.Create(5, 3, 0, nullptr, 1.0f), 0);
    Fill(picture, 0xFF336699u);
    struct Case {
        const char* type;
        int result;
        const char* magic;
    } cases[] = {{"jpg", 0, "\xFF\xD8\xFF"},    {"gif", 0, "GIF89a"},  {"pic", 0, "BM"},
                 {nullptr, 0, "\x89PNG"},       {"png", 0, "\x89PNG"}, {"tiff", 0, "\x89PNG"},
                 {"j2k", 0, "\xFF\x4F\xFF\x51"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type ? c.type : "(null)");
        zBuffer buffer;
        ASSERT_EQ(picture.WriteToBuffer(buffer, c.type), c.result);
        if (c.result != 0) continue;
        std::string bytes(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
        EXPECT_EQ(bytes.compare(0, strlen(c.magic), c.magic), 0);
    }
    clPicture empty;
    zBuffer buffer;
    EXPECT_EQ(empty.WriteToBuffer(buffer, "png"), -1);
}

TEST(clPicture, JPEGBuffersDecodeIntoAPictureThatOnlyDraws) {
    std::string jpeg = ReadAll(DataPath("blue_16x8.jpg"));
    ASSERT_FALSE(jpeg.empty());

    // A picture read from a file refuses, and is emptied; the second call decodes.
    clPicture picture;
    ASSERT_EQ(picture.ReadFromFile(DataPath("rgba_4x2.png").c_str()), 0);
    EXPECT_EQ(picture.ReadFromBuffer(jpeg.data(), static_cast<unsigned>(jpeg.size())), -1);
    EXPECT_EQ(picture.Width(), 0);
    grImage* none = picture.GetImageRef();
    EXPECT_EQ(none, nullptr);
    ASSERT_EQ(picture.ReadFromBuffer(jpeg.data(), static_cast<unsigned>(jpeg.size())), 0);

    // Decoded: no size to ask, no pixels to lock, but it draws.
    EXPECT_EQ(picture.Width(), 0);
    EXPECT_EQ(picture.Height(), 0);
    unsigned* p = nullptr;
    EXPECT_EQ(picture.LockPixels(&p, nullptr), -1);
    EXPECT_EQ(picture.GetNSImageRef(), nullptr);
    grImage* image = picture.GetImageRef();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(grImageGetWidth(image), 16);
    grImageRelease(image);
    clPicture target;
    ASSERT_EQ(target.Create(16, 8, 0, nullptr, 1.0f), 0);
    ASSERT_EQ(target.DrawPicture(&picture, zRect(0, 0, 15, 7), 1.0f), 0);
    uint32_t middle = PixelOf(target, 8, 4);
    EXPECT_NEAR(Channel(middle, 16), 0x33, 6);
    EXPECT_NEAR(Channel(middle, 8), 0x66, 6);
    EXPECT_NEAR(Channel(middle, 0), 0xCC, 6);

    // Not JPEG, or nothing: -1.
    std::string png = ReadAll(DataPath("rgba_4x2.png"));
    clPicture other;
    EXPECT_EQ(other.ReadFromBuffer(png.data(), static_cast<unsigned>(png.size())), -1);
    EXPECT_EQ(other.ReadFromBuffer(jpeg.data(), 40), -1);
    EXPECT_EQ(other.ReadFromBuffer(nullptr, 100), -1);
}

TEST(clPicture, EditedPixelsShowWhenThePictureIsDrawn) {
    clPicture source;
    ASSERT_EQ(source.Create(2, 2, 0, nullptr, 1.0f), 0);
    Fill(source, 0xFF102030u);
    clPicture target;
    ASSERT_EQ(target.Create(4, 4, 0, nullptr, 1.0f), 0);
    ASSERT_EQ(target.DrawPicture(&source, zRect(0, 0, 1, 1), 1.0f), 0);
    EXPECT_EQ(PixelOf(target, 1, 1), 0xFF102030u);

    // A lock without changes draws the same; a change shows.
    unsigned* p = nullptr;
    unsigned rowBytes = 0;
    ASSERT_EQ(source.LockPixels(&p, &rowBytes), 0);
    ASSERT_EQ(source.UnlockPixels(), 0);
    ASSERT_EQ(target.DrawPicture(&source, zRect(2, 2, 3, 3), 1.0f), 0);
    EXPECT_EQ(PixelOf(target, 3, 3), 0xFF102030u);
    ASSERT_EQ(source.LockPixels(&p, &rowBytes), 0);
    p[0] = 0xFFFFFFFFu;
    ASSERT_EQ(source.UnlockPixels(), 0);
    ASSERT_EQ(target.DrawPicture(&source, zRect(2, 2, 3, 3), 1.0f), 0);
    EXPECT_EQ(PixelOf(target, 2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(PixelOf(target, 3, 3), 0xFF102030u);
    EXPECT_EQ(source.LockPixels(nullptr, &rowBytes), -1);
}

TEST(clPicture, PicturesDrawScaledIntoInclusiveRectangles) {
    clPicture source;
    ASSERT_EQ(source.ReadFromFile(DataPath("nine_3x3.png").c_str()), 0);
    clPicture target;
    ASSERT_EQ(target.Create(8, 8, 0, nullptr, 1.0f), 0);
    // 3 x 3 into columns 1..6 and rows 1..6: every cell two pixels wide.
    ASSERT_EQ(target.DrawPicture(&source, zRect(1, 1, 6, 6), 1.0f), 0);
    EXPECT_EQ(PixelOf(target, 0, 0), 0u);
    EXPECT_EQ(PixelOf(target, 7, 7), 0u);
    EXPECT_EQ(PixelOf(target, 1, 1), 0xFFFF0000u);
    EXPECT_EQ(PixelOf(target, 6, 6), 0xFF000080u);
    EXPECT_EQ(PixelOf(target, 6, 1), 0xFF0000FFu);
    EXPECT_EQ(PixelOf(target, 1, 6), 0xFF800000u);

    // Into itself, and into a picture read from a file (which then has pixels).
    ASSERT_EQ(target.DrawPicture(&target, zRect(0, 0, 7, 7), 1.0f), 0);
    clPicture file;
    ASSERT_EQ(file.ReadFromFile(DataPath("rgba_4x2.png").c_str()), 0);
    ASSERT_EQ(file.DrawPicture(&source, zRect(0, 0, 0, 0), 1.0f), 0);
    EXPECT_EQ(file.Width(), 4);
    EXPECT_NE(PixelOf(file, 0, 0), 0xFFFF0000u); // the source, shrunk to one pixel
    EXPECT_EQ(PixelOf(file, 1, 0), 0xFF00FF00u);
    EXPECT_EQ(PixelOf(file, 3, 1), 0xFF000000u);

    EXPECT_EQ(target.DrawPicture(nullptr, zRect(0, 0, 1, 1), 1.0f), -1);
    clPicture empty;
    EXPECT_EQ(target.DrawPicture(&empty, zRect(0, 0, 1, 1), 1.0f), -1);
    EXPECT_EQ(empty.DrawPicture(&source, zRect(0, 0, 1, 1), 1.0f), -1);
}

TEST(clPicture, ColourOnAFilePictureGoesIntoItsImage) {
    clPicture file;
    ASSERT_EQ(file.ReadFromFile(DataPath("nine_3x3.png").c_str()), 0);
    // The window layer's shadow falls up and to the right.
    ASSERT_EQ(file.DrawColor(zColor(255, 255, 255), zRect(0, 1, 0, 2), true), 0);
    EXPECT_EQ(PixelOf(file, 0, 1), 0xFFFFFFFFu);
    EXPECT_EQ(PixelOf(file, 0, 0), 0xFFFF0000u);
    uint32_t shaded = PixelOf(file, 1, 0);
    EXPECT_LT(Channel(shaded, 8), 255); // green darkened by the shadow
    EXPECT_EQ(Channel(shaded, 24), 255);
    // Both sides empty: nothing.
    ASSERT_EQ(file.DrawColor(zColor(0, 0, 0), zRect(2, 2, 1, 1), false), 0);
    EXPECT_EQ(PixelOf(file, 2, 2), 0xFF000080u);
}

TEST(clPicture, BorrowedContextsDrawFromTheTopLeftAndRestore) {
    clPicture picture;
    ASSERT_EQ(picture.Create(6, 6, 0, nullptr, 1.0f), 0);
    clDrawContext* dc = picture.BorrowDrawContext();
    ASSERT_NE(dc, nullptr);
    grContextClipToRect(dc->Context(), grRect{0, 0, 3, 6});
    grContextFillRect(dc->Context(), grRect{0, 0, 6, 1}, 0xFFFFFFFFu);
    picture.ReturnDrawContext(dc);
    EXPECT_EQ(PixelOf(picture, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(PixelOf(picture, 2, 0), 0xFFFFFFFFu);
    EXPECT_EQ(PixelOf(picture, 3, 0), 0u);
    EXPECT_EQ(PixelOf(picture, 0, 1), 0u);
    // The clip went with the borrowed state.
    ASSERT_EQ(picture.DrawColor(zColor(255, 0, 0), zRect(5, 5, 5, 5), false), 0);
    EXPECT_EQ(PixelOf(picture, 5, 5), 0xFFFF0000u);
    picture.ReturnDrawContext(nullptr);
}

TEST(clPicture, AdjustHSVShiftsColouredPixelsOnly) {
    struct Case {
        float hue, saturation, value;
        uint32_t before, after;
        int tolerance;
    } cases[] = {
        {0, 0, 50, 0xFFC86432u, 0xFFFF8040u, 1},   // brighter, same hue and saturation
        {0, 0, -50, 0xFFC86432u, 0xFF492412u, 1},  // darker
        {0, -100, 0, 0xFFC86432u, 0xFFC8C8C8u, 0}, // no saturation left: grey at the same value
        {120, 0, 0, 0xFF00FF00u, 0xFF0000FFu, 0},  // green two sextants on is blue
        {400, 0, 0, 0xFF00FF00u, 0xFFFF0000u, 0},  // past the end: clamped at 6, red
        {400, 0, 0, 0xFF0000FFu, 0xFFFF0000u, 0},
        {-400, 0, 0, 0xFF0000FFu, 0xFFFF0000u, 0}, // clamped at 0: red as well
        {0, 0, 50, 0xFF808080u, 0xFF808080u, 0},   // grey is left alone
        {0, 0, 50, 0x00000000u, 0x00000000u, 0},   // so is transparent black
        {120, 0, 0, 0x80008000u, 0x80000080u, 0},  // alpha stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.before << " by " << std::dec << c.hue << "/"
                                        << c.saturation << "/" << c.value);
        clPicture picture;
        ASSERT_EQ(picture.Create(2, 1, 0, nullptr, 1.0f), 0);
        Fill(picture, c.before);
        ASSERT_EQ(picture.AdjustHSV(c.hue, c.saturation, c.value), 0);
        uint32_t got = PixelOf(picture, 1, 0);
        EXPECT_EQ(Channel(got, 24), Channel(c.after, 24));
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(Channel(got, shift), Channel(c.after, shift), c.tolerance) << "shift " << shift;
    }
    clPicture empty;
    EXPECT_EQ(empty.AdjustHSV(10, 10, 10), -1);
}

TEST(clPicture, JustificationPlacesABlockInTheBox) {
    const zRect box(10, 20, 109, 69); // 100 x 50
    struct Case {
        int flags;
        int x, y;
    } cases[] = {
        {0, 0, 0},     {0x01, 10, 0}, {0x04, 79, 0}, {0x02, 0, 20}, {0x08, 0, 59},  {0x10, 45, 0},
        {0x20, 0, 40}, {0x05, 10, 0}, {0x14, 45, 0}, {0x0A, 0, 20}, {0x30, 45, 40}, {0x0C, 79, 59},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        zPoint at(0, 0);
        clPicture::do_justification(c.flags, at, box, 30, 10);
        EXPECT_EQ(at.x, c.x);
        EXPECT_EQ(at.y, c.y);
    }
}

TEST(clPicture, RubberSlicesFollowTheDirectionAndMode) {
    struct Case {
        int width, height;
        zRect box;
        int direction, mode;
        bool built;
        std::vector<zRect> sources, destinations;
    } cases[] = {
        {4, 3, zRect(0, 0, 19, 2), 'h', 'c', false, {}, {}},
        {5,
         3,
         zRect(0, 0, 19, 2),
         'h',
         'c',
         true,
         {zRect(0, 0, 1, 2), zRect(2, 0, 2, 2), zRect(3, 0, 4, 2)},
         {zRect(0, 0, 1, 2), zRect(2, 0, 17, 2), zRect(18, 0, 19, 2)}},
        {2,
         3,
         zRect(5, 5, 6, 14),
         'v',
         'c',
         true,
         {zRect(0, 0, 1, 0), zRect(0, 1, 1, 1), zRect(0, 2, 1, 2)},
         {zRect(5, 5, 6, 5), zRect(5, 6, 6, 13), zRect(5, 14, 6, 14)}},
        {2, 4, zRect(5, 5, 6, 14), 'v', 'c', false, {}, {}},
        {3, 1, zRect(5, 5, 9, 20), 'v', 'e', true, {zRect(0, 0, 2, 0)}, {zRect(0, 0, 2, 20)}},
        {3, 2, zRect(5, 5, 9, 20), 'v', 'e', false, {}, {}},
        {1, 4, zRect(0, 0, 9, 3), 'h', 'e', true, {zRect(0, 0, 0, 3)}, {zRect(0, 0, 9, 3)}},
        {5,
         2,
         zRect(0, 0, 19, 1),
         'h',
         'e',
         true,
         {zRect(0, 0, 0, 1), zRect(1, 0, 3, 1), zRect(3, 0, 3, 1)},
         {zRect(0, 0, 7, 1), zRect(8, 0, 10, 1), zRect(11, 0, 19, 1)}},
        {3, 3, zRect(0, 0, 9, 9), 'x', 'c', false, {}, {}},
        {3, 3, zRect(0, 0, 9, 9), 'v', 'x', false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " " << char(c.direction) << char(c.mode));
        clPicture picture;
        ASSERT_EQ(picture.Create(c.width, c.height, 0, nullptr, 1.0f), 0);
        zRect sources[clPicture::kMaxRubberSlices], destinations[clPicture::kMaxRubberSlices];
        int count = -1;
        EXPECT_EQ(picture.buildRubberImageRects(c.box, c.direction, c.mode, sources, destinations, &count),
                  c.built);
        ASSERT_EQ(count, static_cast<int>(c.sources.size()));
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(sources[i], c.sources[i]) << "source " << i;
            EXPECT_EQ(destinations[i], c.destinations[i]) << "destination " << i;
        }
    }

    // Nine slices tile the box exactly, row by row.
    clPicture nine;
    ASSERT_EQ(nine.Create(5, 5, 0, nullptr, 1.0f), 0);
    zRect sources[9], destinations[9];
    int count = 0;
    ASSERT_TRUE(nine.buildRubberImageRects(zRect(3, 4, 22, 13), 'c', 'e', sources, destinations, &count));
    ASSERT_EQ(count, 9);
    EXPECT_EQ(destinations[0], zRect(3, 4, 4, 5));
    EXPECT_EQ(destinations[4], zRect(5, 6, 20, 11));
    EXPECT_EQ(destinations[8], zRect(21, 12, 22, 13));
    EXPECT_EQ(sources[4], zRect(2, 2, 2, 2));
    EXPECT_EQ(sources[5], zRect(3, 2, 4, 2));
}

TEST(clPicture, RubberImagesStretchTheMiddleAndKeepTheCorners) {
    clPicture skin;
    ASSERT_EQ(skin.ReadFromFile(DataPath("nine_3x3.png").c_str()), 0);
    clPicture target;
    ASSERT_EQ(target.Create(12, 12, 0, nullptr, 1.0f), 0);
    clDrawContext* dc = target.BorrowDrawContext();
    ASSERT_NE(dc, nullptr);
    ASSERT_EQ(skin.DrawRubberImage(dc->Context(), zRect(), zRect(1, 1, 10, 10), 'c', 'c', 1.0f), 0);
    target.ReturnDrawContext(dc);
    const uint32_t cell[9] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFFFF00FFu,
                              0xFF00FFFFu, 0xFF800000u, 0xFF008000u, 0xFF000080u};
    auto band = [](int v) { return v == 1 ? 0 : (v == 10 ? 2 : 1); };
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            bool inside = x >= 1 && x <= 10 && y >= 1 && y <= 10;
            EXPECT_EQ(PixelOf(target, x, y), inside ? cell[band(y) * 3 + band(x)] : 0u);
        }

    // Through the thread's current context, at half opacity; an even-width picture cannot be cut.
    clPicture faded;
    ASSERT_EQ(faded.Create(12, 12, 0, nullptr, 1.0f), 0);
    dc = faded.BorrowDrawContext();
    grContextPushCurrent(dc->Context());
    EXPECT_EQ(skin.DrawRubberImage(zRect(), zRect(0, 0, 11, 11), 'c', 'c', 0.5f), 0);
    clPicture even;
    ASSERT_EQ(even.Create(4, 4, 0, nullptr, 1.0f), 0);
    Fill(even, 0xFFFFFFFFu);
    EXPECT_EQ(even.DrawRubberImage(zRect(), zRect(0, 0, 11, 11), 'h', 'c', 1.0f), -1);
    grContextPopCurrent();
    faded.ReturnDrawContext(dc);
    EXPECT_NEAR(Channel(PixelOf(faded, 0, 0), 24), 128, 1);
    EXPECT_NEAR(Channel(PixelOf(faded, 6, 6), 24), 128, 1);
    EXPECT_EQ(skin.DrawRubberImage(zRect(), zRect(0, 0, 11, 11), 'c', 'c', 1.0f), -1); // no current context
}

TEST(clPicture, DropShadowCopiesAddAMarginWithTheShadow) {
    clPicture source;
    ASSERT_EQ(source.Create(10, 10, 0, nullptr, 1.0f), 0);
    Fill(source, 0xFFFFFFFFu);
    clPicture shadowed;
    zColor blue(0, 0, 255);
    ASSERT_EQ(shadowed.CreateFromPictureWithDropShadow(source, blue, 3.0f, 2.5f), 0);
    EXPECT_EQ(shadowed.Width(), 15); // 10 + floor(5.5)
    EXPECT_EQ(shadowed.Height(), 15);
    EXPECT_EQ(PixelOf(shadowed, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(PixelOf(shadowed, 9, 9), 0xFFFFFFFFu);
    // Background where the shadow does not reach; darkened where it falls.
    EXPECT_EQ(PixelOf(shadowed, 14, 0), 0xFF0000FFu);
    EXPECT_EQ(PixelOf(shadowed, 0, 14), 0xFF0000FFu);
    int farCorner = Channel(PixelOf(shadowed, 14, 14), 0);
    int underRight = Channel(PixelOf(shadowed, 11, 8), 0);
    EXPECT_LT(underRight, 230);
    EXPECT_LT(underRight, farCorner);
    EXPECT_EQ(Channel(PixelOf(shadowed, 11, 8), 24), 255);

    // The source may be the picture itself; an empty source has nothing to give.
    ASSERT_EQ(shadowed.CreateFromPictureWithDropShadow(shadowed, blue, 1.0f, 0.0f), 0);
    EXPECT_EQ(shadowed.Width(), 16);
    EXPECT_EQ(PixelOf(shadowed, 0, 0), 0xFFFFFFFFu);
    clPicture empty, out;
    EXPECT_EQ(out.CreateFromPictureWithDropShadow(static_cast<clPicture&>(empty), blue, 0.0f, 0.0f), -1);
}

TEST(clPicture, CopiesAndPixelBuffersHoldTheSamePixels) {
    clPicture source;
    ASSERT_EQ(source.Create(3, 2, 32, nullptr, 1.0f), 0);
    unsigned* p = nullptr;
    unsigned rowBytes = 0;
    ASSERT_EQ(source.LockPixels(&p, &rowBytes), 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            p[y * 8 + x] = 0xFF000000u | static_cast<unsigned>(y * 16 + x);
    source.UnlockPixels();

    clPicture copy;
    ASSERT_EQ(copy.Copy(source), 0);
    EXPECT_EQ(Pixels(copy), Pixels(source));
    Fill(copy, 0u); // its own pixels
    EXPECT_EQ(PixelOf(source, 2, 1), 0xFF000012u);

    zBuffer buffer;
    unsigned stride = 0;
    ASSERT_EQ(source.ToPixelBuffer(buffer, &stride), 0);
    EXPECT_EQ(stride, 32u);
    ASSERT_EQ(buffer.GetSize(), 64u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.GetData()) % 32, 0u);
    EXPECT_EQ(PixelAt(buffer.GetData(), stride, 2, 1), 0xFF000012u);

    // At scale 2 the copy keeps both the pixels and the size in points.
    clPicture fine;
    ASSERT_EQ(fine.Create(2, 2, 0, nullptr, 2.0f), 0);
    Fill(fine, 0xFF445566u);
    clPicture fineCopy;
    ASSERT_EQ(fineCopy.Copy(fine), 0);
    EXPECT_EQ(fineCopy.Width(), 2);
    EXPECT_EQ(Pixels(fineCopy), Pixels(fine));

    clPicture empty;
    stride = 99;
    EXPECT_EQ(empty.ToPixelBuffer(buffer, &stride), -1);
    EXPECT_EQ(stride, 0u);
    EXPECT_EQ(copy.Copy(empty), -1);
}

TEST(clPicture, AnImageForTheWindowLayerSharesThePixels) {
    clPicture picture;
    ASSERT_EQ(picture.Create(4, 4, 0, nullptr, 1.0f), 0);
    grImage* image = picture.GetNSImageRef();
    ASSERT_NE(image, nullptr);
    float w = 0, h = 0;
    grImageGetSize(image, &w, &h);
    EXPECT_FLOAT_EQ(w, 4);
    EXPECT_EQ(picture.Width(), 4);
    // Drawing now goes through that image, into the same pixels.
    ASSERT_EQ(picture.DrawColor(zColor(0, 255, 0), zRect(1, 1, 1, 1), false), 0);
    EXPECT_EQ(PixelOf(picture, 1, 1), 0xFF00FF00u);
    int rowBytes = 0;
    const unsigned char* shared = grImageGetPixels(image, &rowBytes);
    EXPECT_EQ(PixelAt(shared, static_cast<unsigned>(rowBytes), 1, 1), 0xFF00FF00u);
    grImage* again = picture.GetNSImageRef();
    EXPECT_EQ(again, image);
    grImageRelease(again);

    // The image outlives the picture.
    std::vector<uint32_t> canvas(16, 0);
    grContext* context = grContextCreateBitmap(canvas.data(), 4, 4, 16);
    {
        clPicture gone;
        ASSERT_EQ(gone.Create(4, 4, 0, nullptr, 1.0f), 0);
        Fill(gone, 0xFF808080u);
        grImageRelease(image);
        image = gone.GetNSImageRef();
    }
    grContextDrawImage(context, grRect{0, 0, 4, 4}, image);
    EXPECT_EQ(canvas[5], 0xFF808080u);
    grImageRelease(image);

    // Drawn into a given context, and into the thread's current one.
    clPicture small;
    ASSERT_EQ(small.ReadFromFile(DataPath("nine_3x3.png").c_str()), 0);
    EXPECT_EQ(small.RenderToContext(context, zRect(0, 0, 2, 2)), 0);
    EXPECT_EQ(canvas[0], 0xFFFF0000u);
    EXPECT_EQ(small.RenderToContext(zRect(0, 0, 0, 0)), -1);
    grContextPushCurrent(context);
    EXPECT_EQ(small.RenderToContext(zRect(0, 0, 0, 0)), 0);
    grContextPopCurrent();
    grContextRelease(context);
}

TEST(clPicture, StringsAreMeasuredFromTheirTopLeftCorner) {
    clPicture picture;
    ASSERT_EQ(picture.Create(300, 60, 0, nullptr, 1.0f), 0);
    clFont font = WhiteFont(20);
    zRect shortText(7, 9, 0, 0), longText(7, 9, 0, 0);
    ASSERT_EQ(picture.CalculateStringSize("Hal", font, shortText, 0, 0), 0);
    ASSERT_EQ(picture.CalculateStringSize("Halvane Halvane", font, longText, 0, 0), 0);
    EXPECT_EQ(shortText.left, 7);
    EXPECT_EQ(shortText.top, 9);
    EXPECT_GT(shortText.right, 7 + 20);
    EXPECT_GT(longText.right, shortText.right + 60);
    EXPECT_EQ(longText.bottom, shortText.bottom); // one line either way
    EXPECT_GT(shortText.bottom - shortText.top + 1, 18);
    // Wrapped to 80 pixels the long text takes more lines.
    zRect wrapped(0, 0, 0, 0);
    ASSERT_EQ(picture.CalculateStringSize("Halvane Halvane", font, wrapped, 80, 0), 0);
    EXPECT_LE(wrapped.right, 79);
    EXPECT_GT(wrapped.bottom, 2 * (shortText.bottom - shortText.top));

    clPicture empty;
    zRect bounds;
    EXPECT_EQ(empty.CalculateStringSize("Hal", font, bounds, 0, 0), -1);
}

TEST(clPicture, StringsDrawAtThePointOrJustifiedInTheBox) {
    clFont font = WhiteFont(20);
    zRect size(0, 0, 0, 0);
    {
        clPicture measure;
        ASSERT_EQ(measure.Create(10, 10, 0, nullptr, 1.0f), 0);
        ASSERT_EQ(measure.CalculateStringSize("Halvane", font, size, 0, 0), 0);
    }
    const int textWidth = size.right + 1, textHeight = size.bottom + 1;

    clPicture picture;
    ASSERT_EQ(picture.Create(200, 60, 0, nullptr, 1.0f), 0);
    ASSERT_EQ(picture.DrawString("Halvane", -1, font, zPoint(10, 12), nullptr, nullptr, false, false, false),
              0);
    zRect ink = InkBounds(picture);
    ASSERT_TRUE(ink.Valid());
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.left, 14);
    EXPECT_GE(ink.top, 12);
    EXPECT_LE(ink.right, 10 + textWidth);
    EXPECT_LE(ink.bottom, 12 + textHeight);
    EXPECT_GT(ink.right - ink.left, textWidth / 2);
    // White glyphs, premultiplied.
    uint32_t solid = 0;
    for (uint32_t p : Pixels(picture))
        if ((p >> 24) == 0xFF) solid = p;
    EXPECT_EQ(solid, 0xFFFFFFFFu);

    struct Case {
        unsigned char justification;
        int centreX, centreY; // where the text's box lands, -1: not checked
        int right, bottom;
    } cases[] = {
        {clFont::kJustRight | clFont::kJustBottom, -1, -1, 189, 49},
        {clFont::kJustHCenter | clFont::kJustVCenter, 100, 30, -1, -1},
    };
    const zRect box(10, 10, 189, 49);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.justification));
        clPicture justified;
        ASSERT_EQ(justified.Create(200, 60, 0, nullptr, 1.0f), 0);
        clFont placed = WhiteFont(20, c.justification);
        ASSERT_EQ(
            justified.DrawString("Halvane", -1, placed, zPoint(0, 0), nullptr, &box, false, false, false), 0);
        zRect got = InkBounds(justified);
        ASSERT_TRUE(got.Valid());
        if (c.right >= 0) {
            EXPECT_LE(got.right, c.right);
            EXPECT_GE(got.right, c.right - 4);
            EXPECT_LE(got.bottom, c.bottom);
            EXPECT_GE(got.top, c.bottom - textHeight);
        } else {
            EXPECT_NEAR((got.left + got.right) / 2.0, c.centreX, 3.0);
            EXPECT_GE(got.top, c.centreY - textHeight / 2);
            EXPECT_LE(got.bottom, c.centreY + textHeight / 2);
        }
    }
}

TEST(clPicture, WrappedStringsStayInsideTheClip) {
    clPicture picture;
    ASSERT_EQ(picture.Create(200, 120, 0, nullptr, 1.0f), 0);
    clFont font = WhiteFont(16, clFont::kJustLeft | clFont::kJustTop);
    const zRect box(0, 0, 99, 39);    // 100 wide, 40 high
    const zRect clip(0, 32, 60, 119); // columns 0..60; rows from 30 (two above its top), 40 high
    const char* text = "Halvane Halvane Halvane Halvane Halvane";
    ASSERT_EQ(picture.DrawString(text, -1, font, zPoint(0, 0), &clip, &box, false, true, false), 0);
    zRect ink = InkBounds(picture);
    ASSERT_TRUE(ink.Valid());
    EXPECT_GE(ink.top, 30);
    EXPECT_LE(ink.bottom, 69);
    EXPECT_LE(ink.right, 60);

    // Without the clip the wrapped lines reach from the top, never wider than the box.
    clPicture free;
    ASSERT_EQ(free.Create(200, 120, 0, nullptr, 1.0f), 0);
    ASSERT_EQ(free.DrawString(text, -1, font, zPoint(0, 0), nullptr, &box, false, true, false), 0);
    zRect all = InkBounds(free);
    EXPECT_LE(all.top, 6);
    EXPECT_LE(all.right, 99);
    EXPECT_GT(all.bottom, 60);
    // The clip was the call's own: drawing afterwards is not clipped.
    ASSERT_EQ(picture.DrawColor(zColor(255, 0, 0), zRect(150, 0, 150, 0), false), 0);
    EXPECT_EQ(PixelOf(picture, 150, 0), 0xFFFF0000u);
}

TEST(clPicture, FontShadowsAndSmoothingApplyToTheCallOnly) {
    clFont font = WhiteFont(24);
    font.SetShadow(zColor(255, 0, 0), zPoint(6, 5), 0.0f);
    ASSERT_TRUE(font.HasShadow());
    clPicture picture;
    ASSERT_EQ(picture.Create(200, 60, 0, nullptr, 1.0f), 0);
    ASSERT_EQ(picture.DrawString("Halvane", -1, font, zPoint(10, 10), nullptr, nullptr, false, false, false),
              0);
    zRect white = InkBounds(picture, [](uint32_t p) { return p == 0xFFFFFFFFu; });
    zRect red = InkBounds(picture, [](uint32_t p) { return p == 0xFFFF0000u; });
    ASSERT_TRUE(white.Valid());
    ASSERT_TRUE(red.Valid());
    EXPECT_NEAR(red.right - white.right, 6, 1);
    EXPECT_NEAR(red.bottom - white.bottom, 5, 1);

    // Unsmoothed glyphs have only clear and solid pixels; the next call smooths again.
    auto partial = [](clPicture& p) {
        int count = 0;
        for (uint32_t word : Pixels(p))
            if ((word >> 24) != 0 && (word >> 24) != 0xFF) ++count;
        return count;
    };
    clFont plain = WhiteFont(24);
    clPicture hard, soft;
    ASSERT_EQ(hard.Create(200, 60, 0, nullptr, 1.0f), 0);
    ASSERT_EQ(soft.Create(200, 60, 0, nullptr, 1.0f), 0);
    ASSERT_EQ(hard.DrawString("Halvane", -1, plain, zPoint(10, 10), nullptr, nullptr, false, false, true), 0);
    EXPECT_TRUE(InkBounds(hard).Valid());
    EXPECT_EQ(partial(hard), 0);
    ASSERT_EQ(hard.DrawString("Halvane", -1, plain, zPoint(10, 30), nullptr, nullptr, false, false, false),
              0);
    EXPECT_GT(partial(hard), 20);
    ASSERT_EQ(soft.DrawString("Halvane", -1, plain, zPoint(10, 10), nullptr, nullptr, false, false, false),
              0);
    EXPECT_GT(partial(soft), 20);
}

TEST(clPicture, NothingToDrawOrNowhereToDrawIt) {
    clFont font = WhiteFont(12);
    clPicture picture;
    ASSERT_EQ(picture.Create(50, 20, 0, nullptr, 1.0f), 0);
    EXPECT_EQ(picture.DrawString(nullptr, -1, font, zPoint(0, 0), nullptr, nullptr, false, false, false), 0);
    EXPECT_EQ(picture.DrawString("", -1, font, zPoint(0, 0), nullptr, nullptr, false, false, false), 0);
    EXPECT_FALSE(InkBounds(picture).Valid());
    clPicture empty;
    EXPECT_EQ(empty.DrawString("x", -1, font, zPoint(0, 0), nullptr, nullptr, false, false, false), -1);
    EXPECT_EQ(empty.DrawString("", -1, font, zPoint(0, 0), nullptr, nullptr, false, false, false), 0);

    // Into a picture read from a file: it turns into pixels first.
    TempFolder folder;
    ASSERT_EQ(picture.WriteToFile(folder.Path("clear.png").c_str()), 0);
    clPicture file;
    ASSERT_EQ(file.ReadFromFile(folder.Path("clear.png").c_str()), 0);
    EXPECT_EQ(file.DrawString("H", -1, font, zPoint(2, 2), nullptr, nullptr, false, false, false), 0);
    EXPECT_TRUE(InkBounds(file).Valid());
}
