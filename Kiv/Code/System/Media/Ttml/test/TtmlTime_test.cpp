#include "TtmlTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <utility>
#include <vector>

using namespace Orvelle::Kiv;
using namespace TtmlTest;

namespace {

struct Clock {
    int64_t timeScale, frameDuration;
    int frameRate, subFrameRate;
    bool dropMode;
};

constexpr Clock kMedia{1000, 1, 1000, 1, false};
constexpr Clock kNtsc{30000, 1001, 30, 1, false};
constexpr Clock kNtscDrop{30000, 1001, 30, 1, true};
constexpr Clock kSubFrames{30000, 1001, 30, 2, false};
constexpr Clock kEvenSubFrames{30000, 1000, 30, 2, false};
constexpr Clock kPal{25, 1, 25, 1, false};
// One frame a second of a billion ticks: clock times overflow the tick counter early.
constexpr Clock kHuge{1000000000, 1000000000, 1, 1, false};

RObject<CTtmlParameters> Parameters(const Clock& clock) {
    RObject<CTtmlParameters> parameters = new CTtmlParameters();
    EXPECT_EQ(parameters->SetTiming(clock.timeScale, clock.frameDuration, clock.frameRate, clock.subFrameRate,
                                    clock.dropMode),
              RESULT_OK);
    return parameters;
}

struct ExpressionCase {
    const char* text;
    Clock clock;
    int result;
    int64_t ticks;
    bool offset;
};

TEST(TtmlTime, ExpressionsBecomeTicksOfTheDocumentClock) {
    const ExpressionCase cases[] = {
        // Offsets in every metric.
        {"1.5s", kMedia, RESULT_OK, 1500, true},
        {"500ms", kMedia, RESULT_OK, 500, true},
        {"2m", kMedia, RESULT_OK, 120000, true},
        {"0.5h", kMedia, RESULT_OK, 1800000, true},
        {"100t", kMedia, RESULT_OK, 100, true},
        {"3f", kMedia, RESULT_OK, 3, true},
        {"12f", kNtsc, RESULT_OK, 12012, true},
        {"1s", kNtsc, RESULT_OK, 30000, true},
        {"2.5f", kNtsc, RESULT_OK, 2502, true},
        {"-2s", kMedia, RESULT_OK, -2000, true},
        {"4s", kPal, RESULT_OK, 100, true},
        // Clock times with frames, sub-frames and fractions.
        {"00:01:02.250", kMedia, RESULT_OK, 62250, false},
        {"00:00:01:12", kNtsc, RESULT_OK, 42042, false},
        {"00:00:01.5", kNtsc, RESULT_OK, 45045, false},
        {"00:00:00:01.1", kSubFrames, RESULT_OK, 1501, false},
        {"01:00:00", kPal, RESULT_OK, 90000, false},
        {"00:00:02:10", kPal, RESULT_OK, 60, false},
        // Drop-frame labels: the first two frames of most minutes do not exist.
        {"00:01:00:00", kNtscDrop, RESULT_OK, 1800 * 1001, false},
        {"00:01:00:02", kNtscDrop, RESULT_OK, 1800 * 1001, false},
        {"00:10:00:00", kNtscDrop, RESULT_OK, 17982 * 1001, false},
        {"01:00:00:00", kNtscDrop, RESULT_OK, 107892 * 1001, false},
        // Refused.
        {"10", kMedia, RESULT_FORMAT_ERROR, 0, true},
        {"", kMedia, RESULT_FORMAT_ERROR, 0, true},
        {"5x", kMedia, RESULT_FORMAT_ERROR, 0, true},
        {"1:30", kMedia, RESULT_FORMAT_ERROR, 0, false},
        {"infs", kMedia, RESULT_FORMAT_ERROR, 0, true},
        {"1e300h", kMedia, RESULT_FORMAT_ERROR, 0, true},
        {"00:00:1e300", kMedia, RESULT_FORMAT_ERROR, 0, false},
        {"2000000000:00:00", kHuge, RESULT_FORMAT_ERROR, 0, false},
    };
    for (const ExpressionCase& c : cases) {
        SCOPED_TRACE(c.text);
        RObject<CTtmlParameters> parameters = Parameters(c.clock);
        RObject<CString> text = new CString(c.text);
        TtmlTimeExpression expression;
        ASSERT_EQ(expression.Parse(parameters, text), c.result);
        if (c.result != RESULT_OK) continue;
        EXPECT_EQ(expression.ticks, c.ticks);
        EXPECT_EQ(expression.offset, c.offset);
    }
}

TEST(TtmlTime, TicksBecomeClockFieldsAgain) {
    struct Case {
        Clock clock;
        int64_t ticks;
        int hours, minutes, seconds, frames, subFrames;
    };
    const Case cases[] = {
        {kNtscDrop, 17982 * 1001, 0, 10, 0, 0, 0},
        {kNtscDrop, 1800 * 1001, 0, 1, 0, 2, 0},
        {kNtscDrop, 107892 * 1001, 1, 0, 0, 0, 0},
        {kNtsc, 42042, 0, 0, 1, 12, 0},
        {kEvenSubFrames, 1500, 0, 0, 0, 1, 1},
        {kEvenSubFrames, 31000, 0, 0, 1, 1, 0},
        {kMedia, 3723004, 1, 2, 3, 4, 0},
        // The sign is not kept.
        {kMedia, -3723004, 1, 2, 3, 4, 0},
        {kMedia, INT64_MIN, INT32_MAX, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        RObject<CTtmlParameters> parameters = Parameters(c.clock);
        TtmlTimeExpression expression;
        expression.ticks = c.ticks;
        expression.TicksToTime(parameters);
        EXPECT_EQ(expression.hours, c.hours);
        if (c.hours == INT32_MAX) continue;
        EXPECT_EQ(expression.minutes, c.minutes);
        EXPECT_EQ(expression.seconds, c.seconds);
        EXPECT_EQ(expression.frames, c.frames);
        EXPECT_EQ(expression.subFrames, c.subFrames);
        // Back to the same ticks (drop labels and sub-frames included).
        TtmlTimeExpression back = expression;
        ASSERT_EQ(back.TimeToTicks(parameters), RESULT_OK);
        EXPECT_EQ(back.ticks, c.ticks < 0 ? -c.ticks : c.ticks);
    }
}

// Begin and end of every p of the document, in document order.
std::vector<std::pair<int64_t, int64_t>> Paragraphs(CTtmlElement* element) {
    std::vector<std::pair<int64_t, int64_t>> out;
    RObject<CList<CTtmlNode>> children = element->GetChildren();
    for (int i = 0; i < children->GetCount(); ++i) {
        RObject<CTtmlNode> child = children->Get(i);
        if (!child->IsType(CTtmlElement::XmlElementType)) continue;
        auto* childElement = static_cast<CTtmlElement*>(child.ObjectPointer());
        if (childElement->GetKind() == CTtmlElement::KindP)
            out.emplace_back(child->GetBegin(), child->GetEnd());
        for (auto& inner : Paragraphs(childElement))
            out.push_back(inner);
    }
    return out;
}

using Spans = std::vector<std::pair<int64_t, int64_t>>;

TEST(TtmlTime, NodesTakeTimesFromTheirContainers) {
    struct Case {
        const char* name;
        const char* body;
        Spans paragraphs;
        int64_t documentEnd;
    };
    const Case cases[] = {
        {"offsets add to the parent's begin",
         "<body><div begin=\"10s\"><p begin=\"1s\" dur=\"2s\">a</p></div></body>",
         {{11000, 13000}},
         13000},
        {"dur wins over end",
         "<body><div><p begin=\"1s\" end=\"9s\" dur=\"2s\">a</p></div></body>",
         {{1000, 3000}},
         3000},
        {"in a sequence times count from the end of the sibling before",
         "<body><div timeContainer=\"seq\"><p begin=\"5s\" dur=\"1s\">a</p><p dur=\"2s\">b</p>"
         "<p begin=\"1s\" end=\"2s\" dur=\"3s\">c</p><p begin=\"1s\" end=\"3s\">d</p></div></body>",
         {{5000, 6000}, {6000, 8000}, {9000, 12000}, {13000, 15000}},
         15000},
        {"a begin in a sequence delays its first child",
         "<body><div timeContainer=\"seq\"><p begin=\"10s\" dur=\"10s\">a</p></div></body>",
         {{10000, 20000}},
         20000},
        {"a sequence with its own begin and end starts its children at its begin",
         "<body><div begin=\"30s\" end=\"60s\" timeContainer=\"seq\"><p dur=\"2s\">a</p>"
         "<p dur=\"3s\">b</p></div></body>",
         {{30000, 32000}, {32000, 35000}},
         35000},
        {"an open end keeps the end the parent had",
         "<body><div><p begin=\"0s\" end=\"5s\">a</p><p begin=\"2s\">b</p></div></body>",
         {{0, 5000}, {2000, 5000}},
         5000},
        {"an open end before any sibling takes the parent's final end",
         "<body><div><p begin=\"2s\">a</p><p begin=\"0s\" end=\"5s\">b</p></div></body>",
         {{2000, 5000}, {0, 5000}},
         5000},
        {"clock times with frames",
         "<body><div><p begin=\"00:00:01:00\" end=\"00:00:02:500\">a</p></div></body>",
         {{1000, 2500}},
         2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CTtmlDocument> document = BuildTimed("", c.body);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(Paragraphs(document), c.paragraphs);
        EXPECT_EQ(document->GetEnd(), c.documentEnd);
    }
}

// Decimal times count to the last tick as written, and the tick unit counts
// at the document's tick rate whatever its frame rate makes of the clock.
TEST(TtmlTime, DecimalTimesAndTicksCountExactly) {
    struct Case {
        const char* name;
        const char* root;
        const char* begin;
        const char* end;
        std::pair<int64_t, int64_t> ticks;
    };
    const Case cases[] = {
        {"decimal seconds", "", "1.001s", "2.345s", {1001, 2345}},
        {"clock fractions", "", "00:01:09.583", "00:01:11.125", {69583, 71125}},
        {"milliseconds with a fraction", "", "0.5ms", "1001.9ms", {0, 1001}},
        {"ticks at the stated rate",
         "ttp:tickRate=\"10000000\"",
         "10010000t",
         "25000000t",
         {10010000, 25000000}},
        {"ticks beside a frame rate",
         "ttp:frameRate=\"50\" ttp:frameRateMultiplier=\"1000 1001\" ttp:tickRate=\"100\"",
         "100t",
         "150t",
         {50000, 75000}},
        {"ticks at the frame rate when no tick rate is stated",
         "ttp:frameRate=\"25\"",
         "50t",
         "75t",
         {50, 75}},
        {"one tick a second when neither is stated", "", "10t", "12t", {10000, 12000}},
        {"frames at a frame rate with a multiplier",
         "ttp:frameRate=\"30\" ttp:frameRateMultiplier=\"1000 1001\"",
         "30f",
         "00:00:02.5",
         {30030, 75075}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CTtmlDocument> document =
            BuildTimed(c.root, std::string("<body><div><p begin=\"") + c.begin + "\" end=\"" + c.end +
                                   "\">a</p></div></body>");
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(Paragraphs(document), Spans{c.ticks});
    }
}

TEST(TtmlTime, HeadSpansTheDocumentAndEarliestBeginIsKept) {
    RObject<CTtmlDocument> document =
        BuildTimed("", "<head><styling><style xml:id=\"s\"/></styling></head>"
                       "<body><div begin=\"4s\"><p begin=\"1s\" end=\"3s\">a</p></div>"
                       "<div begin=\"2s\"><p begin=\"0.5s\" end=\"1s\">b</p></div></body>");
    ASSERT_NE(document, nullptr);
    RObject<CTtmlElement> style =
        Child(document, {CTtmlElement::KindHead, CTtmlElement::KindStyling, CTtmlElement::KindStyle});
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->GetBegin(), 0);
    EXPECT_EQ(style->GetEnd(), 7000);
    TtmlTimeExpression earliest;
    ASSERT_EQ(document->GetTiming(earliest), RESULT_OK);
    // The smallest begin as written, relative to its parent.
    EXPECT_EQ(earliest.ticks, 500);

    RObject<CTtmlDocument> noBegin =
        Build(std::string("<tt ") + kNamespaces + "><body><div><p dur=\"1s\">a</p></div></body></tt>");
    ASSERT_NE(noBegin, nullptr);
    ASSERT_EQ(noBegin->GetTiming(earliest), RESULT_OK);
    EXPECT_EQ(earliest.ticks, INT64_MAX);
}

TEST(TtmlTime, UnresolvableDocumentsAreRefused) {
    const std::pair<const char*, int> cases[] = {
        {"<body><div><p begin=\"10\">a</p></div></body>", RESULT_FORMAT_ERROR},
        {"<body><div><p begin=\"1s\" end=\"1:2\">a</p></div></body>", RESULT_FORMAT_ERROR},
        // Begins after everything else has ended and has no end of its own.
        {"<body><div><p begin=\"0s\" end=\"5s\">a</p><p begin=\"7s\">b</p></div></body>", RESULT_ERROR},
        // Nothing is timed: the document has no end for the open ends to take.
        {"<body><div><p>a</p></div></body>", RESULT_ERROR},
        // A sum of offsets past the tick counter.
        {"<body><div begin=\"9000000000000000000t\"><p begin=\"9000000000000000000t\">a</p></div></body>",
         RESULT_FORMAT_ERROR},
    };
    for (const auto& [body, result] : cases) {
        SCOPED_TRACE(body);
        RObject<CTtmlDocument> document = Build(std::string("<tt ") + kNamespaces + ">" + body + "</tt>");
        ASSERT_NE(document, nullptr);
        TtmlTimeExpression earliest;
        EXPECT_EQ(document->GetTiming(earliest), result);
    }
}

std::string Paragraph(int begin, int end, const char* language = "en") {
    return "<p xml:lang=\"" + std::string(language) + "\" begin=\"" + std::to_string(begin) + "s\" end=\"" +
           std::to_string(end) + "s\">t</p>";
}

TEST(TtmlTime, FragmentsGatherTextThatOverlapsAsItIsVisited) {
    struct Case {
        std::string paragraphs;
        int64_t from;
        bool found;
        int64_t start, end;
    };
    const Case cases[] = {
        {Paragraph(10, 20) + Paragraph(15, 30), 0, true, 10000, 30000},
        {Paragraph(15, 30) + Paragraph(10, 20), 0, true, 10000, 30000},
        {Paragraph(50, 60) + Paragraph(10, 20), 0, true, 10000, 60000},
        {Paragraph(10, 20) + Paragraph(15, 30), 12000, true, 15000, 30000},
        {Paragraph(1, 3) + Paragraph(5, 6), 3000, true, 5000, 6000},
        {Paragraph(1, 3) + Paragraph(5, 6), 5001, false, 0, 0},
        // Another language does not count.
        {Paragraph(1, 3, "fr") + Paragraph(5, 6), 0, true, 5000, 6000},
    };
    RObject<CString> en = new CString("en");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paragraphs + " from " + std::to_string(c.from));
        RObject<CTtmlDocument> document = BuildTimed("", "<body><div>" + c.paragraphs + "</div></body>");
        ASSERT_NE(document, nullptr);
        RObject<CList<CString>> languages;
        ASSERT_EQ(document->GetLanguages(*&languages), RESULT_OK);
        int64_t start = 0, end = 0;
        ASSERT_EQ(document->GetFragmentInterval(en, c.from, start, end), c.found);
        if (!c.found) continue;
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }
}

TEST(TtmlTime, PresentationIntervalsEndWhereTheShownTextChanges) {
    RObject<CTtmlDocument> document = BuildTimed(
        "",
        "<body><div><p begin=\"10s\" end=\"20s\">a<span begin=\"2s\" end=\"5s\">b</span>c</p></div></body>");
    ASSERT_NE(document, nullptr);
    const Spans expected = {{10000, 12000}, {12000, 15000}, {15000, 20000}};
    Spans seen;
    int64_t from = 0, start = 0, end = 0;
    while (seen.size() < 10 && document->GetPresentationInterval(nullptr, from, start, end)) {
        seen.emplace_back(start, end);
        from = end;
    }
    EXPECT_EQ(seen, expected);
    // Metadata is never shown.
    RObject<CTtmlDocument> hidden =
        BuildTimed("", "<body><div><metadata>note</metadata><p begin=\"1s\" end=\"2s\">a</p></div></body>");
    ASSERT_NE(hidden, nullptr);
    ASSERT_TRUE(hidden->GetPresentationInterval(nullptr, 0, start, end));
    EXPECT_EQ(start, 1000);
    EXPECT_EQ(end, 2000);
}

} // namespace
