// Flash Video tag chains: walking one as the FLV reader indexes it (tag
// headers read, payloads skipped) and writing one, against libavformat's FLV
// demuxer and muxer on the same bytes in memory. libavformat's demuxer also
// copies every payload out; ours leaves payloads in the file until a sample's
// data is asked for, which is the work the index does. The onMetaData parse
// is measured on its own. Items are tags; bytes are the file's.
//
//   kivmedia_FlvTags_bench [benchmark flags]

#include "CByteArray.h"
#include "CBinaryReader.h"
#include "CMemoryStream.h"
#include "Media/Flv/FlvMedia.h"
#include "Media/Flv/FlvReader.h"
#include "Media/Flv/FlvScriptData.h"
#include "Media/Flv/FlvWriter.h"
#include "ObjectReferences.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

constexpr int kTags = 2000;
constexpr int kVideoBytes = 4000;
constexpr int kAudioBytes = 400;

// The tags of the chain: Sorenson frames (a key frame every 25) between blocks of PCM, which neither side
// parses.
struct TagPlan {
    bool video;
    int timeStamp;
    bool key;
    int length;
};

std::vector<TagPlan> Plan() {
    std::vector<TagPlan> plan;
    for (int i = 0; i < kTags; i++) {
        const bool video = i % 2 == 0;
        plan.push_back({video, (i / 2) * 40, video && (i / 2) % 25 == 0, video ? kVideoBytes : kAudioBytes});
    }
    return plan;
}

const std::vector<unsigned char>& Payload() {
    static const std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> out(kVideoBytes);
        for (size_t i = 0; i < out.size(); i++)
            out[i] = static_cast<unsigned char>(i * 131 + 7);
        return out;
    }();
    return bytes;
}

RObject<CFlvScriptDataTag> Metadata() {
    RObject<CFlvScriptDataTag> tag(new CFlvScriptDataTag("onMetaData"));
    const char* names[] = {"duration",        "width",        "height",        "videodatarate",
                           "framerate",       "videocodecid", "audiodatarate", "audiosamplerate",
                           "audiosamplesize", "audiocodecid", "filesize",      "lasttimestamp"};
    double value = 1;
    for (const char* name : names)
        tag->AddArgument(name, value *= 3.5);
    return tag;
}

// Writes the whole chain with our writer into the stream.
void WriteChain(CMemoryStream* stream, const std::vector<TagPlan>& plan, CByteArray* video,
                CByteArray* audio) {
    RObject<CFlvWriter> writer(new CFlvWriter());
    RObject<CFlvHeader> header(new CFlvHeader());
    header->SetContainsVideo(true);
    header->SetContainsAudio(true);
    if (writer->WriteHeader(stream, header) < 0) abort();
    RObject<CFlvScriptDataTag> metadata(Metadata());
    if (writer->WriteTag(stream, metadata) < 0) abort();
    for (const TagPlan& entry : plan) {
        RObject<CFlvMediaTag> tag;
        if (entry.video) {
            auto* frame = new CFlvVideoTag();
            frame->SetVideoFormat(CFlvVideoTag::SorensonH263);
            frame->SetPictureType(entry.key ? CFlvVideoTag::KeyFrame : CFlvVideoTag::InterFrame);
            frame->SetBuffer(video);
            tag = frame;
        } else {
            auto* sound = new CFlvAudioTag();
            sound->SetSoundFormat(CFlvAudioTag::LinearPcmLittleEndian);
            sound->SetSoundRate(CFlvAudioTag::Rate44100);
            sound->SetSoundSize(CFlvAudioTag::Size16Bit);
            sound->SetSoundType(CFlvAudioTag::Stereo);
            sound->SetBuffer(audio);
            tag = sound;
        }
        tag->SetLength(entry.length);
        tag->SetTimeStamp(entry.timeStamp);
        if (writer->WriteTag(stream, tag) < 0) abort();
    }
    if (writer->WriteTag(stream, nullptr) < 0) abort();
}

RObject<CByteArray> Bytes(int length) {
    return RObject<CByteArray>(new CByteArray(Payload().data(), length));
}

const std::vector<unsigned char>& File() {
    static const std::vector<unsigned char> file = [] {
        RObject<CMemoryStream> stream(new CMemoryStream());
        RObject<CByteArray> video(Bytes(kVideoBytes));
        RObject<CByteArray> audio(Bytes(kAudioBytes));
        WriteChain(stream, Plan(), video, audio);
        return std::vector<unsigned char>(stream->GetData(), stream->GetData() + stream->GetLength());
    }();
    return file;
}

void BM_FlvIndexTags(benchmark::State& state) {
    std::vector<unsigned char> file = File();
    RObject<CMemoryStream> stream(new CMemoryStream(static_cast<int>(file.size()), file.data()));
    int64_t tags = 0;
    for (auto _ : state) {
        stream->Seek(0, CStream::Begin);
        RObject<CFlvReader> reader(new CFlvReader());
        CFlvHeader* header = nullptr;
        if (reader->ReadHeader(stream, header) < 0) abort();
        int64_t position = header->GetBodyPosition();
        header->Release();
        for (;;) {
            stream->Seek(position, CStream::Begin);
            CFlvTag* tag = nullptr;
            if (reader->ReadTag(stream, tag) < 0) break; // the closing size field
            if (tag == nullptr) break;
            position += 4 + tag->GetSize();
            benchmark::DoNotOptimize(tag->GetTimeStamp());
            tag->Release();
            tags++;
        }
    }
    if (tags != static_cast<int64_t>(state.iterations()) * (kTags + 1)) state.SkipWithError("tags lost");
    state.SetItemsProcessed(tags);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_FlvIndexTags);

// libavformat reading from memory.
struct MemoryInput {
    const std::vector<unsigned char>* file;
    int64_t position = 0;
};

int ReadPacket(void* opaque, uint8_t* buffer, int size) {
    auto* input = static_cast<MemoryInput*>(opaque);
    const int64_t left = static_cast<int64_t>(input->file->size()) - input->position;
    if (left <= 0) return AVERROR_EOF;
    const int count = static_cast<int>(left < size ? left : size);
    std::memcpy(buffer, input->file->data() + input->position, count);
    input->position += count;
    return count;
}

int64_t SeekInput(void* opaque, int64_t offset, int whence) {
    auto* input = static_cast<MemoryInput*>(opaque);
    const auto length = static_cast<int64_t>(input->file->size());
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return length;
    case SEEK_SET:
        input->position = offset;
        break;
    case SEEK_CUR:
        input->position += offset;
        break;
    case SEEK_END:
        input->position = length + offset;
        break;
    default:
        return -1;
    }
    return input->position;
}

void BM_FlvIndexTags_libavformat(benchmark::State& state) {
    av_log_set_level(AV_LOG_QUIET);
    const std::vector<unsigned char>& file = File();
    const AVInputFormat* format = av_find_input_format("flv");
    int64_t tags = 0;
    AVPacket* packet = av_packet_alloc();
    for (auto _ : state) {
        MemoryInput input{&file, 0};
        auto* buffer = static_cast<unsigned char*>(av_malloc(65536));
        AVIOContext* io = avio_alloc_context(buffer, 65536, 0, &input, ReadPacket, nullptr, SeekInput);
        AVFormatContext* context = avformat_alloc_context();
        context->pb = io;
        if (avformat_open_input(&context, nullptr, format, nullptr) < 0) abort();
        while (av_read_frame(context, packet) >= 0) {
            benchmark::DoNotOptimize(packet->dts);
            av_packet_unref(packet);
            tags++;
        }
        avformat_close_input(&context);
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
    av_packet_free(&packet);
    if (tags != static_cast<int64_t>(state.iterations()) * kTags) state.SkipWithError("packets lost");
    state.SetItemsProcessed(tags);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_FlvIndexTags_libavformat);

void BM_FlvWriteTags(benchmark::State& state) {
    const std::vector<TagPlan> plan = Plan();
    RObject<CByteArray> video(Bytes(kVideoBytes));
    RObject<CByteArray> audio(Bytes(kAudioBytes));
    RObject<CMemoryStream> stream(new CMemoryStream(static_cast<int>(File().size()) + 1024));
    for (auto _ : state) {
        stream->Seek(0, CStream::Begin);
        WriteChain(stream, plan, video, audio);
        benchmark::DoNotOptimize(stream->GetPosition());
    }
    if (stream->GetPosition() != static_cast<int64_t>(File().size())) state.SkipWithError("wrong length");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTags);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(File().size()));
}
BENCHMARK(BM_FlvWriteTags);

void BM_FlvWriteTags_libavformat(benchmark::State& state) {
    av_log_set_level(AV_LOG_QUIET);
    const std::vector<TagPlan> plan = Plan();
    std::vector<unsigned char> payload = Payload();
    AVPacket* packet = av_packet_alloc();
    int64_t written = 0;
    for (auto _ : state) {
        AVFormatContext* context = nullptr;
        if (avformat_alloc_output_context2(&context, nullptr, "flv", nullptr) < 0) abort();
        AVStream* videoStream = avformat_new_stream(context, nullptr);
        videoStream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        videoStream->codecpar->codec_id = AV_CODEC_ID_FLV1;
        videoStream->codecpar->width = 320;
        videoStream->codecpar->height = 240;
        videoStream->time_base = AVRational{1, 1000};
        AVStream* audioStream = avformat_new_stream(context, nullptr);
        audioStream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        audioStream->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
        audioStream->codecpar->sample_rate = 44100;
        av_channel_layout_default(&audioStream->codecpar->ch_layout, 2);
        audioStream->time_base = AVRational{1, 1000};
        if (avio_open_dyn_buf(&context->pb) < 0) abort();
        if (avformat_write_header(context, nullptr) < 0) abort();
        for (const TagPlan& entry : plan) {
            packet->data = payload.data();
            packet->size = entry.length;
            packet->stream_index = entry.video ? 0 : 1;
            const AVRational scale = context->streams[packet->stream_index]->time_base;
            packet->pts = packet->dts = av_rescale_q(entry.timeStamp, AVRational{1, 1000}, scale);
            packet->flags = entry.key || !entry.video ? AV_PKT_FLAG_KEY : 0;
            if (av_write_frame(context, packet) < 0) abort();
        }
        av_write_trailer(context);
        uint8_t* bytes = nullptr;
        written = avio_close_dyn_buf(context->pb, &bytes);
        av_free(bytes);
        avformat_free_context(context);
    }
    av_packet_free(&packet);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTags);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * written);
}
BENCHMARK(BM_FlvWriteTags_libavformat);

void BM_FlvReadMetadata(benchmark::State& state) {
    RObject<CMemoryStream> encoded(new CMemoryStream());
    RObject<CFlvWriter> writer(new CFlvWriter());
    RObject<CFlvScriptDataTag> metadata(Metadata());
    if (writer->WriteTag(encoded, metadata) < 0) abort();
    const std::vector<unsigned char> bytes(encoded->GetData() + 5, encoded->GetData() + encoded->GetLength());
    std::vector<unsigned char> copy = bytes;
    RObject<CMemoryStream> stream(new CMemoryStream(static_cast<int>(copy.size()), copy.data()));
    for (auto _ : state) {
        stream->Seek(0, CStream::Begin);
        CBinaryReader reader(stream, CBinary::BigEndian);
        RObject<CFlvScriptDataTag> tag(new CFlvScriptDataTag());
        if (tag->Read(&reader) < 0) abort();
        RObject<CFlvScriptDataValue> rate(tag->GetArgument("framerate"));
        benchmark::DoNotOptimize(rate.ObjectPointer());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_FlvReadMetadata);

} // namespace
