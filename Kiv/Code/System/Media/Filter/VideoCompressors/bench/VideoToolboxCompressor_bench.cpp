// The VideoToolbox compressor coding 1080p 'UYVY' frames as ProRes 422 beside
// libavcodec's ProRes encoder doing the same work (the 'UYVY' frame converted
// to 10-bit planes, then coded) in the same run, with the same slice threads.
// Each run of frames is a whole recording: the session's frame threads hand
// their last pictures over at its end, where they are counted.
#include "CByteArray.h"
#include "Media/CPixelBufferDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoCompressors/CVideoToolboxCompressor.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

using namespace Orvelle::Kiv;

constexpr int Width = 1920, Height = 1080, Frames = 8;

std::vector<uint8_t> Picture(int index) {
    std::vector<uint8_t> uyvy(size_t(Width) * Height * 2);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width * 2; ++x)
            uyvy[size_t(y) * Width * 2 + size_t(x)] = uint8_t(16 + (x * 3 + y * 2 + index * 16) % 220);
    return uyvy;
}

void BM_VideoToolboxProRes422(benchmark::State& state) {
    CVideoToolboxCompressor encoder;
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(FourCharCode("UYVY"));
    properties->SetWidth(Width);
    properties->SetHeight(Height);
    properties->SetFrameRate(Rational<int>(25, 1));
    if (encoder.SetInputProperties(properties) < 0 || encoder.SetOutputFormat(FourCharCode("apcn")) < 0 ||
        encoder.Begin() < 0) {
        state.SkipWithError("no encoder");
        return;
    }
    std::vector<RObject<CVideoSample>> samples;
    for (int i = 0; i < Frames; ++i) {
        const std::vector<uint8_t> picture = Picture(i);
        RObject<CVideoSample> sample(new CVideoSample(0, 1, 0));
        sample->SetTime(i);
        RObject<CByteArray> array(new CByteArray(int(picture.size())));
        std::memcpy(array->GetData(), picture.data(), picture.size());
        RObject<CPixelBufferDataReference> reference(
            new CPixelBufferDataReference(array.ObjectPointer(), Width * 2));
        sample->SetDataReference(reference.ObjectPointer());
        samples.push_back(sample);
    }
    int64_t coded = 0;
    // Takes what is coded; until the end of the stream when finishing.
    const auto take = [&](bool finishing) {
        for (;;) {
            CVideoSample* out = nullptr;
            const int result = encoder.ReadSample(out);
            if (out == nullptr) return result >= 0 || !finishing;
            out->Release();
            ++coded;
        }
    };
    for (auto _ : state) {
        for (RObject<CVideoSample>& sample : samples) {
            if (encoder.WriteSample(sample) < 0) state.SkipWithError("encode failed");
            take(false);
        }
        encoder.WriteSample(nullptr);
        if (!take(true)) state.SkipWithError("the end of the stream failed");
    }
    if (coded != int64_t(state.iterations()) * Frames) state.SkipWithError("frames missing");
    state.SetItemsProcessed(coded);
}

void BM_VideoToolboxProRes422_Peer(benchmark::State& state) {
    const AVCodec* codec = avcodec_find_encoder_by_name("prores_ks");
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = Width;
    context->height = Height;
    context->pix_fmt = AV_PIX_FMT_YUV422P10LE;
    context->time_base = {1, 600};
    context->thread_count = 0;
    context->thread_type = FF_THREAD_SLICE;
    av_opt_set_int(context->priv_data, "profile", 2, 0);
    if (avcodec_open2(context, codec, nullptr) < 0) {
        state.SkipWithError("no peer");
        return;
    }
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < Frames; ++i)
        pictures.push_back(Picture(i));
    AVFrame* frame = av_frame_alloc();
    frame->width = Width;
    frame->height = Height;
    frame->format = AV_PIX_FMT_YUV422P10LE;
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    SwsContext* scaler = sws_getContext(Width, Height, AV_PIX_FMT_UYVY422, Width, Height,
                                        AV_PIX_FMT_YUV422P10LE, SWS_BICUBIC, nullptr, nullptr, nullptr);
    int64_t coded = 0, pts = 0;
    for (auto _ : state)
        for (const std::vector<uint8_t>& picture : pictures) {
            const uint8_t* source[4] = {picture.data(), nullptr, nullptr, nullptr};
            const int strides[4] = {Width * 2, 0, 0, 0};
            av_frame_make_writable(frame);
            sws_scale(scaler, source, strides, 0, Height, frame->data, frame->linesize);
            frame->pts = pts++;
            avcodec_send_frame(context, frame);
            while (avcodec_receive_packet(context, packet) == 0) {
                ++coded;
                av_packet_unref(packet);
            }
        }
    state.SetItemsProcessed(coded);
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
}

BENCHMARK(BM_VideoToolboxProRes422)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VideoToolboxProRes422_Peer)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
