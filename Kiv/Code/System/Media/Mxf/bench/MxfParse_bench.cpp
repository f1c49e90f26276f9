// Parsing an MXF file written by ffmpeg (MPEG-2 long GOP with PCM, OP1a, 10 s
// at 25 fps) from memory: walking every KLV of the file, and reading what a
// reader needs before the first sample (random index pack, every partition
// pack, the header metadata and the index table segments). libavformat's MXF
// demuxer opening the same bytes (header metadata, index tables) is the peer.
//
//   kivmedia_MxfParse_bench [benchmark flags]

#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mxf/CMxfFill.h"
#include "Media/Mxf/CMxfIndexTableSegment.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfRandomIndex.h"
#include "Media/Mxf/MxfLabels.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

const std::vector<unsigned char>& SampleFile() {
    static const std::vector<unsigned char> bytes = [] {
        char folder[] = "/tmp/mxfbench-XXXXXX";
        if (mkdtemp(folder) == nullptr) abort();
        const std::string path = std::string(folder) + "/sample.mxf";
        const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i "
                                    "sine=r=48000 -t 10 -c:v mpeg2video -g 12 -bf 2 -c:a pcm_s16le -f mxf '" +
                                    path + "'";
        if (system(command.c_str()) != 0) abort();
        std::vector<unsigned char> data;
        FILE* file = fopen(path.c_str(), "rb");
        if (file == nullptr) abort();
        unsigned char chunk[65536];
        for (size_t got; (got = fread(chunk, 1, sizeof chunk, file)) > 0;)
            data.insert(data.end(), chunk, chunk + got);
        fclose(file);
        remove(path.c_str());
        remove(folder);
        return data;
    }();
    return bytes;
}

void WalkKlv(benchmark::State& state) {
    std::vector<unsigned char> bytes = SampleFile();
    int64_t objects = 0;
    for (auto _ : state) {
        CMemoryStream stream(static_cast<int>(bytes.size()), bytes.data());
        objects = 0;
        while (stream.GetPosition() < stream.GetLength()) {
            MxfUL key;
            int64_t length = 0;
            if (CMxfObject::ReadKeyAndLength(&stream, key, length) < 0) abort();
            if (stream.Seek(length, CStream::Current) < 0) abort();
            ++objects;
        }
        benchmark::DoNotOptimize(objects);
    }
    state.counters["KLVs"] = static_cast<double>(objects);
    state.SetItemsProcessed(state.iterations() * objects);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void ReadPartitionsAndIndex(benchmark::State& state) {
    std::vector<unsigned char> bytes = SampleFile();
    int entries = 0;
    for (auto _ : state) {
        CMemoryStream stream(static_cast<int>(bytes.size()), bytes.data());
        RObject<CMxfRandomIndex> rip(new CMxfRandomIndex());
        if (rip->ReadFromEnd(&stream) < 0) abort();
        entries = 0;
        for (int i = 0; i < rip->GetPartitionCount(); ++i) {
            stream.Seek(rip->GetOffset(i), CStream::Begin);
            RObject<CMxfPartition> partition(new CMxfPartition(MXF_ZERO_UL));
            if (partition->ReadKey(&stream) < 0 || partition->Read(&stream) < 0) abort();
            for (;;) {
                const int64_t at = stream.GetPosition();
                MxfUL key;
                if (key.Read(&stream) != 16 || !MXF_ANY_FILL.Matches(key)) {
                    stream.Seek(at, CStream::Begin);
                    break;
                }
                CMxfFill fill(key);
                if (fill.Read(&stream) < 0) abort();
            }
            for (int64_t length : {partition->GetHeaderByteCount(), partition->GetIndexByteCount()}) {
                if (length <= 0) continue;
                CByteArray* part =
                    new CByteArray(bytes.data() + stream.GetPosition(), static_cast<int>(length));
                stream.Seek(length, CStream::Current);
                RObject<CMxfObjectList> list(new CMxfObjectList());
                if (list->Read(part) < 0) abort();
                part->Release();
                RObject<CMxfObjectList> segments(list->GetObjects(CMxfIndexTableSegment::kType));
                for (int s = 0; s < segments->GetCount(); ++s) {
                    RObject<CMxfIndexTableSegment> segment(
                        static_cast<CMxfIndexTableSegment*>(segments->Get(s)));
                    int count = 0;
                    segment->GetIndexEntryCount(count);
                    entries += count;
                }
            }
        }
        benchmark::DoNotOptimize(entries);
    }
    if (entries != 250) state.SkipWithError("unexpected index entry count");
    state.counters["index entries"] = entries;
}

struct MemoryInput {
    const std::vector<unsigned char>* bytes;
    int64_t position;
};

int ReadPacket(void* opaque, uint8_t* buffer, int size) {
    MemoryInput* input = static_cast<MemoryInput*>(opaque);
    const int64_t left = static_cast<int64_t>(input->bytes->size()) - input->position;
    if (left <= 0) return AVERROR_EOF;
    const int count = static_cast<int>(left < size ? left : size);
    memcpy(buffer, input->bytes->data() + input->position, static_cast<size_t>(count));
    input->position += count;
    return count;
}

int64_t SeekInput(void* opaque, int64_t offset, int whence) {
    MemoryInput* input = static_cast<MemoryInput*>(opaque);
    const int64_t size = static_cast<int64_t>(input->bytes->size());
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        input->position = offset;
        break;
    case SEEK_CUR:
        input->position += offset;
        break;
    case SEEK_END:
        input->position = size + offset;
        break;
    default:
        return -1;
    }
    return input->position;
}

void LibavformatOpen(benchmark::State& state) {
    const std::vector<unsigned char>& bytes = SampleFile();
    av_log_set_level(AV_LOG_QUIET);
    const AVInputFormat* mxf = av_find_input_format("mxf");
    if (mxf == nullptr) abort();
    int streams = 0;
    for (auto _ : state) {
        MemoryInput input{&bytes, 0};
        unsigned char* buffer = static_cast<unsigned char*>(av_malloc(65536));
        AVIOContext* io = avio_alloc_context(buffer, 65536, 0, &input, ReadPacket, nullptr, SeekInput);
        AVFormatContext* context = avformat_alloc_context();
        context->pb = io;
        if (avformat_open_input(&context, nullptr, mxf, nullptr) < 0) abort();
        streams = static_cast<int>(context->nb_streams);
        avformat_close_input(&context);
        av_freep(&io->buffer);
        avio_context_free(&io);
        benchmark::DoNotOptimize(streams);
    }
    state.counters["streams"] = streams;
}

BENCHMARK(WalkKlv)->Name("MxfModel/WalkEveryKlv");
BENCHMARK(ReadPartitionsAndIndex)->Name("MxfModel/PartitionsHeaderAndIndex");
BENCHMARK(LibavformatOpen)->Name("Libavformat/OpenMxf");

} // namespace
