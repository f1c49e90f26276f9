#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace IndexerTest {

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string Path(const std::string& name) const { return path + "/" + name; }

private:
    std::string path;
};

// Runs a shell command; fails the calling test (with its output) when it does not exit 0.
std::string RunCommand(const std::string& command);
std::vector<unsigned char> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);

// One packet as ffprobe lists it.
struct ProbedPacket {
    int64_t pts;
    int64_t dts;
    int64_t duration;
    int64_t size;
    int64_t pos;
    bool key;
};

// The packets of one stream ("v:0", "a:0") in file order.
std::vector<ProbedPacket> ProbePackets(const std::string& path, const std::string& stream);

} // namespace IndexerTest
