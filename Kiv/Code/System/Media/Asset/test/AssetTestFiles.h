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
// The index of the first value at or after FIRST that differs by more than
// TOLERANCE, the shorter's length when one only runs on, or -1.
long FirstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t first = 0,
                     int tolerance = 0);
// Stereo tones of 3 s at 48 kHz made by ffmpeg in FOLDER: "aac.mp4",
// "pcm.mov", cuts without re-coding of the sound alone ("cut.mp4") and beside
// pictures ("moviecut.mp4", from "movie.mp4"), a movie without an edit list
// ("noedits.mp4"), and ffmpeg's own decoding of each as NAME.raw.
void MakeEditedSoundFiles(const MediaTest::TempFolder& folder);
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
