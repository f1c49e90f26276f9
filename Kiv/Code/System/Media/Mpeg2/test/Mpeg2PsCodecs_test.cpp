// The program stream reader on files that ffmpeg writes: H.264 found
// without a program stream map, and DVD files with AC-3 and LPCM beside
// MPEG-2 video. Every sample equals the packet ffprobe reports.
#include "CString.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Mpeg2/Mpeg2PacketizedDataReference.h"
#include "Media/Mpeg2/Mpeg2AudioStreams.h"
#include "Media/Mpeg2/Mpeg2ProgramContainerReader.h"
#include "MediaTestFiles.h"
#include "Mpeg2TsProbe.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using Mpeg2TsProbe::Bytes;
using Mpeg2TsProbe::Crc32;
using Mpeg2TsProbe::Loaded;
using Mpeg2TsProbe::ProbedPacket;
using Mpeg2TsProbe::ReferenceOf;

namespace {} // namespace

TEST(Mpeg2PsCodecs, EveryTrackMatchesTheProbe) {
    MediaTest::TempFolder folder("mpeg2pscodecs");
    struct Case {
        const char* name;
        const char* options;
        uint32_t videoFormat;
        std::vector<uint32_t> audioFormats;
    };
    const Case cases[] = {
        {"h264-mp2.mpg",
         "-map 0:v -map 1:a -c:v libx264 -preset ultrafast -bf 2 -g 12 -c:a mp2 -f vob",
         FourCharCode("avc1"),
         {FourCharCode("mpga")}},
        {"mpeg2-ac3-lpcm.vob",
         "-map 0:v -map 1:a -map 1:a -c:v mpeg2video -bf 2 -g 12 -c:a:0 ac3 -c:a:1 pcm_dvd -f vob",
         FourCharCode("mp2v"),
         {FourCharCode("ac-3"), FourCharCode("twos")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path(c.name);
        MediaTest::RunCommand(
            std::string("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi "
                        "-i sine=frequency=440:sample_rate=48000 -t 2 -ac 2 ") +
            c.options + " '" + path + "'");
        RObject<CString> name(new CString(path.c_str()));
        RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
        RObject<CMpeg2ProgramContainerReader> reader(new CMpeg2ProgramContainerReader());
        ASSERT_EQ(RESULT_OK, reader->SetContext(context));
        ASSERT_EQ(RESULT_OK, reader->BeginIndex());
        ASSERT_EQ(1, reader->GetVideoMediaCount());
        ASSERT_EQ(static_cast<int>(c.audioFormats.size()), reader->GetAudioMediaCount());
        RObject<CVideoProperties> video(reader->GetVideoProperties(0));
        EXPECT_EQ(c.videoFormat, video->GetFormat());
        EXPECT_EQ(320, video->GetWidth());
        EXPECT_EQ(240, video->GetHeight());

        const Mpeg2TsProbe::AllSamples all = Mpeg2TsProbe::ReadAll(reader);
        const std::vector<ProbedPacket> vprobe = Mpeg2TsProbe::Packets(path, "v:0");
        const auto pictures = Mpeg2TsProbe::Real(all.video);
        ASSERT_EQ(vprobe.size(), pictures.size());
        for (size_t i = 0; i < pictures.size(); ++i) {
            EXPECT_EQ(vprobe[i].size, ReferenceOf(pictures[i])->GetLength()) << i;
            EXPECT_EQ(vprobe[i].key, pictures[i]->GetPictureType() == 0) << i;
            CMemoryDataReference* data = nullptr;
            ASSERT_EQ(RESULT_OK, reader->ReadVideoData(0, ReferenceOf(pictures[i]), data)) << i;
            RObject<CMemoryDataReference> held(data);
            EXPECT_EQ(Crc32(vprobe[i].data), Crc32(Loaded(data))) << i;
        }
        for (size_t a = 0; a < c.audioFormats.size(); ++a) {
            RObject<CAudioProperties> audio(reader->GetAudioProperties(static_cast<int>(a)));
            EXPECT_EQ(c.audioFormats[a], audio->GetFormat()) << a;
            EXPECT_EQ(48000, audio->GetSampleRate()) << a;
            EXPECT_EQ(2, audio->GetChannels()) << a;
            const std::string stream = "a:" + std::to_string(a);
            const std::vector<ProbedPacket> aprobe = Mpeg2TsProbe::Packets(path, stream.c_str());
            const auto frames = Mpeg2TsProbe::Real(all.audio[a]);
            ASSERT_FALSE(frames.empty()) << a;
            // Frames that start before the common start may be dropped: match from the end.
            ASSERT_LE(frames.size(), aprobe.size()) << a;
            EXPECT_GE(frames.size() + 2, aprobe.size()) << a;
            const size_t skip = aprobe.size() - frames.size();
            for (size_t i = 0; i < frames.size(); ++i) {
                CMemoryDataReference* data = nullptr;
                ASSERT_EQ(RESULT_OK, reader->ReadAudioData(static_cast<int>(a), ReferenceOf(frames[i]), data))
                    << i;
                RObject<CMemoryDataReference> held(data);
                const Bytes bytes = Loaded(data);
                const Bytes& expected = aprobe[i + skip].data;
                // DVD LPCM: ffmpeg's packet keeps the substream header's three coding bytes.
                const size_t header = c.audioFormats[a] == FourCharCode("twos") ? 3 : 0;
                ASSERT_EQ(expected.size() - header, bytes.size()) << a << " " << i;
                EXPECT_EQ(Crc32(Bytes(expected.begin() + static_cast<long>(header), expected.end())),
                          Crc32(bytes))
                    << a << " " << i;
            }
        }
        EXPECT_EQ(RESULT_OK, reader->EndIndex());
    }
}

// DVD LPCM of every width and of channel counts whose sample groups and
// packets split differently: the PCM that the reader hands out, in the
// order it is read and read back in reverse, is what ffmpeg decodes.
TEST(Mpeg2PsCodecs, DvdLpcmDecodesToFfmpegsPcm) {
    MediaTest::TempFolder folder("mpeg2pslpcm");
    const struct {
        int channels;
        int bits;
    } cases[] = {{2, 16}, {6, 16}, {1, 24}, {2, 24}, {6, 24}, {8, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.bits) + " bits");
        const std::string path = folder.Path("lpcm.vob"), pcm = folder.Path("lpcm.raw");
        MediaTest::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=25 -f lavfi "
                              "-i sine=frequency=440:sample_rate=48000 -t 2 -ac " +
                              std::to_string(c.channels) +
                              " -map 0:v -map 1:a -c:v mpeg2video -c:a pcm_dvd -sample_fmt " +
                              (c.bits == 16 ? "s16" : "s32") + " -f vob '" + path + "'");
        MediaTest::RunCommand("ffmpeg -v error -y -i '" + path + "' -map 0:a -f " +
                              (c.bits == 16 ? "s16be" : "s24be") + " '" + pcm + "'");
        const Bytes decoded = MediaTest::ReadFile(pcm);
        const int frameBytes = c.channels * (c.bits == 16 ? 2 : 3);
        ASSERT_GT(decoded.size(), 48000u * frameBytes);

        RObject<CString> name(new CString(path.c_str()));
        RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
        RObject<CMpeg2ProgramContainerReader> reader(new CMpeg2ProgramContainerReader());
        ASSERT_EQ(RESULT_OK, reader->SetContext(context));
        ASSERT_EQ(RESULT_OK, reader->BeginIndex());
        ASSERT_EQ(1, reader->GetAudioMediaCount());
        RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
        EXPECT_EQ(c.bits == 16 ? FourCharCode("twos") : FourCharCode("in24"), audio->GetFormat());
        EXPECT_EQ(c.channels, audio->GetChannels());
        EXPECT_EQ(c.bits, audio->GetBitsPerSample());
        EXPECT_EQ(frameBytes, audio->GetBytesPerFrame());

        const auto frames = Mpeg2TsProbe::Real(Mpeg2TsProbe::ReadAll(reader).audio[0]);
        ASSERT_GT(frames.size(), 20u);
        std::vector<Bytes> pieces(frames.size());
        Bytes all;
        long long count = 0;
        for (size_t k = 0; k < frames.size(); ++k) {
            const size_t i = frames.size() - 1 - k;
            CMemoryDataReference* data = nullptr;
            ASSERT_EQ(RESULT_OK, reader->ReadAudioData(0, ReferenceOf(frames[i]), data)) << i;
            RObject<CMemoryDataReference> held(data);
            pieces[i] = Loaded(data);
            ASSERT_EQ(static_cast<size_t>(frames[i]->GetDuration() * frameBytes), pieces[i].size()) << i;
        }
        for (size_t i = 0; i < frames.size(); ++i) {
            all.insert(all.end(), pieces[i].begin(), pieces[i].end());
            count += frames[i]->GetDuration();
        }
        EXPECT_EQ(static_cast<long long>(all.size()), count * frameBytes);
        // ffmpeg leaves out no more than the last unfinished group.
        ASSERT_LE(all.size(), decoded.size());
        EXPECT_LE(decoded.size() - all.size(), static_cast<size_t>(4 * frameBytes));
        EXPECT_EQ(Crc32(Bytes(decoded.begin(), decoded.begin() + static_cast<long>(all.size()))), Crc32(all));
        EXPECT_EQ(RESULT_OK, reader->EndIndex());
    }
}

// The 20-bit layout, which no encoder at hand writes: four high words,
// then the four low nibbles two to a byte, the first in the high half.
TEST(Mpeg2PsCodecs, DvdLpcmTwentyBitGroupsConvert) {
    const unsigned char source[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0xA5, 0x3C};
    ASSERT_EQ(10, CMpeg2DvdPcmSample::GetUnitLength(2, 20));
    ASSERT_EQ(12, CMpeg2DvdPcmSample::GetConvertedLength(10, 20));
    unsigned char out[12] = {};
    CMpeg2DvdPcmSample::Convert(source, 10, 2, 20, out);
    const unsigned char expected[] = {0x12, 0x34, 0xA0, 0x56, 0x78, 0x50, 0x9A, 0xBC, 0x30, 0xDE, 0xF0, 0xC0};
    EXPECT_EQ(Bytes(expected, expected + 12), Bytes(out, out + 12));
    // Units are whole frames of whole groups.
    const struct {
        int channels, bits, unit;
    } units[] = {{2, 16, 4}, {1, 20, 5}, {1, 24, 6}, {2, 24, 12}, {3, 24, 36}, {6, 24, 36}, {8, 20, 20}};
    for (const auto& u : units)
        EXPECT_EQ(u.unit, CMpeg2DvdPcmSample::GetUnitLength(u.channels, u.bits))
            << u.channels << " " << u.bits;
}
