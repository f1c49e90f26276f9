#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mpeg1/CMpeg1AudioStream.h"
#include "MediaTestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <initializer_list>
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

// One Layer II frame at 48 kHz (MPEG-1) whose bit rate index gives its length.
Bytes Mp2Frame(int bitRateIndex, unsigned char fourth = 0x00, unsigned char second = 0xFD) {
    static constexpr int kbits[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
    const size_t length = second == 0xFD ? static_cast<size_t>(144 * kbits[bitRateIndex] * 1000 / 48000)
                                         : static_cast<size_t>(144 * kbits[bitRateIndex] * 1000 / 24000);
    Bytes frame(length, 0x11);
    frame[0] = 0xFF;
    frame[1] = second;
    frame[2] = static_cast<unsigned char>(bitRateIndex << 4 | 0x04);
    frame[3] = fourth;
    return frame;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Frames are confirmed by the header after them; at the end only one that
// ends with the data counts, so a last frame cut short is dropped.
TEST(Mpeg1AudioStream, FramesAreConfirmedByTheNextHeader) {
    const Bytes a = Mp2Frame(1); // 96 bytes
    const Bytes b = Mp2Frame(2); // 144 bytes
    // Joint stereo with another mode extension: the same stream.
    const Bytes joint1 = Mp2Frame(1, 0x40), joint2 = Mp2Frame(1, 0x70);
    // MPEG-2.5 (the shorter sync word) is not taken.
    Bytes lowRate = Mp2Frame(1, 0x00, 0xE5);
    const struct {
        const char* name;
        Bytes payload;
        std::vector<int> early; // frame sizes handed out before the end
        std::vector<int> last;  // and at the end
    } cases[] = {
        {"garbage, a frame, one cut short",
         Join({{0x00, 0x42}, a, Bytes(a.begin(), a.begin() + 50)}),
         {96},
         {}},
        {"the last frame whole", Join({a, a, a}), {96, 96}, {96}},
        {"another bit rate follows", Join({a, b, b}), {144}, {144}},
        {"mode extensions differ", Join({joint1, joint2, joint1}), {96, 96}, {96}},
        {"a few bytes after the last frame", Join({a, a, {0x00, 0x00}}), {96}, {}},
        {"MPEG-2.5", Join({lowRate, lowRate, lowRate}), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CMpeg1AudioStream> parser(new CMpeg1AudioStream());
        RObject<CMpeg1ElementaryPacket> packet(new CMpeg1ElementaryPacket(0xC0));
        packet->SetPresentationTimestamp(9000);
        RObject<CByteArray> bytes(new CByteArray(c.payload.data(), static_cast<int>(c.payload.size())));
        packet->SetPayload(bytes);
        ASSERT_EQ(RESULT_OK, parser->AssemblePacket(packet));
        bool ended = false;
        std::vector<int> sizes;
        std::vector<FrameSeen> seen = Frames(parser, ended);
        for (const FrameSeen& f : seen)
            sizes.push_back(f.size);
        EXPECT_EQ(c.early, sizes);
        if (!seen.empty()) EXPECT_EQ(9000, seen[0].pts);
        ASSERT_EQ(RESULT_OK, parser->AssemblePacket(nullptr));
        sizes.clear();
        for (const FrameSeen& f : Frames(parser, ended))
            sizes.push_back(f.size);
        EXPECT_TRUE(ended);
        EXPECT_EQ(c.last, sizes);
    }
}

// The header accessors of a frame, and the frame search that the parser runs.
TEST(Mpeg1AudioStream, FrameHeadersAndTheFrameSearch) {
    const struct {
        unsigned char header[4];
        int length, layer, frequency, mode, channels, samples, bitRate;
    } headers[] = {
        // MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, joint stereo; then padded.
        {{0xFF, 0xFB, 0x90, 0x64}, 417, 3, 44100, 1, 2, 1152, 128000},
        {{0xFF, 0xFB, 0x92, 0x64}, 418, 3, 44100, 1, 2, 1152, 128000},
        // ID 0 Layer III, 64 kbit/s at 24 kHz, single channel.
        {{0xFF, 0xF3, 0x84, 0xC0}, 192, 3, 24000, 3, 1, 576, 64000},
        // Layer I at 48 kHz, 32 kbit/s, dual channel.
        {{0xFF, 0xFF, 0x14, 0x80}, 32, 1, 48000, 2, 2, 384, 32000},
        // Free format, index 15 and a reserved frequency are no frames.
        {{0xFF, 0xFB, 0x00, 0x64}, 0, 3, 44100, 1, 2, 1152, 0},
        {{0xFF, 0xFB, 0xF0, 0x64}, 0, 3, 44100, 1, 2, 1152, 0},
        {{0xFF, 0xFB, 0x9C, 0x64}, 0, 3, 0, 1, 2, 1152, 0},
    };
    for (const auto& h : headers) {
        SCOPED_TRACE(static_cast<int>(h.header[2]));
        EXPECT_EQ(h.length, CMpeg1AudioSample::GetFrameLength(h.header));
        RObject<CMpeg1AudioSample> frame(new CMpeg1AudioSample());
        RObject<CByteArray> bytes(new CByteArray(h.header, 4));
        RObject<CMemoryStream> stream(new CMemoryStream(bytes));
        ASSERT_GE(frame->Read(static_cast<CStream*>(stream.ObjectPointer()), 4), 0);
        EXPECT_EQ(h.layer, frame->GetLayer());
        EXPECT_EQ(h.frequency, frame->GetSamplingFrequency());
        EXPECT_EQ(h.mode, frame->GetChannelMode());
        EXPECT_EQ(h.channels, frame->GetChannels());
        EXPECT_EQ(h.samples, frame->GetSamplesPerFrame());
        if (h.length > 0) EXPECT_EQ(h.bitRate, frame->GetBitRate());
    }
    // Fewer than four bytes: every field 0, two channels.
    RObject<CMpeg1AudioSample> shortFrame(new CMpeg1AudioSample());
    RObject<CByteArray> three(new CByteArray(headers[0].header, 3));
    RObject<CMemoryStream> threeStream(new CMemoryStream(three));
    ASSERT_GE(shortFrame->Read(static_cast<CStream*>(threeStream.ObjectPointer()), 3), 0);
    EXPECT_EQ(0, shortFrame->GetLayer());
    EXPECT_EQ(0, shortFrame->GetSamplingFrequency());
    EXPECT_EQ(0, shortFrame->GetSamplesPerFrame());
    EXPECT_EQ(0, shortFrame->GetBitRate());
    EXPECT_EQ(2, shortFrame->GetChannels());

    // The search: garbage passed over, a frame confirmed by the next; the
    // last one only when final and ending the data.
    const Bytes a = Mp2Frame(1);
    const Bytes data = Join({{0x00, 0x42}, a, a});
    RObject<CByteArray> bytes(new CByteArray(data.data(), static_cast<int>(data.size())));
    for (bool final : {false, true}) {
        SCOPED_TRACE(final);
        RObject<CMemoryStream> stream(new CMemoryStream(bytes));
        std::vector<long long> positions;
        for (;;) {
            CMpeg1AudioSample* found = nullptr;
            const int length = CMpeg1AudioSample::Read(stream, final, found);
            RObject<CMpeg1AudioSample> held(found);
            ASSERT_GE(length, 0);
            if (found == nullptr) break;
            EXPECT_EQ(96, length);
            RObject<CByteArray> frameBytes(found->GetBuffer());
            EXPECT_EQ(a, Bytes(frameBytes->GetData(), frameBytes->GetData() + frameBytes->GetLength()));
            positions.push_back(found->GetPosition());
        }
        EXPECT_EQ(final ? (std::vector<long long>{2, 98}) : (std::vector<long long>{2}), positions);
    }
}

} // namespace
