#pragma once

// What the encoders hand to the outputs: one encoded access unit, shared by
// every output that sends it, and what an output needs to describe its tracks.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct mwPacket {
    bool video = false;
    bool key = false;
    // In the track's own timescale (video: the track's, audio: its sample rate).
    int64_t pts = 0;
    int64_t dts = 0;
    int64_t duration = 0;
    // Length-prefixed NAL units for video, one raw AAC frame for audio; the
    // buffer is longer than size by the padding the muxers may read ahead.
    std::vector<uint8_t> bytes;
    size_t size = 0;

    static constexpr size_t kPadding = 64;
    // Room for size bytes plus zeroed padding.
    void Resize(size_t n) {
        bytes.assign(n + kPadding, 0);
        size = n;
    }
};
using mwPacketRef = std::shared_ptr<const mwPacket>;

struct mwTrackSetup {
    bool present = false;
    // Video.
    int width = 0;
    int height = 0;
    int timescale = 0;
    int fpsNum = 0;
    int fpsDen = 1;
    // The coded pictures' colour description (H.264 VUI codes; 2: unspecified).
    int colourPrimaries = 2;
    int transfer = 2;
    int matrix = 2;
    // Audio (its timescale is the sample rate).
    int sampleRate = 0;
    int channels = 0;
    int initialPadding = 0;
    int64_t bitRate = 0; // bits per second
    // avcC record or AudioSpecificConfig.
    std::vector<uint8_t> config;
};

struct mwSetup {
    mwTrackSetup video;
    mwTrackSetup audio;
};
