#include "AssetTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace AssetTest {

std::vector<int16_t> ReadPcm16(const std::string& path) {
    const std::vector<unsigned char> bytes = ReadFile(path);
    std::vector<int16_t> values(bytes.size() / 2);
    if (!values.empty()) memcpy(values.data(), bytes.data(), values.size() * 2);
    return values;
}

int64_t ProbeStreamLength(const std::string& path, const std::string& stream) {
    const std::string text = RunCommand("ffprobe -v error -select_streams " + stream +
                                        " -show_entries stream=duration_ts -of csv=p=0 " + path);
    return std::strtoll(text.c_str(), nullptr, 10);
}

std::vector<int16_t> OnPacketTimes(const std::string& path, const std::vector<int16_t>& decoded, int channels,
                                   int framesPerPacket) {
    const std::string text =
        RunCommand("ffprobe -v error -select_streams a:0 -show_entries packet=pts,duration "
                   "-of csv=p=0 " +
                   path);
    std::vector<int16_t> placed;
    std::istringstream lines(text);
    std::string line;
    size_t packet = 0;
    while (std::getline(lines, line)) {
        long long pts = -1;
        long long duration = -1;
        if (std::sscanf(line.c_str(), "%lld,%lld", &pts, &duration) != 2 || pts < 0 || duration < 0) {
            ADD_FAILURE() << "ffprobe packet line: " << line;
            return {};
        }
        const size_t at = static_cast<size_t>(pts) * channels;
        const size_t end = static_cast<size_t>(pts + duration) * channels;
        if (placed.size() < end) placed.resize(end, 0);
        const size_t from = packet * static_cast<size_t>(framesPerPacket) * channels;
        const size_t count =
            std::min<size_t>(static_cast<size_t>(std::min<long long>(duration, framesPerPacket)) * channels,
                             decoded.size() > from ? decoded.size() - from : 0);
        std::copy(decoded.begin() + static_cast<long>(from),
                  decoded.begin() + static_cast<long>(from + count), placed.begin() + static_cast<long>(at));
        packet++;
    }
    return placed;
}

long FirstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t first,
                     int tolerance) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = first; i < n; i++)
        if (std::abs(a[i] - b[i]) > tolerance) return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(n);
}

void MakeEditedSoundFiles(const MediaTest::TempFolder& folder) {
    // Made once for the build tree, each from the others there, and copied into the folder.
    std::map<std::string, std::string> made;
    const auto make = [&](const std::string& command, const std::string& name) {
        const std::string file =
            MediaTest::SharedMadeFile(command, name.substr(std::min(name.size(), name.rfind('.'))));
        if (!file.empty()) WriteFile(folder.Path(name), ReadFile(file));
        made[name] = "'" + file + "'";
    };
    const std::string ff = "ffmpeg -nostdin -v error -y ";
    const std::string tones = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 -f lavfi "
                              "-i sine=frequency=660:sample_rate=48000:duration=3 "
                              "-filter_complex [0][1]amerge=inputs=2[a] -map [a] ";
    make(ff + tones + "-c:a aac -b:a 128k -movflags +faststart \"$OUT\"", "aac.mp4");
    make(ff + tones + "-c:a pcm_s16be \"$OUT\"", "pcm.mov");
    // Cut without re-coding: alone the sound's edit starts inside its first
    // packet; beside pictures the cut keeps the packets from the key
    // picture on, and the edit starts 19 packets and 960 frames in.
    make(ff + "-ss 1.3 -i " + made["aac.mp4"] + " -c copy \"$OUT\"", "cut.mp4");
    make(ff + "-f lavfi -i testsrc=size=160x120:rate=25:duration=3 -i " + made["pcm.mov"] +
             " -map 0:v -map 1:a -c:v libx264 -g 12 -c:a aac -b:a 128k \"$OUT\"",
         "movie.mp4");
    make(ff + "-ss 1.3 -i " + made["movie.mp4"] + " -c copy \"$OUT\"", "moviecut.mp4");
    // Without an edit list the first sound packet is stretched to where
    // the first picture is shown, behind two B-frames.
    make(ff + "-f lavfi -i testsrc=size=160x120:rate=25:duration=3 -i " + made["pcm.mov"] +
             " -map 0:v -map 1:a -c:v libx264 -bf 2 -g 12 -c:a aac -b:a 128k -use_editlist 0 \"$OUT\"",
         "noedits.mp4");
    // ffmpeg's own decoding, its edit list and priming applied.
    for (const char* name : {"aac.mp4", "pcm.mov", "cut.mp4", "moviecut.mp4", "noedits.mp4"})
        make(ff + "-i " + made[name] + " -map 0:a -f s16le -ac 2 \"$OUT\"", std::string(name) + ".raw");
}

} // namespace AssetTest
