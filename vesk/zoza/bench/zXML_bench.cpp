// Records to XML text and back. Reading is set against the same parser
// building a plain tree of the same document (elements with their names and
// attributes as strings, a text node for each run of character data): like
// work, short of the typing of attribute values that records do. The parser
// alone turning the text into events is the floor under both.
#include "zBoot.h"
#include "zBuffer.h"
#include "zRecord.h"
#include "zXML.h"

#include <benchmark/benchmark.h>

#include <expat.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// The peer's tree: what a reader without records would keep of the document.
struct PeerNode {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    std::vector<std::unique_ptr<PeerNode>> children;
};

struct PeerState {
    PeerNode root;
    std::vector<PeerNode*> stack;
    PeerNode* textNode = nullptr; // the run of text being gathered, if any
};

void XMLCALL PeerStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    PeerState& s = *static_cast<PeerState*>(data);
    s.textNode = nullptr;
    PeerNode* node = &s.root;
    if (!s.stack.empty()) {
        s.stack.back()->children.push_back(std::make_unique<PeerNode>());
        node = s.stack.back()->children.back().get();
    }
    node->name = name;
    for (const XML_Char** a = attributes; a[0] && a[1]; a += 2)
        node->attributes.emplace_back(a[0], a[1]);
    s.stack.push_back(node);
}

void XMLCALL PeerEnd(void* data, const XML_Char*) {
    PeerState& s = *static_cast<PeerState*>(data);
    s.textNode = nullptr;
    if (!s.stack.empty()) s.stack.pop_back();
}

void XMLCALL PeerText(void* data, const XML_Char* text, int length) {
    PeerState& s = *static_cast<PeerState*>(data);
    if (s.stack.empty() || length <= 0) return;
    if (!s.textNode) {
        s.stack.back()->children.push_back(std::make_unique<PeerNode>());
        s.textNode = s.stack.back()->children.back().get();
        s.textNode->name = "_xml_text";
    }
    s.textNode->text.append(text, static_cast<size_t>(length));
}

void BM_ExpatToTree(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        PeerState tree;
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &tree);
        XML_SetElementHandler(parser, PeerStart, PeerEnd);
        XML_SetCharacterDataHandler(parser, PeerText);
        if (XML_Parse(parser, f.text.data(), static_cast<int>(f.text.size()), 1) != XML_STATUS_OK)
            state.SkipWithError("parse failed");
        XML_ParserFree(parser);
        benchmark::DoNotOptimize(tree.root.children.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.text.size()));
}

BENCHMARK(BM_RecordToXML)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XMLToRecord)->Arg(3)->Arg(11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatToTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatAlone)->Unit(benchmark::kMillisecond);

} // namespace
