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

// The coded frames of a movie's video track in decode order, as ffprobe lists them.
std::vector<Packet> ReadPackets(const audiotest::TempDir& dir, const std::string& file);
// The payload of the first box of that type in the file (empty without one).
std::vector<uint8_t> BoxPayload(const std::string& file, const char* type);

} // namespace videotest
