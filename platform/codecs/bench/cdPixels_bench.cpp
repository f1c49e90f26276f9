// Converting a 1080p picture as the decompression and compression sessions
// do (on one thread), each conversion beside swscale's bicubic scaler it gives
// the bytes of, and beside swscale's own unscaled converter from 4:2:0 to UYVY,
// which repeats chroma rows rather than filtering them and so gives other bytes.
#include "codecs/cdPixels.h"
#include "corevideo/pxFormat.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int Width = 1920, Height = 1080;

struct Pictures {
    AVFrame* source = av_frame_alloc();
    AVFrame* target = av_frame_alloc();
    Pictures(AVPixelFormat from, AVPixelFormat to) {
        source->format = from;
        target->format = to;
        source->width = target->width = Width;
        source->height = target->height = Height;
        if (av_frame_get_buffer(source, 0) < 0 || av_frame_get_buffer(target, 0) < 0) std::abort();
        uint32_t state = 1;
        for (int plane = 0; plane < 4 && source->data[plane] != nullptr; ++plane)
            for (int i = 0; i < source->linesize[plane] * Height / (plane ? 2 : 1); ++i) {
                state = state * 1664525u + 1013904223u;
                source->data[plane][i] = uint8_t(i / 7 + (state >> 29));
            }
    }
    ~Pictures() {
        av_frame_free(&source);
        av_frame_free(&target);
    }
};

void Convert(benchmark::State& state, AVPixelFormat from, AVPixelFormat to) {
    Pictures pictures(from, to);
    cdPixels::Converter converter;
    for (auto _ : state) {
        if (!converter.Convert(pictures.source->data, pictures.source->linesize, from, pictures.target->data,
                               pictures.target->linesize, to, Width, Height))
            state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(pictures.target->data[0][0]);
    }
    state.SetItemsProcessed(state.iterations());
}

// What the converter did before it had its own '2vuy' path: swscale's bicubic scaler
// at one size, whose bytes the own path keeps.
void Bicubic(benchmark::State& state, AVPixelFormat from, AVPixelFormat to) {
    Pictures pictures(from, to);
    SwsContext* context =
        sws_getContext(Width, Height, from, Width, Height, to, SWS_BICUBIC, nullptr, nullptr, nullptr);
    for (auto _ : state) {
        if (sws_scale(context, pictures.source->data, pictures.source->linesize, 0, Height,
                      pictures.target->data, pictures.target->linesize) != Height)
            state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(pictures.target->data[0][0]);
    }
    sws_freeContext(context);
    state.SetItemsProcessed(state.iterations());
}

#define CD_CONVERSION(name, from, to)                                                                        \
    void BM_##name(benchmark::State& state) {                                                                \
        Convert(state, from, to);                                                                            \
    }                                                                                                        \
    BENCHMARK(BM_##name)->Unit(benchmark::kMillisecond);                                                     \
    void BM_##name##_SwscaleBicubic(benchmark::State& state) {                                               \
        Bicubic(state, from, to);                                                                            \
    }                                                                                                        \
    BENCHMARK(BM_##name##_SwscaleBicubic)->Unit(benchmark::kMillisecond);

CD_CONVERSION(Yuv420ToUyvy, AV_PIX_FMT_YUV420P, AV_PIX_FMT_UYVY422)
CD_CONVERSION(Yuv444ToUyvy, AV_PIX_FMT_YUV444P, AV_PIX_FMT_UYVY422)
CD_CONVERSION(Yuv420p10ToUyvy, AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_UYVY422)
CD_CONVERSION(Yuv422p10ToUyvy, AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_UYVY422)
CD_CONVERSION(Yuv444p10ToUyvy, AV_PIX_FMT_YUV444P10LE, AV_PIX_FMT_UYVY422)
CD_CONVERSION(Yuv422ToUyvy, AV_PIX_FMT_YUV422P, AV_PIX_FMT_UYVY422)
CD_CONVERSION(Yuv420ToBgra, AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGRA)
CD_CONVERSION(Yuv444ToBgra, AV_PIX_FMT_YUV444P, AV_PIX_FMT_BGRA)
CD_CONVERSION(Yuv420ToYuv422p10, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P10LE)
CD_CONVERSION(Yuv422ToYuv422p10, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV422P10LE)
CD_CONVERSION(Yuv444ToYuv422p10, AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUV422P10LE)
CD_CONVERSION(Yuv420p10ToYuv422p10, AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_YUV422P10LE)
CD_CONVERSION(Yuv444p10ToYuv422p10, AV_PIX_FMT_YUV444P10LE, AV_PIX_FMT_YUV422P10LE)
CD_CONVERSION(UyvyToYuv422p10, AV_PIX_FMT_UYVY422, AV_PIX_FMT_YUV422P10LE)

// The peer: swscale's fast unscaled path for the same formats.
void BM_Yuv420ToUyvy_SwscaleUnscaled(benchmark::State& state) {
    Pictures pictures(AV_PIX_FMT_YUV420P, AV_PIX_FMT_UYVY422);
    SwsContext* context = sws_getContext(Width, Height, AV_PIX_FMT_YUV420P, Width, Height, AV_PIX_FMT_UYVY422,
                                         SWS_POINT, nullptr, nullptr, nullptr);
    for (auto _ : state) {
        sws_scale(context, pictures.source->data, pictures.source->linesize, 0, Height, pictures.target->data,
                  pictures.target->linesize);
        benchmark::DoNotOptimize(pictures.target->data[0][0]);
    }
    sws_freeContext(context);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Yuv420ToUyvy_SwscaleUnscaled)->Unit(benchmark::kMillisecond);

// Packing planar 10- and 16-bit words into rows and back, beside libavcodec's
// v210 and v410 encoders and decoders doing the same. The rows are 64-byte
// aligned, as our pixel buffers and libavcodec's packets are, so that both
// sides load and store whole cache lines alike.
struct Rows {
    uint8_t* data;
    Rows(size_t size, uint8_t fill) : data(static_cast<uint8_t*>(av_malloc(size))) {
        if (data == nullptr) std::abort();
        std::memset(data, fill, size);
    }
    ~Rows() { av_free(data); }
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;
};

void Pack(benchmark::State& state, uint32_t format) {
    Pictures pictures(cdPixels::PlanarFormat(format), AV_PIX_FMT_UYVY422);
    const int bytesPerRow = int(pxFormatGetMinimumBytesPerRow(format, 0, Width));
    Rows rows(size_t(bytesPerRow) * Height, 0);
    for (auto _ : state) {
        cdPixels::Pack(pictures.source, format, rows.data, bytesPerRow, Width, Height);
        benchmark::DoNotOptimize(rows.data);
    }
    state.SetItemsProcessed(state.iterations());
}

void Unpack(benchmark::State& state, uint32_t format) {
    Pictures pictures(cdPixels::PlanarFormat(format), AV_PIX_FMT_UYVY422);
    const int bytesPerRow = int(pxFormatGetMinimumBytesPerRow(format, 0, Width));
    Rows rows(size_t(bytesPerRow) * Height, 0x42);
    for (auto _ : state) {
        cdPixels::Unpack(rows.data, bytesPerRow, format, pictures.source, Width, Height);
        benchmark::DoNotOptimize(pictures.source->data[0][0]);
    }
    state.SetItemsProcessed(state.iterations());
}

void Encoder(benchmark::State& state, AVCodecID id, AVPixelFormat format) {
    Pictures pictures(format, AV_PIX_FMT_UYVY422);
    const AVCodec* codec = avcodec_find_encoder(id);
    AVCodecContext* context = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (context == nullptr) {
        state.SkipWithError("no encoder");
        return;
    }
    context->width = Width;
    context->height = Height;
    context->pix_fmt = format;
    context->time_base = {1, 25};
    AVPacket* packet = av_packet_alloc();
    if (avcodec_open2(context, codec, nullptr) < 0) state.SkipWithError("encoder refused the picture");
    int64_t pts = 0;
    for (auto _ : state) {
        pictures.source->pts = pts++;
        if (avcodec_send_frame(context, pictures.source) < 0 || avcodec_receive_packet(context, packet) < 0) {
            state.SkipWithError("encoding failed");
            break;
        }
        benchmark::DoNotOptimize(packet->data);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avcodec_free_context(&context);
    state.SetItemsProcessed(state.iterations());
}

// libavcodec's v210 and v410 decoders unpacking rows our Pack made.
void Decoder(benchmark::State& state, AVCodecID id, uint32_t format) {
    Pictures pictures(cdPixels::PlanarFormat(format), AV_PIX_FMT_UYVY422);
    const int bytesPerRow = int(pxFormatGetMinimumBytesPerRow(format, 0, Width));
    AVPacket* packet = av_packet_alloc();
    if (av_new_packet(packet, bytesPerRow * Height) < 0) std::abort();
    cdPixels::Pack(pictures.source, format, packet->data, bytesPerRow, Width, Height);
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* context = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    AVFrame* frame = av_frame_alloc();
    if (context == nullptr) {
        state.SkipWithError("no decoder");
    } else {
        context->width = Width;
        context->height = Height;
        if (avcodec_open2(context, codec, nullptr) < 0) state.SkipWithError("decoder refused the picture");
        for (auto _ : state) {
            if (avcodec_send_packet(context, packet) < 0 || avcodec_receive_frame(context, frame) < 0) {
                state.SkipWithError("decoding failed");
                break;
            }
            benchmark::DoNotOptimize(frame->data[0][0]);
            av_frame_unref(frame);
        }
    }
    av_frame_free(&frame);
    avcodec_free_context(&context);
    av_packet_free(&packet);
    state.SetItemsProcessed(state.iterations());
}

void BM_PackV210(benchmark::State& state) {
    Pack(state, pxFormatV210);
}
BENCHMARK(BM_PackV210)->Unit(benchmark::kMillisecond);
void BM_PackV210_LibavcodecEncoder(benchmark::State& state) {
    Encoder(state, AV_CODEC_ID_V210, AV_PIX_FMT_YUV422P10LE);
}
BENCHMARK(BM_PackV210_LibavcodecEncoder)->Unit(benchmark::kMillisecond);
void BM_PackV410(benchmark::State& state) {
    Pack(state, pxFormatV410);
}
BENCHMARK(BM_PackV410)->Unit(benchmark::kMillisecond);
void BM_PackV410_LibavcodecEncoder(benchmark::State& state) {
    Encoder(state, AV_CODEC_ID_V410, AV_PIX_FMT_YUV444P10LE);
}
BENCHMARK(BM_PackV410_LibavcodecEncoder)->Unit(benchmark::kMillisecond);
void BM_PackY416(benchmark::State& state) {
    Pack(state, pxFormatY416);
}
BENCHMARK(BM_PackY416)->Unit(benchmark::kMillisecond);
void BM_UnpackV210(benchmark::State& state) {
    Unpack(state, pxFormatV210);
}
BENCHMARK(BM_UnpackV210)->Unit(benchmark::kMillisecond);
void BM_UnpackV210_LibavcodecDecoder(benchmark::State& state) {
    Decoder(state, AV_CODEC_ID_V210, pxFormatV210);
}
BENCHMARK(BM_UnpackV210_LibavcodecDecoder)->Unit(benchmark::kMillisecond);
void BM_UnpackV410(benchmark::State& state) {
    Unpack(state, pxFormatV410);
}
BENCHMARK(BM_UnpackV410)->Unit(benchmark::kMillisecond);
void BM_UnpackV410_LibavcodecDecoder(benchmark::State& state) {
    Decoder(state, AV_CODEC_ID_V410, pxFormatV410);
}
BENCHMARK(BM_UnpackV410_LibavcodecDecoder)->Unit(benchmark::kMillisecond);
void BM_UnpackY416(benchmark::State& state) {
    Unpack(state, pxFormatY416);
}
BENCHMARK(BM_UnpackY416)->Unit(benchmark::kMillisecond);

} // namespace
