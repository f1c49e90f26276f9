// Records as XML text and back: parsing with each option, the writer's exact
// layout, the entity encoders, the tree edits and path search, and hostile or
// broken input.
#include "FreshProcess.h"
#include "zBoot.h"
#include "zBuffer.h"
#include "zFileStream.h"
#include "zMemoryStream.h"
#include "zPrinter.h"
#include "zRecord.h"
#include "zString.h"
#include "zStringID.h"
#include "zTrace.h"
#include "zXML.h"
#include "zXPath.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string g_dir;

// The runtime as a program boots it, with the trace log in our own folder.
class Env : public testing::Environment {
public:
    void SetUp() override {
        char pattern[] = "/tmp/halvane_zxml_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        g_dir = pattern;
        zTrace::Initialize((g_dir.substr(5) + "/trace.txt").c_str());
        zBoot::Startup();
    }
    void TearDown() override {
        zBoot::Shutdown();
        std::string command = "rm -rf '" + g_dir + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
};
const testing::Environment* const kEnv = testing::AddGlobalTestEnvironment(new Env);

std::string Text(const zBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

std::string Write(const zRecord& record, int options, bool header = false) {
    zBuffer buffer;
    EXPECT_EQ(zXML::RecordToBuffer(buffer, record, options, false, header), 0);
    return Text(buffer);
}

std::string Tag(const zRecord* record) {
    return record ? record->AsCString(zXML::kTagID, "(none)") : "(null)";
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// ---------------------------------------------------------------------------
// Boot

TEST(XMLBoot, RegistersTheTextNameUnderTheCore) {
    // Other tests of this program start the name registry afresh: the names the boot registered
    // are checked in a new process of this program, booted by this file's environment.
    const auto scenario = [] {
        EXPECT_STREQ(zStringID::Default()->StringForID(static_cast<int>(zXML::kTextID), "?"), "_xml_text");
        EXPECT_STREQ(zStringID::Default()->StringForID(static_cast<int>(zXML::kTagID), "?"), "_xml_tag");
    };
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            scenario();
            ExitWithFailures();
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// ---------------------------------------------------------------------------
// Parsing

TEST(XMLParse, OptionsDecideWhatBecomesVariablesAndText) {
    const char* doc = "<a x=\"1\"> hi <b/>there</a>";
    struct Case {
        int options;
        bool hasX;
        std::vector<std::string> children; // tag, or the text of a text record
    } cases[] = {
        {3, true, {"text: hi ", "b", "text:there"}},
        {11, true, {"text:hi ", "b", "text:there"}},
        {1, true, {"b"}},
        {2, false, {"text: hi ", "b", "text:there"}},
        {0, false, {"b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        zRecord a;
        ASSERT_EQ(zXML::ParseBuffer(c.options, &a, doc), 0);
        EXPECT_EQ(Tag(&a), "a");
        EXPECT_EQ(a.ExistsName("x"), c.hasX);
        if (c.hasX) {
            EXPECT_EQ(a.VariableTypeByID(static_cast<unsigned>(zStringID::ID("x"))), zVariable::kInt32);
            EXPECT_EQ(a.AsInt32("x", 0), 1);
        }
        std::vector<std::string> seen;
        for (const zRecord* child : a.ChildList())
            seen.push_back(child->ExistsID(zXML::kTextID)
                               ? "text:" + std::string(child->AsCString(zXML::kTextID, ""))
                               : Tag(child));
        EXPECT_EQ(seen, c.children);
    }
}

// Attribute values take the type they look like, but for "text", which is words to show and is
// kept as written.
TEST(XMLParse, AttributesTakeTheirTypeButTextStaysAsWritten) {
    struct Case {
        const char* value;
        zVariable::zVariableType type; // of an attribute of another name
    } cases[] = {{"007", zVariable::kInt32}, {"6.0", zVariable::kFloat},     {"0.000", zVariable::kFloat},
                 {"3,4", zVariable::kPoint}, {"#FF0000", zVariable::kColor}, {"words", zVariable::kText}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string doc = std::string("<t text=\"") + c.value + "\" width=\"" + c.value + "\"/>";
        zRecord t;
        ASSERT_EQ(zXML::ParseBuffer(1, &t, doc.c_str()), 0);
        EXPECT_EQ(t.VariableTypeByID(static_cast<unsigned>(zStringID::ID("text"))), zVariable::kText);
        EXPECT_STREQ(t.AsCString("text", ""), c.value);
        EXPECT_EQ(t.VariableTypeByID(static_cast<unsigned>(zStringID::ID("width"))), c.type);
        // Written out and read again, the text is still what was written.
        const std::string again = Write(t, 1);
        zRecord back;
        ASSERT_EQ(zXML::ParseBuffer(1, &back, again.c_str()), 0);
        EXPECT_STREQ(back.AsCString("text", ""), c.value);
    }
}

// Attribute names that look alike (same length, same first and last letter)
// and recur in other orders on later elements each land under their own name.
TEST(XMLParse, LookAlikeAttributeNamesKeepTheirOwnValues) {
    std::string doc = "<r>";
    for (int e = 0; e < 6; ++e) {
        doc += "<e";
        for (int k = 0; k < 10; ++k) {
            const int n = (k * 7 + e * 3) % 10; // a different order on each element
            doc += " a" + std::to_string(n) + "z=\"" + std::to_string(e * 100 + n) + "\"";
        }
        doc += e % 2 ? " text=\"007\" _xml_tag=\"x\"/>" : " tex=\"8\" az=\"9\"/>";
    }
    doc += "</r>";
    zRecord r;
    ASSERT_EQ(zXML::ParseBuffer(1, &r, doc.c_str()), 0);
    ASSERT_EQ(r.ChildCount(), 6);
    for (int e = 0; e < 6; ++e) {
        const zRecord& child = *r.Child(static_cast<unsigned>(e));
        EXPECT_STREQ(child.AsCString(zXML::kTagID, ""), "e") << e;
        for (int n = 0; n < 10; ++n)
            EXPECT_EQ(child.AsInt32(("a" + std::to_string(n) + "z").c_str(), -1), e * 100 + n) << e << " " << n;
        if (e % 2) {
            EXPECT_STREQ(child.AsCString("text", ""), "007") << e;
        } else {
            EXPECT_EQ(child.AsInt32("tex", -1), 8) << e;
            EXPECT_EQ(child.AsInt32("az", -1), 9) << e;
        }
    }
}

TEST(XMLParse, PiecesOfOneRunMergeIntoOneTextRecord) {
    // Entities and line breaks make the parser deliver the run in pieces.
    zRecord a;
    ASSERT_EQ(zXML::ParseBuffer(3, &a, "<a>x &amp; y\r\nz&#65;&lt;<![CDATA[<raw>]]>end</a>"), 0);
    ASSERT_EQ(a.ChildCount(), 1);
    EXPECT_STREQ(zXML::GetText(a, 0), "x & y\nzA<<raw>end");
    EXPECT_STREQ(a.Child(0)->AsCString(zXML::kTagID, ""), "_xml_text");
}

TEST(XMLParse, TrimmingDropsIndentationOnly) {
    struct Case {
        const char* text;
        std::vector<std::string> texts; // the text records of the root
    } cases[] = {
        {"<a>\n\t<b/>\n\t<c/>\n</a>", {}},
        {"<a>  lead</a>", {"lead"}},
        {"<a>text\n</a>", {"text"}},
        {"<a>line one\n    line two  \r\n  end</a>", {"line oneline two  end"}},
        // Entities and character references are part of the text, whatever follows them.
        {"<a>hi &amp; bye</a>", {"hi & bye"}},
        {"<a>x&#32;y &lt; z</a>", {"x y < z"}},
        {"<a> <![CDATA[ raw]]></a>", {"raw"}},
        {"<a>one<b/>  two</a>", {"one", "two"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        zRecord whole;
        ASSERT_EQ(zXML::ParseBuffer(11, &whole, c.text), 0);
        std::vector<std::string> texts;
        for (const zRecord* child : whole.ChildList())
            if (child->ExistsID(zXML::kTextID)) texts.push_back(child->AsCString(zXML::kTextID, ""));
        EXPECT_EQ(texts, c.texts);

        // Read two bytes at a time, the text comes out the same.
        for (int options : {3, 11}) {
            zRecord fromBuffer;
            ASSERT_EQ(zXML::ParseBuffer(options, &fromBuffer, c.text), 0);
            zMemoryStream stream(2);
            ASSERT_EQ(stream.Write(c.text, zStream::kToTerminator), 0);
            ASSERT_EQ(stream.Seek(0, zStream::kFromStart), 0);
            zRecord fromStream;
            ASSERT_EQ(zXML::ParseStream(options, &fromStream, stream), 0);
            EXPECT_EQ(Write(fromStream, 3), Write(fromBuffer, 3));
        }
    }
}

TEST(XMLParse, FillsTheGivenRecordWithoutClearingIt) {
    zRecord root;
    root.SetInt32("kept", 7);
    root.AddChild(new zRecord("old"));
    zXML::AddTextChild(root, "before ");
    ASSERT_EQ(zXML::ParseBuffer(3, &root, "<doc y=\"2\">after<new/></doc>"), 0);
    EXPECT_EQ(Tag(&root), "doc");
    EXPECT_EQ(root.AsInt32("kept", 0), 7);
    EXPECT_EQ(root.AsInt32("y", 0), 2);
    ASSERT_EQ(root.ChildCount(), 3);
    EXPECT_EQ(Tag(root.Child(0)), "old");
    // The text continues the text record that was last.
    EXPECT_STREQ(zXML::GetText(root, 0), "before after");
    EXPECT_EQ(Tag(root.Child(2)), "new");
}

TEST(XMLParse, OnlyTheTextUpToTheLastBracketIsParsed) {
    zRecord a;
    EXPECT_EQ(zXML::ParseBuffer(3, &a, "<a/>trailing words"), 0);
    EXPECT_EQ(Tag(&a), "a");

    // An explicit length: what follows (even a second root) is not looked at.
    const char text[] = "<b>1</b><c/>";
    zRecord b;
    EXPECT_EQ(zXML::ParseBuffer(3, &b, text, 8), 0);
    EXPECT_EQ(Tag(&b), "b");
    EXPECT_STREQ(zXML::GetText(b, 0), "1");

    // A buffer with its terminator and padding counted in the length.
    const char padded[] = "<d/>\0\0garbage";
    zRecord d;
    EXPECT_EQ(zXML::ParseBuffer(3, &d, padded, static_cast<int>(sizeof padded - 1)), 0);
    EXPECT_EQ(Tag(&d), "d");
}

TEST(XMLParse, BrokenAndHostileInputFails) {
    std::string tooDeep;
    for (int i = 0; i <= zXML::kMaxDepth; ++i)
        tooDeep += "<e>";
    for (int i = 0; i <= zXML::kMaxDepth; ++i)
        tooDeep += "</e>";
    const std::string cases[] = {
        "",
        "no markup at all",
        "HTTP/1.1 200 OK\r\n\r\n{\"json\": true}",
        "<a><b></a>",
        "<a><b>",
        "<a x=\"1\" x=\"2\"/>",
        "<a>&undefined;</a>",
        "<a>\x01</a>",
        "<a/><b/>",
        "<a attr=unquoted/>",
        "<?xml version=\"1.0\" encoding=\"x-unknown\"?><a/>",
        // Entity declarations are refused, internal (growth) and external (files) alike.
        "<!DOCTYPE a [<!ENTITY e \"xx\"><!ENTITY f \"&e;&e;&e;&e;\">]><a>&f;</a>",
        "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><a>&e;</a>",
        "<!DOCTYPE a [<!ENTITY % p SYSTEM \"file:///etc/hostname\"> %p;]><a/>",
        tooDeep,
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 80));
        zRecord record;
        EXPECT_EQ(zXML::ParseBuffer(255, &record, text.c_str(), static_cast<int>(text.size())), -1);
        zMemoryStream stream(64);
        ASSERT_EQ(stream.Write(text.data(), static_cast<unsigned>(text.size())), 0);
        ASSERT_EQ(stream.Seek(0, zStream::kFromStart), 0);
        zRecord viaStream;
        EXPECT_EQ(zXML::ParseStream(255, &viaStream, stream), -1);
    }
    zRecord none;
    EXPECT_EQ(zXML::ParseBuffer(3, &none, nullptr), -1);
    EXPECT_EQ(zXML::ParseBuffer(3, &none, "<a/>", 0), -1);
}

TEST(XMLParse, NestingUpToTheLimitIsAccepted) {
    std::string text;
    for (int i = 0; i < zXML::kMaxDepth; ++i)
        text += "<e>";
    for (int i = 0; i < zXML::kMaxDepth; ++i)
        text += "</e>";
    zRecord root;
    ASSERT_EQ(zXML::ParseBuffer(3, &root, text.c_str()), 0);
    int depth = 1;
    for (const zRecord* r = &root; r->HasChildren(); r = r->Child(0))
        ++depth;
    EXPECT_EQ(depth, zXML::kMaxDepth);
}

TEST(XMLParse, KeepsWhatWasAddedBeforeAnError) {
    zRecord a;
    EXPECT_EQ(zXML::ParseBuffer(3, &a, "<a x=\"1\"><b/>some text<c y=\"2\"><d"), -1);
    EXPECT_EQ(a.AsInt32("x", 0), 1);
    ASSERT_EQ(a.ChildCount(), 3);
    EXPECT_EQ(Tag(a.Child(0)), "b");
    EXPECT_STREQ(zXML::GetText(a, 0), "some text");
    EXPECT_EQ(a.Child(2)->AsInt32("y", 0), 2);
}

// Found by fuzzing: an attribute named like the tag variable renamed the
// element to text that was then written as broken XML.
TEST(XMLParse, AttributesCannotRenameAnElementOrMakeItText) {
    const char* cases[] = {
        "<a-ulta _xml_tag=\"-->9\"/>",
        "<a _xml_tag=\"\" k=\"1\"><b/></a>",
        "<a _xml_text=\"x\" k=\"1\"><b/></a>",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        zRecord record;
        ASSERT_EQ(zXML::ParseBuffer(3, &record, text), 0);
        EXPECT_FALSE(record.ExistsID(zXML::kTextID));
        const std::string written = Write(record, 3);
        EXPECT_EQ(written.rfind(std::string("<") + Tag(&record), 0), 0u);
        EXPECT_EQ(written.find("_xml"), std::string::npos);
        zRecord again;
        ASSERT_EQ(zXML::ParseBuffer(3, &again, written.c_str()), 0);
        EXPECT_EQ(Write(again, 3), written);
    }
    zRecord record;
    ASSERT_EQ(zXML::ParseBuffer(1, &record, cases[0]), 0);
    EXPECT_EQ(Tag(&record), "a-ulta");
}

TEST(XMLParse, NullRecordParsesAndKeepsNothing) {
    EXPECT_EQ(zXML::ParseBuffer(3, nullptr, "<a x=\"1\">t<b/></a>"), 0);
    EXPECT_EQ(zXML::ParseBuffer(3, nullptr, "<a><b></a>"), -1);
}

TEST(XMLParse, FilesAndBuffersParseInPieces) {
    // Longer than one read of the file stream, with a text run across the pieces.
    std::string big = "<list>";
    std::string longText;
    for (int i = 0; i < 300; ++i) {
        big += "<item n=\"" + std::to_string(i) + "\"/>";
        longText += "line &amp; " + std::to_string(i) + "\n";
    }
    big += "<note>" + longText + "</note></list>";
    const std::string path = g_dir + "/big.xml";
    std::ofstream(path, std::ios::binary) << big;

    zRecord fromFile;
    ASSERT_EQ(zXML::ParseFile(3, &fromFile, path.c_str()), 0);
    ASSERT_EQ(fromFile.ChildCount(), 301);
    EXPECT_EQ(fromFile.Child(299)->AsInt32("n", -1), 299);
    std::string expected = longText;
    for (size_t at = 0; (at = expected.find("&amp;", at)) != std::string::npos; ++at)
        expected.replace(at, 5, "&");
    EXPECT_EQ(zXML::GetText(*fromFile.Child(300), 0), expected);

    zBuffer buffer;
    ASSERT_EQ(buffer.SetAndCopyData(big.data(), static_cast<unsigned>(big.size()), 0), 0);
    zRecord fromBuffer;
    ASSERT_EQ(zXML::BufferToRecord(&fromBuffer, buffer, 3), 0);
    EXPECT_TRUE(zXML::AreRecordsEqualUsingXMLBuffers(fromFile, fromBuffer));

    zRecord none;
    EXPECT_EQ(zXML::ParseFile(3, &none, (g_dir + "/missing.xml").c_str()), -1);
    EXPECT_EQ(zXML::ParseFile(3, &none, g_dir.c_str()), -1); // a folder
    std::ofstream(g_dir + "/cut.xml", std::ios::binary) << big.substr(0, big.size() / 2);
    EXPECT_EQ(zXML::ParseFile(3, &none, (g_dir + "/cut.xml").c_str()), -1);
}

// ---------------------------------------------------------------------------
// Writing

TEST(XMLWrite, IndentedDocumentHasTheExactLayout) {
    zRecord a("a");
    a.SetInt32("x", 5);
    a.AddChild(new zRecord("b"));
    EXPECT_EQ(Write(a, 7, true), std::string(kXML_Header) + "<a x=\"5\">\n\t<b />\n</a>\n");
    EXPECT_EQ(Write(a, 3), "<a x=\"5\"><b /></a>");
    EXPECT_EQ(Write(a, 6), "<a>\n\t<b />\n</a>\n");

    // Mixed content: no indentation inside, not even after the end tag.
    zRecord mixed("a");
    mixed.SetInt32("x", 5);
    zXML::AddTextChild(mixed, "hi");
    mixed.AddChild(new zRecord("b"));
    EXPECT_EQ(Write(mixed, 7), "<a x=\"5\">hi<b /></a>");
    // Without text records written, the text child is skipped but still counts.
    EXPECT_EQ(Write(mixed, 5), "<a x=\"5\">\n\t<b />\n</a>\n");

    // One level down, below a parent without text children.
    zRecord parent("p");
    zRecord* inner = new zRecord("a");
    zXML::AddTextChild(*inner, "hi");
    parent.AddChild(inner);
    parent.AddChild(new zRecord("c"));
    EXPECT_EQ(Write(parent, 7), "<p>\n\t<a>hi</a>\n\t<c />\n</p>\n");

    zRecord untagged;
    EXPECT_EQ(Write(untagged, 7), "<xml_tag />\n");
}

TEST(XMLWrite, SeparatorLevelAndTerminator) {
    zRecord a("a");
    a.AddChild(new zRecord("b"));
    zMemoryStream stream(64);
    ASSERT_EQ(zXML::WriteStream(7, a, stream, "\r\n", 2), 0);
    char* data = nullptr;
    unsigned size = 0;
    ASSERT_EQ(stream.ReadAll(&data, &size), 0);
    EXPECT_EQ(std::string(data, size), "\t\t<a>\r\n\t\t\t<b />\r\n\t\t</a>\r\n");
    stream.FreeReadAll(data);

    // The buffer's old content is replaced, and the terminator is counted.
    zBuffer buffer;
    const std::string old(1000, 'z');
    buffer.SetAndCopyData(old.data(), static_cast<unsigned>(old.size()), 0);
    ASSERT_EQ(zXML::RecordToBuffer(buffer, a, 3, true, false), 0);
    EXPECT_EQ(Text(buffer), std::string("<a><b /></a>", 13));
}

TEST(XMLWrite, AttributeValuesAreEncodedOrLeftOut) {
    zRecord a("a");
    a.SetCString("lt", "1<2 & \"q\" 'a'");
    a.SetCString("breaks", "l1\r\nl2\rl3");
    a.SetCString("control", "bad\x01value");
    a.SetCString("empty", "");
    a.SetDouble("d", 1.5);
    a.SetRect("r", zRect{1, 2, 3, 4});
    // No registered name: by its four characters where they make a name,
    // else it could not be read back, so it is not written.
    a.SetInt32(z4CC("qZ.9"), 7);
    a.SetInt32(z4CC("9abc"), 8);
    a.SetInt32(0x12345678u, 9);
    EXPECT_EQ(Write(a, 1),
              "<a lt=\"1&lt;2 &amp; &quot;q&quot; &apos;a&apos;\" breaks=\"l1\nl2\nl3\" empty=\"\" "
              "d=\"1.5\" r=\"1,2,3,4\" qZ.9=\"7\" />");
}

TEST(XMLWrite, TextRecordOnItsOwnAnswersTheEncoder) {
    zRecord text;
    zXML::SetText(text, "a<b");
    zMemoryStream stream(64);
    EXPECT_EQ(zXML::WriteStream(7, text, stream, "\n", 1), 0);
    zRecord bad;
    zXML::SetText(bad, "x\x02y");
    EXPECT_EQ(zXML::WriteStream(7, bad, stream, "\n", 1), -16);
    zRecord hidden;
    zXML::SetText(hidden, "not written");
    EXPECT_EQ(zXML::WriteStream(5, hidden, stream, "\n", 1), 0);
    char* data = nullptr;
    unsigned size = 0;
    ASSERT_EQ(stream.ReadAll(&data, &size), 0);
    EXPECT_EQ(std::string(data, size), "\ta&lt;b");
    stream.FreeReadAll(data);

    // Inside an element the bad text is left out, the rest stays.
    zRecord a("a");
    zXML::AddTextChild(a, "ok ");
    zXML::AddTextChild(a, "x\x02y");
    EXPECT_EQ(Write(a, 3), "<a>ok </a>");
}

TEST(XMLWrite, RoundTripKeepsVariablesTextAndStructure) {
    zRecord root("show");
    root.SetInt32("count", -3);
    root.SetCString("title", "Caf\xC3\xA9 & <bar> \"quoted\"");
    root.SetColor("tint", zColor{1, 2, 3, 4});
    zRecord* layer = new zRecord("layer");
    layer->SetCString("name", "intro");
    zXML::AddTextChild(*layer, "  spaced  text\nsecond line ");
    layer->AddChild(new zRecord("empty"));
    root.AddChild(layer);
    root.AddChild(new zRecord("tail"));

    const std::string text = Write(root, 3, true);
    zRecord back;
    ASSERT_EQ(zXML::ParseBuffer(3, &back, text.c_str()), 0);
    EXPECT_EQ(Write(back, 3), Write(root, 3));
    EXPECT_STREQ(back.AsCString("title", ""), "Caf\xC3\xA9 & <bar> \"quoted\"");
    EXPECT_STREQ(zXML::GetText(*back.Child(0), 0), "  spaced  text\nsecond line ");

    // Indented, the white space between elements would be text: read attributes only.
    const std::string path = g_dir + "/round.xml";
    ASSERT_EQ(zXML::WriteFile(7, root, path.c_str()), 0);
    EXPECT_EQ(Slurp(path), Write(root, 7));
    zRecord fromFile;
    ASSERT_EQ(zXML::ParseFile(1, &fromFile, path.c_str()), 0);
    EXPECT_EQ(Write(fromFile, 7), Write(root, 5));
}

// The printer's text is what a plug-in host sends as settings and reads back
// with every parse option.
TEST(XMLPrinter, PrintedTextParsesBackToTheSameRecord) {
    zRecord settings("settings");
    settings.SetInt32("version", 3);
    settings.SetCString("title", "Caf\xC3\xA9 & <bar> \"quoted\" 'a'");
    settings.SetDouble("gain", 0.25);
    settings.SetRect("frame", zRect(1, 2, 30, 40));
    for (const char* name : {"opacity", "label"}) {
        zRecord* parameter = new zRecord("parameter");
        parameter->SetCString("name", name);
        parameter->SetCString("value", "x");
        settings.AddChild(parameter);
    }
    zRecord* note = new zRecord("note");
    zXML::AddTextChild(*note, "mixed ");
    note->AddChild(new zRecord("b"));
    zXML::AddTextChild(*note, "content");
    settings.Child(1)->AddChild(note);

    zString text("earlier text");
    ASSERT_EQ(zPrinter::Print(settings, text), 0);
    EXPECT_EQ(std::string(text.Str()), Write(settings, 7)) << "attributes, text and indentation";
    EXPECT_NE(std::string(text.Str()).find("\n\t\t<note>mixed <b />content</note>\n"), std::string::npos)
        << text.Str();

    zRecord back;
    ASSERT_EQ(zXML::ParseBuffer(255, &back, text.Str()), 0);
    zString again;
    ASSERT_EQ(zPrinter::Print(back, again), 0);
    EXPECT_STREQ(again.Str(), text.Str());
    EXPECT_STREQ(back.AsCString("title", ""), "Caf\xC3\xA9 & <bar> \"quoted\" 'a'");
    EXPECT_EQ(back.AsInt32("version", 0), 3);
    ASSERT_EQ(back.ChildCount(), 2);
    EXPECT_STREQ(back.Child(1)->AsCString("name", ""), "label");
}

TEST(XMLPrinter, AFailedPrintLeavesTheStringAsItWas) {
    zRecord bad;
    zXML::SetText(bad, "x\x02y");
    zString text("kept");
    EXPECT_NE(zPrinter::Print(bad, text), 0);
    EXPECT_STREQ(text.Str(), "kept");
}

TEST(XMLWrite, FileFailuresAreReported) {
    zRecord a("a");
    EXPECT_EQ(zXML::WriteFile(3, a, (g_dir + "/no/such/folder/x.xml").c_str()), -1);
    // A full disk shows when the file is closed.
    EXPECT_EQ(zXML::WriteFile(3, a, "/dev/full"), zStream::kDiskFull);
}

TEST(XMLWrite, RecordsCompareByTheirAttributeText) {
    zRecord a("a");
    a.SetInt32("v", 1);
    zRecord b("a");
    b.SetCString("v", "1"); // same text, another type
    EXPECT_TRUE(zXML::AreRecordsEqualUsingXMLBuffers(a, b));
    b.SetCString("v", "2");
    EXPECT_FALSE(zXML::AreRecordsEqualUsingXMLBuffers(a, b));
    zRecord c("c");
    c.SetInt32("v", 1);
    EXPECT_FALSE(zXML::AreRecordsEqualUsingXMLBuffers(a, c));
}

// ---------------------------------------------------------------------------
// Encoders

struct EncodeCase {
    std::string text;
    int capacity;
    std::string stored;
    int length;
    int result;
};

TEST(XMLEncode, EntitiesLineBreaksControlsAndCapacity) {
    const EncodeCase cases[] = {
        {"plain\ttext \xC3\xA9", 64, "plain\ttext \xC3\xA9", 13, 0},
        {"&<>\"'", 64, "&amp;&lt;&gt;&quot;&apos;", 25, 0},
        {"a\r\nb\n\rc\rd\ne\n\r\nf", 64, "a\nb\nc\nd\ne\n\nf", 12, 0},
        {"a\x01"
         "b\x1f",
         64, "a b ", 4, -16},
        {"abc", 4, "abc", 3, 0},
        {"abc", 3, "ab", 3, -1}, // the terminator needs room too
        {"a&b", 6, "a", 7, -1},  // an entity is stored whole or not at all
        {"a&b", 7, "a&amp;", 7, -1},
        {"a&b", 8, "a&amp;b", 7, 0},
        {"", 1, "", 0, 0},
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<char> out(static_cast<size_t>(c.capacity) + 8, '#');
        int length = c.capacity;
        EXPECT_EQ(zXML::EncodeString(c.text.c_str(), out.data(), length), c.result);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(std::string(out.data()), c.stored);
        // Nothing is written past the capacity.
        for (size_t i = static_cast<size_t>(c.capacity); i < out.size(); ++i)
            EXPECT_EQ(out[i], '#');
    }
}

TEST(XMLEncode, MeasuringAndLineCounts) {
    int length = 0;
    EXPECT_EQ(zXML::EncodeString("a<b\nc", nullptr, length), -1);
    EXPECT_EQ(length, 8);
    length = 100;
    EXPECT_EQ(zXML::EncodeString("a\x01", nullptr, length), 0); // measuring replaces nothing
    EXPECT_EQ(length, 2);

    char out[64];
    length = sizeof out;
    int lines = -1;
    EXPECT_EQ(zXML::EncodeString("1\x01\n2\n3\x02\n", out, length, &lines), -16);
    EXPECT_EQ(lines, 2);
    EXPECT_STREQ(out, "1 \n2\n3 \n");

    zString s("untouched");
    EXPECT_EQ(zXML::EncodeString("", &s), 0);
    EXPECT_STREQ(s.Str(), "untouched");
    EXPECT_EQ(zXML::EncodeString("x > y", &s), 0);
    EXPECT_STREQ(s.Str(), "x &gt; y");
    EXPECT_EQ(zXML::EncodeString(s, &s), 0); // encoding itself
    EXPECT_STREQ(s.Str(), "x &amp;gt; y");
    EXPECT_EQ(zXML::EncodeString(zString("c\x03"), &s, &lines), -16);
    EXPECT_STREQ(s.Str(), "c ");
}

TEST(XMLEncode, HTMLNamesLatinLettersAndNumbersTheRest) {
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"a<b & 'c'", "a&lt;b &amp; &apos;c&apos;"},
        {"\xC3\xA9t\xC3\xA9 \xC3\x9F \xC3\x84", "&eacute;t&eacute; &szlig; &Auml;"},
        {"\xC3\x80", "&#192;"}, // no name in the table
        {"\xC2\xA1\xC2\xBF\xC2\xA9", "&iexcl;&iquest;&???;"},
        {"\xE2\x82\xAC", "&#226;&#130;&#172;"}, // other bytes one by one
        {"tab\there", "tab&#9;here"},
        {"l1\r\nl2", "l1\nl2"},
        {"end\xC3", "end&#195;"}, // a lead byte at the very end
        {"\x7F", "&#127;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char out[128];
        int length = sizeof out;
        EXPECT_EQ(zXML::EncodeStringHTML(c.text.c_str(), out, length), 0);
        EXPECT_EQ(std::string(out), c.expected);
        EXPECT_EQ(length, static_cast<int>(c.expected.size()));
    }
    char small[5];
    int length = sizeof small;
    EXPECT_EQ(zXML::EncodeStringHTML("\xC3\xA9", small, length), -1);
    EXPECT_EQ(length, 8);
    EXPECT_STREQ(small, "");
}

// ---------------------------------------------------------------------------
// Tree edits

zRecord Parse(const char* text, int options = 3) {
    zRecord record;
    EXPECT_EQ(zXML::ParseBuffer(options, &record, text), 0);
    return record;
}

TEST(XMLEdit, LookupsSkipOrCountTextChildren) {
    zRecord doc = Parse("<doc>one<a name=\"x\"/>two<b><c name=\"y\"/></b>three</doc>");
    EXPECT_EQ(Tag(zXML::GetChild(doc, 0)), "a");
    EXPECT_EQ(Tag(zXML::GetChild(doc, 1)), "b");
    EXPECT_EQ(zXML::GetChild(doc, 2), nullptr);
    EXPECT_EQ(zXML::GetChild(doc, -1), nullptr);
    EXPECT_STREQ(zXML::GetText(doc, 0), "one");
    EXPECT_STREQ(zXML::GetText(doc, 2), "three");
    EXPECT_STREQ(zXML::GetText(doc, 3), "");

    const unsigned nameID = static_cast<unsigned>(zStringID::ID("name"));
    EXPECT_EQ(zXML::LocateTag(doc, nameID, "y"), doc.Child(3)->Child(0));
    EXPECT_EQ(zXML::LocateTag(doc, zXML::kTagID, "doc"), &doc);
    EXPECT_EQ(zXML::LocateTag(doc, zXML::kTagID, "c"), doc.Child(3)->Child(0));
    EXPECT_EQ(zXML::LocateTag(doc, zXML::kTagID, "C"), nullptr);
    const zRecord& constDoc = doc;
    EXPECT_EQ(zXML::LocateTag(constDoc, nameID, "x"), doc.Child(1));
}

TEST(XMLEdit, StripTextAndTags) {
    zRecord doc = Parse("<doc>t<a>u<b>v</b></a></doc>");
    zXML::StripText(doc, false);
    EXPECT_EQ(Write(doc, 3), "<doc><a>u<b>v</b></a></doc>");
    zXML::StripText(doc, true);
    EXPECT_EQ(Write(doc, 3), "<doc><a><b /></a></doc>");

    zRecord named = Parse("<a><a/><b><a k=\"1\"/></b></a>");
    zXML::StripNamedTags(named, "a", false);
    EXPECT_EQ(Write(named, 1), "<xml_tag><a /><b><a k=\"1\" /></b></xml_tag>");
    zXML::StripNamedTags(named, "a", true);
    EXPECT_EQ(Write(named, 1), "<xml_tag><xml_tag /><b><xml_tag k=\"1\" /></b></xml_tag>");

    zRecord tags = Parse("<a k=\"1\">text<b/></a>");
    zXML::StripTags(tags, true);
    EXPECT_FALSE(tags.ExistsID(zXML::kTagID));
    EXPECT_EQ(tags.AsInt32("k", 0), 1);
    EXPECT_FALSE(tags.Child(0)->ExistsID(zXML::kTextID));
    EXPECT_FALSE(tags.Child(1)->ExistsID(zXML::kTagID));
}

TEST(XMLEdit, RemoveEmptyRecordsTestsBeforeDescending) {
    zRecord root;
    root.AddChild(new zRecord);    // empty: removed
    zRecord* holder = new zRecord; // holds only an empty child
    holder->AddChild(new zRecord);
    root.AddChild(holder);
    zRecord* full = new zRecord("full");
    root.AddChild(full);
    zXML::RemoveEmptyRecords(root, true);
    ASSERT_EQ(root.ChildCount(), 2);
    EXPECT_EQ(root.Child(0), holder);
    // The holder became empty by its own cleaning and stays.
    EXPECT_TRUE(holder->IsEmpty());
    EXPECT_EQ(root.Child(1), full);
}

TEST(XMLEdit, KeepsOnlyTheAreasForThisSystem) {
    zRecord doc = Parse("<doc>"
                        "<common><x only_for_os=\"win\"/><y/></common>"
                        "<here only_for_os=\"mac\"><z only_for_os=\"mac\"/><w only_for_os=\"linux\"/></here>"
                        "<gone only_for_os=\"win\"><deep/></gone>"
                        "<case only_for_os=\"Mac\"/>"
                        "</doc>",
                        1);
    zXML::RemoveOSSpecificAreas(doc);
    EXPECT_EQ(Write(doc, 1), "<doc><common><y /></common><here><z /></here></doc>");
}

// ---------------------------------------------------------------------------
// Path search

TEST(XPath, FindsTheFirstMatchStepByStep) {
    zRecord doc = Parse("<document>"
                        "<shots n=\"1\"/>"
                        "<item id=\"2\" k=\"a\"/><item id=\"3\" k=\"b\"/>"
                        "<group><other/></group><group><leaf/></group>"
                        "</document>",
                        1);
    const zRecord* shots = doc.Child(0);
    const zRecord* item3 = doc.Child(2);
    struct Case {
        const char* path;
        const zRecord* expected;
    } cases[] = {
        {"/document/shots", shots},
        {"/shots", shots},
        {"/*/item[@id='3']", item3},
        {"/document/*", shots},
        {"/*", &doc},
        {"/document", &doc},
        {"/document[@id='9']", &doc}, // the starting record's predicate is not tested
        {"/item[@k='b']", item3},
        {"", &doc},
        {"shots", &doc},
        {"/item[@id='4']", nullptr},
        {"/item[id='3']", nullptr}, // predicate without "@"
        {"/item[@='3']", nullptr},  // empty name
        {"/item[@id='']", nullptr}, // empty value
        {"/item[@id=3]", nullptr},  // value not quoted
        {"/item[@never_named_attr='3']", nullptr},
        {"/group/leaf", nullptr}, // no backtracking to the second group
        {"/group/other", doc.Child(3)->Child(0)},
        {"/document/missing", nullptr},
        {"/document/shots/", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(zXPath::Exact(doc, c.path), c.expected);
    }
    EXPECT_EQ(zXPath::Exact(doc, nullptr), &doc);
    const zRecord& constDoc = doc;
    EXPECT_EQ(zXPath::Exact(constDoc, "/item[@id='3']"), item3);

    // A step part longer than its limit matches nothing.
    const std::string longName(zXPath::kMaxPart + 1, 'n');
    zRecord* named = new zRecord(longName.c_str());
    doc.AddChild(named);
    EXPECT_EQ(zXPath::Exact(doc, ("/" + longName).c_str()), nullptr);
    const std::string fits(zXPath::kMaxPart, 'm');
    zRecord* fitting = new zRecord(fits.c_str());
    doc.AddChild(fitting);
    EXPECT_EQ(zXPath::Exact(doc, ("/document/" + fits).c_str()), fitting);
}

} // namespace
