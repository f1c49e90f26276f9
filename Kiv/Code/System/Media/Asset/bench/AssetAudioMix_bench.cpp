// Mixing two stereo 16-bit readers into stereo with gains through the
// composition beside libswresample remixing the same four channels with the
// same matrix, frames per second of each.
#include "CByteArray.h"
#include "CValueList.h"
#include "Media/Asset/CAssetAudioComposition.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cstring>
#include <vector>

namespace {

using namespace Orvelle::Kiv;

constexpr int Frames = 48000 * 10;

CAudioProperties* Stereo16() {
    auto* p = new CAudioProperties();
    p->SetFormat(FourCharCode("sowt"));
    p->SetSampleRate(48000);
    p->SetChannels(2);
    p->SetBitsPerSample(16);
    p->SetBytesPerFrame(4);
    p->SetFramesPerPacket(1);
    p->SetBytesPerPacket(4);
    return p;
}

int16_t Value(int i, int c) {
    return static_cast<int16_t>((int64_t{i} * 7919 + c * 104729) % 30001 - 15000);
}

// Ten seconds of stereo from memory, endlessly after each Seek(0).
class MemoryReader : public CAssetAudioReader {
public:
    explicit MemoryReader(int seed) : CAssetAudioReader(FourCharCode("memr")), pcm(2 * Frames) {
        for (int i = 0; i < Frames; i++)
            for (int c = 0; c < 2; c++)
                pcm[2 * i + c] = Value(i + seed, c);
    }
    CValueList<unsigned int>* GetFormats() override { return new CValueList<unsigned int>(); }
    int SetFormat(uint32_t) override { return RESULT_NOT_SUPPORTED; }
    int Begin() override { return 0; }
    int End() override { return 0; }
    CAudioProperties* GetProperties() override { return Stereo16(); }
    bool GetIndexerCompleted() override { return true; }
    int64_t GetDuration() override { return Frames; }
    int64_t GetTimeScale() override { return 48000; }
    int64_t GetTime() override { return time; }
    int Seek(int64_t t, int) override {
        time = t;
        return 0;
    }
    int ReadSample(CAudioSample*& block) override { return ReadSamples(block, 1024); }
    int ReadSamples(unsigned char*, int, int, int*) override { return RESULT_ERROR; }
    int ReadSamples(CAudioSample*& block, int count) override {
        ReleaseReference(block);
        block = nullptr;
        if (time >= Frames) return RESULT_BEYOND_END_OF_SAMPLES;
        const int n = static_cast<int>(std::min<int64_t>(count, Frames - time));
        // Shown in place, as the other side reads its input: a copy per block
        // would time this reader rather than the mix.
        RObject<CByteArray> bytes(
            new CByteArray(4 * n, reinterpret_cast<unsigned char*>(pcm.data() + 2 * time), nullptr));
        RObject<CBufferDataReference> reference(new CBufferDataReference(bytes));
        block = new CAudioSample(n, 1);
        block->SetDataReference(reference);
        time += n;
        return 0;
    }

private:
    std::vector<int16_t> pcm;
    int64_t time = 0;
};

void BM_MixTwoStereo_Kiv(benchmark::State& state) {
    RObject<CAudioProperties> out(Stereo16());
    RObject<CAssetAudioComposition> composition(new CAssetAudioComposition(out));
    RObject<MemoryReader> a(new MemoryReader(0));
    RObject<MemoryReader> b(new MemoryReader(77));
    composition->AddAudioReader(a);
    composition->AddAudioReader(b);
    composition->SetMapping(0, 0, 0, 0.7f, 0);
    composition->SetMapping(0, 1, 1, 0.7f, 0);
    composition->SetMapping(1, 0, 0, 0.3f, 0);
    composition->SetMapping(1, 1, 1, 0.3f, 0);
    if (composition->Begin() != 0) state.SkipWithError("begin failed");
    std::vector<unsigned char> buffer(4 * 4096);
    for (auto _ : state) {
        composition->Seek(1, 0);
        composition->Seek(0, 0);
        int64_t total = 0;
        int got = 0;
        while (composition->ReadSamples(buffer.data(), static_cast<int>(buffer.size()), 4096, &got) == 0)
            total += got;
        if (total < Frames) state.SkipWithError("short mix");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * Frames);
}
BENCHMARK(BM_MixTwoStereo_Kiv)->Unit(benchmark::kMillisecond);

// The four input channels interleaved as one stream, remixed to two by the matrix.
void BM_MixTwoStereo_Swresample(benchmark::State& state) {
    std::vector<int16_t> four(4 * static_cast<size_t>(Frames));
    for (int i = 0; i < Frames; i++)
        for (int c = 0; c < 2; c++) {
            four[4 * static_cast<size_t>(i) + c] = Value(i, c);
            four[4 * static_cast<size_t>(i) + 2 + c] = Value(i + 77, c);
        }
    AVChannelLayout in{};
    AVChannelLayout stereo{};
    av_channel_layout_default(&in, 4);
    av_channel_layout_default(&stereo, 2);
    SwrContext* swr = nullptr;
    swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, 48000, &in, AV_SAMPLE_FMT_S16, 48000, 0, nullptr);
    const double matrix[2 * 4] = {0.7, 0, 0.3, 0, 0, 0.7, 0, 0.3};
    if (swr == nullptr || swr_set_matrix(swr, matrix, 4) < 0 || swr_init(swr) < 0) state.SkipWithError("swr");
    std::vector<int16_t> output(2 * 4096);
    for (auto _ : state) {
        for (int at = 0; at < Frames; at += 4096) {
            const int n = std::min(4096, Frames - at);
            const uint8_t* source =
                reinterpret_cast<const uint8_t*>(four.data() + 4 * static_cast<size_t>(at));
            uint8_t* target = reinterpret_cast<uint8_t*>(output.data());
            swr_convert(swr, &target, 4096, &source, n);
        }
        benchmark::DoNotOptimize(output.data());
    }
    swr_free(&swr);
    state.SetItemsProcessed(state.iterations() * Frames);
}
BENCHMARK(BM_MixTwoStereo_Swresample)->Unit(benchmark::kMillisecond);

} // namespace
