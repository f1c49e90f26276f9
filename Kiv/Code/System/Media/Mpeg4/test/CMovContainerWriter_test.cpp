// QuickTime movies made by the MOV writer, read back by ffprobe, ffmpeg,
// mediainfo and GStreamer and through the box model.
#include "CByteArray.h"
#include "CComponentFactory.h"
#include "CComponentInventory.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "ComponentCatalogue.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Container/ContainerProperties.h"
#include "Media/CreateDataReference.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/Metadata/CMetadataElement.h"
#include "Media/Metadata/CCdpMetadata.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Mpeg4/CMovContainerWriter.h"
#include "Media/Mpeg4/CMovMetadata.h"
#include "Media/Mpeg4/CMpeg4AppleAtoms.h"
#include "Media/Mpeg4/CMpeg4ElementaryStreamDescriptor.h"
#include "Media/Mpeg4/CMpeg4UserData.h"
#include "Media/Mpeg4/CMpeg4Movie.h"
#include "Media/Mpeg4/CMpeg4Reader.h"
#include "Media/Mpeg4/CMpeg4SampleDescriptions.h"
#include "Mpeg4TestFiles.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Orvelle::Kiv;
using namespace Mpeg4Test;

namespace {

// The tool's standard output only.
std::string Quiet(const std::string& command) {
    return RunCommand("(" + command + " 2>/dev/null)");
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// "size hash" of every packet of one stream, from ffmpeg's framemd5.
// Edit lists are ignored for movies, so that no packet is left out.
std::vector<std::string> StreamHashes(const std::string& path, const std::string& map, bool movie = true) {
    std::vector<std::string> rows;
    for (const std::string& line :
         SplitLines(Quiet("ffmpeg -nostdin -v error " + std::string(movie ? "-ignore_editlist 1 " : "") +
                          "-i " + path + " -map " + map + " -c copy -f framemd5 -"))) {
        if (line[0] == '#') continue;
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, ',');)
            fields.push_back(field.substr(field.find_first_not_of(' ')));
        if (fields.size() == 6) rows.push_back(fields[4] + " " + fields[5]);
    }
    return rows;
}

void Attach(CMediaSample* sample, const Bytes& bytes) {
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    RObject<CMediaSampleDataReference> reference;
    CreateAudioDataReference(array.ObjectPointer(), reference);
    sample->SetDataReference(reference.ObjectPointer());
}

CMovContainerWriter* NewMovWriter(const std::string& path) {
    static const bool registered =
        ComponentCatalogue::Register(ComponentKind::ContainerWriter, Code("mov "), "Mov Container Writer");
    EXPECT_TRUE(registered);
    RObject<CString> name(new CString(path.c_str()));
    CContainerWriter* writer = CContainerWriter::Create(name.ObjectPointer(), Code("mov "));
    EXPECT_NE(writer, nullptr);
    return static_cast<CMovContainerWriter*>(writer);
}

int SetInt32(CContainerWriter* writer, const char* key, int32_t value) {
    return writer->SetProperty(key, 4, reinterpret_cast<const unsigned char*>(&value));
}

int SetCode(CContainerWriter* writer, const char* key, const char* code) {
    return writer->SetProperty(key, 4, reinterpret_cast<const unsigned char*>(code));
}

// A time-code element of the four digits pairs, drop-frame when asked.
void AddTimeCode(CVideoSample* sample, uint32_t type, int h, int m, int s, int f, bool drop) {
    auto bcd = [](int v) { return static_cast<uint8_t>((v / 10) << 4 | v % 10); };
    RObject<CTimeCodeMetadata> code(new CTimeCodeMetadata(type));
    code->SetTimeCode(bcd(h), bcd(m), bcd(s), static_cast<uint8_t>(bcd(f) | (drop ? 0x40 : 0)));
    RObject<CMetadata> metadata(sample->GetMetadata());
    if (metadata.ObjectPointer() == nullptr) {
        metadata = new CMetadata();
        sample->SetMetadata(metadata.ObjectPointer());
    }
    metadata->AddElement(code.ObjectPointer());
}

struct Media {
    std::vector<Bytes> jpeg;
    std::vector<Bytes> aac;
    Bytes aacConfig;
};

// JPEG frames and AAC frames made by ffmpeg once for the whole file.
class MovMedia : public ::testing::Environment {
public:
    void SetUp() override {
        folder = new TempFolder();
        RunCommand(
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=3 -c:v mjpeg "
            "-q:v 5 -f image2 " +
            folder->Path("f%03d.jpg"));
        for (int i = 1;; i++) {
            char name[16];
            snprintf(name, sizeof name, "f%03d.jpg", i);
            if (!std::filesystem::exists(folder->Path(name))) break;
            media.jpeg.push_back(ReadFile(folder->Path(name)));
        }
        RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 "
                   "-c:a aac -b:a 64k -ac 1 -f adts " +
                   folder->Path("a.aac"));
        RunCommand("ffmpeg -nostdin -v error -y -i " + folder->Path("a.aac") + " -c copy " +
                   folder->Path("a.m4a"));
        const Bytes adts = ReadFile(folder->Path("a.aac"));
        for (size_t at = 0; at + 7 <= adts.size();) {
            const size_t length = (adts[at + 3] & 3u) << 11 | adts[at + 4] << 3 | adts[at + 5] >> 5;
            const size_t header = (adts[at + 1] & 1) ? 7 : 9;
            if (length < header || at + length > adts.size()) break;
            if (media.aacConfig.empty()) {
                const int object = (adts[at + 2] >> 6) + 1;
                const int rate = (adts[at + 2] >> 2) & 15;
                const int channels = (adts[at + 2] & 1) << 2 | adts[at + 3] >> 6;
                media.aacConfig = {static_cast<unsigned char>(object << 3 | rate >> 1),
                                   static_cast<unsigned char>((rate & 1) << 7 | channels << 3)};
            }
            media.aac.emplace_back(adts.begin() + static_cast<long>(at + header),
                                   adts.begin() + static_cast<long>(at + length));
            at += length;
        }
    }
    void TearDown() override { delete folder; }

    static TempFolder* folder;
    static Media media;
};

TempFolder* MovMedia::folder = nullptr;
Media MovMedia::media;
[[maybe_unused]] ::testing::Environment* const movMedia = ::testing::AddGlobalTestEnvironment(new MovMedia);

uint16_t Pack(const char* code) {
    return static_cast<uint16_t>((code[0] - 0x60) << 10 | (code[1] - 0x60) << 5 | (code[2] - 0x60));
}

Bytes Pcm(int frames, int channels) {
    Bytes pcm(static_cast<size_t>(frames * channels * 2));
    for (size_t i = 0; i < pcm.size(); i += 2) {
        const int16_t v = static_cast<int16_t>((i * 37) % 20000 - 10000);
        pcm[i] = static_cast<unsigned char>(v & 0xFF);
        pcm[i + 1] = static_cast<unsigned char>(v >> 8);
    }
    return pcm;
}

struct Recording {
    int frames = 75;
    int64_t timeScale = 25;
    int64_t frameDuration = 1;
    uint32_t videoFormat = Code("jpeg");
    bool pcm = false;
    bool aac = false;
    std::function<void(CVideoProperties*)> video;
    std::function<void(CMovContainerWriter*)> writer;
    std::function<void(int, CVideoSample*)> frame;
};

constexpr int kPcmFrames = 48000 * 3;

std::string Record(const std::string& path, const Recording& r, int* endResult = nullptr) {
    RObject<CMovContainerWriter> writer(NewMovWriter(path));
    const Media& media = MovMedia::media;
    RObject<CVideoProperties> video(new CVideoProperties());
    video->SetFormat(r.videoFormat);
    video->SetTimeScale(r.timeScale);
    video->SetFrameDuration(r.frameDuration);
    video->SetWidth(160);
    video->SetHeight(120);
    if (r.video) r.video(video.ObjectPointer());
    EXPECT_EQ(writer->AddVideoMedia(video.ObjectPointer()), 0);
    if (r.pcm) {
        RObject<CAudioProperties> audio(new CAudioProperties());
        audio->SetFormat(Code("sowt"));
        audio->SetSampleRate(48000);
        audio->SetChannels(2);
        audio->SetBitsPerSample(16);
        audio->SetFramesPerPacket(1);
        audio->SetBytesPerFrame(4);
        audio->SetBytesPerPacket(4);
        EXPECT_EQ(writer->AddAudioMedia(audio.ObjectPointer()), 0);
    }
    if (r.aac) {
        RObject<CAudioProperties> audio(new CAudioProperties());
        audio->SetFormat(Code("mp4a"));
        audio->SetSampleRate(48000);
        audio->SetChannels(1);
        audio->SetFramesPerPacket(1024);
        RObject<CByteArray> config(
            new CByteArray(media.aacConfig.data(), static_cast<int>(media.aacConfig.size())));
        RObject<CDecoderBufferProperties> extension(new CDecoderBufferProperties(config.ObjectPointer()));
        audio->AddExtension(extension.ObjectPointer());
        EXPECT_EQ(writer->AddAudioMedia(audio.ObjectPointer()), 0);
    }
    if (r.writer) r.writer(writer.ObjectPointer());
    EXPECT_EQ(writer->BeginIndex(), 0);
    std::vector<std::thread> producers;
    int track = 0;
    if (r.pcm) {
        producers.emplace_back([&, index = track++] {
            const Bytes pcm = Pcm(kPcmFrames, 2);
            const size_t block = 4800 * 4;
            for (size_t at = 0; at < pcm.size(); at += block) {
                RObject<CAudioSample> sample(new CAudioSample(4800, 1));
                Attach(sample.ObjectPointer(), Bytes(pcm.begin() + static_cast<long>(at),
                                                     pcm.begin() + static_cast<long>(at + block)));
                EXPECT_EQ(writer->WriteAudioSample(index, sample.ObjectPointer()), 0);
            }
            EXPECT_EQ(writer->WriteAudioSample(index, nullptr), 0);
        });
    }
    if (r.aac) {
        producers.emplace_back([&, index = track++] {
            for (const Bytes& frame : media.aac) {
                RObject<CAudioSample> sample(new CAudioSample(1, 1024));
                Attach(sample.ObjectPointer(), frame);
                EXPECT_EQ(writer->WriteAudioSample(index, sample.ObjectPointer()), 0);
            }
            EXPECT_EQ(writer->WriteAudioSample(index, nullptr), 0);
        });
    }
    for (int i = 0; i < r.frames; i++) {
        RObject<CVideoSample> sample(new CVideoSample(0, static_cast<int>(r.frameDuration), 0));
        Attach(sample.ObjectPointer(), media.jpeg[static_cast<size_t>(i) % media.jpeg.size()]);
        if (r.frame) r.frame(i, sample.ObjectPointer());
        EXPECT_EQ(writer->WriteVideoSample(0, sample.ObjectPointer()), 0);
    }
    EXPECT_EQ(writer->WriteVideoSample(0, nullptr), 0);
    for (std::thread& producer : producers)
        producer.join();
    const int result = writer->EndIndex();
    if (endResult != nullptr)
        *endResult = result;
    else
        EXPECT_EQ(result, 0);
    return path;
}

// The movie of a finished file through the box model.
RObject<CMpeg4Movie> LoadMovie(const Bytes& file) {
    RObject<CStream> stream(StreamOf(file));
    CMpeg4Reader reader;
    CMpeg4FileType* fileType = nullptr;
    CMpeg4Movie* movie = nullptr;
    EXPECT_GE(reader.ReadFileType(stream.ObjectPointer(), &fileType), 0);
    ReleaseReference(fileType);
    EXPECT_GE(reader.ReadMovie(stream.ObjectPointer(), &movie), 0);
    return RObject<CMpeg4Movie>(movie);
}

RObject<CMpeg4Media> MediaOf(CMpeg4Movie* movie, uint32_t handler) {
    for (int i = 0; movie != nullptr && i < movie->GetTrackCount(); i++) {
        RObject<CMpeg4Track> track(movie->GetTrack(i));
        RObject<CMpeg4Media> media(track->GetMedia());
        if (media->GetMediaType() == handler) return media;
    }
    return RObject<CMpeg4Media>();
}

struct TableSample {
    Bytes bytes;
    uint32_t duration;
};

std::vector<TableSample> SamplesOf(const Bytes& file, CMpeg4Media* media) {
    std::vector<TableSample> samples;
    for (int64_t n = 0; media != nullptr && n < media->GetSampleCount(); n++) {
        const int64_t offset = media->GetSampleOffset(n);
        const uint32_t size = media->GetSampleSize(n);
        samples.push_back(
            {Bytes(file.begin() + offset, file.begin() + offset + size), media->GetSampleDuration(n)});
    }
    return samples;
}

uint32_t Be32(const Bytes& bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) << 24 | static_cast<uint32_t>(bytes[at + 1]) << 16 |
           static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

class MovContainerWriterFiles : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(MovContainerWriterFiles, PeersReadEveryTrackAsWritten) {
    const Media& media = MovMedia::media;
    ASSERT_EQ(media.jpeg.size(), 75u);
    ASSERT_GT(media.aac.size(), 100u);
    Recording r;
    r.pcm = true;
    r.aac = true;
    r.writer = [](CMovContainerWriter* writer) {
        EXPECT_EQ(SetInt32(writer, ContainerProperty::MovTimeCodeMode, 7), 0);
        EXPECT_EQ(SetCode(writer, ContainerProperty::MovCaptionType, "c608"), 0);
        EXPECT_EQ(SetInt32(writer, ContainerWriterProperty::Mpeg4MoovRate, 1), 0);
        EXPECT_EQ(writer->SetProperty(ContainerProperty::TimeCode, 11,
                                      reinterpret_cast<const unsigned char*>("10:00:00:00")),
                  0);
        EXPECT_EQ(writer->SetProperty(ContainerProperty::MovTitle, 10,
                                      reinterpret_cast<const unsigned char*>("Harbour at")),
                  0);
    };
    r.frame = [](int i, CVideoSample* sample) {
        if (i != 10) return;
        RObject<CC608Metadata> pair(new CC608Metadata(Code("c618")));
        pair->SetData(0x94, 0x2C);
        RObject<CMetadata> metadata(new CMetadata());
        metadata->AddElement(pair.ObjectPointer());
        sample->SetMetadata(metadata.ObjectPointer());
    };
    const std::string path = Record(folder.Path("all.mov"), r);
    const Bytes file = ReadFile(path);

    // QuickTime file type of 20 bytes, the movie right behind it (fast start).
    std::vector<FoundBox> top;
    for (const FoundBox& box : WalkBoxes(file))
        if (box.path.empty()) top.push_back(box);
    ASSERT_GE(top.size(), 3u);
    EXPECT_EQ(top[0].type, Code("ftyp"));
    EXPECT_EQ(top[0].size, 20);
    EXPECT_EQ(Be32(file, 8), Code("qt  "));
    EXPECT_EQ(Be32(file, 12), 0x20040600u);
    EXPECT_EQ(Be32(file, 16), Code("qt  "));
    EXPECT_EQ(top[1].type, Code("moov"));
    EXPECT_EQ(top[1].position, 20);

    // Track order: time code, video, the audio tracks, captions.
    std::vector<std::string> streams = SplitLines(
        Quiet("ffprobe -v error -show_entries stream=index,codec_type,codec_tag_string -of csv=p=0 " + path));
    EXPECT_EQ(streams, (std::vector<std::string>{"0,data,tmcd", "1,video,jpeg", "2,audio,sowt",
                                                 "3,audio,mp4a", "4,subtitle,c608"}));
    std::string tags =
        Quiet("ffprobe -v error -show_entries stream_tags=timecode:format_tags=title -of csv=p=0 " + path);
    EXPECT_NE(tags.find("10:00:00:00"), std::string::npos) << tags;
    EXPECT_NE(tags.find("Harbour at"), std::string::npos) << tags;

    // Every video and AAC packet as it went in; the PCM decodes to the bytes written.
    std::vector<std::string> frames = StreamHashes(MovMedia::folder->Path("f%03d.jpg"), "0:v", false);
    EXPECT_EQ(frames.size(), 75u);
    EXPECT_EQ(StreamHashes(path, "0:v"), frames);
    {
        std::vector<std::string> ours = StreamHashes(path, "0:a:1");
        std::vector<std::string> theirs = StreamHashes(MovMedia::folder->Path("a.m4a"), "0:a");
        EXPECT_EQ(ours.size(), theirs.size());
        for (size_t i = 0; i < ours.size() && i < theirs.size(); i++)
            EXPECT_EQ(ours[i], theirs[i]) << i;
    }
    const std::string decoded = Quiet("ffmpeg -nostdin -v error -i " + path + " -map 0:a:0 -f s16le -");
    const Bytes pcm = Pcm(kPcmFrames, 2);
    ASSERT_EQ(decoded.size(), pcm.size());
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), reinterpret_cast<const unsigned char*>(decoded.data())));
    std::vector<std::string> video = SplitLines(
        Quiet("ffprobe -v error -select_streams v -show_entries packet=pts,duration -of csv=p=0 " + path));
    ASSERT_EQ(video.size(), 75u);
    for (size_t i = 0; i < video.size(); i++)
        EXPECT_EQ(video[i], std::to_string(i) + ",1");

    // One caption sample per frame: a 'cdat' atom, the pair of frame 10 in its place.
    RObject<CMpeg4Movie> movie(LoadMovie(file));
    RObject<CMpeg4Media> captions(MediaOf(movie.ObjectPointer(), Code("clcp")));
    std::vector<TableSample> caption = SamplesOf(file, captions.ObjectPointer());
    ASSERT_EQ(caption.size(), 75u);
    for (size_t i = 0; i < caption.size(); i++) {
        const Bytes expected = i == 10 ? Bytes{0, 0, 0, 10, 'c', 'd', 'a', 't', 0x94, 0x2C}
                                       : Bytes{0, 0, 0, 10, 'c', 'd', 'a', 't', 0x80, 0x80};
        EXPECT_EQ(caption[i].bytes, expected) << i;
        EXPECT_EQ(caption[i].duration, 1u);
    }
    const std::string eia608 =
        Quiet("ffprobe -v error -select_streams s -show_entries stream=codec_name -of csv=p=0 " + path);
    EXPECT_EQ(eia608, "eia_608\n");

    // The time code: one sample holding the frame count of 10:00:00:00 for all 75 frames.
    RObject<CMpeg4Media> timeCode(MediaOf(movie.ObjectPointer(), Code("tmcd")));
    std::vector<TableSample> codes = SamplesOf(file, timeCode.ObjectPointer());
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(Be32(codes[0].bytes, 0), 900000u);
    EXPECT_EQ(codes[0].duration, 75u);

    // Descriptive metadata in 'meta' and 'udta'.
    RObject<CMpeg4Metadata> metadata(movie->GetMetadata());
    ASSERT_NE(metadata.ObjectPointer(), nullptr);
    int32_t type = 0;
    CByteArray* title = nullptr;
    metadata->GetItem(ContainerProperty::MovTitle, &type, &title);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(title->GetData()), static_cast<size_t>(title->length)),
        "Harbour at");
    EXPECT_EQ(type, 1);
    title->Release();
    RObject<CMpeg4UserData> userData(movie->GetUserData());
    ASSERT_NE(userData.ObjectPointer(), nullptr);
    RObject<CMpeg4UserDataTextItem> name(userData->GetTextItem(FourCharCode("\xA9"
                                                                            "nam")));
    ASSERT_NE(name.ObjectPointer(), nullptr);
    uint16_t language = 0;
    CByteArray* text = nullptr;
    EXPECT_EQ(name->GetLanguage(0, &language, &text), 0);
    EXPECT_EQ(language, 0x15C7);
    ReleaseReference(text);

    std::string info = RunCommand("mediainfo --Inform='General;%Format%|%Format_Profile%|%Title%' " + path);
    EXPECT_NE(info.find("MPEG-4|QuickTime|Harbour at"), std::string::npos) << info;
    std::string other = RunCommand("mediainfo --Inform='Other;%Type%|%TimeCode_FirstFrame%' " + path);
    EXPECT_NE(other.find("Time code|10:00:00:00"), std::string::npos) << other;
    std::string discovered = RunCommand("gst-discoverer-1.0 " + path);
    EXPECT_NE(discovered.find("JPEG"), std::string::npos) << discovered;
    EXPECT_NE(discovered.find("MPEG-4 AAC"), std::string::npos) << discovered;
    EXPECT_NE(discovered.find("Duration: 0:00:03"), std::string::npos) << discovered;
    std::string decodedFrames =
        RunCommand("gst-launch-1.0 filesrc location=" + path +
                   " ! qtdemux name=d d.video_0 ! jpegdec ! fakesink silent=false -v 2>&1 "
                   "| grep -c 'last-message = chain' || true");
    EXPECT_EQ(std::stoi(decodedFrames), 75) << decodedFrames;
}

TEST_F(MovContainerWriterFiles, TimeCodeSamplesFollowTheCarriedCodes) {
    struct Case {
        const char* name;
        int64_t timeScale;
        int64_t frameDuration;
        int frames;
        const char* property;
        // Carried code of frame i; hours < 0 for none.
        std::function<void(int, CVideoSample*)> carry;
        std::vector<std::pair<uint32_t, uint32_t>> samples; // frame count, duration
        uint8_t modulus;
        bool dropFrame;
    };
    const Case cases[] = {
        {"continuous at 30",
         30,
         1,
         300,
         nullptr,
         [](int i, CVideoSample* s) { AddTimeCode(s, Code("ltc "), 10, 0, i / 30, i % 30, false); },
         {{1080000, 300}},
         30,
         false},
        {"jump at 25",
         25,
         1,
         50,
         nullptr,
         [](int i, CVideoSample* s) {
             if (i < 25)
                 AddTimeCode(s, Code("vtc1"), 1, 0, 0, i, false);
             else
                 AddTimeCode(s, Code("vtc1"), 2, 0, 0, i - 25, false);
         },
         {{90000, 25}, {180000, 25}},
         25,
         false},
        // 00:00:59;28, ;29, then 00:01:00;02 and ;03: the labels dropped at the minute.
        {"drop frame at 29.97",
         30000,
         1001,
         4,
         nullptr,
         [](int i, CVideoSample* s) {
             const int labels[4][2] = {{59, 28}, {59, 29}, {60, 2}, {60, 3}};
             const int second = labels[i][0];
             AddTimeCode(s, Code("ltc "), 0, second / 60, second % 60, labels[i][1], true);
         },
         {{1798, 4004}},
         30,
         true},
        {"from the property", 25, 1, 10, "01:02:03:04", nullptr, {{93079, 10}}, 25, false},
        // A QuickTime time-code element holds an 'ltc ' element; it wins over the other codes.
        {"QuickTime element first",
         25,
         1,
         5,
         nullptr,
         [](int i, CVideoSample* s) {
             AddTimeCode(s, Code("vtc1"), 1, 0, 0, i, false);
             RObject<CTimeCodeMetadata> ltc(new CTimeCodeMetadata(Code("ltc ")));
             ltc->SetTimeCode(0x05, 0, 0, static_cast<uint8_t>(i));
             CByteArray* body = nullptr;
             ASSERT_GE(ltc->Write(body), 0);
             RObject<CByteArray> held(body);
             // Its record form: the held element's record.
             Bytes record{'l', 't', 'c', ' ', 0, 0, 0, static_cast<unsigned char>(body->GetLength())};
             record.insert(record.end(), body->GetData(), body->GetData() + body->GetLength());
             RObject<CByteArray> form(new CByteArray(record.data(), static_cast<int>(record.size())));
             RObject<CMetadataElement> movt(new CMovTimeCodeMetadata(0, CTimeCode(25, 1, 25)));
             ASSERT_GE(movt->Read(form.ObjectPointer()), 0);
             RObject<CMetadata> metadata(s->GetMetadata());
             metadata->AddElement(movt.ObjectPointer());
         },
         {{450000, 5}},
         25,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording r;
        r.frames = c.frames;
        r.timeScale = c.timeScale;
        r.frameDuration = c.frameDuration;
        r.frame = c.carry;
        const char* property = c.property;
        r.writer = [property](CMovContainerWriter* writer) {
            SetInt32(writer, ContainerProperty::MovTimeCodeMode, 3);
            if (property != nullptr)
                writer->SetProperty(ContainerProperty::TimeCode, static_cast<int>(strlen(property)),
                                    reinterpret_cast<const unsigned char*>(property));
        };
        const Bytes file = ReadFile(Record(folder.Path("tc.mov"), r));
        RObject<CMpeg4Movie> movie(LoadMovie(file));
        RObject<CMpeg4Media> media(MediaOf(movie.ObjectPointer(), Code("tmcd")));
        ASSERT_NE(media.ObjectPointer(), nullptr);
        std::vector<std::pair<uint32_t, uint32_t>> got;
        for (const TableSample& s : SamplesOf(file, media.ObjectPointer()))
            got.emplace_back(Be32(s.bytes, 0), s.duration);
        EXPECT_EQ(got, c.samples);
        RObject<CMpeg4SampleDescription> entry(media->GetSampleDescription(0));
        auto* description = static_cast<CMpeg4TimeCodeDescription*>(entry.ObjectPointer());
        EXPECT_EQ(description->GetModulus(), c.modulus);
        EXPECT_EQ(description->IsDropFrame(), c.dropFrame);
        EXPECT_EQ(description->GetTimeScale(), c.timeScale);
        EXPECT_EQ(description->GetFrameDuration(), c.frameDuration);
        // ffmpeg reads the first code back from the track.
        const std::string tag =
            Quiet("ffprobe -v error -select_streams d -show_entries stream_tags=timecode -of csv=p=0 " +
                  folder.Path("tc.mov"));
        EXPECT_FALSE(tag.empty());
        std::filesystem::remove(folder.Path("tc.mov"));
    }
}

TEST_F(MovContainerWriterFiles, TrackModesAndSampleDescriptions) {
    struct Case {
        const char* name;
        int32_t timeCodeMode;
        int32_t clapMode;
        int32_t taptMode;
        uint32_t format;
        int fieldOrder;
        const char* colorSpace;
        Rectangle<int> insets;
        // Expected.
        int cleanWidth;
        bool timeCodeEnabled;
        uint32_t timeCodeFlags;
        bool clap;
        int height;
        int cleanHeight;
        int fields;
        int detail;
        int primaries;
    };
    const Case cases[] = {
        {"present", 1, 1, 0, Code("jpeg"), 1, "r709", {}, 160, false, 0, true, 120, 120, 1, 0, 1},
        {"enabled and visible", 7, 1, 0, Code("jpeg"), 2, "r601", {}, 160, true, 1, true, 120, 120, 2, 9, 2},
        {"IMX with VBI lines",
         3,
         0,
         1,
         Code("mx5p"),
         3,
         "n601",
         {32, 0, 0, 0},
         720,
         true,
         0,
         false,
         576,
         576,
         2,
         14,
         6},
        {"unknown colour space",
         5,
         1,
         1,
         Code("jpeg"),
         0,
         "zzzz",
         {4, 2, 6, 2},
         152,
         false,
         1,
         true,
         120,
         114,
         0,
         0,
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording r;
        r.frames = 5;
        r.videoFormat = c.format;
        r.video = [&c](CVideoProperties* video) {
            video->SetFieldOrder(c.fieldOrder);
            video->SetColorSpace(FourCharCode(*reinterpret_cast<const char(*)[5]>(c.colorSpace)));
            video->SetCleanAperture(c.insets);
        };
        r.writer = [&c](CMovContainerWriter* writer) {
            EXPECT_EQ(SetInt32(writer, ContainerProperty::MovTimeCodeMode, c.timeCodeMode), 0);
            EXPECT_EQ(SetInt32(writer, ContainerWriterProperty::MovClapMode, c.clapMode), 0);
            EXPECT_EQ(SetInt32(writer, ContainerWriterProperty::MovTaptMode, c.taptMode), 0);
        };
        const Bytes file = ReadFile(Record(folder.Path("modes.mov"), r));
        RObject<CMpeg4Movie> movie(LoadMovie(file));
        ASSERT_EQ(movie->GetTrackCount(), 2);
        RObject<CMpeg4Track> tc(movie->GetTrack(0));
        EXPECT_EQ(tc->GetEnabled(), c.timeCodeEnabled);
        RObject<CMpeg4Media> tcMedia(tc->GetMedia());
        ASSERT_NE(tcMedia->GetTimeCode(), nullptr);
        RObject<CMpeg4TimeCodeMediaInfo> info(tcMedia->GetTimeCode()->GetTimeCodeMediaInfo());
        EXPECT_EQ(info->GetFlags(), c.timeCodeFlags);

        RObject<CMpeg4Media> video(MediaOf(movie.ObjectPointer(), Code("vide")));
        RObject<CMpeg4SampleDescription> entry(video->GetSampleDescription(0));
        auto* image = static_cast<CMpeg4ImageDescription*>(entry.ObjectPointer());
        EXPECT_EQ(image->GetHeight(), c.height);
        RObject<CMpeg4Box> clap(entry->GetExtensionOfType(Code("clap")));
        EXPECT_EQ(clap.ObjectPointer() != nullptr, c.clap);
        if (clap.ObjectPointer() != nullptr) {
            auto* aperture = static_cast<CMpeg4AppleCleanAperture*>(clap.ObjectPointer());
            EXPECT_EQ(aperture->GetHeight().numerator, c.cleanHeight);
            EXPECT_EQ(aperture->GetHeight().denominator, 1);
            const int horizontal = c.insets.left - c.insets.right;
            EXPECT_EQ(aperture->GetHorizontalOffset().numerator * 2 /
                          aperture->GetHorizontalOffset().denominator,
                      horizontal);
        }
        RObject<CMpeg4Box> fiel(entry->GetExtensionOfType(Code("fiel")));
        EXPECT_EQ(fiel.ObjectPointer() != nullptr, c.fields > 0);
        if (fiel.ObjectPointer() != nullptr) {
            auto* fields = static_cast<CMpeg4AppleFieldInformation*>(fiel.ObjectPointer());
            EXPECT_EQ(fields->GetFields(), c.fields);
            EXPECT_EQ(fields->GetDetail(), c.detail);
        }
        RObject<CMpeg4Box> colr(entry->GetExtensionOfType(Code("colr")));
        EXPECT_EQ(colr.ObjectPointer() != nullptr, c.primaries >= 0);
        if (colr.ObjectPointer() != nullptr) {
            EXPECT_EQ(static_cast<CMpeg4AppleColorInformation*>(colr.ObjectPointer())->GetPrimaries(),
                      c.primaries);
        }
        RObject<CMpeg4Box> pasp(entry->GetExtensionOfType(Code("pasp")));
        EXPECT_NE(pasp.ObjectPointer(), nullptr);

        // 'tapt' and 'load' on the video track; the time-code track's size follows the clean aperture.
        bool tapt = false, load = false;
        for (const FoundBox& box : WalkBoxes(file)) {
            if (box.path.size() != 2 || box.path[1] != Code("trak")) continue;
            if (box.type == Code("tapt")) {
                tapt = true;
                // 'clef' first: clean width and height in 16.16.
                EXPECT_EQ(Be32(file, static_cast<size_t>(box.position + 20)) >> 16,
                          static_cast<uint32_t>(c.cleanWidth));
                EXPECT_EQ(Be32(file, static_cast<size_t>(box.position + 24)) >> 16,
                          static_cast<uint32_t>(c.cleanHeight));
            }
            load = load || box.type == Code("load");
        }
        EXPECT_EQ(tapt, c.taptMode > 0);
        EXPECT_TRUE(load);
        std::filesystem::remove(folder.Path("modes.mov"));
    }

    // ffmpeg reads the field order and colour the atoms state.
    Recording r;
    r.frames = 5;
    r.video = [](CVideoProperties* video) {
        video->SetFieldOrder(2);
        video->SetColorSpace(Code("r709"));
    };
    const std::string path = Record(folder.Path("colour.mov"), r);
    const std::string probed = Quiet(
        "ffprobe -v error -show_entries stream=field_order,color_primaries,color_transfer -of default=nw=1 " +
        path);
    // Field detail 9: two fields, the top one first in time, the bottom one first in the frame.
    EXPECT_NE(probed.find("field_order=tb"), std::string::npos) << probed;
    EXPECT_NE(probed.find("color_transfer=bt709"), std::string::npos) << probed;
    EXPECT_NE(probed.find("color_primaries=bt709"), std::string::npos) << probed;
}

TEST_F(MovContainerWriterFiles, SoundDescriptionAndLanguages) {
    Recording r;
    r.frames = 25;
    r.pcm = true;
    r.aac = true;
    r.video = [](CVideoProperties* video) { video->SetLanguage(Pack("fre")); };
    const std::string path = Record(folder.Path("sound.mov"), r);
    const Bytes file = ReadFile(path);
    RObject<CMpeg4Movie> movie(LoadMovie(file));
    ASSERT_EQ(movie->GetTrackCount(), 3);
    RObject<CMpeg4Track> pcmTrack(movie->GetTrack(1));
    RObject<CMpeg4Media> pcm(pcmTrack->GetMedia());
    RObject<CMpeg4SampleDescription> entry(pcm->GetSampleDescription(0));
    auto* sound = static_cast<CMpeg4SoundDescription*>(entry.ObjectPointer());
    EXPECT_EQ(sound->GetDataFormat(), Code("sowt"));
    EXPECT_EQ(sound->GetVersion(), 1);
    EXPECT_EQ(sound->GetCompressionType(), -2);
    RObject<CMpeg4Box> wave(entry->GetExtensionOfType(Code("wave")));
    ASSERT_NE(wave.ObjectPointer(), nullptr);
    auto* params = static_cast<CMpeg4AppleAudioDecompressionParams*>(wave.ObjectPointer());
    EXPECT_EQ(params->GetFormat(), Code("sowt"));
    EXPECT_EQ(params->GetByteOrder(), 1);
    RObject<CMpeg4Box> chan(entry->GetExtensionOfType(Code("chan")));
    ASSERT_NE(chan.ObjectPointer(), nullptr);
    EXPECT_EQ(static_cast<CMpeg4AppleAudioChannelLayout*>(chan.ObjectPointer())
                  ->GetAudioChannelLayout()
                  ->mChannelLayoutTag,
              101u << 16 | 2);
    RObject<CMpeg4Track> aacTrack(movie->GetTrack(2));
    RObject<CMpeg4Media> aac(aacTrack->GetMedia());
    RObject<CMpeg4SampleDescription> aacEntry(aac->GetSampleDescription(0));
    RObject<CMpeg4Box> aacWave(aacEntry->GetExtensionOfType(Code("wave")));
    ASSERT_NE(aacWave.ObjectPointer(), nullptr);
    RObject<CMpeg4ElementaryStreamDescriptor> esds(
        static_cast<CMpeg4AppleAudioDecompressionParams*>(aacWave.ObjectPointer())
            ->GetElementaryStreamDescriptor());
    EXPECT_NE(esds.ObjectPointer(), nullptr);
    // Macintosh code 1 is French: ffmpeg gives it back as its ISO terminology code.
    const std::string languages =
        Quiet("ffprobe -v error -show_entries stream=codec_name:stream_tags=language -of csv=p=0 " + path);
    EXPECT_NE(languages.find("mjpeg,fra"), std::string::npos) << languages;
    EXPECT_NE(languages.find("pcm_s16le"), std::string::npos) << languages;
    EXPECT_NE(languages.find("aac"), std::string::npos) << languages;

    struct Language {
        const char* code;
        uint16_t expected;
    } languages2[] = {{"eng", 0}, {"fre", 1}, {"fra", 1}, {"ger", 2}, {"alb", 36}, {"und", 0x7FFF}};
    for (const Language& l : languages2)
        EXPECT_EQ(CMovContainerWriter::MacintoshLanguage(Pack(l.code)), l.expected) << l.code;
    for (auto [bibliographic, terminology] : {std::pair{"arm", "hye"}, {"wel", "cym"}, {"cze", "ces"}})
        EXPECT_EQ(CMovContainerWriter::MacintoshLanguage(Pack(bibliographic)), Pack(terminology))
            << bibliographic;
    EXPECT_EQ(CMovContainerWriter::MacintoshLanguage(Pack("xho")), Pack("xho"));
}

TEST_F(MovContainerWriterFiles, Cea708PacketsCountEveryFrame) {
    Recording r;
    r.frames = 6;
    r.timeScale = 30000;
    r.frameDuration = 1001;
    r.writer = [](CMovContainerWriter* writer) {
        SetCode(writer, ContainerProperty::MovCaptionType, "c708");
    };
    // Frame 2 carries caption triplets; frame 3 a whole packet made elsewhere
    // (one triplet, counter 0x1234), which goes out as it is and takes no
    // sequence number.
    static const Bytes made{0x96, 0x69, 0x10, 0x4F, 0x43, 0x12, 0x34, 0x72,
                            0xE1, 0xFC, 0x94, 0x20, 0x74, 0x12, 0x34, 0x5C};
    r.frame = [](int i, CVideoSample* sample) {
        if (i != 2 && i != 3) return;
        RObject<CMetadataElement> captions;
        if (i == 2) {
            captions = CMetadataElement::New(Code("c708"));
            // A cc_data block: its header (two triplets), em_data, the triplets.
            const Bytes block{0xC2, 0xFF, 0xFC, 0x94, 0x2C, 0xFF, 0x02, 0x21};
            RObject<CByteArray> bytes(new CByteArray(block.data(), static_cast<int>(block.size())));
            ASSERT_GE(captions->Read(bytes.ObjectPointer()), 0);
        } else {
            RObject<CCdpMetadata> packet(new CCdpMetadata());
            RObject<CByteArray> words(new CByteArray(made.data(), static_cast<int>(made.size())));
            ASSERT_GE(packet->SetUserDataWords(words), 0);
            captions = new CMovCdpMetadata(packet);
        }
        RObject<CMetadata> metadata(new CMetadata());
        metadata->AddElement(captions.ObjectPointer());
        sample->SetMetadata(metadata.ObjectPointer());
    };
    const Bytes file = ReadFile(Record(folder.Path("c708.mov"), r));
    RObject<CMpeg4Movie> movie(LoadMovie(file));
    RObject<CMpeg4Media> media(MediaOf(movie.ObjectPointer(), Code("clcp")));
    ASSERT_NE(media.ObjectPointer(), nullptr);
    RObject<CMpeg4SampleDescription> entry(media->GetSampleDescription(0));
    EXPECT_EQ(entry->GetDataFormat(), Code("c708"));
    std::vector<TableSample> samples = SamplesOf(file, media.ObjectPointer());
    ASSERT_EQ(samples.size(), 6u);
    int sequence = 0;
    for (size_t i = 0; i < samples.size(); i++) {
        SCOPED_TRACE(i);
        const Bytes& s = samples[i].bytes;
        EXPECT_EQ(samples[i].duration, 1001u);
        if (i == 3) {
            EXPECT_EQ(Be32(s, 4), Code("ccdp"));
            EXPECT_EQ(Bytes(s.begin() + 8, s.end()), made);
            continue;
        }
        // 'ccdp' atom around a packet of 20 triplets at frame-rate code 4.
        ASSERT_EQ(s.size(), 8u + 9 + 60 + 4);
        EXPECT_EQ(Be32(s, 0), s.size());
        EXPECT_EQ(Be32(s, 4), Code("ccdp"));
        EXPECT_EQ(s[8], 0x96);
        EXPECT_EQ(s[9], 0x69);
        EXPECT_EQ(s[10], s.size() - 8);
        EXPECT_EQ(s[11] >> 4, 4);
        EXPECT_EQ(s[13] << 8 | s[14], sequence++);
        EXPECT_EQ(s[16], 0xE0 | 20);
        const Bytes first(s.begin() + 17, s.begin() + 23);
        const Bytes carried{0xFC, 0x94, 0x2C, 0xFF, 0x02, 0x21};
        const Bytes padding{0xFA, 0, 0, 0xFA, 0, 0};
        EXPECT_EQ(first, i == 2 ? carried : padding);
        unsigned sum = 0;
        for (size_t b = 8; b < s.size(); b++)
            sum += s[b];
        EXPECT_EQ(sum % 256, 0u);
    }
    // The counter wraps at 16 bits; rates without a code are refused.
    Bytes packet;
    ASSERT_EQ(CMovC708CaptionWriter::BuildPacket(60, 1, 65535, {}, packet), 0);
    EXPECT_EQ(packet[5] << 8 | packet[6], 65535);
    EXPECT_EQ(packet[8], 0xE0 | 10);
    EXPECT_EQ(CMovC708CaptionWriter::BuildPacket(15, 1, 0, {}, packet), RESULT_NOT_SUPPORTED);
}

TEST_F(MovContainerWriterFiles, CaptionsFollowPresentationOrder) {
    // Two GOPs I P B B in decode order; each frame carries the caption pair
    // of the picture shown at its decode position. The first GOP, closed by
    // the next I picture, is reordered; the last one is only sorted.
    for (bool timeCode : {false, true}) {
        SCOPED_TRACE(timeCode);
        Recording r;
        r.frames = 8;
        r.writer = [timeCode](CMovContainerWriter* writer) {
            SetCode(writer, ContainerProperty::MovCaptionType, "c608");
            if (timeCode) SetInt32(writer, ContainerProperty::MovTimeCodeMode, 1);
        };
        r.frame = [](int i, CVideoSample* sample) {
            const int types[4] = {0, 1, 2, 2};
            const int offsets[4] = {1, 3, 0, 0};
            sample->SetPictureType(types[i % 4]);
            sample->SetCompositionOffset(offsets[i % 4]);
            RObject<CC608Metadata> pair(new CC608Metadata(Code("c618")));
            pair->SetData(static_cast<uint8_t>(0x10 + i), 0x80);
            pair->SetDisplayOrder(true);
            RObject<CMetadata> metadata(new CMetadata());
            metadata->AddElement(pair.ObjectPointer());
            sample->SetMetadata(metadata.ObjectPointer());
        };
        const Bytes file = ReadFile(Record(folder.Path("order.mov"), r));
        RObject<CMpeg4Movie> movie(LoadMovie(file));
        RObject<CMpeg4Media> media(MediaOf(movie.ObjectPointer(), Code("clcp")));
        std::vector<int> pairs;
        for (const TableSample& s : SamplesOf(file, media.ObjectPointer()))
            pairs.push_back(s.bytes.size() == 10 ? s.bytes[8] : -1);
        EXPECT_EQ(pairs, (std::vector<int>{0x10, 0x11, 0x12, 0x13, 0x14, 0x16, 0x17, 0x15}));
        std::filesystem::remove(folder.Path("order.mov"));
    }
}

TEST_F(MovContainerWriterFiles, KilledRecordingIsReadableUpToTheLastRewrite) {
    const std::string path = folder.Path("killed.mov");
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CMovContainerWriter* writer = NewMovWriter(path);
        SetInt32(writer, ContainerWriterProperty::Mpeg4MoovRate, 1);
        SetInt32(writer, ContainerProperty::MovTimeCodeMode, 3);
        SetCode(writer, ContainerProperty::MovCaptionType, "c608");
        CVideoProperties* video = new CVideoProperties();
        video->SetFormat(Code("jpeg"));
        video->SetTimeScale(25);
        video->SetFrameDuration(1);
        video->SetWidth(160);
        video->SetHeight(120);
        writer->AddVideoMedia(video);
        if (writer->BeginIndex() != 0) _exit(3);
        // Two and a half seconds and no end: the third pass waits for more.
        for (int i = 0; i < 62; i++) {
            CVideoSample* sample = new CVideoSample(0, 1, 0);
            Attach(sample, MovMedia::media.jpeg[static_cast<size_t>(i)]);
            if (writer->WriteVideoSample(0, sample) != 0) _exit(4);
            sample->Release();
        }
        for (int attempt = 0; attempt < 6000; attempt++) {
            const std::string packets =
                Quiet("ffprobe -v error -select_streams v -count_packets -show_entries "
                      "stream=nb_read_packets -of csv=p=0 " +
                      path + " || true");
            if (!packets.empty() && std::atoi(packets.c_str()) >= 50) raise(SIGKILL);
            usleep(10000);
        }
        _exit(5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    std::vector<std::string> hashes = StreamHashes(path, "0:v");
    std::vector<std::string> frames = StreamHashes(MovMedia::folder->Path("f%03d.jpg"), "0:v", false);
    ASSERT_GE(hashes.size(), 50u);
    ASSERT_LE(hashes.size(), 62u);
    frames.resize(hashes.size());
    EXPECT_EQ(hashes, frames);
}

TEST_F(MovContainerWriterFiles, ShortQueuesDoNotStallTheMetadataTracks) {
    // One producer fills the video, time-code and caption queues in turn;
    // with queues shorter than a second of frames, the metadata tracks must
    // still take what the video pass is waiting behind.
    const std::string path = folder.Path("short.mov");
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RObject<CMovContainerWriter> writer(NewMovWriter(path));
        SetInt32(writer.ObjectPointer(), "queue_size", 8);
        SetInt32(writer.ObjectPointer(), ContainerProperty::MovTimeCodeMode, 3);
        SetCode(writer.ObjectPointer(), ContainerProperty::MovCaptionType, "c608");
        RObject<CVideoProperties> video(new CVideoProperties());
        video->SetFormat(Code("jpeg"));
        video->SetTimeScale(25);
        video->SetFrameDuration(1);
        video->SetWidth(160);
        video->SetHeight(120);
        writer->AddVideoMedia(video.ObjectPointer());
        if (writer->BeginIndex() != 0) _exit(3);
        for (int i = 0; i < 75; i++) {
            RObject<CVideoSample> sample(new CVideoSample(0, 1, 0));
            Attach(sample.ObjectPointer(), MovMedia::media.jpeg[static_cast<size_t>(i)]);
            if (writer->WriteVideoSample(0, sample.ObjectPointer()) != 0) _exit(4);
        }
        if (writer->WriteVideoSample(0, nullptr) != 0 || writer->EndIndex() != 0) _exit(5);
        _exit(0);
    }
    int status = 0;
    pid_t done = 0;
    for (int attempt = 0; attempt < 6000 && done == 0; attempt++) {
        done = waitpid(child, &status, WNOHANG);
        if (done == 0) usleep(10000);
    }
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the recording stalled";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(StreamHashes(path, "0:v").size(), 75u);
}

class MovContainerWriterRules : public ::testing::Test {};

TEST_F(MovContainerWriterRules, PropertiesAndRefusals) {
    RObject<CMovContainerWriter> writer(new CMovContainerWriter());
    EXPECT_STREQ(writer->GetDefaultExtension(), "mov");
    EXPECT_EQ(writer->GetClapMode(), 1);
    EXPECT_EQ(writer->GetTaptMode(), 0);
    struct Case {
        const char* key;
        int size;
        const char* bytes;
        int expected;
    } cases[] = {
        {ContainerWriterProperty::MovDataCompression, 4, "zlib", 0},
        {ContainerWriterProperty::MovDataCompression, 3, "zli", RESULT_ERROR},
        {ContainerProperty::MovCaptionType, 4, "c708", 0},
        {ContainerProperty::MovCaptionType, 8, "c708c708", RESULT_ERROR},
        {ContainerWriterProperty::MovClapMode, 4, "\0\0\0\0", 0},
        {ContainerWriterProperty::MovTaptMode, 4, "\1\0\0\0", 0},
        {ContainerProperty::MovTimeCodeMode, 4, "\5\0\0\0", 0},
        {ContainerProperty::MovTimeCodeMode, 1, "\5", RESULT_ERROR},
    };
    for (const Case& c : cases)
        EXPECT_EQ(writer->SetProperty(c.key, c.size, reinterpret_cast<const unsigned char*>(c.bytes)),
                  c.expected)
            << c.key << " " << c.size;
    EXPECT_EQ(writer->GetDataCompression(), Code("zlib"));
    EXPECT_EQ(writer->GetCaptionType(), Code("c708"));
    EXPECT_EQ(writer->GetClapMode(), 0);
    EXPECT_EQ(writer->GetTaptMode(), 1);
    EXPECT_EQ(writer->GetTimeCodeMode(), 5);
    unsigned char code[4] = {};
    EXPECT_EQ(writer->GetProperty(ContainerProperty::MovCaptionType, 4, code), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(code), 4), "c708");
    EXPECT_EQ(writer->GetProperty(ContainerProperty::MovCaptionType, 2, code), RESULT_ERROR);

    RObject<CVideoProperties> video(new CVideoProperties());
    video->SetFormat(Code("jpeg"));
    EXPECT_EQ(writer->WriteVideoSample(0, nullptr), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(writer->AddVideoMedia(video.ObjectPointer()), 0);
    EXPECT_EQ(writer->AddVideoMedia(video.ObjectPointer()), RESULT_ARRAY_FULL);
    EXPECT_EQ(writer->WriteVideoSample(1, nullptr), RESULT_ARGUMENT_OUT_OF_RANGE);
}

TEST_F(MovContainerWriterRules, PcmSoundDescriptionsByFormat) {
    struct Case {
        const char* format;
        int bits;
        const char* entry;
        const char* wave;
        int byteOrder; // 1 little, 2 big
        const char* codec;
    } cases[] = {
        {"02ni", 24, "in20", "in20", 1, nullptr},     {"23lf", 32, "fl32", "fl32", 1, "pcm_f32le"},
        {"42ni", 24, "in24", "in24", 1, "pcm_s24le"}, {"in20", 24, "in24", "in20", 2, nullptr},
        {"in24", 24, "in24", "in24", 2, "pcm_s24be"}, {"twos", 16, "twos", "twos", 2, "pcm_s16be"},
        {"sowt", 16, "sowt", "sowt", 1, "pcm_s16le"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string path = folder.Path(std::string("pcm") + c.entry + c.format + ".mov");
        RObject<CMovContainerWriter> writer(NewMovWriter(path));
        RObject<CAudioProperties> audio(new CAudioProperties());
        const uint32_t format = FourCharCode(*reinterpret_cast<const char(*)[5]>(c.format));
        const int bytes = c.bits / 8;
        audio->SetFormat(format);
        audio->SetSampleRate(48000);
        audio->SetChannels(1);
        audio->SetBitsPerSample(c.bits);
        audio->SetFramesPerPacket(1);
        audio->SetBytesPerFrame(bytes);
        audio->SetBytesPerPacket(bytes);
        ASSERT_EQ(writer->AddAudioMedia(audio.ObjectPointer()), 0);
        ASSERT_EQ(writer->BeginIndex(), 0);
        RObject<CAudioSample> sample(new CAudioSample(4800, 1));
        Attach(sample.ObjectPointer(), Bytes(static_cast<size_t>(4800 * bytes), 0));
        EXPECT_EQ(writer->WriteAudioSample(0, sample.ObjectPointer()), 0);
        EXPECT_EQ(writer->WriteAudioSample(0, nullptr), 0);
        ASSERT_EQ(writer->EndIndex(), 0);

        RObject<CMpeg4Movie> movie(LoadMovie(ReadFile(path)));
        RObject<CMpeg4Media> media(MediaOf(movie.ObjectPointer(), Code("soun")));
        ASSERT_NE(media.ObjectPointer(), nullptr);
        RObject<CMpeg4SampleDescription> entry(media->GetSampleDescription(0));
        auto* sound = static_cast<CMpeg4SoundDescription*>(entry.ObjectPointer());
        EXPECT_EQ(sound->GetDataFormat(), FourCharCode(*reinterpret_cast<const char(*)[5]>(c.entry)));
        EXPECT_EQ(sound->GetVersion(), 1);
        EXPECT_EQ(sound->GetCompressionType(), -2);
        RObject<CMpeg4Box> wave(entry->GetExtensionOfType(Code("wave")));
        ASSERT_NE(wave.ObjectPointer(), nullptr);
        auto* params = static_cast<CMpeg4AppleAudioDecompressionParams*>(wave.ObjectPointer());
        EXPECT_EQ(params->GetFormat(), FourCharCode(*reinterpret_cast<const char(*)[5]>(c.wave)));
        EXPECT_EQ(params->GetByteOrder(), c.byteOrder);
        RObject<CMpeg4Box> chan(entry->GetExtensionOfType(Code("chan")));
        EXPECT_NE(chan.ObjectPointer(), nullptr);
        if (c.codec != nullptr) {
            EXPECT_EQ(Quiet("ffprobe -v error -show_entries stream=codec_name,duration -of csv=p=0 " + path),
                      std::string(c.codec) + ",0.100000\n");
        }
    }
}

TEST_F(MovContainerWriterRules, AvidAtomsFollowTheCompressionId) {
    struct Case {
        int32_t compression;
        int fieldOrder;
        bool atoms;
        int32_t height;
        int32_t fields;
        int32_t value2;
    } cases[] = {{1241, 2, true, 540, 2, 4},
                 {1235, 1, true, 1080, 1, 5},
                 {9999, 1, true, 1080, 1, 0},
                 {0, 1, false, 0, 0, 0}};
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compression);
        Recording r;
        r.frames = 2;
        r.videoFormat = Code("AVdn");
        r.video = [&c](CVideoProperties* video) {
            video->SetWidth(1920);
            video->SetHeight(1080);
            video->SetFieldOrder(c.fieldOrder);
            video->SetProperty("ares.compression", c.compression);
        };
        const Bytes file = ReadFile(Record(folder.Path("avid.mov"), r));
        RObject<CMpeg4Movie> movie(LoadMovie(file));
        RObject<CMpeg4Media> media(MediaOf(movie.ObjectPointer(), Code("vide")));
        RObject<CMpeg4SampleDescription> entry(media->GetSampleDescription(0));
        EXPECT_EQ(entry->GetDataFormat(), Code("AVdn"));
        RObject<CMpeg4Box> ares(entry->GetExtensionOfType(Code("ARES")));
        // The box model keeps only 'ARES' of the three when reading.
        for (const char* atom : {"ACLR", "APRG"})
            EXPECT_EQ(std::search(file.begin(), file.end(), atom, atom + 4) != file.end(), c.atoms) << atom;
        ASSERT_EQ(ares.ObjectPointer() != nullptr, c.atoms);
        if (!c.atoms) continue;
        auto* resolution = static_cast<CMpeg4AvidResolution*>(ares.ObjectPointer());
        EXPECT_EQ(resolution->GetCompressionId(), c.compression);
        EXPECT_EQ(resolution->GetWidth(), 1920);
        EXPECT_EQ(resolution->GetHeight(), c.height);
        EXPECT_EQ(resolution->GetFieldCount(), c.fields);
        EXPECT_EQ(resolution->GetValue2(), c.value2);
    }
}

TEST_F(MovContainerWriterRules, CompressedMovieWithoutDescriptiveProperties) {
    TempFolder folder;
    Recording r;
    r.frames = 10;
    r.writer = [](CMovContainerWriter* writer) {
        EXPECT_EQ(SetCode(writer, ContainerWriterProperty::MovDataCompression, "zlib"), 0);
    };
    const std::string path = Record(folder.Path("cmov.mov"), r);
    const Bytes file = ReadFile(path);
    bool cmov = false;
    for (const FoundBox& box : WalkBoxes(file))
        cmov = cmov || (box.type == Code("cmov") && box.path == std::vector<uint32_t>{Code("moov")});
    EXPECT_TRUE(cmov);
    EXPECT_EQ(StreamHashes(path, "0:v").size(), 10u);
    // Inflated, the movie still holds an empty 'meta' and an empty 'udta'.
    RObject<CMpeg4Movie> movie(LoadMovie(file));
    CMpeg4Movie* inflated = nullptr;
    ASSERT_GE(movie->Decompress(&inflated), 0);
    RObject<CMpeg4Movie> held(inflated);
    RObject<CMpeg4Metadata> metadata(inflated->GetMetadata());
    ASSERT_NE(metadata.ObjectPointer(), nullptr);
    EXPECT_EQ(metadata->GetKeys()->GetCount(), 0);
    EXPECT_EQ(metadata->GetItems()->GetCount(), 0);
    RObject<CMpeg4UserData> userData(inflated->GetUserData());
    ASSERT_NE(userData.ObjectPointer(), nullptr);
    EXPECT_EQ(userData->GetCount(), 0);
}

} // namespace
