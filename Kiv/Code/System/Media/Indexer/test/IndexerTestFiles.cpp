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
                           number(fields[4]), fields[5].find('K') != std::string::npos,
                           fields[5].find('D') != std::string::npos});
    }
    return packets;
}

} // namespace IndexerTest
