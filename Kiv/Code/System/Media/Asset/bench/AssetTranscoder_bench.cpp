// One minute of 1080p25 H.264 with stereo AAC transcoded to a ProRes 422 /
// 16-bit PCM movie by the asset transcoder (open and index, decode, compress,
// write), beside ffmpeg doing the same conversion in the same run with the
// same thread count: automatic (one per core) for decoding and encoding on
// both sides, as our decoder and ProRes sessions use.
#include "CString.h"
#include "ComponentCatalogue.h"
#include "Media/Asset/CAssetAudioReader.h"
#include "Media/Asset/CAssetReader2.h"
#include "Media/Asset/CAssetTranscoder.h"
#include "Media/Asset/CAssetVideoDecompressor.h"
#include "Media/Asset/CAssetWriter.h"
#include "Media/CAudioProperties.h"
#include "Media/CVideoProperties.h"
#include "Media/Indexer/CMediaIndexer.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace Orvelle::Kiv;

constexpr int Seconds = 60;
constexpr int Pictures = 25 * Seconds;

const std::string& Folder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kivtranscodebench.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        static const std::string made = pattern;
        std::atexit([] { std::filesystem::remove_all(made); });
        return pattern;
    }();
    return folder;
}

const std::string& Source() {
    static const std::string file = [] {
        const std::string path = Folder() + "/source.mp4";
        const std::string command =
            "ffmpeg -nostdin -v quiet -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -f lavfi -i "
            "sine=frequency=440:sample_rate=48000 -ac 2 -t " +
            std::to_string(Seconds) +
            " -c:v libx264 -preset veryfast -bf 2 -g 50 -pix_fmt yuv420p -c:a aac -b:a 192k " + path;
        if (std::system(command.c_str()) != 0) std::abort();
        ComponentCatalogue::Register(ComponentKind::VideoDecompressor, FourCharCode("VTBX"), "VideoToolbox");
        ComponentCatalogue::Register(ComponentKind::AudioDecompressor, FourCharCode("MP4A"), "MPEG4 AAC");
        ComponentCatalogue::Register(ComponentKind::ContainerReader, FourCharCode("mp4 "),
                                     "Mpeg4 Container Reader");
        ComponentCatalogue::Register(ComponentKind::ContainerReader, FourCharCode("mov "),
                                     "Mov Container Reader");
        ComponentCatalogue::Register(ComponentKind::ContainerWriter, FourCharCode("mov "),
                                     "Mov Container Writer");
        ComponentCatalogue::Register(ComponentKind::VideoCompressor, FourCharCode("vtbx"), "VideoToolbox");
        return path;
    }();
    return file;
}

struct Completion {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    bool failed = false;
    std::atomic<int> pictures{0};

    static int Callback(void* user, uint32_t state, int64_t) {
        auto* self = static_cast<Completion*>(user);
        std::lock_guard<std::mutex> hold(self->lock);
        if (state == CAssetTranscoder::StateFail) self->failed = true;
        if (state == CAssetTranscoder::StateDone) self->done = true;
        self->pictures++;
        self->changed.notify_all();
        return 0;
    }
    bool Wait() {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::minutes(10), [&] { return done; }) && !failed;
    }
};

// The whole road: open and index the source, make the movie, transcode, finish.
bool TranscodeOnce(const std::string& out) {
    RObject<CString> name(new CString(Source().c_str()));
    RObject<CAssetReader2> source(CAssetReader2::Create(name));
    if (source == nullptr) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!source->GetIndexerFinished() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    RObject<CAssetWriter> asset;
    CreateAssetWriter(asset);
    if (asset->Create(FourCharCode("mov "), out.c_str()) != 0) return false;
    RObject<CVideoIndexer> index(source->GetVideoIndexer(0));
    RObject<CVideoProperties> track(index->GetProperties());
    RObject<CVideoProperties> coded(new CVideoProperties(track));
    coded->SetFormat(FourCharCode("apcn"));
    RObject<CAssetVideoCompressor> compressor;
    CreateAssetVideoCompressor(compressor, coded, FourCharCode("vtbx"));
    RObject<CAssetVideoDecompressor> video(source->CreateDecompressedVideoReader(0));
    RObject<CAssetAudioDecompressor> audio(
        source->CreateDecompressedAudioReader(0, FourCharCode("sowt"), 48000));
    if (video == nullptr || audio == nullptr) return false;
    RObject<CAudioProperties> sound(audio->GetProperties());
    RObject<CAssetAudioWriter> pcm;
    CreateAssetAudioWriter(pcm, sound);
    if (asset->AddVideoWriter(compressor) != 0 || asset->AddAudioWriter(pcm) != 0 || asset->Begin() != 0)
        return false;
    Completion completion;
    RObject<CAssetTranscoder> transcoder(new CAssetTranscoder());
    transcoder->SetProgressCallback(&Completion::Callback, &completion);
    transcoder->AddVideo(video, compressor);
    transcoder->AddAudio(audio, pcm);
    const bool begun = transcoder->Begin() == 0;
    const bool finished = begun && completion.Wait();
    const bool ended = transcoder->End() == 0;
    const bool closed = asset->End() == 0;
    // One report per picture and two at the end.
    return finished && ended && closed && completion.pictures.load() >= Pictures + 2;
}

void BM_TranscodeToProResMov_Kiv(benchmark::State& state) {
    const std::string out = Folder() + "/kiv.mov";
    Source();
    for (auto _ : state) {
        if (!TranscodeOnce(out)) state.SkipWithError("transcode failed");
    }
    state.SetItemsProcessed(state.iterations() * Pictures);
}
BENCHMARK(BM_TranscodeToProResMov_Kiv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_TranscodeToProResMov_Ffmpeg(benchmark::State& state) {
    const std::string out = Folder() + "/ffmpeg.mov";
    const std::string command = "ffmpeg -nostdin -v quiet -y -threads 0 -i " + Source() +
                                " -c:v prores_ks -profile:v 2 -threads 0 -c:a pcm_s16le " + out;
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    }
    state.SetItemsProcessed(state.iterations() * Pictures);
}
BENCHMARK(BM_TranscodeToProResMov_Ffmpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
