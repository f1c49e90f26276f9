// The raw video elementary-stream readers against files ffmpeg wrote: every
// access unit is one sample, where ffprobe's parser puts it, with the picture
// types in presentation order that ffprobe decodes; the bytes of a sample read
// back are the file's bytes; hand-cut streams show the cutting rules and the
// errors of damaged streams.
#include "Media/Mpeg1/CMpeg1VideoContainerReader.h"
#include "Media/Mpeg2/CMpeg2VideoContainerReader.h"
#include "Media/Mpeg4/CMpeg4AvcContainerReader.h"
#include "Media/Mpeg4/CMpegHevcContainerReader.h"
#include "Media/Mpeg2/CVideoContainerWriter.h"

#include "CMemoryStream.h"
#include "CString.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "MediaTestFiles.h"
#include "Media/CContainerDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace raw_video_readers_test {

using Bytes = std::vector<unsigned char>;

struct Taken {
    int64_t position = 0;
    int length = 0;
    int pictureType = 0;
    int duration = 0;
    int compositionOffset = 0;
};

// The kinds of reader, made fresh for each use.
struct Kind {
    // ffmpeg's demuxer of the kind.
    const char* name;
    const char* extension;
    std::function<CMpegVideoElementaryStreamContainerReader*()> make;
    uint32_t format;
};

const Kind kAvc{"h264", "h264", [] { return new CMpeg4AvcContainerReader(); }, FourCharCode("avc1")};
// What ffmpeg writes by default: no access unit delimiters.
const Kind kAvcPlain{"h264", "plain.h264", [] { return new CMpeg4AvcContainerReader(); },
                     FourCharCode("avc1")};
const Kind kHevc{"hevc", "hevc", [] { return new CMpegHevcContainerReader(); }, FourCharCode("hvc1")};
const Kind kMpeg2{"mpegvideo", "m2v", [] { return new CMpeg2VideoContainerReader(); }, FourCharCode("mp2v")};
const Kind kMpeg1{"mpegvideo", "m1v", [] { return new CMpeg1VideoContainerReader(); }, FourCharCode("mp1v")};

RObject<CMpegVideoElementaryStreamContainerReader> Open(const Kind& kind, const std::string& path) {
    RObject<CMpegVideoElementaryStreamContainerReader> reader(kind.make());
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    EXPECT_EQ(reader->SetContext(context), 0);
    return reader;
}

// Every sample up to the end of the medium.
std::vector<Taken> ReadAll(CMpegVideoElementaryStreamContainerReader* reader) {
    std::vector<Taken> taken;
    for (;;) {
        RObject<CVideoSample> sample;
        EXPECT_EQ(reader->ReadVideoSample(0, *&sample), 0);
        if (sample == nullptr) break;
        RObject<CMediaSampleDataReference> data(sample->GetDataReference());
        auto* where = dynamic_cast<CContainerDataReference*>(data.ObjectPointer());
        EXPECT_NE(where, nullptr);
        if (where == nullptr) break;
        taken.push_back({where->GetPosition(), where->GetLength(), sample->GetPictureType(),
                         sample->GetDuration(), sample->GetCompositionOffset()});
    }
    return taken;
}

struct Packet {
    int64_t position;
    int size;
    bool key;
};

std::string Field(const std::string& line, const std::string& key) {
    const size_t at = line.find(key + "=");
    if (at == std::string::npos) return std::string();
    const size_t from = at + key.size() + 1;
    return line.substr(from, line.find('|', from) - from);
}

// The units of a stream without their start codes (and the zero bytes before them).
std::vector<Bytes> Payloads(const Bytes& stream) {
    std::vector<Bytes> payloads;
    size_t from = std::string::npos;
    for (size_t i = 0; i + 2 < stream.size(); ++i) {
        if (stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1) continue;
        if (from != std::string::npos) {
            size_t end = i;
            while (end > from && stream[end - 1] == 0)
                --end;
            payloads.emplace_back(stream.begin() + from, stream.begin() + end);
        }
        from = i + 3;
        i += 2;
    }
    if (from != std::string::npos) payloads.emplace_back(stream.begin() + from, stream.end());
    return payloads;
}

// ffmpeg's parsers leave the zero byte of a four-byte start code with the unit
// before it; the stream syntax gives it to the unit it opens, as we do.
void GiveZeroBytesToTheirUnits(std::vector<Packet>& packets, const Bytes& file) {
    for (size_t i = 1; i < packets.size(); ++i) {
        const size_t at = static_cast<size_t>(packets[i].position);
        if (at == 0 || at + 2 >= file.size()) continue;
        if (file[at - 1] == 0 && file[at] == 0 && file[at + 1] == 0 && file[at + 2] == 1) {
            packets[i].position--;
            packets[i].size++;
            packets[i - 1].size--;
        }
    }
}

std::vector<Packet> ProbePackets(const Kind& kind, const std::string& path) {
    std::istringstream lines(MediaTest::RunCommand("ffprobe -v error -f " + std::string(kind.name) +
                                                   " -show_entries packet=size,pos,flags -of compact=p=0 '" +
                                                   path + "'"));
    std::vector<Packet> packets;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        packets.push_back({std::stoll(Field(line, "pos")), std::stoi(Field(line, "size")),
                           Field(line, "flags").find('K') != std::string::npos});
    }
    // In MPEG video a zero byte before 00 00 01 may be the end of a header: it stays where it is.
    if (kind.format == FourCharCode("avc1") || kind.format == FourCharCode("hvc1"))
        GiveZeroBytesToTheirUnits(packets, MediaTest::ReadFile(path));
    return packets;
}

// The picture types ffprobe decodes, in presentation order, as 0 I, 1 P, 2 B.
std::vector<int> ProbePictureTypes(const Kind& kind, const std::string& path) {
    std::istringstream lines(MediaTest::RunCommand("ffprobe -v error -f " + std::string(kind.name) +
                                                   " -show_entries frame=pict_type -of csv=p=0 '" + path +
                                                   "'"));
    std::vector<int> types;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        types.push_back(line[0] == 'I' ? 0 : line[0] == 'P' ? 1 : 2);
    }
    return types;
}

// The picture types of our samples ordered by presentation time; each frame
// time must be taken exactly once.
std::vector<int> PresentationOrder(const std::vector<Taken>& samples, int64_t frameDuration) {
    std::vector<std::pair<int64_t, int>> shown;
    int64_t decode = 0;
    for (const Taken& sample : samples) {
        shown.emplace_back(decode + sample.compositionOffset, sample.pictureType);
        decode += sample.duration;
    }
    std::sort(shown.begin(), shown.end());
    std::vector<int> types;
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].first, static_cast<int64_t>(i) * frameDuration) << "presentation slot " << i;
        types.push_back(shown[i].second);
    }
    return types;
}

// The files ffmpeg writes for the suite, each made once on first use (ctest
// runs every test in a process of its own).
class RawVideoFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() { folder = std::make_unique<MediaTest::TempFolder>("rawvideo"); }
    static void TearDownTestSuite() {
        folder.reset();
        made.clear();
    }
    static std::string Path(const Kind& kind) {
        const std::string path = folder->Path(std::string("clip.") + kind.extension);
        if (std::find(made.begin(), made.end(), &kind) != made.end()) return path;
        made.push_back(&kind);
        const std::string source = "ffmpeg -hide_banner -loglevel error -y -f lavfi "
                                   "-i testsrc2=size=640x360:rate=25:duration=2 ";
        std::string encoder;
        if (&kind == &kAvc) encoder = "-c:v libx264 -crf 8 -bf 2 -g 12 -x264-params aud=1:scenecut=0 -f h264";
        if (&kind == &kAvcPlain) encoder = "-c:v libx264 -crf 8 -bf 2 -g 12 -x264-params scenecut=0 -f h264";
        if (&kind == &kHevc)
            encoder = "-c:v libx265 -x265-params keyint=12:bframes=2:scenecut=0:log-level=error -f hevc";
        if (&kind == &kMpeg2) encoder = "-c:v mpeg2video -bf 2 -g 12 -b:v 4M -f mpeg2video";
        if (&kind == &kMpeg1)
            encoder = "-c:v mpeg1video -bf 2 -g 12 -b:v 4M -minrate 4M -maxrate 4M -bufsize 2M -f mpeg1video";
        MediaTest::MadeFile(source + encoder + " \"$OUT\"", path);
        return path;
    }
    static std::string Path(const std::string& name) { return folder->Path(name); }

    static std::unique_ptr<MediaTest::TempFolder> folder;
    static std::vector<const Kind*> made;
};

std::vector<const Kind*> RawVideoFiles::made;
std::unique_ptr<MediaTest::TempFolder> RawVideoFiles::folder;

TEST_F(RawVideoFiles, EveryAccessUnitIsTheSampleFfprobeFinds) {
    for (const Kind* kind : {&kAvc, &kAvcPlain, &kHevc, &kMpeg2, &kMpeg1}) {
        SCOPED_TRACE(kind->name);
        const std::string path = Path(*kind);
        RObject<CMpegVideoElementaryStreamContainerReader> reader(Open(*kind, path));
        ASSERT_EQ(reader->BeginIndex(), 0);
        RObject<CVideoProperties> properties(reader->GetVideoProperties(0));
        ASSERT_NE(properties, nullptr);
        EXPECT_EQ(properties->GetFormat(), kind->format);
        EXPECT_EQ(properties->GetWidth(), 640);
        EXPECT_EQ(properties->GetHeight(), 360);
        ASSERT_GT(properties->GetFrameDuration(), 0);
        EXPECT_EQ(properties->GetTimeScale() / properties->GetFrameDuration(), 25);

        const std::vector<Taken> samples = ReadAll(reader);
        const std::vector<Packet> packets = ProbePackets(*kind, path);
        ASSERT_EQ(samples.size(), packets.size());
        for (size_t i = 0; i < samples.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(samples[i].position, packets[i].position);
            EXPECT_EQ(samples[i].length, packets[i].size);
            EXPECT_EQ(samples[i].pictureType == 0, packets[i].key);
            EXPECT_EQ(samples[i].duration, properties->GetFrameDuration());
        }
        EXPECT_EQ(PresentationOrder(samples, properties->GetFrameDuration()), ProbePictureTypes(*kind, path));
        // Past the end: no sample, however often asked.
        RObject<CVideoSample> after;
        EXPECT_EQ(reader->ReadVideoSample(0, *&after), 0);
        EXPECT_EQ(after, nullptr);
        EXPECT_EQ(reader->EndIndex(), 0);
    }
}

TEST_F(RawVideoFiles, SampleDataIsTheFileBytesOfTheAccessUnit) {
    for (const Kind* kind : {&kAvc, &kAvcPlain, &kHevc, &kMpeg2, &kMpeg1}) {
        SCOPED_TRACE(kind->name);
        const Bytes file = MediaTest::ReadFile(Path(*kind));
        RObject<CMpegVideoElementaryStreamContainerReader> reader(Open(*kind, Path(*kind)));
        ASSERT_EQ(reader->BeginIndex(), 0);
        int checked = 0;
        for (;;) {
            RObject<CVideoSample> sample;
            ASSERT_EQ(reader->ReadVideoSample(0, *&sample), 0);
            if (sample == nullptr) break;
            RObject<CMediaSampleDataReference> data(sample->GetDataReference());
            auto* where = dynamic_cast<CContainerDataReference*>(data.ObjectPointer());
            ASSERT_NE(where, nullptr);
            RObject<CMemoryDataReference> read;
            ASSERT_EQ(reader->ReadVideoData(0, where, *&read), 0);
            RObject<CLockedDataReference> locked(new CLockedDataReference(read));
            // The codec's access unit writes its own start codes: the units behind them are the file's.
            const Bytes expected(file.begin() + where->GetPosition(),
                                 file.begin() + where->GetPosition() + where->GetLength());
            const Bytes got(locked->GetData(), locked->GetData() + locked->GetLength());
            ASSERT_EQ(Payloads(got), Payloads(expected)) << "sample " << checked;
            ++checked;
        }
        EXPECT_GT(checked, 40);
        EXPECT_EQ(reader->EndIndex(), 0);
    }
}

TEST_F(RawVideoFiles, FfmpegDecodesWhatTheWriterMadeOfOurSamplesToTheSourceFrames) {
    struct Case {
        const Kind* kind;
        std::function<CVideoContainerWriter*()> writer;
    } cases[] = {{&kAvc, [] { return new CMpeg4AvcContainerWriter(); }},
                 {&kHevc, [] { return new CMpegHevcContainerWriter(); }},
                 {&kMpeg2, [] { return new CMpeg2VideoContainerWriter(); }},
                 {&kMpeg1, [] { return new CMpeg1VideoContainerWriter(); }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind->extension);
        RObject<CMpegVideoElementaryStreamContainerReader> reader(Open(*c.kind, Path(*c.kind)));
        ASSERT_EQ(reader->BeginIndex(), 0);
        RObject<CVideoProperties> properties(reader->GetVideoProperties(0));
        RObject<CVideoContainerWriter> writer(c.writer());
        const std::string directory = Path("");
        RObject<CContainerDirectoryContext> context(
            new CContainerDirectoryContext(directory.substr(0, directory.size() - 1).c_str()));
        ASSERT_EQ(writer->SetContext(context), 0);
        const std::string name = std::string("copy_") + c.kind->extension;
        RObject<CString> base(new CString(name.c_str()));
        ASSERT_EQ(writer->SetName(base), 0);
        ASSERT_EQ(writer->AddVideoMedia(properties), 0);
        ASSERT_EQ(writer->BeginIndex(), 0);
        int written = 0;
        for (;;) {
            RObject<CVideoSample> sample;
            ASSERT_EQ(reader->ReadVideoSample(0, *&sample), 0);
            if (sample == nullptr) break;
            // The bytes as the codec's access unit, written back as a byte stream.
            ASSERT_EQ(reader->ReadVideoData(0, static_cast<CVideoSample*>(sample)), 0);
            ASSERT_EQ(writer->WriteVideoSample(0, sample), 0);
            ++written;
        }
        EXPECT_EQ(written, 50);
        ASSERT_EQ(writer->EndIndex(), 0);
        ASSERT_EQ(reader->EndIndex(), 0);
        const std::string demuxer = std::string(" -f ") + c.kind->name + " -i '";
        MediaTest::RunCommand("ffmpeg -hide_banner -v error -y" + demuxer + Path(*c.kind) + "'" + demuxer +
                              Path(name + ".raw") + "' -map 0 -f framemd5 '" + Path("theirs.md5") +
                              "' -map 1 -f framemd5 '" + Path("ours.md5") + "'");
        const Bytes theirs = MediaTest::ReadFile(Path("theirs.md5"));
        EXPECT_GT(theirs.size(), 1000u);
        EXPECT_EQ(MediaTest::ReadFile(Path("ours.md5")), theirs);
    }
}

TEST_F(RawVideoFiles, TrackIndexesOtherThanZeroAreRefused) {
    RObject<CMpegVideoElementaryStreamContainerReader> reader(Open(kAvc, Path(kAvc)));
    EXPECT_EQ(reader->GetVideoMediaCount(), 1);
    EXPECT_EQ(reader->GetVideoProperties(0), nullptr);
    ASSERT_EQ(reader->BeginIndex(), 0);
    RObject<CVideoSample> sample;
    EXPECT_EQ(reader->ReadVideoSample(1, *&sample), RESULT_INDEX_OUT_OF_RANGE);
    RObject<CContainerDataReference> where(new CContainerDataReference(0, 16));
    RObject<CMemoryDataReference> read;
    EXPECT_EQ(reader->ReadVideoData(1, where, *&read), RESULT_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(reader->GetVideoProperties(1), nullptr);
    EXPECT_EQ(reader->EndIndex(), 0);
}

TEST_F(RawVideoFiles, EndIndexReleasesAnIndexThreadWaitingForRoom) {
    // A queue of two and nobody reading: the thread blocks until EndIndex wakes it.
    RObject<CMpegVideoElementaryStreamContainerReader> reader(Open(kMpeg2, Path(kMpeg2)));
    reader->SetQueueSize(2);
    ASSERT_EQ(reader->BeginIndex(), 0);
    EXPECT_EQ(reader->EndIndex(), 0);
    // A reader dropped while its thread waits for room stops that thread first.
    {
        RObject<CMpegVideoElementaryStreamContainerReader> dropped(Open(kMpeg2, Path(kMpeg2)));
        dropped->SetQueueSize(2);
        ASSERT_EQ(dropped->BeginIndex(), 0);
    }
    // Indexing again reads from the start with a new queue.
    reader->SetQueueSize(256);
    ASSERT_EQ(reader->BeginIndex(), 0);
    const std::vector<Taken> samples = ReadAll(reader);
    ASSERT_EQ(samples.size(), 50u);
    EXPECT_EQ(samples[0].position, 0);
    EXPECT_EQ(reader->EndIndex(), 0);
}

TEST_F(RawVideoFiles, FirstPassFindingMoreUnitsThanTheQueueHoldsStillReturns) {
    // Every access unit of the H.265 file fits the first chunks: the first pass
    // alone finds more than a queue of four holds.
    RObject<CMpegVideoElementaryStreamContainerReader> reader(Open(kHevc, Path(kHevc)));
    reader->SetQueueSize(4);
    ASSERT_EQ(reader->BeginIndex(), 0);
    const std::vector<Taken> samples = ReadAll(reader);
    EXPECT_EQ(samples.size(), ProbePackets(kHevc, Path(kHevc)).size());
    for (size_t i = 1; i < samples.size(); ++i)
        EXPECT_EQ(samples[i].position, samples[i - 1].position + samples[i - 1].length);
    EXPECT_EQ(reader->EndIndex(), 0);
}

// --- hand-cut streams

// The units of an Annex B or MPEG video stream: each from its start code to the next.
std::vector<Bytes> Units(const Bytes& stream) {
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 < stream.size(); ++i) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
            starts.push_back(i > 0 && stream[i - 1] == 0 ? i - 1 : i);
            i += 2;
        }
    }
    std::vector<Bytes> units;
    for (size_t n = 0; n < starts.size(); ++n) {
        const size_t end = n + 1 < starts.size() ? starts[n + 1] : stream.size();
        units.emplace_back(stream.begin() + starts[n], stream.begin() + end);
    }
    return units;
}

int AvcType(const Bytes& unit) {
    return unit[unit[2] == 1 ? 3 : 4] & 0x1F;
}

Bytes Join(const std::vector<Bytes>& units) {
    Bytes joined;
    for (const Bytes& unit : units)
        joined.insert(joined.end(), unit.begin(), unit.end());
    return joined;
}

TEST_F(RawVideoFiles, AvcDelimitersCloseOnlyAUnitThatHoldsAPicture) {
    std::vector<Bytes> units = Units(MediaTest::ReadFile(Path(kAvc)));
    // A second delimiter ahead of the first picture's slice: it joins the first access unit.
    auto slice =
        std::find_if(units.begin(), units.end(), [](const Bytes& unit) { return AvcType(unit) == 5; });
    ASSERT_NE(slice, units.end());
    const Bytes delimiter = units[0];
    ASSERT_EQ(AvcType(delimiter), 9);
    units.insert(slice, delimiter);
    const Bytes file = Join(units);
    MediaTest::WriteFile(Path("twodelimiters.h264"), file);

    RObject<CMpegVideoElementaryStreamContainerReader> reader(Open(kAvc, Path("twodelimiters.h264")));
    ASSERT_EQ(reader->BeginIndex(), 0);
    const std::vector<Taken> samples = ReadAll(reader);
    const std::vector<Packet> original = ProbePackets(kAvc, Path(kAvc));
    ASSERT_EQ(samples.size(), original.size());
    EXPECT_EQ(samples[0].position, 0);
    EXPECT_EQ(samples[0].length, original[0].size + static_cast<int>(delimiter.size()));
    EXPECT_EQ(samples[1].position, original[1].position + static_cast<int64_t>(delimiter.size()));
    EXPECT_EQ(samples.back().position + samples.back().length, static_cast<int64_t>(file.size()));
    EXPECT_EQ(reader->EndIndex(), 0);
}

TEST_F(RawVideoFiles, AccessUnitsAheadOfTheFirstParameterSetsAreDropped) {
    const Bytes original = MediaTest::ReadFile(Path(kAvc));
    std::vector<Bytes> units = Units(original);
    // The second access unit's delimiter and slices, without parameter sets, put in front.
    std::vector<Bytes> lead;
    size_t delimiters = 0;
    for (const Bytes& unit : units) {
        if (AvcType(unit) == 9 && ++delimiters == 3) break;
        if (delimiters == 2) lead.push_back(unit);
    }
    ASSERT_GE(lead.size(), 2u);
    const Bytes leadBytes = Join(lead);
    Bytes file = leadBytes;
    file.insert(file.end(), original.begin(), original.end());
    MediaTest::WriteFile(Path("lead.h264"), file);

    RObject<CMpegVideoElementaryStreamContainerReader> reader(Open(kAvc, Path("lead.h264")));
    ASSERT_EQ(reader->BeginIndex(), 0);
    const std::vector<Taken> samples = ReadAll(reader);
    ASSERT_EQ(samples.size(), ProbePackets(kAvc, Path(kAvc)).size());
    EXPECT_EQ(samples[0].position, static_cast<int64_t>(leadBytes.size()));
    EXPECT_EQ(samples[0].pictureType, 0);
    EXPECT_EQ(reader->EndIndex(), 0);
}

TEST_F(RawVideoFiles, StreamsWithoutHeadersFailToBeginIndexing) {
    // Slices without any parameter set, and a stretch of zero bytes: the whole
    // stream is read, then indexing fails.
    std::vector<Bytes> units = Units(MediaTest::ReadFile(Path(kAvc)));
    std::vector<Bytes> slices;
    for (const Bytes& unit : units) {
        const int type = AvcType(unit);
        if (type == 9 || type == 1 || type == 5) slices.push_back(unit);
    }
    MediaTest::WriteFile(Path("slices.h264"), Join(slices));
    MediaTest::WriteFile(Path("zeros.bin"), Bytes(3 * 1024 * 1024, 0));
    struct Case {
        const Kind* kind;
        std::string file;
    } cases[] = {{&kAvc, "slices.h264"},
                 {&kAvc, "zeros.bin"},
                 {&kHevc, "zeros.bin"},
                 {&kMpeg2, "zeros.bin"},
                 {&kMpeg1, "slices.h264"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind->name) + " " + c.file);
        RObject<CMpegVideoElementaryStreamContainerReader> reader(Open(*c.kind, Path(c.file)));
        EXPECT_EQ(reader->BeginIndex(), RESULT_ERROR);
        EXPECT_EQ(reader->GetVideoProperties(0), nullptr);
        EXPECT_EQ(reader->EndIndex(), 0);
    }
}

TEST_F(RawVideoFiles, DamagedStreamsEndTheirSamplesWithoutACrash) {
    // Cuts and overwritten stretches: reading goes as far as it can, then the medium ends.
    for (const Kind* kind : {&kAvc, &kHevc, &kMpeg2, &kMpeg1}) {
        const Bytes source = MediaTest::ReadFile(Path(*kind));
        for (int damage = 0; damage < 3; ++damage) {
            SCOPED_TRACE(std::string(kind->name) + " damage " + std::to_string(damage));
            Bytes file = source;
            if (damage == 0) file.resize(file.size() * 2 / 3 + 7);
            if (damage == 1)
                for (size_t i = file.size() / 3; i < file.size() / 3 + 5000; ++i)
                    file[i] = static_cast<unsigned char>(i * 97);
            if (damage == 2)
                for (size_t i = 140000; i + 2 < file.size(); i += 3001)
                    file[i] = 0, file[i + 1] = 0, file[i + 2] = 1;
            const std::string name = std::string("damaged.") + kind->extension;
            MediaTest::WriteFile(Path(name), file);
            RObject<CMpegVideoElementaryStreamContainerReader> reader(Open(*kind, Path(name)));
            ASSERT_EQ(reader->BeginIndex(), 0);
            const std::vector<Taken> samples = ReadAll(reader);
            EXPECT_GT(samples.size(), 0u);
            for (const Taken& sample : samples)
                EXPECT_LE(sample.position + sample.length, static_cast<int64_t>(file.size()));
            EXPECT_EQ(reader->EndIndex(), 0);
        }
    }
}

TEST_F(RawVideoFiles, SequenceEndCodesBelongToTheLastMpeg1PictureOnly) {
    const Bytes end = {0, 0, 1, 0xB7};
    for (const Kind* kind : {&kMpeg2, &kMpeg1}) {
        SCOPED_TRACE(kind->name);
        Bytes file = MediaTest::ReadFile(Path(*kind));
        const int64_t length = static_cast<int64_t>(file.size());
        file.insert(file.end(), end.begin(), end.end());
        const std::string name = std::string("ended.") + kind->extension;
        MediaTest::WriteFile(Path(name), file);
        RObject<CMpegVideoElementaryStreamContainerReader> reader(Open(*kind, Path(name)));
        ASSERT_EQ(reader->BeginIndex(), 0);
        const std::vector<Taken> samples = ReadAll(reader);
        ASSERT_FALSE(samples.empty());
        const int64_t last = samples.back().position + samples.back().length;
        EXPECT_EQ(last, kind == &kMpeg1 ? length + 4 : length);
        EXPECT_EQ(reader->EndIndex(), 0);
    }
}

TEST_F(RawVideoFiles, Mpeg1DurationIsEstimatedFromTheHeaderBitRate) {
    RObject<CMpegVideoElementaryStreamContainerReader> reader(Open(kMpeg1, Path(kMpeg1)));
    ASSERT_EQ(reader->BeginIndex(), 0);
    RObject<CVideoProperties> properties(reader->GetVideoProperties(0));
    ASSERT_NE(properties, nullptr);
    // ffmpeg states the constant rate it was given in the sequence header.
    EXPECT_EQ(properties->GetBitRate(), 4000000);
    const int64_t bytes = static_cast<int64_t>(MediaTest::ReadFile(Path(kMpeg1)).size());
    EXPECT_EQ(properties->GetDuration(), properties->GetTimeScale() * bytes * 8 / 3000000);
    EXPECT_EQ(reader->EndIndex(), 0);
}

// --- probing

int Score(CContainerReader* reader, const Bytes& head) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    stream->Write(head.data(), static_cast<int>(head.size()));
    stream->Seek(0, CStream::Begin);
    return reader->Validate(stream);
}

TEST(RawVideoProbe, ScoresTheStartOfEachKindOfStream) {
    Bytes mpeg2 = {0, 0, 1, 0xB3, 0x28, 0x01, 0x68, 0x13, 0xFF, 0xFF, 0xE0, 0x18, 0, 0, 1, 0xB5, 0x14};
    Bytes mpeg1 = {0, 0, 1, 0xB3, 0x28, 0x01, 0x68, 0x13, 0xFF, 0xFF, 0xE0, 0x18, 0, 0, 1, 0xB8, 0x00};
    // The next prefix more than 140 attempts away is not found.
    Bytes far = {0, 0, 1, 0xB3};
    far.insert(far.end(), 200, 0xFF);
    far.insert(far.end(), {0, 0, 1, 0xB8});
    struct Case {
        Bytes head;
        int h264, hevc, m2v, m1v;
    } cases[] = {
        {{0, 0, 0, 1, 0x09, 0xF0}, 128, 0, 0, 0},
        {{0, 0, 1, 0x09, 0xF0, 0}, 0, 0, 0, 0},
        {{0, 0, 0, 1, 0x67, 0x64}, 0, 0, 0, 0},
        // A sequence parameter set first (no delimiter), behind a four- or three-byte start code.
        {{0, 0, 0, 1, 0x67, 0x64, 0x00, 0x1F}, 64, 0, 0, 0},
        {{0, 0, 1, 0x67, 0x42, 0xC0, 0x1E, 0x00}, 64, 0, 0, 0},
        // An unknown profile, no reference idc, level 0: not H.264.
        {{0, 0, 0, 1, 0x67, 0x07, 0x00, 0x1F}, 0, 0, 0, 0},
        {{0, 0, 0, 1, 0x07, 0x64, 0x00, 0x1F}, 0, 0, 0, 0},
        {{0, 0, 0, 1, 0x67, 0x64, 0x00, 0x00}, 0, 0, 0, 0},
        {{0, 0, 0, 1, 0x40, 0x01}, 0, 128, 0, 0},
        {{0, 0, 0, 1, 0x42, 0x01}, 0, 128, 0, 0},
        {{0, 0, 0, 1, 0x46, 0x01}, 0, 128, 0, 0},
        {{0, 0, 1, 0x40, 0x01, 0}, 0, 0, 0, 0},
        {{0, 0, 0, 1, 0x26, 0x01}, 0, 0, 0, 0},
        {{0, 0, 0, 1, 0x44, 0x01}, 0, 0, 0, 0},
        {mpeg2, 0, 0, 128, 0},
        {mpeg1, 0, 0, 0, 128},
        {far, 0, 0, 0, 0},
        {{0, 0, 1, 0xBA, 0x44, 0, 4, 0}, 0, 0, 0, 0},
        {{0, 0}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CMpeg4AvcContainerReader avc;
        CMpegHevcContainerReader hevc;
        CMpeg2VideoContainerReader m2v;
        CMpeg1VideoContainerReader m1v;
        EXPECT_EQ(Score(&avc, c.head), c.h264);
        EXPECT_EQ(Score(&hevc, c.head), c.hevc);
        EXPECT_EQ(Score(&m2v, c.head), c.m2v);
        EXPECT_EQ(Score(&m1v, c.head), c.m1v);
    }
}

TEST(RawVideoProbe, ReadersAreInTheCatalogueWithTheirFormats) {
    for (const uint32_t id :
         {FourCharCode("h264"), FourCharCode("hevc"), FourCharCode("m1v "), FourCharCode("m2v ")})
        EXPECT_NE(ComponentCatalogue::Find(ComponentKind::ContainerReader, id), nullptr) << id;
    struct Case {
        CContainerReader* reader;
        std::vector<uint32_t> formats;
    };
    RObject<CContainerReader> avc(new CMpeg4AvcContainerReader()), hevc(new CMpegHevcContainerReader()),
        m2v(new CMpeg2VideoContainerReader()), m1v(new CMpeg1VideoContainerReader());
    const Case cases[] = {{avc, {FourCharCode("avc1"), FourCharCode("h264")}},
                          {hevc, {FourCharCode("hvc1"), FourCharCode("h265")}},
                          {m2v, {FourCharCode("mp2v")}},
                          {m1v, {FourCharCode("mp1v")}}};
    for (const Case& c : cases) {
        RObject<CValueList<uint32_t>> list(c.reader->GetVideoFormats());
        ASSERT_EQ(list->GetCount(), static_cast<int>(c.formats.size()));
        for (size_t i = 0; i < c.formats.size(); ++i) {
            uint32_t value = 0;
            EXPECT_EQ(list->GetValue(static_cast<int>(i), value), 0);
            EXPECT_EQ(value, c.formats[i]);
        }
    }
}

} // namespace raw_video_readers_test
