// MPEG-2 video start-code units: the scanner over growing data, units read
// from and written to streams, the header readers' refusals and the values
// derived from the headers.
#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "Console.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

RObject<CMemoryStream> StreamOver(const Bytes& bytes) {
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    return RObject<CMemoryStream>(new CMemoryStream(array));
}

RObject<CMpeg2VideoCodingUnit> UnitOf(unsigned char type, const Bytes& buffer) {
    return RObject<CMpeg2VideoCodingUnit>(
        new CMpeg2VideoCodingUnit(type, buffer.data(), static_cast<int>(buffer.size())));
}

Bytes BufferOf(const CMpeg2VideoCodingUnit* unit) {
    RObject<CByteArray> buffer(unit->GetBuffer());
    if (buffer == nullptr) return {};
    return Bytes(buffer->GetData(), buffer->GetData() + buffer->GetLength());
}

// A console of level 5 in place of the system console for one scope.
class TraceLog {
public:
    TraceLog() {
        char pattern[] = "/tmp/kiv_m2v_logXXXXXX";
        const int descriptor = mkstemp(pattern);
        path = pattern;
        close(descriptor);
        file = fopen(path.c_str(), "w");
        Console::GetSystemConsole();
        saved = Console::system;
        console = new Console("net.orvelle.system", 5, file);
        Console::system = console;
    }
    ~TraceLog() {
        Console::system = saved;
        delete console;
        fclose(file);
        std::remove(path.c_str());
    }
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;

    std::string Text() const {
        fflush(file);
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    std::string path;
    FILE* file = nullptr;
    Console* console = nullptr;
    Console* saved = nullptr;
};

} // namespace

TEST(Mpeg2VideoUnits, ScannerWaitsForTheNextStartCode) {
    // Two stuffing bytes, a sequence header, an extension cut short.
    const Bytes bytes = {0xAA, 0xBB, 0, 0, 1, 0xB3, 0x16, 0x01, 0x20, 0, 0, 1, 0xB5, 0x14, 0x8A};
    RObject<CMemoryStream> stream = StreamOver(bytes);
    RObject<CMpeg2VideoCodingUnit> unit;
    ASSERT_EQ(RESULT_OK, CMpeg2VideoCodingUnit::Read(stream, false, *&unit));
    ASSERT_NE(nullptr, unit);
    EXPECT_EQ(0xB3, unit->GetUnitType());
    EXPECT_EQ(2, unit->GetPosition());
    EXPECT_EQ((Bytes{0x16, 0x01, 0x20}), BufferOf(unit));
    EXPECT_EQ(9, stream->GetPosition());
    // The extension is complete only once more data or the end is known.
    ASSERT_EQ(RESULT_OK, CMpeg2VideoCodingUnit::Read(stream, false, *&unit));
    EXPECT_EQ(nullptr, unit);
    EXPECT_EQ(9, stream->GetPosition());
    ASSERT_EQ(RESULT_OK, CMpeg2VideoCodingUnit::Read(stream, true, *&unit));
    ASSERT_NE(nullptr, unit);
    EXPECT_EQ(0xB5, unit->GetUnitType());
    EXPECT_EQ(9, unit->GetPosition());
    EXPECT_TRUE(unit->IsExtension(1));
    EXPECT_FALSE(unit->IsExtension(2));
    ASSERT_EQ(RESULT_OK, CMpeg2VideoCodingUnit::Read(stream, true, *&unit));
    EXPECT_EQ(nullptr, unit);

    // No start code at all: nothing, and the position stays.
    RObject<CMemoryStream> noise = StreamOver({1, 2, 3, 0, 0, 2, 0, 1});
    noise->Seek(1, CStream::Begin);
    ASSERT_EQ(RESULT_OK, CMpeg2VideoCodingUnit::Read(noise, true, *&unit));
    EXPECT_EQ(nullptr, unit);
    EXPECT_EQ(1, noise->GetPosition());
    // A start code with no type byte behind it at the end of all data.
    RObject<CMemoryStream> cut = StreamOver({0, 0, 1, 0xB8, 0x10, 0, 0, 1});
    ASSERT_EQ(RESULT_OK, CMpeg2VideoCodingUnit::Read(cut, true, *&unit));
    ASSERT_NE(nullptr, unit);
    EXPECT_EQ(RESULT_IO_ERROR, CMpeg2VideoCodingUnit::Read(cut, true, *&unit));
}

TEST(Mpeg2VideoUnits, UnitsGoThroughStreams) {
    RObject<CMemoryStream> out(new CMemoryStream());
    out->Write(Bytes{9, 9, 9}.data(), 3);
    RObject<CMpeg2VideoCodingUnit> gop = UnitOf(0xB8, {0x08, 0x00, 0x08, 0x00});
    RObject<CMpeg2VideoCodingUnit> picture = UnitOf(0x00, {0x00, 0x0F, 0xFF, 0xF8});
    RObject<CMpeg2VideoAccessUnit> access(new CMpeg2VideoAccessUnit());
    EXPECT_EQ(-1, access->GetPosition());
    RObject<CList<CMpeg2VideoCodingUnit>> list(new CList<CMpeg2VideoCodingUnit>());
    list->Add(gop);
    list->Add(picture);
    ASSERT_EQ(RESULT_OK, access->AddCodingUnits(list));
    EXPECT_EQ(16, access->GetLength());
    ASSERT_EQ(RESULT_OK, access->Write(out.ObjectPointer()));
    // Writing records where each unit went.
    EXPECT_EQ(3, gop->GetPosition());
    EXPECT_EQ(11, picture->GetPosition());
    EXPECT_EQ(3, access->GetPosition());

    // Read back at an offset, one unit of a given length.
    RObject<CMpeg2VideoCodingUnit> back;
    ASSERT_EQ(RESULT_OK,
              CMpeg2VideoCodingUnit::Read(static_cast<CStream*>(out.ObjectPointer()), 11, 8, *&back));
    EXPECT_EQ(0x00, back->GetUnitType());
    EXPECT_EQ(11, back->GetPosition());
    EXPECT_EQ(BufferOf(picture), BufferOf(back));
    // No start code where the unit should begin.
    EXPECT_EQ(RESULT_IO_ERROR,
              CMpeg2VideoCodingUnit::Read(static_cast<CStream*>(out.ObjectPointer()), 0, 8, *&back));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, back->SetPosition(-1));

    // The whole picture read back from the stream's position.
    out->Seek(3, CStream::Begin);
    RObject<CMpeg2VideoAccessUnit> again(new CMpeg2VideoAccessUnit());
    ASSERT_EQ(RESULT_OK, again->Read(out.ObjectPointer(), 16, false));
    EXPECT_EQ(2, again->GetCount());
    // The cursor walks the units in order.
    std::vector<int> types;
    again->ResetCodingUnits();
    while (again->MoveNextCodingUnit()) {
        RObject<CMpeg2VideoCodingUnit> current(again->GetCurrentCodingUnit());
        types.push_back(current->GetUnitType());
    }
    EXPECT_EQ((std::vector<int>{0xB8, 0x00}), types);
    out->Seek(3, CStream::Begin);
    EXPECT_EQ(RESULT_END_OF_STREAM, again->Read(out.ObjectPointer(), 17, false));
}

TEST(Mpeg2VideoUnits, HeadersOnlyStopsAtTheFirstSlice) {
    const Bytes bytes = {0, 0, 1, 0xB3, 1,    2, 0, 0, 1,    0xB8, 3, 0, 0, 1,    0x00, 4,
                         0, 0, 1, 0xB5, 0x8F, 0, 0, 1, 0x01, 5,    0, 0, 1, 0x02, 6};
    RObject<CMpeg2VideoAccessUnit> unit(new CMpeg2VideoAccessUnit());
    RObject<CMemoryStream> stream = StreamOver(bytes);
    ASSERT_EQ(RESULT_OK, unit->Read(stream.ObjectPointer(), true));
    EXPECT_EQ(4, unit->GetCount());
    EXPECT_FALSE(unit->ContainsCodingUnit(0x01));
    RObject<CMpeg2VideoCodingUnit> coding(unit->GetExtension(8));
    ASSERT_NE(nullptr, coding);
    EXPECT_EQ(16, coding->GetPosition());
    RObject<CMemoryStream> whole = StreamOver(bytes);
    ASSERT_EQ(RESULT_OK, unit->Read(whole.ObjectPointer(), false));
    EXPECT_EQ(6, unit->GetCount());
    EXPECT_EQ(static_cast<int>(bytes.size()), unit->GetLength());
}

TEST(Mpeg2VideoUnits, HeaderReadersRefuseOtherUnits) {
    const RObject<CMpeg2VideoCodingUnit> sequenceExtension =
        UnitOf(0xB5, {0x14, 0x8A, 0x00, 0x01, 0x00, 0x00});
    const RObject<CMpeg2VideoCodingUnit> displayExtension =
        UnitOf(0xB5, {0x23, 0x05, 0x05, 0x05, 0, 0, 0, 0});
    const RObject<CMpeg2VideoCodingUnit> codingExtension = UnitOf(0xB5, {0x8F, 0xFF, 0xF3, 0x41, 0x80});
    const RObject<CMpeg2VideoCodingUnit> picture = UnitOf(0x00, {0x00, 0x0F, 0xFF, 0xF8});
    CMpeg2VideoSequenceHeader sequence;
    CMpeg2VideoSequenceExtension extension;
    CMpeg2VideoSequenceDisplayExtension display;
    CMpeg2VideoGopHeader gop;
    CMpeg2VideoPictureHeader pictureHeader;
    CMpeg2VideoPictureCodingExtension coding;
    const struct {
        const char* name;
        int result, expected;
    } cases[] = {
        {"sequence header of null", sequence.Read(nullptr), RESULT_ARGUMENT_NULL},
        {"sequence header of a picture", sequence.Read(picture), RESULT_ARGUMENT_OUT_OF_RANGE},
        {"sequence extension of a picture", extension.Read(picture), RESULT_ARGUMENT_OUT_OF_RANGE},
        {"sequence extension of id 2", extension.Read(displayExtension), RESULT_ERROR},
        {"display extension of id 1", display.Read(sequenceExtension), RESULT_ERROR},
        {"display extension of id 8", display.Read(codingExtension), RESULT_ERROR},
        {"GOP header of a picture", gop.Read(picture), RESULT_BAD_ORDER_ERROR},
        {"GOP header of null", gop.Read(nullptr), RESULT_ARGUMENT_NULL},
        {"picture header of an extension", pictureHeader.Read(codingExtension), RESULT_ARGUMENT_OUT_OF_RANGE},
        {"coding extension of id 1", coding.Read(sequenceExtension), RESULT_ARGUMENT_OUT_OF_RANGE},
        {"sequence extension", extension.Read(sequenceExtension), RESULT_OK},
        {"display extension", display.Read(displayExtension), RESULT_OK},
        {"coding extension", coding.Read(codingExtension), RESULT_OK},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, c.result) << c.name;
    EXPECT_EQ(0x48, extension.GetProfileAndLevel());
    EXPECT_EQ(1, extension.GetChromaFormat());
    EXPECT_EQ(5, display.GetColorPrimaries());
}

TEST(Mpeg2VideoUnits, GopHeaderWrittenIntoAnyUnit) {
    CMpeg2VideoGopHeader written;
    written.SetDropFrame(true);
    ASSERT_EQ(RESULT_OK, written.SetTimeCode(1, 2, 3, 4));
    written.closedGop = true;
    // A fresh unit, and one that held something else.
    RObject<CMpeg2VideoCodingUnit> fresh(new CMpeg2VideoCodingUnit());
    RObject<CMpeg2VideoCodingUnit> reused = UnitOf(0xB3, {1, 2, 3, 4, 5, 6, 7, 8});
    for (CMpeg2VideoCodingUnit* unit : {fresh.ObjectPointer(), reused.ObjectPointer()}) {
        ASSERT_EQ(RESULT_OK, written.Write(unit));
        EXPECT_EQ(0xB8, unit->GetUnitType());
        // drop 1, hours 00001, minutes 000010, marker 1, seconds 000011,
        // pictures 000100, closed 1, broken 0, five zero bits.
        EXPECT_EQ((Bytes{0x84, 0x28, 0x62, 0x40}), BufferOf(unit));
        CMpeg2VideoGopHeader read;
        ASSERT_EQ(RESULT_OK, read.Read(unit));
        int h = 0, m = 0, s = 0, p = 0;
        read.GetTimeCode(h, m, s, p);
        EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), (std::vector<int>{h, m, s, p}));
        EXPECT_TRUE(read.GetDropFrame());
        EXPECT_TRUE(read.closedGop);
        EXPECT_FALSE(read.brokenLink);
    }
    EXPECT_EQ(RESULT_ARGUMENT_NULL, written.Write(nullptr));
    for (const auto& bad : {std::vector<int>{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 60}}) {
        EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, written.SetTimeCode(bad[0], bad[1], bad[2], bad[3]));
        int h = 0, m = 0, s = 0, p = 0;
        written.GetTimeCode(h, m, s, p);
        EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), (std::vector<int>{h, m, s, p}));
    }
}

TEST(Mpeg2VideoUnits, ValuesDerivedFromTheSequenceHeader) {
    CMpeg2VideoSequenceHeader header;
    CMpeg2VideoSequenceExtension extension;
    header.horizontalSize = 0x100;
    header.verticalSize = 0x80;
    extension.horizontalSizeExtension = 1;
    extension.verticalSizeExtension = 2;
    EXPECT_EQ(0x1100, header.GetWidth(&extension));
    EXPECT_EQ(0x2080, header.GetHeight(&extension));
    EXPECT_EQ(0x100, header.GetWidth());
    header.bitRateValue = 20000;
    header.vbvBufferSizeValue = 112;
    extension.bitRateExtension = 1;
    extension.vbvBufferSizeExtension = 1;
    EXPECT_EQ(20000u * 400u, header.GetBitRate());
    EXPECT_EQ((20000u | 1u << 18) * 400u, header.GetBitRate(&extension));
    EXPECT_EQ(112u * 16384u, header.GetVbvBufferSize());
    EXPECT_EQ((112u | 1u << 10) * 16384u, header.GetVbvBufferSize(&extension));

    const struct {
        int code, numerator, denominator;
    } rates[] = {{1, 24000, 1001}, {2, 24, 1},       {3, 50, 2}, {4, 60000, 2002}, {5, 60, 2},
                 {6, 50, 1},       {7, 60000, 1001}, {8, 60, 1}, {9, 0, 1},        {0, 0, 1}};
    for (const auto& r : rates) {
        header.frameRateCode = r.code;
        EXPECT_EQ(r.numerator, header.GetFrameRate().numerator) << r.code;
        EXPECT_EQ(r.denominator, header.GetFrameRate().denominator) << r.code;
    }

    const struct {
        int width, height, code;
        int displayWidth, displayHeight;
        int numerator, denominator;
    } ratios[] = {
        {720, 576, 2, 0, 0, 16, 15},       {720, 480, 2, 0, 0, 8, 9},     {720, 608, 3, 0, 0, 64, 45},
        {704, 608, 2, 0, 0, 12, 11},       {704, 576, 2, 0, 0, 12, 11},   {720, 512, 2, 0, 0, 8, 9},
        {1920, 1080, 3, 0, 0, 1, 1},       {352, 576, 2, 0, 0, 24, 11},   {640, 608, 2, 0, 0, 19, 15},
        {1920, 1088, 3, 1920, 1080, 1, 1}, {720, 576, 4, 0, 0, 221, 125}, {720, 576, 5, 0, 0, 0, 1},
        {720, 576, 1, 0, 0, 1, 1},
    };
    for (const auto& r : ratios) {
        header.horizontalSize = r.width;
        header.verticalSize = r.height;
        header.aspectRatioInformation = r.code;
        CMpeg2VideoSequenceDisplayExtension display;
        display.displayHorizontalSize = r.displayWidth;
        display.displayVerticalSize = r.displayHeight;
        const Rational<int> ratio = header.GetPixelAspectRatio(&display);
        EXPECT_EQ(r.numerator, ratio.numerator) << r.width << "x" << r.height << " code " << r.code;
        EXPECT_EQ(r.denominator, ratio.denominator) << r.width << "x" << r.height << " code " << r.code;
    }
}

TEST(Mpeg2VideoUnits, QuantiserMatricesAreReadAndTraced) {
    // 720 x 576, 4:3, 25 Hz, then both matrices loaded; the matrices lie
    // across byte boundaries behind their flags.
    Bytes matrix(64);
    for (int i = 0; i < 64; ++i)
        matrix[static_cast<size_t>(i)] = static_cast<unsigned char>(8 + i);
    std::vector<bool> bits;
    auto put = [&bits](int count, uint32_t value) {
        for (int i = count - 1; i >= 0; --i)
            bits.push_back(((value >> i) & 1) != 0);
    };
    put(12, 720);
    put(12, 576);
    put(4, 2);
    put(4, 3);
    put(18, 5000);
    put(1, 1);
    put(10, 112);
    put(1, 0);
    put(1, 1);
    for (unsigned char value : matrix)
        put(8, value);
    put(1, 1);
    for (int i = 0; i < 64; ++i)
        put(8, 16);
    Bytes buffer((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i]) buffer[i / 8] |= static_cast<unsigned char>(0x80 >> (i % 8));
    RObject<CMpeg2VideoCodingUnit> unit = UnitOf(0xB3, buffer);
    CMpeg2VideoSequenceHeader header;
    std::string log;
    {
        TraceLog trace;
        ASSERT_EQ(RESULT_OK, header.Read(unit));
        log = trace.Text();
    }
    EXPECT_EQ(720, header.horizontalSize);
    EXPECT_TRUE(header.loadIntraQuantiserMatrix);
    EXPECT_EQ(matrix, Bytes(header.intraQuantiserMatrix, header.intraQuantiserMatrix + 64));
    EXPECT_TRUE(header.loadNonIntraQuantiserMatrix);
    EXPECT_EQ(Bytes(64, 16), Bytes(header.nonIntraQuantiserMatrix, header.nonIntraQuantiserMatrix + 64));
    EXPECT_NE(std::string::npos, log.find("CMpeg2VideoSequenceHeader::Read: custom intra quantizer matrix:\n"
                                          "08 09 0a 0b 0c 0d 0e 0f\n"));
    EXPECT_NE(std::string::npos, log.find("40 41 42 43 44 45 46 47\n"));
    EXPECT_NE(std::string::npos,
              log.find("CMpeg2VideoSequenceHeader::Read: custom non-intra quantizer matrix:\n"
                       "10 10 10 10 10 10 10 10\n"));

    // A unit cut inside the matrix is refused.
    buffer.resize(40);
    RObject<CMpeg2VideoCodingUnit> cut = UnitOf(0xB3, buffer);
    EXPECT_EQ(RESULT_FORMAT_ERROR, header.Read(cut));
}

// A picture's slices are kept as bytes until a unit of them is asked for:
// every answer, before and after they are made into units, in a copy that
// shares them and from start codes a scanner found, is the stream scanner's.
TEST(Mpeg2VideoUnits, SlicesKeptAsBytesAnswerAsTheScannersUnits) {
    const std::vector<Bytes> cases = {
        // headers, then slices
        {0, 0, 1, 0xB3, 1, 2, 0, 0, 1, 0xB8, 3, 0, 0, 1, 0x00, 4, 0, 0, 1, 0xB5, 0x8F, 0, 0, 1, 0x01, 5, 0, 0, 1,
         0x02, 6},
        // bytes before the first start code, four-byte start codes
        {7, 7, 0, 0, 0, 1, 0x00, 9, 0, 0, 0, 1, 0x01, 1, 2, 3, 0, 0, 0, 1, 0x01, 4},
        // slices only, the last one empty
        {0, 0, 1, 0x01, 0xAA, 0, 0, 1, 0xAF, 0xBB, 0, 0, 1, 0x05},
        // headers only
        {0, 0, 1, 0xB3, 1, 0, 0, 1, 0xB5, 0x14, 0, 0, 1, 0x00, 2},
        // user data, an extension and a sequence end behind the slices
        {0, 0, 1, 0x00, 1, 0, 0, 1, 0x01, 2, 0, 0, 1, 0xB2, 0x47, 0, 0, 1, 0xB5, 0x8F, 3, 0, 0, 1, 0xB5, 0, 0, 1,
         0x01, 4, 0, 0, 1, 0xB7},
    };
    const std::vector<unsigned char> types = {0x00, 0x01, 0x02, 0xAF, 0xB2, 0xB3, 0xB5, 0xB7, 0xB8};
    const auto writtenOf = [](const CMpeg2VideoAccessUnit* unit) {
        Bytes out(static_cast<size_t>(unit->GetWrittenLength()));
        unit->Write(out.data());
        return out;
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(c);
        const Bytes& bytes = cases[c];
        RObject<CMpeg2VideoAccessUnit> scanned(new CMpeg2VideoAccessUnit());
        RObject<CMemoryStream> stream = StreamOver(bytes);
        ASSERT_EQ(RESULT_OK, scanned->Read(stream.ObjectPointer(), false));
        // The start codes a scanner over these bytes finds.
        std::vector<int> starts;
        for (int i = 0; i + 3 < static_cast<int>(bytes.size()); ++i)
            if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) starts.push_back(i);

        RObject<CMpeg2VideoAccessUnit> lazy(new CMpeg2VideoAccessUnit());
        ASSERT_EQ(RESULT_OK, lazy->Read(bytes.data(), static_cast<int>(bytes.size()), false));
        RObject<CMpeg2VideoAccessUnit> given(new CMpeg2VideoAccessUnit());
        ASSERT_EQ(RESULT_OK, given->Read(bytes.data(), static_cast<int>(bytes.size()), starts.data(),
                                         static_cast<int>(starts.size())));
        RObject<CMpeg2VideoAccessUnit> shared(new CMpeg2VideoAccessUnit());
        ASSERT_EQ(RESULT_OK, shared->ShareUnitsOf(lazy));

        for (CMpeg2VideoAccessUnit* unit : {lazy.ObjectPointer(), given.ObjectPointer(), shared.ObjectPointer()}) {
            // Asked before any unit is made of the slices, then after.
            for (int pass = 0; pass < 2; ++pass) {
                SCOPED_TRACE(pass);
                EXPECT_EQ(scanned->GetCount(), unit->GetCount());
                EXPECT_EQ(scanned->GetWrittenLength(), unit->GetWrittenLength());
                EXPECT_EQ(writtenOf(scanned), writtenOf(unit));
                for (unsigned char type : types) {
                    EXPECT_EQ(scanned->ContainsCodingUnit(type), unit->ContainsCodingUnit(type)) << int(type);
                    RObject<CMpeg2VideoCodingUnit> want(scanned->GetCodingUnitOfType(type));
                    RObject<CMpeg2VideoCodingUnit> got(unit->GetCodingUnitOfType(type));
                    ASSERT_EQ(want == nullptr, got == nullptr) << int(type);
                    if (want != nullptr) EXPECT_EQ(BufferOf(want), BufferOf(got)) << int(type);
                }
                for (int identifier : {0, 1, 2, 8}) {
                    RObject<CMpeg2VideoCodingUnit> want(scanned->GetExtension(identifier));
                    RObject<CMpeg2VideoCodingUnit> got(unit->GetExtension(identifier));
                    ASSERT_EQ(want == nullptr, got == nullptr) << identifier;
                    if (want != nullptr) EXPECT_EQ(BufferOf(want), BufferOf(got)) << identifier;
                }
                if (pass == 0) {
                    // Asking by index makes the units; the walk then sees them all.
                    for (int i = scanned->GetCount() - 1; i >= 0; --i) {
                        RObject<CMpeg2VideoCodingUnit> want(scanned->GetCodingUnit(i));
                        RObject<CMpeg2VideoCodingUnit> got(unit->GetCodingUnit(i));
                        ASSERT_NE(nullptr, got) << i;
                        EXPECT_EQ(want->GetUnitType(), got->GetUnitType()) << i;
                        EXPECT_EQ(BufferOf(want), BufferOf(got)) << i;
                    }
                }
            }
            int walked = 0;
            unit->ResetCodingUnits();
            while (unit->MoveNextCodingUnit())
                ++walked;
            EXPECT_EQ(scanned->GetCount(), walked);
        }
        // A unit added after the slices goes behind them.
        ASSERT_EQ(RESULT_OK, lazy->AddCodingUnit(UnitOf(0xB7, {})));
        Bytes expected = writtenOf(scanned);
        expected.insert(expected.end(), {0, 0, 1, 0xB7});
        EXPECT_EQ(expected, writtenOf(lazy));
        EXPECT_EQ(writtenOf(scanned), writtenOf(shared));
    }
    // Start codes that are not where they are said to be are refused.
    const Bytes bytes = cases[0];
    RObject<CMpeg2VideoAccessUnit> unit(new CMpeg2VideoAccessUnit());
    const int wrong[] = {0, 5};
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, unit->Read(bytes.data(), static_cast<int>(bytes.size()), wrong, 2));
}
