// Records to XML text and back, against the parser alone turning the same
// text into events: the share of the time that is ours.
#include "zBoot.h"
#include "zBuffer.h"
#include "zRecord.h"
#include "zXML.h"

#include <benchmark/benchmark.h>

#include <expat.h>

#include <string>

namespace {

// A show-like document: layers with typed attributes, each with a few
// elements and a caption text.
void BuildShow(zRecord& show, int layers) {
    show.SetCString(zXML::kTagID, "document");
    show.SetCString("name", "Evening show");
    show.SetInt32("version", 5);
    for (int i = 0; i < layers; ++i) {
        zRecord* layer = new zRecord("layer");
        layer->SetInt32("index", i);
        layer->SetCString("name", ("Layer & source " + std::to_string(i)).c_str());
        layer->SetDouble("opacity", 0.75);
        layer->SetRect("frame", zRect(0, 0, 1919, 1079));
        layer->SetBool("visible", i % 2 == 0);
        layer->SetUInt32("color", 0xFF8040u);
        for (int j = 0; j < 3; ++j) {
            zRecord* shot = new zRecord("shot");
            shot->SetInt32("id", i * 10 + j);
            shot->SetCString("source", "camera <main>");
            layer->AddChild(shot);
        }
        zRecord* caption = new zRecord("caption");
        zXML::AddTextChild(*caption, "Live from the studio, \"tonight\" at 8");
        layer->AddChild(caption);
        show.AddChild(layer);
    }
}

struct Fixture {
    Fixture() {
        zBoot::Startup();
        BuildShow(show, 1000);
        zXML::RecordToBuffer(buffer, show, 7, false, true);
        text.assign(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
    }
    zRecord show;
    zBuffer buffer;
    std::string text;
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void BM_RecordToXML(benchmark::State& state) {
    Fixture& f = Shared();
    zBuffer out;
    for (auto _ : state) {
        zXML::RecordToBuffer(out, f.show, 7, false, true);
        benchmark::DoNotOptimize(out.GetData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.text.size()));
}

void BM_XMLToRecord(benchmark::State& state) {
    Fixture& f = Shared();
    const int options = static_cast<int>(state.range(0));
    for (auto _ : state) {
        zRecord record;
        if (zXML::ParseBuffer(options, &record, f.text.c_str(), static_cast<int>(f.text.size())) != 0)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(record.ChildCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.text.size()));
}

void XMLCALL NoStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL NoEnd(void*, const XML_Char*) {}
void XMLCALL NoText(void*, const XML_Char*, int) {}

void BM_ExpatAlone(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetElementHandler(parser, NoStart, NoEnd);
        XML_SetCharacterDataHandler(parser, NoText);
        if (XML_Parse(parser, f.text.data(), static_cast<int>(f.text.size()), 1) != XML_STATUS_OK)
            state.SkipWithError("parse failed");
        XML_ParserFree(parser);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.text.size()));
}

BENCHMARK(BM_RecordToXML)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XMLToRecord)->Arg(3)->Arg(11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatAlone)->Unit(benchmark::kMillisecond);

} // namespace
