// The DV decompressors beside libavcodec decoding the same frames in the same
// run, both in one thread (the components decode in the caller's thread):
// DVCPRO HD 1080 lines 50 Hz (1440 × 1080) and 625-line DV 4:2:0.
#include "CByteArray.h"
#include "Media/CBufferDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoDecompressors/CDvDecompressor.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

using namespace Orvelle::Kiv;
using Bytes = std::vector<uint8_t>;

struct System {
    int width, height;
    AVPixelFormat pixelFormat;
    unsigned int format;
};

const System Hd1080{1440, 1080, AV_PIX_FMT_YUV422P, FourCharCode("dvh1")};
const System Sd625{720, 576, AV_PIX_FMT_YUV420P, FourCharCode("dvcp")};

// Four frames of a moving gradient with detail, from libavcodec's DV encoder.
std::vector<Bytes> Frames(const System& system) {
    std::vector<Bytes> out;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVVIDEO);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = system.width;
    context->height = system.height;
    context->pix_fmt = system.pixelFormat;
    context->time_base = {1, 25};
    context->framerate = {25, 1};
    if (avcodec_open2(context, codec, nullptr) < 0) std::abort();
    AVFrame* frame = av_frame_alloc();
    frame->width = system.width;
    frame->height = system.height;
    frame->format = system.pixelFormat;
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    for (int i = 0; i < 4; ++i) {
        av_frame_make_writable(frame);
        for (int p = 0; p < 3; ++p) {
            const int w = p == 0 ? system.width : system.width / 2;
            const int h =
                p == 0 || system.pixelFormat == AV_PIX_FMT_YUV422P ? system.height : system.height / 2;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    frame->data[p][y * frame->linesize[p] + x] =
                        uint8_t(16 + ((x * 3 + y * 2 + i * 16 + p * 40) % 200) + ((x * y + i) % 7) * 4);
        }
        frame->pts = i;
        avcodec_send_frame(context, frame);
        while (avcodec_receive_packet(context, packet) == 0) {
            out.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
    }
    avcodec_send_frame(context, nullptr);
    while (avcodec_receive_packet(context, packet) == 0) {
        out.emplace_back(packet->data, packet->data + packet->size);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return out;
}

template <typename Decoder> void Ours(benchmark::State& state, const System& system) {
    const std::vector<Bytes> frames = Frames(system);
    Decoder decoder;
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(system.format);
    properties->SetWidth(system.width);
    properties->SetHeight(system.height);
    properties->SetFrameRate(Rational<int>(25, 1));
    if (decoder.SetInputProperties(properties) < 0 || decoder.Begin() < 0) {
        state.SkipWithError("no decoder");
        return;
    }
    std::vector<RObject<CVideoSample>> samples;
    for (const Bytes& bytes : frames) {
        RObject<CVideoSample> sample(new CVideoSample(0, 1, 0));
        RObject<CByteArray> array(new CByteArray(int(bytes.size())));
        std::memcpy(array->GetData(), bytes.data(), bytes.size());
        RObject<CBufferDataReference> reference(new CBufferDataReference(array.ObjectPointer()));
        sample->SetDataReference(reference.ObjectPointer());
        samples.push_back(sample);
    }
    for (auto _ : state)
        for (RObject<CVideoSample>& sample : samples) {
            if (decoder.WriteSample(sample.ObjectPointer()) < 0) state.SkipWithError("decode failed");
            CVideoSample* out = nullptr;
            decoder.ReadSample(out);
            if (out == nullptr)
                state.SkipWithError("no picture");
            else
                out->Release();
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(samples.size()));
}

void Peer(benchmark::State& state, const System& system) {
    std::vector<Bytes> frames = Frames(system);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVVIDEO);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->thread_count = 1;
    if (avcodec_open2(context, codec, nullptr) < 0) {
        state.SkipWithError("no peer");
        return;
    }
    const size_t count = frames.size();
    std::vector<size_t> sizes;
    for (Bytes& bytes : frames) {
        sizes.push_back(bytes.size());
        bytes.resize(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (auto _ : state)
        for (size_t i = 0; i < count; ++i) {
            packet->data = frames[i].data();
            packet->size = int(sizes[i]);
            avcodec_send_packet(context, packet);
            while (avcodec_receive_frame(context, frame) == 0)
                av_frame_unref(frame);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
}

void BM_DvcProHD1080(benchmark::State& state) {
    Ours<CDvcProHDDecompressor>(state, Hd1080);
}
void BM_DvcProHD1080_Peer(benchmark::State& state) {
    Peer(state, Hd1080);
}
void BM_Dv625(benchmark::State& state) {
    Ours<CDvcSDDecompressor>(state, Sd625);
}
void BM_Dv625_Peer(benchmark::State& state) {
    Peer(state, Sd625);
}
BENCHMARK(BM_DvcProHD1080)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DvcProHD1080_Peer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dv625)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dv625_Peer)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
