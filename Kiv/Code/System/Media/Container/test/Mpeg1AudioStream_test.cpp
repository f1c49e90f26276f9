#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mpeg1/CMpeg1AudioStream.h"
#include "MediaTestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

struct FrameSeen {
    long long pts, position; // position -1: not compared
    int size;
};

std::vector<FrameSeen> Frames(CMpeg1AudioStream* parser, bool& ended) {
    std::vector<FrameSeen> seen;
    parser->ResetSamples();
    while (parser->NextSample()) {
        RObject<CMpeg1MediaSample> sample(parser->GetSample());
        if (sample == nullptr) {
            ended = true;
            continue;
        }
        auto* frame = static_cast<CMpeg1AudioSample*>(static_cast<CMpeg1MediaSample*>(sample));
        RObject<CByteArray> bytes(frame->GetBuffer());
        EXPECT_TRUE(bytes != nullptr && bytes->GetLength() >= 4 && bytes->GetData()[0] == 0xFF);
        EXPECT_EQ(sample->GetPresentationTimestamp(), sample->GetDecodingTimestamp());
        seen.push_back({sample->GetPresentationTimestamp(), sample->GetPosition(), sample->GetLength()});
    }
    parser->ClearSamples();
    return seen;
}

TEST(Mpeg1AudioStreamFfmpeg, FramesMatchTheProbe) {
    MediaTest::TempFolder folder("mpeg1a");
    const std::string path = folder.Path("av.mpg");
    MediaTest::RunCommand(
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=2 "
        "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 -c:v mpeg1video -c:a mp2 "
        "-b:a 128k -f mpeg '" +
        path + "'");
    // With the frame parser, the probe gives every frame; the position only
    // for a frame that begins in a packet of its own timestamp.
    const std::string probed = MediaTest::RunCommand(
        "ffprobe -v error -select_streams a -show_entries packet=pts,pos,size -of csv=p=0 '" + path + "'");
    std::vector<FrameSeen> expected;
    std::istringstream lines(probed);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> f;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ','))
            f.push_back(cell);
        ASSERT_EQ(3u, f.size()) << line;
        expected.push_back({std::stoll(f[0]), f[2] == "N/A" ? -1 : std::stoll(f[2]), std::stoi(f[1])});
    }
    ASSERT_GT(expected.size(), 50u);

    const Bytes file = MediaTest::ReadFile(path);
    RObject<CByteArray> array(new CByteArray(file.data(), static_cast<int>(file.size())));
    RObject<CMemoryStream> stream(new CMemoryStream(array));
    RObject<CMpeg1AudioStream> parser(new CMpeg1AudioStream());
    EXPECT_EQ(0xC0, parser->GetStreamIdentifier());
    std::vector<FrameSeen> seen;
    bool ended = false;
    for (;;) {
        RObject<CMpeg1CodingUnit> unit;
        ASSERT_EQ(RESULT_OK, CMpeg1CodingUnit::Read(stream, unit));
        if (unit == nullptr) break;
        if (unit->GetUnitType() != 0xC0) continue;
        ASSERT_EQ(RESULT_OK, parser->AssemblePacket(
                                 static_cast<CMpeg1ElementaryPacket*>(static_cast<CMpeg1CodingUnit*>(unit))));
        for (const FrameSeen& f : Frames(parser, ended))
            seen.push_back(f);
    }
    ASSERT_EQ(RESULT_OK, parser->AssemblePacket(nullptr));
    for (const FrameSeen& f : Frames(parser, ended))
        seen.push_back(f);
    EXPECT_TRUE(ended);

    ASSERT_EQ(expected.size(), seen.size());
    for (size_t i = 0; i < seen.size(); i++) {
        EXPECT_EQ(expected[i].pts, seen[i].pts) << i;
        EXPECT_EQ(expected[i].size, seen[i].size) << i;
        if (expected[i].position >= 0) EXPECT_EQ(expected[i].position, seen[i].position) << i;
        // The frame's first byte lies in the packet it names.
        if (i > 0) EXPECT_GE(seen[i].position, seen[i - 1].position) << i;
    }
}

TEST(Mpeg1AudioStream, ResyncsAndFlushesAShortLastFrame) {
    // Layer II, 48 kHz, 32 kbit/s: 96-byte frames.
    Bytes frame(96, 0x11);
    frame[0] = 0xFF;
    frame[1] = 0xFD;
    frame[2] = 0x14;
    frame[3] = 0x00;
    Bytes payload = {0x00, 0x42}; // garbage before the first sync word
    payload.insert(payload.end(), frame.begin(), frame.end());
    payload.insert(payload.end(), frame.begin(), frame.begin() + 50); // cut short

    RObject<CMpeg1AudioStream> parser(new CMpeg1AudioStream());
    RObject<CMpeg1ElementaryPacket> packet(new CMpeg1ElementaryPacket(0xC0));
    packet->SetPresentationTimestamp(9000);
    RObject<CByteArray> bytes(new CByteArray(payload.data(), static_cast<int>(payload.size())));
    packet->SetPayload(bytes);
    ASSERT_EQ(RESULT_OK, parser->AssemblePacket(packet));
    bool ended = false;
    std::vector<FrameSeen> seen = Frames(parser, ended);
    ASSERT_EQ(1u, seen.size()); // the second frame waits for more bytes
    EXPECT_EQ(9000, seen[0].pts);
    EXPECT_EQ(96, seen[0].size);
    ASSERT_EQ(RESULT_OK, parser->AssemblePacket(nullptr));
    seen = Frames(parser, ended);
    EXPECT_TRUE(ended);
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(9000 + 1152 * 90000 / 48000, seen[0].pts);
    EXPECT_EQ(50, seen[0].size);
}

} // namespace
