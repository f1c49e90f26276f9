#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace AssetTest {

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
// Interleaved 16-bit values of a little-endian file.
std::vector<int16_t> ReadPcm16(const std::string& path);

} // namespace AssetTest
