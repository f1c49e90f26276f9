// Demuxing every packet of a 30-minute 1080p H.264/AAC movie through the MP4
// container reader (each sample worked out and its bytes read from the file),
// against ffmpeg reading the same packets into the null muxer.
#include "CString.h"
#include "Media/CAudioSample.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Mpeg4/CMpeg4ContainerReader.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace Orvelle::Kiv;

namespace {

void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        fprintf(stderr, "failed: %s\n", command.c_str());
        std::abort();
    }
}

// The movie made once per run in the temporary folder; removed at exit.
class Movie {
public:
    Movie() {
        folder = (std::filesystem::temp_directory_path() / ("mp4-reader-bench-" + std::to_string(getpid())))
                     .string();
        std::filesystem::create_directories(folder);
        path = folder + "/thirty_minutes.mp4";
        const std::string ff = "ffmpeg -nostdin -v error -y ";
        Run(ff +
            "-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=10 -f lavfi -i "
            "sine=frequency=440:sample_rate=48000:duration=10 -c:v libx264 -preset ultrafast -b:v 1M "
            "-maxrate 1M -bufsize 2M -g 50 -bf 2 -c:a aac -b:a 128k " +
            folder + "/ten_seconds.mp4");
        Run(ff + "-stream_loop 179 -i " + folder + "/ten_seconds.mp4 -c copy " + path);
        std::filesystem::remove(folder + "/ten_seconds.mp4");
        bytes = static_cast<int64_t>(std::filesystem::file_size(path));
    }
    ~Movie() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string folder;
    std::string path;
    int64_t bytes = 0;
};

Movie& TheMovie() {
    static Movie movie;
    return movie;
}

// Loads the sample's bytes; false at the end of the track.
template <typename Sample, typename ReadSample, typename ReadData>
bool Next(ReadSample readSample, ReadData readData, int64_t& bytes, benchmark::State& state) {
    Sample* raw = nullptr;
    if (readSample(raw) != 0) state.SkipWithError("sample read failed");
    if (raw == nullptr) return false;
    RObject<Sample> sample(raw);
    RObject<CMediaSampleDataReference> data(sample->GetDataReference());
    if (data == nullptr) return true;
    CMemoryDataReference* loaded = nullptr;
    if (readData(static_cast<CContainerDataReference*>(data.ObjectPointer()), loaded) != 0)
        state.SkipWithError("data read failed");
    RObject<CMemoryDataReference> held(loaded);
    bytes += held != nullptr ? held->GetLength() : 0;
    return true;
}

void ReaderDemuxesMovie(benchmark::State& state) {
    Movie& movie = TheMovie();
    int64_t total = 0;
    int64_t packets = 0;
    for (auto _ : state) {
        RObject<CString> name(new CString(movie.path.c_str()));
        RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
        RObject<CMpeg4ContainerReader> reader(new CMpeg4ContainerReader());
        reader->SetContext(context);
        if (reader->BeginIndex() != 0 || reader->GetAudioMediaCount() != 1) {
            state.SkipWithError("BeginIndex failed");
            return;
        }
        int64_t bytes = 0;
        bool video = true;
        bool audio = true;
        // Track by track in turn, as the indexer asks.
        while (video || audio) {
            if (video)
                video = Next<CVideoSample>([&](CVideoSample*& s) { return reader->ReadVideoSample(0, s); },
                                           [&](CContainerDataReference* r, CMemoryDataReference*& out) {
                                               return reader->ReadVideoData(0, r, out);
                                           },
                                           bytes, state);
            if (audio)
                audio = Next<CAudioSample>([&](CAudioSample*& s) { return reader->ReadAudioSample(0, s); },
                                           [&](CContainerDataReference* r, CMemoryDataReference*& out) {
                                               return reader->ReadAudioData(0, r, out);
                                           },
                                           bytes, state);
            packets++;
        }
        total += bytes;
    }
    state.SetBytesProcessed(total);
    state.counters["packets"] = static_cast<double>(packets) / static_cast<double>(state.iterations());
}
BENCHMARK(ReaderDemuxesMovie)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void FfmpegDemuxesMovie(benchmark::State& state) {
    Movie& movie = TheMovie();
    const std::string command = "ffmpeg -nostdin -v error -i " + movie.path + " -map 0 -c copy -f null -";
    for (auto _ : state)
        Run(command);
    state.SetBytesProcessed(movie.bytes * static_cast<int64_t>(state.iterations()));
}
BENCHMARK(FfmpegDemuxesMovie)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
