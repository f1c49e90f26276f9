#include "AudioTestSupport.h"
#include "CByteArray.h"
#include "ComponentCatalogue.h"
#include "Media/CBufferDataReference.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CLockedDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/AudioDecompressors/CMainConceptMpegDecompressor.h"
#include "Media/Filter/VideoDecompressors/CMainConceptDecompressors.h"
#include "Media/Mpeg4/CMpeg4AvcDataReference.h"
#include "Media/Mpeg2/CMpegContainerReader.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "Media/Mpeg4/CMpeg4VideoProperties.h"
#include "Media/Mpeg4/CMpeg4VisualObjectSequence.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "RObject.h"
#include "Result.h"
#include "VideoTestSupport.h"
#include "codecs/mcStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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

// avcExtension: the configuration as the H.264 properties extension rather than plain bytes.
RObject<CVideoProperties> Properties(const char* format, int width, int height, const Bytes& configuration,
                                     bool avcExtension = false) {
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

// parsed: Annex B bytes held as a parsed access unit.
RObject<CVideoSample> CodedSample(const videotest::Packet& packet, bool parsed = false) {
    RObject<CVideoSample> sample(new CVideoSample(0, int(packet.duration), int(packet.pts - packet.dts)));
    sample->SetTime(packet.dts);
    RObject<CByteArray> array(new CByteArray(int(packet.bytes.size())));
    std::memcpy(array->GetData(), packet.bytes.data(), packet.bytes.size());
    if (parsed) {
        RObject<CMpeg4AvcDataReference> reference;
        EXPECT_EQ(CMpeg4AvcDataReference::Create(array.ObjectPointer(), *&reference), 0);
        sample->SetDataReference(reference.ObjectPointer());
    } else {
        RObject<CBufferDataReference> reference(new CBufferDataReference(array.ObjectPointer()));
        sample->SetDataReference(reference.ObjectPointer());
    }
    return sample;
}

struct Picture {
    int64_t time = 0;
    Bytes bytes;
};

std::vector<Picture> ReadAll(CVideoDecompressor& decoder, size_t pictureBytes) {
    std::vector<Picture> pictures;
    for (;;) {
        CVideoSample* out = nullptr;
        if (decoder.ReadSample(out) < 0 || out == nullptr) break;
        RObject<CVideoSample> hold(out);
        RObject<CLockedDataReference> locked(out->GetLockedDataReference());
        Picture picture;
        picture.time = out->GetTime();
        if (locked->GetData() != nullptr && size_t(locked->GetLength()) >= pictureBytes)
            picture.bytes.assign(locked->GetData(), locked->GetData() + pictureBytes);
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

// ffmpeg's I420 pictures as YV12 (the chroma planes swapped).
Bytes AsYv12(const uint8_t* i420, int width, int height) {
    const size_t luma = size_t(width) * height, chroma = luma / 4;
    Bytes out(i420, i420 + luma);
    out.insert(out.end(), i420 + luma + chroma, i420 + luma + 2 * chroma);
    out.insert(out.end(), i420 + luma, i420 + luma + chroma);
    return out;
}

// The decoder-specific information inside an 'esds' payload: the bytes after tag 5.
Bytes DecoderSpecificInfo(const Bytes& esds) {
    for (size_t i = 0; i + 6 < esds.size(); ++i) {
        if (esds[i] != 5) continue;
        size_t at = i + 1, length = 0;
        for (int k = 0; k < 4 && at < esds.size(); ++k) {
            const uint8_t b = esds[at++];
            length = length << 7 | (b & 0x7F);
            if (!(b & 0x80)) break;
        }
        if (at + 3 <= esds.size() && length <= esds.size() - at && esds[at] == 0 && esds[at + 1] == 0 &&
            esds[at + 2] == 1)
            return Bytes(esds.begin() + long(at), esds.begin() + long(at + length));
    }
    return {};
}

TEST(MainConceptDecompressors, H264DecodesWhatFfmpegDecodesAndStartsAgainAfterFlush) {
    const int width = 320, height = 240;
    audiotest::TempDir dir;
    const std::string file = dir / "stream.mp4";
    audiotest::Run(
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 12 -c:v libx264 -bf 2 "
        "-g 12 -pix_fmt yuv420p " +
        file);
    const std::vector<videotest::Packet> packets = videotest::ReadPackets(dir, file);
    ASSERT_EQ(packets.size(), 12u);
    const Bytes avcC = videotest::BoxPayload(file, "avcC");
    ASSERT_GT(avcC.size(), 8u);
    audiotest::Run("ffmpeg -v error -y -i " + file + " -f rawvideo -pix_fmt yuv420p " + dir / "peer.raw");
    const Bytes peer = audiotest::ReadFile(dir / "peer.raw");
    const size_t frameBytes = size_t(width) * height * 3 / 2;
    ASSERT_EQ(peer.size(), frameBytes * 12);
    std::vector<int64_t> times;
    for (const videotest::Packet& p : packets)
        times.push_back(p.pts);
    std::sort(times.begin(), times.end());

    // Length-prefixed 'avc1' samples, the same as an Annex B 'h264' stream, and
    // as parsed access units (led by a delimiter) beside the H.264 properties extension.
    struct Framing {
        const char* format;
        bool parsed;
    };
    for (const Framing& framing : {Framing{"avc1", false}, Framing{"h264", false}, Framing{"h264", true}}) {
        SCOPED_TRACE(std::string(framing.format) + (framing.parsed ? " parsed" : ""));
        const char* format = framing.format;
        const bool annexB = std::string(format) == "h264";
        auto sampleOf = [&](const videotest::Packet& packet) {
            videotest::Packet copy = packet;
            if (annexB) copy.bytes = videotest::ToAnnexB(packet.bytes);
            if (framing.parsed) copy.bytes.insert(copy.bytes.begin(), {0, 0, 0, 1, 0x09, 0xF0});
            return CodedSample(copy, framing.parsed);
        };
        CMainConceptH264Decompressor decoder;
        ASSERT_EQ(decoder.SetInputProperties(Properties(format, width, height, avcC, framing.parsed)), 0);
        RObject<CValueList<unsigned int>> formats(decoder.GetOutputFormats());
        unsigned first = 0;
        formats->GetValue(0, first);
        EXPECT_EQ(first, Code("YV12"));
        ASSERT_EQ(decoder.Begin(), 0);
        // Half the stream, then a flush: the next start needs the parameter sets again.
        for (size_t i = 0; i < 6; ++i)
            ASSERT_EQ(decoder.WriteSample(sampleOf(packets[i])), 0);
        decoder.Flush();
        for (const videotest::Packet& packet : packets)
            ASSERT_EQ(decoder.WriteSample(sampleOf(packet)), 0);
        decoder.WriteSample(nullptr);
        const std::vector<Picture> pictures = ReadAll(decoder, frameBytes);
        ASSERT_EQ(pictures.size(), 12u);
        for (size_t i = 0; i < pictures.size(); ++i) {
            EXPECT_EQ(pictures[i].time, times[i]) << "picture " << i;
            EXPECT_EQ(pictures[i].bytes, AsYv12(peer.data() + frameBytes * i, width, height))
                << "picture " << i;
        }
    }
}

TEST(MainConceptDecompressors, H264LayoutsAndConfiguration) {
    struct Case {
        int profile;
        const char* first;
    };
    for (const Case& k : {Case{100, "YV12"}, Case{122, "v210"}, Case{110, "v210"}, Case{66, "YV12"}}) {
        CMainConceptH264Decompressor decoder;
        ASSERT_EQ(decoder.SetInputProperties(
                      Properties("avc1", 320, 240, Bytes{1, uint8_t(k.profile), 0, 30, 0xFF, 0xE0, 0})),
                  0);
        RObject<CValueList<unsigned int>> formats(decoder.GetOutputFormats());
        ASSERT_EQ(formats->GetCount(), 4);
        unsigned value = 0;
        formats->GetValue(0, value);
        EXPECT_EQ(value, Code(k.first)) << k.profile;
        // No parameter sets: no picture size.
        CVideoProperties* made = nullptr;
        EXPECT_EQ(decoder.CreateOutputProperties(Code("YV12"), made), -19805);
        ReleaseReference(made);
    }
    CMainConceptH264Decompressor bare;
    CVideoProperties* made = nullptr;
    EXPECT_EQ(bare.CreateOutputProperties(Code("YV12"), made), RESULT_FILTER_NO_INPUT_PROPERTIES);
    ReleaseReference(made);

    struct Rows {
        const char* format;
        int width;
        int rowBytes;
    };
    RObject<CMainConceptH264DecoderApi> binding(CMainConceptH264DecoderApi::Create());
    ASSERT_NE(binding, nullptr);
    for (const Rows& r : {Rows{"v210", 1920, 5120}, Rows{"v210", 1280, 3456}, Rows{"UYVY", 1280, 2560},
                          Rows{"YV12", 1280, 1280}}) {
        binding->Initialize(Code(r.format), r.width, 720);
        EXPECT_EQ(binding->GetDescriptor().rowBytes[0], r.rowBytes) << r.format << " " << r.width;
        EXPECT_EQ(binding->GetDescriptor().fourcc, Code(r.format));
    }
    EXPECT_NE(ComponentCatalogue::Find(ComponentKind::VideoDecompressor, Code("MC64")), nullptr);
    EXPECT_NE(ComponentCatalogue::Find(ComponentKind::VideoDecompressor, Code("MCM4")), nullptr);
}

TEST(MainConceptDecompressors, Mpeg4Part2DecodesWhatFfmpegDecodes) {
    const int width = 320, height = 240;
    audiotest::TempDir dir;
    const std::string file = dir / "stream.mp4";
    audiotest::Run(
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 8 -c:v mpeg4 -q:v 4 " + file);
    const std::vector<videotest::Packet> packets = videotest::ReadPackets(dir, file);
    ASSERT_EQ(packets.size(), 8u);
    const Bytes configuration = DecoderSpecificInfo(videotest::BoxPayload(file, "esds"));
    ASSERT_FALSE(configuration.empty());
    int w = 0, h = 0;
    EXPECT_TRUE(ReadMpeg4VisualSize(configuration, w, h));
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    audiotest::Run("ffmpeg -v error -y -i " + file + " -f rawvideo -pix_fmt yuv420p " + dir / "peer.raw");
    const Bytes peer = audiotest::ReadFile(dir / "peer.raw");
    const size_t frameBytes = size_t(width) * height * 3 / 2;
    ASSERT_EQ(peer.size(), frameBytes * 8);

    CMainConceptMpeg4Part2Decompressor decoder;
    ASSERT_EQ(decoder.SetInputProperties(Properties("mp4v", width, height, configuration)), 0);
    ASSERT_EQ(decoder.Begin(), 0);
    for (const videotest::Packet& packet : packets)
        ASSERT_EQ(decoder.WriteSample(CodedSample(packet)), 0);
    decoder.WriteSample(nullptr);
    const std::vector<Picture> pictures = ReadAll(decoder, frameBytes);
    ASSERT_EQ(pictures.size(), 8u);
    for (size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_EQ(pictures[i].time, packets[i].pts) << "picture " << i;
        EXPECT_EQ(pictures[i].bytes, AsYv12(peer.data() + frameBytes * i, width, height)) << "picture " << i;
    }

    // The same stream described as the reader mapping describes it: the
    // parsed sequence, as its extension, gives the size and the configuration.
    RObject<CByteArray> bytes(new CByteArray(configuration.data(), int(configuration.size())));
    RObject<CMpeg4VisualObjectSequence> sequence(new CMpeg4VisualObjectSequence());
    ASSERT_EQ(sequence->Read(bytes), 0);
    RObject<CVideoProperties> mapped(new CVideoProperties());
    ASSERT_EQ(CMpegContainerReader::SetProperties(mapped, sequence, Code("mp4v"), 25, 1), 0);
    ASSERT_NE(RObject<CMpeg4VideoProperties>(mapped->GetExtension<CMpeg4VideoProperties>()), nullptr);
    CMainConceptMpeg4Part2Decompressor parsed;
    ASSERT_EQ(parsed.SetInputProperties(mapped), 0);
    ASSERT_EQ(parsed.Begin(), 0);
    EXPECT_EQ(parsed.GetOutputProperties()->GetWidth(), width);
    EXPECT_EQ(parsed.GetOutputProperties()->GetHeight(), height);
    for (const videotest::Packet& packet : packets)
        ASSERT_EQ(parsed.WriteSample(CodedSample(packet)), 0);
    parsed.WriteSample(nullptr);
    const std::vector<Picture> again = ReadAll(parsed, frameBytes);
    ASSERT_EQ(again.size(), pictures.size());
    for (size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(again[i].bytes, pictures[i].bytes) << "picture " << i;

    // Without a visual configuration there is no picture size.
    CMainConceptMpeg4Part2Decompressor bare;
    ASSERT_EQ(bare.SetInputProperties(Properties("mp4v", width, height, {})), 0);
    CVideoProperties* made = nullptr;
    EXPECT_EQ(bare.CreateOutputProperties(Code("YV12"), made), -19805);
    ReleaseReference(made);
}

TEST(MainConceptDecompressors, MpegAudioDecodesWhatFfmpegDecodes) {
    struct Case {
        const char* name;
        const char* codec;
        int rate;
        int channels;
        int samplesPerFrame;
    };
    const Case cases[] = {
        // Raw streams: no container or encoder header trims what ffmpeg decodes.
        {"layer II stereo", "-c:a mp2 -b:a 192k -f mp2", 48000, 2, 1152},
        {"layer III mono", "-c:a libmp3lame -b:a 64k -f mp3 -write_xing 0 -id3v2_version 0", 44100, 1, 1152},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        audiotest::TempDir dir;
        const std::string file = dir / "audio.raw";
        audiotest::Run(
            "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(k.rate) +
            " -ac " + std::to_string(k.channels) + " -t 0.5 " + k.codec + " " + file);
        const std::vector<videotest::Packet> packets = videotest::ReadPackets(dir, file, "a:0");
        ASSERT_GT(packets.size(), 10u);
        audiotest::Run("ffmpeg -v error -y -i " + file + " -f s16le " + dir / "peer.raw");
        const Bytes peer = audiotest::ReadFile(dir / "peer.raw");

        CMainConceptMpegDecompressor decoder;
        ASSERT_EQ(decoder.SetInputProperties(audiotest::Properties(Code("mpga"), k.channels, k.rate)), 0);
        ASSERT_EQ(decoder.Begin(), 0);
        const CAudioProperties* output = decoder.GetOutputProperties();
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output->GetFormat(), Code("sowt"));
        int32_t priming = 0;
        EXPECT_GE(output->GetProperty("net.orvelle.audio.priming", priming), 0);
        EXPECT_EQ(priming, 240);
        Bytes pcm;
        int64_t expectedTime = 0;
        for (size_t i = 0; i < packets.size(); ++i) {
            RObject<CAudioSample> sample = audiotest::Sample(packets[i].bytes, 1);
            sample->SetTime(int64_t(i) * k.samplesPerFrame);
            ASSERT_EQ(decoder.WriteSample(sample), 0);
            for (;;) {
                CAudioSample* out = nullptr;
                if (decoder.ReadSample(out) < 0 || out == nullptr) break;
                RObject<CAudioSample> hold(out);
                EXPECT_EQ(out->GetTime(), expectedTime);
                expectedTime += k.samplesPerFrame;
                const Bytes bytes = audiotest::Bytes(out);
                EXPECT_EQ(bytes.size(), size_t(k.samplesPerFrame * k.channels * 2));
                pcm.insert(pcm.end(), bytes.begin(), bytes.end());
            }
        }
        ASSERT_EQ(pcm.size(), peer.size());
        const std::vector<int16_t> ours = audiotest::Values<int16_t>(pcm),
                                   theirs = audiotest::Values<int16_t>(peer);
        int worst = 0;
        for (size_t i = 0; i < ours.size(); ++i)
            worst = std::max(worst, std::abs(int(ours[i]) - int(theirs[i])));
        EXPECT_LE(worst, 1);
        decoder.End();
    }
    EXPECT_NE(ComponentCatalogue::Find(ComponentKind::AudioDecompressor, Code("MPGA")), nullptr);
}

} // namespace
