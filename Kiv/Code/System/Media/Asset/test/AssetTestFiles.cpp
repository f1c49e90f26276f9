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

} // namespace AssetTest
