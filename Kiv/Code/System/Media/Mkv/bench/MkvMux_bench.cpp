// Muxing a Matroska file: the same frames (a picture every 40 ms, a key frame
// every 25, and an audio block every 21 ms) into a seekable file in memory,
// through our muxer and through libavformat's matroska muxer in the same run.
// Both write into memory allocated once; libavformat without CRC-32 elements,
// which ours do not write either.
// Items are frames; bytes are the file's.
//
//   kivmedia_MkvMux_bench [benchmark flags]

#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Mkv/CMkvWebMWriter.h"
#include "ObjectReferences.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

constexpr int kPictures = 1000;
constexpr int kBlocks = 1875; // the same 40 seconds of 48 kHz sound in 1024-frame blocks
constexpr int kPictureBytes = 4000;
constexpr int kBlockBytes = 400;
const unsigned char kAudioConfig[] = {0x11, 0x90};
// What a file of these frames holds at least.
constexpr int64_t kPayloadBytes = int64_t{kPictures} * kPictureBytes + int64_t{kBlocks} * kBlockBytes;

struct Frames {
    RObject<CVideoProperties> video;
    RObject<CAudioProperties> audio;
    std::vector<RObject<CVideoSample>> pictures;
    std::vector<RObject<CAudioSample>> blocks;
};

const Frames& Input() {
    static const Frames frames = [] {
        Frames made;
        made.video = new CVideoProperties();
        made.video->SetFormat(FourCharCode("VP80"));
        made.video->SetTimeScale(25);
        made.video->SetFrameDuration(1);
        made.video->SetWidth(640);
        made.video->SetHeight(360);
        made.audio = new CAudioProperties();
        made.audio->SetFormat(FourCharCode("mp4a"));
        made.audio->SetSampleRate(48000);
        made.audio->SetChannels(2);
        RObject<CByteArray> config(new CByteArray(kAudioConfig, 2));
        RObject<CDecoderBufferProperties> extension(new CDecoderBufferProperties(config));
        made.audio->AddExtension(extension);
        std::vector<unsigned char> pattern(kPictureBytes);
        for (size_t i = 0; i < pattern.size(); i++)
            pattern[i] = static_cast<unsigned char>(i * 7);
        RObject<CByteArray> picture(new CByteArray(pattern.data(), kPictureBytes));
        RObject<CByteArray> block(new CByteArray(pattern.data(), kBlockBytes));
        for (int i = 0; i < kPictures; i++) {
            RObject<CVideoSample> sample(new CVideoSample(i % 25 == 0 ? 0 : 1, 1, 0));
            RObject<CBufferDataReference> reference(new CBufferDataReference(picture));
            sample->SetDataReference(reference);
            made.pictures.push_back(sample);
        }
        for (int i = 0; i < kBlocks; i++) {
            RObject<CAudioSample> sample(new CAudioSample(1, 1024));
            RObject<CBufferDataReference> reference(new CBufferDataReference(block));
            sample->SetDataReference(reference);
            made.blocks.push_back(sample);
        }
        return made;
    }();
    return frames;
}

void BM_MkvMux(benchmark::State& state) {
    const Frames& input = Input();
    int64_t written = 0;
    // One file's room, reused: both sides write into memory that is already there.
    RObject<CMemoryStream> stream(new CMemoryStream(16 << 20));
    for (auto _ : state) {
        stream->SetLength(0);
        stream->Seek(0, CStream::Begin);
        RObject<CMkvWebMWriter> writer(new CMkvWebMWriter(stream));
        writer->AddVideoTrack(input.video);
        writer->AddAudioTrack(input.audio);
        if (writer->Begin() < 0) abort();
        size_t v = 0, a = 0;
        for (bool served = true; served;) {
            served = false;
            if (writer->IsTrackReady(0)) {
                writer->AddSampleToWrite(
                    v < input.pictures.size() ? input.pictures[v++].ObjectPointer() : nullptr, 0);
                served = true;
            }
            if (writer->IsTrackReady(1)) {
                writer->AddSampleToWrite(
                    a < input.blocks.size() ? input.blocks[a++].ObjectPointer() : nullptr, 1);
                served = true;
            }
        }
        if (writer->End() < 0) abort();
        written = stream->GetLength();
        if (written < kPayloadBytes) abort();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (kPictures + kBlocks));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * written);
}
BENCHMARK(BM_MkvMux);

// A seekable file in memory for libavformat, as our muxer gets one.
// Its room is allocated once; writes only copy.
struct MemoryOutput {
    std::vector<unsigned char> room = std::vector<unsigned char>(16 << 20);
    int64_t length = 0;
    int64_t position = 0;
};

int WriteOutput(void* opaque, uint8_t* data, int size) {
    auto* output = static_cast<MemoryOutput*>(opaque);
    if (output->position + size > static_cast<int64_t>(output->room.size())) return AVERROR(ENOSPC);
    std::memcpy(output->room.data() + output->position, data, static_cast<size_t>(size));
    output->position += size;
    if (output->position > output->length) output->length = output->position;
    return size;
}

int64_t SeekOutput(void* opaque, int64_t offset, int whence) {
    auto* output = static_cast<MemoryOutput*>(opaque);
    if (whence == AVSEEK_SIZE) return output->length;
    const int64_t base = whence == SEEK_CUR ? output->position : whence == SEEK_END ? output->length : 0;
    output->position = base + offset;
    return output->position;
}

void BM_MkvMux_libavformat(benchmark::State& state) {
    av_log_set_level(AV_LOG_QUIET);
    std::vector<unsigned char> payload(kPictureBytes);
    for (size_t i = 0; i < payload.size(); i++)
        payload[i] = static_cast<unsigned char>(i * 7);
    AVPacket* packet = av_packet_alloc();
    int64_t written = 0;
    MemoryOutput output;
    for (auto _ : state) {
        output.length = 0;
        output.position = 0;
        AVFormatContext* context = nullptr;
        if (avformat_alloc_output_context2(&context, nullptr, "matroska", nullptr) < 0) abort();
        AVStream* video = avformat_new_stream(context, nullptr);
        video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        video->codecpar->codec_id = AV_CODEC_ID_VP8;
        video->codecpar->width = 640;
        video->codecpar->height = 360;
        video->time_base = AVRational{1, 25};
        AVStream* audio = avformat_new_stream(context, nullptr);
        audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        audio->codecpar->codec_id = AV_CODEC_ID_AAC;
        audio->codecpar->sample_rate = 48000;
        av_channel_layout_default(&audio->codecpar->ch_layout, 2);
        audio->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(2 + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(audio->codecpar->extradata, kAudioConfig, 2);
        audio->codecpar->extradata_size = 2;
        audio->time_base = AVRational{1, 48000};
        auto* buffer = static_cast<unsigned char*>(av_malloc(65536));
        context->pb = avio_alloc_context(buffer, 65536, 1, &output, nullptr, WriteOutput, SeekOutput);
        // Our files carry no CRC-32 elements: neither does this one.
        AVDictionary* options = nullptr;
        av_dict_set(&options, "write_crc32", "0", 0);
        if (avformat_write_header(context, &options) < 0) abort();
        av_dict_free(&options);
        int v = 0, a = 0;
        while (v < kPictures || a < kBlocks) {
            // The same order as ours: the earlier start first, the picture on a tie.
            const bool picture = a >= kBlocks || (v < kPictures && v * 40 * 48 <= a * 1024);
            packet->data = payload.data();
            packet->size = picture ? kPictureBytes : kBlockBytes;
            packet->stream_index = picture ? 0 : 1;
            packet->pts = packet->dts = picture ? v : int64_t{a} * 1024;
            packet->duration = picture ? 1 : 1024;
            packet->flags = !picture || v % 25 == 0 ? AV_PKT_FLAG_KEY : 0;
            if (av_write_frame(context, packet) < 0) abort();
            (picture ? v : a)++;
        }
        av_write_trailer(context);
        written = output.length;
        if (written < kPayloadBytes) abort();
        av_freep(&context->pb->buffer);
        avio_context_free(&context->pb);
        avformat_free_context(context);
    }
    av_packet_free(&packet);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (kPictures + kBlocks));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * written);
}
BENCHMARK(BM_MkvMux_libavformat);

} // namespace
