// The QuickTime reader: ProRes/PCM movies with time code written by ffmpeg
// against ffprobe, and movies built box by box for the probe, the time-code
// and caption tracks, the languages and the imported metadata.
#include "CBinaryReader.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "ComponentCatalogue.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CTimeCode.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Container/CContainer.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Mpeg4/CMovContainerReader.h"
#include "Media/Mpeg4/CMovMetadata.h"
#include "Media/Mpeg4/CMpeg4Box.h"
#include "Media/Mpeg4/CMpeg4Movie.h"
#include "Media/Mpeg4/CMpeg4UserData.h"
#include "Media/PropertyKeys.h"
#include "Media/Video/VideoFormat.h"
#include "Mpeg4ReaderTestFiles.h"
#include "Mpeg4TestFiles.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace Orvelle::Kiv;
using namespace Mpeg4Test;

namespace {

class MovUnderTest : public CMovContainerReader {
public:
    using CMovContainerReader::GetVideoReader;
};

MovUnderTest* OpenMov(CContainerContext* context) {
    auto* reader = new MovUnderTest();
    EXPECT_EQ(reader->SetContext(context), 0);
    return reader;
}

MovUnderTest* OpenMovFile(const std::string& path) {
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    return OpenMov(context);
}

MovUnderTest* OpenMovBytes(const Bytes& bytes) {
    RObject<CStream> stream(StreamOf(bytes));
    RObject<CContainerStreamContext> context(new CContainerStreamContext(stream));
    RObject<CString> listed(new CString("clip.mov"));
    context->AddFileName(listed);
    return OpenMov(context);
}

std::string Text(const IProperties* properties, const char* key) {
    CString* text = nullptr;
    properties->GetProperty(key, text);
    RObject<CString> held(text);
    return held != nullptr ? std::string(held->GetChars()) : std::string("<none>");
}

std::string TimeCodeText(const CTimeCode& code) {
    CTimeCode copy = code;
    char buffer[CTimeCode::TextLength] = {};
    return copy.ToString(buffer, ';');
}

// Loads an element's bytes through the reader and decodes them.
int LoadElement(CMovContainerReader* reader, CMovMetadataElement* element, Bytes* bytes = nullptr) {
    RObject<CMediaSampleDataReference> where(element->GetDataReference());
    CMemoryDataReference* raw = nullptr;
    const int result = reader->ReadVideoMetadata(
        0, element->GetType(), static_cast<CContainerDataReference*>(where.ObjectPointer()), raw);
    RObject<CMemoryDataReference> loaded(raw);
    if (result < 0) return result;
    element->SetDataReference(loaded);
    if (bytes != nullptr) {
        RObject<CLockedDataReference> view(new CLockedDataReference(loaded));
        bytes->assign(view->GetData(), view->GetData() + view->GetLength());
    }
    return element->Decode(nullptr);
}

struct VideoRead {
    RObject<CVideoSample> sample;
    RObject<CMovMetadataElement> timeCode;
    RObject<CMovMetadataElement> caption;
};

std::vector<VideoRead> ReadAllVideo(CMovContainerReader* reader, int limit = 100000) {
    std::vector<VideoRead> samples;
    for (int i = 0; i < limit; i++) {
        CVideoSample* raw = nullptr;
        EXPECT_EQ(reader->ReadVideoSample(0, raw), 0);
        if (raw == nullptr) break;
        VideoRead read;
        read.sample = raw;
        RObject<CMetadata> metadata(raw->GetMetadata());
        EXPECT_NE(metadata, nullptr);
        if (metadata != nullptr) {
            read.timeCode =
                static_cast<CMovMetadataElement*>(metadata->GetElement(CMovTimeCodeMetadata::TypeId));
            RObject<CMetadataElement> caption(metadata->GetElement(CMovC608Metadata::TypeId));
            if (caption == nullptr) caption = metadata->GetElement(CMovCdpMetadata::TypeId);
            read.caption = static_cast<CMovMetadataElement*>(caption.SafeAcquire());
        }
        samples.push_back(read);
    }
    return samples;
}

struct Packet {
    int stream;
    int64_t pts;
    int64_t duration;
    int64_t size;
    int64_t pos;
    bool discard;
};

std::vector<Packet> Packets(const std::string& path) {
    std::vector<Packet> packets;
    std::istringstream in(RunCommand(
        "ffprobe -v error -show_entries packet=stream_index,pts,duration,size,pos,flags -of csv=p=0 " + path +
        " 2>/dev/null"));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, ',');)
            f.push_back(field);
        if (f.size() < 6) continue;
        packets.push_back({std::stoi(f[0]), std::stoll(f[1]), std::stoll(f[2]), std::stoll(f[3]),
                           std::stoll(f[4]), f[5].find('D') != std::string::npos});
    }
    return packets;
}

Bytes SampleBytes(CMovContainerReader* reader, CMediaSample* sample, bool video) {
    RObject<CMediaSampleDataReference> data(sample->GetDataReference());
    CMemoryDataReference* raw = nullptr;
    auto* reference = static_cast<CContainerDataReference*>(data.ObjectPointer());
    const int result =
        video ? reader->ReadVideoData(0, reference, raw) : reader->ReadAudioData(0, reference, raw);
    EXPECT_EQ(result, 0);
    RObject<CMemoryDataReference> held(raw);
    if (held == nullptr) return {};
    RObject<CLockedDataReference> view(new CLockedDataReference(held));
    return Bytes(view->GetData(), view->GetData() + view->GetLength());
}

// --- movies ffmpeg writes ---

class MovContainerReaderPeers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new TempFolder();
        const std::string ff = "ffmpeg -nostdin -v error -y ";
        RunCommand(ff +
                   "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -f lavfi -i "
                   "sine=sample_rate=48000:duration=2 "
                   "-c:v prores_ks -c:a pcm_s16le -timecode 01:00:00:00 " +
                   Path("pal.mov"));
        RunCommand(ff +
                   "-f lavfi -i testsrc=size=160x120:rate=30000/1001:duration=2 "
                   "-f lavfi -i sine=sample_rate=48000:duration=2 -c:v prores_ks -c:a pcm_s24le "
                   "-timecode \"00:00:59;29\" " +
                   Path("ntsc.mov"));
        RunCommand(ff + "-ss 0.5 -i " + Path("pal.mov") + " -c copy " + Path("cut.mov"));
    }
    static void TearDownTestSuite() { delete folder; }
    static std::string Path(const std::string& name) { return folder->Path(name); }

    static TempFolder* folder;
};

TempFolder* MovContainerReaderPeers::folder = nullptr;

TEST_F(MovContainerReaderPeers, SamplesTimeCodesAndPropertiesMatchFfprobe) {
    struct Case {
        const char* name;
        int64_t videoScale;
        int64_t frameDuration;
        uint32_t audioFormat;
        const char* timeCode;
        // The time code of the second frame.
        const char* second;
    };
    const Case cases[] = {
        {"pal.mov", 12800, 512, Code("sowt"), "01:00:00:00", "01:00:00:01"},
        {"ntsc.mov", 30000, 1001, Code("42ni"), "00:00:59;29", "00:01:00;02"},
        {"cut.mov", 12800, 512, Code("sowt"), "01:00:00:00", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        const Bytes file = ReadFile(path);
        const std::vector<Packet> packets = Packets(path);
        RObject<MovUnderTest> reader(OpenMovFile(path));
        ASSERT_EQ(reader->BeginIndex(), 0);
        ASSERT_EQ(reader->GetVideoMediaCount(), 1);
        ASSERT_EQ(reader->GetAudioMediaCount(), 1);
        // The movie now counts in the video's units.
        EXPECT_EQ(reader->GetMovie()->GetTimeScale(), c.videoScale);
        EXPECT_EQ(Text(reader, "timecode"), c.timeCode);
        std::string tag =
            RunCommand("ffprobe -v error -select_streams v -show_entries stream_tags=timecode -of "
                       "csv=p=0 " +
                       path + " 2>/dev/null");
        tag.erase(tag.find_last_not_of("\n") + 1);
        EXPECT_EQ(Text(reader, "timecode"), tag);
        int32_t mode = 0;
        EXPECT_GE(reader->GetProperty(ContainerProperty::MovTimeCodeMode, mode), 0);
        RObject<CMpeg4Track> timeCodeTrack(reader->GetMovie()->GetTrack(2));
        RObject<CMpeg4Media> timeCodeMedia(timeCodeTrack->GetMedia());
        ASSERT_EQ(timeCodeMedia->GetMediaType(), Code("tmcd"));
        EXPECT_EQ(mode & 3, timeCodeTrack->GetEnabled() ? 3 : 1);

        RObject<CVideoProperties> video(reader->GetVideoProperties(0));
        EXPECT_EQ(VideoFormat::GetCanonicalFormat(video->GetFormat()), Code("ap  "));
        EXPECT_EQ(video->GetTimeScale(), c.videoScale);
        EXPECT_EQ(video->GetFrameDuration(), c.frameDuration);
        EXPECT_EQ(video->GetFieldOrder(), 1);
        EXPECT_EQ(video->GetWidth(), 160);
        EXPECT_EQ(video->GetLanguage(), CMovContainerReader::GetLanguageForCode(0x7FFF));
        RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
        EXPECT_EQ(audio->GetFormat(), c.audioFormat);
        EXPECT_EQ(audio->GetSampleRate(), 48000);

        std::vector<Packet> expected;
        for (const Packet& p : packets)
            if (p.stream == 0) expected.push_back(p);
        std::vector<VideoRead> samples = ReadAllVideo(reader);
        ASSERT_EQ(samples.size(), expected.size());
        // The encoder of the first frame's header.
        Bytes first = SampleBytes(reader, samples[0].sample, true);
        ASSERT_GE(first.size(), 16u);
        unsigned char encoder[4] = {};
        ASSERT_EQ(video->GetProperty("icpf.encoder", 4, encoder), 4);
        EXPECT_EQ(Bytes(encoder, encoder + 4), Bytes(first.begin() + 12, first.begin() + 16));
        for (size_t i = 0; i < samples.size(); i++) {
            SCOPED_TRACE(i);
            CVideoSample* sample = samples[i].sample;
            Bytes bytes = SampleBytes(reader, sample, true);
            ASSERT_EQ(bytes.size(), static_cast<size_t>(expected[i].size));
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), file.begin() + expected[i].pos));
            // ffmpeg lengthens the last frame of a cut by what it dropped of the first.
            if (i + 1 < samples.size() || c.second != nullptr) {
                EXPECT_EQ(sample->GetDuration(), expected[i].duration);
            }
            int head = 0;
            int tail = 0;
            sample->GetCompositionTrim(head, tail);
            // ffmpeg drops the frame an edit starts in; here it is shown trimmed.
            EXPECT_EQ((sample->GetHint() & MPEG4_HINT_EXCLUDED) != 0, expected[i].discard && head == 0);
            ASSERT_NE(samples[i].timeCode, nullptr);
            ASSERT_EQ(LoadElement(reader, samples[i].timeCode), 0);
            const CTimeCode& code =
                static_cast<CMovTimeCodeMetadata*>(samples[i].timeCode.ObjectPointer())->GetTimeCode();
            if (i == 1 && c.second != nullptr) {
                EXPECT_EQ(TimeCodeText(code), c.second);
            }
        }
        // The movie times of the frames, in the video's own units now: ffprobe's
        // times, counted from the edit's start (see the MP4 reader's test).
        {
            RObject<MovUnderTest> timed(OpenMovFile(path));
            ASSERT_EQ(timed->BeginIndex(), 0);
            RObject<CMpeg4Track> videoTrack(timed->GetMovie()->GetTrack(0));
            RObject<CMpeg4EditList> edits(videoTrack->GetEditList());
            int64_t duration = 0;
            int64_t editStart = 0;
            ASSERT_EQ(edits->GetEdit(0, &duration, &editStart), 0);
            const int64_t shift =
                (editStart + c.frameDuration - 1) / c.frameDuration * c.frameDuration - editStart;
            for (size_t i = 0; i < expected.size(); i++) {
                CVideoSample* raw = nullptr;
                int64_t time = 0;
                ASSERT_EQ(timed->GetVideoReader()->ReadSample(raw, time), 0);
                ASSERT_NE(raw, nullptr);
                RObject<CVideoSample> sample(raw);
                int head = 0;
                int tail = 0;
                sample->GetCompositionTrim(head, tail);
                EXPECT_EQ(time, expected[i].pts + shift + head) << i;
            }
        }
        // Consecutive frames of an uncut movie count on by one.
        if (c.second != nullptr) {
            const auto* last = static_cast<CMovTimeCodeMetadata*>(samples.back().timeCode.ObjectPointer());
            const auto* start = static_cast<CMovTimeCodeMetadata*>(samples.front().timeCode.ObjectPointer());
            EXPECT_EQ(last->GetTimeCode().GetTotalFrames() - start->GetTimeCode().GetTotalFrames(),
                      static_cast<int>(samples.size()) - 1);
            EXPECT_EQ(TimeCodeText(start->GetTimeCode()), c.timeCode);

            // PCM comes in chunks here and in packets of 1024 frames from
            // ffprobe: the same bytes and frames in the same order.
            Bytes ours;
            int64_t frames = 0;
            for (int i = 0; i < 100000; i++) {
                CAudioSample* raw = nullptr;
                ASSERT_EQ(reader->ReadAudioSample(0, raw), 0);
                if (raw == nullptr) break;
                RObject<CAudioSample> sample(raw);
                Bytes bytes = SampleBytes(reader, sample, false);
                ours.insert(ours.end(), bytes.begin(), bytes.end());
                frames += static_cast<int64_t>(sample->GetPackets()) * sample->GetFrames();
            }
            Bytes theirs;
            int64_t theirFrames = 0;
            for (const Packet& p : packets) {
                if (p.stream != 1) continue;
                theirs.insert(theirs.end(), file.begin() + p.pos, file.begin() + p.pos + p.size);
                theirFrames += p.duration;
            }
            EXPECT_EQ(frames, theirFrames);
            EXPECT_TRUE(ours == theirs);
        }
    }
}

// Every PCM layout ffmpeg stores in a movie resolves to the format that names
// its sample type and byte order, and its bytes read back as stored.
TEST_F(MovContainerReaderPeers, PcmLayoutsResolveToTheirFormats) {
    struct Case {
        const char* codec;
        const char* format;
    };
    const Case cases[] = {{"pcm_s16le", "sowt"}, {"pcm_s16be", "twos"}, {"pcm_s24le", "42ni"},
                          {"pcm_s24be", "in24"}, {"pcm_s32le", "23ni"}, {"pcm_s32be", "in32"},
                          {"pcm_f32le", "23lf"}, {"pcm_f32be", "fl32"}, {"pcm_f64le", "46lf"},
                          {"pcm_f64be", "fl64"}, {"pcm_u8", "raw "},    {"pcm_s8", "int8"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        const std::string path = Path(std::string(c.codec) + ".mov");
        RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i sine=sample_rate=48000:duration=0.5 -ac 2 -c:a " +
                   std::string(c.codec) + " " + path);
        RObject<MovUnderTest> reader(OpenMovFile(path));
        ASSERT_EQ(reader->BeginIndex(), 0);
        ASSERT_EQ(reader->GetAudioMediaCount(), 1);
        RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
        EXPECT_EQ(audio->GetFormat(), Code(c.format));
        EXPECT_EQ(audio->GetChannels(), 2);
        const Bytes file = ReadFile(path);
        Bytes theirs;
        for (const Packet& p : Packets(path))
            theirs.insert(theirs.end(), file.begin() + p.pos, file.begin() + p.pos + p.size);
        Bytes ours;
        for (int i = 0; i < 1000; i++) {
            CAudioSample* raw = nullptr;
            ASSERT_EQ(reader->ReadAudioSample(0, raw), 0);
            if (raw == nullptr) break;
            RObject<CAudioSample> sample(raw);
            Bytes bytes = SampleBytes(reader, sample, false);
            ours.insert(ours.end(), bytes.begin(), bytes.end());
        }
        EXPECT_FALSE(ours.empty());
        EXPECT_TRUE(ours == theirs);
    }
}

// ALAC in a movie keeps its cookie inside the sound entry's decompression
// parameters: the track reads as ffprobe sees it, and the movie our writer
// makes of its packets reads the same to ffprobe.
TEST_F(MovContainerReaderPeers, AlacInDecompressionParametersAsFfprobeSeesIt) {
    ASSERT_TRUE(
        ComponentCatalogue::Register(ComponentKind::ContainerWriter, Code("mov "), "Mov Container Writer"));
    const std::string path = Path("alac.mov");
    RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i sine=sample_rate=48000:duration=0.5 -ac 6 -c:a alac "
               "-sample_fmt s32p " +
               path);
    const std::string probe = "ffprobe -v error -select_streams a:0 -show_entries "
                              "stream=codec_name,sample_rate,channels,bits_per_raw_sample -of csv=p=0 ";
    const std::string peer = RunCommand(probe + path);
    ASSERT_EQ(peer, "alac,48000,6,24\n");
    RObject<MovUnderTest> reader(OpenMovFile(path));
    ASSERT_EQ(reader->BeginIndex(), 0);
    RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
    EXPECT_EQ(audio->GetFormat(), Code("alac"));
    EXPECT_EQ(audio->GetSampleRate(), 48000);
    EXPECT_EQ(audio->GetChannels(), 6);
    EXPECT_EQ(audio->GetBitsPerSample(), 24);
    EXPECT_EQ(audio->GetFramesPerPacket(), 4096);
    RObject<CDecoderBufferProperties> configuration(audio->GetExtension<CDecoderBufferProperties>());
    ASSERT_NE(configuration, nullptr);
    RObject<CByteArray> cookie(configuration->GetDecoderBuffer());
    // The cookie as the file holds it behind its box's header and version word.
    const Bytes file = ReadFile(path);
    const Bytes wave = {'w', 'a', 'v', 'e'};
    const auto inWave = std::search(file.begin(), file.end(), wave.begin(), wave.end());
    const Bytes tag = {'a', 'l', 'a', 'c', 0, 0, 0, 0};
    const auto box = std::search(inWave, file.end(), tag.begin(), tag.end());
    ASSERT_NE(box, file.end());
    ASSERT_EQ(cookie->length, 24);
    EXPECT_TRUE(std::equal(box + 8, box + 32, cookie->GetData()));

    std::vector<std::pair<Bytes, int>> packets;
    for (int i = 0; i < 1000; i++) {
        CAudioSample* raw = nullptr;
        ASSERT_EQ(reader->ReadAudioSample(0, raw), 0);
        if (raw == nullptr) break;
        RObject<CAudioSample> sample(raw);
        packets.emplace_back(SampleBytes(reader, sample, false), sample->GetFrames());
    }
    ASSERT_FALSE(packets.empty());
    const std::string ours = Path("alac-ours.mov");
    RObject<CString> name(new CString(ours.c_str()));
    RObject<CContainerWriter> writer(CContainerWriter::Create(name.ObjectPointer(), Code("mov ")));
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(writer->AddAudioMedia(audio), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    for (const auto& [bytes, frames] : packets) {
        RObject<CAudioSample> sample(new CAudioSample(1, frames));
        RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
        RObject<CMediaSampleDataReference> reference(new CBufferDataReference(array));
        sample->SetDataReference(reference.ObjectPointer());
        ASSERT_EQ(writer->WriteAudioSample(0, sample), 0);
    }
    ASSERT_EQ(writer->WriteAudioSample(0, nullptr), 0);
    ASSERT_EQ(writer->EndIndex(), 0);
    writer = nullptr;
    EXPECT_EQ(RunCommand(probe + ours), peer);
    std::vector<int64_t> theirSizes, ourSizes;
    for (const Packet& p : Packets(path))
        theirSizes.push_back(p.size);
    for (const Packet& p : Packets(ours))
        ourSizes.push_back(p.size);
    EXPECT_EQ(ourSizes, theirSizes);
}

// A widescreen NTSC DV movie: its frame's packs give the aspect ratio.
TEST_F(MovContainerReaderPeers, DvFramesDescribeTheirPicture) {
    const std::string path = Path("dv.mov");
    RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=720x480:rate=30000/1001:duration=0.5 "
               "-c:v dvvideo -pix_fmt yuv411p -aspect 16:9 -an " +
               path);
    RObject<MovUnderTest> reader(OpenMovFile(path));
    ASSERT_EQ(reader->BeginIndex(), 0);
    RObject<CVideoProperties> video(reader->GetVideoProperties(0));
    EXPECT_EQ(video->GetFormat(), Code("dvc "));
    const Rational<int> aspect = video->GetPixelAspectRatio();
    EXPECT_EQ(aspect.numerator * 27, aspect.denominator * 32);
    EXPECT_EQ(ReadAllVideo(reader).size(), Packets(path).size());
}

TEST_F(MovContainerReaderPeers, RegistryChoosesByBrandAndLeadingBoxes) {
    ASSERT_TRUE(
        ComponentCatalogue::Register(ComponentKind::ContainerReader, Code("mp4 "), "Mpeg4 Container Reader"));
    ASSERT_TRUE(
        ComponentCatalogue::Register(ComponentKind::ContainerReader, Code("mov "), "Mov Container Reader"));
    // A classic movie: its file-type box blanked out.
    Bytes classic = ReadFile(Path("pal.mov"));
    ASSERT_EQ(Bytes(classic.begin() + 4, classic.begin() + 8), (Bytes{'f', 't', 'y', 'p'}));
    classic[4] = 'f';
    classic[5] = 'r';
    classic[6] = 'e';
    classic[7] = 'e';
    {
        std::ofstream out(Path("classic.mov"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(classic.data()),
                  static_cast<std::streamsize>(classic.size()));
    }
    RunCommand(
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=1 -c:v libx264 " +
        Path("plain.mp4"));
    struct Case {
        const char* name;
        uint32_t chosen;
    };
    for (const Case& c : {Case{"pal.mov", Code("mov ")}, Case{"classic.mov", Code("mov ")},
                          Case{"plain.mp4", Code("mp4 ")}}) {
        SCOPED_TRACE(c.name);
        RObject<CString> name(new CString(Path(c.name).c_str()));
        RObject<CContainerReader> reader(CContainerReader::Create(name.ObjectPointer()));
        ASSERT_NE(reader, nullptr);
        EXPECT_TRUE(reader->IsType(c.chosen));
        ASSERT_EQ(reader->BeginIndex(), 0);
        EXPECT_EQ(reader->GetVideoMediaCount(), 1);
    }
}

// --- movies built box by box ---

Bytes Word(uint32_t value) {
    return {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
            static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
}

// Video at 30 frames a second (30000/1000) for 3 seconds and a time-code
// track of one sample holding the frame number.
std::vector<BuiltTrack> TimeCodedMovie(Bytes timeCodeSample) {
    BuiltTrack video{Code("vide"), Code("apcn"), 30000, Frames(90, 1000, 1), {}};
    BuiltTrack timeCode{Code("tmcd"), Code("tmcd"), 30, {}, {}};
    timeCode.modulus = 30;
    const uint32_t size = static_cast<uint32_t>(timeCodeSample.size());
    timeCode.samples.push_back({size, 90, 0, true, 1, timeCodeSample});
    return {video, timeCode};
}

TEST(MovContainerReaderRules, ProbeScores) {
    auto box = [](const char* type, uint32_t size) {
        Bytes bytes = Word(size);
        bytes.insert(bytes.end(), type, type + 4);
        bytes.resize(std::max<size_t>(size, 8), 0);
        return bytes;
    };
    auto ftyp = [&](const char* major) {
        Bytes bytes = Word(20);
        for (const char* part : {"ftyp", major})
            bytes.insert(bytes.end(), part, part + 4);
        bytes.insert(bytes.end(), {0, 0, 2, 0});
        bytes.insert(bytes.end(), major, major + 4);
        return bytes;
    };
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        int score;
    };
    const std::vector<Case> cases = {
        {"qt brand", ftyp("qt  "), 128},
        {"isom brand", ftyp("isom"), 0},
        {"wide, mdat, moov", join({box("wide", 8), box("mdat", 8), box("moov", 8)}), 96},
        {"preview and junk first", join({box("pnot", 20), box("PICT", 12), box("junk", 8), box("moov", 8)}),
         96},
        {"moof", box("moof", 8), 96},
        {"unknown", box("xxxx", 8), 0},
        {"junk of size 0", box("junk", 0), 0},
    };
    RObject<CMovContainerReader> reader(new CMovContainerReader());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RObject<CStream> stream(StreamOf(c.bytes));
        EXPECT_EQ(reader->Validate(stream), c.score);
    }
}

TEST(MovContainerReaderRules, TimeCodeTrackGivesTheStartAndEveryFrame) {
    // 108000 frames at 30 a second is one hour.
    RObject<MovUnderTest> reader(OpenMovBytes(BuildFile(600, TimeCodedMovie(Word(108000)), Code("qt  "))));
    ASSERT_EQ(reader->BeginIndex(), 0);
    EXPECT_EQ(Text(reader, "timecode"), "01:00:00:00");
    EXPECT_EQ(reader->GetMovie()->GetTimeScale(), 30000u);
    std::vector<VideoRead> samples = ReadAllVideo(reader);
    ASSERT_EQ(samples.size(), 90u);
    ASSERT_NE(samples[60].timeCode, nullptr);
    EXPECT_EQ(samples[60].timeCode->GetFrameOffset(), 60);
    // Before its bytes are loaded an element has nothing to decode and holds no time code.
    auto* at60 = static_cast<CMovTimeCodeMetadata*>(samples[60].timeCode.ObjectPointer());
    EXPECT_EQ(at60->Decode(nullptr), 0);
    EXPECT_EQ(RObject<CMetadataElement>(at60->GetElement()), nullptr);
    CMetadataElement* none = nullptr;
    EXPECT_EQ(at60->Extract(Code("ltc "), none), RESULT_NULL_POINTER);
    Bytes bytes;
    ASSERT_EQ(LoadElement(reader, at60, &bytes), 0);
    EXPECT_EQ(bytes, Word(108000));
    EXPECT_EQ(TimeCodeText(at60->GetTimeCode()), "01:00:02:00");
    CMetadataElement* extracted = nullptr;
    ASSERT_EQ(at60->Extract(Code("ltc "), extracted), 0);
    RObject<CTimeCodeMetadata> ltc(dynamic_cast<CTimeCodeMetadata*>(extracted));
    ASSERT_NE(ltc, nullptr);
    uint8_t time[4] = {};
    ltc->GetTimeCode(time[0], time[1], time[2], time[3]);
    EXPECT_EQ(Bytes(time, time + 4), (Bytes{0x01, 0x00, 0x02, 0x00}));
    // A second load of the same sample is answered from the cache, with the same bytes.
    Bytes again;
    ASSERT_EQ(LoadElement(reader, samples[61].timeCode, &again), 0);
    EXPECT_EQ(again, bytes);

    // Without a caption track, caption data cannot be read; unknown kinds are refused.
    RObject<CMediaSampleDataReference> where(samples[0].timeCode->GetDataReference());
    auto* reference = static_cast<CContainerDataReference*>(where.ObjectPointer());
    CMemoryDataReference* out = nullptr;
    EXPECT_EQ(reader->ReadVideoMetadata(0, CMovC608Metadata::TypeId, reference, out), RESULT_NULL_POINTER);
    EXPECT_EQ(reader->ReadVideoMetadata(0, Code("abcd"), reference, out), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(reader->ReadVideoMetadata(1, CMovTimeCodeMetadata::TypeId, reference, out),
              RESULT_INDEX_OUT_OF_RANGE);
    RObject<CContainerDataReference> foreign(new CContainerDataReference(0, 4));
    EXPECT_EQ(reader->ReadVideoMetadata(0, CMovTimeCodeMetadata::TypeId, foreign, out), RESULT_TYPE_MISMATCH);
    EXPECT_EQ(out, nullptr);
}

TEST(MovContainerReaderRules, ShortTimeCodeSampleLeavesTheVideoAlone) {
    RObject<MovUnderTest> reader(OpenMovBytes(BuildFile(600, TimeCodedMovie({0, 1, 0xA5}), Code("qt  "))));
    ASSERT_EQ(reader->BeginIndex(), 0);
    EXPECT_EQ(Text(reader, "timecode"), "<none>");
    std::vector<VideoRead> samples = ReadAllVideo(reader);
    ASSERT_EQ(samples.size(), 90u);
    for (const VideoRead& read : samples)
        EXPECT_EQ(read.timeCode, nullptr);

    // Without a time-code track, time-code data cannot be read.
    std::vector<BuiltTrack> tracks = TimeCodedMovie(Word(0));
    tracks.pop_back();
    RObject<MovUnderTest> plain(OpenMovBytes(BuildFile(600, tracks, Code("qt  "))));
    ASSERT_EQ(plain->BeginIndex(), 0);
    RObject<CMpeg4ContainerDataReference> reference(new CMpeg4ContainerDataReference(1, 0, 4));
    CMemoryDataReference* out = nullptr;
    EXPECT_EQ(plain->ReadVideoMetadata(0, CMovTimeCodeMetadata::TypeId, reference, out), RESULT_NULL_POINTER);
}

TEST(MovContainerReaderRules, CaptionTrackElements) {
    std::vector<BuiltTrack> tracks = TimeCodedMovie(Word(0));
    tracks.pop_back();
    // Two caption samples of a second each.
    BuiltTrack captions{Code("clcp"), Code("c608"), 30000, {}, {}};
    captions.samples.push_back({10, 30000, 0, true, 1, Bytes{0, 0, 0, 10, 'c', 'd', 'a', 't', 0x94, 0x20}});
    captions.samples.push_back({10, 30000, 0, true, 1, Bytes{0, 0, 0, 10, 'c', 'd', 'a', 't', 0xC1, 0xC2}});
    tracks.push_back(captions);
    RObject<MovUnderTest> reader(OpenMovBytes(BuildFile(600, tracks, Code("qt  "))));
    ASSERT_EQ(reader->BeginIndex(), 0);
    unsigned int kind = 0;
    EXPECT_GE(reader->GetFourProperty(ContainerProperty::MovCaptionType, kind), 0);
    EXPECT_EQ(kind, Code("c608"));
    std::vector<VideoRead> samples = ReadAllVideo(reader);
    ASSERT_EQ(samples.size(), 90u);
    // Frame 45 lies half a second into the second caption sample, which
    // holds the pair of its first frame alone.
    ASSERT_NE(samples[45].caption, nullptr);
    EXPECT_EQ(samples[45].caption->GetType(), CMovC608Metadata::TypeId);
    EXPECT_EQ(samples[45].caption->GetFrameOffset(), 15);
    Bytes bytes;
    ASSERT_EQ(LoadElement(reader, samples[45].caption, &bytes), 0);
    EXPECT_EQ(bytes, (Bytes{0, 0, 0, 10, 'c', 'd', 'a', 't', 0xC1, 0xC2}));
    auto field1 = [](CMetadataElement* caption) {
        CMetadataElement* out = nullptr;
        EXPECT_EQ(caption->Extract(Code("c618"), out), 0);
        RObject<CC608Metadata> pair(dynamic_cast<CC608Metadata*>(out));
        uint8_t a = 0, b = 0;
        if (pair != nullptr) pair->GetData(a, b);
        return Bytes{a, b};
    };
    EXPECT_EQ(field1(samples[45].caption), (Bytes{0x80, 0x80}));
    ASSERT_NE(samples[30].caption, nullptr);
    ASSERT_EQ(LoadElement(reader, samples[30].caption), 0);
    EXPECT_EQ(field1(samples[30].caption), (Bytes{0xC1, 0xC2}));
    ASSERT_NE(samples[5].caption, nullptr);
    EXPECT_EQ(samples[5].caption->GetFrameOffset(), 5);
    // Past the captions, frames carry none.
    EXPECT_EQ(samples[89].caption, nullptr);
}

TEST(MovContainerReaderRules, VideoSampleDescriptionChoice) {
    std::vector<BuiltTrack> tracks = TimeCodedMovie(Word(0));
    tracks.pop_back();
    struct Case {
        int32_t index;
        int videoCount;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{2, 0}}) {
        SCOPED_TRACE(c.index);
        RObject<MovUnderTest> reader(OpenMovBytes(BuildFile(600, tracks, Code("qt  "))));
        ASSERT_EQ(reader->SetProperty(ContainerReaderProperty::MovVideoSampleDescriptionIndex, c.index), 0);
        int32_t back = -1;
        EXPECT_EQ(reader->GetProperty(ContainerReaderProperty::MovVideoSampleDescriptionIndex, back), 4);
        EXPECT_EQ(back, c.index);
        ASSERT_EQ(reader->BeginIndex(), 0);
        EXPECT_EQ(reader->GetVideoMediaCount(), c.videoCount);
    }
    RObject<MovUnderTest> reader(new MovUnderTest());
    const unsigned char three[3] = {};
    EXPECT_EQ(reader->SetProperty(ContainerReaderProperty::MovVideoSampleDescriptionIndex, 3, three),
              RESULT_ERROR);
    unsigned char eight[8] = {};
    EXPECT_EQ(reader->GetProperty(ContainerReaderProperty::MovVideoSampleDescriptionIndex, 8, eight),
              RESULT_ERROR);
}

TEST(MovContainerReaderRules, LanguagesAndImportedMetadata) {
    constexpr uint16_t packedFra = ('f' - 0x60) << 10 | ('r' - 0x60) << 5 | ('a' - 0x60);
    constexpr uint16_t packedEng = ('e' - 0x60) << 10 | ('n' - 0x60) << 5 | ('g' - 0x60);
    constexpr uint16_t packedUnd = ('u' - 0x60) << 10 | ('n' - 0x60) << 5 | ('d' - 0x60);
    constexpr uint16_t packedSqi = ('s' - 0x60) << 10 | ('q' - 0x60) << 5 | ('i' - 0x60);
    struct Case {
        uint16_t stored;
        uint16_t shown;
    };
    for (const Case& c : {Case{0, packedEng}, Case{1, packedFra}, Case{36, packedSqi}, Case{37, packedUnd},
                          Case{0x3FF, packedUnd}, Case{0x7FFF, packedUnd}, Case{packedFra, packedFra}}) {
        SCOPED_TRACE(c.stored);
        std::vector<BuiltTrack> tracks = TimeCodedMovie(Word(0));
        tracks.pop_back();
        tracks[0].language = c.stored;
        RObject<MovUnderTest> reader(OpenMovBytes(BuildFile(600, tracks, Code("qt  "))));
        ASSERT_EQ(reader->BeginIndex(), 0);
        RObject<CVideoProperties> video(reader->GetVideoProperties(0));
        EXPECT_EQ(video->GetLanguage(), c.shown);
    }

    // 'meta' holds a title and an artist; 'udta' a title whose first entry is
    // empty: the user-data title wins, from the entry that has text.
    std::vector<BuiltTrack> tracks = TimeCodedMovie(Word(0));
    tracks.pop_back();
    Bytes file = BuildFile(600, tracks, Code("qt  "), [](CMpeg4Movie* movie) {
        RObject<CMpeg4Metadata> meta(new CMpeg4Metadata());
        RObject<CByteArray> title(new CByteArray(reinterpret_cast<const unsigned char*>("Meta title"), 10));
        RObject<CByteArray> artist(new CByteArray(reinterpret_cast<const unsigned char*>("Artist"), 6));
        EXPECT_EQ(meta->AddItem(ContainerProperty::MovTitle, 1, title), 0);
        EXPECT_EQ(meta->AddItem(ContainerProperty::MovArtist, 1, artist), 0);
        movie->SetMetadata(meta);
        const Bytes udta = {0,   0, 0, 29, 'u', 'd', 't', 'a', 0, 0,   0,   21,  0xA9, 'n', 'a',
                            'm', 0, 0, 0,  0,   0,   5,   0,   1, 'T', 'i', 't', 'l',  'e'};
        RObject<CStream> stream(StreamOf(udta));
        CBinaryReader reader(stream, CBinary::BigEndian);
        ASSERT_GE(reader.Skip(8), 0);
        RObject<CMpeg4UserData> userData(new CMpeg4UserData(0, 29));
        ASSERT_GE(userData->Read(&reader), 0);
        movie->SetUserData(userData);
    });
    RObject<MovUnderTest> reader(OpenMovBytes(file));
    ASSERT_EQ(reader->BeginIndex(), 0);
    EXPECT_EQ(Text(reader, ContainerProperty::MovTitle), "Title");
    EXPECT_EQ(Text(reader, ContainerProperty::MovArtist), "Artist");
    EXPECT_EQ(Text(reader, ContainerProperty::MovComment), "<none>");
}

} // namespace
