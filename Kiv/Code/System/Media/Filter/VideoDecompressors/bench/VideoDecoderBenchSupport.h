#pragma once

// Shared by the decoder benchmarks that measure against libavcodec: frames
// from its encoder, samples over copies of them, our decoder's loop and the
// peer's loop over the same frames.

#include "CByteArray.h"
#include "Media/CBufferDataReference.h"
#include "Media/CVideoSample.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace videobench {

using namespace Orvelle::Kiv;
using Bytes = std::vector<uint8_t>;

// count frames drawn by fill(frame, index) through libavcodec's encoder at
// 25 Hz; a bitRate of 0 leaves the encoder's own.
template <typename Fill>
std::vector<Bytes> Encode(AVCodecID id, int width, int height, AVPixelFormat pixelFormat, int64_t bitRate,
                          int count, Fill fill) {
    std::vector<Bytes> out;
    const AVCodec* codec = avcodec_find_encoder(id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = width;
    context->height = height;
    context->pix_fmt = pixelFormat;
    context->time_base = {1, 25};
    context->framerate = {25, 1};
    if (bitRate > 0) context->bit_rate = bitRate;
    if (avcodec_open2(context, codec, nullptr) < 0) std::abort();
    AVFrame* frame = av_frame_alloc();
    frame->width = width;
    frame->height = height;
    frame->format = pixelFormat;
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    auto drain = [&] {
        while (avcodec_receive_packet(context, packet) == 0) {
            out.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
    };
    for (int i = 0; i < count; ++i) {
        av_frame_make_writable(frame);
        fill(frame, i);
        frame->pts = i;
        avcodec_send_frame(context, frame);
        drain();
    }
    avcodec_send_frame(context, nullptr);
    drain();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return out;
}

// One sample a frame, over a copy of its bytes.
inline std::vector<RObject<CVideoSample>> Samples(const std::vector<Bytes>& frames) {
    std::vector<RObject<CVideoSample>> samples;
    for (const Bytes& bytes : frames) {
        RObject<CVideoSample> sample(new CVideoSample(0, 1, 0));
        RObject<CByteArray> array(new CByteArray(int(bytes.size())));
        std::memcpy(array->GetData(), bytes.data(), bytes.size());
        RObject<CBufferDataReference> reference(new CBufferDataReference(array.ObjectPointer()));
        sample->SetDataReference(reference.ObjectPointer());
        samples.push_back(sample);
    }
    return samples;
}

// Our decoder, begun, through every sample each iteration. everyPicture:
// a sample that gives no picture back at once is an error.
template <typename Decoder>
void DecodeSamples(benchmark::State& state, Decoder& decoder, const std::vector<Bytes>& frames,
                   bool everyPicture) {
    std::vector<RObject<CVideoSample>> samples = Samples(frames);
    for (auto _ : state)
        for (RObject<CVideoSample>& sample : samples) {
            if (decoder.WriteSample(sample.ObjectPointer()) < 0) state.SkipWithError("decode failed");
            CVideoSample* out = nullptr;
            decoder.ReadSample(out);
            if (out != nullptr)
                out->Release();
            else if (everyPicture)
                state.SkipWithError("no picture");
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(samples.size()));
}

// libavcodec's decoder for id with that many threads (of threadType when
// not 0) through the same frames; take(frame) sees each picture before it is
// let go, where the peer does what our component does after decoding.
template <typename Take>
void DecodePeer(benchmark::State& state, AVCodecID id, std::vector<Bytes> frames, int threads, int threadType,
                Take take) {
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->thread_count = threads;
    if (threadType != 0) context->thread_type = threadType;
    if (avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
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
            while (avcodec_receive_frame(context, frame) == 0) {
                take(frame);
                av_frame_unref(frame);
            }
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
}

inline void DecodePeer(benchmark::State& state, AVCodecID id, std::vector<Bytes> frames, int threads,
                       int threadType = 0) {
    DecodePeer(state, id, std::move(frames), threads, threadType, [](const AVFrame*) {});
}

} // namespace videobench
