// Caption files (WebVTT) of 5000 and 100,000 cues with settings, tags and
// references: parsing the document from memory, and indexing the whole file
// into subtitle samples through the container reader, beside libavformat's
// demuxer reading the same bytes from memory. The two sizes show whether the
// reader's time grows with the file or faster.
//
//   kivmedia_Vtt_bench [benchmark flags]

#include "CByteArray.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "Media/CSubtitleSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Vtt/CVttContainerReader.h"
#include "Media/Vtt/VttDocument.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

// The media benchmarks link libavformat.
extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

std::string Time(int64_t ms) {
    char text[32];
    snprintf(text, sizeof(text), "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
             static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
             static_cast<long long>(ms % 1000));
    return text;
}

const std::vector<unsigned char>& File(int cues) {
    static std::map<int, std::vector<unsigned char>> files;
    auto& bytes = files[cues];
    if (bytes.empty()) {
        std::string text = "WEBVTT\nKind: captions\nRegion: id=bottom width=80% lines=3\n\n";
        for (int i = 0; i < cues; i++) {
            // Every fifth cue overlaps the next one.
            const int64_t start = int64_t(i) * 2000;
            const int64_t end = start + (i % 5 == 0 ? 2500 : 1500);
            if (i % 50 == 0) text += "NOTE part " + std::to_string(i / 50) + "\n\n";
            text += "cue" + std::to_string(i) + "\n" + Time(start) + " --> " + Time(end) +
                    " align:start line:90% region:bottom\n<v Narrator>Line number " + std::to_string(i) +
                    " &amp; <i>some</i> <c.yellow>styled</c> text</v>\nsecond line\n\n";
        }
        bytes.assign(text.begin(), text.end());
    }
    return bytes;
}

void OurDocumentRead(benchmark::State& state) {
    const std::vector<unsigned char>& bytes = File(static_cast<int>(state.range(0)));
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    for (auto _ : state) {
        RObject<CMemoryStream> stream(new CMemoryStream(array));
        RObject<CVttDocument> document(new CVttDocument());
        if (document->Read(stream) != 0) state.SkipWithError("the document did not read");
        benchmark::DoNotOptimize(document->GetDuration());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(OurDocumentRead)->Arg(5000)->Arg(100000)->Unit(benchmark::kMillisecond);

void OurReaderIndex(benchmark::State& state) {
    const std::vector<unsigned char>& bytes = File(static_cast<int>(state.range(0)));
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "vttbench.vtt";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    int64_t samples = 0;
    for (auto _ : state) {
        RObject<CVttContainerReader> reader(new CVttContainerReader());
        RObject<CString> name(new CString(path.c_str()));
        RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
        reader->SetContext(context);
        if (reader->BeginIndex() != 0) {
            state.SkipWithError("the reader did not index");
            break;
        }
        for (;;) {
            CSubtitleSample* read = nullptr;
            reader->ReadSubtitleSample(0, read);
            if (read == nullptr) break;
            read->Release();
            ++samples;
        }
        reader->EndIndex();
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    state.counters["samples"] =
        benchmark::Counter(static_cast<double>(samples) / static_cast<double>(state.iterations()));
}
BENCHMARK(OurReaderIndex)->Arg(5000)->Arg(100000)->Unit(benchmark::kMillisecond);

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

void LibavformatRead(benchmark::State& state) {
    const std::vector<unsigned char>& bytes = File(static_cast<int>(state.range(0)));
    int64_t packets = 0;
    for (auto _ : state) {
        MemoryInput input{&bytes};
        const int size = 32768;
        auto* buffer = static_cast<unsigned char*>(av_malloc(size));
        AVIOContext* io = avio_alloc_context(buffer, size, 0, &input, ReadMemory, nullptr, nullptr);
        AVFormatContext* context = avformat_alloc_context();
        context->pb = io;
        context->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (avformat_open_input(&context, nullptr, av_find_input_format("webvtt"), nullptr) < 0) {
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
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    state.counters["packets"] =
        benchmark::Counter(static_cast<double>(packets) / static_cast<double>(state.iterations()));
}
BENCHMARK(LibavformatRead)->Arg(5000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
