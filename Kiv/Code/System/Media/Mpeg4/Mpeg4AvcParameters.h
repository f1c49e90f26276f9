#pragma once

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

// What the MP4 readers take from an AVC decoder configuration ('avcC'):
// the NAL length size and the first sequence and picture parameter sets.
struct Mpeg4AvcConfiguration {
    int lengthSize = 4;
    std::vector<unsigned char> sps;
    std::vector<unsigned char> pps;

    // False when the bytes are not a complete configuration.
    bool Read(const unsigned char* bytes, int length);
};

// The timing of a sequence parameter set's VUI: frames last frameDuration
// units of timeScale. False without timing (or for a set that does not parse).
bool ReadAvcSpsTiming(const std::vector<unsigned char>& sps, int64_t& timeScale, int64_t& frameDuration);

// Whether a unit of length-prefixed NAL units holds one of the type.
bool HasAvcNalUnit(const unsigned char* bytes, int length, int lengthSize, int type);

} // namespace Orvelle::Kiv
