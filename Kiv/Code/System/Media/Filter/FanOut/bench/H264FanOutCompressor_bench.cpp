// One 1080p30 input coded into three variants by the compressor component (one encoder per
// variant over the shared lookahead) against three separate x264 encoders with the same
// settings running at once. Wall time is the real time; CPU time is the whole process's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "CByteArray.h"
#include "Media/CPixelBufferDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/FanOut/CH264FanOutCompressor.h"
#include "Media/Filter/FanOut/X264Fanout.h"
#include "RObject.h"

namespace K = Orvelle::Kiv;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 60;
constexpr float kRateFactors[] = {20.0f, 26.0f, 32.0f};
constexpr int kThreads = 2;

const std::vector<K::RObject<K::CByteArray>>& Frames() {
    static const auto frames = [] {
        std::vector<K::RObject<K::CByteArray>> all;
        const int size = kWidth * kHeight * 3 / 2;
        for (int n = 0; n < kFrames; ++n) {
            K::RObject<K::CByteArray> frame(new K::CByteArray(size));
            unsigned char* f = frame->GetData();
            for (int i = kWidth * kHeight; i < size; ++i)
                f[i] = 128;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    double v = 128 + 50 * std::sin((x + 4 * n) * 0.03) * std::cos((y - 3 * n) * 0.02) +
                               ((x ^ y) & 15);
                    const int sx = (n * 13) % (kWidth - 200), sy = (n * 7) % (kHeight - 200);
                    if (x >= sx && x < sx + 200 && y >= sy && y < sy + 200) v = 220 - ((x + y) & 31);
                    f[size_t(y) * kWidth + x] = uint8_t(v);
                }
            all.push_back(frame);
        }
        return all;
    }();
    return frames;
}

void SetText(K::IProperties* bag, const char* key, const char* text) {
    bag->SetProperty(key, int(std::strlen(text)) + 1, reinterpret_cast<const unsigned char*>(text));
}

void BM_CompressorThreeVariants(benchmark::State& state) {
    Frames();
    size_t bytes = 0;
    for (auto _ : state) {
        K::RObject<K::CH264FanOutCompressor> compressor(new K::CH264FanOutCompressor());
        SetText(compressor, "preset", "veryfast");
        compressor->SetProperty("threads", int32_t(kThreads));
        compressor->SetProperty("variable_framerate", int32_t(0));
        for (float factor : kRateFactors) {
            K::CCompressorVariant* variant = nullptr;
            compressor->AddVariant(variant);
            variant->SetProperty("rate_control_method", int32_t(1));
            variant->SetProperty("rate_factor_constant", factor);
            variant->Release();
        }
        K::RObject<K::CVideoProperties> input(new K::CVideoProperties());
        input->SetFormat(K::FourCharCode("I420"));
        input->SetWidth(kWidth);
        input->SetHeight(kHeight);
        input->SetTimeScale(30);
        input->SetFrameDuration(1);
        input->SetFieldOrder(1);
        input->SetPixelAspectRatio({1, 1});
        compressor->SetInputProperties(input);
        compressor->SetOutputFormat(K::FourCharCode("h264"));
        if (compressor->Begin() < 0) {
            state.SkipWithError("the compressor did not begin");
            return;
        }
        auto take = [&](K::CVideoSample* input) {
            int pending = 0;
            do {
                K::CVideoSample* out = nullptr;
                int variant = 0;
                compressor->Compress(input, 0, out, variant, pending);
                input = nullptr;
                if (out != nullptr) {
                    K::RObject<K::CMediaSampleDataReference> reference(out->GetDataReference());
                    bytes += size_t(reference->GetLength());
                    out->Release();
                }
            } while (pending < 0);
        };
        for (int n = 0; n < kFrames; ++n) {
            K::RObject<K::CPixelBufferDataReference> pixels(
                new K::CPixelBufferDataReference(Frames()[size_t(n)], kWidth));
            K::RObject<K::CVideoSample> sample(new K::CVideoSample(0, 1, 0));
            sample->SetDataReference(pixels);
            sample->SetTime(n);
            take(sample);
        }
        take(nullptr);
        compressor->End();
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["fps"] =
        benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The same parameters the compressor builds, one encoder each.
void EncodeAlone(float rateFactor, size_t& bytes) {
    x264_param_t p;
    x264_param_default_preset(&p, "veryfast", nullptr);
    p.i_threads = kThreads;
    p.i_csp = X264_CSP_I420;
    p.i_width = kWidth;
    p.i_height = kHeight;
    p.i_fps_num = 30;
    p.i_fps_den = 1;
    p.i_timebase_num = 1;
    p.i_timebase_den = 30;
    p.b_vfr_input = 0;
    p.rc.i_rc_method = X264_RC_CRF;
    p.rc.f_rf_constant = rateFactor;
    x264_t* encoder = x264_encoder_open(&p);
    if (encoder == nullptr) return;
    x264_picture_t picture;
    x264_picture_init(&picture);
    picture.img.i_csp = X264_CSP_I420;
    picture.img.i_plane = 3;
    picture.img.i_stride[0] = kWidth;
    picture.img.i_stride[1] = picture.img.i_stride[2] = kWidth / 2;
    x264_picture_t out;
    x264_nal_t* nals = nullptr;
    int count = 0;
    for (int n = 0; n < kFrames; ++n) {
        unsigned char* data = Frames()[size_t(n)]->GetData();
        picture.img.plane[0] = data;
        picture.img.plane[1] = data + kWidth * kHeight;
        picture.img.plane[2] = data + kWidth * kHeight * 5 / 4;
        picture.i_pts = n;
        const int size = x264_encoder_encode(encoder, &nals, &count, &picture, &out);
        if (size > 0) bytes += size_t(size);
    }
    while (x264_encoder_delayed_frames(encoder) > 0) {
        const int size = x264_encoder_encode(encoder, &nals, &count, nullptr, &out);
        if (size < 0) break;
        bytes += size_t(size);
    }
    x264_encoder_close(encoder);
}

void BM_ThreeSeparateX264(benchmark::State& state) {
    Frames();
    size_t bytes[3] = {};
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int v = 0; v < 3; ++v)
            threads.emplace_back([&, v] { EncodeAlone(kRateFactors[v], bytes[v]); });
        for (auto& thread : threads)
            thread.join();
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["fps"] =
        benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_CompressorThreeVariants)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(3);
BENCHMARK(BM_ThreeSeparateX264)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(3);
