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

} // namespace AssetTest
