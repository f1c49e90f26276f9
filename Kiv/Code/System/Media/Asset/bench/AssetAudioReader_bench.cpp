// Reading every frame of a minute of AAC through the index and the
// decompressing reader beside `ffmpeg -f null` decoding the same file with
// the same thread count in the same run (its start-up taken off), and random
// seeks, each followed by the read of one block.
#include "AssetBenchSupport.h"
#include "ComponentCatalogue.h"
#include "Media/Asset/CAssetAudioReader.h"
#include "Media/Mpeg4/CMpeg4ContainerReader.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace Orvelle::Kiv;

constexpr int Seconds = 60;
constexpr int64_t Frames = int64_t{48000} * Seconds;

const std::string& File() {
    static const std::string file = [] {
        const std::string path = AssetBench::MakeFile(
            "kivassetbench", "tones.mp4",
            "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=" + std::to_string(Seconds) +
                " -f lavfi -i sine=frequency=660:sample_rate=48000:duration=" + std::to_string(Seconds) +
                " -filter_complex [0][1]amerge=inputs=2[a] -map [a] -c:a aac -b:a 128k");
        ComponentCatalogue::Register(ComponentKind::AudioDecompressor, FourCharCode("MP4A"), "MPEG4 AAC");
        return path;
    }();
    return file;
}

// The file indexed to the end, with a 16-bit stereo reader at 48 kHz.
struct Opened {
    RObject<CIndexer> indexer;
    RObject<CAssetAudioDecompressor> reader;

    Opened() {
        RObject<CContainerReader> container(new CMpeg4ContainerReader());
        indexer = AssetBench::IndexToEnd(container, File());
        reader = new CAssetAudioDecompressor(indexer, 0);
        if (reader->SetFormat(FourCharCode("sowt")) != 0 || reader->SetSampleRate(48000) != 0 ||
            reader->Begin() != 0)
            std::abort();
    }
    ~Opened() { indexer->End(); }
};

void BM_ReadAllAudio_Kiv(benchmark::State& state) {
    Opened opened;
    std::vector<unsigned char> buffer(4 * 4096);
    for (auto _ : state) {
        opened.reader->Seek(0, 0);
        int64_t total = 0;
        int got = 0;
        while (opened.reader->ReadSamples(buffer.data(), static_cast<int>(buffer.size()), 4096, &got) == 0)
            total += got;
        if (total != Frames) state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * Frames);
}
BENCHMARK(BM_ReadAllAudio_Kiv)->Unit(benchmark::kMillisecond)->Iterations(5);

// The time ffmpeg takes for the whole file less the time it takes for its first frame.
void BM_ReadAllAudio_Ffmpeg(benchmark::State& state) {
    AssetBench::TimeFfmpeg(state, "-threads 1", File(), "", "-frames:a 1");
    state.SetItemsProcessed(state.iterations() * Frames);
}
BENCHMARK(BM_ReadAllAudio_Ffmpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RandomSeek_Kiv(benchmark::State& state) {
    Opened opened;
    std::mt19937_64 random(33);
    std::uniform_int_distribution<int64_t> times(0, Frames - 2048);
    std::vector<unsigned char> buffer(4 * 1024);
    for (auto _ : state) {
        if (opened.reader->Seek(times(random), 0) != 0) state.SkipWithError("seek failed");
        if (opened.reader->ReadSamples(buffer.data(), static_cast<int>(buffer.size()), 1024, nullptr) != 0)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandomSeek_Kiv);

// ffmpeg's nearest equivalent of one seek: a process that seeks and decodes one block.
void BM_RandomSeek_Ffmpeg(benchmark::State& state) {
    std::mt19937_64 random(33);
    std::uniform_real_distribution<double> times(0, Seconds - 1);
    for (auto _ : state) {
        const std::string command = "ffmpeg -v quiet -threads 1 -accurate_seek -ss " +
                                    std::to_string(times(random)) + " -i " + File() +
                                    " -frames:a 1 -f null -";
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandomSeek_Ffmpeg)->UseRealTime()->Iterations(20);

} // namespace
