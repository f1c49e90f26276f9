// Opening an OP1a file written by ffmpeg (MPEG-2 long GOP with PCM, 10 s at
// 25 fps) from memory with the multitrack package reader: header and footer
// partitions, random index pack, header metadata and the walk to the
// picture and sound tracks. libavformat's MXF demuxer opening the same bytes
// is the peer (it also reads the index tables on open).
//
//   kivmedia_MxfPackageRead_bench [benchmark flags]

#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mxf/CMxfOp1aReader.h"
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
        char folder[] = "/tmp/mxfpackagebench-XXXXXX";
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

void MultitrackRead(benchmark::State& state) {
    const std::vector<unsigned char>& bytes = SampleFile();
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    int tracks = 0;
    for (auto _ : state) {
        RObject<CMemoryStream> stream(new CMemoryStream(array));
        RObject<CMxfOp1aMultitrackReader> reader(new CMxfOp1aMultitrackReader());
        if (reader->ReadHeaderMetadata(stream) < 0) {
            state.SkipWithError("the file could not be read");
            return;
        }
        tracks = reader->GetSoundTrackCount() + (reader->GetPictureTrack().descriptor != nullptr ? 1 : 0);
        benchmark::DoNotOptimize(reader->GetDuration());
    }
    if (tracks != 2) state.SkipWithError("unexpected track count");
    state.counters["tracks"] = tracks;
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

BENCHMARK(MultitrackRead)->Name("MxfPackage/Op1aMultitrackOpen");
BENCHMARK(LibavformatOpen)->Name("Libavformat/OpenMxf");

} // namespace
