#include "Media/Flv/FlvContainerReader.h"
#include "Media/Flv/FlvContainerWriter.h"
#include "Media/Flv/FlvMedia.h"
#include "Media/Flv/FlvReader.h"
#include "Media/Flv/FlvScriptData.h"

#include "CByteArray.h"
#include "CFileDescriptorStream.h"
#include "CString.h"
#include "ComponentCatalogue.h"
#include "MediaTestFiles.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CContainerDataReference.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Indexer/CIndexer.h"
#include "Media/Indexer/CMediaIndexer.h"
#include "Media/Mpeg4/CMpeg4AudioProperties.h"
#include "Media/Mpeg4/CMpeg4AvcDataReference.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Orvelle::Kiv;

namespace FlvFilesTest {

using Bytes = std::vector<unsigned char>;

const char* const kFfmpeg = "ffmpeg -nostdin -v error -y ";

// One packet as ffprobe lists it (FLV time stamps are milliseconds).
struct Packet {
    std::string type;
    long long pts = 0, dts = 0;
    int size = 0;
    bool key = false;
};

std::vector<Packet> ProbePackets(const std::string& path, const char* type) {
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
        Packet packet;
        packet.type = field("codec_type");
        if (packet.type != type) continue;
        packet.pts = std::atoll(field("pts").c_str());
        packet.dts = std::atoll(field("dts").c_str());
        packet.size = std::atoi(field("size").c_str());
        packet.key = field("flags").find('K') != std::string::npos;
        packets.push_back(packet);
    }
    return packets;
}

// A sample read through the container, with its bytes.
struct ReadSample {
    int duration = 0;
    int compositionOffset = 0;
    int pictureType = 0;
    int64_t position = 0;
    Bytes bytes;
    bool accessUnit = false;
};

RObject<CFlvContainerReader> OpenReader(const std::string& path) {
    RObject<CFlvContainerReader> reader(new CFlvContainerReader());
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    EXPECT_EQ(reader->SetContext(context), 0);
    // Whole files fit the queues, so the tracks can be read one after the other.
    reader->SetQueueSize(8192);
    return reader;
}

Bytes BytesOf(CMediaSampleDataReference* reference) {
    CLockedDataReference locked(reference);
    const unsigned char* data = locked.GetData();
    return data != nullptr ? Bytes(data, data + locked.GetLength()) : Bytes();
}

// The samples with data; those without come only before them, as the
// track's late start, whose duration goes to lead.
std::vector<ReadSample> ReadVideo(CFlvContainerReader* reader,
                                  std::vector<RObject<CVideoSample>>* kept = nullptr,
                                  int64_t* lead = nullptr) {
    std::vector<ReadSample> out;
    if (lead != nullptr) *lead = 0;
    for (;;) {
        CVideoSample* sample = nullptr;
        EXPECT_EQ(reader->ReadVideoSample(0, sample), 0);
        if (sample == nullptr) break;
        RObject<CVideoSample> held(sample);
        if (!sample->HasDataReference()) {
            EXPECT_TRUE(out.empty()) << "a sample without data among the pictures";
            if (lead != nullptr) *lead += sample->GetDuration();
            continue;
        }
        ReadSample read;
        read.duration = sample->GetDuration();
        read.compositionOffset = sample->GetCompositionOffset();
        read.pictureType = sample->GetPictureType();
        RObject<CMediaSampleDataReference> where(sample->GetDataReference());
        read.position = static_cast<CContainerDataReference*>(where.ObjectPointer())->GetPosition();
        EXPECT_EQ(reader->ReadVideoData(0, sample), 0);
        RObject<CMediaSampleDataReference> data(sample->GetDataReference());
        read.accessUnit = dynamic_cast<CMpeg4AvcDataReference*>(data.ObjectPointer()) != nullptr;
        if (!read.accessUnit) read.bytes = BytesOf(data);
        out.push_back(read);
        if (kept != nullptr) kept->push_back(held);
    }
    return out;
}

std::vector<ReadSample> ReadAudio(CFlvContainerReader* reader,
                                  std::vector<RObject<CAudioSample>>* kept = nullptr,
                                  int64_t* lead = nullptr) {
    std::vector<ReadSample> out;
    if (lead != nullptr) *lead = 0;
    for (;;) {
        CAudioSample* sample = nullptr;
        EXPECT_EQ(reader->ReadAudioSample(0, sample), 0);
        if (sample == nullptr) break;
        RObject<CAudioSample> held(sample);
        if (!sample->HasDataReference()) {
            EXPECT_TRUE(out.empty()) << "a sample without data among the sound";
            if (lead != nullptr) *lead += sample->GetDuration();
            continue;
        }
        ReadSample read;
        read.duration = sample->GetDuration();
        EXPECT_EQ(reader->ReadAudioData(0, sample), 0);
        RObject<CMediaSampleDataReference> data(sample->GetDataReference());
        read.bytes = BytesOf(data);
        out.push_back(read);
        if (kept != nullptr) kept->push_back(held);
    }
    return out;
}

class FlvFiles : public ::testing::Test {
protected:
    std::string Make(const std::string& name, const std::string& arguments) {
        const std::string path = folder.Path(name);
        MediaTest::RunCommand(std::string(kFfmpeg) + arguments + " " + path);
        return path;
    }
    // 2 s of 320x240 at 25 frames per second with B-frames, and a 440 Hz tone.
    std::string MakeAvcAac(const std::string& name, int sampleRate = 44100, const char* extra = "") {
        return Make(
            name, "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=" +
                      std::to_string(sampleRate) + " -t 2 -c:v libx264 -g 10 -bf 2 -c:a aac -ac 2 " + extra);
    }

    MediaTest::TempFolder folder{"flv"};
};

TEST_F(FlvFiles, H264AndAacFromFfmpegReadPacketForPacket) {
    const std::string path = MakeAvcAac("avc.flv", 44100, "-flvflags add_keyframe_index -metadata title=xyz");
    RObject<CFlvContainerReader> reader(OpenReader(path));
    RObject<CStream> probed;
    {
        CStream* stream = nullptr;
        RObject<CString> name(new CString(path.c_str()));
        ASSERT_EQ(CFileDescriptorStream::Open(name, CFileStream::OpenRead, stream), 0);
        probed = stream;
    }
    EXPECT_EQ(reader->Validate(probed), 128);
    ASSERT_EQ(reader->BeginIndex(), 0);
    ASSERT_EQ(reader->GetVideoMediaCount(), 1);
    ASSERT_EQ(reader->GetAudioMediaCount(), 1);
    EXPECT_STREQ(reader->GetFormatName(), "Flash Video");

    // The onMetaData values ffmpeg wrote: Numbers are found, other kinds are not Numbers.
    EXPECT_EQ(reader->GetMetadataValue("width"), 320);
    EXPECT_EQ(reader->GetMetadataValue("FRAMERATE"), 25);
    EXPECT_EQ(reader->GetMetadataValue("encoder"), 0) << "a String";
    EXPECT_EQ(reader->GetMetadataValue("stereo"), 0) << "a Boolean";
    EXPECT_EQ(reader->GetMetadataValue("keyframes"), 0) << "an Object of strict arrays";

    // The script values behind them, as the tag reader finds them first in the file.
    {
        RObject<CFlvReader> tags(new CFlvReader());
        probed->Seek(0, CStream::Begin);
        CFlvHeader* header = nullptr;
        ASSERT_EQ(tags->ReadHeader(probed, header), 0);
        RObject<CFlvHeader> heldHeader(header);
        CFlvTag* first = nullptr;
        ASSERT_EQ(tags->ReadTag(probed, first), 0);
        RObject<CFlvTag> held(first);
        ASSERT_EQ(first->GetTagType(), CFlvTag::ScriptDataTagType);
        auto* script = static_cast<CFlvScriptDataTag*>(first);
        auto typeOf = [&](const char* name) {
            RObject<CFlvScriptDataValue> value(script->GetArgument(name));
            return value != nullptr ? value->GetDataType() : -1;
        };
        EXPECT_EQ(script->GetArguments()->GetDataType(), CFlvScriptDataValue::EcmaArray);
        EXPECT_EQ(typeOf("duration"), CFlvScriptDataValue::Number);
        EXPECT_EQ(typeOf("stereo"), CFlvScriptDataValue::Boolean);
        EXPECT_EQ(typeOf("encoder"), CFlvScriptDataValue::String);
        EXPECT_EQ(typeOf("keyframes"), CFlvScriptDataValue::Object);
        RObject<CFlvScriptDataValue> title(script->GetArgument("title"));
        ASSERT_NE(title, nullptr);
        EXPECT_STREQ(title->ToString(), "xyz");
        RObject<CFlvScriptDataValue> keyframes(script->GetArgument("keyframes"));
        ASSERT_NE(keyframes, nullptr);
        RObject<CFlvScriptDataValue> times(
            static_cast<CFlvScriptDataObjectArray*>(keyframes.ObjectPointer())->GetValue("times"));
        ASSERT_NE(times, nullptr);
        ASSERT_EQ(times->GetDataType(), CFlvScriptDataValue::StrictArray);
        EXPECT_EQ(static_cast<CFlvScriptDataStrictVariableArray*>(times.ObjectPointer())->GetCount(), 5)
            << "a key frame every 10";
    }

    RObject<CVideoProperties> video(reader->GetVideoProperties(0));
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->GetFormat(), FourCharCode("avc1"));
    EXPECT_EQ(video->GetWidth(), 320);
    EXPECT_EQ(video->GetHeight(), 240);
    EXPECT_EQ(video->GetTimeScale(), 1000);
    EXPECT_EQ(video->GetFrameDuration(), 40);
    EXPECT_NEAR(static_cast<double>(video->GetDuration()), 2000, 100);
    EXPECT_NE(RObject<CMpeg4AvcProperties>(video->GetExtension<CMpeg4AvcProperties>()), nullptr);
    EXPECT_EQ(reader->GetVideoProperties(1), nullptr);

    RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->GetFormat(), FourCharCode("mp4a"));
    EXPECT_EQ(audio->GetSampleRate(), 44100);
    EXPECT_EQ(audio->GetChannels(), 2);
    RObject<CDecoderBufferProperties> config(audio->GetExtension<CDecoderBufferProperties>());
    ASSERT_NE(config, nullptr);
    EXPECT_NE(RObject<CMpeg4AudioProperties>(audio->GetExtension<CMpeg4AudioProperties>()), nullptr);

    CVideoSample* none = nullptr;
    EXPECT_EQ(reader->ReadVideoSample(1, none), RESULT_INDEX_OUT_OF_RANGE);
    CAudioSample* noAudio = nullptr;
    EXPECT_EQ(reader->ReadAudioSample(1, noAudio), RESULT_INDEX_OUT_OF_RANGE);

    int64_t videoLead = -1;
    const std::vector<ReadSample> frames = ReadVideo(reader, nullptr, &videoLead);
    const std::vector<Packet> videoPackets = ProbePackets(path, "video");
    ASSERT_EQ(frames.size(), videoPackets.size());
    ASSERT_EQ(frames.size(), 50u);
    // With B-frames the first picture is shown after its decode time: the
    // track begins there, at its presentation time.
    EXPECT_GT(videoPackets[0].pts, 0);
    EXPECT_EQ(videoLead, videoPackets[0].pts);
    bool reordered = false;
    for (size_t i = 0; i < frames.size(); i++) {
        const Packet& packet = videoPackets[i];
        const long long next = i + 1 < frames.size() ? videoPackets[i + 1].dts : packet.dts + 40;
        EXPECT_EQ(frames[i].duration, next - packet.dts) << i;
        EXPECT_EQ(frames[i].compositionOffset, packet.pts - packet.dts) << i;
        EXPECT_EQ(frames[i].pictureType == 0, packet.key) << i;
        EXPECT_TRUE(frames[i].accessUnit) << "parsed with the stream's configuration";
        reordered = reordered || frames[i].compositionOffset != 0;
    }
    EXPECT_TRUE(reordered);

    int64_t audioLead = -1;
    const std::vector<ReadSample> blocks = ReadAudio(reader, nullptr, &audioLead);
    const std::vector<Packet> audioPackets = ProbePackets(path, "audio");
    ASSERT_EQ(blocks.size(), audioPackets.size());
    EXPECT_EQ(audioLead, (audioPackets[0].pts * 44100 + 999) / 1000);
    for (size_t i = 0; i < blocks.size(); i++) {
        EXPECT_EQ(blocks[i].duration, 1024);
        EXPECT_EQ(static_cast<int>(blocks[i].bytes.size()), audioPackets[i].size) << i;
    }
    // Both tracks carry the file's duration, each in its own time scale.
    EXPECT_EQ(video->GetDuration(), static_cast<int64_t>(reader->GetMetadataValue("duration") * 1000));
    EXPECT_EQ(audio->GetDuration(), static_cast<int64_t>(reader->GetMetadataValue("duration") * 44100));
    EXPECT_EQ(reader->EndIndex(), 0);
    // ffmpeg closes the chain with a size field: no tag type follows it.
    EXPECT_EQ(reader->GetIndexResult(), RESULT_END_OF_STREAM);
}

// Another tool's files: every tag a sample, the durations in each track's time scale.
TEST_F(FlvFiles, SampleFilesReadTagForTag) {
    struct Case {
        const char* name;
        size_t videoSamples;
        int64_t videoMilliseconds; // the tags' time stamps, the last frame the default 33 ms
        int64_t videoLead;         // the first picture's time stamp and composition offset
        size_t audioSamples;
        int64_t audioLead; // the first sound tag's time stamp, in frames
        int64_t declaredMilliseconds;
    } cases[] = {
        {"flv/sample.flv", 30, 1000, 0 + 67, 45, 4940, 1136},
        {"flv/sample-with-key-frame-index.flv", 71, 2958, 0 + 84, 0, 0, 3042},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = MediaTest::SampleFile(c.name);
        RObject<CFlvContainerReader> reader(OpenReader(path));
        ASSERT_EQ(reader->BeginIndex(), 0);
        ASSERT_EQ(reader->GetVideoMediaCount(), 1);
        ASSERT_EQ(reader->GetAudioMediaCount(), c.audioSamples > 0 ? 1 : 0);
        RObject<CVideoProperties> video(reader->GetVideoProperties(0));
        EXPECT_EQ(video->GetDuration(), c.declaredMilliseconds);
        int64_t videoLead = -1;
        const std::vector<ReadSample> frames = ReadVideo(reader, nullptr, &videoLead);
        EXPECT_EQ(frames.size(), ProbePackets(path, "video").size());
        EXPECT_EQ(frames.size(), c.videoSamples);
        EXPECT_EQ(videoLead, c.videoLead);
        int64_t milliseconds = 0;
        for (const ReadSample& frame : frames)
            milliseconds += frame.duration;
        EXPECT_EQ(milliseconds, c.videoMilliseconds);
        if (c.audioSamples == 0) continue;
        RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
        EXPECT_EQ(audio->GetSampleRate(), 44100);
        EXPECT_EQ(audio->GetDuration(), c.declaredMilliseconds * 44100 / 1000);
        int64_t audioLead = -1;
        const std::vector<ReadSample> blocks = ReadAudio(reader, nullptr, &audioLead);
        EXPECT_EQ(blocks.size(), c.audioSamples);
        EXPECT_EQ(audioLead, c.audioLead);
        for (const ReadSample& block : blocks)
            EXPECT_FALSE(block.bytes.empty());
    }
}

TEST_F(FlvFiles, AKeyFrameIndexLongerThanTheEntriesKeptDoesNotBreakTheChain) {
    // 250 key frames: ffmpeg lists each in onMetaData, beyond the 128 entries an array keeps.
    const std::string path =
        Make("index.flv", "-f lavfi -i testsrc=size=64x48:rate=25 -t 10 -c:v libx264 -g 1 "
                          "-flvflags add_keyframe_index");
    RObject<CFlvContainerReader> reader(OpenReader(path));
    ASSERT_EQ(reader->BeginIndex(), 0);
    ASSERT_EQ(reader->GetVideoMediaCount(), 1);
    EXPECT_EQ(reader->GetMetadataValue("width"), 64);
    EXPECT_EQ(ReadVideo(reader).size(), 250u);
    EXPECT_EQ(reader->EndIndex(), 0);
}

TEST_F(FlvFiles, SorensonVideoAndMp3FromFfmpegRead) {
    const std::string path =
        Make("spark.flv", "-f lavfi -i testsrc=size=176x144:rate=15 -f lavfi -i "
                          "sine=frequency=300:sample_rate=22050 -t 1 -c:v flv -c:a libmp3lame");
    RObject<CFlvContainerReader> reader(OpenReader(path));
    ASSERT_EQ(reader->BeginIndex(), 0);
    RObject<CVideoProperties> video(reader->GetVideoProperties(0));
    RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(video->GetFormat(), FourCharCode("FLV1"));
    EXPECT_EQ(video->GetFrameDuration(), 66);
    EXPECT_EQ(audio->GetFormat(), FourCharCode(".mp3"));
    EXPECT_EQ(audio->GetSampleRate(), 22050);
    EXPECT_EQ(audio->GetChannels(), 1);
    EXPECT_EQ(audio->GetBitsPerSample(), 16);
    uint8_t layer = 0;
    EXPECT_GE(audio->GetProperty("mpga.layer", 1, &layer), 0);
    EXPECT_EQ(layer, 1);

    const std::vector<ReadSample> frames = ReadVideo(reader);
    const std::vector<Packet> videoPackets = ProbePackets(path, "video");
    ASSERT_EQ(frames.size(), videoPackets.size());
    const Bytes file = MediaTest::ReadFile(path);
    for (size_t i = 0; i < frames.size(); i++) {
        ASSERT_EQ(static_cast<int>(frames[i].bytes.size()), videoPackets[i].size) << i;
        // The bytes are the tag's payload in the file.
        EXPECT_TRUE(
            std::equal(frames[i].bytes.begin(), frames[i].bytes.end(), file.begin() + frames[i].position));
    }
    const std::vector<ReadSample> blocks = ReadAudio(reader);
    EXPECT_EQ(blocks.size(), ProbePackets(path, "audio").size());
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks[0].bytes[0], 0xFF) << "an MPEG audio frame header";
    EXPECT_EQ(reader->EndIndex(), 0);
}

TEST_F(FlvFiles, TheRegisteredReaderIsChosenByProbingAndIndexes) {
    ASSERT_TRUE(ComponentCatalogue::Register(ComponentKind::ContainerReader, FourCharCode("flv "),
                                             "Flv Container Reader"));
    ASSERT_TRUE(ComponentCatalogue::Register(ComponentKind::ContainerWriter, FourCharCode("flv "),
                                             "Flv Container Writer"));
    const std::string path = MakeAvcAac("probed.flv");
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerReader> reader(CContainerReader::Create(name));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetType(), FourCharCode("flv "));
    EXPECT_NE(dynamic_cast<CFlvContainerReader*>(reader.ObjectPointer()), nullptr);
    RObject<CString> output(new CString(folder.Path("made.flv").c_str()));
    RObject<CContainerWriter> writer(CContainerWriter::Create(output, FourCharCode("flv ")));
    EXPECT_NE(dynamic_cast<CFlvContainerWriter*>(writer.ObjectPointer()), nullptr);

    RObject<CIndexer> indexer(CIndexer::Create(reader));
    ASSERT_EQ(indexer->Begin(true), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (indexer->GetState() != CIndexer::StateDone && indexer->GetState() != CIndexer::StateFail &&
           std::chrono::steady_clock::now() < deadline)
        indexer->WaitForIndex(100);
    ASSERT_EQ(indexer->GetState(), CIndexer::StateDone);
    ASSERT_EQ(indexer->GetVideoMediaCount(), 1);
    ASSERT_EQ(indexer->GetAudioMediaCount(), 1);
    RObject<CVideoIndexer> video(indexer->GetVideoIndexer(0));
    RObject<CAudioIndexer> audio(indexer->GetAudioIndexer(0));
    // Each track's late start (the B-frames' delay, the sound's first time
    // stamp) is one more sample, without data, and part of its duration.
    const std::vector<Packet> pictures = ProbePackets(path, "video");
    const std::vector<Packet> sound = ProbePackets(path, "audio");
    ASSERT_GT(pictures[0].pts, 0);
    ASSERT_GT(sound[0].pts, 0);
    EXPECT_EQ(video->GetSampleCount(), 50 + 1);
    EXPECT_DOUBLE_EQ(video->GetDurationInSeconds(), 2.0 + pictures[0].pts / 1000.0);
    EXPECT_EQ(static_cast<size_t>(audio->GetSampleCount()), sound.size() + 1);
    EXPECT_EQ(indexer->End(), 0);
}

// --- hand-made files ---

Bytes UInt32(uint32_t value) {
    return {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
            static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
}

Bytes Double(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    Bytes out(8);
    for (int i = 0; i < 8; i++)
        out[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    return out;
}

Bytes Name(const std::string& text) {
    Bytes out = {static_cast<unsigned char>(text.size() >> 8), static_cast<unsigned char>(text.size())};
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

// A file assembled tag by tag, each tag behind the previous one's size.
class FileBuilder {
public:
    explicit FileBuilder(uint8_t flags) : bytes{0x46, 0x4C, 0x56, 0x01, flags, 0, 0, 0, 9} {}

    FileBuilder& Tag(uint8_t type, int timeStamp, const Bytes& payload) {
        Append(UInt32(lastSize));
        const auto size = static_cast<uint32_t>(payload.size());
        const auto stamp = static_cast<uint32_t>(timeStamp);
        Append({type, static_cast<unsigned char>(size >> 16), static_cast<unsigned char>(size >> 8),
                static_cast<unsigned char>(size), static_cast<unsigned char>(stamp >> 16),
                static_cast<unsigned char>(stamp >> 8), static_cast<unsigned char>(stamp),
                static_cast<unsigned char>(stamp >> 24), 0, 0, 0});
        Append(payload);
        lastSize = 11 + size;
        return *this;
    }
    FileBuilder& Metadata(std::initializer_list<std::pair<const char*, double>> values) {
        Bytes payload = {0x02};
        Append(payload, Name("onMetaData"));
        Append(payload, {0x08});
        Append(payload, UInt32(static_cast<uint32_t>(values.size())));
        for (const auto& [key, value] : values) {
            Append(payload, Name(key));
            Append(payload, {0x00});
            Append(payload, Double(value));
        }
        Append(payload, {0x00, 0x00, 0x09});
        return Tag(18, 0, payload);
    }
    // Sorenson frames: a key frame when key is set.
    FileBuilder& Video(int timeStamp, bool key = true, int length = 6) {
        Bytes payload = {static_cast<unsigned char>(key ? 0x12 : 0x22)};
        payload.insert(payload.end(), length, static_cast<unsigned char>(timeStamp));
        return Tag(9, timeStamp, payload);
    }
    FileBuilder& Avc(int timeStamp, uint8_t packetType, const Bytes& data) {
        Bytes payload = {0x17, packetType, 0, 0, 0};
        Append(payload, data);
        return Tag(9, timeStamp, payload);
    }
    // MP3 frames.
    FileBuilder& Audio(int timeStamp, int length = 4) {
        Bytes payload = {0x2E};
        payload.insert(payload.end(), length, static_cast<unsigned char>(timeStamp));
        return Tag(8, timeStamp, payload);
    }
    // The size field of the last tag, with nothing behind it.
    FileBuilder& Close() {
        Append(UInt32(lastSize));
        return *this;
    }
    // The next tag's size field does not match the tag before it.
    FileBuilder& WrongSize() {
        lastSize += 7;
        return *this;
    }
    std::string Save(const MediaTest::TempFolder& folder, const std::string& name) const {
        const std::string path = folder.Path(name);
        MediaTest::WriteFile(path, bytes);
        return path;
    }

private:
    void Append(const Bytes& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
    static void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

    Bytes bytes;
    uint32_t lastSize = 0;
};

// The durations of a track's samples, read to its end.
std::vector<int> VideoDurations(CFlvContainerReader* reader) {
    std::vector<int> durations;
    for (const ReadSample& sample : ReadVideo(reader))
        durations.push_back(sample.duration);
    return durations;
}

TEST_F(FlvFiles, TheHeaderFlagsDecideWhichReferenceTagsAreSearchedFor) {
    struct Case {
        const char* name;
        FileBuilder file;
        int videoCount, audioCount;
    };
    const Case cases[] = {
        // Video only announced: audio met first still counts, audio after the video does not.
        {"audio-first", FileBuilder(0x01).Audio(0).Video(0).Video(40), 1, 1},
        {"audio-after", FileBuilder(0x01).Video(0).Audio(0).Video(40), 1, 0},
        // Nothing announced: the first tag taken ends the search.
        {"metadata-only", FileBuilder(0x00).Metadata({{"width", 16}}).Video(0).Audio(0), 0, 0},
        {"audio-only", FileBuilder(0x00).Audio(0).Video(0), 0, 1},
        {"both", FileBuilder(0x05).Metadata({{"width", 16}}).Video(0).Audio(0).Video(40), 1, 1},
    };
    for (const Case& c : cases) {
        RObject<CFlvContainerReader> reader(OpenReader(c.file.Save(folder, std::string(c.name) + ".flv")));
        ASSERT_EQ(reader->BeginIndex(), 0) << c.name;
        EXPECT_EQ(reader->GetVideoMediaCount(), c.videoCount) << c.name;
        EXPECT_EQ(reader->GetAudioMediaCount(), c.audioCount) << c.name;
        if (c.videoCount > 0) {
            EXPECT_EQ(ReadVideo(reader).size(), 2u) << c.name;
        }
        EXPECT_EQ(reader->EndIndex(), 0);
    }
}

TEST_F(FlvFiles, AacTracksTakeRateAndChannelsFromTheirConfiguration) {
    struct Case {
        const char* name;
        Bytes config;
        int sampleRate, channels;
    };
    const Case cases[] = {
        {"mono-48k", {0x11, 0x88}, 48000, 1},
        {"stereo-22k", {0x13, 0x90}, 22050, 2},
        {"no-configuration", {}, 44100, 2},
    };
    for (const Case& c : cases) {
        Bytes header = {0xAF, 0x00};
        header.insert(header.end(), c.config.begin(), c.config.end());
        const std::string path = FileBuilder(0x04)
                                     .Tag(8, 0, header)
                                     .Tag(8, 0, {0xAF, 0x01, 1, 2, 3})
                                     .Tag(8, 21, {0xAF, 0x01, 4, 5})
                                     .Save(folder, std::string(c.name) + ".flv");
        RObject<CFlvContainerReader> reader(OpenReader(path));
        ASSERT_EQ(reader->BeginIndex(), 0) << c.name;
        RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->GetFormat(), FourCharCode("mp4a"));
        EXPECT_EQ(audio->GetSampleRate(), c.sampleRate) << c.name;
        EXPECT_EQ(audio->GetChannels(), c.channels) << c.name;
        const std::vector<ReadSample> blocks = ReadAudio(reader);
        ASSERT_EQ(blocks.size(), 2u) << "the configuration is not a sample";
        EXPECT_EQ(blocks[0].bytes, (Bytes{1, 2, 3}));
        EXPECT_EQ(blocks[1].bytes, (Bytes{4, 5}));
        EXPECT_EQ(reader->EndIndex(), 0);
    }
}

TEST_F(FlvFiles, AvcTagsBeforeTheSequenceHeaderAreNotItsReference) {
    // An AVC frame before the configuration, then an unparseable configuration:
    // the reference is the configuration, which must parse.
    const std::string path =
        FileBuilder(0x01).Avc(0, 1, {0, 0, 0, 1, 0x65}).Avc(0, 0, {0x01, 0x02}).Save(folder, "early.flv");
    RObject<CFlvContainerReader> reader(OpenReader(path));
    EXPECT_LT(reader->BeginIndex(), 0);
    EXPECT_EQ(reader->GetVideoMediaCount(), 1);
    reader->EndIndex();

    // No configuration at all: the chain ends first.
    const std::string missing = FileBuilder(0x01).Avc(0, 1, {0, 0, 0, 1, 0x65}).Save(folder, "missing.flv");
    RObject<CFlvContainerReader> without(OpenReader(missing));
    EXPECT_EQ(without->BeginIndex(), RESULT_END_OF_STREAM);
    EXPECT_EQ(without->GetVideoMediaCount(), 0);
    without->EndIndex();
}

TEST_F(FlvFiles, SampleDurationsComeFromTheNextTagAndTheFrameRate) {
    struct Case {
        const char* name;
        FileBuilder file;
        std::vector<int> durations;
    };
    const Case cases[] = {
        {"default", FileBuilder(0x01).Video(0).Video(40, false).Video(100, false), {40, 60, 33}},
        {"24fps", FileBuilder(0x01).Metadata({{"framerate", 24}}).Video(0).Video(40), {40, 41}},
        {"1000fps-plus", FileBuilder(0x01).Metadata({{"framerate", 5000}}).Video(0), {1}},
        {"negative-rate", FileBuilder(0x01).Metadata({{"framerate", -3}}).Video(0), {33}},
        // Tags before the start time (the reference's) give no samples.
        {"early", FileBuilder(0x01).Video(100).Video(50).Video(140).Video(180), {40, 40, 33}},
    };
    for (const Case& c : cases) {
        RObject<CFlvContainerReader> reader(OpenReader(c.file.Save(folder, std::string(c.name) + ".flv")));
        ASSERT_EQ(reader->BeginIndex(), 0) << c.name;
        EXPECT_EQ(VideoDurations(reader), c.durations) << c.name;
        EXPECT_EQ(reader->EndIndex(), 0);
    }
    RObject<CFlvContainerReader> reader(OpenReader(folder.Path("early.flv")));
    ASSERT_EQ(reader->BeginIndex(), 0);
    EXPECT_EQ(reader->GetStartTime(), 100);
    EXPECT_EQ(reader->EndIndex(), 0);
}

// Each track begins at its first tag's time after the file's start time
// (the earlier reference tag's), with samples without data before it.
TEST_F(FlvFiles, EachTrackBeginsAtItsFirstTagsTime) {
    struct Case {
        const char* name;
        FileBuilder file;
        int64_t videoLead, audioLead; // milliseconds; the sound in 44.1 kHz frames
    };
    const Case cases[] = {
        {"together", FileBuilder(0x05).Video(0).Audio(0).Video(40).Audio(26), 0, 0},
        {"sound-later", FileBuilder(0x05).Video(0).Video(40).Audio(100).Audio(126), 0, 4410},
        {"pictures-later", FileBuilder(0x05).Audio(0).Audio(26).Video(60).Video(100), 60, 0},
        // 10 ms is 441 frames, 1 ms 44.1: rounded up to the frame that reaches it.
        {"odd-millisecond", FileBuilder(0x05).Video(0).Audio(11).Video(40).Audio(37), 0, 486},
        // The time line begins at the start time, not at 0.
        {"late-file", FileBuilder(0x05).Video(1000).Audio(1250).Video(1040).Audio(1276), 0, 11025},
        // A lead longer than a sample can last is split.
        {"a-day-later", FileBuilder(0x05).Video(0).Audio(86400000).Video(40).Audio(86400026), 0,
         int64_t{86400000} * 44100 / 1000},
    };
    for (const Case& c : cases) {
        RObject<CFlvContainerReader> reader(OpenReader(c.file.Save(folder, std::string(c.name) + ".flv")));
        ASSERT_EQ(reader->BeginIndex(), 0) << c.name;
        int64_t videoLead = -1, audioLead = -1;
        EXPECT_EQ(ReadVideo(reader, nullptr, &videoLead).size(), 2u) << c.name;
        EXPECT_EQ(ReadAudio(reader, nullptr, &audioLead).size(), 2u) << c.name;
        EXPECT_EQ(videoLead, c.videoLead) << c.name;
        EXPECT_EQ(audioLead, c.audioLead) << c.name;
        EXPECT_EQ(reader->EndIndex(), 0);
    }
}

TEST_F(FlvFiles, HowAFileEndsIsTheIndexThreadsResult) {
    struct Case {
        const char* name;
        FileBuilder file;
        int result;
        size_t frames;
    };
    const Case cases[] = {
        {"clean", FileBuilder(0x05).Video(0).Audio(0).Video(40).Audio(26), 0, 2},
        {"closed", FileBuilder(0x05).Video(0).Audio(0).Video(40).Audio(26).Close(), RESULT_END_OF_STREAM, 2},
        // A wrong size field is only noted.
        {"wrong-size", FileBuilder(0x05).Video(0).Audio(0).WrongSize().Video(40).Audio(26), 0, 2},
        {"unknown-type", FileBuilder(0x05).Video(0).Audio(0).Video(40).Tag(0x28, 50, {0x2E, 1}), RESULT_ERROR,
         2},
    };
    for (const Case& c : cases) {
        const std::string path = c.file.Save(folder, std::string(c.name) + ".flv");
        RObject<CFlvContainerReader> reader(OpenReader(path));
        ASSERT_EQ(reader->BeginIndex(), 0) << c.name;
        EXPECT_EQ(ReadVideo(reader).size(), c.frames) << c.name;
        EXPECT_FALSE(ReadAudio(reader).empty()) << c.name;
        EXPECT_EQ(reader->EndIndex(), 0);
        EXPECT_EQ(reader->GetIndexResult(), c.result) << c.name;
    }
}

TEST_F(FlvFiles, ACutPayloadIsNeitherQueuedNorReadAsStaleBytes) {
    const std::string whole =
        FileBuilder(0x01).Video(0).Video(40).Video(80, false, 100).Save(folder, "whole.flv");
    Bytes bytes = MediaTest::ReadFile(whole);
    bytes.resize(bytes.size() - 50);
    MediaTest::WriteFile(whole, bytes);
    RObject<CFlvContainerReader> reader(OpenReader(whole));
    ASSERT_EQ(reader->BeginIndex(), 0);
    EXPECT_EQ(VideoDurations(reader), (std::vector<int>{40, 33}));
    EXPECT_EQ(reader->EndIndex(), 0);
    EXPECT_EQ(reader->GetIndexResult(), RESULT_END_OF_STREAM);

    // A reference past the end of the file cannot be loaded.
    RObject<CFlvContainerReader> again(OpenReader(whole));
    ASSERT_EQ(again->BeginIndex(), 0);
    RObject<CContainerDataReference> beyond(
        new CContainerDataReference(static_cast<int64_t>(bytes.size()) - 10, 40));
    CMemoryDataReference* out = nullptr;
    EXPECT_EQ(again->ReadVideoData(0, beyond, out), RESULT_END_OF_STREAM);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(again->EndIndex(), 0);
}

TEST_F(FlvFiles, DamagedFilesOpenOrFailButNeverCrashOrHang) {
    FileBuilder file(0x05);
    file.Metadata({{"width", 16}, {"height", 16}, {"framerate", 25}, {"duration", 1}});
    for (int i = 0; i < 12; i++)
        file.Video(i * 40, i % 4 == 0, 20 + i).Audio(i * 26, 10 + i);
    const std::string path = file.Save(folder, "damaged.flv");
    const Bytes original = MediaTest::ReadFile(path);
    std::mt19937 random(20261217);
    int opened = 0;
    for (int round = 0; round < 400; round++) {
        Bytes bytes = original;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; i++)
            bytes[13 + random() % (bytes.size() - 13)] = static_cast<unsigned char>(random());
        if (round % 5 == 0) bytes.resize(13 + random() % (bytes.size() - 13));
        MediaTest::WriteFile(path, bytes);
        RObject<CFlvContainerReader> reader(OpenReader(path));
        if (reader->BeginIndex() >= 0) {
            opened++;
            for (int m = 0; m < reader->GetVideoMediaCount(); m++) {
                for (;;) {
                    CVideoSample* sample = nullptr;
                    if (reader->ReadVideoSample(0, sample) < 0 || sample == nullptr) break;
                    RObject<CVideoSample> held(sample);
                    reader->ReadVideoData(0, sample);
                }
            }
            for (int m = 0; m < reader->GetAudioMediaCount(); m++) {
                for (;;) {
                    CAudioSample* sample = nullptr;
                    if (reader->ReadAudioSample(0, sample) < 0 || sample == nullptr) break;
                    RObject<CAudioSample> held(sample);
                    // A late start (a damaged time stamp, say) has no data.
                    if (!sample->HasDataReference()) continue;
                    RObject<CMediaSampleDataReference> where(sample->GetDataReference());
                    auto* reference = static_cast<CContainerDataReference*>(where.ObjectPointer());
                    EXPECT_GE(reference->GetLength(), 0);
                    EXPECT_LE(reference->GetPosition() + reference->GetLength(),
                              static_cast<int64_t>(bytes.size()));
                    reader->ReadAudioData(0, sample);
                }
            }
        }
        EXPECT_EQ(reader->EndIndex(), 0);
    }
    EXPECT_GT(opened, 0);
}

TEST_F(FlvFiles, EndIndexStopsAnIndexThreadBlockedOnAFullQueue) {
    FileBuilder file(0x01);
    for (int i = 0; i < 300; i++)
        file.Video(i * 40);
    RObject<CFlvContainerReader> reader(OpenReader(file.Save(folder, "long.flv")));
    reader->SetQueueSize(4);
    ASSERT_EQ(reader->BeginIndex(), 0);
    CVideoSample* sample = nullptr;
    ASSERT_EQ(reader->ReadVideoSample(0, sample), 0);
    RObject<CVideoSample> first(sample);
    EXPECT_EQ(reader->EndIndex(), 0);
    EXPECT_EQ(reader->GetIndexResult(), RESULT_ERROR);
}

} // namespace FlvFilesTest
