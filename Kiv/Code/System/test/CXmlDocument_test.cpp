#include "CByteArray.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "CXmlAttribute.h"
#include "CXmlCharacterData.h"
#include "CXmlComment.h"
#include "CXmlDocument.h"
#include "CXmlElement.h"
#include "CXmlProcessingInstruction.h"
#include "CXmlSerialization.h"
#include "CXmlText.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

const char* const kNull = "<null>";

std::string Take(CString* s) {
    RObject<CString> held = s;
    return held != nullptr ? std::string(held->GetChars()) : std::string(kNull);
}

CByteArray* BytesOf(const std::string& text) {
    return new CByteArray(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

CXmlDocument* Parse(const std::string& text) {
    RObject<CByteArray> bytes = BytesOf(text);
    return CXmlDocument::CreateWithBytes(bytes);
}

std::string Written(CXmlDocument* document) {
    RObject<CByteArray> bytes = document->GetBytes();
    if (bytes == nullptr) return kNull;
    return std::string(reinterpret_cast<const char*>(bytes->GetData()),
                       static_cast<size_t>(bytes->GetLength()));
}

class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/kiv_xml_XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) abort();
        path = made;
    }
    ~TempFolder() {
        for (const std::string& file : files)
            unlink(file.c_str());
        rmdir(path.c_str());
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string file = path + "/" + name;
        FILE* f = fopen(file.c_str(), "wb");
        if (f == nullptr) abort();
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
        files.push_back(file);
        return file;
    }
    std::string path;

private:
    std::vector<std::string> files;
};

} // namespace

TEST(CXmlDocument, ParsesTheModelAndWritesItBack) {
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!-- top -->\n"
                             "<root a=\"1\" b=\"x &amp; y\">\n"
                             "  <Body>Hello &lt;world&gt; &#65;</Body>\n"
                             "  <empty/>\n"
                             "  <![CDATA[raw <b>]]>\n"
                             "  <?style sheet?>\n"
                             "</root>";
    RObject<CXmlDocument> document = Parse(text);
    ASSERT_NE(nullptr, document);
    EXPECT_EQ(FourCharCode("<!DO"), document->GetType());

    RObject<CList<CXmlNode>> top = document->GetChildNodes();
    ASSERT_EQ(2, top->GetCount());
    RObject<CXmlNode> comment = top->Get(0);
    EXPECT_EQ(FourCharCode("<!--"), comment->GetType());

    RObject<CXmlElement> root = document->GetChildElement("ROOT");
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(FourCharCode("<n/>"), root->GetType());
    EXPECT_EQ("x & y", Take(root->GetAttribute("b")));
    EXPECT_EQ(kNull, Take(root->GetAttribute("B")));

    // White space between elements is gone; the rest keeps its kinds and order.
    RObject<CList<CXmlNode>> children = root->GetChildNodes();
    ASSERT_EQ(4, children->GetCount());
    const uint32_t kinds[] = {FourCharCode("<n/>"), FourCharCode("<n/>"), FourCharCode("<![C"),
                              FourCharCode("<?xm")};
    for (int i = 0; i < 4; ++i) {
        RObject<CXmlNode> child = children->Get(i);
        EXPECT_EQ(kinds[i], child->GetType()) << i;
    }
    RObject<CXmlNode> section = children->Get(2);
    EXPECT_EQ("raw <b>", Take(static_cast<CXmlCharacterData*>(section.ObjectPointer())->GetText()));

    RObject<CXmlElement> body = root->GetChildElement("body");
    EXPECT_EQ("Hello <world> A", Take(body->GetValue()));
    RObject<CList<CXmlNode>> bodyChildren = body->GetChildNodes();
    ASSERT_EQ(1, bodyChildren->GetCount());
    RObject<CXmlNode> text0 = bodyChildren->Get(0);
    EXPECT_EQ(FourCharCode(">t</"), text0->GetType());
    EXPECT_EQ("Hello <world> A", Take(static_cast<CXmlText*>(text0.ObjectPointer())->GetText()));
    RObject<CXmlElement> empty = root->GetChildElement("empty");
    EXPECT_EQ("", Take(empty->GetValue()));
    RObject<CList<CXmlNode>> none = empty->GetChildNodes();
    EXPECT_EQ(0, none->GetCount());

    EXPECT_EQ("<!-- top --><root a=\"1\" b=\"x &amp; y\"><Body>Hello &lt;world&gt; A</Body><empty/>"
              "<![CDATA[raw <b>]]><?style sheet?></root>",
              Written(document));
}

TEST(CXmlDocument, RefusesWhatIsNotWellFormed) {
    const char* const inputs[] = {
        "<a>",
        "<a></b>",
        "<a/><b/>",
        "<a>&#0;</a>",
        "<a>&undefined;</a>",
        "<a b=\"1\" b=\"2\"/>",
        "<a>\xC3\x28</a>",
        "just text",
        "<a><!-- unterminated </a>",
    };
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        EXPECT_EQ(nullptr, Parse(input));
    }
    EXPECT_EQ(nullptr, CXmlDocument::CreateWithBytes(nullptr));
    RObject<CByteArray> nothing = new CByteArray(0);
    EXPECT_EQ(nullptr, CXmlDocument::CreateWithBytes(nothing));

    // Nesting beyond the parser's limit is refused, not followed down the stack.
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<d>";
    for (int i = 0; i < 5000; ++i)
        deep += "</d>";
    EXPECT_EQ(nullptr, Parse(deep));
}

TEST(CXmlDocument, NeverExpandsOrLoadsEntities) {
    TempFolder folder;
    const std::string secret = folder.Write("secret.txt", "SECRET");
    const std::string dtd = folder.Write("evil.dtd", "<!ENTITY leak SYSTEM \"file://" + secret + "\">");
    const std::string inputs[] = {
        // Entity expansion.
        "<!DOCTYPE a [<!ENTITY x \"xxxxxxxxxx\"><!ENTITY y \"&x;&x;&x;&x;&x;&x;&x;&x;&x;&x;\">]><a>&y;</a>",
        // An outside file through an entity.
        "<!DOCTYPE a [<!ENTITY x SYSTEM \"file://" + secret + "\">]><a>&x;</a>",
        // An outside file through a parameter entity.
        "<!DOCTYPE a [<!ENTITY % p SYSTEM \"file://" + dtd + "\"> %p;]><a>&leak;</a>",
        // A declared but unused entity.
        "<!DOCTYPE a [<!ENTITY x \"y\">]><a/>",
    };
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        RObject<CXmlDocument> document = Parse(input);
        EXPECT_EQ(nullptr, document);
    }

    // An outside DTD is neither fetched nor loaded; the document itself reads.
    RObject<CXmlDocument> withDtd = Parse("<!DOCTYPE a SYSTEM \"file://" + dtd + "\"><a>x</a>");
    ASSERT_NE(nullptr, withDtd);
    RObject<CXmlElement> a = withDtd->GetChildElement("a");
    EXPECT_EQ("x", Take(a->GetValue()));
    EXPECT_EQ("<a>x</a>", Written(withDtd));
    RObject<CXmlDocument> network = Parse("<!DOCTYPE a SYSTEM \"http://127.0.0.1:9/none.dtd\"><a/>");
    EXPECT_NE(nullptr, network);
    RObject<CXmlDocument> usesOutsideEntity =
        Parse("<!DOCTYPE a SYSTEM \"file://" + dtd + "\"><a>&leak;</a>");
    EXPECT_EQ(nullptr, usesOutsideEntity);
}

TEST(CXmlElement, TypedValues) {
    struct Case {
        const char* text;
        int int32;
        long long int64;
        bool boolean;
    };
    // Defaults: 7, -7 and true.
    const Case cases[] = {
        {"42", 42, 42, true}, {"", 7, -7, true},       {"0x10", 16, 16, true},
        {"abc", 0, 0, true},  {"FALSE", 0, 0, false},  {"True", 0, 0, true},
        {"yes", 0, 0, true},  {"-12", -12, -12, true}, {"9000000000", -1, 9000000000LL, true},
        {"010", 8, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RObject<CXmlDocument> document = Parse(std::string("<v>") + c.text + "</v>");
        ASSERT_NE(nullptr, document);
        RObject<CXmlElement> v = document->GetChildElement("v");
        if (std::string(c.text) != "9000000000") {
            EXPECT_EQ(c.int32, v->GetValueAsInt32(7));
        }
        EXPECT_EQ(c.int64, v->GetValueAsInt64(-7));
        EXPECT_EQ(c.boolean, v->GetValueAsBoolean(true));
    }
    RObject<CXmlDocument> document = Parse("<v>false</v>");
    RObject<CXmlElement> v = document->GetChildElement("v");
    EXPECT_FALSE(v->GetValueAsBoolean(true));
}

TEST(CXmlElement, SettingValues) {
    RObject<CXmlDocument> document = CXmlDocument::Create();
    RObject<CXmlElement> root = document->CreateElement("root", nullptr);
    ASSERT_EQ(RESULT_OK, document->AddChildElement(root));
    struct Setter {
        const char* name;
        int (*set)(CXmlElement*);
        const char* text;
    };
    const Setter setters[] = {
        {"true", [](CXmlElement* e) { return e->SetValue(true); }, "true"},
        {"false", [](CXmlElement* e) { return e->SetValue(false); }, "false"},
        {"int", [](CXmlElement* e) { return e->SetValue(-2147483647 - 1); }, "-2147483648"},
        {"long", [](CXmlElement* e) { return e->SetValue(-9000000000LL); }, "-9000000000"},
        {"text", [](CXmlElement* e) { return e->SetValue("a<b"); }, "a&lt;b"},
    };
    std::string expected = "<root>";
    for (const Setter& setter : setters) {
        RObject<CXmlElement> child = root->CreateElement(setter.name, nullptr);
        ASSERT_EQ(RESULT_OK, root->AddChildElement(child));
        EXPECT_EQ(RESULT_OK, setter.set(child));
        expected += std::string("<") + setter.name + ">" + setter.text + "</" + setter.name + ">";
    }
    expected += "</root>";
    EXPECT_EQ(expected, Written(document));

    // A second value is appended, not replaced.
    RObject<CXmlElement> twice = root->CreateElement("twice", nullptr);
    EXPECT_EQ(RESULT_OK, twice->SetValue("ab"));
    EXPECT_EQ(RESULT_OK, twice->SetValue("cd"));
    EXPECT_EQ("abcd", Take(twice->GetValue()));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, twice->SetValue(static_cast<const char*>(nullptr)));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, twice->SetValue(static_cast<const CString*>(nullptr)));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, twice->SetValue(static_cast<CByteArray*>(nullptr)));
}

TEST(CXmlElement, Base64Values) {
    RObject<CXmlDocument> document = CXmlDocument::Create();
    RObject<CXmlElement> element = document->CreateElement("data", nullptr);
    RObject<CByteArray> man = BytesOf("Man");
    ASSERT_EQ(RESULT_OK, element->SetValue(man.ObjectPointer()));
    EXPECT_EQ("TWFu", Take(element->GetValue()));
    RObject<CByteArray> back = element->GetValueAsBase64Binary();
    ASSERT_NE(nullptr, back);
    EXPECT_TRUE(back->Equals(man));

    std::vector<unsigned char> all(256);
    for (int i = 0; i < 256; ++i)
        all[static_cast<size_t>(i)] = static_cast<unsigned char>(i);
    RObject<CByteArray> bytes = new CByteArray(all.data(), 256);
    RObject<CXmlElement> big = document->CreateElement("big", nullptr);
    ASSERT_EQ(RESULT_OK, big->SetValue(bytes.ObjectPointer()));
    ASSERT_EQ(RESULT_OK, document->AddChildElement(big));
    RObject<CXmlDocument> reread = Parse(Written(document));
    ASSERT_NE(nullptr, reread);
    RObject<CXmlElement> again = reread->GetChildElement("big");
    RObject<CByteArray> decoded = again->GetValueAsBase64Binary();
    ASSERT_NE(nullptr, decoded);
    EXPECT_TRUE(decoded->Equals(bytes));
}

TEST(CXmlElement, EmptyElementForm) {
    RObject<CXmlDocument> document = CXmlDocument::Create();
    RObject<CXmlElement> root = document->CreateElement("r", nullptr);
    ASSERT_EQ(RESULT_OK, document->AddChildNode(root));
    EXPECT_EQ("<r/>", Written(document));
    RObject<CXmlElement> child = document->CreateElement("c", nullptr);
    ASSERT_EQ(RESULT_OK, root->AddChildElement(child));
    EXPECT_EQ("<r><c/></r>", Written(document));
    ASSERT_EQ(RESULT_OK, child->SetValue(""));
    EXPECT_EQ("<r><c></c></r>", Written(document));
}

TEST(CXmlElement, AttributeOrderAndValues) {
    RObject<CXmlDocument> document = CXmlDocument::Create();
    RObject<CXmlElement> element = document->CreateElement("e", nullptr);
    ASSERT_EQ(RESULT_OK, document->AddChildElement(element));
    EXPECT_EQ(RESULT_OK, element->SetAttribute("first", "1"));
    EXPECT_EQ(RESULT_OK, element->SetAttribute("second", "2"));
    RObject<CString> value = new CString("one \"quoted\"\n<&>");
    EXPECT_EQ(RESULT_OK, element->SetAttribute("first", value));
    EXPECT_EQ(RESULT_OK, element->SetAttribute("third", "3"));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, element->SetAttribute("x", static_cast<const char*>(nullptr)));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, element->SetAttribute(nullptr, "x"));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, element->SetAttribute(static_cast<CXmlAttribute*>(nullptr)));

    const std::string written = Written(document);
    EXPECT_EQ("<e first=\"one &quot;quoted&quot;&#10;&lt;&amp;&gt;\" second=\"2\" third=\"3\"/>", written);
    RObject<CXmlDocument> reread = Parse(written);
    ASSERT_NE(nullptr, reread);
    RObject<CXmlElement> e = reread->GetChildElement("e");
    EXPECT_EQ("one \"quoted\"\n<&>", Take(e->GetAttribute("first")));

    RObject<CList<CXmlAttribute>> attributes = e->GetAttributes();
    ASSERT_EQ(3, attributes->GetCount());
    RObject<CXmlAttribute> second = attributes->Get(1);
    EXPECT_EQ("second", Take(second->GetName()));
    EXPECT_EQ("2", Take(second->GetValue()));
    EXPECT_EQ(kNull, Take(second->GetNamespaceUri()));
}

TEST(CXmlElement, NamespacesByPrefix) {
    const std::string text =
        "<tt:tt xmlns:tt=\"urn:U\" xmlns=\"urn:D\" xmlns:x=\"urn:X\" x:lang=\"en\" id=\"i\">"
        "<tt:body x:a=\"1\"/><Body/><other:body/></tt:tt>";
    RObject<CXmlDocument> document = Parse(text);
    ASSERT_NE(nullptr, document);
    EXPECT_EQ(text, Written(document)); // prefixes and declarations stay as written

    RObject<CXmlElement> root = document->GetChildElement("tt:tt");
    ASSERT_NE(nullptr, root);
    EXPECT_EQ("tt", Take(root->GetName()));
    EXPECT_EQ("tt:tt", Take(root->GetWrittenName()));
    EXPECT_EQ("urn:U", Take(root->GetNamespaceUri()));

    // By name as written, ignoring case.
    RObject<CXmlElement> plain = root->GetChildElement("body");
    ASSERT_NE(nullptr, plain);
    RObject<CList<CXmlElement>> bodies = root->GetChildElements("BODY");
    EXPECT_EQ(1, bodies->GetCount());
    EXPECT_EQ("Body", Take(plain->GetName()));
    EXPECT_EQ("urn:D", Take(plain->GetNamespaceUri()));

    // By namespace: the declaration on the root is in scope of its children.
    RObject<CList<CXmlElement>> byUri = root->GetChildElements("URN:U", "body");
    ASSERT_EQ(1, byUri->GetCount());
    RObject<CXmlElement> ttBody = byUri->Get(0);
    EXPECT_EQ("body", Take(ttBody->GetName()));
    EXPECT_EQ("urn:U", Take(ttBody->GetNamespaceUri()));
    EXPECT_EQ("1", Take(ttBody->GetAttribute("urn:X", "a")));
    EXPECT_EQ(kNull, Take(ttBody->GetAttribute("urn:none", "a")));

    // An undeclared prefix keeps the name as written.
    RObject<CList<CXmlElement>> others = root->GetChildElements("other:body");
    ASSERT_EQ(1, others->GetCount());
    RObject<CXmlElement> other = others->Get(0);
    EXPECT_EQ("other:body", Take(other->GetName()));
    EXPECT_EQ(kNull, Take(other->GetNamespaceUri()));

    // Attributes carry the URI in scope for their prefix (the default one for none).
    RObject<CList<CXmlAttribute>> attributes = root->GetAttributes();
    ASSERT_EQ(5, attributes->GetCount());
    struct Expected {
        const char* uri;
        const char* name;
        bool declaration;
        const char* written;
    };
    const Expected expected[] = {{kNull, "xmlns:tt", true, "xmlns:tt"},
                                 {"urn:D", "xmlns", true, "xmlns"},
                                 {kNull, "xmlns:x", true, "xmlns:x"},
                                 {"urn:X", "lang", false, "x:lang"},
                                 {"urn:D", "id", false, "id"}};
    for (int i = 0; i < 5; ++i) {
        RObject<CXmlAttribute> attribute = attributes->Get(i);
        EXPECT_EQ(expected[i].uri, Take(attribute->GetNamespaceUri())) << i;
        EXPECT_EQ(expected[i].name, Take(attribute->GetName())) << i;
        EXPECT_EQ(expected[i].declaration, attribute->IsNamespaceDeclaration()) << i;
        EXPECT_EQ(expected[i].written, Take(attribute->GetWrittenName())) << i;
    }
}

TEST(CXmlElement, NamespaceDeclarationsWithAmpersands) {
    // Found by fuzzing: a declared URI holding '&' grew with every read and write.
    const std::string text = "<r xmlns=\"a&amp;b\" xmlns:p=\"c&#38;d&amp;#38;\"><p:x/><y/></r>";
    RObject<CXmlDocument> document = Parse(text);
    ASSERT_NE(nullptr, document);
    RObject<CXmlElement> root = document->GetChildElement("r");
    RObject<CXmlElement> x = root->GetChildElement("p:x");
    RObject<CXmlElement> y = root->GetChildElement("y");
    EXPECT_EQ("c&d&#38;", Take(x->GetNamespaceUri()));
    EXPECT_EQ("a&b", Take(y->GetNamespaceUri()));
    const std::string written = Written(document);
    EXPECT_EQ("<r xmlns=\"a&amp;b\" xmlns:p=\"c&amp;d&amp;#38;\"><p:x/><y/></r>", written);
    RObject<CXmlDocument> reread = Parse(written);
    ASSERT_NE(nullptr, reread);
    EXPECT_EQ(written, Written(reread));
}

TEST(CXmlElement, CreatingInANamespace) {
    RObject<CXmlDocument> document = CXmlDocument::Create();
    RObject<CXmlElement> root = document->CreateElement("urn:U", "tt", nullptr);
    ASSERT_NE(nullptr, root);
    ASSERT_EQ(RESULT_OK, root->SetAttribute("xmlns:tt", "urn:U"));
    ASSERT_EQ(RESULT_OK, document->AddChildElement(root));
    // Declarations on the root lie below the document node: no prefix from there.
    RObject<CXmlElement> fromDocument = document->CreateElement("urn:U", "head", nullptr);
    EXPECT_EQ("head", Take(fromDocument->GetName()));

    RObject<CList<CXmlAttribute>> attributes = new CList<CXmlAttribute>();
    RObject<CXmlAttribute> styled = new CXmlAttribute("urn:U", "style", "s1");
    RObject<CXmlAttribute> plain = new CXmlAttribute(nullptr, "id", "b1");
    attributes->Add(styled);
    attributes->Add(plain);
    RObject<CXmlElement> body = root->CreateElement("urn:U", "body", attributes);
    ASSERT_EQ(RESULT_OK, root->AddChildElement(body));
    RObject<CXmlAttribute> region = new CXmlAttribute("urn:U", "region", "r1");
    EXPECT_EQ(RESULT_OK, body->SetAttribute(region));
    EXPECT_EQ(RESULT_OK, body->SetAttribute("urn:U", "lang", "en"));

    EXPECT_EQ(
        "<tt xmlns:tt=\"urn:U\"><tt:body tt:style=\"s1\" id=\"b1\" tt:region=\"r1\" tt:lang=\"en\"/></tt>",
        Written(document));

    RObject<CString> u = new CString("urn:u");
    RObject<CString> local = new CString("x");
    EXPECT_EQ("tt:x", Take(CXmlNode::GetQualifiedName(body, u, local)));
    EXPECT_EQ("x", Take(CXmlNode::GetQualifiedName(document, u, local)));
    EXPECT_EQ("xmlns:tt", Take(CXmlNode::GetXmlNamespace(body, u)));
    RObject<CString> declaration = new CString("xmlns:TT");
    EXPECT_EQ("urn:U", Take(CXmlNode::GetNamespaceUri(body, declaration)));
    EXPECT_EQ(kNull, Take(CXmlNode::GetNamespaceUri(document, declaration)));
}

TEST(CXmlNode, NamespaceHelpers) {
    struct Case {
        const char* name;
        const char* declaration;
        const char* baseWithUri;
    };
    const Case cases[] = {
        {"tt:body", "xmlns:tt", "body"}, {"body", "xmlns", "body"}, {"a:b:c", "xmlns:a", "b:c"}};
    RObject<CString> uri = new CString("urn:x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CString> name = new CString(c.name);
        EXPECT_EQ(c.declaration, Take(CXmlNode::GetXmlNamespace(name)));
        EXPECT_EQ(c.baseWithUri, Take(CXmlNode::GetBaseName(uri, name)));
        EXPECT_EQ(c.name, Take(CXmlNode::GetBaseName(nullptr, name)));
    }
    // An ordinary attribute whose value is the URI lends no prefix.
    RObject<CXmlDocument> document = Parse("<a href=\"urn:x\" q:id=\"urn:x\"><b/></a>");
    ASSERT_NE(nullptr, document);
    RObject<CXmlElement> a = document->GetChildElement("a");
    RObject<CXmlElement> b = a->GetChildElement("b");
    EXPECT_EQ(kNull, Take(CXmlNode::GetXmlNamespace(b, uri)));
    RObject<CString> local = new CString("n");
    EXPECT_EQ("n", Take(CXmlNode::GetQualifiedName(b, uri, local)));

    // Text and comments have no namespace scope of their own.
    RObject<CString> text = new CString("t");
    RObject<CXmlText> textNode = a->CreateText(text);
    RObject<CString> xmlns = new CString("xmlns");
    EXPECT_EQ(kNull, Take(CXmlNode::GetNamespaceUri(textNode, xmlns)));

    RObject<CXmlAttribute> id = new CXmlAttribute(nullptr, "id", "1");
    EXPECT_FALSE(id->IsNamespaceDeclaration());
    RObject<CXmlAttribute> empty = new CXmlAttribute();
    EXPECT_FALSE(empty->IsNamespaceDeclaration());
    EXPECT_EQ("", Take(empty->GetName()));
}

TEST(CXmlNode, AddChildRefusesBrokenTrees) {
    RObject<CXmlDocument> document = CXmlDocument::Create();
    RObject<CXmlElement> root = document->CreateElement("root", nullptr);
    RObject<CXmlElement> child = document->CreateElement("child", nullptr);
    ASSERT_EQ(RESULT_OK, document->AddChildElement(root));
    ASSERT_EQ(RESULT_OK, root->AddChildElement(child));

    EXPECT_EQ(RESULT_ARGUMENT_NULL, root->AddChildNode(nullptr));
    EXPECT_EQ(RESULT_ERROR, document->AddChildElement(child)); // already has a parent
    EXPECT_EQ(RESULT_ERROR, child->AddChildElement(child));    // itself
    RObject<CXmlElement> loose = document->CreateElement("loose", nullptr);
    RObject<CXmlDocument> other = CXmlDocument::Create();
    EXPECT_EQ(RESULT_ERROR, root->AddChildNode(other)); // a document as a child
    RObject<CString> words = new CString("words");
    RObject<CXmlText> text = root->CreateText(words);
    EXPECT_EQ(RESULT_ERROR, text->AddChildElement(loose)); // text takes no children
    // An ancestor under its descendant.
    RObject<CXmlElement> top = document->CreateElement("top", nullptr);
    RObject<CXmlElement> below = document->CreateElement("below", nullptr);
    ASSERT_EQ(RESULT_OK, top->AddChildElement(below));
    EXPECT_EQ(RESULT_ERROR, below->AddChildElement(top));
    EXPECT_EQ("<root><child/></root>", Written(document));
}

TEST(CXmlNode, NodesOutliveTheirDocument) {
    RObject<CXmlElement> body;
    {
        RObject<CXmlDocument> document = Parse("<tt:tt xmlns:tt=\"urn:U\"><tt:body>kept</tt:body></tt:tt>");
        ASSERT_NE(nullptr, document);
        RObject<CXmlElement> root = document->GetChildElement("tt:tt");
        body = root->GetChildElement("tt:body");
        ASSERT_NE(nullptr, body);
        EXPECT_EQ("body", Take(body->GetName()));
    }
    // The document is gone: the element stands alone, its text intact.
    EXPECT_EQ("kept", Take(body->GetValue()));
    EXPECT_EQ("tt:body", Take(body->GetName()));
    EXPECT_EQ(kNull, Take(body->GetNamespaceUri()));

    // A node that lost its parent can be placed in another document.
    RObject<CXmlDocument> other = CXmlDocument::Create();
    EXPECT_EQ(RESULT_OK, other->AddChildElement(body));
    EXPECT_EQ("<tt:body>kept</tt:body>", Written(other));
}

TEST(CXmlDocument, WritingRefusesWhatXmlCannotHold) {
    struct Case {
        const char* what;
        void (*build)(CXmlDocument*, CXmlElement*);
    };
    const Case cases[] = {
        {"control character", [](CXmlDocument*, CXmlElement* e) { e->SetValue("a\x01"); }},
        {"attribute control character", [](CXmlDocument*, CXmlElement* e) { e->SetAttribute("a", "\x02"); }},
        {"bad element name",
         [](CXmlDocument* d, CXmlElement* e) {
             RObject<CXmlElement> bad = d->CreateElement("1bad", nullptr);
             e->AddChildElement(bad);
         }},
        {"bad attribute name", [](CXmlDocument*, CXmlElement* e) { e->SetAttribute("a b", "1"); }},
        {"double dash comment",
         [](CXmlDocument* d, CXmlElement* e) {
             RObject<CXmlComment> comment = d->CreateComment("a -- b");
             e->AddChildNode(comment);
         }},
        {"trailing dash comment",
         [](CXmlDocument* d, CXmlElement* e) {
             RObject<CXmlComment> comment = d->CreateComment("a-");
             e->AddChildNode(comment);
         }},
        {"instruction end in data",
         [](CXmlDocument* d, CXmlElement* e) {
             RObject<CXmlProcessingInstruction> pi = d->CreateProcessingInstruction("a ?> b");
             e->AddChildNode(pi);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RObject<CXmlDocument> document = CXmlDocument::Create();
        RObject<CXmlElement> root = document->CreateElement("root", nullptr);
        document->AddChildElement(root);
        c.build(document, root);
        RObject<CByteArray> bytes = document->GetBytes();
        EXPECT_EQ(nullptr, bytes);
    }
}

TEST(CXmlDocument, DeclarationCommentsAndSections) {
    RObject<CXmlDocument> document = CXmlDocument::Create();
    RObject<CXmlProcessingInstruction> declaration =
        document->CreateProcessingInstruction("version=\"1.0\" encoding=\"utf-8\"");
    ASSERT_EQ(RESULT_OK, document->AddChildNode(declaration));
    RObject<CXmlElement> root = document->CreateElement("root", nullptr);
    ASSERT_EQ(RESULT_OK, document->AddChildElement(root));
    RObject<CXmlComment> comment = document->CreateComment(" note ");
    ASSERT_EQ(RESULT_OK, root->AddChildNode(comment));
    RObject<CString> raw = new CString("a]]>b <c>");
    RObject<CXmlCharacterData> section = document->CreateCharacterData(raw);
    ASSERT_EQ(RESULT_OK, root->AddChildNode(section));
    RObject<CString> words = new CString("\xC3\xA9t\xC3\xA9 & more");
    RObject<CXmlText> text = document->CreateText(words);
    ASSERT_EQ(RESULT_OK, root->AddChildNode(text));
    EXPECT_EQ(nullptr, document->CreateText(nullptr));
    EXPECT_EQ(nullptr, document->CreateCharacterData(nullptr));
    EXPECT_EQ(nullptr, document->CreateComment(nullptr));
    EXPECT_EQ(nullptr, document->CreateElement(static_cast<const char*>(nullptr), nullptr));

    const std::string written = Written(document);
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"utf-8\"?><root><!-- note --><![CDATA[a]]]]><![CDATA[>b <c>]]>"
              "\xC3\xA9t\xC3\xA9 &amp; more</root>",
              written);

    // The split section reads back as the same characters.
    RObject<CXmlDocument> reread = Parse(written);
    ASSERT_NE(nullptr, reread);
    RObject<CXmlElement> again = reread->GetChildElement("root");
    RObject<CList<CXmlNode>> children = again->GetChildNodes();
    std::string sections;
    for (int i = 0; i < children->GetCount(); ++i) {
        RObject<CXmlNode> child = children->Get(i);
        if (child->GetType() == FourCharCode("<![C"))
            sections += Take(static_cast<CXmlCharacterData*>(child.ObjectPointer())->GetText());
    }
    EXPECT_EQ("a]]>b <c>", sections);
    EXPECT_EQ("\xC3\xA9t\xC3\xA9 & more", Take(again->GetValue()));
}

TEST(CXmlDocument, SectionsApartOnlyByWhiteSpaceReadAsOne) {
    // Touching sections are one to the parser; white space between them is dropped, and the
    // written document must read back as what was written.
    struct Case {
        const char* text;
        const char* written;
    } cases[] = {
        {"<x><![CDATA[a]]><![CDATA[b]]></x>", "<x><![CDATA[ab]]></x>"},
        {"<x><![CDATA[a]]> \n\t<![CDATA[b]]></x>", "<x><![CDATA[ab]]></x>"},
        {"<x><![CDATA[a]]> <![CDATA[b]]> <![CDATA[c]]></x>", "<x><![CDATA[abc]]></x>"},
        {"<x><![CDATA[a]]>u<![CDATA[b]]></x>", "<x><![CDATA[a]]>u<![CDATA[b]]></x>"},
        {"<x><![CDATA[a]]> <!--c--> <![CDATA[b]]></x>", "<x><![CDATA[a]]><!--c--><![CDATA[b]]></x>"},
        {"<x><![CDATA[a]]> <y/> <![CDATA[b]]></x>", "<x><![CDATA[a]]><y/><![CDATA[b]]></x>"},
    };
    for (const Case& c : cases) {
        RObject<CXmlDocument> document = Parse(c.text);
        ASSERT_NE(nullptr, document) << c.text;
        const std::string written = Written(document);
        EXPECT_EQ(c.written, written) << c.text;
        RObject<CXmlDocument> reread = Parse(written);
        ASSERT_NE(nullptr, reread) << c.text;
        EXPECT_EQ(written, Written(reread)) << c.text;
    }
}

TEST(CXmlDocument, DeepTreesBuiltInCode) {
    // Built through the interface, far deeper than any parsed document may be:
    // writing and freeing must not recurse.
    RObject<CXmlDocument> document = CXmlDocument::Create();
    RObject<CXmlElement> parent = document->CreateElement("d", nullptr);
    ASSERT_EQ(RESULT_OK, document->AddChildElement(parent));
    for (int i = 0; i < 200000; ++i) {
        RObject<CXmlElement> child = document->CreateElement("d", nullptr);
        ASSERT_EQ(RESULT_OK, parent->AddChildElement(child));
        parent = child;
    }
    RObject<CByteArray> bytes = document->GetBytes();
    ASSERT_NE(nullptr, bytes);
    EXPECT_EQ(200000 * 7 + 4, bytes->GetLength());
}

TEST(CXmlDocument, ReadsFiles) {
    TempFolder folder;
    const std::string path = folder.Write("doc.xml", "<a><b>1</b></a>");
    RObject<CXmlDocument> document = CXmlDocument::CreateWithFileAtPath(path.c_str());
    ASSERT_NE(nullptr, document);
    EXPECT_EQ("<a><b>1</b></a>", Written(document));
    const std::string broken = folder.Write("broken.xml", "<a><b>1</b>");
    EXPECT_EQ(nullptr, CXmlDocument::CreateWithFileAtPath(broken.c_str()));
    const std::string empty = folder.Write("empty.xml", "");
    EXPECT_EQ(nullptr, CXmlDocument::CreateWithFileAtPath(empty.c_str()));
    EXPECT_EQ(nullptr, CXmlDocument::CreateWithFileAtPath((folder.path + "/missing.xml").c_str()));
    EXPECT_EQ(nullptr, CXmlDocument::CreateWithFileAtPath(nullptr));
}

namespace {

// Writes and reads one named value.
class CSetting : public CObject, public CXmlSerialization {
public:
    using CXmlSerialization::Parse;
    using CXmlSerialization::Write;

    int Write(CXmlNode* node) override {
        if (failWrite) return RESULT_FORMAT_ERROR;
        RObject<CXmlElement> element = node->CreateElement("setting", nullptr);
        element->SetAttribute("name", name.c_str());
        element->SetValue(value);
        return node->AddChildElement(element);
    }
    int Parse(CXmlNode* node) override {
        RObject<CXmlElement> element = node->GetChildElement("setting");
        if (element == nullptr) return RESULT_FORMAT_ERROR;
        name = Take(element->GetAttribute("name"));
        value = element->GetValueAsInt32(-1);
        return 5;
    }
    std::string name;
    int value = 0;
    bool failWrite = false;
};

// Overrides nothing.
class CNothing : public CObject, public CXmlSerialization {};

} // namespace

TEST(CXmlSerialization, SerializeAndDeserialize) {
    RObject<CSetting> setting = new CSetting();
    setting->name = "gain";
    setting->value = 12;
    RObject<CByteArray> out;
    ASSERT_EQ(RESULT_OK, setting->Serialize(out));
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(
        "<setting name=\"gain\">12</setting>",
        std::string(reinterpret_cast<const char*>(out->GetData()), static_cast<size_t>(out->GetLength())));

    RObject<CSetting> read = new CSetting();
    EXPECT_EQ(RESULT_OK, read->DeserializeBytes(out)); // Parse's 5 comes back as 0
    EXPECT_EQ("gain", read->name);
    EXPECT_EQ(12, read->value);

    RObject<CMemoryStream> stream = new CMemoryStream();
    ASSERT_EQ(out->GetLength(), stream->Write(out->GetData(), out->GetLength()));
    RObject<CSetting> streamed = new CSetting();
    EXPECT_EQ(RESULT_OK, streamed->Deserialize(stream));
    EXPECT_EQ(12, streamed->value);

    RObject<CByteArray> broken = BytesOf("<setting>");
    EXPECT_EQ(RESULT_NULL_POINTER, read->DeserializeBytes(broken));
    RObject<CByteArray> wrong = BytesOf("<other/>");
    EXPECT_EQ(RESULT_FORMAT_ERROR, read->DeserializeBytes(wrong));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, read->DeserializeBytes(nullptr));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, read->Deserialize(nullptr));

    // A failing Write leaves out as it was.
    setting->failWrite = true;
    CByteArray* before = out;
    EXPECT_EQ(RESULT_FORMAT_ERROR, setting->Serialize(out));
    EXPECT_EQ(before, out.ObjectPointer());
}

TEST(CXmlSerialization, UnimplementedVirtuals) {
    RObject<CNothing> nothing = new CNothing();
    RObject<CByteArray> out = BytesOf("kept");
    CByteArray* before = out;
    EXPECT_EQ(RESULT_NOT_IMPLEMENTED, nothing->Serialize(out));
    EXPECT_EQ(before, out.ObjectPointer());
    RObject<CByteArray> bytes = BytesOf("<a/>");
    EXPECT_EQ(RESULT_NOT_IMPLEMENTED, nothing->DeserializeBytes(bytes));
    EXPECT_EQ(RESULT_NOT_IMPLEMENTED, nothing->Read(static_cast<CXmlNode*>(nullptr)));
    EXPECT_EQ(RESULT_NOT_IMPLEMENTED, nothing->Read(static_cast<CXmlElement*>(nullptr)));
    EXPECT_EQ(RESULT_NOT_IMPLEMENTED, nothing->Write(static_cast<CXmlElement*>(nullptr)));
    EXPECT_EQ(RESULT_NOT_IMPLEMENTED, nothing->Parse(static_cast<CXmlElement*>(nullptr)));
}
