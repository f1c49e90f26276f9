#include "Media/Vtt/VttDocument.h"

#include "CList.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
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

TEST(VttDocument, ReadsTheAcceptedSyntaxAndPassesOverWhatIsNoCue) {
    const std::vector<ReadCase> cases = {
        {"bom and title", "\xEF\xBB\xBFWEBVTT - Title\n\n00:01.000 --> 00:04.000\nHi\n", 0,
         "C[<null>|1000-4000|'Hi']"},
        {"only the first line", "WEBVTT", 0, ""},
        {"first line without the word", "WEBVTX\n\n00:01.000 --> 00:02.000\nx\n", RESULT_FORMAT_ERROR, ""},
        {"empty stream", "", RESULT_FORMAT_ERROR, ""},
        {"header kept as it stands", "WEBVTT\nKind: captions\nLanguage:en\n\n", 0,
         "H[Kind| captions]H[Language|en]"},
        {"a header line without ':' is passed over", "WEBVTT\nNOTE hello\nKind: x\n\n", 0, "H[Kind| x]"},
        {"NOTE with a colon in the header is a header", "WEBVTT\nNOTE: x\n\n", 0, "H[NOTE| x]"},
        {"region line", "WEBVTT\nRegion: id=fred width=40% lines=3\n\n", 0, "R[id=fred;width=40%;lines=3;]"},
        {"region setting without '=' is passed over", "WEBVTT\nRegion: id=a bad lines=2\n\n", 0,
         "R[id=a;lines=2;]"},
        {"a key that is not exactly Region is a header", "WEBVTT\nRegions: id=a\n\n", 0, "H[Regions| id=a]"},
        {"a timing line ends the header", "WEBVTT\nKind: x\n00:01.000 --> 00:02.000\nA\n", 0,
         "H[Kind| x]C[<null>|1000-2000|'A']"},
        {"short and long times, settings",
         "WEBVTT\n\n00:01.000 --> 00:04.000 align:start\nA\n\n00:00:01.000 --> 00:00:04.000\nB\n", 0,
         "C[<null>|1000-4000|align:start|'A']C[<null>|1000-4000|'B']"},
        {"hours of any size", "WEBVTT\n\n100:00:00.000 --> 100:00:02.500\nA\n", 0,
         "C[<null>|360000000-360002500|'A']"},
        {"times of no form the format knows pass the cue over",
         "WEBVTT\n\n2.5 --> 00:03.000\nA\n\n00:00 --> 00:01.000\nB\n\n00:01.0000 --> 00:02.000\nC\n\n"
         "00:01.00 --> 00:02.000\nD\n\n00:60.000 --> 01:00.000\nE\n\n75:00.000 --> 76:00.000\nF\n\n"
         "00:01.000 --> 00:02.000x\nG\n\n00:04.000 --> 00:05.000\nH\n",
         0, "C[<null>|4000-5000|'H']"},
        {"identifier and two text lines",
         "WEBVTT\n\nintro\n00:01.000 --> 00:02.000 line:0 size:50%\none\ntwo\n", 0,
         "C[intro|1000-2000|line:0|size:50%|'one\ntwo']"},
        {"no spaces around the arrow", "WEBVTT\n\n00:01.000-->00:04.000\nA\n", 0, "C[<null>|1000-4000|'A']"},
        {"tabs and runs of spaces", "WEBVTT\n\n00:01.000\t -->  00:04.000\t\talign:end\nA\n", 0,
         "C[<null>|1000-4000|align:end|'A']"},
        {"identifier without a timing line is passed over",
         "WEBVTT\n\n00:01.000 --> 00:02.000\nA\n\nid\nno timing\n\n00:03.000 --> 00:04.000\nB\n", 0,
         "C[<null>|1000-2000|'A']C[<null>|3000-4000|'B']"},
        {"identifier at the end of the stream", "WEBVTT\n\nid", 0, ""},
        {"settings without ':' or a value are passed over",
         "WEBVTT\n\n00:01.000 --> 00:02.000 align :x line: size:50%\nA\n", 0,
         "C[<null>|1000-2000|size:50%|'A']"},
        {"settings of values the format does not allow are passed over",
         "WEBVTT\n\n00:01.000 --> 00:02.000 line:abc line:5%x line:1-2 position:10 position:50%,up size:101% "
         "align:top vertical:up region:r\nA\n\n"
         "00:02.000 --> 00:03.000 line:-3 line:20.5% line:4,end position:5.5%,line-left size:0% align:center "
         "vertical:lr\nB\n",
         0,
         "C[<null>|1000-2000|region:r|'A']C[<null>|2000-3000|line:-3|line:20.5%|line:4,end|position:5.5%,"
         "line-left|"
         "size:0%|align:center|vertical:lr|'B']"},
        {"comments, blank runs and NOTEBOOK",
         "WEBVTT\n\n\n\nNOTE a title\nline 1\nline 2\n\n\nNOTEBOOK\nx\n\n00:01.000 --> 00:02.000\nA\n", 0,
         "N[a title|line 1|line 2]N[<null>|x]C[<null>|1000-2000|'A']"},
        {"CR LF line ends", "WEBVTT\r\nKind: captions\r\n\r\n00:01.000 --> 00:02.000\r\nA\r\n\r\n", 0,
         "H[Kind| captions]C[<null>|1000-2000|'A']"},
        {"a lone CR ends a line", "WEBVTT\r\r00:01.000 --> 00:02.000\rA\rB\r\r00:03.000 --> 00:04.000\r\nC",
         0, "C[<null>|1000-2000|'A\nB']C[<null>|3000-4000|'C']"},
        {"style and region blocks are passed over",
         "WEBVTT\n\nSTYLE\n::cue { color: red }\n\nREGION\nid:r\n\n00:01.000 --> 00:02.000\nA\n", 0,
         "C[<null>|1000-2000|'A']"},
        {"a timing line of no times passes its cue over",
         "WEBVTT\n\nxx:yy.zzz --> 00:02.000\nA\nA2\n\n00:03.000 --> 00:04.000\nB\n", 0,
         "C[<null>|3000-4000|'B']"},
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

// Times in whole milliseconds, as written: no binary fraction may lose one.
TEST(VttDocument, TimestampsAreReadExactlyInTheFormsTheFormatDefines) {
    const struct {
        const char* text;
        int result;
        int64_t milliseconds;
    } cases[] = {
        {"00:00:01.000", 0, 1000},
        {"00:01.000", 0, 1000},
        {"00:00:02.345", 0, 2345},
        {"00:02.345", 0, 2345},
        {"00:00:00.001", 0, 1},
        {"01:02:03.456", 0, 3723456},
        {"08:09.010", 0, 489010}, // leading zeros are not octal
        {"25:01:01.500", 0, 90061500},
        {"266:18:35.679", 0, 958715679},
        {"00:59:59.999", 0, 3599999},
        {"01.500", RESULT_FORMAT_ERROR, 0},
        {"00:60.000", RESULT_FORMAT_ERROR, 0},
        {"00:99:99.000", RESULT_FORMAT_ERROR, 0},
        {"75:00.000", RESULT_FORMAT_ERROR, 0},
        {"0:01.000", RESULT_FORMAT_ERROR, 0},
        {"00:1.000", RESULT_FORMAT_ERROR, 0},
        {"00:01.5", RESULT_FORMAT_ERROR, 0},
        {"00:01.5000", RESULT_FORMAT_ERROR, 0},
        {"00:01", RESULT_FORMAT_ERROR, 0},
        {"00:01.000 ", RESULT_FORMAT_ERROR, 0},
        {"-00:01.000", RESULT_FORMAT_ERROR, 0},
        {"abc", RESULT_FORMAT_ERROR, 0},
        {"1e3", RESULT_FORMAT_ERROR, 0},
        {"99999999999999999999:00:00.000", RESULT_FORMAT_ERROR, 0},
        {"", RESULT_FORMAT_ERROR, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        RObject<CString> text(new CString(c.text));
        SVttTimestamp stamp;
        EXPECT_EQ(stamp.Parse(text), c.result);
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

TEST(VttDocument, WritesTimingLinesDigitForDigit) {
    // Hours as wide as they need, every other part zero-padded, the settings
    // in their order, one space apart; identifiers and text pass through as
    // UTF-8.
    const struct {
        const char* cue;
        const char* written;
    } cases[] = {
        {"00:00.000 --> 00:00.001\nx\n", "00:00:00.000 --> 00:00:00.001\r\nx\r\n\r\n"},
        {"09:59.999 --> 10:00.000 line:0\nx\n", "00:09:59.999 --> 00:10:00.000 line:0\r\nx\r\n\r\n"},
        {"99:59:59.999 --> 100:00:00.000 align:end size:50% position:10%\nx\n",
         "99:59:59.999 --> 100:00:00.000 align:end size:50% position:10%\r\nx\r\n\r\n"},
        {"\xC3\xA9t\xC3\xA9\n1234:05:06.070 --> 12345:00:00.000 vertical:rl\n\xE2\x82\xAC one\ntwo\n",
         "\xC3\xA9t\xC3\xA9\r\n1234:05:06.070 --> 12345:00:00.000 vertical:rl\r\n\xE2\x82\xAC "
         "one\r\ntwo\r\n\r\n"},
        // A setting of a name the format does not judge, in other letters.
        {"00:01.000 --> 00:02.000 r\xC3\xA9gion:b\xC3\xA9 align:end\nx\n",
         "00:00:01.000 --> 00:00:02.000 r\xC3\xA9gion:b\xC3\xA9 align:end\r\nx\r\n\r\n"},
        // Malformed bytes in the text come out as U+FFFD.
        {"b\xFF\n00:01.000 --> 00:02.000\nx\xFF\xC3y\n", "b\xEF\xBF\xBD\r\n00:00:01.000 --> 00:00:02.000\r\n"
                                                         "x\xEF\xBF\xBD\xEF\xBF\xBDy\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cue);
        RObject<CVttDocument> document(new CVttDocument());
        RObject<CMemoryStream> stream(StreamOf(std::string("WEBVTT\n\n") + c.cue));
        ASSERT_EQ(document->Read(stream), 0);
        EXPECT_EQ(Written(document, INT64_MIN, INT64_MAX), std::string("WEBVTT\r\n\r\n") + c.written);
        // The two halves put together are the whole.
        RObject<CMemoryStream> halves(new CMemoryStream());
        ASSERT_EQ(document->WriteHeader(halves), 0);
        ASSERT_EQ(document->WriteCues(halves, INT64_MIN, INT64_MAX), 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(halves->GetData()),
                              static_cast<size_t>(halves->GetLength())),
                  Written(document, INT64_MIN, INT64_MAX));
    }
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

// A long document of every kind of line, cut into the ranges a reader cuts
// and written back: the bytes are pinned by their hash, so that a faster
// reading or writing of cues cannot change one of them. Cues share their
// settings' text, as real files do, yet each keeps its own list.
TEST(VttDocument, RewritesManyCuesByteForByte) {
    std::string text = "WEBVTT\nKind: captions\nRegion: id=r width=40% lines=3\n\n";
    const char* const settings[] = {"align:start line:90% region:r",
                                    "align:start line:90% region:r",
                                    "position:10%,line-left size:50% align:end",
                                    "line:-2 vertical:rl bogus size:101%",
                                    "r\xC3\xA9gion:b\xC3\xA9 align:middle",
                                    "",
                                    "align:start\tline:0",
                                    "line:90% align:start"};
    for (int i = 0; i < 400; ++i) {
        if (i % 37 == 0) text += "NOTE part " + std::to_string(i) + "\nwords\n\n";
        if (i % 3 != 0) text += "cue" + std::to_string(i) + (i % 11 == 0 ? "\xC3\xA9\xFF" : "") + "\n";
        const int start = i * 1700 + (i % 7) * 13;
        const int end = start + (i % 5 == 0 ? 3100 : 1500) + (i % 9);
        char timing[96];
        snprintf(timing, sizeof(timing), "%02d:%02d:%02d.%03d --> %02d:%02d:%02d.%03d", start / 3600000,
                 start / 60000 % 60, start / 1000 % 60, start % 1000, end / 3600000, end / 60000 % 60,
                 end / 1000 % 60, end % 1000);
        text += std::string(timing) + " " + settings[i % 8] + "\n";
        text += "<v Narrator>Line " + std::to_string(i) + " &amp; <i>x</i></v>\n";
        if (i % 4 == 0) text += "\xE2\x82\xAC second \xC3line\n";
        text += "\n";
    }
    RObject<CVttDocument> document(new CVttDocument());
    RObject<CMemoryStream> stream(StreamOf(text));
    ASSERT_EQ(document->Read(stream), 0);

    std::string all = Written(document, INT64_MIN, INT64_MAX);
    int64_t position = 0, start = 0, end = 0;
    int ranges = 0;
    while (document->GetFragmentInterval(position, start, end)) {
        all += Written(document, start, end);
        position = end;
        ++ranges;
    }
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : all)
        hash = (hash ^ c) * 1099511628211ull;
    EXPECT_EQ(ranges, 320);
    EXPECT_EQ(all.size(), 105126u);
    EXPECT_EQ(hash, 6501467126646151089ull);

    // Clearing one cue's settings leaves the next cue's, of the same text, alone.
    RObject<CVttObject> first(document->GetBodyObjects()->Get(1));
    RObject<CVttObject> second(document->GetBodyObjects()->Get(2));
    ASSERT_TRUE(first->IsType(FourCharCode("cue ")) && second->IsType(FourCharCode("cue ")));
    static_cast<CVttCue*>(first.ObjectPointer())->GetSettings()->Clear();
    EXPECT_NE(Describe(document).find("C[<null>|0-3100|'"), std::string::npos);
    EXPECT_NE(Describe(document).find("C[cue1|1713-3214|align:start|line:90%|region:r|'"), std::string::npos);
}

} // namespace vtt_document_test
