// The DV decompressors beside libavcodec decoding the same frames in the same
// run, with the same thread count on both sides: one thread (the caller's),
// then 4 (the components' default; libavcodec's slice threads):
// DVCPRO HD 1080 lines 50 Hz (1440 × 1080) and 625-line DV 4:2:0.
#include "Media/CVideoProperties.h"
#include "Media/Filter/VideoDecompressors/CDvDecompressor.h"
#include "Media/PropertyKeys.h"
#include "VideoDecoderBenchSupport.h"

namespace {

using namespace videobench;

struct System {
    int width, height;
    AVPixelFormat pixelFormat;
    unsigned int format;
};

const System Hd1080{1440, 1080, AV_PIX_FMT_YUV422P, FourCharCode("dvh1")};
const System Sd625{720, 576, AV_PIX_FMT_YUV420P, FourCharCode("dvcp")};

// Four frames of a moving gradient with detail, from libavcodec's DV encoder.
std::vector<Bytes> Frames(const System& system) {
    return Encode(AV_CODEC_ID_DVVIDEO, system.width, system.height, system.pixelFormat, 0, 4,
                  [&system](AVFrame* frame, int i) {
                      for (int p = 0; p < 3; ++p) {
                          const int w = p == 0 ? system.width : system.width / 2;
                          const int h = p == 0 || system.pixelFormat == AV_PIX_FMT_YUV422P
                                            ? system.height
                                            : system.height / 2;
                          for (int y = 0; y < h; ++y)
                              for (int x = 0; x < w; ++x)
                                  frame->data[p][y * frame->linesize[p] + x] = uint8_t(
                                      16 + ((x * 3 + y * 2 + i * 16 + p * 40) % 200) + ((x * y + i) % 7) * 4);
                      }
                  });
}

template <typename Decoder> void Ours(benchmark::State& state, const System& system) {
    const std::vector<Bytes> frames = Frames(system);
    Decoder decoder;
    decoder.SetProperty(CodeBookProperty::FilterThreads, int32_t(state.range(0)));
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(system.format);
    properties->SetWidth(system.width);
    properties->SetHeight(system.height);
    properties->SetFrameRate(Rational<int>(25, 1));
    if (decoder.SetInputProperties(properties) < 0 || decoder.Begin() < 0) {
        state.SkipWithError("no decoder");
        return;
    }
    DecodeSamples(state, decoder, frames, true);
}

void Peer(benchmark::State& state, const System& system) {
    DecodePeer(state, AV_CODEC_ID_DVVIDEO, Frames(system), int(state.range(0)), FF_THREAD_SLICE);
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
// The argument is the thread count of both sides.
BENCHMARK(BM_DvcProHD1080)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DvcProHD1080_Peer)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dv625)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dv625_Peer)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
