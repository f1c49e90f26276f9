// The picture decoders at 1080p beside libavcodec's decoders of the same
// formats, one thread each, decoding the same bytes in the same run.
#include "CByteArray.h"
#include "Media/CBufferDataReference.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoDecompressors/CAnimationDecompressor.h"
#include "Media/Filter/VideoDecompressors/CPsdDecompressor.h"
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

constexpr int Width = 1920, Height = 1080;

// Flat areas, gradients and a moving block: runs and literals both.
uint8_t Pixel(int frame, int c, int x, int y) {
    if (x / 64 == (frame * 5) % 30 && y < 540) return uint8_t(200 - 40 * c);
    if (y < 300) return uint8_t(30 * (c + 1));
    return uint8_t((x * (c + 1) + y * 3 + frame) >> 2);
}

void Put16(Bytes& out, unsigned value) {
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

Bytes PackBitsRow(const uint8_t* row, int n) {
    Bytes out;
    int i = 0;
    while (i < n) {
        int run = 1;
        while (i + run < n && run < 128 && row[i + run] == row[i])
            ++run;
        if (run >= 3) {
            out.push_back(uint8_t(257 - run));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        int literal = 0;
        while (i + literal < n && literal < 128 &&
               !(i + literal + 2 < n && row[i + literal] == row[i + literal + 1] &&
                 row[i + literal] == row[i + literal + 2]))
            ++literal;
        out.push_back(uint8_t(literal - 1));
        out.insert(out.end(), row + i, row + i + literal);
        i += literal;
    }
    return out;
}

const Bytes& PsdFile() {
    static const Bytes file = [] {
        Bytes out = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3};
        for (uint32_t v : {uint32_t(Height), uint32_t(Width)})
            for (int shift = 24; shift >= 0; shift -= 8)
                out.push_back(uint8_t(v >> shift));
        Put16(out, 8);
        Put16(out, 3);
        out.insert(out.end(), 12, 0);
        Put16(out, 1);
        std::vector<Bytes> rows;
        Bytes line(Width);
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < Height; ++y) {
                for (int x = 0; x < Width; ++x)
                    line[size_t(x)] = Pixel(0, c, x, y);
                rows.push_back(PackBitsRow(line.data(), Width));
            }
        for (const Bytes& row : rows)
            Put16(out, unsigned(row.size()));
        for (const Bytes& row : rows)
            out.insert(out.end(), row.begin(), row.end());
        return out;
    }();
    return file;
}

// Ten frames of 24-bit animation from libavcodec's encoder, key frame first.
const std::vector<Bytes>& AnimationPackets() {
    static const std::vector<Bytes> packets = [] {
        std::vector<Bytes> out;
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_QTRLE);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        context->width = Width;
        context->height = Height;
        context->pix_fmt = AV_PIX_FMT_RGB24;
        context->time_base = {1, 25};
        context->gop_size = 100;
        if (avcodec_open2(context, codec, nullptr) < 0) std::abort();
        AVFrame* frame = av_frame_alloc();
        frame->width = Width;
        frame->height = Height;
        frame->format = AV_PIX_FMT_RGB24;
        av_frame_get_buffer(frame, 0);
        AVPacket* packet = av_packet_alloc();
        for (int i = 0; i < 10; ++i) {
            av_frame_make_writable(frame);
            for (int y = 0; y < Height; ++y)
                for (int x = 0; x < Width; ++x)
                    for (int c = 0; c < 3; ++c)
                        frame->data[0][y * frame->linesize[0] + 3 * x + c] = Pixel(i, c, x, y);
            frame->pts = i;
            avcodec_send_frame(context, frame);
            while (avcodec_receive_packet(context, packet) == 0) {
                out.emplace_back(packet->data, packet->data + packet->size);
                av_packet_unref(packet);
            }
        }
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&context);
        return out;
    }();
    return packets;
}

RObject<CVideoSample> Sample(const Bytes& bytes) {
    RObject<CVideoSample> sample(new CVideoSample(0, 1, 0));
    RObject<CByteArray> array(new CByteArray(int(bytes.size())));
    std::memcpy(array->GetData(), bytes.data(), bytes.size());
    RObject<CBufferDataReference> reference(new CBufferDataReference(array.ObjectPointer()));
    sample->SetDataReference(reference.ObjectPointer());
    return sample;
}

RObject<CVideoProperties> Properties(unsigned format, int depth) {
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(format);
    properties->SetWidth(Width);
    properties->SetHeight(Height);
    properties->SetFrameRate(Rational<int>(25, 1));
    properties->SetFieldOrder(1);
    if (depth != 0) {
        RObject<CByteArray> buffer(new CByteArray(4));
        std::memcpy(buffer->GetData(), &depth, 4);
        RObject<CDecoderBufferProperties> extension(new CDecoderBufferProperties(buffer.ObjectPointer()));
        properties->AddExtension(extension.ObjectPointer());
    }
    return properties;
}

void Decode(benchmark::State& state, CVideoDecompressor& decoder, const std::vector<Bytes>& inputs) {
    std::vector<RObject<CVideoSample>> samples;
    for (const Bytes& input : inputs)
        samples.push_back(Sample(input));
    for (auto _ : state) {
        decoder.Flush();
        for (RObject<CVideoSample>& sample : samples) {
            if (decoder.WriteSample(sample.ObjectPointer()) < 0) state.SkipWithError("decode failed");
            CVideoSample* out = nullptr;
            decoder.ReadSample(out);
            benchmark::DoNotOptimize(out);
            if (out != nullptr) out->Release();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(samples.size()));
}

void PeerDecode(benchmark::State& state, AVCodecID id, int bitsPerPixel, const std::vector<Bytes>& inputs) {
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = Width;
    context->height = Height;
    context->bits_per_coded_sample = bitsPerPixel;
    context->thread_count = 1;
    if (avcodec_open2(context, codec, nullptr) < 0) {
        state.SkipWithError("no peer decoder");
        return;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<Bytes> padded;
    for (const Bytes& input : inputs) {
        padded.push_back(input);
        padded.back().resize(input.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    }
    for (auto _ : state) {
        avcodec_flush_buffers(context);
        for (size_t i = 0; i < inputs.size(); ++i) {
            packet->data = padded[i].data();
            packet->size = int(inputs[i].size());
            packet->flags = i == 0 ? AV_PKT_FLAG_KEY : 0;
            if (avcodec_send_packet(context, packet) < 0) state.SkipWithError("peer decode failed");
            while (avcodec_receive_frame(context, frame) == 0) {
                benchmark::DoNotOptimize(frame->data[0]);
                av_frame_unref(frame);
            }
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(inputs.size()));
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
}

void BM_PsdRle1080p(benchmark::State& state) {
    CPsdDecompressor decoder;
    decoder.SetInputProperties(Properties(FourCharCode(".psd"), 0));
    decoder.SetOutputFormat(24);
    decoder.Begin();
    Decode(state, decoder, {PsdFile()});
}
BENCHMARK(BM_PsdRle1080p)->Unit(benchmark::kMillisecond);

void BM_PsdRle1080p_Peer(benchmark::State& state) {
    PeerDecode(state, AV_CODEC_ID_PSD, 0, {PsdFile()});
}
BENCHMARK(BM_PsdRle1080p_Peer)->Unit(benchmark::kMillisecond);

void BM_Animation24_1080p(benchmark::State& state) {
    CAnimationDecompressor decoder;
    decoder.SetInputProperties(Properties(FourCharCode("rle "), 24));
    decoder.Begin();
    Decode(state, decoder, AnimationPackets());
}
BENCHMARK(BM_Animation24_1080p)->Unit(benchmark::kMillisecond);

void BM_Animation24_1080p_Peer(benchmark::State& state) {
    PeerDecode(state, AV_CODEC_ID_QTRLE, 24, AnimationPackets());
}
BENCHMARK(BM_Animation24_1080p_Peer)->Unit(benchmark::kMillisecond);

} // namespace
