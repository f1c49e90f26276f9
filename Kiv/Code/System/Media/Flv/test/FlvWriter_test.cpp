#include "Media/Flv/FlvContainerReader.h"
#include "Media/Flv/FlvContainerWriter.h"
#include "Media/Flv/FlvMedia.h"
#include "Media/Flv/FlvReader.h"
#include "Media/Flv/FlvScriptData.h"

#include "CByteArray.h"
#include "CFileDescriptorStream.h"
#include "CStream.h"
#include "CString.h"
#include "InterleavedFeed.h"
#include "MediaTestFiles.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace FlvWriterTest {

const char* const kFfmpeg = "ffmpeg -nostdin -v error -y ";

struct Packet {
    long long pts = 0, dts = 0;
    int size = 0;
    bool key = false;
};

std::vector<Packet> ProbePackets(const std::string& path, const std::string& type) {
    std::istringstream lines(MediaTest::RunCommand(
        "ffprobe -v error -show_packets -show_entries packet=codec_type,pts,dts,size,flags -of compact=p=0 " +
        path));
    std::vector<Packet> packets;
    std::string line;
    while (std::getline(lines, line)) {
        auto field = [&](const std::string& key) {
            const size_t at = line.find(key + "=");
            if (at == std::string::npos) return std::string();
            const size_t from = at + key.size() + 1;
            return line.substr(from, line.find('|', from) - from);
        };
        if (field("codec_type") != type) continue;
        Packet packet;
        packet.pts = std::atoll(field("pts").c_str());
        packet.dts = std::atoll(field("dts").c_str());
        packet.size = std::atoi(field("size").c_str());
        packet.key = field("flags").find('K') != std::string::npos;
        packets.push_back(packet);
    }
    return packets;
}

// The start time ffprobe gives a file's first stream of the type, in seconds.
double StreamStart(const std::string& path, const std::string& type) {
    std::istringstream lines(MediaTest::RunCommand(
        "ffprobe -v error -show_entries stream=codec_type,start_time -of csv=p=0 '" + path + "'"));
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(type + ",", 0) == 0) return std::atof(line.c_str() + type.size() + 1);
    ADD_FAILURE() << "no " << type << " stream in " << path;
    return -1;
}

// A tag of the written chain: its type, time stamp and media header fields.
struct WrittenTag {
    int type = 0;
    int timeStamp = 0;
    int frameType = 0;
    int packetType = 0;
    int compositionOffset = 0;
    int length = 0;
};

// Every tag of a file, through the tag reader.
std::vector<WrittenTag> Tags(const std::string& path, int& headerFlags,
                             RObject<CFlvScriptDataTag>& metadata) {
    std::vector<WrittenTag> tags;
    RObject<CString> name(new CString(path.c_str()));
    CStream* opened = nullptr;
    EXPECT_EQ(CFileDescriptorStream::Open(name, CFileStream::OpenRead, opened), 0);
    RObject<CStream> stream(opened);
    if (opened == nullptr) return tags;
    RObject<CFlvReader> reader(new CFlvReader());
    CFlvHeader* header = nullptr;
    EXPECT_EQ(reader->ReadHeader(stream, header), 0);
    RObject<CFlvHeader> held(header);
    if (header == nullptr) return tags;
    headerFlags = header->GetFlags();
    EXPECT_EQ(header->GetBodyPosition(), 9u);
    int64_t position = header->GetBodyPosition();
    for (;;) {
        stream->Seek(position, CStream::Begin);
        CFlvTag* read = nullptr;
        const int result = reader->ReadTag(stream, read);
        EXPECT_EQ(result, 0) << "no size field after the last tag";
        if (result < 0 || read == nullptr) break;
        RObject<CFlvTag> tag(read);
        WrittenTag out;
        out.type = tag->GetTagType();
        out.timeStamp = tag->GetTimeStamp();
        if (out.type == CFlvTag::VideoTagType) {
            auto* video = static_cast<CFlvVideoTag*>(read);
            out.frameType = video->GetPictureType();
            out.packetType = video->GetAvcPacketType();
            out.compositionOffset = video->GetCompositionOffset();
            out.length = video->GetLength();
            EXPECT_EQ(video->GetVideoFormat(), CFlvVideoTag::Avc);
        } else if (out.type == CFlvTag::AudioTagType) {
            auto* audio = static_cast<CFlvAudioTag*>(read);
            out.packetType = audio->GetAacPacketType();
            out.length = audio->GetLength();
            EXPECT_EQ(audio->GetSoundFormat(), CFlvAudioTag::Aac);
            EXPECT_EQ(audio->GetSoundRate(), CFlvAudioTag::Rate44100);
            EXPECT_EQ(audio->GetSoundType(), CFlvAudioTag::Stereo);
        } else {
            metadata = static_cast<CFlvScriptDataTag*>(tag.SafeAcquire());
        }
        tags.push_back(out);
        position += 4 + tag->GetSize();
    }
    return tags;
}

// The duration GStreamer and mediainfo give a file, in seconds; they take it
// from onMetaData. Both must agree.
double PeerDurations(const std::string& path) {
    const std::string gst = MediaTest::RunCommand("timeout 120 gst-discoverer-1.0 '" + path + "' 2>&1");
    const size_t at = gst.find("Duration: ");
    EXPECT_NE(at, std::string::npos) << gst;
    if (at == std::string::npos) return -1;
    int hours = 0, minutes = 0;
    double seconds = 0;
    EXPECT_EQ(sscanf(gst.c_str() + at, "Duration: %d:%d:%lf", &hours, &minutes, &seconds), 3) << gst;
    const double fromGst = hours * 3600 + minutes * 60 + seconds;
    const std::string info =
        MediaTest::RunCommand("timeout 120 mediainfo --Inform='General;%Duration%' '" + path + "'");
    EXPECT_NEAR(std::atof(info.c_str()) / 1000, fromGst, 0.05) << info;
    return fromGst;
}

double Argument(CFlvScriptDataTag* tag, const char* name) {
    RObject<CFlvScriptDataValue> value(tag->GetArgument(name));
    if (value == nullptr || value->GetDataType() != CFlvScriptDataValue::Number) return -1;
    return static_cast<CFlvScriptDataDouble*>(value.ObjectPointer())->GetValue();
}

// The samples of a file read through the FLV reader, with their bytes loaded;
// those without data before them (a track's late start) apart.
struct Source {
    RObject<CFlvContainerReader> reader;
    RObject<CVideoProperties> video;
    RObject<CAudioProperties> audio;
    std::vector<RObject<CVideoSample>> videoLead, frames;
    std::vector<RObject<CAudioSample>> audioLead, blocks;
};

Source Load(const std::string& path) {
    Source source;
    source.reader = new CFlvContainerReader();
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    source.reader->SetContext(context);
    source.reader->SetQueueSize(8192);
    EXPECT_EQ(source.reader->BeginIndex(), 0);
    source.video = source.reader->GetVideoProperties(0);
    source.audio = source.reader->GetAudioProperties(0);
    for (;;) {
        CVideoSample* sample = nullptr;
        EXPECT_EQ(source.reader->ReadVideoSample(0, sample), 0);
        if (sample == nullptr) break;
        RObject<CVideoSample> held(sample);
        if (!sample->HasDataReference() && source.frames.empty()) {
            source.videoLead.push_back(held);
            continue;
        }
        EXPECT_EQ(source.reader->ReadVideoData(0, sample), 0);
        source.frames.push_back(held);
    }
    for (;;) {
        CAudioSample* sample = nullptr;
        EXPECT_EQ(source.reader->ReadAudioSample(0, sample), 0);
        if (sample == nullptr) break;
        RObject<CAudioSample> held(sample);
        if (!sample->HasDataReference() && source.blocks.empty()) {
            source.audioLead.push_back(held);
            continue;
        }
        EXPECT_EQ(source.reader->ReadAudioData(0, sample), 0);
        source.blocks.push_back(held);
    }
    EXPECT_EQ(source.reader->EndIndex(), 0);
    return source;
}

class FlvWriter : public ::testing::Test {
protected:
    // One source file for the whole suite: ffmpeg is the slow part.
    static void SetUpTestSuite() {
        sourceFolder = new MediaTest::TempFolder("flvsource");
        sourcePath = new std::string(sourceFolder->Path("source.flv"));
        MediaTest::RunCommand(
            std::string(kFfmpeg) +
            "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000"
            " -t 2 -c:v libx264 -g 10 -bf 2 -c:a aac -ac 2 " +
            *sourcePath);
    }
    static void TearDownTestSuite() {
        delete sourceFolder;
        delete sourcePath;
    }
    static MediaTest::TempFolder* sourceFolder;
    static std::string* sourcePath;

    RObject<CFlvContainerWriter> NewWriter(const std::string& name) {
        RObject<CFlvContainerWriter> writer(new CFlvContainerWriter());
        RObject<CContainerDirectoryContext> context(new CContainerDirectoryContext(folder.Path("").c_str()));
        EXPECT_EQ(writer->SetContext(context), 0);
        RObject<CString> base(new CString(name.c_str()));
        writer->SetName(base);
        return writer;
    }
    std::string MakeSource() { return *sourcePath; }

    // Every sample, two sound blocks a picture, then both end markers.
    static void WriteAll(CFlvContainerWriter* writer, const Source& source) {
        MediaTest::WriteInterleaved(writer, source.frames, source.blocks);
    }

    MediaTest::TempFolder folder{"flvwriter"};
};

MediaTest::TempFolder* FlvWriter::sourceFolder = nullptr;
std::string* FlvWriter::sourcePath = nullptr;

TEST_F(FlvWriter, RewritesAnFfmpegFileThatFfprobeReadsBackAlike) {
    const std::string sourcePath = MakeSource();
    Source source = Load(sourcePath);
    ASSERT_EQ(source.frames.size(), 50u);
    ASSERT_FALSE(source.blocks.empty());

    RObject<CFlvContainerWriter> writer(NewWriter("copy"));
    EXPECT_STREQ(writer->GetDefaultExtension(), "flv");
    ASSERT_EQ(writer->AddVideoMedia(source.video), 0);
    ASSERT_EQ(writer->AddAudioMedia(source.audio), 0);
    EXPECT_EQ(writer->AddAudioMedia(source.audio), RESULT_ARRAY_FULL);
    EXPECT_EQ(writer->AddVideoMedia(source.video), RESULT_ARRAY_FULL);
    EXPECT_EQ(writer->GetVideoMediaCount(), 1);
    EXPECT_EQ(RObject<CAudioProperties>(writer->GetAudioProperties(0)), source.audio);
    EXPECT_EQ(writer->GetAudioProperties(1), nullptr);
    ASSERT_EQ(writer->BeginIndex(), 0);
    // Beginning again would reopen the file under the running thread.
    EXPECT_EQ(writer->BeginIndex(), RESULT_BAD_ORDER_ERROR);
    // Samples are handed over from this thread while the write thread takes them.
    WriteAll(writer, source);
    ASSERT_EQ(writer->EndIndex(), 0);

    const std::string path = folder.Path("copy.flv");
    const std::vector<Packet> original = ProbePackets(sourcePath, "video");
    const std::vector<Packet> copied = ProbePackets(path, "video");
    ASSERT_EQ(copied.size(), original.size());
    for (size_t i = 0; i < copied.size(); i++) {
        EXPECT_EQ(copied[i].dts, original[i].dts) << i;
        EXPECT_EQ(copied[i].pts, original[i].pts) << i;
        EXPECT_EQ(copied[i].size, original[i].size) << i;
        EXPECT_EQ(copied[i].key, original[i].key) << i;
    }
    const std::vector<Packet> sound = ProbePackets(path, "audio");
    const std::vector<Packet> originalSound = ProbePackets(sourcePath, "audio");
    ASSERT_EQ(sound.size(), originalSound.size());
    for (size_t i = 0; i < sound.size(); i++) {
        EXPECT_EQ(sound[i].dts, static_cast<long long>(i) * 1024 * 1000 / 48000) << i;
        EXPECT_EQ(sound[i].size, originalSound[i].size) << i;
    }
    // Decoded: every frame, at the stream's rate and length.
    const MediaTest::Probe probe = MediaTest::ProbeFile(path);
    EXPECT_EQ(probe.videoCodec, "h264");
    EXPECT_EQ(probe.audioCodec, "aac");
    EXPECT_EQ(probe.frames, 50);
    EXPECT_EQ(probe.sampleRate, 48000);
    EXPECT_EQ(probe.channels, 2);
    EXPECT_NEAR(sound.back().dts + 1024 * 1000 / 48000, 2000, 50);
    // The file's duration is in its onMetaData once the recording has ended,
    // where peers that do not scan the whole file look for it.
    const double stated = PeerDurations(path);
    EXPECT_NEAR(stated, 2.0, 0.05);

    // The chain: header, onMetaData, both sequence headers, then the tracks
    // interleaved by decode time.
    int flags = 0;
    RObject<CFlvScriptDataTag> metadata;
    const std::vector<WrittenTag> tags = Tags(path, flags, metadata);
    EXPECT_EQ(flags, 0x05);
    ASSERT_GE(tags.size(), 10u);
    ASSERT_NE(metadata, nullptr);
    EXPECT_TRUE(metadata->IsMethod("onMetaData"));
    // The longer track: the audio runs to a whole frame past two seconds.
    EXPECT_NEAR(Argument(metadata, "duration"), 1024.0 * sound.size() / 48000, 1e-9);
    EXPECT_EQ(Argument(metadata, "width"), 320);
    EXPECT_EQ(Argument(metadata, "height"), 240);
    EXPECT_EQ(Argument(metadata, "framerate"), 25);
    EXPECT_EQ(Argument(metadata, "audiosamplerate"), 48000);
    EXPECT_EQ(tags[0].type, CFlvTag::ScriptDataTagType);
    EXPECT_EQ(tags[1].type, CFlvTag::VideoTagType);
    EXPECT_EQ(tags[1].packetType, CFlvVideoTag::AvcSequenceHeader);
    EXPECT_EQ(tags[1].frameType, CFlvVideoTag::KeyFrame);
    EXPECT_EQ(tags[2].type, CFlvTag::AudioTagType);
    EXPECT_EQ(tags[2].packetType, CFlvAudioTag::AacSequenceHeader);
    const std::vector<std::pair<int, int>> order = {{9, 0},  {8, 0},  {8, 21}, {9, 40},
                                                    {8, 42}, {8, 64}, {9, 80}};
    for (size_t i = 0; i < order.size(); i++) {
        EXPECT_EQ(tags[3 + i].type, order[i].first) << i;
        EXPECT_EQ(tags[3 + i].timeStamp, order[i].second) << i;
    }
}

// Sound and pictures that begin at different times, as a live stream's
// often do: each track read with its late start and written with it keeps
// its place, and the pictures stay where their composition offsets put them.
TEST_F(FlvWriter, TracksThatBeginLateAreWrittenWhereTheyBegin) {
    struct Case {
        const char* name;
        std::string path;
        double videoStart, audioStart; // ffprobe's reading of the source; -1: not fixed
    } cases[] = {
        // The first picture is shown at 67 ms (decoded at 0), the sound begins at 112 ms.
        {"sample", MediaTest::SampleFile("flv/sample.flv"), 0.067, 0.112},
        // ffmpeg's file with B-frames: the first picture is shown 80 ms after
        // its decode time; the sound begins where the encoder put it.
        {"ffmpeg", MakeSource(), 0.080, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double videoStart = StreamStart(c.path, "video");
        const double audioStart = StreamStart(c.path, "audio");
        if (c.videoStart >= 0) {
            ASSERT_NEAR(videoStart, c.videoStart, 1e-6);
        }
        if (c.audioStart >= 0) {
            ASSERT_NEAR(audioStart, c.audioStart, 1e-6);
        }
        Source source = Load(c.path);
        ASSERT_FALSE(source.frames.empty());
        ASSERT_FALSE(source.blocks.empty());

        RObject<CFlvContainerWriter> writer(NewWriter(c.name));
        ASSERT_EQ(writer->AddVideoMedia(source.video), 0);
        ASSERT_EQ(writer->AddAudioMedia(source.audio), 0);
        ASSERT_EQ(writer->BeginIndex(), 0);
        for (const RObject<CVideoSample>& lead : source.videoLead)
            ASSERT_EQ(writer->WriteVideoSample(0, lead), 0);
        for (const RObject<CAudioSample>& lead : source.audioLead)
            ASSERT_EQ(writer->WriteAudioSample(0, lead), 0);
        WriteAll(writer, source);
        ASSERT_EQ(writer->EndIndex(), 0);

        const std::string path = folder.Path(std::string(c.name) + ".flv");
        EXPECT_NEAR(StreamStart(path, "video"), videoStart, 1e-6);
        EXPECT_NEAR(StreamStart(path, "audio"), audioStart, 1e-6);
        // Every packet where it was, the sound to the millisecond its frames give.
        const std::vector<Packet> pictures = ProbePackets(c.path, "video");
        const std::vector<Packet> copiedPictures = ProbePackets(path, "video");
        ASSERT_EQ(copiedPictures.size(), pictures.size());
        for (size_t i = 0; i < pictures.size(); i++) {
            EXPECT_EQ(copiedPictures[i].pts, pictures[i].pts) << i;
            EXPECT_EQ(copiedPictures[i].dts, pictures[i].dts) << i;
        }
        const std::vector<Packet> sound = ProbePackets(c.path, "audio");
        const std::vector<Packet> copiedSound = ProbePackets(path, "audio");
        ASSERT_EQ(copiedSound.size(), sound.size());
        for (size_t i = 0; i < sound.size(); i++)
            EXPECT_NEAR(copiedSound[i].dts, sound[i].dts, 1) << i;

        // Read back, the tracks begin late as the source's did.
        Source again = Load(path);
        ASSERT_EQ(again.videoLead.size(), source.videoLead.size());
        ASSERT_EQ(again.audioLead.size(), source.audioLead.size());
        for (size_t i = 0; i < again.videoLead.size(); i++)
            EXPECT_EQ(again.videoLead[i]->GetDuration(), source.videoLead[i]->GetDuration());
        for (size_t i = 0; i < again.audioLead.size(); i++)
            EXPECT_EQ(again.audioLead[i]->GetDuration(), source.audioLead[i]->GetDuration());
    }
}

// A late start comes before the first tag: a sample without data is taken
// as one only then.
TEST_F(FlvWriter, ALateStartMovesTheFirstTagsAndOnlyComesFirst) {
    Source source = Load(MakeSource());
    RObject<CFlvContainerWriter> writer(NewWriter("late"));
    ASSERT_EQ(writer->AddVideoMedia(source.video), 0);
    ASSERT_EQ(writer->AddAudioMedia(source.audio), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    // Pictures 500 ms late, the first shown 80 ms after its decode time;
    // sound 250 ms late (12,000 frames at 48 kHz in two samples).
    RObject<CVideoSample> pictures(new CVideoSample(0, 500, 0));
    ASSERT_EQ(writer->WriteVideoSample(0, pictures), 0);
    for (int i = 0; i < 2; i++) {
        RObject<CAudioSample> sound(new CAudioSample(1, 6000));
        ASSERT_EQ(writer->WriteAudioSample(0, sound), 0);
    }
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(writer->WriteVideoSample(0, source.frames[i]), 0);
    RObject<CVideoSample> between(new CVideoSample(0, 40, 0));
    EXPECT_EQ(writer->WriteVideoSample(0, between), RESULT_NOT_SUPPORTED);
    for (int i = 0; i < 2; i++)
        ASSERT_EQ(writer->WriteAudioSample(0, source.blocks[i]), 0);
    ASSERT_EQ(writer->WriteVideoSample(0, nullptr), 0);
    ASSERT_EQ(writer->WriteAudioSample(0, nullptr), 0);
    ASSERT_EQ(writer->EndIndex(), 0);

    const std::vector<Packet> pictureTags = ProbePackets(folder.Path("late.flv"), "video");
    ASSERT_EQ(pictureTags.size(), 3u);
    ASSERT_EQ(source.frames[0]->GetCompositionOffset(), 80);
    EXPECT_EQ(pictureTags[0].pts, 500);
    EXPECT_EQ(pictureTags[0].dts, 500 - 80);
    EXPECT_EQ(pictureTags[1].dts, 500 - 80 + source.frames[0]->GetDuration());
    const std::vector<Packet> soundTags = ProbePackets(folder.Path("late.flv"), "audio");
    ASSERT_EQ(soundTags.size(), 2u);
    EXPECT_EQ(soundTags[0].dts, 250);
    EXPECT_EQ(soundTags[1].dts, (12000 + 1024) * 1000 / 48000);
    // The file lasts to the later track's end.
    int flags = 0;
    RObject<CFlvScriptDataTag> metadata;
    Tags(folder.Path("late.flv"), flags, metadata);
    ASSERT_NE(metadata, nullptr);
    EXPECT_NEAR(Argument(metadata, "duration"), 0.5 + 0.040 * 3, 1e-9);
}

TEST_F(FlvWriter, VideoTimeStampsAndOffsetsAreConvertedToMilliseconds) {
    Source source = Load(MakeSource());
    ASSERT_GE(source.frames.size(), 4u);
    RObject<CVideoProperties> ntsc(new CVideoProperties(source.video));
    ASSERT_EQ(ntsc->SetTimeScale(30000), 0);
    ASSERT_EQ(ntsc->SetFrameDuration(1001), 0);
    RObject<CFlvContainerWriter> writer(NewWriter("ntsc"));
    ASSERT_EQ(writer->AddVideoMedia(ntsc), 0);
    EXPECT_EQ(writer->WriteAudioSample(0, source.blocks[0]), RESULT_ERROR) << "no audio track";
    EXPECT_FALSE(writer->IsAudioReady(0));
    ASSERT_EQ(writer->BeginIndex(), 0);
    for (int i = 0; i < 4; i++) {
        RObject<CVideoSample> sample(new CVideoSample(source.frames[i]));
        sample->SetDuration(1001);
        sample->SetPictureType(i == 2 ? 2 : i == 0 ? 0 : 1);
        sample->SetCompositionOffset(i == 2 ? 2002 : 0);
        ASSERT_EQ(writer->WriteVideoSample(0, sample), 0);
    }
    ASSERT_EQ(writer->WriteVideoSample(0, nullptr), 0);
    ASSERT_EQ(writer->EndIndex(), 0);

    int flags = 0;
    RObject<CFlvScriptDataTag> metadata;
    const std::vector<WrittenTag> tags = Tags(folder.Path("ntsc.flv"), flags, metadata);
    EXPECT_EQ(flags, 0x01);
    ASSERT_NE(metadata, nullptr);
    EXPECT_NEAR(Argument(metadata, "framerate"), 29.97002997, 1e-8);
    EXPECT_EQ(Argument(metadata, "audiosamplerate"), -1) << "no audio track";
    ASSERT_EQ(tags.size(), 6u);
    const int stamps[] = {0, 33, 66, 100};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(tags[2 + i].timeStamp, stamps[i]);
        EXPECT_EQ(tags[2 + i].packetType, CFlvVideoTag::AvcNalUnits);
        EXPECT_EQ(tags[2 + i].frameType, i == 0 ? CFlvVideoTag::KeyFrame : CFlvVideoTag::InterFrame);
    }
    EXPECT_EQ(tags[4].compositionOffset, 66);
}

TEST_F(FlvWriter, AudioOnlyFiles) {
    Source source = Load(MakeSource());
    RObject<CFlvContainerWriter> writer(NewWriter("sound"));
    ASSERT_EQ(writer->AddAudioMedia(source.audio), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    for (const RObject<CAudioSample>& block : source.blocks)
        ASSERT_EQ(writer->WriteAudioSample(0, block), 0);
    ASSERT_EQ(writer->WriteAudioSample(0, nullptr), 0);
    ASSERT_EQ(writer->EndIndex(), 0);
    int flags = 0;
    RObject<CFlvScriptDataTag> metadata;
    const std::vector<WrittenTag> tags = Tags(folder.Path("sound.flv"), flags, metadata);
    EXPECT_EQ(flags, 0x04);
    EXPECT_EQ(Argument(metadata, "audiosamplerate"), 48000);
    EXPECT_EQ(Argument(metadata, "width"), -1);
    EXPECT_EQ(tags.size(), 2 + source.blocks.size());
    const MediaTest::Probe probe = MediaTest::ProbeFile(folder.Path("sound.flv"));
    EXPECT_EQ(probe.audioCodec, "aac");
    EXPECT_EQ(probe.sampleRate, 48000);
    EXPECT_EQ(ProbePackets(folder.Path("sound.flv"), "audio").size(), source.blocks.size());
}

TEST_F(FlvWriter, FormatsOtherThanAvcAndAacAreRefused) {
    Source source = Load(MakeSource());
    RObject<CVideoProperties> annexB(new CVideoProperties(source.video));
    annexB->SetFormat(FourCharCode("h264"));
    RObject<CFlvContainerWriter> writer(NewWriter("annexb"));
    ASSERT_EQ(writer->AddVideoMedia(annexB), 0);
    EXPECT_EQ(writer->BeginIndex(), RESULT_NOT_SUPPORTED);
    // The header and the onMetaData tag are written already.
    writer.SafeRelease();
    EXPECT_GT(MediaTest::ReadFile(folder.Path("annexb.flv")).size(), 13u + 11);

    RObject<CAudioProperties> pcm(new CAudioProperties(source.audio));
    pcm->SetFormat(FourCharCode("sowt"));
    RObject<CFlvContainerWriter> sound(NewWriter("pcm"));
    ASSERT_EQ(sound->AddAudioMedia(pcm), 0);
    EXPECT_EQ(sound->BeginIndex(), RESULT_NOT_SUPPORTED);
}

TEST_F(FlvWriter, AFailedTagWriteEndsTheThreadWithoutBlockingTheClient) {
    Source source = Load(MakeSource());
    RObject<CFlvContainerWriter> writer(NewWriter("broken"));
    writer->SetQueueSize(2);
    ASSERT_EQ(writer->AddAudioMedia(source.audio), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    // A sound block without bytes cannot become a tag once the sound has
    // begun (before, it is the track's late start).
    ASSERT_EQ(writer->WriteAudioSample(0, source.blocks[0]), 0);
    RObject<CAudioSample> empty(new CAudioSample(1, 1024));
    int result = 0;
    for (int i = 0; i < 50 && result >= 0; i++)
        result = writer->WriteAudioSample(0, empty);
    EXPECT_EQ(result, RESULT_ERROR) << "the queue stops taking samples";
    EXPECT_EQ(writer->EndIndex(), RESULT_ERROR);
}

// H.264 in bytes with start codes cannot go into a tag: it is refused at
// the write that hands it in, and the recording goes on with what can.
TEST_F(FlvWriter, PicturesWithoutLengthPrefixesAreRefusedWhenHandedIn) {
    Source source = Load(MakeSource());
    RObject<CFlvContainerWriter> writer(NewWriter("annexb"));
    ASSERT_EQ(writer->AddVideoMedia(source.video), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    RObject<CVideoSample> plain(new CVideoSample(0, 512, 0));
    RObject<CByteArray> bytes(new CByteArray(reinterpret_cast<const unsigned char*>("\0\0\0\1\x65\x88"), 6));
    RObject<CBufferDataReference> reference(new CBufferDataReference(bytes));
    plain->SetDataReference(reference);
    EXPECT_EQ(writer->WriteVideoSample(0, plain), RESULT_NOT_SUPPORTED);
    for (const RObject<CVideoSample>& frame : source.frames)
        ASSERT_EQ(writer->WriteVideoSample(0, frame), 0);
    EXPECT_EQ(writer->WriteVideoSample(0, plain), RESULT_NOT_SUPPORTED);
    // Before the first picture it would be the track's late start.
    RObject<CVideoSample> nothing(new CVideoSample(0, 512, 0));
    EXPECT_EQ(writer->WriteVideoSample(0, nothing), RESULT_NOT_SUPPORTED) << "a picture without bytes";
    ASSERT_EQ(writer->WriteVideoSample(0, nullptr), 0);
    ASSERT_EQ(writer->EndIndex(), 0);

    const std::string path = folder.Path("annexb.flv");
    EXPECT_EQ(MediaTest::RunCommand("ffmpeg -v error -i '" + path + "' -f null - 2>&1"), "");
    EXPECT_EQ(ProbePackets(path, "video").size(), source.frames.size());
    EXPECT_NEAR(PeerDurations(path), 2.0, 0.05);

    // Refused before anything is written: the file holds the header, the
    // onMetaData tag and the sequence header alone, and peers finish on it.
    RObject<CFlvContainerWriter> refused(NewWriter("refused"));
    ASSERT_EQ(refused->AddVideoMedia(source.video), 0);
    ASSERT_EQ(refused->BeginIndex(), 0);
    EXPECT_EQ(refused->WriteVideoSample(0, plain), RESULT_NOT_SUPPORTED);
    ASSERT_EQ(refused->WriteVideoSample(0, nullptr), 0);
    ASSERT_EQ(refused->EndIndex(), 0);
    const std::string empty = folder.Path("refused.flv");
    int flags = 0;
    RObject<CFlvScriptDataTag> metadata;
    EXPECT_EQ(Tags(empty, flags, metadata).size(), 2u);
    EXPECT_EQ(Argument(metadata, "duration"), 0);
    const std::string info = MediaTest::RunCommand("timeout 120 mediainfo '" + empty + "'; echo exit=$?");
    EXPECT_NE(info.find("exit=0"), std::string::npos) << info;
}

// An output that only goes forward, as a network connection does.
class LiveOutput : public CStream {
public:
    int Read(unsigned char*, int) override { return 0; }
    bool CanWrite() override { return true; }
    int Write(const unsigned char* data, int count) override {
        bytes.insert(bytes.end(), data, data + count);
        return count;
    }
    std::vector<unsigned char> bytes;
};

// Written to an output that cannot be gone back over, the file is written
// straight on in the live form, without a duration, and reads whole.
TEST_F(FlvWriter, ALiveOutputIsWrittenStraightOnWithoutADuration) {
    Source source = Load(MakeSource());
    RObject<LiveOutput> output(new LiveOutput());
    RObject<CFlvContainerWriter> writer(new CFlvContainerWriter());
    RObject<CContainerStreamContext> context(new CContainerStreamContext(output));
    ASSERT_EQ(writer->SetContext(context), 0);
    RObject<CString> base(new CString("live"));
    writer->SetName(base);
    ASSERT_EQ(writer->AddVideoMedia(source.video), 0);
    ASSERT_EQ(writer->AddAudioMedia(source.audio), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    WriteAll(writer, source);
    ASSERT_EQ(writer->EndIndex(), 0);

    const std::string copy = folder.Path("received.flv");
    {
        std::ofstream out(copy, std::ios::binary);
        out.write(reinterpret_cast<const char*>(output->bytes.data()),
                  static_cast<std::streamsize>(output->bytes.size()));
    }
    int flags = 0;
    RObject<CFlvScriptDataTag> metadata;
    const std::vector<WrittenTag> tags = Tags(copy, flags, metadata);
    EXPECT_EQ(tags.size(), 3 + source.frames.size() + source.blocks.size());
    ASSERT_NE(metadata, nullptr);
    EXPECT_EQ(Argument(metadata, "duration"), -1) << "no duration in the live form";
    EXPECT_EQ(Argument(metadata, "width"), 320);
    EXPECT_EQ(ProbePackets(copy, "video").size(), source.frames.size());
    EXPECT_EQ(ProbePackets(copy, "audio").size(), source.blocks.size());
    EXPECT_EQ(MediaTest::RunCommand("ffmpeg -v error -i '" + copy + "' -f null - 2>&1"), "");
}

TEST_F(FlvWriter, EndIndexWithoutEndMarkersFinishes) {
    Source source = Load(MakeSource());
    RObject<CFlvContainerWriter> writer(NewWriter("unfinished"));
    ASSERT_EQ(writer->AddVideoMedia(source.video), 0);
    ASSERT_EQ(writer->AddAudioMedia(source.audio), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    for (int i = 0; i < 5; i++)
        ASSERT_EQ(writer->WriteVideoSample(0, source.frames[i]), 0);
    ASSERT_EQ(writer->WriteAudioSample(0, source.blocks[0]), 0);
    EXPECT_EQ(writer->EndIndex(), 0);
    int flags = 0;
    RObject<CFlvScriptDataTag> metadata;
    const std::vector<WrittenTag> tags = Tags(folder.Path("unfinished.flv"), flags, metadata);
    EXPECT_EQ(tags.size(), 3u + 5 + 1) << "what was queued is written";
}

} // namespace FlvWriterTest
