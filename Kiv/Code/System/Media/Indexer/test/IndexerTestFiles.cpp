#include "IndexerTestFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace IndexerTest {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "indexer-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (made == nullptr) ADD_FAILURE() << "no temporary folder";
    path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string RunCommand(const std::string& command) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    std::array<char, 4096> buffer;
    size_t got = 0;
    while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), got);
    const int status = pclose(pipe);
    if (status != 0) ADD_FAILURE() << "command failed (" << status << "): " << command << "\n" << output;
    return output;
}

std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<ProbedPacket> ProbePackets(const std::string& path, const std::string& stream) {
    const std::string text =
        RunCommand("ffprobe -v error -select_streams " + stream +
                   " -show_entries packet=pts,dts,duration,size,pos,flags -of csv=p=0 " + path);
    std::vector<ProbedPacket> packets;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // pts,dts,duration,size,pos,flags
        std::vector<std::string> fields;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ','))
            fields.push_back(cell);
        if (fields.size() < 6) continue;
        auto number = [](const std::string& s) { return s == "N/A" || s.empty() ? 0 : std::stoll(s); };
        packets.push_back({number(fields[0]), number(fields[1]), number(fields[2]), number(fields[3]),
                           number(fields[4]), fields[5].find('K') != std::string::npos});
    }
    return packets;
}

} // namespace IndexerTest
