#pragma once

#include "AudioTestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace videotest {

struct Packet {
    int64_t pts = 0, dts = 0, duration = 0;
    std::vector<uint8_t> bytes;
};

// The coded frames of a movie's track (first video track unless told) in decode
// order, as ffprobe lists them.
std::vector<Packet> ReadPackets(const audiotest::TempDir& dir, const std::string& file,
                                const std::string& stream = "v:0");
// The payload of the first box of that type in the file (empty without one).
std::vector<uint8_t> BoxPayload(const std::string& file, const char* type);
// NAL units with 4-byte length fields as an Annex B byte stream with an access unit delimiter in front.
std::vector<uint8_t> ToAnnexB(const std::vector<uint8_t>& lengthPrefixed);

} // namespace videotest
