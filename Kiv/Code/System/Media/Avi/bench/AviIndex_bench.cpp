// Opening a long AVI file: the structure and the legacy index read by the
// AVI container reader (BeginIndex), then every sample cut from the index,
// against libavformat opening the same file (its AVI demuxer reads the
// whole index while opening). The file holds an hour of 25 fps video and
// audio chunks, one index entry each, with tiny payloads so that the index
// is the work.
//
//   kivmedia_AviIndex_bench [benchmark flags]

#include "CString.h"
#include "Media/Avi/CAviContainerReader.h"
#include "Media/CAudioSample.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "ObjectReferences.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

constexpr uint32_t kFrames = 90000; // an hour at 25 fps

using Bytes = std::vector<unsigned char>;

void Put16(Bytes& out, uint32_t value) {
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

void Put32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void PutCode(Bytes& out, const char* code) {
    out.insert(out.end(), code, code + 4);
}

void Patch32(Bytes& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; i++)
        out[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

size_t Begin(Bytes& out, const char* code, const char* type) {
    const size_t at = out.size();
    PutCode(out, code);
    Put32(out, 0);
    PutCode(out, type);
    return at;
}

void End(Bytes& out, size_t at) {
    Patch32(out, at + 4, static_cast<uint32_t>(out.size() - at - 8));
}

size_t Chunk(Bytes& out, const char* code, const Bytes& data) {
    const size_t at = out.size();
    PutCode(out, code);
    Put32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1) out.push_back(0);
    return at;
}

Bytes StreamHeader(const char* type, const char* handler, uint32_t scale, uint32_t rate, uint32_t length) {
    Bytes out;
    PutCode(out, type);
    PutCode(out, handler);
    for (int i = 0; i < 3; i++)
        Put32(out, 0);
    Put32(out, scale);
    Put32(out, rate);
    Put32(out, 0);
    Put32(out, length);
    Put32(out, 0);
    Put32(out, 0xFFFFFFFF);
    Put32(out, 0);
    for (int i = 0; i < 4; i++)
        Put16(out, 0);
    return out;
}

// MJPEG video and 16-bit stereo PCM, interleaved, with an 'idx1' of offsets from 'movi'.
std::string MakeFile() {
    Bytes out;
    const size_t riff = Begin(out, "RIFF", "AVI ");
    const size_t hdrl = Begin(out, "LIST", "hdrl");
    Bytes main;
    for (uint32_t value : {40000u, 0u, 0u, 0x10u, kFrames, 0u, 2u, 0u, 64u, 48u, 0u, 0u, 0u, 0u})
        Put32(main, value);
    Chunk(out, "avih", main);
    size_t list = Begin(out, "LIST", "strl");
    Chunk(out, "strh", StreamHeader("vids", "MJPG", 1, 25, kFrames));
    Bytes image;
    for (uint32_t value : {40u, 64u, 48u})
        Put32(image, value);
    Put16(image, 1);
    Put16(image, 24);
    PutCode(image, "MJPG");
    for (int i = 0; i < 5; i++)
        Put32(image, 0);
    Chunk(out, "strf", image);
    End(out, list);
    list = Begin(out, "LIST", "strl");
    Chunk(out, "strh", StreamHeader("auds", "\0\0\0\0", 4, 48000, kFrames * 1920));
    Bytes wave;
    Put16(wave, 1);
    Put16(wave, 2);
    Put32(wave, 48000);
    Put32(wave, 192000);
    Put16(wave, 4);
    Put16(wave, 16);
    Put16(wave, 0);
    Chunk(out, "strf", wave);
    End(out, list);
    End(out, hdrl);
    const size_t movi = Begin(out, "LIST", "movi");
    Bytes index;
    const Bytes frame(12, 0xAB);
    const Bytes audio(16, 0);
    for (uint32_t i = 0; i < kFrames; i++) {
        for (int stream = 0; stream < 2; stream++) {
            const char* code = stream == 0 ? "00dc" : "01wb";
            const size_t at = Chunk(out, code, stream == 0 ? frame : audio);
            PutCode(index, code);
            Put32(index, stream == 1 || i % 25 == 0 ? 0x10 : 0);
            Put32(index, static_cast<uint32_t>(at - (movi + 8)));
            Put32(index, static_cast<uint32_t>(stream == 0 ? frame.size() : audio.size()));
        }
    }
    End(out, movi);
    Chunk(out, "idx1", index);
    End(out, riff);
    char path[] = "/tmp/avi-bench-XXXXXX";
    const int descriptor = mkstemp(path);
    if (descriptor < 0) std::abort();
    if (write(descriptor, out.data(), out.size()) != static_cast<ssize_t>(out.size())) std::abort();
    close(descriptor);
    return path;
}

const std::string& File() {
    static const std::string path = [] {
        std::string made = MakeFile();
        std::atexit([] { unlink(File().c_str()); });
        return made;
    }();
    return path;
}

RObject<CAviContainerReader> Open() {
    RObject<CAviContainerReader> reader(new CAviContainerReader());
    RObject<CString> name(new CString(File().c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    reader->SetContext(context);
    return reader;
}

void BM_AviReaderBeginIndex(benchmark::State& state) {
    File();
    for (auto _ : state) {
        RObject<CAviContainerReader> reader = Open();
        if (reader->BeginIndex() < 0) state.SkipWithError("BeginIndex failed");
        benchmark::DoNotOptimize(reader->GetVideoMediaCount());
    }
    state.SetItemsProcessed(state.iterations() * kFrames * 2);
}
BENCHMARK(BM_AviReaderBeginIndex)->Unit(benchmark::kMillisecond);

void BM_AviReaderBeginIndexAndCutEverySample(benchmark::State& state) {
    File();
    for (auto _ : state) {
        RObject<CAviContainerReader> reader = Open();
        if (reader->BeginIndex() < 0) state.SkipWithError("BeginIndex failed");
        int64_t count = 0;
        for (;;) {
            CVideoSample* sample = nullptr;
            if (reader->ReadVideoSample(0, sample) < 0 || sample == nullptr) break;
            sample->Release();
            count++;
        }
        for (;;) {
            CAudioSample* sample = nullptr;
            if (reader->ReadAudioSample(0, sample) < 0 || sample == nullptr) break;
            sample->Release();
            count++;
        }
        if (count != kFrames * 2) state.SkipWithError("samples missing");
    }
    state.SetItemsProcessed(state.iterations() * kFrames * 2);
}
BENCHMARK(BM_AviReaderBeginIndexAndCutEverySample)->Unit(benchmark::kMillisecond);

// The peer: libavformat's AVI demuxer reads the same index while opening.
void BM_LibavformatOpen(benchmark::State& state) {
    File();
    // It warns that the file's chunks are not interleaved in its sense; quiet.
    av_log_set_level(AV_LOG_QUIET);
    for (auto _ : state) {
        AVFormatContext* context = nullptr;
        if (avformat_open_input(&context, File().c_str(), nullptr, nullptr) < 0) {
            state.SkipWithError("avformat_open_input failed");
            break;
        }
        if (context->nb_streams != 2 || avformat_index_get_entries_count(context->streams[0]) != kFrames)
            state.SkipWithError("index not read");
        avformat_close_input(&context);
    }
    state.SetItemsProcessed(state.iterations() * kFrames * 2);
}
BENCHMARK(BM_LibavformatOpen)->Unit(benchmark::kMillisecond);

} // namespace
