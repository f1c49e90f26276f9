// A minute of 5.1 PCM read through the mapping reader and mixed down to
// 16-bit stereo, beside ffmpeg's pan filter doing the same downmix of the
// same file with one thread in the same run (its start-up taken off).
#include "AssetBenchSupport.h"
#include "Media/Asset/CAudioAssetMediaReader.h"
#include "Media/Asset/CAudioAssetReader.h"
#include "Media/Asset/CAssetCodecs.h"
#include "Media/CAudioProperties.h"
#include "Media/Mpeg4/CMovContainerReader.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace Orvelle::Kiv;

constexpr int Seconds = 60;
constexpr int64_t Frames = int64_t{48000} * Seconds;

const std::string& File() {
    static const std::string file = [] {
        std::string tones;
        for (int c = 0; c < 6; c++)
            tones += std::string(c ? "|" : "") + "0.2*sin(2*PI*" + std::to_string(200 + 100 * c) + "*t)";
        return AssetBench::MakeFile("kivdownmix", "six.mov",
                                    "-f lavfi -i \"aevalsrc=" + tones +
                                        ":s=48000:c=5.1:d=" + std::to_string(Seconds) + "\" -c:a pcm_s16le");
    }();
    return file;
}

struct Opened {
    RObject<CIndexer> indexer;
    RObject<CAudioAssetReader> reader;

    Opened() {
        RObject<CContainerReader> container(new CMovContainerReader());
        indexer = AssetBench::IndexToEnd(container, File());
        RObject<CAudioProperties> out(new CAudioProperties());
        out->SetFormat(FourCharCode("sowt"));
        out->SetSampleRate(48000);
        out->SetChannels(2);
        out->SetBitsPerSample(16);
        out->SetBytesPerFrame(4);
        out->SetFramesPerPacket(1);
        out->SetBytesPerPacket(4);
        reader = new CAudioAssetReader(out);
        RObject<CAssetCodecs> codecs(new CAssetCodecs());
        RObject<CAudioAssetMediaReader> media(
            new CAudioAssetMediaReader(codecs, indexer, 0, FourCharCode("sowt"), 48000));
        const float h = 0.7071f;
        if (reader->AddTrack(media) != 0 || reader->SetMapping(0, 0, 0, 1.0f, 0) != 0 ||
            reader->SetMapping(0, 1, 1, 1.0f, 0) != 0 || reader->SetMapping(0, 2, 0, h, 0) != 0 ||
            reader->SetMapping(0, 2, 1, h, 0) != 0 || reader->SetMapping(0, 4, 0, h, 0) != 0 ||
            reader->SetMapping(0, 5, 1, h, 0) != 0 || reader->Begin() != 0)
            std::abort();
    }
    ~Opened() { indexer->End(); }
};

void BM_DownmixSixToStereo_Kiv(benchmark::State& state) {
    Opened opened;
    std::vector<unsigned char> buffer(4 * 4096);
    for (auto _ : state) {
        opened.reader->Seek(0, 0, 0);
        int64_t total = 0;
        int got = 0;
        while (opened.reader->GetNextAudioSamples(buffer.data(), static_cast<int>(buffer.size()), 4096, &got,
                                                  0) == 0)
            total += got;
        total += got;
        if (total != Frames) state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * Frames);
}
BENCHMARK(BM_DownmixSixToStereo_Kiv)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DownmixSixToStereo_Ffmpeg(benchmark::State& state) {
    const std::string filter =
        " -af \"pan=stereo|c0=c0+0.7071*c2+0.7071*c4|c1=c1+0.7071*c2+0.7071*c5\" -c:a pcm_s16le";
    AssetBench::TimeFfmpeg(state, "-threads 1 -filter_threads 1", File(), filter, "-frames:a 1");
    state.SetItemsProcessed(state.iterations() * Frames);
}
BENCHMARK(BM_DownmixSixToStereo_Ffmpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
