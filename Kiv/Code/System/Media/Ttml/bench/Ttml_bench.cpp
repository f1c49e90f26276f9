// Timed-text documents of 2000 and 100,000 cues: parsed as XML alone (the
// floor the timed-text model adds its cost to), then built into the model with
// its parameters, timing and languages; every cue cut as a fragment document,
// as the reader does; and a table of time expressions parsed. The two sizes
// show whether the reader's time grows with the document or faster; no other
// library here reads timed text, so the XML parse is the comparison.
//
//   kivmedia_Ttml_bench [benchmark flags]

#include "CByteArray.h"
#include "CList.h"
#include "CString.h"
#include "CXmlDocument.h"
#include "Media/Ttml/TtmlDocument.h"
#include "RObject.h"
#include "Result.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace Orvelle::Kiv;

namespace {

const std::string& DocumentText(int cues) {
    static std::map<int, std::string> texts;
    std::string& text = texts[cues];
    if (text.empty()) {
        std::string t = "<?xml version=\"1.0\"?><tt xmlns=\"http://www.w3.org/ns/ttml\" "
                        "xmlns:tts=\"http://www.w3.org/ns/ttml#styling\" "
                        "xmlns:ttp=\"http://www.w3.org/ns/ttml#parameter\" ttp:frameRate=\"30\" "
                        "ttp:frameRateMultiplier=\"1000 1001\" xml:lang=\"en\"><head><styling>"
                        "<style xml:id=\"s\" tts:color=\"white\"/></styling><layout><region xml:id=\"r\" "
                        "tts:origin=\"10% 80%\" tts:extent=\"80% 15%\"/></layout></head><body><div>";
        for (int i = 0; i < cues; ++i) {
            const int second = 2 * i;
            auto clock = [](int s, int frame) {
                char buffer[32];
                snprintf(buffer, sizeof buffer, "%02d:%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60, frame);
                return std::string(buffer);
            };
            t += "<p begin=\"" + clock(second, 0) + "\" end=\"" + clock(second + 1, 15) +
                 "\" region=\"r\" style=\"s\">Cue number " + std::to_string(i) +
                 "<br/><span tts:fontStyle=\"italic\">second line</span></p>";
        }
        text = t + "</div></body></tt>";
    }
    return text;
}

CByteArray* Bytes(const benchmark::State& state) {
    const std::string& text = DocumentText(static_cast<int>(state.range(0)));
    return new CByteArray(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

void BM_XmlOnly(benchmark::State& state) {
    RObject<CByteArray> bytes = Bytes(state);
    for (auto _ : state) {
        RObject<CXmlDocument> xml = CXmlDocument::CreateWithBytes(bytes);
        benchmark::DoNotOptimize(xml.ObjectPointer());
    }
    state.SetBytesProcessed(state.iterations() * bytes->GetLength());
}
BENCHMARK(BM_XmlOnly)->Arg(2000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_DocumentModel(benchmark::State& state) {
    RObject<CByteArray> bytes = Bytes(state);
    for (auto _ : state) {
        RObject<CXmlDocument> xml = CXmlDocument::CreateWithBytes(bytes);
        RObject<CTtmlDocument> document;
        if (CTtmlDocument::Create(xml, *&document) != RESULT_OK) state.SkipWithError("not built");
        TtmlTimeExpression earliest;
        if (document->GetTiming(earliest) != RESULT_OK) state.SkipWithError("not timed");
        RObject<CList<CString>> languages;
        document->GetLanguages(*&languages);
        benchmark::DoNotOptimize(document->GetEnd());
    }
    state.SetBytesProcessed(state.iterations() * bytes->GetLength());
}
BENCHMARK(BM_DocumentModel)->Arg(2000)->Arg(100000)->Unit(benchmark::kMillisecond);

// What the reader does for one language: every fragment found and written.
void BM_Fragments(benchmark::State& state) {
    RObject<CByteArray> bytes = Bytes(state);
    RObject<CXmlDocument> xml = CXmlDocument::CreateWithBytes(bytes);
    RObject<CTtmlDocument> document;
    CTtmlDocument::Create(xml, *&document);
    TtmlTimeExpression earliest;
    document->GetTiming(earliest);
    RObject<CList<CString>> languages;
    document->GetLanguages(*&languages);
    RObject<CString> language = languages->Get(0);
    int64_t fragments = 0;
    for (auto _ : state) {
        int64_t position = 0, start = 0, end = 0;
        while (document->GetFragmentInterval(language, position, start, end)) {
            RObject<CXmlDocument> target = CXmlDocument::Create();
            document->Write(language, start, end, target);
            RObject<CByteArray> written = target->GetBytes();
            benchmark::DoNotOptimize(written.ObjectPointer());
            position = end;
            ++fragments;
        }
    }
    state.SetItemsProcessed(fragments);
}
BENCHMARK(BM_Fragments)->Arg(2000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_TimeExpressions(benchmark::State& state) {
    RObject<CTtmlParameters> parameters = new CTtmlParameters();
    parameters->SetTiming(30000, 1001, 30, 2, true);
    const char* texts[] = {"01:02:03:04", "00:10:00:00.1", "00:00:01.5", "1.5s",
                           "500ms",       "12f",           "100t",       "0.5h"};
    RObject<CString> strings[8];
    for (int i = 0; i < 8; ++i)
        strings[i] = new CString(texts[i]);
    for (auto _ : state) {
        for (auto& text : strings) {
            TtmlTimeExpression expression;
            expression.Parse(parameters, text);
            benchmark::DoNotOptimize(expression.ticks);
        }
    }
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_TimeExpressions);

} // namespace
