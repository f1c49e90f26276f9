#include "SourceSDKFrames.h"

#include "HVPSourceSDKBuffers.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roBuffer2.h"
#include "roBufferGroup2.h"
#include "zRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

roBuffer2* HostFrame(int width, int height, uint32_t colourSpace) {
    moMediaRecord f(static_cast<int>(kMoVideo));
    f.SetInt32(kMoWidth, width);
    f.SetInt32(kMoHeight, height);
    f.SetInt32(kMoColourSpace, static_cast<int>(colourSpace));
    roBufferGroup2* group = new roBufferGroup2;
    roBuffer2* out = nullptr;
    EXPECT_EQ(0, group->CreateBuffer(f, 1, 0, &out));
    group->Release();
    return out;
}

// The records as a plug-in built on its own lays them out: fields written at
// their byte offsets, read back through the host's declarations.
TEST(SourceSDKFrames, RecordsAreReadAtTheirPublishedOffsets) {
    unsigned char bytes[48] = {};
    auto put32 = [&](int at, uint32_t v) { std::memcpy(bytes + at, &v, 4); };
    put32(0, z4CC("uyvy"));
    put32(4, 1920);
    put32(8, 1080);
    put32(12, 3840);
    float aspect = 1.5f;
    std::memcpy(bytes + 16, &aspect, 4);
    int64_t ts = 123456789012LL;
    std::memcpy(bytes + 24, &ts, 8);
    bytes[32] = 1;
    void* data = bytes;
    std::memcpy(bytes + 40, &data, sizeof data);
    HVP_VideoBuffer video;
    std::memcpy(&video, bytes, sizeof video);
    EXPECT_EQ(z4CC("uyvy"), video.pixelFormat);
    EXPECT_EQ(1920, video.width);
    EXPECT_EQ(1080, video.height);
    EXPECT_EQ(3840, video.lineStride);
    EXPECT_EQ(1.5f, video.pixelAspectRatio);
    EXPECT_EQ(ts, video.timestamp);
    EXPECT_EQ(HVP_BufferFlagContinues, video.flags & 1);
    EXPECT_EQ(data, video.data);

    put32(0, z4CC("sowt"));
    put32(4, 44100);
    put32(8, 2);
    put32(12, 16);
    put32(16, 4096);
    HVP_AudioBuffer audio;
    std::memcpy(&audio, bytes, sizeof audio);
    EXPECT_EQ(44100, audio.sampleRate);
    EXPECT_EQ(2, audio.channels);
    EXPECT_EQ(16, audio.bitsPerSample);
    EXPECT_EQ(4096, audio.dataSize);
    EXPECT_EQ(ts, audio.timestamp);
    EXPECT_EQ(data, audio.data);
}

TEST(SourceSDKFrames, PixelLayoutsMapToTheirPaths) {
    struct Case {
        const char* format;
        SourceSDKFrames::PixelPath path;
        int bytesPerPixel;
        uint32_t colourSpace;
    } cases[] = {
        {"rgb3", SourceSDKFrames::kCopied, 4, moColourSpace::krgb_},
        {"rgba", SourceSDKFrames::kCopied, 4, moColourSpace::krgba},
        {"uyvy", SourceSDKFrames::kCopied, 2, moColourSpace::k2vuy},
        {"yuy2", SourceSDKFrames::kCopied, 2, moColourSpace::kyuvs},
        {"dxc1", SourceSDKFrames::kGPU, 0, 0},
        {"dxc5", SourceSDKFrames::kGPU, 0, 0},
        {"iosr", SourceSDKFrames::kGPU, 0, 0},
        {"2vuy", SourceSDKFrames::kUnknownFormat, 0, 0},
        {"\0\0\0\0", SourceSDKFrames::kUnknownFormat, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        uint32_t code = uint32_t(uint8_t(c.format[0])) << 24 | uint32_t(uint8_t(c.format[1])) << 16 |
                        uint32_t(uint8_t(c.format[2])) << 8 | uint8_t(c.format[3]);
        int bytesPerPixel = 0;
        uint32_t colourSpace = 0;
        EXPECT_EQ(c.path, SourceSDKFrames::PixelFormatPath(code, &bytesPerPixel, &colourSpace));
        EXPECT_EQ(c.bytesPerPixel, bytesPerPixel);
        EXPECT_EQ(c.colourSpace, colourSpace);
    }
}

TEST(SourceSDKFrames, VideoRowsAreCopiedWithoutEitherSidesPadding) {
    struct Case {
        const char* name;
        const char* format;
        int width, height, stride;
        int result;
    } cases[] = {
        {"padded source rows", "uyvy", 10, 3, 32, 0},
        {"tight source rows", "rgb3", 16, 4, 64, 0},
        // Frames of a megabyte or more take the copy that writes past the caches.
        {"large frame, padded odd-length rows", "uyvy", 1001, 540, 2011, 0},
        {"large frame, tight rows", "rgb3", 701, 400, 2804, 0},
        {"stride shorter than a row", "rgb3", 16, 4, 60, -1},
        {"negative stride", "rgb3", 16, 4, -64, -1},
        {"no rows", "rgb3", 16, 0, 64, -1},
        {"unknown layout", "abcd", 16, 4, 64, -1},
        {"GPU layout", "iosr", 16, 4, 64, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t code = z4CC("rgb3");
        std::memcpy(&code, c.format, 4);
        code = __builtin_bswap32(code);
        int bytesPerPixel = 4;
        uint32_t colourSpace = moColourSpace::krgb_;
        SourceSDKFrames::PixelFormatPath(code, &bytesPerPixel, &colourSpace);
        roBuffer2* out = HostFrame(c.width > 0 ? c.width : 1, c.height > 0 ? c.height : 1, colourSpace);
        ASSERT_NE(nullptr, out);
        std::memset(out->GetStorage(), 0xEE, out->StorageSize());
        // Source bytes number their row and column; padding is 0x55.
        int stride = c.stride > 0 ? c.stride : -c.stride;
        std::vector<unsigned char> source(size_t(stride) * (c.height > 0 ? c.height : 1), 0x55);
        const int rowBytes = c.width * bytesPerPixel;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < rowBytes && x < stride; ++x)
                source[y * stride + x] = uint8_t(y * 16 + x);
        HVP_VideoBuffer frame{};
        frame.pixelFormat = code;
        frame.width = c.width;
        frame.height = c.height;
        frame.lineStride = c.stride;
        frame.pixelAspectRatio = 1;
        frame.data = source.data();
        EXPECT_EQ(c.result, SourceSDKFrames::CopyVideoFrame(frame, *out));
        const int bpr = out->BytesPerRow();
        for (int y = 0; y < (c.height > 0 ? c.height : 1); ++y)
            for (int x = 0; x < bpr; ++x) {
                uint8_t expected = c.result == 0 && x < rowBytes ? uint8_t(y * 16 + x) : 0xEE;
                ASSERT_EQ(expected, out->GetStorage()[y * bpr + x]) << y << "," << x;
            }
        out->Release();
    }
}

// Whole pictures take the copy that writes past the caches, row by row at every
// alignment the strides give: the rows come out as memcpy copies them and the
// bytes after each row in the destination stay as they were.
TEST(SourceSDKFrames, LargeFramesAreCopiedAsMemcpyCopiesTheirRows) {
    struct Case {
        int width, height;
        int sourcePad, sourceOffset; // bytes after each source row; source start past an aligned one
        int destinationPad;
    } cases[] = {
        {1920, 1080, 0, 0, 0},    {1920, 1080, 64, 0, 68}, {1919, 1080, 5, 3, 4}, {1917, 1080, 37, 1, 13},
        {3840, 2160, 256, 8, 12}, {3839, 2160, 11, 7, 3},  {723, 363, 3, 5, 9}, // the smallest of these just
                                                                                // past a megabyte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " source pad " +
                     std::to_string(c.sourcePad) + " +" + std::to_string(c.sourceOffset) +
                     ", destination pad " + std::to_string(c.destinationPad));
        const size_t rowBytes = size_t(c.width) * 4;
        const size_t sourceStride = rowBytes + size_t(c.sourcePad);
        const size_t destinationStride = rowBytes + size_t(c.destinationPad);
        ASSERT_GE(rowBytes * size_t(c.height), size_t(1) << 20);
        std::vector<unsigned char> sourceBytes(sourceStride * size_t(c.height) + 16);
        uint32_t seed = uint32_t(c.width * 31 + c.sourcePad);
        for (unsigned char& b : sourceBytes) {
            seed = seed * 1664525u + 1013904223u;
            b = uint8_t(seed >> 24);
        }
        unsigned char* source = sourceBytes.data();
        while (reinterpret_cast<uintptr_t>(source) % 16 != 0)
            ++source;
        source += c.sourceOffset;

        roBuffer2* out = new roBuffer2;
        out->SetInt32(kMoBytesPerRow, int(destinationStride));
        const size_t storage = destinationStride * size_t(c.height);
        ASSERT_EQ(0, out->AllocateStorage(int(storage)));
        for (size_t i = 0; i < storage; ++i)
            out->GetStorage()[i] = uint8_t(0xC0 ^ i);
        std::vector<unsigned char> expected(out->GetStorage(), out->GetStorage() + storage);
        for (int y = 0; y < c.height; ++y)
            std::memcpy(expected.data() + size_t(y) * destinationStride, source + size_t(y) * sourceStride,
                        rowBytes);

        HVP_VideoBuffer frame{};
        frame.pixelFormat = z4CC("rgba");
        frame.width = c.width;
        frame.height = c.height;
        frame.lineStride = int(sourceStride);
        frame.pixelAspectRatio = 1;
        frame.data = source;
        EXPECT_EQ(0, SourceSDKFrames::CopyVideoFrame(frame, *out));
        const unsigned char* got = out->GetStorage();
        size_t first = 0;
        while (first < storage && got[first] == expected[first])
            ++first;
        EXPECT_EQ(first, storage) << "first differing byte: row " << first / destinationStride << ", byte "
                                  << first % destinationStride;
        out->Release();
    }
}

TEST(SourceSDKFrames, AVideoBufferTooSmallForTheRecordIsLeftAlone) {
    roBuffer2* out = HostFrame(8, 2, moColourSpace::krgb_); // smaller than the frame below
    std::memset(out->GetStorage(), 0xEE, out->StorageSize());
    std::vector<unsigned char> source(64 * 4, 1);
    HVP_VideoBuffer frame{};
    frame.pixelFormat = z4CC("rgb3");
    frame.width = 16;
    frame.height = 4;
    frame.lineStride = 64;
    frame.data = source.data();
    EXPECT_EQ(-1, SourceSDKFrames::CopyVideoFrame(frame, *out));
    EXPECT_EQ(0xEE, out->GetStorage()[0]);
    frame.data = nullptr;
    frame.width = 8;
    frame.height = 2;
    EXPECT_EQ(-1, SourceSDKFrames::CopyVideoFrame(frame, *out));
    out->Release();
}

TEST(SourceSDKFrames, AudioBlocksAreCountedInWholeSampleFramesAndNeverCopiedPastTheBuffer) {
    unsigned char data[4096];
    for (int i = 0; i < 4096; ++i)
        data[i] = uint8_t(i);
    struct Case {
        int channels, bits, size;
        bool withData;
        int frames;
    } cases[] = {{2, 16, 4096, true, 1024}, {2, 16, 4095, true, 1023}, {1, 8, 10, true, 10},
                 {6, 24, 4096, true, 227},  {0, 16, 4096, true, -1},   {2, 4, 4096, true, -1},
                 {2, 16, -4, true, -1},     {2, 16, 4096, false, -1},  {2, 16, 0, true, 0}};
    for (const Case& c : cases) {
        HVP_AudioBuffer block{};
        block.channels = c.channels;
        block.bitsPerSample = c.bits;
        block.dataSize = c.size;
        block.data = c.withData ? data : nullptr;
        EXPECT_EQ(c.frames, SourceSDKFrames::AudioSampleFrames(block))
            << c.channels << " " << c.bits << " " << c.size;
    }
    roBuffer2* out = new roBuffer2;
    ASSERT_EQ(0, out->AllocateStorage(1000));
    std::memset(out->GetStorage(), 0xEE, 1000);
    HVP_AudioBuffer block{};
    block.dataSize = 4096;
    block.data = data;
    EXPECT_EQ(1000, SourceSDKFrames::CopyAudioBlock(block, *out));
    EXPECT_EQ(0, std::memcmp(out->GetStorage(), data, 1000));
    block.dataSize = 8;
    std::memset(out->GetStorage(), 0xEE, 1000);
    EXPECT_EQ(8, SourceSDKFrames::CopyAudioBlock(block, *out));
    EXPECT_EQ(0xEE, out->GetStorage()[8]);
    out->Release();
}

} // namespace
