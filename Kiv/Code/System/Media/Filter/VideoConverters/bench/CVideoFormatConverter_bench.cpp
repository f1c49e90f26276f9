// The format converter's routes and the deinterlacer at 1920 x 1080 on one thread,
// each against its peer in the same run: libswscale doing the same conversion (or,
// where libswscale has no such format, the nearest one it has, marked "near"), and
// libavfilter's yadif for the deinterlacer. Every case appears as "Kiv/<pair>" and
// "Peer/<pair>"; the frames per second ("fps") and their ratio are what matter.
//
//   kivvideoconverters_CVideoFormatConverter_bench --benchmark_repetitions=3
//       --benchmark_report_aggregates_only=true

#include "Media/CPixelBufferDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoConverters/CDeinterlaceConverter.h"
#include "Media/Filter/VideoConverters/CVideoFormatConverter.h"
#include "Media/PropertyKeys.h"
#include "CByteArray.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

constexpr unsigned int F(const char (&text)[5]) {
    return FourCharCode(text);
}

void Noise(uint8_t* bytes, size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(random());
}

RObject<CVideoProperties> Properties(unsigned int format, int fieldOrder = 1) {
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(format);
    properties->SetWidth(kWidth);
    properties->SetHeight(kHeight);
    properties->SetFrameRate(Rational<int>(25, 1));
    properties->SetFieldOrder(fieldOrder);
    return properties;
}

// A frame of the format filled with noise ('r4fl' with floats in 0..1).
RObject<CVideoSample> Frame(unsigned int format, uint32_t seed) {
    RObject<CVideoProperties> properties = Properties(format);
    RObject<CByteArray> array(new CByteArray(properties->GetSampleLength()));
    Noise(array->GetData(), size_t(properties->GetSampleLength()), seed);
    if (format == F("r4fl")) {
        float* f = reinterpret_cast<float*>(array->GetData());
        for (int i = 0; i < properties->GetSampleLength() / 4; ++i)
            f[i] = float(i % 251) / 250.0f;
    }
    RObject<CVideoSample> sample(new CVideoSample(0, 1, 0));
    RObject<CPixelBufferDataReference> pixels(new CPixelBufferDataReference(array, properties->GetStride()));
    sample->SetDataReference(pixels);
    return sample;
}

void Kiv(benchmark::State& state, unsigned int in, unsigned int out) {
    RObject<CVideoFormatConverter> converter(new CVideoFormatConverter());
    if (converter->SetInputProperties(Properties(in)) < 0 || converter->SetOutputFormat(out) < 0 ||
        converter->Begin() < 0) {
        state.SkipWithError("the converter refused the pair");
        return;
    }
    RObject<CVideoSample> input = Frame(in, 7);
    for (auto _ : state) {
        CVideoSample* output = nullptr;
        if (converter->Convert(input, output) < 0) {
            state.SkipWithError("conversion failed");
            break;
        }
        benchmark::DoNotOptimize(output);
        ReleaseReference(output); // back to the filter's pool
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void Sws(benchmark::State& state, AVPixelFormat from, AVPixelFormat to, int flags) {
    uint8_t* src[4];
    uint8_t* dst[4];
    int srcStride[4], dstStride[4];
    if (av_image_alloc(src, srcStride, kWidth, kHeight, from, 64) < 0 ||
        av_image_alloc(dst, dstStride, kWidth, kHeight, to, 64) < 0) {
        state.SkipWithError("no image");
        return;
    }
    Noise(src[0], size_t(av_image_get_buffer_size(from, kWidth, kHeight, 64)), 7);
    SwsContext* sws =
        sws_getContext(kWidth, kHeight, from, kWidth, kHeight, to, flags, nullptr, nullptr, nullptr);
    if (sws == nullptr) {
        state.SkipWithError("libswscale refused the pair");
        return;
    }
    for (auto _ : state) {
        sws_scale(sws, src, srcStride, 0, kHeight, dst, dstStride);
        benchmark::DoNotOptimize(dst[0]);
        benchmark::ClobberMemory();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    sws_freeContext(sws);
    av_freep(&src[0]);
    av_freep(&dst[0]);
}

struct Route {
    const char* name;
    unsigned int in, out;
    AVPixelFormat from, to;
    bool near; // libswscale has no such format: the nearest conversion it has
    int flags;
};

const Route kRoutes[] = {
    // ConvertToPackedRGB
    {"UYVY->BGRA", F("UYVY"), F("BGRA"), AV_PIX_FMT_UYVY422, AV_PIX_FMT_BGRA, false, SWS_BILINEAR},
    {"YUYV->BGRA", F("YUYV"), F("BGRA"), AV_PIX_FMT_YUYV422, AV_PIX_FMT_BGRA, false, SWS_BILINEAR},
    {"I420->BGRA", F("I420"), F("BGRA"), AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGRA, false, SWS_BILINEAR},
    {"I420->RGBA", F("I420"), F("RGBA"), AV_PIX_FMT_YUV420P, AV_PIX_FMT_RGBA, false, SWS_BILINEAR},
    {"I422->24", F("I422"), 24, AV_PIX_FMT_YUV422P, AV_PIX_FMT_RGB24, false, SWS_BILINEAR},
    {"I444->24", F("I444"), 24, AV_PIX_FMT_YUV444P, AV_PIX_FMT_RGB24, false, SWS_BILINEAR},
    {"I411->BGRA", F("I411"), F("BGRA"), AV_PIX_FMT_YUV411P, AV_PIX_FMT_BGRA, false, SWS_BILINEAR},
    {"BGRA->RGBA", F("BGRA"), F("RGBA"), AV_PIX_FMT_BGRA, AV_PIX_FMT_RGBA, false, SWS_BILINEAR},
    {"24->BGRA", 24, F("BGRA"), AV_PIX_FMT_RGB24, AV_PIX_FMT_BGRA, false, SWS_BILINEAR},
    {"32->BGRA", 32, F("BGRA"), AV_PIX_FMT_ARGB, AV_PIX_FMT_BGRA, false, SWS_BILINEAR},
    {"BGRA->24BG", F("BGRA"), F("24BG"), AV_PIX_FMT_BGRA, AV_PIX_FMT_BGR24, false, SWS_BILINEAR},
    {"L64A->32", F("L64A"), 32, AV_PIX_FMT_RGBA64LE, AV_PIX_FMT_RGBA, true, SWS_BILINEAR},
    {"v210->BGRA", F("v210"), F("BGRA"), AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_BGRA, true, SWS_BILINEAR},
    {"v308->BGRA", F("v308"), F("BGRA"), AV_PIX_FMT_YUV444P, AV_PIX_FMT_BGRA, true, SWS_BILINEAR},
    // ConvertToPacked422YUV
    {"I420->UYVY", F("I420"), F("UYVY"), AV_PIX_FMT_YUV420P, AV_PIX_FMT_UYVY422, false, SWS_BILINEAR},
    {"I422->UYVY", F("I422"), F("UYVY"), AV_PIX_FMT_YUV422P, AV_PIX_FMT_UYVY422, false, SWS_BILINEAR},
    {"BGRA->UYVY", F("BGRA"), F("UYVY"), AV_PIX_FMT_BGRA, AV_PIX_FMT_UYVY422, false, SWS_BILINEAR},
    {"YUYV->UYVY", F("YUYV"), F("UYVY"), AV_PIX_FMT_YUYV422, AV_PIX_FMT_UYVY422, false, SWS_BILINEAR},
    {"NV12->UYVY", F("NV12"), F("UYVY"), AV_PIX_FMT_NV12, AV_PIX_FMT_UYVY422, false, SWS_BILINEAR},
    {"v210->UYVY", F("v210"), F("UYVY"), AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_UYVY422, true, SWS_BILINEAR},
    // ConvertToPlanar411YUV
    {"UYVY->I411", F("UYVY"), F("I411"), AV_PIX_FMT_UYVY422, AV_PIX_FMT_YUV411P, false, SWS_BILINEAR},
    {"I422->I411", F("I422"), F("I411"), AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV411P, false, SWS_BILINEAR},
    // ConvertToPlanar420YUV
    {"UYVY->I420", F("UYVY"), F("I420"), AV_PIX_FMT_UYVY422, AV_PIX_FMT_YUV420P, false, SWS_BILINEAR},
    {"BGRA->I420", F("BGRA"), F("I420"), AV_PIX_FMT_BGRA, AV_PIX_FMT_YUV420P, false, SWS_BILINEAR},
    {"I422->I420", F("I422"), F("I420"), AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV420P, false, SWS_BILINEAR},
    {"NV12->I420", F("NV12"), F("I420"), AV_PIX_FMT_NV12, AV_PIX_FMT_YUV420P, false, SWS_BILINEAR},
    {"I444->I420", F("I444"), F("I420"), AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUV420P, false, SWS_LANCZOS},
    // ConvertToPlanar422YUV
    {"UYVY->I422", F("UYVY"), F("I422"), AV_PIX_FMT_UYVY422, AV_PIX_FMT_YUV422P, false, SWS_BILINEAR},
    {"I420->I422", F("I420"), F("I422"), AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P, false, SWS_BILINEAR},
    {"BGRA->I422", F("BGRA"), F("I422"), AV_PIX_FMT_BGRA, AV_PIX_FMT_YUV422P, false, SWS_BILINEAR},
    {"I444->I422", F("I444"), F("I422"), AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUV422P, false, SWS_LANCZOS},
    // ConvertToPlanar444YUV
    {"I420->I444", F("I420"), F("I444"), AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV444P, false, SWS_LANCZOS},
    {"24->I444", 24, F("I444"), AV_PIX_FMT_RGB24, AV_PIX_FMT_YUV444P, false, SWS_BILINEAR},
    // ConvertToBiplanar420YUV
    {"I420->NV12", F("I420"), F("NV12"), AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12, false, SWS_BILINEAR},
    // ConvertToPacked444YUV
    {"I444->v308", F("I444"), F("v308"), AV_PIX_FMT_YUV444P, AV_PIX_FMT_RGB24, true, SWS_BILINEAR},
    {"24->v308", 24, F("v308"), AV_PIX_FMT_RGB24, AV_PIX_FMT_YUV444P, true, SWS_BILINEAR},
    // ConvertToPacked422UYVY_10
    {"v216->v210", F("v216"), F("v210"), AV_PIX_FMT_YUV422P16LE, AV_PIX_FMT_YUV422P10LE, true, SWS_BILINEAR},
    // ConvertToPacked422UYVY_16
    {"v210->v216", F("v210"), F("v216"), AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_YUV422P16LE, true, SWS_BILINEAR},
    {"24BG->v216", F("24BG"), F("v216"), AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV422P16LE, true, SWS_BILINEAR},
    // ConvertToPacked444AYUV_32f
    {"I420->r4fl", F("I420"), F("r4fl"), AV_PIX_FMT_YUV420P, AV_PIX_FMT_GBRAPF32LE, true, SWS_BILINEAR},
    {"y416->r4fl", F("y416"), F("r4fl"), AV_PIX_FMT_AYUV64LE, AV_PIX_FMT_GBRAPF32LE, true, SWS_BILINEAR},
    // ConvertToPacked444AYUV_16
    {"r4fl->y416", F("r4fl"), F("y416"), AV_PIX_FMT_GBRAPF32LE, AV_PIX_FMT_AYUV64LE, true, SWS_BILINEAR},
};

// ---- the deinterlacer against yadif ----

void KivDeinterlace(benchmark::State& state, int mode) {
    RObject<CDeinterlaceConverter> deinterlacer(new CDeinterlaceConverter());
    deinterlacer->SetInputProperties(Properties(F("I422"), 2));
    deinterlacer->SetProperty(CodeBookProperty::DeinterlacerMode, int32_t(mode));
    if (deinterlacer->Begin() < 0) {
        state.SkipWithError("no begin");
        return;
    }
    RObject<CVideoSample> frames[4] = {Frame(F("I422"), 1), Frame(F("I422"), 2), Frame(F("I422"), 3),
                                       Frame(F("I422"), 4)};
    int64_t n = 0;
    for (auto _ : state) {
        CVideoSample* output = nullptr;
        deinterlacer->Convert(frames[n++ % 4], output);
        benchmark::DoNotOptimize(output);
        ReleaseReference(output);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void Yadif(benchmark::State& state) {
    AVFilterGraph* graph = avfilter_graph_alloc();
    if (graph != nullptr) graph->nb_threads = 1; // one thread, as the converters run
    AVFilterContext *source = nullptr, *sink = nullptr;
    const std::string args = "video_size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                             ":pix_fmt=" + std::to_string(AV_PIX_FMT_YUV422P) +
                             ":time_base=1/25:pixel_aspect=1/1";
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    bool ok = graph && outputs && inputs &&
              avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in", args.c_str(),
                                           nullptr, graph) >= 0 &&
              avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                           graph) >= 0;
    if (ok) {
        outputs->name = av_strdup("in"), outputs->filter_ctx = source, outputs->pad_idx = 0,
        outputs->next = nullptr;
        inputs->name = av_strdup("out"), inputs->filter_ctx = sink, inputs->pad_idx = 0,
        inputs->next = nullptr;
        ok = avfilter_graph_parse_ptr(graph, "yadif=mode=send_frame:parity=tff:deint=all", &inputs, &outputs,
                                      nullptr) >= 0 &&
             avfilter_graph_config(graph, nullptr) >= 0;
    }
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    AVFrame* frames[4] = {};
    for (int k = 0; k < 4 && ok; ++k) {
        frames[k] = av_frame_alloc();
        frames[k]->format = AV_PIX_FMT_YUV422P, frames[k]->width = kWidth, frames[k]->height = kHeight;
        ok = av_frame_get_buffer(frames[k], 64) >= 0;
        if (!ok) break;
        frames[k]->interlaced_frame = 1, frames[k]->top_field_first = 1;
        for (int p = 0; p < 3; ++p)
            Noise(frames[k]->data[p], size_t(frames[k]->linesize[p]) * kHeight, k * 3 + p);
    }
    if (!ok) {
        state.SkipWithError("no yadif graph");
    } else {
        AVFrame* input = av_frame_alloc();
        AVFrame* output = av_frame_alloc();
        int64_t n = 0;
        for (auto _ : state) {
            av_frame_ref(input, frames[n % 4]);
            input->pts = n++;
            const int added = av_buffersrc_add_frame_flags(source, input, AV_BUFFERSRC_FLAG_KEEP_REF);
            av_frame_unref(input);
            if (added < 0) {
                state.SkipWithError("yadif refused a frame");
                break;
            }
            while (av_buffersink_get_frame(sink, output) >= 0)
                av_frame_unref(output);
        }
        av_frame_free(&input);
        av_frame_free(&output);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    for (AVFrame*& frame : frames)
        av_frame_free(&frame);
    avfilter_graph_free(&graph);
}

bool Register() {
    for (const Route& r : kRoutes) {
        benchmark::RegisterBenchmark((std::string("Kiv/") + r.name).c_str(), Kiv, r.in, r.out)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("Peer/") + r.name + (r.near ? " (near)" : "")).c_str(), Sws,
                                     r.from, r.to, r.flags)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("Kiv/Deinterlace median", KivDeinterlace, 0)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Kiv/Deinterlace motion-adaptive", KivDeinterlace, 1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Peer/Deinterlace yadif", Yadif)->Unit(benchmark::kMillisecond);
    return true;
}

const bool registered = Register();

} // namespace
