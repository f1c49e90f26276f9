// Parsing and writing a 1 MB JSON document through records, beside the JSON
// library parsing it into its own document and writing that back.
#include <benchmark/benchmark.h>

#include "bJSON.h"
#include "bJSONListing.h"
#include "zRecord.h"
#include "zString.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>

namespace {

const std::string& document() {
    static const std::string text = bJSONListingDocument();
    return text;
}

void BM_bJSON_Parse(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        zRecord r;
        if (!bJSON::RecordFromUTF8(r, text.c_str())) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(r.ChildCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_bJSON_Parse)->Unit(benchmark::kMillisecond);

void BM_Library_Parse(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        rapidjson::Document d;
        d.Parse<rapidjson::kParseValidateEncodingFlag>(text.c_str());
        if (d.HasParseError()) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(d.MemberCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Library_Parse)->Unit(benchmark::kMillisecond);

void BM_bJSON_Write(benchmark::State& state) {
    zRecord r;
    bJSON::RecordFromUTF8(r, document().c_str());
    size_t bytes = 0;
    for (auto _ : state) {
        zString out;
        bJSON::RecordToJSON(out, r);
        bytes = out.Length();
        benchmark::DoNotOptimize(out.Str());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_bJSON_Write)->Unit(benchmark::kMillisecond);

void BM_Library_Write(benchmark::State& state) {
    rapidjson::Document d;
    d.Parse(document().c_str());
    size_t bytes = 0;
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::ASCII<>> writer(buffer);
        d.Accept(writer);
        bytes = buffer.GetSize();
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_Library_Write)->Unit(benchmark::kMillisecond);

} // namespace
