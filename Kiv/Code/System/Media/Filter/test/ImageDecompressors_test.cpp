#include "AudioTestSupport.h"
#include "CByteArray.h"
#include "ComponentCatalogue.h"
#include "Media/CBufferDataReference.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CLockedDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoDecompressors/CAnimationDecompressor.h"
#include "Media/Filter/VideoDecompressors/CDpxDecompressor.h"
#include "Media/Filter/VideoDecompressors/CPsdDecompressor.h"
#include "Media/Filter/VideoDecompressors/CTargaDecompressor.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using audiotest::ReadFile;

using audiotest::TempDir;
using audiotest::WriteFile;

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& out, unsigned value) {
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}
void Put32(Bytes& out, uint32_t value) {
    Put16(out, value >> 16);
    Put16(out, value & 0xFFFF);
}

// PackBits runs of one row: repeats of three or more, literals otherwise.
Bytes PackBits(const Bytes& row) {
    Bytes out;
    size_t i = 0;
    while (i < row.size()) {
        size_t run = 1;
        while (i + run < row.size() && run < 128 && row[i + run] == row[i])
            ++run;
        if (run >= 3) {
            out.push_back(uint8_t(257 - run));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        size_t literal = 0;
        while (i + literal < row.size() && literal < 128 &&
               !(i + literal + 2 < row.size() && row[i + literal] == row[i + literal + 1] &&
                 row[i + literal] == row[i + literal + 2]))
            ++literal;
        out.push_back(uint8_t(literal - 1));
        out.insert(out.end(), row.begin() + long(i), row.begin() + long(i + literal));
        i += literal;
    }
    return out;
}

struct PsdCase {
    const char* name;
    int width, height, channels, depth, compression;
    bool layered; // one layer record of four channels (transparency first)
};

// A picture with flat areas (long runs) and a gradient (literals).
uint16_t PsdValue(int c, int x, int y, int depth) {
    const int v = x < 8 ? 40 * (c + 1) : (x * 7 + y * 13 + c * 50) & 0xFF;
    return depth == 16 ? uint16_t(v << 8 | ((x * 3 + c) & 0xFF)) : uint16_t(v);
}

Bytes MakePsd(const PsdCase& k) {
    Bytes out = {'8', 'B', 'P', 'S'};
    Put16(out, 1);
    out.insert(out.end(), 6, 0);
    Put16(out, k.channels);
    Put32(out, k.height);
    Put32(out, k.width);
    Put16(out, k.depth);
    Put16(out, 3);
    Put32(out, 0);
    Put32(out, 0);
    if (!k.layered) {
        Put32(out, 0);
    } else {
        Bytes layers;
        Put16(layers, 1);
        for (int i = 0; i < 4; ++i)
            Put32(layers, 0);
        Put16(layers, 4);
        for (int id : {0xFFFF, 0, 1, 2}) {
            Put16(layers, id);
            Put32(layers, 2);
        }
        layers.insert(layers.end(), {'8', 'B', 'I', 'M', 'n', 'o', 'r', 'm', 255, 0, 0, 0});
        Put32(layers, 12);
        Put32(layers, 0);
        Put32(layers, 0);
        layers.insert(layers.end(), 4, 0);
        for (int i = 0; i < 4; ++i)
            Put16(layers, 0);
        if (layers.size() % 2) layers.push_back(0);
        Put32(out, uint32_t(4 + layers.size() + 4));
        Put32(out, uint32_t(layers.size()));
        out.insert(out.end(), layers.begin(), layers.end());
        Put32(out, 0);
    }
    Put16(out, k.compression);
    if (k.compression == 0) {
        for (int c = 0; c < k.channels; ++c)
            for (int y = 0; y < k.height; ++y)
                for (int x = 0; x < k.width; ++x) {
                    const uint16_t v = PsdValue(c, x, y, k.depth);
                    if (k.depth == 16)
                        Put16(out, v);
                    else
                        out.push_back(uint8_t(v));
                }
        return out;
    }
    std::vector<Bytes> rows;
    for (int c = 0; c < k.channels; ++c)
        for (int y = 0; y < k.height; ++y) {
            Bytes row;
            for (int x = 0; x < k.width; ++x)
                row.push_back(uint8_t(PsdValue(c, x, y, 8)));
            rows.push_back(PackBits(row));
        }
    for (const Bytes& row : rows)
        Put16(out, unsigned(row.size()));
    for (const Bytes& row : rows)
        out.insert(out.end(), row.begin(), row.end());
    return out;
}

RObject<CVideoSample> CompressedSample(const Bytes& bytes, int duration = 1) {
    RObject<CVideoSample> sample(new CVideoSample(0, duration, 0));
    RObject<CByteArray> array(new CByteArray(int(bytes.size())));
    if (!bytes.empty()) std::memcpy(array->GetData(), bytes.data(), bytes.size());
    RObject<CBufferDataReference> reference(new CBufferDataReference(array.ObjectPointer()));
    sample->SetDataReference(reference.ObjectPointer());
    return sample;
}

RObject<CVideoProperties> InputProperties(unsigned format, int width, int height, int depth = 0) {
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(format);
    properties->SetWidth(width);
    properties->SetHeight(height);
    properties->SetFrameRate(Rational<int>(25, 1));
    properties->SetFieldOrder(1);
    if (depth != 0) {
        RObject<CByteArray> buffer(new CByteArray(4));
        const int32_t value = depth;
        std::memcpy(buffer->GetData(), &value, 4);
        RObject<CDecoderBufferProperties> extension(new CDecoderBufferProperties(buffer.ObjectPointer()));
        properties->AddExtension(extension.ObjectPointer());
    }
    return properties;
}

// The picture's rows without their padding.
Bytes Rows(CVideoSample* picture, int width, int height, int bytesPerPixel) {
    RObject<CLockedDataReference> locked(picture->GetLockedDataReference());
    Bytes out;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = locked->GetData() + int64_t(y) * locked->GetStride();
        out.insert(out.end(), row, row + width * bytesPerPixel);
    }
    return out;
}

// Writes one sample and reads the picture it gives.
RObject<CVideoSample> DecodeOne(CVideoDecompressor& decoder, const Bytes& bytes, int* status = nullptr) {
    RObject<CVideoSample> input = CompressedSample(bytes);
    const int written = decoder.WriteSample(input.ObjectPointer());
    if (status != nullptr) *status = written;
    CVideoSample* out = nullptr;
    if (written >= 0) {
        EXPECT_GE(decoder.ReadSample(out), 0);
    }
    return RObject<CVideoSample>(out);
}

TEST(ImageDecompressorsPsd, DecodesAsFfmpegDoes) {
    const PsdCase cases[] = {
        {"rle rgb", 37, 11, 3, 8, 1, false},       {"rle rgba", 20, 9, 4, 8, 1, false},
        {"raw rgb", 16, 7, 3, 8, 0, false},        {"raw 16-bit rgb", 12, 5, 3, 16, 0, false},
        {"layered rle rgb", 24, 6, 3, 8, 1, true}, {"wide runs", 300, 3, 3, 8, 1, false},
    };
    TempDir dir;
    for (const PsdCase& k : cases) {
        SCOPED_TRACE(k.name);
        const Bytes file = MakePsd(k);
        WriteFile(dir / "in.psd", file);
        const bool deep = k.depth == 16;
        const bool alpha = k.channels == 4 && !k.layered;
        audiotest::Run("ffmpeg -v error -y -i " + dir / "in.psd" + " -f rawvideo -pix_fmt " +
                       (deep    ? "rgb48be"
                        : alpha ? "rgba"
                                : "rgb24") +
                       " " + dir / "peer.raw");
        Bytes peer = ReadFile(dir / "peer.raw");
        const int peerChannels = alpha ? 4 : 3;
        ASSERT_EQ(peer.size(), size_t(k.width * k.height * peerChannels * (deep ? 2 : 1)));
        if (deep) // the decoder keeps the high byte of each sample
            for (size_t i = 0; i < peer.size() / 2; ++i)
                peer[i] = peer[2 * i];

        for (unsigned format : {FourCharCode("RGBA"), 24u}) {
            const int bpp = format == 24 ? 3 : 4;
            CPsdDecompressor decoder;
            ASSERT_EQ(decoder.SetInputProperties(InputProperties(FourCharCode(".psd"), 1, 1)), 0);
            ASSERT_EQ(decoder.SetOutputFormat(format), 0);
            ASSERT_EQ(decoder.Begin(), 0);
            RObject<CVideoSample> picture = DecodeOne(decoder, file);
            ASSERT_NE(picture.ObjectPointer(), nullptr);
            const Bytes ours = Rows(picture, k.width, k.height, bpp);
            size_t mismatches = 0;
            for (int p = 0; p < k.width * k.height; ++p)
                for (int c = 0; c < bpp; ++c) {
                    const int expected = c < peerChannels ? peer[size_t(p * peerChannels + c)] : 255;
                    mismatches += ours[size_t(p * bpp + c)] != expected;
                }
            EXPECT_EQ(mismatches, 0u) << "format " << format;
        }
    }
}

TEST(ImageDecompressorsPsd, HeaderFieldsAndRefusals) {
    const Bytes layered = MakePsd({"", 24, 6, 3, 8, 1, true});
    CPsdDecompressor::PsdHeader header;
    ASSERT_EQ(CPsdDecompressor::ReadHeader(layered.data(), int(layered.size()), header), 0);
    EXPECT_EQ(header.width, 24u);
    EXPECT_EQ(header.height, 6u);
    EXPECT_EQ(header.channels, 3);
    EXPECT_EQ(header.layerCount, 1);
    EXPECT_EQ(header.decodeChannels, 4);

    Bytes wrong = layered;
    wrong[0] = 'X';
    EXPECT_EQ(CPsdDecompressor::ReadHeader(wrong.data(), int(wrong.size()), header), RESULT_NOT_SUPPORTED);
    Bytes version2 = layered;
    version2[5] = 2;
    EXPECT_EQ(CPsdDecompressor::ReadHeader(version2.data(), int(version2.size()), header), 0);
    EXPECT_EQ(header.width, 0u);
    EXPECT_EQ(header.height, 0u);
    // Every cut inside the header fails with the reader's status.
    for (int cut = 0; cut < 60; ++cut)
        EXPECT_LT(CPsdDecompressor::ReadHeader(layered.data(), cut, header), 0) << cut;
    // A skipped length beyond the file fails at the next read.
    Bytes huge = layered;
    huge[26] = 0x7F;
    EXPECT_LT(CPsdDecompressor::ReadHeader(huge.data(), int(huge.size()), header), 0);
}

TEST(ImageDecompressorsPsd, CutAndDamagedFilesStayInBounds) {
    const Bytes file = MakePsd({"", 40, 20, 3, 8, 1, false});
    CPsdDecompressor decoder;
    ASSERT_EQ(decoder.SetInputProperties(InputProperties(FourCharCode(".psd"), 1, 1)), 0);
    ASSERT_EQ(decoder.Begin(), 0);
    for (size_t cut = 30; cut < file.size(); cut += 7) {
        Bytes part(file.begin(), file.begin() + long(cut));
        RObject<CVideoSample> picture = DecodeOne(decoder, part);
        // What the file holds is decoded; nothing else is read or written.
        if (picture.ObjectPointer() != nullptr) {
            EXPECT_EQ(Rows(picture, 40, 20, 4).size(), 3200u);
        }
    }
    Bytes damaged = file;
    for (size_t i = 40; i < damaged.size(); i += 5)
        damaged[i] = 0xFF; // row counts and run headers beyond their rows
    int status = 0;
    RObject<CVideoSample> picture = DecodeOne(decoder, damaged, &status);
    EXPECT_EQ(status, 0);
    ASSERT_NE(picture.ObjectPointer(), nullptr);
    EXPECT_EQ(Rows(picture, 40, 20, 4)[3], 255);
}

TEST(ImageDecompressorsHeaders, TargaFromFfmpeg) {
    TempDir dir;
    struct {
        const char* args;
        int result;
        int type;
    } cases[] = {
        {"-pix_fmt bgr24", 0, 10},
        {"-pix_fmt bgra -rle 0", 0, 2},
        {"-pix_fmt gray", RESULT_NOT_SUPPORTED, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.args);
        audiotest::Run("ffmpeg -v error -y -f lavfi -i testsrc=size=70x30 -frames:v 1 " +
                       std::string(k.args) + " " + dir / "t.tga");
        const Bytes file = ReadFile(dir / "t.tga");
        CTargaDecompressor::TargaHeader header;
        ASSERT_EQ(CTargaDecompressor::ReadHeader(file.data(), int(file.size()), header), k.result);
        if (k.result < 0) continue;
        EXPECT_EQ(header.imageType, k.type);
        EXPECT_EQ(header.width, 70);
        EXPECT_EQ(header.height, 30);
        EXPECT_EQ(header.pixelDepth, k.type == 10 ? 24 : 32);
        EXPECT_EQ(CTargaDecompressor::ReadHeader(file.data(), 17, header), RESULT_END_OF_STREAM);
    }
}

TEST(ImageDecompressorsHeaders, DpxInBothByteOrders) {
    TempDir dir;
    audiotest::Run("ffmpeg -v error -y -f lavfi -i testsrc=size=90x34 -frames:v 1 -pix_fmt rgb48be " +
                   dir / "t.dpx");
    const Bytes file = ReadFile(dir / "t.dpx");
    CDpxDecompressor::DpxHeader header;
    ASSERT_EQ(CDpxDecompressor::ReadHeader(file.data(), int(file.size()), header), 0);
    EXPECT_EQ(header.pixelsPerLine, 90u);
    EXPECT_EQ(header.linesPerElement, 34u);
    EXPECT_EQ(header.bitSize, 16);
    EXPECT_EQ(header.fileSize, file.size());
    EXPECT_EQ(std::memcmp(&header.magic, "SDPX", 4), 0);

    // The same fields little-endian.
    Bytes little(812, 0);
    std::memcpy(little.data(), "XPDS", 4);
    const uint32_t lines = 1080, pixels = 1920, offset = 8192;
    std::memcpy(&little[4], &offset, 4);
    std::memcpy(&little[772], &pixels, 4);
    std::memcpy(&little[776], &lines, 4);
    little[803] = 10;
    ASSERT_EQ(CDpxDecompressor::ReadHeader(little.data(), int(little.size()), header), 0);
    EXPECT_EQ(header.pixelsPerLine, 1920u);
    EXPECT_EQ(header.linesPerElement, 1080u);
    EXPECT_EQ(header.imageOffset, 8192u);
    EXPECT_EQ(header.bitSize, 10);

    little[0] = 'Y';
    EXPECT_EQ(CDpxDecompressor::ReadHeader(little.data(), int(little.size()), header), RESULT_NOT_SUPPORTED);
    EXPECT_LT(CDpxDecompressor::ReadHeader(file.data(), 800, header), 0);
}

// Frames of a moving picture as single packets and as ffmpeg decodes them.
struct AnimationStream {
    std::vector<Bytes> packets;
    std::vector<Bytes> frames;
};

AnimationStream EncodeAnimation(const TempDir& dir, const char* pixelFormat, int bpp, int width, int height,
                                int count) {
    const std::string source = "-f lavfi -i testsrc=size=" + std::to_string(width) + "x" +
                               std::to_string(height) + ":rate=10 -frames:v " + std::to_string(count) +
                               " -c:v qtrle -g 5 -pix_fmt " + pixelFormat;
    audiotest::Run("ffmpeg -v error -y " + source + " -f image2 " + dir / "p%03d.rle");
    audiotest::Run("ffmpeg -v error -y " + source + " " + dir / "a.mov");
    audiotest::Run("ffmpeg -v error -y -i " + dir / "a.mov" + " -f rawvideo -pix_fmt " + pixelFormat + " " +
                   dir / "frames.raw");
    AnimationStream stream;
    const Bytes all = ReadFile(dir / "frames.raw");
    const size_t frameBytes = size_t(width * height * bpp);
    EXPECT_EQ(all.size(), frameBytes * size_t(count));
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "p%03d.rle", i + 1);
        stream.packets.push_back(ReadFile(dir / name));
        stream.frames.emplace_back(all.begin() + long(frameBytes * size_t(i)),
                                   all.begin() + long(frameBytes * size_t(i + 1)));
    }
    return stream;
}

TEST(ImageDecompressorsAnimation, DecodesAsFfmpegDoes) {
    for (int depth : {24, 32}) {
        SCOPED_TRACE(depth);
        TempDir dir;
        const int bpp = depth / 8;
        const AnimationStream stream = EncodeAnimation(dir, depth == 24 ? "rgb24" : "argb", bpp, 96, 40, 8);
        CAnimationDecompressor decoder;
        ASSERT_EQ(decoder.SetInputProperties(InputProperties(FourCharCode("rle "), 96, 40, depth)), 0);
        ASSERT_EQ(decoder.Begin(), 0);
        EXPECT_EQ(decoder.GetOutputFormat(), unsigned(depth));
        for (size_t i = 0; i < stream.packets.size(); ++i) {
            RObject<CVideoSample> picture = DecodeOne(decoder, stream.packets[i]);
            ASSERT_NE(picture.ObjectPointer(), nullptr);
            EXPECT_EQ(Rows(picture, 96, 40, bpp), stream.frames[i]) << "frame " << i;
        }
    }
}

// A partial chunk: header 8, first line, line count, then one repeat run of
// value per line.
Bytes PartialChunk(int first, int lines, uint8_t value, int width) {
    Bytes chunk(4, 0);
    Put16(chunk, 0x0008);
    Put16(chunk, first);
    Put16(chunk, 0);
    Put16(chunk, lines);
    Put16(chunk, 0);
    for (int i = 0; i < lines; ++i) {
        chunk.push_back(1);               // no skip
        chunk.push_back(uint8_t(-width)); // repeat the next pixel
        chunk.insert(chunk.end(), 3, value);
        chunk.push_back(0xFF); // next line
    }
    chunk.push_back(0);
    const uint32_t size = uint32_t(chunk.size());
    chunk[0] = uint8_t(size >> 24);
    chunk[1] = uint8_t(size >> 16);
    chunk[2] = uint8_t(size >> 8);
    chunk[3] = uint8_t(size);
    return chunk;
}

TEST(ImageDecompressorsAnimation, PartialChunksChangeOnlyTheirLinesUntilAFlush) {
    const int width = 16, height = 20;
    CAnimationDecompressor decoder;
    ASSERT_EQ(decoder.SetInputProperties(InputProperties(FourCharCode("rle "), width, height, 24)), 0);
    ASSERT_EQ(decoder.Begin(), 0);
    RObject<CVideoSample> first = DecodeOne(decoder, PartialChunk(0, height, 0x40, width));
    RObject<CVideoSample> second = DecodeOne(decoder, PartialChunk(10, 5, 0x90, width));
    ASSERT_NE(second.ObjectPointer(), nullptr);
    const Bytes rows = Rows(second, width, height, 3);
    for (int y = 0; y < height; ++y)
        EXPECT_EQ(rows[size_t(y * width * 3)], y >= 10 && y < 15 ? 0x90 : 0x40) << y;

    // The size field beyond the sample is cut to it; runs past the row stop there.
    Bytes overlong = PartialChunk(2, 1, 0x11, width);
    overlong[0] = 0x0F;
    overlong[15] = uint8_t(-100);
    RObject<CVideoSample> third = DecodeOne(decoder, overlong);
    EXPECT_EQ(Rows(third, width, height, 3)[size_t(2 * width * 3 + 3 * (width - 1))], 0x11);

    decoder.Flush();
    RObject<CVideoSample> fresh = DecodeOne(decoder, PartialChunk(3, 1, 0x22, width));
    const Bytes after = Rows(fresh, width, height, 3);
    EXPECT_EQ(after[size_t(3 * width * 3)], 0x22);
    EXPECT_EQ(after[0], 0); // from black again
}

TEST(ImageDecompressorsAnimation, DepthChoosesTheOutputFormat) {
    const struct {
        int depth;
        std::vector<unsigned> formats;
    } cases[] = {{24, {24}}, {32, {32}}, {16, {}}, {8, {}}, {0, {32}}};
    for (const auto& k : cases) {
        CAnimationDecompressor decoder;
        ASSERT_EQ(decoder.SetInputProperties(InputProperties(FourCharCode("rle "), 8, 8, k.depth)), 0);
        RObject<CValueList<unsigned int>> formats(decoder.GetOutputFormats());
        std::vector<unsigned> got;
        for (int i = 0; i < formats->GetCount(); ++i) {
            unsigned value = 0;
            formats->GetValue(i, value);
            got.push_back(value);
        }
        EXPECT_EQ(got, k.formats) << k.depth;
    }
}

TEST(ImageDecompressorsAnimation, BothComponentsAreInTheCatalogue) {
    EXPECT_NE(ComponentCatalogue::Find(ComponentKind::VideoDecompressor, FourCharCode("ANIM")), nullptr);
    EXPECT_NE(ComponentCatalogue::Find(ComponentKind::VideoDecompressor, FourCharCode("PSD ")), nullptr);
}

} // namespace
