// The transport stream reader on files that ffmpeg writes with the codecs
// people meet in .ts and .m2ts files: every track found, and each track's
// samples (count, times, bytes) equal to the packets ffprobe reports.
#include "CByteArray.h"
#include "CString.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Mpeg2/Mpeg2PacketizedDataReference.h"
#include "Media/Mpeg2/Mpeg2TransportContainerReader.h"
#include "MediaTestFiles.h"
#include "Mpeg2TsProbe.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using Mpeg2TsProbe::Bytes;
using Mpeg2TsProbe::Crc32;
using Mpeg2TsProbe::Loaded;
using Mpeg2TsProbe::ProbedPacket;
using Mpeg2TsProbe::ReferenceOf;

namespace {

// count bytes of the bits of data from bit offset start, most significant first.
Bytes BitsAt(const Bytes& data, long long start, size_t count) {
    Bytes out(count, 0);
    for (size_t i = 0; i < count * 8; ++i) {
        const long long bit = start + static_cast<long long>(i);
        if ((data[static_cast<size_t>(bit >> 3)] >> (7 - (bit & 7)) & 1) != 0)
            out[i >> 3] |= static_cast<unsigned char>(0x80 >> (i & 7));
    }
    return out;
}

RObject<CMpeg2TransportContainerReader> OpenTs(const std::string& path) {
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    RObject<CMpeg2TransportContainerReader> reader(new CMpeg2TransportContainerReader());
    EXPECT_EQ(RESULT_OK, reader->SetContext(context));
    return reader;
}

struct Case {
    const char* name;
    const char* options; // ffmpeg's codec options
    uint32_t videoFormat;
    uint32_t audioFormat;
    int frames;         // audio sample frames per sample (0: by the packet's size)
    int headerBytes;    // what the audio data leaves out of the probed packet (-1 LOAS, -2 302M)
    uint32_t transport; // "mp4a.transport" or "lpcm.transport", 0: none
    int sampleRate = 48000;
};

} // namespace

TEST(Mpeg2TsCodecs, EveryTrackMatchesTheProbe) {
    MediaTest::TempFolder folder("mpeg2tscodecs");
    const Case cases[] = {
        {"h264-aac.ts", "-c:v libx264 -preset ultrafast -bf 2 -g 12 -c:a aac", FourCharCode("avc1"),
         FourCharCode("mp4a"), 1024, 7, FourCharCode("ADTS")},
        {"hevc-ac3.ts",
         "-c:v libx265 -preset ultrafast -x265-params log-level=error:bframes=2:keyint=12 -c:a ac3",
         FourCharCode("hvc1"), FourCharCode("ac-3"), 1536, 0, 0},
        {"h264-eac3.ts", "-c:v libx264 -preset ultrafast -c:a eac3", FourCharCode("avc1"),
         FourCharCode("ec-3"), 1536, 0, 0},
        // At 44.1 kHz the frame sizes alternate between two lengths.
        {"h264-ac3-44k.ts", "-c:v libx264 -preset ultrafast -c:a ac3 -ar 44100", FourCharCode("avc1"),
         FourCharCode("ac-3"), 1536, 0, 0, 44100},
        {"mpeg2-mp2.ts", "-c:v mpeg2video -bf 2 -g 12 -c:a mp2", FourCharCode("mp2v"), FourCharCode("mpga"),
         1152, 0, 0},
        {"h264-latm.ts", "-c:v libx264 -preset ultrafast -c:a aac -mpegts_flags latm", FourCharCode("avc1"),
         FourCharCode("mp4a"), 1024, -1, FourCharCode("LOAS")},
        // SMPTE 302M: the reader hands out the PCM that the packed subframes carry.
        {"h264-s302m.ts", "-c:v libx264 -preset ultrafast -c:a s302m -strict -2", FourCharCode("avc1"),
         FourCharCode("sowt"), 0, -2, FourCharCode("BSSD")},
        {"h264-lpcm.m2ts", "-c:v libx264 -preset ultrafast -c:a pcm_bluray -mpegts_m2ts_mode 1",
         FourCharCode("avc1"), FourCharCode("twos"), 0, 4, FourCharCode("HDMV")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path(c.name);
        MediaTest::RunCommand(
            std::string("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi "
                        "-i sine=frequency=440:sample_rate=48000 -t 2 -ac 2 ") +
            c.options + " -f mpegts '" + path + "'");
        const std::vector<ProbedPacket> vprobe = Mpeg2TsProbe::Packets(path, "v:0");
        const std::vector<ProbedPacket> aprobe = Mpeg2TsProbe::Packets(path, "a:0");
        ASSERT_GT(vprobe.size(), 40u);
        ASSERT_GT(aprobe.size(), 20u);

        RObject<CMpeg2TransportContainerReader> reader = OpenTs(path);
        ASSERT_EQ(RESULT_OK, reader->BeginIndex());
        ASSERT_EQ(1, reader->GetVideoMediaCount());
        ASSERT_EQ(1, reader->GetAudioMediaCount());
        RObject<CVideoProperties> video(reader->GetVideoProperties(0));
        RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
        EXPECT_EQ(c.videoFormat, video->GetFormat());
        EXPECT_EQ(320, video->GetWidth());
        EXPECT_EQ(240, video->GetHeight());
        ASSERT_GT(video->GetFrameDuration(), 0);
        EXPECT_EQ(25, video->GetTimeScale() / video->GetFrameDuration());
        EXPECT_EQ(c.audioFormat, audio->GetFormat());
        EXPECT_EQ(c.sampleRate, audio->GetSampleRate());
        EXPECT_EQ(2, audio->GetChannels());
        if (c.transport != 0) {
            uint32_t transport = 0;
            audio->GetFourProperty(
                c.audioFormat == FourCharCode("mp4a") ? "mp4a.transport" : "lpcm.transport", transport);
            EXPECT_EQ(c.transport, transport);
        }
        const double seconds = static_cast<double>(video->GetDuration()) / video->GetTimeScale();
        EXPECT_GT(seconds, 1.8);
        EXPECT_LT(seconds, 2.3);

        const Mpeg2TsProbe::AllSamples all = Mpeg2TsProbe::ReadAll(reader);
        const auto pictures = Mpeg2TsProbe::Real(all.video);
        const auto frames = Mpeg2TsProbe::Real(all.audio[0]);
        const long long reference = reader->GetReferencePresentationTimestamp();
        long long firstVideoPts = LLONG_MAX;
        for (const ProbedPacket& p : vprobe)
            firstVideoPts = std::min(firstVideoPts, p.pts);
        EXPECT_EQ(std::min(firstVideoPts, aprobe[0].pts), reference);

        // Video: one sample per probed packet, the same sizes, key frames
        // and display times, the same bytes.
        ASSERT_EQ(vprobe.size(), pictures.size());
        const int64_t scale = video->GetTimeScale();
        int64_t decode = 0;
        std::vector<long long> shown;
        for (size_t i = 0; i < pictures.size(); ++i) {
            // H.265 units are written back with four-byte start codes.
            if (c.videoFormat != FourCharCode("hvc1"))
                EXPECT_EQ(vprobe[i].size, ReferenceOf(pictures[i])->GetLength()) << i;
            EXPECT_EQ(vprobe[i].key, pictures[i]->GetPictureType() == 0) << i;
            shown.push_back((decode + pictures[i]->GetCompositionOffset()) * 90000 / scale);
            decode += pictures[i]->GetDuration();
        }
        for (size_t i = 0; i < pictures.size(); ++i)
            EXPECT_EQ(vprobe[i].pts - vprobe[0].pts, shown[i] - shown[0]) << i;
        for (size_t i = 0; i < pictures.size(); ++i) {
            CMemoryDataReference* data = nullptr;
            ASSERT_EQ(RESULT_OK, reader->ReadVideoData(0, ReferenceOf(pictures[i]), data)) << i;
            RObject<CMemoryDataReference> held(data);
            const Bytes bytes = Loaded(data);
            if (c.videoFormat == FourCharCode("hvc1"))
                EXPECT_EQ(Mpeg2TsProbe::NalUnits(vprobe[i].data), Mpeg2TsProbe::NalUnits(bytes)) << i;
            else
                EXPECT_EQ(Crc32(vprobe[i].data), Crc32(bytes)) << i;
        }

        // Audio: every frame (those before the common start dropped), the
        // same bytes and each timed by its sample frames.
        long long offset = (aprobe[0].pts - reference) * c.sampleRate / 90000;
        size_t dropped = 0;
        while (offset < 0 && c.frames > 0) {
            offset += c.frames;
            ++dropped;
        }
        ASSERT_EQ(aprobe.size() - dropped, frames.size());
        Bytes pcm;
        for (size_t i = 0; i < frames.size(); ++i) {
            const ProbedPacket& p = aprobe[i + dropped];
            if (c.frames > 0) EXPECT_EQ(c.frames, frames[i]->GetDuration()) << i;
            CMemoryDataReference* data = nullptr;
            ASSERT_EQ(RESULT_OK, reader->ReadAudioData(0, ReferenceOf(frames[i]), data)) << i;
            RObject<CMemoryDataReference> held(data);
            const Bytes bytes = Loaded(data);
            if (c.headerBytes == -2) {
                pcm.insert(pcm.end(), bytes.begin(), bytes.end());
            } else if (c.headerBytes >= 0) {
                ASSERT_EQ(static_cast<size_t>(p.size - c.headerBytes), bytes.size()) << i;
                EXPECT_EQ(Crc32(Bytes(p.data.begin() + c.headerBytes, p.data.end())), Crc32(bytes)) << i;
            } else {
                // LOAS: the raw payload lies inside the frame, bit-shifted by the
                // mux element, and runs to its end but for the byte's padding.
                ASSERT_GT(bytes.size(), 0u) << i;
                ASSERT_LT(bytes.size(), static_cast<size_t>(p.size)) << i;
                const long long bits = 8LL * static_cast<long long>(bytes.size());
                const long long at = 8LL * static_cast<long long>(p.data.size()) - bits;
                bool found = false;
                for (long long start = at; start > at - 8 && start >= 0 && !found; --start)
                    found = BitsAt(p.data, start, bytes.size()) == bytes;
                EXPECT_TRUE(found) << i;
            }
        }
        if (c.headerBytes == -2) {
            // Every sample's PCM in a row is what ffmpeg decodes.
            ASSERT_EQ(0u, dropped);
            const std::string decoded = folder.Path(std::string(c.name) + ".pcm");
            MediaTest::RunCommand("ffmpeg -v error -y -i '" + path + "' -map 0:a -f s16le '" + decoded + "'");
            const Bytes expected = MediaTest::ReadFile(decoded);
            EXPECT_EQ(expected.size(), pcm.size());
            EXPECT_EQ(Crc32(expected), Crc32(pcm));
        }
        // The last frame's time is the probe's, relative to the first kept one.
        long long end = 0;
        for (size_t i = 0; i + 1 < frames.size(); ++i)
            end += frames[i]->GetDuration();
        EXPECT_NEAR(static_cast<double>(aprobe.back().pts - aprobe[dropped].pts),
                    end * 90000.0 / c.sampleRate, 2.0);
        EXPECT_EQ(RESULT_OK, reader->EndIndex());
    }
}

// Blu-ray LPCM of both widths, odd channel counts (stored with a padding
// channel) among them: the PCM the reader hands out is what ffmpeg decodes,
// and each sample's frame count fits its bytes.
TEST(Mpeg2TsCodecs, BluRayLpcmDecodesToFfmpegsPcm) {
    MediaTest::TempFolder folder("mpeg2tslpcm");
    const struct {
        const char* layout;
        int channels;
        int bits;
    } cases[] = {{"mono", 1, 16}, {"stereo", 2, 24}, {"3.0", 3, 16}, {"5.1", 6, 24}, {"7.1", 8, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + ", " + std::to_string(c.bits) + " bits");
        const std::string path = folder.Path("lpcm.m2ts"), pcm = folder.Path("lpcm.raw");
        MediaTest::RunCommand(
            std::string("ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=25 -f lavfi "
                        "-i sine=frequency=440:sample_rate=48000 -t 2 -af aformat=channel_layouts=") +
            c.layout + " -c:v libx264 -preset ultrafast -c:a pcm_bluray -sample_fmt " +
            (c.bits == 16 ? "s16" : "s32") + " -mpegts_m2ts_mode 1 -f mpegts '" + path + "'");
        MediaTest::RunCommand("ffmpeg -v error -y -i '" + path + "' -map 0:a -f " +
                              (c.bits == 16 ? "s16be" : "s24be") + " '" + pcm + "'");
        const Bytes decoded = MediaTest::ReadFile(pcm);
        const int frameBytes = c.channels * (c.bits == 16 ? 2 : 3);

        RObject<CMpeg2TransportContainerReader> reader = OpenTs(path);
        ASSERT_EQ(RESULT_OK, reader->BeginIndex());
        ASSERT_EQ(1, reader->GetAudioMediaCount());
        RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
        EXPECT_EQ(c.bits == 16 ? FourCharCode("twos") : FourCharCode("in24"), audio->GetFormat());
        EXPECT_EQ(c.channels, audio->GetChannels());
        EXPECT_EQ(frameBytes, audio->GetBytesPerFrame());

        const auto frames = Mpeg2TsProbe::Real(Mpeg2TsProbe::ReadAll(reader).audio[0]);
        ASSERT_GT(frames.size(), 20u);
        Bytes all;
        for (size_t i = 0; i < frames.size(); ++i) {
            CMemoryDataReference* data = nullptr;
            ASSERT_EQ(RESULT_OK, reader->ReadAudioData(0, ReferenceOf(frames[i]), data)) << i;
            RObject<CMemoryDataReference> held(data);
            const Bytes bytes = Loaded(data);
            ASSERT_EQ(static_cast<size_t>(frames[i]->GetDuration() * frameBytes), bytes.size()) << i;
            all.insert(all.end(), bytes.begin(), bytes.end());
        }
        // Samples before the common start may be dropped: match from the end.
        ASSERT_LE(all.size(), decoded.size());
        EXPECT_GT(all.size(), decoded.size() * 9 / 10);
        EXPECT_EQ(Crc32(Bytes(decoded.end() - static_cast<long>(all.size()), decoded.end())), Crc32(all));
        EXPECT_EQ(RESULT_OK, reader->EndIndex());
    }
}
