#include "AssetTestFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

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

} // namespace AssetTest
