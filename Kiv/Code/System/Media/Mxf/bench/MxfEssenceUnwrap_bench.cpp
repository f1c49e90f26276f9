// Unwrapping the frame-wrapped essence of an OP1a file written by ffmpeg
// (MPEG-2 long GOP with PCM, 10 s at 25 fps) from memory: the header read
// for the tracks' items, then every KLV of the body partitions, each essence
// element read and handed by its track number to its item, pictures decoded
// into samples. libavformat's MXF demuxer reading every packet of the same
// bytes is the peer. Both count packets and bytes; a run whose counts differ
// from the file's 250 pictures and 250 sound elements stops with an error.
//
//   kivmedia_MxfEssenceUnwrap_bench [benchmark flags]

#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mxf/CMxfElement.h"
#include "Media/Mxf/CMxfGenericPictureEssenceDescriptor.h"
#include "Media/Mxf/CMxfGenericSoundEssenceDescriptor.h"
#include "Media/Mxf/CMxfOp1aReader.h"
#include "Media/Mxf/CMxfPackageItem.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/Mxf/CMxfPictureEssence.h"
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

constexpr int kPictures = 250;
constexpr int kSounds = 250;

const std::vector<unsigned char>& SampleFile() {
    static const std::vector<unsigned char> bytes = [] {
        char folder[] = "/tmp/mxfunwrapbench-XXXXXX";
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

struct Counts {
    int pictures = 0;
    int sounds = 0;
    int64_t bytes = 0;
};

// The end of a partition's KLVs: the next partition pack or the random index.
bool EndsPartition(const MxfUL& key) {
    if (key == MXF_RANDOM_INDEX) return true;
    const int kind = key.GetByte(14);
    return MXF_ANY_PARTITION.Matches(key) && kind >= 2 && kind <= 4;
}

bool Unwrap(CStream* stream, Counts& counts) {
    RObject<CMxfOp1aMultitrackReader> reader(new CMxfOp1aMultitrackReader());
    if (reader->ReadHeaderMetadata(stream) < 0) return false;
    const MxfEssenceTrack& pictureTrack = reader->GetPictureTrack();
    CMxfPictureItem* madePicture = nullptr;
    if (CMxfPictureItem::Create(
            static_cast<CMxfGenericPictureEssenceDescriptor*>(pictureTrack.descriptor.ObjectPointer()),
            madePicture) < 0)
        return false;
    RObject<CMxfPictureItem> picture(madePicture);
    picture->SetElementTrackNumber(pictureTrack.trackNumber);
    const MxfEssenceTrack& soundTrack = reader->GetSoundTrack(0);
    CMxfSoundItem* madeSound = nullptr;
    if (CMxfSoundItem::Create(
            static_cast<CMxfGenericSoundEssenceDescriptor*>(soundTrack.descriptor.ObjectPointer()),
            madeSound) < 0)
        return false;
    RObject<CMxfSoundItem> sound(madeSound);
    sound->SetElementTrackNumber(soundTrack.trackNumber);
    RObject<CMxfPictureElement> pictureElement(picture->GetPictureElement());
    RObject<CMxfPictureSample> sample(new CMxfPictureSample());

    RObject<CMxfRandomIndex> rip(new CMxfRandomIndex());
    if (rip->ReadFromEnd(stream) < 0) return false;
    for (int i = 0; i < rip->GetPartitionCount(); ++i) {
        if (rip->GetBodyStream(i) == 0) continue;
        stream->Seek(rip->GetOffset(i), CStream::Begin);
        MxfUL key;
        if (key.Read(stream) != 16) return false;
        RObject<CMxfPartition> pack(new CMxfPartition(key));
        if (pack->Read(stream) < 0) return false;
        while (key.Read(stream) == 16 && !EndsPartition(key)) {
            if (!MXF_GC_ANY_ESSENCE_ELEMENT.Matches(key)) {
                int64_t length = 0;
                if (CMxfObject::ReadLength(stream, length) < 0) return false;
                stream->Seek(length, CStream::Current);
                continue;
            }
            RObject<CMxfElement> element(new CMxfElement(key));
            if (element->Read(stream) < 0) return false;
            const uint32_t number = element->GetTrackNumber();
            if (number == picture->GetElementTrackNumber()) {
                picture->SetElement(element);
                if (pictureElement->GetEssenceSample(sample) < 0) return false;
                counts.bytes += sample->GetLength();
                ++counts.pictures;
            } else if (number == sound->GetElementTrackNumber()) {
                sound->SetElement(element);
                counts.bytes += element->GetLength();
                ++counts.sounds;
            }
        }
    }
    return true;
}

void EssenceUnwrap(benchmark::State& state) {
    const std::vector<unsigned char>& bytes = SampleFile();
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    Counts counts;
    for (auto _ : state) {
        counts = Counts();
        RObject<CMemoryStream> stream(new CMemoryStream(array));
        if (!Unwrap(stream, counts)) {
            state.SkipWithError("the file could not be unwrapped");
            return;
        }
        benchmark::DoNotOptimize(counts.bytes);
    }
    if (counts.pictures != kPictures || counts.sounds != kSounds)
        state.SkipWithError("unexpected element count");
    state.counters["pictures"] = counts.pictures;
    state.counters["sounds"] = counts.sounds;
    state.SetBytesProcessed(state.iterations() * counts.bytes);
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

void LibavformatDemux(benchmark::State& state) {
    const std::vector<unsigned char>& bytes = SampleFile();
    av_log_set_level(AV_LOG_QUIET);
    const AVInputFormat* mxf = av_find_input_format("mxf");
    if (mxf == nullptr) abort();
    Counts counts;
    AVPacket* packet = av_packet_alloc();
    for (auto _ : state) {
        counts = Counts();
        MemoryInput input{&bytes, 0};
        unsigned char* buffer = static_cast<unsigned char*>(av_malloc(65536));
        AVIOContext* io = avio_alloc_context(buffer, 65536, 0, &input, ReadPacket, nullptr, SeekInput);
        AVFormatContext* context = avformat_alloc_context();
        context->pb = io;
        if (avformat_open_input(&context, nullptr, mxf, nullptr) < 0) abort();
        while (av_read_frame(context, packet) >= 0) {
            counts.bytes += packet->size;
            if (context->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                ++counts.pictures;
            } else {
                ++counts.sounds;
            }
            av_packet_unref(packet);
        }
        avformat_close_input(&context);
        av_freep(&io->buffer);
        avio_context_free(&io);
        benchmark::DoNotOptimize(counts.bytes);
    }
    av_packet_free(&packet);
    if (counts.pictures != kPictures || counts.sounds != kSounds)
        state.SkipWithError("unexpected packet count");
    state.counters["pictures"] = counts.pictures;
    state.counters["sounds"] = counts.sounds;
    state.SetBytesProcessed(state.iterations() * counts.bytes);
}

BENCHMARK(EssenceUnwrap)->Name("MxfEssence/Op1aFrameWrappedUnwrap")->Unit(benchmark::kMillisecond);
BENCHMARK(LibavformatDemux)->Name("Libavformat/Op1aDemux")->Unit(benchmark::kMillisecond);

} // namespace
