// Caption documents (DFXP): loading a two-hour document of 2000 paragraphs
// into the tree and cutting it into its 120 one-minute fragments, beside
// parsing the same bytes with the XML layer alone, the floor the document
// reader adds its work to. No other library reads this format, so the XML
// parse is the comparison.
//
//   kivmedia_Dfxp_bench [benchmark flags]

#include "CByteArray.h"
#include "CXmlDocument.h"
#include "Media/Dfxp/CDfxpData.h"
#include "Media/Dfxp/CDfxpReader.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace Orvelle::Kiv;

namespace {

constexpr int kParagraphs = 2000;
constexpr long long kFramesPerFragment = 1800;
constexpr int kFragments = 120;

std::string TimeCode(long long frames) {
    char text[32];
    snprintf(text, sizeof text, "%02lld:%02lld:%02lld:%02lld", frames / 108000, frames / 1800 % 60,
             frames / 30 % 60, frames % 30);
    return text;
}

const std::string& Document() {
    static const std::string text = [] {
        std::string out =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<tt xmlns=\"http://www.w3.org/ns/ttml\" xmlns:tts=\"http://www.w3.org/ns/ttml#styling\""
            " xmlns:ttp=\"http://www.w3.org/ns/ttml#parameter\" ttp:frameRate=\"30\">"
            "<head><styling><style xml:id=\"s\" tts:color=\"white\"/></styling></head><body>";
        for (int division = 0; division < 20; division++) {
            out += "<div>";
            for (int i = 0; i < kParagraphs / 20; i++) {
                const long long begin = (division * (kParagraphs / 20) + i) * 108LL;
                out += "<p begin=\"" + TimeCode(begin) + "\" end=\"" + TimeCode(begin + 90) +
                       "\" style=\"s\">Line " + std::to_string(i) +
                       " of the caption<br/><span tts:fontStyle=\"italic\">"
                       "and a second line</span></p>";
            }
            out += "</div>";
        }
        return out + "</body></tt>";
    }();
    return text;
}

RObject<CByteArray> Bytes() {
    const std::string& text = Document();
    return RObject<CByteArray>(
        new CByteArray(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size())));
}

void BM_XmlParseOnly(benchmark::State& state) {
    RObject<CByteArray> bytes(Bytes());
    for (auto _ : state) {
        RObject<CXmlDocument> document(CXmlDocument::CreateWithBytes(bytes));
        if (document == nullptr) abort();
        benchmark::DoNotOptimize(document.ObjectPointer());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes->GetLength());
}
BENCHMARK(BM_XmlParseOnly)->Unit(benchmark::kMillisecond);

void BM_DfxpLoad(benchmark::State& state) {
    RObject<CByteArray> bytes(Bytes());
    for (auto _ : state) {
        RObject<CDfxpData> data(new CDfxpData());
        RObject<CDfxpReader> reader(new CDfxpReader(data));
        if (reader->BeginIndex(bytes) != 0) abort();
        benchmark::DoNotOptimize(data->GetDuration());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes->GetLength());
}
BENCHMARK(BM_DfxpLoad)->Unit(benchmark::kMillisecond);

void BM_DfxpAllFragments(benchmark::State& state) {
    RObject<CByteArray> bytes(Bytes());
    RObject<CDfxpData> data(new CDfxpData());
    RObject<CDfxpReader> reader(new CDfxpReader(data));
    if (reader->BeginIndex(bytes) != 0) abort();
    int64_t written = 0;
    for (auto _ : state) {
        for (int k = 0; k < kFragments; k++) {
            RObject<CByteArray> fragment;
            reader->GetSample(*&fragment, k * kFramesPerFragment, (k + 1) * kFramesPerFragment);
            if (fragment == nullptr) abort();
            written += fragment->GetLength();
        }
    }
    state.SetBytesProcessed(written);
    state.counters["fragments/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFragments, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DfxpAllFragments)->Unit(benchmark::kMillisecond);

} // namespace
