#pragma once

// Helpers for the stream and file tests: a private temporary folder per test
// and the system log captured into a file of its own at level 3.

#include "Console.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace Orvelle::Kiv::Test {

inline std::string MakeTempFolder(const char* prefix = "kiv_stream") {
    std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) abort();
    return pattern;
}

inline void RemoveTree(const std::string& path) {
    const std::string command = "rm -rf '" + path + "'";
    if (system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << path;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline void AppendFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Bytes that differ from position to position, so a misplaced block shows.
inline std::string Pattern(size_t size, unsigned seed = 1) {
    std::string bytes(size, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(state >> 16);
    }
    return bytes;
}

// The system console reads its preferences once per process: they are put in
// place before anything logs.
class LogCapture {
public:
    static LogCapture& Instance() {
        static LogCapture capture;
        return capture;
    }

    // Where the log stands now; Since(mark) gives what was logged after it.
    size_t Mark() const { return ReadFile(path).size(); }
    std::string Since(size_t mark) const {
        const std::string all = ReadFile(path);
        return mark < all.size() ? all.substr(mark) : std::string();
    }

    // Waits (generously) until the text appears after mark.
    bool WaitFor(size_t mark, const std::string& text) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Since(mark).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    ~LogCapture() { RemoveTree(folder); }

private:
    LogCapture() : folder(MakeTempFolder("kiv_stream_log")), path(folder + "/system.log") {
        WriteFile(folder + "/net.orvelle.system.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                  "<key>LogLevel</key><integer>3</integer>\n<key>LogFile</key><string>" +
                      path + "</string>\n</dict>\n</plist>\n");
        WriteFile(path, "");
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        Console::GetSystemConsole();
    }

    std::string folder;
    std::string path;
};

// Set up before main, so nothing can log before the capture is in place.
inline const bool logCaptureReady = (LogCapture::Instance(), true);

// A test fixture with its own folder, removed afterwards.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override { folder = MakeTempFolder(); }
    void TearDown() override { RemoveTree(folder); }

    std::string PathOf(const std::string& name) const { return folder + "/" + name; }

    std::string folder;
};

} // namespace Orvelle::Kiv::Test
