#include "mwMuxer.h"

#include "mwErrors.h"
#include "mwMovieMuxer.h"
#include "mwPacket.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/time.h>
}

#include <cerrno>
#include <cstring>

namespace {

// The packet's bytes stay in the shared packet; libavformat holds a reference.
void ReleaseShared(void* opaque, uint8_t*) {
    delete static_cast<mwPacketRef*>(opaque);
}

bool CopyConfig(AVCodecParameters* par, const std::vector<uint8_t>& config) {
    if (config.empty()) return true;
    par->extradata = static_cast<uint8_t*>(av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata) return false;
    std::memcpy(par->extradata, config.data(), config.size());
    par->extradata_size = static_cast<int>(config.size());
    return true;
}

} // namespace

mwMuxer::~mwMuxer() {
    close();
}

int mwMuxer::interrupt(void* self) {
    auto* muxer = static_cast<mwMuxer*>(self);
    if (muxer->fAborted.load()) {
        muxer->fInterrupted = true;
        return 1;
    }
    const int64_t deadline = muxer->fDeadline.load();
    if (deadline != 0 && av_gettime_relative() > deadline) {
        muxer->fInterrupted = true;
        return 1;
    }
    return 0;
}

void mwMuxer::arm() {
    fInterrupted = false;
    fDeadline = fTimeoutMs > 0 ? av_gettime_relative() + static_cast<int64_t>(fTimeoutMs) * 1000 : 0;
}

int mwMuxer::Open(const Target& target) {
    close();
    fTimeoutMs = target.timeoutMs;
    static constexpr char kFile[] = "file:";
    if ((target.container == "mp4" || target.container == "mov") &&
        target.url.compare(0, sizeof kFile - 1, kFile) == 0) {
        auto movie = std::make_unique<mwMovieMuxer>();
        const int r = movie->Open(target.url.substr(sizeof kFile - 1), target.container == "mov");
        if (r < 0) return r;
        fMovie = std::move(movie);
        return 0;
    }
    int r = avformat_alloc_output_context2(&fContext, nullptr, target.container.c_str(), target.url.c_str());
    if (r < 0 || !fContext) return r < 0 ? r : AVERROR(ENOMEM);
    fContext->interrupt_callback.callback = &mwMuxer::interrupt;
    fContext->interrupt_callback.opaque = this;
    AVDictionary* options = nullptr;
    for (const auto& [name, value] : target.options)
        av_dict_set(&options, name.c_str(), value.c_str(), 0);
    arm();
    r = avio_open2(&fContext->pb, target.url.c_str(), AVIO_FLAG_WRITE, &fContext->interrupt_callback,
                   &options);
    av_dict_free(&options);
    fDeadline = 0;
    if (r < 0) {
        avformat_free_context(fContext);
        fContext = nullptr;
    }
    return r;
}

int mwMuxer::Start(const mwSetup& setup) {
    if (fMovie && !fStarted) {
        const int r = fMovie->Start(setup);
        fStarted = r >= 0;
        return r;
    }
    if (!fContext || fStarted) return AVERROR(EINVAL);
    if (setup.video.present) {
        AVStream* st = avformat_new_stream(fContext, nullptr);
        if (!st) return AVERROR(ENOMEM);
        AVCodecParameters* par = st->codecpar;
        par->codec_type = AVMEDIA_TYPE_VIDEO;
        par->codec_id = AV_CODEC_ID_H264;
        par->width = setup.video.width;
        par->height = setup.video.height;
        par->bit_rate = setup.video.bitRate;
        // Tagged in the container as well as in the stream, for readers that look only there.
        par->color_primaries = static_cast<AVColorPrimaries>(setup.video.colourPrimaries);
        par->color_trc = static_cast<AVColorTransferCharacteristic>(setup.video.transfer);
        par->color_space = static_cast<AVColorSpace>(setup.video.matrix);
        par->color_range = AVCOL_RANGE_MPEG;
        if (!CopyConfig(par, setup.video.config)) return AVERROR(ENOMEM);
        fVideoTimescale = setup.video.timescale > 0 ? setup.video.timescale : 1;
        st->time_base = AVRational{1, fVideoTimescale};
        if (setup.video.fpsNum > 0 && setup.video.fpsDen > 0)
            st->avg_frame_rate = AVRational{setup.video.fpsNum, setup.video.fpsDen};
        fVideoIndex = st->index;
    }
    if (setup.audio.present) {
        AVStream* st = avformat_new_stream(fContext, nullptr);
        if (!st) return AVERROR(ENOMEM);
        AVCodecParameters* par = st->codecpar;
        par->codec_type = AVMEDIA_TYPE_AUDIO;
        par->codec_id = AV_CODEC_ID_AAC;
        par->sample_rate = setup.audio.sampleRate;
        av_channel_layout_default(&par->ch_layout, setup.audio.channels);
        par->frame_size = 1024;
        par->initial_padding = setup.audio.initialPadding;
        par->bit_rate = setup.audio.bitRate;
        if (!CopyConfig(par, setup.audio.config)) return AVERROR(ENOMEM);
        fAudioTimescale = setup.audio.sampleRate > 0 ? setup.audio.sampleRate : 1;
        st->time_base = AVRational{1, fAudioTimescale};
        fAudioIndex = st->index;
    }
    if (fVideoIndex < 0 && fAudioIndex < 0) return AVERROR(EINVAL);
    // A live stream should leave at once rather than fill the I/O buffer.
    if (!(fContext->oformat->flags & AVFMT_NOFILE) && fContext->pb && fContext->pb->seekable == 0)
        fContext->flags |= AVFMT_FLAG_FLUSH_PACKETS;
    arm();
    const int r = avformat_write_header(fContext, nullptr);
    fDeadline = 0;
    if (r < 0) return r;
    fStarted = true;
    return 0;
}

int mwMuxer::Write(const mwPacketRef& shared, int64_t pts, int64_t dts) {
    if (!fStarted || !shared) return AVERROR(EINVAL);
    if (fMovie) return fMovie->Write(shared, pts, dts);
    const mwPacket& packet = *shared;
    const int index = packet.video ? fVideoIndex : fAudioIndex;
    if (index < 0) return 0; // a track this container does not carry
    AVPacket* pkt = av_packet_alloc();
    if (!pkt) return AVERROR(ENOMEM);
    // No copy: the buffer keeps a reference on the shared packet.
    auto* hold = new mwPacketRef(shared);
    pkt->buf =
        av_buffer_create(const_cast<uint8_t*>(packet.bytes.data()), static_cast<int>(packet.bytes.size()),
                         &ReleaseShared, hold, AV_BUFFER_FLAG_READONLY);
    if (!pkt->buf) {
        delete hold;
        av_packet_free(&pkt);
        return AVERROR(ENOMEM);
    }
    pkt->data = pkt->buf->data;
    pkt->size = static_cast<int>(packet.size);
    pkt->stream_index = index;
    pkt->pts = pts;
    pkt->dts = dts;
    pkt->duration = packet.duration;
    if (packet.key) pkt->flags |= AV_PKT_FLAG_KEY;
    const AVRational from{1, packet.video ? fVideoTimescale : fAudioTimescale};
    av_packet_rescale_ts(pkt, from, fContext->streams[index]->time_base);
    arm();
    const int r = av_interleaved_write_frame(fContext, pkt);
    fDeadline = 0;
    av_packet_free(&pkt);
    if (r >= 0 && fContext->pb && fContext->pb->error < 0) return fContext->pb->error;
    return r;
}

int mwMuxer::Finish() {
    if (fMovie) {
        // An aborted recording keeps what its last movie box lists.
        const int r = fStarted && !fAborted.load() ? fMovie->Finish() : 0;
        close();
        return r;
    }
    if (!fContext) return 0;
    int r = 0;
    if (fStarted) {
        arm();
        r = av_write_trailer(fContext);
        fDeadline = 0;
    }
    if (r >= 0 && fContext->pb && fContext->pb->error < 0) r = fContext->pb->error;
    close();
    return r;
}

void mwMuxer::Abort() {
    fAborted = true;
}

void mwMuxer::close() {
    if (fMovie) {
        fMovie.reset();
        fStarted = false;
        return;
    }
    if (!fContext) return;
    if (fContext->pb && !(fContext->oformat->flags & AVFMT_NOFILE)) avio_closep(&fContext->pb);
    avformat_free_context(fContext);
    fContext = nullptr;
    fStarted = false;
    fVideoIndex = fAudioIndex = -1;
}

int mwNetworkOpenError(int averror, bool interrupted, bool hadCredentials) {
    if (interrupted || averror == AVERROR(ETIMEDOUT)) return kMwErrPublishTimeout;
    switch (averror) {
    case AVERROR(ECONNREFUSED):
    case AVERROR(ENETUNREACH):
    case AVERROR(EHOSTUNREACH):
    case AVERROR(EADDRNOTAVAIL):
    case AVERROR(EAFNOSUPPORT):
    // Taken and dropped before the handshake was answered, as by a server
    // going down: no server that heard the stream, so not a refusal.
    case AVERROR(ECONNRESET):
    case AVERROR(EPIPE):
    case AVERROR_EOF:
        return kMwErrCannotConnect;
    case AVERROR(EACCES):
    case AVERROR(EPERM):
        return kMwErrCannotAuthenticate;
    default:
        // The server took the connection and then refused the stream: with
        // credentials given, they are what it refused.
        return hadCredentials ? kMwErrCannotAuthenticate : kMwErrPublishFailed;
    }
}

int mwFileError(int averror, bool opening) {
    if (averror == AVERROR(ENOSPC)) return kMwErrDiskFull;
    if (opening && (averror == AVERROR(EACCES) || averror == AVERROR(EPERM) || averror == AVERROR(EROFS)))
        return kMwErrFileAccessDenied;
    return kMwErrCannotCreateFile;
}

std::string mwRedactedURL(const std::string& url) {
    const size_t scheme = url.find("://");
    const size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t pathStart = url.find('/', hostStart);
    const size_t at = url.rfind('@', pathStart == std::string::npos ? url.size() : pathStart);
    if (at == std::string::npos || at < hostStart) return url;
    return url.substr(0, hostStart) + url.substr(at + 1);
}
