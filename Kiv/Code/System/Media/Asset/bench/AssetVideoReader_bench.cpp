// Reading every picture of ten seconds of 1080p H.264 (B-frames) through the
// index and the decompressing reader, in UYVY, beside `ffmpeg -f null`
// decoding the same file with the same thread count (both automatic: one
// per core) in the same run, its start-up taken off; and random exact seeks,
// each followed by the read of the picture. The stored samples of an MXF
// file with a time code track, with their metadata and without, show what
// reading the metadata costs per sample.
#include "AssetBenchSupport.h"
#include "Media/Asset/CAssetVideoDecompressor.h"
#include "Media/CVideoSample.h"
#include "Media/Mxf/CMxfOp1aContainerReader.h"
#include "Media/Mpeg4/CMpeg4ContainerReader.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>

namespace {

using namespace Orvelle::Kiv;

constexpr int Seconds = 10;
constexpr int Pictures = 25 * Seconds;

const std::string& File() {
    return AssetBench::HdH264File(Seconds);
}

struct Opened {
    RObject<CIndexer> indexer;
    RObject<CAssetVideoDecompressor> reader;
    Opened() {
        RObject<CContainerReader> container(new CMpeg4ContainerReader());
        indexer = AssetBench::IndexToEnd(container, File());
        reader = new CAssetVideoDecompressor(indexer, 0);
        if (reader->SetFormat(FourCharCode("UYVY")) != 0 || reader->Begin() != 0) std::abort();
    }
    ~Opened() { indexer->End(); }
};

void BM_ReadAllPictures_Kiv(benchmark::State& state) {
    Opened opened;
    for (auto _ : state) {
        if (opened.reader->Seek(0, 0) != 0) state.SkipWithError("seek failed");
        int read = 0;
        CVideoSample* picture = nullptr;
        while (opened.reader->ReadSample(picture) == 0 && picture != nullptr)
            read++;
        ReleaseReference(picture);
        if (read != Pictures) state.SkipWithError("short read");
    }
    state.SetItemsProcessed(state.iterations() * Pictures);
}
BENCHMARK(BM_ReadAllPictures_Kiv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The time ffmpeg takes for the whole file less the time for its first picture.
void RunFfmpeg(benchmark::State& state, const std::string& output) {
    AssetBench::TimeFfmpeg(state, "-threads 0", File(), output, "-frames:v 1");
    state.SetItemsProcessed(state.iterations() * Pictures);
}

// Decoding only, in the stream's own 4:2:0.
void BM_ReadAllPictures_Ffmpeg(benchmark::State& state) {
    RunFfmpeg(state, "");
}
BENCHMARK(BM_ReadAllPictures_Ffmpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Decoding and converting to UYVY, the work the reader does.
void BM_ReadAllPictures_FfmpegUyvy(benchmark::State& state) {
    RunFfmpeg(state, " -pix_fmt uyvy422");
}
BENCHMARK(BM_ReadAllPictures_FfmpegUyvy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RandomSeek_Kiv(benchmark::State& state) {
    Opened opened;
    const int64_t tick = opened.reader->GetTimeScale() / 25;
    std::mt19937_64 random(33);
    std::uniform_int_distribution<int64_t> frames(0, Pictures - 1);
    for (auto _ : state) {
        CVideoSample* picture = nullptr;
        if (opened.reader->Seek(frames(random) * tick, 0) != 0 || opened.reader->ReadSample(picture) != 0 ||
            picture == nullptr)
            state.SkipWithError("seek failed");
        ReleaseReference(picture);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandomSeek_Kiv)->UseRealTime()->Iterations(40);

// Ten seconds of small MPEG-2 pictures with a time code, made once.
const std::string& MxfFile() {
    static const std::string file =
        AssetBench::MakeFile("kivmxfbench", "tc.mxf",
                             "-f lavfi -i testsrc2=size=320x240:rate=25 -t " + std::to_string(Seconds) +
                                 " -c:v mpeg2video -g 12 -bf 0 -timecode 01:00:00:00 -f mxf");
    return file;
}

void ReadStoredSamples(benchmark::State& state, bool metadata) {
    RObject<CContainerReader> container(new CMxfOp1aContainerReader());
    RObject<CIndexer> indexer(AssetBench::IndexToEnd(container, MxfFile()));
    RObject<CAssetVideoIndexer> reader(new CAssetVideoIndexer(indexer, 0));
    if (reader->SetMetadataEnabled(metadata) != 0 || reader->Begin() != 0) std::abort();
    for (auto _ : state) {
        if (reader->Seek(0, 0) != 0) state.SkipWithError("seek failed");
        int read = 0;
        // Each read gives up the picture handed back to it; only the last is
        // released here.
        CVideoSample* sample = nullptr;
        while (read < Pictures && reader->ReadSample(sample) == 0 && sample != nullptr)
            read++;
        ReleaseReference(sample);
        if (read != Pictures) state.SkipWithError("short read");
    }
    state.SetItemsProcessed(state.iterations() * Pictures);
    reader->End();
    indexer->End();
}

void BM_ReadStoredSamples_Mxf(benchmark::State& state) {
    ReadStoredSamples(state, false);
}
BENCHMARK(BM_ReadStoredSamples_Mxf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_ReadStoredSamplesWithMetadata_Mxf(benchmark::State& state) {
    ReadStoredSamples(state, true);
}
BENCHMARK(BM_ReadStoredSamplesWithMetadata_Mxf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace
