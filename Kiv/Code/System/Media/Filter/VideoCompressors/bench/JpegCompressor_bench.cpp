// The Motion JPEG compressor on 1080p 4:2:2 frames (1080 rows are not whole 4:2:0 MCUs) beside libavcodec's
// baseline JPEG encoder, one thread each, on the same frame in the same run.
#include "CByteArray.h"
#include "Media/CBufferDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoCompressors/CJpegCompressor.h"
#include "Media/PropertyKeys.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

using namespace Orvelle::Kiv;

constexpr int Width = 1920, Height = 1080;

const std::vector<uint8_t>& Frame() {
    static const std::vector<uint8_t> frame = [] {
        std::vector<uint8_t> bytes(size_t(Width * Height * 2));
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                bytes[size_t(y * Width + x)] =
                    uint8_t(y < 400 ? (x / 40) * 9 : (x + 2 * y) / 8 + ((x * y) & 7));
        for (size_t i = size_t(Width * Height); i < bytes.size(); ++i)
            bytes[i] = uint8_t(128 + ((i / 37) & 31));
        return bytes;
    }();
    return frame;
}

void BM_MotionJpeg1080p(benchmark::State& state) {
    CJpegCompressor encoder;
    encoder.SetProperty(CodeBookProperty::JpegCompressorQuality, int32_t(80));
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(FourCharCode("I422"));
    properties->SetWidth(Width);
    properties->SetHeight(Height);
    properties->SetSubsampling(0x21);
    properties->SetFrameRate(Rational<int>(25, 1));
    properties->SetFieldOrder(1);
    if (encoder.SetInputProperties(properties) < 0 || encoder.Begin() < 0) {
        state.SkipWithError("no encoder");
        return;
    }
    RObject<CVideoSample> sample(new CVideoSample(0, 1, 0));
    RObject<CByteArray> array(new CByteArray(int(Frame().size())));
    std::memcpy(array->GetData(), Frame().data(), Frame().size());
    RObject<CBufferDataReference> reference(new CBufferDataReference(array.ObjectPointer()));
    sample->SetDataReference(reference.ObjectPointer());
    int64_t bytes = 0;
    for (auto _ : state) {
        if (encoder.WriteSample(sample.ObjectPointer()) < 0) state.SkipWithError("encode failed");
        CVideoSample* out = nullptr;
        encoder.ReadSample(out);
        if (out != nullptr) {
            bytes = out->GetDataReference() != nullptr ? 1 : 0;
            out->Release();
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MotionJpeg1080p)->Unit(benchmark::kMillisecond);

void BM_MotionJpeg1080p_Peer(benchmark::State& state) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = Width;
    context->height = Height;
    context->pix_fmt = AV_PIX_FMT_YUVJ422P;
    context->time_base = {1, 25};
    context->thread_count = 1;
    context->flags |= AV_CODEC_FLAG_QSCALE;
    context->global_quality = FF_QP2LAMBDA * 4;
    if (avcodec_open2(context, codec, nullptr) < 0) {
        state.SkipWithError("no peer encoder");
        return;
    }
    AVFrame* frame = av_frame_alloc();
    frame->width = Width;
    frame->height = Height;
    frame->format = AV_PIX_FMT_YUVJ422P;
    frame->quality = context->global_quality;
    av_frame_get_buffer(frame, 0);
    const uint8_t* source = Frame().data();
    for (int y = 0; y < Height; ++y)
        std::memcpy(frame->data[0] + y * frame->linesize[0], source + y * Width, Width);
    for (int p = 1; p < 3; ++p)
        for (int y = 0; y < Height; ++y)
            std::memcpy(frame->data[p] + y * frame->linesize[p],
                        source + Width * Height + (p - 1) * Width * Height / 2 + y * Width / 2, Width / 2);
    AVPacket* packet = av_packet_alloc();
    for (auto _ : state) {
        avcodec_send_frame(context, frame);
        while (avcodec_receive_packet(context, packet) == 0)
            av_packet_unref(packet);
    }
    state.SetItemsProcessed(state.iterations());
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
}
BENCHMARK(BM_MotionJpeg1080p_Peer)->Unit(benchmark::kMillisecond);

} // namespace
