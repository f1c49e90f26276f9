#include "Media/Mkv/CMkvBlock.h"
#include "Media/Mkv/CMkvContainerWriter.h"
#include "Media/Mkv/CMkvGetSampleInfo.h"
#include "Media/Mkv/CMkvLeaves.h"
#include "Media/Mkv/CMkvSegment.h"
#include "Media/Mkv/CMkvTracks.h"

#include "CByteArray.h"
#include "CComponentFactory.h"
#include "CComponentInventory.h"
#include "CList.h"
#include "CString.h"
#include "CThread.h"
#include "ComponentCatalogue.h"
#include "InterleavedFeed.h"
#include "MediaTestFiles.h"
#include "MkvTestSupport.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CContainerDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainer.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/PropertyKeys.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using MkvTest::Bytes;

namespace MkvWriterTest {

const char* const kFfmpeg = "ffmpeg -nostdin -v error -y ";

// The samples of a file read through the MP4 reader, with their bytes loaded.
struct Source {
    RObject<CContainerReader> reader;
    RObject<CVideoProperties> video;
    RObject<CAudioProperties> audio;
    std::vector<RObject<CVideoSample>> frames;
    std::vector<RObject<CAudioSample>> blocks;
};

Source Load(const std::string& path) {
    Source source;
    source.reader = MediaTest::OpenFile(path);
    source.reader->SetQueueSize(8192);
    EXPECT_EQ(source.reader->BeginIndex(), 0);
    source.video = source.reader->GetVideoProperties(0);
    source.audio = source.reader->GetAudioProperties(0);
    for (int guard = 0; source.video != nullptr && guard < 100000; ++guard) {
        CVideoSample* sample = nullptr;
        EXPECT_EQ(source.reader->ReadVideoSample(0, sample), 0);
        if (sample == nullptr) break;
        RObject<CVideoSample> held(sample);
        EXPECT_EQ(source.reader->ReadVideoData(0, sample), 0);
        source.frames.push_back(held);
    }
    for (int guard = 0; source.audio != nullptr && guard < 100000; ++guard) {
        CAudioSample* sample = nullptr;
        EXPECT_EQ(source.reader->ReadAudioSample(0, sample), 0);
        if (sample == nullptr) break;
        RObject<CAudioSample> held(sample);
        EXPECT_EQ(source.reader->ReadAudioData(0, sample), 0);
        source.blocks.push_back(held);
    }
    EXPECT_EQ(source.reader->EndIndex(), 0);
    return source;
}

Bytes BytesOf(CMediaSample* sample) {
    RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
    CLockedDataReference locked(reference);
    if (locked.GetData() == nullptr || locked.GetLength() <= 0) return {};
    return Bytes(locked.GetData(), locked.GetData() + locked.GetLength());
}

struct Packet {
    int stream = 0;
    long long pts = 0;
    int size = 0;
    bool key = false;
};

std::vector<Packet> ProbePackets(const std::string& path) {
    std::istringstream lines(MediaTest::RunCommand(
        "ffprobe -v error -show_entries packet=stream_index,pts,size,flags -of compact=p=0 " + path));
    std::vector<Packet> packets;
    std::string line;
    while (std::getline(lines, line)) {
        auto field = [&](const std::string& key) {
            const size_t at = line.find(key + "=");
            if (at == std::string::npos) return std::string();
            const size_t from = at + key.size() + 1;
            return line.substr(from, line.find('|', from) - from);
        };
        if (field("stream_index").empty()) continue;
        Packet packet;
        packet.stream = std::atoi(field("stream_index").c_str());
        packet.pts = std::atoll(field("pts").c_str());
        packet.size = std::atoi(field("size").c_str());
        packet.key = field("flags").find('K') != std::string::npos;
        packets.push_back(packet);
    }
    return packets;
}

// Waits (up to 30 s) until the condition holds.
template <typename Condition> bool Eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        CThread::Sleep(1);
    }
    return true;
}

class MkvWriter : public ::testing::Test {
protected:
    // One source file for the whole suite: ffmpeg is the slow part.
    static void SetUpTestSuite() {
        sourceFolder = new MediaTest::TempFolder("mkvsource");
        avcPath = new std::string(sourceFolder->Path("source.mp4"));
        MediaTest::RunCommand(
            std::string(kFfmpeg) +
            "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000"
            " -t 2 -c:v libx264 -g 12 -bf 0 -c:a aac -ac 2 " +
            *avcPath);
    }
    static void TearDownTestSuite() {
        delete sourceFolder;
        delete avcPath;
    }
    static MediaTest::TempFolder* sourceFolder;
    static std::string* avcPath;

    RObject<CMkvContainerWriter> NewWriter(const std::string& name) {
        RObject<CMkvContainerWriter> writer(new CMkvContainerWriter());
        RObject<CContainerDirectoryContext> context(new CContainerDirectoryContext(folder.Path("").c_str()));
        EXPECT_EQ(writer->SetContext(context), 0);
        RObject<CString> base(new CString(name.c_str()));
        writer->SetName(base);
        return writer;
    }

    // Hands every sample over from this thread, a few audio blocks per picture.
    static void WriteAll(CMkvContainerWriter* writer, const Source& source) {
        MediaTest::WriteInterleaved(writer, source.frames, source.blocks);
    }

    MediaTest::TempFolder folder{"mkvwriter"};
};

MediaTest::TempFolder* MkvWriter::sourceFolder = nullptr;
std::string* MkvWriter::avcPath = nullptr;

TEST_F(MkvWriter, RewritesAnFfmpegFileThatFfmpegDecodesWhole) {
    Source source = Load(*avcPath);
    ASSERT_EQ(source.frames.size(), 50u);
    ASSERT_GT(source.blocks.size(), 90u);

    RObject<CMkvContainerWriter> writer(NewWriter("copy"));
    EXPECT_STREQ(writer->GetDefaultExtension(), "mkv");
    ASSERT_EQ(writer->AddVideoMedia(source.video), 0);
    ASSERT_EQ(writer->AddAudioMedia(source.audio), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    WriteAll(writer, source);
    ASSERT_EQ(writer->EndIndex(), 0);

    const std::string path = folder.Path("copy.mkv");
    // Every picture decodes without a complaint.
    EXPECT_EQ(MediaTest::RunCommand(std::string("ffmpeg -nostdin -v error -i ") + path + " -f null -"), "");
    const MediaTest::Probe probe = MediaTest::ProbeFile(path);
    EXPECT_EQ(probe.videoCodec, "h264");
    EXPECT_EQ(probe.audioCodec, "aac");
    EXPECT_EQ(probe.frames, 50);
    EXPECT_EQ(probe.sampleRate, 48000);
    EXPECT_EQ(probe.channels, 2);

    // Packets in time order, pictures every 40 ms with their key frames,
    // sound blocks every 1024/48 ms with their sizes.
    const std::vector<Packet> packets = ProbePackets(path);
    std::vector<Packet> pictures, sound;
    long long last = -1;
    for (const Packet& packet : packets) {
        EXPECT_GE(packet.pts, last) << "interleaved by time";
        last = packet.pts;
        (packet.stream == 0 ? pictures : sound).push_back(packet);
    }
    ASSERT_EQ(pictures.size(), 50u);
    for (size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_EQ(pictures[i].pts, static_cast<long long>(i) * 40) << i;
        EXPECT_EQ(pictures[i].key, i % 12 == 0) << i;
    }
    ASSERT_EQ(sound.size(), source.blocks.size());
    for (size_t i = 0; i < sound.size(); ++i) {
        EXPECT_EQ(sound[i].pts, static_cast<long long>(i) * 1024 * 1000 / 48000) << i;
        EXPECT_EQ(sound[i].size, static_cast<int>(BytesOf(source.blocks[i]).size())) << i;
    }

    const std::string report = MkvTest::MkvInfo(path);
    EXPECT_NE(report.find("Codec ID: V_MPEG4/ISO/AVC"), std::string::npos) << report;
    EXPECT_NE(report.find("Codec ID: A_AAC"), std::string::npos);
    // One cue point per cluster: a key frame every 12 pictures opens one.
    size_t cuePoints = 0;
    for (size_t at = report.find("Cue point"); at != std::string::npos; at = report.find("Cue point", at + 1))
        ++cuePoints;
    EXPECT_EQ(cuePoints, 5u);
    EXPECT_NE(report.find("Duration: 00:00:02.0"), std::string::npos);
}

// Reordered pictures: each block carries the time its picture is shown, so
// peers see rising decoding times and a constant-rate transcode gives every
// picture once.
TEST_F(MkvWriter, ReorderedPicturesCarryTheirShowingTimes) {
    const std::string sourcePath = folder.Path("reordered.mp4");
    MediaTest::RunCommand(
        std::string(kFfmpeg) +
        "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000"
        " -t 2 -c:v libx264 -g 12 -bf 2 -c:a aac -ac 2 " +
        sourcePath);
    Source source = Load(sourcePath);
    ASSERT_EQ(source.frames.size(), 50u);
    bool reordered = false;
    for (const RObject<CVideoSample>& frame : source.frames)
        reordered = reordered || frame->GetCompositionOffset() != source.frames[0]->GetCompositionOffset();
    ASSERT_TRUE(reordered) << "the source has no B pictures";

    RObject<CMkvContainerWriter> writer(NewWriter("reordered"));
    ASSERT_EQ(writer->AddVideoMedia(source.video), 0);
    ASSERT_EQ(writer->AddAudioMedia(source.audio), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    WriteAll(writer, source);
    ASSERT_EQ(writer->EndIndex(), 0);

    const std::string path = folder.Path("reordered.mkv");
    EXPECT_EQ(MediaTest::RunCommand("ffmpeg -nostdin -v warning -i " + path + " -f null - 2>&1"), "");
    // In decoding order, each picture at the time the source shows it.
    std::vector<long long> expected, written;
    for (const Packet& packet : ProbePackets(sourcePath))
        if (packet.stream == 0) expected.push_back(packet.pts * 1000 / 12800);
    for (const Packet& packet : ProbePackets(path))
        if (packet.stream == 0) written.push_back(packet.pts);
    ASSERT_EQ(expected.size(), 50u);
    EXPECT_EQ(written, expected);
    const std::string fixedRate = " -map 0:v -fps_mode cfr -r 25 -f framemd5 - | grep -v '^#' | cut -d, -f6";
    const std::string ours = MediaTest::RunCommand("ffmpeg -nostdin -v error -i " + path + fixedRate);
    EXPECT_EQ(std::count(ours.begin(), ours.end(), '\n'), 50);
    EXPECT_EQ(ours, MediaTest::RunCommand("ffmpeg -nostdin -v error -i " + sourcePath + fixedRate));
    const std::string report = MkvTest::MkvInfo(path);
    EXPECT_NE(report.find("Duration: 00:00:02.0"), std::string::npos) << report;
}

TEST_F(MkvWriter, ContainerPropertiesReachTheMuxer) {
    Source source = Load(*avcPath);
    RObject<CMkvContainerWriter> writer(NewWriter("clip"));
    ASSERT_EQ(writer->SetProperty(ContainerWriterProperty::MkvWebMMode, true), 0);
    ASSERT_EQ(writer->SetProperty(ContainerWriterProperty::MkvMaxClusterDuration, 500), 0);
    ASSERT_EQ(writer->SetProperty(ContainerWriterProperty::MkvMinClusterDuration, 1000), 0);
    ASSERT_EQ(writer->SetProperty(ContainerWriterProperty::MkvReservedCueSpace, 200), 0);
    ASSERT_EQ(writer->AddVideoMedia(source.video), 0);
    ASSERT_EQ(writer->AddAudioMedia(source.audio), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    WriteAll(writer, source);
    ASSERT_EQ(writer->EndIndex(), 0);

    const std::string path = folder.Path("clip.mkv");
    const std::string report = MkvTest::MkvInfo(path);
    EXPECT_NE(report.find("Document type: webm"), std::string::npos) << report;
    const MkvTest::ParsedFile parsed = MkvTest::Parse(MediaTest::ReadFile(path));
    ASSERT_NE(parsed.segment, nullptr);
    CList<CMkvCluster>* clusters = parsed.segment->GetClusters();
    // The minimum keeps key frames 480 ms apart from opening clusters; the
    // maximum of 500 ms cuts them instead.
    ASSERT_GE(clusters->GetCount(), 4);
    uint64_t previous = 0;
    for (int i = 1; i < clusters->GetCount(); ++i) {
        RObject<CMkvCluster> cluster(clusters->Get(i));
        RObject<CMkvUnsigned> time(cluster->GetTimecode());
        EXPECT_LE(time->GetValue() - previous, 540u) << i;
        previous = time->GetValue();
    }
    // The Cues went into the reservation, in front of the first cluster.
    RObject<CMkvObject> cues(parsed.segment->GetItem(0x1C53BB6B));
    ASSERT_NE(cues, nullptr);
    RObject<CMkvCluster> first(clusters->Get(0));
    EXPECT_LT(cues->GetPosition(), first->GetPosition());
    EXPECT_EQ(MediaTest::RunCommand(std::string("ffmpeg -nostdin -v error -i ") + path + " -f null -"), "");
}

TEST_F(MkvWriter, HevcStreamsGetTheirCodecPrivateRecord) {
    const std::string hevcPath = folder.Path("hevc.mp4");
    MediaTest::RunCommand(
        std::string(kFfmpeg) +
        "-f lavfi -i testsrc=size=320x240:rate=25 -t 1 -c:v libx265 -x265-params log-level=error "
        "-tag:v hvc1 -g 10 -bf 0 " +
        hevcPath);
    Source source = Load(hevcPath);
    ASSERT_EQ(source.frames.size(), 25u);
    RObject<CMkvContainerWriter> writer(NewWriter("hevc"));
    ASSERT_EQ(writer->AddVideoMedia(source.video), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    for (const RObject<CVideoSample>& frame : source.frames)
        ASSERT_EQ(writer->WriteVideoSample(0, frame), 0);
    ASSERT_EQ(writer->EndIndex(), 0);
    const std::string path = folder.Path("hevc.mkv");
    EXPECT_EQ(MediaTest::RunCommand(std::string("ffmpeg -nostdin -v error -i ") + path + " -f null -"), "");
    const MediaTest::Probe probe = MediaTest::ProbeFile(path);
    EXPECT_EQ(probe.videoCodec, "hevc");
    EXPECT_EQ(probe.frames, 25);
    EXPECT_NE(MkvTest::MkvInfo(path).find("V_MPEGH/ISO/HEVC"), std::string::npos);
}

TEST_F(MkvWriter, MisuseIsLoggedAndIgnored) {
    Source source = Load(*avcPath);
    RObject<CMkvContainerWriter> writer(NewWriter("misuse"));
    MkvTest::MkvLog log;
    EXPECT_EQ(writer->EndIndex(), 0);
    EXPECT_EQ(
        log.Count("Error : Result CMkvContainerWriter::EndIndex() : You must first call BeginIndex(). \n"),
        1);
    ASSERT_EQ(writer->AddVideoMedia(source.video), 0);
    RObject<CVideoProperties> other(new CVideoProperties(source.video));
    EXPECT_EQ(writer->AddVideoMedia(other), 0);
    EXPECT_EQ(log.Count("You already added a video track.."), 1);
    EXPECT_EQ(writer->GetVideoMediaCount(), 1);
    EXPECT_EQ(RObject<CVideoProperties>(writer->GetVideoProperties(0)), source.video);
    ASSERT_EQ(writer->AddAudioMedia(source.audio), 0);
    EXPECT_TRUE(writer->WaitForMedia(0));
    EXPECT_FALSE(writer->IsVideoReady(0)) << "nothing to queue into before BeginIndex";
    ASSERT_EQ(writer->BeginIndex(), 0);
    EXPECT_EQ(writer->BeginIndex(), 0);
    EXPECT_EQ(log.Count("You can only call BeginIndex() once."), 1);
    EXPECT_EQ(writer->AddAudioMedia(source.audio), RESULT_BAD_ORDER_ERROR) << "tracks are fixed once begun";
    EXPECT_TRUE(writer->IsVideoReady(0));
    EXPECT_FALSE(writer->IsVideoReady(1));
    EXPECT_TRUE(writer->IsAudioReady(0));
    EXPECT_FALSE(writer->IsAudioReady(1));
    EXPECT_FALSE(writer->IsSubtitleReady(0));
    EXPECT_EQ(writer->WriteAudioSample(3, source.blocks[0]), RESULT_ARGUMENT_OUT_OF_RANGE);
    ASSERT_EQ(writer->WriteVideoSample(0, nullptr), 0);
    EXPECT_FALSE(writer->IsVideoReady(0)) << "ended";
    EXPECT_EQ(writer->WriteVideoSample(0, source.frames[0]), RESULT_BAD_ORDER_ERROR);
    ASSERT_EQ(writer->EndIndex(), 0);
    EXPECT_EQ(writer->EndIndex(), 0);
    EXPECT_EQ(log.Count("Only allowed to call EndIndex() once."), 1);
    // The file is whole: its head and the Cues, no cluster.
    const std::string report = MkvTest::MkvInfo(folder.Path("misuse.mkv"));
    EXPECT_EQ(report.find("Cluster"), std::string::npos) << report;
}

TEST_F(MkvWriter, FullQueuesHoldProducersBack) {
    Source source = Load(*avcPath);
    ASSERT_GE(source.blocks.size(), 60u);
    RObject<CMkvContainerWriter> writer(NewWriter("queues"));
    ASSERT_EQ(writer->AddVideoMedia(source.video), 0);
    ASSERT_EQ(writer->AddAudioMedia(source.audio), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    // The write thread waits for a picture: sound piles up to the queue's capacity.
    int queued = 0;
    while (writer->IsAudioReady(0)) {
        ASSERT_EQ(writer->WriteAudioSample(0, source.blocks[queued % source.blocks.size()]), 0);
        ++queued;
        ASSERT_LE(queued, 300);
    }
    EXPECT_GE(queued, CMkvContainerWriter::QueueCapacity);
    EXPECT_LE(queued, CMkvContainerWriter::QueueCapacity + 1) << "the thread may hold one";
    // A picture lets the thread take sound again.
    ASSERT_EQ(writer->WriteVideoSample(0, source.frames[0]), 0);
    EXPECT_TRUE(Eventually([&] { return writer->IsAudioReady(0); }));
    // EndIndex finishes the file with everything queued, no end markers needed.
    ASSERT_EQ(writer->EndIndex(), 0);
    const MkvTest::ParsedFile parsed = MkvTest::Parse(MediaTest::ReadFile(folder.Path("queues.mkv")));
    ASSERT_NE(parsed.segment, nullptr);
    int blocks = 0;
    CList<CMkvCluster>* clusters = parsed.segment->GetClusters();
    for (int i = 0; i < clusters->GetCount(); ++i) {
        RObject<CMkvCluster> cluster(clusters->Get(i));
        RObject<CList<CMkvObject>> simple(cluster->GetItems(0xA3));
        blocks += simple->GetCount();
    }
    EXPECT_EQ(blocks, queued + 1);
}

TEST_F(MkvWriter, AFailedWriteReleasesTheProducer) {
    Source source = Load(*avcPath);
    RObject<CMkvContainerWriter> writer(NewWriter("broken"));
    ASSERT_EQ(writer->AddAudioMedia(source.audio), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    // Bytes still in another file cannot be written.
    RObject<CAudioSample> elsewhere(new CAudioSample(1, 1024));
    RObject<CContainerDataReference> reference(new CContainerDataReference(0, 300));
    elsewhere->SetDataReference(reference);
    int result = 0;
    for (int i = 0; i < 1000 && result == 0; ++i)
        result = writer->WriteAudioSample(0, elsewhere);
    EXPECT_EQ(result, RESULT_ERROR) << "the producer hears of the failure instead of waiting";
    EXPECT_FALSE(writer->IsAudioReady(0));
    EXPECT_EQ(writer->EndIndex(), 0);
}

TEST_F(MkvWriter, DestroyedWithoutEndIndexStillFinishes) {
    Source source = Load(*avcPath);
    MkvTest::MkvLog log;
    {
        RObject<CMkvContainerWriter> writer(NewWriter("abandoned"));
        ASSERT_EQ(writer->AddVideoMedia(source.video), 0);
        ASSERT_EQ(writer->BeginIndex(), 0);
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(writer->WriteVideoSample(0, source.frames[i]), 0);
    }
    EXPECT_EQ(log.Count("You called BeginIndex(), but never called EndIndex()"), 1);
    const MediaTest::Probe probe = MediaTest::ProbeFile(folder.Path("abandoned.mkv"));
    EXPECT_EQ(probe.frames, 5);
    MkvTest::MkvInfo(folder.Path("abandoned.mkv"));
}

TEST_F(MkvWriter, IsRegisteredAsAContainerWriter) {
    EXPECT_NE(ComponentCatalogue::Find(ComponentKind::ContainerWriter, FourCharCode("mkv ")), nullptr);
    ASSERT_GE(ContainerWriterInventory::AddMkvContainerWriter("Test Mkv Writer"), 0);
    using Inventory = CContainerWriterInventory::Inventory;
    RObject<CComponentFactory<CContainerWriter>> factory(Inventory::GetFactoryByID(FourCharCode("mkv ")));
    ASSERT_NE(factory, nullptr);
    RObject<CContainerWriter> writer(CContainerWriterInventory::Create(FourCharCode("mkv ")));
    ASSERT_NE(writer, nullptr);
    EXPECT_NE(dynamic_cast<CMkvContainerWriter*>(writer.ObjectPointer()), nullptr);
    EXPECT_STREQ(writer->GetDefaultExtension(), "mkv");
}

} // namespace MkvWriterTest
