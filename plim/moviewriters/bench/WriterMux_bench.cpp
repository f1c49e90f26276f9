// Muxing 1,000 encoded H.264 pictures and their AAC sound into an MP4 file:
// through the writer's output path (shared packets, start gating, times
// counted from the first key frame) against libavformat driven directly. The
// writer's movie file ends on disk (fsync): the like-for-like libavformat run
// (argument 1) syncs its file too; argument 0 leaves it in the system cache.
#include "mwAudioEncoder.h"
#include "mwMovieMuxer.h"
#include "mwMuxer.h"
#include "mwPacket.h"
#include "mwSink.h"
#include "mwVideoEncoder.h"
#include "zRecord.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 1000;
constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kTimescale = 3000; // 30 fps
constexpr int kRate = 48000;

struct Material {
    mwSetup setup;
    std::vector<mwPacketRef> packets; // in time order, video and sound interleaved
    // Of the packets a file output sends: sound that ends before the first
    // picture is left out, and the packet the start falls in (the encoder's
    // priming) kept, for the edit list to trim.
    size_t bytes = 0;
};

// Encodes the pictures and sound once for every run.
const Material& Encoded() {
    static const Material material = [] {
        Material m;
        mwVideoEncoder video;
        mwVideoEncoder::Settings s;
        s.width = kWidth;
        s.height = kHeight;
        s.fps = 30.0f;
        s.timescale = kTimescale;
        s.bitRateKbps = 1500;
        s.keyFrameInterval = 60;
        if (video.Open(s) != 0) return m;
        video.SetSource(z4CC("2vuy"), kWidth, kHeight, kWidth * 2);
        mwAudioEncoder audio;
        if (audio.Open(kRate, 2, 128) != 0) return m;
        audio.SetSource(kRate, 2, 16);
        std::vector<uint8_t> picture(static_cast<size_t>(kWidth) * kHeight * 2);
        std::vector<int16_t> pcm(kRate / 30 * 2);
        std::vector<mwPacketRef> v, a;
        for (int n = 0; n < kFrames; ++n) {
            for (size_t i = 0; i < picture.size(); ++i)
                picture[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(n) * 13) >> 3);
            video.Encode(picture.data(), picture.size(), static_cast<int64_t>(n) * 100, v);
            for (size_t i = 0; i < pcm.size(); ++i)
                pcm[i] = static_cast<int16_t>(6000 * std::sin((n * 1600.0 + i / 2) * 0.06));
            audio.Encode(pcm.data(), pcm.size() * 2, static_cast<int64_t>(n) * 1600, 1600, a);
        }
        video.Flush(v);
        audio.Flush(a);
        m.setup.video = video.Setup();
        m.setup.audio = audio.Setup();
        // Merge by time, as the two consumer threads would deliver them.
        const int64_t audioStart = v.empty() ? 0 : v.front()->dts * kRate / kTimescale;
        size_t i = 0, j = 0;
        while (i < v.size() || j < a.size()) {
            const bool takeVideo =
                j >= a.size() || (i < v.size() && v[i]->dts * kRate <= a[j]->pts * kTimescale);
            m.packets.push_back(takeVideo ? v[i++] : a[j++]);
            const mwPacket& p = *m.packets.back();
            if (p.video || p.pts + p.duration >= audioStart) m.bytes += p.size;
        }
        return m;
    }();
    return material;
}

std::string OutputPath() {
    return "/tmp/mw_bench_" + std::to_string(getpid()) + ".mp4";
}

void BM_WriterOutput(benchmark::State& state) {
    const Material& m = Encoded();
    if (m.packets.empty()) {
        state.SkipWithError("the encoders did not open");
        return;
    }
    const std::string path = OutputPath();
    for (auto _ : state) {
        auto muxer = std::make_unique<mwMuxer>();
        mwMuxer::Target target;
        target.url = "file:" + path;
        target.container = "mp4";
        if (muxer->Open(target) < 0) {
            state.SkipWithError("cannot open the file");
            break;
        }
        mwSink sink({1, 1, 0}, std::move(muxer), m.setup, false);
        for (const mwPacketRef& p : m.packets)
            sink.Push(p);
        if (sink.Finish() != 0 || sink.BytesWritten() != static_cast<long long>(m.bytes)) {
            state.SkipWithError("the output did not take every packet");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(m.bytes));
    state.counters["frames"] = kFrames;
    unlink(path.c_str());
}
BENCHMARK(BM_WriterOutput)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same packets through libavformat alone: one copy into each AVPacket, as
// a program handing encoder output to the muxer does.
void BM_LibavformatAlone(benchmark::State& state) {
    const Material& m = Encoded();
    if (m.packets.empty()) {
        state.SkipWithError("the encoders did not open");
        return;
    }
    const std::string path = OutputPath();
    for (auto _ : state) {
        AVFormatContext* ctx = nullptr;
        if (avformat_alloc_output_context2(&ctx, nullptr, "mp4", path.c_str()) < 0 ||
            avio_open(&ctx->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
            state.SkipWithError("cannot open the file");
            avformat_free_context(ctx);
            break;
        }
        AVStream* vs = avformat_new_stream(ctx, nullptr);
        vs->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        vs->codecpar->codec_id = AV_CODEC_ID_H264;
        vs->codecpar->width = kWidth;
        vs->codecpar->height = kHeight;
        vs->time_base = AVRational{1, kTimescale};
        vs->codecpar->extradata =
            static_cast<uint8_t*>(av_mallocz(m.setup.video.config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(vs->codecpar->extradata, m.setup.video.config.data(), m.setup.video.config.size());
        vs->codecpar->extradata_size = static_cast<int>(m.setup.video.config.size());
        AVStream* as = avformat_new_stream(ctx, nullptr);
        as->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        as->codecpar->codec_id = AV_CODEC_ID_AAC;
        as->codecpar->sample_rate = kRate;
        av_channel_layout_default(&as->codecpar->ch_layout, 2);
        as->codecpar->frame_size = 1024;
        as->time_base = AVRational{1, kRate};
        as->codecpar->extradata =
            static_cast<uint8_t*>(av_mallocz(m.setup.audio.config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(as->codecpar->extradata, m.setup.audio.config.data(), m.setup.audio.config.size());
        as->codecpar->extradata_size = static_cast<int>(m.setup.audio.config.size());
        bool ok = avformat_write_header(ctx, nullptr) >= 0;
        for (const mwPacketRef& p : m.packets) {
            if (!ok) break;
            if (!p->video && p->pts < 0) continue;
            AVPacket* pkt = av_packet_alloc();
            av_new_packet(pkt, static_cast<int>(p->size));
            std::memcpy(pkt->data, p->bytes.data(), p->size);
            pkt->stream_index = p->video ? 0 : 1;
            pkt->pts = p->pts;
            pkt->dts = p->dts;
            pkt->duration = p->duration;
            if (p->key) pkt->flags |= AV_PKT_FLAG_KEY;
            av_packet_rescale_ts(pkt, AVRational{1, p->video ? kTimescale : kRate},
                                 ctx->streams[pkt->stream_index]->time_base);
            ok = av_interleaved_write_frame(ctx, pkt) >= 0;
            av_packet_free(&pkt);
        }
        ok = ok && av_write_trailer(ctx) >= 0;
        avio_closep(&ctx->pb);
        avformat_free_context(ctx);
        if (!ok) {
            state.SkipWithError("libavformat refused the packets");
            break;
        }
        if (state.range(0) != 0) {
            const int file = open(path.c_str(), O_WRONLY | O_CLOEXEC);
            const bool synced = file >= 0 && fsync(file) == 0;
            if (file >= 0) close(file);
            if (!synced) {
                state.SkipWithError("the file could not be synced");
                break;
            }
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(m.bytes));
    state.counters["frames"] = kFrames;
    unlink(path.c_str());
}
BENCHMARK(BM_LibavformatAlone)->ArgName("sync")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
