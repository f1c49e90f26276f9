// The DNxHD decompressor at 1080p beside libavcodec decoding the same frames
// with the same thread count (4, the component's default) in the same run.
// The component's figure includes packing into 'UYVY' or 'v210'.
#include "Media/CVideoProperties.h"
#include "Media/Filter/VideoDecompressors/CAvidDNxHDDecompressor.h"
#include "Media/PropertyKeys.h"
#include "VideoDecoderBenchSupport.h"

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

void Peer(benchmark::State& state, bool deep) {
    DecodePeer(state, AV_CODEC_ID_DNXHD, Frames(deep), Threads, FF_THREAD_SLICE);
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
