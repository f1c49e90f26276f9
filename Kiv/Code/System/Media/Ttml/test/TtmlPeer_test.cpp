#include "MediaTestFiles.h"
#include "TtmlTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace Orvelle::Kiv;
using namespace TtmlTest;

namespace {

// Subtitles written by ffmpeg from a SubRip file of ours are read back with
// their times, text, languages, parameters and region styles.
TEST(TtmlPeer, DocumentWrittenByFfmpeg) {
    MediaTest::TempFolder folder("ttml");
    const std::string srt = folder.Path("in.srt");
    const std::string ttml = folder.Path("out.ttml");
    {
        std::ofstream out(srt);
        out << "1\n00:00:01,000 --> 00:00:02,500\nHello <i>there</i>\n\n"
               "2\n00:00:03,000 --> 00:00:04,000\nSecond & last\nline two\n\n"
               "3\n00:01:02,250 --> 00:01:05,000\nThird\n";
    }
    MediaTest::RunCommand("ffmpeg -nostdin -v error -y -i " + srt + " -f ttml " + ttml);

    RObject<CXmlDocument> xml = CXmlDocument::CreateWithFileAtPath(ttml.c_str());
    ASSERT_NE(xml, nullptr);
    RObject<CTtmlDocument> document;
    ASSERT_EQ(CTtmlDocument::Create(xml, *&document), RESULT_OK);
    RObject<CTtmlParameters> parameters;
    ASSERT_EQ(document->GetParameters(*&parameters), RESULT_OK);
    EXPECT_GT(parameters->GetCellColumns(), 0);
    EXPECT_GT(parameters->GetCellRows(), 0);
    EXPECT_EQ(parameters->GetTimeScale(), 1000);
    TtmlTimeExpression earliest;
    ASSERT_EQ(document->GetTiming(earliest), RESULT_OK);
    EXPECT_EQ(earliest.ticks, 1000);
    EXPECT_EQ(document->GetEnd(), 65000);
    RObject<CList<CString>> languages;
    ASSERT_EQ(document->GetLanguages(*&languages), RESULT_OK);
    ASSERT_EQ(languages->GetCount(), 1);
    RObject<CString> language = languages->Get(0);

    // Each cue is its own fragment and its own picture.
    const std::pair<int64_t, int64_t> cues[] = {{1000, 2500}, {3000, 4000}, {62250, 65000}};
    int64_t from = 0;
    for (const auto& [begin, end] : cues) {
        int64_t start = 0, stop = 0;
        ASSERT_TRUE(document->GetFragmentInterval(language, from, start, stop));
        EXPECT_EQ(start, begin);
        EXPECT_EQ(stop, end);
        ASSERT_TRUE(document->GetPresentationInterval(nullptr, from, start, stop));
        EXPECT_EQ(start, begin);
        EXPECT_EQ(stop, end);
        from = end;
    }
    int64_t start = 0, stop = 0;
    EXPECT_FALSE(document->GetFragmentInterval(language, from, start, stop));

    // The text of a cue takes its look from the region its span names.
    RObject<CTtmlElement> p =
        Child(document, {CTtmlElement::KindBody, CTtmlElement::KindDiv, CTtmlElement::KindP});
    ASSERT_NE(p, nullptr);
    RObject<CTtmlElement> span = Child(p, {CTtmlElement::KindSpan});
    ASSERT_NE(span, nullptr);
    RObject<CList<CTtmlNode>> texts = span->GetChildren();
    ASSERT_GE(texts->GetCount(), 1);
    RObject<CTtmlNode> text = texts->Get(0);
    ASSERT_TRUE(text->IsType(CTtmlText::Kind));
    EXPECT_EQ(Text(static_cast<CTtmlText*>(text.ObjectPointer())->GetText()), "Hello there");
    RObject<CString> regionId = text->GetRegionIdentifier();
    ASSERT_NE(regionId, nullptr);
    RObject<CTtmlElement> region = document->GetRegion(regionId);
    ASSERT_NE(region, nullptr);
    RObject<CString> origin = text->GetStyleValue("origin");
    RObject<CString> regionOrigin = region->GetRegionStyleValue("origin");
    ASSERT_NE(origin, nullptr);
    EXPECT_TRUE(origin->Equals(regionOrigin));
    EXPECT_NE(Text(text->GetStyleValue("fontSize")), "(null)");

    // The second cue alone, as a fragment document that reads back.
    RObject<CXmlDocument> fragment = CXmlDocument::Create();
    ASSERT_EQ(document->Write(language, 3000, 4000, fragment), RESULT_OK);
    RObject<CByteArray> bytes = fragment->GetBytes();
    ASSERT_NE(bytes, nullptr);
    const std::string written(reinterpret_cast<const char*>(bytes->GetData()),
                              static_cast<size_t>(bytes->GetLength()));
    EXPECT_EQ(written.find("Hello"), std::string::npos) << written;
    EXPECT_NE(written.find("Second &amp; last<br/>line two"), std::string::npos) << written;
    EXPECT_NE(written.find("<region"), std::string::npos) << written;
    RObject<CTtmlDocument> again = Build(written);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->GetTiming(earliest), RESULT_OK);
    EXPECT_EQ(again->GetEnd(), 4000);
}

} // namespace
