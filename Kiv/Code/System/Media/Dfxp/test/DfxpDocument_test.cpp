#include "Media/Dfxp/CDfxpBody.h"
#include "Media/Dfxp/CDfxpData.h"
#include "Media/Dfxp/CDfxpDiv.h"
#include "Media/Dfxp/CDfxpElementAttribute.h"
#include "Media/Dfxp/CDfxpSpan.h"
#include "Media/Dfxp/CDfxpP.h"
#include "Media/Dfxp/CDfxpReader.h"
#include "Media/Dfxp/CDfxpText.h"
#include "Media/Dfxp/CDfxpTimeExpression.h"
#include "Media/Dfxp/CDfxpTt.h"

#include "CByteArray.h"
#include "CList.h"
#include "CString.h"
#include "CXmlDocument.h"
#include "CXmlElement.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace Orvelle::Kiv;

namespace dfxp_document_test {

const std::string Namespaces = " xmlns=\"http://www.w3.org/ns/ttml\""
                               " xmlns:tt=\"http://www.w3.org/ns/ttml\""
                               " xmlns:ttp=\"http://www.w3.org/ns/ttml#parameter\""
                               " xmlns:tts=\"http://www.w3.org/ns/ttml#styling\""
                               " xmlns:ttm=\"http://www.w3.org/ns/ttml#metadata\"";

RObject<CDfxpData> Data(int timeScale, int frameDuration, bool dropFrame = false) {
    RObject<CDfxpData> data(new CDfxpData());
    data->timeScale = timeScale;
    data->frameDuration = frameDuration;
    data->dropFrame = dropFrame;
    return data;
}

RObject<CByteArray> Bytes(const std::string& text) {
    return RObject<CByteArray>(
        new CByteArray(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size())));
}

// A document with the namespaces declared and the given head and body.
std::string Document(const std::string& body, const std::string& ttAttributes = "",
                     const std::string& head = "<head/>") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<tt" + Namespaces + ttAttributes + ">" + head + body +
           "</tt>";
}

// The tree of a document, read straight from the XML.
RObject<CDfxpTt> ReadTree(const std::string& text, CDfxpData* data) {
    RObject<CByteArray> bytes(Bytes(text));
    RObject<CXmlDocument> document(CXmlDocument::CreateWithBytes(bytes));
    EXPECT_NE(document, nullptr);
    if (document == nullptr) return RObject<CDfxpTt>();
    RObject<CXmlElement> root(document->GetChildElement("tt"));
    RObject<CDfxpTt> tt(new CDfxpTt());
    tt->Read(nullptr, root, data);
    return tt;
}

template <typename T> RObject<T> Child(CDfxpElement* element, int index) {
    RObject<CList<CDfxpNode>> children(element->GetChildren());
    return RObject<T>(static_cast<T*>(children->Get(index)));
}

int ChildCount(CDfxpElement* element) {
    RObject<CList<CDfxpNode>> children(element->GetChildren());
    return children->GetCount();
}

std::pair<long long, long long> Times(CDfxpTimedElement* element, bool exact = false) {
    RObject<CDfxpTimeExpression> begin(exact ? element->GetExactBeginTime() : element->GetBeginTime());
    RObject<CDfxpTimeExpression> end(exact ? element->GetExactEndTime() : element->GetEndTime());
    return {begin != nullptr ? begin->GetTimestamp() : -1, end != nullptr ? end->GetTimestamp() : -1};
}

struct Loaded {
    RObject<CDfxpData> data;
    RObject<CDfxpReader> reader;
    int result = 0;
};

Loaded Load(const std::string& text, int timeScale = 30, int frameDuration = 1, bool dropFrame = false) {
    Loaded loaded;
    loaded.data = Data(timeScale, frameDuration, dropFrame);
    loaded.reader = new CDfxpReader(loaded.data);
    RObject<CByteArray> bytes(Bytes(text));
    loaded.result = loaded.reader->BeginIndex(bytes);
    return loaded;
}

std::string Fragment(CDfxpReader* reader, long long start, long long end) {
    RObject<CByteArray> bytes;
    reader->GetSample(*&bytes, start, end);
    EXPECT_NE(bytes, nullptr);
    if (bytes == nullptr) return "";
    return std::string(reinterpret_cast<const char*>(bytes->GetData()),
                       static_cast<size_t>(bytes->GetLength()));
}

size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        count++;
    return count;
}

// --- the tree ---

TEST(DfxpTree, KeepsKnownElementsAndDropsUnknownOnesWithTheirContent) {
    const std::string head = "<head><metadata><ttm:title>Show</ttm:title><title>Plain</title></metadata>"
                             "<styling><style xml:id=\"s1\" tts:color=\"red\">styled</style></styling>"
                             "<image><style xml:id=\"hidden\"/></image><layout/></head>";
    const std::string body = "<body>stray body text<div>stray div text"
                             "<image><p begin=\"00:00:09:00\" end=\"00:00:10:00\">in image</p></image>"
                             "<p begin=\"00:00:01:00\" end=\"00:00:02:00\">Hello "
                             "<tt:span tts:color=\"yellow\">there<image>lost</image></tt:span><br/>again</p>"
                             "</div></body>";
    Loaded loaded = Load(Document(body, "", head));
    ASSERT_EQ(loaded.result, RESULT_OK);
    const std::string fragment = Fragment(loaded.reader, 0, 1800);
    EXPECT_EQ(fragment.find("stray"), std::string::npos) << fragment;
    EXPECT_EQ(fragment.find("image"), std::string::npos) << fragment;
    EXPECT_EQ(fragment.find("in image"), std::string::npos) << fragment;
    EXPECT_EQ(fragment.find("lost"), std::string::npos) << fragment;
    EXPECT_EQ(fragment.find("hidden"), std::string::npos) << fragment;
    // Prefixed and plain title alike come out as the metadata title; the span loses its prefix only.
    EXPECT_NE(fragment.find("<ttm:title>Show</ttm:title><ttm:title>Plain</ttm:title>"), std::string::npos)
        << fragment;
    EXPECT_NE(fragment.find("<span tts:color=\"yellow\">there</span><br/>again</p>"), std::string::npos)
        << fragment;
    EXPECT_NE(fragment.find("<style xml:id=\"s1\" tts:color=\"red\">styled</style>"), std::string::npos)
        << fragment;

    RObject<CDfxpData> data(Data(30, 1));
    RObject<CDfxpTt> tt(ReadTree(Document(body, "", head), data));
    RObject<CDfxpBody> read(tt->GetBody());
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(ChildCount(read), 1);
    RObject<CDfxpDiv> div(Child<CDfxpDiv>(read, 0));
    ASSERT_EQ(div->GetObjectType(), CDfxpNode::TypeDiv);
    ASSERT_EQ(ChildCount(div), 1);
    RObject<CDfxpP> p(Child<CDfxpP>(div, 0));
    ASSERT_EQ(p->GetObjectType(), CDfxpNode::TypeP);
    // Text, span, br, text.
    ASSERT_EQ(ChildCount(p), 4);
    RObject<CDfxpText> text(Child<CDfxpText>(p, 0));
    EXPECT_EQ(text->GetObjectType(), CDfxpNode::TypeText);
    RObject<CString> chars(text->GetText());
    EXPECT_STREQ(chars->GetChars(), "Hello ");
    RObject<CDfxpSpan> span(Child<CDfxpSpan>(p, 1));
    EXPECT_EQ(span->GetObjectType(), CDfxpNode::TypeSpan);
    EXPECT_EQ(ChildCount(span), 1);
}

TEST(DfxpTree, FactoryMatchesTheLocalNameCaseSensitively) {
    const std::pair<const char*, int> cases[] = {
        {"span", CDfxpNode::TypeSpan},
        {"tt:span", CDfxpNode::TypeSpan},
        {"a:b:title", CDfxpNode::TypeTtmTitle},
        {"feature", CDfxpNode::TypeTtpFeature},
        {"style", CDfxpNode::TypeStyle},
        {"Span", -1},
        {"image", -1},
        {"", -1},
        {"span:", -1},
    };
    for (const auto& [name, type] : cases) {
        SCOPED_TRACE(name);
        RObject<CString> text(new CString(name));
        RObject<CDfxpElement> made(CDfxpElement::Create(text));
        EXPECT_EQ(made != nullptr ? made->GetObjectType() : -1, type);
    }
    RObject<CString> title(new CString("title"));
    RObject<CDfxpElement> made(CDfxpElement::Create(title));
    RObject<CString> written(made->GetName());
    EXPECT_STREQ(written->GetChars(), "ttm:title");
}

TEST(DfxpTree, TakesTheFrameRateFromTheRoot) {
    struct Case {
        const char* attributes;
        int timeScale;
        int frameDuration;
    };
    // The parameters before reading are 12345/7.
    const Case cases[] = {
        {" ttp:frameRate=\"25\"", 25, 1},
        {" ttp:frameRate=\"30\" ttp:frameRateMultiplier=\"1000 1001\"", 30000, 1001},
        {" frameRate=\"24\"", 24, 1},
        {" tts:frameRate=\"50\" ttp:frameRate=\"60\"", 50, 1},
        {" ttp:frameRate=\"0x1E\"", 30, 1},
        {"", 12345, 7},
        {" ttp:frameRateMultiplier=\"1000 1001\"", 12345, 7},
        // Unusable rates keep what was set; a multiplier without its denominator is ignored.
        {" ttp:frameRate=\"0\"", 12345, 7},
        {" ttp:frameRate=\"30\" ttp:frameRateMultiplier=\"1000 0\"", 12345, 7},
        {" ttp:frameRate=\"30\" ttp:frameRateMultiplier=\"1000\"", 30, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        RObject<CDfxpData> data(Data(12345, 7, true));
        RObject<CDfxpTt> tt(ReadTree(Document("<body/>", c.attributes), data));
        EXPECT_EQ(data->timeScale, c.timeScale);
        EXPECT_EQ(data->frameDuration, c.frameDuration);
        EXPECT_TRUE(data->dropFrame);
    }
}

TEST(DfxpTree, KeepsAttributeNamesAsWrittenAndInOrder) {
    RObject<CDfxpData> data(Data(30, 1));
    RObject<CDfxpTt> tt(ReadTree(
        Document("<body/>",
                 " tts:color=\"red\" ttp:frameRate=\"25\" xml:lang=\"en\" color=\"red\" tt:begin=\"x\""),
        data));
    RObject<CList<CDfxpElementAttribute>> attributes(tt->GetAttributes());
    std::vector<std::string> names;
    for (int i = 0; i < attributes->GetCount(); i++) {
        RObject<CDfxpElementAttribute> attribute(attributes->Get(i));
        RObject<CString> name(attribute->GetName());
        names.emplace_back(name->GetChars());
    }
    const std::vector<std::string> expected = {"xmlns",     "xmlns:tt",  "xmlns:ttp",     "xmlns:tts",
                                               "xmlns:ttm", "tts:color", "ttp:frameRate", "xml:lang",
                                               "color",     "tt:begin"};
    EXPECT_EQ(names, expected);
    RObject<CString> language(tt->GetAttributeIgnoreNameSpace("lang"));
    ASSERT_NE(language, nullptr);
    EXPECT_STREQ(language->GetChars(), "en");
    RObject<CString> none(tt->GetAttributeIgnoreNameSpace("framerate"));
    EXPECT_EQ(none, nullptr);
    // Duplicates are kept.
    RObject<CString> name(new CString("a"));
    RObject<CString> first(new CString("1"));
    RObject<CString> second(new CString("2"));
    tt->AddAttribute(name, first);
    tt->AddAttribute(name, second);
    RObject<CList<CDfxpElementAttribute>> after(tt->GetAttributes());
    EXPECT_EQ(after->GetCount(), static_cast<int>(expected.size()) + 2);
    RObject<CString> found(tt->GetAttributeIgnoreNameSpace("a"));
    EXPECT_STREQ(found->GetChars(), "1");
}

TEST(DfxpTree, ASecondBodyIsKeptAndUsedForTiming) {
    const std::string body = "<body><div><p begin=\"00:00:01:00\" end=\"00:00:02:00\">one</p></div></body>"
                             "<body><div><p begin=\"00:00:05:00\" end=\"00:00:09:00\">two</p></div></body>";
    RObject<CDfxpData> data(Data(30, 1));
    RObject<CDfxpTt> tt(ReadTree(Document(body), data));
    EXPECT_EQ(ChildCount(tt), 3);
    RObject<CDfxpBody> used(tt->GetBody());
    EXPECT_EQ(Times(used, true), std::make_pair(150LL, 270LL));
    Loaded loaded = Load(Document(body));
    ASSERT_EQ(loaded.result, RESULT_OK);
    EXPECT_EQ(loaded.data->GetDuration(), 270);
    const std::string fragment = Fragment(loaded.reader, 0, 1800);
    EXPECT_EQ(Count(fragment, "<body"), 2u) << fragment;
    EXPECT_NE(fragment.find(">one</p>"), std::string::npos);
    EXPECT_NE(fragment.find(">two</p>"), std::string::npos);
}

// --- timing ---

TEST(DfxpTiming, ResolvesParagraphsAgainstTheirDivision) {
    struct Case {
        const char* div;
        const char* p;
        long long begin;
        long long end;
    };
    const Case cases[] = {
        {"", " begin=\"00:00:01:00\"", 30, 30 + 1800},
        {" begin=\"00:00:10:00\"", " begin=\"00:00:01:00\" end=\"00:00:02:00\"", 330, 360},
        {" begin=\"00:00:10:00\"", " begin=\"00:00:01:00\" dur=\"00:00:02:00\"", 330, 390},
        {" begin=\"00:00:10:00\"", " begin=\"00:00:01:00\" end=\"00:00:02:00\" dur=\"00:00:09:00\"", 330,
         360},
        {" begin=\"00:00:05:00\" end=\"00:00:08:00\"", "", 150, 240},
        {" begin=\"00:00:05:00\" dur=\"00:00:03:00\"", " begin=\"00:00:01:00\"", 180, 240},
        {" begin=\"00:00:05:00\"", " dur=\"00:00:02:00\"", 150, 210},
        // Nothing bounds a paragraph without a begin of its own.
        {"", "", 0, -1},
        {"", " tt:begin=\"00:00:01:00\"", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.div) + " /" + c.p);
        RObject<CDfxpData> data(Data(30, 1));
        const std::string body = std::string("<body><div") + c.div + "><p" + c.p + ">x</p></div></body>";
        RObject<CDfxpTt> tt(ReadTree(Document(body), data));
        RObject<CDfxpBody> read(tt->GetBody());
        RObject<CDfxpDiv> div(Child<CDfxpDiv>(read, 0));
        RObject<CDfxpP> p(Child<CDfxpP>(div, 0));
        EXPECT_EQ(Times(p), std::make_pair(c.begin, c.end));
        EXPECT_EQ(Times(p, true), std::make_pair(c.begin, c.end));
        EXPECT_EQ(data->GetDuration(), c.end > 0 ? c.end : 0);
    }
}

TEST(DfxpTiming, SixtySecondDefaultCountsDropFrames) {
    RObject<CDfxpData> data(Data(30000, 1001, true));
    const std::string body = "<body><div><p begin=\"00:00:01;00\">x</p></div></body>";
    RObject<CDfxpTt> tt(ReadTree(Document(body), data));
    RObject<CDfxpBody> read(tt->GetBody());
    RObject<CDfxpDiv> div(Child<CDfxpDiv>(read, 0));
    RObject<CDfxpP> p(Child<CDfxpP>(div, 0));
    EXPECT_EQ(Times(p), std::make_pair(30LL, 30LL + 1798));
}

TEST(DfxpTiming, DivisionsAndBodySpanTheirTimedContent) {
    RObject<CDfxpData> data(Data(30, 1));
    const std::string body =
        "<body>"
        "<div begin=\"00:00:05:00\"><p begin=\"00:00:15:00\" end=\"00:00:17:00\">a</p></div>"
        "<div><div><p begin=\"00:00:40:00\" end=\"00:00:41:00\">b</p>"
        "<p begin=\"00:00:30:00\" end=\"00:00:31:00\">c</p><x:p begin=\"00:00:01:00\" "
        "end=\"00:00:02:00\">prefixed</x:p></div></div>"
        "<div begin=\"00:01:00:00\"/>"
        "<p begin=\"00:05:00:00\" end=\"00:06:00:00\">directly in body</p>"
        "</body>";
    RObject<CDfxpTt> tt(ReadTree(Document(body), data));
    RObject<CDfxpBody> read(tt->GetBody());
    RObject<CDfxpDiv> first(Child<CDfxpDiv>(read, 0));
    EXPECT_EQ(Times(first), std::make_pair(150LL, -1LL));
    EXPECT_EQ(Times(first, true), std::make_pair(600LL, 660LL));
    RObject<CDfxpDiv> outer(Child<CDfxpDiv>(read, 1));
    RObject<CDfxpDiv> inner(Child<CDfxpDiv>(outer, 0));
    EXPECT_EQ(Times(inner, true), std::make_pair(900LL, 1230LL));
    EXPECT_EQ(Times(outer, true), std::make_pair(900LL, 1230LL));
    RObject<CDfxpDiv> empty(Child<CDfxpDiv>(read, 2));
    EXPECT_EQ(Times(empty, true), std::make_pair(-1LL, -1LL));
    // The paragraph directly in the body is timed but does not widen the body.
    RObject<CDfxpP> direct(Child<CDfxpP>(read, 3));
    EXPECT_EQ(Times(direct), std::make_pair(9000LL, 10800LL));
    EXPECT_EQ(Times(read, true), std::make_pair(600LL, 1230LL));
    EXPECT_EQ(data->GetDuration(), 10800);

    RObject<CDfxpData> bare(Data(30, 1));
    RObject<CDfxpTt> none(ReadTree(Document("<body><p begin=\"00:00:01:00\">x</p></body>"), bare));
    RObject<CDfxpBody> noDiv(none->GetBody());
    EXPECT_EQ(Times(noDiv, true), std::make_pair(0LL, 0LL));
}

// --- loading and fragments ---

TEST(DfxpReader, RefusesDocumentsItCannotCut) {
    const std::pair<const char*, std::string> cases[] = {
        {"not XML", "this is not a caption file"},
        {"unclosed", "<tt><body><div><p begin=\"00:00:01:00\">x</div></body></tt>"},
        {"empty", ""},
        {"no tt", "<root><body/></root>"},
        {"tt without body", "<tt><head/></tt>"},
        {"entities", "<!DOCTYPE tt [<!ENTITY a \"aaaa\">]><tt><body/></tt>"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        Loaded loaded = Load(text);
        EXPECT_EQ(loaded.result, RESULT_FORMAT_ERROR);
        RObject<CByteArray> bytes;
        loaded.reader->GetSample(*&bytes, 0, 1800);
        EXPECT_EQ(bytes, nullptr);
    }
    RObject<CDfxpReader> reader(new CDfxpReader(RObject<CDfxpData>(new CDfxpData())));
    EXPECT_EQ(reader->BeginIndex(static_cast<CString*>(nullptr)), RESULT_ARGUMENT_NULL);
    RObject<CString> missing(new CString("/nonexistent/captions.dfxp"));
    EXPECT_EQ(reader->BeginIndex(missing), RESULT_FORMAT_ERROR);
}

TEST(DfxpReader, DurationIsTheBodyEndInTimeScaleUnits) {
    const std::string body = "<body><div><p begin=\"00:00:09:00\" end=\"00:00:10:00\">x</p></div></body>";
    Loaded ntsc = Load(Document(body), 30000, 1001);
    ASSERT_EQ(ntsc.result, RESULT_OK);
    EXPECT_EQ(ntsc.data->GetDuration(), 300LL * 1001);
    Loaded pal = Load(Document(body, " ttp:frameRate=\"25\""), 30000, 1001);
    ASSERT_EQ(pal.result, RESULT_OK);
    EXPECT_EQ(pal.data->timeScale, 25);
    EXPECT_EQ(pal.data->GetDuration(), 250);
    Loaded empty = Load(Document("<body/>"));
    ASSERT_EQ(empty.result, RESULT_OK);
    EXPECT_EQ(empty.data->GetDuration(), 0);
}

TEST(DfxpReader, RetimesParagraphsToEachSlice) {
    struct Case {
        int timeScale;
        int frameDuration;
        bool dropFrame;
        const char* p;
        long long start;
        long long end;
        const char* written; // null: not written
    };
    const Case cases[] = {
        {30, 1, false, "begin=\"00:00:01:00\" end=\"00:00:03:00\"", 0, 1800,
         "<p end=\"00:00:03:00\" begin=\"00:00:01:00\">"},
        {30, 1, false, "begin=\"00:00:01:00\" end=\"00:00:03:00\"", 1800, 3600, nullptr},
        {30, 1, false, "begin=\"00:00:56:20\" end=\"00:01:03:10\"", 0, 1800,
         "<p end=\"00:01:00:00\" begin=\"00:00:56:20\">"},
        {30, 1, false, "begin=\"00:00:56:20\" end=\"00:01:03:10\"", 1800, 3600,
         "<p end=\"00:00:03:10\" begin=\"00:00:00:00\">"},
        // Running past the slice ends at the next whole second, past the slice's own length.
        {30000, 1001, false, "begin=\"00:00:50:00\" end=\"00:01:10:00\"", 0, 1798,
         "<p end=\"00:01:00:00\" begin=\"00:00:50:00\">"},
        {30, 1, false, "begin=\"00:00:50:00\" end=\"00:01:10:00\"", 0, 1798,
         "<p end=\"00:01:00:00\" begin=\"00:00:50:00\">"},
        // Spanning the slice.
        {30, 1, false, "begin=\"00:00:10:00\" end=\"00:02:10:00\"", 1800, 3600,
         "<p end=\"00:01:00:00\" begin=\"00:00:00:00\">"},
        // Beginning at the slice end: written up to the next second, unless that is no time at all.
        {30, 1, false, "begin=\"00:00:59:25\" end=\"00:01:10:00\"", 0, 1795,
         "<p end=\"00:01:00:00\" begin=\"00:00:59:25\">"},
        {30, 1, false, "begin=\"00:01:00:00\" end=\"00:01:10:00\"", 0, 1800, nullptr},
        // Ending at the slice start still counts as running in.
        {30, 1, false, "begin=\"00:00:50:00\" end=\"00:01:00:00\"", 1800, 3600, nullptr},
        // Drop-frame documents write ';' before the frames.
        {30000, 1001, true, "begin=\"00:00:01;00\" end=\"00:00:02;15\"", 0, 1798,
         "<p end=\"00:00:02;15\" begin=\"00:00:01;00\">"},
        {30000, 1001, true, "begin=\"00:00:50;00\" end=\"00:01:10;00\"", 0, 1798,
         "<p end=\"00:01:00;02\" begin=\"00:00:50;00\">"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.p) + " in " + std::to_string(c.start) + ".." + std::to_string(c.end));
        const std::string body = std::string("<body><div><p ") + c.p + ">x</p></div></body>";
        Loaded loaded = Load(Document(body), c.timeScale, c.frameDuration, c.dropFrame);
        ASSERT_EQ(loaded.result, RESULT_OK);
        const std::string fragment = Fragment(loaded.reader, c.start, c.end);
        if (c.written == nullptr) {
            EXPECT_EQ(fragment.find("<p"), std::string::npos) << fragment;
            // A division with nothing to show is left out; the body never is.
            EXPECT_EQ(fragment.find("<div"), std::string::npos) << fragment;
            EXPECT_NE(fragment.find("<body"), std::string::npos) << fragment;
        } else {
            EXPECT_NE(fragment.find(c.written), std::string::npos) << fragment;
        }
    }
}

TEST(DfxpReader, FragmentsKeepTheRootHeadAndAttributesButTiming) {
    const std::string head = "<head><styling><style xml:id=\"s\" tts:color=\"white\"/></styling></head>";
    const std::string body =
        "<body style=\"s\" begin=\"00:00:00:00\"><div xml:id=\"d1\" dur=\"00:10:00:00\">"
        "<p xml:id=\"p1\" style=\"s\" tt:begin=\"keep\" begin=\"00:00:02:00\" dur=\"00:00:01:00\">"
        "<span tts:fontStyle=\"italic\">a</span></p></div>"
        "<div xml:id=\"d2\"><p begin=\"00:02:00:00\" end=\"00:02:01:00\">later</p></div></body>";
    Loaded loaded = Load(Document(body, " ttp:frameRate=\"30\" xml:lang=\"en\"", head));
    ASSERT_EQ(loaded.result, RESULT_OK);
    const std::string fragment = Fragment(loaded.reader, 0, 1800);
    const std::string expected =
        "<sample><tt" + Namespaces +
        " ttp:frameRate=\"30\" xml:lang=\"en\"><head><styling><style xml:id=\"s\" tts:color=\"white\"/>"
        "</styling></head><body style=\"s\"><div xml:id=\"d1\">"
        "<p xml:id=\"p1\" style=\"s\" tt:begin=\"keep\" end=\"00:00:03:00\" begin=\"00:00:02:00\">"
        "<span tts:fontStyle=\"italic\">a</span></p></div></body></tt></sample>";
    EXPECT_NE(fragment.find(expected), std::string::npos) << fragment;

    // Slices are independent of one another and of the order they are asked for.
    const std::string later = Fragment(loaded.reader, 3600, 5400);
    EXPECT_NE(later.find("<div xml:id=\"d2\"><p end=\"00:00:01:00\" begin=\"00:00:00:00\">later</p></div>"),
              std::string::npos)
        << later;
    EXPECT_EQ(later.find("d1"), std::string::npos) << later;
    EXPECT_EQ(Fragment(loaded.reader, 0, 1800), fragment);

    // Outside the body's span the body is written bare.
    const std::string outside = Fragment(loaded.reader, 7200, 9000);
    EXPECT_NE(outside.find("</head><body/></tt>"), std::string::npos) << outside;
}

TEST(DfxpReader, FragmentsParseAsXmlAgain) {
    const std::string body = "<body><div><p begin=\"00:00:01:00\" end=\"00:00:02:00\">a &amp; b &lt;c&gt;</p>"
                             "</div></body>";
    Loaded loaded = Load(Document(body));
    ASSERT_EQ(loaded.result, RESULT_OK);
    RObject<CByteArray> bytes;
    loaded.reader->GetSample(*&bytes, 0, 1800);
    ASSERT_NE(bytes, nullptr);
    RObject<CXmlDocument> again(CXmlDocument::CreateWithBytes(bytes));
    ASSERT_NE(again, nullptr);
    RObject<CXmlElement> sample(again->GetChildElement("sample"));
    ASSERT_NE(sample, nullptr);
    RObject<CXmlElement> tt(sample->GetChildElement("tt"));
    ASSERT_NE(tt, nullptr);
    RObject<CXmlElement> read(tt->GetChildElement("body"));
    ASSERT_NE(read, nullptr);
    RObject<CXmlElement> div(read->GetChildElement("div"));
    ASSERT_NE(div, nullptr);
    RObject<CXmlElement> p(div->GetChildElement("p"));
    ASSERT_NE(p, nullptr);
    RObject<CString> value(p->GetValue());
    EXPECT_STREQ(value->GetChars(), "a & b <c>");
}

} // namespace dfxp_document_test

namespace dfxp_document_test {

TEST(DfxpReader, WritesMetadataNamesWhosePrefixTheDocumentNeverDeclared) {
    const std::string text = "<tt xmlns=\"http://www.w3.org/ns/ttml\"><head><metadata><title>Show</title>"
                             "<profile use=\"x\"/></metadata></head><body><div>"
                             "<p begin=\"00:00:01:00\" end=\"00:00:02:00\">x</p></div></body></tt>";
    Loaded loaded = Load(text);
    ASSERT_EQ(loaded.result, RESULT_OK);
    const std::string fragment = Fragment(loaded.reader, 0, 1800);
    EXPECT_NE(fragment.find("<ttm:title>Show</ttm:title><ttp:profile use=\"x\"/>"), std::string::npos)
        << fragment;
}

} // namespace dfxp_document_test
