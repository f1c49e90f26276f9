// Muxing an OP1a file: 10 s of 720x576 MPEG-2 (GOP 12, no B pictures, made
// by ffmpeg once) with 48 kHz stereo PCM, written to a file through the OP1a
// container writer (samples queued, its write thread building the content
// packages, index and partitions). libavformat's MXF muxer writing the same
// packets is the peer. Both report the essence bytes handed in per second; a
// run whose file is smaller than its essence stops with an error. The writer
// ends with the file on disk (fsync): the like-for-like peer run (argument 1)
// syncs its file too; argument 0 leaves it in the system cache. Each run also
// counts the processor time of all the process's threads per file (cpu_ms):
// the writer's own thread does most of its work.
//
//   kivmedia_MxfOp1aMux_bench [benchmark flags]

#include "CByteArray.h"
#include "CString.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Mxf/CMxfOp1aContainerWriter.h"
#include "ObjectReferences.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

constexpr int kFrames = 250;
constexpr int kSamplesPerFrame = 1920;

struct Essence {
    std::string folder;
    std::vector<std::vector<unsigned char>> pictures;
    std::vector<int> types;
    std::vector<unsigned char> pcm; // one frame's worth, reused
    int64_t bytes = 0;
};

std::vector<unsigned char> ReadAll(const std::string& path) {
    std::vector<unsigned char> data;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) abort();
    unsigned char chunk[65536];
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, file)) > 0;)
        data.insert(data.end(), chunk, chunk + got);
    fclose(file);
    return data;
}

const Essence& Source() {
    static const Essence essence = [] {
        Essence e;
        char folder[] = "/tmp/mxfmuxbench-XXXXXX";
        if (mkdtemp(folder) == nullptr) abort();
        e.folder = folder;
        const std::string es = e.folder + "/source.m2v";
        const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=720x576:rate=25 -frames:v " +
                                    std::to_string(kFrames) + " -c:v mpeg2video -g 12 -bf 0 -f mpeg2video '" +
                                    es + "'";
        if (system(command.c_str()) != 0) abort();
        const std::vector<unsigned char> stream = ReadAll(es);
        // Cut at every sequence or picture header that starts a picture.
        size_t start = 0;
        bool open = false;
        for (size_t i = 0; i + 5 < stream.size(); ++i) {
            if (stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1) continue;
            const unsigned char code = stream[i + 3];
            if (code != 0xB3 && code != 0xB8 && code != 0x00) continue;
            if (open) {
                e.pictures.emplace_back(stream.begin() + static_cast<long>(start),
                                        stream.begin() + static_cast<long>(i));
                start = i;
                open = false;
            }
            if (code == 0x00) {
                open = true;
                e.types.push_back(((stream[i + 5] >> 3) & 7) == 1 ? 0 : 1);
            }
        }
        if (open) e.pictures.emplace_back(stream.begin() + static_cast<long>(start), stream.end());
        if (static_cast<int>(e.pictures.size()) != kFrames) abort();
        e.pcm.resize(kSamplesPerFrame * 4);
        for (size_t i = 0; i < e.pcm.size(); ++i)
            e.pcm[i] = static_cast<unsigned char>(i * 31);
        for (const auto& p : e.pictures)
            e.bytes += static_cast<int64_t>(p.size());
        e.bytes += int64_t{kFrames} * static_cast<int64_t>(e.pcm.size());
        return e;
    }();
    return essence;
}

// Processor time of every thread of the process so far (milliseconds).
double ProcessCpuMs() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

int64_t FileSize(const std::string& path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0 ? static_cast<int64_t>(s.st_size) : -1;
}

void BM_Op1aContainerWriter(benchmark::State& state) {
    const Essence& e = Source();
    RObject<CVideoProperties> video(new CVideoProperties());
    video->SetFormat(FourCharCode("mp2v"));
    video->SetWidth(720);
    video->SetHeight(576);
    video->SetTimeScale(25);
    video->SetFrameDuration(1);
    video->SetFieldOrder(1);
    video->SetSubsampling(0x22);
    RObject<CAudioProperties> audio(new CAudioProperties());
    audio->SetFormat(FourCharCode("sowt"));
    audio->SetSampleRate(48000);
    audio->SetChannels(2);
    audio->SetBitsPerSample(16);
    RObject<CContainerDirectoryContext> context(new CContainerDirectoryContext(e.folder.c_str()));
    RObject<CByteArray> pcm(new CByteArray(e.pcm.data(), static_cast<int>(e.pcm.size())));
    std::vector<RObject<CByteArray>> pictures;
    for (const auto& p : e.pictures)
        pictures.emplace_back(new CByteArray(p.data(), static_cast<int>(p.size())));
    const double cpu = ProcessCpuMs();
    for (auto _ : state) {
        RObject<CMxfOp1aContainerWriter> writer(new CMxfOp1aContainerWriter());
        writer->SetContext(context);
        RObject<CString> name(new CString("ours"));
        writer->SetName(name);
        writer->AddVideoMedia(video);
        writer->AddAudioMedia(audio);
        if (writer->BeginIndex() < 0) {
            state.SkipWithError("BeginIndex failed");
            return;
        }
        for (int i = 0; i < kFrames; ++i) {
            RObject<CAudioSample> sound(new CAudioSample(kSamplesPerFrame, 1));
            RObject<CBufferDataReference> soundData(new CBufferDataReference(pcm));
            sound->SetDataReference(soundData);
            writer->WriteAudioSample(0, sound);
            RObject<CVideoSample> picture(new CVideoSample(e.types[static_cast<size_t>(i)], 1, 0));
            RObject<CBufferDataReference> pictureData(
                new CBufferDataReference(pictures[static_cast<size_t>(i)]));
            picture->SetDataReference(pictureData);
            writer->WriteVideoSample(0, picture);
        }
        if (writer->EndIndex() < 0 || FileSize(e.folder + "/ours.mxf") < e.bytes) {
            state.SkipWithError("the file was not written whole");
            return;
        }
    }
    state.counters["cpu_ms"] = (ProcessCpuMs() - cpu) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * e.bytes);
}

void BM_LibavformatMxfMuxer(benchmark::State& state) {
    const Essence& e = Source();
    const std::string path = e.folder + "/peer.mxf";
    const double cpu = ProcessCpuMs();
    for (auto _ : state) {
        AVFormatContext* context = nullptr;
        if (avformat_alloc_output_context2(&context, nullptr, "mxf", path.c_str()) < 0) abort();
        AVStream* video = avformat_new_stream(context, nullptr);
        video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        video->codecpar->codec_id = AV_CODEC_ID_MPEG2VIDEO;
        video->codecpar->width = 720;
        video->codecpar->height = 576;
        video->codecpar->format = 0; // yuv420p
        video->time_base = AVRational{1, 25};
        AVStream* audio = avformat_new_stream(context, nullptr);
        audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        audio->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
        audio->codecpar->sample_rate = 48000;
        av_channel_layout_default(&audio->codecpar->ch_layout, 2);
        audio->codecpar->bits_per_coded_sample = 16;
        audio->time_base = AVRational{1, 48000};
        if (avio_open(&context->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) abort();
        if (avformat_write_header(context, nullptr) < 0) {
            state.SkipWithError("libavformat refused the streams");
            return;
        }
        AVPacket* packet = av_packet_alloc();
        for (int i = 0; i < kFrames; ++i) {
            const auto& p = e.pictures[static_cast<size_t>(i)];
            av_new_packet(packet, static_cast<int>(p.size()));
            memcpy(packet->data, p.data(), p.size());
            packet->stream_index = 0;
            packet->pts = packet->dts = i;
            if (e.types[static_cast<size_t>(i)] == 0) packet->flags |= AV_PKT_FLAG_KEY;
            av_interleaved_write_frame(context, packet);
            av_new_packet(packet, static_cast<int>(e.pcm.size()));
            memcpy(packet->data, e.pcm.data(), e.pcm.size());
            packet->stream_index = 1;
            packet->pts = packet->dts = int64_t{i} * kSamplesPerFrame;
            packet->duration = kSamplesPerFrame;
            av_interleaved_write_frame(context, packet);
        }
        av_packet_free(&packet);
        av_write_trailer(context);
        avio_closep(&context->pb);
        avformat_free_context(context);
        if (state.range(0) != 0) {
            const int file = open(path.c_str(), O_WRONLY | O_CLOEXEC);
            const bool synced = file >= 0 && fsync(file) == 0;
            if (file >= 0) close(file);
            if (!synced) {
                state.SkipWithError("the peer's file could not be synced");
                return;
            }
        }
        if (FileSize(path) < e.bytes) {
            state.SkipWithError("the peer's file was not written whole");
            return;
        }
    }
    state.counters["cpu_ms"] = (ProcessCpuMs() - cpu) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * e.bytes);
}

} // namespace

BENCHMARK(BM_Op1aContainerWriter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibavformatMxfMuxer)
    ->ArgName("sync")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
