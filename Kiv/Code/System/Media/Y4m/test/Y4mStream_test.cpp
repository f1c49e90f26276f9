#include "Media/Y4m/CY4mFrame.h"
#include "Media/Y4m/CY4mParameter.h"
#include "Media/Y4m/CY4mReader.h"
#include "Media/Y4m/CY4mWriter.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace y4m_stream_test {

RObject<CMemoryStream> StreamOf(const std::string& text) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    stream->Write(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    stream->Seek(0, CStream::Begin);
    return stream;
}

std::string TextOf(CMemoryStream* stream) {
    RObject<CByteArray> bytes(stream->GetBuffer());
    return std::string(reinterpret_cast<const char*>(bytes->GetData()),
                       static_cast<size_t>(stream->GetLength()));
}

struct Header {
    int result;
    RObject<CY4mReader> reader;
    int64_t end;
};

Header Read(const std::string& text) {
    RObject<CMemoryStream> stream = StreamOf(text);
    Header header{0, RObject<CY4mReader>(new CY4mReader()), 0};
    header.result = header.reader->ReadHeader(stream);
    header.end = stream->GetPosition();
    return header;
}

std::string CommentOf(CY4mReader* reader) {
    RObject<CY4mParameter> found(reader->GetParameter('X'));
    if (found == nullptr) return "(none)";
    RObject<CString> text(static_cast<CY4mCommentParameter*>(found.ObjectPointer())->GetComment());
    return text != nullptr ? text->GetChars() : "(null)";
}

} // namespace y4m_stream_test

using namespace y4m_stream_test;

TEST(Y4mStream, ReadsEveryHeaderParameter) {
    const std::string line = "YUV4MPEG2 W720 H576 F25:1 Ip A16:15 C420jpeg XYSCSS=420JPEG\n";
    Header header = Read(line + "FRAME\n");
    ASSERT_GE(header.result, 0);
    EXPECT_EQ(header.end, static_cast<int64_t>(line.size()));
    CY4mReader* reader = header.reader;
    EXPECT_EQ(reader->GetWidth(), 720);
    EXPECT_EQ(reader->GetHeight(), 576);
    EXPECT_EQ(reader->GetFrameRate(), Rational<int>(25, 1));
    EXPECT_EQ(reader->GetInterlacingMode(), CY4mInterlacingModeParameter::Progressive);
    EXPECT_EQ(reader->GetPixelAspectRatio(), Rational<int>(16, 15));
    EXPECT_EQ(reader->GetColorSpace(), FourCharCode("jpeg"));
    EXPECT_EQ(CommentOf(reader), "YSCSS=420JPEG");
    EXPECT_EQ(reader->GetFrameSize(), 622080);
}

TEST(Y4mStream, MagicAloneMeansDefaults) {
    Header header = Read("YUV4MPEG2\n");
    ASSERT_GE(header.result, 0);
    CY4mReader* reader = header.reader;
    EXPECT_EQ(reader->GetWidth(), 0);
    EXPECT_EQ(reader->GetHeight(), 0);
    EXPECT_EQ(reader->GetFrameRate(), Rational<int>(0, 0));
    EXPECT_EQ(reader->GetColorSpace(), FourCharCode("C420"));
    EXPECT_EQ(reader->GetPixelAspectRatio(), Rational<int>(1, 1));
    EXPECT_EQ(reader->GetInterlacingMode(), 0);
    EXPECT_EQ(reader->GetFrameSize(), 0);
    EXPECT_EQ(reader->GetParameter('W'), nullptr);
}

TEST(Y4mStream, RefusedHeaders) {
    struct Case {
        const char* text;
        int result;
    } cases[] = {
        {"YUV4MPEG2W720\n", RESULT_UNEXPECTED},
        {"YUV4MPEG2\tW720 H576\n", RESULT_UNEXPECTED},
        {"YUV4MPEG1 W720\n", RESULT_UNEXPECTED},
        {"YUV4MPEG", RESULT_END_OF_STREAM},
        {"YUV4MPEG2 W720", RESULT_END_OF_STREAM},
        // A colour space of 15 bytes or more is never ended by a separator.
        {"YUV4MPEG2 C420jpegjpegjpeg\n", RESULT_UNEXPECTED},
        {"YUV4MPEG2 C420jpegjpegjpe\n", 0},
    };
    for (const Case& c : cases) {
        const int result = Read(c.text).result;
        EXPECT_EQ(result < 0 ? result : 0, c.result) << c.text;
    }

    // Comments end within 1023 bytes.
    EXPECT_EQ(Read("YUV4MPEG2 X" + std::string(1023, 'a') + "\n").result, RESULT_UNEXPECTED);
    Header longest = Read("YUV4MPEG2 X" + std::string(1022, 'a') + " W8\n");
    ASSERT_GE(longest.result, 0);
    EXPECT_EQ(CommentOf(longest.reader), std::string(1022, 'a'));
    EXPECT_EQ(longest.reader->GetWidth(), 8);

    // What was read before the failure stays.
    Header header = Read("YUV4MPEG2 W720 H576 C422jpegjpegjpeg F25:1\n");
    EXPECT_EQ(header.result, RESULT_UNEXPECTED);
    EXPECT_EQ(header.reader->GetWidth(), 720);
    EXPECT_EQ(header.reader->GetHeight(), 576);
    EXPECT_NE(RObject<CY4mParameter>(header.reader->GetParameter('C')), nullptr);
    EXPECT_EQ(header.reader->GetParameter('F'), nullptr);
    // A tab inside a value belongs to the value.
    EXPECT_EQ(Read("YUV4MPEG2 W720\tH576\n").reader->GetParameter('H'), nullptr);
}

TEST(Y4mStream, UnknownTagsAreSkippedAndTheFirstOfATagCounts) {
    Header header = Read("YUV4MPEG2 Zfoo w720 W320 H240 W640 X\n");
    ASSERT_GE(header.result, 0);
    EXPECT_EQ(header.reader->GetWidth(), 320);
    EXPECT_EQ(header.reader->GetHeight(), 240);
    EXPECT_EQ(header.reader->GetParameter('w'), nullptr);
    EXPECT_EQ(header.reader->GetParameter('Z'), nullptr);
    EXPECT_EQ(CommentOf(header.reader), "");
}

TEST(Y4mStream, ValuesAsRead) {
    struct Space {
        const char* text;
        uint32_t space;
    } spaces[] = {{"C420mpeg2", FourCharCode("C420")}, {"Cmono", FourCharCode("C420")},
                  {"C420", FourCharCode("C420")},      {"C444alpha", FourCharCode("C420")},
                  {"C420jpeg", FourCharCode("jpeg")},  {"C420paldv", FourCharCode("pldv")},
                  {"C422", FourCharCode("C422")},      {"C444", FourCharCode("C444")},
                  {"C411", FourCharCode("C411")}};
    for (const Space& s : spaces) {
        Header header = Read(std::string("YUV4MPEG2 ") + s.text + "\n");
        ASSERT_GE(header.result, 0) << s.text;
        EXPECT_EQ(header.reader->GetColorSpace(), s.space) << s.text;
    }

    struct Mode {
        const char* text;
        int mode;
    } modes[] = {{"Ip", 0}, {"It", 1}, {"Ib", 2}, {"Im", 3}, {"IT", 1}, {"IB", 2}, {"Ipt", 1}, {"Ix?", 0}};
    for (const Mode& m : modes)
        EXPECT_EQ(Read(std::string("YUV4MPEG2 ") + m.text + "\n").reader->GetInterlacingMode(), m.mode)
            << m.text;

    struct Ratio {
        const char* text;
        Rational<int> rate;
    } rates[] = {{"F25", {25, 0}},
                 {"F30000:1001", {30000, 1001}},
                 {"F:", {0, 0}},
                 {"F24:1:2", {24, 12}},
                 {"F2a:1", {69, 1}}};
    for (const Ratio& r : rates)
        EXPECT_EQ(Read(std::string("YUV4MPEG2 ") + r.text + "\n").reader->GetFrameRate(), r.rate) << r.text;
    EXPECT_EQ(Read("YUV4MPEG2 A0:0\n").reader->GetPixelAspectRatio(), Rational<int>(0, 0));
    EXPECT_EQ(Read("YUV4MPEG2 A128:117\n").reader->GetPixelAspectRatio(), Rational<int>(128, 117));
}

// A space before the line feed ends the line: the header does not swallow the
// first frame line, nor a frame line its picture.
TEST(Y4mStream, SpaceBeforeTheLineFeed) {
    const std::string header = "YUV4MPEG2 W4 H2 \n";
    RObject<CMemoryStream> stream = StreamOf(header + "FRAME \nABCDEFGHIJKL");
    RObject<CY4mReader> reader(new CY4mReader());
    ASSERT_GE(reader->ReadHeader(stream), 0);
    EXPECT_EQ(stream->GetPosition(), static_cast<int64_t>(header.size()));
    CY4mFrame* read = nullptr;
    const int result = reader->ReadFrame(stream, read);
    RObject<CY4mFrame> frame(read);
    ASSERT_GE(result, 0);
    EXPECT_EQ(frame->GetPosition(), static_cast<int64_t>(header.size() + 7));
    EXPECT_EQ(frame->GetLength(), 12);
}

TEST(Y4mStream, FrameLines) {
    struct Case {
        const char* line;
        int result;
        int64_t position;
    } cases[] = {
        {"FRAME\n", 0, 6},
        {"FRAME Ixyz\n", 0, 11},
        {"FRAME Ixyz Xa\n", 0, 14},
        {"FRAMEX\n", RESULT_UNEXPECTED, -1},
        {"FRAM", RESULT_END_OF_STREAM, -1},
        {"FRAME Ixyz", RESULT_END_OF_STREAM, -1},
        {"FRAME\tIxyz\n", RESULT_UNEXPECTED, -1},
        {"frame\n", RESULT_UNEXPECTED, -1},
    };
    for (const Case& c : cases) {
        RObject<CMemoryStream> stream = StreamOf(c.line);
        RObject<CBinaryReader> reader(new CBinaryReader(stream));
        RObject<CY4mFrame> frame(new CY4mFrame(16));
        const int result = frame->Read(reader);
        EXPECT_EQ(result < 0 ? result : 0, c.result) << c.line;
        EXPECT_EQ(frame->GetPosition(), c.position) << c.line;
    }

    // With a buffer the picture is read too; a short one fails.
    RObject<CMemoryStream> stream = StreamOf("FRAME\nABCDEFGH");
    RObject<CBinaryReader> reader(new CBinaryReader(stream));
    RObject<CY4mFrame> frame(new CY4mFrame(8));
    RObject<CByteArray> buffer(new CByteArray(8));
    frame->SetBuffer(buffer);
    ASSERT_GE(frame->Read(reader), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer->GetData()), 8), "ABCDEFGH");
    stream = StreamOf("FRAME\nABC");
    reader = new CBinaryReader(stream);
    EXPECT_EQ(frame->Read(reader), RESULT_END_OF_STREAM);
}

TEST(Y4mStream, FrameSizes) {
    struct Case {
        const char* header;
        int32_t size;
    } cases[] = {
        {"W720 H576", 622080},
        {"W720 H576 C420paldv", 622080},
        {"W720 H480 C411", 518400},
        {"W7 H3 C420", 31},
        {"W1920 H1080 C422", 4147200},
        {"W1920 H1080 C444", 6220800},
        {"W640", 0},
        {"H480", 0},
        {"W-640 H480", 0},
        {"W65536 H65536", 0},
        {"W40000 H40000 C444", 0},
        {"W4294967295 H2", 0},
    };
    for (const Case& c : cases) {
        Header header = Read(std::string("YUV4MPEG2 ") + c.header + "\n");
        ASSERT_GE(header.result, 0) << c.header;
        EXPECT_EQ(header.reader->GetFrameSize(), c.size) << c.header;
    }
}

TEST(Y4mStream, WritesHeaderParametersInOrder) {
    RObject<CY4mWriter> writer(new CY4mWriter());
    RObject<CY4mParameter> parameters[] = {
        new CY4mFrameWidthParameter(1920),
        new CY4mFrameHeightParameter(1080),
        new CY4mFrameRateParameter(Rational<int>(30000, 1001)),
        new CY4mColorSpaceParameter(CY4mColorSpaceParameter::ColorSpace422),
        new CY4mInterlacingModeParameter(CY4mInterlacingModeParameter::TopFieldFirst),
        new CY4mPixelAspectRatioParameter(Rational<int>(1, 1)),
    };
    for (auto& parameter : parameters)
        EXPECT_EQ(writer->AddParameter(parameter), 0);
    RObject<CMemoryStream> stream(new CMemoryStream());
    ASSERT_EQ(writer->WriteHeader(stream), 0);
    EXPECT_EQ(TextOf(stream), "YUV4MPEG2 W1920 H1080 F30000:1001 C422 It A1:1\n");
}

TEST(Y4mStream, WritesEachValue) {
    struct Case {
        RObject<CY4mParameter> parameter;
        const char* text;
    } cases[] = {
        {new CY4mColorSpaceParameter(CY4mColorSpaceParameter::ColorSpace420), "C420"},
        {new CY4mColorSpaceParameter(CY4mColorSpaceParameter::ColorSpace420Jpeg), "C420jpeg"},
        {new CY4mColorSpaceParameter(CY4mColorSpaceParameter::ColorSpace420PalDv), "C420paldv"},
        {new CY4mColorSpaceParameter(CY4mColorSpaceParameter::ColorSpace411), "C411"},
        {new CY4mColorSpaceParameter(CY4mColorSpaceParameter::ColorSpace444), "C444"},
        {new CY4mColorSpaceParameter(
             static_cast<CY4mColorSpaceParameter::Y4mColorSpace>(FourCharCode("2vuy"))),
         ""},
        {new CY4mInterlacingModeParameter(CY4mInterlacingModeParameter::BottomFieldFirst), "Ib"},
        {new CY4mInterlacingModeParameter(CY4mInterlacingModeParameter::Mixed), "Im"},
        {new CY4mInterlacingModeParameter(static_cast<CY4mInterlacingModeParameter::Y4mInterlacingMode>(7)),
         "I"},
        {new CY4mFrameRateParameter(), "F24000:1001"},
        {new CY4mPixelAspectRatioParameter(), "A0:0"},
        {new CY4mFrameWidthParameter(-5), "W-5"},
        {new CY4mCommentParameter(RObject<CString>(new CString("COLORRANGE=FULL"))), "XCOLORRANGE=FULL"},
        {new CY4mCommentParameter(), "X"},
    };
    for (Case& c : cases) {
        RObject<CMemoryStream> stream(new CMemoryStream());
        RObject<CBinaryWriter> writer(new CBinaryWriter(stream, CBinary::LittleEndian));
        EXPECT_EQ(c.parameter->Write(writer), 0) << c.text;
        EXPECT_EQ(TextOf(stream), c.text);
    }
}

TEST(Y4mStream, WritesFramesAndReadsThemBack) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    RObject<CY4mWriter> writer(new CY4mWriter());
    RObject<CY4mParameter> width(new CY4mFrameWidthParameter(4));
    RObject<CY4mParameter> height(new CY4mFrameHeightParameter(2));
    RObject<CY4mParameter> comment(new CY4mCommentParameter(RObject<CString>(new CString("made here"))));
    writer->AddParameter(width);
    writer->AddParameter(height);
    writer->AddParameter(comment);
    ASSERT_EQ(writer->WriteHeader(stream), 0);
    RObject<CY4mFrame> empty(new CY4mFrame(12));
    EXPECT_EQ(writer->WriteFrame(stream, empty), RESULT_NULL_POINTER);
    for (char first : {'a', 'A'}) {
        std::string picture;
        for (int i = 0; i < 12; i++)
            picture += static_cast<char>(first + i);
        RObject<CByteArray> bytes(new CByteArray(reinterpret_cast<const unsigned char*>(picture.data()),
                                                 static_cast<int>(picture.size())));
        RObject<CY4mFrame> frame(new CY4mFrame(12));
        frame->SetBuffer(bytes);
        ASSERT_EQ(writer->WriteFrame(stream, frame), 0);
    }
    EXPECT_EQ(TextOf(stream), "YUV4MPEG2 W4 H2 Xmade here\nFRAME\nabcdefghijklFRAME\nABCDEFGHIJKL");

    // "made here" holds a space: the reader ends the comment there and takes "here" as a tag.
    stream->Seek(0, CStream::Begin);
    RObject<CY4mReader> reader(new CY4mReader());
    ASSERT_GE(reader->ReadHeader(stream), 0);
    EXPECT_EQ(CommentOf(reader), "made");
    EXPECT_EQ(reader->GetFrameSize(), 12);
    for (int64_t expected : {33, 51}) {
        CY4mFrame* read = nullptr;
        const int result = reader->ReadFrame(stream, read);
        RObject<CY4mFrame> frame(read);
        ASSERT_GE(result, 0);
        EXPECT_EQ(frame->GetPosition(), expected);
        stream->Seek(frame->GetPosition() + frame->GetLength(), CStream::Begin);
    }
}
