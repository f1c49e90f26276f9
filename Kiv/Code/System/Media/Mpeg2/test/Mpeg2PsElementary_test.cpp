#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "Media/Mpeg2/Mpeg2AudioStreams.h"
#include "Media/Mpeg2/Mpeg2ElementaryStream.h"
#include "Media/Mpeg2/Mpeg2PacketizedDataReference.h"
#include "Media/Mpeg2/Mpeg2ProgramContainerReader.h"
#include "Media/Mpeg2/Mpeg2ProgramStream.h"
#include "Media/Mpeg2/Mpeg2VideoStreams.h"
#include "MediaTestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

// A video sample's access unit as the stream carries it, start codes and all.
CByteArray* WrittenBytes(CMpeg2MediaSample* sample) {
    auto* bytes = new CByteArray(sample->GetLength());
    EXPECT_GE(sample->Write(bytes), 0);
    return bytes;
}

RObject<CMemoryStream> StreamOf(const Bytes& bytes) {
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    return RObject<CMemoryStream>(new CMemoryStream(array));
}

struct Frame {
    long long pts, position;
    int offset;
    Bytes bytes;
    bool reference;
};

// Takes what the parser has completed so far.
void Collect(CMpeg2ElementaryStream* parser, std::vector<Frame>& frames, bool& ended) {
    parser->ResetSamples();
    while (parser->NextSample()) {
        RObject<CMpeg2MediaSample> sample(parser->GetSample());
        if (sample == nullptr) {
            ended = true;
            continue;
        }
        RObject<CByteArray> bytes(
            sample->GetType() == FourCharCode("mpgv")
                ? WrittenBytes(sample.ObjectPointer())
                : static_cast<CMpeg2AudioFrameSample*>(sample.ObjectPointer())->GetSample());
        frames.push_back({sample->GetPresentationTimestamp(), sample->GetPosition(), sample->GetOffset(),
                          Bytes(bytes->GetData(), bytes->GetData() + bytes->GetLength()),
                          sample->IsReference()});
    }
    parser->ClearSamples();
}

// Every PES packet of the stream (and substream) given to the parser, then the end.
std::vector<Frame> Parse(const Bytes& file, CMpeg2ElementaryStream* parser, unsigned char id,
                         unsigned char substream) {
    RObject<CMemoryStream> stream = StreamOf(file);
    std::vector<Frame> frames;
    bool ended = false;
    for (;;) {
        CMpeg2CodingUnit* unit = nullptr;
        EXPECT_EQ(RESULT_OK, CMpeg2CodingUnit::Read(stream, kMpeg2ProgramStreamType, unit));
        if (unit == nullptr) break;
        RObject<CMpeg2CodingUnit> held(unit);
        if (unit->GetType() != FourCharCode("pesp")) continue;
        auto* pes = static_cast<CMpeg2ElementaryPacket*>(unit);
        if (pes->GetStreamIdentifier() != id || pes->GetSubstreamIdentifier() != substream) continue;
        EXPECT_EQ(RESULT_OK, parser->AssemblePacket(pes));
        Collect(parser, frames, ended);
    }
    EXPECT_EQ(RESULT_OK, parser->AssemblePacket(nullptr));
    Collect(parser, frames, ended);
    EXPECT_TRUE(ended);
    return frames;
}

struct ProbedPacket {
    long long pts;
    int size;
    bool key;
};

std::vector<ProbedPacket> Probe(const std::string& path, const std::string& codec) {
    const std::string streams = MediaTest::RunCommand(
        "ffprobe -v error -show_entries stream=index,codec_name -of csv=p=0 '" + path + "'");
    std::string index;
    std::istringstream lines(streams);
    for (std::string line; std::getline(lines, line);)
        if (line.find("," + codec) != std::string::npos) index = line.substr(0, line.find(','));
    EXPECT_FALSE(index.empty()) << codec;
    const std::string text =
        MediaTest::RunCommand("ffprobe -v error -select_streams " + index +
                              " -show_entries packet=pts,size,flags -of csv=p=0 '" + path + "'");
    std::vector<ProbedPacket> packets;
    std::istringstream rows(text);
    for (std::string line; std::getline(rows, line);) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        const size_t second = line.find(',', comma + 1);
        const std::string pts = line.substr(0, comma);
        packets.push_back({pts == "N/A" ? -1 : std::stoll(pts), std::stoi(line.substr(comma + 1)),
                           second != std::string::npos && line[second + 1] == 'K'});
    }
    return packets;
}

// The frame's first bytes stand at its offset in the payload of the PES
// packet at its position.
void ExpectFoundAgain(const Bytes& file, const Frame& frame) {
    RObject<CMemoryStream> stream = StreamOf(file);
    ASSERT_EQ(RESULT_OK, stream->Seek(frame.position, CStream::Begin));
    CMpeg2CodingUnit* unit = nullptr;
    ASSERT_EQ(RESULT_OK, CMpeg2CodingUnit::Read(stream, kMpeg2ProgramStreamType, unit));
    RObject<CMpeg2CodingUnit> held(unit);
    ASSERT_NE(nullptr, unit);
    ASSERT_EQ(FourCharCode("pesp"), unit->GetType());
    RObject<CByteArray> payload(static_cast<CMpeg2ElementaryPacket*>(unit)->GetPayload());
    const int n = std::min<int>(4, payload->GetLength() - frame.offset);
    ASSERT_GT(n, 0);
    EXPECT_EQ(Bytes(frame.bytes.begin(), frame.bytes.begin() + n),
              Bytes(payload->GetData() + frame.offset, payload->GetData() + frame.offset + n));
}

// ffprobe works out the PTS of video frames whose packet carries none; such
// frames have none here.
void ExpectLikeProbe(const std::vector<Frame>& frames, const std::vector<ProbedPacket>& probed,
                     const Bytes& file, bool video = false) {
    ASSERT_EQ(probed.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        if (!video || frames[i].pts >= 0) {
            EXPECT_EQ(probed[i].pts, frames[i].pts) << i;
        }
        EXPECT_EQ(probed[i].size, static_cast<int>(frames[i].bytes.size())) << i;
    }
    for (size_t i = 0; i < frames.size(); i += 7)
        ExpectFoundAgain(file, frames[i]);
}

} // namespace

TEST(Mpeg2PsElementary, FfmpegMp2AndAc3FramesMatchTheProbe) {
    MediaTest::TempFolder folder("mpeg2ps");
    const std::string path = folder.Path("audio.vob");
    MediaTest::RunCommand(
        "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi "
        "-i sine=frequency=440:sample_rate=48000 -f lavfi -i sine=frequency=220:sample_rate=48000 "
        "-t 3 -map 0 -map 1 -map 2 -c:v mpeg2video -c:a:0 ac3 -c:a:1 mp2 -f vob '" +
        path + "'");
    const Bytes file = MediaTest::ReadFile(path);

    RObject<CMpeg2AudioStream> mp2(new CMpeg2AudioStream());
    const std::vector<Frame> mp2Frames = Parse(file, mp2, 0xC0, 0);
    ExpectLikeProbe(mp2Frames, Probe(path, "mp2"), file);

    RObject<CMpeg2Ac3Stream> ac3(new CMpeg2Ac3Stream());
    const std::vector<Frame> ac3Frames = Parse(file, ac3, 0xBD, 0x80);
    ExpectLikeProbe(ac3Frames, Probe(path, "ac3"), file);
}

TEST(Mpeg2PsElementary, FramesAcrossPacketsGarbageAndACutLastFrame) {
    // Three MPEG-1 layer II frames of 48 kHz, 64 kbit/s: 192 bytes each.
    Bytes frame(192, 0x55);
    frame[0] = 0xFF;
    frame[1] = 0xFD;
    frame[2] = 0x44;
    frame[3] = 0xC0;
    int rate = 0, channels = 0, samples = 0;
    ASSERT_EQ(192, CMpeg2AudioSample::GetFrameLength(frame.data(), rate, channels, samples));
    EXPECT_EQ(48000, rate);
    EXPECT_EQ(1, channels);
    EXPECT_EQ(1152, samples);

    // Packet 1: 5 bytes of junk and the first 100 bytes of frame 1 (PTS 9000).
    // Packet 2: the rest of frame 1, frame 2 and 10 bytes of frame 3 (PTS 20000,
    // which goes to frame 2, the first one to begin in it).
    // Packet 3: 100 more bytes of frame 3, which the end leaves short.
    Bytes stream = {1, 2, 3, 4, 5};
    for (int i = 0; i < 3; ++i)
        stream.insert(stream.end(), frame.begin(), frame.end());
    const size_t cuts[] = {105, 105 + 92 + 192 + 10, 105 + 92 + 192 + 10 + 100};
    const long long pts[] = {9000, 20000, -1};
    RObject<CMpeg2AudioStream> parser(new CMpeg2AudioStream());
    std::vector<Frame> frames;
    bool ended = false;
    size_t from = 0;
    for (int i = 0; i < 3; ++i) {
        RObject<CMpeg2ElementaryPacket> packet(new CMpeg2ElementaryPacket(0xC0));
        RObject<CByteArray> payload(new CByteArray(stream.data() + from, static_cast<int>(cuts[i] - from)));
        packet->SetPayload(payload);
        if (pts[i] >= 0) packet->SetPresentationTimestamp(pts[i]);
        packet->SetPosition(1000 * (i + 1));
        from = cuts[i];
        ASSERT_EQ(RESULT_OK, parser->AssemblePacket(packet));
        Collect(parser, frames, ended);
    }
    ASSERT_EQ(RESULT_OK, parser->AssemblePacket(nullptr));
    Collect(parser, frames, ended);
    EXPECT_TRUE(ended);
    ASSERT_EQ(2u, frames.size());
    EXPECT_EQ(9000, frames[0].pts);
    EXPECT_EQ(1000, frames[0].position);
    EXPECT_EQ(5, frames[0].offset);
    EXPECT_EQ(frame, frames[0].bytes);
    EXPECT_EQ(20000, frames[1].pts);
    EXPECT_EQ(2000, frames[1].position);
    EXPECT_EQ(92, frames[1].offset);

    // Headers that are no frames.
    const Bytes bad[] = {
        {0xFF, 0xFD, 0xF8, 0xC0}, // bit rate index 15
        {0xFF, 0xFD, 0x3C, 0xC0}, // sample rate index 3
        {0xFF, 0xEB, 0x38, 0xC0}, // version 1 (reserved)
        {0xFF, 0xF9, 0x38, 0xC0}, // layer 0 (reserved)
        {0xFE, 0xFD, 0x38, 0xC0},
    };
    for (const Bytes& header : bad)
        EXPECT_EQ(0, CMpeg2AudioSample::GetFrameLength(header.data(), rate, channels, samples));
}

TEST(Mpeg2PsElementary, Ac3FrameSizes) {
    const struct {
        Bytes header;
        int length, rate, channels;
    } cases[] = {
        {{0x0B, 0x77, 0, 0, 0x1E, 0x40, 0xE0}, 1792, 48000, 5},      // 448 kbit/s, 3/2
        {{0x0B, 0x77, 0, 0, 0x41, 0x40, 0x40}, 140, 44100, 2},       // odd code at 44.1 kHz
        {{0x0B, 0x77, 0, 0, 0x80 | 37, 0x40, 0x20}, 3840, 32000, 1}, // largest at 32 kHz
        {{0x0B, 0x77, 0, 0, 0xC0, 0x40, 0x40}, 0, 0, 0},             // rate code 3
        {{0x0B, 0x77, 0, 0, 38, 0x40, 0x40}, 0, 0, 0},               // size code 38
        {{0x0B, 0x77, 0, 0, 0x10, 0x80, 0x40}, 0, 0, 0},             // bsid 16 (E-AC-3)
    };
    for (const auto& c : cases) {
        int rate = 0, channels = 0;
        EXPECT_EQ(c.length, CMpeg2Ac3Sample::GetFrameLength(c.header.data(), rate, channels));
        if (c.length > 0) {
            EXPECT_EQ(c.rate, rate);
            EXPECT_EQ(c.channels, channels);
        }
    }
}

TEST(Mpeg2PsElementary, FfmpegVideoAccessUnitsMatchTheProbe) {
    MediaTest::TempFolder folder("mpeg2ps");
    const std::string path = folder.Path("video.vob");
    // B-frames, a GOP of 12 and a bit rate that spreads pictures over several packs.
    MediaTest::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=720x576:rate=25 -t 3 -c:v mpeg2video "
                          "-b:v 5M -bf 2 -g 12 -f vob '" +
                          path + "'");
    const Bytes file = MediaTest::ReadFile(path);
    RObject<CMpeg2VideoStream> parser(new CMpeg2VideoStream());
    const std::vector<Frame> frames = Parse(file, parser, 0xE0, 0);
    const std::vector<ProbedPacket> probed = Probe(path, "mpeg2video");
    ExpectLikeProbe(frames, probed, file, true);
    ASSERT_EQ(75u, frames.size());
    // Each GOP starts with a sequence header: the key frames that carry a
    // PTS can start a stream, and no other unit can.
    int timed = 0, references = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(probed[i].key && frames[i].pts >= 0, frames[i].reference) << i;
        timed += frames[i].pts >= 0;
        references += frames[i].reference;
    }
    // ffmpeg gives a PES packet the PTS of the first unit that begins in it,
    // so units that share a packet with an earlier one go without.
    EXPECT_GT(timed, 40);
    EXPECT_GE(references, 2);
}

TEST(Mpeg2PsElementary, VideoUnitsAcrossPacketsAndTheEndCode) {
    // seq, gop, picture I + slice | picture B + slice (start code cut across
    // packets) | end code, then a picture that no end code follows.
    const Bytes seq = {0, 0, 1, 0xB3, 0x16, 0x00, 0xF0, 0x13};
    const Bytes gop = {0, 0, 1, 0xB8, 0, 8, 0, 0};
    const Bytes picI = {0, 0, 1, 0x00, 0, 0x0F, 0xFF, 0xF8};
    const Bytes picB = {0, 0, 1, 0x00, 0, 0x1B, 0xFF, 0xF8};
    const Bytes slice = {0, 0, 1, 0x01, 0x11, 0x22, 0x33};
    Bytes es;
    for (const Bytes* part : {&seq, &gop, &picI, &slice, &picB, &slice})
        es.insert(es.end(), part->begin(), part->end());
    es.insert(es.end(), {0, 0, 1, 0xB7});
    es.insert(es.end(), picB.begin(), picB.end());
    es.insert(es.end(), slice.begin(), slice.end());
    const size_t firstUnit = seq.size() + gop.size() + picI.size() + slice.size();
    const size_t cuts[] = {firstUnit + 2, es.size()};
    const long long pts[] = {3600, 7200};
    RObject<CMpeg2VideoStream> parser(new CMpeg2VideoStream());
    std::vector<Frame> frames;
    bool ended = false;
    size_t from = 0;
    for (int i = 0; i < 2; ++i) {
        RObject<CMpeg2ElementaryPacket> packet(new CMpeg2ElementaryPacket(0xE0));
        RObject<CByteArray> bytes(new CByteArray(es.data() + from, static_cast<int>(cuts[i] - from)));
        packet->SetPayload(bytes);
        packet->SetPresentationTimestamp(pts[i]);
        packet->SetPosition(500 * (i + 1));
        from = cuts[i];
        ASSERT_EQ(RESULT_OK, parser->AssemblePacket(packet));
        Collect(parser, frames, ended);
    }
    ASSERT_EQ(RESULT_OK, parser->AssemblePacket(nullptr));
    Collect(parser, frames, ended);
    ASSERT_EQ(3u, frames.size());
    EXPECT_EQ(Bytes(es.begin(), es.begin() + firstUnit), frames[0].bytes);
    EXPECT_TRUE(frames[0].reference);
    EXPECT_EQ(3600, frames[0].pts);
    EXPECT_EQ(500, frames[0].position);
    EXPECT_EQ(0, frames[0].offset);
    // The B picture begins in the first packet; its start code ends in the
    // second, whose PTS it does not take: the PTS belongs to the picture
    // whose start code begins in the packet.
    // The end code closes the B picture's unit and is in no unit.
    EXPECT_EQ(Bytes(es.begin() + firstUnit, es.begin() + firstUnit + picB.size() + slice.size()),
              frames[1].bytes);
    EXPECT_EQ(500, frames[1].position);
    EXPECT_EQ(static_cast<int>(firstUnit), frames[1].offset);
    EXPECT_EQ(-1, frames[1].pts);
    EXPECT_FALSE(frames[1].reference);
    EXPECT_EQ(7200, frames[2].pts);
    EXPECT_EQ(1000, frames[2].position);
    EXPECT_EQ(static_cast<int>(picB.size() + slice.size() + 4 - 2), frames[2].offset);
    RObject<CMpeg2VideoSample> unit(
        new CMpeg2VideoSample(frames[1].bytes.data(), static_cast<int>(frames[1].bytes.size())));
    EXPECT_EQ(3, unit->GetPictureCodingType());
}

TEST(Mpeg2PsElementary, VideoUnitsAreTheSameWhereverThePacketsAreCut) {
    // Units with zero bytes stuffed before their start codes, slices whose
    // data hold 01 bytes, zeros and near start codes, and an end code: the
    // zeros before a start code stay with the unit before, the 00 00 01 is
    // the next unit's first bytes, however the stream is cut into packets.
    const Bytes seq = {0, 0, 1, 0xB3, 0x16, 0x00, 0xF0, 0x13};
    const Bytes gop = {0, 0, 1, 0xB8, 0, 8, 0, 0};
    const Bytes picI = {0, 0, 1, 0x00, 0, 0x0F, 0xFF, 0xF8};
    const Bytes picB = {0, 0, 1, 0x00, 0, 0x1B, 0xFF, 0xF8};
    const Bytes picP = {0, 0, 1, 0x00, 0, 0x17, 0xFF, 0xF8};
    const Bytes slice = {0, 0, 1, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x01, 0x00, 0x00, 0x04, 0x01};
    const Bytes endCode = {0, 0, 1, 0xB7};
    for (size_t zeros = 0; zeros <= 3; ++zeros) {
        const Bytes stuffing(zeros, 0);
        std::vector<Bytes> units(3);
        for (const Bytes* part : {&seq, &gop, &picI, &slice, &stuffing})
            units[0].insert(units[0].end(), part->begin(), part->end());
        for (const Bytes* part : {&picB, &slice, &stuffing})
            units[1].insert(units[1].end(), part->begin(), part->end());
        for (const Bytes* part : {&picP, &slice})
            units[2].insert(units[2].end(), part->begin(), part->end());
        Bytes es = units[0];
        es.insert(es.end(), units[1].begin(), units[1].end());
        es.insert(es.end(), endCode.begin(), endCode.end());
        es.insert(es.end(), units[2].begin(), units[2].end());
        // Three packets, each with a time of its own so that each is parsed.
        for (size_t first = 1; first < es.size(); ++first)
            for (size_t second = first + 1; second < es.size(); ++second) {
                RObject<CMpeg2VideoStream> parser(new CMpeg2VideoStream());
                std::vector<Frame> frames;
                bool ended = false;
                const size_t cuts[] = {0, first, second, es.size()};
                for (int i = 0; i < 3; ++i) {
                    RObject<CMpeg2ElementaryPacket> packet(new CMpeg2ElementaryPacket(0xE0));
                    RObject<CByteArray> bytes(
                        new CByteArray(es.data() + cuts[i], static_cast<int>(cuts[i + 1] - cuts[i])));
                    packet->SetPayload(bytes);
                    packet->SetPresentationTimestamp(3600 * (i + 1));
                    ASSERT_EQ(RESULT_OK, parser->AssemblePacket(packet));
                    Collect(parser, frames, ended);
                }
                ASSERT_EQ(RESULT_OK, parser->AssemblePacket(nullptr));
                Collect(parser, frames, ended);
                ASSERT_EQ(units.size(), frames.size()) << zeros << " " << first << " " << second;
                for (size_t u = 0; u < units.size(); ++u)
                    ASSERT_EQ(units[u], frames[u].bytes)
                        << zeros << " " << first << " " << second << " " << u;
            }
    }
}

namespace {

// What an index takes of a video unit: everything but the slices' bytes.
struct Described {
    long long pts, dts, position;
    int offset, length, count, pictureType;
    bool reference, sequence, gop, slice;
    bool operator==(const Described&) const = default;
};

std::vector<Described> Describe(CMpeg2VideoStream* parser, const Bytes& es, const std::vector<size_t>& cuts) {
    std::vector<Described> units;
    const auto collect = [&] {
        parser->ResetSamples();
        while (parser->NextSample()) {
            RObject<CMpeg2MediaSample> sample(parser->GetSample());
            if (sample == nullptr) continue;
            auto* video = static_cast<CMpeg2VideoSample*>(sample.ObjectPointer());
            RObject<CMpeg2VideoAccessUnit> unit(video->GetAccessUnit());
            units.push_back({video->GetPresentationTimestamp(), video->GetDecodingTimestamp(),
                             video->GetPosition(), video->GetOffset(), video->GetLength(), unit->GetCount(),
                             video->GetPictureCodingType(), video->IsReference(),
                             video->ContainsCodingUnit(CMpeg2VideoCodingUnit::SequenceHeaderCode),
                             video->ContainsCodingUnit(CMpeg2VideoCodingUnit::GroupStartCode),
                             video->ContainsCodingUnit(CMpeg2VideoCodingUnit::SliceStartCode)});
        }
        parser->ClearSamples();
    };
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        RObject<CMpeg2ElementaryPacket> packet(new CMpeg2ElementaryPacket(0xE0));
        RObject<CByteArray> bytes(
            new CByteArray(es.data() + cuts[i], static_cast<int>(cuts[i + 1] - cuts[i])));
        packet->SetPayload(bytes);
        packet->SetPresentationTimestamp(3600 * static_cast<long long>(i + 1));
        packet->SetPosition(static_cast<long long>(188 * i));
        EXPECT_EQ(RESULT_OK, parser->AssemblePacket(packet));
        collect();
    }
    EXPECT_EQ(RESULT_OK, parser->AssemblePacket(nullptr));
    collect();
    return units;
}

} // namespace

TEST(Mpeg2PsElementary, VideoUnitsWithMeasuredSlicesAnswerAsKeptOnes) {
    // Pictures with slices of several rows, one picture with user data and an
    // extension behind its slices (kept whole), an end code and a unit
    // without slices, cut into packets everywhere.
    const Bytes seq = {0, 0, 1, 0xB3, 0x16, 0x00, 0xF0, 0x13, 0, 0, 1, 0xB5, 0x14, 0x8A};
    const Bytes gop = {0, 0, 1, 0xB8, 0, 8, 0, 0};
    const Bytes picI = {0, 0, 1, 0x00, 0, 0x0F, 0xFF, 0xF8, 0, 0, 1, 0xB5, 0x8F, 0xFF};
    const Bytes picB = {0, 0, 1, 0x00, 0, 0x1B, 0xFF, 0xF8};
    const Bytes picP = {0, 0, 1, 0x00, 0, 0x17, 0xFF, 0xF8};
    const Bytes slices = {0, 0, 1, 0x01, 0x01, 0x00, 0x01, 0, 0, 1, 0x02, 0x11, 0, 0, 1, 0xAF, 0x22, 0x00};
    const Bytes behind = {0, 0, 1, 0xB2, 0x47, 0x41, 0, 0, 1, 0xB5, 0x8F, 0x01};
    const Bytes endCode = {0, 0, 1, 0xB7};
    Bytes es;
    for (const Bytes* part :
         {&seq, &gop, &picI, &slices, &picB, &slices, &behind, &picP, &slices, &endCode, &gop, &picB})
        es.insert(es.end(), part->begin(), part->end());
    for (size_t first = 1; first < es.size(); first += 3)
        for (size_t second = first + 1; second < es.size(); second += 2) {
            const std::vector<size_t> cuts = {0, first, second, es.size()};
            RObject<CMpeg2VideoStream> keeping(new CMpeg2VideoStream());
            RObject<CMpeg2VideoStream> measuring(new CMpeg2VideoStream());
            measuring->SetKeepsSlices(false);
            EXPECT_FALSE(measuring->KeepsSlices());
            const std::vector<Described> kept = Describe(keeping, es, cuts);
            ASSERT_EQ(4u, kept.size()) << first << " " << second;
            ASSERT_EQ(kept, Describe(measuring, es, cuts)) << first << " " << second;
        }
    // The measured units hold no slice bytes and refuse to be written; the
    // one with units behind its slices kept them and writes as before.
    RObject<CMpeg2VideoStream> measuring(new CMpeg2VideoStream());
    measuring->SetKeepsSlices(false);
    for (const Bytes& part : {es, Bytes{}}) {
        RObject<CMpeg2ElementaryPacket> packet(new CMpeg2ElementaryPacket(0xE0));
        if (part.empty()) {
            ASSERT_EQ(RESULT_OK, measuring->AssemblePacket(nullptr));
            break;
        }
        RObject<CByteArray> bytes(new CByteArray(part.data(), static_cast<int>(part.size())));
        packet->SetPayload(bytes);
        packet->SetPresentationTimestamp(3600);
        ASSERT_EQ(RESULT_OK, measuring->AssemblePacket(packet));
    }
    std::vector<bool> measured, written;
    measuring->ResetSamples();
    while (measuring->NextSample()) {
        RObject<CMpeg2MediaSample> sample(measuring->GetSample());
        if (sample == nullptr) continue;
        RObject<CMpeg2VideoAccessUnit> unit(
            static_cast<CMpeg2VideoSample*>(sample.ObjectPointer())->GetAccessUnit());
        measured.push_back(unit->IsMeasured());
        RObject<CMemoryStream> out(new CMemoryStream());
        written.push_back(sample->Write(static_cast<CStream*>(out.ObjectPointer())) >= 0);
    }
    EXPECT_EQ((std::vector<bool>{true, false, true, false}), measured);
    EXPECT_EQ((std::vector<bool>{false, true, false, true}), written);
}

TEST(Mpeg2PsElementary, VideoPacketsWithoutATimeWaitAndUnitsGoBackIntoPackets) {
    const Bytes seq = {0, 0, 1, 0xB3, 0x16, 0x00, 0xF0, 0x13};
    const Bytes gop = {0, 0, 1, 0xB8, 0, 8, 0, 0};
    const Bytes picI = {0, 0, 1, 0x00, 0, 0x0F, 0xFF, 0xF8};
    const Bytes picP = {0, 0, 1, 0x00, 0, 0x17, 0xFF, 0xF8};
    Bytes slice = {0, 0, 1, 0x01};
    slice.resize(5000 - seq.size() - gop.size() - picI.size(), 0x5A);
    Bytes first;
    for (const Bytes* part : std::initializer_list<const Bytes*>{&seq, &gop, &picI, &slice})
        first.insert(first.end(), part->begin(), part->end());
    ASSERT_EQ(5000u, first.size());
    Bytes second = picP;
    second.insert(second.end(), {0, 0, 1, 0x01, 0x11, 0x22});

    RObject<CMpeg2VideoStream> parser(new CMpeg2VideoStream());
    std::vector<Frame> frames;
    bool ended = false;
    auto feed = [&](const Bytes& bytes, long long pts) {
        RObject<CMpeg2ElementaryPacket> packet(new CMpeg2ElementaryPacket(0xE0));
        RObject<CByteArray> payload(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
        packet->SetPayload(payload);
        if (pts >= 0) packet->SetPresentationTimestamp(pts);
        ASSERT_EQ(RESULT_OK, parser->AssemblePacket(packet));
        Collect(parser, frames, ended);
    };
    // The I picture's packet, the P picture's, then a B picture's packet
    // without a time: a packet without one starts no parse, so the P picture
    // stays open until the end.
    const Bytes third = {0, 0, 1, 0x00, 0, 0x1B, 0xFF, 0xF8, 0, 0, 1, 0x01, 0x33};
    feed(first, 3600);
    feed(second, 7200);
    EXPECT_EQ(1u, frames.size()) << "the I picture is whole once the next one starts";
    feed(third, -1);
    EXPECT_EQ(1u, frames.size()) << "a packet without a time parses nothing";
    ASSERT_EQ(RESULT_OK, parser->AssemblePacket(nullptr));
    Collect(parser, frames, ended);
    ASSERT_EQ(3u, frames.size());
    EXPECT_EQ(first, frames[0].bytes);
    EXPECT_EQ(second, frames[1].bytes);
    EXPECT_EQ(third, frames[2].bytes);
    EXPECT_EQ(7200, frames[1].pts);
    EXPECT_EQ(-1, frames[2].pts);

    // Packetised again: one aligned packet a unit with the unit's times.
    RObject<CMpeg2VideoStream> packer(new CMpeg2VideoStream());
    const long long times[][2] = {{3600, 0}, {7200, 7200}};
    for (int i = 0; i < 2; ++i) {
        const Bytes& bytes = i == 0 ? first : second;
        RObject<CMpeg2VideoSample> sample(
            new CMpeg2VideoSample(bytes.data(), static_cast<int>(bytes.size())));
        sample->SetPresentationTimestamp(times[i][0]);
        sample->SetDecodingTimestamp(times[i][1]);
        ASSERT_EQ(RESULT_OK, packer->FragmentSample(sample));
    }
    std::vector<RObject<CMpeg2ElementaryPacket>> packets;
    packer->ResetPackets();
    while (packer->NextPacket())
        packets.emplace_back(packer->GetPacket());
    ASSERT_EQ(2u, packets.size());
    packer->ResetSamples();
    EXPECT_FALSE(packer->NextSample()) << "the samples were handed on";
    for (int i = 0; i < 2; ++i) {
        CMpeg2ElementaryPacket* packet = packets[size_t(i)].ObjectPointer();
        ASSERT_NE(nullptr, packet);
        RObject<CByteArray> payload(packet->GetPayload());
        const Bytes& bytes = i == 0 ? first : second;
        ASSERT_NE(nullptr, payload.ObjectPointer());
        EXPECT_EQ(bytes, Bytes(payload->GetData(), payload->GetData() + payload->GetLength())) << i;
        EXPECT_EQ(0xE0, packet->GetStreamIdentifier());
        EXPECT_TRUE(packet->GetDataAlignmentIndicator());
        EXPECT_EQ(times[i][0], packet->GetPresentationTimestamp());
        EXPECT_EQ(times[i][1], packet->GetDecodingTimestamp()) << i;
    }
}

TEST(Mpeg2PsElementary, FfmpegDvdLpcmPacketsMatchTheProbe) {
    MediaTest::TempFolder folder("mpeg2ps");
    const std::string path = folder.Path("lpcm.vob");
    MediaTest::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi "
                          "-i sine=frequency=440:sample_rate=48000 -t 2 -ac 2 -c:v mpeg2video -c:a pcm_dvd "
                          "-f vob '" +
                          path + "'");
    const Bytes file = MediaTest::ReadFile(path);
    RObject<CMpeg2DvdPcmStream> parser(new CMpeg2DvdPcmStream());
    const std::vector<Frame> frames = Parse(file, parser, 0xBD, 0xA0);
    const std::vector<ProbedPacket> probed = Probe(path, "pcm_dvd");
    ASSERT_EQ(probed.size(), frames.size());
    long long bytes = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(probed[i].pts, frames[i].pts) << i;
        // ffprobe's packets keep the three coding parameter bytes in front.
        EXPECT_EQ(probed[i].size, static_cast<int>(frames[i].bytes.size()) + 3) << i;
        bytes += static_cast<long long>(frames[i].bytes.size());
    }
    // Two seconds of 16-bit stereo at 48 kHz.
    EXPECT_EQ(2LL * 48000 * 4, bytes);

    const unsigned char formats[][3] = {{0, 0x01, 0x80}, {0, 0x55, 0x80}, {0, 0x90, 0}, {0, 0x20, 0}};
    const struct {
        bool valid;
        int rate, channels, bits;
    } expected[] = {{true, 48000, 2, 16}, {true, 96000, 6, 20}, {true, 96000, 1, 24}, {false, 0, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        int rate = 0, channels = 0, bits = 0;
        EXPECT_EQ(expected[i].valid, CMpeg2DvdPcmSample::GetFormat(formats[i], rate, channels, bits)) << i;
        if (!expected[i].valid) continue;
        EXPECT_EQ(expected[i].rate, rate) << i;
        EXPECT_EQ(expected[i].channels, channels) << i;
        EXPECT_EQ(expected[i].bits, bits) << i;
    }
}

TEST(Mpeg2PsElementary, SamplesReadAgainFromTheirDataReferences) {
    MediaTest::TempFolder folder("mpeg2ps");
    const std::string path = folder.Path("reread.vob");
    MediaTest::RunCommand(
        "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi "
        "-i sine=frequency=440:sample_rate=48000 -f lavfi -i sine=frequency=220:sample_rate=48000 "
        "-t 2 -map 0 -map 1 -map 2 -c:v mpeg2video -c:a:0 ac3 -c:a:1 mp2 -f vob '" +
        path + "'");
    const Bytes file = MediaTest::ReadFile(path);
    RObject<CMemoryStream> stream = StreamOf(file);
    const struct {
        unsigned char type, id, substream;
        bool video;
    } kinds[] = {{0x02, 0xE0, 0, true}, {0x81, 0xBD, 0x80, false}, {0x04, 0xC0, 0, false}};
    for (const auto& kind : kinds) {
        RObject<CMpeg2ElementaryStream> parser(
            CMpeg2ProgramContainerReader::CreateParser(kind.type, kind.id, kind.substream));
        ASSERT_NE(nullptr, parser);
        const std::vector<Frame> frames = Parse(file, parser, kind.id, kind.substream);
        ASSERT_GT(frames.size(), 20u);
        for (size_t i = 0; i < frames.size(); i += 3) {
            RObject<CMpegPacketizedContainerDataReference> reference(
                new CMpegPacketizedContainerDataReference(
                    frames[i].position, static_cast<int>(frames[i].bytes.size()), frames[i].offset));
            EXPECT_TRUE(reference->IsType(FourCharCode(".mpg")));
            CMpeg2MediaSample* read = nullptr;
            ASSERT_EQ(RESULT_OK, CMpeg2ProgramContainerReader::ReadElementarySample(
                                     stream, kind.video, kind.type, kind.id, kind.substream, reference, read))
                << int(kind.type) << " " << i;
            RObject<CMpeg2MediaSample> held(read);
            RObject<CByteArray> bytes(kind.video ? WrittenBytes(read)
                                                 : static_cast<CMpeg2AudioFrameSample*>(read)->GetSample());
            EXPECT_EQ(frames[i].bytes, Bytes(bytes->GetData(), bytes->GetData() + bytes->GetLength()))
                << int(kind.type) << " " << i;
        }
        // An offset between two samples of one packet, and a position that
        // holds no packet of the stream.
        for (size_t i = 1; i < frames.size(); ++i) {
            if (frames[i].position != frames[i - 1].position) continue;
            RObject<CMpegPacketizedContainerDataReference> between(
                new CMpegPacketizedContainerDataReference(frames[i].position, 1, frames[i - 1].offset + 1));
            CMpeg2MediaSample* read = nullptr;
            EXPECT_EQ(RESULT_ERROR,
                      CMpeg2ProgramContainerReader::ReadElementarySample(
                          stream, kind.video, kind.type, kind.id, kind.substream, between, read));
            EXPECT_EQ(nullptr, read);
            break;
        }
        RObject<CMpegPacketizedContainerDataReference> end(
            new CMpegPacketizedContainerDataReference(static_cast<int64_t>(file.size()), 1, 0));
        CMpeg2MediaSample* read = nullptr;
        EXPECT_EQ(RESULT_ERROR, CMpeg2ProgramContainerReader::ReadElementarySample(
                                    stream, kind.video, kind.type, kind.id, kind.substream, end, read));
    }
    RObject<CMpegPacketizedContainerDataReference> any(new CMpegPacketizedContainerDataReference(0, 1, 0));
    CMpeg2MediaSample* read = nullptr;
    EXPECT_EQ(RESULT_NOT_SUPPORTED,
              CMpeg2ProgramContainerReader::ReadElementarySample(stream, false, 0x83, 0xBD, 0, any, read));
    EXPECT_EQ(RESULT_ARGUMENT_NULL,
              CMpeg2ProgramContainerReader::ReadElementarySample(stream, true, 0x02, 0xE0, 0, nullptr, read));
}

namespace {

// A frame of the header's length, its bytes after the header counting up.
Bytes MpegAudioFrame(std::initializer_list<unsigned char> header) {
    int rate = 0, channels = 0, samples = 0;
    Bytes frame(header);
    const int length = CMpeg2AudioSample::GetFrameLength(frame.data(), rate, channels, samples);
    EXPECT_GT(length, 4);
    for (int i = 4; i < length; ++i)
        frame.push_back(static_cast<unsigned char>(i));
    return frame;
}

RObject<CMpeg2AudioSample> HeldFrame(const Bytes& bytes) {
    RObject<CMpeg2AudioSample> frame(new CMpeg2AudioSample());
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    EXPECT_EQ(RESULT_OK, frame->SetSample(array));
    return frame;
}

} // namespace

TEST(Mpeg2PsElementary, MpegAudioFrameAccessorsAndBitRateTables) {
    const struct {
        Bytes header;
        int length, layer, frequency, mode, channels, samples, bitRate;
    } cases[] = {
        {{0xFF, 0xFB, 0x90, 0x64}, 417, 3, 44100, 1, 2, 1152, 128000}, // MPEG-1 Layer III
        {{0xFF, 0xFB, 0x92, 0x64}, 418, 3, 44100, 1, 2, 1152, 128000}, // padded
        {{0xFF, 0xF3, 0x84, 0xC4}, 192, 3, 24000, 3, 1, 576, 64000},   // half rate Layer III
        {{0xFF, 0xFD, 0xA4, 0x04}, 576, 2, 48000, 0, 2, 1152, 192000}, // MPEG-1 Layer II
        {{0xFF, 0xFF, 0x44, 0x84}, 128, 1, 48000, 2, 2, 384, 128000},  // MPEG-1 Layer I
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        RObject<CMpeg2AudioSample> frame =
            HeldFrame(MpegAudioFrame({c.header[0], c.header[1], c.header[2], c.header[3]}));
        EXPECT_EQ(c.length, frame->GetFrameLength());
        EXPECT_EQ(c.length, frame->GetLength());
        EXPECT_EQ(c.layer, frame->GetLayer());
        EXPECT_EQ(c.frequency, frame->GetSamplingFrequency());
        EXPECT_EQ(c.mode, frame->GetChannelMode());
        EXPECT_EQ(c.channels, frame->GetHeaderChannels());
        EXPECT_EQ(c.samples, frame->GetSamplesPerFrame());
        EXPECT_EQ(c.bitRate, frame->GetBitRate());
    }
    // The tables by index, ends 0.
    const int* tables[] = {CMpeg2AudioSample::Mpeg1Layer1BitRate, CMpeg2AudioSample::Mpeg1Layer2BitRate,
                           CMpeg2AudioSample::Mpeg1Layer3BitRate, CMpeg2AudioSample::Mpeg2Layer1BitRate,
                           CMpeg2AudioSample::Mpeg2Layer23BitRate};
    const int highest[] = {448000, 384000, 320000, 256000, 160000};
    for (int t = 0; t < 5; ++t) {
        EXPECT_EQ(0, tables[t][0]) << t;
        EXPECT_EQ(0, tables[t][15]) << t;
        EXPECT_EQ(highest[t], tables[t][14]) << t;
    }
    EXPECT_EQ(128000, CMpeg2AudioSample::Mpeg1Layer3BitRate[9]);

    // Fewer than four bytes held: every field 0, two channels.
    RObject<CMpeg2AudioSample> empty(new CMpeg2AudioSample());
    RObject<CByteArray> three(new CByteArray(3));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, empty->SetSample(three));
    EXPECT_EQ(0, empty->GetFrameLength());
    EXPECT_EQ(0, empty->GetLayer());
    EXPECT_EQ(0, empty->GetSamplingFrequency());
    EXPECT_EQ(0, empty->GetSamplesPerFrame());
    EXPECT_EQ(0, empty->GetBitRate());
    EXPECT_EQ(2, empty->GetHeaderChannels());

    // A length other than the header's is refused; a view of the first bytes is taken.
    Bytes frame = MpegAudioFrame({0xFF, 0xFB, 0x90, 0x64});
    RObject<CByteArray> hundred(new CByteArray(frame.data(), 100));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, empty->SetSample(hundred));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, empty->SetSample(nullptr));
    frame.resize(500, 0x55);
    RObject<CByteArray> longer(new CByteArray(frame.data(), 500));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, empty->SetSample(longer, 501));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, empty->SetSample(longer, 416));
    ASSERT_EQ(RESULT_OK, empty->SetSample(longer, 417));
    EXPECT_EQ(417, empty->GetLength());
    EXPECT_EQ(1152, empty->GetFrameSamples());
    EXPECT_EQ(44100, empty->GetSampleRate());
}

TEST(Mpeg2PsElementary, MpegAudioFrameSearchByAlignment) {
    const Bytes a = MpegAudioFrame({0xFF, 0xFD, 0xA4, 0x04}); // Layer II 192 kbit/s, 576 bytes
    const Bytes b = MpegAudioFrame({0xFF, 0xFD, 0x84, 0x04}); // Layer II 128 kbit/s, 384 bytes
    const Bytes reserved = {0xFF, 0xFD, 0xCC, 0x04, 0xFF, 0xFD, 0xF4, 0x04, 0xFF, 0xFD, 0x04, 0x04};
    // Garbage and headers that are no frame (sampling index 3, bit-rate
    // index 15 and 0), then a, a, b, a. The second a and b are skipped, as
    // each one's successor has another bit rate; the last a has none, and
    // the alignment decides.
    Bytes data = {0x00, 0x12, 0xFF, 0x00};
    data.insert(data.end(), reserved.begin(), reserved.end());
    const size_t first = data.size();
    for (const Bytes* f : {&a, &a, &b, &a})
        data.insert(data.end(), f->begin(), f->end());
    const struct {
        CMpeg2AudioSample::Alignment alignment;
        std::vector<int> lengths;
    } cases[] = {
        {CMpeg2AudioSample::AlignmentLoose, {576, 576}},
        {CMpeg2AudioSample::AlignmentEnd, {576, 576}},
        {CMpeg2AudioSample::AlignmentNext, {576}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alignment);
        RObject<CByteArray> array(new CByteArray(data.data(), static_cast<int>(data.size())));
        RObject<CMemoryStream> stream(new CMemoryStream(array));
        std::vector<int> found;
        std::vector<long long> at;
        CMpeg2AudioSample* frame = nullptr;
        for (;;) {
            const int length = CMpeg2AudioSample::Read(stream, c.alignment, frame);
            ASSERT_GE(length, 0);
            if (length == 0) break;
            found.push_back(length);
            at.push_back(frame->GetPosition());
            if (found.size() > 8) break;
        }
        RObject<CMpeg2AudioSample> last(frame);
        EXPECT_EQ(c.lengths, found);
        ASSERT_FALSE(at.empty());
        EXPECT_EQ(static_cast<long long>(first), at[0]);
        if (at.size() > 1) EXPECT_EQ(static_cast<long long>(data.size() - a.size()), at[1]);
    }
    // A frame cut by the end of the data is never taken.
    RObject<CByteArray> cut(new CByteArray(a.data(), 300));
    RObject<CMemoryStream> stream(new CMemoryStream(cut));
    CMpeg2AudioSample* frame = nullptr;
    EXPECT_EQ(0, CMpeg2AudioSample::Read(stream, CMpeg2AudioSample::AlignmentLoose, frame));
    EXPECT_EQ(nullptr, frame);
}
