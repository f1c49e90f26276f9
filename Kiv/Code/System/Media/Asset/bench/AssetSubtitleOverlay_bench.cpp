// Subtitles laid over 1080p pictures by the picture processor, measured
// against the time one picture may take at 60 pictures a second: the same
// cue held over many pictures (drawn once), a new cue on every picture
// (drawn each time), and the processor's copy of the picture alone. Each
// run reports its mean time per picture (the first drawing included) as a
// share of that budget; a figure, not a verdict, as the machine may be busy.
#include "CByteArray.h"
#include "Media/Asset/CAssetVideoProcessor.h"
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
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace Orvelle::Kiv;

constexpr int Width = 1920;
constexpr int Height = 1080;
constexpr double BudgetMilliseconds = 1000.0 / 60.0;

RObject<CVideoSample> Picture() {
    RObject<CByteArray> bytes(new CByteArray(Width * Height * 4));
    for (int i = 0; i < Width * Height * 4; i++)
        bytes->GetData()[i] = static_cast<unsigned char>(i * 7);
    RObject<CPixelBufferDataReference> reference(new CPixelBufferDataReference(bytes, Width * 4));
    RObject<CVideoSample> picture(new CVideoSample(0, 1, 0));
    picture->SetDataReference(reference);
    return picture;
}

// Bitmap samples of count two-line cues, one after another, drawn at 1080p.
std::vector<RObject<CSubtitleSample>> Cues(int count) {
    std::string document = "WEBVTT\n\n";
    for (int i = 0; i < count; i++) {
        char cue[160];
        snprintf(cue, sizeof cue,
                 "00:%02d.000 --> 00:%02d.000 line:80%%\nCue number %d on two lines\n<i>second</i> line\n\n",
                 i, i + 1, i);
        document += cue;
    }
    RObject<CVttBitmapConverter> converter(new CVttBitmapConverter());
    RObject<CGraphicsContext> context(new CGraphicsContext_CoreVideo());
    converter->SetGraphicsContext(context);
    converter->SetProperty(CodeBookProperty::SubtitleBitmapWidth, Width);
    converter->SetProperty(CodeBookProperty::SubtitleBitmapHeight, Height);
    RObject<CSubtitleProperties> properties(new CSubtitleProperties());
    properties->SetFormat(FourCharCode("vtt "));
    properties->SetTimeScale(1000);
    std::vector<RObject<CSubtitleSample>> cues;
    if (converter->SetInputProperties(properties) < 0 || converter->Begin() < 0) return cues;
    RObject<CSubtitleSample> input(new CSubtitleSample(count * 1000));
    RObject<CBufferDataReference> data(new CBufferDataReference(RObject<CByteArray>(new CByteArray(
        reinterpret_cast<const unsigned char*>(document.data()), static_cast<int>(document.size())))));
    input->SetDataReference(data);
    bool more = false;
    CSubtitleSample* out = nullptr;
    int result = converter->Convert(input, out, more);
    for (;;) {
        if (out != nullptr && out->HasDataReference())
            cues.emplace_back(out);
        else if (out != nullptr)
            out->Release();
        if (result < 0 || !more) break;
        result = converter->Convert(nullptr, out, more);
    }
    return cues;
}

RObject<CAssetVideoProcessorIPP> Processor() {
    RObject<CVideoProperties> input(new CVideoProperties());
    input->SetFormat(FourCharCode("BGRA"));
    input->SetWidth(Width);
    input->SetHeight(Height);
    input->SetTimeScale(60);
    input->SetFrameDuration(1);
    RObject<CAssetVideoProcessorIPP> processor(CAssetVideoProcessorIPP::Create());
    processor->SetInputProperties(input);
    processor->SetTargetDimensions(Width, Height);
    processor->Begin();
    return processor;
}

void ReportBudget(benchmark::State& state, double seconds, int64_t pictures) {
    if (pictures == 0) return;
    const double perPicture = seconds * 1000.0 / static_cast<double>(pictures);
    state.counters["budget_%"] = 100.0 * perPicture / BudgetMilliseconds;
}

// cueFor(i) is the subtitle of the i-th picture.
template <typename CueFor> void Measured(benchmark::State& state, CueFor cueFor) {
    RObject<CAssetVideoProcessorIPP> processor(Processor());
    RObject<CVideoSample> picture(Picture());
    int64_t pictures = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (processor->AddSourceSample(picture, cueFor(pictures)) != 0) {
            state.SkipWithError("picture refused");
            break;
        }
        CVideoSample* out = nullptr;
        processor->GetTargetSample(out);
        benchmark::DoNotOptimize(out);
        if (out != nullptr) out->Release();
        pictures++;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetItemsProcessed(pictures);
    ReportBudget(state, seconds, pictures);
}

void BM_SubtitleHeldOver1080p(benchmark::State& state) {
    std::vector<RObject<CSubtitleSample>> cues = Cues(1);
    if (cues.empty()) return state.SkipWithError("no cue drawn");
    Measured(state, [&](int64_t) { return cues[0].ObjectPointer(); });
}
BENCHMARK(BM_SubtitleHeldOver1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(600);

void BM_NewSubtitleEvery1080pPicture(benchmark::State& state) {
    std::vector<RObject<CSubtitleSample>> cues = Cues(50);
    if (cues.empty()) return state.SkipWithError("no cue drawn");
    // Each picture gets a cue the processor has not drawn yet: a fresh copy
    // of the scene, drawn again when it is laid over.
    Measured(state, [&](int64_t i) {
        static RObject<CSubtitleSample> fresh;
        RObject<CMediaSampleDataReference> scene(
            cues[static_cast<size_t>(i) % cues.size()]->GetDataReference());
        fresh = new CSubtitleSample(1000);
        fresh->SetDataReference(scene);
        return fresh.ObjectPointer();
    });
}
BENCHMARK(BM_NewSubtitleEvery1080pPicture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

void BM_No1080pSubtitle(benchmark::State& state) {
    // A gap between cues: the picture is copied and nothing laid over it.
    RObject<CSubtitleSample> gap(new CSubtitleSample(1000));
    Measured(state, [&](int64_t) { return gap.ObjectPointer(); });
}
BENCHMARK(BM_No1080pSubtitle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(600);

} // namespace
