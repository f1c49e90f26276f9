#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mpeg2/Mpeg2ProgramContainerReader.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/Mpeg2/Mpeg2AudioStreams.h"
#include "Media/Mpeg2/Mpeg2ElementaryStream.h"
#include "Media/Mpeg2/Mpeg2PacketizedDataReference.h"
#include "Media/Mpeg2/Mpeg2ProgramMediaReader.h"
#include "Media/Mpeg2/Mpeg2ProgramStream.h"
#include "MediaTestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

RObject<CMemoryStream> StreamOf(const Bytes& bytes) {
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    return RObject<CMemoryStream>(new CMemoryStream(array));
}

void Append(Bytes& file, const Bytes& more) {
    file.insert(file.end(), more.begin(), more.end());
}

Bytes Written(CMpeg2CodingUnit* unit) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    EXPECT_EQ(RESULT_OK, unit->Write(static_cast<CStream*>(stream.ObjectPointer())));
    return Bytes(stream->GetData(), stream->GetData() + stream->GetLength());
}

Bytes Pack(long long scr) {
    CMpeg2ProgramStreamPackHeader header;
    header.SetSystemClockReference(scr);
    return Written(&header);
}

// A PES packet with no timestamps.
Bytes Pes(unsigned char id, const Bytes& payload) {
    const int length = 3 + static_cast<int>(payload.size());
    Bytes bytes = {
        0, 0, 1, id, static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length), 0x81, 0, 0};
    Append(bytes, payload);
    return bytes;
}

// Private stream 1 payloads: AC-3 (substream, frames, pointer) and LPCM (with
// its three coding bytes).
Bytes Ac3(unsigned char substream) {
    return Pes(0xBD, {substream, 1, 0, 1, 0x0B, 0x77, 0, 0});
}
Bytes Lpcm(unsigned char substream) {
    return Pes(0xBD, {substream, 1, 0, 4, 0, 0x01, 0x80, 0, 0, 0, 0});
}

Bytes Map(const std::vector<std::pair<unsigned char, unsigned char>>& entries) {
    CMpeg2ProgramStreamMap map;
    for (const auto& e : entries) {
        RObject<CMpeg2ElementaryStreamMap> entry(new CMpeg2ElementaryStreamMap());
        entry->SetStreamType(e.first);
        entry->SetStreamIdentifier(e.second);
        map.AddStream(entry);
    }
    return Written(&map);
}

struct Entry {
    unsigned char type, id, substream;
    bool operator==(const Entry& other) const {
        return type == other.type && id == other.id && substream == other.substream;
    }
};

std::vector<Entry> Entries(CMpeg2ProgramContainerReader& reader) {
    RObject<CMpeg2ProgramStreamMap> map(reader.GetProgramStreamMap());
    std::vector<Entry> entries;
    if (map == nullptr) return entries;
    for (int i = 0; i < map->GetStreamCount(); ++i) {
        RObject<CMpeg2ElementaryStreamMap> entry(map->GetStream(i));
        entries.push_back(
            {entry->GetStreamType(), entry->GetStreamIdentifier(), entry->GetSubstreamIdentifier()});
    }
    return entries;
}

std::vector<Entry> Discover(const Bytes& file) {
    CMpeg2ProgramContainerReader reader;
    RObject<CMemoryStream> stream = StreamOf(file);
    EXPECT_EQ(RESULT_OK, reader.SetStream(stream));
    EXPECT_EQ(RESULT_OK, reader.AssembleProgramStreamMap());
    return Entries(reader);
}

long long Duration(const Bytes& file) {
    CMpeg2ProgramContainerReader reader;
    RObject<CMemoryStream> stream = StreamOf(file);
    reader.SetStream(stream);
    EXPECT_EQ(RESULT_OK, reader.MeasureDuration());
    return reader.GetSystemClockDuration();
}

// Packs 2,048 bytes apart with the clock values given.
Bytes Packs(const std::vector<long long>& clocks) {
    Bytes file;
    for (long long scr : clocks) {
        Bytes pack = Pack(scr);
        pack.resize(2048, 0);
        Append(file, pack);
    }
    return file;
}

} // namespace

TEST(Mpeg2PsReader, ProbeScores) {
    const struct {
        Bytes bytes;
        int score;
    } cases[] = {
        {{0, 0, 1, 0xBA, 0x44, 0, 4}, 128},
        {{0, 0, 1, 0xBA, 0x21, 0, 1}, 0},
        {{0, 0, 1, 0xB9}, 64},
        {{0, 0, 1, 0xE0, 0, 0}, 0},
        {{0, 0, 2, 0xBA, 0x44}, 0},
        {{0, 0, 1, 0xBA}, 0},
        {{}, 0},
    };
    for (const auto& c : cases) {
        CMpeg2ProgramContainerReader reader;
        RObject<CMemoryStream> stream = StreamOf(c.bytes);
        EXPECT_EQ(c.score, reader.Validate(stream)) << c.bytes.size();
    }
    CMpeg2ProgramContainerReader reader;
    EXPECT_STREQ("Mpeg2 Program Container Reader", reader.GetFormatName());
    EXPECT_EQ(FourCharCode("m2ps"), reader.GetType());
}

TEST(Mpeg2PsReader, VideoReferenceProperty) {
    CMpeg2ProgramContainerReader reader;
    EXPECT_TRUE(reader.GetVideoReference());
    const unsigned char off = 0;
    EXPECT_EQ(RESULT_OK, reader.SetProperty("video_reference", 1, &off));
    EXPECT_FALSE(reader.GetVideoReference());
    const unsigned char two[2] = {1, 1};
    EXPECT_EQ(RESULT_ERROR, reader.SetProperty("video_reference", 2, two));
    EXPECT_FALSE(reader.GetVideoReference());
}

TEST(Mpeg2PsReader, StreamMapFromTheFileOrBuiltFromPackets) {
    // A map first: it is used, and its AC-3 entry listed under 0x80 is
    // relabelled when the first packet of the substream arrives.
    Bytes withMap = Pack(0);
    Append(withMap, Map({{0x02, 0xE0}, {0x81, 0x80}}));
    Append(withMap, Pes(0xE0, {0, 0, 1, 0xB3}));
    Append(withMap, Ac3(0x80));
    Append(withMap, Ac3(0x80));
    EXPECT_EQ((std::vector<Entry>{{0x02, 0xE0, 0}, {0x81, 0xBD, 0x80}}), Discover(withMap));

    // A packet first: the map is built and the file's map passed over.
    Bytes late = Pack(0);
    Append(late, Pes(0xE0, {0, 0, 1, 0xB3}));
    Append(late, Map({{0x1B, 0xE0}, {0x03, 0xC0}}));
    Append(late, Pes(0xC0, {0xFF, 0xFD, 0x90, 0}));
    EXPECT_EQ((std::vector<Entry>{{0x02, 0xE0, 0}, {0x04, 0xC0, 0}}), Discover(late));

    // DVD substreams keep apart by their ids; ADTS audio is told from MPEG audio.
    Bytes dvd = Pack(0);
    Append(dvd, Lpcm(0xA0));
    Append(dvd, Ac3(0x80));
    Append(dvd, Lpcm(0xA0));
    Append(dvd, Ac3(0x81));
    Append(dvd, Pes(0xC1, {0xFF, 0xF9, 0x50, 0x80}));
    Append(dvd, Pes(0xC2, {0xFF, 0xF1, 0x50, 0x80}));
    Append(dvd, Pes(0xE1, {0, 0, 0, 1, 0x67}));
    Append(dvd, Pes(0xBD, {0x20, 0, 0}));
    EXPECT_EQ((std::vector<Entry>{{0x06, 0xBD, 0xA0},
                                  {0x81, 0xBD, 0x80},
                                  {0x81, 0xBD, 0x81},
                                  {0x0F, 0xC1, 0},
                                  {0x04, 0xC2, 0},
                                  {0x02, 0xE1, 0},
                                  {0x00, 0xBD, 0x20}}),
              Discover(dvd));

    // No units at all: no map, and that is no failure.
    EXPECT_TRUE(Discover(Bytes(64, 0xFF)).empty());
}

TEST(Mpeg2PsReader, MapSearchStopsAfterASecondOfPacks) {
    // Packs 0.1 s apart; a stream that first shows up after 1.5 s is not found.
    Bytes file;
    for (int i = 0; i < 16; ++i) {
        Append(file, Pack(i * 2700000LL));
        Append(file, Pes(0xE0, {0, 0, 1, 0xB3}));
        if (i == 15) Append(file, Pes(0xC0, {0xFF, 0xFD, 0x90, 0}));
    }
    EXPECT_EQ((std::vector<Entry>{{0x02, 0xE0, 0}}), Discover(file));

    // A system header's buffer bound of 128 bytes sets the search limit.
    Bytes bounded = Pack(0);
    Append(bounded, {0, 0, 1, 0xBB, 0, 9, 0x80, 0x01, 0x01, 0x04, 0xE1, 0xFF, 0xE0, 0xC0, 0x01});
    Append(bounded, Pes(0xE0, Bytes(120, 0)));
    Append(bounded, Pes(0xC0, {0xFF, 0xFD, 0x90, 0}));
    EXPECT_EQ((std::vector<Entry>{{0x02, 0xE0, 0}}), Discover(bounded));
}

TEST(Mpeg2PsReader, DurationFromTheFirstAndLastPacks) {
    const long long second = 27000000;
    const long long wrap = 2576980377600LL;
    const struct {
        std::vector<long long> clocks;
        long long duration;
    } cases[] = {
        {{0, second / 2, second, 3 * second / 2}, 3 * second / 2},
        // A stray first clock and a stray last one are passed over.
        {{50 * second, 1000, 1000 + second / 2, 1000 + second, 900 * second}, second},
        // The 33-bit base wraps between the first and last packs.
        {{wrap - second / 2, wrap - second / 4, second / 4, second / 2}, second},
        // The last packs run a few seconds behind the first: no duration.
        {{10 * second, 10 * second + 100, 5 * second, 5 * second + 100}, 0},
        // One pack: nothing to compare it with.
        {{5 * second}, 0},
        {{}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.duration, Duration(Packs(c.clocks))) << c.clocks.size();

    // A last pack cut short is passed over.
    Bytes cut = Packs({0, second / 2, second});
    Bytes last = Pack(3 * second / 2);
    last[13] = 0xFF; // seven stuffing bytes, four of them in the file
    Append(last, {0xFF, 0xFF, 0xFF, 0xFF});
    Append(cut, last);
    EXPECT_EQ(second, Duration(cut));
}

TEST(Mpeg2PsReader, FfmpegDvdFileGivesItsStreamsAndDuration) {
    MediaTest::TempFolder folder("mpeg2ps");
    const std::string path = folder.Path("dvd.vob");
    MediaTest::RunCommand(
        "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi "
        "-i sine=frequency=440:sample_rate=48000 -f lavfi -i sine=frequency=220:sample_rate=48000 "
        "-t 4 -map 0 -map 1 -map 2 -c:v mpeg2video -c:a:0 ac3 -c:a:1 mp2 -f vob '" +
        path + "'");
    const Bytes file = MediaTest::ReadFile(path);
    const std::vector<Entry> entries = Discover(file);
    ASSERT_EQ(3u, entries.size());
    std::vector<Entry> sorted = entries;
    std::sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
    EXPECT_EQ((std::vector<Entry>{{0x81, 0xBD, 0x80}, {0x04, 0xC0, 0}, {0x02, 0xE0, 0}}), sorted);

    const double probed = std::stod(
        MediaTest::RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'"));
    double lastPresentation = 0;
    std::istringstream times(
        MediaTest::RunCommand("ffprobe -v error -show_entries packet=pts_time -of csv=p=0 '" + path + "'"));
    for (std::string line; std::getline(times, line);)
        if (!line.empty() && line != "N/A") lastPresentation = std::max(lastPresentation, std::stod(line));
    const double measured = static_cast<double>(Duration(file)) / 27000000;
    // The clock starts at 0 and leads the presentation times, so it spans
    // about the probed duration and ends before the last frame is shown.
    EXPECT_GT(measured, probed - 1.0);
    EXPECT_LT(measured, lastPresentation);
}

TEST(Mpeg2PsReader, FfmpegFileMediaAndTheirReferenceTime) {
    MediaTest::TempFolder folder("mpeg2ps");
    const std::string path = folder.Path("media.vob");
    MediaTest::RunCommand(
        "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi "
        "-i sine=frequency=440:sample_rate=48000 -f lavfi -i sine=frequency=220:sample_rate=48000 "
        "-t 3 -map 0 -map 1 -map 2 -c:v mpeg2video -c:a:0 ac3 -c:a:1 mp2 -f vob '" +
        path + "'");
    const Bytes file = MediaTest::ReadFile(path);
    // ffprobe's first PTS of each stream, in 90 kHz ticks.
    const std::string text = MediaTest::RunCommand(
        "ffprobe -v error -show_entries stream=codec_type,start_pts -of csv=p=0 '" + path + "'");
    long long videoStart = -1, audioStart = -1;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        const long long start = std::stoll(line.substr(comma + 1));
        if (line.compare(0, comma, "video") == 0) videoStart = start;
        if (line.compare(0, comma, "audio") == 0 && (audioStart < 0 || start < audioStart))
            audioStart = start;
    }
    ASSERT_GE(videoStart, 0);
    ASSERT_GE(audioStart, 0);

    for (bool videoReference : {true, false}) {
        CMpeg2ProgramContainerReader reader;
        const unsigned char flag = videoReference ? 1 : 0;
        reader.SetProperty("video_reference", 1, &flag);
        RObject<CMemoryStream> stream = StreamOf(file);
        ASSERT_EQ(RESULT_OK, reader.SetStream(stream));
        ASSERT_EQ(RESULT_OK, reader.AssembleProgramStreamMap());
        ASSERT_EQ(RESULT_OK, reader.SelectElementaryStreams());
        EXPECT_EQ(1, reader.GetVideoMediaCount());
        EXPECT_EQ(2, reader.GetAudioMediaCount());
        ASSERT_EQ(RESULT_OK, reader.AssembleReferenceSamples());
        EXPECT_EQ(2, reader.GetAudioMediaCount());
        RObject<CMpeg2ProgramVideoReader> video(reader.GetVideoReader());
        ASSERT_NE(nullptr, video);
        EXPECT_GE(video->GetElementaryCount(), 8);
        RObject<CMpeg2MediaSample> first(video->GetFirstReferenceSample());
        ASSERT_NE(nullptr, first);
        EXPECT_TRUE(first->IsReference());
        EXPECT_EQ(videoStart, video->GetReferenceTimestamp());
        EXPECT_EQ(videoReference ? videoStart : std::min(videoStart, audioStart),
                  reader.GetReferencePresentationTimestamp());
        if (!videoReference) continue;

        // Audio bytes read back through the reader by their data references.
        Bytes firstFrame;
        for (int media = 0; media < 2; ++media) {
            RObject<CMpeg2ProgramAudioReader> audio(reader.GetAudioReader(media));
            RObject<CMpeg2MediaSample> sample(audio->GetFirstReferenceSample());
            ASSERT_NE(nullptr, sample);
            RObject<CMpegPacketizedContainerDataReference> reference(
                new CMpegPacketizedContainerDataReference(sample->GetPosition(), sample->GetLength(),
                                                          sample->GetOffset()));
            CMemoryDataReference* out = nullptr;
            ASSERT_EQ(RESULT_OK, reader.ReadAudioData(media, reference, out));
            RObject<CMemoryDataReference> held(out);
            ASSERT_EQ(sample->GetLength(), out->GetLength());
            RObject<CByteArray> expected(
                static_cast<CMpeg2AudioFrameSample*>(sample.ObjectPointer())->GetSample());
            RObject<CLockedDataReference> locked(new CLockedDataReference(out));
            ASSERT_NE(nullptr, locked->GetData());
            EXPECT_EQ(0, std::memcmp(expected->GetData(), locked->GetData(),
                                     static_cast<size_t>(out->GetLength())));
        }
        RObject<CContainerDataReference> plain(new CContainerDataReference(0, 10));
        CMemoryDataReference* out = nullptr;
        EXPECT_EQ(RESULT_TYPE_MISMATCH, reader.ReadAudioData(0, plain, out));
        EXPECT_EQ(RESULT_INDEX_OUT_OF_RANGE, reader.ReadAudioData(2, plain, out));
        EXPECT_EQ(nullptr, out);
    }
}

TEST(Mpeg2PsReader, AnAudioStreamWithoutSamplesIsDropped) {
    // The map lists MPEG audio on 0xC0 and 0xC1; only 0xC0 has frames.
    Bytes frame(192, 0x55);
    frame[0] = 0xFF;
    frame[1] = 0xFD;
    frame[2] = 0x44;
    frame[3] = 0xC0;
    Bytes file = Pack(0);
    Append(file, Map({{0x04, 0xC0}, {0x04, 0xC1}}));
    for (int i = 0; i < 200; ++i) {
        Bytes payload = frame;
        Bytes packet = Pes(0xC0, payload);
        // A PTS on every packet: flags 0x80, five timestamp bytes.
        packet[5] = static_cast<unsigned char>(packet[5] + 5);
        packet[7] = 0x80;
        packet[8] = 5;
        const long long pts = 9000 + 2160LL * i;
        const unsigned char stamp[5] = {
            static_cast<unsigned char>(0x21 | (pts >> 29 & 0x0E)), static_cast<unsigned char>(pts >> 22),
            static_cast<unsigned char>(pts >> 14 | 1), static_cast<unsigned char>(pts >> 7),
            static_cast<unsigned char>(pts << 1 | 1)};
        packet.insert(packet.begin() + 9, stamp, stamp + 5);
        Append(file, packet);
    }
    CMpeg2ProgramContainerReader reader;
    RObject<CMemoryStream> stream = StreamOf(file);
    reader.SetStream(stream);
    ASSERT_EQ(RESULT_OK, reader.AssembleProgramStreamMap());
    ASSERT_EQ(RESULT_OK, reader.SelectElementaryStreams());
    EXPECT_EQ(0, reader.GetVideoMediaCount());
    EXPECT_EQ(2, reader.GetAudioMediaCount());
    ASSERT_EQ(RESULT_OK, reader.AssembleReferenceSamples());
    ASSERT_EQ(1, reader.GetAudioMediaCount());
    RObject<CMpeg2ProgramAudioReader> audio(reader.GetAudioReader(0));
    // Stopped once one medium held more than 128 samples.
    EXPECT_EQ(129, audio->GetElementaryCount());
    EXPECT_EQ(9000, reader.GetReferencePresentationTimestamp());

    // A file that ends before the search is done starts with what its media hold; one
    // whose media hold nothing has no start.
    Bytes cut(file.begin(), file.begin() + 600);
    CMpeg2ProgramContainerReader early;
    RObject<CMemoryStream> cutStream = StreamOf(cut);
    early.SetStream(cutStream);
    early.AssembleProgramStreamMap();
    early.SelectElementaryStreams();
    EXPECT_EQ(RESULT_OK, early.AssembleReferenceSamples());
    ASSERT_EQ(1, early.GetAudioMediaCount());
    EXPECT_GT(RObject<CMpeg2ProgramAudioReader>(early.GetAudioReader(0))->GetElementaryCount(), 0);
    Bytes empty = Pack(0);
    Append(empty, Map({{0x04, 0xC0}}));
    CMpeg2ProgramContainerReader none;
    RObject<CMemoryStream> emptyStream = StreamOf(empty);
    none.SetStream(emptyStream);
    none.AssembleProgramStreamMap();
    none.SelectElementaryStreams();
    EXPECT_EQ(RESULT_END_OF_STREAM, none.AssembleReferenceSamples());
}
