#include "CByteArray.h"
#include "CList.h"
#include "Media/CBufferDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Metadata/CVbiMetadata.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

constexpr double NominalPeriod = 13500000.0 / 503496.0;

// A line-21 waveform of 720 luma samples: seven cycles of clock run-in,
// start bits 0 0 1, then both bytes least significant bit first.
Bytes Line21(uint8_t first, uint8_t second, double period = NominalPeriod, int start = 16) {
    Bytes samples(720, 16);
    for (int x = 0; x < 720; ++x) {
        const double t = (x - start) / period;
        double level = 0;
        if (t >= 0 && t < 7) {
            level = 0.5 - 0.5 * std::cos(2 * M_PI * t);
        } else if (t >= 9 && t < 10) {
            level = 1;
        } else if (t >= 10 && t < 26) {
            const int k = static_cast<int>(t - 10);
            level = ((k < 8 ? first >> k : second >> (k - 8)) & 1) ? 1 : 0;
        }
        samples[x] = static_cast<unsigned char>(std::lround(16 + level * 110));
    }
    return samples;
}

CByteArray* ArrayOf(const Bytes& bytes) {
    return new CByteArray(bytes.data(), static_cast<int>(bytes.size()));
}

CVbiLine* LineOf(const Bytes& samples, int number) {
    RObject<CByteArray> array = ArrayOf(samples);
    CVbiLine* line = nullptr;
    EXPECT_EQ(CVbiLine::Create(525, true, number, 720, CVbiLine::LumaSamples, array.ObjectPointer(), line),
              0);
    return line;
}

TEST(VbiLines, Line21WaveformsDecodeToCaptionPairs) {
    struct Case {
        const char* name;
        Bytes samples;
        int line;
        uint32_t type; // 0: a dark line
        int field;
    };
    const Case cases[] = {
        {"field 1", Line21(0x94, 0x2C), 21, FourCharCode("c618"), 21},
        {"field 2", Line21(0x94, 0x2C), 284, FourCharCode("c628"), 21},
        {"line 22", Line21(0xC1, 0x80), 22, FourCharCode("c618"), 22},
        {"run-in slightly fast", Line21(0x94, 0x2C, NominalPeriod * 0.97), 21, FourCharCode("c618"), 21},
        {"null pair", Line21(0x80, 0x80), 21, 0, 0},
        {"run-in 6% slow", Line21(0x94, 0x2C, NominalPeriod * 1.06), 21, 0, 0},
        {"second byte of even parity", Line21(0x94, 0x2D), 21, 0, 0},
        {"not a caption line", Line21(0x94, 0x2C), 40, 0, 0},
        {"flat line", Bytes(720, 16), 21, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CVbiLine> line = LineOf(c.samples, c.line);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->GetLineNumber(), c.line);
        EXPECT_EQ(line->GetLineWidth(), 720);
        if (c.type == 0) {
            ASSERT_EQ(line->GetType(), FourCharCode("vbi_"));
            CByteArray* raw = nullptr;
            ASSERT_EQ(line->GetLineData(raw), RESULT_OK);
            RObject<CByteArray> kept = raw;
            EXPECT_EQ(Bytes(kept->GetData(), kept->GetData() + kept->length), c.samples);
            continue;
        }
        ASSERT_EQ(line->GetType(), FourCharCode("vbi6"));
        RObject<CMetadataElement> element = line->GetElement();
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->GetType(), c.type);
        auto* pair = static_cast<CC608Metadata*>(element.ObjectPointer());
        EXPECT_TRUE(pair->IsValid());
        EXPECT_EQ(pair->GetLine(), c.field);
        uint8_t a = 0, b = 0;
        pair->GetData(a, b);
        CByteArray* raw = nullptr;
        ASSERT_EQ(line->GetLineData(raw), RESULT_OK);
        RObject<CByteArray> data = raw;
        EXPECT_EQ(Bytes(data->GetData(), data->GetData() + 2), Bytes({a, b}));
    }
    const Bytes decoded[] = {{0x94, 0x2C}};
    (void)decoded;
}

TEST(VbiLines, LineNumbersOfTheLineSystems) {
    EXPECT_EQ(CVbiLine::GetLinesPerFrame(1088), 1125);
    EXPECT_EQ(CVbiLine::GetLinesPerFrame(486), 525);
    EXPECT_EQ(CVbiLine::GetLinesPerFrame(608), 625);
    EXPECT_EQ(CVbiLine::GetLinesPerFrame(720), 750);
    EXPECT_EQ(CVbiLine::GetLinesPerFrame(500), 0);
    int field = 0, relative = 0, absolute = 0;
    ASSERT_EQ(CVbiLine::GetRelativeLineNumber(525, 284, field, relative), RESULT_OK);
    EXPECT_EQ(field, 2);
    EXPECT_EQ(relative, 21);
    ASSERT_EQ(CVbiLine::GetRelativeLineNumber(625, 23, field, relative), RESULT_OK);
    EXPECT_EQ(field, 1);
    ASSERT_EQ(CVbiLine::GetRelativeLineNumber(750, 700, field, relative), RESULT_OK);
    EXPECT_EQ(field, 0);
    EXPECT_EQ(CVbiLine::GetRelativeLineNumber(500, 7, field, relative), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(relative, 7);
    ASSERT_EQ(CVbiLine::GetAbsoluteLineNumber(486, 2, 21, absolute), RESULT_OK);
    EXPECT_EQ(absolute, 284);
    ASSERT_EQ(CVbiLine::GetAbsoluteLineNumber(1080, 2, 20, absolute), RESULT_OK);
    EXPECT_EQ(absolute, 583);
    ASSERT_EQ(CVbiLine::GetAbsoluteLineNumber(576, 1, 20, absolute), RESULT_OK);
    EXPECT_EQ(absolute, 20);
    EXPECT_EQ(CVbiLine::GetAbsoluteLineNumber(100, 2, 20, absolute), RESULT_ARGUMENT_OUT_OF_RANGE);

    // Samples shorter than the width are refused; a line already made is kept.
    RObject<CByteArray> few = ArrayOf(Bytes(100, 16));
    CVbiLine* line = nullptr;
    EXPECT_EQ(CVbiLine::Create(525, true, 21, 720, 4, few.ObjectPointer(), line),
              RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(line, nullptr);
}

// A 720-wide UYVY frame whose rows carry the given luma rows (the rest black).
Bytes UyvyFrame(int height, const std::vector<std::pair<int, Bytes>>& rows) {
    Bytes frame(720 * 2 * height);
    for (size_t i = 0; i < frame.size(); i += 2) {
        frame[i] = 0x80;
        frame[i + 1] = 16;
    }
    for (const auto& [row, luma] : rows)
        for (int n = 0; n < 720; ++n)
            frame[row * 1440 + 2 * n + 1] = luma[n];
    return frame;
}

int Split(uint32_t format, int height, const Bytes& frame, RObject<CMetadata>& metadata) {
    RObject<CVideoProperties> properties = new CVideoProperties();
    properties->SetFormat(format);
    properties->SetWidth(720);
    properties->SetHeight(height);
    RObject<CVideoSample> sample = new CVideoSample(0, 1001, 0);
    RObject<CByteArray> bytes = ArrayOf(frame);
    RObject<CBufferDataReference> reference = new CBufferDataReference(bytes.ObjectPointer());
    sample->SetDataReference(reference.ObjectPointer());
    metadata = new CMetadata();
    return CVbiMetadata::Detach(properties, sample, metadata);
}

TEST(VbiLines, SplitterCutsTheBlankingRowsOfAFrame) {
    // Row 2 is line 21 of field 1, row 3 line 284 of field 2.
    const Bytes frame = UyvyFrame(486, {{2, Line21(0x94, 0x2C)}, {3, Line21(0x15, 0x2C)}});
    RObject<CMetadata> metadata;
    ASSERT_EQ(Split(FourCharCode("UYVY"), 486, frame, metadata), RESULT_OK);
    RObject<CMetadataElement> element = metadata->GetElement(FourCharCode("vbi "));
    ASSERT_NE(element, nullptr);
    auto* vbi = static_cast<CVbiMetadata*>(element.ObjectPointer());
    ASSERT_EQ(vbi->GetLineCount(), 4);
    const int numbers[] = {20, 283, 21, 284};
    const uint32_t types[] = {FourCharCode("vbi_"), FourCharCode("vbi_"), FourCharCode("vbi6"),
                              FourCharCode("vbi6")};
    vbi->ResetLines();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(vbi->MoveNextLine());
        CVbiLine* raw = nullptr;
        ASSERT_EQ(vbi->GetCurrentLine(raw), RESULT_OK);
        RObject<CVbiLine> line = raw;
        EXPECT_EQ(line->GetLineNumber(), numbers[i]);
        EXPECT_EQ(line->GetType(), types[i]);
        EXPECT_EQ(line->GetLineWidth(), 720);
        EXPECT_EQ(line->GetPixelFormat(), 4);
        EXPECT_EQ(line->GetLineSystem(), 525);
        EXPECT_TRUE(line->IsInterlaced());
    }
    EXPECT_FALSE(vbi->MoveNextLine());

    // The stored form reads back to the same bytes.
    CByteArray* rawBody = nullptr;
    ASSERT_EQ(vbi->Write(rawBody), RESULT_OK);
    RObject<CByteArray> body = rawBody;
    EXPECT_EQ(body->length, 2 * (8 + 11 + 720) + 2 * (8 + 18));
    RObject<CMetadataElement> copy = CMetadataElement::New(FourCharCode("vbi "));
    ASSERT_EQ(copy->Read(body.ObjectPointer()), RESULT_OK);
    CByteArray* rawAgain = nullptr;
    ASSERT_EQ(copy->Write(rawAgain), RESULT_OK);
    RObject<CByteArray> again = rawAgain;
    EXPECT_EQ(Bytes(again->GetData(), again->GetData() + again->length),
              Bytes(body->GetData(), body->GetData() + body->length));

    // Other heights add nothing; unknown pixel formats are refused.
    EXPECT_EQ(Split(FourCharCode("UYVY"), 480, UyvyFrame(480, {}), metadata), RESULT_OK);
    EXPECT_EQ(metadata->GetElementCount(), 0);
    EXPECT_EQ(Split(FourCharCode("UYVY"), 576, UyvyFrame(576, {}), metadata), RESULT_OK);
    EXPECT_EQ(metadata->GetElementCount(), 0);
    EXPECT_EQ(Split(FourCharCode("v210"), 512, UyvyFrame(512, {}), metadata), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(metadata->GetElementCount(), 0);
    // A frame cut short of its rows is not read past.
    EXPECT_LT(Split(FourCharCode("UYVY"), 512, UyvyFrame(10, {}), metadata), 0);
    EXPECT_EQ(metadata->GetElementCount(), 0);
}

TEST(VbiLines, StoredLinesOfEachKind) {
    RObject<CVbiMetadata> vbi = new CVbiMetadata();
    RObject<CVbiVitcLine> vitc = new CVbiVitcLine(525, true, 14, 720, 4);
    RObject<CTimeCodeMetadata> timeCode = new CTimeCodeMetadata(FourCharCode("vtc1"));
    timeCode->SetTimeCode(0x10, 0x20, 0x30, 0x15);
    ASSERT_EQ(vitc->SetElement(timeCode.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(vitc->GetLength(), 24);
    RObject<CC608Metadata> pair = new CC608Metadata(FourCharCode("c618"));
    EXPECT_EQ(vitc->SetElement(pair.ObjectPointer()), RESULT_NOT_SUPPORTED);
    ASSERT_EQ(vbi->AddElement(vitc.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(vbi->AddElement(pair.ObjectPointer()), RESULT_NOT_SUPPORTED);
    RObject<CVbiC608Line> caption = new CVbiC608Line();
    EXPECT_EQ(caption->GetLength(), 7);
    ASSERT_EQ(caption->SetElement(pair.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(caption->GetLength(), 18);
    ASSERT_EQ(vbi->AddElement(caption.ObjectPointer()), RESULT_OK);

    CByteArray* raw = nullptr;
    ASSERT_EQ(vbi->Write(raw), RESULT_OK);
    RObject<CByteArray> body = raw;
    ASSERT_EQ(body->length, 8 + 24 + 8 + 18);
    // The header of the VITC line: 525 | interlaced, line 14, width 720, format 4.
    EXPECT_EQ(Bytes(body->GetData() + 8, body->GetData() + 15),
              Bytes({0x82, 0x0D, 0x00, 0x0E, 0x02, 0xD0, 0x04}));
    RObject<CVbiMetadata> copy = new CVbiMetadata();
    ASSERT_EQ(copy->Read(body.ObjectPointer()), RESULT_OK);
    ASSERT_EQ(copy->GetLineCount(), 2);
    copy->ResetLines();
    copy->MoveNextLine();
    CVbiLine* rawLine = nullptr;
    ASSERT_EQ(copy->GetCurrentLine(rawLine), RESULT_OK);
    RObject<CVbiLine> line = rawLine;
    RObject<CMetadataElement> inner = line->GetElement();
    ASSERT_NE(inner, nullptr);
    uint8_t h = 0, m = 0, s = 0, f = 0;
    static_cast<CTimeCodeMetadata*>(inner.ObjectPointer())->GetTimeCode(h, m, s, f);
    EXPECT_EQ(Bytes({h, m, s, f}), Bytes({0x10, 0x20, 0x30, 0x15}));

    // A record of an unknown line kind, and a caption line holding a time code.
    Bytes bad(body->GetData(), body->GetData() + body->length);
    std::memcpy(bad.data(), "vbix", 4);
    RObject<CByteArray> badBytes = ArrayOf(bad);
    EXPECT_EQ(copy->Read(badBytes.ObjectPointer()), RESULT_NOT_SUPPORTED);
    Bytes wrongInner(body->GetData(), body->GetData() + body->length);
    std::memcpy(wrongInner.data() + 8 + 24 + 8 + 7, "ltc ", 4);
    RObject<CByteArray> wrongBytes = ArrayOf(wrongInner);
    EXPECT_EQ(copy->Read(wrongBytes.ObjectPointer()), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(copy->GetLineCount(), 1);
    // Cut inside the second line.
    RObject<CByteArray> cut = ArrayOf(Bytes(body->GetData(), body->GetData() + body->length - 2));
    EXPECT_EQ(copy->Read(cut.ObjectPointer()), RESULT_END_OF_STREAM);

    RObject<CList<CMetadataElement>> list = vbi->GetElements();
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_TRUE(vbi->RemoveElement(caption.ObjectPointer()));
    EXPECT_FALSE(vbi->RemoveElement(caption.ObjectPointer()));
    EXPECT_EQ(vbi->GetLineCount(), 1);
}

// The same waveform read by ffmpeg's line-21 reader: the generated lines are
// what a real decoder takes for captions, and both read the same bytes.
TEST(VbiLines, AnotherDecoderReadsTheSameBytes) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) FAIL() << "ffmpeg is not installed (scripts/debian-packages.txt)";
    char pattern[] = "/tmp/vbilinesXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const Bytes frame = UyvyFrame(486, {{2, Line21(0x94, 0x2C)}});
    std::ofstream(folder + "/frame.uyvy", std::ios::binary)
        .write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
    const std::string command = "ffmpeg -hide_banner -nostdin -loglevel error -f rawvideo -pix_fmt uyvy422 "
                                "-s 720x486 -i " +
                                folder +
                                "/frame.uyvy -vf readeia608=lp=0,metadata=mode=print:file=" + folder +
                                "/meta.txt -f null - 2>&1 && cat " + folder + "/meta.txt";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r"); pipe != nullptr) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr)
            out += buffer;
        pclose(pipe);
    }
    std::filesystem::remove_all(folder);
    const size_t at = out.find("lavfi.readeia608.0.cc=");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string theirs = out.substr(at + 22, 6);

    RObject<CMetadata> metadata;
    ASSERT_EQ(Split(FourCharCode("UYVY"), 486, frame, metadata), RESULT_OK);
    RObject<CMetadataElement> element = metadata->GetElement(FourCharCode("vbi "));
    ASSERT_NE(element, nullptr);
    CMetadataElement* found = nullptr;
    RObject<CList<CMetadataElement>> lines = element->GetElements();
    for (int i = 0; i < lines->GetCount() && found == nullptr; ++i) {
        RObject<CMetadataElement> line = lines->Get(i);
        line->Extract(FourCharCode("c618"), found);
    }
    RObject<CMetadataElement> pair = found;
    ASSERT_NE(pair, nullptr);
    uint8_t a = 0, b = 0;
    static_cast<CC608Metadata*>(pair.ObjectPointer())->GetData(a, b);
    char ours[8];
    std::snprintf(ours, sizeof ours, "0x%02X%02X", a, b);
    EXPECT_EQ(theirs, std::string(ours));
}

} // namespace
