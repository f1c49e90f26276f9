// The picture processors on the CPU and on the graphics processor (for
// plain pictures and for video asset samples), in the same run on the same
// 1080p pictures: a subtitle laid over a picture of the target size, and a
// picture scaled to 720p. Each reports the process's CPU time a picture
// (the software renderer's threads included) and its share of the 60 fps
// picture budget, CPU time rather than wall time because the machine may be
// busy with others' work; the share is a figure, not a verdict.
#include "CByteArray.h"
#include "Media/Asset/CAssetVideoProcessor.h"
#include "Media/Asset/CSubtitleAssetReader.h"
#include "Media/Asset/CVideoAssetSample.h"
#include "Media/Asset/GPU/CAssetVideoProcessorCI.h"
#include "Media/Asset/GPU/CVideoAssetSampleProcessor.h"
#include "Media/CBufferDataReference.h"
#include "Media/CGraphicsContext_CoreVideo.h"
#include "Media/CPixelBufferDataReference.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/PropertyKeys.h"
#include "Media/Vtt/VttBitmapConverter.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <string>

namespace {

using namespace Orvelle::Kiv;

constexpr int Width = 1920;
constexpr int Height = 1080;
constexpr double BudgetMilliseconds = 1000.0 / 60.0;

RObject<CVideoSample> Picture() {
    RObject<CByteArray> bytes(new CByteArray(Width * Height * 4));
    for (int i = 0; i < Width * Height * 4; i++)
        bytes->GetData()[i] = static_cast<unsigned char>(i % 4 == 3 ? 255 : i * 7);
    RObject<CPixelBufferDataReference> reference(new CPixelBufferDataReference(bytes, Width * 4));
    RObject<CVideoSample> picture(new CVideoSample(0, 1, 0));
    picture->SetDataReference(reference);
    return picture;
}

RObject<CSubtitleSample> Cue() {
    RObject<CVttBitmapConverter> converter(new CVttBitmapConverter());
    RObject<CGraphicsContext> context(new CGraphicsContext_CoreVideo());
    converter->SetGraphicsContext(context);
    converter->SetProperty(CodeBookProperty::SubtitleBitmapWidth, Width);
    converter->SetProperty(CodeBookProperty::SubtitleBitmapHeight, Height);
    RObject<CSubtitleProperties> properties(new CSubtitleProperties());
    properties->SetFormat(FourCharCode("vtt "));
    properties->SetTimeScale(1000);
    if (converter->SetInputProperties(properties) < 0 || converter->Begin() < 0) return {};
    const std::string text =
        "WEBVTT\n\n00:00.000 --> 00:10.000 line:80%\nA cue on two lines\nover the picture\n";
    RObject<CSubtitleSample> input(new CSubtitleSample(10000));
    RObject<CBufferDataReference> data(new CBufferDataReference(RObject<CByteArray>(
        new CByteArray(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size())))));
    input->SetDataReference(data);
    bool more = false;
    CSubtitleSample* out = nullptr;
    converter->Convert(input, out, more);
    while (out == nullptr && more)
        converter->Convert(nullptr, out, more);
    return RObject<CSubtitleSample>(out);
}

double ProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

RObject<CVideoProperties> Input() {
    RObject<CVideoProperties> input(new CVideoProperties());
    input->SetFormat(FourCharCode("BGRA"));
    input->SetWidth(Width);
    input->SetHeight(Height);
    input->SetTimeScale(60);
    input->SetFrameDuration(1);
    return input;
}

// Runs one picture through per iteration; picture() gives false when refused.
template <typename OnePicture> void Measure(benchmark::State& state, OnePicture picture) {
    int64_t pictures = 0;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ProcessSeconds();
    for (auto _ : state) {
        if (!picture()) {
            state.SkipWithError("picture refused");
            break;
        }
        pictures++;
    }
    const double cpu = ProcessSeconds() - cpuStart;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetItemsProcessed(pictures);
    if (pictures == 0) return;
    const double perPicture = cpu * 1000.0 / static_cast<double>(pictures);
    state.counters["cpu_ms"] = perPicture;
    state.counters["wall_ms"] = seconds * 1000.0 / static_cast<double>(pictures);
    state.counters["budget_%"] = 100.0 * perPicture / BudgetMilliseconds;
}

template <typename Processor>
void Run(benchmark::State& state, int targetWidth, int targetHeight, bool withCue) {
    RObject<Processor> processor(Processor::Create());
    processor->SetInputProperties(Input());
    processor->SetTargetDimensions(targetWidth, targetHeight);
    if (processor->Begin() != 0) return state.SkipWithError("no processor");
    RObject<CVideoSample> picture(Picture());
    RObject<CSubtitleSample> cue(withCue ? Cue() : RObject<CSubtitleSample>());
    if (withCue && cue == nullptr) return state.SkipWithError("no cue drawn");
    Measure(state, [&] {
        if (processor->AddSourceSample(picture, cue) != 0) return false;
        CVideoSample* out = nullptr;
        processor->GetTargetSample(out);
        benchmark::DoNotOptimize(out);
        if (out != nullptr) out->Release();
        return true;
    });
    processor->End();
}

void RunSamples(benchmark::State& state, int targetWidth, int targetHeight, bool withCue) {
    RObject<CVideoAssetSampleProcessor> processor(new CVideoAssetSampleProcessor());
    processor->SetSourceDimensions(Width, Height);
    processor->SetTargetDimensions(targetWidth, targetHeight);
    if (processor->Begin() != 0) return state.SkipWithError("no processor");
    RObject<CVideoAssetSample> frame(new CVideoAssetSample());
    frame->SetVideoSample(Input(), Picture(), 0, 0, false);
    RObject<CSubtitleAssetSample> subtitle;
    if (withCue) {
        RObject<CSubtitleSample> cue(Cue());
        if (cue == nullptr) return state.SkipWithError("no cue drawn");
        subtitle = new CSubtitleAssetSample();
        subtitle->SetSubtitleSample(nullptr, cue, 0, 0);
    }
    Measure(state, [&] {
        if (processor->AddSourceSample(frame, subtitle) != 0) return false;
        CVideoAssetSample* out = nullptr;
        processor->GetTargetSample(out);
        benchmark::DoNotOptimize(out);
        if (out != nullptr) out->Release();
        return true;
    });
    processor->End();
}

void BM_CpuSubtitleOver1080p(benchmark::State& state) {
    Run<CAssetVideoProcessorIPP>(state, Width, Height, true);
}
void BM_GpuSubtitleOver1080p(benchmark::State& state) {
    Run<CAssetVideoProcessorCI>(state, Width, Height, true);
}
void BM_Cpu1080pTo720p(benchmark::State& state) {
    Run<CAssetVideoProcessorIPP>(state, 1280, 720, false);
}
void BM_Gpu1080pTo720p(benchmark::State& state) {
    Run<CAssetVideoProcessorCI>(state, 1280, 720, false);
}
void BM_GpuSamplesSubtitleOver1080p(benchmark::State& state) {
    RunSamples(state, Width, Height, true);
}
void BM_GpuSamples1080pTo720p(benchmark::State& state) {
    RunSamples(state, 1280, 720, false);
}
BENCHMARK(BM_CpuSubtitleOver1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);
BENCHMARK(BM_GpuSubtitleOver1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);
BENCHMARK(BM_Cpu1080pTo720p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);
BENCHMARK(BM_Gpu1080pTo720p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);
BENCHMARK(BM_GpuSamplesSubtitleOver1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);
BENCHMARK(BM_GpuSamples1080pTo720p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

} // namespace
