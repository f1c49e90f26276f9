// Ten seconds of 1080p25 H.264 (B-frames) from the file to the last picture:
// our path (the MP4 reader, the index, the decompressing reader handing out
// UYVY) beside libavformat and libavcodec decoding the same file in the same
// run, with libavcodec choosing its threads, once with the pictures left in
// the stream's 4:2:0 and once converted to UYVY by libswscale, and beside
// the ffmpeg program decoding it (start-up taken off), once as it is and once
// to UYVY. Each pass opens the file anew, so both sides pay for their start.
// The ffmpeg runs report our time over theirs less their start-up
// ("ours_over_ffmpeg", below 1 when we are faster) and over their whole runs,
// with the machine's load average when they ran; the passes in this process
// their processor time too.
#include "AssetBenchSupport.h"
#include "Media/Asset/CAssetVideoDecompressor.h"
#include "Media/CVideoSample.h"
#include "Media/Mpeg4/CMpeg4ContainerReader.h"
#include "ObjectReferences.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

using namespace Orvelle::Kiv;

constexpr int Seconds = 10;
constexpr int Pictures = 25 * Seconds;

const std::string& File() {
    return AssetBench::HdH264File(Seconds);
}

// Our mean time a pass, for the ratios of the ffmpeg runs after it; 0 until it ran.
double oursSeconds = 0;

// The processor time of every thread of this process so far, in seconds.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The processor time a pass took, beside its wall-clock time.
void ReportCpu(benchmark::State& state, double cpuAtStart) {
    if (state.iterations() > 0)
        state.counters["cpu_seconds_a_pass"] = (CpuSeconds() - cpuAtStart) / double(state.iterations());
}

void BM_H264File_Kiv_UYVY(benchmark::State& state) {
    const std::string& file = File();
    double total = 0;
    const double cpu = CpuSeconds();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        RObject<CContainerReader> container(new CMpeg4ContainerReader());
        RObject<CIndexer> indexer(AssetBench::IndexToEnd(container, file));
        {
            RObject<CAssetVideoDecompressor> reader(new CAssetVideoDecompressor(indexer, 0));
            if (reader->SetFormat(FourCharCode("UYVY")) != 0 || reader->Begin() != 0) {
                state.SkipWithError("the reader did not start");
                break;
            }
            int read = 0;
            CVideoSample* picture = nullptr;
            while (reader->ReadSample(picture) == 0 && picture != nullptr) {
                benchmark::DoNotOptimize(picture);
                read++;
            }
            ReleaseReference(picture);
            reader->End();
            if (read != Pictures)
                state.SkipWithError(
                    ("read " + std::to_string(read) + " pictures of " + std::to_string(Pictures)).c_str());
        }
        indexer->End();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (state.iterations() > 0 && !state.error_occurred()) oursSeconds = total / double(state.iterations());
    ReportCpu(state, cpu);
    state.SetItemsProcessed(state.iterations() * Pictures);
}
BENCHMARK(BM_H264File_Kiv_UYVY)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Demuxes and decodes the file; with uyvy, each picture goes through libswscale too.
void Peer(benchmark::State& state, bool uyvy) {
    const std::string& file = File();
    std::vector<uint8_t> target(size_t(1920) * 1080 * 2);
    const double cpu = CpuSeconds();
    for (auto _ : state) {
        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format, nullptr) < 0) {
            state.SkipWithError("libavformat could not open the file");
            break;
        }
        const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVStream* stream = format->streams[index];
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(context, stream->codecpar);
        context->thread_count = 0;
        if (avcodec_open2(context, codec, nullptr) < 0) {
            state.SkipWithError("libavcodec could not open the decoder");
            break;
        }
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        SwsContext* scaler = nullptr;
        int read = 0;
        auto take = [&] {
            while (avcodec_receive_frame(context, frame) == 0) {
                if (uyvy) {
                    scaler = sws_getCachedContext(scaler, frame->width, frame->height,
                                                  AVPixelFormat(frame->format), frame->width, frame->height,
                                                  AV_PIX_FMT_UYVY422, SWS_BICUBIC, nullptr, nullptr, nullptr);
                    uint8_t* planes[4] = {target.data(), nullptr, nullptr, nullptr};
                    const int strides[4] = {frame->width * 2, 0, 0, 0};
                    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
                }
                benchmark::DoNotOptimize(frame->data[0]);
                read++;
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == index) avcodec_send_packet(context, packet);
            av_packet_unref(packet);
            take();
        }
        avcodec_send_packet(context, nullptr);
        take();
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
        avformat_close_input(&format);
        if (read != Pictures) state.SkipWithError("pictures missing");
    }
    ReportCpu(state, cpu);
    state.SetItemsProcessed(state.iterations() * Pictures);
}

void BM_H264File_Libavcodec(benchmark::State& state) {
    Peer(state, false);
}
BENCHMARK(BM_H264File_Libavcodec)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_H264File_Libavcodec_UYVY(benchmark::State& state) {
    Peer(state, true);
}
BENCHMARK(BM_H264File_Libavcodec_UYVY)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The ffmpeg program on the file, with our time over its own when ours ran.
void Ffmpeg(benchmark::State& state, const std::string& options, const std::string& output) {
    double load[1] = {0};
    if (getloadavg(load, 1) == 1) state.counters["load_average"] = load[0];
    double whole = 0;
    const double seconds = AssetBench::TimeFfmpeg(state, options, File(), output, "-frames:v 1", &whole);
    // Against ffmpeg's runs less its start-up, and against its whole runs.
    if (oursSeconds > 0 && seconds > 0) state.counters["ours_over_ffmpeg"] = oursSeconds / seconds;
    if (oursSeconds > 0 && whole > 0) state.counters["ours_over_ffmpeg_whole"] = oursSeconds / whole;
    state.SetItemsProcessed(state.iterations() * Pictures);
}

void BM_H264File_Ffmpeg(benchmark::State& state) {
    Ffmpeg(state, "-threads 0", "");
}
BENCHMARK(BM_H264File_Ffmpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_H264File_Ffmpeg_UYVY(benchmark::State& state) {
    Ffmpeg(state, "", " -pix_fmt uyvy422");
}
BENCHMARK(BM_H264File_Ffmpeg_UYVY)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
