#include "mwWriteStream.h"

#include "mwAudioEncoder.h"
#include "mwErrors.h"
#include "mwVideoEncoder.h"
#include "mwWriteMovie.h"
#include "moYCbCrMatrix.h"
#include "zRecord.h"
#include "zTrace.h"

#include <chrono>
#include <strings.h>

namespace {

long long NowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool IsOneOf(const char* name, std::initializer_list<const char*> names) {
    if (!name || !*name) return true; // no codec named: the writer's own
    for (const char* n : names)
        if (strcasecmp(name, n) == 0) return true;
    return false;
}

} // namespace

// --- common

mwWriteStream::mwWriteStream(mwWriteMovie* movie, const moMediaRecord& encoded)
    : fMovie(movie), fEncoded(encoded), fSource(encoded) {}

mwWriteStream::~mwWriteStream() = default;

long long mwWriteStream::Timescale() const {
    return fEncoded.AsInt64(kMoTimescale, 0);
}

int mwWriteStream::SetFormat(const moMediaRecord& format) {
    std::lock_guard<std::mutex> hold(fLock);
    const int r = take_format(format);
    if (r == 0) fSource = format;
    return r;
}

int mwWriteStream::WriteSample(void* data, unsigned size, long long time, unsigned sampleCount, long long,
                               zRecord& metadata) {
    if (!fMovie.load()) return kErrNotWriting;
    std::vector<mwPacketRef> packets;
    const long long started = NowMicros();
    int r;
    {
        std::lock_guard<std::mutex> hold(fLock);
        r = encode(data, size, time, sampleCount, packets);
        const long long now = NowMicros();
        fSamples++;
        fWriteMicros += static_cast<double>(now - started);
        for (const mwPacketRef& p : packets) {
            fBytes += static_cast<long long>(p->size);
            fWindowBytes += static_cast<long long>(p->size);
        }
        if (fWindowStart == 0) fWindowStart = now;
        if (now - fWindowStart >= 1000000) {
            fRate = static_cast<double>(fWindowBytes) * 8.0 * 1e6 / static_cast<double>(now - fWindowStart);
            fWindowStart = now;
            fWindowBytes = 0;
        }
    }
    if (r != 0) return r;
    return deliver(packets, metadata);
}

int mwWriteStream::deliver(std::vector<mwPacketRef>& packets, zRecord& errorRecord) {
    mwWriteMovie* movie = fMovie.load();
    if (!movie) return kErrNotWriting;
    return movie->Deliver(packets, errorRecord);
}

int mwWriteStream::GetLastStatistics(mo_perf_stats& out) const {
    auto* self = const_cast<mwWriteStream*>(this);
    std::lock_guard<std::mutex> hold(self->fLock);
    out.samples_written = fSamples;
    out.samples_dropped = 0;
    out.bytes_written = fBytes;
    out.average_write_micros = fSamples ? fWriteMicros / static_cast<double>(fSamples) : 0.0;
    out.bits_per_second = fRate;
    return 0;
}

int mwWriteStream::GetOutputStatistics(mo_output_statistics& out) {
    std::lock_guard<std::mutex> hold(fLock);
    out.flags = kMoOutputStatsHasSecondCounter;
    out.counter = fBytes;
    out.second_counter = static_cast<long long>(fRate);
    return 0;
}

bool mwWriteStream::OutputDoesAutoReconnectOnError(int error) const {
    // Lost or unreachable servers may come back; refusals and encoder failures do not go away.
    return error == kMwErrDroppedConnection || error == kMwErrCannotConnect || error == kMwErrPublishTimeout;
}

// --- video

mwVideoStream::mwVideoStream(mwWriteMovie* movie, const moMediaRecord& encoded)
    : mwWriteStream(movie, encoded), fEncoder(new mwVideoEncoder) {}

mwVideoStream::~mwVideoStream() = default;

int mwVideoStream::Open() {
    if (!IsOneOf(fEncoded.AsCString(kMoCodecName, ""), {"H.264", "x264", "AVC", "avc1"}))
        return kErrNotSupported;
    mwVideoEncoder::Settings s;
    s.width = fEncoded.Width();
    s.height = fEncoded.Height();
    s.fps = fEncoded.AsFloat(kMoFPS, 15.0f);
    const long long timescale = fEncoded.AsInt64(kMoTimescale, 0);
    s.timescale = timescale > 0 && timescale < (1 << 30) ? static_cast<int>(timescale)
                                                         : static_cast<int>(s.fps * 100.0f + 0.5f);
    s.bitRateKbps = fEncoded.AsInt32(kMoTargetBitRate, 500);
    s.keyFrameInterval = fEncoded.AsInt32("key_frame_rate", 240);
    s.profile = static_cast<unsigned>(fEncoded.AsInt32(kMoProfile, 0));
    s.limitBitRate = fEncoded.AsBool(kMoLimitBitRate, false) || fEncoded.AsBool("strict_cbr", false);
    s.noBFrames = fEncoded.AsBool("FlashVideoDisableH264BFrames", false);
    s.options = fEncoded.AsCString("x264_commandline", "");
    // The QuickTime presets' panel writes its key-frame and data-rate choices as switches and values.
    if (fEncoded.AsBool("qt_kfe_enabled", false) && fEncoded.AsInt32("qt_kfe", 0) > 0)
        s.keyFrameInterval = fEncoded.AsInt32("qt_kfe", 0);
    if (fEncoded.AsBool("qt_ldr_enabled", false) && fEncoded.AsInt32("qt_limitdr", 0) > 0) {
        s.bitRateKbps = fEncoded.AsInt32("qt_limitdr", 0);
        s.limitBitRate = s.limitBitRate || fEncoded.AsBool("qt_hard_limit", false);
    }
    s.matrix = static_cast<unsigned>(fEncoded.AsInt32(kMoYCbCrMatrix, 0));
    const int r = fEncoder->Open(s);
    if (r != 0) return r;
    fSourceTimescale = s.timescale;
    // Until told otherwise the pictures come at the track's size as '2vuy'.
    fEncoder->SetSource(z4CC("2vuy"), s.width, s.height, s.width * 2);
    return 0;
}

const mwTrackSetup& mwVideoStream::Setup() const {
    return fEncoder->Setup();
}

int mwVideoStream::CanOutputFormat(moMediaRecord& format, bool) const {
    return mwVideoEncoder::TakesPixelFormat(static_cast<unsigned>(format.ColourSpace())) ? 0
                                                                                         : kErrNotSupported;
}

int mwVideoStream::take_format(const moMediaRecord& format) {
    const int width = format.Width() > 0 ? format.Width() : fEncoded.Width();
    const int height = format.Height() > 0 ? format.Height() : fEncoded.Height();
    const unsigned colour = static_cast<unsigned>(format.ColourSpace());
    int rowBytes = format.BytesPerRow();
    if (rowBytes <= 0) rowBytes = moColourSpace::BytesPerRow(width, static_cast<int>(colour), false);
    const int r = fEncoder->SetSource(colour, width, height, rowBytes);
    if (r != 0) return r;
    const long long timescale = format.AsInt64(kMoTimescale, 0);
    if (timescale > 0) fSourceTimescale = timescale;
    return 0;
}

int mwVideoStream::encode(const void* data, unsigned size, long long time, unsigned,
                          std::vector<mwPacketRef>& out) {
    const int track = fEncoder->Setup().timescale;
    if (fSourceTimescale > 0 && fSourceTimescale != track)
        time =
            static_cast<long long>(static_cast<double>(time) * track / static_cast<double>(fSourceTimescale));
    return fEncoder->Encode(data, size, time, out);
}

void mwVideoStream::RequestKeyFrame() {
    fEncoder->RequestKeyFrame();
}

int mwVideoStream::Flush() {
    std::vector<mwPacketRef> packets;
    int r;
    {
        std::lock_guard<std::mutex> hold(fLock);
        r = fEncoder->Flush(packets);
    }
    zRecord scratch;
    const int delivered = deliver(packets, scratch);
    return r != 0 ? r : delivered;
}

// --- audio

mwAudioStream::mwAudioStream(mwWriteMovie* movie, const moMediaRecord& encoded)
    : mwWriteStream(movie, encoded), fEncoder(new mwAudioEncoder) {}

mwAudioStream::~mwAudioStream() = default;

int mwAudioStream::Open() {
    if (!IsOneOf(fEncoded.AsCString(kMoCodecName, ""),
                 {"MPEG-4 Audio", "AAC", "mp4a", "aac ", "MPEG 4 Low Complexity AAC"}))
        return kErrNotSupported;
    const int rate = fEncoded.SampleRate() > 0 ? fEncoded.SampleRate() : 44100;
    const int channels = fEncoded.Channels() > 0 ? fEncoded.Channels() : 2;
    const int r = fEncoder->Open(rate, channels, fEncoded.AsInt32(kMoTargetBitRate, 128));
    if (r != 0) return r;
    // Until told otherwise the sound comes as 16-bit at the track's rate.
    fEncoder->SetSource(rate, channels, 16);
    return 0;
}

const mwTrackSetup& mwAudioStream::Setup() const {
    return fEncoder->Setup();
}

int mwAudioStream::CanOutputFormat(moMediaRecord& format, bool) const {
    const int bits = format.BitsPerSample();
    return bits == 16 || bits == 32 ? 0 : kErrNotSupported;
}

int mwAudioStream::take_format(const moMediaRecord& format) {
    return fEncoder->SetSource(format.SampleRate(), format.Channels(), format.BitsPerSample());
}

int mwAudioStream::encode(const void* data, unsigned size, long long time, unsigned count,
                          std::vector<mwPacketRef>& out) {
    const int64_t silenced = fEncoder->SilencedFrames();
    const int r = fEncoder->Encode(data, size, time, count, out);
    // Sound lost before it reached the writer: worth knowing when a recording sounds wrong.
    if (fEncoder->SilencedFrames() != silenced)
        if (zTrace* trace = zTrace::Default())
            trace->TraceNote("sound at %lld came %lld frames late: the gap is silence\n", time,
                             static_cast<long long>(fEncoder->SilencedFrames() - silenced));
    return r;
}

int mwAudioStream::Flush() {
    std::vector<mwPacketRef> packets;
    int r;
    {
        std::lock_guard<std::mutex> hold(fLock);
        r = fEncoder->Flush(packets);
    }
    zRecord scratch;
    const int delivered = deliver(packets, scratch);
    return r != 0 ? r : delivered;
}
