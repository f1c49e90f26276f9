// Transport stream demultiplexing of a real file made by ffmpeg (H.264 and
// AAC, 10 s): every 188-byte packet found and parsed (into packet objects used
// again, as the container reader reads them), and the PES packets of the video
// and audio PIDs assembled, all from memory. The peer is
// libavformat's MPEG-TS demuxer reading the same bytes from memory, without
// parsers, so that it hands out PES packets too.
//
//   kivmedia_Mpeg2Ts_bench [benchmark flags]

#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mpeg2/Mpeg2ElementaryStream.h"
#include "Media/Mpeg2/Mpeg2ProgramAssociation.h"
#include "Media/Mpeg2/Mpeg2ProgramMap.h"
#include "Media/Mpeg2/Mpeg2TransportStream.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

#ifdef HALVANE_BENCH_AVFORMAT
extern "C" {
#include <libavformat/avformat.h>
}
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

struct Sample {
    std::vector<unsigned char> bytes;
    std::vector<unsigned short> pids; // the elementary streams of the first program
};

// Made once: ffmpeg writes the file into a temporary folder, which is removed again.
const Sample& File() {
    static const Sample sample = [] {
        Sample made;
        std::string folder = (std::filesystem::temp_directory_path() / "mpeg2ts-bench-XXXXXX").string();
        if (mkdtemp(folder.data()) == nullptr) return made;
        const std::string path = folder + "/bench.ts";
        const std::string command =
            "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=640x360:rate=25:duration=10 "
            "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=10 -c:v libx264 -preset ultrafast "
            "-b:v 4M -c:a aac -f mpegts '" +
            path + "'";
        if (std::system(command.c_str()) == 0) {
            std::ifstream in(path, std::ios::binary);
            made.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);

        // The program's streams, found with the tables themselves.
        RObject<CByteArray> array(new CByteArray(made.bytes.data(), static_cast<int>(made.bytes.size())));
        RObject<CMemoryStream> stream(new CMemoryStream(array));
        CMpeg2ProgramAssociationTable pat;
        RObject<CMpeg2ProgramMapTable> pmt;
        for (;;) {
            CMpeg2TransportPacket* read = nullptr;
            CMpeg2TransportPacket::Read(stream, read);
            if (read == nullptr) break;
            RObject<CMpeg2TransportPacket> packet(read);
            const unsigned short pid = packet->GetPacketIdentifier();
            if (pid == 0) {
                pat.Assemble(packet);
            } else if (pmt == nullptr && pat.IsComplete()) {
                RObject<CMpeg2ProgramAssociationElement> entry(pat.GetElement(pid));
                if (entry != nullptr) pmt = new CMpeg2ProgramMapTable(pid);
            }
            if (pmt != nullptr && pid == pmt->GetPacketIdentifier()) {
                pmt->Assemble(packet);
                if (pmt->GetSectionCount() > 0) break;
            }
        }
        if (pmt != nullptr) {
            pmt->ResetSections();
            if (pmt->NextSection()) {
                RObject<CMpeg2ProgramMapSection> section(pmt->GetSection());
                section->ResetElements();
                while (section->NextElement())
                    made.pids.push_back(
                        RObject<CMpeg2ProgramMapElement>(section->GetElement())->GetPacketIdentifier());
            }
        }
        return made;
    }();
    return sample;
}

void OurDemux(benchmark::State& state) {
    const Sample& file = File();
    if (file.bytes.empty() || file.pids.empty()) {
        state.SkipWithError("ffmpeg could not make the file");
        return;
    }
    RObject<CByteArray> array(new CByteArray(file.bytes.data(), static_cast<int>(file.bytes.size())));
    int64_t pes = 0;
    for (auto _ : state) {
        RObject<CMemoryStream> stream(new CMemoryStream(array));
        std::vector<RObject<CMpeg2TransportStream>> streams;
        for (unsigned short pid : file.pids) {
            RObject<CMpeg2ProgramMapElement> element(new CMpeg2ProgramMapElement());
            element->SetPacketIdentifier(pid);
            streams.push_back(RObject<CMpeg2TransportStream>(new CMpeg2TransportStream(nullptr, element)));
        }
        // As the reader drains: only a packet that completed a PES packet has any to walk.
        auto drain = [&](CMpeg2TransportStream* converter) {
            if (converter->GetElementaryPacketCount() == 0) return;
            converter->ResetElementaryPackets();
            while (converter->NextElementaryPacket()) {
                RObject<CMpeg2ElementaryPacket> packet(converter->GetElementaryPacket());
                if (packet != nullptr) {
                    ++pes;
                    benchmark::DoNotOptimize(packet->GetPresentationTimestamp());
                }
            }
            converter->ClearElementaryPackets();
        };
        // A packet object read into again once nothing else holds it, as the container reader does.
        RObject<CMpeg2TransportPacket> slot(new CMpeg2TransportPacket());
        for (;;) {
            if (slot->GetReferenceCount() != 1) slot = new CMpeg2TransportPacket();
            bool found = false;
            CMpeg2TransportPacket::ReadInto(stream, slot, found);
            if (!found) break;
            CMpeg2TransportPacket* packet = slot.ObjectPointer();
            for (auto& converter : streams) {
                if (converter->GetPacketIdentifier() != packet->GetPacketIdentifier()) continue;
                converter->Assemble(packet);
                drain(converter);
            }
        }
        for (auto& converter : streams) {
            converter->Assemble(nullptr);
            drain(converter);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(file.bytes.size()));
    state.counters["pes"] =
        benchmark::Counter(static_cast<double>(pes) / static_cast<double>(state.iterations()));
}
BENCHMARK(OurDemux)->Unit(benchmark::kMillisecond);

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

void LibavformatDemux(benchmark::State& state) {
    const Sample& file = File();
    if (file.bytes.empty()) {
        state.SkipWithError("ffmpeg could not make the file");
        return;
    }
    int64_t packets = 0;
    for (auto _ : state) {
        MemoryInput input{&file.bytes};
        const int size = 32768;
        auto* buffer = static_cast<unsigned char*>(av_malloc(size));
        AVIOContext* io = avio_alloc_context(buffer, size, 0, &input, ReadMemory, nullptr, nullptr);
        AVFormatContext* context = avformat_alloc_context();
        context->pb = io;
        context->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_CUSTOM_IO;
        if (avformat_open_input(&context, nullptr, av_find_input_format("mpegts"), nullptr) < 0) {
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
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(file.bytes.size()));
    state.counters["pes"] =
        benchmark::Counter(static_cast<double>(packets) / static_cast<double>(state.iterations()));
}
BENCHMARK(LibavformatDemux)->Unit(benchmark::kMillisecond);
#endif

} // namespace
