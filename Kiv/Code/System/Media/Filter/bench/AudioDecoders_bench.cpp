// Each audio decoder over a 20-second file beside `ffmpeg -f null` decoding
// the same file in the same run (the ffmpeg figure is the decoding time it reports).
#include "AudioBenchSupport.h"
#include "CByteArray.h"
#include "Media/Audio/Acm/CAdpcmDecompressor.h"
#include "Media/Audio/Acm/CG711Decompressor.h"
#include "Media/Audio/Acm/CG726Decompressor.h"
#include "Media/Audio/Acm/CImaAdpcmDecompressor.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/Filter/AudioDecompressors/CAacDecompressor.h"
#include "Media/Filter/AudioDecompressors/CFramedAudioDecompressor.h"
#include "Media/Mpeg4/CMpeg4Ac3Properties.h"
#include "Media/Mpeg4/CMpeg4AudioProperties.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfigData.h"
#include "HalvaneProcess.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace Orvelle::Kiv;
using namespace audiobench;

constexpr int Seconds = 20;

const std::string& Folder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kivdecodebench.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        std::atexit([] { std::filesystem::remove_all(Folder()); });
        // Tones and a sweep, 16-bit stereo at 48 kHz.
        std::vector<int16_t> pcm(size_t(48000) * Seconds * 2);
        for (size_t i = 0; i < pcm.size() / 2; ++i)
            for (int c = 0; c < 2; ++c)
                pcm[2 * i + size_t(c)] = int16_t(8000 * std::sin(0.02 * double(i) * (c + 1)) +
                                                 4000 * std::sin(1e-6 * double(i) * double(i)));
        std::ofstream(pattern + "/in.raw", std::ios::binary)
            .write(reinterpret_cast<const char*>(pcm.data()), std::streamsize(pcm.size() * 2));
        return pattern;
    }();
    return folder;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Makes the file once with ffmpeg from the raw input.
std::string Encoded(const std::string& name, const std::string& options) {
    const std::string path = Folder() + "/" + name;
    if (!std::filesystem::exists(path)) {
        const std::string command =
            "ffmpeg -v quiet -y -f s16le -ar 48000 -ac 2 -i " + Folder() + "/in.raw " + options + " " + path;
        if (std::system(command.c_str()) != 0) std::abort();
    }
    return path;
}

// The time ffmpeg takes to decode the whole file, as its own benchmark
// option reports it (from the start of decoding to the end, so that its
// start-up and the opening of the file are not counted). Subtracting the time
// of a run for the first frame alone does not work for short files: their
// decoding takes less time than a start-up varies by on a busy machine.
void FfmpegNull(benchmark::State& state, const std::string& path, const std::string& input = "") {
    const std::string command =
        "ffmpeg -v info -hide_banner -nostats -benchmark " + input + " -i " + path + " -f null - 2>&1";
    for (auto _ : state) {
        int status = -1;
        const std::string out = halvane_test::OutputOf(command, &status);
        const size_t at = out.rfind("rtime=");
        if (status != 0 || at == std::string::npos) {
            state.SkipWithError("ffmpeg failed or printed no time");
            break;
        }
        state.SetIterationTime(std::atof(out.c_str() + at + 6));
    }
    state.SetItemsProcessed(state.iterations() * 48000 * Seconds);
}

// Writes every piece, reads every output; the decoder starts again each time.
void Decode(benchmark::State& state, CAudioDecompressor* d,
            const std::vector<RObject<CAudioSample>>& pieces) {
    for (auto _ : state) {
        d->Begin();
        for (const RObject<CAudioSample>& piece : pieces) {
            d->WriteSample(piece.ObjectPointer());
            CAudioSample* out = nullptr;
            while (d->ReadSample(out) == 0 && out != nullptr) {
                benchmark::DoNotOptimize(out);
                out->Release();
                out = nullptr;
            }
        }
        d->End();
    }
    state.SetItemsProcessed(state.iterations() * 48000 * Seconds);
}

void BM_Mp3_Kiv(benchmark::State& state) {
    const std::vector<uint8_t> bytes =
        ReadAll(Encoded("a.mp3", "-c:a libmp3lame -b:a 192k -write_xing 0 -id3v2_version 0 -f mp3"));
    RObject<CAudioDecompressor> d(new CMp3Decompressor());
    d->SetInputProperties(Properties(FourCharCode(".mp3"), 2, 48000).ObjectPointer());
    // Whole seconds per input sample.
    std::vector<RObject<CAudioSample>> pieces;
    for (size_t at = 0; at < bytes.size();) {
        size_t end = at;
        for (int k = 0; k < 40 && end + 4 <= bytes.size(); ++k)
            end += size_t(144 * 192000 / 48000 + ((bytes[end + 2] >> 1) & 1));
        end = std::min(end, bytes.size());
        pieces.push_back(Sample(bytes.data() + at, end - at, 40 * 1152));
        at = end;
    }
    Decode(state, d.ObjectPointer(), pieces);
}
BENCHMARK(BM_Mp3_Kiv)->Unit(benchmark::kMillisecond);
void BM_Mp3_Ffmpeg(benchmark::State& state) {
    FfmpegNull(state, Encoded("a.mp3", "-c:a libmp3lame -b:a 192k -write_xing 0 -id3v2_version 0 -f mp3"));
}
BENCHMARK(BM_Mp3_Ffmpeg)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Ac3_Kiv(benchmark::State& state) {
    const std::vector<uint8_t> bytes = ReadAll(Encoded("a.ac3", "-c:a ac3 -b:a 384k -f ac3"));
    RObject<CAudioDecompressor> d(new CAc3Decompressor());
    RObject<CAudioProperties> p = Properties(FourCharCode("ac-3"), 2, 48000);
    RObject<CMpeg4Ac3SpecificBox> box(new CMpeg4Ac3SpecificBox());
    RObject<CMpeg4Ac3Properties> extension(new CMpeg4Ac3Properties(box));
    p->AddExtension(extension.ObjectPointer());
    d->SetInputProperties(p.ObjectPointer());
    std::vector<RObject<CAudioSample>> pieces;
    for (size_t at = 0; at < bytes.size(); at += 1536 * 30)
        pieces.push_back(
            Sample(bytes.data() + at, std::min<size_t>(1536 * 30, bytes.size() - at), 30 * 1536));
    Decode(state, d.ObjectPointer(), pieces);
}
BENCHMARK(BM_Ac3_Kiv)->Unit(benchmark::kMillisecond);
void BM_Ac3_Ffmpeg(benchmark::State& state) {
    FfmpegNull(state, Encoded("a.ac3", "-c:a ac3 -b:a 384k -f ac3"));
}
BENCHMARK(BM_Ac3_Ffmpeg)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Aac_Kiv(benchmark::State& state) {
    const std::vector<uint8_t> bytes = ReadAll(Encoded("a.aac", "-c:a aac -b:a 192k -f adts"));
    RObject<CAudioDecompressor> d(new CAacDecompressor());
    RObject<CAudioProperties> p = Properties(FourCharCode("mp4a"), 2, 48000);
    const std::vector<uint8_t> config = CMpeg4AudioSpecificConfigData::Make(2, 48000, 2);
    RObject<CMpeg4AudioSpecificConfigData> data(new CMpeg4AudioSpecificConfigData());
    data->Read(config.data(), int(config.size()));
    RObject<CMpeg4AudioProperties> extension(new CMpeg4AudioProperties(data.ObjectPointer()));
    p->AddExtension(extension.ObjectPointer());
    d->SetInputProperties(p.ObjectPointer());
    std::vector<RObject<CAudioSample>> pieces;
    for (size_t at = 0; at + 7 <= bytes.size();) {
        const size_t length = size_t((bytes[at + 3] & 3) << 11 | bytes[at + 4] << 3 | bytes[at + 5] >> 5);
        if (length < 7 || at + length > bytes.size()) break;
        pieces.push_back(Sample(bytes.data() + at + 7, length - 7, 1024));
        at += length;
    }
    Decode(state, d.ObjectPointer(), pieces);
}
BENCHMARK(BM_Aac_Kiv)->Unit(benchmark::kMillisecond);
void BM_Aac_Ffmpeg(benchmark::State& state) {
    FfmpegNull(state, Encoded("a.aac", "-c:a aac -b:a 192k -f adts"));
}
BENCHMARK(BM_Aac_Ffmpeg)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// A WAVE file's format record and data, decoded in samples of whole blocks.
void Wave(benchmark::State& state, const std::string& name, const std::string& options, unsigned format,
          std::function<CAudioDecompressor*()> make) {
    const std::vector<uint8_t> file = ReadAll(Encoded(name, options));
    std::vector<uint8_t> wave, data;
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t size =
            file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | uint32_t(file[at + 7]) << 24;
        const std::string id(file.begin() + long(at), file.begin() + long(at) + 4);
        const size_t end = std::min(file.size(), at + 8 + size);
        if (id == "fmt ") wave.assign(file.begin() + long(at) + 8, file.begin() + long(end));
        if (id == "data") data.assign(file.begin() + long(at) + 8, file.begin() + long(end));
        at += 8 + size + (size & 1);
    }
    const int align = wave[12] | wave[13] << 8;
    const int perBlock = format == FourCharCode("G711") ? 1 : (wave[18] | wave[19] << 8);
    RObject<CAudioDecompressor> d(make());
    const unsigned tag = (unsigned('m') << 24) | (unsigned('s') << 16) | unsigned(wave[0] | wave[1] << 8);
    RObject<CAudioProperties> p = Properties(tag, 2, 48000);
    RObject<CByteArray> bytes(new CByteArray(wave.data(), int(wave.size())));
    RObject<CDecoderBufferProperties> extension(new CDecoderBufferProperties(bytes.ObjectPointer()));
    p->AddExtension(extension.ObjectPointer());
    d->SetInputProperties(p.ObjectPointer());
    std::vector<RObject<CAudioSample>> pieces;
    // About 4096 frames per sample whatever the block size.
    const size_t step = size_t(align) * size_t(std::max(1, 4096 / perBlock));
    for (size_t at = 0; at < data.size(); at += step) {
        const size_t n = std::min(step, data.size() - at);
        pieces.push_back(
            Sample(data.data() + at, n, int((n + size_t(align) - 1) / size_t(align)) * perBlock));
    }
    Decode(state, d.ObjectPointer(), pieces);
}

void BM_ImaAdpcm_Kiv(benchmark::State& s) {
    Wave(s, "ima.wav", "-c:a adpcm_ima_wav", 0, [] { return new CImaAdpcmDecompressor(); });
}
void BM_ImaAdpcm_Ffmpeg(benchmark::State& s) {
    FfmpegNull(s, Encoded("ima.wav", "-c:a adpcm_ima_wav"));
}
void BM_MsAdpcm_Kiv(benchmark::State& s) {
    Wave(s, "ms.wav", "-c:a adpcm_ms", 0, [] { return new CAdpcmDecompressor(); });
}
void BM_MsAdpcm_Ffmpeg(benchmark::State& s) {
    FfmpegNull(s, Encoded("ms.wav", "-c:a adpcm_ms"));
}
void BM_G711_Kiv(benchmark::State& s) {
    Wave(s, "mulaw.wav", "-c:a pcm_mulaw", FourCharCode("G711"), [] { return new CG711Decompressor(); });
}
void BM_G711_Ffmpeg(benchmark::State& s) {
    FfmpegNull(s, Encoded("mulaw.wav", "-c:a pcm_mulaw"));
}
BENCHMARK(BM_ImaAdpcm_Kiv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImaAdpcm_Ffmpeg)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MsAdpcm_Kiv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MsAdpcm_Ffmpeg)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G711_Kiv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G711_Ffmpeg)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// G.726 is mono at 8 kHz: 20 seconds of it, from the same source.
std::string G726File() {
    return Encoded("a.g726", "-ar 8000 -ac 1 -c:a g726 -b:a 32k -f g726");
}

void BM_G726_Kiv(benchmark::State& state) {
    const std::vector<uint8_t> codes = ReadAll(G726File());
    const uint8_t wave[16] = {0x45, 0, 1, 0, 0x40, 0x1F, 0, 0, 0, 0, 0, 0, 1, 0, 4, 0};
    RObject<CAudioDecompressor> d(new CG726Decompressor());
    RObject<CAudioProperties> p = Properties((unsigned('m') << 24) | (unsigned('s') << 16) | 0x45, 1, 8000);
    RObject<CByteArray> bytes(new CByteArray(wave, 16));
    RObject<CDecoderBufferProperties> extension(new CDecoderBufferProperties(bytes.ObjectPointer()));
    p->AddExtension(extension.ObjectPointer());
    d->SetInputProperties(p.ObjectPointer());
    std::vector<RObject<CAudioSample>> pieces;
    for (size_t at = 0; at < codes.size(); at += 4000)
        pieces.push_back(Sample(codes.data() + at, std::min<size_t>(4000, codes.size() - at), 8000));
    Decode(state, d.ObjectPointer(), pieces);
}
BENCHMARK(BM_G726_Kiv)->Unit(benchmark::kMillisecond);
void BM_G726_Ffmpeg(benchmark::State& state) {
    FfmpegNull(state, G726File(), "-f g726 -code_size 4 -sample_rate 8000");
}
BENCHMARK(BM_G726_Ffmpeg)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
