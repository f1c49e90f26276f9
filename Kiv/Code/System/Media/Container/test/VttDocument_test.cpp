#include "Media/Vtt/VttDocument.h"

#include "CList.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace vtt_document_test {

RObject<CMemoryStream> StreamOf(const std::string& text) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    stream->Write(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    stream->Seek(0, CStream::Begin);
    return stream;
}

std::string Text(const CString* s) {
    return s != nullptr ? s->GetChars() : "<null>";
}

// One line per object: what was read, so a table can compare it as text.
std::string Describe(CVttDocument* document) {
    std::string out;
    RObject<CListEnumerator<CVttObject>> walk(document->GetHeaderObjects()->GetEnumerator());
    while (walk->MoveNext()) {
        RObject<CVttObject> object;
        walk->GetCurrent(object);
        if (object->IsType(FourCharCode("head"))) {
            auto* header = static_cast<CVttHeader*>(object.ObjectPointer());
            out += "H[" + Text(header->GetName()) + "|" + Text(header->GetValue()) + "]";
        } else {
            auto* region = static_cast<CVttRegion*>(object.ObjectPointer());
            out += "R[";
            RObject<CListEnumerator<CVttSetting>> settings(region->GetSettings()->GetEnumerator());
            while (settings->MoveNext()) {
                RObject<CVttSetting> setting;
                settings->GetCurrent(setting);
                out += Text(setting->GetName()) + "=" + Text(setting->GetValue()) + ";";
            }
            out += "]";
        }
    }
    walk = document->GetBodyObjects()->GetEnumerator();
    while (walk->MoveNext()) {
        RObject<CVttObject> object;
        walk->GetCurrent(object);
        if (object->IsType(FourCharCode("note"))) {
            auto* note = static_cast<CVttComment*>(object.ObjectPointer());
            out += "N[" + Text(note->GetTitle());
            RObject<CListEnumerator<CString>> lines(note->GetLines()->GetEnumerator());
            while (lines->MoveNext()) {
                RObject<CString> line;
                lines->GetCurrent(line);
                out += "|" + Text(line);
            }
            out += "]";
        } else {
            auto* cue = static_cast<CVttCue*>(object.ObjectPointer());
            out += "C[" + Text(cue->GetIdentifier()) + "|" + std::to_string(cue->GetStartTime()) + "-" +
                   std::to_string(cue->GetEndTime());
            RObject<CListEnumerator<CVttSetting>> settings(cue->GetSettings()->GetEnumerator());
            while (settings->MoveNext()) {
                RObject<CVttSetting> setting;
                settings->GetCurrent(setting);
                out += "|" + Text(setting->GetName()) + ":" + Text(setting->GetValue());
            }
            RObject<CString> text(cue->GetText());
            out += "|'" + Text(text) + "']";
        }
    }
    return out;
}

std::string Written(CVttDocument* document, int64_t from, int64_t to) {
    RObject<CMemoryStream> out(new CMemoryStream());
    EXPECT_EQ(document->Write(out, from, to), 0);
    return std::string(reinterpret_cast<const char*>(out->GetData()), static_cast<size_t>(out->GetLength()));
}

struct ReadCase {
    const char* name;
    std::string file;
    int result;
    std::string read;
};

TEST(VttDocument, ReadsTheAcceptedSyntaxAndStopsAtTheFirstBadBlock) {
    const std::vector<ReadCase> cases = {
        {"bom and title", "\xEF\xBB\xBFWEBVTT - Title\n\n00:01.000 --> 00:04.000\nHi\n", 0,
         "C[<null>|1000-4000|'Hi']"},
        {"only the first line", "WEBVTT", 0, ""},
        {"first line without the word", "WEBVTX\n\n00:01.000 --> 00:02.000\nx\n", RESULT_FORMAT_ERROR, ""},
        {"empty stream", "", RESULT_FORMAT_ERROR, ""},
        {"header kept as it stands", "WEBVTT\nKind: captions\nLanguage:en\n\n", 0,
         "H[Kind| captions]H[Language|en]"},
        {"NOTE in the header section", "WEBVTT\nNOTE hello\n\n", RESULT_FORMAT_ERROR, ""},
        {"NOTE with a colon in the header is a header", "WEBVTT\nNOTE: x\n\n", 0, "H[NOTE| x]"},
        {"region line", "WEBVTT\nRegion: id=fred width=40% lines=3\n\n", 0, "R[id=fred;width=40%;lines=3;]"},
        {"region setting without '=' keeps the ones before", "WEBVTT\nRegion: id=a bad\n\n",
         RESULT_FORMAT_ERROR, ""},
        {"region key must be exact", "WEBVTT\nRegions: id=a\n\n", RESULT_FORMAT_ERROR, ""},
        {"short and long times, settings",
         "WEBVTT\n\n00:01.000 --> 00:04.000 align:start\nA\n\n00:00:01.000 --> 00:00:04.000\nB\n", 0,
         "C[<null>|1000-4000|align:start|'A']C[<null>|1000-4000|'B']"},
        {"seconds only and big minutes", "WEBVTT\n\n2.5 --> 75:00.000\nA\n", 0, "C[<null>|2500-4500000|'A']"},
        {"identifier and two text lines",
         "WEBVTT\n\nintro\n00:01.000 --> 00:02.000 line:0 size:50%\none\ntwo\n", 0,
         "C[intro|1000-2000|line:0|size:50%|'one\ntwo']"},
        {"no spaces around the arrow", "WEBVTT\n\n00:01.000-->00:04.000\nA\n", RESULT_FORMAT_ERROR, ""},
        {"no space after the arrow", "WEBVTT\n\n00:01.000 -->00:04.000\nA\n", RESULT_FORMAT_ERROR, ""},
        {"identifier without a timing line keeps the cues before",
         "WEBVTT\n\n00:01.000 --> 00:02.000\nA\n\nid\nno timing\n\n00:03.000 --> 00:04.000\nB\n",
         RESULT_FORMAT_ERROR, "C[<null>|1000-2000|'A']"},
        {"identifier at the end of the stream", "WEBVTT\n\nid", RESULT_FORMAT_ERROR, ""},
        {"setting without ':'", "WEBVTT\n\n00:01.000 --> 00:02.000 align\nA\n", RESULT_FORMAT_ERROR, ""},
        {"comments, blank runs and NOTEBOOK",
         "WEBVTT\n\n\n\nNOTE a title\nline 1\nline 2\n\n\nNOTEBOOK\nx\n\n00:01.000 --> 00:02.000\nA\n", 0,
         "N[a title|line 1|line 2]N[<null>|x]C[<null>|1000-2000|'A']"},
        {"CR LF line ends", "WEBVTT\r\nKind: captions\r\n\r\n00:01.000 --> 00:02.000\r\nA\r\n\r\n", 0,
         "H[Kind| captions]C[<null>|1000-2000|'A']"},
        {"a lone CR does not end a line", "WEBVTT\n\n00:01.000 --> 00:02.000\nA\rB\n", 0,
         "C[<null>|1000-2000|'AB']"},
        {"a style block is not a cue",
         "WEBVTT\n\nSTYLE\n::cue { color: red }\n\n00:01.000 --> 00:02.000\nA\n", RESULT_FORMAT_ERROR, ""},
        {"bad timestamp text counts as zero", "WEBVTT\n\nxx:yy.zzz --> 00:02.000\nA\n", 0,
         "C[<null>|0-2000|'A']"},
        {"entities and tags stay raw in the text",
         "WEBVTT\n\n00:01.000 --> 00:02.000\n<v Bob>a &amp; b</v>\n", 0,
         "C[<null>|1000-2000|'<v Bob>a &amp; b</v>']"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CVttDocument> document(new CVttDocument());
        RObject<CMemoryStream> stream(StreamOf(c.file));
        EXPECT_EQ(document->Read(stream), c.result);
        EXPECT_EQ(Describe(document), c.read);
    }
}

TEST(VttDocument, TimestampsAddUpWithoutRangeChecks) {
    const struct {
        const char* text;
        int64_t milliseconds;
    } cases[] = {
        {"00:00:01.000", 1000},
        {"00:01.000", 1000},
        {"01.500", 1500},
        {"01:02:03.456", 3723456},
        {"08:09.010", 489010}, // leading zeros are not octal
        {"00:99:99.000", 99 * 60000 + 99000},
        {"25:01:01.500", 90061500},
        {"1.0005", 1000},
        {"abc", 0},
        {"nan", 0},
        {"inf", 0},
        {"0x10", 0},
        {"1e3", 1000},
        {"99999999999999999999:00:00.000", INT64_MAX},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        RObject<CString> text(new CString(c.text));
        SVttTimestamp stamp;
        EXPECT_EQ(stamp.Parse(text), 0);
        EXPECT_EQ(stamp.value, c.milliseconds);
    }
}

TEST(VttDocument, WritesTheHeaderAndCuesBackInTheLongForm) {
    RObject<CVttDocument> document(new CVttDocument());
    RObject<CMemoryStream> stream(
        StreamOf("\xEF\xBB\xBFWEBVTT - Title\nKind: captions\nRegion: id=r width=40%\n\n"
                 "NOTE first\nsome words\n\n"
                 "a\n00:01.000 --> 00:04.000 align:start region:r\nHello\nworld\n\n"
                 "25:01:01.500 --> 25:01:02.000\nlate\n"));
    ASSERT_EQ(document->Read(stream), 0);
    EXPECT_EQ(Written(document, 0, INT64_MAX), "WEBVTT\r\nKind: captions\r\nRegion: id=r width=40%\r\n\r\n"
                                               "a\r\n00:00:01.000 --> 00:00:04.000 align:start region:r\r\n"
                                               "Hello\r\nworld\r\n\r\n"
                                               "25:01:01.500 --> 25:01:02.000\r\nlate\r\n\r\n");
    // The written copy reads back to the same objects, less the comment
    // that stood before the first cue.
    RObject<CVttDocument> again(new CVttDocument());
    RObject<CMemoryStream> copy(StreamOf(Written(document, INT64_MIN, INT64_MAX)));
    ASSERT_EQ(again->Read(copy), 0);
    EXPECT_EQ(Describe(again),
              "H[Kind| captions]R[id=r;width=40%;]C[a|1000-4000|align:start|region:r|'Hello\nworld']"
              "C[<null>|90061500-90062000|'late']");
    EXPECT_EQ(document->GetDuration(), 90062000);
}

TEST(VttDocument, WritesTheBodyOfARangeWithTheCommentsBetweenItsCues) {
    RObject<CVttDocument> document(new CVttDocument());
    RObject<CMemoryStream> stream(StreamOf("WEBVTT\nKind: captions\n\n"
                                           "00:01.000 --> 00:02.000\none\n\nNOTE after one\n\n"
                                           "00:05.000 --> 00:06.000\nfive\n\nNOTE after five\n\n"
                                           "00:09.000 --> 00:10.000\nnine\n\nNOTE after nine\n"));
    ASSERT_EQ(document->Read(stream), 0);
    const std::string head = "WEBVTT\r\nKind: captions\r\n\r\n";
    EXPECT_EQ(Written(document, 5000, 9000),
              head + "00:00:05.000 --> 00:00:06.000\r\nfive\r\n\r\nNOTE after five\r\n\r\n");
    EXPECT_EQ(Written(document, 4000, 10000),
              head + "00:00:05.000 --> 00:00:06.000\r\nfive\r\n\r\nNOTE after five\r\n\r\n"
                     "00:00:09.000 --> 00:00:10.000\r\nnine\r\n\r\nNOTE after nine\r\n\r\n");
    EXPECT_EQ(Written(document, 10000, 20000), head);
    EXPECT_EQ(Written(document, 2000, 4000), head);

    CList<CVttCue>* found = nullptr;
    ASSERT_EQ(document->GetCues(1500, 5000, found), 0);
    RObject<CList<CVttCue>> cues(found);
    ASSERT_EQ(cues->GetCount(), 1);
    RObject<CVttCue> cue(cues->Get(0));
    EXPECT_EQ(cue->GetStartTime(), 1000);
}

TEST(VttDocument, CutsOverlongLinesAndKeepsNonAsciiText) {
    // A line past the reader's limit comes as two lines; both stay payload.
    const std::string longLine(20000, 'x');
    RObject<CVttDocument> document(new CVttDocument());
    RObject<CMemoryStream> stream(
        StreamOf("WEBVTT\n\n00:01.000 --> 00:02.000\n" + longLine + "\n\u00e9t\u00e9 \u266a\n"));
    ASSERT_EQ(document->Read(stream), 0);
    RObject<CVttObject> object(document->GetBodyObjects()->Get(0));
    auto* cue = static_cast<CVttCue*>(object.ObjectPointer());
    ASSERT_EQ(cue->GetTextLines()->GetCount(), 3);
    RObject<CString> last(cue->GetTextLines()->Get(2));
    EXPECT_STREQ(last->GetChars(), "\u00e9t\u00e9 \u266a");
}

} // namespace vtt_document_test
