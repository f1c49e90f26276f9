#include "zRecord.h"

#include <benchmark/benchmark.h>

#include <string>

#include "zCriticalRW.h"
#include "zObserverHandler.h"
#include "zStringID.h"
#include "zTable.h"

namespace {

constexpr int kVariables = 20;

// Ids of the kind records carry: four-character codes.
unsigned IdAt(int i) {
    return z4CC("v000") + unsigned(i / 10) * 256 + unsigned(i % 10);
}

void Fill(zRecord& r) {
    for (int i = 0; i < kVariables; ++i)
        r.SetInt32(IdAt(i), i);
}

// Lookup of the last variable: the longest scan.
void BM_GetInt32_LastOf20(benchmark::State& state) {
    zRecord r;
    Fill(r);
    const unsigned id = IdAt(kVariables - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(r.AsInt32(id, 0));
}

// Lookup spread over every variable.
void BM_GetInt32_All20(benchmark::State& state) {
    zRecord r;
    Fill(r);
    for (auto _ : state)
        for (int i = 0; i < kVariables; ++i)
            benchmark::DoNotOptimize(r.AsInt32(IdAt(i), 0));
    state.SetItemsProcessed(state.iterations() * kVariables);
}

void BM_GetMissing_Of20(benchmark::State& state) {
    zRecord r;
    Fill(r);
    for (auto _ : state)
        benchmark::DoNotOptimize(r.AsInt32(z4CC("none"), -1));
}

// By name: one registry lookup on top of the scan.
void BM_GetInt32_ByName(benchmark::State& state) {
    zRecord r;
    for (int i = 0; i < kVariables; ++i)
        r.SetInt32(("name_" + std::to_string(i)).c_str(), i);
    for (auto _ : state)
        benchmark::DoNotOptimize(r.AsInt32("name_19", 0));
}

void BM_SetInt32_All20(benchmark::State& state) {
    zRecord r;
    Fill(r);
    int v = 0;
    for (auto _ : state) {
        ++v;
        for (int i = 0; i < kVariables; ++i)
            r.SetInt32(IdAt(i), v);
    }
    state.SetItemsProcessed(state.iterations() * kVariables);
}

void BM_SetCString_LastOf20(benchmark::State& state) {
    zRecord r;
    Fill(r);
    const unsigned id = IdAt(kVariables - 1);
    int v = 0;
    for (auto _ : state)
        r.SetCString(id, (++v & 1) ? "camera one" : "camera two");
}

// A record in a table that nobody observes: the reporting test costs.
void BM_SetInt32_InTableUnobserved(benchmark::State& state) {
    zVariable::Startup();
    zCriticalRW::Startup();
    zObserverHandler::Startup();
    {
        zTable table("bench", 0, nullptr);
        table.LockWrite();
        zRecord* r = new zRecord;
        Fill(*r);
        table.InsertRecord(r);
        int v = 0;
        for (auto _ : state) {
            ++v;
            for (int i = 0; i < kVariables; ++i)
                r->SetInt32(IdAt(i), v);
        }
        state.SetItemsProcessed(state.iterations() * kVariables);
        table.UnlockWrite();
    }
    zObserverHandler::Shutdown();
    zCriticalRW::Shutdown();
    zVariable::Shutdown();
}

} // namespace

BENCHMARK(BM_GetInt32_LastOf20);
BENCHMARK(BM_GetInt32_All20);
BENCHMARK(BM_GetMissing_Of20);
BENCHMARK(BM_GetInt32_ByName);
BENCHMARK(BM_SetInt32_All20);
BENCHMARK(BM_SetCString_LastOf20);
BENCHMARK(BM_SetInt32_InTableUnobserved);
