#include "CXmlElement.h"
#include "TtmlTestSupport.h"

#include <gtest/gtest.h>

using namespace Orvelle::Kiv;
using namespace TtmlTest;

namespace {

std::string Serialise(CXmlDocument* document) {
    RObject<CByteArray> bytes = document->GetBytes();
    if (bytes == nullptr) return "(unwritable)";
    return std::string(reinterpret_cast<const char*>(bytes->GetData()),
                       static_cast<size_t>(bytes->GetLength()));
}

std::vector<std::string> Languages(CTtmlDocument* document) {
    RObject<CList<CString>> list;
    EXPECT_EQ(document->GetLanguages(*&list), RESULT_OK);
    std::vector<std::string> out;
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i)
        out.push_back(Text(list->Get(i)));
    return out;
}

// The root and the elements are known by their name in the timed-text
// namespace (or in none), whatever prefix the document gives them.
TEST(TtmlDocument, RootAndElementsAreFoundByNameInTheirNamespace) {
    RObject<CTtmlDocument> upper = Build(std::string("<TT ") + kNamespaces + "><body/></TT>");
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(upper->GetKind(), CTtmlElement::KindTt);
    RObject<CTtmlElement> body = upper->GetElement(CTtmlElement::KindBody);
    EXPECT_NE(body, nullptr);

    for (const char* uri : {"http://www.w3.org/ns/ttml", "http://www.w3.org/2006/10/ttaf1"}) {
        SCOPED_TRACE(uri);
        RObject<CTtmlDocument> prefixed = Build(std::string("<tt:tt xmlns:tt=\"") + uri +
                                                "\"><tt:body><tt:div><tt:p begin=\"1s\" end=\"2s\">x</tt:p>"
                                                "</tt:div></tt:body></tt:tt>");
        ASSERT_NE(prefixed, nullptr);
        EXPECT_EQ(prefixed->GetKind(), CTtmlElement::KindTt);
        RObject<CTtmlElement> p =
            Child(prefixed, {CTtmlElement::KindBody, CTtmlElement::KindDiv, CTtmlElement::KindP});
        EXPECT_NE(p, nullptr);
    }

    // A "tt" of another vocabulary is no timed text, and a "p" of another is no paragraph.
    RObject<CXmlDocument> foreign = ParseXml("<tt xmlns=\"urn:other\"><body/></tt>");
    ASSERT_NE(foreign, nullptr);
    RObject<CTtmlDocument> none;
    EXPECT_EQ(CTtmlDocument::Create(foreign, *&none), RESULT_ERROR);
    EXPECT_EQ(none, nullptr);
    RObject<CTtmlDocument> mixed = Build(std::string("<tt ") + kNamespaces +
                                         " xmlns:o=\"urn:other\"><body><div><o:p>x</o:p></div></body></tt>");
    ASSERT_NE(mixed, nullptr);
    RObject<CTtmlElement> div = Child(mixed, {CTtmlElement::KindBody, CTtmlElement::KindDiv});
    ASSERT_NE(div, nullptr);
    EXPECT_EQ(div->GetElement(CTtmlElement::KindP), nullptr);
}

TEST(TtmlDocument, TreeKeepsTextOfParagraphsAndDropsTextOfBodyAndDiv) {
    RObject<CTtmlDocument> document = Build(std::string("<tt ") + kNamespaces +
                                            "><body>loose<![CDATA[raw <data>]]><div>between<p> Hello "
                                            "<span>big</span> world </p>after</div></body></tt>");
    ASSERT_NE(document, nullptr);
    RObject<CTtmlElement> body = Child(document, {CTtmlElement::KindBody});
    RObject<CList<CTtmlNode>> bodyChildren = body->GetChildren();
    ASSERT_EQ(bodyChildren->GetCount(), 2); // the CDATA section and the div
    RObject<CTtmlNode> data = bodyChildren->Get(0);
    ASSERT_TRUE(data->IsType(CTtmlCharacterData::Kind));
    EXPECT_EQ(Text(static_cast<CTtmlCharacterData*>(data.ObjectPointer())->GetText()), "raw <data>");

    RObject<CTtmlElement> div = Child(body, {CTtmlElement::KindDiv});
    RObject<CList<CTtmlNode>> divChildren = div->GetChildren();
    ASSERT_EQ(divChildren->GetCount(), 1);

    RObject<CTtmlElement> p = Child(div, {CTtmlElement::KindP});
    RObject<CList<CTtmlNode>> pChildren = p->GetChildren();
    ASSERT_EQ(pChildren->GetCount(), 3);
    RObject<CTtmlNode> first = pChildren->Get(0);
    RObject<CTtmlNode> span = pChildren->Get(1);
    RObject<CTtmlNode> last = pChildren->Get(2);
    ASSERT_TRUE(first->IsType(CTtmlText::Kind));
    EXPECT_EQ(Text(static_cast<CTtmlText*>(first.ObjectPointer())->GetText()), " Hello ");
    EXPECT_TRUE(span->IsType(CTtmlElement::KindSpan));
    EXPECT_TRUE(span->IsType(CTtmlElement::XmlElementType));
    EXPECT_EQ(Text(static_cast<CTtmlText*>(last.ObjectPointer())->GetText()), " world ");
    EXPECT_EQ(span->GetParent(), p.ObjectPointer());
}

TEST(TtmlDocument, ForeignElementsHangFromTheirGrandparent) {
    RObject<CTtmlDocument> document =
        Build(std::string("<tt ") + kNamespaces +
              " xmlns:x=\"urn:x\"><head><metadata><x:info><x:deeper/></x:info></metadata></head></tt>");
    ASSERT_NE(document, nullptr);
    RObject<CTtmlElement> head = Child(document, {CTtmlElement::KindHead});
    RObject<CTtmlElement> metadata = Child(head, {CTtmlElement::KindMetadata});
    RObject<CTtmlElement> info = Child(metadata, {CTtmlElement::KindDark});
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetParent(), head.ObjectPointer());
    EXPECT_TRUE(info->IsNamed("URN:X", "INFO"));
    EXPECT_FALSE(info->IsNamed("urn:y", "info"));
    RObject<CTtmlElement> deeper = Child(info, {CTtmlElement::KindDark});
    ASSERT_NE(deeper, nullptr);
    EXPECT_EQ(deeper->GetParent(), head.ObjectPointer());
    RObject<CTtmlElement> found = metadata->GetElement("urn:x", "info");
    EXPECT_EQ(found, info);
}

TEST(TtmlDocument, LanguagesInOrderOfFirstAppearance) {
    RObject<CTtmlDocument> document =
        Build(std::string("<tt ") + kNamespaces +
              "><body><div><p xml:lang=\"en\">a</p><p xml:lang=\"fr\">b</p></div></body></tt>");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(Languages(document), (std::vector<std::string>{"", "en", "fr"}));

    RObject<CTtmlDocument> twice = Build(std::string("<tt ") + kNamespaces + " xml:lang=\"de\">" +
                                         "<body><div xml:lang=\"en\"><p>a</p></div>"
                                         "<div xml:lang=\"en\"><p><span>b</span></p></div></body></tt>");
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(Languages(twice), (std::vector<std::string>{"de", "en"}));
    RObject<CTtmlElement> body = Child(twice, {CTtmlElement::KindBody});
    RObject<CList<CTtmlElement>> divs;
    ASSERT_EQ(body->GetElements(CTtmlElement::KindDiv, *&divs), RESULT_OK);
    ASSERT_EQ(divs->GetCount(), 2);
    RObject<CTtmlElement> second = divs->Get(1);
    RObject<CTtmlElement> span = Child(second, {CTtmlElement::KindP, CTtmlElement::KindSpan});
    RObject<CList<CTtmlNode>> spanChildren = span->GetChildren();
    RObject<CTtmlNode> text = spanChildren->Get(0);
    EXPECT_EQ(Text(text->GetLanguage()), "en");
    EXPECT_EQ(Text(body->GetLanguage()), "de");
}

struct ParameterCase {
    const char* attributes;
    int result;
    int width, height, columns, rows;
    int64_t timeScale, frameDuration;
    int frameRate, subFrameRate;
    bool dropMode;
    uint32_t timeBase;
};

TEST(TtmlDocument, ParametersFromTheRootElement) {
    constexpr uint32_t medi = CTtmlParameters::TimeBaseMedia;
    const ParameterCase cases[] = {
        {"", RESULT_OK, 0, 0, 32, 15, 1000, 1, 1000, 1, false, medi},
        {"tts:extent=\"1920px 1080px\"", RESULT_OK, 1920, 1080, 32, 15, 1000, 1, 1000, 1, false, medi},
        {"ttp:cellResolution=\"40 24\" ttp:timeBase=\"smpte\"", RESULT_OK, 0, 0, 40, 24, 1000, 1, 1000, 1,
         false, CTtmlParameters::TimeBaseSmpte},
        {"ttp:timeBase=\"clock\"", RESULT_OK, 0, 0, 32, 15, 1000, 1, 1000, 1, false,
         CTtmlParameters::TimeBaseClock},
        {"ttp:timeBase=\"Clock\"", RESULT_OK, 0, 0, 32, 15, 1000, 1, 1000, 1, false, medi},
        {"ttp:frameRate=\"30\" ttp:frameRateMultiplier=\"1000 1001\" ttp:dropMode=\"dropNTSC\"", RESULT_OK, 0,
         0, 32, 15, 30000, 1001, 30, 1, true, medi},
        {"ttp:frameRate=\"30\" ttp:frameRateMultiplier=\"1001\"", RESULT_OK, 0, 0, 32, 15, 30, 1, 30, 1,
         false, medi},
        {"ttp:frameRate=\"25\" ttp:subFrameRate=\"2\"", RESULT_OK, 0, 0, 32, 15, 25, 1, 25, 2, false, medi},
        {"ttp:tickRate=\"10000000\"", RESULT_OK, 0, 0, 32, 15, 10000000, 1, 1000, 1, false, medi},
        {"ttp:tickRate=\"0x10\"", RESULT_OK, 0, 0, 32, 15, 16, 1, 1000, 1, false, medi},
        // The frame rate sets the time scale when both are given.
        {"ttp:tickRate=\"90000\" ttp:frameRate=\"50\"", RESULT_OK, 0, 0, 32, 15, 50, 1, 50, 1, false, medi},
        // Drop counting only comes with a frame rate.
        {"ttp:dropMode=\"dropNTSC\"", RESULT_OK, 0, 0, 32, 15, 1000, 1, 1000, 1, false, medi},
    };
    const std::pair<const char*, int> refused[] = {
        {"tts:extent=\"auto\"", RESULT_FORMAT_ERROR},
        {"ttp:cellResolution=\"32\"", RESULT_FORMAT_ERROR},
        {"ttp:cellResolution=\"0 15\"", RESULT_FORMAT_ERROR},
        {"tts:extent=\"-5px 10px\"", RESULT_ARGUMENT_OUT_OF_RANGE},
        // Clocks that cannot count: every time expression divides by them.
        {"ttp:frameRate=\"0\"", RESULT_FORMAT_ERROR},
        {"ttp:frameRate=\"30\" ttp:frameRateMultiplier=\"1000 0\"", RESULT_FORMAT_ERROR},
        {"ttp:tickRate=\"-3\"", RESULT_FORMAT_ERROR},
        {"ttp:subFrameRate=\"0\"", RESULT_FORMAT_ERROR},
    };
    for (const auto& [attributes, result] : refused) {
        SCOPED_TRACE(attributes);
        RObject<CTtmlDocument> document = Build(std::string("<tt ") + kNamespaces + " " + attributes + "/>");
        ASSERT_NE(document, nullptr);
        RObject<CTtmlParameters> parameters;
        EXPECT_EQ(document->GetParameters(*&parameters), result);
        EXPECT_NE(parameters, nullptr);
    }
    for (const ParameterCase& c : cases) {
        SCOPED_TRACE(c.attributes);
        RObject<CTtmlDocument> document =
            Build(std::string("<tt ") + kNamespaces + " " + c.attributes + "/>");
        ASSERT_NE(document, nullptr);
        RObject<CTtmlParameters> parameters;
        EXPECT_EQ(document->GetParameters(*&parameters), c.result);
        ASSERT_NE(parameters, nullptr);
        EXPECT_EQ(parameters->GetWidth(), c.width);
        EXPECT_EQ(parameters->GetHeight(), c.height);
        EXPECT_EQ(parameters->GetCellColumns(), c.columns);
        EXPECT_EQ(parameters->GetCellRows(), c.rows);
        EXPECT_EQ(parameters->GetTimeScale(), c.timeScale);
        EXPECT_EQ(parameters->GetFrameDuration(), c.frameDuration);
        EXPECT_EQ(parameters->GetFrameRate(), c.frameRate);
        EXPECT_EQ(parameters->GetSubFrameRate(), c.subFrameRate);
        EXPECT_EQ(parameters->GetDropMode(), c.dropMode);
        EXPECT_EQ(parameters->GetTimeBase(), c.timeBase);
    }
}

TEST(TtmlDocument, AddElementMakesOnlyWhatTheParentMayHold) {
    RObject<CTtmlDocument> document =
        Build(std::string("<tt ") + kNamespaces + "><head/><body><div><p>x</p></div></body></tt>");
    ASSERT_NE(document, nullptr);
    RObject<CTtmlElement> div = Child(document, {CTtmlElement::KindBody, CTtmlElement::KindDiv});
    RObject<CTtmlElement> made;
    EXPECT_EQ(div->AddElement(CTtmlElement::KindSpan, *&made), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(div->AddElement(CTtmlElement::KindDiv, *&made), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(div->AddElement(CTtmlElement::KindDark, *&made), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(made, nullptr);
    ASSERT_EQ(div->AddElement(CTtmlElement::KindMetadata, *&made), RESULT_OK);
    EXPECT_EQ(made->GetKind(), CTtmlElement::KindMetadata);
    EXPECT_EQ(made->GetParent(), div.ObjectPointer());

    RObject<CTtmlElement> head = Child(document, {CTtmlElement::KindHead});
    RObject<CTtmlElement> layout;
    ASSERT_EQ(head->AddElement(CTtmlElement::KindLayout, *&layout), RESULT_OK);
    RObject<CTtmlElement> region;
    ASSERT_EQ(layout->AddElement(CTtmlElement::KindRegion, *&region), RESULT_OK);
    // Made in the XML tree, not entered among the children.
    RObject<CTtmlElement> listed = head->GetElement(CTtmlElement::KindLayout);
    EXPECT_EQ(listed, nullptr);
    RObject<CXmlElement> xmlHead = head->GetXmlElement();
    RObject<CXmlElement> xmlLayout = xmlHead->GetChildElement("layout");
    ASSERT_NE(xmlLayout, nullptr);
    RObject<CXmlElement> xmlRegion = xmlLayout->GetChildElement("region");
    EXPECT_NE(xmlRegion, nullptr);
    RObject<CString> anonymous = new CString("anonymous");
    EXPECT_TRUE(region->HasIdentifier(anonymous));
    RObject<CString> other = new CString("r1");
    EXPECT_FALSE(region->HasIdentifier(other));
}

TEST(TtmlDocument, FragmentCarriesOneLanguageTheWholeHeadAndDeclarationsFirst) {
    const std::string text = std::string("<tt tts:extent=\"640px 480px\" ") + kNamespaces +
                             " xmlns:smpte=\"http://www.smpte-ra.org/schemas/2052-1/2010/smpte-tt\">"
                             "<head><styling><style xml:id=\"s1\" tts:color=\"red\"/></styling>"
                             "<metadata><smpte:information origin=\"x\"/></metadata></head>"
                             "<body><div>"
                             "<p xml:lang=\"en\" begin=\"1s\" end=\"3s\">hello</p>"
                             "<p xml:lang=\"fr\" begin=\"1s\" end=\"3s\">bonjour</p>"
                             "<p xml:lang=\"en\" begin=\"5s\" end=\"6s\">later</p>"
                             "</div></body></tt>";
    RObject<CTtmlDocument> document = Build(text);
    ASSERT_NE(document, nullptr);
    TtmlTimeExpression earliest;
    ASSERT_EQ(document->GetTiming(earliest), RESULT_OK);
    RObject<CList<CString>> languages;
    ASSERT_EQ(document->GetLanguages(*&languages), RESULT_OK);

    RObject<CXmlDocument> target = CXmlDocument::Create();
    RObject<CString> en = new CString("en");
    ASSERT_EQ(document->Write(en, 1000, 3000, target), RESULT_OK);
    const std::string written = Serialise(target);
    // The root with its declarations before its other attributes.
    EXPECT_EQ(written.rfind("<tt xmlns=\"http://www.w3.org/ns/ttml\"", 0), 0u) << written;
    EXPECT_LT(written.find("xmlns:smpte"), written.find("tts:extent")) << written;
    EXPECT_NE(written.find("<style xml:id=\"s1\" tts:color=\"red\"/>"), std::string::npos) << written;
    EXPECT_NE(written.find(">hello</p>"), std::string::npos) << written;
    EXPECT_EQ(written.find("bonjour"), std::string::npos) << written;
    EXPECT_EQ(written.find("later"), std::string::npos) << written;
    // Embedded caption information does not travel.
    EXPECT_EQ(written.find("information"), std::string::npos) << written;
    EXPECT_NE(written.find("<metadata"), std::string::npos) << written;

    // The fragment reads back as a document with the same clock.
    RObject<CTtmlDocument> again = Build(written);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->GetTiming(earliest), RESULT_OK);
    RObject<CTtmlElement> p =
        Child(again, {CTtmlElement::KindBody, CTtmlElement::KindDiv, CTtmlElement::KindP});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetBegin(), 1000);
    EXPECT_EQ(p->GetEnd(), 3000);
}

} // namespace
