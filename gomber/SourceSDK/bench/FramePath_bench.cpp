// The camera frame path: demultiplexing, decoding and conversion to "rgba" rows of a whole clip,
// through the playback engine (FFPlayer delivering to a data callback) and through FFmpeg's own
// read, decode and swscale loop, in the same run. Items are pictures.

#include "FFPlayer.h"
#include "HVPSourceSDKBuffers.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

constexpr int kFrames = 100;

// A 1280x720 clip of the given codec, written once by ffmpeg.
const std::string& Clip(const std::string& codec) {
    static std::map<std::string, std::string> clips;
    auto it = clips.find(codec);
    if (it != clips.end()) return it->second;
    const std::string path = "/tmp/halvane_framepath_" + std::to_string(getpid()) + "_" + codec + ".mkv";
    const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=1280x720:rate=25 -frames:v " +
                                std::to_string(kFrames) + " -c:v " + codec + " -q:v 3 " + path;
    if (std::system(command.c_str()) != 0) return clips[codec] = "";
    return clips[codec] = path;
}

struct Counter {
    std::mutex lock;
    std::condition_variable changed;
    int frames = 0;
    long long checksum = 0;
};

void Count(void* context, HVP_VideoBuffer* buffer) {
    auto* counter = static_cast<Counter*>(context);
    std::lock_guard<std::mutex> hold(counter->lock);
    ++counter->frames;
    counter->checksum += static_cast<const unsigned char*>(buffer->data)[buffer->lineStride * 100 + 400];
    if (counter->frames >= kFrames) counter->changed.notify_all();
}

void Engine(benchmark::State& state, const std::string& codec) {
    const std::string& clip = Clip(codec);
    if (clip.empty()) {
        state.SkipWithError("ffmpeg could not write the clip");
        return;
    }
    FFPlayer::initializeFFMPEG();
    long long frames = 0;
    for (auto _ : state) {
        Counter counter;
        FFPlayer player("bench");
        player.registerVideoCallback(Count, &counter);
        player.initializeSource(clip.c_str(), nullptr);
        if (!player.play()) {
            state.SkipWithError("the engine did not play the clip");
            return;
        }
        std::unique_lock<std::mutex> hold(counter.lock);
        while (counter.frames < kFrames && player.isPlaying())
            counter.changed.wait_for(hold, std::chrono::milliseconds(5));
        hold.unlock();
        player.stop();
        frames += counter.frames;
        benchmark::DoNotOptimize(counter.checksum);
    }
    state.SetItemsProcessed(frames);
}

void Libav(benchmark::State& state, const std::string& codec) {
    const std::string& clip = Clip(codec);
    if (clip.empty()) {
        state.SkipWithError("ffmpeg could not write the clip");
        return;
    }
    long long frames = 0;
    for (auto _ : state) {
        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, clip.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format, nullptr) < 0) {
            state.SkipWithError("libavformat did not open the clip");
            return;
        }
        const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodec* decoder = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
        AVCodecContext* context = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(context, format->streams[index]->codecpar);
        avcodec_open2(context, decoder, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        SwsContext* scaler = nullptr;
        uint8_t* planes[4] = {};
        int strides[4] = {};
        long long checksum = 0;
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == index && avcodec_send_packet(context, packet) >= 0)
                while (avcodec_receive_frame(context, frame) >= 0) {
                    scaler = sws_getCachedContext(scaler, frame->width, frame->height,
                                                  static_cast<AVPixelFormat>(frame->format), frame->width,
                                                  frame->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr,
                                                  nullptr);
                    if (!planes[0]) av_image_alloc(planes, strides, frame->width, frame->height, AV_PIX_FMT_RGBA, 64);
                    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
                    checksum += planes[0][strides[0] * 100 + 400];
                    ++frames;
                }
            av_packet_unref(packet);
        }
        benchmark::DoNotOptimize(checksum);
        av_freep(&planes[0]);
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
        avformat_close_input(&format);
    }
    state.SetItemsProcessed(frames);
}

} // namespace

BENCHMARK_CAPTURE(Engine, mjpeg, std::string("mjpeg"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Libav, mjpeg, std::string("mjpeg"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Engine, mpeg4, std::string("mpeg4"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Libav, mpeg4, std::string("mpeg4"))->Unit(benchmark::kMillisecond)->UseRealTime();
