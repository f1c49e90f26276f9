// Caption to bitmap: a full line-21 screen (15 rows of 32 characters, one
// pop-on caption) through the CC converter, and the drawing of its picture
// when the sample's data is locked, at 640 x 480 and 1920 x 1080. In the
// same run libavcodec's line-21 decoder decodes the same pairs (it makes
// text, not pictures, so it measures only the decoding share of the work).
//
//   kivmedia_CaptionBitmap_bench [benchmark flags]

#include "CByteArray.h"
#include "Media/CBufferDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/PropertyKeys.h"
#include "Media/Subtitle/CaptionBitmapConverter.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdlib>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

uint8_t Odd(uint8_t value) {
    value &= 0x7F;
    return (__builtin_popcount(value) & 1) != 0 ? value : static_cast<uint8_t>(value | 0x80);
}

using Pair = std::pair<uint8_t, uint8_t>;

// Every row filled, each in another colour, then shown and erased.
std::vector<Pair> FullScreen() {
    static const uint8_t firstBytes[15] = {0x11, 0x11, 0x12, 0x12, 0x15, 0x15, 0x16, 0x16,
                                           0x17, 0x17, 0x10, 0x13, 0x13, 0x14, 0x14};
    std::vector<Pair> pairs;
    auto control = [&](uint8_t a, uint8_t b) {
        pairs.push_back({Odd(a), Odd(b)});
        pairs.push_back({Odd(a), Odd(b)});
    };
    control(0x14, 0x20);
    for (int row = 0; row < 15; ++row) {
        const uint8_t second = static_cast<uint8_t>((row % 2 == 0 || row == 10 ? 0x40 : 0x60) | ((row % 7) << 1));
        control(firstBytes[row], second);
        const std::string text = "ROW " + std::string(1, 'A' + row) + " THE QUICK BROWN FOX JUMPS";
        for (size_t i = 0; i < 32; i += 2) pairs.push_back({Odd(text[i % text.size()]), Odd(text[(i + 1) % text.size()])});
    }
    control(0x14, 0x2F);
    control(0x14, 0x2C);
    return pairs;
}

RObject<CCaptionBitmapConverter> MakeConverter(int width, int height) {
    RObject<CCaptionBitmapConverter> converter = new CCaptionBitmapConverter();
    converter->SetProperty(CodeBookProperty::SubtitleBitmapWidth, width);
    converter->SetProperty(CodeBookProperty::SubtitleBitmapHeight, height);
    RObject<CSubtitleProperties> properties = new CSubtitleProperties();
    properties->SetFormat(FourCharCode("c618"));
    if (converter->SetInputProperties(properties) < 0 || converter->Begin() < 0) abort();
    return converter;
}

// Feeds the pairs one frame each; answers the samples with pictures. The
// converter copies an input's bytes and keeps no hold on the sample, so, as a
// reader handing out one frame at a time may, one input sample is reused: its
// time and its two bytes are rewritten for every frame (libavcodec's side
// likewise reuses one packet).
class Feeder {
public:
    Feeder() : bytes(new CByteArray(2)), sample(new CSubtitleSample(1001)) {
        RObject<CBufferDataReference> reference = new CBufferDataReference(bytes);
        sample->SetDataReference(reference);
    }

    std::vector<RObject<CSubtitleSample>> Convert(CCaptionBitmapConverter* converter, const std::vector<Pair>& pairs,
                                                  int64_t& time) {
        std::vector<RObject<CSubtitleSample>> shown;
        unsigned char* data = bytes->GetData();
        for (const Pair& pair : pairs) {
            sample->SetTime(time);
            time += 1001;
            data[0] = pair.first;
            data[1] = pair.second;
            CSubtitleSample* out = nullptr;
            bool more = false;
            if (converter->Convert(sample, out, more) < 0) abort();
            for (;;) {
                if (out != nullptr) {
                    if (out->HasDataReference()) shown.push_back(RObject<CSubtitleSample>(out));
                    else out->Release();
                }
                if (!more) break;
                if (converter->Convert(static_cast<CSubtitleSample*>(nullptr), out, more) < 0) abort();
            }
        }
        return shown;
    }

private:
    RObject<CByteArray> bytes;
    RObject<CSubtitleSample> sample;
};

void ConvertAndDraw(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const std::vector<Pair> pairs = FullScreen();
    RObject<CCaptionBitmapConverter> converter = MakeConverter(width, height);
    int64_t time = 0;
    Feeder feeder;
    for (auto _ : state) {
        std::vector<RObject<CSubtitleSample>> shown = feeder.Convert(converter, pairs, time);
        if (shown.size() != 1) abort();
        RObject<CMediaSampleDataReference> data = shown[0]->GetDataReference();
        RObject<CLockedDataReference> locked = new CLockedDataReference(data);
        if (locked->GetData() == nullptr) abort();
        benchmark::DoNotOptimize(locked->GetData()[0]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ConvertAndDraw)->Name("ccbitmap/full-screen/convert+draw")->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

void DrawOnly(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    RObject<CCaptionBitmapConverter> converter = MakeConverter(width, height);
    int64_t time = 0;
    std::vector<RObject<CSubtitleSample>> shown = Feeder().Convert(converter, FullScreen(), time);
    if (shown.size() != 1) abort();
    RObject<CMediaSampleDataReference> data = shown[0]->GetDataReference();
    for (auto _ : state) {
        if (data->Lock() < 0) abort();
        benchmark::DoNotOptimize(data->GetData()[0]);
        data->Unlock();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DrawOnly)->Name("ccbitmap/full-screen/draw")->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

void ConvertOnly(benchmark::State& state) {
    const std::vector<Pair> pairs = FullScreen();
    RObject<CCaptionBitmapConverter> converter = MakeConverter(640, 480);
    int64_t time = 0;
    Feeder feeder;
    for (auto _ : state) {
        std::vector<RObject<CSubtitleSample>> shown = feeder.Convert(converter, pairs, time);
        if (shown.size() != 1) abort();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ConvertOnly)->Name("ccbitmap/full-screen/decode+scene")->Unit(benchmark::kMicrosecond);

void LibavcodecDecode(benchmark::State& state) {
    const std::vector<Pair> pairs = FullScreen();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_EIA_608);
    if (codec == nullptr) {
        state.SkipWithError("libavcodec has no line-21 caption decoder");
        return;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (context == nullptr || avcodec_open2(context, codec, nullptr) < 0) abort();
    AVPacket* packet = av_packet_alloc();
    if (av_new_packet(packet, 3) < 0) abort();
    int64_t pts = 0;
    for (auto _ : state) {
        int shown = 0;
        for (const Pair& pair : pairs) {
            packet->data[0] = 0xFC;
            packet->data[1] = pair.first;
            packet->data[2] = pair.second;
            packet->pts = pts++;
            AVSubtitle subtitle;
            int got = 0;
            if (avcodec_decode_subtitle2(context, &subtitle, &got, packet) < 0) abort();
            if (got) {
                shown += subtitle.num_rects;
                avsubtitle_free(&subtitle);
            }
        }
        benchmark::DoNotOptimize(shown);
    }
    av_packet_free(&packet);
    avcodec_free_context(&context);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LibavcodecDecode)->Name("ccbitmap/full-screen/libavcodec-decode")->Unit(benchmark::kMicrosecond);

} // namespace
