#pragma once

#include "MediaTestFiles.h"

#include <cstdint>
#include <string>
#include <vector>

namespace IndexerTest {

// Shared with the other media tests.
using MediaTest::ReadFile;
using MediaTest::RunCommand;
using MediaTest::WriteFile;
// A temporary folder named for these tests.
class TempFolder : public MediaTest::TempFolder {
public:
    TempFolder() : MediaTest::TempFolder("indexer") {}
};

// One packet as ffprobe lists it.
struct ProbedPacket {
    int64_t pts;
    int64_t dts;
    int64_t duration;
    int64_t size;
    int64_t pos;
    bool key;
    // Decoded but not shown: before the edit list's start.
    bool discard;
};

// The packets of one stream ("v:0", "a:0") in file order.
std::vector<ProbedPacket> ProbePackets(const std::string& path, const std::string& stream);

} // namespace IndexerTest
