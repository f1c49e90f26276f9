#include "AudioTestSupport.h"
#include "CByteArray.h"
#include "ComponentCatalogue.h"
#include "Media/CBufferDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoDecompressors/CAvidDNxHDApi.h"
#include "Media/Filter/VideoDecompressors/CAvidDNxHDDecompressor.h"
#include "Media/PropertyKeys.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Code(const char* text) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint8_t(text[3]);
}

RObject<CVideoProperties> DnxProperties(int width, int height, int compression) {
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(Code("AVdn"));
    properties->SetWidth(width);
    properties->SetHeight(height);
    properties->SetFrameRate(Rational<int>(25, 1));
    properties->SetFieldOrder(1);
    if (compression > 0) properties->SetProperty(VideoProperty::AvidCompression, int32_t(compression));
    return properties;
}

RObject<CVideoSample> Packet(const Bytes& bytes) {
    RObject<CVideoSample> sample(new CVideoSample(0, 0, 0));
    RObject<CByteArray> array(new CByteArray(int(bytes.size())));
    std::memcpy(array->GetData(), bytes.data(), bytes.size());
    RObject<CBufferDataReference> reference(new CBufferDataReference(array.ObjectPointer()));
    sample->SetDataReference(reference.ObjectPointer());
    return sample;
}

// Encodes frames of a moving test picture; each packet of a VC-3 stream has the same size.
std::vector<Bytes> EncodeDnx(const audiotest::TempDir& dir, const std::string& size,
                             const std::string& options, int frames) {
    audiotest::Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size + ":rate=25 -frames:v " +
                   std::to_string(frames) + " -c:v dnxhd " + options + " -f rawvideo " + dir / "stream.dnx");
    const Bytes all = audiotest::ReadFile(dir / "stream.dnx");
    std::vector<Bytes> packets;
    if (all.empty() || all.size() % size_t(frames) != 0) return packets;
    const size_t each = all.size() / size_t(frames);
    for (int i = 0; i < frames; ++i)
        packets.emplace_back(all.begin() + long(each * size_t(i)), all.begin() + long(each * size_t(i + 1)));
    return packets;
}

// What ffmpeg decodes the stream to, frame after frame.
Bytes PeerDecode(const audiotest::TempDir& dir, const std::string& output) {
    audiotest::Run("ffmpeg -v error -y -f dnxhd -i " + dir / "stream.dnx" + " " + output + " " +
                   dir / "peer.raw");
    return audiotest::ReadFile(dir / "peer.raw");
}

struct Decoded {
    std::vector<Bytes> rows; // each frame's rows without padding
    int status = 0;
};

Decoded DecodeAll(CAvidDNxHDDecompressor& decoder, const std::vector<Bytes>& packets, int rowBytes,
                  int height) {
    Decoded decoded;
    for (const Bytes& packet : packets) {
        RObject<CVideoSample> input = Packet(packet);
        decoded.status = decoder.WriteSample(input.ObjectPointer());
        if (decoded.status < 0) return decoded;
        CVideoSample* out = nullptr;
        EXPECT_GE(decoder.ReadSample(out), 0);
        if (out == nullptr) continue;
        RObject<CVideoSample> hold(out);
        RObject<CLockedDataReference> locked(out->GetLockedDataReference());
        Bytes frame;
        for (int y = 0; y < height; ++y)
            frame.insert(frame.end(), locked->GetData() + int64_t(y) * locked->GetStride(),
                         locked->GetData() + int64_t(y) * locked->GetStride() + rowBytes);
        decoded.rows.push_back(frame);
        EXPECT_GT(out->GetDuration(), 0); // the frame duration, as the input had none
    }
    return decoded;
}

TEST(DnxhdDecompressor, DecodesWhatFfmpegDecodes) {
    struct Case {
        const char* name;
        int width, height, compression;
        const char* options;
        const char* format;
        const char* peerOutput;
        int rowBytes; // compared bytes of each row (whole v210 groups only)
        int peerRowBytes;
        int tolerance;
    };
    const Case cases[] = {
        {"HR HQ to UYVY", 256, 128, 1272, "-profile:v dnxhr_hq -pix_fmt yuv422p", "UYVY",
         "-f rawvideo -pix_fmt uyvy422", 512, 512, 0},
        {"HR HQ to YUYV", 256, 128, 1272, "-profile:v dnxhr_hq -pix_fmt yuv422p", "YUYV",
         "-f rawvideo -pix_fmt yuyv422", 512, 512, 0},
        {"HR HQX to v210", 272, 128, 1271, "-profile:v dnxhr_hqx -pix_fmt yuv422p10", "v210",
         "-c:v v210 -f rawvideo", 640, 768, 0},
        {"HR 444 to BGRA", 256, 128, 1270, "-profile:v dnxhr_444 -pix_fmt gbrp10", "BGRA",
         "-f rawvideo -pix_fmt bgra", 1024, 1024, 1},
        {"HD 1237 to UYVY", 1920, 1080, 1237, "-b:v 120M -pix_fmt yuv422p", "UYVY",
         "-f rawvideo -pix_fmt uyvy422", 3840, 3840, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        audiotest::TempDir dir;
        const int frames = 3;
        const std::vector<Bytes> packets =
            EncodeDnx(dir, std::to_string(k.width) + "x" + std::to_string(k.height), k.options, frames);
        ASSERT_EQ(packets.size(), size_t(frames));
        EXPECT_EQ(int(packets[0].size()),
                  CAvidDNxHDApi::GetCompressedBufferSize(k.compression, k.width, k.height));
        const Bytes peer = PeerDecode(dir, k.peerOutput);
        ASSERT_EQ(peer.size(), size_t(k.peerRowBytes) * size_t(k.height) * frames);

        CAvidDNxHDDecompressor decoder;
        ASSERT_EQ(decoder.SetInputProperties(DnxProperties(k.width, k.height, k.compression)), 0);
        ASSERT_EQ(decoder.SetOutputFormat(Code(k.format)), 0);
        ASSERT_EQ(decoder.Begin(), 0);
        const Decoded decoded = DecodeAll(decoder, packets, k.rowBytes, k.height);
        ASSERT_EQ(decoded.status, 0);
        ASSERT_EQ(decoded.rows.size(), size_t(frames));
        // Packing on the caller's thread alone gives the same bytes as on the default four.
        CAvidDNxHDDecompressor alone;
        ASSERT_EQ(alone.SetProperty(CodeBookProperty::FilterThreads, int32_t(1)), 0);
        ASSERT_EQ(alone.SetInputProperties(DnxProperties(k.width, k.height, k.compression)), 0);
        ASSERT_EQ(alone.SetOutputFormat(Code(k.format)), 0);
        ASSERT_EQ(alone.Begin(), 0);
        const Decoded single = DecodeAll(alone, packets, k.rowBytes, k.height);
        ASSERT_EQ(single.status, 0);
        EXPECT_TRUE(single.rows == decoded.rows);
        for (int f = 0; f < frames; ++f) {
            int worst = 0;
            const bool v210 = std::string(k.format) == "v210";
            for (int y = 0; y < k.height; ++y)
                for (int i = 0; i < k.rowBytes; i += v210 ? 4 : 1) {
                    const uint8_t* ours = &decoded.rows[size_t(f)][size_t(y * k.rowBytes + i)];
                    const uint8_t* theirs = &peer[size_t(f) * size_t(k.peerRowBytes) * size_t(k.height) +
                                                  size_t(y * k.peerRowBytes + i)];
                    if (!v210) {
                        worst = std::max(worst, std::abs(int(*ours) - int(*theirs)));
                        continue;
                    }
                    // ffmpeg keeps v210 values within 4..1019, clear of the reserved codes.
                    uint32_t a, b;
                    std::memcpy(&a, ours, 4);
                    std::memcpy(&b, theirs, 4);
                    for (int shift : {0, 10, 20}) {
                        const int mine = std::clamp(int(a >> shift & 1023), 4, 1019);
                        worst = std::max(worst, std::abs(mine - int(b >> shift & 1023)));
                    }
                }
            EXPECT_LE(worst, k.tolerance) << "frame " << f;
        }
    }
}

TEST(DnxhdDecompressor, DamagedAndTruncatedFramesFailAndTheNextDecodes) {
    audiotest::TempDir dir;
    std::vector<Bytes> packets = EncodeDnx(dir, "256x128", "-profile:v dnxhr_sq -pix_fmt yuv422p", 2);
    ASSERT_EQ(packets.size(), 2u);
    CAvidDNxHDDecompressor decoder;
    ASSERT_EQ(decoder.SetInputProperties(DnxProperties(256, 128, 1273)), 0);
    ASSERT_EQ(decoder.Begin(), 0);
    Bytes truncated(packets[0].begin(), packets[0].begin() + 100);
    Bytes damaged = packets[0];
    std::memset(damaged.data(), 0xEE, 8); // no frame header
    for (const Bytes* bad : {&truncated, &damaged}) {
        const Decoded decoded = DecodeAll(decoder, {*bad}, 512, 128);
        EXPECT_LT(decoded.status, 0);
        EXPECT_TRUE(decoded.rows.empty());
    }
    // A frame of another size than the stream's is refused, not written past the picture.
    const std::vector<Bytes> larger = EncodeDnx(dir, "512x256", "-profile:v dnxhr_sq -pix_fmt yuv422p", 1);
    ASSERT_EQ(larger.size(), 1u);
    EXPECT_LT(DecodeAll(decoder, larger, 512, 128).status, 0);
    const Decoded good = DecodeAll(decoder, {packets[1]}, 512, 128);
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(good.rows.size(), 1u);
}

TEST(DnxhdDecompressor, FormatsPropertiesAndBinding) {
    const struct {
        int compression;
        std::vector<unsigned> formats;
    } cases[] = {
        {1256, {Code("BGRA"), 32, Code("24BG"), 24, Code("A46L"), Code("L64A")}},
        {1270, {Code("BGRA"), 32, Code("24BG"), 24}},
        {1235, {Code("v210"), Code("UYVY"), Code("YUYV")}},
        {1239, {}},
        {0, {}},
    };
    for (const auto& k : cases) {
        CAvidDNxHDDecompressor decoder;
        ASSERT_EQ(decoder.SetInputProperties(DnxProperties(1920, 1080, k.compression)), 0);
        RObject<CValueList<unsigned int>> formats(decoder.GetOutputFormats());
        std::vector<unsigned> got;
        for (int i = 0; i < formats->GetCount(); ++i) {
            unsigned value = 0;
            formats->GetValue(i, value);
            got.push_back(value);
        }
        EXPECT_EQ(got, k.formats) << k.compression;
    }

    // No compression id: no output format and no binding.
    CAvidDNxHDDecompressor bare;
    ASSERT_EQ(bare.SetInputProperties(DnxProperties(1920, 1080, 0)), 0);
    EXPECT_NE(bare.Begin(), 0);
    EXPECT_EQ(bare.CoreBegin(), RESULT_UNEXPECTED);

    CAvidDNxHDDecompressor decoder;
    ASSERT_EQ(decoder.SetInputProperties(DnxProperties(1440, 1080, 1243)), 0);
    ASSERT_EQ(decoder.Begin(), 0);

    // The library is set up by the first binding and taken down by the last.
    const int initialised = CAvidDNxHDApi::GetInitializeCount();
    const int finalised = CAvidDNxHDApi::GetFinalizeCount();
    const int live = CAvidDNxHDApi::GetConsumerCount();
    {
        RObject<CAvidDNxHDDecoderApi> first(
            new CAvidDNxHDDecoderApi(1237, 1, Code("UYVY"), 0, 2, 1440, 1080));
        RObject<CAvidDNxHDDecoderApi> second(
            new CAvidDNxHDDecoderApi(1237, 1, Code("v210"), Code("r202"), 1, 1920, 1080));
        EXPECT_EQ(CAvidDNxHDApi::GetConsumerCount(), live + 2);
        const CAvidDNxHDApi::DNxHDConfig a = first->GetConfig();
        EXPECT_EQ(a.raster, 4);
        EXPECT_EQ(a.componentType, 1);
        EXPECT_EQ(a.componentOrder, 2);
        EXPECT_EQ(a.colorVolume, 1);
        EXPECT_EQ(a.field, 1);
        const CAvidDNxHDApi::DNxHDConfig b = second->GetConfig();
        EXPECT_EQ(b.raster, 1);
        EXPECT_EQ(b.componentType, 1024);
        EXPECT_EQ(b.colorVolume, 4);
        EXPECT_EQ(b.field, 64);
        first = nullptr;
        EXPECT_EQ(CAvidDNxHDApi::GetFinalizeCount(), finalised);
    }
    decoder.End();
    EXPECT_EQ(CAvidDNxHDApi::GetConsumerCount(), live - 1);
    EXPECT_EQ(CAvidDNxHDApi::GetInitializeCount(), initialised);
    EXPECT_EQ(CAvidDNxHDApi::GetFinalizeCount(), finalised + 1);
    EXPECT_NE(ComponentCatalogue::Find(ComponentKind::VideoDecompressor, Code("ADNH")), nullptr);
}

TEST(DnxhdDecompressor, OutputPropertiesDropTheCompressionId) {
    CAvidDNxHDDecompressor decoder;
    ASSERT_EQ(decoder.SetInputProperties(DnxProperties(256, 128, 1272)), 0);
    ASSERT_EQ(decoder.Begin(), 0);
    CVideoProperties* made = nullptr;
    ASSERT_EQ(decoder.CreateOutputProperties(Code("UYVY"), made), 0);
    RObject<CVideoProperties> hold(made);
    CByteArray* stored = made->GetProperty(VideoProperty::AvidCompression);
    EXPECT_EQ(stored, nullptr);
    if (stored != nullptr) stored->Release();
    EXPECT_EQ(made->GetWidth(), 256);
}

TEST(DnxhdDecompressor, EncoderBindingWritesFramesFfmpegReads) {
    struct Case {
        const char* name;
        int width, height, compression;
        const char* format;
        const char* peerFormat; // ffmpeg's name of the same layout
        int bytesPerPixel;
        double psnr;
    };
    const Case cases[] = {
        {"HR HQ from UYVY", 256, 128, 1272, "UYVY", "uyvy422", 2, 38},
        {"HD 1237 from YUYV", 1920, 1080, 1237, "YUYV", "yuyv422", 2, 38},
        {"HR 444 from BGRA", 256, 128, 1270, "BGRA", "bgra", 4, 38},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        audiotest::TempDir dir;
        const std::string size = std::to_string(k.width) + "x" + std::to_string(k.height);
        audiotest::Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size +
                       " -frames:v 1 -f rawvideo -pix_fmt " + k.peerFormat + " " + dir / "source.raw");
        const Bytes source = audiotest::ReadFile(dir / "source.raw");
        ASSERT_EQ(source.size(), size_t(k.width * k.height * k.bytesPerPixel));
        RObject<CAvidDNxHDEncoderApi> encoder(
            new CAvidDNxHDEncoderApi(k.compression, 2, Code(k.format), 0, 1, k.width, k.height));
        Bytes frame(size_t(encoder->GetBufferSize()));
        ASSERT_GT(frame.size(), 0u);
        int written = 0;
        ASSERT_EQ(encoder->EncodeFrame(source.data(), frame.data(), k.width * k.bytesPerPixel,
                                       int(frame.size()), written),
                  0);
        ASSERT_EQ(written, int(frame.size()));
        EXPECT_EQ(frame[40] << 24 | frame[41] << 16 | frame[42] << 8 | frame[43], k.compression);
        audiotest::WriteFile(dir / "frame.dnx", frame);
        audiotest::Run("ffmpeg -v error -y -f dnxhd -i " + dir / "frame.dnx" + " -f rawvideo -pix_fmt " +
                       k.peerFormat + " " + dir / "decoded.raw");
        const Bytes decoded = audiotest::ReadFile(dir / "decoded.raw");
        ASSERT_EQ(decoded.size(), source.size());
        double sum = 0;
        for (size_t i = 0; i < source.size(); ++i)
            sum += double(int(source[i]) - int(decoded[i])) * double(int(source[i]) - int(decoded[i]));
        const double psnr = sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(source.size()) / sum);
        EXPECT_GT(psnr, k.psnr);
        // Too little room is refused.
        EXPECT_LT(encoder->EncodeFrame(source.data(), frame.data(), k.width * k.bytesPerPixel, 1000, written),
                  0);
    }
    // An RGB layout for a 4:2:2 id has no encoder.
    RObject<CAvidDNxHDEncoderApi> mismatched(new CAvidDNxHDEncoderApi(1272, 1, Code("BGRA"), 0, 1, 256, 128));
    Bytes room(65536), picture(256 * 128 * 4);
    int written = 0;
    EXPECT_EQ(mismatched->EncodeFrame(picture.data(), room.data(), 1024, int(room.size()), written),
              RESULT_NOT_SUPPORTED);
}

} // namespace
