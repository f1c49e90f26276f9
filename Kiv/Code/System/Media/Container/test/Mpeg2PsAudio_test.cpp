#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mpeg2/Mpeg2AudioStreams.h"
#include "Media/Mpeg2/Mpeg2ElementaryStream.h"
#include "Media/Mpeg2/Mpeg2ProgramStream.h"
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

RObject<CMemoryStream> StreamOf(const Bytes& bytes) {
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    return RObject<CMemoryStream>(new CMemoryStream(array));
}

struct Frame {
    long long pts, position;
    int offset;
    Bytes bytes;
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
        auto* frame = static_cast<CMpeg2AudioFrameSample*>(sample.ObjectPointer());
        RObject<CByteArray> bytes(frame->GetSample());
        frames.push_back({frame->GetPresentationTimestamp(), frame->GetPosition(), frame->GetOffset(),
                          Bytes(bytes->GetData(), bytes->GetData() + bytes->GetLength())});
    }
    parser->ClearSamples();
}

// Every PES packet of the stream (and substream) given to the parser, then the end.
std::vector<Frame> Parse(const Bytes& file, CMpeg2ElementaryStream* parser, unsigned char id, unsigned char substream) {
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
};

std::vector<ProbedPacket> Probe(const std::string& path, const std::string& codec) {
    const std::string streams = MediaTest::RunCommand("ffprobe -v error -show_entries stream=index,codec_name -of csv=p=0 '" +
                                                      path + "'");
    std::string index;
    std::istringstream lines(streams);
    for (std::string line; std::getline(lines, line);)
        if (line.find("," + codec) != std::string::npos) index = line.substr(0, line.find(','));
    EXPECT_FALSE(index.empty()) << codec;
    const std::string text = MediaTest::RunCommand("ffprobe -v error -select_streams " + index +
                                                   " -show_entries packet=pts,size -of csv=p=0 '" + path + "'");
    std::vector<ProbedPacket> packets;
    std::istringstream rows(text);
    for (std::string line; std::getline(rows, line);) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        packets.push_back({std::stoll(line.substr(0, comma)), std::stoi(line.substr(comma + 1))});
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

void ExpectLikeProbe(const std::vector<Frame>& frames, const std::vector<ProbedPacket>& probed, const Bytes& file) {
    ASSERT_EQ(probed.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(probed[i].pts, frames[i].pts) << i;
        EXPECT_EQ(probed[i].size, static_cast<int>(frames[i].bytes.size())) << i;
    }
    for (size_t i = 0; i < frames.size(); i += 7)
        ExpectFoundAgain(file, frames[i]);
}

} // namespace

TEST(Mpeg2PsAudio, FfmpegMp2AndAc3FramesMatchTheProbe) {
    MediaTest::TempFolder folder("mpeg2ps");
    const std::string path = folder.Path("audio.vob");
    MediaTest::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi "
                          "-i sine=frequency=440:sample_rate=48000 -f lavfi -i sine=frequency=220:sample_rate=48000 "
                          "-t 3 -map 0 -map 1 -map 2 -c:v mpeg2video -c:a:0 ac3 -c:a:1 mp2 -f vob '" + path + "'");
    const Bytes file = MediaTest::ReadFile(path);

    RObject<CMpeg2AudioStream> mp2(new CMpeg2AudioStream());
    const std::vector<Frame> mp2Frames = Parse(file, mp2, 0xC0, 0);
    ExpectLikeProbe(mp2Frames, Probe(path, "mp2"), file);

    RObject<CMpeg2Ac3Stream> ac3(new CMpeg2Ac3Stream());
    const std::vector<Frame> ac3Frames = Parse(file, ac3, 0xBD, 0x80);
    ExpectLikeProbe(ac3Frames, Probe(path, "ac3"), file);
}

TEST(Mpeg2PsAudio, FramesAcrossPacketsGarbageAndACutLastFrame) {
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

TEST(Mpeg2PsAudio, Ac3FrameSizes) {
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
