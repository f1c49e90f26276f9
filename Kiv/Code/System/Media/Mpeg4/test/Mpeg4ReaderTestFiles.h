#pragma once

#include "Mpeg4TestFiles.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace Orvelle::Kiv {
class CMpeg4Movie;
}

namespace Mpeg4Test {

// Samples alike and contiguous: count of them, each size bytes long.
struct BuiltSample {
    uint32_t size;
    uint32_t duration;
    int32_t offset;
    bool sync;
    uint32_t count = 1;
    // The bytes; empty: the track number, then the sample number repeated.
    Bytes bytes = {};
    // The sample description, 1-based.
    uint32_t description = 1;
};

struct BuiltTrack {
    uint32_t handler;
    uint32_t format;
    uint32_t timeScale;
    std::vector<BuiltSample> samples;
    // Movie time-scale durations and media times; none: an empty edit list.
    std::vector<std::pair<uint64_t, int64_t>> edits;
    uint16_t width = 64;
    uint16_t height = 48;
    uint16_t depth = 24;
    uint16_t language = 0;
    // Time-code entries: time scale, frame duration and frames per second.
    uint32_t frameDuration = 1;
    uint8_t modulus = 25;
    bool dropFrame = false;
};

// A file of the tracks (each track's samples one after the other) with the
// given movie time scale and brand; edit, runs before the movie is written.
Bytes BuildFile(uint32_t movieScale, const std::vector<BuiltTrack>& tracks, uint32_t brand = Code("isom"),
                const std::function<void(Orvelle::Kiv::CMpeg4Movie*)>& edit = nullptr);

std::vector<BuiltSample> Frames(int count, uint32_t duration, int gop);

} // namespace Mpeg4Test
