// The timed-text and WebVTT files of another project's test suite, opened as
// the catalogue opens a file (the readers probe it) and read to the end. The
// expected cues are worked out from each file's text by the formats' timing
// rules: a cue that overlaps the one before joins its sample.
#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "CXmlDocument.h"
#include "CXmlElement.h"
#include "CXmlText.h"
#include "MediaTestFiles.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/Container/CContainer.h"
#include "Media/Ttml/TtmlContainerReader.h"
#include "Media/Vtt/CVttContainerReader.h"
#include "Media/Vtt/VttDocument.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace subtitle_sample_files_test {

// One sample with data: where it lies on the medium's time line (milliseconds)
// and the texts it shows, joined by " | ".
struct Shown {
    int64_t start;
    int64_t end;
    std::string text;
    bool operator==(const Shown& other) const {
        return start == other.start && end == other.end && text == other.text;
    }
};

std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    return out << "[" << shown.start << ", " << shown.end << ") '" << shown.text << "'";
}

struct Opened {
    int result = 0;
    uint32_t format = 0;
    int media = 0;
    std::vector<Shown> shown;
};

std::string Collapsed(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (space && (out.empty() || out.back() == ' ')) continue;
        out += space ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The text of every paragraph of a fragment document, each of its text nodes
// with its white space collapsed and joined by one space.
void CollectParagraphText(CXmlNode* node, bool inParagraph, std::string& paragraph,
                          std::vector<std::string>& out) {
    RObject<CList<CXmlNode>> children(node->GetChildNodes());
    RObject<CListEnumerator<CXmlNode>> each(children->GetEnumerator());
    while (each->MoveNext()) {
        RObject<CXmlNode> child;
        each->GetCurrent(child);
        if (child->IsType(FourCharCode(">t</"))) {
            RObject<CString> text(static_cast<CXmlText*>(child.ObjectPointer())->GetText());
            const std::string piece = Collapsed(text->GetChars());
            if (inParagraph && !piece.empty()) paragraph += (paragraph.empty() ? "" : " ") + piece;
        } else if (child->IsType(FourCharCode("<n/>"))) {
            RObject<CString> name(static_cast<CXmlElement*>(child.ObjectPointer())->GetName());
            if (!inParagraph && name->Equals("p")) {
                std::string text;
                CollectParagraphText(child, true, text, out);
                out.push_back(text);
            } else {
                CollectParagraphText(child, inParagraph, paragraph, out);
            }
        }
    }
}

std::string TimedTextOf(const std::string& payload) {
    RObject<CByteArray> bytes(new CByteArray(reinterpret_cast<const unsigned char*>(payload.data()),
                                             static_cast<int>(payload.size())));
    RObject<CXmlDocument> document(CXmlDocument::CreateWithBytes(bytes));
    if (document == nullptr) return "(not XML)";
    std::vector<std::string> paragraphs;
    std::string unused;
    CollectParagraphText(document, false, unused, paragraphs);
    std::string joined;
    for (const std::string& p : paragraphs)
        joined += (joined.empty() ? "" : " | ") + p;
    return joined;
}

// The cue texts of a WebVTT fragment, each cue's lines joined by a line feed.
std::string CuesOf(const std::string& payload) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    stream->Write(reinterpret_cast<const unsigned char*>(payload.data()), static_cast<int>(payload.size()));
    stream->Seek(0, CStream::Begin);
    RObject<CVttDocument> document(new CVttDocument());
    if (document->Read(stream) < 0) return "(not WebVTT)";
    RObject<CList<CVttCue>> cues;
    document->GetCues(INT64_MIN, INT64_MAX, *&cues);
    std::string joined;
    RObject<CListEnumerator<CVttCue>> each(cues->GetEnumerator());
    while (each->MoveNext()) {
        RObject<CVttCue> cue;
        each->GetCurrent(cue);
        RObject<CString> text(cue->GetText());
        joined += (joined.empty() ? "" : " | ") + std::string(text->GetChars());
    }
    return joined;
}

Opened Open(const std::string& name) {
    Opened opened;
    RObject<CString> path(new CString(MediaTest::SampleFile(name).c_str()));
    RObject<CContainerReader> reader(CContainerReader::Create(path));
    if (reader == nullptr) {
        opened.result = RESULT_NOT_SUPPORTED;
        return opened;
    }
    opened.format = reader->GetType();
    if ((opened.result = reader->BeginIndex()) < 0) return opened;
    opened.media = reader->GetSubtitleMediaCount();
    if (opened.media > 0) {
        RObject<CSubtitleProperties> properties(reader->GetSubtitleProperties(0));
        const int64_t scale = properties->GetTimeScale();
        int64_t at = 0;
        for (;;) {
            CSubtitleSample* raw = nullptr;
            EXPECT_EQ(reader->ReadSubtitleSample(0, raw), 0);
            if (raw == nullptr) break;
            RObject<CSubtitleSample> sample(raw);
            RObject<CMediaSampleDataReference> data(sample->GetDataReference());
            if (data != nullptr) {
                CLockedDataReference locked(data);
                const std::string payload(reinterpret_cast<const char*>(locked.GetData()),
                                          static_cast<size_t>(locked.GetLength()));
                opened.shown.push_back(
                    {at * 1000 / scale, (at + sample->GetDuration()) * 1000 / scale,
                     opened.format == FourCharCode("vtt ") ? CuesOf(payload) : TimedTextOf(payload)});
            }
            at += sample->GetDuration();
        }
    }
    reader->EndIndex();
    return opened;
}

struct FileCase {
    const char* name;
    int result;
    std::vector<Shown> shown;
};

class SubtitleSampleFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_GE(ContainerReaderInventory::AddTtmlContainerReader("Ttml Container Reader"), 0);
        ASSERT_GE(ContainerReaderInventory::AddVttContainerReader("WebVTT Container Reader"), 0);
    }

    static void Check(const std::vector<FileCase>& cases, uint32_t format) {
        for (const FileCase& c : cases) {
            SCOPED_TRACE(c.name);
            const Opened opened = Open(c.name);
            EXPECT_EQ(opened.result, c.result);
            if (c.result < 0) continue;
            EXPECT_EQ(opened.format, format);
            EXPECT_EQ(opened.media, 1);
            EXPECT_EQ(opened.shown, c.shown);
        }
    }
};

TEST_F(SubtitleSampleFiles, TimedTextFilesShowTheirParagraphsWhenTheirTimesSay) {
    const std::vector<FileCase> cases = {
        // Pictures only (SMPTE background images): no text to show.
        {"ttml/bitmap_percentage_region.xml", 0, {}},
        {"ttml/bitmap_pixel_region.xml", 0, {}},
        {"ttml/bitmap_unsupported_region.xml", 0, {}},
        {"ttml/chain_multiple_styles.xml", 0, {{10000, 18000, "text 1"}, {20000, 28000, "text 2"}}},
        {"ttml/fallback_display_align_from_style.xml",
         0,
         {{2000, 4000, "text 1"},
          {4000, 6000, "text 2"},
          {8000, 10000, "text 3"},
          {10000, 12000, "text 4"},
          {12000, 14000, "text 5"}}},
        {"ttml/font_size.xml",
         0,
         {{10000, 18000, "text 1"},
          {20000, 28000, "text 2"},
          {30000, 38000, "text 3"},
          {40000, 48000, "two values"},
          {50000, 58000, "leading dot"}}},
        {"ttml/font_size_empty.xml", 0, {{10000, 18000, "empty"}}},
        {"ttml/font_size_invalid.xml",
         0,
         {{10000, 18000, "invalid"}, {20000, 28000, "invalid"}, {30000, 38000, "invalid dot"}}},
        {"ttml/font_size_no_unit.xml", 0, {{10000, 18000, "no unit"}}},
        // Ticks count at the tick rate (100 a second), frames at 50 × 1000 / 1001 a second.
        {"ttml/frame_rate.xml", 0, {{1000, 1010, "text 1"}, {1001000, 2002000, "text 2"}}},
        {"ttml/inherit_and_override_style.xml",
         0,
         {{10000, 18000, "default + s0 styles"},
          {20000, 28000, "default + s0 + overrides"},
          {30000, 38000, "default styling only"}}},
        // Times count from the enclosing division's begin; "dur" from the paragraph's own.
        {"ttml/inherit_begin_from_div.xml",
         0,
         {{69583, 71125, "Lara."},
          {72000, 74500, "Stil."},
          {122000, 125000, "offset"},
          {180000, 184000, "dur"},
          {242000, 245000, "nested"},
          {300000, 302000, "bare"}}},
        {"ttml/inherit_global_and_parent.xml", 0, {{10000, 18000, "text 1"}, {20000, 28000, "text 2"}}},
        {"ttml/inherit_multiple_styles.xml",
         0,
         {{10000, 18000, "text 1"},
          {20000, 28000, "text 2"},
          {30000, 38000, "text 2.5"},
          {40000, 48000, "text 3"},
          {50000, 58000, "text 4"},
          {60000, 68000, "text 5"}}},
        {"ttml/inherit_region_attributes_from_style.xml",
         0,
         {{2000, 4000, "text 1"}, {4000, 6000, "text 2"}, {8000, 10000, "text 3"}}},
        {"ttml/inherit_style.xml", 0, {{10000, 18000, "text 1"}}},
        {"ttml/inline_style_attributes.xml", 0, {{10000, 18000, "text 1"}, {20000, 28000, "text 2"}}},
        {"ttml/multi_row_align.xml",
         0,
         {{10000, 18000, "multi row align start"},
          {20000, 28000, "multi row align center"},
          {30000, 38000, "multi row align end"},
          {40000, 48000, "multi row align left"},
          {50000, 58000, "multi row align right"},
          {60000, 68000, "no multi row align"},
          {70000, 78000, "align set on span (invalid)"}}},
        {"ttml/multiple_regions.xml",
         0,
         {{1000, 4000, "lorem | amet"},
          {5000, 8000, "ipsum"},
          {9000, 18000, "dolor"},
          {21000, 34000, "They first said this | Then this | Finally this"}}},
        {"ttml/no_underline_linethrough.xml", 0, {{10000, 18000, "text 1"}, {20000, 28000, "text 2"}}},
        {"ttml/overlapping_times.xml",
         0,
         {{10000, 28000, "cue 1 | cue 2: nested inside cue 1 | cue 3: overlaps with cue 2"}}},
        {"ttml/rubies.xml",
         0,
         {{10000, 18000, "Cue with annotated 1st rubies 2nd rubies text ."},
          {20000, 28000, "Cue with rubies annotated alt-text text."},
          {30000, 38000, "Cue with annotated rubies text."},
          {40000, 48000, "Cue with annotated text."},
          {50000, 58000, "Cue with rubies text."},
          {60000, 68000, "Cue with rubies annotated text."},
          {70000, 78000, "Cue with annotated rubies text."},
          {80000, 88000, "Cue with annotated rubies text."}}},
        // Its root declares the default namespace twice: not well-formed XML.
        {"ttml/shear.xml", RESULT_NULL_POINTER, {}},
        {"ttml/simple.xml", 0, {{10000, 18000, "cue 1"}, {20000, 28000, "cue 2"}, {30000, 38000, "cue 3"}}},
        {"ttml/text_align.xml",
         0,
         {{10000, 18000, "Start alignment"},
          {20000, 28000, "Left alignment"},
          {30000, 38000, "Center alignment"},
          {40000, 48000, "Right alignment"},
          {50000, 58000, "End alignment"},
          {60000, 68000, "Justify alignment (unsupported)"},
          {70000, 78000, "No textAlign property"},
          {80000, 88000, "Ancestor start alignment"},
          {90000, 98000, "Not a P node"}}},
        {"ttml/text_combine.xml",
         0,
         {{10000, 18000, "Text with combined section."},
          {20000, 28000, "Text with un-combined section."},
          {30000, 38000, "\"No textCombine\""}}},
        {"ttml/text_emphasis.xml",
         0,
         {{10000, 18000, "None おはよ"},
          {20000, 28000, "Auto ございます"},
          {30000, 38000, "Filled circle こんばんは"},
          {40000, 48000, "Filled dot ございます"},
          {50000, 58000, "Filled sesame おはよ"},
          {60000, 68000, "Open circle before ございます"},
          {70000, 78000, "Open dot after おはよ"},
          {80000, 88000, "Open sesame outside ございます"},
          {90000, 98000, "Auto outside おはよ"},
          {100000, 108000, "Circle before ございます"},
          {110000, 118000, "Sesame after おはよ"},
          {120000, 128000, "Dot outside ございます"},
          {130000, 138000, "No textEmphasis property おはよ"},
          {140000, 148000, "Auto (TBLR) ございます"},
          {150000, 158000, "Auto (TBRL) おはよ"},
          {160000, 168000, "Auto (TB) ございます"},
          {170000, 178000, "Auto (LR) おはよ"}}},
        {"ttml/vertical_text.xml",
         0,
         {{10000, 18000, "Vertical right-to-left (e.g. Japanese)"},
          {20000, 28000, "Vertical left-to-right (e.g. Mongolian)"},
          {30000, 38000, "Horizontal text"}}},
    };
    Check(cases, FourCharCode("ttml"));
}

TEST_F(SubtitleSampleFiles, WebVttFilesShowTheirCuesWhenTheirTimesSay) {
    const std::vector<FileCase> cases = {
        // No WEBVTT line: no reader claims it.
        {"webvtt/empty", RESULT_NOT_SUPPORTED, {}},
        {"webvtt/typical",
         0,
         {{0, 1234, "This is the first subtitle."}, {2345, 3456, "This is the second subtitle."}}},
        // 00:00, 02.345, 0.0.0, not-a-timestamp, 08.7890 and 10.78 are no times: each cue is passed over.
        {"webvtt/typical_with_bad_timestamps", 0, {}},
        {"webvtt/typical_with_comments",
         0,
         {{0, 1234, "This is the first subtitle."}, {2345, 3456, "This is the second subtitle."}}},
        {"webvtt/typical_with_identifiers",
         0,
         {{0, 1234, "This is the first subtitle."}, {2345, 3456, "This is the second subtitle."}}},
        {"webvtt/with_bad_cue_header",
         0,
         {{0, 1234, "This is the first subtitle."}, {4000, 5000, "This is the third subtitle."}}},
        {"webvtt/with_bom",
         0,
         {{0, 1234, "This is the first subtitle."}, {2345, 3456, "This is the second subtitle."}}},
        {"webvtt/with_consecutive_cues",
         0,
         {{0, 1234, "This is the first subtitle."}, {1234, 3456, "This is the second subtitle."}}},
        {"webvtt/with_css_complex_selectors",
         0,
         {{0, 1001, "This should be underlined and <lang.class1.class2>courier and violet."},
          {2000, 2001, "This <lang.class1.class2>should be just courier."},
          {2500, 2501, "This <lang.class.another>should be courier and bold."},
          {4000, 4001,
           "This <v Strider Trancos>shouldn't be bold.</v>\nThis <v.class.clazz Strider Trancos>should be "
           "bold."},
          {5000, 5001,
           "This is <v.class1.class3.class2 Pipo>specific</v>\n<v.class1.class3.class2 Robert>But this is "
           "more "
           "italic</v>"}}},
        {"webvtt/with_css_styles",
         0,
         {{0, 1234, "This is the first subtitle."},
          {2345, 3456, "This is the second subtitle."},
          {20000, 21000, "This is a <v.clazz Mary>reference by element</v>"},
          {25000, 28000, "<v  LaGord>You are an idiot</v>\n<v  The Frog>You don't have the guts</v>"}}},
        {"webvtt/with_css_text_combine_upright",
         0,
         {{0, 1000, "Combine <c.tcu-all>all</c> test"},
          {3000, 4000, "Combine <c.tcu-digits>0004</c> digits"}}},
        {"webvtt/with_font_size",
         0,
         {{0, 2000, "<c.unit-em>Sentence with font-size set to 4.4em.</c>"},
          {2100, 2400, "<c.bad-unit>Sentence with bad font-size unit.</c>"},
          {2500, 4000, "<c.unit-px>Absolute font-size expressed in px unit!</c>"},
          {4500, 6000, "<c.unit-percent>Relative font-size expressed in % unit!</c>"},
          {6100, 6400, "<c.bad-value>Sentence with bad font-size value.</c>"},
          {6500, 8000, "<c.case-insensitivity>Upper and lower case letters in font-size unit.</c>"}}},
        {"webvtt/with_overlapping_timestamps",
         0,
         {{0, 3000, "Displayed at the bottom for 3 seconds. | Appears directly above for 1 second."},
          {4000, 7000,
           "Displayed at the bottom for 2 seconds. | Appears directly above the previous cue, then replaces "
           "it "
           "after 1 second."}}},
        {"webvtt/with_positioning",
         0,
         {{0, 1234, "This is the first subtitle."},
          {2345, 3456, "This is the second subtitle."},
          {4000, 5000, "This is the third subtitle."},
          {6000, 7000, "This is the fourth subtitle."},
          {8000, 9000, "This is the fifth subtitle."},
          {10000, 11000, "This is the sixth subtitle."},
          {12000, 13000, "This is the seventh subtitle."},
          {14000, 15000, "This is the eighth subtitle."}}},
        {"webvtt/with_rubies",
         0,
         {{1000, 2000, "Some <ruby.over>text with over-ruby<rt>over</rt></ruby>."},
          {3000, 4000,
           "Some <ruby.under>text with under-ruby<rt>under</rt></ruby> and <ruby>over-ruby "
           "(default)<rt>over</rt></ruby>."},
          {5000, 6000,
           "<ruby.under>base1<rt.over>over1</rt>base2<rt>under2</rt>base3<rt.under>under3</rt></ruby>."},
          {7000, 8000, "Some <ruby>text with no ruby text</ruby>."}}},
        {"webvtt/with_tags",
         0,
         {{0, 1234, "This is the <i>first</i> subtitle."},
          {2345, 3456, "This is the <b><i>second</b></i> subtitle."},
          {4000, 5000, "This is the <c.red.caps>third</c> subtitle."},
          {6000, 7000, "This is the &lt;fourth&gt; &amp;subtitle."}}},
        {"webvtt/with_vertical",
         0,
         {{0, 1234, "Vertical right-to-left (e.g. Japanese)"},
          {2345, 3456, "Vertical left-to-right (e.g. Mongolian)"},
          {4000, 5000, "No vertical setting (i.e. horizontal)"}}},
        // Lines end in carriage returns alone.
        {"webvtt/with_wide_unicode_chars_and_cr_endings", 0, {{0, 1234, "😛\n😛"}}},
        {"webvtt/with_x-timestamp-map_header",
         0,
         {{958715679, 958717305, "  Cue text one"}, {958717433, 958718276, "  Cue text two"}}},
    };
    Check(cases, FourCharCode("vtt "));
}

} // namespace subtitle_sample_files_test
