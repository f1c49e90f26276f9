// PCM reading and writing through CAudioReader / CAudioWriter, one second of
// audio at 48 kHz per iteration, for every integer layout in both byte orders
// and through the float interface, stereo and 16 channels. Throughput is
// reported as samples per second (items) and bytes of PCM per second.
//
//   kivmedia_PCM_bench [benchmark flags]

#include "CByteArray.h"
#include "Media/Audio/CAudioReader.h"
#include "Media/Audio/CAudioWriter.h"
#include "ObjectReferences.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

using namespace Orvelle::Kiv;

namespace {

constexpr int kFrames = 48000;

struct Layout {
    const char* name;
    uint32_t code;
};

// Case names hold no blanks: result lines are read as blank-separated fields.
const Layout kLayouts[] = {
    {"int16le", FourCharCode("sowt")}, {"int16be", FourCharCode("twos")}, {"int24le", FourCharCode("42ni")},
    {"int24be", FourCharCode("in24")}, {"int32le", FourCharCode("23ni")}, {"int32be", FourCharCode("in32")},
};

// One second of a full-scale ramp in the layout.
CByteArray* MakeBuffer(uint32_t code, int channels) {
    RObject<CAudioWriter> writer = CAudioWriter::GetWriter(code, channels, kFrames);
    if (writer == nullptr) abort();
    for (int i = 0; i < kFrames * channels; ++i)
        if (writer->WriteInt32(static_cast<int>(static_cast<uint32_t>(i) * 2654435761u)) < 0) abort();
    return writer->GetBuffer();
}

void ReadInt(benchmark::State& state, uint32_t code, int channels) {
    RObject<CByteArray> buffer = MakeBuffer(code, channels);
    const int samples = kFrames * channels;
    for (auto _ : state) {
        RObject<CAudioReader> reader = CAudioReader::GetReader(code, channels, buffer.ObjectPointer());
        int64_t sum = 0;
        int value = 0;
        for (int i = 0; i < samples; ++i) {
            reader->ReadInt32(value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * samples);
    state.SetBytesProcessed(state.iterations() * buffer->length);
}

void ReadFloat(benchmark::State& state, uint32_t code, int channels) {
    RObject<CByteArray> buffer = MakeBuffer(code, channels);
    const int samples = kFrames * channels;
    for (auto _ : state) {
        RObject<CAudioReader> reader = CAudioReader::GetReader(code, channels, buffer.ObjectPointer());
        float sum = 0;
        float value = 0;
        for (int i = 0; i < samples; ++i) {
            reader->ReadFloat(value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * samples);
    state.SetBytesProcessed(state.iterations() * buffer->length);
}

void WriteInt(benchmark::State& state, uint32_t code, int channels) {
    RObject<CByteArray> buffer = MakeBuffer(code, channels);
    const int samples = kFrames * channels;
    for (auto _ : state) {
        RObject<CAudioWriter> writer = CAudioWriter::GetWriter(code, channels, buffer.ObjectPointer());
        for (int i = 0; i < samples; ++i)
            writer->WriteInt32(static_cast<int>(static_cast<uint32_t>(i) << 8));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * samples);
    state.SetBytesProcessed(state.iterations() * buffer->length);
}

void WriteFloat(benchmark::State& state, uint32_t code, int channels) {
    RObject<CByteArray> buffer = MakeBuffer(code, channels);
    const int samples = kFrames * channels;
    for (auto _ : state) {
        RObject<CAudioWriter> writer = CAudioWriter::GetWriter(code, channels, buffer.ObjectPointer());
        float x = -1.0f;
        for (int i = 0; i < samples; ++i) {
            writer->WriteFloat(x);
            x += 1.0f / 65536.0f;
            if (x >= 1.0f) x = -1.0f;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * samples);
    state.SetBytesProcessed(state.iterations() * buffer->length);
}

int Register() {
    for (const Layout& layout : kLayouts) {
        for (int channels : {2, 16}) {
            const std::string suffix = std::string(layout.name) + "/" + std::to_string(channels) + "ch";
            benchmark::RegisterBenchmark(("ReadInt32/" + suffix).c_str(), ReadInt, layout.code, channels);
            benchmark::RegisterBenchmark(("ReadFloat/" + suffix).c_str(), ReadFloat, layout.code, channels);
            benchmark::RegisterBenchmark(("WriteInt32/" + suffix).c_str(), WriteInt, layout.code, channels);
            benchmark::RegisterBenchmark(("WriteFloat/" + suffix).c_str(), WriteFloat, layout.code, channels);
        }
    }
    return 0;
}

const int registered = Register();

} // namespace
