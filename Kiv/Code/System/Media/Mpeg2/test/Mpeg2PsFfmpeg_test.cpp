#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mpeg2/Mpeg2ElementaryStream.h"
#include "Media/Mpeg2/Mpeg2ProgramStream.h"
#include "MediaTestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

// What one elementary stream's PES packets add up to.
struct PesTotals {
    long long payloadBytes = 0;
    std::set<long long> pts;
};

// What walking a whole file unit by unit finds.
struct Walk {
    std::vector<long long> packPositions;
    std::vector<long long> clockReferences;
    int systemHeaders = 0;
    int maps = 0;
    int ends = 0;
    // Keyed by stream_id << 8 | substream id.
    std::map<int, PesTotals> streams;
    long long stoppedAt = 0;
};

Walk WalkUnits(CStream* stream) {
    Walk walk;
    for (;;) {
        CMpeg2CodingUnit* unit = nullptr;
        const int result = CMpeg2CodingUnit::Read(stream, kMpeg2ProgramStreamType, unit);
        EXPECT_EQ(RESULT_OK, result);
        if (unit == nullptr) break;
        RObject<CMpeg2CodingUnit> held(unit);
        switch (unit->GetUnitType()) {
        case 0xBA: {
            auto* pack = static_cast<CMpeg2ProgramStreamPackHeader*>(unit);
            walk.packPositions.push_back(pack->GetPosition());
            walk.clockReferences.push_back(pack->GetSystemClockReference());
            break;
        }
        case 0xBB:
            ++walk.systemHeaders;
            break;
        case 0xBC:
            ++walk.maps;
            break;
        case 0xB9:
            ++walk.ends;
            break;
        default:
            if (unit->GetType() == FourCharCode("pesp")) {
                auto* pes = static_cast<CMpeg2ElementaryPacket*>(unit);
                PesTotals& totals =
                    walk.streams[pes->GetStreamIdentifier() << 8 | pes->GetSubstreamIdentifier()];
                totals.payloadBytes += pes->GetPayloadLength();
                if (pes->GetPresentationTimestamp() >= 0) totals.pts.insert(pes->GetPresentationTimestamp());
            }
            break;
        }
    }
    walk.stoppedAt = stream->GetPosition();
    return walk;
}

// ffprobe's packets of one kind: their sizes summed and their PTS (90 kHz).
PesTotals Probed(const std::string& path, const char* kind) {
    const std::string text =
        MediaTest::RunCommand("ffprobe -v error -select_streams " + std::string(kind) +
                              " -show_entries packet=pts,size -of csv=p=0 '" + path + "'");
    PesTotals totals;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        const std::string pts = line.substr(0, comma);
        if (pts != "N/A") totals.pts.insert(std::stoll(pts));
        totals.payloadBytes += std::stoll(line.substr(comma + 1));
    }
    return totals;
}

RObject<CMemoryStream> StreamOf(const Bytes& bytes) {
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    return RObject<CMemoryStream>(new CMemoryStream(array));
}

void ExpectSameAsProbe(const Walk& walk, const std::string& path, int key, const char* kind) {
    const auto found = walk.streams.find(key);
    ASSERT_NE(walk.streams.end(), found) << kind;
    const PesTotals probed = Probed(path, kind);
    EXPECT_EQ(probed.payloadBytes, found->second.payloadBytes) << kind;
    ASSERT_FALSE(found->second.pts.empty()) << kind;
    // Every PES timestamp is that of a frame ffprobe finds.
    for (long long pts : found->second.pts)
        EXPECT_EQ(1u, probed.pts.count(pts)) << kind << " " << pts;
}

} // namespace

TEST(Mpeg2PsFfmpeg, DvdFileWalksUnitByUnitLikeTheProbe) {
    MediaTest::TempFolder folder("mpeg2ps");
    const std::string path = folder.Path("dvd.vob");
    MediaTest::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi "
                          "-i sine=frequency=440:sample_rate=48000 -t 2 -c:v mpeg2video -c:a ac3 -f vob '" +
                          path + "'");
    const Bytes file = MediaTest::ReadFile(path);
    ASSERT_GT(file.size(), 4096u);
    RObject<CMemoryStream> stream = StreamOf(file);
    const Walk walk = WalkUnits(stream);

    EXPECT_EQ(static_cast<long long>(file.size()), walk.stoppedAt);
    // DVD packs are 2,048 bytes each.
    EXPECT_EQ(file.size() / 2048, walk.packPositions.size());
    for (size_t i = 0; i < walk.packPositions.size(); ++i)
        EXPECT_EQ(static_cast<long long>(i) * 2048, walk.packPositions[i]);
    for (size_t i = 1; i < walk.clockReferences.size(); ++i)
        EXPECT_GE(walk.clockReferences[i], walk.clockReferences[i - 1]);
    EXPECT_GE(walk.systemHeaders, 1);

    ExpectSameAsProbe(walk, path, 0xE000, "v:0");
    // AC-3 rides in private stream 1 as substream 0x80.
    ExpectSameAsProbe(walk, path, 0xBD80, "a:0");

    // The searches find the first pack from the start and the last from near the end.
    stream->Seek(0, CStream::Begin);
    CMpeg2ProgramStreamPackHeader* first = nullptr;
    ASSERT_EQ(RESULT_OK, CMpeg2ProgramStreamPackHeader::Read(stream, false, first));
    RObject<CMpeg2ProgramStreamPackHeader> firstHeld(first);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(walk.clockReferences.front(), first->GetSystemClockReference());
    stream->Seek(static_cast<int64_t>(file.size()) - 14, CStream::Begin);
    CMpeg2ProgramStreamPackHeader* last = nullptr;
    ASSERT_EQ(RESULT_OK, CMpeg2ProgramStreamPackHeader::Read(stream, true, last));
    RObject<CMpeg2ProgramStreamPackHeader> lastHeld(last);
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(walk.packPositions.back(), last->GetPosition());
    EXPECT_EQ(walk.clockReferences.back(), last->GetSystemClockReference());
}

TEST(Mpeg2PsFfmpeg, MpegFileWithMp2AudioWalksLikeTheProbe) {
    MediaTest::TempFolder folder("mpeg2ps");
    const std::string path = folder.Path("plain.mpg");
    MediaTest::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi "
                          "-i sine=frequency=440:sample_rate=48000 -t 2 -c:v mpeg2video -c:a mp2 -f vob '" +
                          path + "'");
    const Bytes file = MediaTest::ReadFile(path);
    RObject<CMemoryStream> stream = StreamOf(file);
    const Walk walk = WalkUnits(stream);
    EXPECT_EQ(static_cast<long long>(file.size()), walk.stoppedAt);
    ASSERT_GE(walk.packPositions.size(), 2u);
    EXPECT_EQ(0, walk.packPositions.front());
    ExpectSameAsProbe(walk, path, 0xE000, "v:0");
    ExpectSameAsProbe(walk, path, 0xC000, "a:0");
    // The clock runs through the file at about the pace of its two seconds.
    const long long span = walk.clockReferences.back() - walk.clockReferences.front();
    EXPECT_GT(span, 0);
    EXPECT_LT(span, 3LL * 27000000);
}

TEST(Mpeg2PsFfmpeg, Mpeg1SystemFileIsRefusedAtItsFirstPack) {
    MediaTest::TempFolder folder("mpeg2ps");
    const std::string path = folder.Path("mpeg1.mpg");
    MediaTest::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -t 1 "
                          "-c:v mpeg2video -f mpeg '" +
                          path + "'");
    const Bytes file = MediaTest::ReadFile(path);
    ASSERT_GT(file.size(), 12u);
    RObject<CMemoryStream> stream = StreamOf(file);
    CMpeg2ProgramStreamPackHeader* header = nullptr;
    EXPECT_EQ(RESULT_NOT_SUPPORTED, CMpeg2ProgramStreamPackHeader::Read(stream, false, header));
    RObject<CMpeg2ProgramStreamPackHeader> held(header);
    ASSERT_NE(nullptr, header);
    EXPECT_EQ(0, header->GetPosition());
    stream->Seek(0, CStream::Begin);
    EXPECT_TRUE(WalkUnits(stream).packPositions.empty());
}

TEST(Mpeg2PsFfmpeg, DvdLpcmAudioRidesInItsSubstream) {
    MediaTest::TempFolder folder("mpeg2ps");
    const std::string path = folder.Path("lpcm.vob");
    MediaTest::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi "
                          "-i sine=frequency=440:sample_rate=48000 -t 2 -ac 2 -c:v mpeg2video -c:a pcm_dvd "
                          "-f vob '" +
                          path + "'");
    const Bytes file = MediaTest::ReadFile(path);
    RObject<CMemoryStream> stream = StreamOf(file);
    const Walk walk = WalkUnits(stream);
    EXPECT_EQ(static_cast<long long>(file.size()), walk.stoppedAt);
    const auto found = walk.streams.find(0xBDA0);
    ASSERT_NE(walk.streams.end(), found);
    // Two seconds of 16-bit stereo at 48 kHz, give or take the last packet's frames.
    EXPECT_NEAR(2.0 * 48000 * 4, static_cast<double>(found->second.payloadBytes), 48000 * 4 * 0.1);
}
