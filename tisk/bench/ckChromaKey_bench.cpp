// Keying one 1080p frame on the CPU:
//   Key422 / KeyARGB: the scalar keyer over UYVY and ARGB sources (table built once)
//   Fill:             building the key table after a parameter change
//   SwscaleUYVYToBGRA: libswscale turning the same UYVY frame into BGRA, then
//                     each pixel keyed from the same table and premultiplied:
//                     the conversion and the key, without the edge rules
#include "ckChromaKey.h"
#include "ckParameters.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kW = 1920, kH = 1080;

// Half key colour, half a picture whose colours change smoothly with a little
// noise, as a camera's do (pure noise would measure cache misses of the table).
std::vector<uint32_t> Frame(bool argb) {
    const int perRow = argb ? kW : kW / 2;
    std::vector<uint32_t> words(size_t(perRow) * kH);
    std::mt19937 random(5);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < perRow; ++x) {
            const uint32_t noise = random() & 0x03030303u;
            uint32_t w;
            if (x < perRow / 2)
                w = argb ? 0xFF64C864u : 0x985B9862u;
            else if (argb)
                w = 0xFF000000u | uint32_t((x * 255) / perRow) << 16 | uint32_t((y * 255) / kH) << 8 | 0x60u;
            else
                w = uint32_t(0x60 + (x * 64) / perRow) | uint32_t(0x80 + (y * 96) / kH) << 8 |
                    uint32_t(0x90 - (y * 48) / kH) << 16 | uint32_t(0x80 + (x * 96) / perRow) << 24;
            words[size_t(y) * size_t(perRow) + size_t(x)] = w ^ noise;
        }
    return words;
}

void Key(benchmark::State& state, bool argb) {
    ckParameters p;
    ckChromaKey::Param_Defaults(p);
    p.sourceEncoding = argb ? kCkEncodingARGB : kCkEncoding422;
    auto lookup = std::make_unique<ckLookup>();
    ckChromaKey::Lookup_Fill(p, *lookup);
    const std::vector<uint32_t> in = Frame(argb);
    std::vector<uint32_t> out(size_t(kW) * kH);
    std::unique_ptr<ckChromaKey_Abstract> kernel(ckChromaKey_cpu::Factory());
    for (auto _ : state) {
        kernel->Process(p, *lookup, kW, kH, in.data(), argb ? kW * 4 : kW * 2, out.data(), kW * 4);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
void Key422(benchmark::State& state) {
    Key(state, false);
}
void KeyARGB(benchmark::State& state) {
    Key(state, true);
}
BENCHMARK(Key422)->Unit(benchmark::kMillisecond);
BENCHMARK(KeyARGB)->Unit(benchmark::kMillisecond);

void Fill(benchmark::State& state) {
    ckParameters p;
    ckChromaKey::Param_Defaults(p);
    auto lookup = std::make_unique<ckLookup>();
    for (auto _ : state) {
        ckChromaKey::Lookup_Fill(p, *lookup);
        benchmark::DoNotOptimize(lookup->table);
    }
}
BENCHMARK(Fill)->Unit(benchmark::kMillisecond);

void SwscaleUYVYToBGRA(benchmark::State& state) {
    ckParameters p;
    ckChromaKey::Param_Defaults(p);
    p.sourceEncoding = kCkEncoding422;
    auto lookup = std::make_unique<ckLookup>();
    ckChromaKey::Lookup_Fill(p, *lookup);
    const std::vector<uint32_t> in = Frame(false);
    std::vector<uint32_t> out(size_t(kW) * kH);
    SwsContext* sws = sws_getContext(kW, kH, AV_PIX_FMT_UYVY422, kW, kH, AV_PIX_FMT_BGRA, SWS_POINT, nullptr,
                                     nullptr, nullptr);
    const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(in.data())};
    const int srcStride[1] = {kW * 2};
    uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(out.data())};
    const int dstStride[1] = {kW * 4};
    for (auto _ : state) {
        sws_scale(sws, src, srcStride, 0, kH, dst, dstStride);
        // Both pixels of a word take the alpha of its chroma.
        for (size_t k = 0; k < in.size(); ++k) {
            const uint32_t w = in[k];
            const uint32_t alpha = lookup->table[(w & 0xFF) * 256 + ((w >> 16) & 0xFF)] >> 24;
            for (uint32_t* pixel = &out[2 * k]; pixel != &out[2 * k + 2]; ++pixel) {
                const uint32_t c = *pixel;
                *pixel = alpha << 24 | ((c >> 16 & 0xFF) * alpha / 255) << 16 |
                         ((c >> 8 & 0xFF) * alpha / 255) << 8 | (c & 0xFF) * alpha / 255;
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    sws_freeContext(sws);
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(SwscaleUYVYToBGRA)->Unit(benchmark::kMillisecond);

} // namespace
