// The two pixel paths of the screen sender on a 1080p frame: finding what
// changed (our collector of reported areas and its 16-pixel tile rule,
// against a plain memcmp scan of two frames in 16 × 16 blocks), and JPEG
// encoding (our encoder with its reused output, against libjpeg alone).
#include "gnEncoderBuffer.h"
#include "gnRPC_Encoder.h"
#include "gnScreenDiffs.h"

#include <benchmark/benchmark.h>

#include <jpeglib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kRowBytes = kWidth * 4;

// A screen-like frame: flat areas, gradients and some text-like noise.
std::vector<unsigned char> MakeFrame(unsigned seed) {
    std::vector<unsigned char> frame(size_t(kRowBytes) * kHeight);
    uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            unsigned char* p = frame.data() + size_t(y) * kRowBytes + size_t(x) * 4;
            state = state * 1664525u + 1013904223u;
            const bool text = (x / 8 + y / 12) % 7 == 0 && (state >> 28) < 6;
            p[0] = text ? 20 : static_cast<unsigned char>(x * 255 / kWidth);
            p[1] = text ? 20 : static_cast<unsigned char>(y * 255 / kHeight);
            p[2] = text ? 20 : 200;
            p[3] = 255;
        }
    return frame;
}

class BenchDiffs : public gnScreenDiffs {
public:
    bool CanDoDiffs() override { return true; }
    void Start() override {}
    void Stop() override {}
};

// 64 changed areas of one grab, spread over the screen, as the server reports them.
void BM_Diffs_Collector(benchmark::State& state) {
    BenchDiffs diffs;
    const zRect capture(0, 0, kWidth - 1, kHeight - 1);
    int tiles = 0;
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i) {
            const int x = (i % 8) * 240 + 7, y = (i / 8) * 135 + 3;
            diffs.add_rect(zRect(x, y, x + 20, y + 9));
        }
        int count = 0;
        const zRect* rects = diffs.RectList_Borrow(&count);
        for (int i = 0; i < count; ++i) {
            zRect a = rects[i];
            a.Intersection(capture);
            const int l = (a.left - capture.left) & ~15, t = (a.top - capture.top) & ~15;
            tiles += l + t >= 0;
        }
        diffs.RectList_Return();
    }
    benchmark::DoNotOptimize(tiles);
}
BENCHMARK(BM_Diffs_Collector);

// The same 64 changes found by comparing two whole frames in 16 × 16 blocks.
void BM_Diffs_MemcmpScan(benchmark::State& state) {
    std::vector<unsigned char> before = MakeFrame(1), after = before;
    for (int i = 0; i < 64; ++i) {
        const int x = (i % 8) * 240 + 7, y = (i / 8) * 135 + 3;
        after[size_t(y) * kRowBytes + size_t(x) * 4] ^= 0xFF;
    }
    int changed = 0;
    for (auto _ : state) {
        changed = 0;
        for (int by = 0; by < kHeight; by += 16)
            for (int bx = 0; bx < kWidth; bx += 16) {
                const int rows = std::min(16, kHeight - by);
                for (int r = 0; r < rows; ++r) {
                    const size_t at = size_t(by + r) * kRowBytes + size_t(bx) * 4;
                    if (std::memcmp(before.data() + at, after.data() + at, 64) != 0) {
                        ++changed;
                        break;
                    }
                }
            }
        benchmark::DoNotOptimize(changed);
    }
    state.counters["blocks"] = changed;
}
BENCHMARK(BM_Diffs_MemcmpScan)->Unit(benchmark::kMicrosecond);

void BM_Jpeg_Encoder(benchmark::State& state) {
    const std::vector<unsigned char> frame = MakeFrame(2);
    const uint32_t quality = state.range(0) ? gnRPC_Encoder::kQualityHigh : gnRPC_Encoder::kQualityNormal;
    gnRPC_Encoder* encoder = gnRPC_Encoder::Factory(kWidth, kHeight, kRowBytes);
    gnEncoderBuffer* out = encoder->NewBuffer();
    for (auto _ : state)
        encoder->EncodeJPEG(out, frame.data(), uint32_t(frame.size()), quality);
    state.counters["bytes"] = out->Size();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.size()));
    out->Release();
    delete encoder;
}
BENCHMARK(BM_Jpeg_Encoder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// libjpeg by itself with the same settings, into a fresh memory block each time.
void BM_Jpeg_LibjpegAlone(benchmark::State& state) {
    const std::vector<unsigned char> frame = MakeFrame(2);
    const bool high = state.range(0) != 0;
    unsigned long size = 0;
    for (auto _ : state) {
        jpeg_compress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        unsigned char* data = nullptr;
        size = 0;
        jpeg_mem_dest(&info, &data, &size);
        info.image_width = kWidth;
        info.image_height = kHeight;
        info.input_components = 4;
        info.in_color_space = JCS_EXT_BGRX;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, high ? 100 : 50, TRUE);
        if (high)
            for (int c = 0; c < info.num_components; ++c)
                info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
        info.dct_method = JDCT_ISLOW;
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(frame.data() + size_t(info.next_scanline) * kRowBytes);
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        std::free(data);
    }
    state.counters["bytes"] = double(size);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.size()));
}
BENCHMARK(BM_Jpeg_LibjpegAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A typical tile: 256 × 128 out of the frame.
void BM_Jpeg_Tile(benchmark::State& state) {
    const std::vector<unsigned char> frame = MakeFrame(3);
    for (auto _ : state) {
        gnRPC_Encoder* encoder = gnRPC_Encoder::Factory(256, 128, kRowBytes);
        gnEncoderBuffer* out = encoder->NewBuffer();
        encoder->EncodeJPEG(out, frame.data() + size_t(400) * kRowBytes + 800 * 4,
                            uint32_t(size_t(127) * kRowBytes + 256 * 4), gnRPC_Encoder::kQualityNormal);
        benchmark::DoNotOptimize(out->Size());
        out->Release();
        delete encoder;
    }
}
BENCHMARK(BM_Jpeg_Tile)->Unit(benchmark::kMicrosecond);

} // namespace
