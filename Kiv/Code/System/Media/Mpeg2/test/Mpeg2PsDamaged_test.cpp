#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mpeg2/Mpeg2AudioStreams.h"
#include "Media/Mpeg2/Mpeg2ElementaryStream.h"
#include "Media/Mpeg2/Mpeg2ProgramContainerReader.h"
#include "Media/Mpeg2/Mpeg2ProgramStream.h"
#include "Media/Mpeg2/Mpeg2VideoStreams.h"
#include "MediaTestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

RObject<CMemoryStream> StreamOf(const Bytes& bytes) {
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    return RObject<CMemoryStream>(new CMemoryStream(array));
}

// Everything this layer does with a file: the unit walk with every parser
// fed, the stream discovery and the duration. It must end, and every unit it
// makes must lie inside the file.
void Exercise(const Bytes& file) {
    RObject<CMemoryStream> stream = StreamOf(file);
    RObject<CMpeg2ElementaryStream> parsers[] = {RObject<CMpeg2ElementaryStream>(new CMpeg2VideoStream()),
                                                 RObject<CMpeg2ElementaryStream>(new CMpeg2AudioStream()),
                                                 RObject<CMpeg2ElementaryStream>(new CMpeg2Ac3Stream()),
                                                 RObject<CMpeg2ElementaryStream>(new CMpeg2DvdPcmStream())};
    for (int units = 0;; ++units) {
        ASSERT_LE(units, static_cast<int>(file.size()) / 4) << "the walk does not end";
        CMpeg2CodingUnit* read = nullptr;
        const int result = CMpeg2CodingUnit::Read(stream, kMpeg2ProgramStreamType, read);
        RObject<CMpeg2CodingUnit> unit(read);
        if (result < 0 || read == nullptr) break;
        EXPECT_LE(stream->GetPosition(), static_cast<int64_t>(file.size()));
        if (read->GetType() != FourCharCode("pesp")) continue;
        auto* pes = static_cast<CMpeg2ElementaryPacket*>(read);
        for (auto& parser : parsers) {
            parser->AssemblePacket(pes);
            parser->ClearSamples();
        }
    }
    for (auto& parser : parsers) {
        parser->AssemblePacket(nullptr);
        parser->ResetSamples();
        while (parser->NextSample()) {
            RObject<CMpeg2MediaSample> sample(parser->GetSample());
            if (sample != nullptr) {
                EXPECT_LE(sample->GetLength(), static_cast<int>(file.size()));
            }
        }
        parser->ClearSamples();
    }
    CMpeg2ProgramContainerReader reader;
    RObject<CMemoryStream> again = StreamOf(file);
    reader.SetStream(again);
    reader.AssembleProgramStreamMap();
    EXPECT_EQ(RESULT_OK, reader.MeasureDuration());
    EXPECT_GE(reader.GetSystemClockDuration(), 0);
}

} // namespace

TEST(Mpeg2PsDamaged, CutAndFlippedFilesEndCleanly) {
    MediaTest::TempFolder folder("mpeg2ps");
    const std::string path = folder.Path("damaged.vob");
    MediaTest::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi "
                          "-i sine=frequency=440:sample_rate=48000 -t 1 -c:v mpeg2video -c:a ac3 -f vob '" +
                          path + "'");
    const Bytes file = MediaTest::ReadFile(path);
    ASSERT_GT(file.size(), 8192u);
    // Cut anywhere in the first packs.
    for (size_t length = 0; length < 6200; length += 37)
        Exercise(Bytes(file.begin(), file.begin() + static_cast<long>(length)));
    // Bytes flipped all over, a few hundred at a time.
    std::mt19937 random(7);
    for (int round = 0; round < 12; ++round) {
        Bytes damaged = file;
        for (int i = 0; i < 300; ++i)
            damaged[random() % damaged.size()] ^= static_cast<unsigned char>(1 + random() % 255);
        Exercise(damaged);
    }
}

TEST(Mpeg2PsDamaged, LengthsThatClaimMoreThanTheFileHolds) {
    const Bytes cases[] = {
        // A system header of 65,535 bytes with a few.
        {0, 0, 1, 0xBB, 0xFF, 0xFF, 0x80, 0x01, 0x01, 0x04, 0xE1, 0xFF, 0xE0, 0xE0, 0xE8},
        // A stream map whose descriptor loops run past its end.
        {0, 0, 1, 0xBC, 0, 20, 0xE0, 0xFF, 0xFF, 0xFF, 10, 4, 'e', 'n', 'g', 0},
        {0, 0, 1, 0xBC, 0, 20, 0xE0, 0xFF, 0, 0, 0xFF, 0xFF, 0x02, 0xE0, 0xFF, 0xFF, 10, 200},
        // A pack header whose stuffing runs out.
        {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0, 0, 3, 0xFF, 0xFF},
    };
    for (const Bytes& bytes : cases) {
        RObject<CMemoryStream> stream = StreamOf(bytes);
        CMpeg2CodingUnit* unit = nullptr;
        EXPECT_EQ(RESULT_OK, CMpeg2CodingUnit::Read(stream, kMpeg2ProgramStreamType, unit));
        EXPECT_EQ(nullptr, unit);
        ReleaseReference(unit);
        Exercise(bytes);
    }
}
