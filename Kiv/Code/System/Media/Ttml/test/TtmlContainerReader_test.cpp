#include "CMemoryStream.h"
#include "Media/CMediaProperties.h"
#include "Media/CLockedDataReference.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Ttml/TtmlContainerReader.h"
#include "MediaTestFiles.h"
#include "TtmlTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>

using namespace Orvelle::Kiv;
using namespace TtmlTest;

namespace {

struct Sample {
    int duration;
    std::string data;
};

class TtmlReaderTest : public ::testing::Test {
protected:
    // A reader begun on a file of that text; the result of BeginIndex in begun.
    CTtmlContainerReader* Open(const std::string& text, int& begun, int queueSize = 0) {
        const std::string path = folder.Path("file" + std::to_string(++files) + ".ttml");
        std::ofstream(path) << text;
        auto* reader = new CTtmlContainerReader();
        RObject<CString> name = new CString(path.c_str());
        RObject<CContainerDirectoryContext> context = CContainerDirectoryContext::Create(name);
        EXPECT_EQ(reader->SetContext(context), RESULT_OK);
        if (queueSize > 0) reader->SetQueueSize(queueSize);
        begun = reader->BeginIndex();
        return reader;
    }

    CTtmlContainerReader* Open(const std::string& text) {
        int begun = 0;
        CTtmlContainerReader* reader = Open(text, begun);
        EXPECT_EQ(begun, RESULT_OK);
        return reader;
    }

    // Every sample of the medium up to its end.
    static std::vector<Sample> ReadAll(CTtmlContainerReader* reader, int index) {
        std::vector<Sample> samples;
        for (int guard = 0; guard < 10000; ++guard) {
            CSubtitleSample* next = nullptr;
            EXPECT_EQ(reader->ReadSubtitleSample(index, next), RESULT_OK);
            RObject<CSubtitleSample> sample = next;
            if (sample == nullptr) break;
            Sample out{sample->GetDuration(), ""};
            if (sample->HasDataReference()) {
                RObject<CLockedDataReference> locked = sample->GetLockedDataReference();
                out.data.assign(reinterpret_cast<const char*>(locked->GetData()),
                                static_cast<size_t>(locked->GetLength()));
            }
            samples.push_back(out);
        }
        return samples;
    }

    static std::string Document(const std::string& rootAttributes, const std::string& content) {
        return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tt ") + kNamespaces + " " +
               rootAttributes + ">" + content + "</tt>";
    }

    MediaTest::TempFolder folder{"ttml"};
    int files = 0;
};

std::vector<int> Durations(const std::vector<Sample>& samples) {
    std::vector<int> out;
    for (const Sample& sample : samples)
        out.push_back(sample.duration);
    return out;
}

// The root decides, wherever the prolog puts it: a licence comment or a
// declaration before it, a prefix on it or no attributes are no reason to refuse.
TEST_F(TtmlReaderTest, ProbeFindsATimedTextRootAfterTheProlog) {
    const std::string licence = "<!--\n" + std::string(400, '~') + "\n-->\n";
    const std::pair<std::string, int> cases[] = {
        {"<?xml version=\"1.0\"?><tt xmlns=\"http://www.w3.org/ns/ttml\"/>", 128},
        {"<?xml version=\"1.0\"?><tt/>", 128},
        {"<?xml version=\"1.0\"?><tt>", 128},
        {"<tt xmlns=\"http://www.w3.org/ns/ttml\"/>", 128},
        {"<?xml version=\"1.0\"?><tt:tt xmlns:tt=\"http://www.w3.org/ns/ttml\"/>", 128},
        {licence + "<tt xmlns=\"http://www.w3.org/ns/ttml\">", 128},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!DOCTYPE tt>\n<?pi x?>\n<!-- a -->\n<tt\n xmlns=\"x\">", 128},
        {"<?xml version=\"1.0\"?><ttx a=\"b\"><tt\n xmlns=\"x\"/>", 0},
        {"<?xml version=\"1.0\"?><html><tt xmlns=\"http://www.w3.org/ns/ttml\"/></html>", 0},
        {"<!-- never closed <tt xmlns=\"http://www.w3.org/ns/ttml\"/>", 0},
        {"WEBVTT\n\n00:01.000 --> 00:02.000\n<tt>\n", 0},
        {"<tt", 0},
        {"", 0},
    };
    RObject<CTtmlContainerReader> reader = new CTtmlContainerReader();
    for (const auto& [text, score] : cases) {
        SCOPED_TRACE(text);
        RObject<CByteArray> bytes = new CByteArray(reinterpret_cast<const unsigned char*>(text.data()),
                                                   static_cast<int>(text.size()));
        RObject<CMemoryStream> stream = new CMemoryStream(bytes);
        EXPECT_EQ(reader->Validate(stream), score);
    }
}

TEST_F(TtmlReaderTest, TextSamplesFollowEachOtherWithGaps) {
    RObject<CTtmlContainerReader> reader =
        Open(Document("xml:lang=\"en\"", "<body><div><p begin=\"1s\" end=\"3s\">first</p>"
                                         "<p begin=\"5s\" end=\"6s\">second</p></div></body>"));
    ASSERT_EQ(reader->GetSubtitleMediaCount(), 1);
    RObject<CSubtitleProperties> properties = reader->GetSubtitleProperties(0);
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->GetFormat(), FourCharCode("ttml"));
    EXPECT_EQ(properties->GetTimeScale(), 1000);
    EXPECT_EQ(properties->GetDuration(), 6000);
    EXPECT_EQ(properties->GetLanguage(), CMediaProperties::ConvertToAlpha3IfAlpha2("en"));
    const std::vector<Sample> samples = ReadAll(reader, 0);
    EXPECT_EQ(Durations(samples), (std::vector<int>{1000, 2000, 2000, 1000}));
    ASSERT_EQ(samples.size(), 4u);
    EXPECT_TRUE(samples[0].data.empty());
    EXPECT_NE(samples[1].data.find(">first</p>"), std::string::npos) << samples[1].data;
    EXPECT_EQ(samples[1].data.find("second"), std::string::npos) << samples[1].data;
    EXPECT_NE(samples[3].data.find(">second</p>"), std::string::npos) << samples[3].data;
    EXPECT_EQ(reader->EndIndex(), RESULT_OK);
    EXPECT_EQ(reader->GetIndexResult(), RESULT_OK);
    RObject<CSubtitleProperties> none = reader->GetSubtitleProperties(1);
    EXPECT_EQ(none, nullptr);
    CSubtitleSample* missing = nullptr;
    EXPECT_EQ(reader->ReadSubtitleSample(1, missing), RESULT_INDEX_OUT_OF_RANGE);
}

TEST_F(TtmlReaderTest, SpansLongerThanASampleCanLastAreSplit) {
    // At ten million ticks a second, 300 s of silence is more than a 32-bit duration holds.
    RObject<CTtmlContainerReader> reader =
        Open(Document("xml:lang=\"en\" ttp:tickRate=\"10000000\"",
                      "<body><div><p begin=\"300s\" end=\"600s\">late</p></div></body>"));
    ASSERT_EQ(reader->GetSubtitleMediaCount(), 1);
    const std::vector<Sample> samples = ReadAll(reader, 0);
    EXPECT_EQ(Durations(samples), (std::vector<int>{INT_MAX, 852516353, INT_MAX, 852516353}));
    ASSERT_EQ(samples.size(), 4u);
    EXPECT_TRUE(samples[1].data.empty());
    EXPECT_NE(samples[2].data.find(">late</p>"), std::string::npos);
    EXPECT_EQ(samples[2].data, samples[3].data);
    EXPECT_EQ(reader->EndIndex(), RESULT_OK);
}

TEST_F(TtmlReaderTest, OneMediumPerNamedLanguageAndOverlapsJoin) {
    RObject<CTtmlContainerReader> reader =
        Open(Document("", "<body><div><p xml:lang=\"en\" begin=\"1s\" end=\"4s\">one</p>"
                          "<p xml:lang=\"en\" begin=\"3s\" end=\"6s\">two</p>"
                          "<p xml:lang=\"fr-CA\" begin=\"2s\" end=\"3s\">un</p>"
                          "<p begin=\"0s\" end=\"1s\">nobody</p></div></body>"));
    ASSERT_EQ(reader->GetSubtitleMediaCount(), 2);
    RObject<CSubtitleProperties> en = reader->GetSubtitleProperties(0);
    RObject<CSubtitleProperties> fr = reader->GetSubtitleProperties(1);
    EXPECT_EQ(en->GetLanguage(), CMediaProperties::ConvertToAlpha3IfAlpha2("en"));
    EXPECT_EQ(fr->GetLanguage(), CMediaProperties::ConvertToAlpha3IfAlpha2("fr"));
    const std::vector<Sample> english = ReadAll(reader, 0);
    EXPECT_EQ(Durations(english), (std::vector<int>{1000, 5000}));
    ASSERT_EQ(english.size(), 2u);
    EXPECT_NE(english[1].data.find(">one</p>"), std::string::npos) << english[1].data;
    EXPECT_NE(english[1].data.find(">two</p>"), std::string::npos) << english[1].data;
    EXPECT_EQ(english[1].data.find("un<"), std::string::npos) << english[1].data;
    EXPECT_EQ(english[1].data.find("nobody"), std::string::npos) << english[1].data;
    const std::vector<Sample> french = ReadAll(reader, 1);
    EXPECT_EQ(Durations(french), (std::vector<int>{2000, 1000}));
    ASSERT_EQ(french.size(), 2u);
    EXPECT_NE(french[1].data.find(">un</p>"), std::string::npos) << french[1].data;
    EXPECT_EQ(reader->EndIndex(), RESULT_OK);
}

std::string CaptionDocument(const char* namespaceUri, const std::string& origin,
                            const std::string& rootAttributes, const std::vector<std::string>& data) {
    std::string text = std::string("<?xml version=\"1.0\"?><tt ") + kNamespaces + " xmlns:smpte=\"" +
                       namespaceUri + "\" xml:lang=\"en\" " + rootAttributes +
                       "><head><metadata><smpte:information origin=\"" + origin + "\"/></metadata>";
    for (const std::string& each : data)
        text += "<metadata><smpte:data datatype=\"x\">" + each + "</smpte:data></metadata>";
    return text + "</head><body><div><p begin=\"0s\" end=\"1s\">text</p></div></body></tt>";
}

TEST_F(TtmlReaderTest, CaptionDataBecomesAMediumOfFrames) {
    const std::string ns2010 = CSmpteTtmlDocument::NamespaceUri2010;
    const std::string ns2013 = CSmpteTtmlDocument::NamespaceUri2013;
    // Two frames of 608 pairs: 0x94 0x2c 0x94 0x2c / 0x80 0x80 0x80 0x80.
    const std::string pairs = "lCyULICAgIA=";
    // Two 708 blocks: one triple (count 0x41), then none (count 0x40).
    const std::string blocks = "Qf/8lCxA/w==";
    struct Case {
        std::string name;
        std::string document;
        uint32_t format;
        int64_t timeScale;
        int64_t bitRate;
        std::vector<int> durations;
        std::vector<std::string> bytes;
    };
    const Case cases[] = {
        {"608 of 2010",
         CaptionDocument(ns2010.c_str(), ns2010 + "#cea608", "", {pairs}),
         FourCharCode("c608"),
         30000,
         960,
         {1001, 1001},
         {"\x94\x2c\x94\x2c", "\x80\x80\x80\x80"}},
        {"608 at 25 frames",
         CaptionDocument(ns2013.c_str(), ns2013 + "#cea608", "ttp:frameRate=\"25\"", {pairs}),
         FourCharCode("c608"),
         25,
         960,
         {1, 1},
         {"\x94\x2c\x94\x2c", "\x80\x80\x80\x80"}},
        {"708 of 2013 around an element without bytes",
         CaptionDocument(ns2013.c_str(), ns2013 + "#cea708", "", {blocks, "====", blocks}),
         FourCharCode("c708"),
         30000,
         9600,
         {1001, 1001, 1001, 1001},
         {std::string("\x41\xff\xfc\x94\x2c", 5), std::string("\x40\xff", 2),
          std::string("\x41\xff\xfc\x94\x2c", 5), std::string("\x40\xff", 2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CTtmlContainerReader> reader = Open(c.document);
        ASSERT_EQ(reader->GetSubtitleMediaCount(), 2);
        RObject<CSubtitleProperties> caption = reader->GetSubtitleProperties(0);
        EXPECT_EQ(caption->GetFormat(), c.format);
        EXPECT_EQ(caption->GetTimeScale(), c.timeScale);
        EXPECT_EQ(caption->GetBitRate(), c.bitRate);
        EXPECT_EQ(caption->GetLanguage(), CMediaProperties::ConvertToAlpha3IfAlpha2("en"));
        RObject<CSubtitleProperties> text = reader->GetSubtitleProperties(1);
        EXPECT_EQ(text->GetFormat(), FourCharCode("ttml"));
        const std::vector<Sample> frames = ReadAll(reader, 0);
        EXPECT_EQ(Durations(frames), c.durations);
        for (size_t i = 0; i < frames.size() && i < c.bytes.size(); ++i)
            EXPECT_EQ(frames[i].data, c.bytes[i]) << i;
        EXPECT_EQ(ReadAll(reader, 1).size(), 1u);
        EXPECT_EQ(reader->EndIndex(), RESULT_OK);
        EXPECT_EQ(reader->GetIndexResult(), RESULT_OK);
    }

    // 708 data named by the 2010 namespace is no caption medium.
    RObject<CTtmlContainerReader> unknown =
        Open(CaptionDocument(ns2010.c_str(), ns2010 + "#cea708", "", {blocks}));
    EXPECT_EQ(unknown->GetSubtitleMediaCount(), 1);
    EXPECT_EQ(unknown->EndIndex(), RESULT_OK);
}

TEST_F(TtmlReaderTest, DamagedCaptionDataEndsIndexingWithAnError) {
    const std::string ns = CSmpteTtmlDocument::NamespaceUri2013;
    const std::pair<std::string, int> cases[] = {
        {"not base64 at all!", RESULT_NULL_POINTER},
        {"", RESULT_NULL_POINTER},
        // Six bytes: one frame and half of the next.
        {"lCyULICA", RESULT_FORMAT_ERROR},
    };
    for (const auto& [data, result] : cases) {
        SCOPED_TRACE(data);
        RObject<CTtmlContainerReader> reader = Open(CaptionDocument(ns.c_str(), ns + "#cea608", "", {data}));
        ASSERT_EQ(reader->GetSubtitleMediaCount(), 2);
        ReadAll(reader, 0);
        ReadAll(reader, 1);
        EXPECT_EQ(reader->EndIndex(), RESULT_OK);
        EXPECT_EQ(reader->GetIndexResult(), result);
    }
}

TEST_F(TtmlReaderTest, FilesThatCannotBeOpenedAreRefused) {
    const std::pair<std::string, int> cases[] = {
        {"<?xml version=\"1.0\"?><tt ", RESULT_NULL_POINTER},
        {"<?xml version=\"1.0\"?><other a=\"b\"/>", RESULT_ERROR},
        {Document("", "<body><div><p begin=\"1\">a</p></div></body>"), RESULT_FORMAT_ERROR},
        {Document("ttp:frameRate=\"0\"", "<body/>"), RESULT_FORMAT_ERROR},
    };
    for (const auto& [text, result] : cases) {
        SCOPED_TRACE(text);
        int begun = 0;
        RObject<CTtmlContainerReader> reader = Open(text, begun);
        EXPECT_EQ(begun, result);
        EXPECT_EQ(reader->EndIndex(), RESULT_OK);
    }
}

TEST_F(TtmlReaderTest, EndIndexReleasesAThreadWaitingOnAFullQueue) {
    std::string paragraphs;
    for (int i = 0; i < 50; ++i)
        paragraphs +=
            "<p begin=\"" + std::to_string(2 * i) + "s\" end=\"" + std::to_string(2 * i + 1) + "s\">x</p>";
    int begun = 0;
    RObject<CTtmlContainerReader> reader =
        Open(Document("xml:lang=\"en\"", "<body><div>" + paragraphs + "</div></body>"), begun, 2);
    ASSERT_EQ(begun, RESULT_OK);
    CSubtitleSample* first = nullptr;
    ASSERT_EQ(reader->ReadSubtitleSample(0, first), RESULT_OK);
    RObject<CSubtitleSample> held = first;
    EXPECT_EQ(reader->EndIndex(), RESULT_OK);
    EXPECT_EQ(reader->GetIndexResult(), RESULT_ERROR);
}

TEST_F(TtmlReaderTest, ReadsWhatFfmpegWrites) {
    const std::string srt = folder.Path("in.srt");
    const std::string ttml = folder.Path("out.ttml");
    std::ofstream(srt)
        << "1\n00:00:01,000 --> 00:00:02,500\nHello\n\n2\n00:00:04,000 --> 00:00:05,000\nWorld\n";
    MediaTest::RunCommand("ffmpeg -nostdin -v error -y -i " + srt + " -f ttml " + ttml);
    std::ifstream in(ttml);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The root's attributes stand on lines of their own: the file is recognised all the same.
    {
        RObject<CByteArray> bytes = new CByteArray(reinterpret_cast<const unsigned char*>(text.data()),
                                                   static_cast<int>(text.size()));
        RObject<CMemoryStream> stream = new CMemoryStream(bytes);
        RObject<CTtmlContainerReader> probe = new CTtmlContainerReader();
        EXPECT_EQ(probe->Validate(stream), 128);
    }
    RObject<CTtmlContainerReader> reader = Open(text);
    ASSERT_EQ(reader->GetSubtitleMediaCount(), 1);
    const std::vector<Sample> samples = ReadAll(reader, 0);
    EXPECT_EQ(Durations(samples), (std::vector<int>{1000, 1500, 1500, 1000}));
    ASSERT_EQ(samples.size(), 4u);
    EXPECT_NE(samples[1].data.find("Hello"), std::string::npos);
    EXPECT_NE(samples[3].data.find("World"), std::string::npos);
    EXPECT_EQ(samples[3].data.find("Hello"), std::string::npos);
    EXPECT_EQ(reader->EndIndex(), RESULT_OK);
}

} // namespace
