// Picture conversion to BGRA and sound conversion between PCM layouts.

#include "capture/cdCapture.h"
#include "ipp/pkColor.h"
#include "ipp/pkYCbCr.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <vector>

namespace cd {

bool ConvertToBGRA(uint32_t pixelFormat, const unsigned char* src, int srcStride, int width, int height,
                   unsigned char* dst, int dstStride) {
    if (!src || !dst || width <= 0 || height <= 0 || dstStride < width * 4) return false;
    switch (pixelFormat) {
    case kPixelUYVY:
        return pkCbYCr422ToBGRA(src, srcStride, dst, dstStride, pkSize{width, height}, 255) == pkOk;
    case kPixelYUYV: {
        // Swapped a row at a time into '2vuy' order, while the row is still in the cache.
        if (srcStride < ((width + 1) / 2) * 4) return false;
        thread_local std::vector<uint8_t> row;
        row.resize(size_t((width + 1) / 2) * 4);
        const int rowStep = int(row.size());
        for (int y = 0; y < height; ++y) {
            const uint8_t* in = src + size_t(y) * size_t(srcStride);
            uint8_t* out = dst + size_t(y) * size_t(dstStride);
            if (pkSwap422(in, srcStride, row.data(), rowStep, pkSize{width, 1}) != pkOk ||
                pkCbYCr422ToBGRA(row.data(), rowStep, out, dstStride, pkSize{width, 1}, 255) != pkOk)
                return false;
        }
        return true;
    }
    case kPixelBGRA:
        if (srcStride < width * 4) return false;
        return pkCopyRows(src, srcStride, dst, dstStride, width * 4, height) == pkOk;
    case kPixelRGB24:
    case kPixelBGR24: {
        if (srcStride < width * 3) return false;
        const bool rgb = pixelFormat == kPixelRGB24;
        for (int y = 0; y < height; ++y) {
            const uint8_t* in = src + size_t(y) * size_t(srcStride);
            uint8_t* out = dst + size_t(y) * size_t(dstStride);
            for (int x = 0; x < width; ++x, in += 3, out += 4) {
                out[0] = rgb ? in[2] : in[0];
                out[1] = in[1];
                out[2] = rgb ? in[0] : in[2];
                out[3] = 255;
            }
        }
        return true;
    }
    default:
        return false;
    }
}

// ---- sound

struct AudioConverter::Impl {
    SwrContext* swr = nullptr;
    StreamDescription in, out;
    ~Impl() { swr_free(&swr); }
};

namespace {

// The sample format of a PCM layout, or AV_SAMPLE_FMT_NONE for one the converter does not take.
AVSampleFormat sampleFormat(const StreamDescription& d) {
    if (d.formatID != kAudioLinearPCM || (d.formatFlags & kAudioFlagIsBigEndian)) return AV_SAMPLE_FMT_NONE;
    const bool planar = d.formatFlags & kAudioFlagIsNonInterleaved;
    if (d.formatFlags & kAudioFlagIsFloat) {
        if (d.bitsPerChannel == 32) return planar ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_FLT;
        if (d.bitsPerChannel == 64) return planar ? AV_SAMPLE_FMT_DBLP : AV_SAMPLE_FMT_DBL;
        return AV_SAMPLE_FMT_NONE;
    }
    if (d.bitsPerChannel == 16 && (d.formatFlags & kAudioFlagIsSignedInteger))
        return planar ? AV_SAMPLE_FMT_S16P : AV_SAMPLE_FMT_S16;
    if (d.bitsPerChannel == 32 && (d.formatFlags & kAudioFlagIsSignedInteger))
        return planar ? AV_SAMPLE_FMT_S32P : AV_SAMPLE_FMT_S32;
    if (d.bitsPerChannel == 8 && !(d.formatFlags & kAudioFlagIsSignedInteger))
        return planar ? AV_SAMPLE_FMT_U8P : AV_SAMPLE_FMT_U8;
    return AV_SAMPLE_FMT_NONE;
}

// The bytes of one frame as the layout should have them (per channel buffer when planar).
bool consistent(const StreamDescription& d) {
    if (d.channelsPerFrame == 0 || d.channelsPerFrame > 16 || d.bitsPerChannel == 0) return false;
    const uint32_t sample = d.bitsPerChannel / 8;
    const uint32_t frame =
        (d.formatFlags & kAudioFlagIsNonInterleaved) ? sample : sample * d.channelsPerFrame;
    return d.bytesPerFrame == frame && d.framesPerPacket == 1 && d.bytesPerPacket == frame;
}

} // namespace

std::unique_ptr<AudioConverter> AudioConverter::Make(const StreamDescription& in,
                                                     const StreamDescription& out, int* status) {
    int dummy = 0;
    int& result = status ? *status : dummy;
    const AVSampleFormat inFormat = sampleFormat(in), outFormat = sampleFormat(out);
    if (inFormat == AV_SAMPLE_FMT_NONE || outFormat == AV_SAMPLE_FMT_NONE || !consistent(in) ||
        !consistent(out)) {
        result = kConverterFormatNotSupported;
        return nullptr;
    }
    if (!(in.sampleRate >= 1000 && in.sampleRate <= 384000)) {
        result = kConverterInputSampleRateOutOfRange;
        return nullptr;
    }
    if (!(out.sampleRate >= 1000 && out.sampleRate <= 384000)) {
        result = kConverterOutputSampleRateOutOfRange;
        return nullptr;
    }
    std::unique_ptr<AudioConverter> converter(new AudioConverter);
    converter->fImpl = std::make_unique<Impl>();
    AVChannelLayout inLayout, outLayout;
    av_channel_layout_default(&inLayout, int(in.channelsPerFrame));
    av_channel_layout_default(&outLayout, int(out.channelsPerFrame));
    int failed = swr_alloc_set_opts2(&converter->fImpl->swr, &outLayout, outFormat, int(out.sampleRate),
                                     &inLayout, inFormat, int(in.sampleRate), 0, nullptr);
    if (failed == 0) failed = swr_init(converter->fImpl->swr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (failed < 0) {
        result = kConverterUnspecifiedError;
        return nullptr;
    }
    converter->fImpl->in = in;
    converter->fImpl->out = out;
    result = 0;
    return converter;
}

AudioConverter::~AudioConverter() = default;

int AudioConverter::Convert(const void* const* buffers, int bufferCount, int frames, void* out,
                            size_t outCapacity, size_t* outBytes) {
    if (outBytes) *outBytes = 0;
    const StreamDescription& in = fImpl->in;
    const bool planar = in.formatFlags & kAudioFlagIsNonInterleaved;
    if (!buffers || frames < 0 || bufferCount != (planar ? int(in.channelsPerFrame) : 1))
        return kConverterInvalidInputSize;
    if (!out || outCapacity < fImpl->out.bytesPerFrame) return kConverterInvalidOutputSize;
    for (int i = 0; i < bufferCount; ++i)
        if (!buffers[i]) return kConverterInvalidInputSize;
    std::vector<const uint8_t*> inPlanes(static_cast<size_t>(bufferCount), nullptr);
    for (int i = 0; i < bufferCount; ++i)
        inPlanes[size_t(i)] = static_cast<const uint8_t*>(buffers[i]);
    // Output is interleaved or a single plane per the output layout; only interleaved is offered.
    if (fImpl->out.formatFlags & kAudioFlagIsNonInterleaved) return kConverterFormatNotSupported;
    uint8_t* outPlane = static_cast<uint8_t*>(out);
    const int capacity = int(outCapacity / fImpl->out.bytesPerFrame);
    const int made = swr_convert(fImpl->swr, &outPlane, capacity, inPlanes.data(), frames);
    if (made < 0) return kConverterUnspecifiedError;
    if (outBytes) *outBytes = size_t(made) * fImpl->out.bytesPerFrame;
    return 0;
}

void AudioConverter::Reset() {
    // Drops what the resampler holds back between blocks.
    if (fImpl->swr) swr_init(fImpl->swr);
}

} // namespace cd
