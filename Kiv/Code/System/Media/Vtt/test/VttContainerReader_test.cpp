#include "Media/Vtt/CVttContainerReader.h"
#include "Media/Vtt/VttCueNode.h"
#include "Media/Vtt/VttDocument.h"

#include "CList.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "ComponentCatalogue.h"
#include "MediaTestFiles.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/Container/CContainerContext.h"
#include "CValueList.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace vtt_container_reader_test {

struct Taken {
    int duration;
    std::string payload; // empty for a gap
    bool gap;
};

struct Cue {
    int64_t start;
    int64_t end;
    std::string text;
    bool operator==(const Cue& other) const {
        return start == other.start && end == other.end && text == other.text;
    }
};

std::ostream& operator<<(std::ostream& out, const Cue& cue) {
    return out << "[" << cue.start << ", " << cue.end << ") '" << cue.text << "'";
}

std::string Write(MediaTest::TempFolder& folder, const std::string& name, const std::string& text) {
    const std::string path = folder.Path(name);
    MediaTest::WriteFile(path, std::vector<unsigned char>(text.begin(), text.end()));
    return path;
}

RObject<CVttContainerReader> Open(const std::string& path) {
    RObject<CVttContainerReader> reader(new CVttContainerReader());
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    EXPECT_EQ(reader->SetContext(context), 0);
    return reader;
}

// Every sample up to the end marker.
std::vector<Taken> TakeAll(CVttContainerReader* reader) {
    std::vector<Taken> taken;
    for (int i = 0; i < 100000; i++) {
        CSubtitleSample* read = nullptr;
        EXPECT_EQ(reader->ReadSubtitleSample(0, read), 0);
        RObject<CSubtitleSample> sample(read);
        if (sample == nullptr) break;
        RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
        Taken one{sample->GetDuration(), "", reference == nullptr};
        if (reference != nullptr && reference->Lock() >= 0) {
            one.payload.assign(reinterpret_cast<const char*>(reference->GetData()),
                               static_cast<size_t>(reference->GetLength()));
            reference->Unlock();
        }
        taken.push_back(one);
    }
    return taken;
}

// The cues of a caption document as the tests compare them.
std::vector<Cue> CuesOf(CVttDocument* document) {
    std::vector<Cue> cues;
    CList<CVttCue>* found = nullptr;
    EXPECT_EQ(document->GetCues(INT64_MIN, INT64_MAX, found), 0);
    RObject<CList<CVttCue>> list(found);
    for (int i = 0; i < list->GetCount(); i++) {
        RObject<CVttCue> cue(list->Get(i));
        RObject<CString> text(cue->GetText());
        cues.push_back({cue->GetStartTime(), cue->GetEndTime(), text->GetChars()});
    }
    return cues;
}

std::vector<Cue> CuesOfText(const std::string& text) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    stream->Write(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    stream->Seek(0, CStream::Begin);
    RObject<CVttDocument> document(new CVttDocument());
    EXPECT_EQ(document->Read(stream), 0);
    return CuesOf(document);
}

int64_t SrtTime(const std::string& text) {
    int h = 0, m = 0, s = 0, ms = 0;
    if (sscanf(text.c_str(), "%d:%d:%d,%d", &h, &m, &s, &ms) != 4) ADD_FAILURE() << "bad SRT time " << text;
    return ((int64_t(h) * 60 + m) * 60 + s) * 1000 + ms;
}

// The cues of SRT text (carriage returns dropped).
std::vector<Cue> ParseSrt(std::string text) {
    std::string clean;
    for (char c : text)
        if (c != '\r') clean += c;
    std::vector<Cue> cues;
    std::istringstream in(clean);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::string timing;
        std::getline(in, timing); // after the counter line
        const size_t arrow = timing.find(" --> ");
        if (arrow == std::string::npos) {
            ADD_FAILURE() << "no SRT timing line: " << timing;
            break;
        }
        Cue cue{SrtTime(timing.substr(0, arrow)), SrtTime(timing.substr(arrow + 5)), ""};
        while (std::getline(in, line) && !line.empty())
            cue.text += (cue.text.empty() ? "" : "\n") + line;
        cues.push_back(cue);
    }
    return cues;
}

// The text a cue shows, spans in brackets.
std::string Shown(CList<CVttCueNode>* nodes) {
    std::string shown;
    for (int i = 0; i < nodes->GetCount(); i++) {
        RObject<CVttCueNode> node(nodes->Get(i));
        if (node->IsType(FourCharCode("text"))) {
            RObject<CString> text(static_cast<CVttTextNode*>(node.ObjectPointer())->GetText());
            shown += text->GetChars();
        } else if (node->IsType(FourCharCode("char"))) {
            shown += static_cast<char>(static_cast<CVttEntityNode*>(node.ObjectPointer())->GetCharacter());
        } else if (node->IsType(FourCharCode("span"))) {
            auto* span = static_cast<CVttSpanNode*>(node.ObjectPointer());
            RObject<CString> name(span->GetName());
            RObject<CList<CVttCueNode>> children(span->GetNodes());
            shown += "[" + std::string(name->GetChars()) + ":" + Shown(children) + "]";
        }
    }
    return shown;
}

TEST(VttContainerReader, ProbesForTheWordInTheFirstBytes) {
    const struct {
        const char* name;
        std::string bytes;
        int score;
    } cases[] = {
        {"plain", "WEBVTT\n\n", 128},
        {"byte-order mark", "\xEF\xBB\xBFWEBVTT\n", 128},
        {"title after the word", "WEBVTT - a film\n", 128},
        {"too late", std::string(60, ' ') + "WEBVTT", 0},
        {"UTF-16", std::string("\xFF\xFEW\0E\0B\0V\0T\0T\0", 14), 0},
        {"other text", "1\n00:00:01,000 --> 00:00:02,000\nx\n", 0},
        {"empty", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CMemoryStream> stream(new CMemoryStream());
        stream->Write(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                      static_cast<int>(c.bytes.size()));
        stream->Seek(0, CStream::Begin);
        RObject<CVttContainerReader> reader(new CVttContainerReader());
        EXPECT_EQ(reader->Validate(stream), c.score);
    }
}

TEST(VttContainerReader, RegisteredReaderIsChosenByProbing) {
    MediaTest::TempFolder folder("vtt");
    const std::string path = Write(folder, "probe.vtt", "WEBVTT\n\n00:01.000 --> 00:02.000\nx\n");
    EXPECT_NE(ComponentCatalogue::Find(ComponentKind::ContainerReader, FourCharCode("vtt ")), nullptr);
    ASSERT_GE(ContainerReaderInventory::AddVttContainerReader("WebVTT Container Reader"), 0);
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerReader> reader(CContainerReader::Create(name));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetType(), FourCharCode("vtt "));
    ASSERT_EQ(reader->BeginIndex(), 0);
    RObject<CValueList<uint32_t>> formats(reader->GetSubtitleFormats());
    ASSERT_EQ(formats->GetCount(), 1);
    EXPECT_EQ(reader->GetSubtitleMediaCount(), 1);
    EXPECT_EQ(TakeAll(static_cast<CVttContainerReader*>(reader.ObjectPointer())).size(), 2u);
    EXPECT_EQ(reader->EndIndex(), 0);
}

TEST(VttContainerReader, CutsTheFileIntoGapsAndRunsOfOverlappingCues) {
    MediaTest::TempFolder folder("vtt");
    const struct {
        const char* name;
        std::string file;
        int64_t duration;
        std::vector<Taken> samples; // payloads compared by their cues
        std::vector<std::vector<Cue>> cues;
    } cases[] = {
        {"gaps",
         "WEBVTT\n\n00:01.000 --> 00:04.000\none\n\n00:05.000 --> 00:07.000\ntwo\n",
         7000,
         {{1000, "", true}, {3000, "x", false}, {1000, "", true}, {2000, "x", false}},
         {{{1000, 4000, "one"}}, {{5000, 7000, "two"}}}},
        {"overlap",
         "WEBVTT\n\n00:00.000 --> 00:03.000\none\n\n00:02.000 --> 00:06.000\ntwo\n",
         6000,
         {{6000, "x", false}},
         {{{0, 3000, "one"}, {2000, 6000, "two"}}}},
        {"no cues", "WEBVTT\nKind: captions\n\nNOTE nothing\n", 0, {}, {}},
        // Longer than one 32-bit sample duration: split, the cue's payload
        // repeated; cues far beyond any real programme are not cut at all.
        {"long spans",
         "WEBVTT\n\n900:00:00.000 --> 1700:00:00.000\nlong\n\n400000:00:00.000 --> 400000:00:01.000\nfar\n",
         1440000001000,
         {{2147483647, "", true}, {1092516353, "", true}, {2147483647, "x", false}, {732516353, "x", false}},
         {{{3240000000, 6120000000, "long"}}, {{3240000000, 6120000000, "long"}}}},
        {"empty and backwards cues do not stall",
         "WEBVTT\n\n00:05.000 --> 00:05.000\na\n\n00:06.000 --> 00:01.000\nb\n\n00:08.000 --> 00:09.000\nc\n",
         9000,
         {{8000, "", true}, {1000, "x", false}},
         {{{8000, 9000, "c"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CVttContainerReader> reader(Open(Write(folder, "cut.vtt", c.file)));
        ASSERT_EQ(reader->BeginIndex(), 0);
        ASSERT_EQ(reader->GetSubtitleMediaCount(), 1);
        RObject<CSubtitleProperties> properties(reader->GetSubtitleProperties(0));
        EXPECT_EQ(properties->GetTimeScale(), 1000);
        EXPECT_EQ(properties->GetFormat(), FourCharCode("vtt "));
        EXPECT_EQ(properties->GetDuration(), c.duration);
        const std::vector<Taken> taken = TakeAll(reader);
        ASSERT_EQ(taken.size(), c.samples.size());
        size_t cueSample = 0;
        for (size_t i = 0; i < taken.size(); i++) {
            EXPECT_EQ(taken[i].duration, c.samples[i].duration) << i;
            EXPECT_EQ(taken[i].gap, c.samples[i].gap) << i;
            if (taken[i].gap) continue;
            EXPECT_EQ(taken[i].payload.rfind("WEBVTT\r\n", 0), 0u);
            ASSERT_LT(cueSample, c.cues.size());
            EXPECT_EQ(CuesOfText(taken[i].payload), c.cues[cueSample++]);
        }
        EXPECT_EQ(reader->EndIndex(), 0);
    }
}

TEST(VttContainerReader, CueSamplesRepeatTheHeaderAndReadAlone) {
    MediaTest::TempFolder folder("vtt");
    RObject<CVttContainerReader> reader(
        Open(Write(folder, "regions.vtt",
                   "\xEF\xBB\xBFWEBVTT - styled\nRegion: id=top width=40% lines=2\nKind: captions\n\n"
                   "NOTE before\n\n"
                   "c1\n00:01.000 --> 00:02.000 region:top\nfirst\n\nNOTE between\n\n"
                   "00:01.500 --> 00:03.000\nsecond\n")));
    ASSERT_EQ(reader->BeginIndex(), 0);
    const std::vector<Taken> taken = TakeAll(reader);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[1].payload, "WEBVTT\r\nRegion: id=top width=40% lines=2\r\nKind: captions\r\n\r\n"
                                "c1\r\n00:00:01.000 --> 00:00:02.000 region:top\r\nfirst\r\n\r\n"
                                "NOTE between\r\n\r\n"
                                "00:00:01.500 --> 00:00:03.000\r\nsecond\r\n\r\n");
}

TEST(VttContainerReader, RefusesWhatIsNoCaptionFileAndReadsNothingBeforeIndexing) {
    MediaTest::TempFolder folder("vtt");
    RObject<CVttContainerReader> fresh(new CVttContainerReader());
    CSubtitleSample* sample = nullptr;
    EXPECT_EQ(fresh->ReadSubtitleSample(0, sample), RESULT_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(fresh->GetSubtitleMediaCount(), 0);
    EXPECT_EQ(fresh->GetSubtitleProperties(0), nullptr);
    EXPECT_FALSE(fresh->IsSubtitleReady(0));

    RObject<CVttContainerReader> broken(
        Open(Write(folder, "broken.vtt", "WEBVTX\n\n00:01.000 --> 00:02.000\na\n")));
    EXPECT_EQ(broken->BeginIndex(), RESULT_FORMAT_ERROR);
    EXPECT_EQ(broken->GetSubtitleMediaCount(), 0);
    EXPECT_EQ(broken->ReadSubtitleSample(0, sample), RESULT_INDEX_OUT_OF_RANGE);

    // A bad block costs only itself: the cues around it are read.
    RObject<CVttContainerReader> damaged(Open(Write(folder, "damaged.vtt",
                                                    "WEBVTT\n\n00:01.000 --> 00:02.000\na\n\n00:03.000 --> "
                                                    "later\nb\n\n00:05.000-->00:06.000 line:x\nc\n")));
    ASSERT_EQ(damaged->BeginIndex(), 0);
    EXPECT_EQ(CuesOf(damaged->GetDocument()), (std::vector<Cue>{{1000, 2000, "a"}, {5000, 6000, "c"}}));

    RObject<CVttContainerReader> missing(Open(folder.Path("missing.vtt")));
    EXPECT_LT(missing->BeginIndex(), 0);
    EXPECT_EQ(missing->GetSubtitleMediaCount(), 0);
}

TEST(VttContainerReader, EndIndexStopsAThreadWaitingOnAFullQueue) {
    MediaTest::TempFolder folder("vtt");
    std::string file = "WEBVTT\n\n";
    for (int i = 0; i < 200; i++) {
        char timing[64];
        std::snprintf(timing, sizeof timing, "00:%02d:%02d.000 --> 00:%02d:%02d.500\n", i / 60, i % 60,
                      i / 60, i % 60);
        file += std::string(timing) + "cue\n\n";
    }
    RObject<CVttContainerReader> reader(Open(Write(folder, "many.vtt", file)));
    reader->SetQueueSize(2);
    ASSERT_EQ(reader->BeginIndex(), 0);
    const std::vector<Taken> first = [&] {
        std::vector<Taken> some;
        for (int i = 0; i < 3; i++) {
            CSubtitleSample* read = nullptr;
            EXPECT_EQ(reader->ReadSubtitleSample(0, read), 0);
            RObject<CSubtitleSample> sample(read);
            EXPECT_NE(sample, nullptr);
            if (sample != nullptr) some.push_back({sample->GetDuration(), "", false});
        }
        return some;
    }();
    EXPECT_EQ(first.size(), 3u);
    EXPECT_EQ(reader->EndIndex(), 0);
    EXPECT_FALSE(reader->IsReady());

    // Indexing again starts from the beginning and runs to the end.
    reader->SetQueueSize(CContainer::DefaultQueueSize);
    ASSERT_EQ(reader->BeginIndex(), 0);
    const std::vector<Taken> all = TakeAll(reader);
    // The first cue starts at 0: no gap before it.
    ASSERT_EQ(all.size(), 399u);
    int64_t total = 0;
    for (const Taken& t : all)
        total += t.duration;
    EXPECT_EQ(total, 199500);
}

TEST(VttContainerReader, ReadsWhatFfmpegConvertsFromSrtAndAss) {
    MediaTest::TempFolder folder("vtt");
    Write(folder, "in.srt",
          "1\r\n00:00:01,000 --> 00:00:04,000\r\nHello <b>bold</b> & more\r\n\r\n"
          "2\r\n00:00:03,500 --> 00:00:05,000\r\noverlapping\r\ntwo lines\r\n\r\n"
          "3\r\n01:02:03,250 --> 01:02:04,000\r\nan hour later\r\n\r\n");
    MediaTest::RunCommand("ffmpeg -nostdin -v error -y -i " + folder.Path("in.srt") + " " +
                          folder.Path("srt.vtt"));
    RObject<CVttContainerReader> reader(Open(folder.Path("srt.vtt")));
    ASSERT_EQ(reader->BeginIndex(), 0);
    const std::vector<Cue> expected = {{1000, 4000, "Hello <b>bold</b> & more"},
                                       {3500, 5000, "overlapping\ntwo lines"},
                                       {3723250, 3724000, "an hour later"}};
    EXPECT_EQ(CuesOf(reader->GetDocument()), expected);
    const std::vector<Taken> taken = TakeAll(reader);
    ASSERT_EQ(taken.size(), 4u);
    EXPECT_EQ(taken[0].duration, 1000);
    EXPECT_EQ(taken[1].duration, 4000);
    EXPECT_EQ(CuesOfText(taken[1].payload), (std::vector<Cue>{expected[0], expected[1]}));
    EXPECT_EQ(taken[2].duration, 3723250 - 5000);
    EXPECT_EQ(taken[3].duration, 750);

    Write(folder, "in.ass",
          "[Script Info]\nScriptType: v4.00+\nPlayResX: 384\nPlayResY: 288\n\n"
          "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
          "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, "
          "Outline, "
          "Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
          "Style: Default,Arial,16,&Hffffff,&Hffffff,&H0,&H0,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,0\n\n"
          "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
          "Dialogue: 0,0:00:00.50,0:00:02.00,Default,,0,0,0,,{\\i1}slanted{\\i0} words\n"
          "Dialogue: 0,0:00:10.00,0:00:12.25,Default,,0,0,0,,first\\Nsecond <less> & more\n");
    MediaTest::RunCommand("ffmpeg -nostdin -v error -y -i " + folder.Path("in.ass") + " " +
                          folder.Path("ass.vtt"));
    RObject<CVttContainerReader> fromAss(Open(folder.Path("ass.vtt")));
    ASSERT_EQ(fromAss->BeginIndex(), 0);
    const std::vector<Cue> cues = CuesOf(fromAss->GetDocument());
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_EQ(cues[0], (Cue{500, 2000, "<i>slanted</i> words"}));
    EXPECT_EQ(cues[1].start, 10000);
    EXPECT_EQ(cues[1].end, 12250);
    // The converter leaves markup characters raw: the bare '&' stays text.
    RObject<CVttCue> cue;
    {
        CList<CVttCue>* found = nullptr;
        ASSERT_EQ(fromAss->GetDocument()->GetCues(10000, 10001, found), 0);
        RObject<CList<CVttCue>> list(found);
        ASSERT_EQ(list->GetCount(), 1);
        cue = list->Get(0);
    }
    ASSERT_EQ(cue->Parse(), 0);
    RObject<CList<CVttCueNode>> nodes(cue->GetNodes());
    // "<less>" reads as a tag around the rest.
    EXPECT_EQ(Shown(nodes), "first\nsecond [less: & more]");
    EXPECT_EQ(TakeAll(fromAss).size(), 4u);
}

TEST(VttContainerReader, FfmpegReadsTheWrittenDocumentAndEverySample) {
    MediaTest::TempFolder folder("vtt");
    const std::string source =
        "\xEF\xBB\xBFWEBVTT - Title\r\nKind: captions\r\nRegion: id=r width=50%\r\n\r\n"
        "NOTE a comment\r\nwith two lines\r\n\r\n"
        "intro\r\n00:01.000 --> 00:02.500 align:start line:0\r\nfirst &amp; <i>only</i>\r\n\r\n"
        "00:02.750 --> 00:03.000\r\nminutes and seconds\r\n\r\n"
        "NOTE between\r\n\r\n"
        "00:00:02.900 --> 00:00:04.000 region:r\r\noverlap\r\nsecond line\r\n\r\n"
        "25:01:01.500 --> 25:01:02.000\r\nlate\r\n";
    const std::vector<Cue> expected = {{1000, 2500, "first &amp; <i>only</i>"},
                                       {2750, 3000, "minutes and seconds"},
                                       {2900, 4000, "overlap\nsecond line"},
                                       {90061500, 90062000, "late"}};
    RObject<CVttContainerReader> reader(Open(Write(folder, "source.vtt", source)));
    ASSERT_EQ(reader->BeginIndex(), 0);
    ASSERT_EQ(CuesOf(reader->GetDocument()), expected);

    RObject<CMemoryStream> out(new CMemoryStream());
    ASSERT_EQ(reader->GetDocument()->Write(out, INT64_MIN, INT64_MAX), 0);
    const std::string written(reinterpret_cast<const char*>(out->GetData()),
                              static_cast<size_t>(out->GetLength()));
    Write(folder, "out.vtt", written);
    const std::string srt =
        MediaTest::RunCommand("ffmpeg -nostdin -v error -i " + folder.Path("out.vtt") + " -f srt -");
    // The peer turns the character reference into its character.
    std::vector<Cue> shown = expected;
    shown[0].text = "first & <i>only</i>";
    EXPECT_EQ(ParseSrt(srt), shown);

    // Each cue sample is a file of its own that the peer reads too.
    const std::vector<Taken> taken = TakeAll(reader);
    std::vector<Cue> fromSamples;
    int n = 0;
    for (const Taken& t : taken) {
        if (t.gap) continue;
        const std::string name = "sample" + std::to_string(n++) + ".vtt";
        Write(folder, name, t.payload);
        const std::vector<Cue> cues =
            ParseSrt(MediaTest::RunCommand("ffmpeg -nostdin -v error -i " + folder.Path(name) + " -f srt -"));
        fromSamples.insert(fromSamples.end(), cues.begin(), cues.end());
    }
    EXPECT_EQ(n, 3);
    EXPECT_EQ(fromSamples, shown);
}

} // namespace vtt_container_reader_test
