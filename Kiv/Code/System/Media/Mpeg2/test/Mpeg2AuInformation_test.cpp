// The DVB AU information record of an H.264 picture, and ETV data, which
// yields no samples.
#include "CByteArray.h"
#include "Media/Mpeg2/Mpeg2AuInformation.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "Media/Mpeg4/CMpeg4AvcPpsNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcSpsNalUnit.h"
#include "MediaTestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

TEST(Mpeg2AuInformation, FrameRateCodeIsTheNearestListedRate) {
    const struct {
        double rate;
        int result;
        int code;
    } cases[] = {
        {25.0, RESULT_OK, 3},
        {29.97002997, RESULT_OK, 4},
        {30.0, RESULT_OK, 5},
        {24000.0 / 1001, RESULT_OK, 1},
        {24.0, RESULT_OK, 2},
        {60000.0 / 1001, RESULT_OK, 7},
        {60.0, RESULT_OK, 8},
        {50.5, RESULT_OK, 6},
        // Half way between 24 and 25: the smaller code.
        {24.5, RESULT_OK, 2},
        {48.0, RESULT_NOT_IMPLEMENTED, 0},
        {12.5, RESULT_NOT_IMPLEMENTED, 0},
        {61.0, RESULT_NOT_IMPLEMENTED, 0},
    };
    for (const auto& c : cases) {
        CMpeg2AuInformation* made = nullptr;
        EXPECT_EQ(CMpeg2AuInformation::Create(c.rate, made), c.result) << c.rate;
        RObject<CMpeg2AuInformation> held(made);
        EXPECT_EQ(made != nullptr, c.result == RESULT_OK) << c.rate;
        if (made != nullptr) EXPECT_EQ(made->GetFrameRateCode(), c.code) << c.rate;
    }
}

struct Picture {
    RObject<CMpeg4AvcAccessUnit> unit;
    RObject<CMpeg4AvcSpsNalUnit> sps;
    RObject<CMpeg4AvcPpsNalUnit> pps;
};

// The access units of an Annex B stream cut at each access unit delimiter.
std::vector<Picture> Pictures(const std::string& path) {
    const std::vector<unsigned char> file = MediaTest::ReadFile(path);
    std::vector<size_t> starts;
    for (size_t i = 0; i + 4 < file.size(); ++i)
        if (file[i] == 0 && file[i + 1] == 0 && file[i + 2] == 1 && (file[i + 3] & 0x1F) == 9)
            starts.push_back(i > 0 && file[i - 1] == 0 ? i - 1 : i);
    starts.push_back(file.size());
    std::vector<Picture> out;
    RObject<CMpeg4AvcSpsNalUnit> sps;
    RObject<CMpeg4AvcPpsNalUnit> pps;
    for (size_t k = 0; k + 1 < starts.size(); ++k) {
        RObject<CByteArray> bytes(new CByteArray(file.data() + starts[k], int(starts[k + 1] - starts[k])));
        Picture picture;
        picture.unit = new CMpeg4AvcAccessUnit();
        EXPECT_EQ(RESULT_OK, picture.unit->ReadH264(bytes, bytes->GetLength()));
        if (picture.unit->ContainsNalUnit(7)) {
            CMpeg4AvcProperties* properties = nullptr;
            EXPECT_EQ(RESULT_OK, CMpeg4AvcProperties::Create(picture.unit, properties));
            RObject<CMpeg4AvcProperties> held(properties);
            if (properties != nullptr) {
                sps = properties->GetSequenceParameterSet();
                pps = properties->GetPictureParameterSet();
            }
        }
        picture.sps = sps;
        picture.pps = pps;
        out.push_back(picture);
    }
    return out;
}

TEST(Mpeg2AuInformation, RecordOfEachPictureOfAnEncodedStream) {
    MediaTest::TempFolder folder("auinfo");
    const std::string path = folder.Path("high.h264");
    MediaTest::RunCommand(
        "ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 12 -c:v libx264 "
        "-profile:v high -level 4.1 -bf 2 -g 12 -x264-params aud=1 -y " +
        path);
    const std::vector<Picture> pictures = Pictures(path);
    ASSERT_EQ(pictures.size(), 12u);
    RObject<CMpeg2AuInformation> information;
    ASSERT_EQ(RESULT_OK, CMpeg2AuInformation::Create(25.0, *&information));

    // The first is the IDR picture: coding type 8, a reference picture.
    CByteArray* bytes = nullptr;
    ASSERT_EQ(RESULT_OK, information->Read(pictures[0].sps, pictures[0].pps, pictures[0].unit, 90000, bytes));
    RObject<CByteArray> first(bytes);
    const std::vector<unsigned char> expected = {0x02, 0x0A, 0x28, 0xCE, 0x00, 0x00,
                                                 0xAF, 0xC8, 0x03, 0x64, 0x00, 0x29};
    ASSERT_EQ(first->GetLength(), 12);
    EXPECT_EQ(std::vector<unsigned char>(first->GetData(), first->GetData() + 12), expected);

    // The others by their slice types (ffprobe's picture types), the 33rd PTS bit dropped.
    const std::string types =
        MediaTest::RunCommand("ffprobe -v error -show_entries frame=pict_type -of csv=p=0 " + path);
    std::vector<char> seen;
    for (const char c : types)
        if (c == 'I' || c == 'P' || c == 'B') seen.push_back(c);
    ASSERT_EQ(seen.size(), 12u);
    // ffprobe lists frames in display order; read the decoding order's types from the records.
    int counts[3] = {};
    for (size_t i = 0; i < pictures.size(); ++i) {
        bytes = nullptr;
        const int64_t pts = (int64_t(1) << 32) + int64_t(i) * 3600 * 2;
        ASSERT_EQ(RESULT_OK,
                  information->Read(pictures[i].sps, pictures[i].pps, pictures[i].unit, pts, bytes));
        RObject<CByteArray> record(bytes);
        ASSERT_EQ(record->GetLength(), 12);
        const unsigned char* d = record->GetData();
        const int type = d[2] & 0x0F;
        EXPECT_TRUE(type == 8 || type == 2 || type == 1) << i << " " << type;
        EXPECT_EQ(type == 8, i == 0) << i;
        counts[type == 8 ? 0 : type == 2 ? 1 : 2] += 1;
        const uint32_t field = uint32_t(d[4]) << 24 | uint32_t(d[5]) << 16 | uint32_t(d[6]) << 8 | d[7];
        EXPECT_EQ(field, uint32_t(pts >> 1)) << i;
        EXPECT_EQ(d[3] & 0x0F, 0x0E) << i;
    }
    int expectedCounts[3] = {};
    for (const char c : seen)
        expectedCounts[c == 'I' ? 0 : c == 'P' ? 1 : 2] += 1;
    EXPECT_EQ(counts[0], expectedCounts[0]);
    EXPECT_EQ(counts[1], expectedCounts[1]);
    EXPECT_EQ(counts[2], expectedCounts[2]);

    // Without parameter sets nothing is filled and out stays as it was.
    CByteArray* untouched = nullptr;
    EXPECT_EQ(RESULT_ARGUMENT_NULL,
              information->Read(nullptr, pictures[0].pps, pictures[0].unit, 0, untouched));
    EXPECT_EQ(untouched, nullptr);
}

TEST(Mpeg2EtvStream, PacketsNeverBecomeSamples) {
    RObject<CMpeg2EtvStream> stream(new CMpeg2EtvStream());
    EXPECT_EQ(stream->GetStreamIdentifier(), 0xC0);
    const long long times[] = {-1, 900, 900, 1800};
    const bool assembles[] = {false, true, false, true};
    for (size_t i = 0; i < 4; ++i) {
        RObject<CMpeg2ElementaryPacket> packet(new CMpeg2ElementaryPacket(0xC0));
        if (times[i] >= 0) packet->SetPresentationTimestamp(times[i]);
        RObject<CByteArray> payload(new CByteArray(std::vector<unsigned char>(20, 0x5A).data(), 20));
        packet->SetPayload(payload);
        EXPECT_EQ(stream->CanAssemble(packet), assembles[i]) << i;
        EXPECT_EQ(RESULT_OK, stream->AssemblePacket(packet));
        stream->ResetSamples();
        EXPECT_FALSE(stream->NextSample()) << i;
    }
    // The end gives only the end marker.
    EXPECT_EQ(RESULT_OK, stream->AssemblePacket(nullptr));
    stream->ResetSamples();
    ASSERT_TRUE(stream->NextSample());
    EXPECT_EQ(stream->GetSample(), nullptr);
    EXPECT_FALSE(stream->NextSample());
}

TEST(Mpeg2EtvStream, PacketsWithoutTimesDoNotPileUp) {
    RObject<CMpeg2EtvStream> stream(new CMpeg2EtvStream());
    int most = 0;
    for (int i = 0; i < 1000; ++i) {
        RObject<CMpeg2ElementaryPacket> packet(new CMpeg2ElementaryPacket(0xC0));
        RObject<CByteArray> payload(new CByteArray(std::vector<unsigned char>(184, 0x5A).data(), 184));
        packet->SetPayload(payload);
        ASSERT_EQ(RESULT_OK, stream->AssemblePacket(packet));
        int held = 0;
        stream->ResetPackets();
        while (stream->NextPacket())
            ++held;
        most = std::max(most, held);
        stream->ResetSamples();
        ASSERT_FALSE(stream->NextSample()) << i;
    }
    EXPECT_GT(most, 1);
    EXPECT_LE(most, CMpeg2EtvStream::PacketLimit + 1);
}

} // namespace
