#pragma once

// What the media library's tests share for files made by real tools: a
// temporary folder of their own, running a command, whole-file reads and
// writes.
#include <string>
#include <vector>

namespace MediaTest {

// A folder of its own under the system's temporary folder (its name begins
// with prefix), removed with everything in it.
class TempFolder {
public:
    explicit TempFolder(const char* prefix = "media");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string Path(const std::string& name) const { return path + "/" + name; }

private:
    std::string path;
};

// Runs a shell command (its error output joined to its output); fails the
// calling test, with the output, when it does not exit 0.
std::string RunCommand(const std::string& command);
std::vector<unsigned char> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);

} // namespace MediaTest
