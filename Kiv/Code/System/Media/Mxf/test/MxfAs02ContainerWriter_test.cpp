// The AS-02 writer: a track file per track in "media.dir" and the OP1b
// version file, read by ffprobe, mediainfo and our readers, and what it refuses.
#include "CByteArray.h"
#include "CString.h"
#include "Media/CAudioProperties.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CVideoProperties.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Mxf/CMxfAs02ContainerWriter.h"
#include "Media/Mxf/CMxfOp1aContainerReader.h"
#include "Media/Mxf/CMxfOp1bReader.h"
#include "Media/Mxf/CMxfSoundElement.h"
#include "Media/PropertyKeys.h"
#include "MxfReadTestSupport.h"
#include "MxfWriterTestSupport.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Orvelle::Kiv;
using namespace MxfWriterTest;
using MediaTest::RunCommand;
using MediaTest::TempFolder;

namespace {

RObject<CMxfAs02ContainerWriter> As02Writer(const TempFolder& folder, const char* name) {
    RObject<CMxfAs02ContainerWriter> writer(new CMxfAs02ContainerWriter());
    RObject<CContainerDirectoryContext> context(new CContainerDirectoryContext(folder.Path("").c_str()));
    EXPECT_EQ(writer->SetContext(context), 0);
    RObject<CString> base(new CString(name));
    writer->SetName(base);
    return writer;
}

bool As02Exists(const std::string& path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0;
}

RObject<CStream> As02Open(const std::string& path) {
    CStream* opened = nullptr;
    EXPECT_GE(CFileDescriptorStream::Open(path.c_str(), CFileStream::OpenRead, opened), 0) << path;
    return RObject<CStream>(opened);
}

} // namespace

TEST(MxfAs02ContainerWriter, TrackFilesAndTheVersionFileAreReadByEveryPeer) {
    TempFolder folder("mxfas02");
    const std::vector<Mpeg2Picture> pictures = Encode(folder, kD10, 5);
    ASSERT_EQ(pictures.size(), 5u);
    RObject<CMxfAs02ContainerWriter> writer = As02Writer(folder, "clip");
    ASSERT_EQ(writer->AddVideoMedia(Video("mx5p", 720, 608, 25, 1, 2)), 0);
    EXPECT_EQ(writer->AddVideoMedia(Video("mx5p", 720, 608, 25, 1, 2)), RESULT_ARRAY_FULL);
    ASSERT_EQ(writer->AddAudioMedia(Audio("twos", 2)), 0);
    ASSERT_EQ(writer->AddAudioMedia(Audio("twos", 2)), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    EXPECT_EQ(writer->AddAudioMedia(Audio("twos", 2)), RESULT_BAD_ORDER_ERROR); // tracks are fixed now
    // The version file waits for the end.
    EXPECT_FALSE(As02Exists(folder.Path("clip.mxf")));
    std::vector<unsigned char> big, little;
    for (const Mpeg2Picture& p : pictures) {
        ASSERT_EQ(writer->WriteVideoSample(0, Picture(p.bytes, 0)), 0);
        const std::vector<unsigned char> pcm = Tone(1920, 2, static_cast<int>(big.size()));
        big.insert(big.end(), pcm.begin(), pcm.end());
        for (size_t k = 0; k < pcm.size(); k += 2) {
            little.push_back(pcm[k + 1]);
            little.push_back(pcm[k]);
        }
        ASSERT_EQ(writer->WriteAudioSample(0, Pcm(pcm, 1920)), 0);
        ASSERT_EQ(writer->WriteAudioSample(1, Pcm(pcm, 1920)), 0);
    }
    // A sample without data is neither written nor counted.
    ASSERT_EQ(writer->WriteVideoSample(0, RObject<CVideoSample>(new CVideoSample(0, 1, 0))), 0);
    EXPECT_EQ(writer->WriteVideoSample(0, nullptr), 0);
    EXPECT_EQ(writer->WriteVideoSample(1, nullptr), RESULT_ERROR);
    EXPECT_EQ(writer->WriteAudioSample(2, nullptr), RESULT_ARGUMENT_OUT_OF_RANGE);
    ASSERT_EQ(writer->EndIndex(), 0);
    EXPECT_EQ(writer->WriteAudioSample(0, Pcm(Tone(4, 2, 0), 4)), RESULT_BAD_ORDER_ERROR); // closed

    const std::string version = folder.Path("clip.mxf"), video = folder.Path("media.dir/clip_1.mxf"),
                      first = folder.Path("media.dir/clip_2.mxf"),
                      second = folder.Path("media.dir/clip_3.mxf");
    ASSERT_TRUE(As02Exists(version) && As02Exists(video) && As02Exists(first) && As02Exists(second));
    const std::string stream = Probe("stream=codec_name,width,height -select_streams v", video);
    EXPECT_EQ(stream.rfind("mpeg2video,720,608", 0), 0u) << stream;
    EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + video + "' -f null -"), "");
    const std::string packets = RunCommand("ffprobe -v error -select_streams v -count_packets -show_entries "
                                           "stream=nb_read_packets -of csv=p=0 '" +
                                           video + "'");
    EXPECT_EQ(std::stoi(packets), 5) << packets;
    // Big-endian input is stored as AES3's little-endian PCM in a clip.
    EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + second + "' -map 0:a -f md5 -"),
              "MD5=" + Md5Of(little) + "\n");
    const std::string info = RunCommand("mediainfo --Output=JSON '" + version + "'");
    EXPECT_NE(info.find("OP-1b"), std::string::npos) << info;
    const std::string track = RunCommand("mediainfo --Output=JSON '" + first + "'");
    EXPECT_NE(track.find("OP-1a"), std::string::npos) << track;
    EXPECT_NE(track.find("Clip"), std::string::npos) << track;

    // Our readers: the version file locates every track file; each track
    // file knows its duration.
    RObject<CMxfOp1bExternalReader> reader(new CMxfOp1bExternalReader());
    ASSERT_EQ(reader->ReadHeaderMetadata(As02Open(version)), 0);
    RObject<CMxfOp1bExternalPackage> picture(reader->GetPictureTrack());
    ASSERT_NE(picture, nullptr);
    RObject<CString> where(picture->GetLocation());
    ASSERT_NE(where, nullptr);
    EXPECT_STREQ(where->GetChars(), "media.dir/clip_1.mxf");
    EXPECT_EQ(reader->GetSoundTrackCount(), 2);
    RObject<CMxfOp1aPictureReader> pictureFile(new CMxfOp1aPictureReader());
    ASSERT_EQ(pictureFile->ReadHeaderMetadata(As02Open(video)), 0);
    EXPECT_EQ(pictureFile->GetDuration(), 5);
    EXPECT_EQ(pictureFile->GetEditRate().numerator, 25);
    RObject<CMxfOp1aSoundReader> soundFile(new CMxfOp1aSoundReader());
    ASSERT_EQ(soundFile->ReadHeaderMetadata(As02Open(first)), 0);
    EXPECT_EQ(soundFile->GetDuration(), 5 * 1920);

    // A sound track file opened on its own plays its clip: every frame, in runs of at most a second.
    for (const std::string& path : {first, second}) {
        SCOPED_TRACE(path);
        RObject<CMxfOp1aContainerReader> container(new CMxfOp1aContainerReader());
        RObject<CString> named(new CString(path.c_str()));
        RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(named));
        ASSERT_EQ(container->SetContext(context), 0);
        ASSERT_EQ(container->BeginIndex(), 0);
        EXPECT_EQ(container->GetVideoMediaCount(), 0);
        ASSERT_EQ(container->GetAudioMediaCount(), 1);
        RObject<CAudioProperties> properties(container->GetAudioProperties(0));
        EXPECT_EQ(properties->GetFormat(), FourCharCode("sowt"));
        EXPECT_EQ(properties->GetDuration(), 5 * 1920);
        uint32_t transport = 0;
        properties->GetFourProperty(AudioProperty::LpcmTransport, transport);
        EXPECT_EQ(transport, FourCharCode("AES3"));
        const MxfReadTest::Tracks tracks = MxfReadTest::ReadAll(container);
        EXPECT_EQ(container->EndIndex(), 0);
        EXPECT_EQ(tracks.audioFrames[0], 5 * 1920);
        EXPECT_TRUE(tracks.audio[0] == little) << "the clip's bytes differ";
    }
}

TEST(MxfAs02ContainerWriter, RefusedFormatsTrackLimitsAndAudioOnlyNumbering) {
    TempFolder folder("mxfas02");
    struct Case {
        const char* video;
        const char* audio;
    } cases[] = {{"avc1", "twos"}, {"mx5n", "in24"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.video) + " " + c.audio);
        RObject<CMxfAs02ContainerWriter> writer = As02Writer(folder, "refused");
        ASSERT_EQ(writer->AddVideoMedia(Video(c.video, 720, 608, 25, 1, 2)), 0);
        ASSERT_EQ(writer->AddAudioMedia(Audio(c.audio, 2)), 0);
        EXPECT_EQ(writer->BeginIndex(), RESULT_NOT_SUPPORTED);
    }
    RObject<CMxfAs02ContainerWriter> writer = As02Writer(folder, "sound");
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(writer->AddAudioMedia(Audio("sowt", 2)), 0);
    EXPECT_EQ(writer->AddAudioMedia(Audio("sowt", 2)), RESULT_ARRAY_FULL);
    EXPECT_EQ(writer->GetAudioMediaCount(), 32);
    EXPECT_FALSE(writer->IsVideoReady(0));
    ASSERT_EQ(writer->BeginIndex(), 0);
    ASSERT_EQ(writer->EndIndex(), 0);
    EXPECT_FALSE(As02Exists(folder.Path("media.dir/sound_1.mxf")));
    EXPECT_TRUE(As02Exists(folder.Path("media.dir/sound_2.mxf")));
    EXPECT_TRUE(As02Exists(folder.Path("media.dir/sound_33.mxf")));
    EXPECT_TRUE(As02Exists(folder.Path("sound.mxf")));

    ASSERT_GE(ContainerWriterInventory::AddMxfAs02ContainerWriter("Mxf As02 Container Writer"), 0);
    RObject<CContainerWriter> made(CContainerWriterInventory::Create(FourCharCode("as02")));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetType(), FourCharCode("as02"));
}

// A JPEG 2000 track file takes the first codestream's SIZ and COD into its
// picture sub-descriptor; our OP1a reader gives both back.
TEST(MxfAs02ContainerWriter, Jpeg2000TrackFileCarriesTheCodestreamsCodingStyle) {
    TempFolder folder("mxfas02j2k");
    const std::vector<std::vector<unsigned char>> codestreams = EncodeJpeg2000(folder, "yuv444p", 3);
    ASSERT_EQ(codestreams.size(), 3u);
    const std::vector<unsigned char> size = SizeBody(codestreams[0]), style = CodingStyleBody(codestreams[0]);
    ASSERT_GE(style.size(), 10u);
    RObject<CMxfAs02ContainerWriter> writer = As02Writer(folder, "j2k");
    ASSERT_EQ(writer->AddVideoMedia(Video("mjp2", 320, 240, 25, 1, 1)), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    for (const std::vector<unsigned char>& codestream : codestreams)
        ASSERT_EQ(writer->WriteVideoSample(0, Picture(codestream, 0)), 0);
    ASSERT_EQ(writer->EndIndex(), 0);
    const std::string video = folder.Path("media.dir/j2k_1.mxf");
    ASSERT_TRUE(As02Exists(video));
    EXPECT_EQ(Probe("stream=codec_name,width,height -select_streams v", video), "jpeg2000,320,240\n");
    const std::string details = RunCommand("mediainfo --Details=1 '" + video + "'");
    EXPECT_NE(details.find("Coding Style Default (" + std::to_string(4 + style.size()) + " bytes)"),
              std::string::npos);

    RObject<CMxfOp1aContainerReader> reader(new CMxfOp1aContainerReader());
    RObject<CString> named(new CString(video.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(named));
    ASSERT_EQ(reader->SetContext(context), 0);
    ASSERT_EQ(reader->BeginIndex(), 0);
    ASSERT_EQ(reader->GetVideoMediaCount(), 1);
    RObject<CVideoProperties> properties(reader->GetVideoProperties(0));
    RObject<CDecoderBufferProperties> configuration(properties->GetExtension<CDecoderBufferProperties>());
    ASSERT_NE(configuration, nullptr);
    RObject<CByteArray> body(configuration->GetDecoderBuffer());
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(body->GetData(), body->GetData() + body->GetLength()), size);
    RObject<CByteArray> read(properties->GetProperty(VideoProperty::Jpeg2000CodingStyle));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(read->GetData(), read->GetData() + read->GetLength()), style);
    EXPECT_EQ(reader->EndIndex(), 0);
}
