// Reading a large file through the buffered stream (16 buffers, as the
// container readers use it) against plain read(2) calls of the same size on
// the same file. The file is made in /tmp before the runs and removed after.
// "cold:1" runs drop the file's pages from the system cache before each pass,
// so the data come from the disk; "cold:0" runs read from the cache.
//
//   kiv_CBufferedStream_bench [--file_size=1G] [benchmark flags]

#include "CBufferedStream.h"
#include "CFileDescriptorStream.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

constexpr int kBufferCount = 16;
constexpr int kBufferSize = 1 << 20;

std::string filePath;
int64_t fileSize = int64_t(1) << 30;

// "1073741824", "512M", "1G", "64K".
bool ParseSize(const char* text, int64_t& size) {
    char* end = nullptr;
    const long long value = strtoll(text, &end, 10);
    if (end == text || value <= 0) return false;
    int64_t scale = 1;
    if (*end == 'K' || *end == 'k')
        scale = int64_t(1) << 10;
    else if (*end == 'M' || *end == 'm')
        scale = int64_t(1) << 20;
    else if (*end == 'G' || *end == 'g')
        scale = int64_t(1) << 30;
    else if (*end != '\0')
        return false;
    if (scale != 1 && end[1] != '\0') return false;
    size = value * scale;
    return true;
}

bool MakeFile() {
    char pattern[] = "/tmp/kiv_buffered_bench_XXXXXX";
    const int file = mkstemp(pattern);
    if (file < 0) return false;
    filePath = pattern;
    std::vector<unsigned char> block(8 << 20);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(i * 131 + (i >> 12));
    for (int64_t written = 0; written < fileSize;) {
        const size_t chunk = static_cast<size_t>(std::min<int64_t>(fileSize - written, block.size()));
        const ssize_t n = write(file, block.data(), chunk);
        if (n <= 0) {
            close(file);
            return false;
        }
        written += n;
    }
    const bool synced = fdatasync(file) == 0;
    close(file);
    return synced;
}

// Before a cold pass the file's pages leave the system cache (they are clean
// since the file was synced), for this file only.
void Prepare(benchmark::State& state) {
    if (state.range(1) == 0) return;
    state.PauseTiming();
    const int file = open(filePath.c_str(), O_RDONLY | O_CLOEXEC);
    posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED);
    close(file);
    state.ResumeTiming();
}

void PlainRead(benchmark::State& state) {
    const int chunk = static_cast<int>(state.range(0));
    std::vector<unsigned char> buffer(static_cast<size_t>(chunk));
    for (auto _ : state) {
        Prepare(state);
        const int file = open(filePath.c_str(), O_RDONLY | O_CLOEXEC);
        int64_t total = 0;
        for (ssize_t n; (n = read(file, buffer.data(), buffer.size())) > 0;)
            total += n;
        close(file);
        if (total != fileSize) state.SkipWithError("plain read came short");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
}

void BufferedRead(benchmark::State& state) {
    const int chunk = static_cast<int>(state.range(0));
    std::vector<unsigned char> buffer(static_cast<size_t>(chunk));
    for (auto _ : state) {
        Prepare(state);
        CStream* file = nullptr;
        if (CFileDescriptorStream::Open(filePath.c_str(), CFileStream::OpenRead, file) < 0) {
            state.SkipWithError("open failed");
            break;
        }
        RObject<CBufferedStream> stream(new CBufferedStream(file, kBufferSize, kBufferCount));
        file->Release();
        int64_t total = 0;
        for (int n; (n = stream->Read(buffer.data(), chunk)) > 0;)
            total += n;
        if (total != fileSize) state.SkipWithError("buffered read came short");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
}

// 1 MiB buffers: the smaller read sizes are served from the buffers, the
// largest goes straight through.
void ReadSizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"read", "cold"});
    benchmark->ArgsProduct({{4096, 65536, 262144, 4 << 20}, {0, 1}});
    benchmark->UseRealTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(PlainRead)->Apply(ReadSizes);
BENCHMARK(BufferedRead)->Apply(ReadSizes);

// The console report, then the buffered rate as a share of the plain one for each read size.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto rate = run.counters.find("bytes_per_second");
            if (rate == run.counters.end()) continue;
            const double value = rate->second.value;
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                // Of several passes the best counts: other work on the machine only slows passes down.
                double& best = rates[run.run_name.function_name][run.run_name.args];
                best = std::max(best, value);
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians[run.run_name.function_name][run.run_name.args] = value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const {
        // Medians when only aggregates were reported.
        const auto& source = rates.empty() ? medians : rates;
        const auto plain = source.find("PlainRead");
        const auto buffered = source.find("BufferedRead");
        if (plain == source.end() || buffered == source.end()) return;
        for (const auto& [size, rate] : buffered->second) {
            const auto other = plain->second.find(size);
            if (other != plain->second.end() && other->second > 0)
                printf("buffered/plain, %s: %.1f%%\n", size.c_str(), 100.0 * rate / other->second);
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> rates;
    std::map<std::string, std::map<std::string, double>> medians;
};

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        if (strncmp(argv[i], "--file_size=", 12) == 0) {
            if (!ParseSize(argv[i] + 12, fileSize)) {
                fprintf(stderr, "bad --file_size: %s\n", argv[i] + 12);
                return 2;
            }
            continue;
        }
        arguments.push_back(argv[i]);
    }
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 2;
    if (!MakeFile()) {
        fprintf(stderr, "could not make the %lld-byte file in /tmp\n", static_cast<long long>(fileSize));
        if (!filePath.empty()) unlink(filePath.c_str());
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    unlink(filePath.c_str());
    benchmark::Shutdown();
    return 0;
}
