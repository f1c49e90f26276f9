// Walking an LXF file packet by packet (what the reader's index thread does),
// against libavformat demuxing the same file; and unpacking 20-bit audio.
// The clip holds 25 fps video packets of 2 KB and three-track audio packets,
// so that the packet headers are the work.
//
//   kivmedia_LxfPacket_bench [benchmark flags]

#include "CMemoryStream.h"
#include "Media/Container/CLxfContainerReader.h"
#include "Media/Lxf/CLxfPacket.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include "../test/LxfTestFiles.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Orvelle::Kiv;
using namespace LxfTest;

namespace {

constexpr int kFrames = 3000;

Bytes MakeClip() {
    Clip clip;
    clip.videoFormat = 2 | 50u << 14;
    clip.duration = 2 * kFrames;
    Bytes file = Header(clip);
    const Bytes frame(2048, 0);
    const std::vector<Bytes> tracks(3, Bytes(5760, 0));
    for (int i = 0; i < kFrames; ++i) {
        Append(file, Video(0, 2 | 50u << 14, 2 * i, frame));
        Append(file, Audio(0, 24, 0x7, 2 * i, tracks));
    }
    return file;
}

const Bytes& Clip() {
    static const Bytes clip = MakeClip();
    return clip;
}

void BM_LxfWalkPackets(benchmark::State& state) {
    const Bytes& bytes = Clip();
    RObject<CMemoryStream> stream(new CMemoryStream());
    stream->Write(bytes.data(), static_cast<int>(bytes.size()));
    int packets = 0;
    for (auto _ : state) {
        stream->Seek(0, CStream::Begin);
        packets = 0;
        for (;;) {
            CLxfPacket* packet = nullptr;
            const int result = CLxfPacket::Read(stream, packet);
            if (packet != nullptr) packet->Release();
            if (result < 0) break;
            ++packets;
        }
        if (packets != 2 * kFrames + 1) abort();
    }
    state.SetItemsProcessed(state.iterations() * packets);
}
BENCHMARK(BM_LxfWalkPackets);

// libavformat over the same bytes in memory; it copies each payload into a
// packet, which our walk leaves in the file.
struct Memory {
    const Bytes* bytes;
    size_t at;
};

int ReadMemory(void* opaque, uint8_t* buffer, int size) {
    auto* memory = static_cast<Memory*>(opaque);
    const size_t left = memory->bytes->size() - memory->at;
    if (left == 0) return AVERROR_EOF;
    const size_t count = left < static_cast<size_t>(size) ? left : static_cast<size_t>(size);
    memcpy(buffer, memory->bytes->data() + memory->at, count);
    memory->at += count;
    return static_cast<int>(count);
}

int64_t SeekMemory(void* opaque, int64_t offset, int whence) {
    auto* memory = static_cast<Memory*>(opaque);
    if (whence == AVSEEK_SIZE) return static_cast<int64_t>(memory->bytes->size());
    if (whence == SEEK_SET) memory->at = static_cast<size_t>(offset);
    else if (whence == SEEK_CUR) memory->at += static_cast<size_t>(offset);
    else if (whence == SEEK_END) memory->at = memory->bytes->size() + static_cast<size_t>(offset);
    return static_cast<int64_t>(memory->at);
}

void BM_LibavformatLxf(benchmark::State& state) {
    const Bytes& bytes = Clip();
    const AVInputFormat* lxf = av_find_input_format("lxf");
    if (lxf == nullptr) {
        state.SkipWithError("no lxf demuxer");
        return;
    }
    int packets = 0;
    for (auto _ : state) {
        Memory memory = {&bytes, 0};
        auto* buffer = static_cast<uint8_t*>(av_malloc(65536));
        AVIOContext* io = avio_alloc_context(buffer, 65536, 0, &memory, ReadMemory, nullptr, SeekMemory);
        AVFormatContext* context = avformat_alloc_context();
        context->pb = io;
        if (avformat_open_input(&context, nullptr, lxf, nullptr) < 0) abort();
        AVPacket* packet = av_packet_alloc();
        packets = 0;
        while (av_read_frame(context, packet) >= 0) {
            ++packets;
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        avformat_close_input(&context);
        av_freep(&io->buffer);
        avio_context_free(&io);
        if (packets < 2 * kFrames) abort();
    }
    state.SetItemsProcessed(state.iterations() * packets);
}
BENCHMARK(BM_LibavformatLxf);

void BM_LxfUnpack20(benchmark::State& state) {
    // One frame of 48 kHz audio at 25 fps: 1920 samples in 4800 bytes.
    const Bytes input(4800, 0x5A);
    Bytes output(1920 * 3);
    for (auto _ : state) {
        CLxfContainerReader::Unpack20(input.data(), static_cast<int>(input.size()), output.data(),
                                      static_cast<int>(output.size()));
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}
BENCHMARK(BM_LxfUnpack20);

} // namespace
