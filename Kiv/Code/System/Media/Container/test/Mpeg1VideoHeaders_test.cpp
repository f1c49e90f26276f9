// The MPEG-1 video headers over the start-code units of streams that ffmpeg
// encodes and of hand-made headers.
#include "CByteArray.h"
#include "Media/Mpeg1/CMpeg1VideoHeaders.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "MediaTestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

// Packs fields of (width, value) most significant bit first, zero-padded.
Bytes Pack(std::initializer_list<std::pair<int, uint32_t>> fields) {
    Bytes out;
    int count = 0;
    for (const auto& [width, value] : fields)
        for (int i = width - 1; i >= 0; --i, ++count) {
            if (count % 8 == 0) out.push_back(0);
            if ((value >> i & 1) != 0) out.back() |= static_cast<unsigned char>(0x80 >> (count % 8));
        }
    return out;
}

RObject<CMpeg2VideoCodingUnit> Unit(unsigned char type, const Bytes& bytes) {
    return RObject<CMpeg2VideoCodingUnit>(
        new CMpeg2VideoCodingUnit(type, bytes.data(), static_cast<int>(bytes.size())));
}

Bytes Sequence(uint32_t aspect, uint32_t rate, uint32_t bitRate, uint32_t marker) {
    return Pack({{12, 352}, {12, 288}, {4, aspect}, {4, rate}, {18, bitRate}, {1, marker}, {10, 20}, {1, 0}});
}

TEST(Mpeg1VideoHeaders, SequenceHeaderFieldsAndWhatTheyMean) {
    const struct {
        const char* name;
        Bytes bytes;
        int64_t bitRate;
        Rational<int> rate, aspect;
    } cases[] = {
        {"25 fps, square pixels, 1.5 Mbit/s", Sequence(1, 3, 3750, 1), 1500000, {25, 1}, {1, 1}},
        {"variable rate", Sequence(12, 4, 0x3FFFF, 1), 0, {30000, 1001}, {8, 9}},
        {"marker bit 0 read all the same", Sequence(3, 8, 100, 0), 40000, {60, 1}, {64, 45}},
        {"no rate, forbidden aspect", Sequence(0, 9, 1, 1), 400, {0, 1}, {0, 1}},
        {"aspect 15 has no ratio", Sequence(15, 1, 2, 1), 800, {24000, 1001}, {0, 1}},
        {"aspect 14", Sequence(14, 5, 2, 1), 800, {30, 1}, {2000, 2403}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CMpeg1VideoSequenceHeader> header(new CMpeg1VideoSequenceHeader());
        ASSERT_EQ(RESULT_OK, header->Read(Unit(0xB3, c.bytes)));
        EXPECT_EQ(header->GetWidth(), 352);
        EXPECT_EQ(header->GetHeight(), 288);
        EXPECT_EQ(header->GetBitRate(), c.bitRate);
        EXPECT_EQ(header->GetVbvBufferSize(), 20 * 16384);
        EXPECT_EQ(header->GetFrameRate().numerator, c.rate.numerator);
        EXPECT_EQ(header->GetFrameRate().denominator, c.rate.denominator);
        EXPECT_EQ(header->GetPixelAspectRatio().numerator, c.aspect.numerator);
        EXPECT_EQ(header->GetPixelAspectRatio().denominator, c.aspect.denominator);
    }
}

TEST(Mpeg1VideoHeaders, WrongShortOrMissingUnitsAreRefused) {
    const Bytes sequence = Sequence(1, 3, 3750, 1);
    const Bytes gop = Pack({{1, 1}, {5, 1}, {6, 2}, {1, 1}, {6, 3}, {6, 4}, {1, 1}, {1, 0}});
    const Bytes picture = Pack({{10, 5}, {3, 2}, {16, 0xFFFF}});
    RObject<CMpeg1VideoSequenceHeader> s(new CMpeg1VideoSequenceHeader());
    RObject<CMpeg1VideoGopHeader> g(new CMpeg1VideoGopHeader());
    RObject<CMpeg1VideoPictureHeader> p(new CMpeg1VideoPictureHeader());
    EXPECT_EQ(RESULT_ARGUMENT_NULL, s->Read(nullptr));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, g->Read(nullptr));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, p->Read(nullptr));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, s->Read(Unit(0xB8, sequence)));
    EXPECT_EQ(RESULT_BAD_ORDER_ERROR, g->Read(Unit(0xB3, gop)));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, p->Read(Unit(0xB8, picture)));
    // Cut short: refused, and nothing of the cut read is kept.
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE,
              s->Read(Unit(0xB3, Bytes(sequence.begin(), sequence.begin() + 6))));
    EXPECT_EQ(s->GetWidth(), 0);
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, g->Read(Unit(0xB8, Bytes(gop.begin(), gop.begin() + 2))));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, p->Read(Unit(0x00, Bytes(picture.begin(), picture.begin() + 1))));

    ASSERT_EQ(RESULT_OK, g->Read(Unit(0xB8, gop)));
    int h = 0, m = 0, sec = 0, pic = 0;
    g->GetTimeCode(h, m, sec, pic);
    EXPECT_TRUE(g->GetDropFrame());
    EXPECT_EQ(h, 1);
    EXPECT_EQ(m, 2);
    EXPECT_EQ(sec, 3);
    EXPECT_EQ(pic, 4);
    EXPECT_TRUE(g->closedGop);
    EXPECT_FALSE(g->brokenLink);
    ASSERT_EQ(RESULT_OK, p->Read(Unit(0x00, picture)));
    EXPECT_EQ(p->temporalReference, 5);
    EXPECT_EQ(p->pictureCodingType, 2);
}

// Every header of an encoded stream agrees with what ffprobe finds.
TEST(Mpeg1VideoHeaders, EncodedStreamAgreesWithTheProbe) {
    MediaTest::TempFolder folder("mpeg1headers");
    const std::string path = folder.Path("video.m1v");
    MediaTest::RunCommand(
        "ffmpeg -v error -f lavfi -i testsrc2=size=352x240:rate=30000/1001 -frames:v 30 "
        "-c:v mpeg1video -g 15 -bf 2 -b:v 1500k -minrate 1500k -maxrate 1500k -bufsize 327680 "
        "-timecode 01:02:03:04 -f mpeg1video -y " +
        path);
    const Bytes file = MediaTest::ReadFile(path);
    RObject<CMpeg2VideoAccessUnit> units(new CMpeg2VideoAccessUnit());
    ASSERT_EQ(RESULT_OK, units->Read(file.data(), static_cast<int>(file.size()), false));
    int sequences = 0, gops = 0, counts[4] = {};
    for (int i = 0; i < units->GetCount(); ++i) {
        RObject<CMpeg2VideoCodingUnit> unit(units->GetCodingUnit(i));
        if (unit->GetUnitType() == 0xB3) {
            RObject<CMpeg1VideoSequenceHeader> header(new CMpeg1VideoSequenceHeader());
            ASSERT_EQ(RESULT_OK, header->Read(unit));
            EXPECT_EQ(header->GetWidth(), 352);
            EXPECT_EQ(header->GetHeight(), 240);
            EXPECT_EQ(header->GetFrameRate().numerator, 30000);
            EXPECT_EQ(header->GetFrameRate().denominator, 1001);
            EXPECT_EQ(header->GetBitRate(), 1500000);
            ++sequences;
        } else if (unit->GetUnitType() == 0xB8) {
            RObject<CMpeg1VideoGopHeader> header(new CMpeg1VideoGopHeader());
            ASSERT_EQ(RESULT_OK, header->Read(unit));
            if (gops++ == 0) {
                int h = 0, m = 0, s = 0, p = 0;
                header->GetTimeCode(h, m, s, p);
                EXPECT_EQ(h * 1000000 + m * 10000 + s * 100 + p, 1020304);
            }
        } else if (unit->GetUnitType() == 0x00) {
            RObject<CMpeg1VideoPictureHeader> header(new CMpeg1VideoPictureHeader());
            ASSERT_EQ(RESULT_OK, header->Read(unit));
            ASSERT_GE(header->pictureCodingType, 1);
            ASSERT_LE(header->pictureCodingType, 3);
            ++counts[header->pictureCodingType];
        }
    }
    EXPECT_GE(sequences, 1);
    EXPECT_EQ(gops, counts[1]); // each group begins at an I picture
    const std::string types =
        MediaTest::RunCommand("ffprobe -v error -show_entries frame=pict_type -of csv=p=0 " + path);
    int expected[4] = {};
    for (const char c : types)
        expected[c == 'I' ? 1 : c == 'P' ? 2 : c == 'B' ? 3 : 0] += c == 'I' || c == 'P' || c == 'B';
    EXPECT_EQ(counts[1], expected[1]);
    EXPECT_EQ(counts[2], expected[2]);
    EXPECT_EQ(counts[3], expected[3]);
    EXPECT_EQ(counts[1] + counts[2] + counts[3], 30);
}

} // namespace
