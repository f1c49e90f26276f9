// The MP4 reader against ffprobe on files ffmpeg writes, against our own
// writer, on movies built box by box for the edit and grouping rules, and on
// damaged files.
#include "CBufferedStream.h"
#include "CByteArray.h"
#include "CFileDescriptorStream.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Container/ContainerProperties.h"
#include "Media/CreateDataReference.h"
#include "Media/Mpeg4/CMovContainerReader.h"
#include "Media/Mpeg4/CMpeg4Box.h"
#include "Media/Mpeg4/CMpeg4ContainerReader.h"
#include "Media/Mpeg4/CMpeg4ContainerWriter.h"
#include "Media/Mpeg4/CMpeg4DataInformation.h"
#include "Media/Mpeg4/CMpeg4Movie.h"
#include "Media/Mpeg4/CMpeg4VideoProperties.h"
#include "Media/Mpeg4/CMpeg4VisualObjectSequence.h"
#include "Media/Mpeg4/CMpeg4SampleDescriptions.h"
#include "Media/Mpeg4/CMpeg4Writer.h"
#include "MediaTestFiles.h"
#include "Mpeg4ReaderTestFiles.h"
#include "Mpeg4TestFiles.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

using namespace Orvelle::Kiv;
using namespace Mpeg4Test;

namespace {

// Lets the tests walk the video track with its movie times.
class ReaderUnderTest : public CMpeg4ContainerReader {
public:
    using CMpeg4ContainerReader::GetVideoReader;
};

ReaderUnderTest* OpenReader(CContainerContext* context) {
    auto* reader = new ReaderUnderTest();
    EXPECT_EQ(reader->SetContext(context), 0);
    return reader;
}

ReaderUnderTest* OpenFile(const std::string& path) {
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    return OpenReader(context);
}

ReaderUnderTest* OpenBytes(const Bytes& bytes) {
    RObject<CStream> stream(StreamOf(bytes));
    RObject<CContainerStreamContext> context(new CContainerStreamContext(stream));
    RObject<CString> listed(new CString("clip.mp4"));
    context->AddFileName(listed);
    return OpenReader(context);
}

struct Packet {
    int stream;
    int64_t pts;
    int64_t dts;
    int64_t duration;
    int64_t size;
    int64_t pos;
    bool key;
    bool discard;
};

std::vector<Packet> Packets(const std::string& path) {
    std::vector<Packet> packets;
    std::istringstream in(
        RunCommand("ffprobe -v error -show_entries packet=stream_index,pts,dts,duration,size,pos,flags "
                   "-of csv=p=0 " +
                   path + " 2>/dev/null"));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, ',');)
            f.push_back(field);
        if (f.size() < 7) continue;
        packets.push_back({std::stoi(f[0]), std::stoll(f[1]), std::stoll(f[2]), std::stoll(f[3]),
                           std::stoll(f[4]), std::stoll(f[5]), f[6].find('K') != std::string::npos,
                           f[6].find('D') != std::string::npos});
    }
    return packets;
}

struct Read {
    int64_t time = 0;
    int hint = 0;
    int head = 0;
    int tail = 0;
    int duration = 0;
    int offset = 0;
    int pictureType = 0;
    int packets = 0;
    int frames = 0;
    int64_t position = -1;
    int length = 0;
    Bytes bytes;
};

Bytes BytesOfReference(CMemoryDataReference* reference) {
    if (reference == nullptr) return {};
    RObject<CLockedDataReference> view(new CLockedDataReference(reference));
    return Bytes(view->GetData(), view->GetData() + view->GetLength());
}

// Reads the bytes of a reference through the reader's video or audio track.
int ReadData(CMpeg4ContainerReader* reader, bool video, int index, CContainerDataReference* reference,
             Bytes* out = nullptr) {
    CMemoryDataReference* raw = nullptr;
    const int result =
        video ? reader->ReadVideoData(index, reference, raw) : reader->ReadAudioData(index, reference, raw);
    RObject<CMemoryDataReference> held(raw);
    if (out != nullptr) *out = BytesOfReference(held);
    return result;
}

CContainerDataReference* ContainerReference(CMediaSample* sample) {
    RObject<CMediaSampleDataReference> data(sample->GetDataReference());
    return static_cast<CContainerDataReference*>(data.ObjectPointer());
}

void TakeReference(CMediaSample* sample, Read& out) {
    RObject<CMediaSampleDataReference> data(sample->GetDataReference());
    if (data == nullptr) return;
    auto* mp4 = static_cast<CMpeg4ContainerDataReference*>(data.ObjectPointer());
    ASSERT_TRUE(mp4->IsType(CMpeg4ContainerDataReference::TypeId));
    out.position = mp4->GetPosition();
    out.length = mp4->GetLength();
}

// Every video sample with its movie time; data read for each when asked.
// Damaged files (strict false) may refuse samples and bytes.
std::vector<Read> ReadVideo(ReaderUnderTest* reader, bool withBytes, int limit = 100000, bool strict = true) {
    std::vector<Read> samples;
    CMpeg4VideoReader* video = reader->GetVideoReader();
    if (video == nullptr) return samples;
    for (int i = 0; i < limit; i++) {
        CVideoSample* raw = nullptr;
        int64_t time = 0;
        const int result = video->ReadSample(raw, time);
        if (strict) {
            EXPECT_EQ(result, 0);
        }
        if (raw == nullptr) break;
        RObject<CVideoSample> sample(raw);
        Read r;
        r.time = time;
        r.hint = sample->GetHint();
        sample->GetCompositionTrim(r.head, r.tail);
        r.duration = sample->GetDuration();
        r.offset = sample->GetCompositionOffset();
        r.pictureType = sample->GetPictureType();
        TakeReference(sample, r);
        if (withBytes && r.position >= 0) {
            const int read = ReadData(reader, true, 0, ContainerReference(sample), &r.bytes);
            if (strict) {
                EXPECT_EQ(read, 0);
            }
        }
        samples.push_back(std::move(r));
    }
    return samples;
}

std::vector<Read> ReadAudio(ReaderUnderTest* reader, int index, bool withBytes, int limit = 100000,
                            bool strict = true) {
    std::vector<Read> samples;
    for (int i = 0; i < limit; i++) {
        CAudioSample* raw = nullptr;
        const int result = reader->ReadAudioSample(index, raw);
        if (strict) {
            EXPECT_EQ(result, 0);
        }
        if (raw == nullptr) break;
        RObject<CAudioSample> sample(raw);
        Read r;
        r.hint = sample->GetHint();
        sample->GetCompositionTrim(r.head, r.tail);
        r.packets = sample->GetPackets();
        r.frames = sample->GetFrames();
        TakeReference(sample, r);
        if (withBytes && r.position >= 0) {
            const int read = ReadData(reader, false, index, ContainerReference(sample), &r.bytes);
            if (strict) {
                EXPECT_EQ(read, 0);
            }
        }
        samples.push_back(std::move(r));
    }
    return samples;
}

bool Excluded(const Read& r) {
    return (r.hint & MPEG4_HINT_EXCLUDED) != 0;
}

int64_t MovieTime(int64_t mediaTime, int64_t movieScale, int64_t mediaScale) {
    return static_cast<int64_t>(static_cast<__int128>(mediaTime) * movieScale / mediaScale);
}

// Feeds our writer the first samples read from a file, from a thread per
// track, ending each track when asked.
void Feed(CContainerWriter* writer, const std::vector<Read>& video, const std::vector<Read>& audio,
          size_t videoCount, size_t audioCount, bool end) {
    auto attach = [](CMediaSample* sample, const Bytes& bytes) {
        RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
        RObject<CMediaSampleDataReference> reference;
        CreateAudioDataReference(array.ObjectPointer(), reference);
        sample->SetDataReference(reference.ObjectPointer());
    };
    std::thread videoFeed([&] {
        for (size_t i = 0; i < videoCount && i < video.size(); i++) {
            const Read& r = video[i];
            RObject<CVideoSample> sample(new CVideoSample(r.pictureType, r.duration, r.offset));
            attach(sample, r.bytes);
            EXPECT_EQ(writer->WriteVideoSample(0, sample), 0);
        }
        if (end) {
            EXPECT_EQ(writer->WriteVideoSample(0, nullptr), 0);
        }
    });
    std::thread audioFeed([&] {
        for (size_t i = 0; i < audioCount && i < audio.size(); i++) {
            const Read& r = audio[i];
            RObject<CAudioSample> sample(new CAudioSample(r.packets, r.frames));
            attach(sample, r.bytes);
            EXPECT_EQ(writer->WriteAudioSample(0, sample), 0);
        }
        if (end) {
            EXPECT_EQ(writer->WriteAudioSample(0, nullptr), 0);
        }
    });
    videoFeed.join();
    audioFeed.join();
}

// --- files ffmpeg writes ---

class Mpeg4ContainerReaderPeers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new TempFolder();
        const std::string ff = "ffmpeg -nostdin -v error -y ";
        // Made once for the build tree, the others from the first one there.
        const std::string plain =
            MediaTest::SharedMadeFile(ff + "-f lavfi -i testsrc=size=160x120:rate=25:duration=5 -f lavfi "
                                           "-i sine=frequency=440:sample_rate=48000:duration=5 -c:v libx264 "
                                           "-bf 2 -g 12 -c:a aac -b:a 48k "
                                           "-ac 1 \"$OUT\"",
                                      ".mp4");
        ASSERT_FALSE(plain.empty());
        MediaTest::WriteFile(Path("plain.mp4"), MediaTest::ReadFile(plain));
        const std::string in = "-i '" + plain + "' ";
        MediaTest::MadeFile(ff + in + "-c copy -movflags +faststart \"$OUT\"", Path("faststart.mp4"));
        // Cut between sync samples: the edit starts inside a group of pictures.
        MediaTest::MadeFile(ff + "-ss 1.3 " + in + "-c copy \"$OUT\"", Path("cut.mp4"));
        // Video starting one second late: an empty edit first.
        MediaTest::MadeFile(ff + "-itsoffset 1 " + in + in + "-map 0:v -map 1:a -c copy \"$OUT\"",
                            Path("delayed.mp4"));
        MediaTest::MadeFile(ff + in + "-c copy -movflags frag_keyframe+empty_moov \"$OUT\"",
                            Path("fragmented.mp4"));
        // The first group of pictures in the movie box, the rest in fragments.
        MediaTest::MadeFile(ff + in + "-c copy -movflags frag_keyframe \"$OUT\"",
                            Path("fragmented-tail.mp4"));
        MediaTest::MadeFile(ff + in + "-c copy -movflags frag_keyframe+empty_moov \"$OUT\"",
                            Path("fragmented.mov"));
    }
    static void TearDownTestSuite() { delete folder; }
    static std::string Path(const std::string& name) { return folder->Path(name); }

    static TempFolder* folder;
};

TempFolder* Mpeg4ContainerReaderPeers::folder = nullptr;

TEST_F(Mpeg4ContainerReaderPeers, EverySampleMatchesFfprobe) {
    for (const char* name : {"plain.mp4", "faststart.mp4", "cut.mp4", "delayed.mp4"}) {
        SCOPED_TRACE(name);
        const std::string path = Path(name);
        const Bytes file = ReadFile(path);
        const std::vector<Packet> packets = Packets(path);
        RObject<ReaderUnderTest> reader(OpenFile(path));
        ASSERT_EQ(reader->BeginIndex(), 0);
        ASSERT_EQ(reader->GetVideoMediaCount(), 1);
        ASSERT_EQ(reader->GetAudioMediaCount(), 1);
        RObject<CVideoProperties> video(reader->GetVideoProperties(0));
        RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
        ASSERT_NE(video, nullptr);
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(video->GetWidth(), 160);
        EXPECT_EQ(video->GetHeight(), 120);
        EXPECT_EQ(video->GetTimeScale(), 12800);
        EXPECT_EQ(video->GetFrameDuration(), 512);
        EXPECT_EQ(audio->GetSampleRate(), 48000);
        EXPECT_EQ(audio->GetChannels(), 1);
        EXPECT_EQ(audio->GetFramesPerPacket(), 1024);
        const int64_t movieScale = reader->GetMovie()->GetTimeScale();
        // ffmpeg starts an edit that falls inside a frame at the next frame
        // and drops the frame it falls in; here that frame is shown from the
        // edit's start (its head trimmed), and the times count from the edit's
        // start rather than from the next frame.
        RObject<CMpeg4Track> videoTrack(reader->GetMovie()->GetTrack(0));
        RObject<CMpeg4EditList> edits(videoTrack->GetEditList());
        int64_t editStart = 0;
        for (int e = 0; edits != nullptr && e < edits->GetEditCount(); e++) {
            int64_t duration = 0;
            int64_t mediaTime = -1;
            edits->GetEdit(e, &duration, &mediaTime);
            if (mediaTime >= 0) editStart = mediaTime;
        }
        const int64_t shift = (editStart + 511) / 512 * 512 - editStart;

        // Video: every packet ffprobe lists, the ones it discards excluded here.
        std::vector<Packet> expected;
        for (const Packet& p : packets)
            if (p.stream == 0) expected.push_back(p);
        std::vector<Read> samples = ReadVideo(reader, true);
        // An empty edit comes first as a sample without data of the edit's length.
        if (std::string(name) == "delayed.mp4") {
            ASSERT_FALSE(samples.empty());
            EXPECT_EQ(samples[0].position, -1);
            EXPECT_EQ(samples[0].duration, 12800);
            samples.erase(samples.begin());
            ASSERT_FALSE(samples.empty());
            EXPECT_EQ(samples[0].hint & MPEG4_HINT_DISCONTINUITY, MPEG4_HINT_DISCONTINUITY);
        }
        ASSERT_EQ(samples.size(), expected.size());
        bool trimmed = false;
        for (size_t i = 0; i < samples.size(); i++) {
            SCOPED_TRACE(i);
            const Read& r = samples[i];
            const Packet& p = expected[i];
            EXPECT_EQ(r.position, p.pos);
            EXPECT_EQ(r.length, p.size);
            EXPECT_EQ(r.duration, p.duration);
            EXPECT_EQ(r.offset, p.pts - p.dts);
            EXPECT_EQ(r.pictureType == 0, p.key);
            EXPECT_EQ(Excluded(r), p.discard && r.head == 0);
            EXPECT_EQ(r.time, MovieTime(p.pts + shift + r.head, movieScale, 12800));
            trimmed = trimmed || r.head > 0;
            ASSERT_EQ(r.bytes.size(), static_cast<size_t>(p.size));
            EXPECT_TRUE(std::equal(r.bytes.begin(), r.bytes.end(), file.begin() + p.pos));
        }
        // The cut starts between frames of a picture group: one sample is shown in part.
        EXPECT_EQ(trimmed, std::string(name) == "cut.mp4");

        // Audio: what ffprobe keeps is what is not excluded here, in order.
        expected.clear();
        for (const Packet& p : packets)
            if (p.stream == 1 && !p.discard) expected.push_back(p);
        std::vector<Read> kept;
        for (Read& r : ReadAudio(reader, 0, true))
            if (!Excluded(r)) kept.push_back(std::move(r));
        ASSERT_EQ(kept.size(), expected.size());
        for (size_t i = 0; i < kept.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(kept[i].position, expected[i].pos);
            EXPECT_EQ(kept[i].length, expected[i].size);
            EXPECT_EQ(kept[i].packets * kept[i].frames, expected[i].duration);
            ASSERT_EQ(kept[i].bytes.size(), static_cast<size_t>(expected[i].size));
            EXPECT_TRUE(
                std::equal(kept[i].bytes.begin(), kept[i].bytes.end(), file.begin() + expected[i].pos));
        }

        // A second open is refused and leaves the tracks as they were.
        EXPECT_EQ(reader->BeginIndex(), RESULT_BAD_ORDER_ERROR);
        EXPECT_EQ(reader->GetAudioMediaCount(), 1);
        // Past the end, every call answers a null sample.
        for (int i = 0; i < 3; i++) {
            CVideoSample* after = nullptr;
            EXPECT_EQ(reader->ReadVideoSample(0, after), 0);
            EXPECT_EQ(after, nullptr);
            CAudioSample* afterAudio = nullptr;
            EXPECT_EQ(reader->ReadAudioSample(0, afterAudio), 0);
            EXPECT_EQ(afterAudio, nullptr);
        }
    }
}

// Where ffmpeg's concat joins two AAC files, the packet before the join
// lasts a single tick and the one after it less than a frame: each packet
// still comes back on its own, with its bytes and its duration.
TEST_F(Mpeg4ContainerReaderPeers, JoinedSoundKeepsEveryPacketAsFfprobeListsIt) {
    const std::string ff = "ffmpeg -nostdin -v error -y ";
    RunCommand(ff + "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 -c:a aac " +
               Path("one.m4a"));
    RunCommand(ff + "-f lavfi -i sine=frequency=880:sample_rate=48000:duration=1.3 -c:a aac " +
               Path("two.m4a"));
    {
        std::ofstream list(Path("join.txt"));
        list << "file '" << Path("one.m4a") << "'\nfile '" << Path("two.m4a") << "'\n";
    }
    RunCommand(ff + "-f concat -safe 0 -i " + Path("join.txt") + " -c copy " + Path("joined.mp4"));
    const std::string path = Path("joined.mp4");
    const Bytes file = ReadFile(path);
    const std::vector<Packet> packets = Packets(path);
    // The fixture holds the join: a one-tick packet followed by a short one.
    bool join = false;
    for (size_t i = 0; i + 1 < packets.size(); i++)
        join = join ||
               (packets[i].duration == 1 && packets[i + 1].duration > 1 && packets[i + 1].duration < 1024);
    ASSERT_TRUE(join) << "ffmpeg's concat wrote no one-tick packet at the join";

    RObject<ReaderUnderTest> reader(OpenFile(path));
    ASSERT_EQ(reader->BeginIndex(), 0);
    ASSERT_EQ(reader->GetAudioMediaCount(), 1);
    std::vector<Read> samples;
    for (Read& r : ReadAudio(reader, 0, true))
        if (r.position >= 0) samples.push_back(std::move(r));
    ASSERT_EQ(samples.size(), packets.size());
    int64_t total = 0;
    for (size_t i = 0; i < samples.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(samples[i].packets, 1);
        EXPECT_EQ(samples[i].position, packets[i].pos);
        EXPECT_EQ(samples[i].length, packets[i].size);
        EXPECT_EQ(static_cast<int64_t>(samples[i].packets) * samples[i].frames, packets[i].duration);
        ASSERT_EQ(samples[i].bytes.size(), static_cast<size_t>(packets[i].size));
        EXPECT_TRUE(
            std::equal(samples[i].bytes.begin(), samples[i].bytes.end(), file.begin() + packets[i].pos));
        total += static_cast<int64_t>(samples[i].packets) * samples[i].frames;
    }
    EXPECT_EQ(total, packets.back().dts + packets.back().duration - packets.front().dts);
}

// MP3 in an MP4 is told by its object type and described from its first frame.
TEST_F(Mpeg4ContainerReaderPeers, Mp3SoundFromItsFirstFrame) {
    struct Case {
        int rate;
        int channels;
        int frames;
    };
    for (const Case& c : {Case{44100, 1, 1152}, Case{24000, 2, 576}}) {
        SCOPED_TRACE(c.rate);
        const std::string path = Path("mp3_" + std::to_string(c.rate) + ".mp4");
        RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i sine=sample_rate=" + std::to_string(c.rate) +
                   ":duration=1 -ac " + std::to_string(c.channels) + " -c:a libmp3lame " + path);
        RObject<ReaderUnderTest> reader(OpenFile(path));
        ASSERT_EQ(reader->BeginIndex(), 0);
        RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
        EXPECT_EQ(audio->GetFormat(), Code("mpga"));
        EXPECT_EQ(audio->GetSampleRate(), c.rate);
        EXPECT_EQ(audio->GetChannels(), c.channels);
        EXPECT_EQ(audio->GetFramesPerPacket(), c.frames);
        std::vector<Packet> expected;
        for (const Packet& p : Packets(path))
            if (!p.discard) expected.push_back(p);
        std::vector<Read> kept;
        for (Read& r : ReadAudio(reader, 0, false))
            if (!Excluded(r)) kept.push_back(std::move(r));
        ASSERT_EQ(kept.size(), expected.size());
        for (size_t i = 0; i < kept.size(); i++) {
            EXPECT_EQ(kept[i].position, expected[i].pos);
            EXPECT_EQ(kept[i].length, expected[i].size);
        }
    }
}

// Other codecs ffmpeg stores: the format codes, the configuration carried for
// the decoders, and every packet ffprobe keeps read here with its bytes.
TEST_F(Mpeg4ContainerReaderPeers, CodecsOfEveryKindReadAsFfprobeListsThem) {
    struct Case {
        const char* name;
        const char* arguments;
        uint32_t video;
        uint32_t audio; // 0: no sound
        bool videoConfiguration;
        bool audioConfiguration;
    };
    const std::string picture = "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 ";
    const std::string sound = "-f lavfi -i sine=sample_rate=48000:duration=1 ";
    const Case cases[] = {
        {"hevc.mp4", "-c:v libx265 -tag:v hvc1 -x265-params log-level=none -c:a ac3", Code("hvc1"),
         Code("ac-3"), true, true},
        {"visual.mp4", "-c:v mpeg4 -c:a alac", Code("mp4v"), Code("alac"), true, true},
        // MPEG-2 video in MP4 is told by its object type; the first sequence header configures it.
        {"mpeg2.mp4", "-c:v mpeg2video -an", Code("mp2v"), 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        RunCommand("ffmpeg -nostdin -v error -y " + picture + (c.audio != 0 ? sound : std::string()) +
                   c.arguments + " " + path);
        const Bytes file = ReadFile(path);
        const std::vector<Packet> packets = Packets(path);
        RObject<ReaderUnderTest> reader(OpenFile(path));
        ASSERT_EQ(reader->BeginIndex(), 0);
        RObject<CVideoProperties> video(reader->GetVideoProperties(0));
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->GetFormat(), c.video);
        RObject<CDecoderBufferProperties> videoConfiguration(video->GetExtension<CDecoderBufferProperties>());
        EXPECT_EQ(videoConfiguration != nullptr, c.videoConfiguration);
        ASSERT_EQ(reader->GetAudioMediaCount(), c.audio != 0 ? 1 : 0);
        if (c.audio != 0) {
            RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
            EXPECT_EQ(audio->GetFormat(), c.audio);
            RObject<CDecoderBufferProperties> audioConfiguration(
                audio->GetExtension<CDecoderBufferProperties>());
            EXPECT_EQ(audioConfiguration != nullptr, c.audioConfiguration);
        }
        for (int stream = 0; stream < (c.audio != 0 ? 2 : 1); stream++) {
            SCOPED_TRACE(stream);
            std::vector<Packet> expected;
            for (const Packet& p : packets)
                if (p.stream == stream && !p.discard) expected.push_back(p);
            std::vector<Read> kept;
            for (Read& r : stream == 0 ? ReadVideo(reader, true) : ReadAudio(reader, 0, true))
                if (!Excluded(r)) kept.push_back(std::move(r));
            ASSERT_EQ(kept.size(), expected.size());
            for (size_t i = 0; i < kept.size(); i++) {
                EXPECT_EQ(kept[i].position, expected[i].pos);
                ASSERT_EQ(kept[i].bytes.size(), static_cast<size_t>(expected[i].size));
                EXPECT_TRUE(
                    std::equal(kept[i].bytes.begin(), kept[i].bytes.end(), file.begin() + expected[i].pos));
            }
        }
    }
}

// An MPEG-4 visual track is described from the sequence its 'esds' holds:
// the sequence goes along as the MPEG-4 video extension, its profile and
// level and its interlacing are the track's, and the decoder still gets the
// stored bytes unchanged.
TEST_F(Mpeg4ContainerReaderPeers, VisualTrackDescribedFromItsSequence) {
    struct Case {
        const char* name;
        const char* flags;
        int fieldOrder;
    };
    const Case cases[] = {
        {"visual-progressive.mp4", "", 1},
        {"visual-interlaced.mp4", "-flags +ildct+ilme ", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=1 -c:v mpeg4 " +
                   std::string(c.flags) + path);
        std::istringstream probe(RunCommand("ffprobe -v error -select_streams v:0 -show_entries "
                                            "stream=level,width,height -of default=nw=1 " + path));
        std::map<std::string, std::string> fields;
        for (std::string line; std::getline(probe, line);) {
            const size_t equals = line.find('=');
            if (equals != std::string::npos) fields[line.substr(0, equals)] = line.substr(equals + 1);
        }
        RObject<ReaderUnderTest> reader(OpenFile(path));
        ASSERT_EQ(reader->BeginIndex(), 0);
        RObject<CVideoProperties> video(reader->GetVideoProperties(0));
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->GetFormat(), Code("mp4v"));
        EXPECT_EQ(video->GetWidth(), std::stoi(fields["width"]));
        EXPECT_EQ(video->GetHeight(), std::stoi(fields["height"]));
        EXPECT_EQ(video->GetFieldOrder(), c.fieldOrder);
        // Simple profile: level n is indication n.
        uint8_t profileAndLevel = 0;
        EXPECT_GE(video->GetProperty("mp4v.profile_and_level", profileAndLevel), 0);
        EXPECT_EQ(profileAndLevel, std::stoi(fields["level"]));
        RObject<CMpeg4VideoProperties> visual(video->GetExtension<CMpeg4VideoProperties>());
        ASSERT_NE(visual, nullptr);
        RObject<CMpeg4VisualObjectSequence> sequence(visual->GetVisualObjectSequence());
        ASSERT_NE(sequence, nullptr);
        EXPECT_EQ(sequence->GetWidth(), 320);
        EXPECT_EQ(sequence->IsInterlaced(), c.fieldOrder == 2);
        // What a decoder or writer asks for first is the stored configuration.
        RObject<CDecoderSpecificProperties> specific(video->GetExtension<CDecoderSpecificProperties>());
        ASSERT_NE(specific, nullptr);
        CByteArray* raw = nullptr;
        ASSERT_GE(specific->GetDecoderSpecificInfo(raw), 0);
        RObject<CByteArray> info(raw);
        ASSERT_NE(info, nullptr);
        ASSERT_GT(info->GetLength(), 4);
        EXPECT_EQ(info->GetData()[3], 0xB0);
        const Bytes file = ReadFile(path);
        EXPECT_NE(std::search(file.begin(), file.end(), info->GetData(), info->GetData() + info->GetLength()),
                  file.end());
    }
}

// What ffprobe says of a file's first stream of a kind, one "key=value" a line.
std::map<std::string, std::string> StreamFields(const std::string& path, const char* kind,
                                                const char* entries) {
    std::map<std::string, std::string> fields;
    std::istringstream in(RunCommand(std::string("ffprobe -v error -select_streams ") + kind +
                                     ":0 -show_entries stream=" + entries + " -of default=nw=1 " + path));
    for (std::string line; std::getline(in, line);) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos) fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return fields;
}

// AC-3, E-AC-3 and ALAC tracks ffmpeg writes describe themselves as ffprobe sees
// them (5.1 too, though the sound entry says stereo); our writer makes a file of their packets that ffprobe
// sees the same.
TEST_F(Mpeg4ContainerReaderPeers, Eac3AndAlacTracksAsFfprobeSeesThemAndOursAlike) {
    ASSERT_TRUE(
        ComponentCatalogue::Register(ComponentKind::ContainerWriter, Code("mp4 "), "Mpeg4 Container Writer"));
    struct Case {
        const char* name;
        const char* arguments;
        uint32_t format;
        int frames;
        int cookie; // ALAC: the cookie's length; 0 for E-AC-3
    };
    const Case cases[] = {
        {"eac3.mp4", "-ar 48000 -ac 6 -c:a eac3 -b:a 384k", Code("ec-3"), 1536, 0},
        {"eac3-stereo.mp4", "-ar 32000 -ac 2 -c:a eac3 -b:a 96k", Code("ec-3"), 1536, 0},
        {"alac16.mp4", "-ar 44100 -ac 2 -c:a alac -sample_fmt s16p", Code("alac"), 4096, 24},
        {"alac24.mp4", "-ar 48000 -ac 6 -c:a alac -sample_fmt s32p", Code("alac"), 4096, 24},
        {"ac3.mp4", "-ar 48000 -ac 6 -c:a ac3 -b:a 384k", Code("ac-3"), 1536, 0},
    };
    const char* entries = "codec_name,sample_rate,channels,channel_layout,bits_per_raw_sample";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=1000:duration=1 " +
                   std::string(c.arguments) + " " + path);
        std::map<std::string, std::string> peer = StreamFields(path, "a", entries);
        ASSERT_FALSE(peer.empty());

        RObject<ReaderUnderTest> reader(OpenFile(path));
        ASSERT_EQ(reader->BeginIndex(), 0);
        RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
        EXPECT_EQ(audio->GetFormat(), c.format);
        EXPECT_EQ(std::to_string(audio->GetSampleRate()), peer["sample_rate"]);
        EXPECT_EQ(std::to_string(audio->GetChannels()), peer["channels"]);
        EXPECT_EQ(audio->GetFramesPerPacket(), c.frames);
        if (c.cookie != 0) {
            EXPECT_EQ(std::to_string(audio->GetBitsPerSample()), peer["bits_per_raw_sample"]);
        }
        RObject<CDecoderBufferProperties> configuration(audio->GetExtension<CDecoderBufferProperties>());
        ASSERT_NE(configuration, nullptr);
        RObject<CByteArray> config(configuration->GetDecoderBuffer());
        if (c.cookie != 0) {
            // The decoder's cookie alone, as ffmpeg's extradata holds it behind the box header and version.
            EXPECT_EQ(config->length, c.cookie);
            EXPECT_EQ(StreamFields(path, "a", "extradata_size")["extradata_size"],
                      std::to_string(c.cookie + 12));
        }
        std::vector<Read> samples = ReadAudio(reader, 0, true);
        ASSERT_FALSE(samples.empty());

        // Our file of the same packets.
        const std::string ours = Path(std::string("ours-") + c.name);
        RObject<CString> name(new CString(ours.c_str()));
        RObject<CContainerWriter> writer(CContainerWriter::Create(name.ObjectPointer(), Code("mp4 ")));
        ASSERT_NE(writer, nullptr);
        ASSERT_EQ(writer->AddAudioMedia(audio), 0);
        ASSERT_EQ(writer->BeginIndex(), 0);
        for (const Read& r : samples) {
            RObject<CAudioSample> sample(new CAudioSample(r.packets, r.frames));
            RObject<CByteArray> array(new CByteArray(r.bytes.data(), static_cast<int>(r.bytes.size())));
            RObject<CMediaSampleDataReference> reference;
            CreateAudioDataReference(array.ObjectPointer(), reference);
            sample->SetDataReference(reference.ObjectPointer());
            ASSERT_EQ(writer->WriteAudioSample(0, sample), 0);
        }
        ASSERT_EQ(writer->WriteAudioSample(0, nullptr), 0);
        ASSERT_EQ(writer->EndIndex(), 0);

        EXPECT_EQ(StreamFields(ours, "a", entries), peer);
        std::vector<Packet> theirs, mine;
        for (const Packet& p : Packets(path))
            if (!p.discard) theirs.push_back(p);
        for (const Packet& p : Packets(ours))
            if (!p.discard) mine.push_back(p);
        ASSERT_EQ(mine.size(), theirs.size());
        for (size_t i = 0; i < mine.size(); i++) {
            EXPECT_EQ(mine[i].size, theirs[i].size);
            EXPECT_EQ(mine[i].duration, theirs[i].duration);
        }
        RObject<ReaderUnderTest> back(OpenFile(ours));
        ASSERT_EQ(back->BeginIndex(), 0);
        RObject<CAudioProperties> audioBack(back->GetAudioProperties(0));
        RObject<CDecoderBufferProperties> configurationBack(
            audioBack->GetExtension<CDecoderBufferProperties>());
        ASSERT_NE(configurationBack, nullptr);
        RObject<CByteArray> configBack(configurationBack->GetDecoderBuffer());
        EXPECT_TRUE(config->Equals(configBack));
        EXPECT_EQ(audioBack->GetBitsPerSample(), audio->GetBitsPerSample());
    }
}

TEST_F(Mpeg4ContainerReaderPeers, RegistryChoosesTheReaderAndFragmentsAreRefused) {
    ASSERT_TRUE(
        ComponentCatalogue::Register(ComponentKind::ContainerReader, Code("mp4 "), "Mpeg4 Container Reader"));
    RObject<CString> name(new CString(Path("plain.mp4").c_str()));
    RObject<CContainerReader> chosen(CContainerReader::Create(name.ObjectPointer()));
    ASSERT_NE(chosen, nullptr);
    EXPECT_TRUE(chosen->IsType(Code("mp4 ")));
    ASSERT_EQ(chosen->BeginIndex(), 0);
    CVideoSample* first = nullptr;
    ASSERT_EQ(chosen->ReadVideoSample(0, first), 0);
    ASSERT_NE(first, nullptr);
    first->Release();

    // Fragments are not assembled: a fragmented file is refused rather than
    // read as empty or cut after its first group of pictures.
    for (const char* file : {"fragmented.mp4", "fragmented-tail.mp4", "fragmented.mov"}) {
        SCOPED_TRACE(file);
        // Every frame is there for a peer.
        EXPECT_EQ(std::atoi(RunCommand("ffprobe -v error -count_packets -select_streams v -show_entries "
                                       "stream=nb_read_packets -of csv=p=0 " +
                                       Path(file))
                                .c_str()),
                  125);
        RObject<ReaderUnderTest> reader(OpenFile(Path(file)));
        EXPECT_EQ(reader->BeginIndex(), RESULT_NOT_SUPPORTED);
        RObject<CMovContainerReader> mov(new CMovContainerReader());
        RObject<CString> path(new CString(Path(file).c_str()));
        RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(path));
        ASSERT_EQ(mov->SetContext(context), 0);
        EXPECT_EQ(mov->BeginIndex(), RESULT_NOT_SUPPORTED);
    }
}

// Read by us, written by our writer, read again: the same samples and bytes.
TEST_F(Mpeg4ContainerReaderPeers, OwnWriterFilesReadBackExactly) {
    ASSERT_TRUE(
        ComponentCatalogue::Register(ComponentKind::ContainerWriter, Code("mp4 "), "Mpeg4 Container Writer"));
    RObject<ReaderUnderTest> source(OpenFile(Path("plain.mp4")));
    ASSERT_EQ(source->BeginIndex(), 0);
    RObject<CVideoProperties> video(source->GetVideoProperties(0));
    RObject<CAudioProperties> audio(source->GetAudioProperties(0));
    // The decoder configurations travel with the properties.
    RObject<CDecoderBufferProperties> avcC(video->GetExtension<CDecoderBufferProperties>());
    ASSERT_NE(avcC, nullptr);
    std::vector<Read> videoIn = ReadVideo(source, true);
    std::vector<Read> audioIn = ReadAudio(source, 0, true);
    ASSERT_FALSE(videoIn.empty());
    ASSERT_FALSE(audioIn.empty());

    const std::string path = Path("ours.mp4");
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerWriter> writer(CContainerWriter::Create(name.ObjectPointer(), Code("mp4 ")));
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(writer->AddVideoMedia(video), 0);
    ASSERT_EQ(writer->AddAudioMedia(audio), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    Feed(writer, videoIn, audioIn, videoIn.size(), audioIn.size(), true);
    ASSERT_EQ(writer->EndIndex(), 0);

    RObject<ReaderUnderTest> back(OpenFile(path));
    ASSERT_EQ(back->BeginIndex(), 0);
    RObject<CVideoProperties> videoBack(back->GetVideoProperties(0));
    RObject<CAudioProperties> audioBack(back->GetAudioProperties(0));
    EXPECT_EQ(videoBack->GetFormat(), video->GetFormat());
    EXPECT_EQ(videoBack->GetWidth(), 160);
    EXPECT_EQ(videoBack->GetTimeScale(), video->GetTimeScale());
    EXPECT_EQ(audioBack->GetSampleRate(), 48000);
    RObject<CDecoderBufferProperties> avcCBack(videoBack->GetExtension<CDecoderBufferProperties>());
    ASSERT_NE(avcCBack, nullptr);
    RObject<CByteArray> configIn(avcC->GetDecoderBuffer());
    RObject<CByteArray> configBack(avcCBack->GetDecoderBuffer());
    EXPECT_TRUE(configIn->Equals(configBack));

    std::vector<Read> videoBackSamples = ReadVideo(back, true);
    std::vector<Read> audioBackSamples = ReadAudio(back, 0, true);
    ASSERT_EQ(videoBackSamples.size(), videoIn.size());
    for (size_t i = 0; i < videoIn.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(videoBackSamples[i].bytes, videoIn[i].bytes);
        EXPECT_EQ(videoBackSamples[i].duration, videoIn[i].duration);
        EXPECT_EQ(videoBackSamples[i].offset - videoBackSamples[0].offset,
                  videoIn[i].offset - videoIn[0].offset);
        EXPECT_EQ(videoBackSamples[i].pictureType == 0, videoIn[i].pictureType == 0);
    }
    ASSERT_EQ(audioBackSamples.size(), audioIn.size());
    for (size_t i = 0; i < audioIn.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(audioBackSamples[i].bytes, audioIn[i].bytes);
        const Read& in = audioIn[i];
        const Read& back = audioBackSamples[i];
        EXPECT_EQ(back.packets * back.frames - back.head - back.tail,
                  in.packets * in.frames - in.head - in.tail);
    }
}

// A recording still in progress: the movie box its writer keeps current
// lists the samples so far, and those read with their bytes.
TEST_F(Mpeg4ContainerReaderPeers, RecordingInProgressReadsUpToItsLastMovieBox) {
    ASSERT_TRUE(
        ComponentCatalogue::Register(ComponentKind::ContainerWriter, Code("mp4 "), "Mpeg4 Container Writer"));
    RObject<ReaderUnderTest> source(OpenFile(Path("plain.mp4")));
    ASSERT_EQ(source->BeginIndex(), 0);
    RObject<CVideoProperties> video(source->GetVideoProperties(0));
    RObject<CAudioProperties> audio(source->GetAudioProperties(0));
    std::vector<Read> videoIn = ReadVideo(source, true);
    std::vector<Read> audioIn = ReadAudio(source, 0, true);
    ASSERT_GE(videoIn.size(), 75u);

    const std::string path = Path("recording.mp4");
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerWriter> writer(CContainerWriter::Create(name.ObjectPointer(), Code("mp4 ")));
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(writer->SetProperty(ContainerWriterProperty::Mpeg4MoovRate, int32_t{1}), 0);
    ASSERT_EQ(writer->AddVideoMedia(video), 0);
    ASSERT_EQ(writer->AddAudioMedia(audio), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    // Three seconds and no end: the writer waits for more after its passes.
    Feed(writer, videoIn, audioIn, 75, 141, false);
    std::vector<Read> seen;
    for (int attempt = 0; attempt < 3000 && seen.size() < 50; attempt++) {
        RObject<ReaderUnderTest> reader(OpenFile(path));
        if (reader->BeginIndex() == 0) seen = ReadVideo(reader, true, 100000, false);
        if (seen.size() < 50) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(seen.size(), 50u);
    ASSERT_LE(seen.size(), 75u);
    for (size_t i = 0; i < seen.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].bytes, videoIn[i].bytes);
        EXPECT_EQ(seen[i].duration, videoIn[i].duration);
    }
    Feed(writer, {}, {}, 0, 0, true);
    ASSERT_EQ(writer->EndIndex(), 0);
}

// A reader opened while its file was shorter than the movie box it reads
// later says (a recording that went on in between): the media added since the
// open is read, also where a block was read before the file grew.
TEST_F(Mpeg4ContainerReaderPeers, FileGrownSinceTheOpenIsReadWhole) {
    const Bytes fast = ReadFile(Path("faststart.mp4"));
    RObject<ReaderUnderTest> whole(OpenFile(Path("faststart.mp4")));
    ASSERT_EQ(whole->BeginIndex(), 0);
    const std::vector<Read> expected = ReadVideo(whole, true);
    ASSERT_GT(expected.size(), 100u);
    size_t moov = 0;
    for (const FoundBox& box : WalkBoxes(fast))
        if (box.path.empty() && box.type == Code("moov")) moov = static_cast<size_t>(box.position + box.size);
    ASSERT_GT(moov, 0u);
    const size_t cut = moov + (fast.size() - moov) / 3;
    for (const bool blockReadFirst : {false, true}) {
        SCOPED_TRACE(blockReadFirst ? "block read before the growth" : "length known from the open");
        const std::string path = Path("growing.mp4");
        MediaTest::WriteFile(path, Bytes(fast.begin(), fast.begin() + static_cast<std::ptrdiff_t>(cut)));
        CStream* file = nullptr;
        ASSERT_EQ(CFileDescriptorStream::Open(path.c_str(), CFileStream::OpenRead, file), 0);
        RObject<CStream> stream(new CBufferedStream(file, 1 << 20, 16));
        file->Release();
        ASSERT_EQ(stream->GetLength(), static_cast<int64_t>(cut));
        if (blockReadFirst) {
            unsigned char head[8];
            ASSERT_EQ(stream->Read(head, 8), 8);
            ASSERT_EQ(stream->Seek(0, CStream::Begin), 0);
        }
        {
            std::ofstream rest(path, std::ios::binary | std::ios::app);
            rest.write(reinterpret_cast<const char*>(fast.data() + cut),
                       static_cast<std::streamsize>(fast.size() - cut));
        }
        RObject<CContainerStreamContext> context(new CContainerStreamContext(stream));
        RObject<CString> listed(new CString("growing.mp4"));
        context->AddFileName(listed);
        RObject<ReaderUnderTest> reader(OpenReader(context));
        ASSERT_EQ(reader->BeginIndex(), 0);
        const std::vector<Read> got = ReadVideo(reader, true);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].bytes, expected[i].bytes);
        }
        EXPECT_EQ(stream->GetLength(), static_cast<int64_t>(fast.size()));
    }
}

// Lands each write page by page, as a file does for a reader beside its
// writer (the first pages of a write can be seen before its last ones), and
// has a look at the whole file after every page.
class PagedStream : public CMemoryStream {
public:
    explicit PagedStream(std::function<void(const Bytes&)> look) : look(std::move(look)) {}
    using CMemoryStream::Write;
    int Write(const unsigned char* data, int count) override {
        constexpr int64_t kPage = 4096;
        int done = 0;
        while (done < count) {
            const int64_t at = GetPosition();
            const int piece = static_cast<int>(std::min<int64_t>(count - done, kPage - at % kPage));
            const int written = CMemoryStream::Write(data + done, piece);
            if (written <= 0) return done > 0 ? done : written;
            done += written;
            look(Bytes(GetData(), GetData() + GetLength()));
        }
        return done;
    }

private:
    std::function<void(const Bytes&)> look;
};

// Whatever moment a reader catches a recording at, the movie box it finds
// lists only samples whose bytes are in the file, in front of the media or
// behind it.
TEST_F(Mpeg4ContainerReaderPeers, RecordingNeverListsMediaNotYetInTheFile) {
    RObject<ReaderUnderTest> source(OpenFile(Path("plain.mp4")));
    ASSERT_EQ(source->BeginIndex(), 0);
    RObject<CVideoProperties> video(source->GetVideoProperties(0));
    RObject<CAudioProperties> audio(source->GetAudioProperties(0));
    std::vector<Read> videoIn = ReadVideo(source, true);
    std::vector<Read> audioIn = ReadAudio(source, 0, true);
    ASSERT_GE(videoIn.size(), 75u);
    for (const bool fastStart : {true, false}) {
        SCOPED_TRACE(fastStart ? "movie in front" : "movie behind the media");
        // Filled on the index thread, looked at once the writer ended.
        int looks = 0;
        size_t mostListed = 0;
        std::vector<std::string> faults;
        auto look = [&](const Bytes& bytes) {
            looks++;
            RObject<ReaderUnderTest> reader(OpenBytes(bytes));
            if (reader->BeginIndex() != 0) return;
            const std::vector<Read> seen = ReadVideo(reader, true, 100000, false);
            mostListed = std::max(mostListed, seen.size());
            for (size_t i = 0; i < seen.size() && faults.size() < 5; i++) {
                if (i >= videoIn.size() || seen[i].bytes != videoIn[i].bytes)
                    faults.push_back("look " + std::to_string(looks) + ": sample " + std::to_string(i) +
                                     " of " + std::to_string(seen.size()) + " not in the file");
            }
        };
        RObject<PagedStream> paged(new PagedStream(look));
        RObject<CStream> stream(new CBufferedStream(paged, 1 << 20, 16));
        RObject<CContainerStreamContext> context(new CContainerStreamContext(stream));
        RObject<CMpeg4ContainerWriter> writer(new CMpeg4ContainerWriter());
        writer->SetContext(context);
        RObject<CString> name(new CString("paged"));
        writer->SetName(name);
        ASSERT_EQ(writer->SetProperty(ContainerWriterProperty::Mpeg4MoovRate, int32_t{1}), 0);
        const unsigned char front = fastStart ? 1 : 0;
        ASSERT_EQ(writer->SetProperty(ContainerWriterProperty::Mpeg4FastStart, 1, &front), 0);
        ASSERT_EQ(writer->AddVideoMedia(video), 0);
        ASSERT_EQ(writer->AddAudioMedia(audio), 0);
        ASSERT_EQ(writer->BeginIndex(), 0);
        Feed(writer, videoIn, audioIn, 75, 141, true);
        ASSERT_EQ(writer->EndIndex(), 0);
        EXPECT_EQ(faults, std::vector<std::string>{});
        // The looks caught the recording at its updates and at its end.
        EXPECT_GT(looks, 10);
        EXPECT_EQ(mostListed, 75u);
    }
}

// Cut, overwritten and made-up files end in an error or in samples, never
// in a crash or a loop without end.
TEST_F(Mpeg4ContainerReaderPeers, DamagedFilesFailCleanly) {
    const Bytes plain = ReadFile(Path("plain.mp4"));
    const Bytes fast = ReadFile(Path("faststart.mp4"));
    struct Case {
        const char* what;
        Bytes bytes;
        int open; // 1: opens, else the result expected
        bool shortRead;
    };
    auto cut = [](const Bytes& bytes, size_t length) { return Bytes(bytes.begin(), bytes.begin() + length); };
    size_t moov = 0;
    for (const FoundBox& box : WalkBoxes(fast))
        if (box.path.empty() && box.type == Code("moov")) moov = static_cast<size_t>(box.position + box.size);
    ASSERT_GT(moov, 0u);
    const std::vector<Case> cases = {
        {"movie box at the end cut off", cut(plain, plain.size() / 2), RESULT_NULL_POINTER, false},
        {"media cut after a fast-start movie", cut(fast, moov + (fast.size() - moov) / 2), 1, true},
        {"nothing but a file type", cut(fast, 32), RESULT_NULL_POINTER, false},
        {"empty", Bytes{}, RESULT_NULL_POINTER, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RObject<ReaderUnderTest> reader(OpenBytes(c.bytes));
        const int result = reader->BeginIndex();
        if (c.open != 1) {
            EXPECT_EQ(result, c.open);
            continue;
        }
        ASSERT_EQ(result, 0);
        // The samples are all listed; those past the end of the file cannot be read.
        int failed = 0;
        int total = 0;
        for (int i = 0; i < 100000; i++) {
            CVideoSample* raw = nullptr;
            ASSERT_EQ(reader->ReadVideoSample(0, raw), 0);
            if (raw == nullptr) break;
            RObject<CVideoSample> sample(raw);
            const int read = ReadData(reader, true, 0, ContainerReference(sample));
            total++;
            if (read < 0) {
                EXPECT_EQ(read, RESULT_END_OF_STREAM);
                failed++;
            }
        }
        EXPECT_GT(total, 100);
        EXPECT_EQ(failed > 0, c.shortRead);
        EXPECT_LT(failed, total);
    }

    // Every byte of the movie box overwritten in turn, and the file cut at
    // many places: each open and read ends.
    for (size_t at = 0; at < moov; at += 7) {
        Bytes damaged = fast;
        damaged[at] ^= 0xA5;
        RObject<ReaderUnderTest> reader(OpenBytes(damaged));
        if (reader->BeginIndex() < 0) continue;
        for (int i = 0; i < reader->GetAudioMediaCount(); i++)
            ReadAudio(reader, i, true, 2000, false);
        ReadVideo(reader, true, 2000, false);
    }
    for (size_t length = 0; length < fast.size(); length += fast.size() / 97 + 1) {
        RObject<ReaderUnderTest> reader(OpenBytes(cut(fast, length)));
        if (reader->BeginIndex() < 0) continue;
        ReadVideo(reader, true, 2000, false);
    }
}

// --- movies built box by box ---

TEST(Mpeg4ContainerReaderRules, ProbeScores) {
    auto box = [](const char* type, uint32_t size, Bytes payload = {}) {
        Bytes bytes = {static_cast<unsigned char>(size >> 24), static_cast<unsigned char>(size >> 16),
                       static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)};
        bytes.insert(bytes.end(), type, type + 4);
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return bytes;
    };
    auto ftyp = [&](const char* major, const char* compatible) {
        Bytes payload(major, major + 4);
        payload.insert(payload.end(), {0, 0, 2, 0});
        payload.insert(payload.end(), compatible, compatible + 4);
        return box("ftyp", 20, payload);
    };
    auto join = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        int score;
    };
    const std::vector<Case> cases = {
        {"isom", ftyp("isom", "mp41"), 128},
        {"mp42", ftyp("mp42", "isom"), 128},
        {"iso2", ftyp("iso2", "avc1"), 128},
        {"isom with qt compatible", ftyp("isom", "qt  "), 128},
        {"qt major", ftyp("qt  ", "qt  "), 64},
        {"M4A major", ftyp("M4A ", "isom"), 64},
        {"wide then mdat", join(box("wide", 8), box("mdat", 8)), 64},
        {"free then moov", join(box("free", 12, {0, 0, 0, 0}), box("moov", 8)), 64},
        {"moof", box("moof", 8), 64},
        {"unknown box", box("abcd", 8), 0},
        {"free of size 0", box("free", 0), 0},
        {"skip of size 4", box("skip", 4), 0},
        {"free of a 64-bit size", box("free", 1), 0},
    };
    RObject<CMpeg4ContainerReader> reader(new CMpeg4ContainerReader());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RObject<CStream> stream(StreamOf(c.bytes));
        EXPECT_EQ(reader->Validate(stream), c.score);
    }
    // Running out of bytes is a read error, not a score.
    for (const Bytes& bytes :
         {Bytes{}, Bytes{0, 0, 0}, box("wide", 8), Bytes{0, 0, 0, 20, 'f', 't', 'y', 'p', 'i'}}) {
        RObject<CStream> stream(StreamOf(bytes));
        EXPECT_LT(reader->Validate(stream), 0);
    }
}

TEST(Mpeg4ContainerReaderRules, SoundFormatsResolveWithTheirByteOrder) {
    struct Case {
        const char* format;
        int order;
        int version;
        int bits;
        uint32_t flags;
        const char* resolved;
        int result;
    };
    const Case cases[] = {
        {"sowt", 0, 0, 24, 0, "42ni", 0},
        {"twos", 0, 0, 24, 0, "in24", 0},
        {"twos", 1, 0, 16, 0, "sowt", 0},
        {"sowt", 2, 0, 16, 0, "twos", 0},
        {"sowt", 0, 0, 16, 0, "sowt", 0},
        {"twos", 0, 1, 8, 0, "int8", 0},
        {"twos", 2, 0, 24, 0, "in24", 0},
        {"in24", 1, 1, 24, 0, "42ni", 0},
        {"42ni", 2, 1, 24, 0, "in24", 0},
        {"fl32", 1, 1, 32, 0, "23lf", 0},
        {"raw ", 0, 1, 16, 0, "twos", 0},
        {"raw ", 0, 0, 8, 0, "raw ", 0},
        {"lpcm", 0, 2, 32, 3, "fl32", 0},
        {"lpcm", 0, 2, 32, 1, "23lf", 0},
        {"lpcm", 0, 2, 24, 6, "in24", 0},
        {"lpcm", 0, 2, 16, 4, "sowt", 0},
        {"lpcm", 0, 2, 8, 4, "int8", 0},
        {"lpcm", 0, 2, 8, 0, "raw ", 0},
        {"lpcm", 0, 2, 64, 1, "46lf", 0},
        {"lpcm", 0, 2, 20, 2, "in20", 0},
        {"mp4a", 0, 0, 16, 0, "mp4a", 0},
        {"lpcm", 0, 2, 12, 0, "", RESULT_NOT_SUPPORTED},
        {"lpcm", 0, 2, 64, 4, "", RESULT_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " order " + std::to_string(c.order) + " bits " +
                     std::to_string(c.bits));
        uint32_t format = 0;
        ASSERT_EQ(ResolveMpeg4AudioFormat(Code(c.format), c.order, c.version, c.bits, c.flags, format),
                  c.result);
        if (c.result == 0) {
            EXPECT_EQ(format, Code(c.resolved));
        }
    }
}

TEST(Mpeg4ContainerReaderRules, EditsShapeTheSamples) {
    // 600 movie ticks a second; video at 25 frames of 1000 in 25000.
    BuiltTrack video{Code("vide"), Code("avc1"), 25000, Frames(50, 1000, 10), {}};
    struct Case {
        const char* what;
        std::vector<std::pair<uint64_t, int64_t>> edits;
        // Per sample read: index in the table (-1: empty), hint, head trim, movie time.
        std::vector<std::tuple<int, int, int, int64_t>> expected;
        size_t count;
    };
    const std::vector<Case> cases = {
        {"no edit list", {}, {{0, 0, 0, 0}, {1, 0, 0, 24}, {49, 0, 0, 49 * 24}}, 50},
        {"empty second, then all",
         {{600, -1}, {1200, 0}},
         {{-1, 0, 0, 0}, {0, MPEG4_HINT_DISCONTINUITY, 0, 600}, {1, 0, 0, 624}},
         51},
        // From 0.5 s of media (frame 12.5) for 0.5 s: decoding starts at the
        // sync sample 10, frames 10 and 11 are not shown, frame 12 is shown
        // from its middle, and reading goes on to the next sync sample.
        {"edit inside a picture group",
         {{300, 12500}},
         {{10, MPEG4_HINT_DISCONTINUITY | MPEG4_HINT_EXCLUDED, 0, -60},
          {11, MPEG4_HINT_EXCLUDED, 0, -36},
          {12, 0, 500, 0},
          {13, 0, 0, 12},
          {24, 0, 0, 276},
          {29, MPEG4_HINT_EXCLUDED, 0, 396}},
         20},
        // An edit selecting nothing does not end the track.
        {"edit of no length first",
         {{0, 0}, {1200, 0}},
         {{0, MPEG4_HINT_DISCONTINUITY, 0, 0}, {49, 0, 0, 49 * 24}},
         50},
        {"two edits of the same media",
         {{120, 0}, {120, 0}},
         {{0, MPEG4_HINT_DISCONTINUITY, 0, 0},
          {9, MPEG4_HINT_EXCLUDED, 0, 216},
          {0, MPEG4_HINT_DISCONTINUITY, 0, 120}},
         20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuiltTrack track = video;
        track.edits = c.edits;
        Bytes file = BuildFile(600, {track});
        RObject<ReaderUnderTest> reader(OpenBytes(file));
        ASSERT_EQ(reader->BeginIndex(), 0);
        std::vector<Read> samples = ReadVideo(reader, true);
        ASSERT_EQ(samples.size(), c.count);
        for (const auto& [index, hint, head, time] : c.expected) {
            // Find the sample by its bytes (the sample number) or the empty one.
            const Read* found = nullptr;
            for (const Read& r : samples) {
                if (index < 0 ? r.position < 0
                              : (!r.bytes.empty() && r.bytes.size() == 100u + index && r.time == time))
                    found = &r;
            }
            SCOPED_TRACE(index);
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->hint, hint);
            EXPECT_EQ(found->head, head);
            EXPECT_EQ(found->time, time);
            if (index < 0) {
                EXPECT_EQ(found->duration, 25000);
            }
        }
    }
}

// With every sample a sync sample, the one an edit ends in is still read,
// its tail trimmed, rather than left out.
TEST(Mpeg4ContainerReaderRules, EditEndingInsideASampleTrimsItsTail) {
    BuiltTrack track{Code("vide"), Code("avc1"), 25000, Frames(50, 1000, 1), {{300, 0}}};
    RObject<ReaderUnderTest> reader(OpenBytes(BuildFile(600, {track})));
    ASSERT_EQ(reader->BeginIndex(), 0);
    std::vector<Read> samples = ReadVideo(reader, true);
    ASSERT_EQ(samples.size(), 13u);
    EXPECT_EQ(samples.back().bytes.size(), 112u);
    EXPECT_EQ(samples.back().tail, 500);
    EXPECT_EQ(samples.back().hint, 0);
    EXPECT_EQ(samples[11].tail, 0);
}

TEST(Mpeg4ContainerReaderRules, TrackChoiceAndIndexes) {
    BuiltTrack small{Code("vide"), Code("avc1"), 25000, Frames(5, 1000, 5), {}, 64, 48};
    BuiltTrack large{Code("vide"), Code("avc1"), 25000, Frames(5, 1000, 5), {}, 320, 240};
    BuiltTrack sound{Code("soun"), Code("sowt"), 48000, {{2, 1, 0, true, 4800}}, {}};
    // Two video tracks: the later one is shown.
    {
        RObject<ReaderUnderTest> reader(OpenBytes(BuildFile(600, {small, large, sound})));
        ASSERT_EQ(reader->BeginIndex(), 0);
        EXPECT_EQ(reader->GetVideoMediaCount(), 1);
        RObject<CVideoProperties> properties(reader->GetVideoProperties(0));
        EXPECT_EQ(properties->GetWidth(), 320);
        EXPECT_EQ(reader->GetVideoProperties(1), nullptr);
        EXPECT_EQ(reader->GetAudioProperties(1), nullptr);
        EXPECT_TRUE(reader->IsVideoReady(0));
        EXPECT_FALSE(reader->IsVideoReady(1));
        EXPECT_TRUE(reader->IsAudioReady(0));
        EXPECT_FALSE(reader->IsAudioReady(1));
        CAudioSample* audio = nullptr;
        EXPECT_EQ(reader->ReadAudioSample(1, audio), RESULT_INDEX_OUT_OF_RANGE);
        CVideoSample* video = nullptr;
        EXPECT_EQ(reader->ReadVideoSample(1, video), RESULT_INDEX_OUT_OF_RANGE);
        // Only data references of this reader's type are read.
        RObject<CContainerDataReference> foreign(new CContainerDataReference(0, 4));
        EXPECT_EQ(ReadData(reader, true, 0, foreign), RESULT_TYPE_MISMATCH);
        EXPECT_EQ(ReadData(reader, false, 0, foreign), RESULT_TYPE_MISMATCH);
        EXPECT_EQ(ReadData(reader, false, 3, foreign), RESULT_INDEX_OUT_OF_RANGE);
        // A reference to a description the track lacks fails only that read.
        RObject<CMpeg4ContainerDataReference> missing(new CMpeg4ContainerDataReference(7, 0, 4));
        EXPECT_EQ(ReadData(reader, true, 0, missing), RESULT_ERROR);
    }
    // Sound only: no video track.
    {
        RObject<ReaderUnderTest> reader(OpenBytes(BuildFile(600, {sound})));
        ASSERT_EQ(reader->BeginIndex(), 0);
        EXPECT_EQ(reader->GetVideoMediaCount(), 0);
        EXPECT_EQ(reader->GetVideoProperties(0), nullptr);
        CVideoSample* video = nullptr;
        EXPECT_EQ(reader->ReadVideoSample(0, video), RESULT_INDEX_OUT_OF_RANGE);
        RObject<CAudioProperties> properties(reader->GetAudioProperties(0));
        EXPECT_EQ(properties->GetFormat(), Code("sowt"));
        EXPECT_EQ(properties->GetDuration(), 4800);
    }
    // The format lists, in their order.
    RObject<CMpeg4ContainerReader> reader(new CMpeg4ContainerReader());
    RObject<CValueList<uint32_t>> audioFormats(reader->GetAudioFormats());
    ASSERT_EQ(audioFormats->GetCount(), 6);
    uint32_t first = 0;
    audioFormats->GetValue(0, first);
    EXPECT_EQ(first, Code("ima4"));
    RObject<CValueList<uint32_t>> videoFormats(reader->GetVideoFormats());
    EXPECT_EQ(videoFormats->GetCount(), 19);
}

// A track that lists no samples, or whose samples cannot be timed, is no
// media: it neither hides the real track of its kind nor comes out as samples
// without length. When nothing else is left the open says so.
TEST(Mpeg4ContainerReaderRules, TracksWithoutSamplesOrTimingArePassedOver) {
    BuiltTrack large{Code("vide"), Code("avc1"), 25000, Frames(5, 1000, 5), {}, 320, 240};
    BuiltTrack empty{Code("vide"), Code("avc1"), 25000, {}, {}, 64, 48};
    BuiltTrack sound{Code("soun"), Code("sowt"), 48000, {{2, 1, 0, true, 4800}}, {}};
    BuiltTrack silent{Code("soun"), Code("sowt"), 48000, {}, {}};
    // The sample entry of every sound track says 0 Hz, as some writers leave it.
    auto noRate = [](CMpeg4Movie* movie) {
        for (int i = 0; i < movie->GetTrackCount(); i++) {
            RObject<CMpeg4Track> track(movie->GetTrack(i));
            RObject<CMpeg4Media> media(track->GetMedia());
            RObject<CMpeg4SampleDescription> description(media->GetSampleDescription(0));
            if (auto* entry = dynamic_cast<CMpeg4SoundDescription*>(description.ObjectPointer()))
                entry->SetSampleRate(0);
        }
    };
    struct Case {
        const char* what;
        Bytes file;
        int open;
        int videoWidth; // 0: no video
        int audioTracks;
    };
    const std::vector<Case> cases = {
        {"empty video track after the real one", BuildFile(600, {large, empty, sound}), 0, 320, 1},
        {"empty video track alone", BuildFile(600, {empty, sound}), 0, 0, 1},
        {"empty sound track", BuildFile(600, {large, silent, sound}), 0, 320, 1},
        {"sound without a rate beside video", BuildFile(600, {large, sound}, Code("isom"), noRate), 0, 320,
         0},
        {"nothing but sound without a rate", BuildFile(600, {sound}, Code("isom"), noRate),
         RESULT_NOT_SUPPORTED, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool mov : {false, true}) {
            RObject<CStream> stream(StreamOf(c.file));
            RObject<CContainerStreamContext> context(new CContainerStreamContext(stream));
            RObject<CString> listed(new CString("clip.mp4"));
            context->AddFileName(listed);
            RObject<CMpeg4ContainerReader> reader(mov ? new CMovContainerReader()
                                                      : new CMpeg4ContainerReader());
            ASSERT_EQ(reader->SetContext(context), 0);
            ASSERT_EQ(reader->BeginIndex(), c.open) << (mov ? "mov" : "mp4");
            if (c.open < 0) continue;
            ASSERT_EQ(reader->GetVideoMediaCount(), c.videoWidth != 0 ? 1 : 0);
            if (c.videoWidth != 0) {
                RObject<CVideoProperties> properties(reader->GetVideoProperties(0));
                EXPECT_EQ(properties->GetWidth(), c.videoWidth);
                int samples = 0;
                for (;;) {
                    CVideoSample* raw = nullptr;
                    ASSERT_EQ(reader->ReadVideoSample(0, raw), 0);
                    if (raw == nullptr) break;
                    RObject<CVideoSample> held(raw);
                    EXPECT_EQ(held->GetDuration(), 1000);
                    samples++;
                }
                EXPECT_EQ(samples, 5);
            }
            ASSERT_EQ(reader->GetAudioMediaCount(), c.audioTracks);
            for (int i = 0; i < c.audioTracks; i++) {
                RObject<CAudioProperties> properties(reader->GetAudioProperties(i));
                EXPECT_EQ(properties->GetSampleRate(), 48000);
            }
        }
    }
}

// Real files of other tools: a free box written with a size below its own
// header is passed over; a TrueHD entry, which stores its rate as a whole
// 32-bit number, is read at that rate; sound whose entry names no rate
// (IAMF) is refused rather than read as samples of no length.
TEST(Mpeg4ContainerReaderRules, SampleFilesWithOddBoxesAndUntimedSound) {
    {
        RObject<ReaderUnderTest> reader(OpenFile(MediaTest::SampleFile("mp4/sample_malformed_free_box.mp4")));
        ASSERT_EQ(reader->BeginIndex(), 0);
        ASSERT_EQ(reader->GetVideoMediaCount(), 1);
        ASSERT_EQ(reader->GetAudioMediaCount(), 1);
        // As ffprobe lists the file: 30 frames of 1001 in 30000, every one readable.
        const std::vector<Read> video = ReadVideo(reader, true);
        ASSERT_EQ(video.size(), 30u);
        for (const Read& r : video) {
            EXPECT_EQ(r.duration, 1001);
            EXPECT_EQ(static_cast<int>(r.bytes.size()), r.length);
        }
        EXPECT_FALSE(ReadAudio(reader, 0, true).empty());
    }
    {
        RObject<ReaderUnderTest> reader(OpenFile(MediaTest::SampleFile("mp4/sample_empty_track.mp4")));
        ASSERT_EQ(reader->BeginIndex(), 0);
        EXPECT_EQ(ReadVideo(reader, true).size(), 30u);
    }
    {
        RObject<ReaderUnderTest> reader(OpenFile(MediaTest::SampleFile("mp4/sample_dthd.mp4")));
        ASSERT_EQ(reader->BeginIndex(), 0);
        ASSERT_EQ(reader->GetAudioMediaCount(), 1);
        RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
        EXPECT_EQ(audio->GetSampleRate(), 48000);
        // As ffprobe lists it: 502 packets over 0.418 s.
        EXPECT_EQ(ReadAudio(reader, 0, true).size(), 502u);
    }
    for (const char* name : {"mp4/sample_iamf.mp4", "mp4/5p1_iamf_opus.mp4"}) {
        SCOPED_TRACE(name);
        RObject<ReaderUnderTest> reader(OpenFile(MediaTest::SampleFile(name)));
        EXPECT_EQ(reader->BeginIndex(), RESULT_NOT_SUPPORTED);
        EXPECT_EQ(reader->GetAudioMediaCount(), 0);
    }
}

// A proxy's user data, in front of the movie or inside a 'skip' box, gives
// the start time code; after the movie it is not looked for.
TEST(Mpeg4ContainerReaderRules, ProxyUserDataGivesTheTimeCode) {
    auto box = [](const char* type, const Bytes& payload) {
        const uint32_t size = static_cast<uint32_t>(payload.size() + 8);
        Bytes bytes = {static_cast<unsigned char>(size >> 24), static_cast<unsigned char>(size >> 16),
                       static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)};
        bytes.insert(bytes.end(), type, type + 4);
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return bytes;
    };
    auto proxy = [&](unsigned char hours, unsigned char minutes, unsigned char seconds,
                     unsigned char frames) {
        Bytes metadata(36, 0);
        metadata[12] = frames;
        metadata[13] = seconds;
        metadata[14] = minutes;
        metadata[15] = hours;
        Bytes item = box("sign", {0, 0, 0, 1});
        const Bytes umid = box("umid", Bytes(64, 0));
        const Bytes mtdt = box("mtdt", metadata);
        item.insert(item.end(), umid.begin(), umid.end());
        item.insert(item.end(), mtdt.begin(), mtdt.end());
        return box("udta", box("vpdt", item));
    };
    struct Case {
        const char* what;
        uint32_t scale;
        uint32_t duration;
        Bytes udta;
        bool inSkip;
        bool atEnd;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"drop-frame", 30000, 1001, proxy(0x01, 0x02, 0x03, 0x44), false, false, "01:02:03;04"},
        {"inside skip", 25, 1, proxy(0x10, 0x00, 0x00, 0x00), true, false, "10:00:00:00"},
        {"after the movie", 25, 1, proxy(0x10, 0x00, 0x00, 0x00), false, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuiltTrack video{Code("vide"), Code("avc1"), c.scale, Frames(3, c.duration, 1), {}};
        Bytes file = BuildFile(600, {video});
        // Sample offsets move with the prefix; nothing here reads sample bytes.
        const Bytes udta = c.inSkip ? box("skip", c.udta) : c.udta;
        if (c.atEnd)
            file.insert(file.end(), udta.begin(), udta.end());
        else
            file.insert(file.begin(), udta.begin(), udta.end());
        RObject<ReaderUnderTest> reader(OpenBytes(file));
        ASSERT_EQ(reader->BeginIndex(), 0);
        CString* text = nullptr;
        reader->GetProperty("timecode", text);
        RObject<CString> held(text);
        if (c.expected == nullptr) {
            EXPECT_EQ(held, nullptr);
        } else {
            ASSERT_NE(held, nullptr);
            EXPECT_STREQ(held->GetChars(), c.expected);
        }
    }
}

TEST(Mpeg4ContainerReaderRules, OneFrameSoundSamplesAreGroupedByChunk) {
    struct Case {
        uint32_t frames;
        std::vector<int> packets;
    };
    const Case cases[] = {
        {100000, {48000, 52000}},
        {96000, {96000}},
        {96001, {48000, 48001}},
        {300, {300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        BuiltTrack sound{Code("soun"), Code("sowt"), 48000, {{2, 1, 0, true, c.frames}}, {}};
        RObject<ReaderUnderTest> reader(OpenBytes(BuildFile(600, {sound})));
        ASSERT_EQ(reader->BeginIndex(), 0);
        std::vector<Read> samples = ReadAudio(reader, 0, true);
        ASSERT_EQ(samples.size(), c.packets.size());
        int64_t position = samples[0].position;
        for (size_t i = 0; i < samples.size(); i++) {
            EXPECT_EQ(samples[i].packets, c.packets[i]);
            EXPECT_EQ(samples[i].frames, 1);
            EXPECT_EQ(samples[i].length, 2 * c.packets[i]);
            EXPECT_EQ(samples[i].position, position);
            EXPECT_EQ(samples[i].bytes.size(), static_cast<size_t>(2 * c.packets[i]));
            position += 2 * c.packets[i];
        }
    }
}

} // namespace
