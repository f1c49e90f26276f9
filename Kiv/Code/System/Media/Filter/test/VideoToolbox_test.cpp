#include "AudioTestSupport.h"
#include "VideoTestSupport.h"
#include "CByteArray.h"
#include "ComponentCatalogue.h"
#include "Media/CBufferDataReference.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CLockedDataReference.h"
#include "Media/CPixelBufferDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoCompressors/CVideoToolboxCompressor.h"
#include "Media/Filter/VideoDecompressors/CCVImageBufferDataReference.h"
#include "Media/Filter/VideoDecompressors/CVideoToolboxDecompressor.h"
#include "Media/Mpeg4/CMpeg4AvcDataReference.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "RObject.h"
#include "Result.h"
#include "codecs/vtSession.h"
#include "corevideo/pxPixelBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Code(const char* text) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint8_t(text[3]);
}

using videotest::BoxPayload;
using videotest::Packet;
using videotest::ReadPackets;

// avcExtension: the configuration as the H.264 properties extension rather than plain bytes.
RObject<CVideoProperties> Properties(const char* format, int width, int height,
                                     const Bytes& configuration = {}, bool avcExtension = false) {
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(Code(format));
    properties->SetWidth(width);
    properties->SetHeight(height);
    properties->SetFrameRate(Rational<int>(25, 1));
    properties->SetFieldOrder(1);
    if (!configuration.empty()) {
        RObject<CByteArray> bytes(new CByteArray(int(configuration.size())));
        std::memcpy(bytes->GetData(), configuration.data(), configuration.size());
        if (avcExtension) {
            RObject<CMpeg4AvcProperties> extension;
            EXPECT_EQ(CMpeg4AvcProperties::Create(bytes.ObjectPointer(), *&extension), 0);
            properties->AddExtension(extension.ObjectPointer());
        } else {
            RObject<CDecoderBufferProperties> extension(new CDecoderBufferProperties(bytes.ObjectPointer()));
            properties->AddExtension(extension.ObjectPointer());
        }
    }
    return properties;
}

RObject<CVideoSample> PlainSample(const Packet& packet) {
    RObject<CVideoSample> sample(new CVideoSample(0, int(packet.duration), int(packet.pts - packet.dts)));
    sample->SetTime(packet.dts);
    RObject<CByteArray> array(new CByteArray(int(packet.bytes.size())));
    std::memcpy(array->GetData(), packet.bytes.data(), packet.bytes.size());
    RObject<CBufferDataReference> reference(new CBufferDataReference(array.ObjectPointer()));
    sample->SetDataReference(reference.ObjectPointer());
    return sample;
}

// Annex B bytes, as an elementary stream reader hands them out.
class AnnexBReference : public CBufferDataReference {
public:
    using CBufferDataReference::CBufferDataReference;
    bool IsType(uint32_t type) override { return type == Code("h264") || CBufferDataReference::IsType(type); }
};

// parsed: the unit held as an access unit that begins with a delimiter, as
// the stream readers and the H.264 encoder hand it out.
RObject<CVideoSample> CodedSample(const Packet& packet, bool annexB = false, bool parsed = false) {
    if (parsed) {
        Bytes stream = {0, 0, 0, 1, 0x09, 0xF0};
        const Bytes units = videotest::ToAnnexB(packet.bytes);
        stream.insert(stream.end(), units.begin(), units.end());
        RObject<CVideoSample> sample(new CVideoSample(0, int(packet.duration), int(packet.pts - packet.dts)));
        sample->SetTime(packet.dts);
        RObject<CByteArray> array(new CByteArray(int(stream.size())));
        std::memcpy(array->GetData(), stream.data(), stream.size());
        RObject<CMpeg4AvcDataReference> reference;
        EXPECT_EQ(CMpeg4AvcDataReference::Create(array.ObjectPointer(), *&reference), 0);
        sample->SetDataReference(reference.ObjectPointer());
        return sample;
    }
    if (annexB) {
        Packet converted = packet;
        converted.bytes = videotest::ToAnnexB(packet.bytes);
        RObject<CVideoSample> sample(new CVideoSample(0, int(packet.duration), int(packet.pts - packet.dts)));
        sample->SetTime(packet.dts);
        RObject<CByteArray> array(new CByteArray(int(converted.bytes.size())));
        std::memcpy(array->GetData(), converted.bytes.data(), converted.bytes.size());
        RObject<AnnexBReference> reference(new AnnexBReference(array.ObjectPointer()));
        sample->SetDataReference(reference.ObjectPointer());
        return sample;
    }
    return PlainSample(packet);
}

struct Picture {
    int64_t time = 0;
    int duration = 0;
    int structure = 0;
    bool hasData = false;
    Bytes rows; // rowBytes of each row
};

// Every picture waiting in the filter, rows without their padding.
template <typename Filter> std::vector<Picture> ReadPictures(Filter& filter, int rowBytes, int height) {
    std::vector<Picture> pictures;
    for (;;) {
        CVideoSample* out = nullptr;
        if (filter.ReadSample(out) < 0 || out == nullptr) break;
        RObject<CVideoSample> hold(out);
        Picture picture;
        picture.time = out->GetTime();
        picture.duration = out->GetDuration();
        picture.structure = out->GetPictureStructure();
        picture.hasData = out->HasDataReference();
        if (!picture.hasData) {
            pictures.push_back(std::move(picture));
            continue;
        }
        RObject<CLockedDataReference> locked(out->GetLockedDataReference());
        if (locked->GetData() != nullptr && rowBytes > 0)
            for (int y = 0; y < height && int64_t(y) * locked->GetStride() + rowBytes <= locked->GetLength();
                 ++y)
                picture.rows.insert(picture.rows.end(), locked->GetData() + int64_t(y) * locked->GetStride(),
                                    locked->GetData() + int64_t(y) * locked->GetStride() + rowBytes);
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

int WorstDifference(const uint8_t* a, const uint8_t* b, size_t count) {
    int worst = 0;
    for (size_t i = 0; i < count; ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

TEST(VideoToolboxDecompressor, DecodesInPresentationOrderWhatFfmpegDecodes) {
    struct Case {
        const char* name;
        const char* codec; // ffmpeg's options
        const char* container;
        const char* format;
        const char* output;
        const char* peerOutput; // ffmpeg's rawvideo options for the same layout
        int rowBytes;
        int tolerance;
        bool annexB = false; // samples as an Annex B byte stream
        bool parsed = false; // samples as parsed access units, the H.264 properties extension
    };
    const int width = 320, height = 240;
    const Case cases[] = {
        {"H.264 with B-frames to UYVY", "-c:v libx264 -bf 2 -g 12 -pix_fmt yuv420p", "mp4", "avc1", "UYVY",
         "-pix_fmt uyvy422", 640, 2},
        {"H.264 with B-frames to BGRA", "-c:v libx264 -bf 3 -g 12 -pix_fmt yuv420p", "mp4", "avc1", "BGRA",
         "-pix_fmt bgra", 1280, 3},
        {"H.264 Annex B samples", "-c:v libx264 -bf 2 -g 12 -pix_fmt yuv420p", "mp4", "avc1", "UYVY",
         "-pix_fmt uyvy422", 640, 2, true},
        {"H.264 access units", "-c:v libx264 -bf 2 -g 12 -pix_fmt yuv420p", "mp4", "avc1", "UYVY",
         "-pix_fmt uyvy422", 640, 2, false, true},
        {"ProRes HQ to UYVY", "-c:v prores_ks -profile:v 3", "mov", "apch", "UYVY", "-pix_fmt uyvy422", 640,
         1},
        // Whole groups of six pixels only: the filler of a last partial group is free.
        {"ProRes HQ to v210", "-c:v prores_ks -profile:v 3", "mov", "apch", "v210", "-c:v v210", 848, 0},
        {"ProRes 4444 XQ as 4444", "-c:v prores_ks -profile:v 4 -pix_fmt yuv444p10le", "mov", "ap4x", "UYVY",
         "-pix_fmt uyvy422", 640, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        audiotest::TempDir dir;
        const std::string file = dir / (std::string("stream.") + k.container);
        audiotest::Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 12 " +
                       std::string(k.codec) + " " + file);
        const std::vector<Packet> packets = ReadPackets(dir, file);
        ASSERT_EQ(packets.size(), 12u);
        audiotest::Run("ffmpeg -v error -y -i " + file + " -f rawvideo " + k.peerOutput + " " +
                       dir / "peer.raw");
        const Bytes peer = audiotest::ReadFile(dir / "peer.raw");
        const size_t peerFrame = peer.size() / 12;
        ASSERT_EQ(peerFrame * 12, peer.size());
        const int peerRowBytes = int(peerFrame / height);

        const Bytes avcC = std::string(k.format) == "avc1" ? BoxPayload(file, "avcC") : Bytes();
        CVideoToolboxDecompressor decoder;
        ASSERT_EQ(decoder.SetInputProperties(Properties(k.format, width, height, avcC, k.parsed)), 0);
        ASSERT_EQ(decoder.SetOutputFormat(Code(k.output)), 0);
        ASSERT_EQ(decoder.Begin(), 0);
        std::vector<int64_t> times;
        bool reordered = false;
        for (const Packet& packet : packets) {
            reordered = reordered || (!times.empty() && packet.pts < times.back());
            times.push_back(packet.pts);
            ASSERT_EQ(decoder.WriteSample(CodedSample(packet, k.annexB, k.parsed)), 0);
        }
        if (std::string(k.format) == "avc1") {
            EXPECT_TRUE(reordered) << "the stream has no B-frames";
        }
        decoder.WriteSample(nullptr); // the end: everything comes out
        const std::vector<Picture> pictures = ReadPictures(decoder, k.rowBytes, height);
        std::sort(times.begin(), times.end());
        ASSERT_EQ(pictures.size(), times.size());
        for (size_t i = 0; i < pictures.size(); ++i) {
            EXPECT_EQ(pictures[i].time, times[i]) << "picture " << i;
            ASSERT_EQ(pictures[i].rows.size(), size_t(k.rowBytes) * height);
            int worst = 0;
            for (int y = 0; y < height; ++y)
                worst =
                    std::max(worst, WorstDifference(pictures[i].rows.data() + size_t(y) * k.rowBytes,
                                                    peer.data() + i * peerFrame + size_t(y) * peerRowBytes,
                                                    size_t(k.rowBytes)));
            EXPECT_LE(worst, k.tolerance) << "picture " << i;
        }
        decoder.End();
    }
}

TEST(VideoToolboxDecompressor, DamagedFramesComeOutWithoutPicturesAndTheNextDecodes) {
    audiotest::TempDir dir;
    const std::string file = dir / "stream.mov";
    audiotest::Run(
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 4 -c:v prores_ks " + file);
    std::vector<Packet> packets = ReadPackets(dir, file);
    ASSERT_EQ(packets.size(), 4u);
    audiotest::Run("ffmpeg -v error -y -i " + file + " -f rawvideo -pix_fmt uyvy422 " + dir / "peer.raw");
    const Bytes peer = audiotest::ReadFile(dir / "peer.raw");
    ASSERT_EQ(peer.size(), size_t(320 * 240 * 2 * 4));
    packets[1].bytes.resize(100);                                      // truncated
    std::fill(packets[2].bytes.begin(), packets[2].bytes.end(), 0x5A); // no frame header
    CVideoToolboxDecompressor decoder;
    ASSERT_EQ(decoder.SetInputProperties(Properties("apcn", 320, 240)), 0);
    ASSERT_EQ(decoder.SetOutputFormat(Code("UYVY")), 0);
    ASSERT_EQ(decoder.Begin(), 0);
    for (const Packet& packet : packets)
        ASSERT_EQ(decoder.WriteSample(CodedSample(packet)), 0);
    decoder.WriteSample(nullptr);
    const std::vector<Picture> pictures = ReadPictures(decoder, 640, 240);
    ASSERT_EQ(pictures.size(), 4u);
    EXPECT_FALSE(pictures[1].hasData);
    EXPECT_FALSE(pictures[2].hasData);
    for (int i : {0, 3}) {
        ASSERT_TRUE(pictures[size_t(i)].hasData);
        ASSERT_EQ(pictures[size_t(i)].rows.size(), size_t(640 * 240));
        EXPECT_LE(WorstDifference(pictures[size_t(i)].rows.data(),
                                  peer.data() + size_t(640 * 240) * size_t(i), size_t(640 * 240)),
                  1)
            << "picture " << i;
    }
}

// Decoded pictures stand in for the session's: a small 'UYVY' buffer whose first byte tells them apart.
pxBufferRef Image(uint8_t mark, int height = 4) {
    pxBufferRef buffer = nullptr;
    pxBufferCreate(8, height, pxFormat2vuy, &buffer);
    pxBufferLockBaseAddress(buffer, 0);
    uint8_t* rows = static_cast<uint8_t*>(pxBufferGetBaseAddress(buffer));
    for (int y = 0; y < height; ++y)
        std::memset(rows + y * pxBufferGetBytesPerRow(buffer), mark + y, 16);
    pxBufferUnlockBaseAddress(buffer, 0);
    return buffer;
}

RObject<CVideoSample> Timed(int64_t time, int duration = 1, int structure = 0, int frameNumber = 0) {
    RObject<CVideoSample> sample(new CVideoSample(0, duration, 0));
    sample->SetTime(time);
    sample->SetPictureStructure(structure);
    sample->SetFrameNumber(frameNumber);
    return sample;
}

TEST(VideoToolboxDecompressor, ReordersByPresentationTimeAndJoinsFields) {
    struct Case {
        const char* name;
        std::vector<int64_t> received; // presentation times in decode order
        std::vector<int64_t> beforeDrain;
        std::vector<int64_t> afterDrain;
    };
    std::vector<int64_t> falling;
    for (int i = 0; i < 20; ++i)
        falling.push_back(100 - i);
    const Case cases[] = {
        {"I P B B", {0, 3, 1, 2}, {0, 1}, {2, 3}},
        {"I P B B P B B", {0, 3, 1, 2, 6, 4, 5}, {0, 1, 2, 3, 4}, {5, 6}},
        // Falling times: from the 17th on the earliest leaves each time, 16 stay.
        {"twenty falling",
         falling,
         {84, 83, 82, 81},
         {85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CVideoToolboxDecompressor decoder;
        ASSERT_EQ(decoder.SetInputProperties(Properties("apcn", 8, 4)), 0);
        ASSERT_EQ(decoder.SetOutputFormat(Code("UYVY")), 0);
        for (int64_t t : k.received) {
            pxBufferRef image = Image(uint8_t(t));
            EXPECT_EQ(decoder.BufferReceived(Timed(t), image), 0);
            pxBufferRelease(image);
        }
        std::vector<int64_t> out;
        for (const Picture& p : ReadPictures(decoder, 0, 0))
            out.push_back(p.time);
        EXPECT_EQ(out, k.beforeDrain);
        decoder.Drain();
        out.clear();
        for (const Picture& p : ReadPictures(decoder, 16, 4)) {
            out.push_back(p.time);
            EXPECT_EQ(p.rows[0], uint8_t(p.time)) << "picture " << p.time << " keeps its own image";
        }
        EXPECT_EQ(out, k.afterDrain);
    }

    // Two fields of one frame make one frame; a field whose partner never comes gives way.
    struct Fields {
        int fieldOrder;
        int firstLine; // where the second field's rows go
    };
    for (const Fields& f : {Fields{2, 1}, Fields{3, 0}}) {
        CVideoToolboxDecompressor decoder;
        RObject<CVideoProperties> properties = Properties("apcn", 8, 4);
        properties->SetFieldOrder(f.fieldOrder);
        ASSERT_EQ(decoder.SetInputProperties(properties), 0);
        ASSERT_EQ(decoder.SetOutputFormat(Code("UYVY")), 0);
        pxBufferRef orphan = Image(200), first = Image(10), second = Image(50);
        EXPECT_EQ(decoder.BufferReceived(Timed(0, 1, 1, 7), orphan), 0);
        EXPECT_EQ(decoder.BufferReceived(Timed(2, 1, 1, 8), first), 0);
        EXPECT_EQ(decoder.BufferReceived(Timed(2, 2, 2, 8), second), 0);
        pxBufferRelease(orphan);
        pxBufferRelease(first);
        pxBufferRelease(second);
        decoder.Drain();
        const std::vector<Picture> pictures = ReadPictures(decoder, 16, 4);
        ASSERT_EQ(pictures.size(), 1u) << "field order " << f.fieldOrder;
        EXPECT_EQ(pictures[0].structure, 0);
        EXPECT_EQ(pictures[0].duration, 3);
        // Rows 0 and 2 of the second field land on every other row of the first.
        EXPECT_EQ(pictures[0].rows[16 * f.firstLine], 50);
        EXPECT_EQ(pictures[0].rows[16 * (f.firstLine + 2)], 52);
        EXPECT_EQ(pictures[0].rows[16 * (1 - f.firstLine)], 10 + (1 - f.firstLine));
    }
}

TEST(VideoToolboxDecompressor, FormatsProfilesAndSetUp) {
    // An avcC record of profile p (a bare one: no parameter sets).
    auto avcC = [](int profile) { return Bytes{1, uint8_t(profile), 0, 30, 0xFF, 0xE0, 0}; };
    struct Evaluation {
        const char* format;
        Bytes configuration;
        int subsampling;
        int score;
    };
    const Evaluation evaluations[] = {
        {"avc1", avcC(100), 0, 128}, {"avc1", avcC(122), 0, 0}, {"avc1", avcC(244), 0, 0},
        {"avc1", {}, 0, 0},          {"jpeg", {}, 0x41, 0},     {"jpeg", {}, 0x42, 128},
        {"apcn", {}, 0, 128},        {"dvc ", {}, 0, 128},      {"UYVY", {}, 0, 0},
    };
    for (const Evaluation& k : evaluations) {
        CVideoToolboxDecompressor decoder;
        RObject<CVideoProperties> properties = Properties(k.format, 320, 240, k.configuration);
        if (k.subsampling) properties->SetSubsampling(k.subsampling);
        EXPECT_EQ(decoder.Evaluate(properties), k.score) << k.format << " " << k.subsampling;
    }

    struct Outputs {
        const char* format;
        std::vector<const char*> outputs;
    };
    const Outputs outputs[] = {
        {"ap4h", {"y416", "v210", "BGRA", "UYVY"}},
        {"mp2v", {"BGRA", "UYVY"}},
        {"dvcp", {"UYVY", "BGRA", "RGBA"}},
        {"mp4v", {"BGRA", "RGBA", "UYVY"}},
    };
    for (const Outputs& k : outputs) {
        CVideoToolboxDecompressor decoder;
        ASSERT_EQ(decoder.SetInputProperties(Properties(k.format, 320, 240)), 0);
        RObject<CValueList<unsigned int>> list(decoder.GetOutputFormats());
        std::vector<unsigned> got, expected;
        for (int i = 0; i < list->GetCount(); ++i) {
            unsigned value = 0;
            list->GetValue(i, value);
            got.push_back(value);
        }
        for (const char* f : k.outputs)
            expected.push_back(Code(f));
        EXPECT_EQ(got, expected) << k.format;
    }
    CVideoToolboxDecompressor none;
    RObject<CValueList<unsigned int>> all(none.GetOutputFormats());
    EXPECT_EQ(all->GetCount(), 6);

    // A record without parameter sets gives no picture size.
    CVideoToolboxDecompressor bare;
    ASSERT_EQ(bare.SetInputProperties(Properties("avc1", 320, 240, avcC(100))), 0);
    CVideoProperties* made = nullptr;
    EXPECT_EQ(bare.CreateOutputProperties(Code("UYVY"), made), -19805);
    ReleaseReference(made);
    EXPECT_NE(bare.Begin(), 0);

    // Coded frames without a session are refused.
    CVideoToolboxDecompressor idle;
    ASSERT_EQ(idle.SetInputProperties(Properties("apcn", 320, 240)), 0);
    Packet packet;
    packet.bytes.assign(100, 0);
    EXPECT_EQ(idle.CoreWriteSample(CodedSample(packet)), RESULT_ERROR);

    EXPECT_NE(ComponentCatalogue::Find(ComponentKind::VideoDecompressor, Code("VTBX")), nullptr);
    EXPECT_NE(ComponentCatalogue::Find(ComponentKind::VideoCompressor, Code("vtbx")), nullptr);
}

// Decodes one ProRes frame with libavcodec into 10-bit planes.
bool DecodeProRes(const Bytes& frame, int width, int height, std::vector<uint16_t> planes[3]) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PRORES);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = width;
    context->height = height;
    bool good = avcodec_open2(context, codec, nullptr) == 0;
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    good = good && av_new_packet(packet, int(frame.size())) == 0;
    if (good) {
        std::memcpy(packet->data, frame.data(), frame.size());
        good = avcodec_send_packet(context, packet) == 0 && avcodec_receive_frame(context, picture) == 0;
    }
    if (good) {
        const int shiftX = picture->format == AV_PIX_FMT_YUV422P10LE ? 1 : 0;
        for (int p = 0; p < 3; ++p) {
            const int w = p == 0 ? width : width >> shiftX;
            planes[p].clear();
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < w; ++x)
                    planes[p].push_back(
                        reinterpret_cast<const uint16_t*>(picture->data[p] + y * picture->linesize[p])[x]);
        }
    }
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return good;
}

RObject<CVideoSample> PixelSample(const Bytes& bytes, int stride, int64_t time) {
    RObject<CVideoSample> sample(new CVideoSample(0, 1, 0));
    sample->SetTime(time);
    RObject<CByteArray> array(new CByteArray(int(bytes.size())));
    std::memcpy(array->GetData(), bytes.data(), bytes.size());
    RObject<CPixelBufferDataReference> reference(
        new CPixelBufferDataReference(array.ObjectPointer(), stride));
    sample->SetDataReference(reference.ObjectPointer());
    return sample;
}

TEST(VideoToolboxCompressor, ProResFramesDecodeCloseToTheSource) {
    const int width = 256, height = 128;
    audiotest::TempDir dir;
    audiotest::Run(
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=256x128:rate=25 -frames:v 3 -f rawvideo -pix_fmt "
        "uyvy422 " +
        dir / "source.uyvy");
    const Bytes source = audiotest::ReadFile(dir / "source.uyvy");
    const size_t frameBytes = size_t(width) * height * 2;
    ASSERT_EQ(source.size(), frameBytes * 3);
    struct Case {
        const char* output;
        double psnr;
    };
    for (const Case& k : {Case{"apco", 30}, Case{"apcn", 40}, Case{"apch", 44}, Case{"ap4h", 44}}) {
        SCOPED_TRACE(k.output);
        CVideoToolboxCompressor encoder;
        ASSERT_EQ(encoder.SetInputProperties(Properties("UYVY", width, height)), 0);
        ASSERT_EQ(encoder.SetOutputFormat(Code(k.output)), 0);
        ASSERT_EQ(encoder.Begin(), 0);
        for (int f = 0; f < 3; ++f) {
            const Bytes frame(source.begin() + long(frameBytes) * f,
                              source.begin() + long(frameBytes) * (f + 1));
            ASSERT_EQ(encoder.WriteSample(PixelSample(frame, width * 2, f * 100)), 0);
        }
        encoder.WriteSample(nullptr);
        std::vector<Bytes> coded;
        std::vector<int64_t> times;
        for (;;) {
            CVideoSample* out = nullptr;
            if (encoder.ReadSample(out) < 0 || out == nullptr) break;
            RObject<CVideoSample> hold(out);
            RObject<CLockedDataReference> locked(out->GetLockedDataReference());
            coded.emplace_back(locked->GetData(), locked->GetData() + locked->GetLength());
            times.push_back(out->GetTime());
        }
        ASSERT_EQ(coded.size(), 3u);
        EXPECT_EQ(times, (std::vector<int64_t>{0, 100, 200}));
        for (int f = 0; f < 3; ++f) {
            std::vector<uint16_t> planes[3];
            ASSERT_TRUE(DecodeProRes(coded[size_t(f)], width, height, planes));
            const bool full = std::string(k.output) == "ap4h";
            double sum = 0;
            size_t count = 0;
            const uint8_t* uyvy = source.data() + frameBytes * size_t(f);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const uint8_t* pair = uyvy + (size_t(y) * width + size_t(x & ~1)) * 2;
                    const double luma =
                        double(planes[0][size_t(y) * width + size_t(x)]) / 4.0 - pair[1 + 2 * (x & 1)];
                    sum += luma * luma;
                    ++count;
                    // 4:4:4 chroma is resampled from the 4:2:2 source: only luma compares there.
                    if (x % 2 == 0 && !full) {
                        const size_t c = size_t(y) * (width / 2) + size_t(x / 2);
                        const double cb = double(planes[1][c]) / 4.0 - pair[0];
                        const double cr = double(planes[2][c]) / 4.0 - pair[2];
                        sum += cb * cb + cr * cr;
                        count += 2;
                    }
                }
            const double psnr = sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(count) / sum);
            EXPECT_GT(psnr, k.psnr) << "frame " << f;
        }
        encoder.End();
    }
}

// One frame of a raw source, as the compressor's input format lays it out;
// planar 10-bit 4:4:4 is packed into 'y416' (A Y Cb Cr words) or 'v410'.
Bytes InputRows(const char* input, const uint8_t* frame, int width, int height, int& stride) {
    const std::string format(input);
    const size_t area = size_t(width) * size_t(height);
    if (format == "UYVY" || format == "BGRA") {
        stride = width * (format == "UYVY" ? 2 : 4);
        return Bytes(frame, frame + size_t(stride) * size_t(height));
    }
    auto sample = [&](int plane, size_t i) {
        return unsigned(frame[2 * (area * size_t(plane) + i)] | frame[2 * (area * size_t(plane) + i) + 1]
                                                                    << 8);
    };
    Bytes rows;
    if (format == "v410") {
        stride = width * 4;
        rows.resize(area * 4);
        for (size_t i = 0; i < area; ++i) {
            const uint32_t word = sample(1, i) << 2 | sample(0, i) << 12 | sample(2, i) << 22;
            for (int b = 0; b < 4; ++b)
                rows[4 * i + size_t(b)] = uint8_t(word >> (8 * b));
        }
    } else {
        stride = width * 8;
        rows.resize(area * 8);
        for (size_t i = 0; i < area; ++i) {
            const unsigned words[4] = {0xFFFF, sample(0, i) << 6, sample(1, i) << 6, sample(2, i) << 6};
            for (int w = 0; w < 4; ++w) {
                rows[8 * i + size_t(2 * w)] = uint8_t(words[w]);
                rows[8 * i + size_t(2 * w) + 1] = uint8_t(words[w] >> 8);
            }
        }
    }
    return rows;
}

// 4444 keeps every plane at full resolution whatever the input: each input
// format codes the very frames ffmpeg's own encoder makes of the same source,
// and every plane decodes close to the source's 4:4:4 picture (a 4:2:2 source
// against its chroma as ffmpeg upsamples it).
TEST(VideoToolboxCompressor, FourFourFourFramesMatchTheEncoderOfFfmpeg) {
    const int width = 256, height = 128, frames = 3;
    const size_t area = size_t(width) * height;
    struct Case {
        const char* input;
        const char* source; // ffmpeg's pixel format of the raw source
        size_t frameBytes;
        double psnr; // about a decibel under the worst plane of ffmpeg's own frames
    };
    const Case cases[] = {
        {"y416", "yuv444p10le", area * 6, 53},
        {"v410", "yuv444p10le", area * 6, 53},
        {"BGRA", "bgra", area * 4, 49},
        {"UYVY", "uyvy422", area * 2, 53},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.input);
        audiotest::TempDir dir;
        const std::string raw = "-f rawvideo -pix_fmt " + std::string(k.source) + " -s 256x128 -r 25 ";
        audiotest::Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=256x128:rate=25 -frames:v 3 " + raw +
                       dir / "source.raw");
        audiotest::Run("ffmpeg -v error -y " + raw + "-i " + dir / "source.raw" +
                       " -c:v prores_ks -profile:v 4 -pix_fmt yuv444p10le " + dir / "peer.mov");
        audiotest::Run("ffmpeg -v error -y " + raw + "-i " + dir / "source.raw" +
                       " -f rawvideo -pix_fmt yuv444p10le " + dir / "full.yuv");
        const Bytes source = audiotest::ReadFile(dir / "source.raw");
        const Bytes full = audiotest::ReadFile(dir / "full.yuv");
        const std::vector<Packet> peer = ReadPackets(dir, dir / "peer.mov");
        ASSERT_EQ(source.size(), k.frameBytes * frames);
        ASSERT_EQ(full.size(), area * 6 * frames);
        ASSERT_EQ(peer.size(), size_t(frames));

        CVideoToolboxCompressor encoder;
        ASSERT_EQ(encoder.SetInputProperties(Properties(k.input, width, height)), 0);
        ASSERT_EQ(encoder.SetOutputFormat(Code("ap4h")), 0);
        ASSERT_EQ(encoder.Begin(), 0);
        for (int f = 0; f < frames; ++f) {
            int stride = 0;
            const Bytes rows =
                InputRows(k.input, source.data() + k.frameBytes * size_t(f), width, height, stride);
            ASSERT_EQ(encoder.WriteSample(PixelSample(rows, stride, f * 100)), 0);
        }
        encoder.WriteSample(nullptr);
        std::vector<Bytes> coded;
        for (;;) {
            CVideoSample* out = nullptr;
            if (encoder.ReadSample(out) < 0 || out == nullptr) break;
            RObject<CVideoSample> hold(out);
            RObject<CLockedDataReference> locked(out->GetLockedDataReference());
            coded.emplace_back(locked->GetData(), locked->GetData() + locked->GetLength());
        }
        encoder.End();
        ASSERT_EQ(coded.size(), size_t(frames));
        for (int f = 0; f < frames; ++f) {
            EXPECT_TRUE(coded[size_t(f)] == peer[size_t(f)].bytes)
                << "frame " << f << " differs from ffmpeg's";
            std::vector<uint16_t> planes[3];
            ASSERT_TRUE(DecodeProRes(coded[size_t(f)], width, height, planes));
            for (int p = 0; p < 3; ++p) {
                ASSERT_EQ(planes[p].size(), area) << "plane " << p << " is not at full resolution";
                const uint8_t* original = full.data() + 2 * area * (3 * size_t(f) + size_t(p));
                double sum = 0;
                for (size_t i = 0; i < area; ++i) {
                    const double d =
                        double(planes[p][i]) - double(original[2 * i] | original[2 * i + 1] << 8);
                    sum += d * d;
                }
                const double psnr = sum == 0 ? 99 : 10 * std::log10(1023.0 * 1023.0 * double(area) / sum);
                EXPECT_GT(psnr, k.psnr) << "frame " << f << " plane " << p;
            }
        }
    }
}

TEST(VideoToolboxCompressor, BuffersSizesTransfersAndCallBackErrors) {
    const int width = 64, height = 32;
    // A frame already in an image buffer is coded from it.
    CVideoToolboxCompressor encoder;
    int32_t accepts = 0;
    EXPECT_GE(encoder.GetProperty("net.orvelle.acceptNonKivBuffers", accepts), 0);
    EXPECT_EQ(accepts, 1);
    ASSERT_EQ(encoder.SetInputProperties(Properties("BGRA", width, height)), 0);
    ASSERT_EQ(encoder.SetOutputFormat(Code("apcn")), 0);
    ASSERT_EQ(encoder.Begin(), 0);
    pxBufferRef image = nullptr;
    ASSERT_EQ(pxBufferCreate(width, height, pxFormatBGRA, &image), 0);
    {
        RObject<CVideoSample> sample(new CVideoSample(0, 1, 0));
        RObject<CCVImageBufferDataReference> reference(new CCVImageBufferDataReference(image));
        sample->SetDataReference(reference.ObjectPointer());
        EXPECT_EQ(encoder.WriteSample(sample), 0);
    }
    pxBufferRelease(image);
    // A buffer of another size than the input's is refused.
    ASSERT_EQ(pxBufferCreate(width, height + 8, pxFormatBGRA, &image), 0);
    {
        RObject<CVideoSample> sample(new CVideoSample(0, 1, 0));
        RObject<CCVImageBufferDataReference> reference(new CCVImageBufferDataReference(image));
        sample->SetDataReference(reference.ObjectPointer());
        EXPECT_EQ(encoder.WriteSample(sample), CVideoToolboxCompressor::RESULT_BAD_FRAME_SIZE);
    }
    pxBufferRelease(image);
    // Bytes without a stride cannot be shown as an image buffer.
    {
        Packet packet;
        packet.bytes.assign(size_t(width) * height * 4, 0);
        EXPECT_LT(encoder.WriteSample(CodedSample(packet)), 0);
    }
    // A failed call-back is answered once by the next frame written (its
    // token is none of the pictures the encoder may still hold).
    encoder.BufferReceived(-1, -1, nullptr, 0);
    const Bytes bgra(size_t(width) * height * 4, 0x80);
    EXPECT_EQ(encoder.WriteSample(PixelSample(bgra, width * 4, 1)),
              CVideoToolboxCompressor::RESULT_CALLBACK_FAILED);
    EXPECT_EQ(encoder.WriteSample(PixelSample(bgra, width * 4, 2)), 0);
    encoder.WriteSample(nullptr);
    EXPECT_EQ(ReadPictures(encoder, 0, 0).size(), 3u);
    encoder.End();

    // On systems up to minor version 8, 'BGRA' goes through a transfer to ARGB first.
    struct Version {
        int minor;
        bool transfer;
    };
    for (const Version& v : {Version{8, true}, Version{9, false}}) {
        vtSetSystemMinorVersion(v.minor);
        CVideoToolboxCompressor old;
        ASSERT_EQ(old.SetInputProperties(Properties("BGRA", width, height)), 0);
        ASSERT_EQ(old.SetOutputFormat(Code("apch")), 0);
        ASSERT_EQ(old.Begin(), 0);
        EXPECT_EQ(old.UsesPixelTransfer(), v.transfer) << v.minor;
        Bytes picture(size_t(width) * height * 4);
        for (size_t i = 0; i < picture.size(); ++i)
            picture[i] = uint8_t(i % 4 == 3 ? 255 : (i * 7) % 251);
        EXPECT_EQ(old.WriteSample(PixelSample(picture, width * 4, 0)), 0);
        old.WriteSample(nullptr);
        const std::vector<Picture> out = ReadPictures(old, 0, 0);
        EXPECT_EQ(out.size(), 1u) << v.minor;
        old.End();
    }
    vtSetSystemMinorVersion(15);

    // Without input the binding is not made; with an input it cannot code no output.
    CVideoToolboxCompressor unsupported;
    ASSERT_EQ(unsupported.SetInputProperties(Properties("UYVY", width, height)), 0);
    RObject<CValueList<unsigned int>> formats(unsupported.GetOutputFormats());
    EXPECT_EQ(formats->GetCount(), 5);
    EXPECT_EQ(unsupported.CoreWriteSample(PixelSample(bgra, width * 4, 0)), RESULT_NULL_POINTER);
}

} // namespace
