// The image copy every picture copy goes through, against the library's copy doing the same work
// (one copy per row, or one for a gap-free picture) at the same placement, in the same run. Each
// picture is copied with the target 16 bytes past the source modulo the page, where two pictures
// side by side on the heap lie, and 2048 bytes past it, a good place; the ratio to the library's
// copy at the good place is the one that counts. Bytes are those read and written.
//
//   ipp_pkCopy_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "ipp/pkYCbCr.h"

#include "pkPlacedBlocks.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

struct Picture {
    int rowBytes, height, pad; // pad: bytes after each row on both sides (0: one gap-free block)
};

constexpr Picture k1080Rows{1920 * 4, 1080, 64};
constexpr Picture k1080Block{1920 * 4, 1080, 0};
constexpr Picture k720Luma{1280, 720, 64};
constexpr Picture kCifBlock{352 * 4, 288, 0};

template <class CopyFn> void Run(benchmark::State& state, const Picture& p, CopyFn copy) {
    const int step = p.rowBytes + p.pad;
    const size_t bytes = size_t(step) * size_t(p.height);
    pkPlacedBlocks blocks(bytes, bytes, size_t(state.range(0)));
    for (auto _ : state) {
        copy(blocks.source, step, blocks.target, step, p);
        benchmark::DoNotOptimize(blocks.target);
        benchmark::ClobberMemory();
    }
    state.counters["ahead"] = double(blocks.Ahead());
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * p.rowBytes * p.height);
}

void Ours(benchmark::State& state, Picture p) {
    Run(state, p, [&state](const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, const Picture& q) {
        if (pkCopyRows(src, srcStep, dst, dstStep, q.rowBytes, q.height) != pkOk)
            state.SkipWithError("refused");
    });
}

void Library(benchmark::State& state, Picture p) {
    Run(state, p, [](const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, const Picture& q) {
        if (q.pad == 0) {
            std::memcpy(dst, src, size_t(q.rowBytes) * size_t(q.height));
            return;
        }
        for (int y = 0; y < q.height; ++y)
            std::memcpy(dst + size_t(y) * size_t(dstStep), src + size_t(y) * size_t(srcStep),
                        size_t(q.rowBytes));
    });
}

#define PK_COPY_CASES(name, picture)                                                                         \
    BENCHMARK_CAPTURE(Ours, name, picture)->ArgName("ahead")->Arg(16)->Arg(2048)->Name("pkCopyRows/" #name); \
    BENCHMARK_CAPTURE(Library, name, picture)->ArgName("ahead")->Arg(16)->Arg(2048)->Name("memcpy/" #name)

PK_COPY_CASES(1080p_bgra_rows, k1080Rows);
PK_COPY_CASES(1080p_bgra_block, k1080Block);
PK_COPY_CASES(720p_luma_rows, k720Luma);
PK_COPY_CASES(cif_bgra_block, kCifBlock);

} // namespace
