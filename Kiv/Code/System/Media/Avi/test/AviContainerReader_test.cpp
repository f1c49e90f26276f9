// The AVI container reader: files written by ffmpeg read sample for sample
// as ffprobe reads them, OpenDML files with extension RIFFs and two-level
// indexes, the format mapping and the refusals.
#include "AviTestFiles.h"
#include "CByteArray.h"
#include "CFileDescriptorStream.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "ComponentCatalogue.h"
#include "Media/Avi/CAviContainerReader.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CContainerDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Indexer/CIndexer.h"
#include "Media/Indexer/CMediaIndexer.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "Media/Mpeg4/CMpeg4AvcSpsNalUnit.h"
#include "MediaTestFiles.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <map>
#include <random>
#include <sstream>

using namespace Orvelle::Kiv;
using namespace AviTest;

namespace {

std::string CodeText(uint32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += static_cast<char>(code >> shift);
    return text;
}

RObject<CAviContainerReader> OpenAvi(const std::string& path, int expected = 0) {
    RObject<CAviContainerReader> reader(new CAviContainerReader());
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    EXPECT_EQ(reader->SetContext(context), 0);
    EXPECT_EQ(reader->BeginIndex(), expected) << path;
    return reader;
}

struct Packet {
    long long position = 0;
    int size = 0;
    bool key = false;
    bool operator==(const Packet& other) const {
        return position == other.position && size == other.size && key == other.key;
    }
};

std::ostream& operator<<(std::ostream& out, const Packet& packet) {
    return out << "{" << packet.position << ", " << packet.size << (packet.key ? ", K}" : "}");
}

// ffprobe's packets of each stream, in file order.
std::map<int, std::vector<Packet>> ProbePackets(const std::string& path) {
    const std::string output = MediaTest::RunCommand(
        "ffprobe -v error -show_entries packet=stream_index,size,pos,flags -of compact=p=0 '" + path + "'");
    std::map<int, std::vector<Packet>> packets;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::map<std::string, std::string> fields;
        std::istringstream parts(line);
        std::string part;
        while (std::getline(parts, part, '|')) {
            const size_t equals = part.find('=');
            if (equals != std::string::npos) fields[part.substr(0, equals)] = part.substr(equals + 1);
        }
        if (fields.count("stream_index") == 0) continue;
        Packet packet;
        packet.position = std::stoll(fields["pos"]);
        packet.size = std::stoi(fields["size"]);
        packet.key = fields["flags"].find('K') != std::string::npos;
        packets[std::stoi(fields["stream_index"])].push_back(packet);
    }
    return packets;
}

Packet Where(CMediaSample* sample) {
    RObject<CMediaSampleDataReference> data(sample->GetDataReference());
    auto* container = dynamic_cast<CContainerDataReference*>(data.ObjectPointer());
    Packet packet;
    if (container == nullptr) return packet;
    packet.position = container->GetPosition();
    packet.size = container->GetLength();
    return packet;
}

std::vector<RObject<CVideoSample>> ReadVideo(CAviContainerReader* reader, int media) {
    std::vector<RObject<CVideoSample>> samples;
    for (int i = 0; i < 100000; i++) {
        CVideoSample* sample = nullptr;
        EXPECT_EQ(reader->ReadVideoSample(media, sample), 0);
        if (sample == nullptr) break;
        samples.emplace_back(sample);
    }
    return samples;
}

std::vector<RObject<CAudioSample>> ReadAudio(CAviContainerReader* reader, int media) {
    std::vector<RObject<CAudioSample>> samples;
    for (int i = 0; i < 100000; i++) {
        CAudioSample* sample = nullptr;
        EXPECT_EQ(reader->ReadAudioSample(media, sample), 0);
        if (sample == nullptr) break;
        samples.emplace_back(sample);
    }
    return samples;
}

std::vector<Packet> VideoPackets(CAviContainerReader* reader, int media) {
    std::vector<Packet> packets;
    for (const RObject<CVideoSample>& sample : ReadVideo(reader, media)) {
        Packet packet = Where(sample);
        packet.key = sample->GetPictureType() == 0;
        packets.push_back(packet);
    }
    return packets;
}

Bytes LoadedBytes(CMemoryDataReference* memory) {
    RObject<CLockedDataReference> view(new CLockedDataReference(memory));
    return Bytes(view->GetData(), view->GetData() + view->GetLength());
}

Bytes FileBytes(const Bytes& file, const Packet& packet) {
    return Bytes(file.begin() + packet.position, file.begin() + packet.position + packet.size);
}

void RegisterAvi() {
    ASSERT_TRUE(ComponentCatalogue::Register(ComponentKind::ContainerReader, CAviContainerReader::ComponentID,
                                             "Avi Container Reader"));
}

// --- files written by ffmpeg ---

struct Made {
    const char* name;
    const char* video;  // ffmpeg output options of the video stream
    const char* audio;  // of the audio stream, or null for none
    const char* format; // expected video format
    int width, height;
    const char* rate;             // input frame rate
    int timeScale, frameDuration; // as the stream header says, or the SPS of H.264
    const char* audioFormat;
    int channels, sampleRate, bytesPerPacket;
};

const Made kMade[] = {
    {"mjpeg", "-c:v mjpeg -pix_fmt yuvj420p", "-c:a pcm_s16le -ac 2 -ar 48000", "MJPG", 160, 120, "25", 25, 1,
     "sowt", 2, 48000, 4},
    {"mpeg4", "-c:v mpeg4 -g 6 -bf 0", "-c:a pcm_s16le -ac 1 -ar 44100", "mp4v", 176, 144, "25", 25, 1,
     "sowt", 1, 44100, 2},
    {"yuyv", "-c:v rawvideo -pix_fmt yuyv422", nullptr, "YUYV", 64, 48, "25", 25, 1, nullptr, 0, 0, 0},
    {"uyvy", "-c:v rawvideo -pix_fmt uyvy422", nullptr, "UYVY", 64, 48, "25", 25, 1, nullptr, 0, 0, 0},
    {"dvpal", "-c:v dvvideo -pix_fmt yuv420p", "-c:a pcm_s16le -ac 2 -ar 48000", "dvcp", 720, 576, "25", 25,
     1, "sowt", 2, 48000, 4},
    {"dvntsc", "-c:v dvvideo -pix_fmt yuv411p", nullptr, "dvc ", 720, 480, "30000/1001", 30000, 1001, nullptr,
     0, 0, 0},
    {"h264", "-c:v libx264 -preset ultrafast -g 5 -bf 0 -vtag AVC1 -pix_fmt yuv420p",
     "-c:a pcm_s16le -ac 2 -ar 48000", "h264", 128, 96, "25", 50, 2, "sowt", 2, 48000, 4},
};

class AviFfmpegFile : public ::testing::TestWithParam<Made> {};

TEST_P(AviFfmpegFile, ReadsAsFfprobeReadsIt) {
    const Made& made = GetParam();
    RegisterAvi();
    MediaTest::TempFolder folder("avi");
    const std::string path = folder.Path(std::string(made.name) + ".avi");
    std::ostringstream command;
    command << "ffmpeg -v error -y -f lavfi -i testsrc=size=" << made.width << "x" << made.height
            << ":rate=" << made.rate;
    if (made.audio != nullptr) command << " -f lavfi -i sine=frequency=440:sample_rate=48000";
    command << " -t 0.4 " << made.video;
    if (made.audio != nullptr) command << " " << made.audio;
    command << " -f avi '" << path << "'";
    MediaTest::RunCommand(command.str());
    const Bytes file = MediaTest::ReadFile(path);
    std::map<int, std::vector<Packet>> probed = ProbePackets(path);
    ASSERT_FALSE(probed[0].empty());

    // Chosen by probing among the registered readers.
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerReader> chosen(CContainerReader::Create(name));
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->GetType(), CAviContainerReader::ComponentID);

    RObject<CAviContainerReader> reader = OpenAvi(path);
    ASSERT_EQ(reader->GetVideoMediaCount(), 1);
    ASSERT_EQ(reader->GetAudioMediaCount(), made.audio != nullptr ? 1 : 0);
    RObject<CVideoProperties> video(reader->GetVideoProperties(0));
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(CodeText(video->GetFormat()), made.format);
    EXPECT_EQ(video->GetWidth(), made.width);
    EXPECT_EQ(video->GetHeight(), made.height);
    EXPECT_EQ(video->GetTimeScale(), made.timeScale);
    EXPECT_EQ(video->GetFrameDuration(), made.frameDuration);
    EXPECT_EQ(video->GetDuration(), static_cast<int64_t>(probed[0].size()) * made.frameDuration);

    std::vector<Packet> frames = VideoPackets(reader, 0);
    EXPECT_EQ(frames, probed[0]);
    CVideoSample* after = nullptr;
    EXPECT_EQ(reader->ReadVideoSample(0, after), 0);
    EXPECT_EQ(after, nullptr);
    // Sample bytes are the file's bytes where ffprobe found the packet.
    ASSERT_FALSE(frames.empty());
    for (const Packet& packet : {frames.front(), frames.back()}) {
        RObject<CContainerDataReference> where(new CContainerDataReference(packet.position, packet.size));
        CMemoryDataReference* loaded = nullptr;
        ASSERT_EQ(reader->ReadVideoData(0, where, loaded), 0);
        RObject<CMemoryDataReference> held(loaded);
        EXPECT_EQ(LoadedBytes(held), FileBytes(file, packet));
    }

    if (made.audio == nullptr) return;
    RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(CodeText(audio->GetFormat()), made.audioFormat);
    EXPECT_EQ(audio->GetChannels(), made.channels);
    EXPECT_EQ(audio->GetSampleRate(), made.sampleRate);
    EXPECT_EQ(audio->GetBytesPerPacket(), made.bytesPerPacket);
    std::vector<Packet> chunks;
    long long frameCount = 0;
    for (const RObject<CAudioSample>& sample : ReadAudio(reader, 0)) {
        Packet packet = Where(sample);
        packet.key = true;
        chunks.push_back(packet);
        EXPECT_EQ(sample->GetFrames(), 1);
        EXPECT_EQ(static_cast<long long>(sample->GetPackets()) * made.bytesPerPacket, packet.size);
        frameCount += sample->GetPackets();
    }
    EXPECT_EQ(chunks, probed[1]);
    EXPECT_EQ(audio->GetDuration(), frameCount);
    ASSERT_FALSE(chunks.empty());
    RObject<CContainerDataReference> where(new CContainerDataReference(chunks[0].position, chunks[0].size));
    CMemoryDataReference* loaded = nullptr;
    ASSERT_EQ(reader->ReadAudioData(0, where, loaded), 0);
    RObject<CMemoryDataReference> held(loaded);
    EXPECT_EQ(LoadedBytes(held), FileBytes(file, chunks[0]));
}

INSTANTIATE_TEST_SUITE_P(AviContainerReader, AviFfmpegFile, ::testing::ValuesIn(kMade),
                         [](const ::testing::TestParamInfo<Made>& info) {
                             return std::string(info.param.name);
                         });

TEST(AviContainerReader, TheIndexerIndexesEveryStreamOfAnFfmpegFile) {
    MediaTest::TempFolder folder("avi");
    const std::string path = folder.Path("indexed.avi");
    MediaTest::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=96x64:rate=25 -f lavfi -i "
                          "sine=sample_rate=48000 -t 0.8 -c:v mjpeg -c:a pcm_s16le -ac 2 -f avi '" +
                          path + "'");
    const MediaTest::Probe probe = MediaTest::ProbeFile(path);
    std::map<int, std::vector<Packet>> probed = ProbePackets(path);
    RObject<CAviContainerReader> reader(new CAviContainerReader());
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    ASSERT_EQ(reader->SetContext(context), 0);
    RObject<CIndexer> indexer(CIndexer::Create(reader));
    ASSERT_NE(indexer, nullptr);
    ASSERT_EQ(indexer->Begin(true), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (indexer->GetState() != CIndexer::StateDone && indexer->GetState() != CIndexer::StateFail &&
           std::chrono::steady_clock::now() < deadline)
        indexer->WaitForIndex(100);
    ASSERT_EQ(indexer->GetState(), CIndexer::StateDone);
    ASSERT_EQ(indexer->GetVideoMediaCount(), 1);
    ASSERT_EQ(indexer->GetAudioMediaCount(), 1);
    RObject<CVideoIndexer> video(indexer->GetVideoIndexer(0));
    EXPECT_EQ(video->GetSampleCount(), probe.frames);
    EXPECT_NEAR(video->GetDurationInSeconds(), probe.videoDuration, 0.001);
    RObject<CAudioIndexer> audio(indexer->GetAudioIndexer(0));
    EXPECT_EQ(audio->GetSampleCount(), static_cast<int>(probed[1].size()));
    // ffprobe gives no duration for AVI audio: the bytes of its packets tell it.
    long long bytes = 0;
    for (const Packet& packet : probed[1])
        bytes += packet.size;
    EXPECT_NEAR(audio->GetDurationInSeconds(), static_cast<double>(bytes) / 4 / 48000, 1e-6);
    EXPECT_EQ(indexer->End(), 0);
}

TEST(AviContainerReader, AudioOtherThanMp3OrPcmOfSixteenBitsOrMoreFailsTheWholeFile) {
    MediaTest::TempFolder folder("avi");
    // ffmpeg writes PCM deeper than 16 bits as an extensible format, which is refused too.
    const char* refused[] = {"-c:a pcm_u8", "-c:a pcm_f32le", "-c:a pcm_s24le"};
    for (const char* audio : refused) {
        SCOPED_TRACE(audio);
        const std::string path = folder.Path("refused.avi");
        MediaTest::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i "
                              "sine=sample_rate=44100 -t 0.2 "
                              "-c:v mjpeg " +
                              std::string(audio) + " -f avi '" + path + "'");
        RObject<CAviContainerReader> reader = OpenAvi(path, RESULT_NOT_SUPPORTED);
        EXPECT_EQ(reader->GetAudioMediaCount(), 0);
    }
}

// MP3 sound in whole Layer III frames, timed by the frames and not by stream
// headers that other tools fill in units of their own; video chunks of no
// bytes (frames the writer dropped) lengthen the frame before them, as
// ffprobe passes them over and keeps the time.
TEST(AviContainerReader, Mp3SoundAndDroppedFramesReadAsFfprobeReadsThem) {
    MediaTest::TempFolder folder("avi");
    const std::string made = folder.Path("mp3.avi");
    MediaTest::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i "
                          "sine=sample_rate=22050 -t 1 -c:v mjpeg -c:a libmp3lame -b:a 32k -ac 1 -f avi '" +
                          made + "'");
    // At 44.1 kHz ffmpeg writes an empty sound chunk ahead of the encoder's first frame.
    const std::string empty = folder.Path("mp3-empty-chunk.avi");
    MediaTest::RunCommand(
        "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i "
        "sine=sample_rate=44100 -t 1 -c:v libx264 -preset ultrafast -bf 2 -c:a libmp3lame -b:a 32k "
        "-ac 1 -f avi '" +
        empty + "'");
    struct Case {
        std::string path;
        const char* videoFormat;
        int videoSamples;
        double videoSeconds;
        int sampleRate;
        int samplesPerFrame;
    } cases[] = {
        {MediaTest::SampleFile("avi/sample.avi"), "mp4v", 96, 4.087417, 48000, 1152},
        {MediaTest::SampleFile("avi/sample-unflagged-audio-keyframes.avi"), "mp4v", 96, 4.087417, 48000,
         1152},
        {MediaTest::SampleFile("avi/sample-with-large-length.avi"), "h264", 58, 1.966667, 44100, 1152},
        {made, "MJPG", 25, 1.08, 22050, 576},
        {empty, "h264", 25, 1.0, 44100, 1152},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::map<int, std::vector<Packet>> probed = ProbePackets(c.path);
        const Bytes file = MediaTest::ReadFile(c.path);
        RObject<CAviContainerReader> reader = OpenAvi(c.path);
        ASSERT_EQ(reader->GetVideoMediaCount(), 1);
        ASSERT_EQ(reader->GetAudioMediaCount(), 1);
        RObject<CVideoProperties> video(reader->GetVideoProperties(0));
        EXPECT_EQ(CodeText(video->GetFormat()), c.videoFormat);
        const std::vector<RObject<CVideoSample>> frames = ReadVideo(reader, 0);
        EXPECT_EQ(static_cast<int>(frames.size()), c.videoSamples);
        int64_t ticks = 0;
        for (const RObject<CVideoSample>& frame : frames) {
            ticks += frame->GetDuration();
            EXPECT_GT(Where(frame).size, 0);
        }
        EXPECT_NEAR(static_cast<double>(ticks) / video->GetTimeScale(), c.videoSeconds, 1e-5);

        RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
        EXPECT_EQ(CodeText(audio->GetFormat()), ".mp3");
        EXPECT_EQ(audio->GetSampleRate(), c.sampleRate);
        const std::vector<RObject<CAudioSample>> blocks = ReadAudio(reader, 0);
        ASSERT_EQ(blocks.size(), probed[1].size());
        int64_t audioFrames = 0;
        for (size_t i = 0; i < blocks.size(); ++i) {
            // One Layer III frame a chunk, where ffprobe finds it.
            Packet where = Where(blocks[i]);
            EXPECT_EQ(where.position, probed[1][i].position);
            EXPECT_EQ(where.size, probed[1][i].size);
            EXPECT_EQ(blocks[i]->GetDuration(), c.samplesPerFrame);
            audioFrames += blocks[i]->GetDuration();
            RObject<CContainerDataReference> at(new CContainerDataReference(where.position, where.size));
            CMemoryDataReference* loaded = nullptr;
            ASSERT_EQ(reader->ReadAudioData(0, at, loaded), 0);
            RObject<CMemoryDataReference> held(loaded);
            const Bytes bytes = LoadedBytes(held);
            ASSERT_GE(bytes.size(), 4u);
            EXPECT_EQ(bytes[0], 0xFF);
            EXPECT_EQ(bytes[1] & 0xE0, 0xE0);
        }
        EXPECT_EQ(audio->GetDuration(), audioFrames);
    }
}

// --- files built by hand ---

struct Stream {
    Bytes header; // 'strh'
    Bytes format; // 'strf'
    Bytes codec;  // 'strd', none when empty
    const char* code = "00dc";
};

// Streams with their chunks of data in 'movi' and an 'idx1' of file positions.
Bytes HandMade(uint32_t width, uint32_t height, const std::vector<Stream>& streams,
               const std::vector<std::pair<int, Bytes>>& chunks) {
    Writer file;
    file.Begin("RIFF", "AVI ");
    file.Begin("LIST", "hdrl");
    file.Chunk("avih", MainHeader(static_cast<uint32_t>(streams.size()), width, height));
    for (const Stream& stream : streams) {
        file.Begin("LIST", "strl");
        file.Chunk("strh", stream.header);
        file.Chunk("strf", stream.format);
        if (!stream.codec.empty()) file.Chunk("strd", stream.codec);
        file.End();
    }
    file.End();
    file.Begin("LIST", "movi");
    Bytes index;
    for (const auto& [stream, data] : chunks) {
        const char* code = streams[static_cast<size_t>(stream)].code;
        const size_t at = file.Chunk(code, data);
        IndexEntry(index, code, 0x10, static_cast<uint32_t>(at), static_cast<uint32_t>(data.size()));
    }
    file.End();
    file.Chunk("idx1", index);
    file.End();
    return file.bytes;
}

Stream VideoStream(const char* compression, int height, uint32_t rate = 25, uint32_t scale = 1) {
    Stream stream;
    stream.header = StreamHeader("vids", compression, scale, rate, 1);
    stream.format = BitmapInfo(720, height, compression);
    return stream;
}

Stream AudioStream(const Bytes& format) {
    Stream stream;
    stream.header = StreamHeader("auds", "\0\0\0\0", 4, 48000, 1);
    stream.format = format;
    stream.code = "01wb";
    return stream;
}

TEST(AviContainerReader, VideoFormatsFollowTheCompressionAndTheRaster) {
    struct Case {
        const char* compression;
        int height;
        uint32_t rate;
        const char* format;
    } cases[] = {
        {"dvsd", 576, 25, "dvcp"},    {"dvsd", 480, 30000, "dvc "}, {"dv25", 480, 30000, "dvc "},
        {"dv50", 480, 30000, "dv5n"}, {"dvhd", 576, 25, "dv5p"},    {"dvh1", 576, 25, "dv5p"},
        {"dvh1", 576, 50, "dv5p"},    {"dvh1", 480, 30, "dv5n"},    {"IYUV", 480, 25, "I420"},
        {"YVYU", 480, 25, "YUYV"},    {"YUY2", 480, 25, "YUYV"},    {"UYVY", 480, 25, "UYVY"},
        {"MJPG", 576, 25, "MJPG"},
    };
    MediaTest::TempFolder folder("avi");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.compression) + " " + std::to_string(c.height));
        const std::string path = folder.Path("format.avi");
        MediaTest::WriteFile(path,
                             HandMade(720, static_cast<uint32_t>(c.height),
                                      {VideoStream(c.compression, c.height, c.rate)}, {{0, Bytes(8, 1)}}));
        RObject<CAviContainerReader> reader = OpenAvi(path);
        RObject<CVideoProperties> video(reader->GetVideoProperties(0));
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(CodeText(video->GetFormat()), c.format);
        EXPECT_EQ(video->GetTimeScale(), c.rate);
    }
}

TEST(AviContainerReader, VideoStreamsThatCannotBeDescribedFailTheReader) {
    Stream noRate = VideoStream("MJPG", 48, 0, 1);
    Stream noScale = VideoStream("MJPG", 48, 25, 0);
    Stream noFormat = VideoStream("MJPG", 48);
    noFormat.format = Bytes(12, 0); // a core header, not a BITMAPINFOHEADER
    struct Case {
        Stream stream;
        int result;
    } cases[] = {{noRate, RESULT_ARGUMENT_OUT_OF_RANGE},
                 {noScale, RESULT_ARGUMENT_OUT_OF_RANGE},
                 {noFormat, RESULT_FORMAT_ERROR}};
    MediaTest::TempFolder folder("avi");
    for (const Case& c : cases) {
        const std::string path = folder.Path("video.avi");
        MediaTest::WriteFile(path, HandMade(64, 48, {c.stream}, {{0, Bytes(9, 1)}}));
        RObject<CAviContainerReader> reader = OpenAvi(path, c.result);
        EXPECT_EQ(reader->GetVideoMediaCount(), 0);
    }
}

TEST(AviContainerReader, MediaIndexesOutOfRangeAndTheEndOfAStream) {
    MediaTest::TempFolder folder("avi");
    const std::string path = folder.Path("small.avi");
    const Bytes file = HandMade(64, 48, {VideoStream("MJPG", 48), AudioStream(WaveFormat(1, 2, 48000, 16))},
                                {{0, Bytes(9, 1)}, {1, Bytes(4096, 2)}, {0, Bytes(3, 3)}});
    MediaTest::WriteFile(path, file);
    RObject<CAviContainerReader> reader = OpenAvi(path);
    EXPECT_TRUE(reader->IsVideoReady(0));
    EXPECT_FALSE(reader->IsVideoReady(1));
    EXPECT_TRUE(reader->IsAudioReady(0));
    EXPECT_FALSE(reader->IsAudioReady(-1));
    EXPECT_TRUE(reader->WaitForMedia(0));
    EXPECT_EQ(reader->GetVideoProperties(1), nullptr);
    EXPECT_EQ(reader->GetAudioProperties(1), nullptr);
    CVideoSample* video = nullptr;
    CAudioSample* audio = nullptr;
    EXPECT_EQ(reader->ReadVideoSample(1, video), RESULT_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(reader->ReadAudioSample(1, audio), RESULT_INDEX_OUT_OF_RANGE);
    RObject<CContainerDataReference> where(new CContainerDataReference(0, 4));
    CMemoryDataReference* loaded = nullptr;
    EXPECT_EQ(reader->ReadVideoData(1, where, loaded), RESULT_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(reader->ReadAudioData(1, where, loaded), RESULT_INDEX_OUT_OF_RANGE);

    std::vector<RObject<CAudioSample>> chunks = ReadAudio(reader, 0);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0]->GetPackets(), 1024); // 4,096 bytes of 16-bit stereo
    EXPECT_EQ(chunks[0]->GetFrames(), 1);
    std::vector<RObject<CVideoSample>> frames = ReadVideo(reader, 0);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0]->GetDuration(), 1);
    EXPECT_EQ(reader->EndIndex(), 0);

    // A reference past the end of the file is refused before anything is allocated.
    RObject<CContainerDataReference> beyond(
        new CContainerDataReference(static_cast<int64_t>(file.size()) - 2, 0x7FFFFFF0));
    EXPECT_EQ(reader->ReadVideoData(0, beyond, loaded), RESULT_END_OF_STREAM);
    EXPECT_EQ(reader->ReadAudioData(0, beyond, loaded), RESULT_END_OF_STREAM);
}

TEST(AviContainerReader, RefusedAudioFormats) {
    Bytes noChannels = WaveFormat(1, 0, 48000, 16);
    struct Case {
        Bytes format;
        int result;
    } cases[] = {
        {WaveFormat(1, 2, 48000, 8), RESULT_NOT_SUPPORTED},
        {WaveFormat(1, 2, 48000, 12), RESULT_NOT_SUPPORTED},
        {WaveFormat(3, 2, 48000, 32), RESULT_NOT_SUPPORTED},
        {WaveFormat(0x50, 2, 48000, 0), RESULT_NOT_SUPPORTED},
        {WaveFormat(0x55, 2, 48000, 0), 0},
        {WaveFormat(0x55, 0, 48000, 0), RESULT_FORMAT_ERROR},
        {WaveFormat(0x2000, 2, 48000, 16), RESULT_NOT_SUPPORTED},
        {noChannels, RESULT_FORMAT_ERROR},
        {WaveFormat(1, 2, 48000, 32), 0},
        {WaveFormat(1, 6, 48000, 20), 0},
        {WaveFormat(1, 1, 96000, 24), 0},
    };
    MediaTest::TempFolder folder("avi");
    for (const Case& c : cases) {
        const std::string path = folder.Path("audio.avi");
        MediaTest::WriteFile(path, HandMade(64, 48, {VideoStream("MJPG", 48), AudioStream(c.format)},
                                            {{0, Bytes(9, 1)}, {1, Bytes(16, 2)}}));
        RObject<CAviContainerReader> reader = OpenAvi(path, c.result);
    }
}

TEST(AviContainerReader, ProbeScoresOnlyAviRiffs) {
    Writer wave;
    wave.Begin("RIFF", "WAVE");
    wave.Chunk("fmt ", WaveFormat(1, 2, 48000, 16));
    wave.End();
    const Bytes avi = HandMade(64, 48, {VideoStream("MJPG", 48)}, {{0, Bytes(9, 1)}});
    struct Case {
        Bytes bytes;
        int score;
    } cases[] = {{avi, 128}, {wave.bytes, 0}, {Bytes(avi.begin(), avi.begin() + 10), 0}, {Bytes{}, 0}};
    for (const Case& c : cases) {
        RObject<CByteArray> array(new CByteArray(c.bytes.data(), static_cast<int>(c.bytes.size())));
        RObject<CStream> stream(new CMemoryStream(array));
        RObject<CAviContainerReader> reader(new CAviContainerReader());
        EXPECT_EQ(reader->Validate(stream), c.score);
    }
    RObject<CAviContainerReader> reader(new CAviContainerReader());
    EXPECT_STREQ(reader->GetFormatName(), "Audio Video Interleaved");
}

// An H.264 stream made by x264, split into its NAL units.
struct H264 {
    Bytes sps, pps, frame; // frame: the first access unit in byte-stream form
};

H264 MakeH264(MediaTest::TempFolder& folder) {
    const std::string path = folder.Path("stream.h264");
    MediaTest::RunCommand(
        "ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=25 -frames:v 1 -c:v libx264 "
        "-preset ultrafast -bsf:v h264_mp4toannexb -f h264 '" +
        path + "'");
    H264 made;
    made.frame = MediaTest::ReadFile(path);
    // NAL units between start codes.
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 < made.frame.size(); i++) {
        if (made.frame[i] == 0 && made.frame[i + 1] == 0 && made.frame[i + 2] == 1) starts.push_back(i + 3);
    }
    for (size_t n = 0; n < starts.size(); n++) {
        size_t end = n + 1 < starts.size() ? starts[n + 1] - 3 : made.frame.size();
        while (end > starts[n] && made.frame[end - 1] == 0)
            end--;
        Bytes unit(made.frame.begin() + static_cast<long>(starts[n]),
                   made.frame.begin() + static_cast<long>(end));
        if ((unit[0] & 0x1F) == 7) made.sps = unit;
        if ((unit[0] & 0x1F) == 8) made.pps = unit;
    }
    return made;
}

TEST(AviContainerReader, AvcWithCodecDataTakesItsSizeAndRateFromTheConfiguration) {
    MediaTest::TempFolder folder("avi");
    H264 h264 = MakeH264(folder);
    ASSERT_FALSE(h264.sps.empty());
    ASSERT_FALSE(h264.pps.empty());
    Bytes record = {1, h264.sps[1], h264.sps[2], h264.sps[3], 0xFF, 0xE1};
    Put16(record, 0); // length patched big-endian below
    record[6] = static_cast<unsigned char>(h264.sps.size() >> 8);
    record[7] = static_cast<unsigned char>(h264.sps.size());
    record.insert(record.end(), h264.sps.begin(), h264.sps.end());
    record.push_back(1);
    record.push_back(static_cast<unsigned char>(h264.pps.size() >> 8));
    record.push_back(static_cast<unsigned char>(h264.pps.size()));
    record.insert(record.end(), h264.pps.begin(), h264.pps.end());

    // The stream header says 30 fps; the SPS states 25 and wins. The main header's size is used.
    Stream stream = VideoStream("AVC1", 120, 30, 1);
    stream.codec = record;
    const std::string path = folder.Path("avc1.avi");
    MediaTest::WriteFile(path, HandMade(320, 240, {stream}, {{0, h264.frame}, {0, Bytes(4, 0)}}));
    RObject<CAviContainerReader> reader = OpenAvi(path);
    RObject<CVideoProperties> video(reader->GetVideoProperties(0));
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(CodeText(video->GetFormat()), "avc1");
    EXPECT_EQ(video->GetWidth(), 320);
    EXPECT_EQ(video->GetHeight(), 240);
    const Rational<long long> rate = video->GetFrameRate();
    EXPECT_EQ(rate.numerator * 1, rate.denominator * 25) << rate.numerator << "/" << rate.denominator;
    // The duration counts in the rate the properties ended with: one frame.
    EXPECT_EQ(video->GetDuration(), video->GetFrameDuration());
    RObject<CMpeg4AvcProperties> avc(video->GetExtension<CMpeg4AvcProperties>());
    EXPECT_NE(avc, nullptr);

    // Without codec data the first frame's parameter sets serve.
    Stream plain = VideoStream("AVC1", 120, 30, 1);
    MediaTest::WriteFile(path, HandMade(160, 120, {plain}, {{0, h264.frame}}));
    reader = OpenAvi(path);
    video = reader->GetVideoProperties(0);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(CodeText(video->GetFormat()), "h264");

    // Nor parameter sets in the first frame: refused.
    MediaTest::WriteFile(path, HandMade(160, 120, {plain}, {{0, Bytes{0, 0, 0, 1, 0x65, 0x88, 0x84, 0}}}));
    OpenAvi(path, RESULT_BAD_ORDER_ERROR);
}

// Exp-Golomb and plain fields written most significant bit first.
class Bits {
public:
    void Put(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; i--)
            bits.push_back(((value >> i) & 1) != 0);
    }
    void Ue(uint32_t value) {
        const uint32_t coded = value + 1;
        int length = 0;
        while ((coded >> length) > 1)
            length++;
        Put(0, length);
        Put(coded, length + 1);
    }
    // The NAL unit: its header byte, the fields and the stop bit.
    Bytes Unit(unsigned char header) {
        Put(1, 1);
        while (bits.size() % 8 != 0)
            bits.push_back(false);
        Bytes out = {header};
        for (size_t i = 0; i < bits.size(); i += 8) {
            unsigned char byte = 0;
            for (size_t b = 0; b < 8; b++)
                byte = static_cast<unsigned char>(byte << 1 | (bits[i + b] ? 1 : 0));
            out.push_back(byte);
        }
        return out;
    }

private:
    std::vector<bool> bits;
};

TEST(AviContainerReader, AvcWithoutTimingInItsParameterSetsKeepsTheStreamRate) {
    // A baseline SPS of 160 x 128 without VUI, and its PPS.
    Bits sps;
    sps.Put(66, 8);
    sps.Put(0xC0, 8);
    sps.Put(30, 8);
    for (uint32_t value : {0u, 0u, 2u, 1u})
        sps.Ue(value);
    sps.Put(0, 1); // gaps_in_frame_num_value_allowed_flag
    sps.Ue(9);
    sps.Ue(7);
    sps.Put(0b1100, 4); // frame_mbs_only, direct_8x8, no cropping, no VUI
    Bits pps;
    pps.Ue(0);
    pps.Ue(0);
    pps.Put(0, 2);
    for (int i = 0; i < 3; i++)
        pps.Ue(0);
    pps.Put(0, 3);
    for (int i = 0; i < 3; i++)
        pps.Ue(0); // se(0)
    pps.Put(0b100, 3);
    Bytes frame = {0, 0, 0, 1};
    const Bytes spsUnit = sps.Unit(0x67);
    frame.insert(frame.end(), spsUnit.begin(), spsUnit.end());
    frame.insert(frame.end(), {0, 0, 0, 1});
    const Bytes ppsUnit = pps.Unit(0x68);
    frame.insert(frame.end(), ppsUnit.begin(), ppsUnit.end());
    frame.insert(frame.end(), {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x21});

    MediaTest::TempFolder folder("avi");
    const std::string path = folder.Path("avc.avi");
    MediaTest::WriteFile(path, HandMade(160, 128, {VideoStream("AVC1", 128, 25, 1)}, {{0, frame}}));
    RObject<CAviContainerReader> reader = OpenAvi(path);
    RObject<CVideoProperties> video(reader->GetVideoProperties(0));
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(CodeText(video->GetFormat()), "h264");
    // The file's 25 fps, not a rate it never states.
    EXPECT_EQ(video->GetTimeScale(), 25);
    EXPECT_EQ(video->GetFrameDuration(), 1);
    RObject<CMpeg4AvcProperties> avc(video->GetExtension<CMpeg4AvcProperties>());
    ASSERT_NE(avc, nullptr);
    RObject<CMpeg4AvcSpsNalUnit> parsed(avc->GetSequenceParameterSet());
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(parsed->GetWidth(), 160);
    EXPECT_EQ(parsed->GetHeight(), 128);
}

// An OpenDML file: an 'AVI ' RIFF with a video super index and an 'idx1' of
// its own frames only, then two 'AVIX' RIFFs, each with a standard index.
struct OpenDml {
    Bytes bytes;
    std::vector<Packet> frames;
};

OpenDml MakeOpenDml() {
    OpenDml made;
    Writer file;
    file.Begin("RIFF", "AVI ");
    file.Begin("LIST", "hdrl");
    file.Chunk("avih", MainHeader(1, 64, 48, 3));
    file.Begin("LIST", "strl");
    file.Chunk("strh", StreamHeader("vids", "MJPG", 1, 25, 9));
    file.Chunk("strf", BitmapInfo(64, 48, "MJPG"));
    const size_t indx = file.Chunk("indx", SuperIndex("00dc", 3));
    file.End();
    file.End();
    uint32_t riff = 0;
    auto frames = [&](int count, Bytes* legacy) {
        const size_t movi = file.Begin("LIST", "movi");
        std::vector<StandardEntry> entries;
        for (int i = 0; i < count; i++) {
            const int n = static_cast<int>(made.frames.size());
            Bytes data(static_cast<size_t>(30 + n), static_cast<unsigned char>(n));
            data[0] = 0xFF;
            data[1] = 0xD8; // enough of a JPEG for ffprobe to keep the packet
            const size_t at = file.Chunk("00dc", data);
            const bool key = n % 3 == 0;
            made.frames.push_back({static_cast<long long>(at + 8), static_cast<int>(data.size()), key});
            entries.push_back(
                {static_cast<uint32_t>(at + 8 - movi), static_cast<uint32_t>(data.size()), key});
            if (legacy != nullptr)
                IndexEntry(*legacy, "00dc", key ? 0x10 : 0, static_cast<uint32_t>(at - (movi + 8)),
                           static_cast<uint32_t>(data.size()));
        }
        const Bytes index = StandardIndex("00dc", movi, entries);
        const size_t at = file.Chunk("ix00", index);
        PatchSuperIndexEntry(file.bytes, indx, riff++, at, static_cast<uint32_t>(index.size()),
                             static_cast<uint32_t>(count));
        file.End();
    };
    Bytes legacy;
    frames(3, &legacy);
    file.Chunk("idx1", legacy);
    file.End();
    for (int count : {4, 2}) {
        file.Begin("RIFF", "AVIX");
        frames(count, nullptr);
        file.End();
    }
    made.bytes = file.bytes;
    return made;
}

TEST(AviContainerReader, OpenDmlFilesYieldEverySampleOfEveryStandardIndex) {
    MediaTest::TempFolder folder("avi");
    const std::string path = folder.Path("odml.avi");
    OpenDml made = MakeOpenDml();
    MediaTest::WriteFile(path, made.bytes);
    RObject<CAviContainerReader> reader = OpenAvi(path);
    std::vector<Packet> frames = VideoPackets(reader, 0);
    EXPECT_EQ(frames, made.frames);
    // ffprobe finds the same chunks in the hand-made file (it calls every JPEG frame a key frame).
    std::map<int, std::vector<Packet>> probed = ProbePackets(path);
    std::vector<Packet> expected = made.frames;
    for (Packet& packet : expected)
        packet.key = true;
    EXPECT_EQ(probed[0], expected);
    // Samples are handed out once each; a new index pass starts again.
    CVideoSample* after = nullptr;
    EXPECT_EQ(reader->ReadVideoSample(0, after), 0);
    EXPECT_EQ(after, nullptr);
    ASSERT_EQ(reader->BeginIndex(), 0);
    EXPECT_EQ(VideoPackets(reader, 0), made.frames);
}

// Cuts every sample of every medium and loads its bytes; answers how many were loaded.
int ReadEverything(CAviContainerReader* reader) {
    int loaded = 0;
    for (int media = 0; media < reader->GetVideoMediaCount(); media++) {
        for (int i = 0; i < 1000; i++) {
            CVideoSample* sample = nullptr;
            if (reader->ReadVideoSample(media, sample) < 0 || sample == nullptr) break;
            RObject<CVideoSample> held(sample);
            if (reader->ReadVideoData(media, held) == 0) loaded++;
        }
    }
    for (int media = 0; media < reader->GetAudioMediaCount(); media++) {
        for (int i = 0; i < 1000; i++) {
            CAudioSample* sample = nullptr;
            if (reader->ReadAudioSample(media, sample) < 0 || sample == nullptr) break;
            RObject<CAudioSample> held(sample);
            if (reader->ReadAudioData(media, held) == 0) loaded++;
        }
    }
    return loaded;
}

TEST(AviContainerReader, CorruptedBytesNeverCrashTheReader) {
    // Random bytes of a small file with both kinds of index changed, over and
    // over: each file reads or fails, and nothing reads outside it.
    OpenDml dml = MakeOpenDml();
    const Bytes legacy = HandMade(64, 48, {VideoStream("MJPG", 48), AudioStream(WaveFormat(1, 2, 48000, 16))},
                                  {{0, Bytes(9, 1)}, {1, Bytes(64, 2)}, {0, Bytes(3, 3)}, {1, Bytes(64, 4)}});
    std::mt19937 random(11);
    int opened = 0;
    for (int round = 0; round < 5000; round++) {
        Bytes bytes = round % 2 == 0 ? dml.bytes : legacy;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; i++)
            bytes[random() % bytes.size()] = static_cast<unsigned char>(random());
        RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
        RObject<CStream> stream(new CMemoryStream(array));
        RObject<CContainerStreamContext> context(new CContainerStreamContext(stream));
        RObject<CString> listed(new CString("corrupt.avi"));
        context->AddFileName(listed);
        RObject<CAviContainerReader> reader(new CAviContainerReader());
        ASSERT_EQ(reader->SetContext(context), 0);
        if (reader->BeginIndex() < 0) continue;
        opened++;
        ReadEverything(reader);
    }
    // Most changes leave a readable file: the reading paths were exercised.
    EXPECT_GT(opened, 100);
}

TEST(AviContainerReader, DamagedFilesFailCleanly) {
    // Every cut of an OpenDML file, as a recording stopped short leaves it,
    // either reads or fails with a result; data past the cut is refused.
    MediaTest::TempFolder folder("avi");
    const std::string path = folder.Path("cut.avi");
    OpenDml made = MakeOpenDml();
    for (size_t length = 0; length < made.bytes.size(); length += 7) {
        const Bytes cut(made.bytes.begin(), made.bytes.begin() + static_cast<long>(length));
        MediaTest::WriteFile(path, cut);
        RObject<CAviContainerReader> reader(new CAviContainerReader());
        RObject<CString> name(new CString(path.c_str()));
        RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
        ASSERT_EQ(reader->SetContext(context), 0);
        if (reader->BeginIndex() < 0) continue;
        for (int media = 0; media < reader->GetVideoMediaCount(); media++) {
            for (int i = 0; i < 100; i++) {
                CVideoSample* sample = nullptr;
                if (reader->ReadVideoSample(media, sample) < 0 || sample == nullptr) break;
                RObject<CVideoSample> held(sample);
                const Packet packet = Where(held);
                RObject<CContainerDataReference> where(
                    new CContainerDataReference(packet.position, packet.size));
                CMemoryDataReference* loaded = nullptr;
                const int result = reader->ReadVideoData(media, where, loaded);
                RObject<CMemoryDataReference> data(loaded);
                EXPECT_TRUE(result == 0 || result == RESULT_END_OF_STREAM) << result;
            }
        }
    }
}

} // namespace

// A recording cut off before its index was written: the chunks that the file holds whole are its
// samples, where ffprobe finds them.
TEST(AviContainerReader, AFileCutBeforeItsIndexReadsTheChunksItHolds) {
    RegisterAvi();
    MediaTest::TempFolder folder("avi");
    const std::string whole = folder.Path("whole.avi");
    MediaTest::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i "
                          "sine=sample_rate=48000 -t 2 -c:v mjpeg -c:a pcm_s16le -ac 2 -f avi '" +
                          whole + "'");
    Bytes file = MediaTest::ReadFile(whole);
    file.resize(file.size() * 6 / 10);
    const std::string path = folder.Path("cut.avi");
    MediaTest::WriteFile(path, file);
    std::map<int, std::vector<Packet>> probed = ProbePackets(path);
    // ffprobe also hands out the piece of the chunk that the cut goes through.
    for (auto& [stream, packets] : probed)
        packets.erase(std::remove_if(packets.begin(), packets.end(),
                                     [&](const Packet& p) {
                                         return p.position + p.size >= static_cast<long long>(file.size());
                                     }),
                      packets.end());
    ASSERT_GT(probed[0].size(), 10u);
    ASSERT_GT(probed[1].size(), 10u);

    RObject<CAviContainerReader> reader = OpenAvi(path);
    ASSERT_EQ(reader->GetVideoMediaCount(), 1);
    ASSERT_EQ(reader->GetAudioMediaCount(), 1);
    EXPECT_EQ(VideoPackets(reader, 0), probed[0]);
    std::vector<Packet> chunks;
    for (const RObject<CAudioSample>& sample : ReadAudio(reader, 0)) {
        Packet packet = Where(sample);
        packet.key = true;
        chunks.push_back(packet);
    }
    EXPECT_EQ(chunks, probed[1]);
    ASSERT_FALSE(chunks.empty());
    // The last chunk's bytes are the file's.
    RObject<CContainerDataReference> where(
        new CContainerDataReference(chunks.back().position, chunks.back().size));
    CMemoryDataReference* loaded = nullptr;
    ASSERT_EQ(reader->ReadAudioData(0, where, loaded), 0);
    RObject<CMemoryDataReference> held(loaded);
    EXPECT_EQ(LoadedBytes(held), FileBytes(file, chunks.back()));
}

// A recording cut off before its index was written declares the length of what it holds, not the
// length its headers were given when the recording was finished: each medium lasts what its
// samples last, picture and sound alike. ffmpeg's own ends of the cut file are the reference.
TEST(AviContainerReader, AFileCutBeforeItsIndexDeclaresTheLengthItHolds) {
    RegisterAvi();
    MediaTest::TempFolder folder("avi");
    const std::string whole = folder.Path("whole.avi");
    MediaTest::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i "
                          "sine=sample_rate=48000 -t 2 -c:v mjpeg -c:a pcm_s16le -ac 2 -f avi '" +
                          whole + "'");
    const Bytes file = MediaTest::ReadFile(whole);
    for (const size_t tenths : {3u, 6u, 9u}) {
        SCOPED_TRACE(tenths);
        const std::string path = folder.Path("cut.avi");
        MediaTest::RunCommand("head -c " + std::to_string(file.size() * tenths / 10) + " '" + whole +
                              "' > '" + path + "'");
        RObject<CAviContainerReader> reader = OpenAvi(path);
        ASSERT_EQ(reader->GetVideoMediaCount(), 1);
        ASSERT_EQ(reader->GetAudioMediaCount(), 1);
        RObject<CVideoProperties> video(reader->GetVideoProperties(0));
        RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
        int64_t pictures = 0;
        for (const RObject<CVideoSample>& sample : ReadVideo(reader, 0))
            pictures += sample->GetDuration();
        int64_t sound = 0;
        for (const RObject<CAudioSample>& sample : ReadAudio(reader, 0))
            sound += sample->GetDuration();
        ASSERT_GT(pictures, 0);
        ASSERT_GT(sound, 0);
        EXPECT_EQ(video->GetDuration(), pictures);
        EXPECT_EQ(audio->GetDuration(), sound);
        const double seconds = static_cast<double>(pictures) / static_cast<double>(video->GetTimeScale());
        EXPECT_LT(seconds, 1.9);
        // The file holds picture and sound of about the same time, one written beside the other.
        EXPECT_NEAR(seconds, static_cast<double>(sound) / audio->GetSampleRate(), 0.25);
    }
}
