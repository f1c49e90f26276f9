#pragma once

// The source plug-ins' own sound converter: interleaved 32-bit float frames
// at any rate to packed 16-bit little-endian samples at the target rate.
// Each call converts one block on its own; no state crosses blocks.

namespace CSDK {

class AudioConverter {
public:
    AudioConverter() : AudioConverter(44100, 2) {}
    AudioConverter(int sampleRate, int channels) : fSampleRate(sampleRate), fChannels(channels) {}

    // `length` bytes of float frames of `channels` at `rate` into a new block of
    // the C allocator (the caller frees it) holding `*outLength` bytes; false
    // when nothing could be converted.
    bool convert(const void* data, int length, int rate, int channels, unsigned char** out, int* outLength);

    int sampleRate() const { return fSampleRate; }
    int channels() const { return fChannels; }
    // Bytes of one target frame: 16-bit samples of the target channels.
    int bytesPerFrame() const { return 2 * fChannels; }

private:
    int fSampleRate;
    int fChannels;
};

} // namespace CSDK
