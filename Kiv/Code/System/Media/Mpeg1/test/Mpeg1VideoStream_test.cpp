#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mpeg1/CMpeg1VideoAccessUnit.h"
#include "Media/Mpeg1/CMpeg1VideoStream.h"
#include "MediaTestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <sstream>
#include <tuple>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

struct UnitSeen {
    long long pts, dts, position;
    int size;
    bool reference;
};

void Drain(CMpeg1VideoStream* parser, std::vector<UnitSeen>& seen, bool& ended) {
    parser->ResetSamples();
    while (parser->NextSample()) {
        RObject<CMpeg1MediaSample> sample(parser->GetSample());
        if (sample == nullptr) {
            ended = true;
            continue;
        }
        seen.push_back({sample->GetPresentationTimestamp(), sample->GetDecodingTimestamp(),
                        sample->GetPosition(), sample->GetLength(), sample->IsReference()});
    }
    parser->ClearSamples();
}

long long Number(const std::string& s) {
    return s == "N/A" ? -1 : std::stoll(s);
}

TEST(Mpeg1VideoStreamFfmpeg, AccessUnitsMatchTheProbe) {
    MediaTest::TempFolder folder("mpeg1v");
    const std::string path = folder.Path("av.mpg");
    MediaTest::RunCommand(
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=2 "
        "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 -c:v mpeg1video -g 12 "
        "-bf 2 -c:a mp2 -f mpeg '" +
        path + "'");
    // The probe's frame parser gives every picture; where the frame begins in
    // a packet with timestamps, its position and those timestamps.
    const std::string probed = MediaTest::RunCommand(
        "ffprobe -v error -select_streams v -show_entries packet=pts,dts,pos,size,flags -of csv=p=0 '" +
        path + "'");
    std::vector<UnitSeen> expected;
    std::istringstream lines(probed);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> f;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ','))
            f.push_back(cell);
        ASSERT_EQ(5u, f.size()) << line;
        expected.push_back({Number(f[0]), Number(f[1]), Number(f[3]), std::stoi(f[2]), f[4][0] == 'K'});
    }
    ASSERT_EQ(50u, expected.size());

    const Bytes file = MediaTest::ReadFile(path);
    RObject<CByteArray> array(new CByteArray(file.data(), static_cast<int>(file.size())));
    RObject<CMemoryStream> stream(new CMemoryStream(array));
    RObject<CMpeg1VideoStream> parser(new CMpeg1VideoStream());
    EXPECT_EQ(0xE0, parser->GetStreamIdentifier());
    std::vector<UnitSeen> seen;
    bool ended = false;
    for (;;) {
        RObject<CMpeg1CodingUnit> unit;
        ASSERT_EQ(RESULT_OK, CMpeg1CodingUnit::Read(stream, unit));
        if (unit == nullptr) break;
        if (unit->GetUnitType() != 0xE0) continue;
        ASSERT_EQ(RESULT_OK, parser->AssemblePacket(
                                 static_cast<CMpeg1ElementaryPacket*>(static_cast<CMpeg1CodingUnit*>(unit))));
        Drain(parser, seen, ended);
    }
    ASSERT_EQ(RESULT_OK, parser->AssemblePacket(nullptr));
    Drain(parser, seen, ended);
    EXPECT_TRUE(ended);

    ASSERT_EQ(expected.size(), seen.size());
    int timed = 0;
    for (size_t i = 0; i < seen.size(); i++) {
        EXPECT_EQ(expected[i].size, seen[i].size) << i;
        EXPECT_EQ(expected[i].reference, seen[i].reference) << i;
        if (expected[i].position >= 0) EXPECT_EQ(expected[i].position, seen[i].position) << i;
        if (seen[i].pts >= 0) {
            timed++;
            EXPECT_EQ(expected[i].pts, seen[i].pts) << i;
            EXPECT_EQ(expected[i].dts, seen[i].dts) << i;
        }
    }
    EXPECT_GT(timed, 10);
}

TEST(Mpeg1VideoStream, UnitsSplitAfterThePictureAcrossPackets) {
    // Sequence header, GOP, picture, slice | picture, slice | sequence end.
    const Bytes stream = {0, 0,    1, 0xB3, 1, 2, 0,    0, 1, 0xB8, 3, 0,    0, 1, 0x00, 4, 0,   0,
                          1, 0x01, 5, 0,    0, 1, 0x00, 6, 0, 0,    1, 0x01, 7, 0, 0,    1, 0xB7};
    RObject<CMpeg1VideoStream> parser(new CMpeg1VideoStream());
    std::vector<UnitSeen> seen;
    bool ended = false;
    // Cut the stream into packets of 7 bytes; every second one carries a PTS.
    long long pts = 3600;
    for (size_t at = 0, n = 0; at < stream.size(); at += 7, n++) {
        const size_t length = std::min<size_t>(7, stream.size() - at);
        RObject<CMpeg1ElementaryPacket> packet(new CMpeg1ElementaryPacket(0xE0));
        if (n % 2 == 0) packet->SetPresentationTimestamp(pts += 3600);
        RObject<CByteArray> bytes(new CByteArray(stream.data() + at, static_cast<int>(length)));
        packet->SetPayload(bytes);
        ASSERT_EQ(RESULT_OK, parser->AssemblePacket(packet));
        Drain(parser, seen, ended);
    }
    ASSERT_EQ(RESULT_OK, parser->AssemblePacket(nullptr));
    Drain(parser, seen, ended);
    EXPECT_TRUE(ended);
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(21, seen[0].size);
    EXPECT_TRUE(seen[0].reference);
    EXPECT_EQ(7200, seen[0].pts);
    EXPECT_EQ(14, seen[1].size); // the end code stays with the last picture
    EXPECT_FALSE(seen[1].reference);
    EXPECT_EQ(-1, seen[1].pts); // it begins in a packet without a PTS
}

TEST(Mpeg1VideoStream, StartCodesAreFoundPastDecoysAtEveryPacketCut) {
    // Near misses (00 01, 00 00 02, lone 01 bytes) inside the units, zeros
    // before a start code that stay with the unit before, and start codes
    // cut at every offset by the packet boundaries.
    const Bytes stream = {0, 0, 1, 0xB3, 0x11, 0, 1, 0x22, 0, 0, 2, 0x33, 1, // sequence header
                          0, 0, 1, 0xB8, 0x44, 0,                            // group of pictures
                          0, 0, 1, 0x00, 0x55, 0, 1,                         // picture
                          0, 0, 1, 0x01, 0x66, 1, 1, 0,    0,                // slice, two zeros after it
                          0, 0, 1, 0x00, 0x77,                               // picture
                          0, 0, 1, 0x01, 0,    0, 2, 0x88,                   // slice
                          0, 0, 1, 0xB7};                                    // sequence end
    for (size_t cut = 1; cut <= stream.size(); cut++) {
        SCOPED_TRACE(cut);
        RObject<CMpeg1VideoStream> parser(new CMpeg1VideoStream());
        std::vector<UnitSeen> seen;
        bool ended = false;
        long long pts = 0;
        for (size_t at = 0; at < stream.size(); at += cut) {
            const size_t length = std::min(cut, stream.size() - at);
            RObject<CMpeg1ElementaryPacket> packet(new CMpeg1ElementaryPacket(0xE0));
            packet->SetPresentationTimestamp(pts += 3600);
            RObject<CByteArray> bytes(new CByteArray(stream.data() + at, static_cast<int>(length)));
            packet->SetPayload(bytes);
            ASSERT_EQ(RESULT_OK, parser->AssemblePacket(packet));
            Drain(parser, seen, ended);
        }
        ASSERT_EQ(RESULT_OK, parser->AssemblePacket(nullptr));
        Drain(parser, seen, ended);
        EXPECT_TRUE(ended);
        ASSERT_EQ(2u, seen.size());
        EXPECT_EQ(35, seen[0].size);
        EXPECT_TRUE(seen[0].reference);
        EXPECT_EQ(17, seen[1].size);
        EXPECT_FALSE(seen[1].reference);
    }
}

// The start codes the parser finds go to the access units: each holds the
// units a scan of its own bytes cuts, wherever the packets cut the stream.
TEST(Mpeg1VideoStream, AccessUnitsHoldTheUnitsAScanOfTheirBytesCuts) {
    const Bytes stream = {0, 0, 1, 0xB3, 0x11, 0, 1, 0x22, 0, 0, 2, 0x33, 1, 0, 0, 1, 0xB8, 0x44, 0, 0, 0, 1,
                          0x00, 0x55, 0, 0, 1, 0x01, 0x66, 1, 0, 0, 0, 1, 0x02, 0, 0, 1, 0xB2, 0x47, 0, 0, 1,
                          0x00, 0x77, 0, 0, 1, 0x01, 0, 0, 2, 0x88, 0, 0, 1, 0xAF, 0, 0, 1, 0xB7};
    using Unit = std::tuple<int, long long, Bytes>;
    const auto unitsOf = [](CMpeg1VideoAccessUnit* unit) {
        std::vector<Unit> units;
        unit->ResetCodingUnits();
        while (unit->MoveNextCodingUnit()) {
            RObject<CMpeg1VideoCodingUnit> current(unit->GetCurrentCodingUnit());
            RObject<CByteArray> buffer(current->GetBuffer());
            units.emplace_back(current->GetUnitType(), current->GetPosition(),
                               Bytes(buffer->GetData(), buffer->GetData() + buffer->GetLength()));
        }
        return units;
    };
    for (size_t cut = 1; cut <= stream.size(); cut++) {
        SCOPED_TRACE(cut);
        RObject<CMpeg1VideoStream> parser(new CMpeg1VideoStream());
        int samples = 0, units = 0;
        Bytes joined;
        const auto check = [&] {
            parser->ResetSamples();
            while (parser->NextSample()) {
                RObject<CMpeg1MediaSample> sample(parser->GetSample());
                if (sample == nullptr) continue;
                auto* video = static_cast<CMpeg1VideoSample*>(sample.ObjectPointer());
                RObject<CMpeg1VideoAccessUnit> unit(video->GetAccessUnit());
                const int count = unit->GetCount();
                RObject<CByteArray> bytes(new CByteArray(unit->GetLength()));
                ASSERT_EQ(RESULT_OK, unit->Write(bytes));
                joined.insert(joined.end(), bytes->GetData(), bytes->GetData() + bytes->GetLength());
                RObject<CMpeg1VideoAccessUnit> scanned(new CMpeg1VideoAccessUnit());
                RObject<CMemoryStream> over(new CMemoryStream(bytes));
                ASSERT_EQ(RESULT_OK, scanned->Read(over.ObjectPointer(), false));
                EXPECT_EQ(scanned->GetCount(), count);
                EXPECT_EQ(unitsOf(scanned), unitsOf(unit));
                ++samples;
                units += count;
            }
            parser->ClearSamples();
        };
        long long pts = 0;
        for (size_t at = 0; at < stream.size(); at += cut) {
            const size_t length = std::min(cut, stream.size() - at);
            RObject<CMpeg1ElementaryPacket> packet(new CMpeg1ElementaryPacket(0xE0));
            packet->SetPresentationTimestamp(pts += 3600);
            RObject<CByteArray> bytes(new CByteArray(stream.data() + at, static_cast<int>(length)));
            packet->SetPayload(bytes);
            ASSERT_EQ(RESULT_OK, parser->AssemblePacket(packet));
            check();
        }
        ASSERT_EQ(RESULT_OK, parser->AssemblePacket(nullptr));
        check();
        EXPECT_EQ(2, samples);
        EXPECT_EQ(10, units);
        EXPECT_EQ(stream, joined);
    }
    // A stream ending in a start code without its type: the last unit is refused, as its scan refuses it.
    Bytes bare = stream;
    bare.insert(bare.end(), {0, 0, 1});
    RObject<CMpeg1VideoStream> parser(new CMpeg1VideoStream());
    RObject<CMpeg1ElementaryPacket> packet(new CMpeg1ElementaryPacket(0xE0));
    packet->SetPresentationTimestamp(3600);
    RObject<CByteArray> bytes(new CByteArray(bare.data(), static_cast<int>(bare.size())));
    packet->SetPayload(bytes);
    ASSERT_EQ(RESULT_OK, parser->AssemblePacket(packet));
    EXPECT_EQ(RESULT_IO_ERROR, parser->AssemblePacket(nullptr));
}

} // namespace
