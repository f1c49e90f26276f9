#include "AudioTestSupport.h"
#include "CByteArray.h"
#include "ComponentCatalogue.h"
#include "Media/CBufferDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoCompressors/CJpegCompressor.h"
#include "Media/PropertyKeys.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<uint8_t>;

struct Layout {
    const char* format;
    const char* ffmpegFormat;
    int subsampling;
    int chromaShiftX, chromaShiftY;
    bool swapped;
};

RObject<CVideoSample> FrameSample(const Bytes& bytes) {
    RObject<CVideoSample> sample(new CVideoSample(0, 1, 0));
    RObject<CByteArray> array(new CByteArray(int(bytes.size())));
    std::memcpy(array->GetData(), bytes.data(), bytes.size());
    RObject<CBufferDataReference> reference(new CBufferDataReference(array.ObjectPointer()));
    sample->SetDataReference(reference.ObjectPointer());
    return sample;
}

RObject<CVideoProperties> FrameProperties(const char* format, int width, int height, int subsampling) {
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(uint32_t(uint8_t(format[0])) << 24 | uint32_t(uint8_t(format[1])) << 16 |
                          uint32_t(uint8_t(format[2])) << 8 | uint8_t(format[3]));
    properties->SetWidth(width);
    properties->SetHeight(height);
    properties->SetSubsampling(subsampling);
    properties->SetFrameRate(Rational<int>(25, 1));
    properties->SetFieldOrder(1);
    return properties;
}

// One frame through a compressor begun on the properties; null on failure.
Bytes Encode(CJpegCompressor& encoder, const Bytes& frame, int* status = nullptr) {
    RObject<CVideoSample> input = FrameSample(frame);
    const int written = encoder.WriteSample(input.ObjectPointer());
    if (status != nullptr) *status = written;
    CVideoSample* out = nullptr;
    if (written < 0 || encoder.ReadSample(out) < 0 || out == nullptr) return {};
    RObject<CVideoSample> hold(out);
    RObject<CLockedDataReference> locked(out->GetLockedDataReference());
    return Bytes(locked->GetData(), locked->GetData() + locked->GetLength());
}

bool Begin(CJpegCompressor& encoder, const char* format, int width, int height, int subsampling,
           int quality = 80) {
    encoder.SetProperty(CodeBookProperty::JpegCompressorQuality, int32_t(quality));
    return encoder.SetInputProperties(FrameProperties(format, width, height, subsampling)) == 0 &&
           encoder.Begin() == 0;
}

uint32_t Big32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += double(int(a[i]) - int(b[i])) * double(int(a[i]) - int(b[i]));
    return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(n) / sum);
}

TEST(JpegCompressor, FfmpegDecodesEveryLayoutCloseToTheSource) {
    const Layout layouts[] = {
        {"I420", "yuv420p", 0x22, 1, 1, false}, {"YV12", "yuv420p", 0x22, 1, 1, true},
        {"I422", "yuv422p", 0x21, 1, 0, false}, {"I444", "yuv444p", 0x11, 0, 0, false},
        {"I411", "yuv411p", 0x41, 2, 0, false}, {"I440", "yuv440p", 0x12, 0, 1, false},
    };
    const int width = 160, height = 96;
    audiotest::TempDir dir;
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.format);
        audiotest::Run(
            "ffmpeg -v error -y -f lavfi -i testsrc2=size=160x96 -frames:v 1 -f rawvideo -pix_fmt " +
            std::string(layout.ffmpegFormat) + " " + dir / "source.yuv");
        const Bytes source = audiotest::ReadFile(dir / "source.yuv");
        const size_t luma = size_t(width * height);
        const size_t chroma = size_t((width >> layout.chromaShiftX) * (height >> layout.chromaShiftY));
        ASSERT_EQ(source.size(), luma + 2 * chroma);
        Bytes frame = source;
        if (layout.swapped) { // YV12 carries Cr before Cb
            std::memcpy(frame.data() + luma, source.data() + luma + chroma, chroma);
            std::memcpy(frame.data() + luma + chroma, source.data() + luma, chroma);
        }

        CJpegCompressor encoder;
        ASSERT_TRUE(Begin(encoder, layout.format, width, height, layout.subsampling));
        const Bytes field = Encode(encoder, frame);
        ASSERT_GT(field.size(), size_t(CJpegCompressor::HeaderLength));
        EXPECT_EQ(Big32(field, 32), field.size());
        audiotest::WriteFile(dir / "field.jpg", field);
        audiotest::Run("ffmpeg -v error -y -i " + dir / "field.jpg" + " -f rawvideo " + dir / "decoded.yuv");
        const Bytes decoded = audiotest::ReadFile(dir / "decoded.yuv");
        ASSERT_EQ(decoded.size(), source.size());
        EXPECT_GT(Psnr(decoded.data(), source.data(), luma), 34.0);
        EXPECT_GT(Psnr(decoded.data() + luma, source.data() + luma, 2 * chroma), 30.0);
    }
}

TEST(JpegCompressor, FormatAFieldLayout) {
    const int width = 720, height = 480;
    Bytes frame(size_t(width * height * 3 / 2));
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint8_t((i * 7) ^ (i >> 9));
    CJpegCompressor encoder;
    ASSERT_TRUE(Begin(encoder, "I420", width, height, 0x22));
    const Bytes field = Encode(encoder, frame);
    ASSERT_GT(field.size(), 651u);
    EXPECT_EQ(field[0], 0xFF);
    EXPECT_EQ(field[1], 0xD8);
    EXPECT_EQ(Big32(field, 28), FourCharCode("mjpg"));
    EXPECT_EQ(Big32(field, 32), field.size());
    EXPECT_EQ(Big32(field, 36), field.size());
    EXPECT_EQ(Big32(field, 40), 0u);
    const uint32_t offsets[] = {64, 198, 618, 637, 651};
    const uint8_t markers[] = {0xDB, 0xC4, 0xC0, 0xDA};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Big32(field, size_t(44 + 4 * i)), offsets[i]);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(field[offsets[i]], 0xFF);
        EXPECT_EQ(field[offsets[i] + 1], markers[i]);
    }
    EXPECT_EQ((field[623] << 8 | field[624]), height);
    EXPECT_EQ((field[625] << 8 | field[626]), width);
    EXPECT_EQ(field[629], 0x22);
    // Every 0xFF of the coded data is followed by exactly one 0x00.
    int stuffed = 0;
    for (size_t i = 651; i + 1 < field.size(); ++i)
        if (field[i] == 0xFF) {
            EXPECT_EQ(field[i + 1], 0x00) << i;
            ++stuffed;
            ++i;
        }
    EXPECT_GT(stuffed, 0);
    EXPECT_NE(field.back(), 0xFF);
}

TEST(JpegCompressor, QualityScalesTheTables) {
    const Bytes frame(size_t(16 * 16 * 3 / 2), 90);
    for (int quality : {50, 100, 10}) {
        SCOPED_TRACE(quality);
        CJpegCompressor encoder;
        ASSERT_TRUE(Begin(encoder, "I420", 16, 16, 0x22, quality));
        const Bytes field = Encode(encoder, frame);
        ASSERT_GT(field.size(), 651u);
        for (int i = 0; i < 64; ++i) {
            const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
            const int y = std::clamp((CJpegCompressor::Y_Quantizer[i] * scale + 50) / 100, 1, 255);
            const int c = std::clamp((CJpegCompressor::C_Quantizer[i] * scale + 50) / 100, 1, 255);
            EXPECT_EQ(field[size_t(69 + i)], y);
            EXPECT_EQ(field[size_t(134 + i)], c);
            if (quality == 50) {
                EXPECT_EQ(field[size_t(69 + i)], CJpegCompressor::Y_Quantizer[i]);
            }
            if (quality == 100) {
                EXPECT_EQ(field[size_t(134 + i)], 1);
            }
        }
    }
    CJpegCompressor refused;
    refused.SetProperty(CodeBookProperty::JpegCompressorQuality, int32_t(0));
    ASSERT_EQ(refused.SetInputProperties(FrameProperties("I420", 16, 16, 0x22)), 0);
    EXPECT_EQ(refused.Begin(), RESULT_ERROR);
}

TEST(JpegCompressor, RefusalsAndNoise) {
    CJpegCompressor encoder;
    EXPECT_EQ(encoder.Evaluate(FrameProperties("I420", 720, 486, 0x22)), 0);
    EXPECT_EQ(encoder.Evaluate(FrameProperties("I420", 720, 480, 0x22)), 128);
    EXPECT_EQ(encoder.Evaluate(FrameProperties("I411", 720, 480, 0x41)), 0); // 720 is not a multiple of 32
    EXPECT_EQ(encoder.Evaluate(FrameProperties("UYVY", 720, 480, 0x21)), 0);

    // Without a subsampling the field can carry there is no header.
    uint8_t header[651];
    int headerLength = -1;
    EXPECT_EQ(encoder.WriteHeader(header, 651, 0, 16, 16, headerLength), RESULT_FORMAT_ERROR);
    EXPECT_EQ(headerLength, 0);
    int status = 0;

    // 4:1:0, which ffmpeg does not decode: four by four luminance blocks per MCU.
    CJpegCompressor quarter;
    ASSERT_TRUE(Begin(quarter, "I410", 64, 64, 0x44));
    const Bytes small = Encode(quarter, Bytes(64 * 64 + 2 * 16 * 16, 77), &status);
    ASSERT_GT(small.size(), 651u);
    EXPECT_EQ(small[629], 0x44);
    EXPECT_EQ(Big32(small, 32), small.size());

    // A sample shorter than its picture is refused, not read past.
    CJpegCompressor shortInput;
    ASSERT_TRUE(Begin(shortInput, "I420", 64, 64, 0x22));
    EXPECT_TRUE(Encode(shortInput, Bytes(64 * 64), &status).empty());
    EXPECT_LT(status, 0);

    // Noise at quality 100 is the largest field there is; ffmpeg still reads it.
    CJpegCompressor noisy;
    ASSERT_TRUE(Begin(noisy, "I444", 64, 64, 0x11, 100));
    Bytes noise(64 * 64 * 3);
    std::mt19937 random(7);
    for (uint8_t& byte : noise)
        byte = uint8_t(random());
    const Bytes field = Encode(noisy, noise);
    ASSERT_GT(field.size(), noise.size());
    audiotest::TempDir dir;
    audiotest::WriteFile(dir / "noise.jpg", field);
    audiotest::Run("ffmpeg -v error -y -i " + dir / "noise.jpg" + " -f rawvideo " + dir / "noise.yuv");
    const Bytes decoded = audiotest::ReadFile(dir / "noise.yuv");
    ASSERT_EQ(decoded.size(), noise.size());
    EXPECT_GT(Psnr(decoded.data(), noise.data(), noise.size()), 40.0);
    EXPECT_NE(ComponentCatalogue::Find(ComponentKind::VideoCompressor, FourCharCode("mjpg")), nullptr);
}

} // namespace

namespace {

uint64_t Fnv1a(const Bytes& bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes)
        hash = (hash ^ b) * 0x100000001b3ull;
    return hash;
}

// Flat areas (long zero runs), gradients, hard edges and noise (large
// coefficients and 0xFF bytes to stuff) in each plane.
Bytes MixedFrame(size_t size, int width) {
    Bytes frame(size);
    std::mt19937 random(11);
    for (size_t i = 0; i < size; ++i) {
        const int x = int(i % size_t(width)), y = int(i / size_t(width));
        const int band = (x / 24 + y / 16) % 4;
        frame[i] = band == 0   ? uint8_t(60)
                   : band == 1 ? uint8_t(x * 3 + y)
                   : band == 2 ? uint8_t(((x / 3 + y / 5) & 1) ? 235 : 16)
                               : uint8_t(random());
    }
    return frame;
}

} // namespace

// The coded fields of every layout and a range of qualities, as this encoder
// has always written them.
TEST(JpegCompressor, FieldsStayByteForByte) {
    struct {
        const char* format;
        int width, height, subsampling, quality;
        uint64_t hash;
    } cases[] = {
        {"I420", 96, 64, 0x22, 80, 0x9743bb5e8a11fbd4ull},
        {"YV12", 96, 48, 0x22, 50, 0x8bf5da0be1d116e6ull},
        {"I422", 1920, 1080, 0x21, 80, 0xccd1eee67ddd1e04ull},
        {"I422", 80, 56, 0x21, 100, 0x17086da4e93f54faull},
        {"I444", 72, 40, 0x11, 1, 0x9716d7e0fd526445ull},
        {"I444", 64, 64, 0x11, 100, 0x51f0511067e0ca21ull},
        {"I411", 128, 40, 0x41, 65, 0xefeb59bafd7f0c18ull},
        {"I440", 88, 96, 0x12, 90, 0x16311d2159fc3f9aull},
        {"I410", 64, 64, 0x44, 30, 0xb407a9dcd9591119ull},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                     " q" + std::to_string(c.quality));
        CJpegCompressor encoder;
        ASSERT_TRUE(Begin(encoder, c.format, c.width, c.height, c.subsampling, c.quality));
        const int h = c.subsampling >> 4, v = c.subsampling & 0x0F;
        const int chromaWidth = (c.width + h - 1) / h, chromaHeight = (c.height + v - 1) / v;
        const Bytes field =
            Encode(encoder,
                   MixedFrame(size_t(c.width) * c.height + 2 * size_t(chromaWidth) * chromaHeight, c.width));
        ASSERT_GT(field.size(), size_t(CJpegCompressor::HeaderLength));
        EXPECT_EQ(Fnv1a(field), c.hash);
    }
}

// The AVX2 build of the block transform against the baseline one: noise,
// flat and extreme blocks, rows apart, at qualities from the coarsest table
// to the finest. A processor without AVX2 runs the baseline build only, which
// the pinned fields check.
TEST(JpegCompressor, BlockTransformBuildsAgree) {
    const bool avx2 = JpegBlock::HasAvx2();
    std::mt19937 random(5);
    const int stride = 24;
    for (int quality : {1, 25, 80, 99, 100}) {
        CJPEGEncoderQuantTable table;
        ASSERT_EQ(table.Init(0, CJpegCompressor::Y_Quantizer, quality), RESULT_OK);
        for (int trial = 0; trial < 400; ++trial) {
            uint8_t block[8 * stride];
            for (uint8_t& b : block)
                b = trial % 4 == 0   ? uint8_t(trial & 1 ? 255 : 0)
                    : trial % 4 == 1 ? uint8_t(random() & 1 ? 255 : 0)
                                     : uint8_t(random());
            int16_t base[64], wide[64];
            JpegBlock::DctQuantBase(block, stride, table, base);
            if (!avx2) continue;
            JpegBlock::DctQuantAvx2(block, stride, table, wide);
            ASSERT_EQ(std::memcmp(base, wide, sizeof base), 0) << "quality " << quality << " trial " << trial;
        }
    }
}
