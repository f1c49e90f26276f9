#include "mwAudioEncoder.h"

#include "audiocodecs/acCodec.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace {

constexpr int kFramesPerPacket = 1024;
constexpr int kMaxPacketBytes = 8192;

} // namespace

mwAudioEncoder::~mwAudioEncoder() {
    if (fEncoder) acEncoderClose(fEncoder);
    swr_free(&fResampler);
}

std::vector<uint8_t> mwAudioEncoder::AudioSpecificConfig(int sampleRate, int channels) {
    static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                 22050, 16000, 12000, 11025, 8000,  7350};
    int index = 15;
    for (int i = 0; i < 13; ++i)
        if (kRates[i] == sampleRate) index = i;
    const unsigned objectType = 2; // AAC LC
    if (index != 15) {
        const unsigned bits =
            objectType << 11 | static_cast<unsigned>(index) << 7 | static_cast<unsigned>(channels & 15) << 3;
        return {static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)};
    }
    // An explicit 24-bit rate after the escape index.
    const uint64_t bits = static_cast<uint64_t>(objectType) << 35 | 15ull << 31 |
                          static_cast<uint64_t>(sampleRate & 0xFFFFFF) << 7 |
                          static_cast<uint64_t>(channels & 15) << 3;
    return {static_cast<uint8_t>(bits >> 32), static_cast<uint8_t>(bits >> 24),
            static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)};
}

int mwAudioEncoder::Open(int sampleRate, int channels, int bitRateKbps) {
    if (sampleRate < 8000 || sampleRate > 96000 || channels < 1 || channels > 2) return -28;
    const int kbps = bitRateKbps > 0 ? bitRateKbps : 128;
    fEncoder = acAacEncoderOpen(sampleRate, channels, static_cast<int64_t>(kbps) * 1000);
    if (!fEncoder) return -28;
    fSetup.present = true;
    fSetup.sampleRate = sampleRate;
    fSetup.channels = channels;
    fSetup.initialPadding = acEncoderDelay(fEncoder);
    fSetup.bitRate = static_cast<int64_t>(kbps) * 1000;
    fSetup.config = AudioSpecificConfig(sampleRate, channels);
    fPacket.resize(kMaxPacketBytes);
    return 0;
}

int mwAudioEncoder::SetSource(int sampleRate, int channels, int bitsPerSample) {
    if (sampleRate < 1000 || sampleRate > 384000 || channels < 1 || channels > 16 ||
        (bitsPerSample != 16 && bitsPerSample != 32))
        return -28;
    if (sampleRate == fSourceRate && channels == fSourceChannels && bitsPerSample == fSourceBits) return 0;
    swr_free(&fResampler);
    AVChannelLayout in, out;
    av_channel_layout_default(&in, channels);
    av_channel_layout_default(&out, fSetup.channels);
    const AVSampleFormat inFormat = bitsPerSample == 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT;
    const int r = swr_alloc_set_opts2(&fResampler, &out, AV_SAMPLE_FMT_S16, fSetup.sampleRate, &in, inFormat,
                                      sampleRate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (r < 0 || swr_init(fResampler) < 0) {
        swr_free(&fResampler);
        return -28;
    }
    // Where the next sound belongs is counted in the source's frames.
    if (fStarted && fSourceRate > 0 && sampleRate != fSourceRate)
        fSourceNext = av_rescale(fSourceNext, sampleRate, fSourceRate);
    fSourceRate = sampleRate;
    fSourceChannels = channels;
    fSourceBits = bitsPerSample;
    return 0;
}

int mwAudioEncoder::Encode(const void* data, size_t size, int64_t time, unsigned frames,
                           std::vector<mwPacketRef>& out) {
    if (!fEncoder) return -28;
    if (!fResampler || !data) return -22;
    const size_t frameBytes = static_cast<size_t>(fSourceChannels) * (fSourceBits / 8);
    if (frames == 0 || frames > size / frameBytes) frames = static_cast<unsigned>(size / frameBytes);
    if (frames == 0) return 0;
    if (!fStarted) {
        // The first packet starts where the sound starts, less the encoder's priming.
        fNextPts = av_rescale(time, fSetup.sampleRate, fSourceRate) - fSetup.initialPadding;
        fSourceNext = time;
        fStarted = true;
    }
    // The consumers' times are exact to a frame; a block dropped before it
    // reached us leaves a hole of a whole block. Joined across it, every later
    // sound would play early against its pictures.
    const int64_t late = time - fSourceNext;
    const int64_t slack = fSourceRate / 200;
    if (late > slack && late <= static_cast<int64_t>(kMostSilenceSeconds) * fSourceRate) {
        if (fill_silence(late, out) != 0) return -22;
    } else if (late > slack || late < -slack) {
        fSourceNext = time;
    }
    if (convert(data, frames) != 0) return -22;
    fSourceNext += frames;
    return drain(false, out);
}

int mwAudioEncoder::convert(const void* data, unsigned frames) {
    const int room = swr_get_out_samples(fResampler, static_cast<int>(frames));
    if (room < 0) return -22;
    fConverted.resize(static_cast<size_t>(room) * fSetup.channels);
    uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(fConverted.data())};
    const uint8_t* src[1] = {static_cast<const uint8_t*>(data)};
    const int made = swr_convert(fResampler, dst, room, src, static_cast<int>(frames));
    if (made < 0) return -22;
    fPending.insert(fPending.end(), fConverted.begin(),
                    fConverted.begin() + static_cast<ptrdiff_t>(made) * fSetup.channels);
    return 0;
}

int mwAudioEncoder::fill_silence(int64_t frames, std::vector<mwPacketRef>& out) {
    constexpr unsigned kChunk = 4096;
    // All bits clear is silence as integers and as floats alike.
    const size_t bytes = static_cast<size_t>(kChunk) * fSourceChannels * (fSourceBits / 8);
    if (fSilence.size() < bytes) fSilence.assign(bytes, 0);
    while (frames > 0) {
        const unsigned n = static_cast<unsigned>(std::min<int64_t>(frames, kChunk));
        if (convert(fSilence.data(), n) != 0) return -22;
        // Encoded as it goes: a long hole never waits here whole.
        if (drain(false, out) != 0) return -22;
        frames -= n;
        fSourceNext += n;
        fSilenced += n;
    }
    return 0;
}

int mwAudioEncoder::Flush(std::vector<mwPacketRef>& out) {
    if (!fEncoder || !fStarted) return 0;
    const size_t block = static_cast<size_t>(kFramesPerPacket) * fSetup.channels;
    if (!fPending.empty() && fPending.size() % block)
        fPending.resize((fPending.size() / block + 1) * block, 0);
    return drain(true, out);
}

int mwAudioEncoder::drain(bool final, std::vector<mwPacketRef>& out) {
    const size_t block = static_cast<size_t>(kFramesPerPacket) * fSetup.channels;
    size_t used = 0;
    auto take = [&](const int16_t* input) {
        int bytes = 0;
        const int r = acEncodeFrame(fEncoder, input, fPacket.data(), static_cast<int>(fPacket.size()), bytes);
        if (r < 0) return r;
        if (r == 0 && bytes > 0) {
            auto packet = std::make_shared<mwPacket>();
            packet->video = false;
            packet->key = true;
            packet->pts = packet->dts = fNextPts;
            packet->duration = kFramesPerPacket;
            packet->Resize(static_cast<size_t>(bytes));
            std::memcpy(packet->bytes.data(), fPacket.data(), static_cast<size_t>(bytes));
            out.push_back(std::move(packet));
            fNextPts += kFramesPerPacket;
        }
        return r;
    };
    while (fPending.size() - used >= block) {
        if (take(fPending.data() + used) < 0) return -22;
        used += block;
    }
    fPending.erase(fPending.begin(), fPending.begin() + static_cast<ptrdiff_t>(used));
    if (final)
        for (int guard = 0; guard < 64; ++guard) {
            const int r = take(nullptr);
            if (r < 0) return -22;
            if (r == 1) break;
        }
    return 0;
}
