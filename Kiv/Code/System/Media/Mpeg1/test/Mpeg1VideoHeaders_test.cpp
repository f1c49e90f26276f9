// The MPEG-1 video headers over the start-code units of streams that ffmpeg
// encodes and of hand-made headers.
#include "CByteArray.h"
#include "Media/Mpeg1/CMpeg1VideoHeaders.h"
#include "CMemoryStream.h"
#include "Media/Mpeg1/CMpeg1VideoAccessUnit.h"
#include "MediaTestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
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

RObject<CMpeg1VideoCodingUnit> Unit(unsigned char type, const Bytes& bytes) {
    RObject<CByteArray> buffer(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    return RObject<CMpeg1VideoCodingUnit>(new CMpeg1VideoCodingUnit(type, buffer));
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

Bytes WithStartCode(unsigned char type, const Bytes& body) {
    Bytes out = {0, 0, 1, type};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A picture's units: sequence header (marker bit 0), GOP, picture, two slices.
Bytes Picture() {
    Bytes out = WithStartCode(0xB3, Sequence(1, 3, 3750, 0));
    for (const Bytes& unit :
         {WithStartCode(0xB8, Pack({{1, 0}, {5, 1}, {6, 2}, {1, 1}, {6, 3}, {6, 4}, {1, 1}, {1, 0}})),
          WithStartCode(0x00, Pack({{10, 0}, {3, 1}, {16, 0xFFFF}})), WithStartCode(0x01, Bytes{0x12, 0x34}),
          WithStartCode(0x02, Bytes{0x56})})
        out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

TEST(Mpeg1VideoAccessUnit, ScannerCutsUnitsOnlyOnceTheyAreComplete) {
    const Bytes bytes = Picture();
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    RObject<CMemoryStream> stream(new CMemoryStream(array));
    const int sequenceLength = 4 + static_cast<int>(Sequence(1, 3, 3750, 0).size());
    ASSERT_EQ(RESULT_OK, stream->Seek(0, CStream::Begin));
    RObject<CMpeg1VideoCodingUnit> unit;
    // Without the next start code in reach nothing is cut, and the position stays.
    ASSERT_EQ(RESULT_OK, CMpeg1VideoCodingUnit::Read(stream, sequenceLength + 2, false, *&unit));
    EXPECT_EQ(unit, nullptr);
    EXPECT_EQ(stream->GetPosition(), 0);
    ASSERT_EQ(RESULT_OK, CMpeg1VideoCodingUnit::Read(stream, sequenceLength + 2, true, *&unit));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->GetLength(), sequenceLength + 2);
    ASSERT_EQ(RESULT_OK, stream->Seek(0, CStream::Begin));
    ASSERT_EQ(RESULT_OK, CMpeg1VideoCodingUnit::Read(stream, false, *&unit));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->GetUnitType(), 0xB3);
    EXPECT_EQ(unit->GetPosition(), 0);
    EXPECT_EQ(unit->GetLength(), sequenceLength);
    EXPECT_EQ(stream->GetPosition(), sequenceLength);
    // The last unit comes only when no more data will follow.
    ASSERT_EQ(RESULT_OK, stream->Seek(static_cast<int64_t>(bytes.size()) - 5, CStream::Begin));
    ASSERT_EQ(RESULT_OK, CMpeg1VideoCodingUnit::Read(stream, false, *&unit));
    EXPECT_EQ(unit, nullptr);
    ASSERT_EQ(RESULT_OK, CMpeg1VideoCodingUnit::Read(stream, true, *&unit));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->GetUnitType(), 0x02);
    // A unit read where there is no start code, or cut short, is refused.
    RObject<CMpeg1VideoCodingUnit> read(new CMpeg1VideoCodingUnit());
    ASSERT_EQ(RESULT_OK, stream->Seek(1, CStream::Begin));
    EXPECT_EQ(RESULT_IO_ERROR, read->Read(stream, 8));
    EXPECT_EQ(RESULT_IO_ERROR, CMpeg1VideoCodingUnit::Read(static_cast<CStream*>(stream.ObjectPointer()),
                                                           int64_t(bytes.size()) - 5, 9, *&unit));
    EXPECT_EQ(unit, nullptr);
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, read->SetPosition(-1));
    // Stream ending in a bare start code: the unit cannot be read back.
    const Bytes bare = {0, 0, 1};
    RObject<CByteArray> bareArray(new CByteArray(bare.data(), 3));
    RObject<CMemoryStream> bareStream(new CMemoryStream(bareArray));
    EXPECT_EQ(RESULT_IO_ERROR, CMpeg1VideoCodingUnit::Read(bareStream, true, *&unit));
}

TEST(Mpeg1VideoAccessUnit, HeadersOnlyLookupsAndTheSharedCursor) {
    const Bytes bytes = Picture();
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    RObject<CMpeg1VideoAccessUnit> unit(new CMpeg1VideoAccessUnit());
    EXPECT_EQ(unit->GetPosition(), -1);
    ASSERT_EQ(RESULT_OK, unit->Read(array, array->GetLength(), true));
    EXPECT_EQ(unit->GetCount(), 3);
    EXPECT_FALSE(unit->ContainsCodingUnit(0x01));
    ASSERT_EQ(RESULT_OK, unit->Read(array, array->GetLength(), false));
    ASSERT_EQ(unit->GetCount(), 5);
    EXPECT_EQ(unit->GetLength(), array->GetLength());
    // The headers read from the units; the sequence header's marker bit is 0.
    RObject<CMpeg1VideoSequenceHeader> sequence(new CMpeg1VideoSequenceHeader());
    RObject<CMpeg1VideoCodingUnit> sequenceUnit(unit->GetCodingUnit(0xB3));
    ASSERT_EQ(RESULT_OK, sequence->Read(sequenceUnit));
    EXPECT_EQ(sequence->GetBitRate(), 1500000);
    EXPECT_EQ(sequence->GetFrameRate().numerator, 25);
    EXPECT_EQ(sequence->GetFrameRate().denominator, 1);
    RObject<CMpeg1VideoPictureHeader> picture(new CMpeg1VideoPictureHeader());
    RObject<CMpeg1VideoCodingUnit> pictureUnit(unit->GetCodingUnit(0x00));
    ASSERT_EQ(RESULT_OK, picture->Read(pictureUnit));
    EXPECT_EQ(picture->pictureCodingType, 1);
    EXPECT_EQ(unit->GetCodingUnit(0xB7), nullptr);
    // A lookup between two steps starts the walk again.
    unit->ResetCodingUnits();
    ASSERT_TRUE(unit->MoveNextCodingUnit());
    ASSERT_TRUE(unit->MoveNextCodingUnit());
    RObject<CMpeg1VideoCodingUnit> current(unit->GetCurrentCodingUnit());
    EXPECT_EQ(current->GetUnitType(), 0xB8);
    EXPECT_TRUE(unit->ContainsCodingUnit(0x02));
    ASSERT_TRUE(unit->MoveNextCodingUnit());
    current = unit->GetCurrentCodingUnit();
    EXPECT_EQ(current->GetUnitType(), 0xB3);
    // Bytes without a start code give an empty unit; bad arguments are refused.
    const Bytes junk = {1, 2, 3, 4, 5};
    RObject<CByteArray> junkArray(new CByteArray(junk.data(), 5));
    ASSERT_EQ(RESULT_OK, unit->Read(junkArray, 5, false));
    EXPECT_EQ(unit->GetCount(), 0);
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, unit->Read(junkArray, 6, false));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, unit->AddCodingUnit(nullptr));
}

// Units read from bytes keep their slices as those bytes until asked for
// them; every answer before and after is the scanner's, one unit at a time.
TEST(Mpeg1VideoAccessUnit, SlicesKeptAsBytesAnswerAsTheScannersUnits) {
    const std::vector<Bytes> cases = {
        // headers, then slices
        {0, 0, 1, 0xB3, 1, 2, 0, 0, 1, 0xB8, 3, 0, 0, 1, 0x00, 4, 0, 0, 1, 0xB2, 0x47, 0, 0, 1, 0x01, 5, 0, 0, 1,
         0x02, 6},
        // bytes before the first start code, four-byte start codes
        {7, 7, 0, 0, 0, 1, 0x00, 9, 0, 0, 0, 1, 0x01, 1, 2, 3, 0, 0, 0, 1, 0x01, 4},
        // slices only, the last one empty
        {0, 0, 1, 0x01, 0xAA, 0, 0, 1, 0xAF, 0xBB, 0, 0, 1, 0x05},
        // headers only
        {0, 0, 1, 0xB3, 1, 0, 0, 1, 0xB8, 0x14, 0, 0, 1, 0x00, 2},
        // user data, a sequence header and a sequence end behind the slices
        {0, 0, 1, 0x00, 1, 0, 0, 1, 0x01, 2, 0, 0, 1, 0xB2, 0x47, 0, 0, 1, 0xB3, 8, 3, 0, 0, 1, 0x01, 4, 0, 0, 1,
         0xB7},
    };
    const std::vector<unsigned char> types = {0x00, 0x01, 0x02, 0x05, 0xAF, 0xB2, 0xB3, 0xB7, 0xB8};
    const auto writtenOf = [](CMpeg1VideoAccessUnit* unit) {
        RObject<CByteArray> out(new CByteArray(unit->GetLength()));
        EXPECT_EQ(RESULT_OK, unit->Write(out));
        return Bytes(out->GetData(), out->GetData() + out->GetLength());
    };
    const auto bufferOf = [](CMpeg1VideoCodingUnit* unit) {
        RObject<CByteArray> buffer(unit->GetBuffer());
        return buffer != nullptr ? Bytes(buffer->GetData(), buffer->GetData() + buffer->GetLength()) : Bytes();
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(c);
        const Bytes& bytes = cases[c];
        const int length = static_cast<int>(bytes.size());
        RObject<CByteArray> array(new CByteArray(bytes.data(), length));
        RObject<CMpeg1VideoAccessUnit> scanned(new CMpeg1VideoAccessUnit());
        RObject<CMemoryStream> scannedStream(new CMemoryStream(array));
        ASSERT_EQ(RESULT_OK, scanned->Read(scannedStream.ObjectPointer(), false));
        // The start codes a scanner over these bytes finds.
        std::vector<int> starts;
        for (int i = 0; i + 3 < length; ++i)
            if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) starts.push_back(i);

        RObject<CMpeg1VideoAccessUnit> lazy(new CMpeg1VideoAccessUnit());
        ASSERT_EQ(RESULT_OK, lazy->Read(array, length, false));
        RObject<CMpeg1VideoAccessUnit> streamed(new CMpeg1VideoAccessUnit());
        RObject<CMemoryStream> source(new CMemoryStream(array));
        ASSERT_EQ(RESULT_OK, streamed->Read(static_cast<CStream*>(source.ObjectPointer()), length, false));
        RObject<CMpeg1VideoAccessUnit> given(new CMpeg1VideoAccessUnit());
        ASSERT_EQ(RESULT_OK, given->Read(array, length, starts.data(), static_cast<int>(starts.size())));
        RObject<CMpeg1VideoAccessUnit> shared(new CMpeg1VideoAccessUnit());
        ASSERT_EQ(RESULT_OK, shared->ShareUnitsOf(lazy));
        // The bytes read from may change afterwards: the units keep their own.
        std::fill(array->GetData(), array->GetData() + length, 0xEE);
        const Bytes expected = writtenOf(scanned);

        for (CMpeg1VideoAccessUnit* unit :
             {lazy.ObjectPointer(), streamed.ObjectPointer(), given.ObjectPointer(), shared.ObjectPointer()}) {
            // Asked before any unit is made of the slices, then after.
            for (int pass = 0; pass < 2; ++pass) {
                SCOPED_TRACE(pass);
                EXPECT_EQ(scanned->GetCount(), unit->GetCount());
                EXPECT_EQ(scanned->GetLength(), unit->GetLength());
                EXPECT_EQ(scanned->GetPosition(), unit->GetPosition());
                EXPECT_EQ(expected, writtenOf(unit));
                for (unsigned char type : types)
                    EXPECT_EQ(scanned->ContainsCodingUnit(type), unit->ContainsCodingUnit(type)) << int(type);
                if (pass == 0) {
                    // Walking makes the units: each is the scanner's.
                    scanned->ResetCodingUnits();
                    unit->ResetCodingUnits();
                    while (scanned->MoveNextCodingUnit()) {
                        ASSERT_TRUE(unit->MoveNextCodingUnit());
                        RObject<CMpeg1VideoCodingUnit> want(scanned->GetCurrentCodingUnit());
                        RObject<CMpeg1VideoCodingUnit> got(unit->GetCurrentCodingUnit());
                        ASSERT_NE(nullptr, got);
                        EXPECT_EQ(want->GetUnitType(), got->GetUnitType());
                        EXPECT_EQ(want->GetPosition(), got->GetPosition());
                        EXPECT_EQ(bufferOf(want), bufferOf(got));
                    }
                    EXPECT_FALSE(unit->MoveNextCodingUnit());
                }
            }
        }
        // A lookup of a type only a slice's bytes hold makes the units and finds it.
        for (unsigned char type : types) {
            RObject<CByteArray> copy(new CByteArray(bytes.data(), length));
            RObject<CMpeg1VideoAccessUnit> fresh(new CMpeg1VideoAccessUnit());
            ASSERT_EQ(RESULT_OK, fresh->Read(copy, length, false));
            RObject<CMpeg1VideoCodingUnit> want(scanned->GetCodingUnit(type));
            RObject<CMpeg1VideoCodingUnit> got(fresh->GetCodingUnit(type));
            ASSERT_EQ(want == nullptr, got == nullptr) << int(type);
            if (want != nullptr) {
                EXPECT_EQ(want->GetPosition(), got->GetPosition()) << int(type);
                EXPECT_EQ(bufferOf(want), bufferOf(got)) << int(type);
            }
        }
    }
    // Headers only, and bytes ending in a start code without its type: the
    // scanner's result and units.
    const std::vector<Bytes> partial = {
        {0, 0, 1, 0xB3, 1, 0, 0, 1, 0x00, 2, 0, 0, 1, 0x01, 3, 0, 0, 1, 0xB7},
        {0, 0, 1, 0x00, 1, 0, 0, 1, 0x01, 2, 0, 0, 1},
    };
    for (size_t c = 0; c < partial.size(); ++c) {
        for (bool headersOnly : {true, false}) {
            SCOPED_TRACE(std::to_string(c) + (headersOnly ? " headers" : " all"));
            const int length = static_cast<int>(partial[c].size());
            RObject<CByteArray> array(new CByteArray(partial[c].data(), length));
            RObject<CMpeg1VideoAccessUnit> scanned(new CMpeg1VideoAccessUnit());
            RObject<CMemoryStream> stream(new CMemoryStream(array));
            const int want = scanned->Read(stream.ObjectPointer(), headersOnly);
            RObject<CMpeg1VideoAccessUnit> lazy(new CMpeg1VideoAccessUnit());
            EXPECT_EQ(want, lazy->Read(array, length, headersOnly));
            EXPECT_EQ(scanned->GetCount(), lazy->GetCount());
            EXPECT_EQ(scanned->GetLength(), lazy->GetLength());
            EXPECT_EQ(writtenOf(scanned), writtenOf(lazy));
        }
    }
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
    RObject<CByteArray> bytes(new CByteArray(file.data(), static_cast<int>(file.size())));
    RObject<CMpeg1VideoAccessUnit> units(new CMpeg1VideoAccessUnit());
    ASSERT_EQ(RESULT_OK, units->Read(bytes, bytes->GetLength(), false));
    // Every byte of the file is in a unit, and the units write it back unchanged.
    ASSERT_EQ(units->GetLength(), bytes->GetLength());
    RObject<CByteArray> written(new CByteArray(units->GetLength()));
    ASSERT_EQ(RESULT_OK, units->Write(written));
    EXPECT_TRUE(std::equal(file.begin(), file.end(), written->GetData()));
    EXPECT_EQ(units->GetPosition(), 0);
    const std::string stream =
        MediaTest::RunCommand("ffprobe -v error -select_streams v -show_entries "
                              "stream=width,height,r_frame_rate,bit_rate -of csv=p=0 " +
                              path);
    int sequences = 0, gops = 0, counts[4] = {};
    int64_t position = 0;
    units->ResetCodingUnits();
    while (units->MoveNextCodingUnit()) {
        RObject<CMpeg1VideoCodingUnit> unit(units->GetCurrentCodingUnit());
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->GetPosition(), position);
        position += unit->GetLength();
        if (unit->GetUnitType() == 0xB3) {
            RObject<CMpeg1VideoSequenceHeader> header(new CMpeg1VideoSequenceHeader());
            ASSERT_EQ(RESULT_OK, header->Read(unit));
            const Rational<int> rate = header->GetFrameRate();
            EXPECT_EQ(std::to_string(header->GetWidth()) + "," + std::to_string(header->GetHeight()) + "," +
                          std::to_string(rate.numerator) + "/" + std::to_string(rate.denominator) + "," +
                          std::to_string(header->GetBitRate()) + "\n",
                      stream);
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
