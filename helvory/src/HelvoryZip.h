#pragma once

#include <ctime>
#include <string>

// A zip file being written: made new at a path (an old file there is
// replaced), filled one entry at a time (deflated at the default level, dated
// with the given or the file's modification time) and finished by Close.
// Every operation answers false when it failed; a failed entry leaves the
// file's other entries intact.
class HelvoryZip {
public:
    HelvoryZip() = default;
    ~HelvoryZip();
    HelvoryZip(const HelvoryZip&) = delete;
    HelvoryZip& operator=(const HelvoryZip&) = delete;

    bool Create(const std::string& path);
    // The file's bytes under the entry name; false (and no entry) when the file
    // cannot be read.
    bool AddFile(const std::string& file, const std::string& entry);
    bool AddData(const std::string& entry, const void* data, size_t length, time_t modified);
    // Writes the central directory; false when the file is not complete.
    bool Close();
    bool IsOpen() const { return fZip != nullptr; }

private:
    bool begin_entry(const std::string& entry, time_t modified, bool large);
    void* fZip = nullptr;
    bool fFailed = false;
};
