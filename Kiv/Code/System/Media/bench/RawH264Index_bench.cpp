// Indexing a raw H.264 byte stream made by ffmpeg (10 s of 1280x720 with B
// pictures and access unit delimiters): our reader cuts every access unit,
// describes the stream and times each picture from its slice header, reading
// the file from the disk cache. The peer is libavformat's raw H.264 demuxer,
// whose parser also hands out whole access units.
//
//   kivmedia_RawH264Index_bench [benchmark flags]

#include "CString.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Mpeg4/CMpeg4AvcContainerReader.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace Orvelle::Kiv;

namespace {

struct File {
    std::string folder;
    std::string path;

    File() {
        folder = (std::filesystem::temp_directory_path() / "rawh264-bench-XXXXXX").string();
        if (mkdtemp(folder.data()) == nullptr) return;
        const std::string made = folder + "/bench.h264";
        if (std::system(("ffmpeg -hide_banner -loglevel error -y -f lavfi "
                         "-i testsrc2=size=1280x720:rate=25:duration=10 -c:v libx264 -preset veryfast "
                         "-b:v 8M -bf 2 -g 25 -x264-params aud=1 -f h264 '" +
                         made + "'")
                            .c_str()) == 0)
            path = made;
    }
    ~File() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

const File& GetFile() {
    static const File file;
    return file;
}

void OurRawH264Index(benchmark::State& state) {
    const std::string& path = GetFile().path;
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the file");
        return;
    }
    int64_t samples = 0;
    for (auto _ : state) {
        samples = 0;
        RObject<CString> name(new CString(path.c_str()));
        RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
        RObject<CMpeg4AvcContainerReader> reader(new CMpeg4AvcContainerReader());
        reader->SetContext(context);
        if (reader->BeginIndex() < 0) {
            state.SkipWithError("the reader could not index the file");
            return;
        }
        for (;;) {
            CVideoSample* sample = nullptr;
            reader->ReadVideoSample(0, sample);
            if (sample == nullptr) break;
            benchmark::DoNotOptimize(sample->GetCompositionOffset());
            sample->Release();
            ++samples;
        }
        reader->EndIndex();
    }
    if (samples != 250) state.SkipWithError("the reader did not find every access unit");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
    state.counters["samples"] = benchmark::Counter(static_cast<double>(samples));
}
BENCHMARK(OurRawH264Index)->Unit(benchmark::kMillisecond)->UseRealTime();

void LibavformatRawH264Index(benchmark::State& state) {
    const std::string& path = GetFile().path;
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the file");
        return;
    }
    int64_t samples = 0;
    for (auto _ : state) {
        samples = 0;
        AVFormatContext* context = nullptr;
        if (avformat_open_input(&context, path.c_str(), av_find_input_format("h264"), nullptr) < 0 ||
            avformat_find_stream_info(context, nullptr) < 0) {
            state.SkipWithError("libavformat could not open the file");
            avformat_close_input(&context);
            return;
        }
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(context, packet) >= 0) {
            ++samples;
            benchmark::DoNotOptimize(packet->pts);
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        avformat_close_input(&context);
    }
    if (samples != 250) state.SkipWithError("libavformat did not find every access unit");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
    state.counters["samples"] = benchmark::Counter(static_cast<double>(samples));
}
BENCHMARK(LibavformatRawH264Index)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
