// Indexing an MPEG-2 transport stream made by ffmpeg (10 s of 720x576
// MPEG-2 video with B pictures, MPEG audio and AC-3 in one program): the
// reader selects the program, measures the clock, cuts every access unit
// and audio frame with its picture order, reading the file from the disk
// cache. The peer is libavformat opening the same file with its parsers
// on, so that it too hands out whole frames with their timestamps. A second
// pair reads one picture's bytes back through its data reference, against
// libavformat seeking to it and reading its packet.
//
//   kivmedia_Mpeg2TsIndex_bench [benchmark flags]

#include "CString.h"
#include "Media/CAudioSample.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Mpeg2/Mpeg2PacketizedDataReference.h"
#include "Media/Mpeg2/Mpeg2TransportContainerReader.h"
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

// The folder and its file live as long as the program.
struct Files {
    std::string folder;
    std::string transportStream;

    Files() {
        folder = (std::filesystem::temp_directory_path() / "mpeg2tsindex-bench-XXXXXX").string();
        if (mkdtemp(folder.data()) == nullptr) return;
        const std::string ts = folder + "/bench.ts";
        const std::string command =
            "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=720x576:rate=25:duration=10 "
            "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=10 -map 0:v -map 1:a -map 1:a "
            "-c:v mpeg2video -b:v 6M -bf 2 -g 12 -c:a:0 mp2 -c:a:1 ac3 -f mpegts '" + ts + "'";
        if (std::system(command.c_str()) == 0) transportStream = ts;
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

RObject<CMpeg2TransportContainerReader> Open(const std::string& path) {
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    RObject<CMpeg2TransportContainerReader> reader(new CMpeg2TransportContainerReader());
    reader->SetContext(context);
    return reader;
}

// Begins the index and takes every sample of every medium; the count out
// (-1 when the index does not begin). The video samples are kept when asked.
int64_t IndexAll(CMpeg2TransportContainerReader* reader, std::vector<RObject<CVideoSample>>* kept) {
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
                if (kept != nullptr)
                    kept->emplace_back(video);
                else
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
    return samples;
}

void OurTransportStreamIndex(benchmark::State& state) {
    const std::string& path = GetFiles().transportStream;
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the file");
        return;
    }
    int64_t samples = 0;
    for (auto _ : state) {
        RObject<CMpeg2TransportContainerReader> reader = Open(path);
        samples = IndexAll(reader, nullptr);
        reader->EndIndex();
        if (samples < 0) {
            state.SkipWithError("the reader could not index the file");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
    state.counters["samples"] = benchmark::Counter(static_cast<double>(samples));
}
BENCHMARK(OurTransportStreamIndex)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every picture's bytes read back through its reference, in file order.
void OurTransportStreamPictureReads(benchmark::State& state) {
    const std::string& path = GetFiles().transportStream;
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the file");
        return;
    }
    RObject<CMpeg2TransportContainerReader> reader = Open(path);
    std::vector<RObject<CVideoSample>> pictures;
    if (IndexAll(reader, &pictures) < 0) {
        state.SkipWithError("the reader could not index the file");
        return;
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const auto& picture : pictures) {
            RObject<CMediaSampleDataReference> held(picture->GetDataReference());
            if (held == nullptr) continue;
            CMemoryDataReference* data = nullptr;
            if (reader->ReadVideoData(0, static_cast<CContainerDataReference*>(held.ObjectPointer()), data) < 0) {
                state.SkipWithError("a picture could not be read back");
                reader->EndIndex();
                return;
            }
            bytes += static_cast<CContainerDataReference*>(held.ObjectPointer())->GetLength();
            data->Release();
        }
    }
    reader->EndIndex();
    state.SetBytesProcessed(bytes);
    state.counters["pictures"] = benchmark::Counter(static_cast<double>(pictures.size()));
}
BENCHMARK(OurTransportStreamPictureReads)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef HALVANE_BENCH_AVFORMAT
void LibavformatTransportStreamIndex(benchmark::State& state) {
    const std::string& path = GetFiles().transportStream;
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
BENCHMARK(LibavformatTransportStreamIndex)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every video packet read again by seeking to its position, in file order.
void LibavformatTransportStreamPictureReads(benchmark::State& state) {
    const std::string& path = GetFiles().transportStream;
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the file");
        return;
    }
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(context, nullptr) < 0) {
        state.SkipWithError("libavformat could not open the file");
        avformat_close_input(&context);
        return;
    }
    const int video = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVPacket* packet = av_packet_alloc();
    std::vector<int64_t> positions;
    while (av_read_frame(context, packet) >= 0) {
        if (packet->stream_index == video && packet->pos >= 0) positions.push_back(packet->pos);
        av_packet_unref(packet);
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        for (int64_t position : positions) {
            avformat_seek_file(context, video, position, position, position, AVSEEK_FLAG_BYTE);
            while (av_read_frame(context, packet) >= 0) {
                const bool found = packet->stream_index == video;
                if (found) bytes += packet->size;
                av_packet_unref(packet);
                if (found) break;
            }
        }
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    state.SetBytesProcessed(bytes);
    state.counters["pictures"] = benchmark::Counter(static_cast<double>(positions.size()));
}
BENCHMARK(LibavformatTransportStreamPictureReads)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace
