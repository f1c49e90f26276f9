// One private X server and the core library's boot for the whole test program.
#pragma once

#include "pellow_x11_support.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace pellowtest {

inline Xvfb* g_xvfb = nullptr;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;

// The display name, starting the server and the core library on first use.
const std::string& DisplayName();
// The core library alone, for tests that need no X server.
void BootCore();

// A file's bytes, empty when it cannot be read.
inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a shell command prints on its standard output.
inline std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

} // namespace pellowtest
