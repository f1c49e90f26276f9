// Pictures a second through the media-file plug-in (asset reader, decoding
// thread, conversion to the caller's '2vuy' buffer) against libavformat and
// libavcodec decoding the same H.264 file and converting it with libswscale
// to the same packed 4:2:2 layout, in the same run.
#include "CString.h"
#include "KivcoreRegistration.h"
#include "Media/Asset/CAssetReader2.h"
#include "Media/Asset/CAssetVideoDecompressor.h"
#include "Media/CVideoSample.h"
#include "RObject.h"
#include "jigManager.h"
#include "jigPlugin.h"
#include "moAppFunctions.h"
#include "moColourSpace.h"
#include "moFiles.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "moStream.h"
#include "zBoot.h"
#include "zRecord.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 100;

class NoApp : public moAppFunctions {
public:
    int DrawPlimResourceImage(int, void*, unsigned, int32_t, int32_t, int32_t) override { return 0; }
};

// The file, written once by ffmpeg; empty when that failed.
const std::string& Clip() {
    static const std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "spoolet-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return std::string();
        const std::string file = pattern + "/clip.mp4";
        const std::string command =
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + std::to_string(kWidth) + "x" +
            std::to_string(kHeight) + ":rate=25 -frames:v " + std::to_string(kFrames) +
            " -c:v libx264 -preset veryfast -g 25 -bf 2 -pix_fmt yuv420p " + file;
        return std::system(command.c_str()) == 0 ? file : std::string();
    }();
    return path;
}

bool LoadPlugin() {
    static const bool loaded = [] {
        zBoot::Startup();
        Orvelle::Kiv::AddHalvaneComponentDependancies(nullptr);
        static jigManager* manager = new jigManager;
        auto* plugin = new jigPlugin;
        const std::string bundle = std::string(SPOOLET_BUNDLE);
        if (plugin->Open(bundle.c_str()) != 0) return false;
        manager->Add(plugin);
        return moFiles::LoadAddons(*manager) == 0;
    }();
    return loaded;
}

void BM_SpooletPlayerFrames(benchmark::State& state) {
    if (!LoadPlugin() || Clip().empty()) {
        state.SkipWithError("no plug-in or no file");
        return;
    }
    NoApp app;
    zRecord settings;
    moMovie* movie = nullptr;
    if (moFiles::LoadFile(Clip().c_str(), &movie, settings, app) != 0) {
        state.SkipWithError("the file did not open");
        return;
    }
    moStream* stream = nullptr;
    movie->CreateReadStream(0, &stream);
    moMediaRecord format(static_cast<int>(kMoVideo));
    format.SetInt32(kMoWidth, kWidth);
    format.SetInt32(kMoHeight, kHeight);
    format.SetInt32(kMoColourSpace, static_cast<int>(moColourSpace::k2vuy));
    format.SetInt32(kMoBytesPerRow, kWidth * 2);
    stream->SetFormat(format);
    std::vector<unsigned char> buffer(size_t(kWidth) * 2 * kHeight);
    const long long tick = stream->Timescale() / 25;
    unsigned size = 0;
    long long shown = 0;
    for (auto _ : state) {
        // Played from the start, one synchronous seek and read a frame, as a renderer does.
        for (int frame = 0; frame < kFrames; frame++) {
            stream->SeekToTime(frame * tick, 0x10);
            stream->ReadSample(buffer.data(), static_cast<unsigned>(buffer.size()), &size, 0);
            shown += stream->LastSeekRendered();
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    if (shown != static_cast<long long>(state.iterations()) * kFrames)
        state.SkipWithError("frames not shown");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
    stream->Release();
    movie->Release();
}
BENCHMARK(BM_SpooletPlayerFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

// The media library's decompressing reader alone, driven the same way: what the player adds is the
// difference.
void BM_AssetReaderFrames(benchmark::State& state) {
    using namespace Orvelle::Kiv;
    if (!LoadPlugin() || Clip().empty()) {
        state.SkipWithError("no file");
        return;
    }
    RObject<CString> name(new CString(Clip().c_str()));
    RObject<CAssetReader2> reader(CAssetReader2::Create(name));
    while (reader != nullptr && !reader->GetIndexerFinished())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    RObject<CAssetVideoDecompressor> video(reader != nullptr ? reader->CreateDecompressedVideoReader(0)
                                                             : nullptr);
    if (video == nullptr || video->SetFormat(FourCharCode("UYVY")) != 0 || video->Begin() != 0) {
        state.SkipWithError("no decoder");
        return;
    }
    const int64_t tick = video->GetTimeScale() / 25;
    long long decoded = 0;
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; frame++) {
            CVideoSample* picture = nullptr;
            video->Seek(frame * tick, 0);
            if (video->ReadSample(picture) == 0 && picture) decoded++;
            RObject<CVideoSample> held(picture);
        }
    }
    if (decoded != static_cast<long long>(state.iterations()) * kFrames)
        state.SkipWithError("frames missing");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
    video->End();
}
BENCHMARK(BM_AssetReaderFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfmpegFrames(benchmark::State& state) {
    if (Clip().empty()) {
        state.SkipWithError("no file");
        return;
    }
    std::vector<unsigned char> buffer(size_t(kWidth) * 2 * kHeight);
    long long decoded = 0;
    for (auto _ : state) {
        AVFormatContext* input = nullptr;
        if (avformat_open_input(&input, Clip().c_str(), nullptr, nullptr) < 0) {
            state.SkipWithError("open failed");
            return;
        }
        avformat_find_stream_info(input, nullptr);
        const int index = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodec* codec = avcodec_find_decoder(input->streams[index]->codecpar->codec_id);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(context, input->streams[index]->codecpar);
        avcodec_open2(context, codec, nullptr);
        SwsContext* scale = sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P, kWidth, kHeight,
                                           AV_PIX_FMT_UYVY422, SWS_POINT, nullptr, nullptr, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        uint8_t* planes[1] = {buffer.data()};
        const int strides[1] = {kWidth * 2};
        auto drain = [&] {
            while (avcodec_receive_frame(context, frame) == 0) {
                sws_scale(scale, frame->data, frame->linesize, 0, kHeight, planes, strides);
                decoded++;
            }
        };
        while (av_read_frame(input, packet) >= 0) {
            if (packet->stream_index == index && avcodec_send_packet(context, packet) == 0) drain();
            av_packet_unref(packet);
        }
        avcodec_send_packet(context, nullptr);
        drain();
        av_frame_free(&frame);
        av_packet_free(&packet);
        sws_freeContext(scale);
        avcodec_free_context(&context);
        avformat_close_input(&input);
        benchmark::DoNotOptimize(buffer.data());
    }
    if (decoded != static_cast<long long>(state.iterations()) * kFrames)
        state.SkipWithError("frames missing");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
}
BENCHMARK(BM_FfmpegFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
