// The OP1a container reader over files ffmpeg writes: chosen by probing,
// every track found, every frame's bytes as ffmpeg copies them out, and edit
// units found by number through the index tables of several partitions.
#include "CByteArray.h"
#include "CFileDescriptorStream.h"
#include "CString.h"
#include "ComponentCatalogue.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CContainerDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Mxf/CMxfOp1aContainerReader.h"
#include "Media/Mxf/CMxfOpAtomContainerReader.h"
#include "Media/Mxf/CMxfOpAtomContainerWriter.h"
#include "MxfWriterTestSupport.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Mxf/CMxfIndexTableSegment.h"
#include "Media/Mxf/CMxfMetadata.h"
#include "Media/Mxf/CMxfOp1aReader.h"
#include "Media/Mxf/CMxfPackageItem.h"
#include "Media/PropertyKeys.h"
#include "MediaTestFiles.h"
#include "MxfReadTestSupport.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/md5.h>
}

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using MediaTest::RunCommand;
using MediaTest::TempFolder;
using namespace MxfReadTest;

namespace {

const char kVideo[] = "-f lavfi -i testsrc=size=320x240:rate=25 ";
const char kSound[] = "-f lavfi -i sine=r=48000 ";
const char kHigh[] = "-f lavfi -i sine=f=880:r=48000 ";

// Made once for the build tree: only read.
struct Files {
    std::string mpeg2, dnxhd, d10;
    Files() {
        // Long enough for ffmpeg to cut its body into several partitions.
        mpeg2 = MediaTest::SharedMadeFile(std::string("ffmpeg -v error -y ") + kVideo + kSound + kHigh +
                                              "-t 12 -map 0:v -map 1:a -map 2:a -c:v mpeg2video -g 12 -bf 2 "
                                              "-c:a pcm_s16le -timecode 10:00:00:12 -f mxf \"$OUT\"",
                                          ".mxf");
        dnxhd =
            MediaTest::SharedMadeFile(std::string("ffmpeg -v error -y ") + kVideo + kSound +
                                          "-t 2 -c:v dnxhd -b:v 36M -vf scale=1920x1080,format=yuv422p -r 25 "
                                          "-c:a pcm_s24le -timecode 01:02:03:04 -f mxf \"$OUT\"",
                                      ".mxf");
        d10 = MediaTest::SharedMadeFile(
            "ffmpeg -v error -y -f lavfi -i testsrc=size=720x608:rate=25 " + std::string(kSound) +
                "-t 2 -c:v mpeg2video -pix_fmt yuv422p -b:v 30M -minrate 30M -maxrate 30M -bufsize 1200000 "
                "-rc_init_occupancy 1200000 -g 1 -flags +ildct+low_delay -dc 10 -intra_vlc 1 "
                "-non_linear_quant 1 -ps 1 -qmin 1 -qmax 12 -c:a pcm_s16le -ar 48000 -f mxf_d10 \"$OUT\"",
            ".mxf");
    }
};

Files& Shared() {
    static Files* files = new Files();
    return *files;
}

RObject<CContainerReader> OpenProbed(const std::string& path,
                                     uint32_t id = CMxfOp1aContainerReader::ComponentID) {
    EXPECT_TRUE(ComponentCatalogue::Register(
        ComponentKind::ContainerReader, CMxfOp1aContainerReader::ComponentID, "Mxf Op1a Container Reader"));
    EXPECT_TRUE(ComponentCatalogue::Register(ComponentKind::ContainerReader,
                                             CMxfOpAtomContainerReader::ComponentID,
                                             "Mxf Op Atom Container Reader"));
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerReader> reader(CContainerReader::Create(name));
    EXPECT_NE(reader, nullptr) << path;
    if (reader != nullptr) EXPECT_EQ(reader->GetType(), id);
    return reader;
}

} // namespace

TEST(MxfOp1aContainerReader, FfmpegFilesOpenWithEveryTrackAndEveryFramesBytes) {
    const struct {
        const std::string& path;
        int audioTracks;
        const char* timeCode;
        bool pcmAsStored; // D10 sound is copied out of its AES3 elements by ffmpeg, not as stored
    } cases[] = {
        {Shared().mpeg2, 2, "10:00:00:12", true},
        {Shared().dnxhd, 1, "01:02:03:04", true},
        {Shared().d10, 1, "00:00:00:00", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        RObject<CContainerReader> reader = OpenProbed(c.path);
        ASSERT_NE(reader, nullptr);
        ASSERT_EQ(reader->BeginIndex(), 0);
        ASSERT_EQ(reader->GetVideoMediaCount(), 1);
        ASSERT_EQ(reader->GetAudioMediaCount(), c.audioTracks);
        EXPECT_EQ(Property(reader, ContainerProperty::TimeCode), c.timeCode);

        // Rate and duration as ffprobe has them.
        RObject<CVideoProperties> video(reader->GetVideoProperties(0));
        const std::string rate = Probe(c.path, "-select_streams v:0 -show_entries stream=r_frame_rate");
        EXPECT_EQ(std::to_string(video->GetTimeScale()) + "/" + std::to_string(video->GetFrameDuration()),
                  rate);
        const std::vector<std::string> hashes = FrameHashes(c.path, "v:0");
        EXPECT_EQ(video->GetDuration() / video->GetFrameDuration(), static_cast<int64_t>(hashes.size()));
        EXPECT_EQ(std::to_string(video->GetWidth()),
                  Probe(c.path, "-select_streams v:0 -show_entries stream=width"));

        const Tracks tracks = ReadAll(reader);
        EXPECT_EQ(reader->EndIndex(), 0);
        const std::vector<VideoFrame>& frames = tracks.video;
        ASSERT_EQ(frames.size(), hashes.size());
        for (size_t i = 0; i < frames.size(); ++i)
            ASSERT_EQ(frames[i].md5, hashes[i]) << "frame " << i;
        // Each picture carries the running time code of the time code track.
        EXPECT_EQ(frames.front().timeCode, c.timeCode);

        for (int a = 0; a < c.audioTracks; ++a) {
            const std::string which = "a:" + std::to_string(a);
            RObject<CAudioProperties> audio(reader->GetAudioProperties(a));
            EXPECT_EQ(std::to_string(audio->GetSampleRate()),
                      Probe(c.path, "-select_streams " + which + " -show_entries stream=sample_rate"));
            EXPECT_EQ(tracks.audioFrames[static_cast<size_t>(a)], audio->GetDuration());
            if (!c.pcmAsStored) continue;
            EXPECT_EQ(std::to_string(audio->GetChannels()),
                      Probe(c.path, "-select_streams " + which + " -show_entries stream=channels"));
            const std::vector<unsigned char>& bytes = tracks.audio[static_cast<size_t>(a)];
            EXPECT_EQ("MD5=" + Md5(bytes.data(), static_cast<int>(bytes.size())),
                      Lines(RunCommand("ffmpeg -v error -i '" + c.path + "' -map 0:" + which +
                                       " -c copy -f md5 -"))[0]);
        }
    }
}

// H.264 as ffmpeg wraps it: the coding properties a decoder needs come from
// the first picture's parameter sets, and every frame's bytes are those
// ffmpeg copies out. JPEG 2000 pictures are described by their
// sub-descriptor's SIZ marker; a file that lacks it (as ffmpeg writes them)
// is refused instead of being offered without what its decoder needs.
TEST(MxfOp1aContainerReader, H264AndJpeg2000PicturesComeWithTheirCodingProperties) {
    TempFolder folder("mxfop1acoding");
    const std::string h264 = folder.Path("h264.mxf"), j2k = folder.Path("j2k.mxf");
    const std::string source = "ffmpeg -v error -y -f lavfi -i testsrc=size=640x360:rate=25 -frames:v 30 ";
    RunCommand(source + "-c:v libx264 -profile:v high -pix_fmt yuv420p -g 12 -bf 2 -f mxf '" + h264 + "'");
    RunCommand(source + "-c:v jpeg2000 -pix_fmt yuv422p10le -f mxf '" + j2k + "'");

    RObject<CContainerReader> reader = OpenProbed(h264);
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->BeginIndex(), 0);
    ASSERT_EQ(reader->GetVideoMediaCount(), 1);
    RObject<CVideoProperties> video(reader->GetVideoProperties(0));
    EXPECT_EQ(video->GetFormat(), FourCharCode("h264"));
    EXPECT_EQ(std::to_string(video->GetWidth()),
              Probe(h264, "-select_streams v:0 -show_entries stream=width"));
    EXPECT_EQ(std::to_string(video->GetHeight()),
              Probe(h264, "-select_streams v:0 -show_entries stream=height"));
    EXPECT_EQ(std::to_string(video->GetTimeScale()) + "/" + std::to_string(video->GetFrameDuration()),
              Probe(h264, "-select_streams v:0 -show_entries stream=r_frame_rate"));
    EXPECT_NE(RObject<CMediaPropertiesExtension>(video->GetExtension(FourCharCode("h264"))), nullptr);
    unsigned char profile = 0;
    EXPECT_EQ(video->GetProperty(VideoProperty::H264Profile, 1, &profile), 1);
    EXPECT_EQ(profile, 100); // High
    const std::vector<std::string> hashes = FrameHashes(h264, "v:0");
    ASSERT_EQ(hashes.size(), 30u);
    EXPECT_EQ(video->GetDuration() / video->GetFrameDuration(), 30);
    const Tracks tracks = ReadAll(reader);
    EXPECT_EQ(reader->EndIndex(), 0);
    ASSERT_EQ(tracks.video.size(), hashes.size());
    for (size_t i = 0; i < hashes.size(); ++i)
        ASSERT_EQ(tracks.video[i].md5, hashes[i]) << "frame " << i;

    // ffmpeg writes no JPEG 2000 sub-descriptor: the first codestream's size marker stands in for it.
    RObject<CContainerReader> pictures = OpenProbed(j2k);
    ASSERT_NE(pictures, nullptr);
    ASSERT_EQ(pictures->BeginIndex(), 0);
    RObject<CVideoProperties> j2kVideo(pictures->GetVideoProperties(0));
    ASSERT_NE(j2kVideo, nullptr);
    EXPECT_EQ(j2kVideo->GetFormat(), FourCharCode("mjp2"));
    EXPECT_NE(RObject<CDecoderBufferProperties>(j2kVideo->GetExtension<CDecoderBufferProperties>()), nullptr);
    const std::vector<std::string> j2kHashes = FrameHashes(j2k, "v:0");
    const Tracks j2kTracks = ReadAll(pictures);
    EXPECT_EQ(pictures->EndIndex(), 0);
    ASSERT_EQ(j2kTracks.video.size(), j2kHashes.size());
    for (size_t i = 0; i < j2kHashes.size(); ++i)
        EXPECT_EQ(j2kTracks.video[i].md5, j2kHashes[i]) << "picture " << i;
}

// GStreamer's muxer labels MPEG-1 pictures with the MPEG-2 coding: the
// sequence header without its MPEG-2 extension shows the stream for what it
// is, and the track opens as MPEG-1 with every picture's bytes.
TEST(MxfOp1aContainerReader, Mpeg1PicturesUnderTheMpeg2LabelOpenAsMpeg1) {
    TempFolder folder("mxfop1ampeg1");
    const std::string elementary = folder.Path("m1.m1v"), path = folder.Path("m1.mxf");
    RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=352x288:rate=25 -frames:v 40 -c:v mpeg1video '" +
               elementary + "'");
    RunCommand("gst-launch-1.0 -q filesrc location='" + elementary + "' ! mpegvideoparse ! mxfmux ! filesink location='" +
               path + "'");
    RObject<CContainerReader> reader = OpenProbed(path);
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->BeginIndex(), 0);
    ASSERT_EQ(reader->GetVideoMediaCount(), 1);
    RObject<CVideoProperties> video(reader->GetVideoProperties(0));
    EXPECT_EQ(video->GetFormat(), FourCharCode("mp1v"));
    EXPECT_EQ(video->GetWidth(), 352);
    EXPECT_EQ(video->GetHeight(), 288);
    EXPECT_EQ(std::to_string(video->GetTimeScale()) + "/" + std::to_string(video->GetFrameDuration()),
              Probe(path, "-select_streams v:0 -show_entries stream=r_frame_rate"));
    const std::vector<std::string> hashes = FrameHashes(path, "v:0");
    ASSERT_EQ(hashes.size(), 40u);
    EXPECT_EQ(video->GetDuration() / video->GetFrameDuration(), 40);
    const Tracks tracks = ReadAll(reader);
    EXPECT_EQ(reader->EndIndex(), 0);
    ASSERT_EQ(tracks.video.size(), hashes.size());
    for (size_t i = 0; i < hashes.size(); ++i)
        ASSERT_EQ(tracks.video[i].md5, hashes[i]) << "picture " << i;
}

TEST(MxfOp1aContainerReader, LongGopPicturesCarryTheirTypeAndDisplayOffsets) {
    RObject<CContainerReader> reader = OpenProbed(Shared().mpeg2);
    ASSERT_NE(reader, nullptr);
    // Only the pictures are taken: the sound tracks' queues must not hold the index thread up.
    reader->SetQueueSize(1 << 12);
    ASSERT_EQ(reader->BeginIndex(), 0);
    // Stored order I P B B ...: each B is shown one frame before where it is stored.
    std::vector<std::string> types;
    for (const std::string& line :
         Lines(RunCommand("ffprobe -v error -select_streams v -show_frames -show_entries "
                          "frame=pict_type -of csv=p=0 '" +
                          Shared().mpeg2 + "'")))
        // Side data and GOP time codes come on lines of their own.
        if ((line[0] == 'I' || line[0] == 'P' || line[0] == 'B') && (line.size() == 1 || line[1] == ','))
            types.push_back(line);
    std::vector<int> stored;
    std::vector<int> offsets;
    for (int i = 0; i < 100000; ++i) {
        CVideoSample* read = nullptr;
        ASSERT_EQ(reader->ReadVideoSample(0, read), 0);
        if (read == nullptr) break;
        RObject<CVideoSample> sample(read);
        stored.push_back(sample->GetPictureType());
        offsets.push_back(sample->GetCompositionOffset() / sample->GetDuration());
    }
    ASSERT_EQ(stored.size(), types.size());
    // Put each stored picture at its display place and compare with ffprobe's decoded order.
    std::vector<int> display(stored.size(), -1);
    for (size_t i = 0; i < stored.size(); ++i) {
        const int64_t at = static_cast<int64_t>(i) + offsets[i];
        ASSERT_GE(at, 0);
        ASSERT_LT(at, static_cast<int64_t>(stored.size()));
        display[static_cast<size_t>(at)] = stored[i];
    }
    for (size_t i = 0; i < types.size(); ++i)
        EXPECT_EQ("IPB"[display[i]], types[i][0]) << "display frame " << i;
    EXPECT_EQ(reader->EndIndex(), 0);
}

TEST(MxfOp1aContainerReader, EditUnitsAreFoundByNumberAcrossBodyPartitions) {
    const std::string& path = Shared().mpeg2;
    const std::vector<std::string> hashes = FrameHashes(path, "v:0");
    ASSERT_EQ(hashes.size(), 300u);
    RObject<CMxfOp1aContainerReader> reader(new CMxfOp1aContainerReader());
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    ASSERT_EQ(reader->SetContext(context), 0);
    reader->SetQueueSize(2);
    ASSERT_EQ(reader->BeginIndex(), 0);
    CMxfOp1aMultitrackReader* package = reader->GetPackageReader();
    // Not the picture item's: the index thread swaps its element as it goes.
    const uint32_t track = package->GetPictureTrack().trackNumber;
    // Out of order, from the last partition back to the first and between them.
    for (int64_t unit : {299, 0, 251, 137, 249, 250, 13, 298}) {
        CByteArray* read = nullptr;
        ASSERT_EQ(reader->ReadSample(unit, track, read), 0) << unit;
        RObject<CByteArray> bytes(read);
        ASSERT_NE(bytes, nullptr) << unit;
        EXPECT_EQ(Md5(bytes->GetData(), bytes->GetLength()), hashes[static_cast<size_t>(unit)]) << unit;
    }
    EXPECT_GE(package->GetBodyPartitionCount(), 2);
    MxfIndexEntry entry;
    int64_t position = 0;
    EXPECT_EQ(package->ReadIndexEntry(reader->GetStream(), 300, entry, position), RESULT_END_OF_STREAM);
    EXPECT_EQ(package->ReadIndexEntry(reader->GetStream(), -1, entry, position),
              RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(reader->EndIndex(), 0);
}

TEST(MxfOpAtomContainerReader, FfmpegAtomFilesOpenWithTheirTrackAndEveryFramesBytes) {
    TempFolder folder("mxfatomr");
    const std::string picture = folder.Path("picture.mxf"), sound = folder.Path("sound.mxf");
    RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=1280x720:rate=50 -frames:v 7 -c:v dnxhd -b:v 90M "
               "-pix_fmt yuv422p -timecode 09:59:59:40 -f mxf_opatom '" +
               picture + "'");
    RunCommand(std::string("ffmpeg -v error -y ") + kSound + "-t 0.5 -c:a pcm_s24le -f mxf_opatom '" + sound +
               "'");

    RObject<CContainerReader> reader = OpenProbed(picture, CMxfOpAtomContainerReader::ComponentID);
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->BeginIndex(), 0);
    ASSERT_EQ(reader->GetVideoMediaCount(), 1);
    EXPECT_EQ(reader->GetAudioMediaCount(), 0);
    RObject<CVideoProperties> video(reader->GetVideoProperties(0));
    EXPECT_EQ(video->GetTimeScale(), 50);
    EXPECT_EQ(video->GetWidth(), 1280);
    const Tracks tracks = ReadAll(reader);
    const std::vector<std::string> hashes = FrameHashes(picture, "v:0");
    ASSERT_EQ(tracks.video.size(), hashes.size());
    for (size_t i = 0; i < hashes.size(); ++i)
        EXPECT_EQ(tracks.video[i].md5, hashes[i]) << "frame " << i;
    // At 50 frames a second the time code's frame digits count frame pairs.
    EXPECT_EQ(tracks.video.front().timeCode, "09:59:59:20");
    EXPECT_EQ(reader->EndIndex(), 0);
    CVideoSample* none = nullptr;
    EXPECT_EQ(reader->ReadVideoSample(1, none), RESULT_INDEX_OUT_OF_RANGE);

    RObject<CContainerReader> sounds = OpenProbed(sound, CMxfOpAtomContainerReader::ComponentID);
    ASSERT_NE(sounds, nullptr);
    ASSERT_EQ(sounds->BeginIndex(), 0);
    EXPECT_EQ(sounds->GetVideoMediaCount(), 0);
    ASSERT_EQ(sounds->GetAudioMediaCount(), 1);
    EXPECT_EQ(sounds->ReadVideoSample(0, none), RESULT_INDEX_OUT_OF_RANGE);
    RObject<CAudioProperties> audio(sounds->GetAudioProperties(0));
    EXPECT_EQ(audio->GetSampleRate(), 48000);
    EXPECT_EQ(audio->GetBitsPerSample(), 24);
    const Tracks pcm = ReadAll(sounds);
    // ffmpeg fills the last edit unit to its whole 1920 samples.
    EXPECT_EQ(pcm.audioFrames[0], 13 * 1920);
    EXPECT_EQ(pcm.audioFrames[0], audio->GetDuration());
    const std::vector<unsigned char>& bytes = pcm.audio[0];
    EXPECT_EQ("MD5=" + Md5(bytes.data(), static_cast<int>(bytes.size())),
              Lines(RunCommand("ffmpeg -v error -i '" + sound + "' -map 0:a -c copy -f md5 -"))[0]);
    // An OP1a file is not taken for an atom file, nor the other way round.
    RObject<CMxfOpAtomContainerReader> atom(new CMxfOpAtomContainerReader());
    RObject<CMxfOp1aContainerReader> op1a(new CMxfOp1aContainerReader());
    RObject<CStream> one, other;
    {
        CStream* opened = nullptr;
        ASSERT_GE(CFileDescriptorStream::Open(Shared().dnxhd.c_str(), CFileStream::OpenRead, opened), 0);
        one = opened;
        ASSERT_GE(CFileDescriptorStream::Open(picture.c_str(), CFileStream::OpenRead, opened), 0);
        other = opened;
    }
    EXPECT_EQ(atom->Validate(one), 0);
    EXPECT_EQ(op1a->Validate(other), 0);
}

// ffmpeg's atom sound files make every sample an edit unit (its audio edit
// rate only sets the time code): they are read in runs of up to a second,
// the last run cut to what is left, and the bytes are ffmpeg's.
TEST(MxfOpAtomContainerReader, SoundIsReadInRunsWhenAnEditUnitIsOneSample) {
    TempFolder folder("mxfatomruns");
    const struct {
        const char* name;
        const char* timeCodeRate;
        int64_t total;
        std::vector<int64_t> reads;
    } cases[] = {
        {"long.mxf", "48000", 100000, {48000, 48000, 4000}},
        {"short.mxf", "25", 9600, {9600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path(c.name);
        RunCommand(std::string("ffmpeg -v error -y ") + kSound + "-af atrim=end_sample=" +
                   std::to_string(c.total) + " -c:a pcm_s24le -strict unofficial -mxf_audio_edit_rate " +
                   c.timeCodeRate + " -f mxf_opatom '" + path + "'");
        RObject<CContainerReader> reader = OpenProbed(path, CMxfOpAtomContainerReader::ComponentID);
        ASSERT_NE(reader, nullptr);
        ASSERT_EQ(reader->BeginIndex(), 0);
        ASSERT_EQ(reader->GetAudioMediaCount(), 1);
        RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
        EXPECT_EQ(audio->GetDuration(), c.total);

        std::vector<int64_t> reads;
        std::vector<unsigned char> bytes;
        for (int guard = 0; guard < 100; ++guard) {
            CAudioSample* read = nullptr;
            ASSERT_EQ(reader->ReadAudioSample(0, read), 0);
            RObject<CAudioSample> sample(read);
            if (sample == nullptr) break;
            reads.push_back(sample->GetDuration());
            ASSERT_EQ(reader->ReadAudioData(0, sample.ObjectPointer()), 0);
            RObject<CLockedDataReference> data(sample->GetLockedDataReference());
            ASSERT_NE(data, nullptr);
            bytes.insert(bytes.end(), data->GetData(), data->GetData() + data->GetLength());
        }
        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ("MD5=" + Md5(bytes.data(), static_cast<int>(bytes.size())),
                  Lines(RunCommand("ffmpeg -v error -i '" + path + "' -map 0:a -c copy -f md5 -"))[0]);
        EXPECT_EQ(reader->EndIndex(), 0);
    }
}

// Our atom writer writes DV and D-10 pictures only; H.264 and JPEG 2000 atom
// files come from ffmpeg, and the JPEG 2000 one lacks its sub-descriptor.
TEST(MxfOpAtomContainerReader, H264AndJpeg2000AtomFilesAsTheOp1aReaderTakesThem) {
    TempFolder folder("mxfatomcoding");
    const std::string h264 = folder.Path("h264.mxf"), j2k = folder.Path("j2k.mxf");
    const std::string source = "ffmpeg -v error -y -f lavfi -i testsrc=size=640x360:rate=25 -frames:v 30 ";
    RunCommand(source + "-c:v libx264 -profile:v high -pix_fmt yuv420p -g 12 -bf 2 -f mxf_opatom '" + h264 +
               "'");
    RunCommand(source + "-c:v jpeg2000 -f mxf_opatom '" + j2k + "'");

    RObject<CContainerReader> reader = OpenProbed(h264, CMxfOpAtomContainerReader::ComponentID);
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->BeginIndex(), 0);
    ASSERT_EQ(reader->GetVideoMediaCount(), 1);
    EXPECT_EQ(reader->GetAudioMediaCount(), 0);
    RObject<CVideoProperties> video(reader->GetVideoProperties(0));
    EXPECT_EQ(video->GetFormat(), FourCharCode("h264"));
    EXPECT_EQ(std::to_string(video->GetWidth()) + "x" + std::to_string(video->GetHeight()),
              Probe(h264, "-select_streams v:0 -show_entries stream=width") + "x" +
                  Probe(h264, "-select_streams v:0 -show_entries stream=height"));
    EXPECT_EQ(std::to_string(video->GetTimeScale()) + "/" + std::to_string(video->GetFrameDuration()),
              Probe(h264, "-select_streams v:0 -show_entries stream=r_frame_rate"));
    unsigned char profile = 0;
    EXPECT_EQ(video->GetProperty(VideoProperty::H264Profile, 1, &profile), 1);
    EXPECT_EQ(profile, 100); // High
    EXPECT_EQ(video->GetDuration() / video->GetFrameDuration(), 30);
    const std::vector<std::string> hashes = FrameHashes(h264, "v:0");
    ASSERT_EQ(hashes.size(), 30u);
    const Tracks tracks = ReadAll(reader);
    EXPECT_EQ(reader->EndIndex(), 0);
    ASSERT_EQ(tracks.video.size(), hashes.size());
    for (size_t i = 0; i < hashes.size(); ++i)
        EXPECT_EQ(tracks.video[i].md5, hashes[i]) << "frame " << i;

    // ffmpeg writes no JPEG 2000 sub-descriptor: the first codestream's size marker stands in for it.
    RObject<CContainerReader> pictures = OpenProbed(j2k, CMxfOpAtomContainerReader::ComponentID);
    ASSERT_NE(pictures, nullptr);
    ASSERT_EQ(pictures->BeginIndex(), 0);
    RObject<CVideoProperties> j2kVideo(pictures->GetVideoProperties(0));
    ASSERT_NE(j2kVideo, nullptr);
    EXPECT_EQ(j2kVideo->GetFormat(), FourCharCode("mjp2"));
    EXPECT_NE(RObject<CDecoderBufferProperties>(j2kVideo->GetExtension<CDecoderBufferProperties>()), nullptr);
    const std::vector<std::string> j2kHashes = FrameHashes(j2k, "v:0");
    const Tracks j2kTracks = ReadAll(pictures);
    EXPECT_EQ(pictures->EndIndex(), 0);
    ASSERT_EQ(j2kTracks.video.size(), j2kHashes.size());
    for (size_t i = 0; i < j2kHashes.size(); ++i)
        EXPECT_EQ(j2kTracks.video[i].md5, j2kHashes[i]) << "picture " << i;
}

TEST(MxfOpAtomContainerReader, OurWritersFilesComeBackAsOneRecording) {
    TempFolder folder("mxfatomrw");
    const std::string dv = folder.Path("source.dv");
    RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=720x576:rate=25 -frames:v 6 -pix_fmt yuv420p "
               "-c:v dvvideo -an -f dv '" +
               dv + "'");
    const std::vector<unsigned char> source = MediaTest::ReadFile(dv);
    ASSERT_EQ(source.size(), 6u * 144000);
    RObject<CMxfOpAtomContainerWriter> writer(new CMxfOpAtomContainerWriter());
    RObject<CContainerDirectoryContext> context(new CContainerDirectoryContext(folder.Path("").c_str()));
    ASSERT_EQ(writer->SetContext(context), 0);
    RObject<CString> base(new CString("clip"));
    writer->SetName(base);
    RObject<CVideoProperties> format = MxfWriterTest::Video("dvcp", 720, 576, 25, 1, 3);
    ASSERT_EQ(writer->AddVideoMedia(format), 0);
    ASSERT_EQ(writer->AddAudioMedia(MxfWriterTest::Audio("sowt", 2)), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    std::vector<std::string> frames;
    std::vector<unsigned char> pcm;
    for (int i = 0; i < 6; ++i) {
        const std::vector<unsigned char> frame(source.begin() + i * 144000,
                                               source.begin() + (i + 1) * 144000);
        frames.push_back(Md5(frame.data(), static_cast<int>(frame.size())));
        ASSERT_EQ(writer->WriteVideoSample(0, MxfWriterTest::Picture(frame, 0)), 0);
        const std::vector<unsigned char> block = MxfWriterTest::Tone(1920, 2, i * 1920);
        pcm.insert(pcm.end(), block.begin(), block.end());
        ASSERT_EQ(writer->WriteAudioSample(0, MxfWriterTest::Pcm(block, 1920)), 0);
    }
    ASSERT_EQ(writer->EndIndex(), 0);

    // The recording's files, picture first, as one file set.
    RObject<CString> picture(new CString(folder.Path("clip.mxf").c_str()));
    RObject<CContainerDirectoryContext> set(CContainerDirectoryContext::Create(picture));
    RObject<CString> sound(new CString("clipA00.mxf"));
    ASSERT_EQ(set->AddFileName(sound), 0);
    RObject<CMxfOpAtomContainerReader> reader(new CMxfOpAtomContainerReader());
    ASSERT_EQ(reader->SetContext(set), 0);
    ASSERT_EQ(reader->BeginIndex(), 0);
    ASSERT_EQ(reader->GetVideoMediaCount(), 1);
    ASSERT_EQ(reader->GetAudioMediaCount(), 1);
    const Tracks tracks = ReadAll(reader);
    ASSERT_EQ(tracks.video.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(tracks.video[i].md5, frames[i]) << "frame " << i;
    EXPECT_EQ(tracks.video.front().timeCode, "00:00:00:00");
    EXPECT_EQ(tracks.audioFrames[0], 6 * 1920);
    EXPECT_EQ(tracks.audio[0], pcm);
    EXPECT_EQ(reader->EndIndex(), 0);
}
