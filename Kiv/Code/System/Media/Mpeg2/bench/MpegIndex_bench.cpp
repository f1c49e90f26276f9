// Indexing MPEG system streams made by ffmpeg (10 s of MPEG-2 video with B
// pictures and AC-3 in a program stream; MPEG-1 video and layer II audio in
// a system stream): the readers find the streams, describe them and cut
// every access unit and audio frame with its picture order, reading the file
// from the disk cache. The peer is libavformat opening the same file with its
// parsers on, so that it too hands out whole frames with their timestamps.
//
//   kivmedia_MpegIndex_bench [benchmark flags]

#include "CString.h"
#include "Media/CAudioSample.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Mpeg1/CMpeg1SystemContainerReader.h"
#include "Media/Mpeg2/Mpeg2ProgramContainerReader.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

#ifdef HALVANE_BENCH_AVFORMAT
extern "C" {
#include <libavformat/avformat.h>
}
#endif

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

// The folder and its files live as long as the program.
struct Files {
    std::string folder;
    std::string programStream;
    std::string systemStream;

    Files() {
        folder = (std::filesystem::temp_directory_path() / "mpegindex-bench-XXXXXX").string();
        if (mkdtemp(folder.data()) == nullptr) return;
        const std::string ps = folder + "/bench.vob";
        const std::string mpg = folder + "/bench.mpg";
        const std::string source = "ffmpeg -hide_banner -loglevel error -y -f lavfi "
                                   "-i testsrc2=size=720x576:rate=25:duration=10 -f lavfi "
                                   "-i sine=frequency=440:sample_rate=48000:duration=10 ";
        if (std::system(
                (source + "-c:v mpeg2video -b:v 6M -bf 2 -g 12 -c:a ac3 -f vob '" + ps + "'").c_str()) == 0)
            programStream = ps;
        if (std::system(
                (source + "-c:v mpeg1video -b:v 4M -bf 2 -g 12 -c:a mp2 -f mpeg '" + mpg + "'").c_str()) == 0)
            systemStream = mpg;
    }
    ~Files() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

const Files& GetFiles() {
    static const Files files;
    return files;
}

// Begins the index and takes every sample of every medium; the count out.
template <typename Reader> int64_t IndexAll(const std::string& path) {
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    RObject<Reader> reader(new Reader());
    reader->SetContext(context);
    if (reader->BeginIndex() < 0) return -1;
    // Taken as a player takes them: whatever is ready, so that no medium's
    // full queue holds the index thread while another is read.
    const int audioCount = reader->GetAudioMediaCount();
    std::vector<bool> ended(static_cast<size_t>(audioCount) + 1, false);
    ended[0] = reader->GetVideoMediaCount() == 0;
    int64_t samples = 0;
    for (;;) {
        bool took = false;
        bool all = true;
        if (!ended[0] && reader->IsVideoReady(0)) {
            CVideoSample* video = nullptr;
            reader->ReadVideoSample(0, video);
            if (video == nullptr) {
                ended[0] = true;
            } else {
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
            if (audio == nullptr) {
                ended[static_cast<size_t>(media) + 1] = true;
            } else {
                audio->Release();
                ++samples;
            }
            took = true;
        }
        for (bool done : ended)
            all = all && done;
        if (all) break;
        if (!took) reader->WaitForMedia(10);
    }
    reader->EndIndex();
    return samples;
}

template <typename Reader> void OurIndex(benchmark::State& state, const std::string& path) {
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the file");
        return;
    }
    int64_t samples = 0;
    for (auto _ : state) {
        samples = IndexAll<Reader>(path);
        if (samples < 0) {
            state.SkipWithError("the reader could not index the file");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
    state.counters["samples"] = benchmark::Counter(static_cast<double>(samples));
}

void OurProgramStreamIndex(benchmark::State& state) {
    OurIndex<CMpeg2ProgramContainerReader>(state, GetFiles().programStream);
}
BENCHMARK(OurProgramStreamIndex)->Unit(benchmark::kMillisecond)->UseRealTime();

void OurSystemStreamIndex(benchmark::State& state) {
    OurIndex<CMpeg1SystemContainerReader>(state, GetFiles().systemStream);
}
BENCHMARK(OurSystemStreamIndex)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef HALVANE_BENCH_AVFORMAT
void LibavformatIndex(benchmark::State& state, const std::string& path) {
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the file");
        return;
    }
    int64_t samples = 0;
    for (auto _ : state) {
        samples = 0;
        AVFormatContext* context = nullptr;
        if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0 ||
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
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
    state.counters["samples"] = benchmark::Counter(static_cast<double>(samples));
}

void LibavformatProgramStreamIndex(benchmark::State& state) {
    LibavformatIndex(state, GetFiles().programStream);
}
BENCHMARK(LibavformatProgramStreamIndex)->Unit(benchmark::kMillisecond)->UseRealTime();

void LibavformatSystemStreamIndex(benchmark::State& state) {
    LibavformatIndex(state, GetFiles().systemStream);
}
BENCHMARK(LibavformatSystemStreamIndex)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace
