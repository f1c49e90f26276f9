// One companion frame as the receiver handles it: the sender's JPEG tiles
// decoded into the backing picture and the picture blitted, turned over, into
// a video buffer; against libjpeg-turbo decoding the same JPEGs straight into
// such a buffer in the same run. Full 1280 × 720 frames and a frame of twelve
// 64 × 64 changed tiles.
#include "roImageOperations.h"
#include "roPresenterRPCRenderer.h"
#include "roRPC_Decoder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <jpeglib.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 720, kTile = 64, kTiles = 12;

std::string Encode(int w, int h, int seed) {
    std::vector<unsigned char> rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &rgb[(size_t(y) * w + x) * 3];
            p[0] = (unsigned char)(x * 255 / w + seed);
            p[1] = (unsigned char)(y * 255 / h);
            p[2] = (unsigned char)(((x / 16 + y / 16) & 1) ? 200 : 40);
        }
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 75, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = &rgb[size_t(c.next_scanline) * w * 3];
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string data(reinterpret_cast<char*>(out), size);
    free(out);
    return data;
}

struct Frame {
    std::string body;
    std::vector<RPCImageData> tiles;
};

Frame MakeFrame(bool full) {
    Frame f;
    if (full) {
        f.body = Encode(kWidth, kHeight, 0);
        f.tiles.push_back({0, int(f.body.size()), zRect(0, 0, kWidth - 1, kHeight - 1)});
        return f;
    }
    for (int i = 0; i < kTiles; ++i) {
        const std::string jpeg = Encode(kTile, kTile, i * 9);
        const int left = (i * 97) % (kWidth - kTile), top = (i * 53) % (kHeight - kTile);
        f.tiles.push_back({int(f.body.size()), int(jpeg.size()), zRect(left, top, left + kTile - 1, top + kTile - 1)});
        f.body += jpeg;
    }
    return f;
}

void Receiver(benchmark::State& state, bool full) {
    const Frame frame = MakeFrame(full);
    roPresenterRPCRenderer client("http://127.0.0.1:7272", 10, 30, "SnapshotByDiffs", 1);
    client.InitResources(0);
    std::unique_ptr<roRPC_Decoder> decoder(roRPC_Decoder::Factory());
    std::unique_ptr<roImageOperations> ops(roImageOperations::Factory());
    std::vector<unsigned char> backing(size_t(kWidth) * kHeight * 4), out(backing.size());
    for (auto _ : state) {
        const int result = client.decode_image_list_to_buffer(
            decoder.get(), backing.data(), kWidth * 4, kWidth, kHeight, zRect(0, 0, kWidth - 1, kHeight - 1),
            reinterpret_cast<const unsigned char*>(frame.body.data()), int(frame.body.size()), frame.tiles.data(),
            int(frame.tiles.size()));
        if (result != 0) state.SkipWithError("decode failed");
        ops->CopyBuffer(backing.data(), kWidth * 4, kWidth, kHeight, 4, out.data(), kWidth * 4, true);
        benchmark::DoNotOptimize(out.data());
    }
}

// libjpeg-turbo alone: each tile decoded as BGRA straight to its place in a
// bottom-up buffer, the rest of the buffer kept from before.
void Turbo(benchmark::State& state, bool full) {
    const Frame frame = MakeFrame(full);
    std::vector<unsigned char> out(size_t(kWidth) * kHeight * 4);
    std::vector<JSAMPROW> rows(kHeight);
    for (auto _ : state) {
        for (const RPCImageData& tile : frame.tiles) {
            jpeg_decompress_struct d;
            jpeg_error_mgr err;
            d.err = jpeg_std_error(&err);
            jpeg_create_decompress(&d);
            jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(frame.body.data()) + tile.offset,
                         (unsigned long)tile.length);
            jpeg_read_header(&d, TRUE);
            d.out_color_space = JCS_EXT_BGRA;
            jpeg_start_decompress(&d);
            const int h = int(d.output_height);
            for (int y = 0; y < h; ++y)
                rows[size_t(y)] = out.data() + size_t(kHeight - 1 - tile.rect.top - y) * kWidth * 4 +
                                  size_t(tile.rect.left) * 4;
            while (d.output_scanline < d.output_height)
                jpeg_read_scanlines(&d, &rows[d.output_scanline], d.output_height - d.output_scanline);
            jpeg_finish_decompress(&d);
            jpeg_destroy_decompress(&d);
        }
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_ParavelFullFrame(benchmark::State& state) {
    Receiver(state, true);
}
void BM_LibjpegTurboFullFrame(benchmark::State& state) {
    Turbo(state, true);
}
void BM_ParavelChangedTiles(benchmark::State& state) {
    Receiver(state, false);
}
void BM_LibjpegTurboChangedTiles(benchmark::State& state) {
    Turbo(state, false);
}
BENCHMARK(BM_ParavelFullFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegTurboFullFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParavelChangedTiles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibjpegTurboChangedTiles)->Unit(benchmark::kMicrosecond);

} // namespace
