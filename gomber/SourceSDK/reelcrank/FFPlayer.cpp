#include "FFPlayer.h"

#include "FFFrameConverter.h"
#include "FFLog.h"
#include "HVPSourceSDKBuffers.h"

#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

int64_t nowMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr uint32_t kRGBA = 0x72676261; // 'rgba'
constexpr uint32_t kSowt = 0x736F7774; // 'sowt': signed 16-bit little-endian

AVDictionary* dictionaryOf(const std::map<std::string, std::string>& options) {
    AVDictionary* dictionary = nullptr;
    for (const auto& [name, value] : options) av_dict_set(&dictionary, name.c_str(), value.c_str(), 0);
    return dictionary;
}

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

// The URL as it may be logged: credentials ("user:password@") left out.
std::string loggable(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    const size_t start = scheme + 3;
    const size_t end = url.find_first_of("/?# ", start);
    const size_t at = url.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at == std::string::npos || at < start) return url;
    return url.substr(0, start) + url.substr(at + 1);
}

} // namespace

// One open stream: demuxer, decoders, converters and the bookkeeping of its rates.
struct FFPlayerStream {
    FFPlayer* player = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoIndex = -1, audioIndex = -1;
    SwrContext* resampler = nullptr;
    FFFrameConverter converter;
    std::vector<uint8_t> samples;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int64_t deadline = 0; // of the blocking operation under way, microseconds
    int64_t openedAt = 0;
    bool firstVideo = true, firstAudio = true;
    int64_t rateStart = 0, videoBytes = 0, audioBytes = 0, totalBytes = 0;

    ~FFPlayerStream() { close(); }
    void close() {
        swr_free(&resampler);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_close_input(&format);
        av_frame_free(&frame);
        av_packet_free(&packet);
        videoIndex = audioIndex = -1;
    }
};

FFPlayer::FFPlayer(const char* id) : fId(id ? id : "") {}

FFPlayer::~FFPlayer() {
    FFPlayer::stop();
}

void FFPlayer::initializeFFMPEG() {
    avformat_network_init();
}

void FFPlayer::uninitializeFFMPEG() {
    avformat_network_deinit();
}

bool FFPlayer::initializeSource(const char* url, const char* formatName) {
    std::lock_guard<std::mutex> hold(fLock);
    fURL = url ? url : "";
    fFormatName = formatName ? formatName : "";
    return true;
}

std::string FFPlayer::url() const {
    std::lock_guard<std::mutex> hold(fLock);
    return fURL;
}

std::string FFPlayer::formatName() const {
    std::lock_guard<std::mutex> hold(fLock);
    return fFormatName;
}

FFMediaAttributes FFPlayer::mediaAttributes() const {
    std::lock_guard<std::mutex> hold(fLock);
    return fAttributes;
}

void FFPlayer::setFormatOptions(const char* name, const char* value) {
    if (!name) return;
    std::lock_guard<std::mutex> hold(fLock);
    fFormatOptions[name] = value ? value : "";
}

void FFPlayer::clearFormatOptions() {
    std::lock_guard<std::mutex> hold(fLock);
    fFormatOptions.clear();
}

void FFPlayer::setCodecOptions(const char* name, const char* value) {
    if (!name) return;
    std::lock_guard<std::mutex> hold(fLock);
    fCodecOptions[name] = value ? value : "";
}

void FFPlayer::clearCodecOptions() {
    std::lock_guard<std::mutex> hold(fLock);
    fCodecOptions.clear();
}

void FFPlayer::setPlaybackOption(const char* name, const char* value) {
    if (!name) return;
    std::lock_guard<std::mutex> hold(fLock);
    fPlaybackOptions[name] = value ? value : "";
}

std::string FFPlayer::formatOption(const char* name) const {
    std::lock_guard<std::mutex> hold(fLock);
    auto it = fFormatOptions.find(name ? name : "");
    return it == fFormatOptions.end() ? std::string() : it->second;
}

void FFPlayer::registerVideoCallback(VideoCallback callback, void* context) {
    std::lock_guard<std::mutex> hold(fCallbackLock);
    fVideoCallback = callback;
    fVideoContext = context;
}

void FFPlayer::registerAudioCallback(AudioCallback callback, void* context) {
    std::lock_guard<std::mutex> hold(fCallbackLock);
    fAudioCallback = callback;
    fAudioContext = context;
}

void FFPlayer::registerSourceChangeCallback(SourceChangeCallback callback, void* context) {
    std::lock_guard<std::mutex> hold(fCallbackLock);
    fChangeCallback = callback;
    fChangeContext = context;
}

void FFPlayer::notifySourceChange(int state) {
    std::lock_guard<std::mutex> hold(fCallbackLock);
    if (fChangeCallback) fChangeCallback(fChangeContext, state);
}

bool FFPlayer::play() {
    fStopFlag = false;
    return monitorPlay();
}

bool FFPlayer::monitorPlay() {
    std::lock_guard<std::mutex> playing(fPlayLock);
    if (fPlaying) {
        fPaused = false;
        return true;
    }
    join_reader();
    auto stream = std::make_unique<FFPlayerStream>();
    stream->player = this;
    if (!open_stream(*stream)) return false;
    {
        std::lock_guard<std::mutex> hold(fLock);
        fStream = std::move(stream);
    }
    fLastError = kFFNoError;
    fPaused = false;
    fOpen = true;
    fPlaying = true;
    fReader = std::make_unique<std::thread>([this] { run(); });
    return true;
}

bool FFPlayer::pause() {
    if (!fOpen) return false;
    fPaused = true;
    fPlaying = false;
    return true;
}

bool FFPlayer::stop() {
    fStopFlag = true;
    {
        std::lock_guard<std::mutex> hold(fWaitLock);
        fWaitStop.notify_all();
    }
    std::lock_guard<std::mutex> playing(fPlayLock);
    join_reader();
    {
        std::lock_guard<std::mutex> hold(fLock);
        fStream.reset();
    }
    fOpen = false;
    fPlaying = false;
    fPaused = false;
    return true;
}

void FFPlayer::join_reader() {
    if (!fReader) return;
    if (fReader->joinable()) {
        if (fReader->get_id() == std::this_thread::get_id())
            fReader->detach();
        else
            fReader->join();
    }
    fReader.reset();
}

bool FFPlayer::seek(double seconds) {
    std::lock_guard<std::mutex> hold(fLock);
    if (!fStream || !fStream->format) return false;
    const int64_t target = static_cast<int64_t>(seconds * AV_TIME_BASE);
    if (avformat_seek_file(fStream->format, -1, INT64_MIN, target, INT64_MAX, 0) < 0) {
        fLastError = kFFSeek;
        return false;
    }
    if (fStream->video) avcodec_flush_buffers(fStream->video);
    if (fStream->audio) avcodec_flush_buffers(fStream->audio);
    return true;
}

bool FFPlayer::loop(int count) {
    fLoops = count < 0 ? 0 : count;
    return true;
}

namespace {
int interrupted(void* opaque) {
    auto* stream = static_cast<FFPlayerStream*>(opaque);
    return stream->player->isStopped() || (stream->deadline && nowMicroseconds() > stream->deadline);
}
} // namespace

bool FFPlayer::open_stream(FFPlayerStream& stream) {
    std::string url, formatName;
    AVDictionary* formatOptions = nullptr;
    AVDictionary* codecOptions = nullptr;
    {
        std::lock_guard<std::mutex> hold(fLock);
        url = fURL;
        formatName = fFormatName;
        formatOptions = dictionaryOf(fFormatOptions);
        codecOptions = dictionaryOf(fCodecOptions);
        fAttributes.clear();
    }
    auto fail = [&](int code, const char* what, int error) {
        fLastError = code;
        if (error)
            fflog_e("%s %s: %s\n", what, loggable(url).c_str(), errorText(error).c_str());
        else
            fflog_e("%s %s\n", what, loggable(url).c_str());
        av_dict_free(&formatOptions);
        av_dict_free(&codecOptions);
        stream.close();
        return false;
    };
    if (url.empty()) return fail(kFFConnect, "No URL to open", 0);
    // RTMP options written after the URL ("rtmp://host/app/stream live=1") are options of
    // FFmpeg's own RTMP protocol.
    if (url.compare(0, 4, "rtmp") == 0 && url.find(' ') != std::string::npos) {
        std::string options = url.substr(url.find(' ') + 1);
        url.erase(url.find(' '));
        size_t at = 0;
        while (at < options.size()) {
            const size_t end = options.find(' ', at);
            const std::string option = options.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (option == "live=1" || option == "live=true") av_dict_set(&formatOptions, "rtmp_live", "live", 0);
            if (end == std::string::npos) break;
            at = end + 1;
        }
    }
    const AVInputFormat* input = nullptr;
    if (!formatName.empty()) {
        input = av_find_input_format(formatName.c_str());
        if (!input) return fail(kFFUnknownFormat, "Unknown input format for", 0);
    }
    stream.format = avformat_alloc_context();
    if (!stream.format) return fail(kFFPlay, "Out of memory opening", 0);
    stream.format->interrupt_callback.callback = interrupted;
    stream.format->interrupt_callback.opaque = &stream;
    stream.deadline = nowMicroseconds() + fIOTimeout;
    int error = avformat_open_input(&stream.format, url.c_str(), input, &formatOptions);
    if (error < 0) {
        stream.format = nullptr; // freed by the failed open
        return fail(kFFConnect, "Cannot open", error);
    }
    if (av_dict_count(formatOptions) > 0)
        return fail(kFFBadFormatOption, "Format option refused by", 0);
    stream.deadline = nowMicroseconds() + fIOTimeout;
    if ((error = avformat_find_stream_info(stream.format, nullptr)) < 0)
        return fail(kFFStreamInfo, "No stream parameters in", error);
    stream.videoIndex = av_find_best_stream(stream.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    stream.audioIndex = av_find_best_stream(stream.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream.videoIndex < 0 && stream.audioIndex < 0) return fail(kFFNoStreams, "No picture or sound in", 0);
    for (int index : {stream.videoIndex, stream.audioIndex}) {
        if (index < 0) continue;
        const AVCodecParameters* parameters = stream.format->streams[index]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        if (!codec) return fail(kFFNoDecoder, "No decoder for a stream of", 0);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        if (!context || avcodec_parameters_to_context(context, parameters) < 0) {
            avcodec_free_context(&context);
            return fail(kFFDecoderOpen, "Decoder not set up for", 0);
        }
        (index == stream.videoIndex ? stream.video : stream.audio) = context;
        AVDictionary* options = nullptr;
        av_dict_copy(&options, codecOptions, 0);
        error = avcodec_open2(context, codec, &options);
        const bool leftOver = av_dict_count(options) > 0;
        av_dict_free(&options);
        if (error < 0) return fail(kFFDecoderOpen, "Decoder would not open for", error);
        if (leftOver) return fail(kFFBadCodecOption, "Codec option refused for", 0);
    }
    stream.frame = av_frame_alloc();
    stream.packet = av_packet_alloc();
    if (!stream.frame || !stream.packet) return fail(kFFPlay, "Out of memory opening", 0);
    av_dict_free(&formatOptions);
    av_dict_free(&codecOptions);
    stream.deadline = 0;
    stream.openedAt = stream.rateStart = nowMicroseconds();
    stream.firstVideo = stream.firstAudio = true;
    std::lock_guard<std::mutex> hold(fLock);
    if (stream.video) {
        fAttributes.videoCodec = stream.video->codec_id;
        fAttributes.width = stream.video->width;
        fAttributes.height = stream.video->height;
        const AVRational rate = av_guess_frame_rate(stream.format, stream.format->streams[stream.videoIndex], nullptr);
        fAttributes.frameRate = rate.den ? av_q2d(rate) : 0;
    }
    if (stream.audio) {
        fAttributes.audioCodec = stream.audio->codec_id;
        fAttributes.sampleRate = stream.audio->sample_rate;
        fAttributes.channels = stream.audio->ch_layout.nb_channels;
        fAttributes.bitsPerSample = 16;
    }
    return true;
}

void FFPlayer::run() {
    bool announceBack = false;
    while (!fStopFlag) {
        FFPlayerStream* stream = nullptr;
        {
            std::lock_guard<std::mutex> hold(fLock);
            stream = fStream.get();
        }
        if (stream) {
            if (announceBack) notifySourceChange(kHVP_SourceDelivers);
            announceBack = false;
            const bool ended = read_stream(*stream);
            if (fStopFlag) break;
            if (ended && fLoops > 0 && fLive <= 0) {
                --fLoops;
                if (seek(0)) continue;
            }
            if (fLive <= 0) break;
            // A live source that went away: closed, announced, and opened again until stopped.
            {
                std::lock_guard<std::mutex> hold(fLock);
                fStream.reset();
            }
            fOpen = false;
            fflog_w("Lost %s, reconnecting\n", loggable(url()).c_str());
            notifySourceChange(kHVP_SourceStopped);
        }
        {
            std::unique_lock<std::mutex> hold(fWaitLock);
            fWaitStop.wait_for(hold, std::chrono::milliseconds(500), [&] { return fStopFlag.load(); });
        }
        if (fStopFlag) break;
        auto again = std::make_unique<FFPlayerStream>();
        again->player = this;
        if (open_stream(*again)) {
            std::lock_guard<std::mutex> hold(fLock);
            fStream = std::move(again);
            fOpen = true;
            announceBack = true;
        }
    }
    const bool stopped = fStopFlag;
    fPlaying = false;
    if (!stopped) {
        fOpen = false;
        notifySourceChange(kHVP_SourceStopped);
    }
}

bool FFPlayer::read_stream(FFPlayerStream& stream) {
    while (!fStopFlag) {
        stream.deadline = nowMicroseconds() + fIOTimeout;
        const int error = av_read_frame(stream.format, stream.packet);
        if (error == AVERROR_EOF) return true;
        if (error < 0) {
            if (!fStopFlag) {
                fLastError = kFFRead;
                fflog_w("Reading %s: %s\n", loggable(url()).c_str(), errorText(error).c_str());
            }
            return false;
        }
        const int64_t now = nowMicroseconds();
        stream.totalBytes += stream.packet->size;
        if (stream.packet->stream_index == stream.videoIndex) stream.videoBytes += stream.packet->size;
        if (stream.packet->stream_index == stream.audioIndex) stream.audioBytes += stream.packet->size;
        if (now - stream.rateStart >= 1000000) {
            const double seconds = (now - stream.rateStart) / 1e6;
            std::lock_guard<std::mutex> hold(fLock);
            fAttributes.totalBitRate = static_cast<long long>(stream.totalBytes * 8 / seconds);
            fAttributes.videoBitRate = static_cast<long long>(stream.videoBytes * 8 / seconds);
            fAttributes.audioBitRate = static_cast<long long>(stream.audioBytes * 8 / seconds);
            stream.totalBytes = stream.videoBytes = stream.audioBytes = 0;
            stream.rateStart = now;
        }
        AVCodecContext* decoder = stream.packet->stream_index == stream.videoIndex   ? stream.video
                                  : stream.packet->stream_index == stream.audioIndex ? stream.audio
                                                                                     : nullptr;
        if (decoder && avcodec_send_packet(decoder, stream.packet) >= 0) {
            while (avcodec_receive_frame(decoder, stream.frame) >= 0) {
                if (!fPaused) {
                    if (decoder == stream.video)
                        deliver_video(stream);
                    else
                        deliver_audio(stream);
                }
                av_frame_unref(stream.frame);
            }
        } else if (decoder) {
            fLastError = kFFBadPacket;
        }
        av_packet_unref(stream.packet);
    }
    return false;
}

namespace {
int64_t timestampOf(const FFPlayerStream& stream, int index, bool fromClock) {
    const int64_t pts = stream.frame->best_effort_timestamp;
    if (fromClock || pts == AV_NOPTS_VALUE) return nowMicroseconds() - stream.openedAt;
    return av_rescale_q(pts, stream.format->streams[index]->time_base, AVRational{1, 1000000});
}
} // namespace

void FFPlayer::deliver_video(FFPlayerStream& stream) {
    if (!stream.converter.convert(stream.frame)) {
        fLastError = kFFConvert;
        return;
    }
    HVP_VideoBuffer buffer{};
    buffer.pixelFormat = kRGBA;
    buffer.width = stream.converter.width();
    buffer.height = stream.converter.height();
    buffer.lineStride = stream.converter.lineStride();
    const AVRational sar = stream.frame->sample_aspect_ratio;
    buffer.pixelAspectRatio = sar.num > 0 && sar.den > 0 ? static_cast<float>(av_q2d(sar)) : 1.0f;
    buffer.timestamp = timestampOf(stream, stream.videoIndex, fDisableTimestamps);
    buffer.flags = stream.firstVideo ? 0 : HVP_BufferFlagContinues;
    buffer.data = const_cast<uint8_t*>(stream.converter.data());
    stream.firstVideo = false;
    if (buffer.width != fAttributes.width || buffer.height != fAttributes.height) {
        std::lock_guard<std::mutex> hold(fLock);
        fAttributes.width = buffer.width;
        fAttributes.height = buffer.height;
    }
    std::lock_guard<std::mutex> hold(fCallbackLock);
    if (fVideoCallback) fVideoCallback(fVideoContext, &buffer);
}

void FFPlayer::deliver_audio(FFPlayerStream& stream) {
    AVFrame* frame = stream.frame;
    const int channels = frame->ch_layout.nb_channels;
    if (channels <= 0 || frame->nb_samples <= 0) return;
    if (!stream.resampler) {
        if (swr_alloc_set_opts2(&stream.resampler, &frame->ch_layout, AV_SAMPLE_FMT_S16, frame->sample_rate,
                                &frame->ch_layout, static_cast<AVSampleFormat>(frame->format), frame->sample_rate,
                                0, nullptr) < 0 ||
            swr_init(stream.resampler) < 0) {
            swr_free(&stream.resampler);
            return;
        }
    }
    const int room = swr_get_out_samples(stream.resampler, frame->nb_samples);
    stream.samples.resize(static_cast<size_t>(room > 0 ? room : frame->nb_samples) * channels * 2);
    uint8_t* out = stream.samples.data();
    const int got = swr_convert(stream.resampler, &out, room, const_cast<const uint8_t**>(frame->extended_data),
                                frame->nb_samples);
    if (got <= 0) return;
    HVP_AudioBuffer buffer{};
    buffer.sampleFormat = kSowt;
    buffer.sampleRate = frame->sample_rate;
    buffer.channels = channels;
    buffer.bitsPerSample = 16;
    buffer.dataSize = got * channels * 2;
    buffer.timestamp = timestampOf(stream, stream.audioIndex, fDisableTimestamps);
    buffer.flags = stream.firstAudio ? 0 : HVP_BufferFlagContinues;
    buffer.data = out;
    stream.firstAudio = false;
    std::lock_guard<std::mutex> hold(fCallbackLock);
    if (fAudioCallback) fAudioCallback(fAudioContext, &buffer);
}
