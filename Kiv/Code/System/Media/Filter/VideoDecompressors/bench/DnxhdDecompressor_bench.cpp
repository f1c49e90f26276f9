// The DNxHD decompressor at 1080p beside libavcodec decoding the same frames
// with the same thread count (4, the component's default) in the same run.
// The component's figure includes packing into 'UYVY' or 'v210'.
#include "CByteArray.h"
#include "Media/CBufferDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoDecompressors/CAvidDNxHDDecompressor.h"
#include "Media/PropertyKeys.h"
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

constexpr int Width = 1920, Height = 1080, Threads = 4;

// Five frames of a moving gradient from libavcodec's encoder.
const std::vector<Bytes>& Frames(bool deep) {
    static std::vector<Bytes> frames[2];
    std::vector<Bytes>& out = frames[deep];
    if (!out.empty()) return out;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DNXHD);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = Width;
    context->height = Height;
    context->pix_fmt = deep ? AV_PIX_FMT_YUV422P10LE : AV_PIX_FMT_YUV422P;
    context->time_base = {1, 25};
    context->framerate = {25, 1};
    context->bit_rate = deep ? 185000000 : 120000000;
    if (avcodec_open2(context, codec, nullptr) < 0) std::abort();
    AVFrame* frame = av_frame_alloc();
    frame->width = Width;
    frame->height = Height;
    frame->format = context->pix_fmt;
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    for (int i = 0; i < 5; ++i) {
        av_frame_make_writable(frame);
        for (int p = 0; p < 3; ++p) {
            const int w = p == 0 ? Width : Width / 2;
            for (int y = 0; y < Height; ++y)
                for (int x = 0; x < w; ++x) {
                    const int v = 64 + ((x * 3 + y * 2 + i * 16 + p * 40) % 800);
                    if (deep)
                        reinterpret_cast<uint16_t*>(frame->data[p] + y * frame->linesize[p])[x] = uint16_t(v);
                    else
                        frame->data[p][y * frame->linesize[p] + x] = uint8_t(v >> 2);
                }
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

void Ours(benchmark::State& state, bool deep) {
    const std::vector<Bytes>& frames = Frames(deep);
    CAvidDNxHDDecompressor decoder;
    decoder.SetProperty(CodeBookProperty::FilterThreads, int32_t(Threads));
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(FourCharCode("AVdn"));
    properties->SetWidth(Width);
    properties->SetHeight(Height);
    properties->SetFrameRate(Rational<int>(25, 1));
    properties->SetFieldOrder(1);
    properties->SetProperty(VideoProperty::AvidCompression, int32_t(deep ? 1235 : 1237));
    if (decoder.SetInputProperties(properties) < 0 ||
        decoder.SetOutputFormat(deep ? FourCharCode("v210") : FourCharCode("UYVY")) < 0 ||
        decoder.Begin() < 0) {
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
            if (out != nullptr) out->Release();
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(samples.size()));
}

void Peer(benchmark::State& state, bool deep) {
    std::vector<Bytes> frames = Frames(deep);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DNXHD);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->thread_count = Threads;
    context->thread_type = FF_THREAD_SLICE;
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

void BM_Dnxhd1237_UYVY(benchmark::State& state) {
    Ours(state, false);
}
void BM_Dnxhd1237_Peer(benchmark::State& state) {
    Peer(state, false);
}
void BM_Dnxhd1235_v210(benchmark::State& state) {
    Ours(state, true);
}
void BM_Dnxhd1235_Peer(benchmark::State& state) {
    Peer(state, true);
}
BENCHMARK(BM_Dnxhd1237_UYVY)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dnxhd1237_Peer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dnxhd1235_v210)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dnxhd1235_Peer)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
