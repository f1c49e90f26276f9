// Reading every packet of an H.264 + AAC transport stream made by ffmpeg:
// our reader selects the program, cuts every access unit and ADTS frame and
// stamps it, reading the file from the disk cache. The peers in the same
// run: libavformat opening the file with its parsers on (whole frames with
// their timestamps), and the ffmpeg program copying every packet to the
// null muxer. The file lasts HALVANE_BENCH_TS_SECONDS (default 60) at
// 8 Mbit/s; 1000 seconds make it about 1 GB. HALVANE_BENCH_TS_FILE names a
// file made before instead.
//
//   kivmedia_Mpeg2TsH264_bench [benchmark flags]

#include "CString.h"
#include "Media/CAudioSample.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Mpeg2/Mpeg2TransportContainerReader.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

#ifdef HALVANE_BENCH_AVFORMAT
extern "C" {
#include <libavformat/avformat.h>
}
#endif

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

struct File {
    std::string folder;
    std::string path;

    File() {
        // A file made before, so that runs side by side read the same bytes.
        if (const char* given = std::getenv("HALVANE_BENCH_TS_FILE"); given != nullptr) {
            if (std::filesystem::exists(given)) path = given;
            return;
        }
        folder = (std::filesystem::temp_directory_path() / "mpeg2tsh264-bench-XXXXXX").string();
        if (mkdtemp(folder.data()) == nullptr) return;
        const char* seconds = std::getenv("HALVANE_BENCH_TS_SECONDS");
        const std::string duration = seconds != nullptr ? seconds : "60";
        const std::string ts = folder + "/bench.ts";
        const std::string command =
            "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=25:duration=" +
            duration + " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=" + duration +
            " -c:v libx264 -preset ultrafast -b:v 8M -bf 2 -g 50 -c:a aac -f mpegts '" + ts + "'";
        if (std::system(command.c_str()) == 0) path = ts;
    }
    ~File() {
        if (folder.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

const std::string& GetPath() {
    static const File file;
    return file.path;
}

// CPU seconds of this process (every thread) or of the waited-for children.
double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// On a loaded machine wall time says little: cpu_s is the CPU time of one
// read, our reader's threads or the ffmpeg program.
void SetFigures(benchmark::State& state, const std::string& path, int64_t packets, double cpu) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
    state.counters["packets"] = benchmark::Counter(static_cast<double>(packets));
    state.counters["cpu_s"] =
        benchmark::Counter(cpu / static_cast<double>(std::max<int64_t>(state.iterations(), 1)));
}

// Every sample of every medium, taken as they become ready; -1 when the
// index does not begin.
int64_t ReadAll(CMpeg2TransportContainerReader* reader) {
    if (reader->BeginIndex() < 0) return -1;
    const int audioCount = reader->GetAudioMediaCount();
    std::vector<bool> ended(static_cast<size_t>(audioCount) + 1, false);
    ended[0] = reader->GetVideoMediaCount() == 0;
    int64_t samples = 0;
    for (;;) {
        bool took = false;
        if (!ended[0] && reader->IsVideoReady(0)) {
            CVideoSample* video = nullptr;
            reader->ReadVideoSample(0, video);
            ended[0] = video == nullptr;
            if (video != nullptr) {
                benchmark::DoNotOptimize(video->GetCompositionOffset());
                video->Release();
                ++samples;
            }
            took = true;
        }
        for (int media = 0; media < audioCount; ++media) {
            if (ended[static_cast<size_t>(media) + 1] || !reader->IsAudioReady(media)) continue;
            CAudioSample* audio = nullptr;
            reader->ReadAudioSample(media, audio);
            ended[static_cast<size_t>(media) + 1] = audio == nullptr;
            if (audio != nullptr) {
                audio->Release();
                ++samples;
            }
            took = true;
        }
        bool all = true;
        for (bool done : ended)
            all = all && done;
        if (all) return samples;
        if (!took) reader->WaitForMedia(10);
    }
}

void OurH264AacTransportStream(benchmark::State& state) {
    const std::string& path = GetPath();
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the file");
        return;
    }
    int64_t samples = 0;
    const double cpu = CpuSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        RObject<CString> name(new CString(path.c_str()));
        RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
        RObject<CMpeg2TransportContainerReader> reader(new CMpeg2TransportContainerReader());
        reader->SetContext(context);
        samples = ReadAll(reader);
        reader->EndIndex();
        if (samples < 0) {
            state.SkipWithError("the reader could not index the file");
            return;
        }
    }
    SetFigures(state, path, samples, CpuSeconds(RUSAGE_SELF) - cpu);
}
BENCHMARK(OurH264AacTransportStream)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a user runs to check a file: every packet copied to the null muxer.
void FfmpegCopyToNull(benchmark::State& state) {
    const std::string& path = GetPath();
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the file");
        return;
    }
    const std::string command = "ffmpeg -hide_banner -loglevel error -i '" + path + "' -c copy -f null -";
    const double cpu = CpuSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
    SetFigures(state, path, 0, CpuSeconds(RUSAGE_CHILDREN) - cpu);
}
BENCHMARK(FfmpegCopyToNull)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef HALVANE_BENCH_AVFORMAT
void LibavformatH264AacTransportStream(benchmark::State& state) {
    const std::string& path = GetPath();
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the file");
        return;
    }
    int64_t packets = 0;
    const double cpu = CpuSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        packets = 0;
        AVFormatContext* context = nullptr;
        if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(context, nullptr) < 0) {
            state.SkipWithError("libavformat could not open the file");
            avformat_close_input(&context);
            return;
        }
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(context, packet) >= 0) {
            ++packets;
            benchmark::DoNotOptimize(packet->pts);
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        avformat_close_input(&context);
    }
    SetFigures(state, path, packets, CpuSeconds(RUSAGE_SELF) - cpu);
}
BENCHMARK(LibavformatH264AacTransportStream)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace
