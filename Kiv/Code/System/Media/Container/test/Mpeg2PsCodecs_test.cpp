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
