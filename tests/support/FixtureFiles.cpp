#include "FixtureFiles.h"

#include "HalvaneProcess.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace halvane_test {

namespace {

namespace fs = std::filesystem;

// FNV-1a: the name must stay the same from one build and run to the next, which std::hash
// does not promise.
std::string Digest(const std::string& text) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof(hex), "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

std::string FixtureFolder() {
    return std::string(HALVANE_BINARY_DIR) + "/test-fixtures";
}

std::string FixtureFile(const std::string& command, const std::string& extension, std::string* why) {
    const fs::path file = fs::path(FixtureFolder()) / (Digest(command + '\n' + extension) + extension);
    std::error_code error;
    if (fs::is_regular_file(file, error)) return file.string();
    fs::create_directories(file.parent_path(), error);
    // The tool may look at the extension for the format it writes.
    const fs::path making =
        file.parent_path() / (file.stem().string() + ".making-" + std::to_string(getpid()) + extension);
    fs::remove(making, error);
    int status = -1;
    const std::string out =
        OutputOf("OUT=" + Quoted(making.string()) + " sh -c " + Quoted(command) + " 2>&1", &status);
    if (status != 0 || !fs::is_regular_file(making, error)) {
        fs::remove(making, error);
        if (why) *why = "the command failed (" + std::to_string(status) + "): " + command + "\n" + out;
        return {};
    }
    fs::rename(making, file, error);
    if (error) {
        fs::remove(making, error);
        if (why) *why = "the file could not be put in " + FixtureFolder() + ": " + error.message();
        return {};
    }
    return file.string();
}

} // namespace halvane_test
