#pragma once

#include "MediaTestFiles.h"

#include <cstdint>
#include <string>
#include <vector>

namespace AssetTest {

// Shared with the other media tests.
using MediaTest::ReadFile;
using MediaTest::RunCommand;
using MediaTest::WriteFile;
// A temporary folder named for these tests.
class TempFolder : public MediaTest::TempFolder {
public:
    TempFolder() : MediaTest::TempFolder("asset") {}
};
// Interleaved 16-bit values of a little-endian file.
std::vector<int16_t> ReadPcm16(const std::string& path);
// ffprobe's length of the stream ("a:0") in its own time-base units, its
// edit list applied.
int64_t ProbeStreamLength(const std::string& path, const std::string& stream);
// ffmpeg's decoding of the first sound stream (interleaved channels, every
// packet decoded to framesPerPacket frames) laid on the stream's time line as
// ffprobe lists its packets: each packet's frames at its time, silence where
// a packet lasts longer than it decodes, cut where it lasts shorter.
std::vector<int16_t> OnPacketTimes(const std::string& path, const std::vector<int16_t>& decoded, int channels,
                                   int framesPerPacket);

} // namespace AssetTest
