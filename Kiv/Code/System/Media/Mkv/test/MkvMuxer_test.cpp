#include "Media/Mkv/CMkvBlock.h"
#include "Media/Mkv/CMkvLeaves.h"
#include "Media/Mkv/CMkvSegment.h"
#include "Media/Mkv/CMkvTracks.h"
#include "Media/Mkv/CMkvWebMWriter.h"

#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "MediaTestFiles.h"
#include "MkvTestSupport.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CContainerDataReference.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Mpeg4/CMpegHevcDecoderConfiguration.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using MkvTest::Bytes;

namespace MkvMuxerTest {

RObject<CByteArray> ArrayOf(const Bytes& bytes) {
    return RObject<CByteArray>(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
}

void GiveConfiguration(CMediaProperties* properties, const Bytes& bytes) {
    RObject<CByteArray> array(ArrayOf(bytes));
    RObject<CDecoderBufferProperties> extension(new CDecoderBufferProperties(array));
    properties->AddExtension(extension);
}

RObject<CVideoProperties> Video(unsigned format, int64_t scale, int64_t frameDuration) {
    RObject<CVideoProperties> video(new CVideoProperties());
    video->SetFormat(format);
    video->SetTimeScale(scale);
    video->SetFrameDuration(frameDuration);
    video->SetWidth(320);
    video->SetHeight(240);
    video->SetLanguage('f', 'r', 'e');
    return video;
}

RObject<CAudioProperties> Aac(int rate) {
    RObject<CAudioProperties> audio(new CAudioProperties());
    audio->SetFormat(FourCharCode("mp4a"));
    audio->SetSampleRate(rate);
    audio->SetChannels(2);
    GiveConfiguration(audio, {0x11, 0x90});
    return audio;
}

void SetBytes(CMediaSample* sample, int size, unsigned char fill) {
    RObject<CByteArray> bytes(new CByteArray(Bytes(size, fill).data(), size));
    RObject<CBufferDataReference> reference(new CBufferDataReference(bytes));
    sample->SetDataReference(reference);
}

RObject<CVideoSample> Frame(int duration, int pictureType, int size = 100) {
    RObject<CVideoSample> sample(new CVideoSample(pictureType, duration, 0));
    SetBytes(sample, size, static_cast<unsigned char>(pictureType + 1));
    return sample;
}

RObject<CAudioSample> Sound(int frames, int size = 50) {
    RObject<CAudioSample> sample(new CAudioSample(1, frames));
    SetBytes(sample, size, 0xA0);
    return sample;
}

RObject<CSubtitleSample> Caption(int64_t time, int duration, const std::string& text) {
    RObject<CSubtitleSample> sample(new CSubtitleSample(duration));
    sample->SetTime(time);
    RObject<CByteArray> bytes(
        new CByteArray(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size())));
    RObject<CBufferDataReference> reference(new CBufferDataReference(bytes));
    sample->SetDataReference(reference);
    return sample;
}

// Feeds each track's samples the way the container writer does: a pass over
// the tracks, each ready track getting its next sample or its end.
void Feed(CMkvWebMWriter* writer, const std::vector<std::vector<RObject<CMediaSample>>>& tracks) {
    std::vector<size_t> next(tracks.size(), 0);
    for (bool served = true; served;) {
        served = false;
        for (size_t t = 0; t < tracks.size(); ++t) {
            if (!writer->IsTrackReady(static_cast<int>(t))) continue;
            CMediaSample* sample =
                next[t] < tracks[t].size() ? tracks[t][next[t]++].ObjectPointer() : nullptr;
            EXPECT_EQ(writer->AddSampleToWrite(sample, static_cast<int>(t)), 0);
            served = true;
        }
    }
}

template <typename T> std::vector<RObject<CMediaSample>> Samples(const std::vector<RObject<T>>& typed) {
    std::vector<RObject<CMediaSample>> samples;
    for (const RObject<T>& sample : typed)
        samples.emplace_back(RObject<CMediaSample>(sample.SafeAcquire()));
    return samples;
}

Bytes Contents(CMemoryStream* stream) {
    return Bytes(stream->GetData(), stream->GetData() + stream->GetLength());
}

uint64_t Be(const Bytes& bytes, size_t at, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes.at(at + i);
    return value;
}

// One block of a parsed file.
struct WrittenBlock {
    int track = 0;
    int64_t time = 0;
    int flags = 0;
    int64_t size = 0;
    bool grouped = false;
    int64_t duration = -1;
};

struct Layout {
    MkvTest::ParsedFile parsed;
    std::vector<WrittenBlock> blocks;
    std::vector<uint64_t> clusterTimes;
    std::vector<std::pair<uint64_t, uint64_t>> cues; // time, cluster position
    std::vector<int64_t> clusterPositions;           // from the segment payload start
};

uint64_t UnsignedChild(CMkvElement* element, uint64_t id) {
    RObject<CMkvObject> child(element->GetItem(static_cast<int64_t>(id)));
    auto* leaf = dynamic_cast<CMkvUnsigned*>(child.ObjectPointer());
    return leaf != nullptr ? leaf->GetValue() : ~0ULL;
}

Layout Read(const Bytes& file) {
    Layout layout;
    layout.parsed = MkvTest::Parse(file);
    CMkvSegment* segment = layout.parsed.segment;
    if (segment == nullptr) return layout;
    CList<CMkvCluster>* clusters = segment->GetClusters();
    for (int c = 0; c < clusters->GetCount(); ++c) {
        RObject<CMkvCluster> cluster(clusters->Get(c));
        RObject<CMkvUnsigned> timecode(cluster->GetTimecode());
        const uint64_t clusterTime = timecode != nullptr ? timecode->GetValue() : 0;
        layout.clusterTimes.push_back(clusterTime);
        layout.clusterPositions.push_back(cluster->GetHeaderPosition() - segment->GetPosition());
        CList<CMkvObject>* children = cluster->GetChildren();
        for (int i = 0; i < children->GetCount(); ++i) {
            RObject<CMkvObject> child(children->Get(i));
            WrittenBlock block;
            CMkvBlockBase* base = dynamic_cast<CMkvSimpleBlock*>(child.ObjectPointer());
            if (auto* group = dynamic_cast<CMkvBlockGroup*>(child.ObjectPointer())) {
                block.grouped = true;
                block.duration = static_cast<int64_t>(UnsignedChild(group, 0x9B));
                RObject<CMkvObject> inner(group->GetItem(0xA1));
                base = dynamic_cast<CMkvBlock*>(inner.ObjectPointer());
                if (base == nullptr) continue;
                block.track = base->GetTrackNumber();
                block.time = static_cast<int64_t>(clusterTime) + base->GetTimecode();
                block.flags = base->GetFlags();
                RObject<CMkvFrame> frame(base->GetFrames()->Get(0));
                block.size = frame != nullptr ? frame->GetDataLength() : -1;
                layout.blocks.push_back(block);
                continue;
            }
            if (base == nullptr) continue;
            block.track = base->GetTrackNumber();
            block.time = static_cast<int64_t>(clusterTime) + base->GetTimecode();
            block.flags = base->GetFlags();
            RObject<CMkvFrame> frame(base->GetFrames()->Get(0));
            block.size = frame != nullptr ? frame->GetDataLength() : -1;
            layout.blocks.push_back(block);
        }
    }
    RObject<CList<CMkvObject>> cueElements(segment->GetItems(0x1C53BB6B));
    if (cueElements->GetCount() > 0) {
        RObject<CMkvObject> first(cueElements->Get(0));
        auto* cues = dynamic_cast<CMkvElement*>(first.ObjectPointer());
        for (int i = 0; i < cues->GetChildren()->GetCount(); ++i) {
            RObject<CMkvObject> child(cues->GetChildren()->Get(i));
            auto* point = dynamic_cast<CMkvElement*>(child.ObjectPointer());
            RObject<CMkvObject> positions(point->GetItem(0xB7));
            auto* trackPositions = dynamic_cast<CMkvElement*>(positions.ObjectPointer());
            EXPECT_EQ(UnsignedChild(trackPositions, 0xF7), 1u);
            layout.cues.emplace_back(UnsignedChild(point, 0xB3), UnsignedChild(trackPositions, 0xF1));
        }
    }
    return layout;
}

// Runs a tool on the file and answers its output; the test fails when it fails.
std::string Tool(const std::string& command, const Bytes& file, const std::string& name,
                 const std::string& tail = "") {
    MediaTest::TempFolder folder("mkvmuxer");
    const std::string path = folder.Path(name);
    MediaTest::WriteFile(path, file);
    return MediaTest::RunCommand(command + " " + path + tail);
}

struct Muxed {
    RObject<CMemoryStream> stream{new CMemoryStream()};
    RObject<CMkvWebMWriter> writer{new CMkvWebMWriter(stream)};
};

TEST(MkvMuxer, AFileWithoutSamplesHasItsHeadAndEmptyCues) {
    for (const bool webm : {false, true}) {
        SCOPED_TRACE(webm ? "webm" : "matroska");
        Muxed muxed;
        muxed.writer->SetWebMMode(webm);
        muxed.writer->SetWebMMode(false); // changes nothing
        RObject<CVideoProperties> video(Video(FourCharCode("VP80"), 25, 1));
        ASSERT_EQ(muxed.writer->AddVideoTrack(video), 0);
        ASSERT_EQ(muxed.writer->Begin(), 0);
        EXPECT_EQ(muxed.writer->AddSampleToWrite(nullptr, 0), 0);
        ASSERT_GE(muxed.writer->End(), 0);
        const Bytes file = Contents(muxed.stream);
        const size_t start = webm ? 48 : 52;
        EXPECT_EQ(muxed.writer->GetSegmentPayloadStart(), static_cast<int64_t>(start));
        EXPECT_EQ(Be(file, start - 12, 4), 0x18538067u);
        EXPECT_EQ(file[start - 8], 0x01) << "an 8-byte size field";
        EXPECT_EQ(Be(file, start - 7, 7), file.size() - start) << "the segment covers the rest of the file";
        // The SeekHead: three Seeks of 21 bytes.
        EXPECT_EQ(Be(file, start, 4), 0x114D9B74u);
        EXPECT_EQ(file[start + 4], 0x80 | 63);
        // The empty Cues close the file: ID and a one-byte size 0.
        EXPECT_EQ(Be(file, file.size() - 5, 4), 0x1C53BB6Bu);
        EXPECT_EQ(file.back(), 0x80);

        const Layout layout = Read(file);
        ASSERT_NE(layout.parsed.segment, nullptr);
        EXPECT_TRUE(layout.blocks.empty());
        EXPECT_TRUE(layout.clusterTimes.empty());
        RObject<CMkvInfo> info(layout.parsed.segment->GetInfo());
        ASSERT_NE(info, nullptr);
        RObject<CMkvFloat> duration(info->GetDuration());
        EXPECT_EQ(duration->GetDoubleValue(), 0.0);
        RObject<CMkvUnsigned> scale(info->GetTimecodeScale());
        EXPECT_EQ(scale->GetValue(), 1000000u);
        // Every Seek points at its element.
        RObject<CMkvObject> head(layout.parsed.segment->GetItem(0x114D9B74));
        auto* seekHead = dynamic_cast<CMkvElement*>(head.ObjectPointer());
        ASSERT_NE(seekHead, nullptr);
        ASSERT_EQ(seekHead->GetChildren()->GetCount(), 3);
        for (int i = 0; i < 3; ++i) {
            RObject<CMkvObject> child(seekHead->GetChildren()->Get(i));
            auto* seek = dynamic_cast<CMkvElement*>(child.ObjectPointer());
            RObject<CMkvObject> idLeaf(seek->GetItem(0x53AB));
            const uint64_t id = dynamic_cast<CMkvBinary*>(idLeaf.ObjectPointer())->GetUnsignedValue();
            const uint64_t at = UnsignedChild(seek, 0x53AC);
            const uint64_t targets[] = {0x1549A966, 0x1654AE6B, 0x1C53BB6B};
            EXPECT_EQ(id, targets[i]);
            EXPECT_EQ(Be(file, start + at, 4), id) << i;
        }
        const std::string report = Tool("mkvinfo -a", file, webm ? "empty.webm" : "empty.mkv");
        EXPECT_EQ(report.find("Warning"), std::string::npos) << report;
        EXPECT_NE(report.find(webm ? "Document type: webm" : "Document type: matroska"), std::string::npos)
            << report;
        EXPECT_NE(report.find("Orvelle Matroska Writer 0.1"), std::string::npos);
    }
}

TEST(MkvMuxer, TracksAreMergedByTheirRunningTime) {
    Muxed muxed;
    RObject<CVideoProperties> video(Video(FourCharCode("VP80"), 25, 1));
    RObject<CAudioProperties> audio(Aac(48000));
    ASSERT_EQ(muxed.writer->AddVideoTrack(video), 0);
    ASSERT_EQ(muxed.writer->AddAudioTrack(audio), 0);
    ASSERT_EQ(muxed.writer->Begin(), 0);
    std::vector<RObject<CVideoSample>> frames;
    for (int i = 0; i < 5; ++i)
        frames.push_back(Frame(1, i == 0 ? 0 : 1, 100 + i));
    std::vector<RObject<CAudioSample>> sounds;
    for (int i = 0; i < 10; ++i)
        sounds.push_back(Sound(1024, 50 + i));
    Feed(muxed.writer, {Samples(frames), Samples(sounds)});
    ASSERT_GE(muxed.writer->End(), 0);
    EXPECT_EQ(muxed.writer->GetDuration(), 213) << "ten AAC frames outlast five pictures";

    const Bytes file = Contents(muxed.stream);
    const Layout layout = Read(file);
    // Audio starts: each the sum of the durations before it, truncated.
    const std::vector<std::pair<int, int64_t>> expected = {{1, 0},   {2, 0},   {2, 21},  {1, 40},  {2, 42},
                                                           {2, 64},  {1, 80},  {2, 85},  {2, 106}, {1, 120},
                                                           {2, 128}, {2, 149}, {1, 160}, {2, 170}, {2, 192}};
    ASSERT_EQ(layout.blocks.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(layout.blocks[i].track, expected[i].first) << i;
        EXPECT_EQ(layout.blocks[i].time, expected[i].second) << i;
        EXPECT_FALSE(layout.blocks[i].grouped);
    }
    EXPECT_EQ(layout.blocks[0].flags, 0x80) << "the key frame";
    EXPECT_EQ(layout.blocks[3].flags, 0);
    EXPECT_EQ(layout.blocks[1].flags, 0) << "audio blocks carry no flags";
    EXPECT_EQ(layout.blocks[3].size, 101);
    EXPECT_EQ(layout.blocks[2].size, 51);
    ASSERT_EQ(layout.cues.size(), 1u);
    EXPECT_EQ(layout.cues[0].first, 0u);
    EXPECT_EQ(layout.cues[0].second, static_cast<uint64_t>(layout.clusterPositions[0]));

    RObject<CMkvInfo> info(layout.parsed.segment->GetInfo());
    RObject<CMkvFloat> duration(info->GetDuration());
    EXPECT_EQ(duration->GetDoubleValue(), 213.0);

    // The track entries.
    RObject<CMkvTracks> tracks(layout.parsed.segment->GetTracks());
    ASSERT_NE(tracks, nullptr);
    ASSERT_EQ(tracks->GetTrackEntries()->GetCount(), 2);
    RObject<CMkvObject> first(tracks->GetTrackEntries()->Get(0));
    auto* videoEntry = dynamic_cast<CMkvTrackEntry*>(first.ObjectPointer());
    RObject<CMkvUnsigned> videoDuration(videoEntry->GetDefaultDuration());
    EXPECT_EQ(videoDuration->GetValue(), 40000000u);
    RObject<CMkvString> codec(videoEntry->GetCodecId());
    EXPECT_STREQ(codec->GetValue(), "V_VP8");
    RObject<CMkvString> language(videoEntry->GetLanguage());
    EXPECT_STREQ(language->GetValue(), "fre");
    RObject<CMkvElement> settings(videoEntry->GetVideo());
    auto* videoSettings = dynamic_cast<CMkvVideo*>(settings.ObjectPointer());
    ASSERT_NE(videoSettings, nullptr);
    RObject<CMkvUnsigned> width(videoSettings->GetPixelWidth());
    EXPECT_EQ(width->GetValue(), 320u);
    EXPECT_EQ(UnsignedChild(videoSettings, 0x54BA), 240u);
    RObject<CMkvObject> second(tracks->GetTrackEntries()->Get(1));
    auto* audioEntry = dynamic_cast<CMkvTrackEntry*>(second.ObjectPointer());
    EXPECT_EQ(UnsignedChild(audioEntry, 0xD7), 2u);
    EXPECT_EQ(UnsignedChild(audioEntry, 0x83), 2u);
    EXPECT_EQ(UnsignedChild(audioEntry, 0x23E383), 21333333u);
    RObject<CMkvBinary> codecPrivate(audioEntry->GetCodecPrivate());
    ASSERT_NE(codecPrivate, nullptr);
    ASSERT_GE(codecPrivate->ReadData(layout.parsed.stream), 0);
    RObject<CByteArray> config(codecPrivate->GetData());
    EXPECT_TRUE(config->Equals(Bytes{0x11, 0x90}.data(), 2));
    RObject<CMkvElement> sound(audioEntry->GetAudio());
    auto* audioSettings = dynamic_cast<CMkvAudio*>(sound.ObjectPointer());
    RObject<CMkvFloat> rate(audioSettings->GetSamplingFrequency());
    EXPECT_EQ(rate->GetDoubleValue(), 48000.0);
    RObject<CMkvUnsigned> channels(audioSettings->GetChannels());
    EXPECT_EQ(channels->GetValue(), 2u);

    // ffprobe sees the same packets at the same times.
    std::istringstream lines(
        Tool("ffprobe -v quiet -show_entries packet=stream_index,pts,size -of csv=p=0", file, "merged.mkv"));
    std::string line;
    size_t count = 0;
    while (std::getline(lines, line) && count < expected.size()) {
        std::istringstream fields(line);
        std::string index, pts, size;
        std::getline(fields, index, ',');
        std::getline(fields, pts, ',');
        std::getline(fields, size, ',');
        EXPECT_EQ(std::stoi(index) + 1, expected[count].first) << line;
        EXPECT_EQ(std::stoll(pts), expected[count].second) << line;
        ++count;
    }
    EXPECT_EQ(count, expected.size());
}

TEST(MkvMuxer, ClustersStartAtKeyFramesAfterOthers) {
    Muxed muxed;
    RObject<CVideoProperties> video(Video(FourCharCode("VP80"), 25, 1));
    ASSERT_EQ(muxed.writer->AddVideoTrack(video), 0);
    ASSERT_EQ(muxed.writer->Begin(), 0);
    std::vector<RObject<CVideoSample>> frames;
    for (int i = 0; i < 36; ++i)
        frames.push_back(Frame(1, i % 12 == 0 ? 0 : 2));
    Feed(muxed.writer, {Samples(frames)});
    ASSERT_GE(muxed.writer->End(), 0);
    const Layout layout = Read(Contents(muxed.stream));
    EXPECT_EQ(layout.clusterTimes, (std::vector<uint64_t>{0, 480, 960}));
    ASSERT_EQ(layout.cues.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(layout.cues[i].first, layout.clusterTimes[i]);
        EXPECT_EQ(layout.cues[i].second, static_cast<uint64_t>(layout.clusterPositions[i]));
    }
    ASSERT_EQ(layout.blocks.size(), 36u);
    EXPECT_EQ(layout.blocks[13].time, 520);
}

TEST(MkvMuxer, ClustersWithoutKeyFramesHaveNoCuePoint) {
    {
        // All-intra pictures: runs of key frames do not split clusters; the maximum does.
        Muxed muxed;
        muxed.writer->SetMaximumClusterDuration(1000);
        RObject<CVideoProperties> video(Video(FourCharCode("VP80"), 25, 1));
        ASSERT_EQ(muxed.writer->AddVideoTrack(video), 0);
        ASSERT_EQ(muxed.writer->Begin(), 0);
        std::vector<RObject<CVideoSample>> frames;
        for (int i = 0; i < 60; ++i)
            frames.push_back(Frame(1, 0, 10));
        MkvTest::MkvLog log;
        Feed(muxed.writer, {Samples(frames)});
        ASSERT_GE(muxed.writer->End(), 0);
        const Layout layout = Read(Contents(muxed.stream));
        EXPECT_EQ(layout.clusterTimes, (std::vector<uint64_t>{0, 1040, 2080}));
        ASSERT_EQ(layout.cues.size(), 1u);
        EXPECT_EQ(log.Count("Warning: MkvWebMWriter: Cluster did not start with keyframe.\n"), 2);
    }
    {
        Muxed muxed;
        RObject<CAudioProperties> audio(Aac(48000));
        ASSERT_EQ(muxed.writer->AddAudioTrack(audio), 0);
        ASSERT_EQ(muxed.writer->Begin(), 0);
        std::vector<RObject<CAudioSample>> sounds;
        for (int i = 0; i < 20; ++i)
            sounds.push_back(Sound(1024));
        MkvTest::MkvLog log;
        Feed(muxed.writer, {Samples(sounds)});
        ASSERT_GE(muxed.writer->End(), 0);
        const Layout layout = Read(Contents(muxed.stream));
        EXPECT_EQ(layout.clusterTimes.size(), 1u);
        EXPECT_TRUE(layout.cues.empty());
        EXPECT_EQ(log.Count("Cluster did not start with keyframe"), 1);
        EXPECT_EQ(layout.blocks.size(), 20u);
    }
}

// The Cues of a file with one cluster: 4-byte ID, size byte, one CuePoint.
TEST(MkvMuxer, CuesGoInFrontWhenTheReservationHoldsThem) {
    auto mux = [](long long reserved, MkvTest::MkvLog* log) {
        Muxed muxed;
        muxed.writer->SetReservedCueSpace(reserved);
        RObject<CVideoProperties> video(Video(FourCharCode("VP80"), 25, 1));
        EXPECT_EQ(muxed.writer->AddVideoTrack(video), 0);
        EXPECT_EQ(muxed.writer->Begin(), 0);
        std::vector<RObject<CVideoSample>> frames;
        for (int i = 0; i < 3; ++i)
            frames.push_back(Frame(1, i == 0 ? 0 : 1));
        Feed(muxed.writer, {Samples(frames)});
        EXPECT_GE(muxed.writer->End(), 0);
        (void)log;
        return Contents(muxed.stream);
    };
    const Bytes plain = mux(0, nullptr);
    const Layout plainLayout = Read(plain);
    ASSERT_EQ(plainLayout.cues.size(), 1u);
    // Cues: ID 4, size 1, CuePoint BB 8x, CueTime B3 81 00, CueTrackPositions B7 ..
    const int64_t cueLength = 5 + 2 + 3 + 2 + 3 + 3;
    EXPECT_EQ(Be(plain, plain.size() - cueLength, 4), 0x1C53BB6Bu) << "the Cues close the file";

    {
        const Bytes front = mux(cueLength + 9, nullptr);
        EXPECT_EQ(front.size(), plain.size() + 9);
        const Layout layout = Read(front);
        ASSERT_EQ(layout.cues.size(), 1u);
        EXPECT_EQ(layout.cues[0].second, static_cast<uint64_t>(layout.clusterPositions[0]));
        const int64_t reservation = layout.clusterPositions[0] + 52 - cueLength - 9;
        EXPECT_EQ(Be(front, reservation, 4), 0x1C53BB6Bu);
        EXPECT_EQ(front[reservation + cueLength], 0xEC);
        EXPECT_EQ(Be(front, reservation + cueLength + 1, 8), 0x0100000000000000u) << "a Void holding 0";
        EXPECT_EQ(Be(front, front.size() - 4, 4) == 0x1C53BB6Bu, false);
        const std::string report = Tool("mkvinfo -a", front, "front.mkv");
        EXPECT_EQ(report.find("Warning"), std::string::npos) << report;
        EXPECT_NE(report.find("Cue point"), std::string::npos) << report;
    }
    {
        MkvTest::MkvLog log;
        const Bytes back = mux(cueLength + 8, nullptr);
        EXPECT_EQ(
            log.Count("CMkvWebMWriter::End: Not enough space to put Cues in front, putting them in back "
                      "instead. \n"),
            1);
        EXPECT_EQ(back.size(), plain.size() + cueLength + 8);
        EXPECT_EQ(Be(back, back.size() - cueLength, 4), 0x1C53BB6Bu);
        const Layout layout = Read(back);
        const int64_t reservation = layout.clusterPositions[0] + 52 - cueLength - 8;
        EXPECT_EQ(back[reservation], 0xEC);
        EXPECT_EQ(Be(back, reservation + 1, 8), 0x0100000000000000u + cueLength + 8 - 9);
        EXPECT_EQ(layout.cues.size(), 1u);
        const std::string report = Tool("mkvinfo -a", back, "back.mkv");
        EXPECT_EQ(report.find("Warning"), std::string::npos) << report;
        EXPECT_NE(report.find("EBML void"), std::string::npos) << report;
    }
    {
        MkvTest::MkvLog log;
        Muxed muxed;
        for (long long refused : {1LL, 8LL, -5LL})
            muxed.writer->SetReservedCueSpace(refused);
        EXPECT_EQ(log.Count("Error! Invalid Reserved Cue Space. Value must be 0, or 9 or more bytes. \n"), 3);
    }
}

TEST(MkvMuxer, SubtitlesAreBlockGroupsWithTheirDuration) {
    Muxed muxed;
    RObject<CVideoProperties> video(Video(FourCharCode("VP80"), 25, 1));
    RObject<CAudioProperties> audio(Aac(48000));
    RObject<CSubtitleProperties> text(new CSubtitleProperties());
    text->SetFormat(FourCharCode("utf8"));
    ASSERT_EQ(muxed.writer->AddVideoTrack(video), 0);
    ASSERT_EQ(muxed.writer->AddAudioTrack(audio), 0);
    ASSERT_EQ(muxed.writer->AddSubtitleTrack(text), 0);
    ASSERT_EQ(muxed.writer->Begin(), 0);
    std::vector<RObject<CVideoSample>> frames;
    for (int i = 0; i < 25; ++i)
        frames.push_back(Frame(1, i == 0 ? 0 : 1));
    std::vector<RObject<CAudioSample>> sounds;
    for (int i = 0; i < 47; ++i)
        sounds.push_back(Sound(1024));
    std::vector<RObject<CSubtitleSample>> captions = {Caption(100, 500, "Hello"), Caption(700, 250, "World")};
    Feed(muxed.writer, {Samples(frames), Samples(sounds), Samples(captions)});
    ASSERT_GE(muxed.writer->End(), 0);
    EXPECT_EQ(muxed.writer->GetDuration(), 1002) << "subtitles do not count";
    const Bytes file = Contents(muxed.stream);
    const Layout layout = Read(file);
    std::vector<WrittenBlock> groups;
    for (const WrittenBlock& block : layout.blocks)
        if (block.grouped) groups.push_back(block);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].track, 3);
    EXPECT_EQ(groups[0].time, 100);
    EXPECT_EQ(groups[0].duration, 500);
    EXPECT_EQ(groups[0].flags, 0);
    EXPECT_EQ(groups[1].time, 700);
    EXPECT_EQ(groups[1].size, 5);
    RObject<CMkvTracks> tracks(layout.parsed.segment->GetTracks());
    RObject<CMkvObject> third(tracks->GetTrackEntries()->Get(2));
    auto* entry = dynamic_cast<CMkvTrackEntry*>(third.ObjectPointer());
    EXPECT_EQ(UnsignedChild(entry, 0x83), 17u);
    EXPECT_EQ(UnsignedChild(entry, 0x88), 0u);
    EXPECT_EQ(entry->GetDefaultDuration(), nullptr);
    RObject<CMkvString> codec(entry->GetCodecId());
    EXPECT_STREQ(codec->GetValue(), "S_TEXT/UTF8");
    const std::string probe =
        Tool("ffprobe -v quiet -select_streams s -show_entries packet=pts,duration -of csv=p=0", file,
             "captions.mkv");
    EXPECT_EQ(probe, "100,500\n700,250\n");
}

TEST(MkvMuxer, BadInputIsRefusedOrReported) {
    {
        // Entries are numbered by kind: a video track after audio would be written as video.
        Muxed muxed;
        RObject<CAudioProperties> audio(Aac(48000));
        RObject<CVideoProperties> video(Video(FourCharCode("VP80"), 25, 1));
        RObject<CSubtitleProperties> text(new CSubtitleProperties());
        ASSERT_EQ(muxed.writer->AddAudioTrack(audio), 0);
        EXPECT_EQ(muxed.writer->AddVideoTrack(video), RESULT_BAD_ORDER_ERROR);
        ASSERT_EQ(muxed.writer->AddSubtitleTrack(text), 0);
        EXPECT_EQ(muxed.writer->AddAudioTrack(audio), RESULT_BAD_ORDER_ERROR);
        EXPECT_EQ(muxed.writer->AddVideoTrack(nullptr), RESULT_ARGUMENT_NULL);
        ASSERT_EQ(muxed.writer->Begin(), 0);
        EXPECT_EQ(muxed.writer->AddSampleToWrite(nullptr, 2), RESULT_ARGUMENT_OUT_OF_RANGE);
        EXPECT_EQ(muxed.writer->AddSampleToWrite(nullptr, -1), RESULT_ARGUMENT_OUT_OF_RANGE);
        EXPECT_FALSE(muxed.writer->IsTrackReady(7));
    }
    {
        // At most 256 tracks.
        Muxed muxed;
        RObject<CAudioProperties> audio(Aac(48000));
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(muxed.writer->AddAudioTrack(audio), 0);
        EXPECT_EQ(muxed.writer->AddAudioTrack(audio), RESULT_ARRAY_FULL);
    }
    {
        // Durations: 0 warns and shares the next start; a negative one counts as 0.
        Muxed muxed;
        RObject<CVideoProperties> video(Video(FourCharCode("VP80"), 25, 1));
        ASSERT_EQ(muxed.writer->AddVideoTrack(video), 0);
        ASSERT_EQ(muxed.writer->Begin(), 0);
        std::vector<RObject<CVideoSample>> frames = {Frame(1, 0), Frame(0, 1), Frame(-5, 1), Frame(1, 1),
                                                     Frame(1, 1)};
        MkvTest::MkvLog log;
        Feed(muxed.writer, {Samples(frames)});
        EXPECT_EQ(log.Count("Warning: CMkvWebMWriter: Writer requires duration to be set."), 2);
        ASSERT_GE(muxed.writer->End(), 0);
        const Layout layout = Read(Contents(muxed.stream));
        ASSERT_EQ(layout.blocks.size(), 5u);
        const int64_t times[] = {0, 40, 40, 40, 80};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(layout.blocks[i].time, times[i]) << i;
    }
    {
        // A second sample for a track that still has one pending is not stored.
        Muxed muxed;
        RObject<CVideoProperties> video(Video(FourCharCode("VP80"), 25, 1));
        RObject<CAudioProperties> audio(Aac(48000));
        ASSERT_EQ(muxed.writer->AddVideoTrack(video), 0);
        ASSERT_EQ(muxed.writer->AddAudioTrack(audio), 0);
        ASSERT_EQ(muxed.writer->Begin(), 0);
        MkvTest::MkvLog log;
        EXPECT_EQ(muxed.writer->AddSampleToWrite(Frame(1, 0), 0), 0);
        EXPECT_FALSE(muxed.writer->IsTrackReady(0));
        // Neither the refused sample's duration nor its start reach the track.
        EXPECT_EQ(muxed.writer->AddSampleToWrite(Frame(5, 1), 0), 0);
        EXPECT_EQ(log.Count("You used writer incorrectly"), 1);
        EXPECT_EQ(muxed.writer->AddSampleToWrite(Sound(1024), 1), 0);
        EXPECT_EQ(muxed.writer->AddSampleToWrite(Frame(1, 1), 0), 0);
        // The end of a track with a sample pending is still its end (and still misuse).
        EXPECT_EQ(muxed.writer->AddSampleToWrite(nullptr, 0), 0);
        EXPECT_EQ(muxed.writer->AddSampleToWrite(nullptr, 1), 0);
        EXPECT_EQ(muxed.writer->AddSampleToWrite(Sound(1024), 1), 0) << "after the end of the track";
        EXPECT_EQ(log.Count("You used writer incorrectly"), 3);
        ASSERT_GE(muxed.writer->End(), 0);
        const Layout layout = Read(Contents(muxed.stream));
        std::vector<std::pair<int, int64_t>> written;
        for (const WrittenBlock& block : layout.blocks)
            written.emplace_back(block.track, block.time);
        EXPECT_EQ(written, (std::vector<std::pair<int, int64_t>>{{1, 0}, {2, 0}, {1, 40}}));
        EXPECT_EQ(muxed.writer->GetDuration(), 80);
    }
    {
        // A sample whose bytes are still in another file cannot be written: the
        // failure stays pending and End reports it.
        Muxed muxed;
        RObject<CAudioProperties> audio(Aac(48000));
        ASSERT_EQ(muxed.writer->AddAudioTrack(audio), 0);
        ASSERT_EQ(muxed.writer->Begin(), 0);
        RObject<CAudioSample> elsewhere(new CAudioSample(1, 1024));
        RObject<CContainerDataReference> reference(new CContainerDataReference(1000, 20));
        elsewhere->SetDataReference(reference);
        const int64_t before = muxed.stream->GetLength();
        EXPECT_EQ(muxed.writer->AddSampleToWrite(elsewhere, 0), 0);
        EXPECT_FALSE(muxed.writer->IsTrackReady(0));
        EXPECT_EQ(muxed.writer->End(), RESULT_ERROR);
        const int64_t clusterHead = 4 + 8 + 3;
        EXPECT_EQ(muxed.stream->GetLength(), before + clusterHead) << "no block was begun";
    }
    {
        // End without a successful Begin has no head to finish.
        Muxed muxed;
        EXPECT_EQ(muxed.writer->End(), RESULT_BAD_ORDER_ERROR);
    }
}

// A track's timeline is the sum of its durations: time stamps out of order
// change nothing, and streams without their decoder configuration are reported.
TEST(MkvMuxer, TimeStampsAreNotTheTimelineAndMissingConfigurationsAreReported) {
    Muxed muxed;
    RObject<CVideoProperties> video(Video(FourCharCode("avc1"), 25, 1));
    RObject<CAudioProperties> audio(new CAudioProperties());
    audio->SetFormat(FourCharCode("mp4a"));
    audio->SetSampleRate(44100);
    audio->SetChannels(1);
    MkvTest::MkvLog log;
    ASSERT_EQ(muxed.writer->AddVideoTrack(video), 0);
    ASSERT_EQ(muxed.writer->AddAudioTrack(audio), 0);
    ASSERT_EQ(muxed.writer->Begin(), 0);
    EXPECT_EQ(log.Count("CMkvTrackEntry: the V_MPEG4/ISO/AVC track has no decoder configuration.\n"), 1);
    EXPECT_EQ(log.Count("CMkvTrackEntry: the A_AAC track has no decoder configuration.\n"), 1);
    std::vector<RObject<CVideoSample>> frames;
    const int64_t stamps[] = {999, 0, 5000, -40};
    for (int i = 0; i < 4; ++i) {
        frames.push_back(Frame(1, i == 0 ? 0 : 1));
        frames.back()->SetTime(stamps[i]);
    }
    std::vector<RObject<CAudioSample>> sounds = {Sound(1024), Sound(1024)};
    sounds[0]->SetTime(77777);
    Feed(muxed.writer, {Samples(frames), Samples(sounds)});
    ASSERT_GE(muxed.writer->End(), 0);
    const Layout layout = Read(Contents(muxed.stream));
    std::vector<int64_t> pictures, blocks;
    for (const WrittenBlock& block : layout.blocks)
        (block.track == 1 ? pictures : blocks).push_back(block.time);
    EXPECT_EQ(pictures, (std::vector<int64_t>{0, 40, 80, 120}));
    EXPECT_EQ(blocks, (std::vector<int64_t>{0, 23}));
    RObject<CMkvTracks> tracks(layout.parsed.segment->GetTracks());
    for (int i = 0; i < 2; ++i) {
        RObject<CMkvObject> entry(tracks->GetTrackEntries()->Get(i));
        EXPECT_EQ(dynamic_cast<CMkvTrackEntry*>(entry.ObjectPointer())->GetCodecPrivate(), nullptr);
    }
}

TEST(MkvMuxer, LongClustersAreLimitedToBlockTimes) {
    Muxed muxed;
    muxed.writer->SetMaximumClusterDuration(100000);
    RObject<CVideoProperties> video(Video(FourCharCode("VP80"), 1, 10));
    ASSERT_EQ(muxed.writer->AddVideoTrack(video), 0);
    ASSERT_EQ(muxed.writer->Begin(), 0);
    std::vector<RObject<CVideoSample>> frames;
    for (int i = 0; i < 8; ++i)
        frames.push_back(Frame(10, i == 0 ? 0 : 1, 4));
    Feed(muxed.writer, {Samples(frames)});
    ASSERT_GE(muxed.writer->End(), 0);
    const Layout layout = Read(Contents(muxed.stream));
    ASSERT_EQ(layout.blocks.size(), 8u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(layout.blocks[i].time, static_cast<int64_t>(i) * 10000) << "relative times stay in 16 bits";
    EXPECT_EQ(layout.clusterTimes, (std::vector<uint64_t>{0, 40000}));
}

TEST(MkvTracks, CodecIdsAndAudioFrameDurations) {
    const struct {
        const char four[5];
        const char* codecId;
    } codecIds[] = {{".mp3", "A_MPEG/L3"},       {"MSVC", "V_MS/VFW/FOURCC"},  {"VP80", "V_VP8"},
                    {"ac-3", "A_AC3"},           {"ass ", "S_TEXT/ASS"},       {"avc1", "V_MPEG4/ISO/AVC"},
                    {"h264", "V_MPEG4/ISO/AVC"}, {"h265", "V_MPEGH/ISO/HEVC"}, {"hvc1", "V_MPEGH/ISO/HEVC"},
                    {"mp4a", "A_AAC"},           {"theo", "V_THEORA"},         {"utf8", "S_TEXT/UTF8"},
                    {"vorb", "A_VORBIS"},        {"jpeg", "Unknown"}};
    for (const auto& c : codecIds) {
        const unsigned format = (unsigned(uint8_t(c.four[0])) << 24) | (unsigned(uint8_t(c.four[1])) << 16) |
                                (unsigned(uint8_t(c.four[2])) << 8) | unsigned(uint8_t(c.four[3]));
        RObject<CString> codecId(CMkvHelper::ConvertFourToMkvCodecId(format));
        EXPECT_STREQ(codecId->GetChars(), c.codecId) << c.four;
    }
    const struct {
        unsigned format;
        int rate;
        int64_t duration;
        bool logged;
    } durations[] = {{FourCharCode("mp4a"), 48000, 21333333, false},
                     {FourCharCode("mp4a"), 44100, 23219954, false},
                     {FourCharCode("mp4a"), 0, 0, false},
                     {FourCharCode("ac-3"), 44100, 32000000, false},
                     {FourCharCode("ac-3"), 48000, 32000000, false},
                     {FourCharCode("vorb"), 48000, 0, false},
                     {FourCharCode(".mp3"), 48000, 0, true}};
    for (const auto& c : durations) {
        RObject<CAudioProperties> audio(new CAudioProperties());
        audio->SetFormat(c.format);
        audio->SetSampleRate(c.rate);
        MkvTest::MkvLog log;
        EXPECT_EQ(CMkvHelper::GetAudioDefaultDuration(audio), c.duration);
        EXPECT_EQ(log.Count("Unknown Duration"), c.logged ? 1 : 0);
    }
    RObject<CVideoProperties> ntsc(Video(FourCharCode("VP80"), 30000, 1001));
    RObject<CMkvTrackEntry> entry(CMkvTrackEntry::CreateVideoTrackEntry(ntsc, 1));
    RObject<CMkvUnsigned> frameDuration(entry->GetDefaultDuration());
    EXPECT_EQ(frameDuration->GetValue(), 33366666u);
    RObject<CVideoProperties> unknownRate(Video(FourCharCode("VP80"), 0, 0));
    RObject<CMkvTrackEntry> noRate(CMkvTrackEntry::CreateVideoTrackEntry(unknownRate, 1));
    EXPECT_EQ(noRate->GetDefaultDuration(), nullptr);
    // Every entry draws its own UID.
    RObject<CMkvTrackEntry> again(CMkvTrackEntry::CreateVideoTrackEntry(ntsc, 1));
    EXPECT_NE(UnsignedChild(entry, 0x73C5), UnsignedChild(again, 0x73C5));
}

TEST(MkvTracks, HevcCodecPrivateIsRebuilt) {
    RObject<CMpegHevcDecoderConfiguration> source(new CMpegHevcDecoderConfiguration());
    source->SetProfile(1);
    source->SetLevel(93);
    source->SetChromaFormat(1);
    source->SetLumaBitDepth(10);
    source->SetChromaBitDepth(10);
    source->SetNalUnitLengthSize(4);
    source->SetProfileCompatibility(0x60000000);
    const Bytes vps = {0x40, 0x01, 0x0C}, sps = {0x42, 0x01, 0x01, 0x01},
                pps = {0x44, 0x01, 0xC1, 0x72, 0xB4};
    source->AddVideoParameterSet(ArrayOf(vps));
    source->AddSequenceParameterSet(ArrayOf(sps));
    source->AddPictureParameterSet(ArrayOf(pps));
    RObject<CByteArray> record;
    ASSERT_GE(source->Write(record), 0);

    RObject<CVideoProperties> video(Video(FourCharCode("hvc1"), 25, 1));
    video->SetFieldOrder(1);
    RObject<CByteArray> copy(new CByteArray(record->GetData(), record->length));
    RObject<CDecoderBufferProperties> extension(new CDecoderBufferProperties(copy));
    video->AddExtension(extension);
    RObject<CMkvTrackEntry> entry(CMkvTrackEntry::CreateVideoTrackEntry(video, 1));
    RObject<CMkvBinary> codecPrivate(entry->GetCodecPrivate());
    ASSERT_NE(codecPrivate, nullptr);
    RObject<CByteArray> data(codecPrivate->GetData());
    const Bytes bytes(data->GetData(), data->GetData() + data->length);
    ASSERT_EQ(bytes.size(), 23u + 3 * 3 + vps.size() + sps.size() + pps.size() + 3 * 2);
    EXPECT_EQ(bytes[0], 0) << "version byte written as 0";
    EXPECT_EQ(bytes[1], 0x01);
    EXPECT_EQ(Be(bytes, 2, 4), 0x60000000u);
    EXPECT_EQ(Be(bytes, 6, 2), 0xB000u) << "progressive, non-packed and frame-only";
    EXPECT_EQ(bytes[12], 93);
    EXPECT_EQ(Be(bytes, 13, 2), 0xF000u);
    EXPECT_EQ(bytes[16], 0xFD);
    EXPECT_EQ(bytes[17], 0xFA);
    EXPECT_EQ(bytes[18], 0xFA);
    EXPECT_EQ(bytes[21] & 3, 3);
    EXPECT_EQ(bytes[22], 3);
    EXPECT_EQ(bytes[23], 32);
    EXPECT_EQ(Be(bytes, 24, 2), 1u);
    EXPECT_EQ(Be(bytes, 26, 2), vps.size());
    EXPECT_EQ(Bytes(bytes.begin() + 28, bytes.begin() + 31), vps);
    EXPECT_EQ(bytes[31], 33);
    EXPECT_EQ(bytes[31 + 5 + sps.size()], 34);

    // 'h265' data is copied as it is.
    RObject<CVideoProperties> annexB(Video(FourCharCode("h265"), 25, 1));
    GiveConfiguration(annexB, {1, 2, 3});
    RObject<CMkvTrackEntry> plain(CMkvTrackEntry::CreateVideoTrackEntry(annexB, 1));
    RObject<CMkvBinary> plainPrivate(plain->GetCodecPrivate());
    RObject<CByteArray> plainData(plainPrivate->GetData());
    EXPECT_TRUE(plainData->Equals(Bytes{1, 2, 3}.data(), 3));

    // The setters keep their fields on values out of range.
    RObject<CMkvHevcDivXDecoderConfiguration> fresh(new CMkvHevcDivXDecoderConfiguration());
    EXPECT_EQ(fresh->SetProfileSpace(4), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(fresh->SetLumaBitDepth(16), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(fresh->SetNalUnitLengthSize(0), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(fresh->SetTemporalLayerCount(8), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(fresh->GetLength(), 23);
    RObject<CByteArray> empty;
    CByteArray* out = nullptr;
    ASSERT_EQ(fresh->Write(out), 0);
    empty = out;
    EXPECT_EQ(empty->GetData(17), 0xF8);
    EXPECT_EQ(empty->GetData(21), 0);
}

} // namespace MkvMuxerTest
