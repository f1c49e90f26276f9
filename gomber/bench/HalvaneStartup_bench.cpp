// Start-up of the main program on a display server (Xvfb, started here): the
// time from exec to the end of the launch, when the event loop goes idle with
// an empty document window open, and the resident memory at that moment.
#include "HalvaneProcess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

const std::string kProgram = std::string(HALVANE_BINARY_DIR) + "/Halvane.app/Contents/Linux/Halvane";

bool contains(const std::string& path, const char* text) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str().find(text) != std::string::npos;
}

long resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

void BM_StartupToIdle(benchmark::State& state) {
    halvane_test::DisplayServer server;
    const std::string failure = server.Start({"1280x800x24"});
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    const std::string display = server.Name();
    char tmpl[] = "/tmp/halvane_bench_XXXXXX";
    if (!mkdtemp(tmpl)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::string dir = tmpl;
    double rssTotal = 0;
    int runs = 0;
    for (auto _ : state) {
        std::string trace = dir + "/trace" + std::to_string(runs) + ".txt";
        auto begin = std::chrono::steady_clock::now();
        // Not tied to this program's end: it is stopped below.
        pid_t pid = halvane_test::SpawnQuiet({kProgram}, {{{"DISPLAY", display},
                                                           {"QT_QPA_PLATFORM", "xcb"},
                                                           {"XDG_CONFIG_HOME", dir},
                                                           {"XDG_RUNTIME_DIR", dir},
                                                           {"HALVANE_TRACE_LOG_NAME", trace.substr(5)}},
                                                          0});
        bool ready = false;
        for (int i = 0; i < 60000 && !ready; ++i) {
            ready = contains(trace, "launch finished");
            if (!ready) std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        auto end = std::chrono::steady_clock::now();
        long rss = resident_kib(pid);
        halvane_test::StopChild(pid);
        if (!ready) {
            state.SkipWithError("the program did not finish launching");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        rssTotal += static_cast<double>(rss);
        ++runs;
    }
    if (runs) state.counters["rss_MiB"] = rssTotal / runs / 1024.0;
    std::system(("rm -rf '" + dir + "'").c_str());
    server.Stop();
}
BENCHMARK(BM_StartupToIdle)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
