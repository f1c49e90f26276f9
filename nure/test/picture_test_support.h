#pragma once

// Helpers the picture tests share: temporary folders, fixtures, pixel access, tools.
#include <cstdint>
#include <string>

namespace picture_test {

// The fixture folder, with a trailing separator.
std::string DataPath(const char* name);

// A folder of its own under /tmp, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string Path(const char* name) const { return fPath + "/" + name; }
    const std::string& Path() const { return fPath; }

private:
    std::string fPath;
};

// Runs a shell command and gives what it printed; the exit status in *status.
std::string RunCommand(const std::string& command, int* status = nullptr);
// True when the program is on the PATH.
bool HaveTool(const char* name);

// The first bytes of a file.
std::string FileHead(const std::string& path, size_t count);

uint32_t PixelAt(const void* pixels, unsigned rowBytes, int x, int y);

} // namespace picture_test
