#include "Media/Vtt/VttCueNode.h"
#include "Media/Vtt/VttDocument.h"

#include "CList.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using namespace Orvelle::Kiv;

namespace vtt_cue_text_test {

RObject<CVttDocument> DocumentOf(const std::string& text) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    stream->Write(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    stream->Seek(0, CStream::Begin);
    RObject<CVttDocument> document(new CVttDocument());
    EXPECT_EQ(document->Read(stream), 0);
    return document;
}

// A cue whose payload is text and whose timing line carries settings.
RObject<CVttCue> CueOf(const std::string& settings, const std::string& text = "x") {
    RObject<CVttDocument> document(DocumentOf("WEBVTT\n\n00:01.000 --> 00:02.000" +
                                              (settings.empty() ? "" : " " + settings) + "\n" + text + "\n"));
    RObject<CVttObject> object(document->GetBodyObjects()->Get(0));
    EXPECT_NE(object, nullptr);
    return RObject<CVttCue>(AddReference(static_cast<CVttCue*>(object.ObjectPointer())));
}

std::string Dump(CList<CVttCueNode>* nodes) {
    std::string out;
    RObject<CListEnumerator<CVttCueNode>> walk(nodes->GetEnumerator());
    while (walk->MoveNext()) {
        RObject<CVttCueNode> node;
        walk->GetCurrent(node);
        if (node->IsType(FourCharCode("text"))) {
            RObject<CString> text(static_cast<CVttTextNode*>(node.ObjectPointer())->GetText());
            out += "T'" + std::string(text->GetChars()) + "'";
        } else if (node->IsType(FourCharCode("time"))) {
            out += "@" + std::to_string(static_cast<CVttTimestampNode*>(node.ObjectPointer())->GetTime());
        } else if (node->IsType(FourCharCode("char"))) {
            out += "&" + std::to_string(static_cast<CVttEntityNode*>(node.ObjectPointer())->GetCharacter());
        } else {
            auto* span = static_cast<CVttSpanNode*>(node.ObjectPointer());
            RObject<CString> name(span->GetName());
            RObject<CList<CVttCueNode>> children(span->GetNodes());
            out += "<" + std::string(name->GetChars()) + ">{" + Dump(children) + "}";
        }
    }
    return out;
}

TEST(VttCueText, ParsesTextTagsTimestampsAndCharacterReferences) {
    const struct {
        const char* payload;
        int result;
        const char* nodes;
    } cases[] = {
        {"Hello &amp; <b>bold</b> world", 0, "T'Hello '&38T' '<b>{T'bold'}T' world'"},
        // A bare ampersand is text, not the start of a reference.
        {"Tom & Jerry", 0, "T'Tom 'T'& Jerry'"},
        {"a &b c; &; &&amp;", 0, "T'a 'T'&b c; 'T'&; 'T'&'&38"},
        {"<i>R&D</i>", 0, "<i>{T'R'T'&D'}"},
        {"<c.yellow.bg_blue>x</c>y", 0, "<c.yellow.bg_blue>{T'x'}T'y'"},
        {"<v Bob>hi</v>", 0, "<v Bob>{T'hi'}"},
        {"a</b>c", 0, "T'a'"},
        {"<b>x</i>y", 0, "<b>{T'x'}"},
        {"<00:00:02.500>later", 0, "@2500T'later'"},
        {"<b><i>open", 0, "<b>{<i>{T'open'}}"},
        {"&lt;&gt;&nbsp;&lrm;&rlm;&quot;&#38;&#x266A;&#xD800;&#99999999;", 0,
         "&60&62&160&8206&8207&0&38&9834&0&0"},
        {"<b", RESULT_FORMAT_ERROR, ""},
        {"<1:00", RESULT_FORMAT_ERROR, ""},
        {"<b>x</b", RESULT_FORMAT_ERROR, ""},
        {"", 0, ""},
        {"line one\n<i>line two</i>", 0, "T'line one\n'<i>{T'line two'}"},
        {"\u00e9<b>\u266a</b>", 0, "T'\u00e9'<b>{T'\u266a'}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        RObject<CString> text(new CString(c.payload));
        RObject<CList<CVttCueNode>> nodes(new CList<CVttCueNode>());
        int position = 0;
        EXPECT_EQ(CVttCueNode::Parse(text, position, nodes), c.result);
        EXPECT_EQ(Dump(nodes), c.nodes);
    }
}

TEST(VttCueText, DeeplyNestedTagsAreRefusedWithoutExhaustingTheStack) {
    std::string payload;
    for (int i = 0; i < 200000; i++)
        payload += "<b>";
    RObject<CVttCue> cue(CueOf("", payload));
    EXPECT_EQ(cue->Parse(), RESULT_FORMAT_ERROR);
    RObject<CList<CVttCueNode>> nodes(cue->GetNodes());
    ASSERT_NE(nodes, nullptr);
    EXPECT_EQ(nodes->GetCount(), 0);

    // Nesting within the limit parses.
    std::string shallow;
    for (int i = 0; i < CVttCueNode::MaxDepth; i++)
        shallow += "<i>";
    RObject<CVttCue> fine(CueOf("", shallow + "x"));
    EXPECT_EQ(fine->Parse(), 0);
}

TEST(VttCueText, CueParsesOnceAndKeepsItsNodes) {
    RObject<CVttCue> cue(CueOf("", "one\n<b>two</b>"));
    EXPECT_EQ(cue->GetNodes(), nullptr);
    RObject<CString> text(cue->GetText());
    EXPECT_STREQ(text->GetChars(), "one\n<b>two</b>");
    ASSERT_EQ(cue->Parse(), 0);
    RObject<CList<CVttCueNode>> first(cue->GetNodes());
    ASSERT_EQ(cue->Parse(), 0);
    RObject<CList<CVttCueNode>> second(cue->GetNodes());
    EXPECT_EQ(first.ObjectPointer(), second.ObjectPointer());
    EXPECT_EQ(Dump(first), "T'one\n'<b>{T'two'}");
}

TEST(VttCueText, CueSettingsGiveTheirValues) {
    const struct {
        const char* settings;
        double line;
        CVttCue::Alignment lineAlignment;
        double position;
        CVttCue::Alignment positionAlignment;
        double size;
        int textAlignment;
        int direction;
    } cases[] = {
        {"", 0.0, CVttCue::Start, 0.0, CVttCue::Middle, 1.0, 1, 0},
        {"line:0", 0.0, CVttCue::Start, 0.0, CVttCue::Middle, 1.0, 1, 0},
        {"line:-1", 0.95, CVttCue::Start, 0.0, CVttCue::Middle, 1.0, 1, 0},
        {"line:25", 0.25, CVttCue::Start, 0.0, CVttCue::Middle, 1.0, 1, 0},
        {"line:30%", 0.30, CVttCue::Start, 0.0, CVttCue::Middle, 1.0, 1, 0},
        {"line:80%,end", 0.80, CVttCue::End, 0.0, CVttCue::Middle, 1.0, 1, 0},
        {"L:10%,middle", 0.10, CVttCue::Middle, 0.0, CVttCue::Middle, 1.0, 1, 0},
        {"position:30% size:50%", 0.0, CVttCue::Start, 0.30, CVttCue::Middle, 0.5, 1, 0},
        {"T:12.5%,start S:40", 0.0, CVttCue::Start, 0.125, CVttCue::Start, 0.4, 1, 0},
        {"align:center", 0.0, CVttCue::Start, 0.0, CVttCue::Middle, 1.0, 1, 0},
        {"align:left", 0.0, CVttCue::Start, 0.0, CVttCue::Middle, 1.0, 3, 0},
        {"align:bogus A:end", 0.0, CVttCue::Start, 0.0, CVttCue::Middle, 1.0, 2, 0},
        {"vertical:lr", 0.0, CVttCue::Start, 0.0, CVttCue::Middle, 1.0, 1, 1},
        {"vertical:rl", 0.0, CVttCue::Start, 0.0, CVttCue::Middle, 1.0, 1, 2},
        {"D:vertical-lr", 0.0, CVttCue::Start, 0.0, CVttCue::Middle, 1.0, 1, 1},
        {"vertical:up D:vertical", 0.0, CVttCue::Start, 0.0, CVttCue::Middle, 1.0, 1, 2},
        {"line:abc", 0.0, CVttCue::Start, 0.0, CVttCue::Middle, 1.0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        RObject<CVttCue> cue(CueOf(c.settings));
        CVttCue::Alignment alignment = CVttCue::End;
        EXPECT_DOUBLE_EQ(cue->GetLinePosition(alignment), c.line);
        EXPECT_EQ(alignment, c.lineAlignment);
        alignment = CVttCue::Middle;
        EXPECT_DOUBLE_EQ(cue->GetTextPosition(alignment), c.position);
        EXPECT_EQ(alignment, c.positionAlignment);
        EXPECT_DOUBLE_EQ(cue->GetSize(), c.size);
        EXPECT_EQ(cue->GetTextAlignment(), c.textAlignment);
        EXPECT_EQ(cue->GetTextDirection(), c.direction);
    }
    RObject<CVttCue> inRegion(CueOf("region:fred"));
    RObject<CString> region(inRegion->GetRegion());
    ASSERT_NE(region, nullptr);
    EXPECT_STREQ(region->GetChars(), "fred");
    RObject<CVttCue> noRegion(CueOf(""));
    EXPECT_EQ(noRegion->GetRegion(), nullptr);
}

TEST(VttCueText, RegionSettingsGiveTheirValues) {
    RObject<CVttDocument> document(
        DocumentOf("WEBVTT\nRegion: id=fred width=40% lines=3 regionanchor=0%,100% "
                   "viewportanchor=10%,90%\nRegion: \nRegion: regionanchor=25%\n\n"));
    CList<CVttRegion>* found = nullptr;
    ASSERT_EQ(document->GetRegions(found), 0);
    RObject<CList<CVttRegion>> regions(found);
    ASSERT_EQ(regions->GetCount(), 3);
    double x = -1;
    double y = -1;

    RObject<CVttRegion> fred(regions->Get(0));
    RObject<CString> id(fred->GetIdentifier());
    EXPECT_STREQ(id->GetChars(), "fred");
    EXPECT_DOUBLE_EQ(fred->GetWidth(), 0.4);
    EXPECT_EQ(fred->GetLines(), 3);
    fred->GetAnchor(x, y);
    EXPECT_DOUBLE_EQ(x, 0.0);
    EXPECT_DOUBLE_EQ(y, 1.0);
    fred->GetViewPortAnchor(x, y);
    EXPECT_DOUBLE_EQ(x, 0.1);
    EXPECT_DOUBLE_EQ(y, 0.9);

    RObject<CVttRegion> bare(regions->Get(1));
    EXPECT_EQ(bare->GetIdentifier(), nullptr);
    EXPECT_DOUBLE_EQ(bare->GetWidth(), 1.0);
    EXPECT_EQ(bare->GetLines(), 20);
    bare->GetAnchor(x, y);
    EXPECT_DOUBLE_EQ(x, 0.0);
    EXPECT_DOUBLE_EQ(y, 1.0);
    bare->GetViewPortAnchor(x, y);
    EXPECT_DOUBLE_EQ(x, 0.0);
    EXPECT_DOUBLE_EQ(y, 1.0);

    RObject<CVttRegion> single(regions->Get(2));
    single->GetAnchor(x, y);
    EXPECT_DOUBLE_EQ(x, 0.25);
    EXPECT_DOUBLE_EQ(y, 0.25);
}

using Interval = std::pair<int64_t, int64_t>;

std::vector<Interval> PresentationIntervals(CVttDocument* document, int64_t from) {
    std::vector<Interval> found;
    int64_t t = from;
    int64_t start = 0;
    int64_t end = 0;
    while (found.size() < 20 && document->GetPresentationInterval(t, start, end)) {
        found.emplace_back(start, end);
        if (end <= t) break;
        t = end;
    }
    return found;
}

TEST(VttCueText, FragmentAndPresentationIntervals) {
    const struct {
        const char* name;
        std::string cues;
        bool hasFragment;
        Interval fragment;
        std::vector<Interval> presentation;
    } cases[] = {
        {"overlap",
         "00:00.000 --> 00:05.000\na\n\n00:02.000 --> 00:08.000\nb\n",
         true,
         {0, 8000},
         {{0, 2000}, {2000, 5000}, {5000, 8000}}},
        {"nested",
         "00:00.000 --> 00:10.000\na\n\n00:02.000 --> 00:05.000\nb\n",
         true,
         {0, 10000},
         {{0, 2000}, {2000, 5000}, {5000, 10000}}},
        {"inline timestamp",
         "00:01.000 --> 00:04.000\nnow <00:00:02.000>then\n",
         true,
         {1000, 4000},
         {{1000, 2000}, {2000, 4000}}},
        {"timestamp inside a span",
         "00:01.000 --> 00:04.000\n<i>now <00:00:03.000>then</i>\n",
         true,
         {1000, 4000},
         {{1000, 3000}, {3000, 4000}}},
        {"gap between cues",
         "00:01.000 --> 00:04.000\na\n\n00:05.000 --> 00:07.000\nb\n",
         true,
         {1000, 4000},
         {{1000, 4000}, {5000, 7000}}},
        {"empty cues show nothing",
         "00:01.000 --> 00:01.000\na\n\n00:03.000 --> 00:02.000\nb\n\n00:05.000 --> 00:07.000\nc\n",
         true,
         {5000, 7000},
         {{5000, 7000}}},
        {"no cues", "NOTE only\n", false, {0, 0}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CVttDocument> document(DocumentOf("WEBVTT\n\n" + c.cues));
        int64_t start = -1;
        int64_t end = -1;
        ASSERT_EQ(document->GetFragmentInterval(0, start, end), c.hasFragment);
        if (c.hasFragment) {
            EXPECT_EQ(Interval(start, end), c.fragment);
        }
        EXPECT_EQ(PresentationIntervals(document, 0), c.presentation);
    }

    // Past the last cue end neither query finds anything.
    RObject<CVttDocument> document(
        DocumentOf("WEBVTT\n\n00:00.000 --> 00:05.000\na\n\n00:02.000 --> 00:08.000\nb\n"));
    int64_t start = 0;
    int64_t end = 0;
    EXPECT_FALSE(document->GetFragmentInterval(8000, start, end));
    EXPECT_FALSE(document->GetPresentationInterval(8000, start, end));
    EXPECT_TRUE(document->GetFragmentInterval(1, start, end));
    EXPECT_EQ(Interval(start, end), Interval(2000, 8000));
}

} // namespace vtt_cue_text_test

namespace vtt_cue_text_test {

// Damaged copies of a busy document: whatever reads must parse without
// crashing, and both interval walks must move forward at every step.
TEST(VttCueText, DamagedDocumentsReadAndWalkForward) {
    const std::string source =
        "\xEF\xBB\xBFWEBVTT\r\nKind: captions\r\nRegion: id=r width=40% regionanchor=0%,100%\r\n\r\n"
        "NOTE x\r\n\r\n"
        "a\r\n00:01.000 --> 00:04.000 align:start line:-1 region:r\r\n"
        "<v Bob>Hi &amp; <i>there</i></v> <00:00:02.000>later &lt;3\r\n\r\n"
        "00:00:02.000 --> 00:00:06.500 vertical:rl position:30%,end\r\n"
        "<c.yellow>two <b>lines</b></c>\r\nR&D &#x266A;\r\n\r\n"
        "01:00.000 --> 01:02.000\r\nlast\r\n";
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const char alphabet[] = "<>&;:/.- \r\n0123456789WEBVTNOabc%,=";
    for (int round = 0; round < 3000; round++) {
        std::string damaged = source;
        const int edits = 1 + static_cast<int>(next() % 6);
        for (int e = 0; e < edits && !damaged.empty(); e++) {
            const size_t at = next() % damaged.size();
            switch (next() % 3) {
            case 0:
                damaged[at] = alphabet[next() % (sizeof(alphabet) - 1)];
                break;
            case 1:
                damaged.erase(at, 1 + next() % 8);
                break;
            default:
                damaged.insert(at, 1, alphabet[next() % (sizeof(alphabet) - 1)]);
                break;
            }
        }
        if (next() % 4 == 0) damaged.resize(next() % (damaged.size() + 1));
        SCOPED_TRACE(damaged);

        RObject<CMemoryStream> stream(new CMemoryStream());
        stream->Write(reinterpret_cast<const unsigned char*>(damaged.data()),
                      static_cast<int>(damaged.size()));
        stream->Seek(0, CStream::Begin);
        RObject<CVttDocument> document(new CVttDocument());
        const int result = document->Read(stream);
        EXPECT_TRUE(result == 0 || result == RESULT_FORMAT_ERROR) << result;

        int64_t t = INT64_MIN;
        int64_t start = 0;
        int64_t end = 0;
        for (int steps = 0; document->GetFragmentInterval(t, start, end); steps++) {
            ASSERT_LT(steps, 100);
            ASSERT_GE(start, t);
            ASSERT_GT(end, start);
            t = end;
        }
        t = 0;
        for (int steps = 0; document->GetPresentationInterval(t, start, end); steps++) {
            ASSERT_LT(steps, 100);
            ASSERT_GE(start, t);
            ASSERT_GT(end, start);
            t = end;
        }
        RObject<CMemoryStream> out(new CMemoryStream());
        EXPECT_EQ(document->Write(out, INT64_MIN, INT64_MAX), 0);
    }
}

} // namespace vtt_cue_text_test
