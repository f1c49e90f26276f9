// Reading every frame of a 2 GB OP1a file made by ffmpeg (MPEG-2 long GOP at
// a constant 45 Mbit/s and two 24-bit PCM tracks, cut into several body
// partitions): the OP1a container reader opened through its index tables,
// every sample of every track taken and its bytes loaded from the file. The
// peer is ffmpeg copying the same packets out of the file into nothing
// (`ffmpeg -i F -c copy -f null -`) in the same run; the last entry gives the
// reader's time over ffmpeg's, in wall and in CPU time. The file is made
// under the temporary folder when the program starts (a minute or two) and
// removed when it ends.
//
//   kivmedia_MxfOp1aRead_bench [benchmark flags]

#include "CString.h"
#include "Media/CAudioSample.h"
#include "Media/CLockedDataReference.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Mxf/CMxfOp1aContainerReader.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

constexpr uintmax_t kFileBytes = 2000000000;

// Mean seconds of one read of the whole file, by the reader and by ffmpeg,
// in wall time and in CPU time (every thread of ours; ffmpeg's process).
double readerSeconds = 0, ffmpegSeconds = 0;
double readerCpuSeconds = 0, ffmpegCpuSeconds = 0;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// User and system seconds of this process or of its waited-for children: on a
// shared machine the CPU a read costs says more than its wall time.
double CpuSeconds(int who) {
    struct rusage usage {};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Made once into a temporary folder, removed when the program ends.
struct BenchFile {
    std::string folder, path;
    BenchFile() {
        folder = (std::filesystem::temp_directory_path() / "mxfop1a-bench-XXXXXX").string();
        if (mkdtemp(folder.data()) == nullptr) return;
        path = folder + "/bench.mxf";
        // 340 s at 45 Mbit/s and 2 x 1.15 Mbit/s of sound: a little over 2 GB.
        const std::string duration = "340";
        const std::string command =
            "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=" +
            duration + " -f lavfi -i sine=r=48000:duration=" + duration +
            " -f lavfi -i sine=f=880:r=48000:duration=" + duration +
            " -map 0 -map 1 -map 2 -c:v mpeg2video -b:v 45M -minrate 45M -maxrate 45M -bufsize 9M -g 12 -bf 2"
            " -c:a pcm_s24le -f mxf '" +
            path + "'";
        std::error_code ignored;
        if (std::system(command.c_str()) != 0 || std::filesystem::file_size(path, ignored) < kFileBytes)
            path.clear();
    }
    ~BenchFile() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

const std::string& Path() {
    static BenchFile file;
    return file.path;
}

// Every sample of every track with its bytes, taken as a player takes them.
int64_t ReadEverything(const std::string& path) {
    RObject<CMxfOp1aContainerReader> reader(new CMxfOp1aContainerReader());
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    if (reader->SetContext(context) < 0 || reader->BeginIndex() < 0) return -1;
    const int audioCount = reader->GetAudioMediaCount();
    std::vector<bool> ended(static_cast<size_t>(audioCount) + 1, false);
    int64_t bytes = 0;
    for (;;) {
        bool open = false, took = false;
        for (int m = 0; m <= audioCount; ++m) {
            if (ended[static_cast<size_t>(m)]) continue;
            open = true;
            RObject<CMediaSample> sample;
            if (m == 0) {
                if (!reader->IsVideoReady(0)) continue;
                CVideoSample* read = nullptr;
                if (reader->ReadVideoSample(0, read) < 0) return -1;
                sample = read;
                if (read != nullptr && reader->ReadVideoData(0, read) < 0) return -1;
            } else {
                if (!reader->IsAudioReady(m - 1)) continue;
                CAudioSample* read = nullptr;
                if (reader->ReadAudioSample(m - 1, read) < 0) return -1;
                sample = read;
                if (read != nullptr && reader->ReadAudioData(m - 1, read) < 0) return -1;
            }
            took = true;
            if (sample == nullptr) {
                ended[static_cast<size_t>(m)] = true;
                continue;
            }
            RObject<CLockedDataReference> data(sample->GetLockedDataReference());
            if (data != nullptr) bytes += data->GetLength();
        }
        if (!open) break;
        if (!took) reader->WaitForMedia(100);
    }
    return reader->EndIndex() < 0 ? -1 : bytes;
}

void BM_Op1aReaderEveryFrame(benchmark::State& state) {
    const std::string& path = Path();
    if (path.empty()) {
        state.SkipWithError("ffmpeg did not make the file");
        return;
    }
    int64_t bytes = 0;
    double total = 0;
    const double cpu = CpuSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bytes = ReadEverything(path);
        total += Seconds(start);
        if (bytes < 0) {
            state.SkipWithError("the reader failed");
            return;
        }
    }
    // Every payload byte of the file: the pictures and sound are most of it.
    if (bytes < static_cast<int64_t>(kFileBytes) * 9 / 10) {
        state.SkipWithError("the reader handed out too few bytes");
        return;
    }
    readerSeconds = total / static_cast<double>(state.iterations());
    readerCpuSeconds = (CpuSeconds(RUSAGE_SELF) - cpu) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(bytes * state.iterations());
}
BENCHMARK(BM_Op1aReaderEveryFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FfmpegCopyEveryFrame(benchmark::State& state) {
    const std::string& path = Path();
    if (path.empty()) {
        state.SkipWithError("ffmpeg did not make the file");
        return;
    }
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -i '" + path + "' -map 0 -c copy -f null -";
    double total = 0;
    const double cpu = CpuSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        total += Seconds(start);
        if (status != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
    ffmpegSeconds = total / static_cast<double>(state.iterations());
    ffmpegCpuSeconds = (CpuSeconds(RUSAGE_CHILDREN) - cpu) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(std::filesystem::file_size(path)) * state.iterations());
}
BENCHMARK(BM_FfmpegCopyEveryFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The reader's mean time over ffmpeg's, from the two entries above.
void BM_ReaderOverFfmpeg(benchmark::State& state) {
    for (auto _ : state) {
    }
    if (readerSeconds <= 0 || ffmpegSeconds <= 0) {
        state.SkipWithError("one of the two reads did not run");
        return;
    }
    state.counters["reader_ms"] = readerSeconds * 1000;
    state.counters["ffmpeg_ms"] = ffmpegSeconds * 1000;
    state.counters["ratio"] = readerSeconds / ffmpegSeconds;
    state.counters["reader_cpu_s"] = readerCpuSeconds;
    state.counters["ffmpeg_cpu_s"] = ffmpegCpuSeconds;
    if (ffmpegCpuSeconds > 0) state.counters["cpu_ratio"] = readerCpuSeconds / ffmpegCpuSeconds;
}
BENCHMARK(BM_ReaderOverFfmpeg)->Iterations(1);

} // namespace
