#include "picture_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace picture_test {

std::string DataPath(const char* name) {
    return std::string(HALVANE_TEST_DATA) + "/" + name;
}

TempFolder::TempFolder() {
    char pattern[] = "/tmp/nure_picture_XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    fPath = pattern;
}

TempFolder::~TempFolder() {
    std::string command = "rm -rf '" + fPath + "'";
    if (system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", fPath.c_str());
}

std::string RunCommand(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status) *status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    int rc = pclose(pipe);
    if (status) *status = rc;
    return out;
}

bool HaveTool(const char* name) {
    int status = 0;
    RunCommand(std::string("command -v ") + name + " >/dev/null 2>&1", &status);
    return status == 0;
}

std::string FileHead(const std::string& path, size_t count) {
    std::string head;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return head;
    head.resize(count);
    head.resize(fread(head.data(), 1, count, f));
    fclose(f);
    return head;
}

uint32_t PixelAt(const void* pixels, unsigned rowBytes, int x, int y) {
    uint32_t word;
    memcpy(&word, static_cast<const unsigned char*>(pixels) + static_cast<size_t>(y) * rowBytes + x * 4, 4);
    return word;
}

} // namespace picture_test
