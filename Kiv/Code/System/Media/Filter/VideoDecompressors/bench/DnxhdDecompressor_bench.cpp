// The DNxHD decompressor at 1080p beside libavcodec decoding the same frames
// with the same thread count (4, the component's default) in the same run.
// Both figures include packing into 'UYVY' or 'v210'; the planar peer's do not.
#include "Media/CVideoProperties.h"
#include "Media/Filter/VideoDecompressors/CAvidDNxHDDecompressor.h"
#include "Media/PropertyKeys.h"
#include "VideoDecoderBenchSupport.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

using namespace videobench;

constexpr int Width = 1920, Height = 1080, Threads = 4;

// Five frames of a moving gradient from libavcodec's encoder.
const std::vector<Bytes>& Frames(bool deep) {
    static std::vector<Bytes> frames[2];
    std::vector<Bytes>& out = frames[deep];
    if (!out.empty()) return out;
    out = Encode(AV_CODEC_ID_DNXHD, Width, Height, deep ? AV_PIX_FMT_YUV422P10LE : AV_PIX_FMT_YUV422P,
                 deep ? 185000000 : 120000000, 5, [deep](AVFrame* frame, int i) {
                     for (int p = 0; p < 3; ++p) {
                         const int w = p == 0 ? Width : Width / 2;
                         for (int y = 0; y < Height; ++y)
                             for (int x = 0; x < w; ++x) {
                                 const int v = 64 + ((x * 3 + y * 2 + i * 16 + p * 40) % 800);
                                 if (deep)
                                     reinterpret_cast<uint16_t*>(frame->data[p] + y * frame->linesize[p])[x] =
                                         uint16_t(v);
                                 else
                                     frame->data[p][y * frame->linesize[p] + x] = uint8_t(v >> 2);
                             }
                     }
                 });
    return out;
}

void Ours(benchmark::State& state, bool deep) {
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
    DecodeSamples(state, decoder, Frames(deep), false);
}

// The peer's pictures are planar; ours come packed. So that both sides do the same work, the
// peer packs each picture too, with its own tools: swscale's unscaled converter to UYVY, and
// for v210 (a layout swscale has not) the library's v210 encoder, which packs on the calling
// thread (it has no slice threads; its frame threads would leave pictures unpacked when the
// timing stops). Both write into memory that is kept from picture to picture, as the
// component's output pool does.
struct UyvyPacker {
    std::vector<uint8_t> picture = std::vector<uint8_t>(size_t(Width) * Height * 2);
    SwsContext* scaler = nullptr;
    ~UyvyPacker() { sws_freeContext(scaler); }
    bool operator()(const AVFrame* frame) {
        scaler =
            sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format), Width,
                                 Height, AV_PIX_FMT_UYVY422, SWS_POINT, nullptr, nullptr, nullptr);
        uint8_t* target[4] = {picture.data(), nullptr, nullptr, nullptr};
        const int strides[4] = {Width * 2, 0, 0, 0};
        return scaler != nullptr &&
               sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, target, strides) == Height;
    }
};

struct V210Packer {
    AVCodecContext* context = nullptr;
    AVPacket* packet = av_packet_alloc();
    V210Packer() {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_V210);
        context = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
        if (context == nullptr) return;
        context->width = Width;
        context->height = Height;
        context->pix_fmt = AV_PIX_FMT_YUV422P10LE;
        context->time_base = {1, 25};
        context->thread_count = 1;
        if (avcodec_open2(context, codec, nullptr) < 0) avcodec_free_context(&context);
    }
    ~V210Packer() {
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }
    bool operator()(const AVFrame* frame) {
        if (context == nullptr || avcodec_send_frame(context, frame) < 0) return false;
        bool packed = false;
        while (avcodec_receive_packet(context, packet) == 0) {
            packed = true;
            av_packet_unref(packet);
        }
        return packed;
    }
};

template <typename Packer> void Peer(benchmark::State& state, bool deep) {
    Packer packer;
    bool failed = false;
    DecodePeer(state, AV_CODEC_ID_DNXHD, Frames(deep), Threads, FF_THREAD_SLICE,
               [&](const AVFrame* frame) { failed = !packer(frame) || failed; });
    if (failed) state.SkipWithError("the peer did not pack a picture");
}

// The peer's decoding alone, for the share the packing takes.
void PlanarPeer(benchmark::State& state, bool deep) {
    DecodePeer(state, AV_CODEC_ID_DNXHD, Frames(deep), Threads, FF_THREAD_SLICE);
}

void BM_Dnxhd1237_UYVY(benchmark::State& state) {
    Ours(state, false);
}
void BM_Dnxhd1237_Peer(benchmark::State& state) {
    Peer<UyvyPacker>(state, false);
}
void BM_Dnxhd1237_PeerPlanar(benchmark::State& state) {
    PlanarPeer(state, false);
}
void BM_Dnxhd1235_v210(benchmark::State& state) {
    Ours(state, true);
}
void BM_Dnxhd1235_Peer(benchmark::State& state) {
    Peer<V210Packer>(state, true);
}
void BM_Dnxhd1235_PeerPlanar(benchmark::State& state) {
    PlanarPeer(state, true);
}
BENCHMARK(BM_Dnxhd1237_UYVY)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dnxhd1237_Peer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dnxhd1237_PeerPlanar)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dnxhd1235_v210)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dnxhd1235_Peer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dnxhd1235_PeerPlanar)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
