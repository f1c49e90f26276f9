#include "zString.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// The same formatting into a std::string with snprintf, measured then filled,
// as a reference for zString::sprintf.
std::string Snprintf(const char* format, int a, const char* b, double c) {
    int n = snprintf(nullptr, 0, format, a, b, c);
    std::string s(size_t(n), '\0');
    snprintf(s.data(), size_t(n) + 1, format, a, b, c);
    return s;
}

const char kFormat[] = "cmd_switch_asset_%d name=\"%s\" level=%.3f";

void BM_Format_zString(benchmark::State& state) {
    zString s;
    int i = 0;
    for (auto _ : state) {
        s.sprintf(kFormat, i++, "camera one", 0.75);
        benchmark::DoNotOptimize(s.Str());
    }
}

void BM_Format_snprintf_std_string(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        std::string s = Snprintf(kFormat, i++, "camera one", 0.75);
        benchmark::DoNotOptimize(s.data());
    }
}

void BM_Append_zString(benchmark::State& state) {
    for (auto _ : state) {
        zString s;
        for (int k = 0; k < 32; ++k)
            s += "segment/";
        benchmark::DoNotOptimize(s.Str());
    }
}

void BM_Append_std_string(benchmark::State& state) {
    for (auto _ : state) {
        std::string s;
        for (int k = 0; k < 32; ++k)
            s += "segment/";
        benchmark::DoNotOptimize(s.data());
    }
}

} // namespace

BENCHMARK(BM_Format_zString);
BENCHMARK(BM_Format_snprintf_std_string);
BENCHMARK(BM_Append_zString);
BENCHMARK(BM_Append_std_string);
