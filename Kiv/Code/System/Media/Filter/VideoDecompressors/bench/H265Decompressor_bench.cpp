// The H.265 decompressor at 1080p beside libavcodec decoding the same stream
// with the same thread count (2 frames in parallel, the component's setting)
// in the same run. Each iteration decodes a 24-frame group with B-frames and
// drains, taking the pictures as they come; the component's figure includes
// the copy into 'I420' samples.
#include "CByteArray.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoDecompressors/CH265Decompressor.h"
#include "Media/Mpeg4/CMpegHevcAccessUnit.h"
#include "Media/Mpeg4/CMpegHevcDataReference.h"
#include "Media/Mpeg4/CMpegHevcProperties.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

namespace {

using namespace Orvelle::Kiv;
using Bytes = std::vector<uint8_t>;

constexpr int Width = 1920, Height = 1080, Threads = 2, Frames = 24;

struct Coded {
    Bytes bytes;
    int64_t pts = 0, dts = 0;
};

// A moving gradient through libavcodec's x265 encoder, Annex B, parameter sets in band.
const std::vector<Coded>& Stream() {
    static std::vector<Coded> out;
    if (!out.empty()) return out;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx265");
    if (codec == nullptr) std::abort();
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = Width;
    context->height = Height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = {1, 25};
    context->framerate = {25, 1};
    av_opt_set(context->priv_data, "preset", "ultrafast", 0);
    av_opt_set(context->priv_data, "x265-params", "log-level=error:bframes=3:keyint=24", 0);
    if (avcodec_open2(context, codec, nullptr) < 0) std::abort();
    AVFrame* frame = av_frame_alloc();
    frame->width = Width;
    frame->height = Height;
    frame->format = context->pix_fmt;
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    auto take = [&] {
        while (avcodec_receive_packet(context, packet) == 0) {
            out.push_back({Bytes(packet->data, packet->data + packet->size), packet->pts, packet->dts});
            av_packet_unref(packet);
        }
    };
    for (int i = 0; i < Frames; ++i) {
        av_frame_make_writable(frame);
        for (int p = 0; p < 3; ++p) {
            const int w = p == 0 ? Width : Width / 2, h = p == 0 ? Height : Height / 2;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    frame->data[p][y * frame->linesize[p] + x] =
                        uint8_t((x * 3 + y * 2 + i * 9 + p * 40) ^ (x >> 4));
        }
        frame->pts = i;
        avcodec_send_frame(context, frame);
        take();
    }
    avcodec_send_frame(context, nullptr);
    take();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return out;
}

void BM_H265_1080p_Ours(benchmark::State& state) {
    const std::vector<Coded>& stream = Stream();
    std::vector<RObject<CVideoSample>> samples;
    for (const Coded& coded : stream) {
        RObject<CByteArray> array(new CByteArray(coded.bytes.data(), int(coded.bytes.size())));
        CMpegHevcDataReference* reference = nullptr;
        if (CMpegHevcDataReference::Create(array.ObjectPointer(), reference) < 0) std::abort();
        RObject<CMpegHevcDataReference> hold(reference);
        RObject<CVideoSample> sample(new CVideoSample(0, 1, int(coded.pts - coded.dts)));
        sample->SetTime(coded.dts);
        sample->SetDataReference(reference);
        samples.push_back(sample);
    }
    RObject<CMpegHevcDataReference> first(
        dynamic_cast<CMpegHevcDataReference*>(samples.front()->GetDataReference()));
    RObject<CMpegHevcAccessUnit> unit(first->GetAccessUnit());
    CMpegHevcProperties* extension = nullptr;
    if (CMpegHevcProperties::Create(unit.ObjectPointer(), extension) < 0) std::abort();
    RObject<CMpegHevcProperties> holdExtension(extension);
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(FourCharCode("h265"));
    properties->SetWidth(Width);
    properties->SetHeight(Height);
    properties->SetFrameRate(Rational<int>(25, 1));
    properties->SetSubsampling(0x22);
    properties->AddExtension(extension);
    CH265Decompressor decoder;
    if (decoder.SetInputProperties(properties) < 0 || decoder.SetOutputFormat(FourCharCode("I420")) < 0 ||
        decoder.Begin() < 0) {
        state.SkipWithError("no decoder");
        return;
    }
    int64_t pictures = 0;
    // Like the peer's loop, every picture ready is taken and let go after each
    // sample written, as a pipeline downstream does.
    auto take = [&] {
        for (CVideoSample* out = nullptr; decoder.ReadSample(out) == 0 && out != nullptr; out = nullptr) {
            out->Release();
            ++pictures;
        }
    };
    for (auto _ : state) {
        for (RObject<CVideoSample>& sample : samples) {
            if (decoder.WriteSample(sample.ObjectPointer()) < 0) state.SkipWithError("decode failed");
            take();
        }
        decoder.WriteSample(nullptr);
        take();
    }
    if (pictures != int64_t(state.iterations()) * Frames) state.SkipWithError("pictures lost");
    state.SetItemsProcessed(pictures);
    decoder.End();
}

void BM_H265_1080p_Peer(benchmark::State& state) {
    std::vector<Coded> stream = Stream();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_HEVC);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->thread_count = Threads;
    context->thread_type = FF_THREAD_FRAME;
    if (avcodec_open2(context, codec, nullptr) < 0) {
        state.SkipWithError("no peer");
        return;
    }
    std::vector<size_t> sizes;
    for (Coded& coded : stream) {
        sizes.push_back(coded.bytes.size());
        coded.bytes.resize(coded.bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int64_t pictures = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < stream.size(); ++i) {
            packet->data = stream[i].bytes.data();
            packet->size = int(sizes[i]);
            avcodec_send_packet(context, packet);
            while (avcodec_receive_frame(context, frame) == 0) {
                av_frame_unref(frame);
                ++pictures;
            }
        }
        avcodec_send_packet(context, nullptr);
        while (avcodec_receive_frame(context, frame) == 0) {
            av_frame_unref(frame);
            ++pictures;
        }
        avcodec_flush_buffers(context);
    }
    state.SetItemsProcessed(pictures);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
}

BENCHMARK(BM_H265_1080p_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_H265_1080p_Peer)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
