// Scanning a two-hour MP4 for its movie box and parsing the whole movie tree
// (about 200,000 samples in its tables), against libavformat opening the same
// file in this process (its demuxer reads the whole movie box and builds
// every track's sample index while opening).
#include "CFileDescriptorStream.h"
#include "Media/Mpeg4/CMpeg4Box.h"
#include "Media/Mpeg4/CMpeg4Movie.h"
#include "Media/Mpeg4/CMpeg4Reader.h"
#include "ObjectReferences.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace Orvelle::Kiv;

namespace {

// Made once per run in the temporary folder and removed at exit.
class LongFile {
public:
    LongFile() {
        folder =
            (std::filesystem::temp_directory_path() / ("mpeg4-bench-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(folder);
        path = folder + "/two_hours.mp4";
        // 20 pictures a second of 16x16 and 8 kHz audio: 144,000 + 56,250 samples.
        std::string command =
            "ffmpeg -nostdin -v error -y -f lavfi -i color=c=gray:size=16x16:rate=20:duration=7200 "
            "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=7200 "
            "-c:v libx264 -preset ultrafast -g 250 -c:a aac -b:a 8k " +
            path;
        if (std::system(command.c_str()) != 0) {
            fprintf(stderr, "cannot make the test file with ffmpeg\n");
            std::abort();
        }
    }
    ~LongFile() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string path;

private:
    std::string folder;
};

const LongFile& File() {
    static LongFile file;
    return file;
}

void ScanAndParseMovie(benchmark::State& state) {
    const std::string& path = File().path;
    int64_t samples = 0;
    for (auto _ : state) {
        CStream* stream = nullptr;
        if (CFileDescriptorStream::Open(path.c_str(), CFileStream::OpenRead, stream) < 0) {
            state.SkipWithError("cannot open the file");
            return;
        }
        CMpeg4Reader reader;
        CMpeg4FileType* fileType = nullptr;
        CMpeg4Movie* movie = nullptr;
        reader.ReadFileType(stream, &fileType);
        if (reader.ReadMovie(stream, &movie) < 0 || movie == nullptr) {
            state.SkipWithError("no movie read");
            return;
        }
        samples = 0;
        for (int i = 0; i < movie->GetTrackCount(); i++) {
            CMpeg4Track* track = movie->GetTrack(i);
            CMpeg4Media* media = track->GetMedia();
            samples += media->GetSampleCount();
            media->Release();
            track->Release();
        }
        benchmark::DoNotOptimize(samples);
        movie->Release();
        ReleaseReference(fileType);
        stream->Release();
    }
    state.counters["samples"] = static_cast<double>(samples);
}

void LibavformatOpen(benchmark::State& state) {
    const std::string& path = File().path;
    int64_t samples = 0;
    for (auto _ : state) {
        AVFormatContext* context = nullptr;
        if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) {
            state.SkipWithError("avformat_open_input failed");
            return;
        }
        samples = 0;
        for (unsigned i = 0; i < context->nb_streams; i++)
            samples += avformat_index_get_entries_count(context->streams[i]);
        benchmark::DoNotOptimize(samples);
        avformat_close_input(&context);
    }
    state.counters["samples"] = static_cast<double>(samples);
}

} // namespace

BENCHMARK(ScanAndParseMovie)->Unit(benchmark::kMillisecond);
BENCHMARK(LibavformatOpen)->Unit(benchmark::kMillisecond);
