// MPEG-1 system stream demultiplexing of a real file made by ffmpeg (MPEG-1
// video and MPEG audio layer II, 10 s): every unit read from memory by its
// start code, packets with their header fields and payloads. The peer is
// libavformat's program stream demuxer reading the same bytes from memory,
// without parsers, so that it hands out the packets' payloads too.
//
//   kivmedia_Mpeg1System_bench [benchmark flags]

#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mpeg1/Mpeg1ElementaryStream.h"
#include "Media/Mpeg1/Mpeg1System.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

#ifdef HALVANE_BENCH_AVFORMAT
extern "C" {
#include <libavformat/avformat.h>
}
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

// Made once: ffmpeg writes the file into a temporary folder, which is removed again.
const std::vector<unsigned char>& File() {
    static const std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> made;
        std::string folder = (std::filesystem::temp_directory_path() / "mpeg1-bench-XXXXXX").string();
        if (mkdtemp(folder.data()) == nullptr) return made;
        const std::string path = folder + "/bench.mpg";
        const std::string command =
            "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=352x288:rate=25:duration=10 "
            "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=10 -c:v mpeg1video -b:v 2M "
            "-c:a mp2 -b:a 192k -f mpeg '" +
            path + "'";
        if (std::system(command.c_str()) == 0) {
            std::ifstream in(path, std::ios::binary);
            made.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        return made;
    }();
    return bytes;
}

void OurUnits(benchmark::State& state) {
    const std::vector<unsigned char>& file = File();
    if (file.empty()) {
        state.SkipWithError("ffmpeg could not make the file");
        return;
    }
    RObject<CByteArray> array(new CByteArray(file.data(), static_cast<int>(file.size())));
    int64_t packets = 0;
    for (auto _ : state) {
        RObject<CMemoryStream> stream(new CMemoryStream(array));
        for (;;) {
            RObject<CMpeg1CodingUnit> unit;
            if (CMpeg1CodingUnit::Read(stream, unit) < 0 || unit == nullptr) break;
            const unsigned int type = unit->GetUnitType();
            if (type == 0xE0 || type == 0xC0) {
                ++packets;
                auto* packet = static_cast<CMpeg1ElementaryPacket*>(static_cast<CMpeg1CodingUnit*>(unit));
                benchmark::DoNotOptimize(packet->GetPresentationTimestamp());
            }
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
    state.counters["packets"] =
        benchmark::Counter(static_cast<double>(packets) / static_cast<double>(state.iterations()));
}
BENCHMARK(OurUnits)->Unit(benchmark::kMillisecond);

#ifdef HALVANE_BENCH_AVFORMAT
struct MemoryInput {
    const std::vector<unsigned char>* bytes;
    size_t position = 0;
};

int ReadMemory(void* opaque, uint8_t* buffer, int size) {
    auto* input = static_cast<MemoryInput*>(opaque);
    const size_t left = input->bytes->size() - input->position;
    if (left == 0) return AVERROR_EOF;
    const size_t n = std::min(left, static_cast<size_t>(size));
    std::memcpy(buffer, input->bytes->data() + input->position, n);
    input->position += n;
    return static_cast<int>(n);
}

void LibavformatPackets(benchmark::State& state) {
    const std::vector<unsigned char>& file = File();
    if (file.empty()) {
        state.SkipWithError("ffmpeg could not make the file");
        return;
    }
    int64_t packets = 0;
    for (auto _ : state) {
        MemoryInput input{&file};
        const int size = 32768;
        auto* buffer = static_cast<unsigned char*>(av_malloc(size));
        AVIOContext* io = avio_alloc_context(buffer, size, 0, &input, ReadMemory, nullptr, nullptr);
        AVFormatContext* context = avformat_alloc_context();
        context->pb = io;
        context->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_CUSTOM_IO;
        if (avformat_open_input(&context, nullptr, av_find_input_format("mpeg"), nullptr) < 0) {
            state.SkipWithError("libavformat could not open the file");
            av_freep(&io->buffer);
            avio_context_free(&io);
            return;
        }
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(context, packet) >= 0) {
            ++packets;
            benchmark::DoNotOptimize(packet->pts);
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        avformat_close_input(&context);
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
    state.counters["packets"] =
        benchmark::Counter(static_cast<double>(packets) / static_cast<double>(state.iterations()));
}
BENCHMARK(LibavformatPackets)->Unit(benchmark::kMillisecond);
#endif

} // namespace
